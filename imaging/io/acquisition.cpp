/*
 * Wraps the video-capture graph and the image-acquisition device manager for the imaging I/O
 * component, passes acquired bitmaps into it, and tears down the scanner source manager's shared
 * state. TImagingIO creates each wrapper lazily on first request. The DirectShow wrapper is
 * pointed at the attached view's window with IEM_NEWFRAME and IEM_EVENT. The WIA wrapper's
 * progress is routed to the component's ProgressProc and AbortFlag. TIEWia registers one
 * TWiaEventCallBack per device event; each callback forwards to ImageEventCallback, which records
 * LastEvent and raises OnDeviceEvent. The scanner helpers build a TTwainSession over a
 * TwainSharedState and unload it: proxy window first, then library.
 */
#include "imaging/io/acquisition.h"

#include "imaging/core/bitmap.h"
#include "imaging/io/imaging_io.h"

#include <fstream>
#include <mutex>

#include "imaging/io/io_globals.h"
#include "platform/controls.h"
#include "platform/sysutils.h"

namespace zv {

// OLE may be on already (the caller's); the wrapper goes on either way.
TIEDirectShow::TIEDirectShow() : FOleInitialized(Succeeded(OleInitialize(nullptr))) {}

// OleUninitialize is called only when the constructor's OleInitialize succeeded, so a failed
// initialisation is never unbalanced.
TIEDirectShow::~TIEDirectShow() {
  Disconnect();
  if (FOleInitialized) OleUninitialize();
}

void TIEDirectShow::Disconnect() {
  // Without a media control there is nothing to stop; the graph references are all empty.
  FHasGraph = false;
}

// Matches FHasGraph, which is never set, so callers always see a stopped graph.
bool TIEDirectShow::IsRunning() const { return false; }

// Only stores the values; they are read back through NotifyWindow, NewFrameMessage and
// GraphEventMessage.
void TIEDirectShow::SetNotifyWindow(HWND Window, uint32_t NewFrameMessage, uint32_t GraphEventMessage) {
  FNotifyWindow = Window;
  FNewFrameMessage = NewFrameMessage;
  FGraphEventMessage = GraphEventMessage;
}

// No windowless video renderer: the video calls do nothing.
void TIEDirectShow::SetVideoPosition(const TRect&, const TRect&) {}
void TIEDirectShow::GetNativeVideoSize(int32_t&, int32_t&) {}
void TIEDirectShow::RepaintVideo(HWND, HDC) {}

const GUID WIA_EVENT_ITEM_CREATED = {0x4C8F4EF5, 0xE14F, 0x11D2, {0xB3, 0x26, 0x00, 0xC0, 0x4F, 0x68, 0xCE, 0x61}};
const GUID WIA_EVENT_ITEM_DELETED = {0x1D22A559, 0xE14F, 0x11D2, {0xB3, 0x26, 0x00, 0xC0, 0x4F, 0x68, 0xCE, 0x61}};
const GUID WIA_EVENT_TREE_UPDATED = {0xC9859B91, 0x4AB2, 0x4CD6, {0xA1, 0xFC, 0x58, 0x2E, 0xEC, 0x55, 0xE5, 0x85}};

const GUID CLSID_WiaDevMgr = {0xA1F4E726, 0x8CF1, 0x11D1, {0xBF, 0x92, 0x00, 0x60, 0x08, 0x1E, 0xD8, 0x11}};
const GUID IID_IWiaDevMgr = {0x5EB2502A, 0x8CF1, 0x11D1, {0xBF, 0x92, 0x00, 0x60, 0x08, 0x1E, 0xD8, 0x11}};

// OLE is initialised before CoCreateInstance asks for the device manager in a local server; a
// failure or a null object leaves FDeviceManager null.
TIEWia::TIEWia(TImagingIO* Owner) : FOwner(Owner), FOleInitialized(Succeeded(OleInitialize(nullptr))) {
  void* Manager = nullptr;
  if (!Succeeded(CoCreateInstance(CLSID_WiaDevMgr, nullptr, CLSCTX_LOCAL_SERVER, IID_IWiaDevMgr, &Manager)) ||
      Manager == nullptr)
    return;  // the service is not there: no registrations, nothing reported
  FDeviceManager = static_cast<IWiaDevMgr*>(Manager);
  const GUID* Events[3] = {&WIA_EVENT_ITEM_CREATED, &WIA_EVENT_ITEM_DELETED, &WIA_EVENT_TREE_UPDATED};
  for (int i = 0; i < 3; ++i) {
    // AddRef keeps the callback alive during the call; after the Release only the registration's
    // reference holds it, so the callback lives as long as its registration. A failed registration
    // may leave its slot null, which RegistrationCount skips.
    auto* Callback = new TWiaEventCallBack(this);
    Callback->AddRef();
    FDeviceManager->RegisterEventCallbackInterface(0, "", Events[i], Callback, &FRegistrations[i]);
    Callback->Release();  // the registration holds its own reference
  }
}

// Registrations go first, then the manager they were made on, then the items; OleUninitialize
// comes last, after every COM object is released.
TIEWia::~TIEWia() {
  for (IUnknown*& Registration : FRegistrations) {
    if (Registration != nullptr) Registration->Release();
    Registration = nullptr;
  }
  if (FDeviceManager != nullptr) FDeviceManager->Release();
  FDeviceManager = nullptr;
  ClearItems();
  if (FOleInitialized) OleUninitialize();
}

int32_t TIEWia::RegistrationCount() const {
  int32_t Count = 0;
  for (const IUnknown* Registration : FRegistrations) Count += Registration != nullptr ? 1 : 0;
  return Count;
}

void TIEWia::ClearItems() { Items.clear(); }

void TIEWia::RaiseDeviceEvent() {
  if (OnDeviceEvent) OnDeviceEvent(this);
}

// Only the three registered events set LastEvent, to 1, 2 or 3; any other GUID returns before
// touching it. For example, ITEM_DELETED sets LastEvent to 3 and then calls OnDeviceEvent.
int32_t TIEWia::ImageEventCallback(const GUID& Event) {
  uint8_t Kind = 0;
  if (IsEqualGUID(Event, WIA_EVENT_TREE_UPDATED))
    Kind = 1;
  else if (IsEqualGUID(Event, WIA_EVENT_ITEM_CREATED))
    Kind = 2;
  else if (IsEqualGUID(Event, WIA_EVENT_ITEM_DELETED))
    Kind = 3;
  if (Kind == 0) return 0;
  LastEvent = Kind;
  RaiseDeviceEvent();
  return 0;
}

HRESULT TWiaEventCallBack::ImageEventCallback(const GUID* EventGUID, const std::string&, const std::string&,
                                              const std::string&, uint32_t, const std::string&, uint32_t*,
                                              uint32_t) {
  // Every parameter but the GUID is ignored; a null wrapper or a null GUID is dropped quietly.
  if (FWia != nullptr && EventGUID != nullptr) FWia->ImageEventCallback(*EventGUID);
  return S_OK;
}

// ---- The component's side ----------------------------------------------------------------------------------

namespace acquisition {
// The view's window; none for a view that cannot have one yet (no parent).
HWND ViewWindow(TIEView* View) {
  // Handle() is asked for only when the handle exists or the view has a parent to create it in;
  // otherwise the notify window stays null.
  return View->HandleAllocated() || View->HasParent() ? View->Handle() : nullptr;
}
}  // namespace acquisition

// The notify window is set only when the wrapper is created; SetDirectShowNotifyWindow applies a
// later change of the view.
TIEDirectShow* TImagingIO::GetDirectShow() {
  if (!FDirectShow) {
    FDirectShow = std::make_unique<TIEDirectShow>();
    if (FAttachedImaging != nullptr)
      FDirectShow->SetNotifyWindow(acquisition::ViewWindow(FAttachedImaging), IEM_NEWFRAME, IEM_EVENT);
  }
  return FDirectShow.get();
}

// Does nothing until GetDirectShow has created the wrapper.
void TImagingIO::SetDirectShowNotifyWindow() {
  if (FDirectShow && FAttachedImaging != nullptr)
    FDirectShow->SetNotifyWindow(acquisition::ViewWindow(FAttachedImaging), IEM_NEWFRAME, IEM_EVENT);
}

// Disconnect runs before reset, and after reset the next GetDirectShow builds a fresh wrapper with
// its own OLE session.
void TImagingIO::CloseCaptureGraph() {
  if (!FDirectShow) return;
  FDirectShow->Disconnect();
  FDirectShow.reset();
}

TIEWia* TImagingIO::GetWia() {
  if (!FWia) {
    // The lambda captures this; that is sound because the component owns the wrapper through FWia
    // and destroys it with itself.
    FWia = std::make_unique<TIEWia>(this);
    FWia->OnProgress = [this](int32_t Percent) { return WiaProgress(Percent); };
  }
  return FWia.get();
}

bool TImagingIO::WiaProgress(int32_t Percent) {
  if (ProgressProc) ProgressProc(this, Percent);
  // The answer goes back to the device as "go on": true while AbortFlag is 0, and any nonzero
  // value stops the transfer.
  return AbortFlag == 0;
}

void TImagingIO::DoAcquireBitmap(TIEBitmap* Bitmap, bool& Handled) {
  if (OnAcquireBitmap) OnAcquireBitmap(this, Bitmap, Handled);
}

void TImagingIO::ReceiveAcquiredBitmap(TIEBitmap* Bitmap, TIOParamsVals*& Params) {
  // If PrepareBitmap fails, nothing happens and Params is left alone.
  if (!PrepareBitmap()) return;
  bool Handled = false;
  DoAcquireBitmap(Bitmap, Handled);
  // A handler that sets Handled takes the bitmap. Params and the work bitmap are then left alone.
  // Only the unhandled path sets Params, copies the pixels, adjusts DPI and notifies.
  if (Handled) return;
  Params = FIOParams.get();
  WorkBitmap()->Assign(Bitmap);
  if (FAutoAdjustDPI) AdjustDpi();
  NotifyImageChanged();
}

// ---- Scanners -------------------------------------------------------------------------------------------

const char* const TwainLibraryName = "TWAIN_32.DLL";
const char* const TwainEntryName = "DSM_Entry";

// The session starts in State 1 with no library copies, and records the window that is active at
// this moment.
TTwainSession TwainInitSession(TwainSharedState* Shared, HWND CallerWindow) {
  TTwainSession Session;
  Session.ActiveWindow = GetActiveWindow();
  Session.Shared = Shared;
  Session.CallerWindow = CallerWindow;
  return Session;
}

void TwainLogLine(const std::string& Text) {
  // The mutex serialises threads. The file is reopened in append mode for each line and flushed,
  // so every line is on disk before the call returns.
  static std::mutex Lock;
  static std::ofstream Log;
  std::lock_guard<std::mutex> Guard(Lock);
  if (TwainLogFileName.empty()) return;
  if (Log.is_open()) Log.close();
  Log.open(TwainLogFileName, std::ios::app);
  const TDateTime Stamp = Now();
  Log << FormatDateTime("ddddd", Stamp) << ' ' << FormatDateTime("tt", Stamp) << " : " << Text << '\n';
  Log.flush();
}

// Without Force the shared proxy window stays for the next session; with it, the window is
// destroyed only if it is still a window, then forgotten.
void TwainDestroyProxyWindow(TTwainSession& Session, bool Force) {
  TwainLogLine("DestroyProxyWindow");
  if (!Force) {
    TwainLogLine("  DestroyProxyWindow : not destroyed, for future uses");
    return;
  }
  HWND& Window = Session.Shared->ProxyWindow;
  if (IsWindow(Window)) DestroyWindow(Window);
  Window = nullptr;
  TwainLogLine("  DestroyProxyWindow : destroyed");
}

// Force frees the library and clears the session's and the shared copies, ending in State 1.
// Without Force, a loaded session (State 2) drops only its own copies. An unloaded session is left
// unchanged. Either way the result is true, for example Force false with State 2 ends in State 1.
bool TwainUnloadLibrary(TTwainSession& Session, bool Force) {
  TwainLogLine("IETW_UnloadSourceManager");
  if (Force) {
    if (Session.Shared->Library != nullptr) FreeLibrary(Session.Shared->Library);
    Session.Library = nullptr;
    Session.Entry = nullptr;
    Session.Shared->Library = nullptr;
    Session.Shared->Entry = nullptr;
    Session.State = 1;
    TwainLogLine("  IETW_UnloadSourceManager : Unload OK");
  } else if (Session.State == 2) {
    Session.Library = nullptr;
    Session.Entry = nullptr;
    Session.State = 1;
    TwainLogLine("  IETW_UnloadSourceManager not Unloaded, for future uses");
  }
  return Session.State == 1;
}

void TwainUnloadSourceManager(TwainSharedState& Shared, HWND Window) {
  // The fresh session is in State 1, so only the forced paths act here; the proxy window is
  // destroyed before the library is freed.
  TTwainSession Session = TwainInitSession(&Shared, Window);
  if (Shared.ProxyWindow != nullptr) TwainDestroyProxyWindow(Session, true);
  if (Shared.Library != nullptr) TwainUnloadLibrary(Session, true);
}

TIETWainParams::~TIETWainParams() {
  // The window of the component's first owner that is a windowed control, when it has one.
  HWND Window = nullptr;
  // Walks the owners upward from the component's owner and stops at the first windowed control,
  // using its handle only if one is already allocated.
  for (TComponent* Owner = FOwner != nullptr ? FOwner->Owner() : nullptr; Owner != nullptr; Owner = Owner->Owner()) {
    if (auto* Control = dynamic_cast<TWinControl*>(Owner)) {
      if (Control->HandleAllocated()) Window = Control->Handle();
      break;
    }
  }
  TwainUnloadSourceManager(Shared, Window);
}

}  // namespace zv
