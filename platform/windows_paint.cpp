// Invalidation and painting: update regions, WM_PAINT / WM_ERASEBKGND / WM_NCPAINT, window DCs clipped
// to what shows, scrolling a window's pixels, the standard scroll bars and the caret.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/backend.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_text.h"
#include "platform/message_queue.h"
#include "platform/windows.h"
#include "platform/windows_internal.h"

namespace zv {

namespace {

// Changed surface rectangle per top-level window, waiting for the next FlushPresents; a window
// appears at most once, and repeated marks grow its rectangle to their union.
std::map<HWND, TRect> g_present;  // top-level -> changed surface rectangle

// Returns the window's full rectangle placed at originInTop in top-level surface coordinates, cut
// to its window region when one is set; that region is held in window coordinates, so it is
// shifted by the same origin first.
RegionData WindowShape(HWND w, TPoint originInTop) {
  RegionData r(Bounds(originInTop.X, originInTop.Y, w->rect.Width(), w->rect.Height()));
  if (w->windowRgn) {
    RegionData shape = *w->windowRgn;
    shape.Offset(originInTop.X, originInTop.Y);
    r = RegionData::Combine(r, shape, RGN_AND);
  }
  return r;
}

// Returns the client rectangle in top-level surface coordinates, because client is stored relative
// to the window's own (0,0).
RegionData ClientArea(HWND w) {
  TPoint o = WindowOriginInTop(w);
  return RegionData(Bounds(o.X + w->client.Left, o.Y + w->client.Top, w->client.Width(), w->client.Height()));
}

TRect ClientToTopRect(HWND w, const TRect& r) {
  TPoint o = WindowOriginInTop(w);
  TRect t = r;
  OffsetRect(t, o.X + w->client.Left, o.Y + w->client.Top);
  return t;
}

}  // namespace

// Returns an empty region for a window that does not really show or whose top-level has no
// surface; everything below works in top-level surface coordinates.
RegionData VisibleRegion(HWND w, bool clientOnly, bool clipChildren) {
  if (!ReallyVisible(w) || !TopOf(w)->surface) return RegionData();
  TPoint o = WindowOriginInTop(w);
  RegionData vis = WindowShape(w, o);
  if (clientOnly) vis = RegionData::Combine(vis, ClientArea(w), RGN_AND);
  // Ancestors' client areas and shapes, and siblings above each level.
  for (HWND c = w; c->parent; c = c->parent) {
    HWND p = c->parent;
    vis = RegionData::Combine(vis, ClientArea(p), RGN_AND);
    vis = RegionData::Combine(vis, WindowShape(p, WindowOriginInTop(p)), RGN_AND);
    for (HWND s : p->children) {
      // Siblings after c lie below it in the z-order and do not cover it.
      if (s == c) break;
      if (!(s->style & WS_VISIBLE)) continue;
      vis = RegionData::Combine(vis, WindowShape(s, WindowOriginInTop(s)), RGN_DIFF);
    }
  }
  if (clipChildren) {
    // A child shows only inside this window's client area: a child reaching into the frame leaves the
    // frame to this window's painting.
    const RegionData client = ClientArea(w);
    for (HWND k : w->children) {
      if (!(k->style & WS_VISIBLE)) continue;
      // Only the part of each visible child inside this window's client area is removed.
      vis = RegionData::Combine(vis, RegionData::Combine(WindowShape(k, WindowOriginInTop(k)), client, RGN_AND),
                                RGN_DIFF);
    }
  }
  TopOf(w);
  // Cut to the surface bounds, so nothing outside the top-level's pixels is ever reported.
  vis = RegionData::Combine(vis, RegionData(Rect(0, 0, TopOf(w)->surface->width, TopOf(w)->surface->height)), RGN_AND);
  return vis;
}

void MarkPresent(HWND top, const TRect& r) {
  // Only top-level windows own a surface, so null windows and child windows are ignored.
  if (!top || top->parent) return;
  auto it = g_present.find(top);
  if (it == g_present.end())
    g_present[top] = r;
  else
    UnionRect(it->second, it->second, r);
}

void FlushPresents() {
  if (g_present.empty()) return;
  // The map is moved out before the back end is called, so any mark made during the loop lands in
  // the emptied map for the next flush instead of the one being walked.
  auto list = std::move(g_present);
  // A moved-from map is only valid, not guaranteed empty, so it is cleared explicitly.
  g_present.clear();
  for (auto& [top, r] : list)
    if (IsWindow(top)) Backend().WindowPainted(top, r);
}

// ---------------------------------------------------------------------------------------------
// Invalidation
// ---------------------------------------------------------------------------------------------

namespace {

// Adds a region (client coordinates of w) to w's update region and, unless w clips its children, to
// the children it covers.
void AddUpdate(HWND w, const RegionData& rgn, bool erase, bool allChildren, bool noChildren) {
  // Hidden windows collect no update region, and neither do their children, because the recursion
  // stops here.
  if (!ReallyVisible(w)) return;
  // The region is clipped to the client rectangle first; an area entirely outside it marks
  // nothing, not even children.
  RegionData clip = RegionData::Combine(rgn, RegionData(Rect(0, 0, w->client.Width(), w->client.Height())), RGN_AND);
  if (clip.Empty()) return;
  w->update = RegionData::Combine(w->update, clip, RGN_OR);
  if (erase) w->erasePending = true;
  if (noChildren) return;
  // RDW_ALLCHILDREN overrides WS_CLIPCHILDREN; otherwise a clipping parent keeps the area to
  // itself.
  if (!allChildren && (w->style & WS_CLIPCHILDREN)) return;
  for (HWND c : w->children) {
    if (!(c->style & WS_VISIBLE)) continue;
    RegionData cr = clip;
    // Child rect is in the parent's client coordinates and its client rect in the child's window
    // coordinates, so the sum converts to the child's client coordinates. For a child at (10,20)
    // with client inset (2,2), parent point (15,25) becomes (3,3).
    cr.Offset(-(c->rect.Left + c->client.Left), -(c->rect.Top + c->client.Top));
    AddUpdate(c, cr, erase, allChildren, false);
    // The child's frame, when the area covers it.
    RegionData frame = clip;
    frame.Offset(-c->rect.Left, -c->rect.Top);
    // The frame is flagged only when the area touches the child's window rectangle and the child
    // actually has a non-client part, meaning its client rectangle is not the whole window.
    if (frame.Intersects(Rect(0, 0, c->rect.Width(), c->rect.Height())) && !EqualRect(c->client, Rect(0, 0, c->rect.Width(), c->rect.Height())))
      c->framePending = true;
  }
}

void RemoveUpdate(HWND w, const RegionData& rgn, bool allChildren) {
  w->update = RegionData::Combine(w->update, rgn, RGN_DIFF);
  // With nothing left to paint there is nothing to erase either.
  if (w->update.Empty()) w->erasePending = false;
  // Validation descends into children only for RDW_ALLCHILDREN, using the same coordinate shift as
  // AddUpdate.
  if (!allChildren) return;
  for (HWND c : w->children) {
    RegionData cr = rgn;
    cr.Offset(-(c->rect.Left + c->client.Left), -(c->rect.Top + c->client.Top));
    RemoveUpdate(c, cr, true);
  }
}

// A null rectangle means the whole client area, in client coordinates.
RegionData ClientRectRegion(HWND w, const TRect* r) {
  return RegionData(r ? *r : Rect(0, 0, w->client.Width(), w->client.Height()));
}

}  // namespace

bool InvalidateRect(HWND w, const TRect* r, bool erase) {
  if (!w) {
    // A null window invalidates every top-level window completely, including frames and every
    // child.
    for (HWND t : TopLevels()) RedrawWindow(t, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return true;
  }
  if (!IsWindow(w)) return false;
  AddUpdate(w, ClientRectRegion(w, r), erase, false, false);
  // The main loop is woken so it finds the new update region and paints.
  WakeMainThread();
  return true;
}

bool InvalidateRgn(HWND w, HRGN rgn, bool erase) {
  if (!IsWindow(w)) return false;
  // A null region handle means the whole client area.
  if (!rgn) return InvalidateRect(w, nullptr, erase);
  GdiRegion* r = RegionFromHandle(rgn);
  if (!r) return false;
  AddUpdate(w, r->rgn, erase, false, false);
  WakeMainThread();
  return true;
}

bool ValidateRect(HWND w, const TRect* r) {
  if (!IsWindow(w)) return false;
  RemoveUpdate(w, ClientRectRegion(w, r), false);
  // Validating the whole window also drops a pending internal paint; a partial validation leaves
  // it set.
  if (!r) w->internalPaint = false;
  return true;
}

bool ValidateRgn(HWND w, HRGN rgn) {
  if (!IsWindow(w)) return false;
  if (!rgn) return ValidateRect(w, nullptr);
  GdiRegion* r = RegionFromHandle(rgn);
  if (!r) return false;
  RemoveUpdate(w, r->rgn, false);
  return true;
}

bool GetUpdateRect(HWND w, TRect* r, bool erase) {
  if (!IsWindow(w)) return false;
  // Reports the bounding box of the update region, or an empty rectangle when there is none.
  if (r) *r = w->update.Empty() ? TRect() : w->update.box;
  if (erase && w->erasePending && !w->update.Empty()) {
    // With DCX_INTERSECTRGN and no clip region, GetDCEx clips to the current update region, so the
    // erase touches only what needs painting.
    HDC dc = GetDCEx(w, nullptr, DCX_INTERSECTRGN);
    // A zero reply means the background was not erased, so the erase stays pending.
    w->erasePending = SendMessage(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    ReleaseDC(w, dc);
  }
  // IsWindow is checked again because the WM_ERASEBKGND handler may have destroyed the window.
  return IsWindow(w) && !w->update.Empty();
}

int GetUpdateRgn(HWND w, HRGN rgn, bool erase) {
  if (!IsWindow(w)) return ERROR;
  GdiRegion* r = RegionFromHandle(rgn);
  if (!r) return ERROR;
  // Runs the optional erase first so the region copied afterwards reflects any change the handler
  // made.
  GetUpdateRect(w, nullptr, erase);
  r->rgn = w->update;
  return r->rgn.Type();
}

bool RedrawWindow(HWND w, const TRect* update, HRGN updateRgn, UINT flags) {
  // A null window repaints everything through InvalidateRect(nullptr).
  if (!w) return InvalidateRect(nullptr, nullptr, true);
  if (!IsWindow(w)) return false;
  RegionData area;
  // An update region takes precedence over an update rectangle; a region handle that does not
  // resolve leaves the area empty.
  if (updateRgn) {
    GdiRegion* r = RegionFromHandle(updateRgn);
    if (r) area = r->rgn;
  } else {
    area = ClientRectRegion(w, update);
  }
  // Invalidation runs before validation, so a call carrying both sets of flags ends with the area
  // validated.
  if (flags & RDW_INVALIDATE) {
    AddUpdate(w, area, (flags & RDW_ERASE) != 0, (flags & RDW_ALLCHILDREN) != 0, (flags & RDW_NOCHILDREN) != 0);
    if (flags & RDW_FRAME) w->framePending = true;
    if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
    // RDW_NOERASE cancels any erase request, including one left pending by an earlier call.
    if (flags & RDW_NOERASE) w->erasePending = false;
    WakeMainThread();
  }
  if (flags & RDW_VALIDATE) {
    RemoveUpdate(w, area, (flags & RDW_ALLCHILDREN) != 0);
    if (flags & RDW_NOFRAME) w->framePending = false;
    if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
  }
  // Either flag paints synchronously now rather than waiting for the loop.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(w);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------

namespace {

// Depth-first search with the parent before its children, so a parent paints before the windows
// drawn over it; a hidden window hides its whole subtree.
HWND FindInTree(HWND w) {
  if (!(w->style & WS_VISIBLE)) return nullptr;
  if (w->framePending || !w->update.Empty() || w->internalPaint) return w;
  for (HWND c : w->children)
    if (HWND f = FindInTree(c)) return f;
  return nullptr;
}

}  // namespace

HWND FindWindowToPaint() {
  // Layered top-levels show pixels supplied through UpdateLayeredWindow, so their trees are
  // searched only while the top-level itself has an update region.
  for (HWND t : TopLevels())
    if (!t->layered || !t->update.Empty())
      if (HWND f = FindInTree(t)) return f;
  return nullptr;
}

void PaintWindowNow(HWND w) {
  if (!IsWindow(w)) return;
  if (w->framePending) {
    w->framePending = false;
    // wParam 1 asks for the whole frame to be repainted.
    SendMessage(w, WM_NCPAINT, 1, 0);
    if (!IsWindow(w)) return;
  }
  if (!w->update.Empty() || w->internalPaint) {
    RegionData before = w->update;
    SendMessage(w, WM_PAINT, 0, 0);
    // A procedure that neither painted nor validated would be asked again and again.
    if (IsWindow(w) && w->update == before) {
      w->update.Clear();
      w->erasePending = false;
      w->internalPaint = false;
    }
  }
}

bool UpdateWindow(HWND w) {
  if (!IsWindow(w)) return false;
  PaintWindowNow(w);
  // A copy is iterated because painting procedures can create or destroy children while the loop
  // runs.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids)
    if (IsWindow(c) && (c->style & WS_VISIBLE)) UpdateWindow(c);
  // Painted pixels are handed to the back end right away instead of waiting for the loop to go
  // idle.
  FlushPresents();
  return true;
}

HDC GetDCEx(HWND w, HRGN clip, UINT flags) {
  if (!w) return GetDC(nullptr);
  if (!IsWindow(w)) return nullptr;
  HWND top = TopOf(w);
  if (!top->surface) return nullptr;
  // The XOR caret is erased before anything draws into this surface; otherwise inverting it later
  // would corrupt the new pixels.
  HideCaretForPaint(top);
  bool whole = (flags & DCX_WINDOW) != 0;
  // Children are clipped when either the window style or the caller asks for it.
  bool clipKids = (w->style & WS_CLIPCHILDREN) || (flags & DCX_CLIPCHILDREN);
  RegionData vis = VisibleRegion(w, !whole, clipKids);
  // o is the DC's origin in surface coordinates: the window's (0,0), or its client (0,0) when only
  // the client area is drawn.
  TPoint o = WindowOriginInTop(w);
  if (!whole) {
    o.X += w->client.Left;
    o.Y += w->client.Top;
  }
  if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
    if (GdiRegion* r = RegionFromHandle(clip)) {
      RegionData c = r->rgn;
      // The caller's region is in DC coordinates, so it is shifted by o into surface coordinates
      // before it is combined.
      c.Offset(o.X, o.Y);
      vis = RegionData::Combine(vis, c, (flags & DCX_INTERSECTRGN) ? RGN_AND : RGN_DIFF);
    }
  } else if (flags & DCX_INTERSECTRGN) {
    // The update region (used by BeginPaint and the erase in GetUpdateRect).
    RegionData u = w->update;
    u.Offset(o.X, o.Y);
    vis = RegionData::Combine(vis, u, RGN_AND);
  }
  // The clip region is converted back to DC coordinates for CreateSurfaceDC.
  vis.Offset(-o.X, -o.Y);
  HDC dc = CreateSurfaceDC(top->surface, o, &vis);
  if (GdiDC* d = DCFromHandle(dc)) {
    d->wnd = w;
    d->fromGetDC = true;
  }
  TRect box = vis.box;
  OffsetRect(box, o.X, o.Y);
  // Everything the DC can reach is marked changed now, because drawing through it is not tracked.
  MarkPresent(top, box);
  return dc;
}

HDC GetWindowDC(HWND w) { return GetDCEx(w, nullptr, DCX_WINDOW); }

HDC BeginPaint(HWND w, PAINTSTRUCT* ps) {
  if (!IsWindow(w) || !ps) return nullptr;
  *ps = PAINTSTRUCT();
  if (w->framePending) {
    w->framePending = false;
    SendMessage(w, WM_NCPAINT, 1, 0);
    if (!IsWindow(w)) return nullptr;
  }
  RegionData upd = w->update;
  bool erase = w->erasePending;
  // The update region is emptied before the DC is made, so GetDCEx cannot fall back on it; the
  // saved copy is instead passed in explicitly as the clip region.
  w->update.Clear();
  w->erasePending = false;
  w->internalPaint = false;
  auto rgn = CreateRectRgn(0, 0, 0, 0);
  if (GdiRegion* r = RegionFromHandle(rgn)) r->rgn = upd;
  HDC dc = GetDCEx(w, rgn, DCX_INTERSECTRGN);
  // GetDCEx has already copied the region's data, so the temporary handle can be deleted at once.
  DeleteObject(rgn);
  ps->hdc = dc;
  ps->rcPaint = upd.Empty() ? TRect() : upd.box;
  ps->fErase = false;
  // fErase is true when erasing was due but the WM_ERASEBKGND handler returned zero, telling the
  // painter to draw the background itself.
  if (erase && dc) ps->fErase = SendMessage(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  return dc;
}

bool EndPaint(HWND w, const PAINTSTRUCT* ps) {
  if (!ps) return false;
  if (ps->hdc) ReleaseDC(w, ps->hdc);
  // The window may have been destroyed while painting, hence the live check; the whole top-level
  // surface is marked changed.
  if (IsLiveWindow(w)) MarkPresent(TopOf(w), Rect(0, 0, TopOf(w)->rect.Width(), TopOf(w)->rect.Height()));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Scrolling
// ---------------------------------------------------------------------------------------------

int ScrollWindowEx(HWND w, int dx, int dy, const TRect* scroll, const TRect* clip, HRGN update, TRect* updateRect,
                   UINT flags) {
  if (!IsWindow(w)) return ERROR;
  TRect client = Rect(0, 0, w->client.Width(), w->client.Height());
  TRect area = scroll ? *scroll : client;
  IntersectRect(area, area, client);
  // Both the scroll rectangle and the clip rectangle are cut to the client area; null means the
  // whole client area.
  TRect cl = clip ? *clip : client;
  IntersectRect(cl, cl, client);
  HWND top = TopOf(w);
  RegionData uncovered;
  if (top->surface && ReallyVisible(w) && !area.IsEmpty()) {
    HideCaretForPaint(top);
    // Move the visible pixels; what moves in from outside the visible part must be repainted.
    RegionData vis = VisibleRegion(w, true, (w->style & WS_CLIPCHILDREN) != 0);
    TRect src = ClientToTopRect(w, area);
    TRect dstClip = ClientToTopRect(w, cl);
    // Only pixels that are visible in the source can move; the destination is their shifted copy,
    // limited to the clip rectangle and to what is visible.
    RegionData srcVis = RegionData::Combine(vis, RegionData(src), RGN_AND);
    RegionData dstArea = srcVis;
    dstArea.Offset(dx, dy);
    dstArea = RegionData::Combine(dstArea, RegionData(dstClip), RGN_AND);
    dstArea = RegionData::Combine(dstArea, vis, RGN_AND);
    GdiSurface* s = top->surface.get();
    // Reading from a snapshot lets source and destination overlap without rows being overwritten
    // before they are read.
    auto copy = std::make_unique<uint8_t[]>(s->ByteSize());
    std::memcpy(copy.get(), s->bits, s->ByteSize());
    for (const TRect& r : dstArea.rects)
      for (int y = r.Top; y < r.Bottom; ++y) {
        int sy = y - dy;
        // Destination row y takes source row y-dy and columns shifted by -dx; on a bottom-up
        // surface the stored row index is height-1-row.
        const uint8_t* from = copy.get() + size_t(s->topDown ? sy : s->height - 1 - sy) * size_t(s->stride);
        std::memcpy(s->Row(y) + r.Left * 4, from + (r.Left - dx) * 4, size_t(r.Width()) * 4);
      }
    MarkPresent(top, dstClip);
    RegionData within = RegionData::Combine(RegionData(dstClip), vis, RGN_AND);
    within = RegionData::Combine(within, RegionData(src), RGN_AND);
    // Parts of the clip rectangle inside the scroll area that received no moved pixels. For a
    // 100-row area and dy=10, rows 10 to 100 are filled and rows 0 to 10 remain uncovered.
    uncovered = RegionData::Combine(within, dstArea, RGN_DIFF);
    TPoint o = WindowOriginInTop(w);
    // uncovered is converted to client coordinates, which is what callers and AddUpdate expect.
    uncovered.Offset(-(o.X + w->client.Left), -(o.Y + w->client.Top));
    // Pending updates move with the pixels.
    if (!w->update.Empty()) {
      // The part of the pending update region inside the scroll area is shifted by the same amount
      // and added to the existing region.
      RegionData moved = RegionData::Combine(w->update, RegionData(area), RGN_AND);
      moved.Offset(dx, dy);
      w->update = RegionData::Combine(w->update, moved, RGN_OR);
    }
  }
  if (flags & SW_SCROLLCHILDREN) {
    for (HWND c : w->children) {
      TRect r = c->rect;
      // Without a scroll rectangle every child moves; with one, only children that intersect the
      // scroll area, and r serves only for that test.
      if (!scroll || IntersectRect(r, r, area)) {
        c->rect.Left += dx;
        c->rect.Right += dx;
        c->rect.Top += dy;
        c->rect.Bottom += dy;
        // WM_MOVE reports the new client-area position in the parent's client coordinates.
        SendMessage(c, WM_MOVE, 0, MAKELPARAM(c->rect.Left + c->client.Left, c->rect.Top + c->client.Top));
      }
    }
  }
  if (update)
    if (GdiRegion* r = RegionFromHandle(update)) r->rgn = uncovered;
  if (updateRect) *updateRect = uncovered.Empty() ? TRect() : uncovered.box;
  if ((flags & SW_INVALIDATE) && !uncovered.Empty())
    AddUpdate(w, uncovered, (flags & SW_ERASE) != 0, (flags & SW_SCROLLCHILDREN) != 0, false);
  // The region type of the uncovered area is returned, so nothing uncovered gives the empty-region
  // type.
  return uncovered.Type();
}

bool ScrollWindow(HWND w, int dx, int dy, const TRect* scroll, const TRect* clip) {
  // Children move only when the whole client area scrolls; the uncovered area is always
  // invalidated and erased.
  return ScrollWindowEx(w, dx, dy, scroll, clip, nullptr, nullptr, SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}

// ---------------------------------------------------------------------------------------------
// Scroll bars
// ---------------------------------------------------------------------------------------------

namespace {

// Only SB_HORZ and SB_VERT name a stored bar; SB_CTL, SB_BOTH and other values give null.
TScrollBarState* Bar(HWND w, int bar) {
  if (!IsWindow(w)) return nullptr;
  if (bar == SB_HORZ) return &w->hbar;
  if (bar == SB_VERT) return &w->vbar;
  return nullptr;
}

// Largest position reachable with a full page shown. With nMin 0, nMax 99 and nPage 10: 99-9 = 90;
// the result never falls below nMin.
int MaxPos(const SCROLLINFO& i) {
  int m = i.nMax - std::max<int>(int(i.nPage) - 1, 0);
  return std::max(i.nMin, m);
}

// Window coordinates of a bar's rectangle; empty when the style has none.
TRect BarRect(HWND w, int bar) {
  // The vertical bar sits just right of the client rectangle and the horizontal bar just below it,
  // in window coordinates.
  TRect c = w->client;
  if (bar == SB_VERT && (w->style & WS_VSCROLL))
    return Rect(c.Right, c.Top, c.Right + GetSystemMetrics(SM_CXVSCROLL), c.Bottom);
  if (bar == SB_HORZ && (w->style & WS_HSCROLL))
    return Rect(c.Left, c.Bottom, c.Right, c.Bottom + GetSystemMetrics(SM_CYHSCROLL));
  return TRect();
}

// The thumb's rectangle within a bar rectangle.
TRect ThumbRect(const TScrollBarState& s, const TRect& r, bool vert) {
  // Arrow buttons are square, sized by the bar's thickness. Example: a 17-by-200 vertical bar has
  // 17-pixel arrows and a 166-pixel track.
  int arrow = vert ? r.Width() : r.Height();
  int len = (vert ? r.Height() : r.Width()) - 2 * arrow;
  int range = s.info.nMax - s.info.nMin + 1;
  // No thumb when the track is too short, the range is empty, or one page covers the whole range.
  if (len <= 8 || range <= 0 || s.info.nPage >= UINT(range)) return TRect();
  // The thumb is sized in proportion to page/range, with an 8-pixel minimum; without a page it is
  // as long as an arrow. For range 100, page 10 and track 166: max(8, 16) = 16.
  int thumb = s.info.nPage ? std::max(8, int(int64_t(len) * s.info.nPage / range)) : arrow;
  thumb = std::min(thumb, len);
  int span = MaxPos(s.info) - s.info.nMin;
  // The offset maps nPos linearly from nMin..MaxPos onto the free track length; 64-bit math keeps
  // the product from overflowing. With pos 45 of span 90: (166-16)*45/90 = 75.
  int off = span > 0 ? int(int64_t(len - thumb) * (s.info.nPos - s.info.nMin) / span) : 0;
  if (vert) return Rect(r.Left, r.Top + arrow + off, r.Right, r.Top + arrow + off + thumb);
  return Rect(r.Left + arrow + off, r.Top, r.Left + arrow + off + thumb, r.Bottom);
}

void DrawBar(HWND w, HDC dc, int bar) {
  TRect r = BarRect(w, bar);
  if (r.IsEmpty()) return;
  bool vert = bar == SB_VERT;
  const TScrollBarState& s = vert ? w->vbar : w->hbar;
  HBRUSH track = CreateSolidBrush(RGB(0xE0, 0xE0, 0xE0));
  FillRect(dc, &r, track);
  DeleteObject(track);
  int a = vert ? r.Width() : r.Height();
  TRect a1 = vert ? Rect(r.Left, r.Top, r.Right, r.Top + a) : Rect(r.Left, r.Top, r.Left + a, r.Bottom);
  TRect a2 = vert ? Rect(r.Left, r.Bottom - a, r.Right, r.Bottom) : Rect(r.Right - a, r.Top, r.Right, r.Bottom);
  // Bit 1 disables the up/left arrow and bit 2 the down/right arrow; with both bits set the thumb
  // is not drawn either.
  bool disabled = (s.disabledArrows & ESB_DISABLE_BOTH) == ESB_DISABLE_BOTH;
  DrawFrameControl(dc, &a1, DFC_SCROLL, (vert ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | ((s.disabledArrows & 1) ? DFCS_INACTIVE : 0));
  DrawFrameControl(dc, &a2, DFC_SCROLL, (vert ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | ((s.disabledArrows & 2) ? DFCS_INACTIVE : 0));
  TRect t = ThumbRect(s, r, vert);
  if (!t.IsEmpty() && !disabled) {
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &t, face);
    DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
  }
}

}  // namespace

int SetScrollInfo(HWND w, int bar, const SCROLLINFO* info, bool redraw) {
  TScrollBarState* s = Bar(w, bar);
  if (!s || !info) return 0;
  if (info->fMask & SIF_RANGE) {
    s->info.nMin = info->nMin;
    // nMax is raised to at least nMin, so the range always holds one position or more.
    s->info.nMax = std::max(info->nMin, info->nMax);
  }
  // The page is capped at the range size; page 500 over 0..99 becomes 100.
  if (info->fMask & SIF_PAGE) s->info.nPage = std::min<UINT>(info->nPage, UINT(s->info.nMax - s->info.nMin + 1));
  if (info->fMask & SIF_POS) s->info.nPos = info->nPos;
  // The position is clamped after every change, so a new range or page also pulls an old position
  // back inside.
  s->info.nPos = std::clamp(s->info.nPos, s->info.nMin, MaxPos(s->info));
  // Only the frame is invalidated, where BarRect places the bars; the client area and children are
  // left alone.
  if (redraw && IsWindowVisible(w)) RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN | RDW_NOERASE);
  return s->info.nPos;
}

bool GetScrollInfo(HWND w, int bar, SCROLLINFO* info) {
  TScrollBarState* s = Bar(w, bar);
  if (!s || !info) return false;
  UINT mask = info->fMask;
  if (mask & SIF_RANGE) {
    info->nMin = s->info.nMin;
    info->nMax = s->info.nMax;
  }
  if (mask & SIF_PAGE) info->nPage = s->info.nPage;
  if (mask & SIF_POS) info->nPos = s->info.nPos;
  if (mask & SIF_TRACKPOS) info->nTrackPos = s->info.nTrackPos;
  return true;
}

int SetScrollPos(HWND w, int bar, int pos, bool redraw) {
  TScrollBarState* s = Bar(w, bar);
  if (!s) return 0;
  int old = s->info.nPos;
  // Only fMask and nPos are read by SetScrollInfo for SIF_POS, so the other fields are left unset.
  SCROLLINFO i;
  i.fMask = SIF_POS;
  i.nPos = pos;
  SetScrollInfo(w, bar, &i, redraw);
  return old;
}

int GetScrollPos(HWND w, int bar) {
  TScrollBarState* s = Bar(w, bar);
  return s ? s->info.nPos : 0;
}

bool SetScrollRange(HWND w, int bar, int minPos, int maxPos, bool redraw) {
  SCROLLINFO i;
  i.fMask = SIF_RANGE;
  i.nMin = minPos;
  i.nMax = maxPos;
  // Succeeds only for SB_HORZ or SB_VERT; the comma expression returns true after the update.
  return Bar(w, bar) && (SetScrollInfo(w, bar, &i, redraw), true);
}

bool GetScrollRange(HWND w, int bar, int* minPos, int* maxPos) {
  TScrollBarState* s = Bar(w, bar);
  if (!s) return false;
  if (minPos) *minPos = s->info.nMin;
  if (maxPos) *maxPos = s->info.nMax;
  return true;
}

bool ShowScrollBar(HWND w, int bar, bool show) {
  if (!IsWindow(w)) return false;
  DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : 0;
  if (!bits) return false;
  DWORD style = show ? (w->style | bits) : (w->style & ~bits);
  if (style == w->style) return true;
  w->style = style;
  // SWP_FRAMECHANGED asks for the frame to be recalculated, so the client area shrinks or grows
  // around the added or removed bar.
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return true;
}

bool EnableScrollBar(HWND w, UINT bar, UINT arrows) {
  if (!IsWindow(w)) return false;
  // The arrows value replaces the previous flags rather than being merged with them;
  // ESB_ENABLE_BOTH clears them.
  if (bar == UINT(SB_HORZ) || bar == UINT(SB_BOTH)) w->hbar.disabledArrows = arrows;
  if (bar == UINT(SB_VERT) || bar == UINT(SB_BOTH)) w->vbar.disabledArrows = arrows;
  if (IsWindowVisible(w)) RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN | RDW_NOERASE);
  return true;
}

// Flat scroll bars are the standard bars here: set-up succeeds for any valid window and every call
// forwards.
bool InitializeFlatSB(HWND w) { return IsWindow(w); }
void UninitializeFlatSB(HWND) {}
int FlatSB_SetScrollInfo(HWND w, int bar, const SCROLLINFO* info, bool redraw) { return SetScrollInfo(w, bar, info, redraw); }
bool FlatSB_GetScrollInfo(HWND w, int bar, SCROLLINFO* info) { return GetScrollInfo(w, bar, info); }
int FlatSB_SetScrollPos(HWND w, int bar, int pos, bool redraw) { return SetScrollPos(w, bar, pos, redraw); }
int FlatSB_GetScrollPos(HWND w, int bar) { return GetScrollPos(w, bar); }
bool FlatSB_ShowScrollBar(HWND w, int bar, bool show) { return ShowScrollBar(w, bar, show); }
bool FlatSB_EnableScrollBar(HWND w, int bar, UINT arrows) { return EnableScrollBar(w, UINT(bar), arrows); }
// Properties are accepted and ignored.
bool FlatSB_SetScrollProp(HWND w, UINT, intptr_t, bool) { return IsWindow(w); }

// ---------------------------------------------------------------------------------------------
// Default painting messages
// ---------------------------------------------------------------------------------------------

namespace {

void DrawFrame(HWND w) {
  HDC dc = GetWindowDC(w);
  if (!dc) return;
  TRect r = Rect(0, 0, w->rect.Width(), w->rect.Height());
  if (w->style & WS_THICKFRAME || (w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) {
    // BF_ADJUST shrinks r past the drawn edge, so each later element is drawn inside the one
    // before it.
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    // The 2-pixel raised edge is part of the frame width, so only the remaining lines are filled
    // with the face colour.
    int extra = (w->style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME) - 2 : GetSystemMetrics(SM_CXDLGFRAME) - 2;
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    for (int i = 0; i < extra; ++i) {
      FrameRect(dc, &r, face);
      InflateRect(r, -1, -1);
    }
  } else if (w->style & WS_BORDER) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(r, -1, -1);
  }
  // WS_CAPTION spans two style bits, and both must be set; child windows never get a caption bar.
  if ((w->style & WS_CAPTION) == WS_CAPTION && !(w->style & WS_CHILD)) {
    int h = (w->exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
    // The caption is h-1 pixels tall, and the last row of its h becomes the face-coloured
    // separator line below it.
    TRect cap = Rect(r.Left, r.Top, r.Right, r.Top + h - 1);
    bool active = GetActiveWindow() == w;
    FillRect(dc, &cap, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    TRect tr = cap;
    tr.Left += 4;
    DrawText(dc, w->text.c_str(), int(w->text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    TRect line = Rect(r.Left, cap.Bottom, r.Right, cap.Bottom + 1);
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
    r.Top += h;
  }
  if (w->exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (w->exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  DrawBar(w, dc, SB_VERT);
  DrawBar(w, dc, SB_HORZ);
  // Where both bars meet, the square corner left between them is filled with the face colour.
  if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL)) {
    TRect corner = Rect(w->client.Right, w->client.Bottom, w->client.Right + GetSystemMetrics(SM_CXVSCROLL),
                        w->client.Bottom + GetSystemMetrics(SM_CYHSCROLL));
    FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
  }
  ReleaseDC(w, dc);
}

}  // namespace

LRESULT DefPaintMessage(HWND w, UINT msg, WPARAM wParam, LPARAM, bool& handled) {
  // Any message listed below is handled here; everything else is left to the caller.
  handled = true;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint validates the update region and EndPaint marks the pixels, so an unhandled
      // WM_PAINT is not sent again.
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH br = w->cls->wc.hbrBackground;
      // Without a class brush nothing is erased and the zero result keeps fErase true.
      if (!br) return 0;
      uintptr_t v = reinterpret_cast<uintptr_t>(br);
      // Class brushes up to 31 stand for a system colour index plus one, as in Win32 class
      // registration.
      if (v <= 31) br = GetSysColorBrush(int(v) - 1);
      TRect r;
      GetClientRect(w, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, br);
      // Returning 1 reports the background as erased.
      return 1;
    }
    case WM_NCPAINT: DrawFrame(w); return 0;
    case WM_PRINTCLIENT: return 0;
    default: handled = false; return 0;
  }
}

// Default scroll-bar clicks: line and page steps, thumb clicks as a final position.
LRESULT ScrollBarClick(HWND w, int hit, POINT screen) {
  int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
  TRect r = BarRect(w, bar);
  if (r.IsEmpty()) return 0;
  TPoint o = WindowOriginOnScreen(w);
  // The screen point is converted to window coordinates, the system BarRect uses.
  int x = screen.X - o.X, y = screen.Y - o.Y;
  bool vert = bar == SB_VERT;
  const TScrollBarState& s = vert ? w->vbar : w->hbar;
  // A bar with both arrows disabled ignores clicks.
  if ((s.disabledArrows & ESB_DISABLE_BOTH) == ESB_DISABLE_BOTH) return 0;
  int a = vert ? r.Width() : r.Height();
  int along = vert ? y - r.Top : x - r.Left;
  int len = vert ? r.Height() : r.Width();
  TRect t = ThumbRect(s, r, vert);
  int code;
  int pos = 0;
  // Zones are tested in order: first arrow, last arrow, thumb, then the track before or after the
  // thumb. With 17-pixel arrows on a 200-pixel bar, along 5 is a line step and along 190 is a line
  // step the other way.
  if (along < a)
    code = SB_LINEUP;
  else if (along >= len - a)
    code = SB_LINEDOWN;
  else if (!t.IsEmpty() && PtInRect(t, Point(x, y))) {
    code = SB_THUMBPOSITION;
    // A click on the thumb reports the current position, so it does not move the thumb.
    pos = s.info.nPos;
  } else if (!t.IsEmpty() && (vert ? y < t.Top : x < t.Left))
    code = SB_PAGEUP;
  else
    code = SB_PAGEDOWN;
  UINT m = vert ? WM_VSCROLL : WM_HSCROLL;
  SendMessage(w, m, MAKEWPARAM(code, pos), 0);
  // SB_ENDSCROLL follows only if the first message left the window alive.
  if (IsWindow(w)) SendMessage(w, m, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Caret
// ---------------------------------------------------------------------------------------------

namespace {

// The single caret shared by all windows: it is drawn by XOR into the top-level surface, and drawn
// records whether those pixels are inverted right now.
struct TCaret {
  HWND wnd = nullptr;
  int width = 1, height = 1;
  bool grey = false;
  TPoint pos;
  // A new caret stays hidden until ShowCaret lowers the count to zero.
  int hideCount = 1;  // created hidden
  bool drawn = false;
  bool blinkOn = true;
  DWORD nextBlink = 0;
  // Blink half-period in milliseconds, held in the caret, so CreateCaret's reset puts it back to
  // 530.
  UINT blinkTime = 530;
} g_caret;

// Inversion is its own undo, so drawing and erasing run the same code and drawn must stay exact;
// pixels outside the window's visible client area or the surface are left alone.
void InvertCaret() {
  HWND w = g_caret.wnd;
  if (!IsWindow(w)) return;
  HWND top = TopOf(w);
  if (!top->surface) return;
  RegionData vis = VisibleRegion(w, true, (w->style & WS_CLIPCHILDREN) != 0);
  TPoint o = WindowOriginInTop(w);
  TRect r = Bounds(o.X + w->client.Left + g_caret.pos.X, o.Y + w->client.Top + g_caret.pos.Y, g_caret.width, g_caret.height);
  GdiSurface* s = top->surface.get();
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (vis.Contains(x, y) && s->Contains(x, y)) {
        uint8_t* p = s->Row(y) + x * 4;
        // A grey caret inverts only half the bits, so it shows on any colour.
        uint8_t mask = g_caret.grey ? 0x80 : 0xFF;
        p[0] ^= mask;
        p[1] ^= mask;
        p[2] ^= mask;
      }
  MarkPresent(top, r);
}

void EraseCaret() {
  if (g_caret.drawn) {
    InvertCaret();
    g_caret.drawn = false;
  }
}

}  // namespace

void HideCaretForPaint(HWND top) {
  // Only a caret drawn into this top-level's surface is erased.
  if (g_caret.drawn && IsWindow(g_caret.wnd) && TopOf(g_caret.wnd) == top) EraseCaret();
}

void CaretIdle(uint32_t now) {
  if (!IsWindow(g_caret.wnd)) return;
  bool want = g_caret.hideCount <= 0 && ReallyVisible(g_caret.wnd);
  // The signed difference keeps the deadline test right when the 32-bit tick count wraps. Example:
  // nextBlink 1000 and now 1000 toggle blinkOn and set nextBlink to 1530.
  if (want && int32_t(now - g_caret.nextBlink) >= 0) {
    g_caret.blinkOn = !g_caret.blinkOn;
    g_caret.nextBlink = now + g_caret.blinkTime;
  }
  bool show = want && g_caret.blinkOn;
  // The surface is inverted only when the wanted state differs from what is drawn, so repeated
  // idle calls change nothing.
  if (show != g_caret.drawn) {
    InvertCaret();
    g_caret.drawn = show;
  }
}

uint32_t NextCaretDeadline(uint32_t now) {
  // 0xFFFFFFFF means no deadline, for a caret that is missing or hidden; 0 means it is already
  // due.
  if (!IsWindow(g_caret.wnd) || g_caret.hideCount > 0) return 0xFFFFFFFF;
  int32_t d = int32_t(g_caret.nextBlink - now);
  return d <= 0 ? 0 : uint32_t(d);
}

void ForgetCaret(HWND w) {
  if (g_caret.wnd == w) {
    // The pixels are not inverted back, because the window is going away; drawn is only cleared so
    // no later call inverts them.
    g_caret.drawn = false;
    g_caret.wnd = nullptr;
  }
}

bool CreateCaret(HWND w, HBITMAP bitmap, int width, int height) {
  if (!IsWindow(w)) return false;
  // Any previous caret is erased from its window before the state is replaced.
  DestroyCaret();
  g_caret = TCaret{};
  g_caret.wnd = w;
  // A zero size takes the system border metric, and sizes never fall below 1.
  g_caret.width = std::max(1, width ? width : GetSystemMetrics(SM_CXBORDER));
  g_caret.height = std::max(1, height ? height : GetSystemMetrics(SM_CYBORDER));
  // The bitmap value 1 selects the grey caret; other bitmaps are not drawn, so the caret is always
  // a solid block.
  g_caret.grey = reinterpret_cast<uintptr_t>(bitmap) == 1;
  return true;
}

bool DestroyCaret() {
  if (!g_caret.wnd) return false;
  EraseCaret();
  g_caret.wnd = nullptr;
  return true;
}

bool SetCaretPos(int x, int y) {
  if (!g_caret.wnd) return false;
  EraseCaret();
  g_caret.pos = Point(x, y);
  // With blinkOn false and the deadline set to now, the next CaretIdle flips blinkOn to true and
  // draws the caret at its new spot at once.
  g_caret.blinkOn = false;  // shows at once on the next idle turn
  g_caret.nextBlink = GetTickCount();
  WakeMainThread();
  return true;
}

bool GetCaretPos(POINT* pt) {
  if (!g_caret.wnd || !pt) return false;
  *pt = g_caret.pos;
  return true;
}

bool ShowCaret(HWND w) {
  // A null window matches the current caret; another window's request fails.
  if (!g_caret.wnd || (w && w != g_caret.wnd)) return false;
  // The hide count never drops below zero, so extra ShowCaret calls do not pile up against later
  // HideCaret calls.
  if (g_caret.hideCount > 0) --g_caret.hideCount;
  g_caret.blinkOn = false;
  g_caret.nextBlink = GetTickCount();
  WakeMainThread();
  return true;
}

bool HideCaret(HWND w) {
  if (!g_caret.wnd || (w && w != g_caret.wnd)) return false;
  // Hides nest: each HideCaret needs its own ShowCaret before the caret appears again.
  ++g_caret.hideCount;
  EraseCaret();
  return true;
}

UINT GetCaretBlinkTime() { return g_caret.blinkTime; }
bool SetCaretBlinkTime(UINT ms) {
  // Values below 50 ms are raised to 50.
  g_caret.blinkTime = std::max<UINT>(ms, 50);
  return true;
}

}  // namespace zv
