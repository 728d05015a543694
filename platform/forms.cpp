// TCustomForm, TScreen and TApplication.
#include "platform/forms.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "platform/backend.h"

namespace zv {

namespace detail {
// Called once per idle pass from TApplication::Idle, before OnIdle runs.
void UpdateMouseControl();
}  // namespace detail

// Both globals are set by gGlobalObjects during this file's dynamic initialization; the helpers
// below fall back to defaults while Screen or Application is null.
TScreen* Screen = nullptr;
TApplication* Application = nullptr;

namespace {

// The screen and application objects live for the whole program, as the class library's do.
struct TGlobalObjects {
  // Screen is created before Application, and this struct has no destructor, so neither object is
  // deleted here.
  TGlobalObjects() {
    Screen = new TScreen(nullptr);
    Application = new TApplication(nullptr);
  }
};
TGlobalObjects gGlobalObjects;

// Window procedure of the hidden window made by TApplication::Handle; it passes every message to
// default handling.
LRESULT ApplicationWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return DefWindowProc(Wnd, Msg, WParam, LParam);
}

}  // namespace

// Must be called from inside a catch handler, because the bare throw below rethrows the exception
// in flight. With Application present, the report goes through Application->HandleException;
// otherwise the message is written to stderr.
void HandleControlException(TObject* Sender) {
  if (Application) {
    Application->HandleException(Sender);
    return;
  }
  try {
    throw;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
  } catch (...) {
    std::fprintf(stderr, "Unknown exception\n");
  }
}

// Without Screen, every cursor index falls back to the system arrow.
HCURSOR CursorHandle(TCursor Cursor) { return Screen ? Screen->Cursors(Cursor) : LoadCursor(nullptr, IDC_ARROW); }

TCursor ScreenCursor() { return Screen ? Screen->Cursor() : crDefault; }

// ---------------------------------------------------------------------------------------------
// TCustomForm
// ---------------------------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  // A form starts hidden at 0,0 with a 320x240 size and registers itself in Screen's form list,
  // which ShowModal walks; the destructor takes it out again.
  FVisible = false;
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  SetBounds(0, 0, 320, 240);
  SetColor(clBtnFace);
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
  if (Screen) Screen->FForms.push_back(this);
}

// BeforeDestruction is guarded by FDestroyed, so OnDestroy fires at most once, even when
// CM_RELEASE or TApplication::DestroyForms already ran it.
TCustomForm::~TCustomForm() {
  BeforeDestruction();
  // The remove-erase pair drops every entry equal to this, so a stale pointer cannot stay in
  // Screen's list.
  if (Screen) Screen->FForms.erase(std::remove(Screen->FForms.begin(), Screen->FForms.end(), this), Screen->FForms.end());
  FCanvas->SetControl(nullptr);
  FActiveControl = nullptr;
  FFocusedControl = nullptr;
}

// Reached from both TApplication::AddForm and TFormLoader::Finish; the FCreated flag makes
// OnCreate fire only once per form.
void TCustomForm::AfterConstruction() {
  if (FCreated) return;
  FCreated = true;
  DoCreate();
}

// Destroying() always runs, but OnDestroy fires only for a form whose OnCreate ran through
// AfterConstruction.
void TCustomForm::BeforeDestruction() {
  if (FDestroyed) return;
  FDestroyed = true;
  Destroying();
  if (FCreated) DoDestroy();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

// A form is a top-level window, so the child, clip-siblings, tab-stop and control-parent bits set
// by the base class are removed, and the stored position goes straight into the creation
// parameters.
void TCustomForm::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.Style &= ~DWORD(WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP);
  Params.ExStyle &= ~DWORD(WS_EX_CONTROLPARENT);
  Params.X = FLeft;
  Params.Y = FTop;
  // Other forms stay above the main one (the desktop's transient windows).
  Params.WndParent = nullptr;
  // The main form is used as owner only when it is a different form that already has a window;
  // otherwise the owner stays null.
  if (Application && Application->MainForm() && Application->MainForm() != this &&
      Application->MainForm()->HandleAllocated())
    Params.WndParent = Application->MainForm()->Handle();
  // The minimize and maximize boxes depend on biSystemMenu; for example, BorderIcons {biMinimize}
  // without biSystemMenu leaves Icons at 0, so no boxes appear.
  DWORD Icons = 0;
  if (FBorderIcons.Contains(biSystemMenu)) {
    Icons |= WS_SYSMENU;
    if (FBorderIcons.Contains(biMinimize)) Icons |= WS_MINIMIZEBOX;
    if (FBorderIcons.Contains(biMaximize)) Icons |= WS_MAXIMIZEBOX;
  }
  // The dialog and tool-window styles keep only the system-menu bit of Icons, so BorderIcons can
  // never add minimize or maximize boxes to them.
  switch (FBorderStyle) {
    case bsNone:
      Params.Style |= WS_POPUP;
      break;
    case bsSingle:
      Params.Style |= WS_CAPTION | WS_BORDER | Icons;
      break;
    case bsSizeable:
      Params.Style |= WS_CAPTION | WS_THICKFRAME | Icons;
      break;
    case bsDialog:
      Params.Style |= WS_POPUP | WS_CAPTION | (Icons & WS_SYSMENU);
      Params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
    case bsToolWindow:
      Params.Style |= WS_CAPTION | (Icons & WS_SYSMENU);
      Params.ExStyle |= WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      Params.Style |= WS_CAPTION | WS_THICKFRAME | (Icons & WS_SYSMENU);
      Params.ExStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  if (FFormStyle == fsStayOnTop) Params.ExStyle |= WS_EX_TOPMOST;
  // Created layered whenever alpha blending or a colour key is on; UpdateLayered sets the actual
  // attributes once the handle exists.
  if (FAlphaBlend || FTransparentColor) Params.ExStyle |= WS_EX_LAYERED;
  // The class style is overwritten, not OR-ed, so CS_DBLCLKS is the only class style a form window
  // gets.
  Params.WindowClass.style = CS_DBLCLKS;
}

// The layered attributes need a handle, so they are applied right after creation. A form already
// marked visible is shown again in its stored window state, which keeps it on screen across
// RecreateWnd.
void TCustomForm::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateLayered();
  if (Visible()) {
    ShowWindow(FHandle, FWindowState == wsMinimized   ? SW_SHOWMINIMIZED
                        : FWindowState == wsMaximized ? SW_SHOWMAXIMIZED
                                                      : SW_SHOWNORMAL);
  }
}

// This does nothing without a handle; CreateWnd calls it again later. The extended style is
// written only when the layered bit actually changes. With AlphaBlend on at value 128 and
// TransparentColor off, Flags is LWA_ALPHA and the alpha is 128. With only the colour key on, the
// alpha passed is 255.
void TCustomForm::UpdateLayered() {
  if (!FHandle) return;
  LONG_PTR Ex = GetWindowLong(FHandle, GWL_EXSTYLE);
  bool Layered = FAlphaBlend || FTransparentColor;
  LONG_PTR NewEx = Layered ? (Ex | WS_EX_LAYERED) : (Ex & ~LONG_PTR(WS_EX_LAYERED));
  if (NewEx != Ex) SetWindowLong(FHandle, GWL_EXSTYLE, NewEx);
  if (Layered) {
    DWORD Flags = (FAlphaBlend ? LWA_ALPHA : 0) | (FTransparentColor ? LWA_COLORKEY : 0);
    SetLayeredWindowAttributes(FHandle, COLORREF(ColorToRGB(FTransparentColorValue)),
                               FAlphaBlend ? FAlphaBlendValue : 255, Flags);
  }
}

// This and the next three setters return early on an unchanged value; otherwise they apply the
// change at once through UpdateLayered.
void TCustomForm::SetAlphaBlend(bool Value) {
  if (FAlphaBlend == Value) return;
  FAlphaBlend = Value;
  UpdateLayered();
}

void TCustomForm::SetAlphaBlendValue(uint8_t Value) {
  if (FAlphaBlendValue == Value) return;
  FAlphaBlendValue = Value;
  UpdateLayered();
}

void TCustomForm::SetTransparentColor(bool Value) {
  if (FTransparentColor == Value) return;
  FTransparentColor = Value;
  UpdateLayered();
}

void TCustomForm::SetTransparentColorValue(TColor Value) {
  if (FTransparentColorValue == Value) return;
  FTransparentColorValue = Value;
  UpdateLayered();
}

// Border style and border icons take effect only through CreateParams, so the window has to be
// recreated for a change to show.
void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
  if (FBorderIcons == Value) return;
  FBorderIcons = Value;
  RecreateWnd();
}

// Stay-on-top is switched on a live window with SetWindowPos, without recreation; a window created
// later gets it from CreateParams.
void TCustomForm::SetFormStyle(TFormStyle Value) {
  if (FFormStyle == Value) return;
  FFormStyle = Value;
  if (FHandle)
    SetWindowPos(FHandle, Value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// With a handle, the window itself is asked. A hidden window that is neither iconic nor zoomed
// falls through to the stored value, as does a form with no handle.
TWindowState TCustomForm::WindowState() {
  if (FHandle) {
    if (IsIconic(FHandle)) return wsMinimized;
    if (IsZoomed(FHandle)) return wsMaximized;
    if (Visible()) return wsNormal;
  }
  return FWindowState;
}

// The value is always stored, but it reaches the window only when the form is visible with a
// handle; otherwise SetVisible or CreateWnd applies it when the form is shown.
void TCustomForm::SetWindowState(TWindowState Value) {
  FWindowState = Value;
  if (FHandle && Visible())
    ShowWindow(FHandle, Value == wsMinimized   ? SW_MINIMIZE
                        : Value == wsMaximized ? SW_SHOWMAXIMIZED
                                               : SW_RESTORE);
}

// --- focus ---

void TCustomForm::SetActiveControl(TWinControl* Control) {
  // Null is allowed and clears the active control. A non-null control must be focusable, must not
  // be the form itself, and must have this form as its parent form, or EInvalidOperation is
  // thrown.
  if (FActiveControl == Control) return;
  if (Control && (Control == this || GetParentForm(Control) != this || !Control->CanFocus()))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  FActiveControl = Control;
  // Inside matters only when clearing: focus is pulled back to the form's window only if it
  // currently sits in this form, so clearing never takes focus from another window.
  if (Visible() && FHandle) {
    HWND Focus = GetFocus();
    bool Inside = Focus && (Focus == FHandle || IsChild(FHandle, Focus));
    if (Control)
      zv::SetFocus(Control->Handle());
    else if (Inside)
      zv::SetFocus(FHandle);
  }
}

void TCustomForm::FocusControl(TWinControl* Control) {
  // Control must be non-null; unlike SetActiveControl, this does not check that the control's
  // parent form is this one.
  if (!Control->CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  FActiveControl = Control;
  if (Visible()) zv::SetFocus(Control->Handle());
}

// Clears the stored pointers when they point at Control or at something inside it. FFocusedControl
// is cleared only when Removing is true.
void TCustomForm::DefocusControl(TWinControl* Control, bool Removing) {
  if (!Control) return;
  if (Removing && FFocusedControl && Control->ContainsControl(FFocusedControl)) FFocusedControl = nullptr;
  if (FActiveControl && Control->ContainsControl(FActiveControl)) {
    FActiveControl = nullptr;
    // When the control is only being defocused and the OS focus is inside its window, focus moves
    // to the form's window. When it is being removed, OS focus is left alone.
    if (!Removing && FHandle && Visible()) {
      HWND Focus = GetFocus();
      HWND Wnd = Control->HandleAllocated() ? Control->Handle() : nullptr;
      if (Wnd && Focus && (Focus == Wnd || IsChild(Wnd, Focus))) zv::SetFocus(FHandle);
    }
  }
}

bool TCustomForm::SetFocusedControl(TWinControl* Control) {
  // Returns false when a CM_EXIT or CM_ENTER handler moves the focus elsewhere; the remaining
  // messages are then skipped and the caller sees the focus change as not completed.
  if (FFocusedControl == Control) return true;
  TWinControl* Old = FFocusedControl;
  FFocusedControl = Control;
  // The form itself never becomes its own active control, though it can hold the focus.
  if (Control != this) FActiveControl = Control;
  // CM_EXIT from the old control up to (not including) the first parent that holds the new one,
  // then CM_ENTER from below that parent down to the new control.
  for (TWinControl* C = Old; C && C != this && !C->ContainsControl(Control); C = C->Parent()) {
    C->Perform(CM_EXIT, 0, 0);
    if (FFocusedControl != Control) return false;  // a handler moved the focus
  }
  // Example: with Old = Edit1 in Panel1 and Control = Edit2 in Panel2, CM_EXIT goes to Edit1 and
  // then Panel1. Chain collects Edit2 and Panel2 from the bottom up, and the reversed loop sends
  // CM_ENTER to Panel2 first, then Edit2. If both edits sit in Panel1, only Edit1 exits and only
  // Edit2 enters.
  std::vector<TWinControl*> Chain;
  for (TWinControl* C = Control; C && C != this && !(Old && C->ContainsControl(Old)); C = C->Parent())
    Chain.push_back(C);
  for (auto It = Chain.rbegin(); It != Chain.rend(); ++It) {
    (*It)->Perform(CM_ENTER, 0, 0);
    if (FFocusedControl != Control) return false;
  }
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
  return true;
}

// --- showing and closing ---

void TCustomForm::ApplyPosition() {
  // Position values not handled below leave the bounds untouched through the early return.
  int32_t X = FLeft, Y = FTop;
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
      // Example: on a 1920x1080 screen a 320x240 form gets X = 800 and Y = 420.
      X = (Screen->Width() - FWidth) / 2;
      Y = (Screen->Height() - FHeight) / 2;
      break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TCustomForm* Center = dynamic_cast<TCustomForm*>(Owner());
      // poOwnerFormCenter falls back to the main form when the owner is not a form;
      // poMainFormCenter always uses the main form.
      if (FPosition == poMainFormCenter || !Center) Center = Application ? Application->MainForm() : nullptr;
      // When there is no form to center on, or that form is this one, the form is centered on the
      // screen instead.
      if (Center && Center != this) {
        X = Center->Left() + (Center->Width() - FWidth) / 2;
        Y = Center->Top() + (Center->Height() - FHeight) / 2;
      } else {
        X = (Screen->Width() - FWidth) / 2;
        Y = (Screen->Height() - FHeight) / 2;
      }
      break;
    }
    default:
      return;
  }
  // Negative coordinates are clamped to 0; for example, a 2000-wide form on a 1920-wide screen
  // computes X = -40 and is placed at 0.
  SetBounds(std::max(X, 0), std::max(Y, 0), FWidth, FHeight);
}

void TCustomForm::SetVisible(bool Value) {
  // Asking for the current visibility again only raises a visible window to the top of the
  // z-order.
  if (Visible() == Value) {
    if (Value && FHandle) SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return;
  }
  // fsShowing marks the transition and is cleared on both the normal path and the exception path.
  FFormState.Include(fsShowing);
  try {
    if (Value) {
      // Position and OnShow come before the window is created and shown. ShowWindow then applies
      // the stored window state, and focus goes to the active control, or to the first selectable
      // one, or else to the form's window.
      ApplyPosition();
      DoShow();
      TControl::SetVisible(true);
      HandleNeeded();
      ShowWindow(FHandle, FWindowState == wsMinimized   ? SW_SHOWMINIMIZED
                          : FWindowState == wsMaximized ? SW_SHOWMAXIMIZED
                                                        : SW_SHOWNORMAL);
      if (!FActiveControl) SelectFirst();
      if (FActiveControl && FActiveControl->CanFocus())
        zv::SetFocus(FActiveControl->Handle());
      else
        zv::SetFocus(FHandle);
    } else {
      DoHide();
      TControl::SetVisible(false);
      if (FHandle) ShowWindow(FHandle, SW_HIDE);
    }
  } catch (...) {
    FFormState.Exclude(fsShowing);
    throw;
  }
  FFormState.Exclude(fsShowing);
}

void TCustomForm::Show() {
  // Unlike a plain SetVisible(true), Show raises the window to the top even when the form was
  // already visible.
  SetVisible(true);
  if (FHandle) SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

TModalResult TCustomForm::ShowModal() {
  // A form that is visible, disabled, already modal, or an MDI child cannot be shown modally.
  if (Visible() || !Enabled() || FFormState.Contains(fsModal) || FFormStyle == fsMDIChild)
    throw EInvalidOperation("Cannot make a visible window modal");
  // Any mouse capture is cancelled and released so that no other window keeps getting mouse input
  // during the modal loop.
  if (GetCapture()) SendMessage(GetCapture(), WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  HWND ActiveWindow = GetActiveWindow();
  // Every other window of the program waits while this form runs.
  std::vector<HWND> Disabled;
  // Only forms that are visible and enabled are disabled, and they are recorded; Restore
  // re-enables exactly those, so forms that were already disabled stay disabled.
  for (int I = 0; I < Screen->FormCount(); ++I) {
    TCustomForm* F = Screen->Forms(I);
    if (F == this || !F->HandleAllocated()) continue;
    HWND W = F->Handle();
    if (IsWindowVisible(W) && IsWindowEnabled(W)) {
      EnableWindow(W, false);
      Disabled.push_back(W);
    }
  }
  FFormState.Include(fsModal);
  // Restore runs on both the normal exit and the exception path. The IsWindow checks skip windows
  // destroyed while the loop ran.
  auto Restore = [&] {
    FFormState.Exclude(fsModal);
    for (HWND W : Disabled)
      if (IsWindow(W)) EnableWindow(W, true);
    if (ActiveWindow && IsWindow(ActiveWindow)) SetActiveWindow(ActiveWindow);
  };
  try {
    Show();
    // Reset after Show, so a ModalResult set during OnShow is discarded.
    FModalResult = mrNone;
    // One message or one idle pass per turn. Termination forces mrCancel. Any other result runs
    // CloseModal, which resets it to mrNone when the close is refused, and the loop then keeps
    // going.
    do {
      Application->HandleMessage();
      if (Application->Terminated())
        FModalResult = mrCancel;
      else if (FModalResult != mrNone)
        CloseModal();
    } while (FModalResult == mrNone);
    Hide();
  } catch (...) {
    Restore();
    throw;
  }
  Restore();
  return FModalResult;
}

// CloseQuery returning false leaves Action at caNone, so the result is cleared and ShowModal keeps
// looping. caHide and caMinimize keep the result and let the loop end. With caFree, the form is
// deleted only later, when the posted CM_RELEASE is dispatched.
void TCustomForm::CloseModal() {
  TCloseAction Action = caNone;
  if (CloseQuery()) {
    Action = caHide;
    DoClose(Action);
  }
  switch (Action) {
    case caNone:
      FModalResult = mrNone;
      break;
    case caFree:
      Release();
      break;
    default:
      break;
  }
}

bool TCustomForm::CloseQuery() {
  bool CanClose = true;
  if (OnCloseQuery) OnCloseQuery(this, CanClose);
  return CanClose;
}

void TCustomForm::Close() {
  // A modal form only records mrCancel here; ShowModal's loop then runs CloseModal with the full
  // close-query sequence.
  if (FFormState.Contains(fsModal)) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction Action = caHide;
  DoClose(Action);
  if (Action == caNone) return;
  // Closing the main form posts the quit message whatever non-none action OnClose chose; the form
  // itself is not hidden or released here.
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (Action) {
    case caHide:
      Hide();
      break;
    case caMinimize:
      SetWindowState(wsMinimized);
      break;
    // caFree, and any other action not listed, ends in Release.
    default:
      Release();
      break;
  }
}

// Posting CM_RELEASE instead of deleting lets the form outlive the event handler that asked for
// its release.
void TCustomForm::Release() { PostMessage(Handle(), CM_RELEASE, 0, 0); }

// Paint and OnPaint draw through FCanvas while PaintOnCanvas binds it to the given device context.
void TCustomForm::PaintWindow(HDC DC) { PaintOnCanvas(FCanvas.get(), DC, [this] { Paint(); }); }

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomForm::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // WM_CLOSE is not passed to TWinControl::Dispatch, so closing always goes through CloseQuery
    // and OnClose.
    case WM_CLOSE:
      Close();
      return;
    case CM_RELEASE:
      // Nothing may touch members after the delete, hence the immediate return.
      BeforeDestruction();
      delete this;
      return;
    case WM_ACTIVATE: {
      // FActive is updated before the base handler runs, and OnActivate or OnDeactivate fires
      // after it.
      bool Active = LOWORD(Message.WParam) != WA_INACTIVE;
      FActive = Active;
      TWinControl::Dispatch(Message);
      if (Active) {
        if (OnActivate) OnActivate(this);
      } else if (OnDeactivate) {
        OnDeactivate(this);
      }
      return;
    }
    case WM_SIZE:
      // Keeps FWindowState matching minimizes, maximizes and restores the user does on the window
      // frame.
      switch (Message.WParam) {
        case SIZE_MINIMIZED:
          FWindowState = wsMinimized;
          break;
        case SIZE_MAXIMIZED:
          FWindowState = wsMaximized;
          break;
        case SIZE_RESTORED:
          FWindowState = wsNormal;
          break;
        default:
          break;
      }
      TWinControl::Dispatch(Message);
      return;
    case CM_DIALOGKEY: {
      detail::TKeyFields K(Message);
      // A negative GetKeyState means the key is down, so keyboard navigation is handled only while
      // Alt is up. Tab without Ctrl moves forward, or backward with Shift. Result = 1 marks the
      // key as consumed.
      if (GetKeyState(VK_MENU) >= 0) {
        if (K.CharCode == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
          SelectNext(FActiveControl, GetKeyState(VK_SHIFT) >= 0, true);
          Message.Result = 1;
          return;
        }
        // An arrow key moves among the siblings of the active control, forward for Right and Down.
        // With no active control, the arrow key returns without reaching the base handler.
        if (K.CharCode == VK_LEFT || K.CharCode == VK_RIGHT || K.CharCode == VK_UP || K.CharCode == VK_DOWN) {
          if (FActiveControl && FActiveControl->Parent()) {
            FActiveControl->Parent()->SelectNext(FActiveControl, K.CharCode == VK_RIGHT || K.CharCode == VK_DOWN,
                                                 false);
            Message.Result = 1;
          }
          return;
        }
      }
      TWinControl::Dispatch(Message);
      return;
    }
    default:
      TWinControl::Dispatch(Message);
      return;
  }
}

const TPropList& TCustomForm::PublishedProps() const {
  // Built once on first call; it extends TWinControl's list with the form's own properties.
  static const TPropList List =
      TPublisher<TCustomForm>(TWinControl::PublishedProps())
          .Property("AlphaBlend", &TCustomForm::AlphaBlend, &TCustomForm::SetAlphaBlend)
          .Property("AlphaBlendValue", &TCustomForm::AlphaBlendValue, &TCustomForm::SetAlphaBlendValue)
          .Property("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons)
          .Property("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle)
          .Property("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight)
          .Property("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth)
          .Property("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle)
          .Property("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview)
          .Property("Position", &TCustomForm::Position, &TCustomForm::SetPosition)
          .Property("TransparentColor", &TCustomForm::TransparentColor, &TCustomForm::SetTransparentColor)
          .Property("TransparentColorValue", &TCustomForm::TransparentColorValue,
                    &TCustomForm::SetTransparentColorValue)
          .Property("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState);
  return List;
}

// ---------------------------------------------------------------------------------------------
// TScreen
// ---------------------------------------------------------------------------------------------

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}
TScreen::~TScreen() = default;

// Screen size and work area are read from the backend on every call, never cached.
int32_t TScreen::Width() const { return Backend().ScreenRect().Width(); }
int32_t TScreen::Height() const { return Backend().ScreenRect().Height(); }
TRect TScreen::WorkAreaRect() const { return Backend().WorkArea(); }

// A cursor registered through SetCursors wins. crNone maps to a null cursor, and any index not
// listed falls back to the arrow. System cursors are loaded on each call and are not stored in
// FCursors.
HCURSOR TScreen::Cursors(TCursor Index) {
  auto It = FCursors.find(Index);
  if (It != FCursors.end()) return It->second;
  const char* Id = IDC_ARROW;
  switch (Index) {
    case crNone: return nullptr;
    case crCross: Id = IDC_CROSS; break;
    case crIBeam: Id = IDC_IBEAM; break;
    case crSizeNESW: Id = IDC_SIZENESW; break;
    case crSizeNS: case crVSplit: Id = IDC_SIZENS; break;
    case crSizeNWSE: Id = IDC_SIZENWSE; break;
    case crSizeWE: case crHSplit: Id = IDC_SIZEWE; break;
    case crUpArrow: Id = IDC_UPARROW; break;
    case crHourGlass: case crSQLWait: Id = IDC_WAIT; break;
    case crNoDrop: case crNo: Id = IDC_NO; break;
    case crAppStart: Id = IDC_APPSTARTING; break;
    case crHelp: Id = IDC_HELP; break;
    case crHandPoint: Id = IDC_HAND; break;
    case crSizeAll: Id = IDC_SIZEALL; break;
    default: break;
  }
  HCURSOR Cursor = LoadCursor(nullptr, Id);
  return Cursor;
}

void TScreen::SetCursors(TCursor Index, HCURSOR Handle) {
  // A null handle removes the override, so the index goes back to its system cursor.
  if (Handle)
    FCursors[Index] = Handle;
  else
    FCursors.erase(Index);
}

void TScreen::SetCursor(TCursor Value) {
  FCursor = Value;
  // A specific cursor is set directly. For crDefault, the window under the pointer gets a
  // WM_SETCURSOR as if the mouse moved in its client area, so it picks its own cursor.
  if (Value != crDefault) {
    zv::SetCursor(Cursors(Value));
    return;
  }
  POINT P;
  GetCursorPos(&P);
  if (HWND Wnd = WindowFromPoint(P)) SendMessage(Wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(Wnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

TCustomForm* TScreen::ActiveForm() const {
  // Returns null when the active window does not belong to a known control.
  HWND Wnd = GetActiveWindow();
  TWinControl* Control = FindControl(Wnd);
  return Control ? GetParentForm(Control) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TApplication
// ---------------------------------------------------------------------------------------------

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  // The title is the executable's file name with its extension cut off; for example, "app.exe"
  // becomes "app".
  std::string Exe = ParamStr(0);
  std::string Name = ExtractFileName(Exe);
  std::string Ext = ExtractFileExt(Name);
  FTitle = Name.substr(0, Name.size() - Ext.size());
}

TApplication::~TApplication() {
  // Forms are destroyed before the hidden application window.
  DestroyForms();
  if (FHandle) DestroyWindow(FHandle);
}

std::string TApplication::ExeName() const { return ParamStr(0); }

void TApplication::AddForm(TCustomForm* Form) {
  // The first form added becomes the main form; adding also fires its OnCreate, once at most.
  if (!FMainForm) FMainForm = Form;
  Form->AfterConstruction();
}

void TApplication::DestroyForms() {
  // OnDestroy of every form first, while all of them still exist.
  for (int I = ComponentCount() - 1; I >= 0; --I)
    if (auto* Form = dynamic_cast<TCustomForm*>(Components(I))) Form->BeforeDestruction();
  DestroyComponents();
  FMainForm = nullptr;
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Clears FMainForm when the main form goes away, so Run, Minimize and MessageBox never use a
  // freed form.
  if (Operation == opRemove && AComponent == FMainForm) FMainForm = nullptr;
}

HWND TApplication::Handle() {
  // The window class is registered once per process, and the hidden window is created lazily, once
  // per application object.
  if (!FHandle) {
    static bool Registered = false;
    if (!Registered) {
      WNDCLASS Class;
      Class.lpfnWndProc = ApplicationWndProc;
      Class.lpszClassName = "TApplication";
      RegisterClass(&Class);
      Registered = true;
    }
    FHandle = CreateWindowEx(0, "TApplication", FTitle.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                             nullptr);
  }
  return FHandle;
}

bool TApplication::ProcessMessage(MSG& Msg) {
  // Returns false only when the queue is empty. WM_QUIT sets FTerminate and is not dispatched.
  if (!PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (Msg.message == WM_QUIT) {
    FTerminate = true;
    return true;
  }
  TranslateMessage(&Msg);
  DispatchMessage(&Msg);
  return true;
}

void TApplication::ProcessMessages() {
  MSG Msg;
  while (ProcessMessage(Msg)) {
  }
}

// Runs only when the queue is empty. WaitMessage blocks until a new message arrives, so Run and
// ShowModal do not spin.
void TApplication::Idle() {
  detail::UpdateMouseControl();
  if (OnIdle) OnIdle(this);
  FreeDeviceContexts();
  WaitMessage();
}

void TApplication::HandleMessage() {
  MSG Msg;
  if (!ProcessMessage(Msg)) Idle();
}

void TApplication::Run() {
  // Without a main form, Run returns at once and no message loop runs.
  if (!FMainForm) return;
  if (FShowMainForm) {
    // A form stored as minimized is shown first and then minimized, which also fires OnMinimize.
    if (FMainForm->WindowState() == wsMinimized) {
      FMainForm->Show();
      Minimize();
    } else {
      FMainForm->Show();
    }
  }
  // An exception from any handler is reported and the loop keeps going; it ends only after WM_QUIT
  // has been pulled from the queue.
  do {
    try {
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  } while (!FTerminate);
}

// Run stops only once the posted quit message is processed, not at this call.
void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::Minimize() {
  if (FMainForm && FMainForm->HandleAllocated()) ShowWindow(FMainForm->Handle(), SW_MINIMIZE);
  if (OnMinimize) OnMinimize(this);
}

void TApplication::Restore() {
  if (FMainForm && FMainForm->HandleAllocated()) ShowWindow(FMainForm->Handle(), SW_RESTORE);
  if (OnRestore) OnRestore(this);
}

void TApplication::HandleException(TObject* Sender) {
  // Returns when no exception is in flight. EAbort is swallowed silently. Other standard
  // exceptions go to OnException or a message box, and anything else is wrapped in a runtime_error
  // first.
  if (!std::current_exception()) return;
  try {
    throw;
  } catch (const EAbort&) {
  } catch (const std::exception& E) {
    if (OnException)
      OnException(Sender, E);
    else
      ShowException(E);
  } catch (...) {
    std::runtime_error E("Unknown exception");
    if (OnException)
      OnException(Sender, E);
    else
      ShowException(E);
  }
}

void TApplication::ShowException(const std::exception& E) {
  std::string Text = E.what();
  // A message that does not end in punctuation gets a full stop.
  if (!Text.empty() && static_cast<unsigned char>(Text.back()) > '.') Text += '.';
  HWND Owner = GetActiveWindow();
  zv::MessageBox(Owner, Text.c_str(), FTitle.c_str(), MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, UINT Flags) {
  HWND Owner = GetActiveWindow();
  // Without an active window, the main form owns the box when it has a window.
  if (!Owner && FMainForm && FMainForm->HandleAllocated()) Owner = FMainForm->Handle();
  return zv::MessageBox(Owner, Text.c_str(), Caption.c_str(), Flags);
}

void ShowMessage(const std::string& Text) {
  // Application must already exist here.
  Application->MessageBox(Text, Application->Title(), MB_OK);
}

// ---------------------------------------------------------------------------------------------
// File dialogs
// ---------------------------------------------------------------------------------------------

bool TOpenDialog::Execute() { return DoExecute(false); }

TFontDialog::TFontDialog(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {}
TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute() {
  TFontDialogData D;
  D.Name = FFont->Name();
  D.Height = FFont->Height();
  const TFontStyles S = FFont->Style();
  // The four styles are packed as bits 1, 2, 4 and 8 for bold, italic, underline and strikeout,
  // and unpacked the same way below. On cancel the font stays unchanged.
  D.Style = uint8_t((S.Contains(fsBold) ? 1 : 0) | (S.Contains(fsItalic) ? 2 : 0) | (S.Contains(fsUnderline) ? 4 : 0) |
                    (S.Contains(fsStrikeOut) ? 8 : 0));
  D.Color = FFont->Color();
  if (!ExecuteFontDialog(GetActiveWindow(), D)) return false;
  FFont->SetName(D.Name);
  FFont->SetHeight(D.Height);
  TFontStyles Out;
  if (D.Style & 1) Out.Include(fsBold);
  if (D.Style & 2) Out.Include(fsItalic);
  if (D.Style & 4) Out.Include(fsUnderline);
  if (D.Style & 8) Out.Include(fsStrikeOut);
  FFont->SetStyle(Out);
  FFont->SetColor(D.Color);
  return true;
}

bool TColorDialog::Execute() { return ExecuteColorDialog(GetActiveWindow(), FColor); }

bool TSaveDialog::Execute() { return DoExecute(true); }

bool TOpenDialog::DoExecute(bool Save) {
  TFileDialogRequest Request;
  Request.Save = Save;
  Request.Owner = GetActiveWindow();
  Request.Title = FTitle;
  Request.Filter = FFilter;
  Request.FilterIndex = FFilterIndex;
  Request.InitialDir = FInitialDir;
  Request.FileName = FFileName;
  Request.DefaultExt = FDefaultExt;
  // A save dialog shows the last name for editing with its stem selected; with the default extension
  // left on it, a name typed with that extension would get it twice ("x.gif.gif"). The name is offered
  // without it, and it is added back only to a name that has no extension.
  if (Save && !FDefaultExt.empty()) {
    // Example: with FileName "C:\pics\x.gif" and DefaultExt "gif", Ext becomes ".gif" and the
    // dialog offers "C:\pics\x". The length check keeps a name that is only ".gif" from being cut
    // to nothing.
    std::string Ext = FDefaultExt;
    if (Ext.front() != '.') Ext.insert(0, ".");
    const std::string Base = ExtractFileName(Request.FileName);
    if (Base.size() > Ext.size() && SameText(ExtractFileExt(Base), Ext))
      Request.FileName.resize(Request.FileName.size() - Ext.size());
  }
  Request.OverwritePrompt = FOptions.Contains(ofOverwritePrompt);
  Request.FileMustExist = FOptions.Contains(ofFileMustExist);
  TFileDialogResult Result;
  // Cancel or an empty name returns false and leaves FileName and FilterIndex as they were.
  if (!ExecuteFileDialog(Request, Result) || Result.FileName.empty()) return false;
  std::string Name = Result.FileName;
  // The default extension is added only when the chosen name has none; for example, "x" becomes
  // "x.gif" while "x.png" stays as it is.
  if (!FDefaultExt.empty() && ExtractFileExt(ExtractFileName(Name)).empty()) {
    std::string Ext = FDefaultExt;
    if (Ext.front() == '.') Ext.erase(0, 1);
    Name += "." + Ext;
  }
  // A name the options rule out is not reported as chosen.
  if (FOptions.Contains(ofFileMustExist) && !FileExists(Name)) return false;
  // A bare name with no directory part passes the path check.
  if (FOptions.Contains(ofPathMustExist)) {
    std::string Dir = ExtractFilePath(Name);
    if (!Dir.empty() && !DirectoryExists(Dir)) return false;
  }
  // FileName and FilterIndex change only on success.
  FFileName = Name;
  FFilterIndex = Result.FilterIndex;
  return true;
}

const TPropList& TOpenDialog::PublishedProps() const {
  // Built once on first call, on top of TComponent's list.
  static const TPropList List =
      TPublisher<TOpenDialog>(TComponent::PublishedProps())
          .Property("DefaultExt", [](TOpenDialog& D) { return D.DefaultExt(); }, &TOpenDialog::SetDefaultExt)
          .Property("FileName", [](TOpenDialog& D) { return D.FileName(); }, &TOpenDialog::SetFileName)
          .Property("Filter", [](TOpenDialog& D) { return D.Filter(); }, &TOpenDialog::SetFilter)
          .Property("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex)
          .Property("InitialDir", [](TOpenDialog& D) { return D.InitialDir(); }, &TOpenDialog::SetInitialDir)
          .Property("Options", &TOpenDialog::Options, &TOpenDialog::SetOptions)
          .Property("Title", [](TOpenDialog& D) { return D.Title(); }, &TOpenDialog::SetTitle);
  return List;
}

// ---------------------------------------------------------------------------------------------
// Form-description stand-in
// ---------------------------------------------------------------------------------------------

TFormLoader::TFormLoader(TCustomForm* Form) : FForm(Form) {
  // The form goes into FLoading first; Finish skips index 0 so that the form's Loaded runs after
  // every placed component's.
  Form->Loading();
  FLoading.push_back(Form);
}

void TFormLoader::Place(TComponent* Component, const std::string& Name, TWinControl* Parent,
                        const TRect& BoundsRect, TProps Props) {
  // Loading is marked before the name, parent, bounds and properties are set, and Loaded follows
  // only in Finish.
  Component->Loading();
  FLoading.push_back(Component);
  Component->SetName(Name);
  if (auto* Control = dynamic_cast<TControl*>(Component)) {
    if (Parent) Control->SetParent(Parent);
    // Only controls get a parent and bounds; other components get just a name and properties.
    Control->SetBounds(BoundsRect.Left, BoundsRect.Top, BoundsRect.Width(), BoundsRect.Height());
  }
  Set(Component, Props);
}

void TFormLoader::Set(TPersistent* Target, TProps Props) {
  for (const auto& [Path, Value] : Props) SetPropertyByName(Target, Path, Value);
}

// Runs once. OnCreate fires through AfterConstruction only after the form and all components have
// finished loading.
void TFormLoader::Finish() {
  if (FFinished) return;
  FFinished = true;
  for (size_t I = 1; I < FLoading.size(); ++I) FLoading[I]->Loaded();
  FForm->Loaded();
  FForm->AfterConstruction();
}

// ---------------------------------------------------------------------------------------------
// Desktop facts
// ---------------------------------------------------------------------------------------------

namespace {

// Maps a lowercase language code to its primary language id and English name.
struct TLanguageName {
  const char* Code;
  uint16_t Id;
  const char* English;
};

// "no", "nb" and "nn" all map to Norwegian. PrimaryLanguageOfLocaleName uses the first matching
// code, and GetLocaleInfoA uses the first matching id.
constexpr TLanguageName kLanguages[] = {
    {"ar", LANG_ARABIC, "Arabic"},       {"bg", LANG_BULGARIAN, "Bulgarian"}, {"ca", LANG_CATALAN, "Catalan"},
    {"zh", LANG_CHINESE, "Chinese"},     {"cs", LANG_CZECH, "Czech"},         {"da", LANG_DANISH, "Danish"},
    {"de", LANG_GERMAN, "German"},       {"el", LANG_GREEK, "Greek"},         {"en", LANG_ENGLISH, "English"},
    {"es", LANG_SPANISH, "Spanish"},     {"fi", LANG_FINNISH, "Finnish"},     {"fr", LANG_FRENCH, "French"},
    {"he", LANG_HEBREW, "Hebrew"},       {"hu", LANG_HUNGARIAN, "Hungarian"}, {"is", LANG_ICELANDIC, "Icelandic"},
    {"it", LANG_ITALIAN, "Italian"},     {"ja", LANG_JAPANESE, "Japanese"},   {"ko", LANG_KOREAN, "Korean"},
    {"nl", LANG_DUTCH, "Dutch"},         {"no", LANG_NORWEGIAN, "Norwegian"}, {"nb", LANG_NORWEGIAN, "Norwegian"},
    {"nn", LANG_NORWEGIAN, "Norwegian"}, {"pl", LANG_POLISH, "Polish"},       {"pt", LANG_PORTUGUESE, "Portuguese"},
    {"ro", LANG_ROMANIAN, "Romanian"},   {"ru", LANG_RUSSIAN, "Russian"},     {"hr", LANG_CROATIAN, "Croatian"},
    {"sk", LANG_SLOVAK, "Slovak"},       {"sv", LANG_SWEDISH, "Swedish"},     {"tr", LANG_TURKISH, "Turkish"},
    {"uk", LANG_UKRAINIAN, "Ukrainian"}, {"fa", LANG_FARSI, "Farsi"},
};

std::string LocaleNameFromEnvironment() {
  // Takes the first non-empty variable of LC_ALL, LC_MESSAGES and LANG, or the empty string when
  // none is set.
  for (const char* Var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* Value = std::getenv(Var);
    if (Value && *Value) return Value;
  }
  return "";
}

}  // namespace

// The code is the lowercased ASCII text before the first '_', '.', '@' or '-'. For example,
// "pt_BR.UTF-8" gives "pt". A code not in the table, such as "c" from "C" or the empty code, gives
// LANG_NEUTRAL.
uint16_t PrimaryLanguageOfLocaleName(const std::string& Name) {
  std::string Code;
  for (char C : Name) {
    if (C == '_' || C == '.' || C == '@' || C == '-') break;
    Code += static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
  }
  for (const TLanguageName& L : kLanguages)
    if (Code == L.Code) return L.Id;
  return LANG_NEUTRAL;
}

namespace {

// Territories whose sublanguage is not the language's default one.
struct TTerritorySub {
  // Primary language whose sublanguage is overridden.
  uint16_t Primary;
  // Uppercase territory as it follows '_' in a locale name.
  const char* Territory;
  // Sublanguage used for that language and territory pair.
  uint16_t Sub;
};

constexpr TTerritorySub kTerritorySubs[] = {
    {LANG_CHINESE, "TW", SUBLANG_CHINESE_TRADITIONAL}, {LANG_CHINESE, "CN", SUBLANG_CHINESE_SIMPLIFIED},
    {LANG_CHINESE, "HK", SUBLANG_CHINESE_HONGKONG},    {LANG_CHINESE, "SG", SUBLANG_CHINESE_SINGAPORE},
    {LANG_CHINESE, "MO", SUBLANG_CHINESE_MACAU},       {LANG_ENGLISH, "GB", 2},
    {LANG_ENGLISH, "AU", 3},                           {LANG_ENGLISH, "CA", 4},
    {LANG_ENGLISH, "NZ", 5},                           {LANG_ENGLISH, "IE", 6},
    {LANG_ENGLISH, "ZA", 7},                           {LANG_GERMAN, "CH", 2},
    {LANG_GERMAN, "AT", 3},                            {LANG_GERMAN, "LU", 4},
    {LANG_SPANISH, "MX", 2},                           {LANG_SPANISH, "ES", 3},
    {LANG_FRENCH, "BE", 2},                            {LANG_FRENCH, "CA", 3},
    {LANG_FRENCH, "CH", 4},                            {LANG_FRENCH, "LU", 5},
    {LANG_ITALIAN, "CH", 2},                           {LANG_PORTUGUESE, "PT", 2},
    {LANG_DUTCH, "BE", 2},                             {LANG_SWEDISH, "FI", 2},
};

TSysLocale& StartupLocale() {
  // Read from the environment once, on first use; SetSysLocale and ReadSysLocale overwrite the
  // cached value later.
  static TSysLocale Locale = [] {
    const LANGID Id = LangIdOfLocaleName(LocaleNameFromEnvironment());
    return TSysLocale{PRIMARYLANGID(Id), SUBLANGID(Id)};
  }();
  return Locale;
}

}  // namespace

LANGID LangIdOfLocaleName(const std::string& Name) {
  const uint16_t Primary = PrimaryLanguageOfLocaleName(Name);
  // An unrecognised language falls back to English with the default sublanguage.
  if (Primary == LANG_NEUTRAL) return MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
  std::string Territory;
  // Only text after '_' counts as a territory, uppercased and cut at '.' or '@'. So "zh_TW.UTF-8"
  // yields Chinese with the traditional sublanguage, while "de-AT" yields German with no territory
  // and thus SUBLANG_DEFAULT.
  const size_t Under = Name.find('_');
  if (Under != std::string::npos)
    for (size_t i = Under + 1; i < Name.size() && Name[i] != '.' && Name[i] != '@'; ++i)
      Territory += static_cast<char>(Name[i] >= 'a' && Name[i] <= 'z' ? Name[i] - 'a' + 'A' : Name[i]);
  // Chinese without a territory is read as the simplified form, not as Taiwan's.
  uint16_t Sub = Primary == LANG_CHINESE ? SUBLANG_CHINESE_SIMPLIFIED : SUBLANG_DEFAULT;
  // Scans the whole table without stopping; the sublanguage changes only on a match of both
  // language and territory.
  for (const TTerritorySub& T : kTerritorySubs)
    if (T.Primary == Primary && Territory == T.Territory) Sub = T.Sub;
  return MAKELANGID(Primary, Sub);
}

// Reads the environment on every call, unlike SysLocale, which returns the cached startup value.
LANGID GetUserDefaultLangID() { return LangIdOfLocaleName(LocaleNameFromEnvironment()); }

const TSysLocale& SysLocale() { return StartupLocale(); }

void SetSysLocale(const TSysLocale& Locale) { StartupLocale() = Locale; }

// Re-reads the environment into the cached locale that SysLocale returns.
void ReadSysLocale() {
  const LANGID Id = GetUserDefaultLangID();
  StartupLocale() = TSysLocale{PRIMARYLANGID(Id), SUBLANGID(Id)};
}

// The system and user defaults, language ids and locale ids all come from the same environment
// lookup.
LANGID GetSystemDefaultLangID() { return GetUserDefaultLangID(); }
LCID GetUserDefaultLCID() { return GetUserDefaultLangID(); }
LCID GetSystemDefaultLCID() { return GetUserDefaultLangID(); }

int GetLocaleInfoA(LCID Locale, uint32_t Type, char* Data, int Size) {
  // Only the English language name is supported; any other info type returns 0.
  if (Type != LOCALE_SENGLANGUAGE) return 0;
  // A specific locale is read by its low 16 bits as a language id, and an unknown primary language
  // gets "English".
  LANGID Id = (Locale == LOCALE_SYSTEM_DEFAULT || Locale == LOCALE_USER_DEFAULT) ? GetUserDefaultLangID()
                                                                                : LANGID(Locale & 0xFFFF);
  std::string Name = "English";
  for (const TLanguageName& L : kLanguages)
    if (L.Id == PRIMARYLANGID(Id)) {
      Name = L.English;
      break;
    }
  // Example: "German" needs 7 chars including the terminator. Size 0 returns 7 as a size query. A
  // null or smaller buffer returns 0, and otherwise the name is copied with its terminator and 7
  // is returned.
  int Needed = static_cast<int>(Name.size()) + 1;
  if (Size == 0) return Needed;
  if (!Data || Size < Needed) return 0;
  Name.copy(Data, Name.size());
  Data[Name.size()] = '\0';
  return Needed;
}

TThemeServices& ThemeServices() {
  // Created on first call and shared for the rest of the program.
  static TThemeServices Services;
  return Services;
}

}  // namespace zv
