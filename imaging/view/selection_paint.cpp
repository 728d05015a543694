// The selection overlays: the animated outline of the mask, the dashes of polygons being drawn, and the
// timer that moves them.
#include <algorithm>

#include "imaging/core/ie_canvas.h"
#include "imaging/core/mask.h"
#include "imaging/view/imaging_view.h"
#include "platform/gdi_draw.h"
#include "platform/win32.h"

namespace zv {

namespace {

// What a line of dashes needs while LineDDA walks it.
struct TDashLine {
  // The canvas that receives each dash pixel; Polygon supplies the two colours and carries
  // DashPhase from one pixel to the next.
  TCanvas* Canvas;
  TIEViewPolygon* Polygon;
};

// Dash phases 0-3 in colour 1 and 4-7 in colour 2, one phase per pixel.
void MarchingAntsPixel(int X, int Y, intptr_t Data) {
  // Data is the address of the TDashLine that DrawPolygonDashes passes through LineDDA's intptr_t
  // argument, so it is cast straight back.
  auto* D = reinterpret_cast<TDashLine*>(Data);
  TIEViewPolygon* P = D->Polygon;
  D->Canvas->SetPixels(X, Y, P->DashPhase < 4 ? P->Color1 : P->Color2);
  // The phase lives in the polygon, not in a local, so the pattern continues across corners and
  // from one segment to the next. For example, a segment that ends at phase 3 leaves the next
  // segment starting in colour 2 at phase 4.
  P->DashPhase = (P->DashPhase + 1) % 8;
}

// The client rectangle of a rectangle polygon as its dashes are drawn: from the first corner to one pixel
// before the client position of the third.
TRect RectangleClientRect(TIELayer* L, const TIEViewPolygon* P) {
  // Points[0] and Points[2] are taken as opposite corners. Corners at client (10,10) and (50,30)
  // give the rectangle 10,10,49,29.
  return TRect(L->BitmapToClientX(P->Points[0].X), L->BitmapToClientY(P->Points[0].Y),
               L->BitmapToClientX(P->Points[2].X) - 1, L->BitmapToClientY(P->Points[2].Y) - 1);
}

}  // namespace

void TImagingView::PaintSelectionGrid(int32_t, int32_t, int32_t, int32_t) {}

// A not-mode pen inverts the pixels it covers, so drawing the same line twice leaves the screen as
// it was. The line joins the last mouse position to the last placed vertex, and only while a
// polygon (not a lasso) is being drawn.
void TImagingView::DrawRubberLine() {
  const TIEViewPolygon* P = SelectionPolygon();
  TIELayer* L = CurrentLayer();
  if (!FPolySelecting || FLassoSelecting || P == nullptr || P->Count == 0 || L == nullptr || !HasParentWindow())
    return;
  const TPoint& Last = P->Points[size_t(P->Count) - 1];
  // A separator last means the sub-polygon has just been closed, so there is no open vertex to
  // stretch a line from.
  if (Last.X == IEPolygonSeparator) return;
  TCanvas* C = Canvas();
  TPen Saved;
  // The pen is saved and restored at the end so the not mode and width do not leak into later
  // drawing on the canvas.
  Saved.Assign(C->Pen());
  C->Pen()->SetStyle(psSolid);
  C->Pen()->SetMode(pmNot);
  C->Pen()->SetWidth(1);
  C->MoveTo(FLastMouseX, FLastMouseY);
  C->LineTo(L->BitmapToClientX(Last.X), L->BitmapToClientY(Last.Y));
  C->Pen()->Assign(&Saved);
}

// Corner grips, and side grips at the middle of each side, of a rectangle selection.
void TImagingView::DrawSelectionGrips(TIEViewPolygon* P) {
  // Every grip needs Points[0] to Points[3]; PaintSelections calls this only for a polygon that
  // passes IsRectanglePolygon.
  TIELayer* L = CurrentLayer();
  if (L == nullptr || P->Canvas == nullptr) return;
  const int32_t Left = L->BitmapToClientX(P->Points[0].X), Top = L->BitmapToClientY(P->Points[0].Y);
  const int32_t Right = L->BitmapToClientX(P->Points[2].X), Bottom = L->BitmapToClientY(P->Points[2].Y);
  TIECanvas C(P->Canvas);
  C.Pen()->SetStyle(psSolid);
  C.Pen()->SetMode(pmCopy);
  C.Pen()->SetColor(FGripPenColor);
  C.Pen()->SetWidth(1);
  C.Brush()->SetStyle(FGripBrushStyle);
  C.Brush()->SetColor(FGripBrushColor);
  const int32_t g = FGripSize;
  auto Grip = [&](int32_t X, int32_t Y) {
    // A grip is a box 2g wide centred on the point, drawn as a rectangle for FGripShape 0 and as
    // an ellipse for any other value; g=3 at (100,50) gives 97,47,103,53.
    if (FGripShape == 0)
      C.Rectangle(X - g, Y - g, X + g, Y + g);
    else
      C.Ellipse(X - g, Y - g, X + g, Y + g);
  };
  for (int32_t k = 0; k < 4; ++k) Grip(L->BitmapToClientX(P->Points[size_t(k)].X), L->BitmapToClientY(P->Points[size_t(k)].Y));
  if (FSideGrips) {
    // The sum is taken in 64 bits so two large client coordinates cannot overflow; Left 10 and
    // Right 51 give MidX 30.
    const int32_t MidX = int32_t((int64_t(Left) + Right) / 2), MidY = int32_t((int64_t(Top) + Bottom) / 2);
    Grip(MidX, Top);
    Grip(MidX, Bottom);
    Grip(Left, MidY);
    Grip(Right, MidY);
  }
  PaintSelectionGrid(Left, Top, Right, Bottom);
}

void TImagingView::DrawPolygonDashes(int32_t Index, TIEViewPolygon* P) {
  TIELayer* L = CurrentLayer();
  if (P->Count == 0 || L == nullptr) return;
  TDashLine D{P->Canvas, P};
  // Phase runs 0 to 9 (see PaintSelections), and mod 8 turns it into the start of the dash
  // pattern, so the outline shifts on each timer tick; Phase 9 starts at DashPhase 1.
  P->DashPhase = P->Phase % 8;
  auto Line = [&](int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    LineDDA(X1, Y1, X2, Y2, MarchingAntsPixel, reinterpret_cast<intptr_t>(&D));
  };
  auto Passed = [&](int32_t Point, int32_t X, int32_t Y) {
    if (OnDrawPolygon) OnDrawPolygon(this, Index, Point, P->Canvas, X, Y);
  };
  auto CX = [&](int32_t X) { return L->BitmapToClientX(X); };
  auto CY = [&](int32_t Y) { return L->BitmapToClientY(Y); };
  // A rectangle is drawn clockwise from its top-left, with the phase carried round the corners.
  // After each side the corner it reached is reported; corner 0 is reported last, after the grid.
  if (IsRectanglePolygon(P->Points.data(), P->Count)) {
    // Stored for PaintShadedSelection, which shades the view outside this rectangle.
    FLastDrawnRect = RectangleClientRect(L, P);
    const int32_t Left = FLastDrawnRect.Left, Top = FLastDrawnRect.Top;
    const int32_t Right = FLastDrawnRect.Right, Bottom = FLastDrawnRect.Bottom;
    Line(Left, Top, Right, Top);
    Passed(1, Right, Top);
    Line(Right, Top, Right, Bottom);
    Passed(2, Right, Bottom);
    Line(Right, Bottom, Left, Bottom);
    Passed(3, Left, Bottom);
    Line(Left, Bottom, Left, Top);
    if (FRectSelecting || FRectMoved) PaintSelectionGrid(Left, Top, Right, Bottom);
    Passed(0, Left, Top);
    return;
  }
  // First indexes the first point of the current sub-polygon; sub-polygons are split by points
  // whose X is IEPolygonSeparator.
  int32_t First = 0;
  for (int32_t i = 1; i < P->Count; ++i) {
    const TPoint& A = P->Points[size_t(i) - 1];
    const TPoint& B = P->Points[size_t(i)];
    // At a separator the sub-polygon is closed back to its first point, and the extra ++i skips
    // past the new first point so no segment is drawn from the separator. With P0 P1 P2 SEP P4 P5:
    // P0-P1, P1-P2, closing P2-P0, then P4-P5.
    if (B.X == IEPolygonSeparator) {
      const TPoint& S = P->Points[size_t(First)];
      if (A.X != IEPolygonSeparator) Line(CX(A.X), CY(A.Y), CX(S.X), CY(S.Y));
      First = i + 1;
      ++i;
      continue;
    }
    // This happens only when two separators stand together, since the skip above otherwise leaves
    // A on the new first point.
    if (A.X == IEPolygonSeparator) continue;
    Line(CX(A.X), CY(A.Y), CX(B.X), CY(B.Y));
    Passed(i - 1, CX(A.X), CY(A.Y));
  }
  const TPoint& Last = P->Points[size_t(P->Count) - 1];
  // While the user is still placing points (FPolySelecting), the last sub-polygon stays open and
  // the rubber line follows the mouse instead. A trailing separator means the loop already closed
  // it.
  if (!FPolySelecting && First < P->Count && Last.X != IEPolygonSeparator) {
    const TPoint& S = P->Points[size_t(First)];
    Line(CX(Last.X), CY(Last.Y), CX(S.X), CY(S.Y));
  }
}

void TImagingView::PaintSelections(TObject* Sender, bool CheckLock) {
  if (!HasParentWindow()) return;
  bool Animated = false;
  // Only the selection timer passes a TTimer as Sender; Paint passes the view itself, so a repaint
  // redraws without moving the ants.
  const bool FromTimer = dynamic_cast<TTimer*>(Sender) != nullptr;
  for (size_t Index = 0; Index < FPolygons.size(); ++Index) {
    TIEViewPolygon* P = FPolygons[Index].get();
    if (!P->Visible) continue;
    if (P->Animated) {
      Animated = true;
      if (FromTimer && !GestureRunning()) {
        // Phases advance before the lock and clip checks below, so animation keeps time even for
        // polygons that are skipped this pass.
        P->Phase = (P->Phase + 1) % 10;
        ++FAnimationCounter;
      }
    }
    TCanvas* C = P->Canvas;
    if (C == nullptr || FLockPaint > 0 || (CheckLock && C->LockCount() > 0) || FAutoScrolling) continue;
    const TRect Clip = C->ClipRect();
    if (Clip.Right <= Clip.Left || Clip.Bottom <= Clip.Top) continue;
    // Grips are drawn only on a sizeable rectangle when no rectangle is being dragged, moved or
    // shifted as a selection (FSelectionMove below zero).
    if (P->Sizeable && IsRectanglePolygon(P->Points.data(), P->Count) && !FRectSelecting && FSelectionMove < 0 &&
        !FRectMoved)
      DrawSelectionGrips(P);
    if (P == SelectionPolygon() && !FMask->IsEmpty() && !GestureRunning()) {
      TIELayer* L = CurrentLayer();
      if (L == nullptr) continue;
      // A rectangle shown by its mask's outline is still the rectangle last drawn (a shading navigator
      // dims around it).
      if (IsRectanglePolygon(P->Points.data(), P->Count)) FLastDrawnRect = RectangleClientRect(L, P);
      // FOutlineDelay is reloaded on zoom and scroll and counted down by TickDelayCounters once
      // per pass; until it reaches zero the mask outline is not drawn.
      if (FOutlineDelay > 0) continue;
      const uint32_t Start = GetTickCount();
      FMask->DrawOutline(C, L->DrawDest.X, L->DrawDest.Y, L->DrawDest.Width, L->DrawDest.Height, L->DrawSource.X,
                         L->DrawSource.Y, L->DrawSource.Width, L->DrawSource.Height, FAnimationCounter,
                         FOutlineColor1, FOutlineColor2, nullptr);
      const uint32_t Elapsed = GetTickCount() - Start;
      // The interval is five times the time the outline took to draw, with a floor of 210 ms: 60
      // ms of drawing gives 300 ms. The unsigned subtraction stays right across a GetTickCount
      // wrap.
      if (FSelectionTimer != nullptr) FSelectionTimer->SetInterval(std::max<uint32_t>(210, Elapsed * 100 / 20));
      continue;
    }
    DrawPolygonDashes(int32_t(Index), P);
  }
  if (FSelectionTimer == nullptr) {
    // The timer is created on the first pass. Its tick calls SelectionTimerTick, which is the path
    // by which Sender becomes a TTimer above.
    FSelectionTimer = std::make_unique<TTimer>(nullptr);
    FSelectionTimer->SetInterval(210);
    FSelectionTimer->OnTimer = [this](TObject* Timer) { SelectionTimerTick(Timer); };
  }
  // The timer runs while a delay still has to be counted down or a visible polygon is animated,
  // and stops otherwise.
  FSelectionTimer->SetEnabled(FFilterDelay > 0 || FOutlineDelay > 0 || Animated);
  TickDelayCounters();
}

}  // namespace zv
