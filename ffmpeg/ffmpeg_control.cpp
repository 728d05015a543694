// A transcoding task as a controllable object: start on its own thread or the caller's, stop (waiting
// or not), the end of the task, and the hooks and the preview on the picture path.
#include <cmath>
#include <cstring>

#include "ffmpeg/ff_log.h"
#include "ffmpeg/ffmpeg_opt.h"
#include "ffmpeg/previewer.h"
#include "platform/graphics.h"
#include "platform/message_queue.h"

namespace zv {

namespace {

// Resizes the bitmap to the converter's size in 32-bit depth, then copies Width*4 bytes per row
// through each side's ScanLine, so the two buffers' row strides may differ; e.g. 640 pixels give
// 2560 bytes per row.
void CopyConverterToBitmap(const TFormatConverter& Converter, TBitmap& Bitmap) {
  Bitmap.SetPixelFormat(pf32bit);
  Bitmap.SetSize(Converter.Width(), Converter.Height());
  const size_t length = size_t(Converter.Width()) * 4;
  for (int32_t row = 0; row < Converter.Height(); ++row) std::memcpy(Bitmap.ScanLine(row), Converter.ScanLine(row), length);
}

// False when the handler left the bitmap in another size or depth.
bool CopyBitmapToConverter(TBitmap& Bitmap, TFormatConverter& Converter) {
  if (Bitmap.Width() != Converter.Width() || Bitmap.Height() != Converter.Height() || Bitmap.PixelFormat() != pf32bit)
    return false;
  // The size and depth check above is what makes this Width*4 row length match the bitmap's rows.
  const size_t length = size_t(Converter.Width()) * 4;
  for (int32_t row = 0; row < Converter.Height(); ++row) std::memcpy(Converter.ScanLine(row), Bitmap.ScanLine(row), length);
  return true;
}

// The record shares the frame's plane pointers and line sizes and copies no pixels, so a hook
// writing through it changes the frame itself; at most 8 planes are taken, and the rest stay zero
// from the value-initialisation.
TAVPicture PictureOf(const AVFrame* Frame) {
  TAVPicture picture{};
  for (int i = 0; i < AV_NUM_DATA_POINTERS && i < 8; ++i) {
    picture.data[i] = Frame->data[i];
    picture.linesize[i] = Frame->linesize[i];
  }
  return picture;
}

}  // namespace

// Created suspended and freeing itself when Execute returns; Start hands it out before it runs, so
// the priority can be set before Resume.
TConvertThread::TConvertThread(TCustomFFmpeg* Task) : TThread(true), FTask(Task) { SetFreeOnTerminate(true); }

// The worker's id and entry flag are set before the run so Stop can tell whether it was called
// from inside the worker and whether the thread still needs resuming; the catch-all lets an
// exception from RunTask still reach the SetEvent below.
void TConvertThread::Execute() {
  if (!FTask) return;
  TCustomFFmpeg* task = FTask;
  task->FWorkerThreadId = std::this_thread::get_id();
  task->FWorkerEntered = true;
  task->FDone.ResetEvent();
  try {
    task->RunTask();
  } catch (...) {
  }
  // The task may be destroyed as soon as the event is set.
  task->FDone.SetEvent();
}

TCustomFFmpeg::TCustomFFmpeg() : FHookBitmap(std::make_unique<TBitmap>()), FPreviewBitmap(std::make_unique<TBitmap>()) {}

// Stop(true) waits for a threaded run to end before the tables and packets are freed;
// av_packet_free accepts a pointer to null, so packets never allocated are fine here.
TCustomFFmpeg::~TCustomFFmpeg() {
  Stop(true);
  if (av_free) Cleanup();
  av_packet_free(&FEncodePacket);
  av_packet_free(&FReadPacket);
  av_packet_free(&FDecodePacket);
}

TConvertThread* TCustomFFmpeg::Start(bool Threaded, TThreadPriority Priority) {
  // A task runs at most once: a running or finished task returns null and changes nothing. A
  // missing input or output file is handled like a failed run (logged, FailureText and Failed set,
  // Finish called), so OnTerminate still fires although nothing ran.
  if (Running.load() || Finished.load()) return nullptr;
  try {
    if (OutputFileCount == 0) {
      Cleanup();
      throw FFmpegException("At least one output file must be specified");
    }
    if (InputFileCount == 0) {
      Cleanup();
      throw FFmpegException("At least one input file must be specified");
    }
  } catch (const Exception& e) {
    GetFFLogger()->Log(this, llQuiet, e.Message());
    FailureText = e.Message();
    Failed = true;
    Finish();
    return nullptr;
  }
  // StopRequest is cleared here, so a Stop called before Start has no effect on this run.
  Running = true;
  StopRequest = false;
  Succeeded = false;
  Finished = false;
  WasStopped = false;
  // Not threaded: the whole task runs on the caller's thread before Start returns, and null is
  // returned as in the other cases with no thread.
  if (!Threaded) {
    RunTask();
    return nullptr;
  }
  // Reset here, not only by the worker: a Stop with waiting between now and the worker's start must
  // not see the event of a task that has not run.
  FDone.ResetEvent();
  // The thread is returned suspended: StartThread resumes it, while a direct caller of Start(true)
  // must call Resume itself. FThreadCreated tells Stop that a worker exists.
  auto* thread = new TConvertThread(this);
  thread->SetPriority(Priority);
  FThread = thread;
  FThreadCreated = true;
  return thread;
}

// Start gives null unless a new suspended thread was made, so only that thread is resumed.
void TCustomFFmpeg::StartThread(TThreadPriority Priority) {
  if (TConvertThread* thread = Start(true, Priority)) thread->Resume();
}

// Stop only raises StopRequest for the running loop to see. Without a created thread (never
// started, or run on the caller's thread) it returns at once, even when Wait is true.
void TCustomFFmpeg::Stop(bool Wait) {
  StopRequest = true;
  if (!FThreadCreated.load()) return;
  // A worker that has entered may free itself any moment; one that has not cannot.
  TConvertThread* thread = FThread.load();
  // A worker still suspended would never set FDone; resuming it lets it run and set the event, so
  // a waiting Stop can return.
  if (thread && !FWorkerEntered.load()) thread->Resume();
  // Asked from the worker itself (one of its handlers): the run ends when the handler returns.
  if (!Wait || (FWorkerEntered.load() && FWorkerThreadId.load() == std::this_thread::get_id())) return;
  // Polls in 20 ms steps; on the main thread it also serves Synchronize calls and messages,
  // because the worker's handlers may wait on the main thread and the two would otherwise block
  // each other.
  while (FDone.WaitFor(20) != wrSignaled) {
    if (IsMainThread()) {
      CheckSynchronize(0);
      ProcessMessagesOnce();
    }
  }
}

// Each step has its own guard, so a failed transcode still closes encoders and decoders, cleans up
// and calls Finish; a later failure overwrites FailureText. Finish runs last, so OnTerminate sees
// the final flags.
void TCustomFFmpeg::RunTask() {
  Succeeded = false;
  const auto guarded = [this](const auto& Step) {
    try {
      Step();
    } catch (const Exception& e) {
      GetFFLogger()->Log(this, llQuiet, e.Message());
      FailureText = e.Message();
      Failed = true;
    } catch (const std::exception& e) {
      GetFFLogger()->Log(this, llQuiet, e.what());
      FailureText = e.what();
      Failed = true;
    }
  };
  guarded([this] { RunTranscode(); });
  guarded([this] { CloseOpenEncoders(); });
  guarded([this] { CloseOpenDecoders(); });
  guarded([this] { Cleanup(); });
  guarded([this] { Finish(); });
  av_log(nullptr, AV_LOG_QUIET, "%s", "");
}

void TCustomFFmpeg::Finish() {
  Running = false;
  Finished = true;
  // The thread frees itself once Execute returns, so the pointer is cleared before the end of the
  // run is announced.
  FThread = nullptr;
  if (OnTerminate) OnTerminate(this);
}

void TCustomFFmpeg::Cleanup() {
  ReleaseTables();
  FrameHookRelease(FrameHooks);
  HasFrameHooks = false;
  ResetPreview();
}

void TCustomFFmpeg::ResetPreview() {
  // The previewer is destroyed here; PreviewFrame makes a new one when bit 1 is next used.
  FPreviewer.reset();
  FLastPreviewClock = 0;
}

int32_t TCustomFFmpeg::PreviewFlags() const { return FRequestedPreviewFlags.load(); }

// Only a request is stored: the encoding thread applies it in PreviewFrame, which EncodeVideoFrame
// calls whenever a change is pending, even when the current flags are 0.
void TCustomFFmpeg::SetPreviewFlags(int32_t Flags) {
  FRequestedPreviewFlags = Flags;
  FPreviewFlagsChanged = true;
}

// Bit 1 selects the built-in previewer and bit 2 the OnPreviewBitmap handler (see PreviewFrame);
// dropping bit 1 destroys the previewer.
void TCustomFFmpeg::ApplyPreviewFlags(int32_t Flags) {
  if (Flags == FPreviewFlags) return;
  if (!(Flags & 1)) FPreviewer.reset();
  FPreviewFlags = Flags;
}

// Each task event is routed to the encoder's matching Do method with its arguments reordered. The
// video, frame and audio hooks are set only when the encoder has that handler, so the picture and
// audio paths skip their conversion work otherwise.
void TCustomFFmpeg::AttachToEncoder(TCustomEncoder* Encoder) {
  OnTerminate = [Encoder](TCustomFFmpeg* Sender) { Encoder->DoTaskTerminated(Sender); };
  OnProgress = [Encoder](TCustomFFmpeg* Sender, int32_t TaskIndex, int64_t Expected, int64_t Position, int64_t Size,
                         float Bitrate, float Quality, int32_t Fps, int32_t FrameNumber) {
    // Bitrate and quality are rounded to the nearest integer, e.g. 1234.6 becomes 1235.
    const int32_t values32[5] = {TaskIndex, int32_t(std::lrint(Bitrate)), int32_t(std::lrint(Quality)), Fps, FrameNumber};
    const int64_t values64[3] = {Expected, Position, Size};
    Encoder->DoProgress(Sender, values32, values64);
  };
  OnPreviewBitmap = [Encoder](TCustomFFmpeg* Sender, TBitmap* Bitmap, int64_t Time, int32_t FrameNumber) {
    Encoder->DoPreviewBitmap(Sender, Bitmap, FrameNumber, Time);
  };
  if (Encoder->OnVideoInputHook)
    OnVideoInputHook = [Encoder](TCustomFFmpeg* Sender, TBitmap* Bitmap, bool& StopHook, bool& Update, int64_t Time,
                                 int32_t FrameNumber) {
      Encoder->DoVideoInputHook(Sender, Bitmap, FrameNumber, Time, Update, StopHook);
    };
  if (Encoder->OnVideoOutputHook)
    OnVideoOutputHook = [Encoder](TCustomFFmpeg* Sender, TBitmap* Bitmap, bool& StopHook, bool& Update, int64_t Time,
                                  int32_t FrameNumber) {
      Encoder->DoVideoOutputHook(Sender, Bitmap, FrameNumber, Time, Update, StopHook);
    };
  // The picture travels in the record's own field; its 32-bit slot stays 0.
  if (Encoder->OnFrameInputHook)
    OnFrameInputHook = [Encoder](TCustomFFmpeg* Sender, TAVPicture* Picture, int64_t Time, int32_t Width, int32_t Height,
                                 int32_t FrameNumber, int32_t PixFmt) {
      Encoder->DoFrameInputHook(Sender, 0, Width, Height, FrameNumber, PixFmt, Time, Picture);
    };
  if (Encoder->OnFrameOutputHook)
    OnFrameOutputHook = [Encoder](TCustomFFmpeg* Sender, TAVPicture* Picture, int64_t Time, int32_t Width, int32_t Height,
                                  int32_t FrameNumber, int32_t PixFmt) {
      Encoder->DoFrameOutputHook(Sender, 0, Width, Height, FrameNumber, PixFmt, Time, Picture);
    };
  // An unset encoder event gives a null hook, so the task's own check of the audio hook fails; the
  // task's index is looked up in the encoder's task list on every call.
  const auto audio = [Encoder](const TAudioHookEvent& Event) -> TTaskAudioHook {
    if (!Event) return nullptr;
    return [Encoder, Event](TCustomFFmpeg* Sender, const uint8_t* Data, int32_t SampleFormat, int32_t Channels,
                            int32_t SampleRate, int32_t Size, int64_t Time) {
      Event(Encoder, Encoder->TaskList().IndexOf(Sender), Time, const_cast<uint8_t*>(Data), Size, SampleRate, Channels,
            SampleFormat);
    };
  };
  OnAudioInputHook = audio(Encoder->OnAudioInputHook);
  OnAudioOutputHook = audio(Encoder->OnAudioOutputHook);
}

void TCustomFFmpeg::PreprocessInputPicture(TInputStreamRec* Ist, AVFrame* Frame) {
  // The counter grows for each picture even with no hook set, so the frame numbers handed to hooks
  // count all pictures of the stream.
  ++Ist->PictureCounter;
  if (!OnFrameInputHook && !OnVideoInputHook && !HasFrameHooks) return;
  const int64_t time = Ist->Pts;
  // The frame is made writable first because the hooks change its planes in place.
  if (av_frame_make_writable(Frame) < 0) {
    GetFFLogger()->Log(this, llError, "memory malloc error in pre_process_video_frame().");
    return;
  }
  TAVPicture picture = PictureOf(Frame);
  if (OnFrameInputHook) OnFrameInputHook(this, &picture, time, Frame->width, Frame->height, Ist->PictureCounter, Frame->format);
  // A video hook takes precedence: while OnVideoInputHook is set, the frame hooks are not run.
  if (OnVideoInputHook) {
    bool converted = false;
    RunVideoHook(OnVideoInputHook, HookConverter, Frame, time, Ist->PictureCounter, converted);
  } else if (HasFrameHooks) {
    FrameHookProcess(FrameHooks, &picture, AVPixelFormat(Frame->format), Frame->width, Frame->height, time);
  }
}

// The video hook works through PreviewConverter, so Converted being true tells PreviewFrame that
// the converter already holds this frame; the frame hook runs after it and sees its changes.
void TCustomFFmpeg::ApplyOutputHooks(AVCodecContext* Encoder, AVFrame* Frame, int64_t Time, int32_t FrameNumber, bool& Converted) {
  (void)Encoder;
  Converted = false;
  if (av_frame_make_writable(Frame) < 0) {
    GetFFLogger()->Log(this, llError, "hook buf malloc error.");
    return;
  }
  if (OnVideoOutputHook) RunVideoHook(OnVideoOutputHook, PreviewConverter, Frame, Time, FrameNumber, Converted);
  if (OnFrameOutputHook) {
    TAVPicture picture = PictureOf(Frame);
    OnFrameOutputHook(this, &picture, Time, Frame->width, Frame->height, FrameNumber, Frame->format);
  }
}

// The handler is taken by reference so a failure or a StopHook request sets the task's own hook to
// null, turning it off for the rest of the run. The path is frame to converter, converter to
// bitmap, handler, then bitmap back to converter and converter back to frame.
void TCustomFFmpeg::RunVideoHook(TTaskVideoHook& Handler, TFormatConverter& Converter, AVFrame* Frame, int64_t Time,
                                 int32_t FrameNumber, bool& Converted) {
  TFFLogger* log = GetFFLogger();
  const AVPixelFormat format = AVPixelFormat(Frame->format);
  Converted = Converter.ConvertToBitmap(Frame->data, Frame->linesize, format, Frame->width, Frame->height, true);
  if (!Converted) {
    log->Log(this, llError, Converter.LastErrorMsg());
    Handler = nullptr;
    return;
  }
  // Input hooks (HookConverter) draw in FHookBitmap and output hooks in FPreviewBitmap.
  TBitmap& bitmap = &Converter == &HookConverter ? *FHookBitmap : *FPreviewBitmap;
  CopyConverterToBitmap(Converter, bitmap);
  // The handler may clear update to leave the frame as it was, or set StopHook to receive no more
  // frames.
  bool update = true, stopHook = false;
  try {
    Handler(this, &bitmap, stopHook, update, Time, FrameNumber);
  } catch (const Exception& e) {
    log->Log(this, llError, "Error occurs VideoHook event: " + e.Message());
    // A throwing handler leaves the frame unchanged.
    update = false;
  } catch (const std::exception& e) {
    log->Log(this, llError, std::string("Error occurs VideoHook event: ") + e.what());
    update = false;
  }
  if (update) {
    if (!CopyBitmapToConverter(bitmap, Converter)) {
      log->Log(this, llError, "Cannot initialize the fromRGB conversion context");
      stopHook = true;
      Converted = false;
    } else {
      Converter.CopyBitmapToPicture();
      if (!Converter.ConvertFromBitmap(Frame->data, Frame->linesize, format, Frame->width, Frame->height)) {
        log->Log(this, llError, Converter.LastErrorMsg());
        stopHook = true;
      }
    }
  } else if (FPreviewFlags) {
    Converted = false;
  }
  if (stopHook) Handler = nullptr;
}

// A pending flag change is applied first; the handler (bit 2) wins over the window (bit 1); the
// call is throttled by PreviewInterval; the conversion is reused when possible; and a handler or
// window that fails loses its bit for the rest of the run.
void TCustomFFmpeg::PreviewFrame(AVFrame* Frame, bool Converted, int64_t Time, int32_t FrameNumber) {
  bool changed = false;
  if (FPreviewFlagsChanged.exchange(false)) {
    ApplyPreviewFlags(FRequestedPreviewFlags.load());
    changed = true;
  }
  int32_t flags = FPreviewFlags;
  // E.g. flags 3 with OnPreviewBitmap set give 2; flags 3 without it give 1; flags 2 without it
  // give 0 and nothing is shown.
  const int32_t bit = (flags & 2) && OnPreviewBitmap ? 2 : (flags & 1);
  if (!bit) return;
  const int64_t now = Now();
  // A frame exactly PreviewInterval after the last shown one is still skipped, since the test is
  // <=.
  if (now - FLastPreviewClock <= PreviewInterval) return;
  bool ok = true;
  {
    // Only the conversion is guarded; the handler and the window may wait for the main thread.
    FPreviewLock.Enter();
    // A flag change forces a fresh conversion even when the output hook has already converted this
    // frame.
    if (!Converted || changed)
      ok = PreviewConverter.ConvertToBitmap(Frame->data, Frame->linesize, AVPixelFormat(Frame->format), Frame->width,
                                            Frame->height, true);
    if (ok) CopyConverterToBitmap(PreviewConverter, *FPreviewBitmap);
    FPreviewLock.Leave();
  }
  if (!ok) {
    GetFFLogger()->Log(this, llError, PreviewConverter.LastErrorMsg());
  } else if (bit == 2) {
    OnPreviewBitmap(this, FPreviewBitmap.get(), Time, FrameNumber);
  } else {
    if (!FPreviewer) FPreviewer = std::make_unique<TPreviewer>();
    ok = FPreviewer->Preview(FPreviewBitmap.get(), FrameNumber, Time);
  }
  FLastPreviewClock = now;
  if (!ok) {
    flags &= ~bit;
    // The bit is cleared atomically in the requested flags, so a SetPreviewFlags from another
    // thread keeps its other bits.
    FRequestedPreviewFlags.fetch_and(~bit);
  }
  ApplyPreviewFlags(flags);
}

}  // namespace zv
