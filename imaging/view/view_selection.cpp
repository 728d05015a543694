// Building, moving and removing the view's selection: rectangles, ellipses, polygons and lassos, the
// magic wand, grips and the mask kept in step with the polygon.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/core/geometry.h"
#include "imaging/core/mask.h"
#include "imaging/proc/magic_wand.h"
#include "imaging/view/imaging_view.h"
#include "imaging/view/view_math.h"

namespace zv {

using view_math::RoundI;
using view_math::Sat;
using view_math::TruncI;

namespace {

// A point whose X equals IEPolygonSeparator splits one point list into sub-polygons; its Y carries
// no meaning here.
bool IsSeparator(const TPoint& P) { return P.X == IEPolygonSeparator; }

}  // namespace

// True only for exactly four points where every edge, taken cyclically, is strictly horizontal or
// strictly vertical with nonzero length and the two kinds alternate. For example
// (0,0),(5,0),(5,3),(0,3) passes, and so does the same box listed starting with a vertical edge.
bool IsRectanglePolygon(const TPoint* Points, int32_t Count) {
  if (Points == nullptr || Count != 4) return false;
  for (int32_t i = 0; i < 4; ++i) {
    const TPoint& A = Points[i];
    const TPoint& B = Points[(i + 1) % 4];
    const bool Across = A.Y == B.Y && A.X != B.X;
    const bool Down = A.X == B.X && A.Y != B.Y;
    // Edges alternate: the first one sets which kind the even edges are.
    const bool FirstAcross = Points[0].Y == Points[1].Y;
    // Even edges must match the first edge's kind and odd edges the other kind, so a list whose
    // edges turn back on themselves fails.
    const bool WantAcross = (i % 2 == 0) == FirstAcross;
    if (WantAcross ? !Across : !Down) return false;
  }
  return true;
}

bool TImagingView::GestureRunning() const {
  return FRectSelecting || FPolySelecting || FEllipseSelecting || FGripDragged != 0 || FSelectionMove >= 0 ||
         FRectMoved;
}

// Converts only when selections are given in client coordinates and a current layer exists;
// otherwise the value passes through unchanged.
int32_t TImagingView::SelectionToLayerX(int32_t X) {
  TIELayer* L = CurrentLayer();
  return FSelectionBase == iesbClientArea && L != nullptr ? L->ClientToBitmapX(X) : X;
}

int32_t TImagingView::SelectionToLayerY(int32_t Y) {
  TIELayer* L = CurrentLayer();
  return FSelectionBase == iesbClientArea && L != nullptr ? L->ClientToBitmapY(Y) : Y;
}

// ---- Polygon records ----------------------------------------------------------------------------------------

void TImagingView::AddPolygonPointAndPaint(TPoint P) {
  AddPolygonPoint(P);
  if (FLockPaint == 0 && HasParentWindow()) Invalidate();
}

void TImagingView::BeginSubPolygon() {
  // The separator is added only after existing points, so a point list never starts with one.
  if (GetSelectionPointCount() > 0) AddPolygonSeparator();
}

// Truncating to the last separator drops that separator and every point after it. For example
// A,B,C,sep,D,E (count 6) gives Cut = 3 and leaves A,B,C. A polygon without a separator is cleared
// whole.
void TImagingView::RemoveLastSubPolygon() {
  TIEViewPolygon* Polygon = SelectionPolygon();
  if (Polygon == nullptr) return;
  int32_t Cut = -1;
  for (int32_t i = Polygon->Count - 1; i >= 0; --i)
    if (IsSeparator(Polygon->Points[size_t(i)])) {
      Cut = i;
      break;
    }
  if (Cut < 0) {
    ClearPolygon();
    return;
  }
  Polygon->Count = Cut;
  if (FLockPaint == 0) Paint();
}

void TImagingView::TrimPolygonSeparators() {
  TIEViewPolygon* Polygon = SelectionPolygon();
  if (Polygon == nullptr || Polygon->Count == 0) return;
  // The last point is dropped whatever it is, and then any separators left at the end. For example
  // A,B,sep,C becomes A,B.
  --Polygon->Count;
  while (Polygon->Count > 0 && IsSeparator(Polygon->Points[size_t(Polygon->Count) - 1])) --Polygon->Count;
}

// ---- Rectangles and ellipses --------------------------------------------------------------------------------

void TImagingView::BuildRectSelection(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Op, bool Square,
                                      bool Clamp) {
  // A drag with zero width or height returns before anything changes, so the old selection stays.
  if (X1 == X2 || Y1 == Y2) return;
  X1 = SelectionToLayerX(X1);
  Y1 = SelectionToLayerY(Y1);
  X2 = SelectionToLayerX(X2);
  Y2 = SelectionToLayerY(Y2);
  const int32_t W = FIEBitmap->GetWidth();
  const int32_t H = FIEBitmap->GetHeight();
  FSelectionExists = true;
  // Op 1 keeps the existing sub-polygons and starts a new one after them. Any other Op replaces
  // the polygon, and Op 0 also empties the mask.
  if (Op == 1 && GetSelectionPointCount() > 0)
    AddPolygonSeparator();
  else
    ClearPolygon();
  if (Op == 0) FMask->Clear();
  if (Square) {
    const double R = FSelectionAspectRatio;
    // A ratio of -1 makes the height equal the signed width. Ratios of 0 or other negative values
    // leave the corners as dragged.
    if (R == -1) {
      Y2 = view_math::Sat(int64_t(X2) + Y1 - X1);
    } else if (R > 0) {
      // The height is the ratio times the width. If that overshoots the bitmap, X2 is moved back
      // to where the edge would meet row H-1 (or row 0), and Y2 itself is clamped below. For
      // example R = 0.5, X1 = Y1 = 0, X2 = 100 gives Y2 = 50; with H = 40, X2 becomes
      // round(39/0.5) = 78.
      Y2 = view_math::Sat(int64_t(RoundI(R * (double(X2) - X1))) + Y1);
      if (Y2 >= H)
        X2 = RoundI((double(H) - Y1 - 1 + X1 * R) / R);
      else if (Y2 < 0)
        X2 = RoundI((X1 * R - Y1) / R);
    }
  }
  if (Clamp) {
    // Shift inside keeping the size.
    auto Shift = [](int32_t& A, int32_t& B, int32_t Limit) {
      // Both ends move by the same D, so the span keeps its length. The low end goes to 0, or the
      // high end to Limit-1. For example -5..20 becomes 0..25, and 90..110 with Limit 100 becomes
      // 79..99. A span wider than Limit still sticks out past the far edge.
      int64_t Lo = std::min(A, B), Hi = std::max(A, B), D = 0;
      if (Lo < 0)
        D = -Lo;
      else if (Hi >= Limit)
        D = int64_t(Limit) - 1 - Hi;
      A = view_math::Sat(A + D);
      B = view_math::Sat(B + D);
    };
    Shift(X1, X2, W);
    Shift(Y1, Y2, H);
  }
  // Ordering the corners first lets the clamps below treat X1/Y1 as the top-left corner and X2/Y2
  // as the bottom-right one.
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  // The near corner is limited to the last pixel and the far corner to the width or height, since
  // it lies one past the last column or row. The max with 0 keeps the clamp range valid for an
  // empty bitmap.
  X1 = std::clamp(X1, 0, std::max(W - 1, 0));
  Y1 = std::clamp(Y1, 0, std::max(H - 1, 0));
  X2 = std::clamp(X2, 0, W);
  Y2 = std::clamp(Y2, 0, H);
  // Corners are added top-left, top-right, bottom-right, bottom-left. ResizeSelectionByGrip and
  // GetSelectionGripAt number the corner grips 1 to 4 in this same order.
  AddPolygonPoint(TPoint(X1, Y1));
  AddPolygonPoint(TPoint(X2, Y1));
  AddPolygonPoint(TPoint(X2, Y2));
  AddPolygonPoint(TPoint(X1, Y2));
  // Only the polygon changes here. SelectRectangle carries the result into the mask.
  ShowSelection(true);
}

void TImagingView::SelectRectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Op) {
  // Painting stays locked while the polygon is rebuilt in navigator mode, so no half-built state
  // is drawn.
  if (FIsNavigator) LockPaint();
  BuildRectSelection(X1, Y1, X2, Y2, Op, false, false);
  if (Op == 0) FMask->Clear();
  PolygonToMask();
  if (FIsNavigator) {
    // The overlays first, so that the copy (a shading navigator dims around the rectangle) follows the new
    // rectangle; the copy covers them, so they are drawn once more.
    UnlockPaintNoUpdate();
    PaintSelections(this, true);
    Paint();
    PaintSelections(this, true);
    return;
  }
  FBackBufferDirty = true;
  Paint();
}

void TImagingView::SetSelectionDragStart(int32_t X, int32_t Y) {
  FDragStartX = X;
  FDragStartY = Y;
  // The point count is recorded so that BuildEllipseSelection can tell which points it added
  // itself during this drag.
  FDragStartPoints = GetSelectionPointCount();
}

void TImagingView::BuildEllipseSelection(int32_t X, int32_t Y, TShiftState Shift) {
  int32_t CXc = FDragStartX, CYc = FDragStartY;
  // A ratio of 0 means a fixed size. The pointer becomes the centre, and the opposite point sits
  // half the fixed size away, scaled to client pixels by the zoom.
  if (FSelectionAspectRatio == 0) {
    const int32_t HW = RoundI(FSelectionFixedWidth * FZoomFX) / 2;
    const int32_t HH = RoundI(FSelectionFixedHeight * FZoomFY) / 2;
    CXc = X;
    CYc = Y;
    X = view_math::Sat(int64_t(X) + HW);
    Y = view_math::Sat(int64_t(Y) + HH);
  }
  if (Shift.Contains(ssShift)) {
    // With Shift, the ellipse left by the previous move of this same drag is replaced while
    // earlier sub-polygons stay. Without Shift, the polygon is rebuilt from scratch.
    if (GetSelectionPointCount() > FDragStartPoints) RemoveLastSubPolygon();
    BeginSubPolygon();
  } else {
    ClearPolygon();
  }
  const double DX = std::fabs(double(CXc) - X);
  const double DY = std::fabs(double(CYc) - Y);
  double RH = DX, RV = DY;
  // Alt with a free ratio (-1) gives a circle from the larger distance. A positive ratio takes the
  // larger distance as the horizontal radius and derives the vertical radius from it.
  if (Shift.Contains(ssAlt) && FSelectionAspectRatio == -1) {
    RH = RV = std::max(DX, DY);
  } else if (FSelectionAspectRatio > 0) {
    RH = std::max(DX, DY);
    RV = RoundI(RH * FSelectionAspectRatio);
  }
  // The view's inverse zoom factors turn client pixels into bitmap pixels.
  const int32_t RX = TruncI(RH * FZoomIX);
  const int32_t RY = TruncI(RV * FZoomIY);
  // At least 50 vertices, or about the circumference of the smaller radius. For example RX = 100
  // and RY = 40 give trunc(40·2π) = 251.
  const int32_t N = std::max(50, TruncI(std::min(RX, RY) * 2 * std::numbers::pi));
  const int32_t W = FIEBitmap->GetWidth();
  const int32_t H = FIEBitmap->GetHeight();
  // The centre is in client pixels whatever the current base, so the base is forced to client area
  // just for this conversion and then restored.
  const TIESelectionBase Saved = FSelectionBase;
  FSelectionBase = iesbClientArea;
  const double CX = SelectionToLayerX(CXc);
  const double CY = SelectionToLayerY(CYc);
  FSelectionBase = Saved;
  for (int32_t k = 0; k < N; ++k) {
    const double t = 2 * std::numbers::pi * k / N;
    AddPolygonPoint(TPoint(std::clamp(RoundI(CX + std::cos(t) * RX), 0, W),
                           std::clamp(RoundI(CY + std::sin(t) * RY), 0, H)));
  }
  if (HasParentWindow() && FLockPaint == 0) Invalidate();
  // Only the changing event fires here, because the mask is not updated until the gesture ends.
  if (OnSelectionChanging) OnSelectionChanging(this);
}

// ---- Polygons and lassos --------------------------------------------------------------------------------------

void TImagingView::AddSelectionPointNoPaint(int32_t X, int32_t Y) {
  // Only client-area input is converted and clamped to [0,W]×[0,H]. Bitmap-based input is stored
  // exactly as given.
  if (FSelectionBase == iesbClientArea) {
    X = std::clamp(SelectionToLayerX(X), 0, FIEBitmap->GetWidth());
    Y = std::clamp(SelectionToLayerY(Y), 0, FIEBitmap->GetHeight());
  }
  AddPolygonPointAndPaint(TPoint(X, Y));
  // Passing false makes the polygon visible without a second invalidate, since
  // AddPolygonPointAndPaint has already requested one.
  ShowSelection(false);
}

void TImagingView::AppendSelectionPoint(int32_t X, int32_t Y) {
  AddSelectionPointNoPaint(X, Y);
  FBackBufferDirty = true;
  Paint();
}

void TImagingView::EndPolygonSelection(bool AddShift, bool Trim) {
  if (Trim) TrimPolygonSeparators();
  // Without AddShift the old mask is emptied, so the closed polygon replaces the selection instead
  // of adding to it.
  if (!AddShift) FMask->Clear();
  PolygonToMask();
  FUpdateReason = 3;
  Update();
  FPolySelecting = false;
  FLassoSelecting = false;
  if (OnSelectionChange) OnSelectionChange(this);
}

void TImagingView::CloseSelectionOnDoubleClick(bool Shift) {
  // A lasso is not ended by a double click, only a polygon. Trimming drops the final point and any
  // trailing separators before the mask is built.
  if (FPolySelecting && !FLassoSelecting) EndPolygonSelection(Shift, true);
}

// ---- Removing and showing -------------------------------------------------------------------------------------

void TImagingView::Deselect() {
  // Only a selection that exists is hidden. The polygon, the mask and every gesture flag are reset
  // in all cases, so Deselect also aborts a drag in progress.
  if (FSelectionExists) {
    FSelectionExists = false;
    HideSelection(true);
  }
  ClearPolygon();
  FMask->Clear();
  FRectSelecting = FPolySelecting = FLassoSelecting = FEllipseSelecting = false;
  FRectMoved = false;
  FGripDragged = 0;
  // -1 marks no move in progress, matching GestureRunning's FSelectionMove >= 0 test.
  FSelectionMove = -1;
  RestoreCursor();
  FUpdateReason = 3;
  Update();
}

void TImagingView::ShowSelection(bool Repaint) {
  if (TIEViewPolygon* P = SelectionPolygon()) P->Visible = true;
  // Showing invalidates only with a parent window and painting unlocked, while HideSelection
  // paints at once instead.
  if (Repaint && FLockPaint == 0 && HasParentWindow()) Invalidate();
}

void TImagingView::HideSelection(bool Repaint) {
  if (TIEViewPolygon* P = SelectionPolygon()) P->Visible = false;
  if (Repaint && FLockPaint == 0) Paint();
}

void TImagingView::SetSelectionColor1(TColor Value) {
  if (TIEViewPolygon* P = SelectionPolygon()) P->Color1 = Value;
  // The colour is also kept in the view, so it is still set even when no polygon exists.
  FOutlineColor1 = Value;
}

void TImagingView::SetSelectionColor2(TColor Value) {
  if (TIEViewPolygon* P = SelectionPolygon()) P->Color2 = Value;
  FOutlineColor2 = Value;
}

// ---- Moving ---------------------------------------------------------------------------------------------------

void TImagingView::OffsetPolygon(int32_t DX, int32_t DY, bool Cut) {
  TIEViewPolygon* P = SelectionPolygon();
  if (P == nullptr || P->Count == 0) return;
  const int64_t W = FIEBitmap->GetWidth(), H = FIEBitmap->GetHeight();
  int64_t dx = DX, dy = DY;
  // In Cut mode, the box only has to keep one column and one row inside. For example, with W =
  // 100, box 10..30 and DX = 200, dx becomes 89, giving 99..119, which Move then flattens to
  // 99..100.
  if (Cut) {
    // Only a box that would leave the bitmap entirely is held back, one pixel inside.
    dx = std::clamp<int64_t>(dx, 1 - int64_t(P->BoxX2), W - 1 - P->BoxX1);
    dy = std::clamp<int64_t>(dy, 1 - int64_t(P->BoxY2), H - 1 - P->BoxY1);
  } else {
    // Without Cut, the whole box must stay inside. Box 10..30 with W = 100 allows dx from -10 to
    // 70.
    const int64_t LoX = -int64_t(P->BoxX1), HiX = W - P->BoxX2;
    const int64_t LoY = -int64_t(P->BoxY1), HiY = H - P->BoxY2;
    if (LoX > HiX || LoY > HiY) return;  // larger than the bitmap: it cannot stay inside
    dx = std::clamp(dx, LoX, HiX);
    dy = std::clamp(dy, LoY, HiY);
  }
  // Each coordinate is clamped to [0,Limit], so points pushed past an edge pile up on it.
  auto Move = [](int32_t V, int64_t D, int64_t Limit) { return int32_t(std::clamp<int64_t>(V + D, 0, Limit)); };
  P->BoxX1 = Move(P->BoxX1, dx, W);
  P->BoxX2 = Move(P->BoxX2, dx, W);
  P->BoxY1 = Move(P->BoxY1, dy, H);
  P->BoxY2 = Move(P->BoxY2, dy, H);
  for (int32_t i = 0; i < P->Count; ++i) {
    TPoint& Q = P->Points[size_t(i)];
    // Separators are skipped so their marker X survives the move.
    if (IsSeparator(Q)) continue;
    Q.X = Move(Q.X, dx, W);
    Q.Y = Move(Q.Y, dy, H);
  }
}

void TImagingView::OffsetSelection(int32_t DX, int32_t DY, bool Cut) {
  // A rectangle's mask is emptied so that it can be rebuilt from the moved polygon. Any other
  // shape moves the mask's own pixels, keeping shapes the polygon does not describe.
  FRectMoved = IsRectanglePolygon(GetSelectionPoints(), GetSelectionPointCount());
  if (FRectMoved)
    FMask->Clear();
  else
    FMask->Translate(DX, DY, Cut);
  // A zero offset stops after the mask step, with FRectMoved still set.
  if (DX == 0 && DY == 0) return;
  if (FLockPaint == 0) Paint();
  OffsetPolygon(DX, DY, Cut);
  if (HasParentWindow() && FLockPaint == 0) Invalidate();
}

void TImagingView::MoveSelection(int32_t DX, int32_t DY) {
  OffsetSelection(DX, DY, FSelectionOptions.Contains(iesoCutBorders));
  PolygonToMask();
  // Resetting FRectMoved here ends the state that GestureRunning reports once the mask has been
  // rebuilt.
  FRectMoved = false;
}

// ---- Magic wand -----------------------------------------------------------------------------------------------

void TImagingView::MagicWandSelect(int32_t X, int32_t Y, int32_t Op) {
  X = SelectionToLayerX(X);
  Y = SelectionToLayerY(Y);
  const int32_t W = FIEBitmap->GetWidth();
  const int32_t H = FIEBitmap->GetHeight();
  // X = W or Y = H is accepted, so a click on the far edge can still clear the old selection.
  if (X < 0 || X > W || Y < 0 || Y > H) return;
  // The far edge (X = W or Y = H) is no pixel: a new selection there only removes the old one.
  const bool Inside = X < W && Y < H;
  switch (FMagicWandMode) {
    // Modes 1 and 2 write straight into the mask with FMaskValue and leave the polygon alone
    // (apart from clearing it for Op 0). Whether a selection exists then follows from the mask
    // alone.
    case 1:
    case 2:
      if (Op == 0) {
        ClearPolygon();
        FMask->Clear();
      }
      if (Inside) {
        if (FMagicWandMode == 1)
          MagicWandFloodFill(FIEBitmap, X, Y, FMagicWandTolerance, FMagicWandGrow, FMask.get(), FMaskValue);
        else
          MagicWandSelectSimilar(FIEBitmap, X, Y, FMagicWandTolerance, FMask.get(), FMaskValue);
      }
      FSelectionExists = !FMask->IsEmpty();
      ShowSelection(true);
      break;
    // Any other mode traces an outline into polygon points and builds the mask from them.
    default: {
      int32_t N = 0;
      std::unique_ptr<TPoint[]> Points;
      if (Inside) Points = MagicWandOutline(FIEBitmap, X, Y, FMagicWandTolerance, FMagicWandGrow, N);
      // An empty outline clears the selection only for Op 0. Other Ops leave the selection as it
      // was.
      if (N > 0 && Points != nullptr) {
        FSelectionExists = true;
        if (Op == 1 && GetSelectionPointCount() > 0) {
          AddPolygonSeparator();
        } else {
          ClearPolygon();
          FMask->Clear();
        }
        for (int32_t i = 0; i < N; ++i)
          AddPolygonPoint(TPoint(std::clamp(Points[size_t(i)].X, 0, W), std::clamp(Points[size_t(i)].Y, 0, H)));
        Points.reset();
        if (Op == 0) FMask->Clear();
        PolygonToMask();
        ShowSelection(true);
      } else if (Op == 0) {
        ClearPolygon();
        FMask->Clear();
        FSelectionExists = false;
      }
      break;
    }
  }
  FBackBufferDirty = true;
  Paint();
}

// ---- Grips ----------------------------------------------------------------------------------------------------

void TImagingView::RememberGripBox() {
  // The box at the start of a grip drag is kept, so the keep-aspect ratio comes from that box and
  // does not drift as the rectangle is rebuilt.
  if (const TIEViewPolygon* P = SelectionPolygon()) {
    FGripBoxX1 = P->BoxX1;
    FGripBoxY1 = P->BoxY1;
    FGripBoxX2 = P->BoxX2;
    FGripBoxY2 = P->BoxY2;
  }
}

// Corner grips 1 to 4 are top-left, top-right, bottom-right and bottom-left. Edges of other grips
// and empty or already fitting rectangles are left as they are.
void ClampAspectRect(int32_t& L, int32_t& T, int32_t& R, int32_t& B, int32_t Grip, int32_t W, int32_t H) {
  if (Grip < 1 || Grip > 4) return;
  const bool DragRight = Grip == 2 || Grip == 3, DragBottom = Grip == 3 || Grip == 4;
  const int64_t Width = int64_t(R) - L, Height = int64_t(B) - T;
  if (Width <= 0 || Height <= 0) return;
  // Room from the fixed corner to the bitmap's edge on the dragged side.
  const int64_t RoomX = DragRight ? int64_t(W) - L : int64_t(R);
  const int64_t RoomY = DragBottom ? int64_t(H) - T : int64_t(B);
  if (Width <= RoomX && Height <= RoomY) return;
  if (RoomX <= 0 || RoomY <= 0) return;
  // The tighter side fills its room; the other follows the ratio, rounded down so that it fits too.
  // Sides and rooms take up to 33 bits each, so their products are taken in 128 bits.
  using Wide = __int128;
  int64_t NewWidth = RoomX, NewHeight = RoomY;
  // Comparing RoomY/Height with RoomX/Width, cross-multiplied, finds the tighter side. For
  // example, Width 200, Height 100, RoomX 150 and RoomY 300 give a width of 150 and a height of
  // 100·150/200 = 75. The max keeps at least one pixel.
  if (Wide(RoomY) * Width < Wide(RoomX) * Height)
    NewWidth = std::max<int64_t>(1, int64_t(Wide(Width) * RoomY / Height));
  else
    NewHeight = std::max<int64_t>(1, int64_t(Wide(Height) * RoomX / Width));
  if (DragRight)
    R = Sat(int64_t(L) + NewWidth);
  else
    L = Sat(int64_t(R) - NewWidth);
  if (DragBottom)
    B = Sat(int64_t(T) + NewHeight);
  else
    T = Sat(int64_t(B) - NewHeight);
}

// Returns the grip to use from now on. It changes when a side grip becomes a corner under
// keep-aspect, or when the drag crosses the opposite edge. A polygon that is not a rectangle
// returns the grip unchanged.
int32_t TImagingView::ResizeSelectionByGrip(int32_t Grip, int32_t X, bool KeepAspect, int32_t Y) {
  TIEViewPolygon* P = SelectionPolygon();
  if (P == nullptr || !IsRectanglePolygon(P->Points.data(), P->Count)) return Grip;
  X = SelectionToLayerX(X);
  Y = SelectionToLayerY(Y);
  const int32_t W = FIEBitmap->GetWidth(), H = FIEBitmap->GetHeight();
  if (KeepAspect) {
    const double X1 = FGripBoxX1, Y1 = FGripBoxY1, X2 = FGripBoxX2, Y2 = FGripBoxY2;
    // This guards the division by the remembered box height when the ratio comes from that box.
    if (FSelectionAspectRatio <= 0 && Y2 - Y1 + 1 == 0) return Grip;
    // Q is width over height, the inverse of FSelectionAspectRatio, which BuildRectSelection uses
    // as height over width.
    const double Q = FSelectionAspectRatio > 0 ? 1 / FSelectionAspectRatio : (X2 - X1 + 1) / (Y2 - Y1 + 1);
    // The loops walk back inside the bitmap; they end within its size.
    const int32_t Limit = W + H + 2;
    // Each loop steps the pointer coordinate toward the fixed corner until the derived coordinate
    // lies inside the bitmap. Side grips 5 and 7 then act as the top-left corner, and 6 and 8 as
    // the bottom-right.
    switch (Grip) {
      case 1:
      case 5:
        for (int i = 0; i < Limit; ++i, ++X)
          if ((Y = RoundI(1 + Y2 + (X - X2 - 1) / Q)) >= 0) break;
        Grip = 1;
        break;
      case 2:
        for (int i = 0; i < Limit; ++i, --X)
          if ((Y = RoundI(Y2 + (X1 - X - 1) / Q)) >= 0) break;
        break;
      case 3:
      case 6:
        Y = RoundI(Y1 + (X - X1 + 1) / Q - 1);
        Grip = 3;
        break;
      case 4:
        for (int i = 0; i < Limit; ++i, ++X)
          if ((Y = RoundI(1 + Y1 + (X2 - X + 1) / Q)) <= H) break;
        break;
      case 7:
        for (int i = 0; i < Limit; ++i, ++Y)
          if ((X = RoundI(X2 + 1 - Q * (Y2 - Y + 1))) >= 0) break;
        Grip = 1;
        break;
      case 8:
        for (int i = 0; i < Limit; ++i, --Y)
          if ((X = RoundI(X1 - 1 + Q * (Y - Y1 + 1))) <= W) break;
        Grip = 3;
        break;
      default:
        break;
    }
  }
  int32_t L = P->BoxX1, T = P->BoxY1, R = P->BoxX2, B = P->BoxY2;
  // The right and bottom edges lie one past the pointer's pixel. When an edge would meet the
  // opposite edge, it moves one further so the side never reaches zero length.
  if (Grip == 2 || Grip == 3 || Grip == 6) R = X + 1 == L ? X + 2 : X + 1;
  if (Grip == 1 || Grip == 4 || Grip == 5) L = X == R ? X - 1 : X;
  if (Grip == 1 || Grip == 2 || Grip == 7) T = Y == B ? Y - 1 : Y;
  if (Grip == 3 || Grip == 4 || Grip == 8) B = Y + 1 == T ? Y + 2 : Y + 1;
  // Crossing the opposite side mirrors the grip: left and right swap 1↔2, 3↔4 and 5↔6, while top
  // and bottom swap 1↔4, 2↔3 and 7↔8.
  if (R < L) {
    static const int32_t Mirror[9] = {0, 2, 1, 4, 3, 6, 5, 7, 8};
    Grip = Mirror[std::clamp(Grip, 0, 8)];
  }
  if (B < T) {
    static const int32_t Mirror[9] = {0, 4, 3, 2, 1, 5, 6, 8, 7};
    Grip = Mirror[std::clamp(Grip, 0, 8)];
  }
  ++FLockPaint;  // the polygon is rebuilt at once: no drawing of the empty one
  ClearPolygon();
  --FLockPaint;
  if (L > R) std::swap(L, R);
  if (T > B) std::swap(T, B);
  // The aspect is limited after the corners are ordered and before the bitmap clamp, so the clamp
  // below only trims what the ratio already fits.
  if (KeepAspect) ClampAspectRect(L, T, R, B, Grip, W, H);
  L = std::clamp(L, 0, W);
  R = std::clamp(R, 0, W);
  T = std::clamp(T, 0, H);
  B = std::clamp(B, 0, H);
  // The same corner order as BuildRectSelection keeps the grip numbering valid on the next hit
  // test.
  AddPolygonPoint(TPoint(L, T));
  AddPolygonPoint(TPoint(R, T));
  AddPolygonPoint(TPoint(R, B));
  AddPolygonPoint(TPoint(L, B));
  ShowSelection(true);
  return Grip;
}

// ---- Queries --------------------------------------------------------------------------------------------------

int32_t TImagingView::GetSelectionLeft() {
  const TIEViewPolygon* P = SelectionPolygon();
  // During a gesture the polygon's box is reported. Otherwise the mask's bounds are reported.
  if (P != nullptr && GestureRunning()) return P->BoxX1;
  return FMask->X1;
}

int32_t TImagingView::GetSelectionTop() {
  const TIEViewPolygon* P = SelectionPolygon();
  if (P != nullptr && GestureRunning()) return P->BoxY1;
  return FMask->Y1;
}

int32_t TImagingView::GetSelectionRight() {
  const TIEViewPolygon* P = SelectionPolygon();
  // The box's right edge lies one past the last column, so one is subtracted.
  if (P != nullptr && GestureRunning()) return P->BoxX2 - 1;
  return FMask->X2;
}

int32_t TImagingView::GetSelectionBottom() {
  const TIEViewPolygon* P = SelectionPolygon();
  if (P != nullptr && GestureRunning()) return P->BoxY2 - 1;
  return FMask->Y2;
}

int32_t TImagingView::HitSelection(int32_t X, int32_t Y, bool Shift) {
  // Returns 0 only when the point lies on a selected mask pixel of a movable selection. Otherwise
  // it returns -1, which always happens with Shift or while a rectangle, polygon or ellipse is
  // being drawn.
  if (Shift || FMask->IsEmpty() || FRectSelecting || FPolySelecting || FEllipseSelecting) return -1;
  TIELayer* L = CurrentLayer();
  if (L == nullptr) return -1;
  // The layer converts the point directly, whatever FSelectionBase is, because the mask is in
  // bitmap pixels.
  const int32_t BX = L->ClientToBitmapX(X), BY = L->ClientToBitmapY(Y);
  return FMask->GetPixel(BX, BY) != 0 && FSelectionOptions.Contains(iesoMoveable) ? 0 : -1;
}

int32_t TImagingView::GetSelectionGripAt(int32_t X, int32_t Y) {
  const TIEViewPolygon* P = SelectionPolygon();
  TIELayer* L = CurrentLayer();
  if (P == nullptr || L == nullptr || !P->Visible || !P->Sizeable || FRectSelecting ||
      !IsRectanglePolygon(P->Points.data(), P->Count))
    return 0;
  // Corners are tested first, within 5 client pixels on each axis, so they win where they overlap
  // an edge. The 64-bit values keep the subtraction from overflowing.
  for (int32_t i = 0; i < 4; ++i) {
    const int64_t CX = L->BitmapToClientX(P->Points[size_t(i)].X);
    const int64_t CY = L->BitmapToClientY(P->Points[size_t(i)].Y);
    if (std::llabs(CX - X) <= 5 && std::llabs(CY - Y) <= 5) return i + 1;
  }
  const int32_t Lc = L->BitmapToClientX(P->BoxX1), Rc = L->BitmapToClientX(P->BoxX2);
  const int32_t Tc = L->BitmapToClientY(P->BoxY1), Bc = L->BitmapToClientY(P->BoxY2);
  // Edges closer than 3 pixels map to 5 (left), 6 (right), 7 (top) and 8 (bottom); 0 means no
  // grip.
  if (DistanceToSegment(X, Y, Lc, Tc, Lc, Bc) < 3) return 5;
  if (DistanceToSegment(X, Y, Rc, Tc, Rc, Bc) < 3) return 6;
  if (DistanceToSegment(X, Y, Lc, Tc, Rc, Tc) < 3) return 7;
  if (DistanceToSegment(X, Y, Lc, Bc, Rc, Bc) < 3) return 8;
  return 0;
}

}  // namespace zv
