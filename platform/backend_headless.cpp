// Choosing the back end, what every back end shares (pixels to show, dialog filters), and the headless
// back end with its script API.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>

#include "platform/backend.h"
#include "platform/message_queue.h"
#include "platform/windows_internal.h"

namespace zv {

namespace {

// Holds the process's one back end in a function-local static, so it exists on first use;
// Backend() fills it lazily and SetBackend replaces it.
std::unique_ptr<TBackend>& Slot() {
  static std::unique_ptr<TBackend> backend;
  return backend;
}

// True only when the variable is exactly "1"; an unset variable, "0", "true" or an empty value all
// leave the choice to DisplayNamed.
bool HeadlessRequested() {
  const char* v = std::getenv("ZONVARK_HEADLESS");
  return v && std::strcmp(v, "1") == 0;
}

// A variable that is set but empty counts as no display, the same as an unset one.
bool DisplayNamed() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (w && *w);
}

// ---------------------------------------------------------------------------------------------
// The headless back end
// ---------------------------------------------------------------------------------------------

struct TScriptState {
  // Answers for coming message boxes, taken front first, one per box that is not ended early.
  std::deque<int> boxAnswers;
  // Actions run while a box is open, one per box, before its answer is taken; an action may end
  // the box through EndMessageBox.
  std::deque<std::function<void()>> boxActions;
  // Set by EndMessageBox while a box is up; MessageBox clears it on entry and again when it acts
  // on it.
  bool boxEnded = false;
  // One scripted file dialog outcome: ok false makes the dialog report a cancel, and index becomes
  // the result's FilterIndex.
  struct FileAnswer {
    bool ok;
    std::string name;
    int index;
    bool typed = false;  // name is typed over the pre-filled name's selected stem
  };
  std::deque<FileAnswer> fileAnswers;
  std::deque<std::pair<bool, TFontDialogData>> fontAnswers;
  std::deque<std::pair<bool, TColor>> colorAnswers;
  // Every request the program made, kept in call order for the script to read back; only
  // ClearRecords empties them.
  std::vector<TFontDialogData> fonts;
  std::vector<TColor> colors;
  std::vector<headless::TMessageBoxRecord> boxes;
  std::vector<TFileDialogRequest> dialogs;
  std::vector<std::string> documents;
  // Once set, every OpenDocument reports failure until ClearRecords resets the state.
  bool documentsFail = false;
  int beeps = 0;
  std::vector<HWND> moveDrags;
} g_script;

// The headless input clock; it starts at the tick count and then moves only with the script.
DWORD g_inputClock = 0;

// Shows nothing, so the window hooks do nothing; each dialog and box is recorded and then answered
// from the g_script queues.
class THeadlessBackend : public TBackend {
 public:
  // Each construction restarts the script clock from the current tick count.
  THeadlessBackend() { g_inputClock = GetTickCount(); }
  const char* Name() const override { return "headless"; }
  void WindowCreated(HWND) override {}
  void WindowDestroyed(HWND) override {}
  void WindowChanged(HWND) override {}
  void WindowPainted(HWND, const TRect&) override {}
  // A zero timeout returns false at once without looking at the queue; otherwise the wait on the
  // message queue decides the result.
  bool Pump(uint32_t timeoutMs) override {
    if (timeoutMs == 0) return false;
    return WaitForQueueActivity(timeoutMs);
  }
  // With nothing queued, the default comes from the button-set bits: MB_OK gives IDOK, MB_YESNO
  // gives IDNO, and any other set, such as MB_YESNOCANCEL, gives IDCANCEL.
  int MessageBox(HWND, const std::string& text, const std::string& caption, UINT type) override {
    g_script.boxes.push_back({text, caption, type});
    // Cleared first so an EndMessageBox from an earlier box cannot end this one.
    g_script.boxEnded = false;
    if (!g_script.boxActions.empty()) {
      auto action = std::move(g_script.boxActions.front());
      g_script.boxActions.pop_front();
      action();
    }
    // A box ended by its action leaves the queued answer in place for the next box.
    if (g_script.boxEnded || g_script.boxAnswers.empty()) {
      g_script.boxEnded = false;
      // An unanswered box takes its cancel-like button, as closing it would.
      UINT kind = type & 0xF;
      if (kind == MB_OK) return IDOK;
      if (kind == MB_YESNO) return IDNO;
      return IDCANCEL;
    }
    int r = g_script.boxAnswers.front();
    g_script.boxAnswers.pop_front();
    return r;
  }
  void EndMessageBox() override { g_script.boxEnded = true; }
  // The request is recorded even when no answer is queued; an empty queue reports a cancel.
  bool FileDialog(const TFileDialogRequest& request, TFileDialogResult& result) override {
    g_script.dialogs.push_back(request);
    if (g_script.fileAnswers.empty()) return false;
    auto a = g_script.fileAnswers.front();
    g_script.fileAnswers.pop_front();
    if (!a.ok) return false;
    if (a.typed) {
      // The desktop's save dialog shows the pre-filled name with its stem selected: what is typed
      // replaces the stem, and the extension stays after it.
      const size_t slash = request.FileName.find_last_of('/');
      // Example: FileName "/home/u/report.txt" and typed "draft" give folder "/home/u", base
      // "report.txt", suffix ".txt", so the name becomes "/home/u/draft.txt"; a FileName with no
      // slash takes InitialDir as its folder.
      const std::string folder = slash == std::string::npos ? request.InitialDir : request.FileName.substr(0, slash);
      const std::string base = slash == std::string::npos ? request.FileName : request.FileName.substr(slash + 1);
      const size_t dot = base.find_last_of('.');
      // A dot at position 0, as in ".profile", is part of the stem, so no suffix is kept.
      const std::string suffix = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
      a.name = (folder.empty() ? "" : folder + "/") + a.name + suffix;
    }
    result.FileName = a.name;
    result.FilterIndex = a.index;
    return true;
  }
  // The font is recorded as passed in; it is overwritten only on an ok answer and left untouched
  // on a cancel or an empty queue.
  bool FontDialog(HWND, TFontDialogData& font) override {
    g_script.fonts.push_back(font);
    if (g_script.fontAnswers.empty()) return false;
    auto a = g_script.fontAnswers.front();
    g_script.fontAnswers.pop_front();
    if (a.first) font = a.second;
    return a.first;
  }
  bool ColorDialog(HWND, TColor& color) override {
    g_script.colors.push_back(color);
    if (g_script.colorAnswers.empty()) return false;
    auto a = g_script.colorAnswers.front();
    g_script.colorAnswers.pop_front();
    if (a.first) color = a.second;
    return a.first;
  }
  // The target is recorded even when failure has been scripted.
  bool OpenDocument(const std::string& target) override {
    g_script.documents.push_back(target);
    return !g_script.documentsFail;
  }
  void Beep(UINT) override { ++g_script.beeps; }
  void BeginMoveDrag(HWND top) override { g_script.moveDrags.push_back(top); }
  // Input time stamps depend only on the script's steps, so the same script gives the same times
  // on every run.
  DWORD InputTime() const override { return g_inputClock; }
};

}  // namespace

// GTK is tried only when headless is not asked for and a display is named; if that creation
// returns null, the headless back end is used instead. The choice is made once, and later changes
// to the environment count only after SetBackend.
TBackend& Backend() {
  auto& b = Slot();
  if (!b) {
    if (!HeadlessRequested() && DisplayNamed()) b = CreateGtkBackend();
    if (!b) b = CreateHeadlessBackend();
  }
  return *b;
}

// Passing null makes the next Backend() call choose again from the environment.
void SetBackend(std::unique_ptr<TBackend> backend) { Slot() = std::move(backend); }

bool BackendIsHeadless() { return std::strcmp(Backend().Name(), "headless") == 0; }

// Fails only when headless was not asked for but was fallen back to; calling it also fixes the
// back end choice.
bool EnsureDesktop() {
  if (HeadlessRequested()) return true;
  if (!BackendIsHeadless()) return true;
  std::fprintf(stderr,
               "This program needs a desktop: no display could be opened (set DISPLAY, or "
               "ZONVARK_HEADLESS=1 to run without one).\n");
  return false;
}

// The desktop back ends' default: input time is the real tick count.
DWORD TBackend::InputTime() const { return GetTickCount(); }

std::unique_ptr<TBackend> CreateHeadlessBackend() { return std::make_unique<THeadlessBackend>(); }

namespace {
// The windows each open message box keeps from input, innermost box last.
std::vector<std::vector<HWND>> g_boxBlocked;
}  // namespace

// Only windows that are enabled and visible now are disabled, so after the box a window that was
// already disabled stays disabled. Each list is pushed onto g_boxBlocked, so nested boxes stack
// innermost last.
int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  // The program's windows take no input while the box is up.
  std::vector<HWND> disabled;
  for (HWND t : TopLevels())
    if (IsWindowEnabled(t) && IsWindowVisible(t)) disabled.push_back(t);
  for (HWND t : disabled) EnableWindow(t, false);
  g_boxBlocked.push_back(disabled);
  int r = 0;
  try {
    r = Backend().MessageBox(owner, text, caption, type);
  } catch (...) {
    g_boxBlocked.pop_back();
    throw;
  }
  g_boxBlocked.pop_back();
  // A window destroyed while the box was up is skipped rather than re-enabled.
  for (HWND t : disabled)
    if (IsWindow(t)) EnableWindow(t, true);
  return r;
}

// Only the innermost box is looked at: it ends only when top is one of the windows that box
// blocked, and outer boxes stay open.
void EndMessageBoxFor(HWND top) {
  if (g_boxBlocked.empty()) return;
  const std::vector<HWND>& blocked = g_boxBlocked.back();
  if (std::find(blocked.begin(), blocked.end(), top) != blocked.end()) Backend().EndMessageBox();
}

bool ExecuteFontDialog(HWND owner, TFontDialogData& font) { return Backend().FontDialog(owner, font); }
bool ExecuteColorDialog(HWND owner, TColor& color) { return Backend().ColorDialog(owner, color); }

bool ExecuteFileDialog(const TFileDialogRequest& request, TFileDialogResult& result) {
  // Pre-filled from the request so a back end that leaves a field alone hands it back unchanged;
  // result is written only on success.
  TFileDialogResult r;
  r.FileName = request.FileName;
  r.FilterIndex = request.FilterIndex;
  if (!Backend().FileDialog(request, r)) return false;
  // A name without an extension gets the default one.
  if (!request.DefaultExt.empty() && !r.FileName.empty()) {
    size_t slash = r.FileName.find_last_of('/');
    size_t dot = r.FileName.find_last_of('.');
    // Examples with DefaultExt "txt": "notes" becomes "notes.txt", "x.csv" is kept, and
    // "/tmp/a.b/file" becomes "/tmp/a.b/file.txt" because its last dot lies before the last slash.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) r.FileName += "." + request.DefaultExt;
  }
  result = r;
  return true;
}

// An empty target is refused before it reaches the back end, so it is not recorded either.
bool OpenWithDefaultProgram(const std::string& target) { return !target.empty() && Backend().OpenDocument(target); }

// Example: "Text|*.txt; *.log|All|*.*" splits into four parts and gives two entries; a trailing
// part without a partner is dropped, an empty filter gives none, and patterns are trimmed of
// spaces with empty ones skipped.
std::vector<TFilterEntry> ParseDialogFilter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= filter.size()) {
    size_t bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<TFilterEntry> out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    TFilterEntry e;
    e.Description = parts[i];
    size_t s = 0;
    const std::string& p = parts[i + 1];
    while (s <= p.size()) {
      size_t semi = p.find(';', s);
      if (semi == std::string::npos) semi = p.size();
      std::string pat = p.substr(s, semi - s);
      while (!pat.empty() && pat.front() == ' ') pat.erase(pat.begin());
      while (!pat.empty() && pat.back() == ' ') pat.pop_back();
      if (!pat.empty()) e.Patterns.push_back(pat);
      s = semi + 1;
    }
    out.push_back(e);
  }
  return out;
}

// Case-insensitive glob where '?' is any one character and '*' any run; on a mismatch it goes back
// to just after the last star and lets that star take one more character. Example "ab.c" against
// "*.c": the star takes "ab", then ".c" matches and the pattern ends, so the answer is true.
bool MatchesFilePattern(const std::string& name, const std::string& pattern) {
  // "*.*" means every file, with or without a dot, as the desktop's dialogs take it.
  if (pattern == "*.*" || pattern == "*") return true;
  auto low = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
  size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || low(pattern[p]) == low(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars were skipped just before, so "abc" matches "abc*".
  return p == pattern.size();
}

// ---------------------------------------------------------------------------------------------
// Pixels and data for the back ends
// ---------------------------------------------------------------------------------------------

const uint8_t* TopLevelPixels(HWND top, int& width, int& height, int& stride, bool& hasAlpha) {
  // Only live top-level windows have pixels to show; child windows and dead handles give null.
  if (!IsWindow(top) || top->parent) return nullptr;
  // Layered bits are handed over as they are, with alpha.
  if (top->layered) {
    width = top->layered->width;
    height = top->layered->height;
    stride = top->layered->stride;
    hasAlpha = true;
    return top->layered->bits;
  }
  if (!top->surface) return nullptr;
  GdiSurface* s = top->surface.get();
  width = s->width;
  height = s->height;
  stride = s->stride;
  bool keyed = (top->exStyle & WS_EX_LAYERED) && (top->layerFlags & LWA_COLORKEY);
  bool faded = (top->exStyle & WS_EX_LAYERED) && (top->layerFlags & LWA_ALPHA) && top->layerAlpha != 255;
  // A window with no colour key or fade gets its surface bits with no copy.
  if (!keyed && !faded) {
    hasAlpha = false;
    return s->bits;
  }
  // Constant alpha and colour key as premultiplied pixels.
  hasAlpha = true;
  // The converted pixels live in the window's own buffer, which the next call overwrites. Bytes
  // are in B, G, R, A order; with layerAlpha 128 a blue of 200 becomes 200*128/255 = 100, and a
  // pixel matching the key becomes all zero.
  top->shownPixels.resize(s->ByteSize());
  for (int y = 0; y < s->height; ++y) {
    const uint8_t* src = s->Row(y);
    uint8_t* d = top->shownPixels.data() + size_t(y) * size_t(s->stride);
    for (int x = 0; x < s->width; ++x, src += 4, d += 4) {
      COLORREF c = RGB(src[2], src[1], src[0]);
      uint8_t a = (keyed && c == top->layerKey) ? 0 : top->layerAlpha;
      d[0] = uint8_t(src[0] * a / 255);
      d[1] = uint8_t(src[1] * a / 255);
      d[2] = uint8_t(src[2] * a / 255);
      d[3] = a;
    }
  }
  return top->shownPixels.data();
}

// Gives false and leaves rects alone when the window has no region; otherwise the rectangles are
// copied out.
bool TopLevelRegion(HWND top, std::vector<TRect>& rects) {
  if (!IsWindow(top) || !top->windowRgn) return false;
  rects = top->windowRgn->rects;
  return true;
}

// Dead windows are ignored here and give null in GetBackendData.
void SetBackendData(HWND top, void* data) {
  if (IsLiveWindow(top)) top->backendData = data;
}
void* GetBackendData(HWND top) { return IsLiveWindow(top) ? top->backendData : nullptr; }

std::vector<HWND> TopLevelWindows() { return TopLevels(); }

// ---------------------------------------------------------------------------------------------
// Script API
// ---------------------------------------------------------------------------------------------

namespace headless {

namespace {
// Each injected event comes a little after the one before.
void NextEvent() { g_inputClock += EventStepMs; }

// Turns w's client coordinates into screen coordinates, which the input functions take.
POINT ScreenOf(HWND w, int x, int y) {
  POINT p = Point(x, y);
  ClientToScreen(w, &p);
  return p;
}

// The text a key types with the shift state, for the keys a test types.
std::string KeyText(int vk, bool shift) {
  // No text while Ctrl or Alt is down.
  if (LiveKeyState(VK_CONTROL) < 0 || LiveKeyState(VK_MENU) < 0) return "";
  // vk is the upper-case letter; without shift it maps to lower case, so 'Q' types "q".
  if (vk >= 'A' && vk <= 'Z') return std::string(1, char(shift ? vk : vk - 'A' + 'a'));
  // A shifted digit types nothing here.
  if (vk >= '0' && vk <= '9' && !shift) return std::string(1, char(vk));
  if (vk == VK_SPACE) return " ";
  // Keypad keys type their digit, so VK_NUMPAD7 types "7".
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return std::string(1, char('0' + vk - VK_NUMPAD0));
  return "";
}
}  // namespace

// Advances the clock by one step and moves the pointer to w's client point.
void MouseMove(HWND w, int x, int y) {
  POINT p = ScreenOf(w, x, y);
  NextEvent();
  InputMouseMove(p.X, p.Y);
}

// The pointer moves to the spot first and the press follows, each a clock step apart, so the press
// lands where the pointer is.
void MouseDown(HWND w, int x, int y, TInputButton b) {
  POINT p = ScreenOf(w, x, y);
  NextEvent();
  InputMouseMove(p.X, p.Y);
  NextEvent();
  InputMouseButton(b, true, p.X, p.Y);
}

void MouseUp(HWND w, int x, int y, TInputButton b) {
  POINT p = ScreenOf(w, x, y);
  NextEvent();
  InputMouseMove(p.X, p.Y);
  NextEvent();
  InputMouseButton(b, false, p.X, p.Y);
}

// The messages of each step are handled before the next, as a user's clicks would be: a press may
// set the capture that decides where the release goes.
void Click(HWND w, int x, int y, TInputButton b) {
  MouseDown(w, x, y, b);
  Pump();
  // The press may have destroyed w, in which case no release is sent.
  if (IsWindow(w)) MouseUp(w, x, y, b);
  Pump();
}

// The second click is sent only if the first left w alive; no time passes between the clicks
// beyond the event steps.
void DoubleClick(HWND w, int x, int y) {
  Click(w, x, y);
  if (IsWindow(w)) Click(w, x, y);
}

// Unlike the buttons, the wheel event is sent without moving the pointer first.
void Wheel(HWND w, int x, int y, int delta) {
  POINT p = ScreenOf(w, x, y);
  NextEvent();
  InputMouseWheel(delta, false, p.X, p.Y);
}

// Shift is read from the live key state, so a VK_SHIFT held by an earlier KeyDown makes letters
// upper case.
void KeyDown(int vk) {
  bool shift = LiveKeyState(VK_SHIFT) < 0;
  NextEvent();
  InputKey(vk, true, KeyText(vk, shift));
}

// A release types no text.
void KeyUp(int vk) {
  NextEvent();
  InputKey(vk, false, "");
}

// Modifiers go down in the order shift, ctrl, alt and come up in reverse; the pump after the press
// lets the down be handled before the up is queued.
void PressKey(int vk, bool shift, bool ctrl, bool alt) {
  if (shift) KeyDown(VK_SHIFT);
  if (ctrl) KeyDown(VK_CONTROL);
  if (alt) KeyDown(VK_MENU);
  KeyDown(vk);
  Pump();
  KeyUp(vk);
  if (alt) KeyUp(VK_MENU);
  if (ctrl) KeyUp(VK_CONTROL);
  if (shift) KeyUp(VK_SHIFT);
  Pump();
}

// The lead byte gives the character's length: below 0x80 one byte, below 0xE0 two, below 0xF0
// three, else four. ASCII letters, digits and space are sent as key presses, with shift for
// capitals; every other character, such as "é", is sent as text.
void TypeText(const std::string& utf8) {
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::string ch = utf8.substr(i, size_t(len));
    i += size_t(len);
    int vk = 0;
    bool shift = false;
    if (c >= 'a' && c <= 'z') vk = c - 'a' + 'A';
    else if (c >= 'A' && c <= 'Z') {
      vk = c;
      shift = true;
    } else if (c >= '0' && c <= '9') vk = c;
    else if (c == ' ') vk = VK_SPACE;
    if (vk) {
      PressKey(vk, shift);
    } else {
      NextEvent();
      InputText(ch);
      Pump();
    }
  }
}

// Only the input clock moves; nothing is handled until the next Pump.
void AdvanceTime(uint32_t ms) { g_inputClock += ms; }

// The timer clock is held during dispatch, and the guard's destructor releases it even when a
// handler throws. Messages are taken until the queue is empty.
void Pump() {
  HoldTimerClock(true);
  struct Release {
    ~Release() { HoldTimerClock(false); }
  } release;
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // Leave the quit for the program's own loop.
      PostQuitMessage(int(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

// Any window gives its top-level's pixels, packed as 0xAARRGGBB with a zero alpha byte when the
// surface has no alpha; a window without pixels gives an empty 0x0 result.
TPixels WindowPixels(HWND top) {
  TPixels out;
  int w, h, stride;
  bool alpha;
  const uint8_t* p = TopLevelPixels(TopOf(top), w, h, stride, alpha);
  if (!p) return out;
  out.Width = w;
  out.Height = h;
  out.Data.resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* q = p + size_t(y) * size_t(stride) + size_t(x) * 4;
      out.Data[size_t(y) * size_t(w) + size_t(x)] =
          (alpha ? uint32_t(q[3]) << 24 : 0) | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
    }
  return out;
}

// The client point is moved into the top-level's surface. Example: origin (10,20), client offset
// (2,3) and point (5,5) read surface pixel (17,28). No surface, a dead window or a point outside
// all give 0, the same as black.
COLORREF ClientPixel(HWND w, int x, int y) {
  if (!IsWindow(w)) return 0;
  HWND top = TopOf(w);
  if (!top->surface) return 0;
  TPoint o = WindowOriginInTop(w);
  int sx = o.X + w->client.Left + x, sy = o.Y + w->client.Top + y;
  if (!top->surface->Contains(sx, sy)) return 0;
  return top->surface->GetPixel(sx, sy);
}

void AnswerNextMessageBox(int result) { g_script.boxAnswers.push_back(result); }
void DuringNextMessageBox(std::function<void()> action) { g_script.boxActions.push_back(std::move(action)); }
void AnswerNextFileDialog(bool ok, const std::string& fileName, int filterIndex) {
  g_script.fileAnswers.push_back({ok, fileName, filterIndex});
}
// A typed answer always succeeds and sets filter index 1.
void TypeIntoNextSaveDialog(const std::string& typed) { g_script.fileAnswers.push_back({true, typed, 1, true}); }
// The record getters return copies, so the script's lists do not change under later calls.
std::vector<TMessageBoxRecord> MessageBoxes() { return g_script.boxes; }
std::vector<TFileDialogRequest> FileDialogs() { return g_script.dialogs; }
void AnswerNextFontDialog(bool ok, const TFontDialogData& font) { g_script.fontAnswers.push_back({ok, font}); }
void AnswerNextColorDialog(bool ok, TColor color) { g_script.colorAnswers.push_back({ok, color}); }
std::vector<TFontDialogData> FontDialogs() { return g_script.fonts; }
std::vector<TColor> ColorDialogs() { return g_script.colors; }
std::vector<std::string> OpenedDocuments() { return g_script.documents; }
// Sticky until ClearRecords.
void FailDocumentOpening() { g_script.documentsFail = true; }
int BeepCount() { return g_script.beeps; }
std::vector<HWND> MoveDrags() { return g_script.moveDrags; }
// Resets every queue, record, count and the fail flag, but not the input clock.
void ClearRecords() {
  g_script = TScriptState{};
}

}  // namespace headless

}  // namespace zv
