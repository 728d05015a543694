/*
 * Shows a delayed hint popup for the control under the pointer. HintMouseControlChanged records
 * that control in g_waitingFor and starts the show timer. When the timer fires, HintProc copies
 * the control's hint text, sizes the popup with HintRectFor, places it near the pointer and starts
 * the hide timer. CancelHint clears both control pointers, stops both timers and hides the popup;
 * clicks, keys, wheel turns, the hide timer, a pointer change and HintForgetControl all lead to
 * it.
 */
#include "platform/hint_window.h"

#include <algorithm>
#include <cstdio>

#include "platform/backend.h"
#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_text.h"

namespace zv {

namespace {

constexpr uintptr_t ShowTimerId = 1;
constexpr uintptr_t HideTimerId = 2;
// The hint's place below the pointer's hot spot: the pointer's height.
constexpr int PointerMargin = 20;

HWND g_hintWnd = nullptr;
HFONT g_hintFont = nullptr;
TControl* g_waitingFor = nullptr;  // the control whose hint shows when the pause ends
// The control whose hint is on screen now, kept so that leaving or forgetting that control hides
// it.
TControl* g_showingFor = nullptr;
// Copy of the hint text, painted by WM_PAINT and returned by HintWindowText.
std::string g_text;

// Made once on first use and shared by measuring and painting, so the measured size matches the
// drawn text.
HFONT HintFont() {
  if (!g_hintFont) {
    LOGFONT F{};
    F.lfHeight = -11;  // 8 points on a 96 dots-per-inch screen
    F.lfWeight = 400;
    std::snprintf(F.lfFaceName, sizeof F.lfFaceName, "%s", "Tahoma");
    g_hintFont = CreateFontIndirect(&F);
  }
  return g_hintFont;
}

LRESULT HintProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCHITTEST: return HTTRANSPARENT;  // the pointer acts on what lies below
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    // Nothing is erased here because WM_PAINT fills the whole client rectangle itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      TRect r;
      GetClientRect(w, &r);
      HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
      FillRect(dc, &r, back);
      DeleteObject(back);
      HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
      FrameRect(dc, &r, frame);
      DeleteObject(frame);
      HGDIOBJ old = SelectObject(dc, HintFont());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
      TRect text = r;
      text.Left += 2;
      text.Top += 1;
      DrawText(dc, g_text, &text, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
      SelectObject(dc, old);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_TIMER:
      if (wParam == ShowTimerId) {
        KillTimer(w, ShowTimerId);
        TControl* c = g_waitingFor;
        g_waitingFor = nullptr;
        // The control may have turned its hint off or emptied it during the pause, and then
        // nothing is shown.
        if (c && c->ShowHint() && !c->Hint().empty()) {
          g_text = c->Hint();
          g_showingFor = c;
          POINT p;
          GetCursorPos(&p);
          const TRect size = HintRectFor(g_text);
          const TRect work = Backend().WorkArea();
          int x = p.X, y = p.Y + PointerMargin;
          // Example: pointer x 1900, work area right edge 1920 and hint width 126 give 2026 >
          // 1920, so x becomes 1794.
          if (x + size.Width() > work.Right) x = work.Right - size.Width();
          // When the popup would pass the bottom edge, it goes just above the pointer instead.
          if (y + size.Height() > work.Bottom) y = p.Y - size.Height() - 2;
          x = std::max<int>(x, work.Left);
          y = std::max<int>(y, work.Top);
          SetWindowPos(w, HWND_TOPMOST, x, y, size.Width(), size.Height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
          InvalidateRect(w, nullptr, true);
          // Once shown, the hint hides itself after HintHidePauseMs through CancelHint.
          SetTimer(w, HideTimerId, HintHidePauseMs, nullptr);
        }
      } else if (wParam == HideTimerId) {
        CancelHint();
      }
      return 0;
    default: return DefWindowProc(w, msg, wParam, lParam);
  }
}

// Returns the live popup or makes a new one; the class is registered only once per process.
HWND EnsureHintWindow() {
  if (g_hintWnd && IsWindow(g_hintWnd)) return g_hintWnd;
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc;
    wc.lpfnWndProc = HintProc;
    wc.lpszClassName = "THintWindow";
    RegisterClass(&wc);
    registered = true;
  }
  g_hintWnd = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, "THintWindow", "", WS_POPUP, 0, 0,
                             0, 0, nullptr, nullptr, nullptr, nullptr);
  // The window goes with the program, before the window layer's own lists do (this guard is made after
  // them, so it is destroyed first).
  struct TGuard {
    ~TGuard() {
      if (g_hintWnd && IsWindow(g_hintWnd)) DestroyWindow(g_hintWnd);
      g_hintWnd = nullptr;
      if (g_hintFont) DeleteObject(g_hintFont);
      g_hintFont = nullptr;
    }
  };
  static TGuard Guard;
  return g_hintWnd;
}

}  // namespace

// Wraps the text at 300 pixels, then adds 6 by 2 pixels for the text's 2-pixel left and 1-pixel
// top inset and the frame; text measuring 120 by 13 gives 126 by 15.
TRect HintRectFor(const std::string& Text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, HintFont());
  TRect r = Rect(0, 0, 300, 0);
  DrawText(dc, Text, &r, DT_CALCRECT | DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return Rect(0, 0, r.Width() + 6, r.Height() + 2);
}

// Cancelling first stops a hint from the old control showing while the pointer is over the new
// one.
void HintMouseControlChanged(TControl* Old, TControl* New) {
  if (Old && (Old == g_showingFor || Old == g_waitingFor)) CancelHint();
  if (!New || !New->ShowHint() || New->Hint().empty()) return;
  HWND w = EnsureHintWindow();
  if (!w) return;
  g_waitingFor = New;
  // Reusing the same timer id restarts the pause each time the pointer reaches a new control.
  SetTimer(w, ShowTimerId, HintPauseMs, nullptr);
}

// The early return keeps ordinary messages cheap when no hint is pending or shown.
void HintCheckMessage(UINT Msg) {
  if (!g_waitingFor && !g_showingFor) return;
  switch (Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_MOUSEWHEEL: CancelHint(); break;
    default: break;
  }
}

// Clears both pointers when they name this control, so the show timer cannot later act on it.
void HintForgetControl(TControl* Control) {
  if (Control && (Control == g_waitingFor || Control == g_showingFor)) CancelHint();
}

// Safe to call at any time; when no popup window exists, it only clears the pointers.
void CancelHint() {
  g_waitingFor = nullptr;
  g_showingFor = nullptr;
  if (g_hintWnd && IsWindow(g_hintWnd)) {
    KillTimer(g_hintWnd, ShowTimerId);
    KillTimer(g_hintWnd, HideTimerId);
    if (IsWindowVisible(g_hintWnd)) ShowWindow(g_hintWnd, SW_HIDE);
  }
}

// Returns null after the window was destroyed, even though g_hintWnd may still hold the old
// handle.
HWND HintWindowHandle() { return g_hintWnd && IsWindow(g_hintWnd) ? g_hintWnd : nullptr; }
bool HintWindowShowing() { return HintWindowHandle() && IsWindowVisible(g_hintWnd); }
const std::string& HintWindowText() { return g_text; }

}  // namespace zv
