// The acquisition wrappers on a system without capture devices, and the component's logic around them.
#include "imaging/io/acquisition.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/library_startup.h"
#include "imaging/io/imaging_io.h"
#include "imaging/io/io_globals.h"
#include "platform/com.h"
#include "platform/forms.h"
#include "platform/sysutils.h"
#include "platform/win32.h"
#include "platform/windows.h"

namespace zv {
namespace {

// The comma expression turns the setenv call into a bool, so the call runs during static
// initialisation, before main and before any fixture starts the library. The final argument 1
// overwrites a value already in the environment.
const bool kHeadless = (setenv("ZONVARK_HEADLESS", "1", 1), true);

// A minimal view that owns its own TIEBitmap. It reports no TBitmap, passes alpha-channel queries
// and removal on to Bitmap, and its lock and unlock calls do nothing and return 0.
class TPlainView : public TIEView {
public:
  TPlainView() : TIEView(nullptr) {}
  TIEBitmap Bitmap;
  TIEBitmap* GetIEBitmap() override { return &Bitmap; }
  TBitmap* GetTBitmap() override { return nullptr; }
  TIEBitmap* GetAlphaChannel() override { return Bitmap.GetAlphaChannel(); }
  bool HasAlphaChannel() override { return Bitmap.HasAlphaChannel(); }
  void RemoveAlphaChannel(bool Merge) override { Bitmap.RemoveAlphaChannel(Merge, Background()); }
  void LockUpdate() override {}
  int32_t UnlockUpdate() override { return 0; }
  int32_t UnlockUpdateEx() override { return 0; }
};

// Every test gets a fresh TImagingIO after RegisterImagingIOStep and LibraryStartup. TearDown
// destroys it before LibraryShutdown, so the component always ends while the library is still up.
class AcquisitionTest : public testing::Test {
protected:
  void SetUp() override {
    RegisterImagingIOStep();
    LibraryStartup();
    IO = std::make_unique<TImagingIO>(nullptr);
  }
  void TearDown() override {
    IO.reset();
    LibraryShutdown();
  }
  std::unique_ptr<TImagingIO> IO;
};

// The first request creates a wrapper with no graph and no notify window, and Disconnect without a
// graph leaves it that way. Once a view is attached, SetDirectShowNotifyWindow points the same
// wrapper at the view's handle with the two message numbers checked below.
TEST_F(AcquisitionTest, VideoWrapperWithoutAGraphAndItsNotifyWindow) {
  TIEDirectShow* Show = IO->GetDirectShow();
  EXPECT_FALSE(Show->HasGraph());
  EXPECT_FALSE(Show->IsRunning());
  EXPECT_EQ(Show->NotifyWindow(), nullptr);
  Show->Disconnect();
  EXPECT_FALSE(Show->HasGraph());
  // The view is given a parent form before it is attached; the test then expects its Handle() to
  // be non-null.
  TForm Form(nullptr);
  TPlainView View;
  View.SetParent(&Form);
  IO->SetAttachedImaging(&View);
  IO->SetDirectShowNotifyWindow();
  EXPECT_EQ(IO->GetDirectShow(), Show);
  EXPECT_EQ(Show->NotifyWindow(), View.Handle());
  EXPECT_NE(Show->NotifyWindow(), nullptr);
  EXPECT_EQ(Show->NewFrameMessage(), 8025u);
  EXPECT_EQ(Show->GraphEventMessage(), 8026u);
  // The view is detached and unparented before View and Form leave scope. View is destroyed first,
  // so the component and the form must not still point at it.
  IO->SetAttachedImaging(nullptr);
  View.SetParent(nullptr);
}

// Closing the capture graph disconnects and frees the video wrapper; the next request makes a new one,
// with the view's window again. Each wrapper holds an OLE session for its life.
TEST_F(AcquisitionTest, ClosingTheCaptureGraphFreesTheVideoWrapper) {
  // Baseline for the OLE session count, so the checks below measure only the sessions this test's
  // wrappers open.
  const int32_t Sessions = OleInitializeCount();
  IO->CloseCaptureGraph();  // none yet: nothing happens
  EXPECT_EQ(IO->DirectShowIfCreated(), nullptr);
  TForm Form(nullptr);
  TPlainView View;
  View.SetParent(&Form);
  IO->SetAttachedImaging(&View);
  // Two rounds show the cycle repeats. Each GetDirectShow after a close builds a new wrapper,
  // which raises the count to Sessions + 1, and each close brings it back to Sessions.
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    TIEDirectShow* Show = IO->GetDirectShow();
    EXPECT_EQ(OleInitializeCount(), Sessions + 1);
    EXPECT_EQ(Show->NotifyWindow(), View.Handle());
    EXPECT_EQ(Show->NewFrameMessage(), 8025u);
    IO->CloseCaptureGraph();
    EXPECT_EQ(IO->DirectShowIfCreated(), nullptr);
    EXPECT_EQ(OleInitializeCount(), Sessions);
  }
  // This leaves a live wrapper, so destroying the component has a graph to close and an OLE
  // session to end.
  IO->GetDirectShow();
  IO->SetAttachedImaging(nullptr);
  View.SetParent(nullptr);
  IO.reset();  // the component's end closes the graph too
  EXPECT_EQ(OleInitializeCount(), Sessions);
  // A new component replaces the destroyed one so that TearDown again finds a live one.
  IO = std::make_unique<TImagingIO>(nullptr);
}

// The handler is called exactly once, with the component as sender. If it sets Handled, Params
// stays nullptr and the work bitmap keeps its 3 pixel width. Otherwise Params becomes the
// component's IOParams and the work bitmap takes the acquired 11x7 image.
TEST_F(AcquisitionTest, ReceivedBitmapUnlessTheHandlerTakesIt) {
  IO->WorkBitmap()->Allocate(3, 3, ie24RGB);
  TIEBitmap Acquired;
  Acquired.Allocate(11, 7, ie24RGB);
  for (const bool Take : {true, false}) {
    SCOPED_TRACE(Take);
    int Calls = 0;
    IO->OnAcquireBitmap = [&](TObject* Sender, TIEBitmap* Bitmap, bool& Handled) {
      EXPECT_EQ(Sender, IO.get());
      EXPECT_EQ(Bitmap, &Acquired);
      ++Calls;
      Handled = Take;
    };
    // Params is reset to nullptr every round, so a value written by the call can be told apart
    // from one left over from the previous round.
    TIOParamsVals* Params = nullptr;
    IO->ReceiveAcquiredBitmap(&Acquired, Params);
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Params, Take ? nullptr : IO->IOParams());
    EXPECT_EQ(IO->WorkBitmap()->GetWidth(), Take ? 3 : 11);
  }
}

// Wia->OnProgress passes each percent to the component's OnProgress and returns true while
// AbortFlag is 0. Once AbortFlag is set, it still reports 60 but returns false.
TEST_F(AcquisitionTest, WiaProgressAndDeviceEvents) {
  TIEWia* Wia = IO->GetWia();
  EXPECT_FALSE(Wia->HasDeviceManager());
  std::vector<int> Progress;
  IO->OnProgress = [&](TObject*, int Percent) { Progress.push_back(Percent); };
  EXPECT_TRUE(Wia->OnProgress(40));
  IO->AbortFlag = 1;
  EXPECT_FALSE(Wia->OnProgress(60));
  EXPECT_EQ(Progress, (std::vector<int>{40, 60}));

  // ImageEventCallback records tree-updated as 1, item-created as 2 and item-deleted as 3 in
  // LastEvent, raising OnDeviceEvent each time. An unrecognised GUID keeps the previous LastEvent
  // and raises nothing, so the cases must run in this order: Raised stays at 2 across Other.
  int Raised = 0;
  Wia->OnDeviceEvent = [&](TObject* Sender) {
    EXPECT_EQ(Sender, Wia);
    ++Raised;
  };
  const GUID Other = {0x12345678, 0xE14F, 0x11D2, {0xB3, 0x26, 0x00, 0xC0, 0x4F, 0x68, 0xCE, 0x61}};
  const struct {
    const GUID* Event;
    uint8_t Kind;
    int Raised;
  } cases[] = {{&WIA_EVENT_TREE_UPDATED, 1, 1}, {&WIA_EVENT_ITEM_CREATED, 2, 2}, {&Other, 2, 2},
               {&WIA_EVENT_ITEM_DELETED, 3, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(Wia->ImageEventCallback(*c.Event), 0);
    EXPECT_EQ(Wia->LastEvent, c.Kind);
    EXPECT_EQ(Raised, c.Raised);
  }
}

// Without the service there is no device manager and no registration; the wrapper still owns its
// items, and its OLE session ends with it.
TEST_F(AcquisitionTest, WiaWithoutADeviceManagerOwnsItsItems) {
  // A second GetWia returns the same wrapper, and the first one opens exactly one OLE session.
  const int32_t Sessions = OleInitializeCount();
  TIEWia* Wia = IO->GetWia();
  EXPECT_EQ(IO->GetWia(), Wia);
  EXPECT_FALSE(Wia->HasDeviceManager());
  EXPECT_EQ(Wia->RegistrationCount(), 0);
  EXPECT_EQ(OleInitializeCount(), Sessions + 1);
  // A local item type that counts its own destruction through a reference to the test's counter.
  class TItem : public TObject {
  public:
    explicit TItem(int& Freed) : FFreed(Freed) {}
    ~TItem() override { ++FFreed; }

  private:
    int& FFreed;
  };
  int Freed = 0;
  Wia->Items.push_back(std::make_unique<TItem>(Freed));
  Wia->Items.push_back(std::make_unique<TItem>(Freed));
  // ClearItems destroys every held item (Freed goes 0 to 2) and empties the vector.
  Wia->ClearItems();
  EXPECT_EQ(Freed, 2);
  EXPECT_TRUE(Wia->Items.empty());
  // An item still held when the component is destroyed is freed with the wrapper (Freed 3), and
  // the wrapper's OLE session ends at the same point.
  Wia->Items.push_back(std::make_unique<TItem>(Freed));
  IO.reset();
  EXPECT_EQ(Freed, 3);
  EXPECT_EQ(OleInitializeCount(), Sessions);
  IO = std::make_unique<TImagingIO>(nullptr);
}

// The registered callback object, called as the device manager calls it: on a thread of its own, with
// the event and its texts. It hands the three device events to its wrapper and answers S_OK to all.
TEST_F(AcquisitionTest, EventCallbackObjectHandsDeviceEventsToItsWrapper) {
  TIEWia* Wia = IO->GetWia();
  std::vector<std::thread::id> RaisedOn;
  Wia->OnDeviceEvent = [&](TObject* Sender) {
    EXPECT_EQ(Sender, Wia);
    RaisedOn.push_back(std::this_thread::get_id());
  };
  // The object is created with new and given one AddRef. The Release at the end returns 0, which
  // shows this AddRef was its only reference.
  IWiaEventCallback* Callback = new TWiaEventCallBack(Wia);
  Callback->AddRef();
  const GUID Other = {0x12345678, 0xE14F, 0x11D2, {0xB3, 0x26, 0x00, 0xC0, 0x4F, 0x68, 0xCE, 0x61}};
  const struct {
    const GUID* Event;
    uint8_t Kind;
    size_t Raised;
  } Cases[] = {{&WIA_EVENT_ITEM_DELETED, 3, 1}, {&Other, 3, 1}, {&WIA_EVENT_ITEM_CREATED, 2, 2},
               {nullptr, 2, 2}, {&WIA_EVENT_TREE_UPDATED, 1, 3}};
  // Each call runs on a new thread and is joined before the checks, so Caller and Answer are set
  // and the handler's push is visible. Item-deleted sets 3. Other and a null event pointer leave
  // LastEvent unchanged and raise nothing; the Raised counts stay at 1 and 2.
  for (const auto& C : Cases) {
    std::thread::id Caller;
    HRESULT Answer = -1;
    std::thread([&] {
      Caller = std::this_thread::get_id();
      uint32_t EventType = 1;
      Answer = Callback->ImageEventCallback(C.Event, "Item created", "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000",
                                            "Camera", 0x20000, "0000\\Root\\IMG_0001", &EventType, 0);
    }).join();
    EXPECT_EQ(Answer, S_OK);
    EXPECT_EQ(Wia->LastEvent, C.Kind);
    ASSERT_EQ(RaisedOn.size(), C.Raised);
    // Only the three known events raise the handler, so only for them is the latest entry this
    // round's thread. The entry must be that thread, because the handler runs on the caller's
    // thread.
    if (C.Event != nullptr && C.Event != &Other) {
      EXPECT_EQ(RaisedOn.back(), Caller);
    }
  }
  // Without a wrapper the object answers S_OK and does nothing.
  IWiaEventCallback* Orphan = new TWiaEventCallBack(nullptr);
  Orphan->AddRef();
  uint32_t EventType = 0;
  EXPECT_EQ(Orphan->ImageEventCallback(&WIA_EVENT_ITEM_CREATED, "", "", "", 0, "", &EventType, 0), S_OK);
  EXPECT_EQ(Wia->LastEvent, 1);
  EXPECT_EQ(Orphan->Release(), 0u);
  EXPECT_EQ(Callback->Release(), 0u);  // freed: the leak check would tell otherwise
}

// ---- Scanners ----

LRESULT CALLBACK_ProxyProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return DefWindowProc(Wnd, Msg, WParam, LParam);
}

// The static lambda registers the window class once per process, however many windows the tests
// create. Each call makes a separate 1x1 popup with no parent or owner.
HWND MakeProxyWindow() {
  static const bool Registered = [] {
    WNDCLASS Class;
    Class.lpfnWndProc = CALLBACK_ProxyProc;
    Class.lpszClassName = "ScannerProxyTest";
    RegisterClass(&Class);
    return true;
  }();
  (void)Registered;
  return CreateWindowEx(0, "ScannerProxyTest", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

// The scanner log's lines: each "<date> <time> : <text>"; the texts are returned.
std::vector<std::string> LogTexts(const std::string& Path) {
  std::vector<std::string> Texts;
  std::ifstream In(Path);
  const std::string Today = FormatDateTime("ddddd", Now());
  for (std::string Line; std::getline(In, Line);) {
    const size_t Colon = Line.find(" : ");
    EXPECT_NE(Colon, std::string::npos) << Line;
    if (Colon == std::string::npos) continue;
    EXPECT_EQ(Line.rfind(Today + " ", 0), 0u) << Line;
    Texts.push_back(Line.substr(Colon + 3));
  }
  return Texts;
}

// Points TwainLogFileName at a temporary file and removes any stale copy both before and after
// each test. The name is cleared before the base TearDown, so the component's final destruction
// writes no log.
class ScannerUnloadTest : public AcquisitionTest {
protected:
  void SetUp() override {
    AcquisitionTest::SetUp();
    Log = testing::TempDir() + "/scanner_unload.log";
    std::remove(Log.c_str());
    TwainLogFileName = Log;
  }
  void TearDown() override {
    TwainLogFileName.clear();
    std::remove(Log.c_str());
    AcquisitionTest::TearDown();
  }
  std::string Log;
};

// Freeing the component's scanner settings unloads what the shared state holds, and only that; with
// nothing loaded (the only state this system reaches) nothing is logged.
TEST_F(ScannerUnloadTest, FreeingTheSettingsUnloadsWhatIsLoaded) {
  // Each step logs a header line followed by an indented result line.
  const std::vector<std::string> WindowLines = {"DestroyProxyWindow", "  DestroyProxyWindow : destroyed"};
  const std::vector<std::string> LibraryLines = {"IETW_UnloadSourceManager", "  IETW_UnloadSourceManager : Unload OK"};
  // All four combinations are run. Each round empties the log, builds a fresh component and plants
  // a window, a library, both or neither in its shared state. Destroying the component must then
  // log exactly the planted steps, window before library.
  for (const bool Window : {false, true}) {
    for (const bool Library : {false, true}) {
      SCOPED_TRACE(testing::Message() << "window " << Window << " library " << Library);
      std::remove(Log.c_str());
      // The component replaced here holds nothing, so its destruction adds no lines to the
      // just-emptied log.
      IO = std::make_unique<TImagingIO>(nullptr);
      TwainSharedState& Shared = IO->TWainParams()->Shared;
      HWND Proxy = nullptr;
      if (Window) Shared.ProxyWindow = Proxy = MakeProxyWindow();
      if (Library) {
        // A real library and a real entry point give the unload step a valid handle to free.
        Shared.Library = LoadLibrary("libm.so.6");
        ASSERT_NE(Shared.Library, nullptr);
        Shared.Entry = GetProcAddress(Shared.Library, "cos");
      }
      IO.reset();
      if (Window) {
        // IsWindow returning false shows the destruction step actually destroyed the proxy window.
        EXPECT_FALSE(IsWindow(Proxy));
      }
      std::vector<std::string> Expected;
      if (Window) Expected.insert(Expected.end(), WindowLines.begin(), WindowLines.end());
      if (Library) Expected.insert(Expected.end(), LibraryLines.begin(), LibraryLines.end());
      EXPECT_EQ(LogTexts(Log), Expected);
    }
  }
}

// The steps on their own: a forced unload forgets the library in the session and the shared state; an
// unforced one only lets a loaded session forget its copies; an unforced window step keeps the window.
TEST_F(ScannerUnloadTest, ForcedAndUnforcedSteps) {
  TwainSharedState Shared;
  Shared.Library = LoadLibrary("libm.so.6");
  ASSERT_NE(Shared.Library, nullptr);
  Shared.Entry = GetProcAddress(Shared.Library, "cos");
  Shared.ProxyWindow = MakeProxyWindow();

  // A new session starts in state 1 with SupportedGroups 3. Major * 100 + minor folds both
  // protocol fields into one check.
  TTwainSession Session = TwainInitSession(&Shared, nullptr);
  EXPECT_EQ(Session.State, 1);
  EXPECT_EQ(Session.AppId.ProtocolMajor * 100 + Session.AppId.ProtocolMinor, 109);
  EXPECT_EQ(Session.AppId.SupportedGroups, 3u);
  // State 2 plus copies of the shared library and entry stand in for a session that has loaded the
  // manager. The unforced unload then clears only the session's copy and returns true, and the
  // shared state keeps its own.
  Session.State = 2;
  Session.Library = Shared.Library;
  Session.Entry = Shared.Entry;
  EXPECT_TRUE(TwainUnloadLibrary(Session, false));
  EXPECT_EQ(Session.Library, nullptr);
  EXPECT_NE(Shared.Library, nullptr);
  // With force off, the window step logs "not destroyed" and leaves the window alive.
  TwainDestroyProxyWindow(Session, false);
  EXPECT_TRUE(IsWindow(Shared.ProxyWindow));

  // The shared-state unload is forced. It clears library, entry and window, and logs the window
  // step before the library step. Those lines follow the two unforced pairs above in the expected
  // log.
  TwainUnloadSourceManager(Shared, nullptr);
  EXPECT_EQ(Shared.Library, nullptr);
  EXPECT_EQ(Shared.Entry, nullptr);
  EXPECT_EQ(Shared.ProxyWindow, nullptr);
  EXPECT_EQ(LogTexts(Log), (std::vector<std::string>{
                               "IETW_UnloadSourceManager", "  IETW_UnloadSourceManager not Unloaded, for future uses",
                               "DestroyProxyWindow", "  DestroyProxyWindow : not destroyed, for future uses",
                               "DestroyProxyWindow", "  DestroyProxyWindow : destroyed", "IETW_UnloadSourceManager",
                               "  IETW_UnloadSourceManager : Unload OK"}));
}

}  // namespace
}  // namespace zv
