/*
 * Gives a transcoding task the interrupt callbacks FFmpeg polls during I/O, its error raising, and
 * the teardown of its tables. Opened encoder and decoder contexts are recorded in per-task lists
 * guarded by one process-wide mutex, so the close calls can free each context once whichever path
 * ended the run. ReleaseTables empties those lists first, then frees the graphs, encoder contexts,
 * output files, output streams, input files and input streams, and finally the arrays that hold
 * them. The scaler-flag and frame-hook setters turn option strings into settings, logging or
 * raising on bad values.
 */
#include "ffmpeg/ffmpeg_opt.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

#include "ffmpeg/ff_log.h"
#include "ffmpeg/unicode_protocol.h"

namespace zv {

namespace {

// A function-local static is constructed on first use, so the lock exists before any task's list
// is touched; it is shared by every task's open lists.
std::mutex& CodecListLock() {
  static std::mutex lock;
  return lock;
}

// A stop breaks off reading at once; writing goes on (bounded by its timeout), so that what was
// transcoded before the stop is written out and the files are finished.
int InterruptCallback(void* Opaque, const std::atomic<int64_t>& StartTime, int32_t Timeout, const char* Word,
                      bool BreakOnStop) {
  auto* task = static_cast<TCustomFFmpegOpt*>(Opaque);
  // The stop check comes before the timing check, so a stop interrupts reading even when no read
  // is being timed; writes pass false and only a timeout ends them.
  if (BreakOnStop && task->StopRequest.load()) {
    GetFFLogger()->Log(task, llInfo, "reading/writing broken");
    return 1;
  }
  const int64_t start = StartTime.load();
  // IdleStartTime means no operation is in progress; a Timeout of zero or less turns the limit
  // off.
  if (start == TCustomFFmpegOpt::IdleStartTime || Timeout <= 0) return 0;
  const int64_t elapsed = task->Now() - start;
  // Timeout is in milliseconds and Now in microseconds: with Timeout 30000 the operation is
  // interrupted once more than 30,000,000 µs have passed since the start.
  if (elapsed <= int64_t(Timeout) * 1000) return 0;
  // A start time of 0 is reported as "canceled" instead of "timeout".
  GetFFLogger()->Log(task, llInfo,
                     std::string("connecting/") + Word + (start == 0 ? " canceled" : " timeout"));
  return 1;
}

}  // namespace

extern "C" int ReadInterruptCallback(void* Opaque) {
  auto* task = static_cast<TCustomFFmpegOpt*>(Opaque);
  return InterruptCallback(Opaque, task->ReadStartTime, task->ReadTimeout, "reading", true);
}

extern "C" int WriteInterruptCallback(void* Opaque) {
  auto* task = static_cast<TCustomFFmpegOpt*>(Opaque);
  return InterruptCallback(Opaque, task->WriteStartTime, task->WriteTimeout, "writing", false);
}

TCustomFFmpegOpt::TCustomFFmpegOpt() {
  // Copying is deleted, so opaque keeps pointing at the object that owns these callback records.
  ReadInterruptCB.callback = ReadInterruptCallback;
  ReadInterruptCB.opaque = this;
  WriteInterruptCB.callback = WriteInterruptCallback;
  WriteInterruptCB.opaque = this;
}

TCustomFFmpegOpt::~TCustomFFmpegOpt() = default;

void TCustomFFmpegOpt::RaiseError(const std::string& Msg) {
  // The message is stored before it is logged and thrown, so a catcher can read LastErrorMsg.
  LastErrorMsg = Msg;
  GetFFLogger()->Log(this, llFatal, Msg);
  throw FFmpegException(Msg);
}

void TCustomFFmpegOpt::RaiseErrorFmt(std::string_view Fmt, std::initializer_list<TFormatArg> Args) {
  RaiseError(Format(Fmt, Args));
}

void TCustomFFmpegOpt::CheckUnusedOptions(AVDictionary* Dict) {
  // An empty key with AV_DICT_IGNORE_SUFFIX matches the first entry, so any entry left in Dict
  // counts as unused; only that first one is named.
  const AVDictionaryEntry* entry = av_dict_get(Dict, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  if (!entry) return;
  if (RejectUnrecognisedOptions) RaiseErrorFmt("Option %s not found.", {entry->key});
  // When options are not rejected, the run goes on and the text is kept only as the last error.
  LastErrorMsg = Format("Option %s not found.", {entry->key});
}

void TCustomFFmpegOpt::AbortExperimentalCodec(const AVCodec*, bool) { RaiseError("abort codec experimental"); }

bool TCustomFFmpegOpt::FillMissingChannelLayout(TInputStreamRec* Ist) {
  AVCodecContext* dec = Ist->DecoderContext;
  // A layout with a known channel order is kept as it is.
  if (dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) return true;
  const int32_t channels = dec->ch_layout.nb_channels;
  // Counts above GuessLayoutMax are not guessed: with GuessLayoutMax 2, a 6-channel stream with no
  // layout returns false.
  if (channels > Ist->GuessLayoutMax) return false;
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channels);
  // A count with no default layout leaves the order unspecified, and then nothing is changed.
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC) return false;
  // The old layout is uninitialised before it is overwritten, so anything it allocated is
  // released.
  av_channel_layout_uninit(&dec->ch_layout);
  dec->ch_layout = layout;
  char text[256];
  av_channel_layout_describe(&dec->ch_layout, text, sizeof text);
  GetFFLogger()->Log(nullptr, llWarning,
                     Format("Guessed Channel Layout for  Input Stream #%d.%d : %s",
                            {Ist->FileIndex, Ist->Stream ? Ist->Stream->index : 0, text}));
  return true;
}

// Frees every non-null output stream record and what it owns, but not its encoder context, which
// ReleaseTables deals with first; the OutputStreams array itself stays.
void TCustomFFmpegOpt::FreeOutputStreams() {
  for (int32_t i = 0; i < OutputStreamCount; ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    if (!ost) continue;
    for (int32_t j = 0; j < ost->BitstreamFilterCount; ++j) av_bsf_free(&ost->BitstreamFilters[j]);
    av_freep(&ost->BitstreamFilters);
    ost->BitstreamFilterCount = 0;
    av_frame_free(&ost->FilteredFrame);
    av_freep(&ost->ForcedKeyframes);
    av_expr_free(ost->ForcedKeyframesPexpr);
    ost->ForcedKeyframesPexpr = nullptr;
    av_freep(&ost->ForcedKfPts);
    av_freep(&ost->Avfilter);
    av_freep(&ost->LogfilePrefix);
    if (ost->Logfile) std::fclose(ost->Logfile);
    av_dict_free(&ost->SwrOptions);
    av_dict_free(&ost->ResampleOptions);
    av_dict_free(&ost->JoinEncoderOptions);
    av_freep(&OutputStreams[i]);
  }
  OutputStreamCount = 0;
}


int32_t TCustomFFmpeg::AddFrameHookLibrary(const std::string& Value) {
  // "a.dll -x 1" splits at blanks into three words; "C:\My Hooks\a.dll|-x" splits only at "|", so
  // the path may hold spaces.
  const char separator = Value.find('|') != std::string::npos ? '|' : ' ';
  std::vector<std::string> words;
  size_t start = 0;
  // Going up to size() lets the last word, which has no separator after it, be taken; empty words
  // from adjacent separators are dropped.
  while (start <= Value.size()) {
    size_t end = Value.find(separator, start);
    if (end == std::string::npos) end = Value.size();
    if (end > start) words.push_back(Value.substr(start, end - start));
    start = end + 1;
  }
  // A hook's argument vector holds 64 words, its library's name first.
  if (words.size() > 64) {
    GetFFLogger()->Log(this, llError, Format("Too many arguments for a video hook: %d words, at most 64", {int32_t(words.size())}));
    RaiseError("Failed to add video hook function: " + Value);
  }
  std::vector<char*> argv;
  // argv points into the strings held by words, so words must live until FrameHookAdd returns; the
  // trailing nullptr ends it the way a C argv ends.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (FrameHookAdd(FrameHooks, static_cast<int32_t>(words.size()), argv.data()) != 0)
    RaiseError("Failed to add video hook function: " + Value);
  HasFrameHooks = true;
  return 0;
}

void TCustomFFmpeg::AddOpenEncoder(TOutputStreamRec* Ost) {
  std::lock_guard<std::mutex> lock(CodecListLock());
  // std::list::remove drops every equal entry, so a stream added twice leaves the list in one
  // call.
  FOpenEncoders.push_front(Ost);
}

void TCustomFFmpeg::RemoveOpenEncoder(TOutputStreamRec* Ost) {
  std::lock_guard<std::mutex> lock(CodecListLock());
  FOpenEncoders.remove(Ost);
}

// Frees the encoder of a stream that is encoding and still open, with its pass-2 log text; false when
// there was none to close.
static bool CloseEncoderOf(TOutputStreamRec* Ost) {
  if (!Ost->EncodingNeeded || Ost->EncoderClosed) return false;
  // stats_in, the pass-2 log text, is freed through the context before the context itself.
  if (Ost->EncoderContext) av_freep(&Ost->EncoderContext->stats_in);
  avcodec_free_context(&Ost->EncoderContext);
  Ost->EncoderClosed = 1;
  return true;
}

void TCustomFFmpeg::CloseOpenEncoders() {
  std::lock_guard<std::mutex> lock(CodecListLock());
  // Entries that are not encoding or are already closed are skipped, but the list is emptied
  // either way.
  for (TOutputStreamRec* ost : FOpenEncoders) CloseEncoderOf(ost);
  FOpenEncoders.clear();
}

void TCustomFFmpeg::CloseEncoders(int32_t Count) {
  for (int32_t i = 0; i < Count; ++i)
    if (CloseEncoderOf(OutputStreams[i])) RemoveOpenEncoder(OutputStreams[i]);
}

void TCustomFFmpeg::AddOpenDecoder(TInputStreamRec* Ist) {
  std::lock_guard<std::mutex> lock(CodecListLock());
  FOpenDecoders.push_front(Ist);
}

void TCustomFFmpeg::RemoveOpenDecoder(TInputStreamRec* Ist) {
  std::lock_guard<std::mutex> lock(CodecListLock());
  FOpenDecoders.remove(Ist);
}

void TCustomFFmpeg::CloseOpenDecoders() {
  std::lock_guard<std::mutex> lock(CodecListLock());
  for (TInputStreamRec* ist : FOpenDecoders) {
    if (!ist->DecodingNeeded || ist->DecoderClosed) continue;
    avcodec_free_context(&ist->DecoderContext);
    ist->DecoderClosed = 1;
  }
  FOpenDecoders.clear();
}

size_t TCustomFFmpeg::OpenEncoderCount() const {
  std::lock_guard<std::mutex> lock(CodecListLock());
  return FOpenEncoders.size();
}

size_t TCustomFFmpeg::OpenDecoderCount() const {
  std::lock_guard<std::mutex> lock(CodecListLock());
  return FOpenDecoders.size();
}

void TCustomFFmpeg::ReleaseTables() {
  // With avutil unloaded nothing FFmpeg made can be freed any more.
  if (!av_free) return;
  // The open lists point into the tables.
  CloseOpenDecoders();
  CloseOpenEncoders();
  // For each graph, the filter graph is freed, then its input and output pad records with their
  // names; output pads also free their AVFilterInOut.
  for (int32_t i = 0; i < FilterGraphCount; ++i) {
    TFilterGraphRec* graph = FilterGraphs[i];
    avfilter_graph_free(&graph->Graph);
    for (int32_t j = 0; j < graph->InputCount; ++j) {
      av_freep(&graph->Inputs[j]->Name);
      av_freep(&graph->Inputs[j]);
    }
    av_freep(&graph->Inputs);
    for (int32_t j = 0; j < graph->OutputCount; ++j) {
      avfilter_inout_free(&graph->Outputs[j]->OutTmp);
      av_freep(&graph->Outputs[j]->Name);
      av_freep(&graph->Outputs[j]);
    }
    av_freep(&graph->Outputs);
    av_freep(&graph->GraphDesc);
    av_freep(&FilterGraphs[i]);
  }
  av_freep(&FilterGraphs);
  FilterGraphCount = 0;

  av_freep(&SubtitleOut);

  // Every encoder context is freed once, opened or not; in join mode the later groups share the
  // first group's contexts.
  const int32_t streams = JoinMode && JoinStreamsPerInput > 0 ? std::min(JoinStreamsPerInput, OutputStreamCount)
                                                              : OutputStreamCount;
  // With join mode, 2 streams per input and 6 output streams, only streams 0 and 1 have their
  // contexts freed and cleared here.
  for (int32_t i = 0; i < streams; ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    if (!ost) continue;
    // Options that an opened encoder took are not freed here.
    if (ost->OptionsOwned && !ost->EncoderOpened) av_dict_free(&ost->EncoderOptions);
    if (ost->EncoderContext && !ost->EncoderClosed) {
      av_freep(&ost->EncoderContext->stats_in);
      avcodec_free_context(&ost->EncoderContext);
      ost->EncoderClosed = 1;
    }
    ost->EncoderContext = nullptr;
  }
  // av_dict_free nulls the pointer, so dictionaries freed above are skipped.
  for (int32_t i = 0; i < OutputStreamCount; ++i)
    if (OutputStreams[i] && OutputStreams[i]->OptionsOwned) av_dict_free(&OutputStreams[i]->EncoderOptions);

  for (int32_t i = 0; i < OutputFileCount; ++i) {
    TOutputFileRec* of = OutputFiles[i];
    // In join mode only the first output file's context and options are closed; the records of the
    // other files are still freed.
    if (of && (!JoinMode || i == 0)) {
      AVFormatContext* s = of->Context;
      if (s) {
        if (s->oformat && !(s->oformat->flags & AVFMT_NOFILE) && s->pb) {
          avio_closep(&s->pb);
          if (s->url) {
            const std::string name = FromFFmpegFileName(s->url);
            std::error_code error;
            // The error_code overloads keep filesystem failures from throwing; a failed file_size
            // returns all ones, not 0, so only a file that surely exists and is empty is deleted.
            if (std::filesystem::is_regular_file(name, error) && std::filesystem::file_size(name, error) == 0)
              DeleteFile(name);
          }
        }
        avformat_free_context(s);
      }
      av_dict_free(&of->Options);
    }
    av_freep(&OutputFiles[i]);
  }
  OutputFileCount = 0;

  FreeOutputStreams();

  for (int32_t i = 0; i < InputFileCount; ++i) {
    avformat_close_input(&InputFiles[i]->Context);
    av_freep(&InputFiles[i]);
  }
  InputFileCount = 0;

  for (int32_t i = 0; i < InputStreamCount; ++i) {
    TInputStreamRec* ist = InputStreams[i];
    // Released keeps an input stream's members from being freed twice.
    if (!ist->Released) {
      ist->Released = 1;
      av_frame_free(&ist->DecodedFrame);
      av_dict_free(&ist->DecoderOptions);
      avsubtitle_free(&ist->PrevSub.Subtitle);
      av_frame_free(&ist->Sub2Video.Frame);
      av_freep(&ist->Filters);
      avcodec_free_context(&ist->DecoderContext);
    }
    av_freep(&InputStreams[i]);
  }
  InputStreamCount = 0;

  if (StatsFile) {
    std::fclose(StatsFile);
    StatsFile = nullptr;
  }
  // The arrays are freed last because every loop above indexes them.
  av_freep(&StatsFileName);
  av_freep(&InputStreams);
  av_freep(&InputFiles);
  av_freep(&OutputStreams);
  av_freep(&OutputFiles);
}

void TCustomFFmpeg::SetScalerFlags(int32_t Flags) {
  // Hooks and preview always share one set of scaler flags.
  HookConverter.SetScalerFlags(Flags);
  PreviewConverter.SetScalerFlags(Flags);
}

int32_t TCustomFFmpeg::SetScalerFlagsOption(const std::string& Value) {
  try {
    SetScalerFlags(StrToInt(Value));
  } catch (const Exception& e) {
    GetFFLogger()->Log(this, llError, e.Message());
    return 234;
  }
  return 0;
}

}  // namespace zv
