// TWinControl and TCustomControl: windows made on demand, children, alignment, focus, keys and
// painting of windowless children into the parent's window.
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/gdi_text.h"
#include "platform/hint_window.h"
#include "platform/sysutils.h"

namespace zv {

namespace detail {
// Hooks into the shared mouse tracking. RemoveControl drops a child that is leaving,
// WM_CAPTURECHANGED drops a windowless capture holder, and ControlWndProc refreshes the mouse
// control after outer mouse messages.
void ForgetMouseControl(TControl* Control);
void ForgetCaptureControlOf(TWinControl* Parent);
void UpdateMouseControl();
}  // namespace detail

namespace {

// Maps each bound window to its control. An entry is added on the window's first message and
// removed on WM_NCDESTROY, in DestroyWnd, in the destructor before DestroyWindow, or when
// CreateWindowEx fails. A lookup miss means no control owns the window.
std::unordered_map<HWND, TWinControl*> gControlOfWindow;
TWinControl* gCreationControl = nullptr;  // the control whose CreateWindowEx is running
// Nesting depth of MainWndProc calls across all controls. Device contexts are freed, and the mouse
// control updated, only when the outermost message finishes and the depth is back to zero.
int gWndProcDepth = 0;
// Set while a control without a window works out its frame from CreateParams: the parameters are
// only looked at, so no parent window is made for them.
bool gMeasuringFrame = false;
// Window classes registered so far by name, with the class style they were registered with.
std::map<std::string, UINT> gRegisteredClasses;

// WM_MOUSELEAVE lies outside the WM_MOUSEFIRST..WM_MOUSELAST range, so it is tested on its own;
// wheel messages fall inside the range.
bool IsMouseMessage(UINT Msg) {
  return (Msg >= WM_MOUSEFIRST && Msg <= WM_MOUSELAST) || Msg == WM_MOUSELEAVE;
}

// Only these six messages get the CN_ pre-pass in ControlWndProc.
bool IsKeyMessage(UINT Msg) {
  return Msg == WM_KEYDOWN || Msg == WM_SYSKEYDOWN || Msg == WM_KEYUP || Msg == WM_SYSKEYUP ||
         Msg == WM_CHAR || Msg == WM_SYSCHAR;
}

// The single-byte code page of a font character set: Greek and Russian have theirs, the default set
// is the user's language's, every other the western page.
uint32_t CodePageOfFontCharset(uint8_t Charset) {
  // Example: DEFAULT_CHARSET for a user whose language is Greek becomes GREEK_CHARSET and then
  // 1253. For a language other than the two tested, it becomes ANSI_CHARSET and 1252.
  if (Charset == DEFAULT_CHARSET) {
    const uint16_t Lang = PRIMARYLANGID(GetUserDefaultLangID());
    Charset = Lang == LANG_GREEK ? GREEK_CHARSET : Lang == 0x19 ? RUSSIAN_CHARSET : ANSI_CHARSET;
  }
  return Charset == GREEK_CHARSET ? 1253 : Charset == RUSSIAN_CHARSET ? 1251 : 1252;
}

// Decodes only the leading code point of a UTF-8 string, using the length marker of its lead byte;
// an empty string gives 0.
uint32_t FirstCodePoint(const std::string& Utf8) {
  if (Utf8.empty()) return 0;
  const uint8_t B = uint8_t(Utf8[0]);
  if (B < 0x80) return B;
  // A lead byte of 0xF0 or more means four bytes, 0xE0 or more three, and 0xC0 or more two. A
  // stray continuation byte (0x80 to 0xBF) counts as length 1 and yields U+FFFD, as does a string
  // cut short.
  const int Len = B >= 0xF0 ? 4 : B >= 0xE0 ? 3 : B >= 0xC0 ? 2 : 1;
  if (Len == 1 || Utf8.size() < size_t(Len)) return 0xFFFD;
  // Keeps the payload bits of the lead byte: for Len 2 the mask is 0xFF >> 3 = 0x1F, for Len 3 it
  // is 0x0F, and for Len 4 it is 0x07.
  uint32_t Cp = B & (0xFF >> (Len + 1));
  // Each continuation byte adds six bits; its marker bits are not checked. Example: C3 A9 gives
  // (0x03 << 6) | 0x29 = 0xE9.
  for (int k = 1; k < Len; ++k) Cp = (Cp << 6) | (uint8_t(Utf8[size_t(k)]) & 0x3F);
  return Cp;
}

// The code points of the bytes 0x80 to 0xFF of a code page (0 where the page has no character).
const std::array<uint32_t, 128>& UpperHalf(uint32_t CodePage) {
  // Each table is built once per code page and cached for the whole process. std::map keeps
  // references to its elements valid across later inserts, so a returned reference stays usable.
  static std::map<uint32_t, std::array<uint32_t, 128>> Pages;
  auto It = Pages.find(CodePage);
  if (It != Pages.end()) return It->second;
  std::array<uint32_t, 128> Half{};
  for (int b = 0x80; b <= 0xFF; ++b) {
    // Each byte is converted on its own through CodePageToUtf8. A result that decodes to U+FFFD,
    // or an empty result, leaves 0, meaning the page has no character there.
    const uint32_t Cp = FirstCodePoint(CodePageToUtf8(CodePage, std::string(1, char(b))));
    Half[size_t(b - 0x80)] = Cp == 0xFFFD ? 0 : Cp;
  }
  return Pages.emplace(CodePage, Half).first->second;
}

// A typed character as the single byte of the code page; '?' for one the page does not have.
char CharOfCodePage(uint32_t CodePoint, uint32_t CodePage) {
  // ASCII maps to itself on every page. Above that, a linear search of the 128 entries finds the
  // byte; if a code point appears twice, the lower byte wins.
  if (CodePoint < 0x80) return char(CodePoint);
  const auto& Half = UpperHalf(CodePage);
  for (size_t i = 0; i < Half.size(); ++i)
    if (Half[i] == CodePoint) return char(0x80 + i);
  return '?';
}

// Inverse of CharOfCodePage. A byte below 0x80 is its own code point, and a byte the page leaves
// undefined (table entry 0) comes back as '?'.
uint32_t CodePointOfChar(char C, uint32_t CodePage) {
  const uint8_t B = uint8_t(C);
  if (B < 0x80) return B;
  const uint32_t Cp = UpperHalf(CodePage)[size_t(B - 0x80)];
  return Cp != 0 ? Cp : '?';
}

}  // namespace

// The window procedure of every control's window: finds the control and hands the message over.
LRESULT ControlWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto It = gControlOfWindow.find(Wnd);
  TWinControl* Control = It != gControlOfWindow.end() ? It->second : nullptr;
  // An unknown window that arrives while a creation is pending is the one CreateWindowHandle is
  // making. Its first message binds it to gCreationControl and sets FHandle before CreateWindowEx
  // returns. The pending slot is then cleared, so later unknown windows are not claimed.
  if (!Control && gCreationControl) {
    Control = gCreationControl;
    gCreationControl = nullptr;
    Control->FHandle = Wnd;
    gControlOfWindow[Wnd] = Control;
  }
  // Windows with no control, including those whose messages arrive after their control was
  // unbound, get the default procedure.
  if (!Control) return DefWindowProc(Wnd, Msg, WParam, LParam);
  HintCheckMessage(Msg);  // a click or a key takes a hint away

  TMessage Message;
  Message.Msg = Msg;
  Message.WParam = WParam;
  Message.LParam = LParam;
  // Keys reach the focused control first as CN_ messages, where dialog keys (Tab ...) are taken.
  if (IsKeyMessage(Msg)) {
    // The CN_ copy goes to the same control. A nonzero Result means the control took the key, and
    // the plain message is then not delivered at all.
    TMessage Notify = Message;
    Notify.Msg = CN_BASE + Msg;
    Control->MainWndProc(Notify);
    if (Notify.Result != 0) return 0;
    // The CN_ handler may have destroyed the window or unbound its control, so the map is read
    // again and the message is dropped if the window is gone.
    It = gControlOfWindow.find(Wnd);
    if (It == gControlOfWindow.end()) return 0;
    Control = It->second;
  }
  Control->MainWndProc(Message);
  // WM_NCDESTROY is the last message a window gets. Unbinding after delivery lets the control
  // still handle it, and leaves FHandle null so that Handle() makes a new window.
  if (Msg == WM_NCDESTROY) {
    It = gControlOfWindow.find(Wnd);
    if (It != gControlOfWindow.end()) {
      It->second->FHandle = nullptr;
      gControlOfWindow.erase(It);
    }
  }
  // Only a mouse message at the outermost level refreshes the mouse control, and only after the
  // control has handled it.
  if (IsMouseMessage(Msg) && gWndProcDepth == 0) detail::UpdateMouseControl();
  return Message.Result;
}

// Returns nullptr for a window no control owns, including one whose control is inside
// CreateWindowEx and has not yet received its first message.
TWinControl* FindControl(HWND Handle) {
  auto It = gControlOfWindow.find(Handle);
  return It != gControlOfWindow.end() ? It->second : nullptr;
}

TWinControl* TWinControl::FromHandle(HWND Wnd) { return FindControl(Wnd); }

// Registers a class with the given procedure and style, and a cursor loaded from the system set.
// The name is handed back for use with CreateWindowEx.
const char* RegisterWindowClass(const char* Name, WNDPROC Proc, UINT Style, const char* Cursor) {
  WNDCLASS Class;
  Class.style = Style;
  Class.lpfnWndProc = Proc;
  Class.hCursor = LoadCursor(nullptr, Cursor);
  Class.lpszClassName = Name;
  RegisterClass(&Class);
  return Name;
}

// ---------------------------------------------------------------------------------------------
// Construction and the window
// ---------------------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {
  // The brush starts with the control's color. WM_ERASEBKGND and CM_COLORCHANGED set it again from
  // Color() before it is used.
  FBrush = std::make_unique<TBrush>();
  FBrush->SetColor(FColor);
}

TWinControl::~TWinControl() {
  // Set first so that AlignControl and RemoveControl skip realigning while the children are torn
  // down.
  FDestroying = true;
  if (TCustomForm* Form = GetParentForm(this)) Form->DefocusControl(this, true);
  if (FHandle) {
    // The window's last messages must not reach a half-destroyed object.
    gControlOfWindow.erase(FHandle);
    HWND Wnd = FHandle;
    FHandle = nullptr;
    DestroyWindow(Wnd);
  }
  // Leave the parent while this is still a TWinControl (~TControl could only see a TControl).
  if (FParent) FParent->RemoveControl(this);
  // Window children are removed and deleted before windowless ones, each time taking the last of
  // its list. RemoveControl nulls each child's parent first, so the child's own destructor does
  // not try to leave this control again.
  while (!FControls.empty() || !FWinControls.empty()) {
    TControl* Child = !FWinControls.empty() ? static_cast<TControl*>(FWinControls.back()) : FControls.back();
    RemoveControl(Child);
    delete Child;
  }
}

// Windows are made on demand. Any read of Handle() creates this window, together with the parent's
// window and this control's children's windows.
HWND TWinControl::Handle() {
  if (!FHandle) CreateHandle();
  return FHandle;
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  if (FParent) FParent->HandleNeeded();  // also makes the children's windows, this one's among them
  if (FHandle) return;
  CreateWnd();
}

// Builds the window's styles, position and class from the control's state. ClientRect also calls
// it to measure the frame without making a window.
void TWinControl::CreateParams(TCreateParams& Params) {
  Params = TCreateParams();
  Params.Caption = FText;
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (FControlStyle.Contains(csAcceptsControls)) {
    Params.Style |= WS_CLIPCHILDREN;
    Params.ExStyle |= WS_EX_CONTROLPARENT;
  }
  if (!Enabled()) Params.Style |= WS_DISABLED;
  if (FTabStop) Params.Style |= WS_TABSTOP;
  Params.X = FLeft;
  Params.Y = FTop;
  Params.Width = FWidth;
  Params.Height = FHeight;
  // While the frame is being measured, the parent's current handle is read, possibly null, instead
  // of calling Handle(), which would create the parent's window. A control without a parent uses
  // FParentWindow.
  Params.WndParent = FParent ? (gMeasuringFrame ? FParent->FHandle : FParent->Handle()) : FParentWindow;
  // The class style is part of the class identity in CreateWnd, so changing it in an override
  // leads to a separate registered class.
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  // This procedure is the one DefaultHandler later forwards to. CreateWnd installs ControlWndProc
  // in the registered class in its place.
  Params.WindowClass.lpfnWndProc = DefWindowProc;
  Params.WindowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  Params.WinClassName = ClassName();
}

void TWinControl::CreateWnd() {
  TCreateParams Params;
  CreateParams(Params);
  // A child window needs a parent window. For a control with a parent, CreateParams has already
  // made the parent's window through Handle().
  if ((Params.Style & WS_CHILD) && !Params.WndParent)
    throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  // Only child windows get WS_VISIBLE from Visible(); a window without WS_CHILD keeps whatever
  // CreateParams set.
  if ((Params.Style & WS_CHILD) && Visible()) Params.Style |= WS_VISIBLE;
  // Kept as the procedure DefaultHandler calls through CallWindowProc; a null lpfnWndProc falls
  // back to DefWindowProc.
  FDefWndProc = Params.WindowClass.lpfnWndProc ? Params.WindowClass.lpfnWndProc : DefWindowProc;

  // One registered class per name and class style: a control that changes its class style in
  // CreateParams gets a class of its own.
  std::string ClassName = Params.WinClassName.empty() ? std::string("TWinControl") : Params.WinClassName;
  auto Registered = gRegisteredClasses.find(ClassName);
  if (Registered != gRegisteredClasses.end() && Registered->second != Params.WindowClass.style) {
    char Suffix[16];
    // Example: a name first registered with style 0x3 and now requested with style 0xB becomes
    // Name.B. That name is looked up again and registered if it is new.
    std::snprintf(Suffix, sizeof Suffix, ".%X", Params.WindowClass.style);
    ClassName += Suffix;
    Registered = gRegisteredClasses.find(ClassName);
  }
  if (Registered == gRegisteredClasses.end()) {
    WNDCLASS Class = Params.WindowClass;
    // Every class shares ControlWndProc, so every window's messages pass through the map lookup.
    // The class's own procedure was already kept in FDefWndProc.
    Class.lpfnWndProc = ControlWndProc;
    Class.lpszClassName = ClassName.c_str();
    RegisterClass(&Class);
    // Records the style for the suffix check on later creations.
    gRegisteredClasses[ClassName] = Params.WindowClass.style;
  }
  Params.WinClassName = ClassName;
  CreateWindowHandle(Params);
  // CreateWindowHandle leaves FHandle null on failure. On success, FHandle was set by
  // ControlWndProc during the first message.
  if (!FHandle) throw EOSError("Error creating window of class " + ClassName);

  // Child windows are created once this one exists, from a copy of the list because creating a
  // child may change FWinControls. The bounds are then read back from the real window and the
  // children aligned.
  for (TWinControl* Child : std::vector<TWinControl*>(FWinControls)) Child->CreateHandle();
  UpdateBounds();
  Realign();
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  // Arms the handshake with ControlWndProc: the first message of the new window binds it to this
  // control.
  gCreationControl = this;
  HWND Wnd = CreateWindowEx(Params.ExStyle, Params.WinClassName.c_str(), Params.Caption.c_str(), Params.Style,
                            Params.X, Params.Y, Params.Width, Params.Height, Params.WndParent, nullptr, nullptr,
                            Params.Param);
  // Cleared here only if no message consumed it. A nested creation that already reset the slot is
  // left alone.
  if (gCreationControl == this) gCreationControl = nullptr;
  // On failure, undoes any binding made by messages sent before CreateWindowEx gave up.
  if (!Wnd) {
    if (FHandle) gControlOfWindow.erase(FHandle);
    FHandle = nullptr;
  }
}

void TWinControl::DestroyWnd() {
  if (!FHandle) return;
  HWND Wnd = FHandle;
  DestroyWindow(Wnd);
  // This step is needed only when ControlWndProc did not already unbind the window on
  // WM_NCDESTROY. If FHandle changed meanwhile, the new binding is left in place.
  if (FHandle == Wnd) {
    gControlOfWindow.erase(Wnd);
    FHandle = nullptr;
  }
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  // The flag is set only for the span of DestroyWnd.
  FControlState.Include(csDestroyingHandle);
  DestroyWnd();
  FControlState.Exclude(csDestroyingHandle);
}

// Does nothing for a control with no window. Otherwise the new window is made at once, reading
// CreateParams again so that style changes take effect.
void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  DestroyHandle();
  CreateHandle();
}

// Applies only to a control without a parent control. The old window is destroyed, and the next
// Handle() creates one under Value.
void TWinControl::SetParentWindow(HWND Value) {
  if (FParent || FParentWindow == Value) return;
  DestroyHandle();
  FParentWindow = Value;
}

void TWinControl::MainWndProc(TMessage& Message) {
  // A handler assigned to WindowProc takes the message in place of WndProc. Any exception goes to
  // HandleControlException instead of leaving through the window procedure, so the depth always
  // drops again. Device contexts are freed only when the outermost message finishes, so nested
  // handlers keep theirs.
  ++gWndProcDepth;
  try {
    if (WindowProc)
      WindowProc(Message);
    else
      WndProc(Message);
  } catch (...) {
    HandleControlException(this);
  }
  if (--gWndProcDepth == 0) FreeDeviceContexts();
}

void TWinControl::UpdateWindowBounds() {
  // Pushes the stored bounds to the window. SetWindowPos sends WM_WINDOWPOSCHANGED, which reaches
  // UpdateBounds with fields that already match, so it returns early.
  if (FHandle)
    SetWindowPos(FHandle, nullptr, FLeft, FTop, FWidth, FHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  Realign();
}

void TWinControl::UpdateBounds() {
  if (!FHandle) return;
  // Reads the window's real rectangle back into FLeft, FTop, FWidth and FHeight.
  TRect R;
  GetWindowRect(FHandle, &R);
  // GetWindowRect gives screen coordinates; for a child they are moved into the parent's client
  // coordinates. Example: a window at screen (310, 220) whose parent's client area starts at (300,
  // 200) gets Left 10 and Top 20.
  if (GetWindowLong(FHandle, GWL_STYLE) & WS_CHILD) {
    HWND ParentWnd = GetParent(FHandle);
    POINT P = R.TopLeft();
    zv::ScreenToClient(ParentWnd, &P);
    OffsetRect(R, P.X - R.Left, P.Y - R.Top);
  }
  // Nothing changed, so return and avoid realigning again on the echo of a SetWindowPos.
  if (R.Left == FLeft && R.Top == FTop && R.Width() == FWidth && R.Height() == FHeight) return;
  bool Sized = R.Width() != FWidth || R.Height() != FHeight;
  FLeft = R.Left;
  FTop = R.Top;
  FWidth = R.Width();
  FHeight = R.Height();
  UpdateAnchorRules();
  // Children are realigned and Resize is fired only on a size change, and Resize not while
  // loading. RequestAlign runs after either a move or a resize.
  if (Sized) {
    Realign();
    if (!ComponentState().Contains(csLoading)) Resize();
  }
  RequestAlign();
}

TPoint TWinControl::ClientOrigin() {
  // The screen point of this control's client (0, 0). Without a window, TControl's calculation is
  // used.
  if (!FHandle) return TControl::ClientOrigin();
  POINT P(0, 0);
  zv::ClientToScreen(FHandle, &P);
  return P;
}

TRect TWinControl::ClientRect() {
  if (FHandle) {
    TRect R;
    GetClientRect(FHandle, &R);
    return R;
  }
  // No window yet: the frame the window's styles will give.
  TCreateParams Params;
  // gMeasuringFrame stops CreateParams from creating the parent's window. It is reset on both
  // paths, including the throw.
  gMeasuringFrame = true;
  try {
    CreateParams(Params);
  } catch (...) {
    gMeasuringFrame = false;
    throw;
  }
  gMeasuringFrame = false;
  TRect Frame(0, 0, 0, 0);
  // The frame of the styles is found by inflating an empty rectangle. Example: a 100x50 control
  // whose styles add 2 on each side gets a 4x4 frame and a 96x46 client. A control smaller than
  // its frame gets 0.
  AdjustWindowRectEx(&Frame, Params.Style, false, Params.ExStyle);
  return Rect(0, 0, std::max(0, FWidth - Frame.Width()), std::max(0, FHeight - Frame.Height()));
}

void TWinControl::Loaded() {
  // After streaming, each child's anchor rules are taken from its loaded bounds. Any alignment put
  // off during loading (csAlignmentNeeded) is done once here.
  TControl::Loaded();
  for (TControl* Child : std::vector<TControl*>(FControls)) Child->UpdateAnchorRules();
  for (TWinControl* Child : std::vector<TWinControl*>(FWinControls)) Child->UpdateAnchorRules();
  if (FControlState.Contains(csAlignmentNeeded)) Realign();
}

// ---------------------------------------------------------------------------------------------
// Children
// ---------------------------------------------------------------------------------------------

TControl* TWinControl::Controls(int Index) const {
  // Indices below FControls.size() are windowless children and the rest are window children.
  // Example: with 2 windowless and 3 window children, index 3 is FWinControls[1].
  if (Index < 0 || Index >= ControlCount()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  size_t I = static_cast<size_t>(Index);
  if (I < FControls.size()) return FControls[I];
  return FWinControls[I - FControls.size()];
}

bool TWinControl::ContainsControl(TControl* Control) const {
  while (Control && Control != this) Control = Control->Parent();
  return Control != nullptr;
}

void TWinControl::InsertControl(TControl* AControl) {
  // A window child is added to FWinControls and to the end of FTabList; a windowless child is
  // added only to FControls.
  AControl->FParent = this;
  if (auto* Win = dynamic_cast<TWinControl*>(AControl)) {
    FWinControls.push_back(Win);
    FTabList.push_back(Win);
  } else {
    FControls.push_back(AControl);
  }
  // A child that follows the parent's color, font or hint setting is brought in line right away.
  if (AControl->FParentColor) AControl->Perform(CM_PARENTCOLORCHANGED, 0, 0);
  if (AControl->FParentFont) AControl->Perform(CM_PARENTFONTCHANGED, 0, 0);
  if (AControl->FParentShowHint) AControl->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
  if (auto* Win = dynamic_cast<TWinControl*>(AControl)) {
    if (Win->FParentCtl3D) Win->Perform(CM_PARENTCTL3DCHANGED, 0, 0);
    // A window child gets its window now only if this control already has one; otherwise CreateWnd
    // makes it later.
    if (FHandle) Win->CreateHandle();
  }
  AControl->UpdateAnchorRules();
  AControl->Invalidate();
  // WParam carries the child, and LParam is 1 for an insert and 0 for a removal. RemoveControl
  // sends its notice before anything is undone.
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
  // Only an aligned child triggers alignment, and that child wins any position tie.
  if (AControl->Align() != alNone) AlignControl(AControl);
}

void TWinControl::RemoveControl(TControl* AControl) {
  // Ignored for a control that is not a child of this one.
  if (AControl->FParent != this) return;
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
  // Focus leaves the child and its window is destroyed before it leaves the lists.
  if (auto* Win = dynamic_cast<TWinControl*>(AControl)) {
    if (TCustomForm* Form = GetParentForm(this)) Form->DefocusControl(Win, true);
    Win->DestroyHandle();
    FWinControls.erase(std::remove(FWinControls.begin(), FWinControls.end(), Win), FWinControls.end());
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), Win), FTabList.end());
  } else {
    AControl->InvalidateControl(AControl->Visible(), false);
    FControls.erase(std::remove(FControls.begin(), FControls.end(), AControl), FControls.end());
  }
  // Capture and mouse tracking are cleared so neither keeps pointing at a control that may be
  // deleted next, as the destructor does.
  if (TControl::CaptureControl() == AControl) TControl::SetCaptureControl(nullptr);
  detail::ForgetMouseControl(AControl);
  AControl->FParent = nullptr;
  // Skipped during this control's own destruction, while FDestroying is set.
  if (AControl->Align() != alNone && !FDestroying) Realign();
}

void TWinControl::SetChildZOrder(TControl* Control, bool TopMost) {
  // The end of each list is the top. ControlAtPos searches from the back, and PaintControls paints
  // from the front, so later children cover earlier ones.
  if (Control->Parent() != this) return;
  if (auto* Win = dynamic_cast<TWinControl*>(Control)) {
    FWinControls.erase(std::remove(FWinControls.begin(), FWinControls.end(), Win), FWinControls.end());
    if (TopMost)
      FWinControls.push_back(Win);
    else
      FWinControls.insert(FWinControls.begin(), Win);
    // The window is moved to HWND_TOP or HWND_BOTTOM among its siblings to match the list, while a
    // windowless child is only repainted.
    if (Win->FHandle)
      SetWindowPos(Win->FHandle, TopMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    FControls.erase(std::remove(FControls.begin(), FControls.end(), Control), FControls.end());
    if (TopMost)
      FControls.push_back(Control);
    else
      FControls.insert(FControls.begin(), Control);
    Control->InvalidateControl(Control->Visible(), true);
  }
}

TControl* TWinControl::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls) {
  // Pos is in this control's client coordinates. Window children are tested before windowless
  // ones, each list from the top down. A hit also needs CM_HITTEST to return nonzero for the point
  // in the child's own coordinates. Example: Pos (50, 30) on a child at (40, 20) asks about (10,
  // 10).
  auto Hit = [&](TControl* C) {
    if (!C->Visible() || !(C->Enabled() || AllowDisabled)) return false;
    if (!PtInRect(C->BoundsRect(), Pos)) return false;
    TPoint P(Pos.X - C->Left(), Pos.Y - C->Top());
    return C->Perform(CM_HITTEST, 0, MAKELPARAM(P.X, P.Y)) != 0;
  };
  if (AllowWinControls)
    for (auto It = FWinControls.rbegin(); It != FWinControls.rend(); ++It)
      if (Hit(*It)) return *It;
  for (auto It = FControls.rbegin(); It != FControls.rend(); ++It)
    if (Hit(*It)) return *It;
  return nullptr;
}

void TWinControl::Broadcast(TMessage& Message) {
  // Passes the message to each child in Controls order, windowless children first. It stops at the
  // first nonzero Result, which stays in Message.
  for (int I = 0; I < ControlCount(); ++I) {
    Controls(I)->WindowProc(Message);
    if (Message.Result != 0) return;
  }
}

void TWinControl::NotifyControls(UINT Msg) {
  // Sends a message with no parameters to the children through Broadcast; a child that sets Result
  // stops it.
  TMessage Message;
  Message.Msg = Msg;
  Broadcast(Message);
}

// ---------------------------------------------------------------------------------------------
// Alignment and anchors
// ---------------------------------------------------------------------------------------------

void TWinControl::EnableAlign() {
  // Extra calls at level zero do nothing. When the level returns to zero, any alignment put off
  // meanwhile runs.
  if (FAlignLevel > 0 && --FAlignLevel == 0 && FControlState.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl* AControl) {
  // While alignment is blocked (disabled, already running, destroying or loading), the request is
  // only remembered in csAlignmentNeeded for EnableAlign, Loaded or a later call.
  if (FAlignLevel > 0 || FAligning || FDestroying || ComponentState().Contains(csLoading) ||
      ComponentState().Contains(csDestroying)) {
    FControlState.Include(csAlignmentNeeded);
    return;
  }
  FControlState.Exclude(csAlignmentNeeded);
  // FAligning guards against re-entry from the SetBounds calls inside AlignControls, and it is
  // reset even if they throw.
  FAligning = true;
  try {
    TRect R = ClientRect();
    AlignControls(AControl, R);
  } catch (...) {
    FAligning = false;
    throw;
  }
  FAligning = false;
}

void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  // Rect shrinks as each side is filled.
  AdjustClientRect(Rect);
  std::vector<TControl*> All;
  for (int I = 0; I < ControlCount(); ++I) All.push_back(Controls(I));

  // Sides are placed in a fixed order: top, bottom, left, right, then client controls take what is
  // left. Top and bottom controls therefore span the full width, while left and right controls get
  // only the height between them.
  for (TAlign A : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> List;
    for (TControl* C : All)
      if (C->Align() == A && C->Visible()) List.push_back(C);
    // Controls of one side keep the order of their positions; the one being placed wins a tie.
    auto Key = [A](TControl* C) {
      switch (A) {
        case alTop: return C->Top();
        // The keys for bottom and right are the negated far edges, so the control nearest that
        // edge sorts first and sits outermost. Example: bottom controls ending at 200 and 180 give
        // -200 and -180, so the first goes at the bottom edge.
        case alBottom: return -(C->Top() + C->Height());
        case alLeft: return C->Left();
        case alRight: return -(C->Left() + C->Width());
        default: return 0;
      }
    };
    std::stable_sort(List.begin(), List.end(), [&](TControl* X, TControl* Y) {
      int KX = Key(X), KY = Key(Y);
      if (KX != KY) return KX < KY;
      // On a tie, AControl sorts first and takes the outer place; other ties keep their list order
      // through stable_sort.
      return X == AControl && Y != AControl;
    });
    for (TControl* C : List) {
      // Width and height are read before SetBounds, so a control keeps its own height (top or
      // bottom) or width (left or right). The rectangle is then reduced by the size the control
      // actually took.
      int W = C->Width(), H = C->Height();
      switch (A) {
        case alTop:
          C->SetBounds(Rect.Left, Rect.Top, Rect.Width(), H);
          Rect.Top += C->Height();
          break;
        case alBottom:
          C->SetBounds(Rect.Left, Rect.Bottom - H, Rect.Width(), H);
          Rect.Bottom -= C->Height();
          break;
        case alLeft:
          C->SetBounds(Rect.Left, Rect.Top, W, Rect.Height());
          Rect.Left += C->Width();
          break;
        case alRight:
          C->SetBounds(Rect.Right - W, Rect.Top, W, Rect.Height());
          Rect.Right -= C->Width();
          break;
        case alClient:
          // Every client control gets the same remaining rectangle, so several of them overlap.
          C->SetBounds(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
          break;
        default:
          break;
      }
    }
  }

  // Anchored controls keep their distances to the edges they are anchored to.
  TRect Client = ClientRect();
  for (TControl* C : All) {
    if (C->Align() != alNone) continue;
    TSize Old = C->FAnchorParentSize;
    // A control never measured (parent size 0x0) has its rules taken now instead of being moved.
    if (Old.cx == 0 && Old.cy == 0) {
      C->UpdateAnchorRules();
      continue;
    }
    // DW and DH are how much the client area has grown since the rules were last taken.
    int DW = Client.Width() - Old.cx;
    int DH = Client.Height() - Old.cy;
    if (DW == 0 && DH == 0) continue;
    TAnchors K = C->Anchors();
    int L = C->Left(), T = C->Top(), W = C->Width(), H = C->Height();
    // Left and right anchors together stretch the control, right alone moves it, and neither
    // centres it by half the change. Example: for a client 40 wider, akLeft|akRight widens by 40,
    // akRight moves 40, and no horizontal anchor moves 20. Odd changes drop the half pixel toward
    // zero.
    if (K.Contains(akRight)) {
      if (K.Contains(akLeft)) W += DW; else L += DW;
    } else if (!K.Contains(akLeft)) {
      L += DW / 2;
    }
    if (K.Contains(akBottom)) {
      if (K.Contains(akTop)) H += DH; else T += DH;
    } else if (!K.Contains(akTop)) {
      T += DH / 2;
    }
    C->SetBounds(L, T, W, H);
    // The new client size becomes the base for the next change.
    C->FAnchorParentSize = TSize(Client.Width(), Client.Height());
  }
}

// ---------------------------------------------------------------------------------------------
// Visibility, enabled state, text
// ---------------------------------------------------------------------------------------------

void TWinControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  // A re-parented control loses its window, so the next one is made under the new parent; a window
  // held through FParentWindow is kept.
  if (FHandle && !FParentWindow) DestroyHandle();
  TControl::SetParent(AParent);
}

void TWinControl::SetVisible(bool Value) {
  if (Visible() == Value) return;
  if (!Value) {
    // Hiding first moves focus off this control, unless it is the form itself. SW_SHOWNA shows the
    // window without activating it.
    if (TCustomForm* Form = GetParentForm(this); Form && Form != this) Form->DefocusControl(this, false);
  }
  TControl::SetVisible(Value);
  if (FHandle) ShowWindow(FHandle, Value ? SW_SHOWNA : SW_HIDE);
}

void TWinControl::SetEnabled(bool Value) {
  if (Enabled() == Value) return;
  if (!Value) {
    // Disabling first moves focus off this control, as hiding does.
    if (TCustomForm* Form = GetParentForm(this); Form && Form != this) Form->DefocusControl(this, false);
  }
  if (FHandle) EnableWindow(FHandle, Value);
  TControl::SetEnabled(Value);
}

void TWinControl::SetCtl3D(bool Value) {
  // Setting the value detaches it from the parent even when it is unchanged. CM_CTL3DCHANGED makes
  // Dispatch tell the children through CM_PARENTCTL3DCHANGED.
  if (FCtl3D == Value && !FParentCtl3D) return;
  FCtl3D = Value;
  FParentCtl3D = false;
  Perform(CM_CTL3DCHANGED, 0, 0);
}

void TWinControl::SetParentCtl3D(bool Value) {
  if (FParentCtl3D == Value) return;
  FParentCtl3D = Value;
  // Turning it on copies the parent's value at once; turning it off keeps the current value.
  if (Value && FParent) Perform(CM_PARENTCTL3DCHANGED, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Focus and tab order
// ---------------------------------------------------------------------------------------------

bool TWinControl::CanFocus() {
  TCustomForm* Form = GetParentForm(this);
  TWinControl* Control = this;
  // Every control from this one up to, but not including, the parent form must be visible and
  // enabled; the form's own state is not tested. With no form, the walk goes to the top of the
  // chain.
  while (Control && Control != Form) {
    if (!Control->Visible() || !Control->Enabled()) return false;
    Control = Control->Parent();
  }
  return true;
}

// No window means not focused, and no window is created in order to check.
bool TWinControl::Focused() { return FHandle && GetFocus() == FHandle; }

void TWinControl::SetFocus() {
  // With a parent form, the request goes to Form->FocusControl and nothing else is done here. Only
  // a control without a form checks CanFocus and focuses its window, creating it if needed.
  if (TCustomForm* Form = GetParentForm(this)) {
    Form->FocusControl(this);
    return;
  }
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  zv::SetFocus(Handle());
}

void TWinControl::SetTabStop(bool Value) {
  if (FTabStop == Value) return;
  FTabStop = Value;
  // The WS_TABSTOP bit of an existing window is kept in step without recreating the window.
  if (FHandle) {
    LONG_PTR Style = GetWindowLong(FHandle, GWL_STYLE);
    SetWindowLong(FHandle, GWL_STYLE, Value ? (Style | WS_TABSTOP) : (Style & ~LONG_PTR(WS_TABSTOP)));
  }
  Perform(CM_TABSTOPCHANGED, 0, 0);
}

int32_t TWinControl::TabOrder() const {
  // The position in the parent's FTabList, or -1 without a parent.
  if (!FParent) return -1;
  const auto& List = FParent->FTabList;
  auto It = std::find(List.begin(), List.end(), this);
  return It == List.end() ? -1 : static_cast<int32_t>(It - List.begin());
}

void TWinControl::SetTabOrder(int32_t Value) {
  if (!FParent) return;
  auto& List = FParent->FTabList;
  auto It = std::find(List.begin(), List.end(), this);
  if (It == List.end()) return;
  List.erase(It);
  // A negative or too large value puts the control last. Example: with four siblings and Value 10,
  // the control is removed (three left) and inserted at index 3, the end.
  size_t Index = Value < 0 ? List.size() : std::min(static_cast<size_t>(Value), List.size());
  List.insert(List.begin() + static_cast<ptrdiff_t>(Index), this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  // Depth first, in pre-order: each child is followed by its own tab list, so nested containers
  // are tabbed through in place.
  for (TWinControl* Child : FTabList) {
    List.push_back(Child);
    Child->GetTabOrderList(List);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                          bool CheckParent) {
  std::vector<TWinControl*> List;
  GetTabOrderList(List);
  if (List.empty()) return nullptr;
  int N = static_cast<int>(List.size());
  auto It = std::find(List.begin(), List.end(), CurControl);
  // Searches this control's flattened tab list in a circle from CurControl. When CurControl is not
  // in the list, the start sits just before the first entry (forward) or after the last
  // (backward).
  int Start = It == List.end() ? (GoForward ? N - 1 : 0) : static_cast<int>(It - List.begin());
  int I = Start;
  for (int Step = 0; Step < N; ++Step) {
    I = GoForward ? (I + 1) % N : (I + N - 1) % N;
    TWinControl* C = List[static_cast<size_t>(I)];
    // Meeting CurControl again ends the search after one full round, so CurControl itself is never
    // returned.
    if (C == CurControl && It != List.end()) break;
    // CheckParent limits the result to direct children.
    if ((!CheckTabStop || C->TabStop()) && (!CheckParent || C->Parent() == this) && C->CanFocus()) return C;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  // With the tab-stop check, nested controls are allowed. Without it, only direct children are
  // considered.
  if (TWinControl* Next = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop)) Next->SetFocus();
}

void TWinControl::SelectFirst() {
  TCustomForm* Form = GetParentForm(this);
  // The first focusable tab stop is preferred, then any focusable control. A form that is not yet
  // visible only records the control through SetActiveControl; otherwise the control is focused
  // now.
  TWinControl* Control = FindNextControl(nullptr, true, true, false);
  if (!Control) Control = FindNextControl(nullptr, true, false, false);
  if (!Control) return;
  if (Form && !Form->Visible())
    Form->SetActiveControl(Control);
  else
    Control->SetFocus();
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// ---------------------------------------------------------------------------------------------
// Keys and wheel
// ---------------------------------------------------------------------------------------------

bool TWinControl::DoKeyDown(TMessage& Message) {
  TCustomForm* Form = GetParentForm(this);
  // With KeyPreview, the form sees the key first and may consume it. KeyDown may change or zero
  // the key. The changed code is written back into WParam for the default handler, and a zero key
  // means handled, so DefaultHandler is skipped. csNoStdEvents skips the events entirely.
  if (Form && Form != this && Form->KeyPreview() && Form->DoKeyDown(Message)) return true;
  detail::TKeyFields K(Message);
  if (FControlStyle.Contains(csNoStdEvents)) return false;
  uint16_t Key = K.CharCode;
  KeyDown(Key, KeyDataToShiftState(K.KeyData));
  Message.WParam = Key;
  return Key == 0;
}

bool TWinControl::DoKeyUp(TMessage& Message) {
  TCustomForm* Form = GetParentForm(this);
  // Same pattern as DoKeyDown, for key releases.
  if (Form && Form != this && Form->KeyPreview() && Form->DoKeyUp(Message)) return true;
  detail::TKeyFields K(Message);
  if (FControlStyle.Contains(csNoStdEvents)) return false;
  uint16_t Key = K.CharCode;
  KeyUp(Key, KeyDataToShiftState(K.KeyData));
  Message.WParam = Key;
  return Key == 0;
}

bool TWinControl::DoKeyPress(TMessage& Message) {
  TCustomForm* Form = GetParentForm(this);
  if (Form && Form != this && Form->KeyPreview() && Form->DoKeyPress(Message)) return true;
  if (FControlStyle.Contains(csNoStdEvents)) return false;
  // The key handler sees a single-byte character of its font's code page; the message keeps the typed
  // character unless the handler changed it.
  const uint32_t CodePoint = uint32_t(Message.WParam);
  const uint32_t CodePage = CodePageOfFontCharset(Font()->Charset());
  // A character the page lacks reaches the handler as '?'. Example: if the handler sets Ch to 0,
  // WParam becomes CodePointOfChar(0) = 0 and the message counts as handled; if Ch is left
  // unchanged, WParam keeps the original code point.
  const char Typed = CharOfCodePage(CodePoint, CodePage);
  char Ch = Typed;
  KeyPress(Ch);
  if (Ch != Typed) Message.WParam = CodePointOfChar(Ch, CodePage);
  return Ch == 0;
}

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(uint16_t& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

bool TWinControl::HandleSpecialKey(TMessage& Message) {
  detail::TKeyFields K(Message);
  UINT Mask = 0;
  // Only Tab, the arrows, Enter, Escape and Cancel count as dialog keys.
  switch (K.CharCode) {
    case VK_TAB:
      Mask = DLGC_WANTTAB;
      break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      Mask = DLGC_WANTARROWS;
      break;
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_CANCEL:
      Mask = DLGC_WANTALLKEYS;
      break;
    default:
      break;
  }
  if (Mask == 0) return false;
  // The control keeps the key if CM_WANTSPECIALKEY returns nonzero, or if its WM_GETDLGCODE asks
  // for that key group or for all keys. Otherwise the form gets CM_DIALOGKEY, and a nonzero answer
  // consumes the key so ControlWndProc drops the WM_ message.
  if (Perform(CM_WANTSPECIALKEY, K.CharCode, K.KeyData) != 0) return false;
  if ((UINT(Perform(WM_GETDLGCODE, 0, 0)) & (Mask | DLGC_WANTALLKEYS)) != 0) return false;
  TCustomForm* Form = GetParentForm(this);
  return Form && Form->Perform(CM_DIALOGKEY, K.CharCode, K.KeyData) != 0;
}

bool TWinControl::HandleSpecialChar(TMessage& Message) {
  detail::TKeyFields K(Message);
  // Every character is offered to the form as CM_DIALOGCHAR unless the control's WM_GETDLGCODE
  // includes DLGC_WANTCHARS.
  if ((UINT(Perform(WM_GETDLGCODE, 0, 0)) & DLGC_WANTCHARS) != 0) return false;
  TCustomForm* Form = GetParentForm(this);
  return Form && Form->Perform(CM_DIALOGCHAR, K.CharCode, K.KeyData) != 0;
}

bool TWinControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  bool Handled = false;
  // OnMouseWheel runs first. Only if it leaves Handled false does a direction event run: a
  // negative delta goes to the down event, and zero or positive to the up event.
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, Handled);
  if (!Handled) Handled = WheelDelta < 0 ? DoMouseWheelDown(Shift, MousePos) : DoMouseWheelUp(Shift, MousePos);
  return Handled;
}

bool TWinControl::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  bool Handled = false;
  if (OnMouseWheelDown) OnMouseWheelDown(this, Shift, MousePos, Handled);
  return Handled;
}

bool TWinControl::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  bool Handled = false;
  if (OnMouseWheelUp) OnMouseWheelUp(this, Shift, MousePos, Handled);
  return Handled;
}

// ---------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------

void TWinControl::Invalidate() {
  // The background is erased unless the control is csOpaque. A control without a window is not
  // invalidated.
  if (FHandle) InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
}

void TWinControl::Update() {
  // Paints any pending invalid area now, without waiting for the message loop.
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

// The base paints nothing; TCustomControl paints through its canvas here.
void TWinControl::PaintWindow(HDC DC) { (void)DC; }

void TWinControl::PaintControls(HDC DC, TControl* First) {
  // Paints windowless children in list order, starting at First if it is found and otherwise from
  // the start. Each child gets the DC shifted so its top-left is (0, 0) and clipped to its size.
  // Children outside the DC's clip are skipped.
  size_t Start = 0;
  if (First) {
    auto It = std::find(FControls.begin(), FControls.end(), First);
    if (It != FControls.end()) Start = static_cast<size_t>(It - FControls.begin());
  }
  // A copy, so a paint handler that changes FControls does not disturb the loop.
  std::vector<TControl*> List(FControls.begin() + static_cast<ptrdiff_t>(Start), FControls.end());
  for (TControl* C : List) {
    if (!C->Visible()) continue;
    TRect Bounds = C->BoundsRect();
    if (!RectVisible(DC, &Bounds)) continue;
    // csPaintCopy, set by PaintTo, is passed down for this child's paint and removed afterwards,
    // on the throw path too.
    if (FControlState.Contains(csPaintCopy)) C->FControlState.Include(csPaintCopy);
    int Saved = SaveDC(DC);
    OffsetWindowOrgEx(DC, -C->Left(), -C->Top(), nullptr);
    IntersectClipRect(DC, 0, 0, C->Width(), C->Height());
    try {
      C->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
    } catch (...) {
      RestoreDC(DC, Saved);
      C->FControlState.Exclude(csPaintCopy);
      throw;
    }
    RestoreDC(DC, Saved);
    C->FControlState.Exclude(csPaintCopy);
  }
}

void TWinControl::PaintHandler(TMessage& Message) {
  // A WM_PAINT that carries a DC in WParam, as from PaintControls or PaintTo, paints into that DC.
  // Otherwise BeginPaint is used, and double buffering applies only in that case.
  HDC DC = reinterpret_cast<HDC>(Message.WParam);
  PAINTSTRUCT PS;
  bool Began = false;
  if (!DC) {
    DC = BeginPaint(Handle(), &PS);
    Began = true;
  }
  HDC PaintDC = DC;
  HDC MemDC = nullptr;
  HBITMAP MemBitmap = nullptr;
  HGDIOBJ OldBitmap = nullptr;
  TRect Client = ClientRect();
  // Double buffering: the whole picture is made in memory, erase included, then copied in one blit.
  if (Began && FDoubleBuffered && !Client.IsEmpty()) {
    MemDC = CreateCompatibleDC(DC);
    MemBitmap = CreateCompatibleBitmap(DC, Client.Width(), Client.Height());
    OldBitmap = SelectObject(MemDC, MemBitmap);
    TRect Box;
    GetClipBox(DC, &Box);
    // The buffer is clipped to the area being repainted, so erasing and painting skip the rest.
    IntersectClipRect(MemDC, Box.Left, Box.Top, Box.Right, Box.Bottom);
    // WParam equal to LParam is the marker that WM_ERASEBKGND in Dispatch treats as a buffer erase
    // instead of skipping.
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(MemDC), reinterpret_cast<LPARAM>(MemDC));
    PaintDC = MemDC;
  }
  // Copies the buffer to the window, frees the GDI objects and ends painting, on both the normal
  // path and the exception path.
  auto Finish = [&] {
    if (MemDC) {
      BitBlt(DC, 0, 0, Client.Width(), Client.Height(), MemDC, 0, 0, SRCCOPY);
      SelectObject(MemDC, OldBitmap);
      DeleteObject(MemBitmap);
      DeleteDC(MemDC);
    }
    if (Began) EndPaint(FHandle, &PS);
  };
  try {
    if (FControls.empty()) {
      PaintWindow(PaintDC);
    } else {
      // Opaque windowless children are cut out of the clip so the background under them is not
      // painted, and PaintWindow is skipped once the clip is empty. The clip is restored before
      // the children paint themselves.
      int Saved = SaveDC(PaintDC);
      int Clip = SIMPLEREGION;
      for (TControl* C : FControls) {
        if (C->Visible() && C->ControlStyle().Contains(csOpaque)) {
          Clip = ExcludeClipRect(PaintDC, C->Left(), C->Top(), C->Left() + C->Width(), C->Top() + C->Height());
          if (Clip == NULLREGION) break;
        }
      }
      if (Clip != NULLREGION) PaintWindow(PaintDC);
      RestoreDC(PaintDC, Saved);
    }
    PaintControls(PaintDC, nullptr);
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
}

void TWinControl::PaintTo(HDC DC, int32_t X, int32_t Y) {
  // Renders this control into any DC at (X, Y) through erase and paint messages carrying that DC,
  // with csPaintCopy set for the duration. Windowless children come along through PaintHandler's
  // PaintControls. Window children recurse at their own offsets on the shifted origin.
  FControlState.Include(csPaintCopy);
  int Saved = SaveDC(DC);
  OffsetWindowOrgEx(DC, -X, -Y, nullptr);
  IntersectClipRect(DC, 0, 0, FWidth, FHeight);
  try {
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), 0);
    Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
    for (TWinControl* Child : std::vector<TWinControl*>(FWinControls))
      if (Child->Visible()) Child->PaintTo(DC, Child->Left(), Child->Top());
  } catch (...) {
    RestoreDC(DC, Saved);
    FControlState.Exclude(csPaintCopy);
    throw;
  }
  RestoreDC(DC, Saved);
  FControlState.Exclude(csPaintCopy);
}

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

bool TWinControl::IsControlMouseMsg(TMessage& Message) {
  auto& M = MessageAs<TWMMouse>(Message);
  TControl* Control = nullptr;
  // If this window holds the mouse capture, the message goes to the capture control, but only if
  // it is a windowless child of this one. Otherwise it goes to the child under the point, with
  // disabled children excluded.
  if (FHandle && GetCapture() == FHandle) {
    Control = TControl::CaptureControl();
    if (Control == this || (Control && Control->Parent() != this)) Control = nullptr;
  } else {
    Control = ControlAtPos(M.Pos(), false);
  }
  if (!Control) return false;
  // Coordinates are made relative to the child. Example: (50, 30) over a child at (40, 20) arrives
  // as (10, 10). Returning true means a child received the message.
  TPoint P(M.XPos - Control->Left(), M.YPos - Control->Top());
  Message.Result = Control->Perform(Message.Msg, Message.WParam, MAKELPARAM(P.X, P.Y));
  return true;
}

void TWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETFOCUS:
      // The form may refuse this control as its focused control, and the message is then dropped.
      if (TCustomForm* Form = GetParentForm(this); Form && !Form->SetFocusedControl(this)) return;
      break;
    case WM_KILLFOCUS:
      // While csFocusing is set, the loss of focus is not handled here.
      if (FControlState.Contains(csFocusing)) return;
      break;
    case WM_NCHITTEST: {
      TControl::WndProc(Message);
      // A point over a windowless child counts as client area even where TControl's hit test says
      // transparent, so the child still receives the mouse.
      if (Message.Result == HTTRANSPARENT) {
        const auto& H = MessageAs<TWMNCHitTest>(Message);
        if (ControlAtPos(ScreenToClient(Point(H.XPos, H.YPos)), false)) Message.Result = HTCLIENT;
      }
      return;
    }
    case WM_CANCELMODE:
      // Cancel mode also reaches a windowless child that holds the capture through this window.
      if (FHandle && GetCapture() == FHandle) {
        TControl* C = TControl::CaptureControl();
        if (C && C != this && C->Parent() == this) C->Perform(WM_CANCELMODE, 0, 0);
      }
      break;
    default:
      // Wheel messages are left to Dispatch rather than routed to a windowless child by position.
      if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST && Message.Msg != WM_MOUSEWHEEL &&
          Message.Msg != WM_MOUSEHWHEEL) {
        if (IsControlMouseMsg(Message)) {
          // When the child left Result at 0, the default window behaviour for this window runs as
          // well.
          if (Message.Result == 0 && FHandle) DefWindowProc(FHandle, Message.Msg, Message.WParam, Message.LParam);
          return;
        }
      }
      break;
  }
  TControl::WndProc(Message);
}

void TWinControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT:
      PaintHandler(Message);
      return;
    case WM_ERASEBKGND: {
      // With double buffering the real erase is skipped; the buffer is erased instead (LParam = DC).
      if (FDoubleBuffered && Message.WParam != WPARAM(Message.LParam)) {
        // Result 1 reports the erase as done, so the system does not erase either.
        Message.Result = 1;
        return;
      }
      // A plain erase fills the client area with the current Color through the shared brush.
      TRect R = ClientRect();
      FBrush->SetColor(Color());
      FillRect(reinterpret_cast<HDC>(Message.WParam), &R, FBrush->Handle());
      Message.Result = 1;
      return;
    }
    case WM_WINDOWPOSCHANGED:
      // Keeps the stored bounds in line with every move or resize of the window, whatever caused
      // it.
      UpdateBounds();
      DefaultHandler(Message);
      return;
    case WM_CAPTURECHANGED:
      // A windowless child held the mouse through this window; it holds it no longer.
      detail::ForgetCaptureControlOf(this);
      DefaultHandler(Message);
      return;
    case WM_SETCURSOR: {
      const auto& S = MessageAs<TWMSetCursor>(Message);
      // Applies only to this window's client area. ScreenCursor wins; otherwise the cursor of the
      // windowless child under the mouse is used, then this control's own. crDefault all the way
      // down leaves the choice to the default handler.
      if (S.CursorWnd == FHandle && S.HitTest == HTCLIENT) {
        TCursor Cur = ScreenCursor();
        if (Cur == crDefault) {
          POINT P;
          GetCursorPos(&P);
          if (TControl* C = ControlAtPos(ScreenToClient(P), false)) Cur = C->Cursor();
          if (Cur == crDefault) Cur = Cursor();
        }
        if (Cur != crDefault) {
          zv::SetCursor(CursorHandle(Cur));
          Message.Result = 1;
          return;
        }
      }
      DefaultHandler(Message);
      return;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Default handling runs only when DoKeyDown did not consume the key.
      if (!DoKeyDown(Message)) DefaultHandler(Message);
      return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (!DoKeyUp(Message)) DefaultHandler(Message);
      return;
    case WM_CHAR:
      if (!DoKeyPress(Message)) DefaultHandler(Message);
      return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
      // Result 1 tells ControlWndProc the key was taken, so the WM_ message is never sent.
      Message.Result = HandleSpecialKey(Message) ? 1 : 0;
      return;
    case CN_CHAR:
      Message.Result = HandleSpecialChar(Message) ? 1 : 0;
      return;
    case WM_MOUSEWHEEL: {
      // Key flags and delta in WParam, the screen position in LParam.
      WPARAM Keys = LOWORD(Message.WParam);
      // The high word is a signed delta: 0xFF88 read as int16_t is -120, a step down.
      int Delta = static_cast<int16_t>(HIWORD(Message.WParam));
      if (DoMouseWheel(KeysToShiftState(Keys), Delta, Point(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)))) {
        Message.Result = 1;
        return;
      }
      DefaultHandler(Message);
      return;
    }
    case CM_ENTER:
      DoEnter();
      return;
    case CM_EXIT:
      DoExit();
      return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
      // Dialog keys that reach here are offered to the children in turn until one answers nonzero.
      Broadcast(Message);
      return;
    case CM_COLORCHANGED:
      // The brush follows the new color, and children with ParentColor update before TControl's
      // own handling.
      FBrush->SetColor(Color());
      NotifyControls(CM_PARENTCOLORCHANGED);
      TControl::Dispatch(Message);
      return;
    case CM_FONTCHANGED:
      // The font change is handled here first, and the children follow afterwards.
      TControl::Dispatch(Message);
      NotifyControls(CM_PARENTFONTCHANGED);
      return;
    case CM_SHOWHINTCHANGED:
      NotifyControls(CM_PARENTSHOWHINTCHANGED);
      return;
    case CM_CTL3DCHANGED:
      NotifyControls(CM_PARENTCTL3DCHANGED);
      return;
    case CM_PARENTCTL3DCHANGED:
      if (FParentCtl3D && FParent) {
        SetCtl3D(FParent->Ctl3D());
        FParentCtl3D = true;
      }
      return;
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM: {
      // Notifications from a child window go back to its control as CN_ messages.
      HWND Child = nullptr;
      // WM_DRAWITEM and WM_DELETEITEM name the child in their struct, WM_MEASUREITEM only by
      // control ID, and the rest in LParam.
      if (Message.Msg == WM_DRAWITEM)
        Child = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam)->hwndItem;
      else if (Message.Msg == WM_DELETEITEM)
        Child = reinterpret_cast<DELETEITEMSTRUCT*>(Message.LParam)->hwndItem;
      else if (Message.Msg == WM_MEASUREITEM)
        Child = GetDlgItem(FHandle, static_cast<int>(Message.WParam));
      else
        Child = reinterpret_cast<HWND>(Message.LParam);
      // Only a control other than this one gets the CN_ message, and its Result becomes the answer
      // to the parent's message.
      if (TWinControl* C = FindControl(Child); C && C != this) {
        Message.Result = C->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
        return;
      }
      DefaultHandler(Message);
      return;
    }
    default:
      TControl::Dispatch(Message);
      return;
  }
}

void TWinControl::DefaultHandler(TMessage& Message) {
  // Without a window, TControl's default applies.
  if (!FHandle) {
    TControl::DefaultHandler(Message);
    return;
  }
  // WM_SETTEXT updates FText before the text reaches the window.
  if (Message.Msg == WM_SETTEXT) {
    const char* Text = reinterpret_cast<const char*>(Message.LParam);
    FText = Text ? Text : "";
  }
  // Internal messages never reach the window procedure: CN_ is everything from CN_BASE up, and CM_
  // is the 0x400 codes from CM_BASE.
  if (Message.Msg >= CN_BASE || (Message.Msg >= CM_BASE && Message.Msg < CM_BASE + 0x400)) return;
  // Forwards to the class procedure taken from CreateParams, which is DefWindowProc unless an
  // override changed it.
  Message.Result = CallWindowProc(FDefWndProc, FHandle, Message.Msg, Message.WParam, Message.LParam);
}

const TPropList& TWinControl::PublishedProps() const {
  // Built once on the first call. It extends TControl's list with these five properties, each read
  // and written through its getter and setter.
  static const TPropList List = TPublisher<TWinControl>(TControl::PublishedProps())
                                    .Property("Ctl3D", &TWinControl::Ctl3D, &TWinControl::SetCtl3D)
                                    .Property("DoubleBuffered", &TWinControl::DoubleBuffered, &TWinControl::SetDoubleBuffered)
                                    .Property("ParentCtl3D", &TWinControl::ParentCtl3D, &TWinControl::SetParentCtl3D)
                                    .Property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder)
                                    .Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
  return List;
}

// ---------------------------------------------------------------------------------------------
// TCustomControl
// ---------------------------------------------------------------------------------------------

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {
  // The canvas is bound to this control, and the destructor unbinds it.
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
}

TCustomControl::~TCustomControl() { FCanvas->SetControl(nullptr); }

void TCustomControl::PaintWindow(HDC DC) {
  // Paint draws through FCanvas on DC, with the text flags refreshed first.
  PaintOnCanvas(FCanvas.get(), DC, [this] {
    FCanvas->UpdateTextFlags();
    Paint();
  });
}

}  // namespace zv
