// The transcoding loop's output side: filtered frames out of the sinks, video sync, forced key frames,
// encoding, stream copies, the muxer's timestamp rules, flushing and the statistics file.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "ffmpeg/ff_log.h"
#include "ffmpeg/ff_transcode_utils.h"
#include "ffmpeg/ffmpeg_opt.h"

namespace zv {

namespace {


// Little-endian reads that do not depend on the host's byte order, e.g. bytes 01 02 00 00 read as
// 513.
uint32_t ReadLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t ReadLE64(const uint8_t* p) { return uint64_t(ReadLE32(p)) | uint64_t(ReadLE32(p + 4)) << 32; }

// -1 picks a method from the output format: 2 for variable frame rate formats, or 0 when they
// store no timestamps, and 1 for all others.
int32_t ResolveSyncMethod(int32_t Method, const AVOutputFormat* Format) {
  if (Method != -1) return Method;
  if (Format->flags & AVFMT_VARIABLE_FPS) return (Format->flags & AVFMT_NOTIMESTAMPS) ? 0 : 2;
  return 1;
}

}  // namespace

// Delta is how far, in encoder ticks, the frame lies past the next expected position. Method 1
// drops below -1.1, emits once up to 1.1 and otherwise emits the rounded delta, e.g. 3.4 gives 3
// (two duplicates); method 2 only drops at -0.6 or less; 0 and 255 pass each frame; -1 marks an
// unknown method for the caller to reject.
int32_t VideoSyncFrameCount(int32_t Method, double Delta) {
  switch (Method) {
    case 1:
      if (Delta < -1.1) return 0;
      if (Delta <= 1.1) return 1;
      return int32_t(std::lrint(Delta));
    case 2: return Delta <= -0.6 ? 0 : 1;
    case 0:
    case 255: return 1;
    default: return -1;
  }
}

// Decibels from an error already normalised to the peak, e.g. 0.001 gives 30 dB.
double PeakSignalToNoise(double Error) { return -10.0 * std::log10(Error); }

// The side data is read as a 4-byte little-endian quality, the picture type in byte 4, an error
// count in byte 5 and up to 4 64-bit errors from byte 8; errors past size are not read, e.g. size
// 24 with a count of 4 reads 2.
void ReadQualityStats(TOutputStreamRec* Ost, const AVPacket* Packet) {
  size_t size = 0;
  const uint8_t* data = av_packet_get_side_data(Packet, AV_PKT_DATA_QUALITY_STATS, &size);
  if (!data || size < 6) return;
  Ost->CodedQuality = int32_t(ReadLE32(data));
  Ost->CodedPictType = data[4];
  const size_t errors = std::min<size_t>(data[5], 4);
  size_t read = 0;
  for (; read < errors && 8 + 8 * (read + 1) <= size; ++read) Ost->CodedError[read] = int64_t(ReadLE64(data + 8 + 8 * read));
  Ost->CodedErrorCount = int32_t(read);
  Ost->HasCodedFrame = 1;
}

// Each output stream in range is drained of every frame its sink already holds, without asking the
// graph for more (NO_REQUEST); EAGAIN or EOF end that stream quietly. Only a failed frame
// allocation returns nonzero.
int32_t TCustomFFmpeg::PullFilteredFrames() {
  for (int32_t i = FirstOutput; i <= LastOutput && i < OutputStreamCount; ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    if (!ost->Filter || !ost->Filter->Filter || !ost->EncoderContext || ost->EncoderClosed) continue;
    TOutputFileRec* of = OutputFiles[ost->FileIndex];
    AVCodecContext* enc = ost->EncoderContext;
    AVFilterContext* sink = ost->Filter->Filter;
    if (!ost->FilteredFrame && !(ost->FilteredFrame = av_frame_alloc())) return AVERROR(ENOMEM);
    AVFrame* frame = ost->FilteredFrame;
    for (;;) {
      av_frame_unref(frame);
      const int32_t ret = av_buffersink_get_frame_flags(sink, frame, AV_BUFFERSINK_FLAG_NO_REQUEST);
      if (ret < 0) {
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
          GetFFLogger()->Log(this, llWarning, AVErrorText("Error in av_buffersink_get_buffer_ref()", ret));
        break;
      }
      if (frame->pts != AV_NOPTS_VALUE) {
        // The time moves from the sink's base to the encoder's and the file's start is subtracted,
        // e.g. start 2 s, base 1/25 and a frame at 2.04 s give 51 - 50 = 1; with a start set,
        // frames before it are dropped.
        const int64_t start = of->StartTime == AV_NOPTS_VALUE ? 0 : of->StartTime;
        frame->pts = av_rescale_q(frame->pts, av_buffersink_get_time_base(sink), enc->time_base) -
                     av_rescale_q(start, MicrosecondBase, enc->time_base);
        if (start && frame->pts < 0) continue;
      }
      switch (enc->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
          // The sink's aspect ratio is used only when none was forced for the stream.
          if (ost->FrameAspectRatio <= 0) enc->sample_aspect_ratio = frame->sample_aspect_ratio;
          EncodeVideoFrame(of, ost, frame);
          break;
        case AVMEDIA_TYPE_AUDIO:
          // An encoder that cannot take a change in channel count stops this stream's drain here,
          // leaving the rest of its frames in the sink.
          if (!(enc->codec->capabilities & AV_CODEC_CAP_PARAM_CHANGE) &&
              frame->ch_layout.nb_channels != enc->ch_layout.nb_channels) {
            GetFFLogger()->Log(this, llError,
                               "Audio filter graph output is not normalized and encoder does not support parameter changes");
            av_frame_unref(frame);
            goto next_stream;
          }
          EncodeAudioFrame(of, ost, frame);
          break;
        default: RaiseError("Never occur");
      }
    }
  next_stream:
    av_frame_unref(frame);
  }
  return 0;
}

// One encoded packet is completed here: a missing video time comes from SyncOpts for encoders
// without delay, video gets a one-frame duration, times move to the stream's base, join shifts
// apply, statistics are gathered and the packet is written.
void TCustomFFmpeg::AfterEncodedPacket(TOutputFileRec* Of, TOutputStreamRec* Ost, AVPacket* Packet, bool Flushing) {
  AVCodecContext* enc = Ost->EncoderContext;
  const AVRational stb = Ost->Stream->time_base;
  const bool video = enc->codec_type == AVMEDIA_TYPE_VIDEO;
  if (video && !Flushing && Packet->pts == AV_NOPTS_VALUE && !(enc->codec->capabilities & AV_CODEC_CAP_DELAY))
    Packet->pts = Ost->SyncOpts;
  // A picture lasts one frame; muxers that store durations (MP4 edit lists) would otherwise cut the last.
  if (video && Packet->duration <= 0 && Ost->FrameRate.num && Ost->FrameRate.den)
    Packet->duration = av_rescale_q(1, AVRational{Ost->FrameRate.den, Ost->FrameRate.num}, enc->time_base);
  if (Packet->pts != AV_NOPTS_VALUE) Packet->pts = av_rescale_q(Packet->pts, enc->time_base, stb);
  if (Packet->dts != AV_NOPTS_VALUE) Packet->dts = av_rescale_q(Packet->dts, enc->time_base, stb);
  if (Packet->duration > 0) Packet->duration = av_rescale_q(Packet->duration, enc->time_base, stb);
  if (JoinMode) {
    // A reopened encoder's first decoding times may lie before what the previous group wrote (B-frame
    // delay): the whole group moves by one shift, so decoding times keep increasing and presentation
    // times keep the order the encoder gave them (reordered pictures stay reordered).
    if (!Ost->JoinShiftSet && Packet->dts != AV_NOPTS_VALUE) {
      Ost->JoinShiftSet = 1;
      // E.g. the previous group's last dts 1000 and this group's first 990 give a shift of 11, so
      // 990 becomes 1001 and every later packet of the group also moves by 11.
      Ost->JoinShift = Ost->LastMuxDts != AV_NOPTS_VALUE && Packet->dts <= Ost->LastMuxDts ? Ost->LastMuxDts + 1 - Packet->dts : 0;
    }
    if (Packet->pts != AV_NOPTS_VALUE) Packet->pts += Ost->JoinShift;
    if (Packet->dts != AV_NOPTS_VALUE) {
      Packet->dts += Ost->JoinShift;
      // Packets still behind after the shift are clamped one past the last dts, and pts is raised
      // so it is never below dts.
      if (Ost->LastMuxDts != AV_NOPTS_VALUE && Packet->dts <= Ost->LastMuxDts) {
        Packet->dts = Ost->LastMuxDts + 1;
        if (Packet->pts != AV_NOPTS_VALUE && Packet->pts < Packet->dts) Packet->pts = Packet->dts;
      }
      Ost->LastMuxDts = Packet->dts;
    }
    if (Packet->pts != AV_NOPTS_VALUE) Ost->LastMuxPts = std::max(Ost->LastMuxPts == AV_NOPTS_VALUE ? INT64_MIN : Ost->LastMuxPts, Packet->pts);
  }
  if (DebugTs)
    GetFFLogger()->Log(this, llInfo,
                       Format(video ? "encoder -> type:video pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s"
                                    : "encoder . type:audio pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s",
                              {TsToStr(Packet->pts), TsToTimeStr(Packet->pts, stb), TsToStr(Packet->dts), TsToTimeStr(Packet->dts, stb)}));
  if (video) {
    Ost->LastFrameSize = Packet->size;
    ReadQualityStats(Ost, Packet);
    if (QpHist && Ost->HasCodedFrame) {
      // Quality is in lambda units; dividing by FF_QP2LAMBDA gives the quantiser, and only 0 to 51
      // are counted in the histogram.
      const long qp = std::lrint(double(Ost->CodedQuality) / FF_QP2LAMBDA);
      if (qp >= 0 && qp < 52) ++QpHistogram[qp];
    }
    VideoSize += Packet->size;
  } else {
    AudioSize += Packet->size;
  }
  const int32_t size = Packet->size;
  WritePacket(Of->Context, Packet, Ost);
  if (video && Ost->Logfile && enc->stats_out) std::fputs(enc->stats_out, Ost->Logfile);
  // Every packet drained at the end has its own statistics line.
  if (video && Flushing && StatsFileName) WriteVideoStats(Ost, size);
}

// Sends one frame, or null to drain the encoder when flushing, then writes each packet it gives
// back until EAGAIN or EOF. An EOF on sending while flushing means the encoder was already
// drained. FEncodePacket is allocated once and reused, cleared after each write.
void TCustomFFmpeg::EncodeAndWrite(TOutputFileRec* Of, TOutputStreamRec* Ost, const AVFrame* Frame, bool Flushing) {
  AVCodecContext* enc = Ost->EncoderContext;
  const bool video = enc->codec_type == AVMEDIA_TYPE_VIDEO;
  const auto fail = [&] {
    if (Flushing) RaiseErrorFmt("%s encoding failed", {video ? "Video" : "Audio"});
    RaiseError(video ? "Video encoding failed" : "Audio encoding failed (avcodec_encode_audio2)");
  };
  if (!FEncodePacket && !(FEncodePacket = av_packet_alloc())) RaiseError("av_mallocz() failed");
  int32_t ret = avcodec_send_frame(enc, Frame);
  if (ret == AVERROR_EOF && Flushing) return;
  if (ret < 0) fail();
  for (;;) {
    ret = avcodec_receive_packet(enc, FEncodePacket);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
    if (ret < 0) fail();
    AfterEncodedPacket(Of, Ost, FEncodePacket, Flushing);
    av_packet_unref(FEncodePacket);
  }
}

// Frames without a time, or with a negative audio sync method, take the running sample count;
// SyncOpts then moves on by the frame's samples, e.g. pts 4096 with 1024 samples gives 5120.
void TCustomFFmpeg::EncodeAudioFrame(TOutputFileRec* Of, TOutputStreamRec* Ost, AVFrame* Frame) {
  AVCodecContext* enc = Ost->EncoderContext;
  if (!WithinRecordingTime(Ost)) return;
  if (Frame->pts == AV_NOPTS_VALUE || AudioSyncMethod < 0) Frame->pts = Ost->SyncOpts;
  Ost->SyncOpts = Frame->pts + Frame->nb_samples;
  // The hook gets only the first plane and a size of channels times samples times bytes per
  // sample, e.g. 2 * 1024 * 2 = 4096 for 16-bit stereo, with the time in microseconds.
  if (OnAudioOutputHook)
    OnAudioOutputHook(this, Frame->data[0], enc->sample_fmt, enc->ch_layout.nb_channels, enc->sample_rate,
                      enc->ch_layout.nb_channels * Frame->nb_samples * av_get_bytes_per_sample(enc->sample_fmt),
                      av_rescale_q(Frame->pts, enc->time_base, MicrosecondBase));
  EncodeAndWrite(Of, Ost, Frame, false);
}

void TCustomFFmpeg::EncodeVideoFrame(TOutputFileRec* Of, TOutputStreamRec* Ost, AVFrame* Frame) {
  AVCodecContext* enc = Ost->EncoderContext;
  AVFormatContext* oc = Of->Context;
  TInputStreamRec* ist = SourceStreamOf(Ost);
  double duration = 0;
  // One frame period in encoder ticks, counted only once the input's timing is known, e.g. 25
  // frames per second in a 1/50 base give 2.
  if (ist && ist->Stream->start_time != AV_NOPTS_VALUE && ist->SawFirstTs && Ost->FrameRate.num)
    duration = 1 / (av_q2d(Ost->FrameRate) * av_q2d(enc->time_base));
  const int32_t method = ResolveSyncMethod(VideoSyncMethod, oc->oformat);
  // Method 0 takes the time from the sync input's pts in microseconds minus the file's start, e.g.
  // 2.52 s in a 1/25 base gives 63.
  if (method == 0) {
    const TInputStreamRec* sync = Ost->SyncIst ? Ost->SyncIst : ist;
    const int64_t start = Of->StartTime == AV_NOPTS_VALUE ? 0 : Of->StartTime;
    if (sync) Frame->pts = std::llrint(double(sync->Pts - start) / AV_TIME_BASE / av_q2d(enc->time_base));
  }
  // E.g. pts 10, SyncOpts 8 and duration 1 give delta 3, so method 1 outputs the frame three
  // times.
  const double delta = double(Frame->pts) - double(Ost->SyncOpts) + duration;
  int64_t frames = VideoSyncFrameCount(method, delta);
  if (frames < 0) RaiseError("Never occur");
  // Methods 0 and 255, and a forward jump under method 2, move SyncOpts to the frame's time;
  // method 1 keeps its own count, so duplicates fill the gap instead.
  if ((method == 2 && frames > 0 && delta > 0.6) || method == 0 || method == 255) Ost->SyncOpts = std::llrint(double(Frame->pts));
  // The count is capped by the frames left, e.g. MaxFrames 100 and FrameNumber 99 turn 3 into 1;
  // at 100 it becomes 0 and counts as a drop.
  frames = std::min<int64_t>(frames, std::max<int64_t>(Ost->MaxFrames - Ost->FrameNumber, 0));
  TFFLogger* log = GetFFLogger();
  if (frames == 0) {
    ++DropCount;
    DupOrDropChanged = true;
    log->Log(this, llVerbose, "*** drop!");
    return;
  }
  if (frames > 1) {
    // More duplicates than 30 times DtsErrorThreshold are not written at all and count as one
    // drop.
    if (double(frames) > double(DtsErrorThreshold) * 30) {
      log->Log(this, llError, Format("%d frame duplication too large, skipping", {frames - 1}));
      ++DropCount;
      return;
    }
    DupCount += int32_t(frames - 1);
    DupOrDropChanged = true;
    log->Log(this, llVerbose, Format("*** %d dup!", {frames - 1}));
  }

  // A stop cuts a run of duplicates short; the picture itself is always encoded, so that what is in
  // flight when a stop comes reaches the output.
  for (int64_t i = 0; i < frames && (i == 0 || !StopRequest.load()); ++i) {
    Frame->pts = Ost->SyncOpts;
    if (!WithinRecordingTime(Ost)) return;
    const int32_t frameCount = Ost->FrameNumber + 1;
    // A forced field order (0 or 1) replaces the frame's own only for encoders using interlaced
    // DCT or motion estimation; MJPEG is given TT or BB, other codecs TB or BT.
    if (Frame->interlaced_frame) {
      if (enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME))
        Frame->top_field_first = Ost->TopFieldFirst == 0 || Ost->TopFieldFirst == 1 ? Ost->TopFieldFirst : Frame->top_field_first;
      if (enc->codec_id == AV_CODEC_ID_MJPEG)
        enc->field_order = Frame->top_field_first ? AV_FIELD_TT : AV_FIELD_BB;
      else
        enc->field_order = Frame->top_field_first ? AV_FIELD_TB : AV_FIELD_BT;
    } else {
      enc->field_order = AV_FIELD_PROGRESSIVE;
    }
    Frame->quality = enc->global_quality;
    // Cleared so the encoder chooses the picture type unless a key frame is forced below.
    Frame->pict_type = AV_PICTURE_TYPE_NONE;
    const double ptsTime = Frame->pts != AV_NOPTS_VALUE ? double(Frame->pts) * av_q2d(enc->time_base) : NAN;
    bool forced = false;
    // The next listed key frame time is used once the frame reaches it; otherwise the expression
    // is evaluated, and a true result records this n and t as the last forced ones and counts one
    // more forced frame, while n counts every evaluated frame.
    if (Ost->ForcedKfIndex < Ost->ForcedKfCount && Frame->pts >= Ost->ForcedKfPts[Ost->ForcedKfIndex]) {
      ++Ost->ForcedKfIndex;
      forced = true;
    } else if (Ost->ForcedKeyframesPexpr) {
      double* v = Ost->ForcedKeyframesExprConstValues;  // n, n_forced, prev_forced_n, prev_forced_t, t
      v[4] = ptsTime;
      const double result = av_expr_eval(Ost->ForcedKeyframesPexpr, v, nullptr);
      log->Log(this, llDebug,
               Format("force_key_frame: n:%f n_forced:%f prev_forced_n:%f t:%f prev_forced_t:%f -> res:%f",
                      {v[0], v[1], v[2], v[4], v[3], result}));
      if (result) {
        forced = true;
        v[2] = v[0];
        v[3] = v[4];
        v[1] += 1;
      }
      v[0] += 1;
    }
    if (forced) {
      Frame->pict_type = AV_PICTURE_TYPE_I;
      log->Log(this, llDebug, Format("Forced keyframe at time %f", {ptsTime}));
    }
    // The time for hooks and preview is in microseconds, and frameCount numbers frames from 1.
    const int64_t time = av_rescale_q(Frame->pts, enc->time_base, MicrosecondBase);
    bool converted = false;
    if (OnVideoOutputHook || OnFrameOutputHook) ApplyOutputHooks(enc, Frame, time, frameCount, converted);
    if (FPreviewFlags || FPreviewFlagsChanged.load()) PreviewFrame(Frame, converted, time, frameCount);
    EncodeAndWrite(Of, Ost, Frame, false);
    // Each copy advances SyncOpts, so a duplicate gets the next time.
    ++Ost->SyncOpts;
    ++Ost->FrameNumber;
  }
  // One statistics line per input picture, using the size of the last encoded packet.
  if (StatsFileName && Ost->LastFrameSize) WriteVideoStats(Ost, Ost->LastFrameSize);
}

void TCustomFFmpeg::EncodeSubtitle(TOutputFileRec* Of, TOutputStreamRec* Ost, TInputStreamRec* Ist, AVSubtitle* Subtitle) {
  (void)Ist;
  // Without ExitOnError the subtitle is logged and skipped.
  if (Subtitle->pts == AV_NOPTS_VALUE) {
    if (ExitOnError) RaiseError("Subtitle packets must have a pts");
    GetFFLogger()->Log(this, llError, "Subtitle packets must have a pts");
    return;
  }
  constexpr int32_t BufferSize = 1024 * 1024;
  if (!SubtitleOut && !(SubtitleOut = static_cast<uint8_t*>(av_malloc(BufferSize)))) RaiseError("Failed to allocate subtitle_out");
  AVCodecContext* enc = Ost->EncoderContext;
  // DVB subtitles go out as two packets, one showing and one clearing; other codecs need one.
  const int32_t count = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
  const int64_t start = Of->StartTime == AV_NOPTS_VALUE ? 0 : Of->StartTime;
  const int64_t base = Subtitle->pts - start;
  // The clearing packet goes out without rectangles; they are put back for the caller to free.
  const unsigned rects = Subtitle->num_rects;
  for (int32_t i = 0; i < count; ++i) {
    // SyncOpts holds the subtitle's output time so WithinRecordingTime can end the stream on it.
    Ost->SyncOpts = av_rescale_q(base, MicrosecondBase, enc->time_base);
    if (!WithinRecordingTime(Ost)) break;
    // The display start is folded into pts, e.g. base 10 s, start 500 ms and end 3000 ms give pts
    // 10.5 s, end 2500 and start 0; the second pass finds start 0 and changes nothing.
    Subtitle->pts = base + int64_t(Subtitle->start_display_time) * 1000;
    Subtitle->end_display_time -= Subtitle->start_display_time;
    Subtitle->start_display_time = 0;
    if (i == 1) Subtitle->num_rects = 0;
    const int32_t size = avcodec_encode_subtitle(enc, SubtitleOut, BufferSize, Subtitle);
    if (size < 0) {
      Subtitle->num_rects = rects;
      RaiseError("Subtitle encoding failed");
    }
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, size) < 0) {
      av_packet_free(&pkt);
      Subtitle->num_rects = rects;
      RaiseError("av_mallocz() failed");
    }
    std::memcpy(pkt->data, SubtitleOut, size_t(size));
    const AVRational stb = Ost->Stream->time_base;
    pkt->pts = av_rescale_q(Subtitle->pts, MicrosecondBase, stb);
    pkt->duration = av_rescale_q(Subtitle->end_display_time, AVRational{1, 1000}, stb);
    // Start is already 0 here, so the first packet keeps its time and the clearing one moves by
    // the display length, e.g. 2500 ms are 225000 ticks of 1/90000, 2.5 s later.
    if (enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE)
      pkt->pts += av_rescale_q(int64_t(90) * (i == 0 ? Subtitle->start_display_time : Subtitle->end_display_time),
                               AVRational{1, 90000}, stb);
    pkt->dts = pkt->pts;
    SubtitleSize += size;
    try {
      WritePacket(Of->Context, pkt, Ost);
    } catch (...) {
      av_packet_free(&pkt);
      Subtitle->num_rects = rects;
      throw;
    }
    av_packet_free(&pkt);
  }
  Subtitle->num_rects = rects;
}

namespace {

struct TPacketDeleter {
  void operator()(AVPacket* Packet) const { av_packet_free(&Packet); }
};

}  // namespace

void TCustomFFmpeg::ReportBitstreamFilterError(const AVBSFContext* Filter, const TOutputStreamRec* Ost, int32_t Error) {
  const std::string message =
      AVErrorText(Format("Failed to open bitstream filter %s for stream %d with codec %s",
                         {Filter->filter->name, Ost->Stream->index, Ost->StreamCopy || !Ost->Encoder ? "copy" : Ost->Encoder->name}),
                  Error);
  if (ExitOnError) RaiseError(message);
  GetFFLogger()->Log(this, llError, message);
}

// Index is the next filter to feed; past the last one the packet goes to the muxer. A null packet
// drains each filter, then passes null on, so the chain flushes in order.
void TCustomFFmpeg::RunBitstreamFilters(AVFormatContext* Context, AVPacket* Packet, TOutputStreamRec* Ost, int32_t Index) {
  // The filters work in the time bases they were opened with; the muxer may have changed the stream's.
  if (Index >= Ost->BitstreamFilterCount) {
    if (!Packet) return;
    if (Index > 0) av_packet_rescale_ts(Packet, Ost->BitstreamFilters[Index - 1]->time_base_out, Ost->Stream->time_base);
    MuxPacket(Context, Packet, Ost);
    return;
  }
  if (Index == 0 && Packet) av_packet_rescale_ts(Packet, Ost->Stream->time_base, Ost->BitstreamFilters[0]->time_base_in);
  // A packet without data or side data would read as the end of the stream to the filter.
  if (Packet && !Packet->size && !Packet->side_data_elems) {
    RunBitstreamFilters(Context, Packet, Ost, Index + 1);
    return;
  }
  AVBSFContext* bsf = Ost->BitstreamFilters[Index];
  int32_t ret = av_bsf_send_packet(bsf, Packet);
  if (ret < 0) {
    // A packet the filter refuses is dropped; ReportBitstreamFilterError raises only with
    // ExitOnError and otherwise logs.
    if (Packet) av_packet_unref(Packet);
    ReportBitstreamFilterError(bsf, Ost, ret);
    return;
  }
  // A filter gives any number of packets for one: each goes down the chain before the next is asked.
  std::unique_ptr<AVPacket, TPacketDeleter> out(av_packet_alloc());
  if (!out) RaiseError("av_mallocz() failed");
  while ((ret = av_bsf_receive_packet(bsf, out.get())) >= 0) {
    RunBitstreamFilters(Context, out.get(), Ost, Index + 1);
    av_packet_unref(out.get());
  }
  if (!Packet) RunBitstreamFilters(Context, nullptr, Ost, Index + 1);
  if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) ReportBitstreamFilterError(bsf, Ost, ret);
}

// The flag makes each stream's chain flush once, however often this is called.
void TCustomFFmpeg::FlushBitstreamFilters() {
  for (int32_t i = FirstOutput; i <= LastOutput && i < OutputStreamCount; ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    if (!ost->BitstreamFilterCount || ost->BitstreamFiltersFlushed) continue;
    ost->BitstreamFiltersFlushed = 1;
    RunBitstreamFilters(OutputFiles[ost->FileIndex]->Context, nullptr, ost, 0);
  }
}

void TCustomFFmpeg::WritePacket(AVFormatContext* Context, AVPacket* Packet, TOutputStreamRec* Ost) {
  AVStream* st = Ost->Stream;
  const AVMediaType type = st->codecpar->codec_type;
  // With these sync methods the times are cleared and the muxer is left to produce them.
  if ((type == AVMEDIA_TYPE_VIDEO && VideoSyncMethod == 255) || (type == AVMEDIA_TYPE_AUDIO && AudioSyncMethod < 0))
    Packet->pts = Packet->dts = AV_NOPTS_VALUE;
  if ((type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) && Packet->dts != AV_NOPTS_VALUE && Ost->CurDts != 0 &&
      Ost->CurDts != AV_NOPTS_VALUE) {
    // Strict formats need dts past the last written one, others allow equality, e.g. last 100 and
    // dts 99 in a strict format become 101, with pts raised to 101 if it was not below dts; CurDts
    // 0 skips the check, and audio slips of up to 2 are only logged at debug level.
    const int64_t limit = Ost->CurDts + ((Context->oformat->flags & AVFMT_TS_NONSTRICT) ? 0 : 1);
    if (limit > Packet->dts) {
      const int level = limit - Packet->dts <= 2 && type == AVMEDIA_TYPE_AUDIO ? AV_LOG_DEBUG : AV_LOG_WARNING;
      av_log(Context, level, "st:%d PTS: %lld DTS: %lld < %lld invalid, clipping\n", st->index,
             static_cast<long long>(Packet->pts), static_cast<long long>(Packet->dts), static_cast<long long>(limit));
      if (Packet->pts >= Packet->dts) Packet->pts = std::max(Packet->pts, limit);
      Packet->dts = limit;
    }
  }
  // Encoded video is counted in EncodeVideoFrame; every other packet is counted here and dropped
  // once MaxFrames is reached.
  if (!(type == AVMEDIA_TYPE_VIDEO && Ost->EncodingNeeded)) {
    if (Ost->FrameNumber >= Ost->MaxFrames) {
      av_packet_unref(Packet);
      return;
    }
    ++Ost->FrameNumber;
  }
  RunBitstreamFilters(Context, Packet, Ost, 0);
}

void TCustomFFmpeg::MuxPacket(AVFormatContext* Context, AVPacket* Packet, TOutputStreamRec* Ost) {
  AVStream* st = Ost->Stream;
  const AVMediaType type = st->codecpar->codec_type;
  Packet->stream_index = Ost->Index;
  if (DebugTs)
    GetFFLogger()->Log(this, llInfo,
                       Format("muxer <- type:%s pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s size:%d",
                              {av_get_media_type_string(type) ? av_get_media_type_string(type) : "?", TsToStr(Packet->pts),
                               TsToTimeStr(Packet->pts, st->time_base), TsToStr(Packet->dts),
                               TsToTimeStr(Packet->dts, st->time_base), Packet->size}));
  // The times are kept first because the write leaves the packet blank.
  const int64_t dts = Packet->dts, pts = Packet->pts, duration = Packet->duration;
  WriteStartTime = Now();
  const int32_t ret = av_interleaved_write_frame(Context, Packet);
  WriteStartTime = IdleStartTime;
  av_packet_unref(Packet);
  if (ret < 0) RaiseError(AVErrorText("av_interleaved_write_frame()", ret) + ". " + LogHintText);
  if (dts != AV_NOPTS_VALUE) Ost->CurDts = dts;
  // The end of the packet, e.g. pts 900 with duration 100 gives 1000; CurPts only moves forward.
  const int64_t end = pts != AV_NOPTS_VALUE ? pts + std::max<int64_t>(duration, 0) : dts;
  if (end != AV_NOPTS_VALUE && (Ost->CurPts == AV_NOPTS_VALUE || end > Ost->CurPts)) Ost->CurPts = end;
}

void TCustomFFmpeg::CopyPacket(TInputStreamRec* Ist, TOutputStreamRec* Ost, const AVPacket* Packet) {
  TOutputFileRec* of = OutputFiles[Ost->FileIndex];
  const int64_t start = of->StartTime == AV_NOPTS_VALUE ? 0 : of->StartTime;
  const AVRational itb = Ist->Stream->time_base, otb = Ost->Stream->time_base;
  const int64_t startInOutput = av_rescale_q(start, MicrosecondBase, otb);
  // Until the first packet is written, non-key packets and packets before the start are skipped
  // unless the options allow them; at or past the recording end the stream is closed.
  if (!Ost->FrameNumber && !(Packet->flags & AV_PKT_FLAG_KEY) && !Ost->CopyInitialNonKeyframes) return;
  if (!Ost->FrameNumber && start && Ist->Pts < start && !Ost->CopyPrior) return;
  if (of->RecordingTime != INT64_MAX && Ist->Pts >= of->RecordingTime + start) {
    CloseOutputStream(Ost);
    return;
  }
  const AVCodecParameters* par = Ist->Stream->codecpar;
  switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      VideoSize += Packet->size;
      ++Ost->SyncOpts;
      break;
    case AVMEDIA_TYPE_AUDIO: AudioSize += Packet->size; break;
    case AVMEDIA_TYPE_SUBTITLE: SubtitleSize += Packet->size; break;
    default: break;
  }
  AVPacket* opkt = av_packet_alloc();
  if (!opkt || av_packet_ref(opkt, Packet) < 0) {
    av_packet_free(&opkt);
    RaiseError("av_mallocz() failed");
  }
  opkt->pts = Packet->pts != AV_NOPTS_VALUE ? av_rescale_q(Packet->pts, itb, otb) - startInOutput : AV_NOPTS_VALUE;
  // A missing dts is taken from the input's Dts in microseconds.
  opkt->dts = (Packet->dts == AV_NOPTS_VALUE ? av_rescale_q(Ist->Dts, MicrosecondBase, otb) : av_rescale_q(Packet->dts, itb, otb)) -
              startInOutput;
  if (par->codec_type == AVMEDIA_TYPE_AUDIO && Packet->dts != AV_NOPTS_VALUE && par->sample_rate > 0) {
    int32_t duration = av_get_audio_frame_duration2(const_cast<AVCodecParameters*>(par), Packet->size);
    if (!duration) duration = par->frame_size;
    // Audio times come from av_rescale_delta with a remainder kept in the input stream, so
    // rounding does not drift across packets; pts is set equal to dts.
    opkt->dts = opkt->pts =
        av_rescale_delta(itb, Packet->dts, AVRational{1, par->sample_rate}, duration, &Ist->CopyRescaleRemainder, otb) -
        startInOutput;
  }
  opkt->duration = av_rescale_q(Packet->duration, itb, otb);
  if (opkt->dts != AV_NOPTS_VALUE) {
    // Dts is kept increasing by one past the last written value, and pts is raised so it is never
    // below dts.
    if (Ost->LastMuxDts != AV_NOPTS_VALUE && opkt->dts <= Ost->LastMuxDts) opkt->dts = Ost->LastMuxDts + 1;
    if (opkt->pts != AV_NOPTS_VALUE && opkt->pts < opkt->dts) opkt->pts = opkt->dts;
    Ost->LastMuxDts = opkt->dts;
  }
  try {
    WritePacket(of->Context, opkt, Ost);
  } catch (...) {
    av_packet_free(&opkt);
    throw;
  }
  av_packet_free(&opkt);
  if (Ost->EncoderContext) ++Ost->EncoderContext->frame_number;
}

void TCustomFFmpeg::CloseOutputStream(TOutputStreamRec* Ost) {
  Ost->Finished = 1;
  TOutputFileRec* of = OutputFiles[Ost->FileIndex];
  // With Shortest, the file's recording time shrinks to this stream's length, so the other streams
  // stop there too, e.g. 250 ticks in a 1/25 base give 10 s, 10000000 microseconds.
  if (of->Shortest && Ost->EncoderContext) {
    const int64_t end = av_rescale_q(Ost->SyncOpts - Ost->FirstPts, Ost->EncoderContext->time_base, MicrosecondBase);
    of->RecordingTime = std::min(of->RecordingTime, end);
  }
}

bool TCustomFFmpeg::WithinRecordingTime(TOutputStreamRec* Ost) {
  const TOutputFileRec* of = OutputFiles[Ost->FileIndex];
  // Both sides are compared in their own bases, e.g. a 10 s limit in a 1/25 base closes the stream
  // at 250 ticks past FirstPts.
  if (of->RecordingTime != INT64_MAX && Ost->EncoderContext &&
      av_compare_ts(Ost->SyncOpts - Ost->FirstPts, Ost->EncoderContext->time_base, of->RecordingTime, MicrosecondBase) >= 0) {
    CloseOutputStream(Ost);
    return false;
  }
  return true;
}

// The flag makes each stream flush once; audio encoders with a frame size of 1 or less, and all
// types but audio and video, are skipped.
void TCustomFFmpeg::FlushEncoders() {
  for (int32_t i = FirstOutput; i <= LastOutput && i < OutputStreamCount; ++i) {
    TOutputStreamRec* ost = OutputStreams[i];
    if (ost->Flushed) continue;
    ost->Flushed = 1;
    AVCodecContext* enc = ost->EncoderContext;
    if (!ost->EncodingNeeded || ost->EncoderClosed || !enc) continue;
    if (enc->codec_type == AVMEDIA_TYPE_AUDIO && enc->frame_size <= 1) continue;
    if (enc->codec_type != AVMEDIA_TYPE_AUDIO && enc->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    EncodeAndWrite(OutputFiles[ost->FileIndex], ost, nullptr, true);
  }
}

// The file is opened on the first line. The per-frame rate is bytes times 8 over the tick length
// in seconds, e.g. 5000 bytes at 1/25 give 1000 kbit/s; the time is floored at 0.01 s so the
// average has no zero divisor.
void TCustomFFmpeg::WriteVideoStats(TOutputStreamRec* Ost, int32_t FrameSize) {
  AVCodecContext* enc = Ost->EncoderContext;
  if (!enc || enc->codec_type != AVMEDIA_TYPE_VIDEO || !StatsFileName) return;
  if (!StatsFile && !(StatsFile = std::fopen(StatsFileName, "w"))) RaiseError(std::string("fopen fail: ") + StatsFileName);
  std::fprintf(StatsFile, "frame= %5d q= %2.1f ", Ost->FrameNumber, double(Ost->CodedQuality) / FF_QP2LAMBDA);
  if ((enc->flags & AV_CODEC_FLAG_PSNR) && Ost->CodedErrorCount > 0)
    std::fprintf(StatsFile, "PSNR= %6.2f ",
                 PeakSignalToNoise(double(Ost->CodedError[0]) / (double(enc->width) * enc->height * 255.0 * 255.0)));
  std::fprintf(StatsFile, "f_size= %6d ", FrameSize);
  double time = Ost->CurPts != AV_NOPTS_VALUE ? double(Ost->CurPts) * av_q2d(Ost->Stream->time_base) : 0;
  if (time < 0.01) time = 0.01;
  const double bitrate = double(FrameSize) * 8 / av_q2d(enc->time_base) / 1000.0;
  const double average = double(VideoSize) * 8 / time / 1000.0;
  std::fprintf(StatsFile, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ", double(VideoSize) / 1024, time,
               bitrate, average);
  std::fprintf(StatsFile, "type= %c\n", av_get_picture_type_char(AVPictureType(Ost->CodedPictType)));
}

}  // namespace zv
