// The transcoding loop's input side: scheduling, reading, timestamp correction and decoding into the
// filter graphs or straight to the stream copies.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "ffmpeg/ff_log.h"
#include "ffmpeg/ff_transcode_utils.h"
#include "ffmpeg/ffmpeg_opt.h"
#include "ffmpeg/unicode_protocol.h"

namespace zv {

namespace {


// Gives the number of output streams in one input's group: the per-input count in join mode when
// it is positive, else every output stream as one group. Example: per-input count 2 with 6 streams
// gives 2.
int32_t StreamsPerGroup(const TCustomFFmpeg& Task) {
  return Task.JoinMode && Task.JoinStreamsPerInput > 0 ? Task.JoinStreamsPerInput : Task.OutputStreamCount;
}

}  // namespace

// Sets the window [FirstOutput, LastOutput] of output streams that scheduling, copying and graph
// draining look at, so it must run again after every change of CurrentInput. Example: CurrentInput
// 2, JoinStreamsPerInput 2, OutputStreamCount 5 gives FirstOutput 4 and LastOutput min(6, 5) - 1 =
// 4; the min keeps a short last group inside the list.
void TCustomFFmpeg::UpdateJoinRange() {
  if (JoinMode && JoinStreamsPerInput > 0) {
    FirstOutput = CurrentInput * JoinStreamsPerInput;
    LastOutput = std::min(FirstOutput + JoinStreamsPerInput, OutputStreamCount) - 1;
  } else {
    FirstOutput = 0;
    LastOutput = OutputStreamCount - 1;
  }
}

// Prepares the run, calls Step until a stop, until no output stream in the window wants more, or
// until a hard error, then drains decoders, encoders and bitstream filters, writes trailers and
// closes codecs. FinishRun is reached on every way out, including exceptions from PrepareTranscode
// or from the loop and its end.
void TCustomFFmpeg::RunTranscode() {
  LastErrorMsg.clear();
  int32_t ret = 0;
  try {
    ret = PrepareTranscode();
  } catch (...) {
    FinishRun();
    throw;
  }
  // The message recorded during preparation is preferred over the generic one, and resources are
  // released before the error is raised.
  if (ret < 0) {
    std::string message = LastErrorMsg;
    if (message.empty()) message = AVErrorText("transcode_init() error", ret) + ". " + LogHintText;
    FinishRun();
    RaiseError(message);
  }
  try {
    // A negative configured duration means none was set, so the fallback is used.
    ExpectedDuration = ConfiguredDuration < 0 ? FallbackDuration : ConfiguredDuration;
    RunStartClock = Now();
    // Join mode starts at the first input, and the window must be set before AnyOutputWanted and
    // PickOutputStream read it.
    CurrentInput = 0;
    UpdateJoinRange();
    TFFLogger* log = GetFFLogger();
    while (!StopRequest.load()) {
      // The time is taken before the step so that the progress report carries when this step
      // began.
      const int64_t now = Now();
      if (!AnyOutputWanted()) {
        log->Log(this, llVerbose, "No more output streams to write to, finishing.");
        break;
      }
      const int32_t r = Step();
      // EOF and EAGAIN from Step are not errors. After EOF every stream in the window is finished,
      // so AnyOutputWanted returns false on the next pass and the loop ends there.
      if (r >= 0) {
        ReportProgress(CurrentInput, false, now, RunStartClock);
      } else if (r != AVERROR_EOF && r != AVERROR(EAGAIN)) {
        log->Log(this, llError, AVErrorText("Error while filtering", r));
        break;
      }
    }
    // A stop ends reading; what the decoders and graphs still hold is encoded and written, so that the
    // outputs are finished files holding everything transcoded so far.
    const bool stopped = StopRequest.load();
    // Streams whose file reached EOF were drained in ReadInputPacket, and streams of a joined
    // input were drained in MoveToNextInput; only the rest get their null-packet drain here.
    for (int32_t i = 0; i < InputStreamCount; ++i) {
      TInputStreamRec* ist = InputStreams[i];
      if (!InputFiles[ist->FileIndex]->EofReached && ist->DecodingNeeded && !ist->JoinFlushed && !ist->DecoderClosed)
        DecodeInputPacket(ist, nullptr);
    }
    // At a normal end the graphs have already given everything (or their outputs want no more).
    if (stopped) RunGraphsToEnd();
    FlushEncoders();
    FlushBitstreamFilters();
    std::string trailerError;
    // In join mode only output file #0 gets a trailer.
    for (int32_t i = 0; i < OutputFileCount && (!JoinMode || i == 0); ++i) {
      // WriteStartTime marks a trailer write in progress for the span of the call and goes back to
      // IdleStartTime afterwards, the same pattern ReadInputPacket uses with ReadStartTime.
      WriteStartTime = Now();
      const int32_t r = av_write_trailer(OutputFiles[i]->Context);
      WriteStartTime = IdleStartTime;
      if (r < 0 && trailerError.empty())
        trailerError = AVErrorText(Format("av_write_trailer() of output file #%d", {i}), r) + ". " + LogHintText;
    }
    // Every file's trailer is tried; the first failure ends the task.
    if (!trailerError.empty()) RaiseError(trailerError);
    ReportProgress(-1, true, Now(), RunStartClock);
    // In join mode only the first group's count of streams is passed, clamped to the number of
    // output streams.
    CloseEncoders(JoinMode ? std::min(StreamsPerGroup(*this), OutputStreamCount) : OutputStreamCount);
    for (int32_t i = 0; i < InputStreamCount; ++i) {
      TInputStreamRec* ist = InputStreams[i];
      // Decoders already closed, for instance by a join transition, are skipped, so no context is
      // freed twice here.
      if (!ist->DecodingNeeded || ist->DecoderClosed) continue;
      avcodec_free_context(&ist->DecoderContext);
      ist->DecoderClosed = 1;
      RemoveOpenDecoder(ist);
    }
  } catch (...) {
    FinishRun();
    throw;
  }
  // A stop that came at any point of the run (also while its end was being written) is reported.
  const bool stopped = StopRequest.load();
  // Succeeded and WasStopped always hold opposite values after a run that got this far.
  Succeeded = !stopped;
  WasStopped = stopped;
  FinishRun();
}

// Releases what a run holds, on success and on error alike. The frees used for the log files,
// key-frame lists and packets leave their pointers null, so a repeated call does not free those
// again.
void TCustomFFmpeg::FinishRun() {
  CloseOpenDecoders();
  CloseOpenEncoders();
  const int32_t streams = JoinMode ? std::min(StreamsPerGroup(*this), OutputStreamCount) : OutputStreamCount;
  for (int32_t i = 0; i < streams; ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    if (ost->Logfile) {
      std::fclose(ost->Logfile);
      ost->Logfile = nullptr;
    }
    av_freep(&ost->ForcedKfPts);
    ost->ForcedKfCount = 0;
  }
  av_packet_free(&FEncodePacket);
  av_packet_free(&FReadPacket);
  av_packet_free(&FDecodePacket);
}

// One scheduling step. It picks the output stream furthest behind, finds the input stream that
// should feed it (from its filter graph or its direct source), reads one packet from that stream's
// file and then takes what the graphs produced. It returns 0 to go on, AVERROR_EOF when nothing is
// left, or another negative code on failure.
int32_t TCustomFFmpeg::Step() {
  TOutputStreamRec* ost = PickOutputStream();
  if (!ost) {
    // Every remaining stream waits on an input that answered EAGAIN. The wait flags are cleared
    // and the step sleeps 10000 µs (10 ms) before the streams are tried again.
    if (AnyOutputUnavailable()) {
      ClearTryAgain();
      av_usleep(10000);
      return 0;
    }
    GetFFLogger()->Log(this, llVerbose, "No more inputs to read from, finishing.");
    return AVERROR_EOF;
  }
  TInputStreamRec* ist = nullptr;
  if (ost->Filter && ost->Filter->Graph) {
    const int32_t ret = PullFromGraph(ost->Filter->Graph, ist);
    if (ret < 0) return ret;
    // The graph either gave frames or ended, or none of its inputs can be read now; in each case
    // no packet is read in this step.
    if (!ist) return 0;
  } else {
    ist = SourceStreamOf(ost);
    if (!ist) {
      // An output with neither a graph nor a source input stream can never get data, so it is
      // closed rather than picked again.
      CloseOutputStream(ost);
      return 0;
    }
  }
  const int32_t r = ReadInputPacket(ist->FileIndex);
  if (r == AVERROR(EAGAIN)) {
    // Only a file that is itself flagged TryAgain makes the output unavailable. The EAGAIN that
    // ReadInputPacket returns after EOF or after a stop leaves the flag clear, so the output stays
    // eligible.
    if (InputFiles[ist->FileIndex]->TryAgain) ost->Unavailable = 1;
    return 0;
  }
  if (r >= 0) return PullFilteredFrames();
  if (r == AVERROR_EOF) return 0;
  return r;
}

// Chooses, within the window, the stream that is neither unavailable nor finished and has the
// lowest CurDts in microseconds. A stream with no DTS yet counts as INT64_MIN, so it goes first,
// and on ties the lower index wins because of the strict '<'. Example: streams at 1.0 s and 0.96 s
// give the second one.
TOutputStreamRec* TCustomFFmpeg::PickOutputStream() {
  TOutputStreamRec* chosen = nullptr;
  int64_t best = 0;
  for (int32_t i = FirstOutput; i <= LastOutput && i < OutputStreamCount; ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    if (ost->Unavailable || ost->Finished) continue;
    const int64_t dts = ost->CurDts == AV_NOPTS_VALUE ? INT64_MIN : av_rescale_q(ost->CurDts, ost->Stream->time_base, MicrosecondBase);
    if (!chosen || dts < best) {
      chosen = ost;
      best = dts;
    }
  }
  return chosen;
}

// Returns true at the first unfinished window stream that is under its file's size limit and under
// its own frame limit. Streams over the size limit are only skipped. A stream at its frame limit
// closes every stream of its output file, since those are numbered from the file's
// FirstStreamIndex.
bool TCustomFFmpeg::AnyOutputWanted() {
  for (int32_t i = FirstOutput; i <= LastOutput && i < OutputStreamCount; ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    TOutputFileRec* of = OutputFiles[ost->FileIndex];
    if (ost->Finished) continue;
    AVFormatContext* oc = of->Context;
    // Only a file the muxer writes through its own I/O context has a position.
    if (oc->pb && !(oc->oformat->flags & AVFMT_NOFILE) && avio_seek(oc->pb, 0, SEEK_CUR) >= of->LimitFileSize) continue;
    if (ost->FrameNumber < ost->MaxFrames) return true;
    for (unsigned j = 0; j < oc->nb_streams; ++j) {
      const int32_t index = of->FirstStreamIndex + int32_t(j);
      // The bound check keeps the file's stream numbers inside the output stream list.
      if (index < OutputStreamCount) CloseOutputStream(OutputStreams[index]);
    }
  }
  return false;
}

bool TCustomFFmpeg::AnyOutputUnavailable() const {
  for (int32_t i = FirstOutput; i <= LastOutput && i < OutputStreamCount; ++i)
    if (OutputStreams[i]->Unavailable) return true;
  return false;
}

// Every input file's TryAgain is cleared, but only the outputs in the current window lose their
// Unavailable mark.
void TCustomFFmpeg::ClearTryAgain() {
  for (int32_t i = 0; i < InputFileCount; ++i) InputFiles[i]->TryAgain = 0;
  for (int32_t i = FirstOutput; i <= LastOutput && i < OutputStreamCount; ++i) OutputStreams[i]->Unavailable = 0;
}

// avfilter_graph_request_oldest asks the graph's oldest sink for a frame. On success the frames
// are pulled and Chosen stays null. On EOF the last frames are pulled and the graph's outputs are
// closed. On EAGAIN the input to read next is the buffer source with the most failed requests
// among those whose file is neither waiting nor ended.
int32_t TCustomFFmpeg::PullFromGraph(TFilterGraphRec* Fg, TInputStreamRec*& Chosen) {
  Chosen = nullptr;
  int32_t ret = avfilter_graph_request_oldest(Fg->Graph);
  if (ret >= 0) return PullFilteredFrames();
  if (ret == AVERROR_EOF) {
    ret = PullFilteredFrames();
    for (int32_t i = 0; i < Fg->OutputCount; ++i)
      if (Fg->Outputs[i]->Ost) CloseOutputStream(Fg->Outputs[i]->Ost);
    return ret;
  }
  if (ret != AVERROR(EAGAIN)) return ret;
  // Starting at 0 means an input with no failed requests is never chosen, and on ties the first
  // input found is kept.
  int32_t most = 0;
  for (int32_t i = 0; i < Fg->InputCount; ++i) {
    TInputStreamRec* ist = Fg->Inputs[i]->Ist;
    const TInputFileRec* file = InputFiles[ist->FileIndex];
    if (file->TryAgain || file->EofReached) continue;
    const int32_t failed = int32_t(av_buffersrc_get_nb_failed_requests(Fg->Inputs[i]->Filter));
    if (failed > most) {
      most = failed;
      Chosen = ist;
    }
  }
  // No input can be read now, so the graph's outputs are marked unavailable; PickOutputStream
  // skips them until ClearTryAgain runs.
  if (!Chosen)
    for (int32_t i = 0; i < Fg->OutputCount; ++i)
      if (Fg->Outputs[i]->Ost) Fg->Outputs[i]->Ost->Unavailable = 1;
  return 0;
}

// Warns about a packet from a stream index the file did not have when it was opened, once per
// index at or above StreamsReported. Example: StreamsReported 3 and a packet of index 4 warn and
// set it to 5, after which index 3 stays silent.
void TCustomFFmpeg::ReportNewStream(int32_t FileIndex, const AVPacket* Packet) {
  TInputFileRec* file = InputFiles[FileIndex];
  if (Packet->stream_index < file->StreamsReported) return;
  // An index outside the container's streams gives no AVStream, so the type reads "Unknown" and
  // the DTS is printed in microseconds.
  const AVStream* st = Packet->stream_index < int32_t(file->Context->nb_streams) ? file->Context->streams[Packet->stream_index] : nullptr;
  const std::string type = st ? MediaTypeName(st->codecpar->codec_type) : "Unknown";
  const AVRational tb = st ? st->time_base : MicrosecondBase;
  av_log(file->Context, AV_LOG_WARNING, "New %s stream %d:%d at pos:%lld and DTS:%ss\n", type.c_str(), FileIndex,
         Packet->stream_index, static_cast<long long>(Packet->pos), TsToTimeStr(Packet->dts, tb).c_str());
  file->StreamsReported = Packet->stream_index + 1;
}

// Reads one packet of the file, handles EAGAIN, end and read errors, corrects its timestamps
// (wrap, file offset, scale, discontinuities), then decodes it and passes it to the stream copies.
// It returns 0 once a packet is handled or dropped, and EAGAIN when the file has nothing more now
// or ever.
int32_t TCustomFFmpeg::ReadInputPacket(int32_t FileIndex) {
  TInputFileRec* ifile = InputFiles[FileIndex];
  AVFormatContext* is = ifile->Context;
  // The read packet is allocated once, on first use, and reused; the unref drops what the last
  // read left in it.
  if (!FReadPacket && !(FReadPacket = av_packet_alloc())) return AVERROR(ENOMEM);
  AVPacket* pkt = FReadPacket;
  av_packet_unref(pkt);
  ReadStartTime = Now();
  int32_t ret = av_read_frame(is, pkt);
  ReadStartTime = IdleStartTime;
  if (ret == AVERROR(EAGAIN)) {
    ifile->TryAgain = 1;
    return ret;
  }
  // A read broken off by a stop is no read error: the run ends, and the end drains this file's decoders.
  if (ret == AVERROR_EXIT && StopRequest.load()) return AVERROR(EAGAIN);
  if (ret < 0) {
    if (ret != AVERROR_EOF) {
      const std::string message = AVErrorText(FromFFmpegFileName(is->url ? is->url : ""), ret);
      // Without ExitOnError a read error is logged and handled like the end of the file.
      if (ExitOnError) RaiseError(message);
      GetFFLogger()->Log(this, llError, message);
    }
    ifile->EofReached = 1;
    // While joining, the end of the current input (when it is not the last one) moves on to the
    // next input, and no output stream is closed. The last input ends like any file.
    if (JoinMode && JoinStreamsPerInput > 0 && FileIndex == CurrentInput && FileIndex < InputFileCount - 1) {
      MoveToNextInput(ifile);
      return 0;
    }
    // Each stream of the ended file is drained. Stream copies and subtitle encodings fed by it are
    // closed, because nothing more can reach them; other encoded outputs are not closed here.
    for (int32_t j = 0; j < ifile->StreamCount; ++j) {
      TInputStreamRec* ist = InputStreams[ifile->FirstStreamIndex + j];
      if (ist->DecodingNeeded && !ist->DecoderClosed) DecodeInputPacket(ist, nullptr);
      for (int32_t k = 0; k < OutputStreamCount; ++k) {
        TOutputStreamRec* ost = OutputStreams[k];
        if (ost->SourceIndex != ifile->FirstStreamIndex + j) continue;
        if (ost->StreamCopy || (ost->EncoderContext && ost->EncoderContext->codec_type == AVMEDIA_TYPE_SUBTITLE))
          CloseOutputStream(ost);
      }
    }
    // EAGAIN rather than EOF, so that Step returns 0 and the loop goes on with the other inputs.
    return AVERROR(EAGAIN);
  }

  // A packet arrived, so every file and every window stream marked as waiting becomes a candidate
  // again.
  ClearTryAgain();
  // A packet of a stream unknown when the file was opened is reported and dropped.
  if (pkt->stream_index < 0 || pkt->stream_index >= ifile->StreamCount) {
    ReportNewStream(FileIndex, pkt);
    av_packet_unref(pkt);
    return 0;
  }
  if (DoPktDump) av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, pkt, DoHexDump, is->streams[pkt->stream_index]);
  TInputStreamRec* ist = InputStreams[ifile->FirstStreamIndex + pkt->stream_index];
  if (ist->Discard) {
    av_packet_unref(pkt);
    return 0;
  }
  AVStream* st = ist->Stream;
  const AVMediaType type = st->codecpar->codec_type;
  TFFLogger* log = GetFFLogger();
  if (DebugTs)
    log->Log(this, llInfo,
             Format("demuxer -> ist_index:%d type:%s next_dts:%s next_dts_time:%s next_pts:%s next_pts_time:%s pkt_pts:%s "
                    "pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s off:%s off_time:%s",
                    {ifile->FirstStreamIndex + pkt->stream_index, av_get_media_type_string(type) ? av_get_media_type_string(type) : "?",
                     TsToStr(ist->NextDts), TsToTimeStr(ist->NextDts, MicrosecondBase), TsToStr(ist->NextPts),
                     TsToTimeStr(ist->NextPts, MicrosecondBase), TsToStr(pkt->pts), TsToTimeStr(pkt->pts, st->time_base),
                     TsToStr(pkt->dts), TsToTimeStr(pkt->dts, st->time_base), TsToStr(ifile->TsOffset),
                     TsToTimeStr(ifile->TsOffset, MicrosecondBase)}));

  // Wrap correction runs while it is not done, when the file start time is known and the stream
  // wraps at fewer than 64 bits. For discontinuous formats whose offset is still the initial
  // -start_time, the start is first moved up to the earliest start among streams that are not
  // discarded.
  if (!ist->WrapCorrectionDone && is->start_time != AV_NOPTS_VALUE && st->pts_wrap_bits < 64) {
    if (ist->NextDts == AV_NOPTS_VALUE && ifile->TsOffset == -is->start_time && (is->iformat->flags & AVFMT_TS_DISCONT)) {
      int64_t newStart = INT64_MAX;
      for (unsigned i = 0; i < is->nb_streams; ++i) {
        const AVStream* other = is->streams[i];
        if (other->discard == AVDISCARD_ALL || other->start_time == AV_NOPTS_VALUE) continue;
        newStart = std::min(newStart, av_rescale_q(other->start_time, other->time_base, MicrosecondBase));
      }
      if (newStart != INT64_MAX && newStart > is->start_time) {
        av_log(is, AV_LOG_VERBOSE, "Correcting start time by %lld\n", static_cast<long long>(newStart - is->start_time));
        ifile->TsOffset = -newStart;
      }
    }
    // A timestamp more than half a wrap above the start is taken as one from before a wrap and
    // moved down a full wrap. Example: 33 bits gives a wrap of 8589934592 and, with start 0, half
    // is 4294967296, so dts 8589930000 becomes -4592. A packet that needed a correction leaves
    // WrapCorrectionDone at 0, so the next packet is checked again.
    const int bits = st->pts_wrap_bits;
    const int64_t start = av_rescale_q(is->start_time, MicrosecondBase, st->time_base);
    const int64_t wrap = int64_t(1) << bits;
    ist->WrapCorrectionDone = 1;
    // The check keeps start + wrap/2 from overflowing.
    if (start <= INT64_MAX - wrap) {
      const int64_t half = start + (wrap >> 1);
      if (pkt->dts != AV_NOPTS_VALUE && pkt->dts > half) {
        pkt->dts -= wrap;
        ist->WrapCorrectionDone = 0;
      }
      if (pkt->pts != AV_NOPTS_VALUE && pkt->pts > half) {
        pkt->pts -= wrap;
        ist->WrapCorrectionDone = 0;
      }
    }
  }

  // The file offset is kept in microseconds and converted to the stream's base before it is added.
  // The sum is then scaled by TsScale and rounded. Example: offset -1000000 µs in 1/90000 becomes
  // -90000, so dts 100000 becomes 10000 at scale 1.0.
  const int64_t offset = av_rescale_q(ifile->TsOffset, MicrosecondBase, st->time_base);
  if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = std::llrint(double(pkt->dts + offset) * ist->TsScale);
  if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = std::llrint(double(pkt->pts + offset) * ist->TsScale);

  // Unless timestamps are copied, the packet DTS is compared with the predicted NextDts. A
  // discontinuous format absorbs a large jump into the file offset, so this packet and later ones
  // go on smoothly; other formats drop a DTS or PTS that is too far off. Example: threshold 10 s,
  // NextDts 5 s and packet at 30 s give a delta of 25 s, so the offset falls by 25 s and the
  // packet lands at 5 s.
  if (pkt->dts != AV_NOPTS_VALUE && ist->NextDts != AV_NOPTS_VALUE && !CopyTs) {
    const int64_t pktDts = av_rescale_q(pkt->dts, st->time_base, MicrosecondBase);
    int64_t delta = pktDts - ist->NextDts;
    if (is->iformat->flags & AVFMT_TS_DISCONT) {
      const double threshold = double(DtsDeltaThreshold) * AV_TIME_BASE;
      // A forward jump in a subtitle stream is kept, since subtitles may have long gaps. A DTS
      // that falls behind the stream's current Pts also counts as a discontinuity.
      if (double(delta) < -threshold || (double(delta) > threshold && type != AVMEDIA_TYPE_SUBTITLE) || pktDts + 1 < ist->Pts) {
        ifile->TsOffset -= delta;
        log->Log(this, llDebug, Format("timestamp discontinuity %d, new offset= %d", {delta, ifile->TsOffset}));
        const int64_t shift = av_rescale_q(delta, MicrosecondBase, st->time_base);
        pkt->dts -= shift;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= shift;
      }
    } else {
      const double threshold = double(DtsErrorThreshold) * AV_TIME_BASE;
      if (double(delta) < -threshold || double(delta) > threshold) {
        log->Log(this, llWarning, Format("DTS %d, next:%d st:%d invalid dropping", {pkt->dts, ist->NextDts, pkt->stream_index}));
        pkt->dts = AV_NOPTS_VALUE;
      }
      if (pkt->pts != AV_NOPTS_VALUE) {
        // The PTS is also measured against the predicted next DTS.
        delta = av_rescale_q(pkt->pts, st->time_base, MicrosecondBase) - ist->NextDts;
        if (double(delta) < -threshold || double(delta) > threshold) {
          log->Log(this, llWarning, Format("PTS %d, next:%d invalid dropping st:%d", {pkt->pts, ist->NextDts, pkt->stream_index}));
          pkt->pts = AV_NOPTS_VALUE;
        }
      }
    }
  }
  if (DebugTs)
    log->Log(this, llInfo,
             Format("demuxer+ffencoder -> ist_index:%d type:%s pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s off:%s off_time:%s",
                    {ifile->FirstStreamIndex + pkt->stream_index, av_get_media_type_string(type) ? av_get_media_type_string(type) : "?",
                     TsToStr(pkt->pts), TsToTimeStr(pkt->pts, st->time_base), TsToStr(pkt->dts),
                     TsToTimeStr(pkt->dts, st->time_base), TsToStr(ifile->TsOffset), TsToTimeStr(ifile->TsOffset, MicrosecondBase)}));

  // The corrected PTS lets subtitle canvases of the same file keep up before this packet is
  // decoded.
  SubtitleCanvasHeartbeat(ist, pkt->pts);
  ret = DecodeInputPacket(ist, pkt);
  // A decode error ends the task only with ExitOnError; otherwise it is logged and the packet
  // still counts as handled.
  if (ret < 0) {
    const std::string message = Format("Error while decoding stream #%d:%d: %s", {ist->FileIndex, st->index, AVErrorText("", ret)});
    if (ExitOnError) RaiseError(message);
    log->Log(this, llError, message);
  }
  av_packet_unref(pkt);
  return 0;
}

// For each window output that has a live graph and an open encoder, requests frames and pulls them
// until one of the two fails. The loop is capped at 2^20 rounds. PullFilteredFrames runs before r
// is checked, so the frames made by the last request, the one that returned EOF among them, are
// still taken.
void TCustomFFmpeg::RunGraphsToEnd() {
  // What drained decoders gave is still in the graphs: all of it is encoded before the encoders are
  // flushed.
  for (int32_t i = FirstOutput; i <= LastOutput && i < OutputStreamCount; ++i) {
    const TOutputStreamRec* ost = OutputStreams[i];
    if (!ost->Filter || !ost->Filter->Graph || !ost->Filter->Graph->Graph || ost->EncoderClosed) continue;
    for (int32_t n = 0; n < (1 << 20); ++n) {
      const int32_t r = avfilter_graph_request_oldest(ost->Filter->Graph->Graph);
      if (PullFilteredFrames() < 0 || r < 0) break;
    }
  }
}

// Moves a join from a finished input to the next one. It drains and frees the finished file's
// decoders, runs the graphs to their end, flushes encoders and bitstream filters, measures the
// group's length, moves the window, reopens encoders, carries the mux state over to the new group
// and shifts the next file's timestamps past the finished group. The caller makes sure a next
// input exists.
void TCustomFFmpeg::MoveToNextInput(TInputFileRec* Finished) {
  for (int32_t j = 0; j < Finished->StreamCount; ++j) {
    TInputStreamRec* ist = InputStreams[Finished->FirstStreamIndex + j];
    if (!ist->DecodingNeeded || ist->JoinFlushed) continue;
    // JoinFlushed makes the drain at the end of RunTranscode skip this stream.
    ist->JoinFlushed = 1;
    if (!ist->DecoderClosed) {
      // A null packet drains the decoder, and the decode functions then send end of stream into
      // its filter inputs.
      DecodeInputPacket(ist, nullptr);
      avcodec_flush_buffers(ist->DecoderContext);
    }
  }
  RunGraphsToEnd();
  for (int32_t j = 0; j < Finished->StreamCount; ++j) {
    TInputStreamRec* ist = InputStreams[Finished->FirstStreamIndex + j];
    if (ist->DecodingNeeded && !ist->DecoderClosed) {
      avcodec_free_context(&ist->DecoderContext);
      ist->DecoderClosed = 1;
      RemoveOpenDecoder(ist);
    }
    // Released makes these per-stream frees happen only once.
    if (!ist->Released) {
      ist->Released = 1;
      av_frame_free(&ist->DecodedFrame);
      av_dict_free(&ist->DecoderOptions);
      avsubtitle_free(&ist->PrevSub.Subtitle);
      av_frame_free(&ist->Sub2Video.Frame);
      av_freep(&ist->Filters);
      ist->FilterCount = 0;
      avcodec_free_context(&ist->DecoderContext);
    }
  }
  FlushEncoders();
  FlushBitstreamFilters();

  // The finished group's length: the longest of its streams, as far as they were written.
  double duration = 0;
  for (int32_t i = FirstOutput; i <= LastOutput && i < OutputStreamCount; ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    // Example: CurPts 450000 in a 1/90000 base is 5.0 s.
    if (ost->CurPts != AV_NOPTS_VALUE) duration = std::max(duration, double(ost->CurPts) * av_q2d(ost->Stream->time_base));
    ost->NoReport = 1;
  }
  ++CurrentInput;
  UpdateJoinRange();
  ReopenEncodersForNextInput();
  const int32_t group = StreamsPerGroup(*this);
  // Each stream from the new window onward takes the state of the stream exactly one group before
  // it. Example: with groups of 2, stream 2 takes stream 0's state and stream 3 takes stream 1's.
  // The start at group or above keeps i - group inside the list.
  for (int32_t i = std::max(FirstOutput, group); i < OutputStreamCount; ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    const TOutputStreamRec* before = OutputStreams[i - group];
    ost->SyncOpts = before->SyncOpts;
    ost->FrameNumber = before->FrameNumber;
    ost->LastMuxPts = before->LastMuxPts;
    ost->LastMuxDts = before->LastMuxDts;
    // The muxer's stream is the same one: what it last took carries on.
    ost->CurDts = before->CurDts;
    ost->CurPts = before->CurPts;
    if (ost->SyncIst && before->SyncIst) ost->SyncIst->Pts = before->SyncIst->Pts;
  }
  // The next input's timestamps start after the finished group. Example: 5.0 s adds 5000000 µs to
  // its offset.
  InputFiles[CurrentInput]->TsOffset += std::llrint(duration * AV_TIME_BASE);
}

// A packet may go to an output only if that output's source is exactly this input stream. When the
// output file has a start time set (neither 0 nor AV_NOPTS_VALUE), a packet before it (Pts in µs)
// is refused.
bool TCustomFFmpeg::CopyAllowed(const TInputStreamRec* Ist, const TOutputStreamRec* Ost) const {
  if (Ost->SourceIndex < 0 || Ost->SourceIndex >= InputStreamCount || InputStreams[Ost->SourceIndex] != Ist) return false;
  const TOutputFileRec* of = OutputFiles[Ost->FileIndex];
  return !(of->StartTime && of->StartTime != AV_NOPTS_VALUE && Ist->Pts < of->StartTime);
}

// Only for inputs read at native rate: sleeps until the stream's Dts catches up with the time
// since Ist->Start, at most 1 s per call. Example: Dts 2.5 s after 2.0 s elapsed sleeps 0.5 s.
void TCustomFFmpeg::ThrottleToRealTime(TInputStreamRec* Ist) {
  if (!InputFiles[Ist->FileIndex]->RateEmulation) return;
  const int64_t pts = av_rescale(Ist->Dts, 1000000, AV_TIME_BASE);
  const int64_t now = av_gettime() - Ist->Start;
  if (pts > now) av_usleep(unsigned(std::min<int64_t>(pts - now, 1000000)));
}

namespace {

// MicrosecondBase one video packet or frame lasts: its own duration, else one frame of the decoder's rate.
int64_t VideoDuration(const TInputStreamRec* Ist, int64_t PacketDuration) {
  // Without a packet duration, the decoder's frame rate is tried first, then the average rate,
  // then r_frame_rate, and 0 when none is known. Example: 30000/1001 gives 1000000 * 1001 / 30000
  // = 33366 µs after integer division.
  if (PacketDuration > 0) return av_rescale_q(PacketDuration, Ist->Stream->time_base, MicrosecondBase);
  const AVCodecContext* dec = Ist->DecoderContext;
  AVRational rate = dec && dec->framerate.num && dec->framerate.den ? dec->framerate : Ist->Stream->avg_frame_rate;
  if (!rate.num || !rate.den) rate = Ist->Stream->r_frame_rate;
  if (!rate.num || !rate.den) return 0;
  return int64_t(AV_TIME_BASE) * rate.den / rate.num;
}

}  // namespace

// Keeps the stream's Dts, Pts, NextDts and NextPts in microseconds, decodes the packet when
// decoding is needed, predicts the next timestamps for streams that are only copied, and hands the
// packet to the copy outputs in the window. A null Packet drains the decoder.
int32_t TCustomFFmpeg::DecodeInputPacket(TInputStreamRec* Ist, const AVPacket* Packet) {
  AVStream* st = Ist->Stream;
  const AVCodecParameters* par = st->codecpar;
  const AVCodecContext* dec = Ist->DecoderContext;
  // On the first call Dts starts negative by the decoder delay in frames. Example: 2 reorder
  // frames at 25 fps give -80000 µs. A stream that is not decoded is then moved to its first
  // packet's PTS.
  if (!Ist->SawFirstTs) {
    const int32_t delay = dec ? dec->has_b_frames : par->video_delay;
    Ist->Dts = st->avg_frame_rate.num ? -std::llrint(delay * double(AV_TIME_BASE) / av_q2d(st->avg_frame_rate)) : 0;
    Ist->Pts = 0;
    if (Packet && Packet->pts != AV_NOPTS_VALUE && !Ist->DecodingNeeded) {
      Ist->Dts += av_rescale_q(Packet->pts, st->time_base, MicrosecondBase);
      Ist->Pts = Ist->Dts;
    }
    Ist->SawFirstTs = 1;
  }
  if (Ist->NextDts == AV_NOPTS_VALUE) Ist->NextDts = Ist->Dts;
  if (Ist->NextPts == AV_NOPTS_VALUE) Ist->NextPts = Ist->Pts;
  // A packet DTS overrides the prediction. Only for decoded video is the PTS left to the decoder.
  if (Packet && Packet->dts != AV_NOPTS_VALUE) {
    Ist->NextDts = Ist->Dts = av_rescale_q(Packet->dts, st->time_base, MicrosecondBase);
    if (par->codec_type != AVMEDIA_TYPE_VIDEO || !Ist->DecodingNeeded) Ist->NextPts = Ist->Pts = Ist->Dts;
  }

  if (Ist->DecodingNeeded && !Ist->DecoderClosed && Ist->DecoderContext) {
    Ist->Pts = Ist->NextPts;
    Ist->Dts = Ist->NextDts;
    bool gotOutput = false;
    int32_t ret = 0;
    switch (par->codec_type) {
      case AVMEDIA_TYPE_AUDIO: ret = DecodeAudioFrame(Ist, Packet, gotOutput); break;
      case AVMEDIA_TYPE_VIDEO: {
        ret = DecodeVideoFrame(Ist, Packet, gotOutput);
        // Each decoded video packet moves NextDts one packet duration ahead, or makes it unknown
        // when the DTS or the duration is unknown.
        const int64_t duration = VideoDuration(Ist, Packet ? Packet->duration : 0);
        if (Ist->Dts != AV_NOPTS_VALUE && duration)
          Ist->NextDts += duration;
        else
          Ist->NextDts = AV_NOPTS_VALUE;
        break;
      }
      case AVMEDIA_TYPE_SUBTITLE: ret = DecodeSubtitle(Ist, Packet, gotOutput); break;
      default: return -1;
    }
    if (ret < 0) return ret;
  }

  // A stream that is only copied gets its next DTS from the packet's length. Example: 1024 samples
  // at 48000 Hz add 1024000000 / 48000 = 21333 µs.
  if (!Ist->DecodingNeeded) {
    ThrottleToRealTime(Ist);
    Ist->Dts = Ist->NextDts;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      int32_t samples = par->frame_size;
      if (samples <= 0 && Packet) samples = av_get_audio_frame_duration2(const_cast<AVCodecParameters*>(par), Packet->size);
      if (par->sample_rate > 0 && samples > 0) Ist->NextDts += int64_t(AV_TIME_BASE) * samples / par->sample_rate;
    } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      Ist->NextDts += VideoDuration(Ist, Packet ? Packet->duration : 0);
    }
    Ist->Pts = Ist->Dts;
    Ist->NextPts = Ist->NextDts;
  }

  // A drain call has no packet, so nothing is copied.
  if (Packet)
    for (int32_t i = FirstOutput; i <= LastOutput && i < OutputStreamCount; ++i) {
      TOutputStreamRec* ost = OutputStreams[i];
      if (ost->EncodingNeeded || ost->Finished || !CopyAllowed(Ist, ost)) continue;
      CopyPacket(Ist, ost, Packet);
    }
  return 0;
}

int32_t TCustomFFmpeg::SendToDecoder(TInputStreamRec* Ist, const AVPacket* Packet) {
  // With a null packet the decoder enters draining mode.
  const int32_t ret = avcodec_send_packet(Ist->DecoderContext, Packet);
  // Draining twice, or a decoder already drained: nothing more will come.
  if (ret == AVERROR_EOF) return 0;
  return ret;
}

// A null frame marks end of stream at every buffer source this stream feeds; a refusal is only
// logged at debug level.
void TCustomFFmpeg::SendEndOfStream(TInputStreamRec* Ist) {
  for (int32_t i = 0; i < Ist->FilterCount; ++i)
    if (Ist->Filters[i]->Filter && av_buffersrc_add_frame_flags(Ist->Filters[i]->Filter, nullptr, 0) < 0)
      GetFFLogger()->Log(this, llDebug, "end of stream refused by a filter input");
}

// Sends the packet (or a drain), then takes every frame the decoder gives. Each frame moves
// NextPts and NextDts by its sample span, goes to the audio hook, is throttled, triggers a graph
// rebuild when its format changed, gets a PTS in 1/sample_rate and is pushed into each filter
// input.
int32_t TCustomFFmpeg::DecodeAudioFrame(TInputStreamRec* Ist, const AVPacket* Packet, bool& GotOutput) {
  if (!Ist->DecodedFrame && !(Ist->DecodedFrame = av_frame_alloc())) return AVERROR(ENOMEM);
  AVCodecContext* dec = Ist->DecoderContext;
  AVFrame* frame = Ist->DecodedFrame;
  int32_t ret = SendToDecoder(Ist, Packet);
  while (ret >= 0) {
    ret = avcodec_receive_frame(dec, frame);
    if (ret < 0) break;
    // The rate is checked before it divides the frame's span below.
    if (dec->sample_rate <= 0) {
      av_log(nullptr, AV_LOG_ERROR, "Sample rate %d invalid\n", dec->sample_rate);
      av_frame_unref(frame);
      ret = AVERROR_INVALIDDATA;
      break;
    }
    GotOutput = true;
    if (frame->nb_samples < 1) {
      av_frame_unref(frame);
      RaiseErrorFmt("the decoder \"%s\" return bad result.", {Ist->Decoder ? Ist->Decoder->name : "?"});
    }
    // Example: 1024 samples at 44100 Hz give 1024000000 / 44100 = 23219 µs.
    const int64_t span = int64_t(AV_TIME_BASE) * frame->nb_samples / dec->sample_rate;
    Ist->NextPts += span;
    Ist->NextDts += span;
    if (OnAudioInputHook)
      OnAudioInputHook(this, frame->data[0], dec->sample_fmt, dec->ch_layout.nb_channels, dec->sample_rate,
                       frame->nb_samples * dec->ch_layout.nb_channels * av_get_bytes_per_sample(dec->sample_fmt), Ist->Pts);
    ThrottleToRealTime(Ist);

    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC && dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_copy(&frame->ch_layout, &dec->ch_layout);
    // Only a native-order layout has a mask; other layouts compare as 0.
    const uint64_t mask = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
    if (Ist->ResampleSampleFmt != frame->format || Ist->ResampleChannels != frame->ch_layout.nb_channels ||
        Ist->ResampleChannelLayout != mask || Ist->ResampleSampleRate != frame->sample_rate) {
      if (!FillMissingChannelLayout(Ist)) {
        av_frame_unref(frame);
        RaiseErrorFmt("Unable to find default channel layout for Input Stream #%d.%d", {Ist->FileIndex, Ist->Stream->index});
      }
      if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_copy(&frame->ch_layout, &dec->ch_layout);
      char before[64] = "", after[64] = "";
      // The description of the old layout starts from the recorded channel count and uses the
      // recorded mask when there is one, with popcount giving its channel count.
      AVChannelLayout old{};
      av_channel_layout_default(&old, Ist->ResampleChannels);
      if (Ist->ResampleChannelLayout) {
        old.order = AV_CHANNEL_ORDER_NATIVE;
        old.nb_channels = __builtin_popcountll(Ist->ResampleChannelLayout);
        old.u.mask = Ist->ResampleChannelLayout;
      }
      av_channel_layout_describe(&old, before, sizeof before);
      av_channel_layout_describe(&frame->ch_layout, after, sizeof after);
      const char* oldFormat = av_get_sample_fmt_name(AVSampleFormat(Ist->ResampleSampleFmt));
      const char* newFormat = av_get_sample_fmt_name(AVSampleFormat(frame->format));
      GetFFLogger()->Log(this, llInfo,
                         Format("Input stream #%d:%d frame changed from rate:%d fmt:%s ch:%d chl:%s to rate:%d fmt:%s ch:%d chl:%s",
                                {Ist->FileIndex, Ist->Stream->index, Ist->ResampleSampleRate, oldFormat ? oldFormat : "none",
                                 Ist->ResampleChannels, before, frame->sample_rate, newFormat ? newFormat : "none",
                                 frame->ch_layout.nb_channels, after}));
      Ist->ResampleSampleFmt = frame->format;
      Ist->ResampleSampleRate = frame->sample_rate;
      Ist->ResampleChannels = frame->ch_layout.nb_channels;
      Ist->ResampleChannelLayout = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
      // Every graph fed by this stream is rebuilt. Audio encoders without variable frame size then
      // have their sink set to deliver frames of exactly the encoder's frame_size.
      for (int32_t i = 0; i < FilterGraphCount; ++i) {
        TFilterGraphRec* fg = FilterGraphs[i];
        if (!GraphUsesInputStream(fg, Ist)) continue;
        if (BuildFilterGraph(fg) < 0) {
          av_frame_unref(frame);
          RaiseError("Error reinitializing filters!");
        }
        for (int32_t j = 0; j < fg->OutputCount; ++j) {
          TOutputStreamRec* ost = fg->Outputs[j]->Ost;
          if (ost && ost->Encoder && ost->EncoderContext && ost->EncoderContext->codec_type == AVMEDIA_TYPE_AUDIO &&
              !(ost->Encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            av_buffersink_set_frame_size(fg->Outputs[j]->Filter, unsigned(ost->EncoderContext->frame_size));
        }
      }
    }

    // A frame PTS in the stream's base wins and resets all four predictions. Otherwise the
    // predicted Dts in µs is used.
    AVRational tb = MicrosecondBase;
    int64_t ts = AV_NOPTS_VALUE;
    if (frame->pts != AV_NOPTS_VALUE) {
      tb = Ist->Stream->time_base;
      ts = frame->pts;
      Ist->Dts = Ist->NextDts = Ist->Pts = Ist->NextPts = av_rescale_q(ts, tb, MicrosecondBase);
    } else if (Ist->Dts != AV_NOPTS_VALUE) {
      ts = Ist->Dts;
    }
    if (ts != AV_NOPTS_VALUE) {
      const AVRational sampleTb{1, frame->sample_rate};
      // av_rescale_delta keeps the rounding remainder in FilterInRescaleRemainder, so consecutive
      // frames in 1/sample_rate do not drift apart.
      frame->pts = av_rescale_delta(tb, ts, sampleTb, frame->nb_samples, &Ist->FilterInRescaleRemainder, sampleTb);
    }
    // KEEP_REF leaves the frame in this stream's hands, so it is unreferenced once, after all
    // inputs. EOF from a buffer source means that input has already ended and is not an error.
    for (int32_t i = 0; i < Ist->FilterCount; ++i) {
      const int32_t r = av_buffersrc_add_frame_flags(Ist->Filters[i]->Filter, frame,
                                                     AV_BUFFERSRC_FLAG_PUSH | AV_BUFFERSRC_FLAG_KEEP_REF);
      if (r < 0 && r != AVERROR_EOF) {
        av_frame_unref(frame);
        return r;
      }
    }
    av_frame_unref(frame);
  }
  if (!Packet) SendEndOfStream(Ist);
  // EAGAIN means the decoder wants more input and EOF means it is drained; both end the call
  // normally.
  return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF ? 0 : ret;
}

int32_t TCustomFFmpeg::DecodeVideoFrame(TInputStreamRec* Ist, const AVPacket* Packet, bool& GotOutput) {
  if (!Ist->DecodedFrame && !(Ist->DecodedFrame = av_frame_alloc())) return AVERROR(ENOMEM);
  AVCodecContext* dec = Ist->DecoderContext;
  AVStream* st = Ist->Stream;
  AVFrame* frame = Ist->DecodedFrame;
  int32_t ret;
  if (Packet) {
    if (!FDecodePacket && !(FDecodePacket = av_packet_alloc())) return AVERROR(ENOMEM);
    // The decoder gets a copy of the packet whose DTS is replaced by the stream's current Dts,
    // converted back to the stream's base.
    if ((ret = av_packet_ref(FDecodePacket, Packet)) < 0) return ret;
    if (Ist->Dts != AV_NOPTS_VALUE) FDecodePacket->dts = av_rescale_q(Ist->Dts, MicrosecondBase, st->time_base);
    ret = SendToDecoder(Ist, FDecodePacket);
    av_packet_unref(FDecodePacket);
  } else {
    ret = SendToDecoder(Ist, nullptr);
  }
  // The duration comes from the frame rate only and moves NextPts ahead after each frame, so a
  // following untimed frame gets a PTS.
  const int64_t duration = VideoDuration(Ist, 0);
  while (ret >= 0) {
    ret = avcodec_receive_frame(dec, frame);
    if (ret < 0) break;
    GotOutput = true;
    if (Ist->TopFieldFirst >= 0) frame->top_field_first = Ist->TopFieldFirst;
    const int64_t best = frame->best_effort_timestamp;
    if (best != AV_NOPTS_VALUE) {
      frame->pts = best;
      Ist->NextPts = Ist->Pts = av_rescale_q(best, st->time_base, MicrosecondBase);
    } else if (Ist->NextPts != AV_NOPTS_VALUE) {
      // A picture without any time (the last one a B-frame decoder gives out of a container with
      // decoding times only) follows the one before it, rather than be dropped as untimed.
      frame->pts = av_rescale_q(Ist->NextPts, MicrosecondBase, st->time_base);
      Ist->Pts = Ist->NextPts;
    }
    if (DebugTs)
      GetFFLogger()->Log(this, llInfo,
                         Format("decoder -> ist_index:%d type:video frame_pts:%s frame_pts_time:%s best_effort_ts:%d "
                                "best_effort_ts_time:%s keyframe:%d frame_type:%d ",
                                {st->index, TsToStr(frame->pts), TsToTimeStr(frame->pts, st->time_base), best,
                                 TsToTimeStr(best, st->time_base), frame->key_frame, int32_t(frame->pict_type)}));
    PreprocessInputPicture(Ist, frame);
    ThrottleToRealTime(Ist);
    // The stream's aspect ratio, when it has one, overrides the frame's.
    if (st->sample_aspect_ratio.num) frame->sample_aspect_ratio = st->sample_aspect_ratio;
    // A change of size or pixel format is always logged, but the graphs are rebuilt only when
    // ReinitFilters is set.
    if (frame->width != Ist->ResampleWidth || frame->height != Ist->ResampleHeight || frame->format != Ist->ResamplePixFmt) {
      const char* oldFormat = av_get_pix_fmt_name(AVPixelFormat(Ist->ResamplePixFmt));
      const char* newFormat = av_get_pix_fmt_name(AVPixelFormat(frame->format));
      GetFFLogger()->Log(this, llInfo,
                         Format("Input stream #%d:%d frame changed from size:%dx%d fmt:%s to size:%dx%d fmt:%s",
                                {Ist->FileIndex, st->index, Ist->ResampleWidth, Ist->ResampleHeight, oldFormat ? oldFormat : "none",
                                 frame->width, frame->height, newFormat ? newFormat : "none"}));
      Ist->ResampleWidth = frame->width;
      Ist->ResampleHeight = frame->height;
      Ist->ResamplePixFmt = frame->format;
      if (Ist->ReinitFilters)
        for (int32_t i = 0; i < FilterGraphCount; ++i)
          if (GraphUsesInputStream(FilterGraphs[i], Ist) && BuildFilterGraph(FilterGraphs[i]) < 0) {
            av_frame_unref(frame);
            RaiseError("Error reinitializing filters!");
          }
    }
    for (int32_t i = 0; i < Ist->FilterCount; ++i) {
      if (!frame->sample_aspect_ratio.num) frame->sample_aspect_ratio = st->sample_aspect_ratio;
      if (av_buffersrc_add_frame_flags(Ist->Filters[i]->Filter, frame, AV_BUFFERSRC_FLAG_PUSH | AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
        av_frame_unref(frame);
        RaiseError("Failed to inject frame into filter network");
      }
    }
    av_frame_unref(frame);
    if (duration && Ist->NextPts != AV_NOPTS_VALUE) Ist->NextPts += duration;
  }
  if (!Packet) SendEndOfStream(Ist);
  return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF ? 0 : ret;
}

// Decodes one subtitle (an empty packet drains). With FixSubDuration each subtitle is held back by
// one. When the next arrives, the held one's display end is cut to the gap, and the held one goes
// out while the new one is kept. The first subtitle therefore returns with no output.
int32_t TCustomFFmpeg::DecodeSubtitle(TInputStreamRec* Ist, const AVPacket* Packet, bool& GotOutput) {
  AVSubtitle subtitle{};
  int got = 0;
  AVPacket* empty = nullptr;
  if (!Packet) {
    empty = av_packet_alloc();
    if (!empty) return AVERROR(ENOMEM);
  }
  int32_t ret = avcodec_decode_subtitle2(Ist->DecoderContext, &subtitle, &got, Packet ? const_cast<AVPacket*>(Packet) : empty);
  av_packet_free(&empty);
  if (ret < 0 || !got) {
    if (!Packet) SendEndOfStream(Ist);
    return ret;
  }
  if (Ist->FixSubDuration) {
    if (Ist->PrevSub.GotOutput) {
      // av_rescale by 1000/AV_TIME_BASE turns the µs gap into ms. Example: held at 10 s showing
      // 5000 ms and new at 12 s give 2000 ms, so the end is cut.
      const int64_t end = av_rescale(subtitle.pts - Ist->PrevSub.Subtitle.pts, 1000, AV_TIME_BASE);
      if (end < Ist->PrevSub.Subtitle.end_display_time) {
        av_log(Ist->DecoderContext, AV_LOG_DEBUG, "Subtitle duration reduced from %d to %d\n",
               Ist->PrevSub.Subtitle.end_display_time, int32_t(end));
        Ist->PrevSub.Subtitle.end_display_time = uint32_t(end);
      }
    }
    std::swap(got, Ist->PrevSub.GotOutput);
    std::swap(ret, Ist->PrevSub.Ret);
    std::swap(subtitle, Ist->PrevSub.Subtitle);
    if (!got) return ret;
  }
  GotOutput = true;
  // A stream rendered into a video canvas redraws it for every subtitle, empty ones included.
  if (Ist->Sub2Video.Frame) SubtitleCanvasUpdate(Ist, &subtitle);
  if (subtitle.num_rects) {
    ThrottleToRealTime(Ist);
    // The subtitle is freed even when encoding throws.
    try {
      for (int32_t i = FirstOutput; i <= LastOutput && i < OutputStreamCount; ++i) {
        TOutputStreamRec* ost = OutputStreams[i];
        if (!ost->EncodingNeeded || ost->Finished || !ost->EncoderContext || ost->EncoderContext->codec_type != AVMEDIA_TYPE_SUBTITLE ||
            !CopyAllowed(Ist, ost))
          continue;
        EncodeSubtitle(OutputFiles[ost->FileIndex], ost, Ist, &subtitle);
      }
    } catch (...) {
      avsubtitle_free(&subtitle);
      throw;
    }
  }
  avsubtitle_free(&subtitle);
  return ret;
}

// Paints one palette-indexed bitmap rectangle into the 32-bit canvas. Text subtitles and
// rectangles that do not fit are refused. A pixel index at or above the colour count, which is
// clamped to 0..256, is written as 0.
bool SubtitleCanvasDrawRect(AVFrame* Canvas, const AVSubtitleRect* Rect) {
  if (Rect->type != SUBTITLE_BITMAP) {
    av_log(nullptr, AV_LOG_WARNING, "sub2video: non-bitmap subtitle\n");
    return false;
  }
  // The 64-bit sums keep x + w and y + h from overflowing.
  if (Rect->x < 0 || Rect->y < 0 || Rect->w < 0 || Rect->h < 0 || int64_t(Rect->x) + Rect->w > Canvas->width ||
      int64_t(Rect->y) + Rect->h > Canvas->height) {
    av_log(nullptr, AV_LOG_WARNING, "sub2video: rectangle overflowing\n");
    return false;
  }
  const uint8_t* src = Rect->data[0];
  const auto* palette = reinterpret_cast<const uint32_t*>(Rect->data[1]);
  if (!src || Rect->linesize[0] < Rect->w) return false;
  const int32_t colours = palette ? std::clamp(Rect->nb_colors, 0, 256) : 0;
  for (int32_t y = 0; y < Rect->h; ++y) {
    auto* dst = reinterpret_cast<uint32_t*>(Canvas->data[0] + size_t(Rect->y + y) * size_t(Canvas->linesize[0])) + Rect->x;
    const uint8_t* row = src + size_t(y) * size_t(Rect->linesize[0]);
    for (int32_t x = 0; x < Rect->w; ++x) dst[x] = row[x] < colours ? palette[row[x]] : 0;
  }
  return true;
}

// With a subtitle, start and end are its PTS plus the display times in ms (times 1000 for µs),
// converted to the stream's base. Without one, a blank canvas starts at the last end and stays
// open. The canvas is cleared to zero at 4 bytes a pixel, the rectangles are drawn, the canvas is
// pushed and the end is recorded.
void TCustomFFmpeg::SubtitleCanvasUpdate(TInputStreamRec* Ist, const AVSubtitle* Subtitle) {
  AVFrame* canvas = Ist->Sub2Video.Frame;
  if (!canvas) return;
  const AVRational tb = Ist->Stream->time_base;
  int64_t start, end;
  unsigned rects = 0;
  if (Subtitle) {
    start = av_rescale_q(Subtitle->pts + int64_t(Subtitle->start_display_time) * 1000, MicrosecondBase, tb);
    end = av_rescale_q(Subtitle->pts + int64_t(Subtitle->end_display_time) * 1000, MicrosecondBase, tb);
    rects = Subtitle->num_rects;
  } else {
    start = Ist->Sub2Video.EndPts;
    end = INT64_MAX;
  }
  // av_frame_make_writable gives the canvas its own buffer when filters still hold references to
  // it from earlier pushes.
  if (av_frame_make_writable(canvas) < 0) return;
  for (int32_t y = 0; y < canvas->height; ++y)
    std::memset(canvas->data[0] + size_t(y) * size_t(canvas->linesize[0]), 0, size_t(canvas->width) * 4);
  for (unsigned i = 0; i < rects; ++i) SubtitleCanvasDrawRect(canvas, Subtitle->rects[i]);
  SubtitleCanvasPush(Ist, start);
  Ist->Sub2Video.EndPts = end;
}

// Stamps the canvas, records the stamp in LastPts and pushes it to every filter input; KEEP_REF
// keeps the canvas for reuse.
void TCustomFFmpeg::SubtitleCanvasPush(TInputStreamRec* Ist, int64_t Pts) {
  AVFrame* canvas = Ist->Sub2Video.Frame;
  canvas->pts = Pts;
  Ist->Sub2Video.LastPts = Pts;
  for (int32_t i = 0; i < Ist->FilterCount; ++i)
    if (av_buffersrc_add_frame_flags(Ist->Filters[i]->Filter, canvas, AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_PUSH) < 0)
      GetFFLogger()->Log(this, llDebug, "subtitle canvas refused by a filter input");
}

// Keeps canvases of the same file moving with its other streams. Each canvas gets the packet's
// time in its own base minus one. Past the current subtitle's end the canvas is cleared. Otherwise
// it is pushed again only when one of its filter inputs has failed requests, meaning a graph waits
// on it. Example: a packet at 90000 in 1/90000 with a canvas in 1/1000 gives p = 999.
void TCustomFFmpeg::SubtitleCanvasHeartbeat(TInputStreamRec* Ist, int64_t Pts) {
  if (Pts == AV_NOPTS_VALUE) return;
  const TInputFileRec* file = InputFiles[Ist->FileIndex];
  for (int32_t i = 0; i < file->StreamCount; ++i) {
    TInputStreamRec* other = InputStreams[file->FirstStreamIndex + i];
    if (!other->Sub2Video.Frame) continue;
    const int64_t p = av_rescale_q(Pts, Ist->Stream->time_base, other->Stream->time_base) - 1;
    if (p <= other->Sub2Video.LastPts) continue;
    if (p >= other->Sub2Video.EndPts) {
      SubtitleCanvasUpdate(other, nullptr);
      continue;
    }
    bool failed = false;
    for (int32_t j = 0; j < other->FilterCount; ++j) failed |= av_buffersrc_get_nb_failed_requests(other->Filters[j]->Filter) > 0;
    if (failed) SubtitleCanvasPush(other, p);
  }
}

}  // namespace zv
