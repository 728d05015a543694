// The GTK 3 back end: one undecorated GTK window per top-level window showing its surface as it is
// (our code draws frames and captions), native input turned into ours, native dialogs.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/message_queue.h"
#include "platform/windows.h"

namespace zv {

namespace {

// Native state of one top-level window. It is attached to the HWND through SetBackendData and to
// the GTK window as "zv-native" object data, so both the window layer and the event filter can
// find it.
struct TNative {
  HWND wnd = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  // True only when the screen offered an RGBA visual and was composited at creation. OnDraw then
  // paints per-pixel alpha directly; otherwise it paints over black.
  bool alphaVisual = false;
  // Mirrors whether the GTK window is shown, so WindowChanged calls show or hide only when
  // visibility actually flips.
  bool shown = false;
  // Set from window-state events and compared with IsIconic in WindowChanged, so iconify or
  // deiconify is requested only when the two disagree.
  bool iconified = false;
  // The last position and size pushed to or reported by GTK. WindowChanged and OnConfigure compare
  // against them so that neither echoes the other's change back.
  int x = 0, y = 0, w = 0, h = 0;
};

// The last button press, which the desktop's move loop needs to start from.
struct TPress {
  // Left button and GDK_CURRENT_TIME until the first press arrives. OnButton overwrites all four
  // values on each press of buttons 1 to 3.
  int button = 1;
  int rootX = 0, rootY = 0;
  uint32_t time = GDK_CURRENT_TIME;
} g_press;

// Maps a GDK keyval to a virtual-key code. Both cases of a letter give the uppercase code, e.g.
// GDK_KEY_b gives 'A' + 1 = 'B'. Unmapped keys give 0, which OnKey turns into text only or drops.
int VirtualKey(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return int('A' + (keyval - GDK_KEY_a));
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return int('A' + (keyval - GDK_KEY_A));
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return int('0' + (keyval - GDK_KEY_0));
  // F1 to F12 are contiguous in both sets, e.g. F5 gives VK_F1 + 4.
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return VK_F1 + int(keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return VK_NUMPAD0 + int(keyval - GDK_KEY_KP_0);
  switch (keyval) {
    case GDK_KEY_BackSpace: return VK_BACK;
    // Shift+Tab arrives as ISO_Left_Tab, so both give VK_TAB and the shift state tells them apart.
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return VK_RETURN;
    // Modifiers map to their left or right specific codes, not the generic shift, control and menu
    // codes.
    case GDK_KEY_Shift_L: return VK_LSHIFT;
    case GDK_KEY_Shift_R: return VK_RSHIFT;
    case GDK_KEY_Control_L: return VK_LCONTROL;
    case GDK_KEY_Control_R: return VK_RCONTROL;
    case GDK_KEY_Alt_L: return VK_LMENU;
    case GDK_KEY_Alt_R:
    case GDK_KEY_ISO_Level3_Shift: return VK_RMENU;
    case GDK_KEY_Pause: return VK_PAUSE;
    case GDK_KEY_Caps_Lock: return VK_CAPITAL;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return VK_NEXT;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return VK_END;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return VK_HOME;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return VK_LEFT;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return VK_UP;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return VK_RIGHT;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return VK_DOWN;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert: return VK_INSERT;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return VK_DELETE;
    case GDK_KEY_Menu: return VK_APPS;
    case GDK_KEY_KP_Add: return VK_ADD;
    case GDK_KEY_KP_Subtract: return VK_SUBTRACT;
    case GDK_KEY_KP_Multiply: return VK_MULTIPLY;
    case GDK_KEY_KP_Divide: return VK_DIVIDE;
    case GDK_KEY_KP_Decimal: return VK_DECIMAL;
    case GDK_KEY_Num_Lock: return VK_NUMLOCK;
    case GDK_KEY_Scroll_Lock: return VK_SCROLL;
    // Punctuation keys with no named constant here return their codes directly; plus and equal
    // share one key, so both give the same code.
    case GDK_KEY_minus: return 0xBD;
    case GDK_KEY_plus:
    case GDK_KEY_equal: return 0xBB;
    case GDK_KEY_comma: return 0xBC;
    case GDK_KEY_period: return 0xBE;
    default: return 0;
  }
}

// Turns a standard cursor id from CursorStandardId into a CSS cursor name for
// gdk_cursor_new_from_name. Any id not listed, 0 included, gets "default".
const char* CursorName(int standardId) {
  switch (standardId) {
    case 32513: return "text";
    case 32514: return "wait";
    case 32515: return "crosshair";
    case 32642: return "nwse-resize";
    case 32643: return "nesw-resize";
    case 32644: return "ew-resize";
    case 32645: return "ns-resize";
    case 32646: return "move";
    case 32648: return "not-allowed";
    case 32649: return "pointer";
    case 32650: return "progress";
    case 32651: return "help";
    default: return "default";
  }
}

// Returns nullptr for a window that has no native counterpart: before WindowCreated, after
// WindowDestroyed, or a child window. Every caller here checks for that.
TNative* NativeOf(HWND w) { return static_cast<TNative*>(GetBackendData(w)); }

// Wraps the top-level surface's rows in a cairo image surface without copying them, and paints
// them at the origin. An unknown window draws nothing. Returning TRUE ends GTK's own drawing of
// the area.
gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* n = static_cast<TNative*>(data);
  int w, h, stride;
  bool alpha;
  const uint8_t* px = TopLevelPixels(n->wnd, w, h, stride, alpha);
  if (!px) return TRUE;
  // Our B,G,R,X / premultiplied B,G,R,A rows are cairo's native-endian RGB24 / ARGB32 on this platform.
  cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<uint8_t*>(px),
                                                           alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h, stride);
  // SOURCE replaces the destination's alpha as well as its colour. On an RGBA visual, transparent
  // pixels of a layered window therefore stay transparent instead of blending with what was
  // painted before.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (alpha && !n->alphaVisual) {
    // No compositor: show the pixels over black rather than garbage.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // Switching to OVER after the black fill makes the premultiplied pixels composite onto black.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  // The wrapper does not own the pixel rows, so destroying it frees only cairo's surface object.
  cairo_surface_destroy(s);
  return TRUE;
}

// GDK also delivers 2BUTTON_PRESS and 3BUTTON_PRESS for quick repeats; those are dropped so that
// each physical press reaches the window layer once. Button 1 maps to Left, 2 to Middle and 3 to
// Right, and higher buttons are ignored.
gboolean OnButton(GtkWidget*, GdkEventButton* e, gpointer) {
  if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;  // we count clicks ourselves
  TInputButton b = e->button == 3 ? TInputButton::Right : e->button == 2 ? TInputButton::Middle : TInputButton::Left;
  if (e->button > 3) return TRUE;
  // Kept for BeginMoveDrag, which must start the desktop's move loop from this press.
  if (e->type == GDK_BUTTON_PRESS) g_press = {int(e->button), int(e->x_root), int(e->y_root), e->time};
  // Root coordinates are screen coordinates. Time 0 lets the window layer stamp the event with its
  // own clock.
  InputMouseButton(b, e->type == GDK_BUTTON_PRESS, int(e->x_root), int(e->y_root));
  return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer) {
  InputMouseMove(int(e->x_root), int(e->y_root));
  return TRUE;
}

// Discrete steps become plus or minus WHEEL_DELTA, with up and right positive. Smooth deltas are
// scaled and truncated, e.g. delta_y 1.0 gives -WHEEL_DELTA and delta_y 0.25 gives -WHEEL_DELTA /
// 4. A nonzero vertical delta wins over a horizontal one.
gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer) {
  int delta = 0;
  bool horz = false;
  switch (e->direction) {
    case GDK_SCROLL_UP: delta = WHEEL_DELTA; break;
    case GDK_SCROLL_DOWN: delta = -WHEEL_DELTA; break;
    case GDK_SCROLL_LEFT: delta = -WHEEL_DELTA; horz = true; break;
    case GDK_SCROLL_RIGHT: delta = WHEEL_DELTA; horz = true; break;
    case GDK_SCROLL_SMOOTH:
      if (e->delta_y != 0) delta = int(-e->delta_y * WHEEL_DELTA);
      else {
        delta = int(e->delta_x * WHEEL_DELTA);
        horz = true;
      }
      break;
  }
  // A delta that truncates to 0 sends no wheel message.
  if (delta) InputMouseWheel(delta, horz, int(e->x_root), int(e->y_root));
  return TRUE;
}

// Handles press and release alike: releases carry no text, and presses carry the character the
// keyval stands for, if any.
gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer) {
  int vk = VirtualKey(e->keyval);
  std::string text;
  if (e->type == GDK_KEY_PRESS) {
    gunichar u = gdk_keyval_to_unicode(e->keyval);
    // Control characters and DEL type nothing. With Ctrl or Alt held, no text is sent either, so a
    // shortcut such as Ctrl+C arrives as a key alone.
    if (u >= 0x20 && u != 0x7F && !(e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) {
      char buf[8] = {};
      // g_unichar_to_utf8 writes at most 6 bytes and no terminator; the zeroed buffer supplies it.
      g_unichar_to_utf8(u, buf);
      text = buf;
    }
  }
  // A key with neither a code nor text is swallowed.
  if (!vk && text.empty()) return TRUE;
  // A character whose key has no code here goes straight to the focus window as WM_CHAR text.
  if (!vk) {
    InputText(text);
    return TRUE;
  }
  InputKey(vk, e->type == GDK_KEY_PRESS, text);
  return TRUE;
}

// Only position changes are passed on. The cache is updated before InputWindowMoved, so the
// WindowChanged that follows sees no difference and does not move the window back.
gboolean OnConfigure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  auto* n = static_cast<TNative*>(data);
  if (e->x != n->x || e->y != n->y) {
    n->x = e->x;
    n->y = e->y;
    InputWindowMoved(n->wnd, e->x, e->y);
  }
  // FALSE lets GTK go on handling the configure event itself.
  return FALSE;
}

// Only the iconified bit is forwarded. The flag is stored first, so a WindowChanged run during
// InputWindowMinimized does not request the same state again.
gboolean OnState(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  auto* n = static_cast<TNative*>(data);
  if (e->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    n->iconified = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    InputWindowMinimized(n->wnd, n->iconified);
  }
  return FALSE;
}

gboolean OnFocus(GtkWidget*, GdkEventFocus* e, gpointer data) {
  InputWindowActivated(static_cast<TNative*>(data)->wnd, e->in != 0);
  return FALSE;
}

// The message box being run, if any.
GtkWidget* g_runningBox = nullptr;

// Returning TRUE stops GTK from destroying the window; the GTK window goes only when the program
// destroys its HWND.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  // While a box runs, the event filter below has passed the close on already.
  if (!g_runningBox) InputWindowClose(static_cast<TNative*>(data)->wnd);
  return TRUE;  // the program decides through WM_CLOSE
}

// Sees every event before GTK: while a modal box holds the input, GTK drops the window manager's close
// of any other window, and a close of the program's window would be lost. It is handed on here.
void FilterEvents(GdkEvent* e, gpointer) {
  // Finds the top-level widget the close is for. The running box itself and windows without
  // "zv-native" data, such as native dialogs, yield no TNative and are not reported.
  if (e->type == GDK_DELETE && g_runningBox) {
    if (GtkWidget* w = gtk_get_event_widget(e)) {
      GtkWidget* top = gtk_widget_get_toplevel(w);
      auto* n = top != g_runningBox ? static_cast<TNative*>(g_object_get_data(G_OBJECT(top), "zv-native")) : nullptr;
      if (n) InputWindowClose(n->wnd);
    }
  }
  // Every event still goes to GTK afterwards. That is why OnDelete stays quiet while a box runs,
  // so a close is reported only once.
  gtk_main_do_event(e);
}

class TGtkBackend : public TBackend {
 public:
  // Destroys the native windows of all top-level windows still present.
  ~TGtkBackend() override {
    for (HWND w : TopLevelWindows()) WindowDestroyed(w);
  }
  const char* Name() const override { return "gtk"; }

  // Creates the undecorated GTK window that shows this top-level's surface. The RGBA visual has to
  // be set before the window is shown. The backend data is stored before WindowChanged, so
  // NativeOf finds it there.
  void WindowCreated(HWND w) override {
    auto* n = new TNative;
    n->wnd = w;
    n->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_set_data(G_OBJECT(n->window), "zv-native", n);
    gtk_window_set_decorated(GTK_WINDOW(n->window), FALSE);
    gtk_widget_set_app_paintable(n->window, TRUE);
    GdkScreen* screen = gtk_widget_get_screen(n->window);
    // The RGBA visual is used only with a compositor; without one the default visual stays and
    // OnDraw paints alpha over black.
    if (GdkVisual* v = gdk_screen_get_rgba_visual(screen); v && gdk_screen_is_composited(screen)) {
      gtk_widget_set_visual(n->window, v);
      n->alphaVisual = true;
    }
    n->area = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(n->window), n->area);
    // Pointer events are taken on the drawing area, while keys, structure and focus events are
    // taken on the window. The handlers read root coordinates, so which widget receives an event
    // does not shift positions.
    gtk_widget_add_events(n->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                       GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
    gtk_widget_add_events(n->window, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(n->area, "draw", G_CALLBACK(OnDraw), n);
    g_signal_connect(n->area, "button-press-event", G_CALLBACK(OnButton), n);
    g_signal_connect(n->area, "button-release-event", G_CALLBACK(OnButton), n);
    g_signal_connect(n->area, "motion-notify-event", G_CALLBACK(OnMotion), n);
    g_signal_connect(n->area, "scroll-event", G_CALLBACK(OnScroll), n);
    g_signal_connect(n->window, "key-press-event", G_CALLBACK(OnKey), n);
    g_signal_connect(n->window, "key-release-event", G_CALLBACK(OnKey), n);
    g_signal_connect(n->window, "configure-event", G_CALLBACK(OnConfigure), n);
    g_signal_connect(n->window, "window-state-event", G_CALLBACK(OnState), n);
    g_signal_connect(n->window, "focus-in-event", G_CALLBACK(OnFocus), n);
    g_signal_connect(n->window, "focus-out-event", G_CALLBACK(OnFocus), n);
    g_signal_connect(n->window, "delete-event", G_CALLBACK(OnDelete), n);
    // Only the area is shown here; the window is shown by WindowChanged once the HWND is visible.
    gtk_widget_show(n->area);
    SetBackendData(w, n);
    WindowChanged(w);
  }

  // A second call, or a call for a window without a counterpart, returns at once. The TNative is
  // deleted only after the widget is destroyed, so signals raised during the destruction still see
  // valid memory.
  void WindowDestroyed(HWND w) override {
    TNative* n = NativeOf(w);
    if (!n) return;
    SetBackendData(w, nullptr);
    gtk_widget_destroy(n->window);
    delete n;
  }

  // Pushes the window layer's current state to GTK. It is called on any change, so size, position,
  // visibility and iconified state are compared with the cache and applied only when they differ.
  void WindowChanged(HWND w) override {
    TNative* n = NativeOf(w);
    if (!n) return;
    GtkWindow* gw = GTK_WINDOW(n->window);
    DWORD ex = DWORD(GetWindowLong(w, GWL_EXSTYLE));
    gtk_window_set_title(gw, GetWindowTextString(w).c_str());
    gtk_window_set_skip_taskbar_hint(gw, (ex & WS_EX_TOOLWINDOW) != 0);
    gtk_window_set_keep_above(gw, (ex & WS_EX_TOPMOST) != 0);
    gtk_window_set_accept_focus(gw, (ex & WS_EX_NOACTIVATE) == 0);
    // The utility hint is set for tool windows but is not cleared when the style bit goes away.
    if (ex & WS_EX_TOOLWINDOW) gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_UTILITY);
    // An owner that has a native window becomes the transient parent, which keeps this window
    // above it; otherwise the transient parent is cleared.
    HWND owner = GetWindow(w, GW_OWNER);
    TNative* on = owner ? NativeOf(owner) : nullptr;
    gtk_window_set_transient_for(gw, on ? GTK_WINDOW(on->window) : nullptr);
    TRect r;
    GetWindowRect(w, &r);
    // Sizes are at least 1 pixel, e.g. a zero-width rectangle gives width 1.
    int width = std::max(1, r.Width()), height = std::max(1, r.Height());
    if (width != n->w || height != n->h) {
      n->w = width;
      n->h = height;
      // The size request makes the area at least this large, and the resize brings the window to
      // it.
      gtk_widget_set_size_request(n->area, width, height);
      gtk_window_resize(gw, width, height);
    }
    if (r.Left != n->x || r.Top != n->y) {
      n->x = r.Left;
      n->y = r.Top;
      gtk_window_move(gw, r.Left, r.Top);
    }
    // Shape: the window region, or nothing.
    std::vector<TRect> rects;
    // The region's rectangles are unioned into one shape; with no region the shape is removed and
    // the whole window shows.
    if (TopLevelRegion(w, rects)) {
      cairo_region_t* region = cairo_region_create();
      for (const TRect& t : rects) {
        cairo_rectangle_int_t cr{t.Left, t.Top, t.Width(), t.Height()};
        cairo_region_union_rectangle(region, &cr);
      }
      gtk_widget_shape_combine_region(n->window, region);
      cairo_region_destroy(region);
    } else {
      gtk_widget_shape_combine_region(n->window, nullptr);
    }
    bool visible = IsWindowVisible(w);
    if (visible && !n->shown) {
      gtk_widget_show(n->window);
      n->shown = true;
      // The move is repeated after show, so the mapped window takes the position the window layer
      // holds.
      gtk_window_move(gw, r.Left, r.Top);
    } else if (!visible && n->shown) {
      gtk_widget_hide(n->window);
      n->shown = false;
    }
    // Iconified state and activation are only applied to visible windows.
    if (visible) {
      bool want = IsIconic(w);
      if (want && !n->iconified) gtk_window_iconify(gw);
      if (!want && n->iconified) gtk_window_deiconify(gw);
      // Presents the window only when it is active in the window layer, not already active
      // natively, and allowed to take activation.
      if (GetActiveWindow() == w && !gtk_window_is_active(gw) && !(ex & WS_EX_NOACTIVATE)) gtk_window_present(gw);
    }
    // Any of the changes above can alter what is shown, so the whole area is redrawn.
    gtk_widget_queue_draw(n->area);
  }

  // The window is undecorated and the area fills it, so window coordinates are area coordinates
  // and only the dirty rectangle is redrawn.
  void WindowPainted(HWND w, const TRect& r) override {
    if (TNative* n = NativeOf(w)) gtk_widget_queue_draw_area(n->area, r.Left, r.Top, r.Width(), r.Height());
  }

  // Drains GTK's pending events without blocking. It returns once something was handled, at once
  // when timeoutMs is 0, or when the queue has work. Otherwise it waits in slices of at most 10
  // ms; 0xFFFFFFFF means no limit. E.g. with timeoutMs 25 after 20 ms waited, the slice is min(10,
  // 5) = 5.
  bool Pump(uint32_t timeoutMs) override {
    bool any = false;
    uint32_t start = GetTickCount();
    for (;;) {
      while (g_main_context_iteration(nullptr, FALSE)) any = true;
      if (any || timeoutMs == 0) return any;
      if (PendingMessageCount() || HasPendingSynchronize()) return true;
      // Unsigned subtraction keeps the waited time right across a tick-count wrap.
      uint32_t waited = GetTickCount() - start;
      if (timeoutMs != 0xFFFFFFFF && waited >= timeoutMs) return false;
      // GTK's events and our queue have separate wake-ups: look at both often.
      uint32_t slice = timeoutMs == 0xFFFFFFFF ? 10 : std::min<uint32_t>(10, timeoutMs - waited);
      if (WaitForQueueActivity(slice)) return true;
    }
  }

  int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override {
    GtkMessageType mt = GTK_MESSAGE_OTHER;
    const char* icon = nullptr;
    // The icon kind sits in type & 0xF0 and the button set in type & 0xF; unknown kinds get no
    // icon and a lone OK button.
    switch (type & 0xF0) {
      case MB_ICONERROR: mt = GTK_MESSAGE_ERROR; icon = "dialog-error"; break;
      case MB_ICONQUESTION: mt = GTK_MESSAGE_QUESTION; icon = "dialog-question"; break;
      case MB_ICONWARNING: mt = GTK_MESSAGE_WARNING; icon = "dialog-warning"; break;
      case MB_ICONINFORMATION: mt = GTK_MESSAGE_INFO; icon = "dialog-information"; break;
      default: break;
    }
    // The box is parented to the native window of the owner's root ancestor, if that one has a
    // native window.
    TNative* on = owner ? NativeOf(GetAncestor(owner, GA_ROOT)) : nullptr;
    GtkWidget* d = gtk_message_dialog_new(on ? GTK_WINDOW(on->window) : nullptr, GTK_DIALOG_MODAL, mt, GTK_BUTTONS_NONE,
                                          "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), caption.c_str());
    // The message type alone shows no picture: the box's icon goes beside the text, as the user knows it.
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(d));
    // The message area's parent is the row holding the text; the icon is packed into it and moved
    // to the front.
    GtkWidget* row = area ? gtk_widget_get_parent(area) : nullptr;
    if (icon && row && GTK_IS_BOX(row)) {
      GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
      gtk_widget_set_name(image, "message-box-icon");
      gtk_widget_set_valign(image, GTK_ALIGN_START);
      gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
      gtk_box_reorder_child(GTK_BOX(row), image, 0);
      gtk_widget_show(image);
    }
    auto add = [d](const char* label, int id) { gtk_dialog_add_button(GTK_DIALOG(d), label, id); };
    switch (type & 0xF) {
      case MB_OKCANCEL: add("OK", IDOK); add("Cancel", IDCANCEL); break;
      case MB_ABORTRETRYIGNORE: add("Abort", IDABORT); add("Retry", IDRETRY); add("Ignore", IDIGNORE); break;
      case MB_YESNOCANCEL: add("Yes", IDYES); add("No", IDNO); add("Cancel", IDCANCEL); break;
      case MB_YESNO: add("Yes", IDYES); add("No", IDNO); break;
      case MB_RETRYCANCEL: add("Retry", IDRETRY); add("Cancel", IDCANCEL); break;
      default: add("OK", IDOK); break;
    }
    // Boxes can nest, so the outer running box is saved and restored around the run.
    GtkWidget* outer = g_runningBox;
    g_runningBox = d;
    int r = gtk_dialog_run(GTK_DIALOG(d));
    g_runningBox = outer;
    gtk_widget_destroy(d);
    // Negative GTK responses, such as closing from the title bar or EndMessageBox, become the
    // cancel-like answer: MB_OK gives IDOK, MB_YESNO gives IDNO, and anything else gives IDCANCEL.
    if (r <= 0) {
      UINT kind = type & 0xF;
      r = kind == MB_OK ? IDOK : kind == MB_YESNO ? IDNO : IDCANCEL;
    }
    return r;
  }

  void EndMessageBox() override {
    // The DELETE_EVENT response makes gtk_dialog_run return a negative value, which MessageBox
    // maps to the cancel-like answer.
    if (g_runningBox) gtk_dialog_response(GTK_DIALOG(g_runningBox), GTK_RESPONSE_DELETE_EVENT);
  }

  bool FileDialog(const TFileDialogRequest& q, TFileDialogResult& result) override {
    TNative* on = q.Owner ? NativeOf(GetAncestor(q.Owner, GA_ROOT)) : nullptr;
    GtkWidget* d = gtk_file_chooser_dialog_new(q.Title.empty() ? (q.Save ? "Save As" : "Open") : q.Title.c_str(),
                                               on ? GTK_WINDOW(on->window) : nullptr,
                                               q.Save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                               "_Cancel", GTK_RESPONSE_CANCEL, q.Save ? "_Save" : "_Open",
                                               GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
    gtk_file_chooser_set_do_overwrite_confirmation(fc, q.OverwritePrompt);
    auto entries = ParseDialogFilter(q.Filter);
    std::vector<GtkFileFilter*> filters;
    // Patterns are matched by our own case-insensitive matcher ("*.AVI" also finds "clip.avi").
    auto* patternLists = new std::vector<std::vector<std::string>>();
    for (const auto& e : entries) patternLists->push_back(e.Patterns);
    for (size_t i = 0; i < entries.size(); ++i) {
      GtkFileFilter* f = gtk_file_filter_new();
      gtk_file_filter_set_name(f, entries[i].Description.c_str());
      gtk_file_filter_add_custom(
          f, GTK_FILE_FILTER_DISPLAY_NAME,
          [](const GtkFileFilterInfo* info, gpointer data) -> gboolean {
            auto* pats = static_cast<std::vector<std::string>*>(data);
            if (!info->display_name) return FALSE;
            for (const auto& p : *pats)
              if (MatchesFilePattern(info->display_name, p)) return TRUE;
            return FALSE;
          },
          &(*patternLists)[i], nullptr);
      gtk_file_chooser_add_filter(fc, f);
      filters.push_back(f);
    }
    // FilterIndex is 1-based; a value out of range leaves GTK's default filter selected.
    if (q.FilterIndex >= 1 && size_t(q.FilterIndex) <= filters.size())
      gtk_file_chooser_set_filter(fc, filters[size_t(q.FilterIndex - 1)]);
    if (!q.InitialDir.empty()) gtk_file_chooser_set_current_folder(fc, q.InitialDir.c_str());
    if (!q.FileName.empty()) {
      if (q.Save) {
        // The base is the part after the last '/', e.g. "/videos/clip.avi" gives "clip.avi". With
        // a folder, set_filename selects that folder, and set_current_name then fills the name
        // box.
        std::string base = q.FileName.substr(q.FileName.find_last_of('/') == std::string::npos ? 0 : q.FileName.find_last_of('/') + 1);
        if (q.FileName.find('/') != std::string::npos) gtk_file_chooser_set_filename(fc, q.FileName.c_str());
        gtk_file_chooser_set_current_name(fc, base.c_str());
      } else {
        gtk_file_chooser_set_filename(fc, q.FileName.c_str());
      }
    }
    bool ok = false;
    // Cancel or a missing filename ends with false. With FileMustExist, a name that does not exist
    // runs the dialog again.
    for (;;) {
      if (gtk_dialog_run(GTK_DIALOG(d)) != GTK_RESPONSE_ACCEPT) break;
      gchar* name = gtk_file_chooser_get_filename(fc);
      if (!name) break;
      std::string chosen = name;
      g_free(name);
      if (q.FileMustExist && !g_file_test(chosen.c_str(), G_FILE_TEST_EXISTS)) continue;
      result.FileName = chosen;
      GtkFileFilter* cur = gtk_file_chooser_get_filter(fc);
      auto it = std::find(filters.begin(), filters.end(), cur);
      // The chosen filter is reported 1-based; if it is none of ours, the requested index is
      // returned.
      result.FilterIndex = it == filters.end() ? q.FilterIndex : int(it - filters.begin()) + 1;
      ok = true;
      break;
    }
    gtk_widget_destroy(d);
    delete patternLists;
    return ok;
  }

  // The starting height's magnitude is used as an absolute pixel size of at least 1, so Height 0
  // gives 1 px. Bold and italic map to weight and style.
  bool FontDialog(HWND owner, TFontDialogData& font) override {
    TNative* on = owner ? NativeOf(GetAncestor(owner, GA_ROOT)) : nullptr;
    GtkWidget* d = gtk_font_chooser_dialog_new("Font", on ? GTK_WINDOW(on->window) : nullptr);
    PangoFontDescription* in = pango_font_description_new();
    pango_font_description_set_family(in, font.Name.c_str());
    const int px = std::max(1, std::abs(font.Height));
    pango_font_description_set_absolute_size(in, double(px) * PANGO_SCALE);
    pango_font_description_set_weight(in, (font.Style & 1) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(in, (font.Style & 2) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    gtk_font_chooser_set_font_desc(GTK_FONT_CHOOSER(d), in);
    pango_font_description_free(in);
    const bool ok = gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_OK;
    if (ok) {
      if (PangoFontDescription* out = gtk_font_chooser_get_font_desc(GTK_FONT_CHOOSER(d))) {
        if (const char* family = pango_font_description_get_family(out)) font.Name = family;
        const double size = double(pango_font_description_get_size(out)) / PANGO_SCALE;
        // Point sizes are converted at 96 dpi, e.g. 12 pt gives 16 px and Height -16.
        const double pixels = pango_font_description_get_size_is_absolute(out) ? size : size * 96.0 / 72.0;
        if (pixels > 0) font.Height = -std::max(1, int(pixels + 0.5));
        // Underline and strike-out (bits 4 and 8) are kept; bold and italic are taken from the
        // choice, and oblique counts as italic.
        font.Style = uint8_t((font.Style & 12) | (pango_font_description_get_weight(out) >= PANGO_WEIGHT_BOLD ? 1 : 0) |
                             (pango_font_description_get_style(out) != PANGO_STYLE_NORMAL ? 2 : 0));
        pango_font_description_free(out);
      }
    }
    gtk_widget_destroy(d);
    return ok;
  }

  bool ColorDialog(HWND owner, TColor& color) override {
    TNative* on = owner ? NativeOf(GetAncestor(owner, GA_ROOT)) : nullptr;
    GtkWidget* d = gtk_color_chooser_dialog_new("Colour", on ? GTK_WINDOW(on->window) : nullptr);
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(d), FALSE);
    // After ColorToRGB, red is the low byte, green the next and blue the third, matching the order
    // in which the GdkRGBA is built.
    const uint32_t rgb = uint32_t(ColorToRGB(color));
    GdkRGBA c{(rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, ((rgb >> 16) & 0xFF) / 255.0, 1.0};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(d), &c);
    const bool ok = gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_OK;
    if (ok) {
      gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(d), &c);
      // Clamps to 0..1 and rounds, e.g. 0.5 gives 0.5 * 255 + 0.5 = 128.
      auto Byte = [](double v) { return uint32_t(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
      color = TColor(Byte(c.red) | (Byte(c.green) << 8) | (Byte(c.blue) << 16));
    }
    gtk_widget_destroy(d);
    return ok;
  }

  bool OpenDocument(const std::string& target) override {
    std::string uri = target;
    // Targets with "://" or a mailto: prefix are passed as URIs. Anything else is treated as a
    // file name; g_filename_to_uri rejects a relative path, and the call then returns false.
    if (target.find("://") == std::string::npos && target.rfind("mailto:", 0) != 0) {
      gchar* u = g_filename_to_uri(target.c_str(), nullptr, nullptr);
      if (!u) return false;
      uri = u;
      g_free(u);
    }
    GError* err = nullptr;
    // Only success is reported; the error's details are freed unread.
    bool ok = gtk_show_uri_on_window(nullptr, uri.c_str(), GDK_CURRENT_TIME, &err);
    if (err) g_error_free(err);
    return ok;
  }

  void Beep(UINT) override { gdk_display_beep(gdk_display_get_default()); }

  void SetCursorShape(HWND top, HCURSOR cursor) override {
    TNative* n = top ? NativeOf(top) : nullptr;
    if (!n) return;
    // The area has no GdkWindow until it is realized, and the cursor change is then skipped.
    GdkWindow* gw = gtk_widget_get_window(n->area);
    if (!gw) return;
    GdkCursor* c = gdk_cursor_new_from_name(gdk_display_get_default(), CursorName(CursorStandardId(cursor)));
    gdk_window_set_cursor(gw, c);
    if (c) g_object_unref(c);
  }

  // Hands the pointer to the desktop's move loop using the last recorded press.
  void BeginMoveDrag(HWND top) override {
    if (TNative* n = NativeOf(top)) {
      // Our button-up will not come: the desktop takes the pointer.
      ReleaseCapture();
      gtk_window_begin_move_drag(GTK_WINDOW(n->window), g_press.button, g_press.rootX, g_press.rootY, g_press.time);
      // The desktop takes the pointer, so the window layer gets a synthesized left release at the
      // press position; otherwise it would keep the button down.
      InputMouseButton(TInputButton::Left, false, g_press.rootX, g_press.rootY);
    }
  }

  void SetPointerPos(int x, int y) override {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    // Warps the default seat's pointer to screen coordinates; it does nothing without a seat or
    // pointer.
    if (GdkDevice* p = seat ? gdk_seat_get_pointer(seat) : nullptr) gdk_device_warp(p, gdk_screen_get_default(), x, y);
  }

  void ExportClipboardText(const std::string& t) override {
    // The length is passed explicitly, so the whole string is exported.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), t.c_str(), int(t.size()));
  }

  bool ImportClipboardText(std::string& t) override {
    GtkClipboard* c = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // gtk_clipboard_wait_for_text runs a nested main loop until the clipboard owner answers; null
    // means there is no text.
    gchar* s = gtk_clipboard_wait_for_text(c);
    if (!s) return false;
    t = s;
    g_free(s);
    return true;
  }

  // Reads the root window back as a pixbuf and repacks its RGB or RGBA bytes into 0x00RRGGBB,
  // stepping by the channel count and ignoring alpha. The output size follows the pixbuf.
  bool CaptureScreen(const TRect& r, std::vector<uint32_t>& pixels) override {
    GdkWindow* root = gdk_get_default_root_window();
    if (!root || r.IsEmpty()) return false;
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, r.Left, r.Top, r.Width(), r.Height());
    if (!pb) return false;
    int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    int ch = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* p = gdk_pixbuf_read_pixels(pb);
    pixels.assign(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const guchar* q = p + size_t(y) * size_t(stride) + size_t(x) * size_t(ch);
        pixels[size_t(y) * size_t(w) + size_t(x)] = (uint32_t(q[0]) << 16) | (uint32_t(q[1]) << 8) | q[2];
      }
    g_object_unref(pb);
    return true;
  }

  TRect ScreenRect() const override {
    GdkRectangle g{0, 0, 1024, 768};
    // Uses the primary monitor or else the first one; with neither, 1024 x 768 at the origin.
    if (GdkMonitor* m = Monitor()) gdk_monitor_get_geometry(m, &g);
    return Bounds(g.x, g.y, g.width, g.height);
  }

  TRect WorkArea() const override {
    GdkRectangle g{0, 0, 1024, 768};
    if (GdkMonitor* m = Monitor()) gdk_monitor_get_workarea(m, &g);
    return Bounds(g.x, g.y, g.width, g.height);
  }

  bool CompositesAlpha() const override {
    GdkScreen* screen = gdk_screen_get_default();
    // Alpha shows only when there is both a compositor and an RGBA visual.
    return screen && gdk_screen_is_composited(screen) && gdk_screen_get_rgba_visual(screen);
  }

 private:
  static GdkMonitor* Monitor() {
    GdkDisplay* d = gdk_display_get_default();
    if (!d) return nullptr;
    // Some displays name no primary monitor, and then monitor 0 is used.
    GdkMonitor* m = gdk_display_get_primary_monitor(d);
    return m ? m : gdk_display_get_monitor(d, 0);
  }
};

}  // namespace

// gtk_init_check runs only once per process, and its result is cached. After a failure every later
// call returns nullptr without retrying. FilterEvents is installed once, so it sees every event
// before GTK.
std::unique_ptr<TBackend> CreateGtkBackend() {
  static bool tried = false, ok = false;
  if (!tried) {
    tried = true;
    ok = gtk_init_check(nullptr, nullptr);
    if (ok) gdk_event_handler_set(FilterEvents, nullptr, nullptr);
  }
  if (!ok) return nullptr;
  return std::make_unique<TGtkBackend>();
}

}  // namespace zv
