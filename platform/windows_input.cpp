// Input: the back end's mouse and key events become queued messages (capture, hit testing, double
// clicks by time and distance, set-cursor), focus and activation, key state, cursors, coordinates.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include "platform/display_probe.h"
#include "platform/backend.h"
#include "platform/message_queue.h"
#include "platform/windows.h"
#include "platform/windows_internal.h"

namespace zv {

namespace {

// Any window set here takes every mouse event as client input, wherever the pointer is, because
// MouseTarget returns it without a hit test. Only SetCapture, ReleaseCapture and ForgetWindowInput
// change it.
HWND g_capture = nullptr;
// Key and wheel messages go here first. InputKey and InputText fall back to g_active when this is
// null or no longer a window.
HWND g_focus = nullptr;
// Holds a top-level window only, because SetActiveWindow passes its argument through TopOf before
// storing it.
HWND g_active = nullptr;
HWND g_hover = nullptr;  // the window under the pointer, for WM_MOUSELEAVE
// Screen position of the pointer. Every back-end mouse event and SetCursorPos update it before
// doing anything else, so handlers that call GetCursorPos see the new position.
POINT g_cursor{100, 100};
std::array<uint8_t, 256> g_keys{};       // bit 7 down, bit 0 toggled: the keys as they are now
std::array<uint8_t, 256> g_asyncSeen{};  // pressed since the last GetAsyncKeyState
// The keys as of the last input message taken from the queue, what GetKeyState reports: a handler
// sees Shift held for a key pressed with Shift, even when Shift came up before the message was handled.
std::array<uint8_t, 256> g_messageKeys{};
// The key state of each input message still in the queue, by its number; a ring, since messages taken
// out of order or dropped with their window leave their entry behind.
struct TKeySnapshot {
  // The message number this entry was written for. TakeInputKeyState compares it with the
  // message's own number to tell a live entry from one a later message has overwritten.
  uint32_t number = 0;
  std::array<uint8_t, 256> keys{};
};
// Message number n uses slot n % 1024, so message 1025 reuses the slot that message 1 used.
constexpr size_t KeySnapshotSlots = 1024;
std::array<TKeySnapshot, KeySnapshotSlots> g_keySnapshots;
// Counts posted input messages starting at 1. PostInputMessage skips 0 when the counter wraps, so
// no stored entry is ever numbered 0.
uint32_t g_keySnapshotNumber = 0;

// The last press that did not become a double click. It is marked invalid after a double click, so
// a third quick press starts a new pair and does not make a second double click.
struct TClickMemory {
  HWND wnd = nullptr;
  UINT downMsg = 0;
  DWORD time = 0;
  POINT pt;
  bool valid = false;
} g_lastClick;
// Milliseconds, compared with the difference of two back-end timestamps. SetDoubleClickTime turns
// 0 back into 500.
UINT g_doubleClickTime = 500;

// Text for key messages, found by the slot byte that InputKey and InputText put in bits 16–23 of
// lParam. A slot that nobody takes before 256 more texts arrive is overwritten.
std::array<std::string, 256> g_keyTexts;
// Incremented before each use, so the first text goes to slot 1, and the counter wraps from 255 to
// 0.
uint8_t g_keyTextSlot = 0;

// The shape last passed to SetCursor. DestroyCursor clears it when it deletes that cursor.
HCURSOR g_cursorShape = nullptr;

// Checks the window and every ancestor. One disabled ancestor, such as a disabled parent dialog,
// blocks clicks and focus for all windows below it.
bool Accepts(HWND w) {
  for (HWND p = w; p; p = p->parent)
    if (p->style & WS_DISABLED) return false;
  return true;
}

// Reads the live g_keys, not the message-time snapshot, so the flags show the state at the moment
// the message is posted.
WPARAM MouseKeys() {
  WPARAM k = 0;
  if (g_keys[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
  if (g_keys[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
  if (g_keys[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
  if (g_keys[VK_SHIFT] & 0x80) k |= MK_SHIFT;
  if (g_keys[VK_CONTROL] & 0x80) k |= MK_CONTROL;
  return k;
}

// Every input message goes through PostInputMessage, so each one gets a key-state snapshot.
void Post(HWND w, UINT msg, WPARAM wp, LPARAM lp) { PostInputMessage(w, msg, wp, lp); }

// The window that takes the mouse at a screen point, and its hit-test code.
HWND MouseTarget(POINT pt, LRESULT& hit) {
  // While capture is held, every mouse event goes to the capture window as client input, even far
  // outside it.
  if (g_capture && IsWindow(g_capture)) {
    hit = HTCLIENT;
    return g_capture;
  }
  HWND w = WindowFromPoint(pt);
  hit = HTNOWHERE;
  if (!w) return nullptr;
  // WM_NCHITTEST is sent synchronously. The handler may destroy the window, which is why the next
  // line checks it again.
  hit = SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(pt.X, pt.Y));
  if (!IsWindow(w)) return nullptr;
  return w;
}

// The hit code goes in the low word and the mouse message in the high word. If nobody handles the
// message (it returns 0) and the window still exists, the arrow is shown. DefInputMessage returns
// 0 for a client area whose class has no cursor.
void SetCursorFor(HWND w, LRESULT hit, UINT mouseMsg) {
  if (!w || !IsWindow(w)) return;
  if (!SendMessage(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(int(hit), int(mouseMsg))) && IsWindow(w))
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

// Coordinates are translated at each level. Example: a top-level window with rect left 100 and
// client left 4 turns screen x 150 into local 50, and its children get 46. Children are tried in
// list order and the first hit wins. A point in the non-client area or in no child returns w
// itself.
HWND HitDeepest(HWND w, POINT pt) {
  // pt is in w's parent client coordinates (screen for top-level windows).
  if (!(w->style & WS_VISIBLE)) return nullptr;
  if (!PtInRect(w->rect, pt)) return nullptr;
  TPoint local = Point(pt.X - w->rect.Left, pt.Y - w->rect.Top);
  if (w->windowRgn && !w->windowRgn->Contains(local.X, local.Y)) return nullptr;
  if (PtInRect(w->client, local)) {
    TPoint inClient = Point(local.X - w->client.Left, local.Y - w->client.Top);
    for (HWND c : w->children)
      if (HWND h = HitDeepest(c, inClient)) return h;
  }
  return w;
}

}  // namespace

// The back end's clock. It stamps button events that arrive without a time.
DWORD InputNow() { return Backend().InputTime(); }

// The toggle bit flips only when the key goes from up to down, so auto-repeat does not toggle.
// Example: Caps Lock pressed gives 0x81, released gives 0x01, pressed again gives 0x80. The async
// flag is set on every press, repeats included.
void SetKeyDown(int vk, bool down) {
  uint8_t& k = g_keys[size_t(vk & 0xFF)];
  if (down) {
    if (!(k & 0x80)) k ^= 1;
    k |= 0x80;
    g_asyncSeen[size_t(vk & 0xFF)] = 1;
  } else {
    k &= uint8_t(~0x80);
  }
}

// Uses the same encoding as GetKeyState but reads the live g_keys. Example: a byte of 0x81 gives
// 0x8001.
int16_t LiveKeyState(int vk) {
  uint8_t k = g_keys[size_t(vk & 0xFF)];
  return int16_t(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

void PostInputMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages for a window that is no longer live are dropped before they are numbered, so they use
  // up no snapshot slot. A null window is posted.
  if (w && !IsLiveWindow(w)) return;
  if (++g_keySnapshotNumber == 0) ++g_keySnapshotNumber;
  // The full 256-byte key state is copied at posting time. The message carries only its number in
  // keyState.
  TKeySnapshot& slot = g_keySnapshots[g_keySnapshotNumber % KeySnapshotSlots];
  slot.number = g_keySnapshotNumber;
  slot.keys = g_keys;
  TMsg m;
  m.hwnd = w;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.keyState = g_keySnapshotNumber;
  PostQueuedMessage(m);
}

// Makes GetKeyState and GetKeyboardState report the keys as they were when this message was
// posted. If the entry has been overwritten, g_messageKeys keeps its previous contents.
void TakeInputKeyState(DWORD keyState) {
  const TKeySnapshot& slot = g_keySnapshots[keyState % KeySnapshotSlots];
  // An entry written over by a later message (more than a ring's worth queued) is not this message's.
  if (slot.number == keyState) g_messageKeys = slot.keys;
}

// Moves the text out and clears the slot, so a second take with the same lParam returns an empty
// string.
std::string TakeKeyText(LPARAM keyData) {
  size_t slot = size_t((keyData >> 16) & 0xFF);
  std::string t = std::move(g_keyTexts[slot]);
  g_keyTexts[slot].clear();
  return t;
}

// Clears every global that points at w or at one of its descendants. Focus and hover are dropped
// without WM_KILLFOCUS or WM_MOUSELEAVE. Capture sends WM_CAPTURECHANGED only when the window is
// not being destroyed. g_active is cleared only when it is w itself.
void ForgetWindowInput(HWND w) {
  auto inside = [w](HWND x) { return x && (x == w || IsChild(w, x)); };
  if (inside(g_capture)) {
    HWND old = g_capture;
    g_capture = nullptr;
    if (IsWindow(old) && !old->destroying) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  }
  if (inside(g_focus)) g_focus = nullptr;
  if (inside(g_hover)) g_hover = nullptr;
  if (g_active == w) g_active = nullptr;
  if (g_lastClick.wnd && inside(g_lastClick.wnd)) g_lastClick.valid = false;
}

// ---------------------------------------------------------------------------------------------
// Back-end input
// ---------------------------------------------------------------------------------------------

void InputMouseMove(int x, int y, DWORD time) {
  (void)time;
  g_cursor = Point(x, y);
  LRESULT hit;
  HWND w = MouseTarget(g_cursor, hit);
  // The old hover window gets WM_MOUSELEAVE and the new one is not told anything. A null target
  // also counts as a change, so moving off every window still posts the leave.
  if (g_hover != w) {
    if (g_hover && IsWindow(g_hover)) Post(g_hover, WM_MOUSELEAVE, 0, 0);
    g_hover = w;
  }
  if (!w || hit == HTTRANSPARENT) return;
  // The cursor shape is requested only when nothing holds capture. While capture is held, the
  // shape stays as it is.
  if (!g_capture) SetCursorFor(w, hit, WM_MOUSEMOVE);
  if (!IsWindow(w)) return;
  // A captured window always gets client coordinates, which are negative when the pointer is above
  // or left of it. Non-client messages carry screen coordinates and the hit code in wParam.
  if (hit == HTCLIENT || g_capture == w) {
    POINT p = g_cursor;
    ScreenToClient(w, &p);
    Post(w, WM_MOUSEMOVE, MouseKeys(), MAKELPARAM(p.X, p.Y));
  } else {
    Post(w, WM_NCMOUSEMOVE, WPARAM(hit), MAKELPARAM(x, y));
  }
}

void InputMouseButton(TInputButton button, bool down, int x, int y, DWORD time) {
  // A zero time means the event has no timestamp. Taking the back-end clock keeps the double-click
  // time comparison meaningful.
  if (!time) time = InputNow();
  g_cursor = Point(x, y);
  int vk = button == TInputButton::Left ? VK_LBUTTON : button == TInputButton::Right ? VK_RBUTTON : VK_MBUTTON;
  // The swap changes only which button's key state is updated. The message still follows the
  // button. With SM_SWAPBUTTON returning 0 below, no swap happens.
  if (GetSystemMetrics(SM_SWAPBUTTON) && vk != VK_MBUTTON) vk = vk == VK_LBUTTON ? VK_RBUTTON : VK_LBUTTON;
  // Key state is updated before any early return, so a press on nothing or on a disabled window
  // still reads as down.
  SetKeyDown(vk, down);
  LRESULT hit;
  HWND w = MouseTarget(g_cursor, hit);
  if (!w || hit == HTTRANSPARENT || hit == HTNOWHERE || hit == HTERROR) return;
  // A press on a disabled window beeps and a release is dropped silently.
  if (!Accepts(w)) {
    if (down) Backend().Beep(0);
    return;
  }
  UINT base = button == TInputButton::Left ? WM_LBUTTONDOWN : button == TInputButton::Right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  // The up message is base + 1 and the double click, set below, is base + 2.
  UINT msg = down ? base : base + 1;
  // Decided before activation, from the hit test and the capture as they were when the press
  // arrived.
  bool client = hit == HTCLIENT || g_capture == w;
  if (down) {
    // Activation of the top-level window on a click.
    HWND top = TopOf(w);
    // WM_MOUSEACTIVATE goes to the clicked window with its top-level in wParam. An "eat" answer
    // swallows the press entirely: no message is posted and the click memory is left unchanged.
    if (top != g_active && !(top->exStyle & WS_EX_NOACTIVATE)) {
      LRESULT ma = SendMessage(w, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(int(hit), int(msg)));
      if (!IsWindow(w)) return;
      if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) SetActiveWindow(top);
      if (!IsWindow(w)) return;
      if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
    }
    // A second press close enough in time and place becomes a double click, if the class wants one.
    int cx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, cy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    // Needs the same window and button, at most g_doubleClickTime ms, and at most half the
    // double-click rectangle each way. Example: with cx = 4/2 = 2, a press at (10,10) at t=1000
    // followed by one at (12,9) at t=1400 makes a double click. A second press at (13,10) starts a
    // new pair instead. The DWORD subtraction survives the timer wrapping.
    bool dbl = g_lastClick.valid && g_lastClick.wnd == w && g_lastClick.downMsg == base &&
               DWORD(time - g_lastClick.time) <= g_doubleClickTime && std::abs(x - g_lastClick.pt.X) <= cx &&
               std::abs(y - g_lastClick.pt.Y) <= cy && (w->cls->wc.style & CS_DBLCLKS);
    if (dbl) {
      msg = base + 2;
      // So a triple click gives down, double click, down.
      g_lastClick.valid = false;
    } else {
      g_lastClick = {w, base, time, g_cursor, true};
    }
  }
  // Client messages get client coordinates. Otherwise the message is shifted into the non-client
  // range, keeping its offset from the mouse-move message, and carries screen coordinates and the
  // hit code.
  if (client) {
    POINT p = g_cursor;
    ScreenToClient(w, &p);
    Post(w, msg, MouseKeys(), MAKELPARAM(p.X, p.Y));
  } else {
    // Non-client messages are numbered like the client ones, WM_NCMOUSEMOVE + 1 ...
    Post(w, msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE, WPARAM(hit), MAKELPARAM(x, y));
  }
}

// The wheel ignores capture and hit testing. The delta goes in the high word of wParam and the key
// flags in the low word. Coordinates stay in screen terms.
void InputMouseWheel(int delta, bool horizontal, int x, int y, DWORD) {
  g_cursor = Point(x, y);
  // The wheel goes to the focus window, as the desktop does it.
  HWND w = g_focus && IsWindow(g_focus) ? g_focus : WindowFromPoint(g_cursor);
  if (!w) return;
  Post(w, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, MAKEWPARAM(int(MouseKeys()), delta), MAKELPARAM(x, y));
}

void InputKey(int vk, bool down, const std::string& text, DWORD) {
  // Read before SetKeyDown, because this value becomes the previous-state bit 30 of lParam.
  bool wasDown = (g_keys[size_t(vk & 0xFF)] & 0x80) != 0;
  SetKeyDown(vk, down);
  // A left or right modifier also updates the generic key, since MouseKeys and the checks below
  // read only the generic one.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) SetKeyDown(VK_SHIFT, down);
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) SetKeyDown(VK_CONTROL, down);
  if (vk == VK_LMENU || vk == VK_RMENU) SetKeyDown(VK_MENU, down);
  HWND target = g_focus && IsWindow(g_focus) ? g_focus : g_active;
  if (!target || !IsWindow(target)) return;
  bool alt = (g_keys[VK_MENU] & 0x80) != 0;
  bool ctrl = (g_keys[VK_CONTROL] & 0x80) != 0;
  // Alt without Ctrl makes a system key. F10 and the Alt key itself are always system keys, for
  // press and release alike.
  bool sys = (alt && !ctrl) || vk == VK_F10 || vk == VK_MENU;
  // The characters the key makes: control characters for Ctrl+letter, Tab, Enter, Esc, Backspace.
  std::string chars = text;
  // Control characters are made up only for presses that came without back-end text. Example:
  // Ctrl+C (vk 'C') gives character 3.
  if (down && chars.empty()) {
    char control = 0;
    if (ctrl && vk >= 'A' && vk <= 'Z') control = char(vk - 'A' + 1);
    else if (vk == VK_BACK) control = '\b';
    else if (vk == VK_TAB) control = '\t';
    else if (vk == VK_RETURN) control = '\r';
    else if (vk == VK_ESCAPE) control = '\x1b';
    if (control) chars = std::string(1, control);
  }
  // The repeat count is 1 in the low word, the text slot sits in bits 16–23, bit 29 is Alt, bit 30
  // is the previous state and bit 31 the transition. Example: an auto-repeated 'A' with text gives
  // 1 | slot<<16 | 1<<30.
  LPARAM data = 1;
  if (alt) data |= LPARAM(1) << 29;
  if (down && wasDown) data |= LPARAM(1) << 30;
  if (!down) data |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
  // Only presses that have characters use a slot. All other messages leave bits 16–23 at zero.
  if (down && !chars.empty()) {
    uint8_t slot = ++g_keyTextSlot;
    g_keyTexts[slot] = chars;
    data |= LPARAM(slot) << 16;
  }
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  Post(target, msg, WPARAM(vk), data);
}

// The text does not touch g_keys. The made-up key message is handed straight to TranslateMessage
// and is never posted itself.
void InputText(const std::string& text) {
  HWND target = g_focus && IsWindow(g_focus) ? g_focus : g_active;
  if (!target || text.empty()) return;
  uint8_t slot = ++g_keyTextSlot;
  g_keyTexts[slot] = text;
  // A key message with no key that TranslateMessage turns into the characters; VK_PROCESSKEY-like.
  MSG m;
  m.hwnd = target;
  m.message = WM_KEYDOWN;
  m.wParam = 0xE5;
  m.lParam = 1 | (LPARAM(slot) << 16);
  TranslateMessage(&m);
}

// Acts on top-level windows only and skips the call when the position is unchanged. The move asks
// for no redraw.
void InputWindowMoved(HWND top, int x, int y) {
  if (!IsWindow(top) || top->parent) return;
  if (top->rect.Left == x && top->rect.Top == y) return;
  SetWindowPos(top, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

// Unlike a move, a resize is allowed to redraw.
void InputWindowResized(HWND top, int width, int height) {
  if (!IsWindow(top) || top->parent) return;
  if (top->rect.Width() == width && top->rect.Height() == height) return;
  SetWindowPos(top, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void InputWindowMinimized(HWND top, bool minimized) {
  if (!IsWindow(top) || top->minimized == minimized) return;
  top->minimized = minimized;
  // The flag is set before WM_SIZE is sent, so the handler sees the new state. A restore carries
  // the client size and a minimize carries 0.
  SendMessage(top, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED, minimized ? 0 : MAKELPARAM(top->client.Width(), top->client.Height()));
}

void InputWindowActivated(HWND top, bool active) {
  if (!IsWindow(top)) return;
  // Acts only when the state differs: deactivation happens only if top is the active window.
  if (active && g_active != top) SetActiveWindow(top);
  if (!active && g_active == top) SetActiveWindow(nullptr);
}

void InputWindowClose(HWND top) {
  if (!IsWindow(top)) return;
  // A close is posted as a system command rather than destroying the window, so the window's own
  // handler decides whether to close.
  Post(top, WM_SYSCOMMAND, SC_CLOSE, 0);
  // A message box that keeps the window from input would hold the close back until it is answered (the
  // desktop does not even deliver it while the box has the input): the close answers the box instead.
  EndMessageBoxFor(top);
}

// ---------------------------------------------------------------------------------------------
// Capture, focus, activation
// ---------------------------------------------------------------------------------------------

HWND SetCapture(HWND w) {
  HWND old = g_capture;
  // An argument that is not a window leaves capture as it is. Capturing the window that already
  // holds capture sends nothing. Otherwise the old holder learns the new one through lParam.
  if (w && !IsWindow(w)) return old;
  g_capture = w;
  if (old && old != w && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(w));
  return old;
}

bool ReleaseCapture() {
  // Always clears capture and returns true, even when nothing held it.
  HWND old = g_capture;
  g_capture = nullptr;
  if (old && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return true;
}

HWND GetCapture() { return IsWindow(g_capture) ? g_capture : nullptr; }

// Returns null, with no messages, for a dead, hidden or disabled target. Focusing the window that
// already has focus sends nothing.
HWND SetFocus(HWND w) {
  HWND old = IsWindow(g_focus) ? g_focus : nullptr;
  if (w && (!IsWindow(w) || !ReallyVisible(w) || !Accepts(w))) return nullptr;
  if (w == old) return old;
  if (w) {
    HWND top = TopOf(w);
    // Activating the top-level may give focus to the top-level itself (see SetActiveWindow). old
    // is then recomputed so the messages below name the window that had focus just before ours. If
    // activation already focused w, the work is done.
    if (top != g_active && !(top->exStyle & WS_EX_NOACTIVATE)) {
      // Activation could move the focus itself; ours wins.
      HWND keep = g_focus;
      SetActiveWindow(top);
      if (!IsWindow(w)) return nullptr;
      old = IsWindow(g_focus) ? g_focus : keep && IsWindow(keep) ? keep : nullptr;
      if (w == g_focus) return old;
    }
  }
  // Set before WM_KILLFOCUS, so the old window's handler sees the new focus through GetFocus.
  g_focus = w;
  if (old) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(w), 0);
  // The focus may have moved again during WM_KILLFOCUS.
  if (w && IsWindow(w) && g_focus == w) SendMessage(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return IsWindow(g_focus) ? g_focus : nullptr; }
HWND GetActiveWindow() { return IsWindow(g_active) ? g_active : nullptr; }

// Child windows are mapped to their top-level. The order of messages is: the old window gets
// NCACTIVATE(0) and then WA_INACTIVE, the new one gets NCACTIVATE(1), then WA_ACTIVE, then focus.
// g_active is set first so every handler sees it.
HWND SetActiveWindow(HWND w) {
  HWND old = IsWindow(g_active) ? g_active : nullptr;
  if (w && !IsWindow(w)) return old;
  if (w) w = TopOf(w);
  if (w == old) return old;
  g_active = w;
  if (old) {
    SendMessage(old, WM_NCACTIVATE, 0, 0);
    if (IsWindow(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(w));
  }
  // Checked again because the old window's handlers may have activated something else.
  if (w && IsWindow(w) && g_active == w) {
    SendMessage(w, WM_NCACTIVATE, 1, 0);
    if (IsWindow(w)) SendMessage(w, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    // Activating a window whose focus lies elsewhere focuses the window itself.
    if (IsWindow(w) && g_active == w && !(g_focus && IsWindow(g_focus) && TopOf(g_focus) == w)) {
      HWND was = g_focus && IsWindow(g_focus) ? g_focus : nullptr;
      g_focus = w;
      if (was) SendMessage(was, WM_KILLFOCUS, reinterpret_cast<WPARAM>(w), 0);
      if (IsWindow(w) && g_focus == w) SendMessage(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(was), 0);
    }
    if (IsWindow(w)) Backend().WindowChanged(w);
  }
  return old;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }
// The comma makes the result true whenever w is a window, whatever SetActiveWindow returns.
bool SetForegroundWindow(HWND w) { return IsWindow(w) && (SetActiveWindow(w), true); }

// Reads the snapshot of the message being handled, not the live keys. Example: a byte of 0x81
// gives 0x8001.
int16_t GetKeyState(int vk) {
  uint8_t k = g_messageKeys[size_t(vk & 0xFF)];
  return int16_t(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

// The high bit is live. The low bit means "pressed since the last call" and is cleared here, so a
// press and release between two calls reads 0x0001.
int16_t GetAsyncKeyState(int vk) {
  size_t i = size_t(vk & 0xFF);
  int16_t r = int16_t(((g_keys[i] & 0x80) ? 0x8000 : 0) | g_asyncSeen[i]);
  g_asyncSeen[i] = 0;
  return r;
}

// Copies all 256 bytes, so the caller's buffer must hold 256.
bool GetKeyboardState(uint8_t* state) {
  if (!state) return false;
  std::copy(g_messageKeys.begin(), g_messageKeys.end(), state);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Coordinates
// ---------------------------------------------------------------------------------------------

bool GetCursorPos(POINT* pt) {
  if (!pt) return false;
  *pt = g_cursor;
  return true;
}

// Moves the pointer without posting any mouse-move message.
bool SetCursorPos(int x, int y) {
  g_cursor = Point(x, y);
  Backend().SetPointerPos(x, y);
  return true;
}

// Subtracts the window's screen origin plus its client offset. Example: origin (100,50) and client
// left/top (4,23) turn screen (150,100) into (46,27).
bool ScreenToClient(HWND w, POINT* pt) {
  if (!IsWindow(w) || !pt) return false;
  TPoint o = WindowOriginOnScreen(w);
  pt->X -= o.X + w->client.Left;
  pt->Y -= o.Y + w->client.Top;
  return true;
}

bool ClientToScreen(HWND w, POINT* pt) {
  if (!IsWindow(w) || !pt) return false;
  TPoint o = WindowOriginOnScreen(w);
  pt->X += o.X + w->client.Left;
  pt->Y += o.Y + w->client.Top;
  return true;
}

// A null window stands for the screen. Every point is shifted by the difference between the two
// client origins on screen. The offset is also returned packed, dx in the low word and dy in the
// high word, each as 16 bits, so -100 becomes 0xFF9C.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  TPoint a, b;
  if (from) {
    if (!IsWindow(from)) return 0;
    ClientToScreen(from, &a);
  }
  if (to) {
    if (!IsWindow(to)) return 0;
    ClientToScreen(to, &b);
  }
  int dx = a.X - b.X, dy = a.Y - b.Y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].X += dx;
    points[i].Y += dy;
  }
  return int(MAKELONG(uint16_t(dx), uint16_t(dy)));
}

// Top-level windows are tried in TopLevels order, skipping minimized ones, and the first answer
// that is not transparent wins. A transparent window passes the point to its later siblings, then
// to its parent, which may be transparent too. A transparent top-level gives the point to the next
// top-level.
HWND WindowFromPoint(POINT pt) {
  for (HWND t : TopLevels()) {
    if (t->minimized) continue;
    HWND h = HitDeepest(t, pt);
    // Transparent windows pass the point to what lies below them in their parent, then further.
    while (h) {
      LRESULT hit = SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(pt.X, pt.Y));
      if (hit != HTTRANSPARENT) return h;
      HWND below = nullptr;
      if (h->parent) {
        auto& sib = h->parent->children;
        auto it = std::find(sib.begin(), sib.end(), h);
        POINT local = pt;
        ScreenToClient(h->parent, &local);
        for (++it; it != sib.end() && !below; ++it) below = HitDeepest(*it, local);
        if (!below) below = h->parent;
        h = below;
      } else {
        break;
      }
    }
  }
  return nullptr;
}

// pt is in parent client coordinates. Only direct children are tried, in list order, by rect, with
// no check of visibility or region. A point in the client area but in no child returns the parent,
// and a point outside the client area returns null.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  if (!IsWindow(parent)) return nullptr;
  if (!PtInRect(Rect(0, 0, parent->client.Width(), parent->client.Height()), pt)) return nullptr;
  for (HWND c : parent->children)
    if (PtInRect(c->rect, pt)) return c;
  return parent;
}

// ---------------------------------------------------------------------------------------------
// Cursors
// ---------------------------------------------------------------------------------------------

struct HCURSOR__ {
  // Nonzero only for cursors made by LoadCursor. DestroyCursor refuses those.
  int standardId = 0;
  int width = 0, height = 0, hotX = 0, hotY = 0;
  std::vector<uint32_t> pixels;
};

namespace {
// The desktop's own cursors live as long as the program (std::map keeps their addresses stable).
std::map<int, HCURSOR__>& StandardCursors() {
  static std::map<int, HCURSOR__> m;
  return m;
}
std::map<std::string, HCURSOR>& CursorResources() {
  static std::map<std::string, HCURSOR> m;
  return m;
}
// Integer ids become "#" plus the number and names are uppercased, so "Hand" and "HAND" share an
// entry, and id 5 becomes "#5".
std::string ResourceKey(const char* name) {
  if (IS_INTRESOURCE(name)) return '#' + std::to_string(reinterpret_cast<uintptr_t>(name));
  std::string s = name;
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

// Registered resources are looked up first, whatever the instance. After that, only a null
// instance with a listed integer id yields a cursor: a standard one, created on first request and
// returned again afterwards. Anything else returns null.
HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
  if (!name) return nullptr;
  auto it = CursorResources().find(ResourceKey(name));
  if (it != CursorResources().end()) return it->second;
  if (!instance && IS_INTRESOURCE(name)) {
    int id = int(reinterpret_cast<uintptr_t>(name));
    static const int known[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643, 32644, 32645, 32646, 32648, 32649, 32650, 32651};
    if (std::find(std::begin(known), std::end(known), id) == std::end(known)) return nullptr;
    HCURSOR__& c = StandardCursors()[id];
    c.standardId = id;
    return &c;
  }
  return nullptr;
}

// Allocated on the heap and copied from the caller's width × height BGRA values. DestroyCursor
// frees it.
HCURSOR CreateCursorFromPixels(int width, int height, const uint32_t* bgra, int hotX, int hotY) {
  if (width <= 0 || height <= 0 || !bgra) return nullptr;
  auto* c = new HCURSOR__;
  c->width = width;
  c->height = height;
  c->hotX = hotX;
  c->hotY = hotY;
  c->pixels.assign(bgra, bgra + size_t(width) * size_t(height));
  return c;
}

// A later registration under the same name replaces the earlier one. One cursor may be registered
// under several names.
void RegisterCursorResource(const char* name, HCURSOR cursor) {
  if (name) CursorResources()[ResourceKey(name)] = cursor;
}

// Returns false for standard cursors and for any cursor registered as a resource, and leaves them
// alive.
bool DestroyCursor(HCURSOR c) {
  if (!c || c->standardId) return false;
  for (auto& [k, v] : CursorResources())
    if (v == c) return false;  // resources stay loaded
  if (g_cursorShape == c) g_cursorShape = nullptr;
  delete c;
  return true;
}

int CursorStandardId(HCURSOR c) { return c ? c->standardId : 0; }

// The back end is told only when the shape changes. The target is the capture's top-level or the
// top-level under the pointer, and may be null. Finding it sends WM_NCHITTEST.
HCURSOR SetCursor(HCURSOR c) {
  HCURSOR old = g_cursorShape;
  g_cursorShape = c;
  if (old != c) {
    HWND top = nullptr;
    if (g_capture && IsWindow(g_capture)) top = TopOf(g_capture);
    else if (HWND h = WindowFromPoint(g_cursor)) top = TopOf(h);
    Backend().SetCursorShape(top, c);
  }
  return old;
}

HCURSOR GetCursor() { return g_cursorShape; }

// Only keeps a counter starting at 0, so hiding first returns -1. Nothing is shown or hidden here.
int ShowCursor(bool show) {
  static int count = 0;
  return show ? ++count : --count;
}

// ---------------------------------------------------------------------------------------------
// Default input messages
// ---------------------------------------------------------------------------------------------

LRESULT DefInputMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  // Every message in the switch counts as handled. The default case resets the flag.
  handled = true;
  switch (msg) {
    // Tests run in this order: bounds, region, client, scroll bars, caption, frame, border. The
    // caption wins over the frame, so with a 4-pixel frame only rows 0–1 of a captioned window
    // resize from the top. Example: a window 200 wide with a thick frame gives HTTOPRIGHT at local
    // (198,1).
    case WM_NCHITTEST: {
      POINT p = Point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      TPoint o = WindowOriginOnScreen(w);
      TPoint local = Point(p.X - o.X, p.Y - o.Y);
      if (!PtInRect(Rect(0, 0, w->rect.Width(), w->rect.Height()), local)) return HTNOWHERE;
      if (w->windowRgn && !w->windowRgn->Contains(local.X, local.Y)) return HTNOWHERE;
      if (PtInRect(w->client, local)) return HTCLIENT;
      // The vertical scroll bar is the SM_CXVSCROLL-wide (16) strip right of the client area,
      // beside it vertically.
      if ((w->style & WS_VSCROLL) && local.X >= w->client.Right && local.Y >= w->client.Top && local.Y < w->client.Bottom &&
          local.X < w->client.Right + GetSystemMetrics(SM_CXVSCROLL))
        return HTVSCROLL;
      if ((w->style & WS_HSCROLL) && local.Y >= w->client.Bottom && local.X >= w->client.Left && local.X < w->client.Right &&
          local.Y < w->client.Bottom + GetSystemMetrics(SM_CYHSCROLL))
        return HTHSCROLL;
      if ((w->style & WS_CAPTION) == WS_CAPTION && !(w->style & WS_CHILD) && local.Y < w->client.Top &&
          local.Y >= GetSystemMetrics(SM_CYFRAME) / 2)
        return HTCAPTION;
      if (w->style & WS_THICKFRAME) {
        int f = GetSystemMetrics(SM_CXFRAME);
        bool l = local.X < f, r = local.X >= w->rect.Width() - f, t = local.Y < f, b = local.Y >= w->rect.Height() - f;
        if (t && l) return HTTOPLEFT;
        if (t && r) return HTTOPRIGHT;
        if (b && l) return HTBOTTOMLEFT;
        if (b && r) return HTBOTTOMRIGHT;
        if (l) return HTLEFT;
        if (r) return HTRIGHT;
        if (t) return HTTOP;
        if (b) return HTBOTTOM;
      }
      return HTBORDER;
    }
    // The parent gets the same parameters first. A nonzero answer ends the search. The hit code is
    // read as a signed 16-bit value so negative codes keep their sign.
    case WM_SETCURSOR: {
      // The parent may decide first; otherwise the class cursor in the client area.
      if (w->parent && SendMessage(w->parent, WM_SETCURSOR, wParam, lParam)) return 1;
      if (!IsWindow(w)) return 1;
      int hit = int16_t(LOWORD(uintptr_t(lParam)));
      if (hit == HTCLIENT) {
        if (HCURSOR c = w->cls->wc.hCursor) {
          SetCursor(c);
          return 1;
        }
        // Returning 0 lets SetCursorFor fall back to the arrow.
        return 0;
      }
      const char* id = IDC_ARROW;
      if (hit == HTLEFT || hit == HTRIGHT) id = IDC_SIZEWE;
      else if (hit == HTTOP || hit == HTBOTTOM) id = IDC_SIZENS;
      else if (hit == HTTOPLEFT || hit == HTBOTTOMRIGHT) id = IDC_SIZENWSE;
      else if (hit == HTTOPRIGHT || hit == HTBOTTOMLEFT) id = IDC_SIZENESW;
      SetCursor(LoadCursor(nullptr, id));
      return 1;
    }
    case WM_NCLBUTTONDOWN: {
      int hit = int(wParam);
      POINT p = Point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      // A caption press activates the top-level and then sends the move command. Presses on scroll
      // areas go to ScrollBarClick.
      if (hit == HTCAPTION) {
        SetActiveWindow(TopOf(w));
        if (IsWindow(w)) SendMessage(w, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
        return 0;
      }
      if (hit == HTVSCROLL || hit == HTHSCROLL) return ScrollBarClick(w, hit, p);
      return 0;
    }
    case WM_NCLBUTTONDBLCLK: return 0;
    case WM_NCMOUSEMOVE: return 0;
    default: handled = false; return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Message boxes, sounds, documents
// ---------------------------------------------------------------------------------------------

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  // A null text becomes empty and a null caption becomes "Error".
  return ShowMessageBox(owner, text ? text : "", caption ? caption : "Error", type);
}

bool MessageBeep(UINT type) {
  Backend().Beep(type);
  return true;
}

// The verb is compared case-insensitively, and empty means "open". lpParameters, lpDirectory and
// nShow are not read here, and hProcess is always left null.
bool ShellExecuteEx(SHELLEXECUTEINFO* info) {
  if (!info || !info->lpFile || !*info->lpFile) return false;
  std::string verb = info->lpVerb ? info->lpVerb : "";
  for (char& c : verb) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (!verb.empty() && verb != "open") {
    info->hInstApp = reinterpret_cast<HINSTANCE>(uintptr_t(31));  // no association for the verb
    return false;
  }
  bool ok = OpenWithDefaultProgram(info->lpFile);
  info->hInstApp = reinterpret_cast<HINSTANCE>(uintptr_t(ok ? 42 : 31));
  info->hProcess = nullptr;
  return ok;
}

bool ShellExecuteExA(SHELLEXECUTEINFO* info) { return ShellExecuteEx(info); }

HINSTANCE ShellExecute(HWND wnd, const char* verb, const char* file, const char* parameters, const char* directory,
                       int showCmd) {
  SHELLEXECUTEINFO i;
  i.hwnd = wnd;
  i.lpVerb = verb;
  i.lpFile = file;
  i.lpParameters = parameters;
  i.lpDirectory = directory;
  i.nShow = showCmd;
  ShellExecuteEx(&i);
  // Returns the hInstApp that ShellExecuteEx reports.
  return i.hInstApp ? i.hInstApp : reinterpret_cast<HINSTANCE>(uintptr_t(2));
}

// ---------------------------------------------------------------------------------------------
// Metrics
// ---------------------------------------------------------------------------------------------

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXMAXIMIZED: return Backend().ScreenRect().Width();
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
    case SM_CYMAXIMIZED: return Backend().ScreenRect().Height();
    case SM_CYFULLSCREEN: return Backend().WorkArea().Height() - 19;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CYSMCAPTION: return 15;
    case SM_CYMENU: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_SWAPBUTTON: return 0;
    case SM_MOUSEWHEELPRESENT: return 1;
    case SM_CMONITORS: return 1;
    case SM_REMOTESESSION: return ScreenIsRemote() ? 1 : 0;
    default: return 0;
  }
}

UINT GetDoubleClickTime() { return g_doubleClickTime; }
// Zero is taken as "reset" and restores 500.
bool SetDoubleClickTime(UINT ms) {
  g_doubleClickTime = ms ? ms : 500;
  return true;
}

// Writes through value by the action's type without using the size arguments. A null pointer or an
// unknown action returns false.
bool SystemParametersInfo(UINT action, UINT, void* value, UINT) {
  if (!value) return false;
  switch (action) {
    case SPI_GETWORKAREA: *static_cast<TRect*>(value) = Backend().WorkArea(); return true;
    case SPI_GETWHEELSCROLLLINES:
    case SPI_GETWHEELSCROLLCHARS: *static_cast<UINT*>(value) = 3; return true;
    case SPI_GETFONTSMOOTHING:
    case SPI_GETDRAGFULLWINDOWS: *static_cast<UINT*>(value) = 1; return true;
    case SPI_GETKEYBOARDDELAY: *static_cast<UINT*>(value) = 1; return true;
    case SPI_GETKEYBOARDSPEED: *static_cast<UINT*>(value) = 31; return true;
    default: return false;
  }
}

}  // namespace zv
