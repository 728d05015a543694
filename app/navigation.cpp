// Opening a video and moving through it: the Open command, the preview, the seek bar, the frame and
// key-frame steps and the clip marks of the main window.
#include <algorithm>
#include <limits>

#include "app/form_controls.h"
#include "app/main_window.h"
#include "ffmpeg/decoder.h"
#include "ffmpeg/ff_load.h"
#include "platform/sysutils.h"

namespace zv {

namespace {

// The video size line: "Frame Width: 640      Frame Height: 360".
std::string SizeText(int32_t Value) { return Value < 0 ? MessageTexts.MS_NAStr : IntToStr(Value); }

// Seek-bar position p of Max as a time within Duration.
int64_t PositionToTime(int32_t Position, int32_t Max, int64_t Duration) {
  // A bar without a range maps every position to time zero, and this also keeps the division below
  // from dividing by zero. Example: position 50 of Max 200 in a 10 000 000 µs file gives 2 500 000
  // µs.
  if (Max <= 0) return 0;
  return Round(static_cast<long double>(Position) / Max * Duration);
}

}  // namespace

// The input format name is checked before the stream counts, so an image sequence or an mp3 is
// refused even if it reports a video stream. A video stream whose frame-rate numerator is not
// above zero makes the file OpenNotFound. The denominator takes no part in the choice.
int32_t ClassifyOpenedFile(const std::string& InputFormatName, int32_t VideoStreamCount, int32_t AudioStreamCount,
                           int32_t FrameRateNum, int32_t FrameRateDen) {
  (void)FrameRateDen;
  if (InputFormatName == "image2") return OpenStillImage;
  if (InputFormatName == "mp3") return OpenAudioOnly;
  if (VideoStreamCount > 0) return FrameRateNum > 0 ? OpenVideo : OpenNotFound;
  if (AudioStreamCount > 0) return OpenAudioOnly;
  return OpenNotFound;
}

// An argument of -1 shows the not-available text in place of that number; LoadVideo uses this to
// blank the line for every open.
void TFrmZonvark::WriteVideoSizeLine(int32_t Width, int32_t Height) {
  LabelVideoSize->SetCaption(MessageTexts.MS_VideoWidth + ": " + SizeText(Width) + "      " +
                             MessageTexts.MS_VideoHeight + ": " + SizeText(Height));
}

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------

void TFrmZonvark::BtnOpenClick(TObject*) {
  // While FBusy is set the command does nothing; every button handler in this file starts with the
  // same guard.
  if (FBusy) return;
  // The decoding libraries are loaded on the first Open only. If loading fails, the message uses
  // built-in English when the language texts are empty, and no file dialog is shown.
  if (!FFEncoder->AreLibrariesLoaded() && !FFEncoder->LoadLibraries(AppFolder + LibraryFolderName)) {
    Application->MessageBox(MessageTexts.MS_ErrorLib.empty() ? "Can not load library!" : MessageTexts.MS_ErrorLib,
                            MessageTexts.MS_Error.empty() ? "Error" : MessageTexts.MS_Error, MB_ICONERROR | MB_OK);
    return;
  }
  if (!OpenDialogVideo->Execute()) return;
  // Pending window messages are handled first so the closed dialog is repainted away before the
  // possibly slow open.
  Application->ProcessMessages();
  // A file the window cannot work on is named with the reason; the window is back to nothing open.
  if (LoadVideo(OpenDialogVideo->FileName()) != OpenVideo)
    Application->MessageBox(FOpenError, MessageTexts.MS_Error.empty() ? "Error" : MessageTexts.MS_Error,
                            MB_ICONERROR | MB_OK);
}

// Only a result of OpenVideo sets up frame duration, size limits, the seek bar and the first
// frame. Every other result closes the decoder and disables the controls, and the result tells
// BtnOpenClick whether to show FOpenError.
int32_t TFrmZonvark::LoadVideo(const std::string& FileName) {
  const int32_t Result = OpenVideoFile(FileName);
  // The size fields are cleared before the result is examined, so a failed open never keeps the
  // previous file's size. ComboBoxSizeChange reads -1 as no video.
  FVideoWidth = -1;
  FVideoHeight = -1;
  FFrameDuration = -1.0;
  WriteVideoSizeLine(-1, -1);
  if (Result != OpenVideo) {
    Decoder()->CloseFile();
    EnableVideoControls(false, false);
    return Result;
  }
  TVideoStreamInfo Info;
  Decoder()->GetVideoStreamInfo(Info);
  // Seconds per frame from the rational rate; 25/1 gives 0.04. OpenVideo is only returned when the
  // numerator was above zero, so this never divides by zero.
  FFrameDuration = double(Info.FrameRate.den) / double(Info.FrameRate.num);
  FVideoWidth = Info.Width;
  FVideoHeight = Info.Height;
  // The custom width and height inputs cannot go above the source frame size.
  SpinEditWidth->SetMax(FVideoWidth);
  SpinEditHeight->SetMax(FVideoHeight);
  WriteVideoSizeLine(FVideoWidth, FVideoHeight);
  // InitVideoNavigation decodes the first frame and sizes the bar. The size-preset handler then
  // recomputes the width and height inputs from the new frame size.
  InitVideoNavigation();
  FocusSeekBar();
  ComboBoxSizeChange(nullptr);
  return Result;
}

// Every outcome rewrites FOpenError, and only a playable video clears it, so the caller can show
// the text as it stands. The size fields and controls are left to LoadVideo.
int32_t TFrmZonvark::OpenVideoFile(const std::string& FileName) {
  // Whatever was open before is closed and blanked first, so a failed open never leaves the old
  // video on screen.
  ResetVideoState();
  TFFDecoder* D = Decoder();
  if (!D->OpenFile(FileName)) {
    // FFmpeg's reason, which starts with the file's name.
    std::string Reason = D->LastErrorMsg();
    // FailureText already puts the name in the headline, so a leading "<name>: " is removed. For
    // example, "/v/a.mp4: bad header" becomes "bad header".
    if (Reason.rfind(FileName + ": ", 0) == 0) Reason.erase(0, FileName.size() + 2);
    FOpenError = FailureText(MessageTexts.MS_ErrorOpen, FileName, Reason);
    D->CloseFile();
    return OpenNotFound;
  }
  TVideoStreamInfo Info;
  // The stream information is read only when a video stream exists; otherwise Info keeps its
  // initial values and the stream counts decide.
  if (D->VideoStreamCount() > 0) D->GetVideoStreamInfo(Info);
  const int32_t Result = ClassifyOpenedFile(D->GetInputFormatName(), D->VideoStreamCount(), D->AudioStreamCount(),
                                            Info.FrameRate.num, Info.FrameRate.den);
  switch (Result) {
    case OpenVideo: FOpenError.clear(); break;
    case OpenStillImage: FOpenError = FailureText(MessageTexts.MS_ErrorOpen, FileName, MessageTexts.MS_StillImage); break;
    case OpenAudioOnly: FOpenError = FailureText(MessageTexts.MS_ErrorOpen, FileName, MessageTexts.MS_AudioOnly); break;
    // After a successful open, OpenNotFound means one of two things: a video stream with no frame
    // rate, or no video stream at all. The reason text tells them apart.
    default:
      FOpenError = FailureText(MessageTexts.MS_ErrorOpen, FileName,
                               D->VideoStreamCount() > 0 ? MessageTexts.MS_NoFrameRate : MessageTexts.MS_NoVideoStream);
      break;
  }
  return Result;
}

// Puts the window back to having nothing open. It closes the decoder, empties the frame bitmap,
// paints the preview in the background colour and hides it, zeroes the times and disables the
// controls.
void TFrmZonvark::ResetVideoState() {
  Decoder()->CloseFile();
  FFrameBitmap->SetSize(0, 0);
  TCanvas* C = ImagePlay->Canvas();
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(PreviewBackColor);
  C->FillRect(Rect(0, 0, ImagePlay->Picture()->Width(), ImagePlay->Picture()->Height()));
  PanelViewBk->SetVisible(false);
  FFileDuration = 0;
  FSeekUnits = 0;
  FCurrentPts = 0;
  // The marks start inverted, start at the largest value and end at the smallest. Because of this,
  // the first Set Start also moves the end mark, and the first Set End also moves the start mark,
  // to the same time.
  FStartMark = std::numeric_limits<int64_t>::max();
  FEndMark = std::numeric_limits<int64_t>::min();
  FLastSeekPos = 0;
  EnableVideoControls(false, false);
  LabelPTS->SetCaption(FormatTimeStamp(0));
}

void TFrmZonvark::InitVideoNavigation() {
  EnableVideoControls(true, true);
  TFileStreamInfo File;
  Decoder()->GetFileInfo(File);
  FFileDuration = File.Duration;
  TVideoStreamInfo Video;
  Decoder()->GetVideoStreamInfo(Video);
  const long double Num = Video.FrameRate.num, Den = Video.FrameRate.den;
  // Aims at one bar position per frame. For example, 10 000 000 µs at 30000/1001 gives
  // round(299.7) = 300. Without a stream duration the file duration is used, and without a
  // positive denominator there are ten positions per second, so 8 s gives 80.
  if (Den > 0 && Video.DurationUs > 0)
    FSeekUnits = int32_t(Round(Video.DurationUs / 1000000.0L * Num / Den));
  else if (Den > 0)
    FSeekUnits = int32_t(Round(FFileDuration / 1000000.0L * Num / Den));
  else
    FSeekUnits = int32_t(Round(FFileDuration / 1000000.0L * 10));
  // The first frame is shown, and the bar placed, against the old maximum. UpdateSeekBarRange then
  // keeps that same fraction under the new maximum.
  GoNextFrame();
  UpdateSeekBarRange();
}

void TFrmZonvark::UpdateSeekBarRange() {
  // While the bar is disabled, TrackBarPlayChange ignores the position changes made here, apart
  // from the audio-only branch, which only recomputes the time. The enabled state is restored at
  // the end.
  const bool WasEnabled = TrackBarPlay->Enabled();
  TrackBarPlay->SetEnabled(false);
  const double Ratio = TrackBarPlay->Max() > 0 ? double(TrackBarPlay->Position()) / TrackBarPlay->Max() : 0;
  // The maximum is capped at 32767. A zero FSeekUnits leaves the previous maximum in place.
  if (FSeekUnits > 0) TrackBarPlay->SetMax(std::min(FSeekUnits, 32767));
  const int32_t Max = TrackBarPlay->Max();
  // The page size is 2 below 10 positions, 5 below 100, and otherwise a twentieth of the range, so
  // 300 gives 15.
  TrackBarPlay->SetPageSize(uint16_t(Max < 10 ? 2 : Max < 100 ? 5 : Max / 20));
  TrackBarPlay->SetPosition(int32_t(Round(static_cast<long double>(Max) * Ratio)));
  // Moving from 50 of 100 to a new maximum of 300 puts the bar at 150. FLastSeekPos follows, so
  // the next user move is measured from there.
  FLastSeekPos = TrackBarPlay->Position();
  TrackBarPlay->SetEnabled(WasEnabled);
}

void TFrmZonvark::EnableVideoControls(bool Active, bool Steppable) {
  // FUpdating is held for the whole call so TrackBarPlayChange and ComboBoxSizeChange ignore the
  // changes made here. It is cleared even when a control raises, and the exception is then passed
  // on.
  FUpdating = true;
  try {
    for (TControl* C : std::initializer_list<TControl*>{TrackBarPlay, LabelPTS, BtnSetStart, BtnSetEnd, LabelStart,
                                                        LabelEnd, ComboBoxSize, ComboBoxSpeed, LabelGifLoop,
                                                        ComboBoxFrameCount, ComboBoxColor})
      C->SetEnabled(Active);
    // The step buttons need both flags. The go-to-mark buttons are only ever disabled here; the
    // Set Start and Set End handlers turn them back on.
    for (TControl* C : {BtnPrvKeyFrame, BtnNextFrame, BtnNextKeyFrame}) C->SetEnabled(Active && Steppable);
    // With FUpdating set, this only enables or disables the custom-size inputs and leaves their
    // values alone.
    ComboBoxSizeChange(ComboBoxSize);
    if (!Active) {
      TrackBarPlay->SetPosition(0);
      TrackBarPlay->SetSelStart(0);
      TrackBarPlay->SetSelEnd(0);
      LabelStart->SetCaption(MessageTexts.MS_NAStr);
      LabelEnd->SetCaption(MessageTexts.MS_NAStr);
      BtnGoToStart->SetEnabled(false);
      BtnGoToEnd->SetEnabled(false);
    }
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

// ---------------------------------------------------------------------------------------------
// The preview
// ---------------------------------------------------------------------------------------------

void TFrmZonvark::ShowCurrentFrame() {
  // A negative PTS from the decoder keeps the last known time. The bar goes to Max·pts/duration,
  // capped at Max; for example, Max 300, pts 5 000 000 µs and duration 10 000 000 µs give 150.
  TFFDecoder* D = Decoder();
  if (D->CurrentPTS() >= 0) FCurrentPts = D->CurrentPTS();
  LabelPTS->SetCaption(FormatTimeStamp(FCurrentPts));
  // When called from TrackBarPlayChange, FPositioning is already set, so the bar stays where the
  // user put it. A zero duration also skips the division.
  if (!FPositioning && FFileDuration > 0) {
    FPositioning = true;
    try {
      const int32_t Max = TrackBarPlay->Max();
      const int64_t Product = int64_t(Max) * FCurrentPts;
      TrackBarPlay->SetPosition(int32_t(std::min<int64_t>(Max, Round(static_cast<long double>(Product) / FFileDuration))));
    } catch (...) {
      FPositioning = false;
      throw;
    }
    FPositioning = false;
  }
  // The picture is drawn only when the copy succeeds. The panel is shown in either case.
  if (D->CopyToBitmap(FFrameBitmap)) DrawFrameToView(FFrameBitmap);
  PanelViewBk->SetVisible(true);
}

void TFrmZonvark::DrawFrameToView(TBitmap* Bitmap) {
  // FitRect letterboxes the frame into the panel. The image and its bitmap are resized only when
  // the fitted size changes, and then the frame is stretched to fill them.
  const TRect R = FitRect(Rect(0, 0, Bitmap->Width(), Bitmap->Height()), PanelViewBk->ClientRect());
  if (PanelPlayBk->Width() != R.Width() || PanelPlayBk->Height() != R.Height() || ImagePlay->Width() != R.Width() ||
      ImagePlay->Height() != R.Height()) {
    PanelPlayBk->SetBoundsRect(R);
    ImagePlay->SetBounds(0, 0, R.Width(), R.Height());
    ImagePlay->Picture()->Bitmap()->SetWidth(R.Width());
    ImagePlay->Picture()->Bitmap()->SetHeight(R.Height());
  }
  ImagePlay->Canvas()->StretchDraw(Rect(0, 0, R.Width(), R.Height()), Bitmap);
  ImagePlay->Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Moving through the video
// ---------------------------------------------------------------------------------------------

bool TFrmZonvark::SeekTo(int64_t Target) {
  TFFDecoder* D = Decoder();
  // Three seek modes are tried in turn: default, backward, then any frame. Only when all three
  // fail does the call give up without decoding.
  if (!D->Seek({}, Target) && !D->Seek({sfBackward}, Target) && !D->Seek({sfAny}, Target)) return false;
  bool Ok = D->Decode();
  if (Ok && D->CurrentPTS() == Target) return true;
  // Past the target, or nothing after it: back to a key frame at or before the target. The picture the
  // step back shows may be the target itself, so it is looked at before decoding on.
  while (!Ok || D->CurrentPTS() > Target) {
    if (!Ok) {
      Ok = D->Seek({sfBackward}, Target) && D->Decode();
      if (!Ok) return false;
      continue;
    }
    const int64_t Before = D->CurrentPTS();
    if (!D->DecodePreviousKeyFrame()) return false;
    // The stream's first picture comes after the target.
    if (D->CurrentPTS() >= Before) break;
  }
  // Decodes forward to the first frame at or after the target. For example, with a key frame at
  // 2.00 s, a frame every 40 ms and a target of 2.10 s, it stops at 2.12 s.
  while (D->CurrentPTS() < Target)
    if (!D->Decode()) return false;
  return true;
}

// Each step shows a frame only when decoding succeeds, so a failed step, such as one at the end of
// the stream, leaves the picture, time and bar unchanged.
void TFrmZonvark::GoNextFrame() {
  if (Decoder()->Decode()) ShowCurrentFrame();
}

void TFrmZonvark::GoNextKeyFrame() {
  if (Decoder()->DecodeNextKeyFrame()) ShowCurrentFrame();
}

void TFrmZonvark::GoPrevKeyFrame() {
  if (Decoder()->DecodePreviousKeyFrame()) ShowCurrentFrame();
}

void TFrmZonvark::FocusSeekBar() {
  // Taking the focus back to the bar after a button click lets the arrow keys in
  // TrackBarPlayKeyDown keep stepping.
  if (TrackBarPlay->CanFocus()) TrackBarPlay->SetFocus();
}

void TFrmZonvark::BtnNextFrameClick(TObject*) {
  if (FBusy) return;
  GoNextFrame();
  FocusSeekBar();
}

void TFrmZonvark::BtnNextKeyFrameClick(TObject*) {
  if (FBusy) return;
  GoNextKeyFrame();
  FocusSeekBar();
}

void TFrmZonvark::BtnPrvKeyFrameClick(TObject*) {
  if (FBusy) return;
  GoPrevKeyFrame();
  FocusSeekBar();
}

void TFrmZonvark::TrackBarPlayKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
  // Right steps to the next key frame and Shift+Right to the next frame; both depend on
  // BtnNextKeyFrame being enabled. Left steps back one key frame, and Shift+Left is swallowed
  // without a step. Setting Key to 0 keeps the bar from also moving itself.
  if (Key == VK_RIGHT && BtnNextKeyFrame->Enabled()) {
    Key = 0;
    if (Shift.Contains(ssShift))
      BtnNextFrame->Click();
    else
      BtnNextKeyFrame->Click();
  } else if (Key == VK_LEFT && BtnPrvKeyFrame->Enabled()) {
    Key = 0;
    if (!Shift.Contains(ssShift)) BtnPrvKeyFrame->Click();
  }
}

void TFrmZonvark::TrackBarPlayChange(TObject*) {
  // Changes made by EnableVideoControls and those made while busy are ignored.
  if (FUpdating || FBusy) return;
  TFFDecoder* D = Decoder();
  const int32_t Position = TrackBarPlay->Position(), Max = TrackBarPlay->Max();
  // Audio-only and mp3 files only record the time the bar stands for; nothing is decoded.
  if (D->VideoStreamCount() <= 0 || D->GetInputFormatName() == "mp3") {
    FCurrentPts = PositionToTime(Position, Max, FFileDuration);
    return;
  }
  // The program moving the bar (a frame step shows its frame there) moves what the bar stands at as
  // well, so that the next move of the user's is measured from there: Home after stepping is a move.
  if (FPositioning) {
    FLastSeekPos = Position;
    return;
  }
  // A disabled bar, or a position equal to FLastSeekPos, means nothing has to be decoded.
  if (!TrackBarPlay->Enabled() || Position == FLastSeekPos) return;
  FPositioning = true;
  try {
    const int64_t Target = PositionToTime(Position, Max, FFileDuration);
    // With FLastSeekPos at 150, position 151 decodes the next frame and 149 the previous frame. A
    // jump such as 160 seeks to that position's time. The one-step cases match the
    // one-position-per-frame range.
    if (Position == FLastSeekPos + 1) {
      if (D->Decode()) ShowCurrentFrame();
    } else if (Position == FLastSeekPos - 1) {
      if (D->DecodePreviousFrame()) ShowCurrentFrame();
    } else {
      SeekTo(Target);
      ShowCurrentFrame();
    }
  } catch (...) {
    // FLastSeekPos and FPositioning are reset even when decoding raises, so the next move is not
    // ignored.
    FLastSeekPos = TrackBarPlay->Position();
    FPositioning = false;
    throw;
  }
  // ShowCurrentFrame did not move the bar during this call, so the recorded position is the user's
  // own.
  FLastSeekPos = TrackBarPlay->Position();
  FPositioning = false;
}

// ---------------------------------------------------------------------------------------------
// Clip marks
// ---------------------------------------------------------------------------------------------

void TFrmZonvark::BtnSetStartClick(TObject*) {
  if (FBusy) return;
  const std::string Time = FormatTimeStamp(FCurrentPts);
  // If the end mark is before this time, or is still unset, it moves here too, so the start never
  // lies after the end. The bar selection uses the bar position, while the marks keep exact times.
  if (FEndMark < FCurrentPts) {
    TrackBarPlay->SetSelEnd(TrackBarPlay->Position());
    LabelEnd->SetCaption(Time);
    FEndMark = FCurrentPts;
  }
  TrackBarPlay->SetSelStart(TrackBarPlay->Position());
  LabelStart->SetCaption(Time);
  // Each go-to button is enabled once its label no longer shows the not-available text.
  BtnGoToStart->SetEnabled(LabelStart->Caption() != MessageTexts.MS_NAStr);
  BtnGoToEnd->SetEnabled(LabelEnd->Caption() != MessageTexts.MS_NAStr);
  FStartMark = FCurrentPts;
  FocusSeekBar();
}

void TFrmZonvark::BtnSetEndClick(TObject*) {
  if (FBusy) return;
  const std::string Time = FormatTimeStamp(FCurrentPts);
  // Mirrors Set Start: an unset start, or one after this time, is moved here as well.
  if (FStartMark > FCurrentPts) {
    TrackBarPlay->SetSelStart(TrackBarPlay->Position());
    LabelStart->SetCaption(Time);
    FStartMark = FCurrentPts;
  }
  TrackBarPlay->SetSelEnd(TrackBarPlay->Position());
  LabelEnd->SetCaption(Time);
  BtnGoToStart->SetEnabled(LabelStart->Caption() != MessageTexts.MS_NAStr);
  BtnGoToEnd->SetEnabled(LabelEnd->Caption() != MessageTexts.MS_NAStr);
  FEndMark = FCurrentPts;
  FocusSeekBar();
}

void TFrmZonvark::BtnGoToStartClick(TObject*) {
  if (FBusy) return;
  // The go-to buttons are enabled only after a mark is set, so the starting values are never
  // sought. The bar then follows the shown frame.
  SeekTo(FStartMark);
  ShowCurrentFrame();
  FocusSeekBar();
}

void TFrmZonvark::BtnGoToEndClick(TObject*) {
  if (FBusy) return;
  SeekTo(FEndMark);
  ShowCurrentFrame();
  FocusSeekBar();
}

// ---------------------------------------------------------------------------------------------
// The size preset
// ---------------------------------------------------------------------------------------------

void TFrmZonvark::ComboBoxSizeChange(TObject*) {
  // The last preset item is the custom size, and only that item enables the inputs and the resize
  // choice.
  const bool Custom = ComboBoxSize->Enabled() && ComboBoxSize->ItemIndex() == ComboBoxSize->Items()->Count() - 1;
  SpinEditWidth->SetEnabled(Custom);
  SpinEditHeight->SetEnabled(Custom);
  RadioGroupResize->SetEnabled(Custom);
  // The values are left alone while updating, while the preset is disabled, or for a custom size.
  if (FUpdating || !ComboBoxSize->Enabled() || Custom) return;
  RadioGroupResize->SetItemIndex(0);
  if (FVideoWidth == -1) {
    SpinEditWidth->SetValue(0);
    SpinEditHeight->SetValue(0);
  } else {
    // Preset index i divides the source by i+1. For example, a 640x360 source gives 320x180 at
    // index 1 and 213x120 at index 2. With no video the inputs are set to 0.
    const long double K = ComboBoxSize->ItemIndex() + 1;
    SpinEditWidth->SetValue(double(Round(FVideoWidth / K)));
    SpinEditHeight->SetValue(double(Round(FVideoHeight / K)));
  }
}

}  // namespace zv
