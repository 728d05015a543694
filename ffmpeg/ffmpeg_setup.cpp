/*
 * Prepares a transcoding run and keeps its encoders going between joined inputs. PrepareTranscode
 * walks the output streams in order: copied streams take their parameters from their source
 * stream; encoded streams find an encoder, get a filter graph if they have none, and take their
 * format and frame rate from the filter sink. It then opens the encoders, applies the bitstream
 * filters, opens the decoders and writes the output headers, stopping at the first error code or
 * message. In join mode the output streams form groups of JoinStreamsPerInput, one group per
 * input, and later groups share the first group's encoder contexts. ReopenEncodersForNextInput
 * rebuilds those shared encoders from the codec id, options and B-frame count saved when they were
 * first opened. Errors go to LastErrorMsg and the logger with a negative return code, except where
 * RaiseError is called.
 */
#include "ffmpeg/ffmpeg_setup.h"

#include "ffmpeg/ff_log.h"
#include "ffmpeg/ff_transcode_utils.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zv {

// Splits the specification at commas. Each item is a time, or "chapters" followed by an optional
// offset time that is added to every chapter start of Output. All values end up in the encoder's
// time base. For example, "1,chapters" in time base 1/25, with chapters at 0 and 60000 in 1/1000,
// gives 25, 0 and 1500, which are stored sorted as 0, 25, 1500. The result replaces any earlier
// array; an empty result leaves the pointer null and the count 0.
void ParseForcedKeyFrames(const std::string& Specification, TOutputStreamRec* Ost, const AVCodecContext* Context,
                          const AVFormatContext* Output) {
  const AVRational us{1, AV_TIME_BASE};
  std::vector<int64_t> times;
  size_t start = 0;
  while (true) {
    size_t end = Specification.find(',', start);
    const std::string item = Specification.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (item.compare(0, 8, "chapters") == 0) {
      const unsigned chapters = Output ? Output->nb_chapters : 0;
      // The array's length is stored as int32_t, so the total entry count may not go past INT_MAX.
      if (times.size() + chapters > size_t(INT_MAX)) throw Exception("Could not allocate forced key frames array.");
      const std::string offsetText = item.substr(8);
      const int64_t offset =
          offsetText.empty() ? 0 : av_rescale_q(ParseTimeOrRaise("force_key_frames", offsetText, true), us, Context->time_base);
      for (unsigned j = 0; j < chapters; ++j) {
        const AVChapter* chapter = Output->chapters[j];
        times.push_back(av_rescale_q(chapter->start, chapter->time_base, Context->time_base) + offset);
      }
    } else {
      times.push_back(av_rescale_q(ParseTimeOrRaise("force_key_frames", item, true), us, Context->time_base));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Times are kept in ascending order whatever order the items were listed in.
  std::sort(times.begin(), times.end());
  av_freep(&Ost->ForcedKfPts);
  Ost->ForcedKfCount = 0;
  if (times.empty()) return;
  // The array is allocated with av_malloc because it is released with av_freep, as in the step
  // above.
  auto* array = static_cast<int64_t*>(av_malloc(times.size() * sizeof(int64_t)));
  if (!array) throw Exception("Could not allocate forced key frames array.");
  std::copy(times.begin(), times.end(), array);
  Ost->ForcedKfPts = array;
  Ost->ForcedKfCount = static_cast<int32_t>(times.size());
}

// Sets up a stream-copy output from its input stream. It refuses to copy when any feature that
// needs decoded frames is active. Otherwise it copies the codec parameters, decides whether the
// source codec tag may be kept, chooses the output time base, and fixes up block_align and the
// aspect ratio. It returns 0, or a negative code with LastErrorMsg set.
int32_t TCustomFFmpeg::CopyStreamParameters(TOutputStreamRec* Ost, TInputStreamRec* Ist, const AVFormatContext* Output) {
  const AVCodecParameters* in = Ist->Stream->codecpar;
  AVCodecParameters* out = Ost->Stream->codecpar;
  const AVCodecContext* dec = Ist->DecoderContext;
  // The extra data plus the decoder padding must still fit in an int.
  if (int64_t(in->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE > INT_MAX) {
    LastErrorMsg = "icodec.extradata_size is invalid (too large)";
    return AVERROR(EINVAL);
  }
  if (in->codec_type > AVMEDIA_TYPE_ATTACHMENT) {
    LastErrorMsg = "invalid codec_type of output stream";
    return -1;
  }
  // A copied stream is never decoded: nothing that works on its pictures or samples can run.
  const char* refusal = nullptr;
  if (in->codec_type == AVMEDIA_TYPE_AUDIO) {
    // Any volume other than 256 needs the samples to be changed, which a copied stream cannot do.
    if (AudioVolume != 256)
      refusal = "-acodec copy and -vol are incompatible (frames are not decoded)";
    else if (OnAudioInputHook || OnAudioOutputHook)
      refusal = "-acodec copy and AudioHook are incompatible (frames are not decoded)";
  } else if (in->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (OnVideoInputHook || OnVideoOutputHook)
      refusal = "-vcodec copy and VideoHook are incompatible (frames are not decoded)";
    else if (OnFrameInputHook || OnFrameOutputHook)
      refusal = "-vcodec copy and FrameHook are incompatible (frames are not decoded)";
    else if (HasFrameHooks)
      refusal = "-vcodec copy and -vhook are incompatible (frames are not decoded)";
    else if (PreviewFlags() || FPreviewFlags)
      refusal = "-vcodec copy and PostHooks are incompatible (frames are not decoded)";
  }
  if (refusal) {
    LastErrorMsg = refusal;
    return AVERROR(EINVAL);
  }
  // The source tag is restored after the copy only if one of these holds: the muxer has no tag
  // table, the table maps the tag back to the same codec, or the table has no tag of its own for
  // that codec. Otherwise the tag stays 0 and the muxer picks one.
  const uint32_t tag = in->codec_tag;
  if (avcodec_parameters_copy(out, in) < 0) {
    LastErrorMsg = "av_mallocz() failed";
    return AVERROR(ENOMEM);
  }
  const AVOutputFormat* format = Output->oformat;
  out->codec_tag = 0;
  if (tag) {
    unsigned int other = 0;
    if (!format->codec_tag || av_codec_get_id(format->codec_tag, tag) == in->codec_id ||
        !av_codec_get_tag2(format->codec_tag, in->codec_id, &other))
      out->codec_tag = tag;
  }

  // The time base: the source stream's, or one derived from the decoder's for muxers that store a
  // frame duration.
  const AVStream* ist = Ist->Stream;
  // For avi there are two possible choices. With CopyTb 2, or automatically for a plausible
  // r_frame_rate, the time base becomes half a frame: r_frame_rate 25/1 gives 1/50 with 2 ticks.
  // With CopyTb 0, or automatically when the decoder's frame duration exceeds twice the stream
  // tick, the time base becomes the decoder's time base times ticks, over 2: 1/50 with 2 ticks
  // gives 2/100.
  AVRational tb = ist->time_base;
  const AVRational decTb = dec ? dec->time_base : AVRational{0, 1};
  const int ticks = dec && dec->ticks_per_frame > 0 ? dec->ticks_per_frame : 1;
  int outTicks = ticks;
  const char* name = format->name;
  if (std::strcmp(name, "avi") == 0) {
    const AVRational rfr = ist->r_frame_rate;
    if (CopyTb == 2 ||
        (CopyTb < 0 && rfr.num && av_q2d(rfr) >= av_q2d(ist->avg_frame_rate) &&
         0.5 / av_q2d(rfr) > av_q2d(ist->time_base) && 0.5 / av_q2d(rfr) > av_q2d(decTb) &&
         av_q2d(ist->time_base) < 1.0 / 500 && av_q2d(decTb) < 1.0 / 500)) {
      tb = AVRational{rfr.den, 2 * rfr.num};
      outTicks = 2;
    } else if (CopyTb == 0 || (CopyTb < 0 && av_q2d(decTb) * ticks > 2 * av_q2d(ist->time_base) &&
                                av_q2d(ist->time_base) < 1.0 / 500)) {
      tb = AVRational{decTb.num * ticks, decTb.den * 2};
      outTicks = 2;
    }
  } else if (!(format->flags & AVFMT_VARIABLE_FPS)) {
    bool movLike = false;
    for (const char* n : {"mov", "mp4", "3gp", "3g2", "psp", "ipod", "f4v"}) movLike |= std::strcmp(name, n) == 0;
    if (!movLike && (CopyTb == 0 || (CopyTb < 0 && decTb.den && av_q2d(decTb) * ticks > av_q2d(ist->time_base) &&
                                     av_q2d(ist->time_base) < 1.0 / 500)))
      tb = AVRational{decTb.num * ticks, decTb.den};
  }
  // A timecode track takes the decoder time base when it lies strictly between 1/121 and 1: 1/30
  // qualifies, 1/200 does not.
  if (out->codec_tag == MKTAG('t', 'm', 'c', 'd') && decTb.num < decTb.den && decTb.num > 0 &&
      121LL * decTb.num > decTb.den)
    tb = decTb;
  // An explicitly set output frame rate overrides every choice above: 30/1 gives a time base of
  // 1/30.
  if (Ost->FrameRate.num) tb = AVInvQ(Ost->FrameRate);
  // The fraction is reduced, so 2/100 is stored as 1/50.
  av_reduce(&tb.num, &tb.den, tb.num, tb.den, INT_MAX);
  Ost->Stream->time_base = tb;
  // outTicks is 2 only when one of the avi branches chose the time base; in every other case it is
  // the decoder's ticks per frame, or 1.
  if (Ost->EncoderContext) {
    Ost->EncoderContext->time_base = tb;
    Ost->EncoderContext->ticks_per_frame = outTicks;
  }

  switch (in->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      // block_align is cleared for MP3 with a block_align of 1, 576 or 1152, and for every AC3
      // stream.
      if ((in->codec_id == AV_CODEC_ID_MP3 &&
           (in->block_align == 1 || in->block_align == 576 || in->block_align == 1152)) ||
          in->codec_id == AV_CODEC_ID_AC3)
        out->block_align = 0;
      break;
    case AVMEDIA_TYPE_VIDEO: {
      // The aspect ratio comes from the stream if it is set there, then from the codec parameters,
      // and otherwise is 0/1. It is written to both the codec parameters and the stream.
      AVRational sar = ist->sample_aspect_ratio.num ? ist->sample_aspect_ratio
                                                     : (in->sample_aspect_ratio.num ? in->sample_aspect_ratio : AVRational{0, 1});
      out->sample_aspect_ratio = sar;
      Ost->Stream->sample_aspect_ratio = sar;
      Ost->Stream->avg_frame_rate = ist->avg_frame_rate;
      break;
    }
    default: break;
  }
  return 0;
}

// Does nothing unless a pass flag is set. The log name is prefix-index.log, with "ffencoder2pass"
// as the default prefix. For libx264 only the "stats" option is set, and it does not replace a
// value already given. For pass 2 the log file is read into stats_in; for pass 1 it is opened for
// writing. If both flags are set, both steps run. Errors are logged as fatal and returned.
int32_t TCustomFFmpeg::PrepareTwoPassLog(TOutputStreamRec* Ost, int32_t Index) {
  AVCodecContext* enc = Ost->EncoderContext;
  if (!(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) return 0;
  const std::string name = Format("%s-%d.log", {Ost->LogfilePrefix ? Ost->LogfilePrefix : "ffencoder2pass", Index});
  // x264 keeps its own statistics file.
  if (std::strcmp(Ost->Encoder->name, "libx264") == 0) {
    av_dict_set(&Ost->EncoderOptions, "stats", name.c_str(), AV_DICT_DONT_OVERWRITE);
    return 0;
  }
  const auto fail = [&](const std::string& Text, int32_t Code) {
    LastErrorMsg = Text;
    GetFFLogger()->Log(this, llFatal, Text);
    return Code;
  };
  if (enc->flags & AV_CODEC_FLAG_PASS2) {
    uint8_t* buffer = nullptr;
    size_t size = 0;
    const int32_t ret = ReadFileToBuffer(name, buffer, size);
    if (ret == AVERROR(ENOMEM))
      return fail(Format("Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding", {name}), ret);
    // An empty log has no frame to give; FFmpeg's own rate control would read past its end.
    if (ret >= 0 && size <= 1) av_freep(&buffer);
    if (ret < 0 || !buffer) return fail(Format("Error reading log file \"%s\" for pass-2 encoding", {name}), -1);
    // Any earlier stats_in is freed, and the encoder context then holds the read buffer.
    av_freep(&enc->stats_in);
    enc->stats_in = reinterpret_cast<char*>(buffer);
  }
  if (enc->flags & AV_CODEC_FLAG_PASS1) {
    // A log already open for this stream is closed before the file is reopened with "wb", which
    // truncates it.
    if (Ost->Logfile) std::fclose(Ost->Logfile);
    Ost->Logfile = std::fopen(name.c_str(), "wb");
    if (!Ost->Logfile) return fail(Format("Cannot write log file %s for pass-1 encoding", {name}), -1);
  }
  return 0;
}

// Chains the stream's bitstream filters: each filter's input parameters and time base are the
// previous filter's output, or the stream's own for the first. The last filter's output then
// replaces the stream's parameters and time base. The first failing filter stops the chain with
// its error.
int32_t TCustomFFmpeg::InitBitstreamFilters(TOutputStreamRec* Ost) {
  const AVCodecParameters* par = Ost->Stream->codecpar;
  AVRational tb = Ost->Stream->time_base;
  // A later join group writes into the first group's stream, whose parameters its filters have already
  // changed: its own filters start from what the first group's were given.
  const int32_t group = JoinMode ? JoinStreamsPerInput : 0;
  // If Ost is not in the list, index equals OutputStreamCount, and the range check below leaves
  // the stream's own parameters in place.
  const int32_t index = int32_t(std::find(OutputStreams, OutputStreams + OutputStreamCount, Ost) - OutputStreams);
  if (group > 0 && index >= group && index < OutputStreamCount) {
    // index % group finds the matching stream in the first group: with 2 streams per input, stream
    // 5 maps to stream 1.
    const TOutputStreamRec* first = OutputStreams[index % group];
    if (first->Stream == Ost->Stream && first->BitstreamFilterCount) {
      par = first->BitstreamFilters[0]->par_in;
      tb = first->BitstreamFilters[0]->time_base_in;
    }
  }
  for (int32_t i = 0; i < Ost->BitstreamFilterCount; ++i) {
    AVBSFContext* bsf = Ost->BitstreamFilters[i];
    int32_t ret = avcodec_parameters_copy(bsf->par_in, par);
    if (ret >= 0) {
      bsf->time_base_in = tb;
      ret = av_bsf_init(bsf);
    }
    if (ret < 0) {
      LastErrorMsg = AVErrorText(Format("Error initializing bitstream filter %s for output stream #%d:%d",
                                        {bsf->filter->name, Ost->FileIndex, Ost->Index}),
                                 ret);
      return ret;
    }
    par = bsf->par_out;
    tb = bsf->time_base_out;
  }
  // With no filters the stream keeps the parameters it already has.
  if (!Ost->BitstreamFilterCount) return 0;
  const int32_t ret = avcodec_parameters_copy(Ost->Stream->codecpar, par);
  if (ret < 0) {
    LastErrorMsg = "av_mallocz() failed";
    return ret;
  }
  Ost->Stream->time_base = tb;
  return 0;
}

namespace {

// The encoder-side parameters of an encoded stream, from its filter sink. A later join group shares the
// first group's encoder: only its own frame rate is found.
void TakeSinkParameters(TOutputStreamRec* Ost, TInputStreamRec* Ist, bool SharedEncoder) {
  // The frame rate is taken from the first source that has one: an explicitly set rate, the sink's
  // rate, the input's FrameRate, the input's r_frame_rate, and finally 25/1. Unless ForceFps is
  // set, it is then moved to the nearest rate the encoder supports.
  AVCodecContext* enc = Ost->EncoderContext;
  AVFilterContext* sink = Ost->Filter ? Ost->Filter->Filter : nullptr;
  if (enc->codec_type == AVMEDIA_TYPE_VIDEO && sink) {
    if (!Ost->FrameRate.num) Ost->FrameRate = av_buffersink_get_frame_rate(sink);
    if (!Ost->FrameRate.num && Ist) Ost->FrameRate = Ist->FrameRate.num ? Ist->FrameRate : Ist->Stream->r_frame_rate;
    if (!Ost->FrameRate.num) Ost->FrameRate = {25, 1};
    if (Ost->Encoder && Ost->Encoder->supported_framerates && !Ost->ForceFps)
      Ost->FrameRate = Ost->Encoder->supported_framerates[av_find_nearest_q_idx(Ost->FrameRate, Ost->Encoder->supported_framerates)];
    if (SharedEncoder) return;
    // The encoder ticks once per frame: a rate of 30000/1001 gives a time base of 1001/30000.
    enc->time_base = Ost->FrameRate.num && Ost->FrameRate.den ? AVInvQ(Ost->FrameRate) : av_buffersink_get_time_base(sink);
    enc->width = av_buffersink_get_w(sink);
    enc->height = av_buffersink_get_h(sink);
    enc->pix_fmt = static_cast<AVPixelFormat>(av_buffersink_get_format(sink));
    // FrameAspectRatio is a display aspect, turned into a sample aspect by multiplying by
    // height/width. For example, 16/9 at 1440x1080 gives 4/3.
    enc->sample_aspect_ratio = Ost->FrameAspectRatio > 0
                                   ? AVD2Q(double(Ost->FrameAspectRatio) * enc->height / enc->width, 255)
                                   : av_buffersink_get_sample_aspect_ratio(sink);
    Ost->Stream->sample_aspect_ratio = enc->sample_aspect_ratio;
    // Existing forced key frame times are taken as microseconds and rescaled into the new encoder
    // time base.
    if (Ost->ForcedKfPts)
      for (int32_t i = 0; i < Ost->ForcedKfCount; ++i)
        Ost->ForcedKfPts[i] = av_rescale_q(Ost->ForcedKfPts[i], AVRational{1, AV_TIME_BASE}, enc->time_base);
  } else if (SharedEncoder) {
    return;
  } else if (enc->codec_type == AVMEDIA_TYPE_AUDIO && sink) {
    enc->sample_fmt = static_cast<AVSampleFormat>(av_buffersink_get_format(sink));
    enc->sample_rate = av_buffersink_get_sample_rate(sink);
    av_channel_layout_uninit(&enc->ch_layout);
    av_buffersink_get_ch_layout(sink, &enc->ch_layout);
    // Audio ticks once per sample: 48000 Hz gives 1/48000.
    enc->time_base = AVRational{1, enc->sample_rate};
  } else if (enc->codec_type == AVMEDIA_TYPE_SUBTITLE) {
    // Subtitles are timed in milliseconds. The picture size is taken from the source decoder when
    // none was set.
    enc->time_base = AVRational{1, 1000};
    if (!enc->width && Ist && Ist->DecoderContext) {
      enc->width = Ist->DecoderContext->width;
      enc->height = Ist->DecoderContext->height;
    }
  }
}

}  // namespace

// Runs the setup steps in a fixed order, and each loop stops once ret is nonzero or message is
// set. The steps are: start the rate-emulation clocks, reject outputs with no streams, configure
// the filter graphs, set up every output stream, match join frame rates, open the encoders, apply
// encoder options to streams that are not encoded, initialize the bitstream filters, open the
// decoders, set program discard, and write the headers. The stream mapping is dumped whether or
// not setup succeeded.
int32_t TCustomFFmpeg::PrepareTranscode() {
  std::string message;
  int32_t ret = 0;
  for (int32_t i = 0; i < InputFileCount; ++i)
    if (InputFiles[i]->RateEmulation)
      for (int32_t j = 0; j < InputFiles[i]->StreamCount; ++j) InputStreams[InputFiles[i]->FirstStreamIndex + j]->Start = av_gettime();

  for (int32_t i = 0; i < OutputFileCount; ++i) {
    AVFormatContext* oc = OutputFiles[i]->Context;
    // A file with no streams is accepted only when its format declares that it needs none.
    if (oc->nb_streams == 0 && !(oc->oformat->flags & AVFMT_NOSTREAMS)) {
      av_dump_format(oc, i, oc->url, 1);
      LastErrorMsg = Format("Output file #%d does not contain any stream", {i});
      GetFFLogger()->Log(this, llError, LastErrorMsg);
      return AVERROR(EINVAL);
    }
  }
  for (int32_t i = 0; i < FilterGraphCount; ++i)
    if ((ret = avfilter_graph_config(FilterGraphs[i]->Graph, nullptr)) < 0) return ret;

  // In join mode only the first group of streams gets encoders of its own; in the example of 2
  // streams per input, openCount is 2.
  const int32_t openCount = JoinMode && JoinStreamsPerInput > 0 ? std::min(JoinStreamsPerInput, OutputStreamCount) : OutputStreamCount;
  // Records which streams had a rate of their own before TakeSinkParameters fills one in.
  // JoinFrameRates leaves those streams at their rate.
  std::vector<bool> askedRate(size_t(OutputStreamCount), false);
  for (int32_t i = 0; i < OutputStreamCount && ret == 0 && message.empty(); ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    if (ost->AttachmentFilename) continue;
    TInputStreamRec* ist = SourceStreamOf(ost);
    AVCodecContext* enc = ost->EncoderContext;
    if (ist) {
      ost->Stream->disposition = ist->Stream->disposition;
      if (ist->DecoderContext && enc) {
        enc->bits_per_raw_sample = ist->DecoderContext->bits_per_raw_sample;
        enc->chroma_sample_location = ist->DecoderContext->chroma_sample_location;
      }
    }
    // A copied stream needs no encoder. A copy failure, or a missing source, sets ret and ends the
    // loop.
    if (ost->StreamCopy) {
      ret = ist ? CopyStreamParameters(ost, ist, OutputFiles[ost->FileIndex]->Context) : AVERROR(EINVAL);
      continue;
    }
    if (!ost->Encoder) ost->Encoder = avcodec_find_encoder(enc->codec_id);
    if (!ost->Encoder) {
      message = Format("Encoder (codec %s) not found for output stream #%d:%d", {avcodec_get_name(enc->codec_id), ost->FileIndex, ost->Index});
      ret = AVERROR(EINVAL);
      break;
    }
    // DecodingNeeded counts how many encoded outputs read from this input stream.
    if (ist) ++ist->DecodingNeeded;
    ost->EncodingNeeded = 1;
    if (!ost->Filter && ist && (enc->codec_type == AVMEDIA_TYPE_VIDEO || enc->codec_type == AVMEDIA_TYPE_AUDIO)) {
      CreateSimpleGraph(ist, ost);
      if (BuildFilterGraph(ost->Filter->Graph) != 0) RaiseError("Error opening filters!");
    }
    if (ost->FrameRate.num && ost->FrameRate.den) askedRate[size_t(i)] = true;
    // A stream past the first group that uses its counterpart's encoder context: with openCount 2,
    // stream 3 is checked against stream 1.
    const bool shared = i >= openCount && ost->EncoderContext == OutputStreams[i % openCount]->EncoderContext;
    TakeSinkParameters(ost, ist, shared);
    if (!shared && enc->codec_type == AVMEDIA_TYPE_VIDEO) WarnOfHighFrameRate(ost);
    // Forced key frames are set up only once. An "expr:" prefix gives an expression over the five
    // names below, with n and n_forced starting at 0 and the others at NaN. Any other text is a
    // list of times.
    if (enc->codec_type == AVMEDIA_TYPE_VIDEO && ost->ForcedKeyframes && !ost->ForcedKfPts && !ost->ForcedKeyframesPexpr) {
      if (std::strncmp(ost->ForcedKeyframes, "expr:", 5) == 0) {
        static const char* const names[] = {"n", "n_forced", "prev_forced_n", "prev_forced_t", "t", nullptr};
        ret = av_expr_parse(&ost->ForcedKeyframesPexpr, ost->ForcedKeyframes + 5, names, nullptr, nullptr, nullptr,
                            nullptr, 0, nullptr);
        if (ret < 0) {
          message = Format("Invalid force_key_frames expression \"%s\"", {ost->ForcedKeyframes + 5});
          break;
        }
        double* values = ost->ForcedKeyframesExprConstValues;
        values[0] = 0;    // n
        values[1] = 0;    // n_forced
        values[2] = NAN;  // prev_forced_n
        values[3] = NAN;  // prev_forced_t
        values[4] = NAN;  // t
      } else {
        ParseForcedKeyFrames(ost->ForcedKeyframes, ost, enc, OutputFiles[ost->FileIndex]->Context);
      }
    }
    // Later join groups run on the first group's encoders, and so on its log files.
    if (i < openCount) ret = PrepareTwoPassLog(ost, i);
  }

  // Runs after every sink rate is known and before any encoder opens, because it can change
  // encoder time bases.
  if (JoinMode && ret == 0 && message.empty()) JoinFrameRates(openCount, askedRate);

  // Only the first group's encoders are opened, in stream order.
  for (int32_t i = 0; i < openCount && ret == 0 && message.empty(); ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    if (!ost->EncodingNeeded) continue;
    AVCodecContext* enc = ost->EncoderContext;
    // A subtitle encoder starts from the decoder's header (the styles of text subtitles): the source
    // decoder is opened first, as its header is made when it opens.
    TInputStreamRec* source = SourceStreamOf(ost);
    if (enc->codec_type == AVMEDIA_TYPE_SUBTITLE && source) {
      if ((ret = OpenInputDecoder(ost->SourceIndex, message)) != 0) break;
      const AVCodecContext* dec = source->DecoderContext;
      if (dec && dec->subtitle_header && dec->subtitle_header_size > 0 && !enc->subtitle_header) {
        enc->subtitle_header = static_cast<uint8_t*>(av_mallocz(size_t(dec->subtitle_header_size) + 1));
        if (!enc->subtitle_header) {
          message = "av_malloc failed";
          ret = AVERROR(ENOMEM);
          break;
        }
        std::memcpy(enc->subtitle_header, dec->subtitle_header, size_t(dec->subtitle_header_size));
        enc->subtitle_header_size = dec->subtitle_header_size;
      }
    }
    // Saves the codec id, options and B-frame count from before the open, so the encoder can be
    // rebuilt with the same settings for the next input.
    if (JoinMode) {
      ost->JoinCodecId = enc->codec_id;
      av_dict_free(&ost->JoinEncoderOptions);
      av_dict_copy(&ost->JoinEncoderOptions, ost->EncoderOptions, 0);
      ost->JoinMaxBFrames = enc->max_b_frames;
    }
    SetEncoderThreads(ost);
    // avcodec_open2 replaces the dictionary with the options it did not use, and
    // CheckUnusedOptions then reports those.
    ret = avcodec_open2(enc, ost->Encoder, &ost->EncoderOptions);
    if (ret < 0) {
      if (ret == AVERROR_EXPERIMENTAL) AbortExperimentalCodec(ost->Encoder, true);
      message = Format("Error while opening encoder for output stream #%d:%d (%s) - maybe incorrect parameters such as bit_rate, rate, width or height. Please check error log message(reported by FFLogger) to find out more detail information.",
                       {ost->FileIndex, ost->Index, MediaTypeName(enc->codec_type)});
      break;
    }
    ost->EncoderOpened = 1;
    // An audio encoder with a fixed frame size gets its sink set to deliver frames of exactly that
    // many samples.
    if (enc->codec_type == AVMEDIA_TYPE_AUDIO && !(ost->Encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && ost->Filter)
      av_buffersink_set_frame_size(ost->Filter->Filter, unsigned(enc->frame_size));
    AddOpenEncoder(ost);
    CheckUnusedOptions(ost->EncoderOptions);
    if (JoinMode) {
      // Opened again for every input: with all the options it was first given.
      av_dict_free(&ost->EncoderOptions);
      av_dict_copy(&ost->EncoderOptions, ost->JoinEncoderOptions, 0);
    }
    // Rates from 1 to 999 are taken to be kbit/s given by mistake.
    if (enc->bit_rate > 0 && enc->bit_rate < 1000)
      GetFFLogger()->Log(this, llWarning, "The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
    // ExtraDataTotal is the global-header figure shown in the final size statistics.
    ExtraDataTotal += enc->extradata_size;
    // The stream's parameters and time base now come from the opened encoder. The bitstream
    // filters set up below start from these values.
    avcodec_parameters_from_context(ost->Stream->codecpar, enc);
    ost->Stream->time_base = enc->time_base;
  }
  // A stream that is not encoded still takes its options on its own codec context.
  for (int32_t i = 0; i < OutputStreamCount && ret == 0 && message.empty(); ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    if (!ost->EncodingNeeded && ost->EncoderContext && ost->EncoderOptions) av_opt_set_dict(ost->EncoderContext, &ost->EncoderOptions);
  }

  for (int32_t i = 0; i < OutputStreamCount && ret == 0 && message.empty(); ++i)
    if (!OutputStreams[i]->AttachmentFilename) ret = InitBitstreamFilters(OutputStreams[i]);

  if (ret == 0 && message.empty()) ret = OpenInputDecoders(message);

  // A program is discarded only if every one of its input streams is discarded.
  if (ret == 0 && message.empty()) {
    for (int32_t i = 0; i < InputFileCount; ++i) {
      AVFormatContext* ic = InputFiles[i]->Context;
      for (unsigned p = 0; p < ic->nb_programs; ++p) {
        AVProgram* program = ic->programs[p];
        AVDiscard discard = AVDISCARD_ALL;
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
          if (!InputStreams[InputFiles[i]->FirstStreamIndex + int32_t(program->stream_index[k])]->Discard) discard = AVDISCARD_DEFAULT;
        program->discard = discard;
      }
    }
    // In join mode only the first output file gets a header.
    for (int32_t i = 0; i < OutputFileCount && (!JoinMode || i == 0); ++i) {
      AVFormatContext* oc = OutputFiles[i]->Context;
      oc->interrupt_callback = WriteInterruptCB;
      // WriteStartTime holds the current time while the header is being written and goes back to
      // IdleStartTime afterwards.
      WriteStartTime = Now();
      ret = avformat_write_header(oc, &OutputFiles[i]->Options);
      WriteStartTime = IdleStartTime;
      if (ret < 0) {
        message = Format("Could not write header for output file #%d (incorrect codec parameters ?): %s", {i, AVErrorText("", ret)});
        ret = AVERROR(EINVAL);
        break;
      }
    }
  }

  DumpStreamMapping();
  if (!message.empty()) {
    LastErrorMsg = message;
    GetFFLogger()->Log(this, llError, message);
    // The return is always negative here, even if the failing step left ret at 0.
    return ret ? ret : AVERROR(EINVAL);
  }
  if (ret == 0) {
    // Outputs that are all RTP sessions: their description is what a receiver needs.
    bool wantSdp = OutputFileCount > 0;
    for (int32_t i = 0; i < OutputFileCount && (!JoinMode || i == 0); ++i)
      wantSdp &= OutputFiles[i]->Context && std::strcmp(OutputFiles[i]->Context->oformat->name, "rtp") == 0;
    if (wantSdp) LogSessionDescription();
  }
  return ret;
}

// Gathers the considered output contexts, has av_sdp_create write the description into a
// 16384-byte zeroed buffer, strips trailing newlines and spaces, and logs the result. A failure is
// logged as an error and nothing more is done.
void TCustomFFmpeg::LogSessionDescription() {
  const int32_t count = JoinMode ? std::min(OutputFileCount, 1) : OutputFileCount;
  // At least one slot is allocated, even when count is 0.
  auto** contexts = static_cast<AVFormatContext**>(av_malloc(sizeof(AVFormatContext*) * size_t(std::max(count, 1))));
  if (!contexts) RaiseError("av_malloc failed");
  for (int32_t i = 0; i < count; ++i) contexts[i] = OutputFiles[i]->Context;
  std::vector<char> text(16384, '\0');
  const int32_t ret = av_sdp_create(contexts, count, text.data(), int(text.size()));
  av_freep(&contexts);
  if (ret < 0) {
    GetFFLogger()->Log(this, llError, AVErrorText("av_sdp_create()", ret));
    return;
  }
  std::string description(text.data());
  while (!description.empty() && (description.back() == '\n' || description.back() == '\r' || description.back() == ' '))
    description.pop_back();
  GetFFLogger()->Log(this, llInfo, "SDP:\r\n" + description);
}

// Warns when a frame tick is shorter than 1 ms, as with a time base of 1/2000. The warning is
// given only when the sync method is 1, or automatic with a muxer that needs a constant frame
// rate.
void TCustomFFmpeg::WarnOfHighFrameRate(const TOutputStreamRec* Ost) {
  const AVCodecContext* enc = Ost->EncoderContext;
  AVFormatContext* oc = OutputFiles[Ost->FileIndex]->Context;
  if (!enc->time_base.den || av_q2d(enc->time_base) >= 0.001) return;
  if (VideoSyncMethod == 1 || (VideoSyncMethod == -1 && !(oc->oformat->flags & AVFMT_VARIABLE_FPS)))
    av_log(oc, AV_LOG_WARNING,
           "Frame rate very high for a muxer not efficiently supporting it.\n"
           "Please consider specifying a lower framerate, a different muxer or -vsync 2\n");
}

void TCustomFFmpeg::JoinFrameRates(int32_t Group, const std::vector<bool>& AskedRate) {
  // The joined inputs share one encoder. Unless a rate was asked for, it runs at the highest of their
  // rates: every input's pictures are kept (a slower input's are repeated), none is dropped.
  for (int32_t i = 0; i < Group; ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    AVCodecContext* enc = ost->EncoderContext;
    // Streams are skipped if they are not encoded, are not video, have no rate, or had a rate
    // explicitly asked for.
    if (!ost->EncodingNeeded || !enc || enc->codec_type != AVMEDIA_TYPE_VIDEO || AskedRate[size_t(i)] || !ost->FrameRate.num)
      continue;
    AVRational rate = ost->FrameRate;
    // Scans the same position in every later group that shares this encoder. For example, inputs
    // at 25 and 30 fps give a rate of 30.
    for (int32_t j = i + Group; j < OutputStreamCount; j += Group) {
      const TOutputStreamRec* later = OutputStreams[j];
      if (later->EncoderContext == enc && later->FrameRate.num && later->FrameRate.den && av_cmp_q(later->FrameRate, rate) > 0)
        rate = later->FrameRate;
    }
    // Each stream that shares the encoder takes the common rate, and a logged line notes every
    // input whose rate is changed.
    for (int32_t j = i; j < OutputStreamCount; j += Group) {
      TOutputStreamRec* member = OutputStreams[j];
      if (member->EncoderContext != enc) continue;
      if (av_cmp_q(member->FrameRate, rate) != 0)
        GetFFLogger()->Log(this, llInfo,
                           Format("Output stream #%d:%d: input #%d's %d/%d frames per second are written at %d/%d",
                                  {member->FileIndex, member->Index, j / Group, member->FrameRate.num, member->FrameRate.den,
                                   rate.num, rate.den}));
      member->FrameRate = rate;
    }
    // The encoder time base follows the new rate, and forced key frame times are rescaled from the
    // old base: going from 1/25 to 1/30, pts 50 becomes 60.
    if (av_cmp_q(AVInvQ(rate), enc->time_base) != 0) {
      const AVRational old = enc->time_base;
      enc->time_base = AVInvQ(rate);
      for (int32_t k = 0; k < ost->ForcedKfCount; ++k) ost->ForcedKfPts[k] = av_rescale_q(ost->ForcedKfPts[k], old, enc->time_base);
    }
  }
}

// mjpeg is always set to one thread, replacing any given value. Other encoders get "auto" unless a
// thread count was already set.
void TCustomFFmpeg::SetEncoderThreads(TOutputStreamRec* Ost) {
  if (std::strcmp(Ost->Encoder->name, "mjpeg") == 0) av_dict_set(&Ost->EncoderOptions, "threads", "1", 0);
  if (!av_dict_get(Ost->EncoderOptions, "threads", nullptr, 0)) av_dict_set(&Ost->EncoderOptions, "threads", "auto", 0);
}

namespace {

// A fresh encoder context set up as Old was before it was opened.
AVCodecContext* CloneEncoderSettings(const AVCodecContext* Old, const AVCodec* Encoder) {
  AVCodecContext* enc = avcodec_alloc_context3(Encoder);
  AVCodecParameters* par = avcodec_parameters_alloc();
  // A round trip through AVCodecParameters copies the codec-level fields. The rate-control, timing
  // and flag fields that the parameters do not carry are copied one by one below. On any failure,
  // everything allocated is freed and null is returned.
  if (!enc || !par || avcodec_parameters_from_context(par, Old) < 0 || avcodec_parameters_to_context(enc, par) < 0) {
    avcodec_parameters_free(&par);
    avcodec_free_context(&enc);
    return nullptr;
  }
  avcodec_parameters_free(&par);
  // The encoder makes its own extra data.
  av_freep(&enc->extradata);
  enc->extradata_size = 0;
  enc->time_base = Old->time_base;
  enc->framerate = Old->framerate;
  enc->ticks_per_frame = Old->ticks_per_frame;
  enc->flags = Old->flags;
  enc->flags2 = Old->flags2;
  enc->global_quality = Old->global_quality;
  enc->gop_size = Old->gop_size;
  enc->qmin = Old->qmin;
  enc->qmax = Old->qmax;
  enc->rc_max_rate = Old->rc_max_rate;
  enc->rc_buffer_size = Old->rc_buffer_size;
  enc->strict_std_compliance = Old->strict_std_compliance;
  // stats_in is duplicated so the new context has its own copy after the old context is freed.
  if (Old->stats_in) enc->stats_in = av_strdup(Old->stats_in);
  if (Old->subtitle_header && Old->subtitle_header_size > 0) {
    // The header is copied into a buffer one byte longer, which av_mallocz leaves zeroed after the
    // data.
    enc->subtitle_header = static_cast<uint8_t*>(av_mallocz(size_t(Old->subtitle_header_size) + 1));
    if (!enc->subtitle_header) {
      avcodec_free_context(&enc);
      return nullptr;
    }
    std::memcpy(enc->subtitle_header, Old->subtitle_header, size_t(Old->subtitle_header_size));
    enc->subtitle_header_size = Old->subtitle_header_size;
  }
  return enc;
}

}  // namespace

// For each encoded stream in the first group whose encoder is still open, builds a new context
// from the old settings plus the saved join values. It frees the old context and points every
// group's matching stream at the new one, then opens it. An open failure raises an error.
// Afterwards the audio sinks of the streams from FirstOutput to LastOutput are set to the reopened
// encoders' frame sizes.
void TCustomFFmpeg::ReopenEncodersForNextInput() {
  // Here the group size depends only on JoinStreamsPerInput, not on JoinMode.
  const int32_t group = JoinStreamsPerInput > 0 ? std::min(JoinStreamsPerInput, OutputStreamCount) : OutputStreamCount;
  for (int32_t i = 0; i < group; ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    if (!ost->EncodingNeeded || ost->EncoderClosed || !ost->EncoderContext) continue;
    AVCodecContext* old = ost->EncoderContext;
    AVCodecContext* enc = CloneEncoderSettings(old, ost->Encoder);
    if (!enc) RaiseError("av_mallocz() failed");
    enc->codec_id = ost->JoinCodecId;
    enc->max_b_frames = ost->JoinMaxBFrames;
    // The aspect ratio comes from the output stream, turned back into a fraction with terms up to
    // 255.
    enc->sample_aspect_ratio = AVD2Q(av_q2d(ost->Stream->sample_aspect_ratio), 255);
    RemoveOpenEncoder(ost);
    av_freep(&old->stats_in);
    avcodec_free_context(&old);
    // Every group writes through the first group's encoders.
    for (int32_t j = i; j < OutputStreamCount; j += group) OutputStreams[j]->EncoderContext = enc;
    // avcodec_open2 leaves only unused entries in the dictionary. The full copy is put back
    // afterwards, so the next input's open gets every option again.
    AVDictionary* kept = nullptr;
    av_dict_copy(&kept, ost->EncoderOptions, 0);
    SetEncoderThreads(ost);
    const int32_t ret = avcodec_open2(enc, ost->Encoder, &ost->EncoderOptions);
    av_dict_free(&ost->EncoderOptions);
    ost->EncoderOptions = kept;
    if (ret < 0) {
      if (ret == AVERROR_EXPERIMENTAL) AbortExperimentalCodec(ost->Encoder, true);
      RaiseErrorFmt("Error while opening encoder for output stream #%d:%d (%s) - maybe incorrect parameters such as "
                    "bit_rate, rate, width or height. Please check error log message(reported by FFLogger) to find "
                    "out more detail information.",
                    {ost->FileIndex, ost->Index, MediaTypeName(enc->codec_type)});
    }
    AddOpenEncoder(ost);
  }
  for (int32_t i = FirstOutput; i <= LastOutput && i < OutputStreamCount; ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    const AVCodecContext* enc = ost->EncoderContext;
    if (ost->EncodingNeeded && enc && enc->codec_type == AVMEDIA_TYPE_AUDIO && ost->Filter && ost->Filter->Filter &&
        !(ost->Encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
      av_buffersink_set_frame_size(ost->Filter->Filter, unsigned(enc->frame_size));
  }
}

// Gives null for a negative or out-of-range SourceIndex, which is the case for streams with no
// input source.
TInputStreamRec* TCustomFFmpeg::SourceStreamOf(const TOutputStreamRec* Ost) const {
  return Ost->SourceIndex >= 0 && Ost->SourceIndex < InputStreamCount ? InputStreams[Ost->SourceIndex] : nullptr;
}

// Logs the output formats, then one line per filter input and one per output stream. A stream fed
// by a filter graph with a description shows the filter's name; other streams show source ->
// output, with (copy) or decoder -> encoder, and a sync stream when it differs from the source. In
// join mode every output is shown as file 0. A " (graph N)" suffix is added only when there is
// more than one graph.
void TCustomFFmpeg::DumpStreamMapping() {
  for (int32_t i = 0; i < OutputFileCount && (!JoinMode || i == 0); ++i)
    if (OutputFiles[i]->Context) av_dump_format(OutputFiles[i]->Context, i, OutputFiles[i]->Context->url, 1);
  TFFLogger* log = GetFFLogger();
  log->Log(this, llInfo, "Stream mapping:");
  const auto graphSuffix = [this](const TFilterGraphRec* Fg) {
    return FilterGraphCount > 1 ? Format(" (graph %d)", {Fg->Index}) : std::string();
  };
  for (int32_t i = 0; i < InputStreamCount; ++i) {
    const TInputStreamRec* ist = InputStreams[i];
    for (int32_t j = 0; j < ist->FilterCount; ++j) {
      const TInputFilterRec* filter = ist->Filters[j];
      if (!filter->Graph || !filter->Graph->GraphDesc) continue;
      log->Log(this, llInfo,
               Format("  Stream #%d:%d (%s) -> %s", {ist->FileIndex, ist->Stream->index,
                                                     ist->Decoder ? ist->Decoder->name : "?",
                                                     filter->Name ? filter->Name : "?"}) +
                   graphSuffix(filter->Graph));
    }
  }
  for (int32_t i = 0; i < OutputStreamCount; ++i) {
    const TOutputStreamRec* ost = OutputStreams[i];
    const int32_t file = JoinMode ? 0 : ost->FileIndex;
    if (ost->AttachmentFilename) {
      log->Log(this, llInfo, Format("  File %s -> Stream #%d:%d", {ost->AttachmentFilename, file, ost->Index}));
      continue;
    }
    if (ost->Filter && ost->Filter->Graph && ost->Filter->Graph->GraphDesc) {
      log->Log(this, llInfo, Format("  %s", {ost->Filter->Name ? ost->Filter->Name : "?"}) + graphSuffix(ost->Filter->Graph) +
                                 Format(" -> Stream #%d:%d (%s)", {file, ost->Index, ost->Encoder ? ost->Encoder->name : "?"}));
      continue;
    }
    const TInputStreamRec* ist = SourceStreamOf(ost);
    std::string line = Format("  Stream #%d:%d -> #%d:%d", {ist ? ist->FileIndex : -1, ist ? ist->Stream->index : -1, file, ost->Index});
    if (ost->SyncIst && ost->SyncIst != ist)
      line += Format(" [sync #%d:%d]", {ost->SyncIst->FileIndex, ost->SyncIst->Stream->index});
    if (ost->StreamCopy)
      line += " (copy)";
    else
      line += Format(" (%s -> %s)", {ist && ist->Decoder ? ist->Decoder->name : "?", ost->Encoder ? ost->Encoder->name : "?"});
    const int32_t type = ist ? ist->Stream->codecpar->codec_type : AVMEDIA_TYPE_UNKNOWN;
    line += " (" + MediaTypeName(type) + ")";
    log->Log(this, llInfo, line);
  }
}

int32_t TCustomFFmpeg::OpenInputDecoder(int32_t Index, std::string& Message) {
  TInputStreamRec* ist = InputStreams[Index];
  // Opened early for a subtitle encoder's header: the second call has nothing to do.
  if (ist->DecoderOpened) return 0;
  // Input streams that no output decodes are not opened, but their timing state below is still
  // reset.
  if (ist->DecodingNeeded) {
    const AVCodecParameters* par = ist->Stream->codecpar;
    if (!ist->Decoder) ist->Decoder = avcodec_find_decoder(par->codec_id);
    if (!ist->Decoder) {
      Message = Format("Decoder (codec %s) not found for input stream #%d:%d",
                       {avcodec_get_name(par->codec_id), ist->FileIndex, ist->Stream->index});
      return AVERROR(EINVAL);
    }
    if (!ist->DecoderContext) {
      ist->DecoderContext = avcodec_alloc_context3(ist->Decoder);
      if (!ist->DecoderContext) return AVERROR(ENOMEM);
      avcodec_parameters_to_context(ist->DecoderContext, par);
    }
    // Frames and subtitles come back timed in the stream's own time base.
    ist->DecoderContext->pkt_timebase = ist->Stream->time_base;
    // Decoders default to automatic threading unless a thread count was given.
    if (!av_dict_get(ist->DecoderOptions, "threads", nullptr, 0)) av_dict_set(&ist->DecoderOptions, "threads", "auto", 0);
    const int32_t ret = avcodec_open2(ist->DecoderContext, ist->Decoder, &ist->DecoderOptions);
    if (ret < 0) {
      if (ret == AVERROR_EXPERIMENTAL) AbortExperimentalCodec(ist->Decoder, false);
      Message = Format("Error while opening decoder for input stream #%d:%d", {ist->FileIndex, ist->Stream->index});
      return ret;
    }
    ist->DecoderOpened = 1;
    AddOpenDecoder(ist);
    CheckUnusedOptions(ist->DecoderOptions);
  }
  // Timing starts out unknown for every input stream, and the stream is marked as being at its
  // start.
  ist->NextPts = AV_NOPTS_VALUE;
  ist->NextDts = AV_NOPTS_VALUE;
  ist->FilterInRescaleRemainder = AV_NOPTS_VALUE;
  ist->CopyRescaleRemainder = AV_NOPTS_VALUE;
  ist->AtStart = 1;
  return 0;
}

// Opens the input decoders in stream order. At the first failure it closes the encoders opened so
// far (only the first group in join mode) and returns that error, so later streams are not opened.
int32_t TCustomFFmpeg::OpenInputDecoders(std::string& Message) {
  for (int32_t i = 0; i < InputStreamCount; ++i) {
    const int32_t ret = OpenInputDecoder(i, Message);
    if (ret == 0) continue;
    CloseEncoders(JoinMode && JoinStreamsPerInput > 0 ? std::min(JoinStreamsPerInput, OutputStreamCount)
                                                      : OutputStreamCount);
    return ret;
  }
  return 0;
}

}  // namespace zv
