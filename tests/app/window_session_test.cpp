// The main window driven by keys, clicks and the desktop the way a user drives it, in the headless
// desktop: the seek bar's keys after stepping, a modifier released before its key is handled, and the
// last frame's time after End.
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>
#include <string>

#include "app/app_startup.h"
#include "app/form_controls.h"
#include "app/settings.h"
#include "ffmpeg/decoder.h"
#include "platform/backend.h"
#include "platform/hint_window.h"
#include "platform/windows.h"
#include "tests/app/window_fixture.h"
#include "tests/ffmpeg/clip_fixture.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using testclips::Clip;
using testclips::TClipInfo;

const bool kHeadless = (setenv("ZONVARK_HEADLESS", "1", 1), true);

class AppEnvironment : public ::testing::Environment {
public:
  void SetUp() override { AppStartup(); }
  void TearDown() override { AppShutdown(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

const std::string TestFolder = std::string(ZV_TEST_TMP) + "/app-window-session/";

// The frame number the counter blocks of the shown frame spell.
int ShownFrameNumber(TFrmZonvark* Form) {
  TBitmap* B = Form->FFrameBitmap;
  if (B->Empty()) return -1;
  return testclips::FrameNumberFromBGRA([B](int Row) { return static_cast<const uint8_t*>(B->ScanLine(Row)); });
}

class WindowSession : public ::testing::Test {
public:
  static void SetUpTestSuite() { testclips::NavigationClips(); }
  void SetUp() override { Form = apptest::ShowMainWindow(TestFolder); }
  void TearDown() override {
    if (Form) apptest::CloseMainWindow(Form);
  }

  // Opens the clip through the Open button and its dialog; the seek bar has the focus afterwards.
  void Open(const TClipInfo& C) {
    headless::AnswerNextFileDialog(true, C.Path);
    headless::Click(Form->BtnOpen->Handle(), 10, 10);
    headless::Pump();
    ASSERT_EQ(Form->FVideoWidth, C.Width) << "the clip did not open";
    ASSERT_EQ(GetFocus(), Form->TrackBarPlay->Handle());
  }

  void Press(int Key, bool Shift = false) {
    headless::PressKey(Key, Shift);
    headless::Pump();
  }

  TFrmZonvark* Form = nullptr;
};

// The time label's text for frame n of the clip.
std::string TimeOf(const TClipInfo& C, int Frame) { return FormatTimeStamp(C.FrameTimeUs(Frame)); }

TEST_F(WindowSession, EndShowsTheLastFrameWithItsTimeInEveryKindOfAvi) {
  // B-frames in AVI carry decoding times only; the same steps without B-frames and with H.264 in other
  // containers must give the same answer. End is pressed right after opening, after steps and after a
  // first End.
  struct TBefore {
    const char* Name;
    int Keys[3];
  };
  const TBefore Befores[] = {{"opened", {0, 0, 0}},
                             {"after Right", {VK_RIGHT, 0, 0}},
                             {"after Right and Left", {VK_RIGHT, VK_LEFT, 0}},
                             {"after End and Home", {VK_END, VK_HOME, 0}},
                             {"after End", {VK_END, 0, 0}},
                             {"after Page Down", {VK_NEXT, 0, 0}}};
  // In B-frame clips of 74 and 73 pictures the codec gives up the last pictures only at the end of the
  // input, without their times; in the 73 the last one is a key picture.
  for (const TClipInfo* Each : {&Clip("mpeg4_bframes_25.avi"), &testclips::BFrameAviClip(25, 1, 74, 2),
                                &testclips::BFrameAviClip(25, 1, 73, 2), &Clip("mpeg4_25.avi"), &Clip("h264_25.mp4"),
                                &Clip("h264_24.mkv")}) {
    const TClipInfo& C = *Each;
    for (const TBefore& B : Befores) {
      SCOPED_TRACE(C.Name + ", " + B.Name);
      Open(C);
      for (int K : B.Keys)
        if (K) Press(K);
      const int Last = C.FrameCount - 1;
      Press(VK_END);
      EXPECT_EQ(ShownFrameNumber(Form), Last);
      // Matroska keeps milliseconds.
      EXPECT_NEAR(Form->FCurrentPts, C.FrameTimeUs(Last), 1000);
      EXPECT_EQ(Form->LabelPTS->Caption(), FormatTimeStamp(Form->FCurrentPts));
      EXPECT_EQ(Form->TrackBarPlay->Position(), Form->TrackBarPlay->Max());
      // The end mark takes the shown frame's time, and Left goes back by a key frame from there.
      headless::Click(Form->BtnSetEnd->Handle(), 5, 5);
      headless::Pump();
      EXPECT_EQ(Form->FEndMark, Form->FCurrentPts);
      Press(VK_LEFT);
      const int Key = (Last - 1) / C.GopSize * C.GopSize;
      EXPECT_EQ(ShownFrameNumber(Form), Key);
      EXPECT_NEAR(Form->FCurrentPts, C.FrameTimeUs(Key), 1000);
    }
  }
  // What the user reads for the B-frame clip.
  Open(Clip("mpeg4_bframes_25.avi"));
  Press(VK_END);
  EXPECT_EQ(Form->LabelPTS->Caption(), "00:00:02.960");
}

TEST_F(WindowSession, HomeGoesBackToTheFirstFrameAfterStepping) {
  struct TStep {
    const char* Name;
    int Expected;  // the frame the steps lead to in a clip with key frames 12 apart
    void (*Do)(WindowSession& T);
  };
  const TStep Steps[] = {
      {"next-frame button", 1,
       [](WindowSession& T) {
         headless::Click(T.Form->BtnNextFrame->Handle(), 5, 5);
         headless::Pump();
       }},
      {"next-key-frame button twice", 24,
       [](WindowSession& T) {
         for (int i = 0; i < 2; ++i) {
           headless::Click(T.Form->BtnNextKeyFrame->Handle(), 5, 5);
           headless::Pump();
         }
       }},
      {"Right", 12, [](WindowSession& T) { T.Press(VK_RIGHT); }},
      {"Shift+Right three times", 3,
       [](WindowSession& T) {
         for (int i = 0; i < 3; ++i) T.Press(VK_RIGHT, true);
       }},
  };
  for (const char* Name : {"h264_25.mp4", "h264_24.mkv", "mpeg4_25.avi"}) {
    const TClipInfo& C = Clip(Name);
    for (const TStep& S : Steps) {
      SCOPED_TRACE(std::string(Name) + ", " + S.Name);
      Open(C);
      S.Do(*this);
      const int Expected = S.Expected / 12 * C.GopSize + S.Expected % 12;
      ASSERT_EQ(ShownFrameNumber(Form), Expected);
      Press(VK_HOME);
      EXPECT_EQ(ShownFrameNumber(Form), 0);
      EXPECT_EQ(Form->LabelPTS->Caption(), TimeOf(C, 0));
      EXPECT_EQ(Form->TrackBarPlay->Position(), 0);
      // And End after Home, and the arrows' one-step moves of the bar, keep on working.
      Press(VK_END);
      EXPECT_EQ(ShownFrameNumber(Form), C.FrameCount - 1);
    }
  }
}

TEST_F(WindowSession, ShiftReleasedBeforeTheKeyIsHandledStillCounts) {
  // Shift goes down, Right goes down and up, Shift comes up, and only then does the window look at the
  // keys: the state that came with Right's message says Shift was held.
  const TClipInfo& C = Clip("h264_25.mp4");
  Open(C);
  headless::KeyDown(VK_SHIFT);
  headless::KeyDown(VK_RIGHT);
  headless::KeyUp(VK_RIGHT);
  headless::KeyUp(VK_SHIFT);
  headless::Pump();
  EXPECT_EQ(ShownFrameNumber(Form), 1) << "read as Right, a key-frame step";
  // And a Right pressed after Shift came up is a plain Right.
  headless::KeyDown(VK_SHIFT);
  headless::KeyUp(VK_SHIFT);
  headless::KeyDown(VK_RIGHT);
  headless::KeyUp(VK_RIGHT);
  headless::Pump();
  EXPECT_EQ(ShownFrameNumber(Form), C.GopSize);
}

// Pumps the window's messages, waiting for its timers, until Done says so; false when it never does.
bool WaitFor(const std::function<bool()>& Done) {
  for (int Round = 0; Round < 100; ++Round) {
    headless::Pump();
    if (Done()) return true;
    WaitMessage();
  }
  return Done();
}

TEST_F(WindowSession, AHintShowsAfterThePointerRestsOnAControl) {
  // The hints are where the window names its shortcuts.
  struct TCase {
    TRzBmpButton* TFrmZonvark::*Button;
    const char* Hint;
  };
  for (const TCase& T : {TCase{&TFrmZonvark::BtnNextFrame, "Next frame (Shift+Right)"},
                         TCase{&TFrmZonvark::BtnPrvKeyFrame, "Previous key frame (Left)"},
                         TCase{&TFrmZonvark::BtnSysClose, "Close"}}) {
    SCOPED_TRACE(T.Hint);
    TRzBmpButton* B = Form->*T.Button;
    headless::MouseMove(B->Handle(), 8, 8);
    headless::Pump();
    EXPECT_FALSE(HintWindowShowing()) << "no pause before the hint";
    ASSERT_TRUE(WaitFor([] { return HintWindowShowing(); })) << "no hint after the pause";
    EXPECT_EQ(HintWindowText(), T.Hint);
    // A small window below the pointer, wide enough for its text, painted in the hint colours.
    TRect R;
    GetWindowRect(HintWindowHandle(), &R);
    POINT P = Point(8, 8);
    ClientToScreen(B->Handle(), &P);
    EXPECT_GT(R.Top, P.Y);
    EXPECT_LE(R.Top, P.Y + 24);
    EXPECT_EQ(R.Width(), HintRectFor(T.Hint).Width());
    EXPECT_GT(R.Width(), 20);
    EXPECT_LT(R.Height(), 30);
    const auto Px = headless::WindowPixels(HintWindowHandle());
    ASSERT_EQ(Px.Width, R.Width());
    const COLORREF Info = GetSysColor(COLOR_INFOBK);
    const uint32_t InfoRgb = uint32_t(GetRValue(Info)) << 16 | uint32_t(GetGValue(Info)) << 8 | GetBValue(Info);
    EXPECT_EQ(Px.At(R.Width() - 3, R.Height() / 2) & 0xFFFFFF, InfoRgb);
    // Gone when the pointer leaves the control.
    headless::MouseMove(Form->Handle(), 200, 590);
    headless::Pump();
    EXPECT_FALSE(HintWindowShowing());
  }
  // Gone on a click, and not shown once the pointer left before the pause ended.
  headless::MouseMove(Form->BtnSysMinSize->Handle(), 5, 5);
  ASSERT_TRUE(WaitFor([] { return HintWindowShowing(); }));
  EXPECT_EQ(HintWindowText(), "Minimize");
  headless::MouseDown(Form->BtnSysMinSize->Handle(), 5, 5, TInputButton::Right);
  headless::Pump();
  EXPECT_FALSE(HintWindowShowing());
  headless::MouseUp(Form->BtnSysMinSize->Handle(), 5, 5, TInputButton::Right);
  headless::MouseMove(Form->BtnNextKeyFrame->Handle(), 5, 5);
  headless::Pump();
  headless::MouseMove(Form->Handle(), 200, 590);
  headless::Pump();
  headless::MouseMove(Form->BtnSysClose->Handle(), 5, 5);
  ASSERT_TRUE(WaitFor([] { return HintWindowShowing(); }));
  EXPECT_EQ(HintWindowText(), "Close");
}

TEST_F(WindowSession, ANameTypedWithItsExtensionIsSavedAsTyped) {
  // The Save dialog offers the last name for editing; a user types over what it selects.
  const TClipInfo& C = Clip("h264_25.mp4");
  Open(C);
  headless::Click(Form->BtnSetStart->Handle(), 5, 5);
  headless::Click(Form->BtnSetEnd->Handle(), 5, 5);
  headless::Pump();
  const std::string Dir = TestFolder + "names/";
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  auto Save = [&] {
    headless::Click(Form->BtnSave->Handle(), 10, 10);
    headless::Pump();
  };
  headless::AnswerNextFileDialog(true, Dir + "Last.GIF");
  Save();
  ASSERT_TRUE(fs::exists(Dir + "Last.GIF"));
  struct TCase {
    const char* Typed;
    const char* Saved;
  };
  for (const TCase& T : {TCase{"x.gif", "x.gif"}, TCase{"y.GIF", "y.GIF"}, TCase{"z", "z.gif"}}) {
    SCOPED_TRACE(T.Typed);
    headless::TypeIntoNextSaveDialog(T.Typed);
    Save();
    EXPECT_TRUE(fs::exists(Dir + T.Saved));
    EXPECT_EQ(Form->SaveDialog1->FileName(), Dir + T.Saved);
  }
  int Files = 0;
  for ([[maybe_unused]] const auto& E : fs::directory_iterator(Dir)) ++Files;
  EXPECT_EQ(Files, 4) << "a name saved twice over, or with its extension doubled";
}

TEST_F(WindowSession, TheWindowsOwnMessagesSpeakEveryLanguageInOneForm) {
  // An audio-only file, and a GIF that cannot be written: each message box is in the window's
  // language, under its "Error", and both failures read "<headline naming the file>\n<reason>".
  const std::string Audio = testclips::AudioOnlyPath();
  const std::string Unwritable = TestFolder + "no-such-folder/out.gif";
  std::set<std::string> Headlines;
  for (const TLanguageInfo& Info : Languages) {
    SCOPED_TRACE(Info.FileName);
    Form->ApplyLanguage(Info.Id);
    const TMessageTexts& M = MessageTexts;
    if (Info.Id != LangEnglish) {
      EXPECT_NE(M.MS_ErrorOpen, "Cannot open \"%s\":");
      EXPECT_NE(M.MS_AudioOnly, "audio only, no video stream");
      EXPECT_NE(M.MS_StillImage, "a still-image sequence, not a video");
      EXPECT_NE(M.MS_NoFrameRate, "the video stream has no frame rate");
    }
    for (const std::string* Text : {&M.MS_ErrorOpen, &M.MS_ErrorSave}) {
      EXPECT_NE(Text->find("%s"), std::string::npos) << *Text;
      Headlines.insert(*Text);
    }

    headless::ClearRecords();
    headless::AnswerNextFileDialog(true, Audio);
    headless::Click(Form->BtnOpen->Handle(), 10, 10);
    headless::Pump();
    auto Boxes = headless::MessageBoxes();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, M.MS_Error);
    EXPECT_EQ(Boxes[0].Text, FailureText(M.MS_ErrorOpen, Audio, M.MS_AudioOnly));
    EXPECT_EQ(Boxes[0].Type, UINT(MB_ICONERROR | MB_OK));

    // Save: the failure leaves the handler and reaches the class library's handler, as the message
    // loop hands it over.
    Open(Clip("h264_25.mp4"));
    headless::Click(Form->BtnSetStart->Handle(), 5, 5);
    headless::Click(Form->BtnSetEnd->Handle(), 5, 5);
    headless::Pump();
    headless::ClearRecords();
    headless::AnswerNextFileDialog(true, Unwritable);
    try {
      Form->BtnSaveClick(Form->BtnSave);
      ADD_FAILURE() << "the write did not fail";
    } catch (...) {
      Application->HandleException(Form);
    }
    Boxes = headless::MessageBoxes();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, M.MS_Error);
    const std::string Head = FailureText(M.MS_ErrorSave, Unwritable, "");
    EXPECT_EQ(Boxes[0].Text.substr(0, Head.size() + 1), Head + "\n") << Boxes[0].Text;
    EXPECT_GT(Boxes[0].Text.size(), Head.size() + 2) << "no reason given";
    EXPECT_EQ(Boxes[0].Type, UINT(MB_ICONERROR | MB_OK));
  }
  // Seven languages, two headlines each, all different.
  EXPECT_EQ(Headlines.size(), 14u);
}

// The button's pixels as the window shows them.
std::vector<uint32_t> ButtonPixels(TFrmZonvark* Form, TControl* Button) {
  const auto Px = headless::WindowPixels(Form->Handle());
  POINT P = Point(0, 0);
  ClientToScreen(Button->Parent()->Handle(), &P);
  POINT F = Point(0, 0);
  ClientToScreen(Form->Handle(), &F);
  std::vector<uint32_t> Out;
  for (int Y = 0; Y < Button->Height(); ++Y)
    for (int X = 0; X < Button->Width(); ++X)
      Out.push_back(Px.At(P.X - F.X + Button->Left() + X, P.Y - F.Y + Button->Top() + Y));
  return Out;
}

TEST_F(WindowSession, HelpAndSaveLookTheSameAfterTheirDialogsClose) {
  // A click on a command whose dialog then closes leaves no focus rectangle on the button.
  Open(Clip("h264_25.mp4"));
  headless::Click(Form->BtnSetStart->Handle(), 5, 5);
  headless::Click(Form->BtnSetEnd->Handle(), 5, 5);
  headless::Pump();
  for (TRzBmpButton* B : {Form->BtnHelp, Form->BtnSave, Form->BtnOpen}) {
    SCOPED_TRACE(B->Name());
    headless::MouseMove(Form->Handle(), 200, 600);
    headless::Pump();
    const std::vector<uint32_t> Before = ButtonPixels(Form, B);
    headless::FailDocumentOpening();  // Help's page cannot be shown: it says so in a box
    headless::AnswerNextFileDialog(false);  // Save's and Open's dialogs are cancelled
    headless::Click(B->Handle(), 20, 10);
    headless::MouseMove(Form->Handle(), 200, 600);
    headless::Pump();
    EXPECT_EQ(ButtonPixels(Form, B), Before) << "the button shows more than before its click";
    headless::ClearRecords();
  }
}

// ---- Settings where the program's folder cannot be written -----------------------------------------

class SettingsFolder : public ::testing::Test {
protected:
  void SetUp() override {
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    const char* Old = std::getenv("XDG_CONFIG_HOME");
    HadConfig = Old != nullptr;
    if (Old) OldConfig = Old;
    setenv("XDG_CONFIG_HOME", (Folder + "config").c_str(), 1);
    headless::ClearRecords();
  }
  void TearDown() override {
    if (HadConfig)
      setenv("XDG_CONFIG_HOME", OldConfig.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  // The settings file beside the executable cannot be written: a folder stands in its place (a
  // read-only folder would not stop the tests' user, root).
  void BlockProgramFolder() { fs::create_directories(Folder + "app/" + OptionsFileName); }

  const std::string Folder = std::string(ZV_TEST_TMP) + "/app-settings-folder/";
  bool HadConfig = false;
  std::string OldConfig;
};

TEST_F(SettingsFolder, ClosingKeepsTheSettingsInTheUserFolderWhenTheProgramFolderRefusesThem) {
  BlockProgramFolder();
  const std::string User = Folder + "config/zonvark/" + OptionsFileName;
  EXPECT_EQ(UserOptionsPath(), User);
  TFrmZonvark* Form = apptest::ShowMainWindow(Folder + "app/");
  Form->ComboBoxColor->SetItemIndex(6);
  Form->ComboBoxSpeed->SetItemIndex(12);
  // Closing must not raise out of the window's destruction.
  EXPECT_NO_THROW(apptest::CloseMainWindow(Form));
  EXPECT_TRUE(headless::MessageBoxes().empty()) << headless::MessageBoxes().front().Text;
  ASSERT_TRUE(fs::exists(User));
  const TAppOptions Stored = LoadOptions(User);
  EXPECT_EQ(Stored.Color, 6);
  EXPECT_EQ(Stored.Speed, 12);
  EXPECT_EQ(Stored.LanguageId, LangEnglish);

  // The next start reads them from there, and keeps writing there.
  Form = apptest::ShowMainWindow(Folder + "app/");
  Form->LoadOptions();
  EXPECT_EQ(Form->ComboBoxColor->ItemIndex(), 6);
  EXPECT_EQ(Form->ComboBoxSpeed->ItemIndex(), 12);
  Form->ComboBoxColor->SetItemIndex(2);
  apptest::CloseMainWindow(Form);
  EXPECT_EQ(LoadOptions(User).Color, 2);
}

TEST_F(SettingsFolder, ANowhereToWriteIsReportedAndTheWindowStillCloses) {
  BlockProgramFolder();
  // The user's configuration folder cannot be made either: a file stands where it would be.
  std::ofstream(Folder + "config") << "not a folder";
  TFrmZonvark* Form = apptest::ShowMainWindow(Folder + "app/");
  EXPECT_NO_THROW(apptest::CloseMainWindow(Form));
  const auto Boxes = headless::MessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].Text.find("Unable to write to"), std::string::npos) << Boxes[0].Text;
  EXPECT_EQ(FrmZonvark, nullptr);
}

TEST_F(SettingsFolder, TheProgramFolderKeepsTheSettingsWhileItCanBeWritten) {
  TFrmZonvark* Form = apptest::ShowMainWindow(Folder + "app/");
  Form->ComboBoxColor->SetItemIndex(1);
  apptest::CloseMainWindow(Form);
  EXPECT_EQ(LoadOptions(Folder + "app/" + OptionsFileName).Color, 1);
  EXPECT_FALSE(fs::exists(Folder + "config"));
}

}  // namespace
}  // namespace zv
