// Painting objects: pen widths under zoom, ruler ticks and measure texts, angles, the highlighter, crossed
// boxes, the draw events, transparency directly and through the work bitmap, soft shadows, drawing into
// other pixel formats, hidden objects, the supersampled path, and objects carrying values no editor
// would give them.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/proc/gaussian_blur.h"
#include "platform/graphics.h"
#include "platform/std_controls.h"
#include "tests/imaging/vector/vect_fixture.h"

namespace zv {
namespace {

using vect_test::AddKind;
using vect_test::MakePicture;
using vect_test::MakeView;

// A 24-bit bitmap filled with one colour, which each test paints into and then reads back pixel by
// pixel.
struct Target {
  TBitmap B;
  Target(int32_t W, int32_t H, TColor Fill) {
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    B.Canvas()->Brush()->SetColor(Fill);
    B.Canvas()->Brush()->SetStyle(bsSolid);
    B.Canvas()->FillRect(TRect(0, 0, W, H));
  }
  // Blue, green, red of a pixel.
  std::array<int, 3> At(int32_t X, int32_t Y) {
    // Each row holds 3 bytes per pixel in blue, green, red order, so X and Y must lie inside the
    // bitmap; the array returned keeps that order, which is why red reads as {0, 0, 255}.
    const auto* P = static_cast<const uint8_t*>(B.ScanLine(Y)) + X * 3;
    return {P[0], P[1], P[2]};
  }
  // True only when all three channels equal Level, so with Level 255 on a white fill it means
  // nothing was painted at that pixel.
  bool Untouched(int32_t X, int32_t Y, int Level) {
    const auto C = At(X, Y);
    return C[0] == Level && C[1] == Level && C[2] == Level;
  }
  // Scans every pixel and counts those that are not the grey of the given level; with the fill's
  // level, 0 means the draw left the target unchanged.
  int64_t CountNot(int Level) {
    int64_t N = 0;
    for (int32_t y = 0; y < B.Height(); ++y)
      for (int32_t x = 0; x < B.Width(); ++x)
        if (!Untouched(x, y, Level)) ++N;
    return N;
  }
};

// snprintf cuts the face name to the field's size and always ends it with a NUL; every other
// LOGFONT field stays zero, and a negative height follows the usual Windows rule of giving the
// character height rather than the cell height.
void SetFace(TIEVObjectData& R, const char* Face, int32_t Height) {
  LOGFONTA Lf{};
  std::snprintf(Lf.lfFaceName, sizeof(Lf.lfFaceName), "%s", Face);
  Lf.lfHeight = Height;
  R.LogFont = Lf;
}

// A view whose canvas does not anti-alias by itself, so that the 2x supersampled path runs.
class TPlainCanvasVect : public TImagingVect {
public:
  using TImagingVect::TImagingVect;
  // Reporting false is the only change from the base view; it is what lets SetObjSupersample take
  // effect in the tests below.
  bool CanvasAntialiases() const override { return false; }
};

TEST(VectPaint, PenWidthFollowsTheZoom) {
  // One pen-width case: the zoom in percent, whether widths follow the zoom, the width stored on
  // the object, and the DrawnMargin the draw should record.
  struct Case {
    double Zoom;
    bool ZoomWidth;
    int32_t Width;
    int32_t Drawn;
  };
  // Width 3 at 250 % gives 7.5, which is expected as 8; at 25 % it gives 0.75, which is raised to
  // 1; with widths not zoomed it stays 3; widths of 0 and -5 both come out as 1.
  const Case Cases[] = {{25, true, 3, 1}, {250, true, 3, 8}, {100, true, 3, 3}, {250, false, 3, 3},
                        {100, true, 0, 1}, {50, true, -5, 1}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Zoom << "% width " << C.Width);
    auto View = MakeView(200, 200);
    View->SetZoom(C.Zoom);
    View->SetZoomObjectsWidth(C.ZoomWidth);
    const int32_t h = AddKind(*View, vokLine, 10, 10, 100, 100);
    View->ObjectRecord(h)->PenWidth = C.Width;
    // The target is larger than the view, so even the widest zoomed line stays inside it.
    Target T(600, 600, clWhite);
    View->DrawObjectsToBitmap(&T.B, false, false, h);
    // DrawnMargin is written back onto the object's record by the draw, so it can be read after
    // the call.
    EXPECT_EQ(View->ObjectRecord(h)->DrawnMargin, C.Drawn);
  }
}

TEST(VectPaint, RulerTicksInPixelsAndCentimetres) {
  // Pixels at 100 %: a tick every 0.1 pixel asked for; only the numbered ones 2 pixels apart remain.
  auto Px = RulerTicks(0, 0, 100, 0, 1, 1, 1, 1);
  ASSERT_FALSE(Px.empty());
  for (size_t i = 1; i < Px.size(); ++i) {
    EXPECT_GE(Px[i].X - Px[i - 1].X, 2);
    // Every tick that remains carries a number that is a multiple of 10, so only the labelled
    // ticks survive the 2-pixel spacing rule.
    EXPECT_EQ(Px[i].N % 10, 0);
  }
  // Centimetres at 300 DPI and 100 %: a tick every millimetre, about 11.8 pixels apart.
  const double U = 2.54 / 300;
  auto Cm = RulerTicks(0, 50, 300, 50, 1, 1, U, U);
  ASSERT_GE(Cm.size(), 25u);
  EXPECT_EQ(Cm[0].N, 0);
  EXPECT_EQ(Cm[0].X, 0);
  for (size_t i = 0; i < Cm.size(); ++i) {
    EXPECT_EQ(Cm[i].N, int64_t(i));
    // Tick i sits at i millimetres, that is i*300/2.54/10 pixels, truncated; for example, i = 10
    // gives 3000/25.4 = 118.11, so 118.
    EXPECT_EQ(Cm[i].X, int32_t(std::trunc(i * 300 / 2.54 / 10)));
    EXPECT_EQ(Cm[i].Y, 50);
  }
  EXPECT_EQ(Cm[10].X, 118);  // the first numbered tick, 1 cm
  // Microns over a long ruler: never more than one tick every 2 pixels, whatever the unit.
  const double Micron = 2.54 * 10000 / 300;
  auto Mu = RulerTicks(0, 0, 5000, 0, 1, 1, Micron, Micron);
  // 5000 pixels with ticks at least 2 pixels apart allows at most 2500 gaps, hence 2501 ticks.
  EXPECT_LE(Mu.size(), 2501u);
  // A ruler across the whole int32 range gives only the ticks of the part inside the box asked for,
  // numbered as along the whole ruler.
  const TRect Box(0, 0, 200, 100);
  // The last argument is the box to clip against; without it this ruler would yield hundreds of
  // millions of ticks.
  auto Far = RulerTicks(-2000000000, 50, 2000000000, 50, 1, 1, U, U, &Box);
  ASSERT_FALSE(Far.empty());
  EXPECT_LE(Far.size(), 20u);
  for (const TIEVRulerTick& T : Far) {
    // The bounds of -24 and 224 allow about two millimetre ticks of 11.8 pixels beyond the 0..200
    // box on each side.
    EXPECT_GE(T.X, -24);  // a tick or two beyond the box on either side
    EXPECT_LE(T.X, 224);
  }
  auto Part = RulerTicks(0, 50, 300, 50, 1, 1, U, U, &Box);
  // Each clipped tick matches the unclipped ruler's tick of the same number, so the numbering
  // counts from the ruler's start, not from the box.
  for (const TIEVRulerTick& T : Part) EXPECT_EQ(T.X, Cm[size_t(T.N)].X);
  // A ruler at y = 500 lies below the 0..100 box, so nothing is returned.
  EXPECT_TRUE(RulerTicks(0, 500, 300, 500, 1, 1, U, U, &Box).empty());
  // A unit factor of 0 or a ruler without length gives none.
  EXPECT_TRUE(RulerTicks(0, 0, 100, 0, 1, 1, 0, 0).empty());
  EXPECT_TRUE(RulerTicks(7, 7, 7, 7, 1, 1, 1, 1).empty());
}

TEST(VectPaint, MeasureTextReadsUpright) {
  // One case: the segment's ends, whether the text must read upright, the expected escapement in
  // tenths of a degree, and whether the text is expected to be turned.
  struct Case {
    int32_t X1, Y1, X2, Y2;
    bool Upright;
    int32_t Escapement;
    bool Turned;
  };
  // Right to left with Upright gives 0 and turned, because 1800 would put the text upside down;
  // without Upright the same segment gives 1800 and is not turned.
  const Case Cases[] = {
      {0, 0, 100, 0, true, 0, false},      {100, 0, 0, 0, true, 0, true},    {100, 0, 0, 0, false, 1800, false},
      {0, 100, 0, 0, true, 900, false},    {0, 0, 0, 100, true, 900, true},
      {0, 0, 0, 100, false, 2700, false},  {100, 100, 0, 0, true, 3150, true},
      {0, 0, 100, 100, true, 3150, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.X1 << "," << C.Y1 << " -> " << C.X2 << "," << C.Y2);
    // Starting from the opposite of the expected value shows that the call always writes Turned
    // instead of leaving it as it was.
    bool Turned = !C.Turned;
    EXPECT_EQ(MeasureTextEscapement(C.X1, C.Y1, C.X2, C.Y2, C.Upright, Turned), C.Escapement);
    EXPECT_EQ(Turned, C.Turned);
  }
  // The measure line's text goes through OnPresentMeasure, which may replace it.
  auto View = MakeView(400, 200);
  std::string Seen;
  // The ruler runs from x = 300 to x = 100, so the measured length is 200; the handler records the
  // proposed text and then replaces it.
  View->OnPresentMeasure = [&](TObject*, std::string& Text, double Value, TIEMeasureValType Type) {
    Seen = Text;
    EXPECT_EQ(Type, ievtLENGTH);
    EXPECT_DOUBLE_EQ(Value, 200);
    Text = "X";
  };
  const int32_t h = AddKind(*View, vokRuler, 300, 100, 100, 100);
  View->ObjectRecord(h)->RulerKind = 2;
  Target T(400, 200, clWhite);
  View->DrawObjectsToBitmap(&T.B, true, false, h);
  // The text proposed before the handler replaced it gives the length with two decimals and the
  // unit name.
  EXPECT_EQ(Seen, "200.00 pixels");
}

TEST(VectPaint, AngleValuesAndTheirArc) {
  auto View = MakeView(300, 300);
  // The vertex is (100,100); with y pointing down, one leg points east to (200,100) and the other
  // south to (100,200).
  const TPoint P[3] = {{200, 100}, {100, 100}, {100, 200}};
  bool Reduced = true;
  const double Deg = View->AngleShownValue(P, Reduced);
  EXPECT_DOUBLE_EQ(Deg, 270);
  // The full value is 270 and Reduced comes back false; with AngleBelow180 set, the same points
  // give 90 and Reduced is true.
  EXPECT_FALSE(Reduced);
  EXPECT_EQ(View->MeasureText(Deg) + "\xC2\xB0", "270.00\xC2\xB0");
  View->AngleBelow180 = 1;
  EXPECT_DOUBLE_EQ(View->AngleShownValue(P, Reduced), 90);
  EXPECT_TRUE(Reduced);
  // Legs of no length, and points as far apart as int32 lets them be, still give an angle.
  const TPoint Flat[3] = {{100, 100}, {100, 100}, {100, 100}};
  // Subtracting these coordinates in int32 would overflow, so the test only requires a finite
  // angle in 0..360.
  const TPoint Far[3] = {{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MIN}};
  for (const TPoint* Q : {Flat, Far}) {
    const double A = View->AngleShownValue(Q, Reduced);
    EXPECT_TRUE(A >= 0 && A <= 360) << A;
  }

  // The arc: three quarters through the top for 270, one quarter to the lower right when reduced.
  for (int Below : {0, 1}) {
    SCOPED_TRACE(Below);
    View->AngleBelow180 = uint8_t(Below);
    // A fresh angle object is added on each pass; ClearObjects at the end of the pass removes it,
    // so each target shows only one arc.
    const int32_t h = AddKind(*View, vokAngle, 0, 0, 10, 10);
    for (int i = 0; i < 3; ++i) View->ObjectRecord(h)->AnglePoints[i] = P[i];
    Target T(300, 300, clWhite);
    View->DrawObjectsToBitmap(&T.B, true, false, h);
    // Looks at the 3x3 block around the point and treats any blue channel below 160 as ink, which
    // tolerates anti-aliased edges.
    auto Inked = [&](int32_t X, int32_t Y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (T.At(X + dx, Y + dy)[0] < 160) return true;
      return false;
    };
    EXPECT_EQ(Inked(100, 75), Below == 0);   // north of the vertex, radius 25
    EXPECT_EQ(Inked(75, 100), Below == 0);   // west
    EXPECT_EQ(Inked(118, 118), Below == 1);  // south-east
    View->ClearObjects();
  }
}

TEST(VectPaint, HighlighterOverWhiteAndBlack) {
  // The same yellow highlighted box is drawn over white and over black fills.
  for (TColor Under : {clWhite, clBlack}) {
    SCOPED_TRACE(int(Under));
    auto View = MakeView(100, 100);
    const int32_t h = AddKind(*View, vokBox, 10, 10, 60, 60);
    TIEVObjectData& R = *View->ObjectRecord(h);
    R.Highlight = 1;
    R.BrushColor = TColor(0x00FFFF);  // yellow
    R.PenWidth = 9;
    Target T(100, 100, Under);
    View->DrawObjectsToBitmap(&T.B, true, false, h);
    // The draw writes PenWidth back to the record as 1, replacing the 9 set above.
    EXPECT_EQ(R.PenWidth, 1);
    const auto In = T.At(30, 30);
    // Yellow is expected over white, while black stays black, so the highlight does not paint the
    // brush colour over the target.
    if (Under == clWhite) EXPECT_EQ(In, (std::array<int, 3>{0, 255, 255}));
    else EXPECT_EQ(In, (std::array<int, 3>{0, 0, 0}));
    EXPECT_TRUE(T.Untouched(80, 80, Under == clWhite ? 255 : 0));
  }
  // A box partly outside the target changes only what lies inside; one wholly outside changes nothing.
  auto View = MakeView(100, 100);
  // 0x0000FF is red, since a TColor stores red in its low byte; the box spans -50..20, so only
  // 0..20 of it lies on the target.
  const int32_t h = AddKind(*View, vokBox, -50, -50, 20, 20);
  View->ObjectRecord(h)->Highlight = 1;
  View->ObjectRecord(h)->BrushColor = TColor(0x0000FF);
  // This box lies wholly beyond the 100x100 target and must leave it unchanged.
  const int32_t g = AddKind(*View, vokBox, 500, 500, 900, 900);
  View->ObjectRecord(g)->Highlight = 1;
  Target T(100, 100, clWhite);
  View->DrawObjectsToBitmap(&T.B, true, false, IEV_ALL);
  EXPECT_EQ(T.At(0, 0), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(T.At(20, 20), (std::array<int, 3>{0, 0, 255}));
  // The box's far edge at 20 is painted while 21 is not, so edges are inclusive.
  EXPECT_TRUE(T.Untouched(21, 21, 255));
}

TEST(VectPaint, PictureObjectWithoutPictureIsACrossedBox) {
  auto View = MakeView(100, 100);
  const int32_t h = AddKind(*View, vokBitmap, 10, 10, 90, 90);
  // With no picture set, a bitmap object is drawn as its frame with both diagonals.
  View->SetObjBitmap(h, nullptr);
  View->ObjectRecord(h)->PenColor = clBlack;
  Target T(100, 100, clWhite);
  // Turning anti-aliasing off keeps the lines crisp, so single pixels can be tested against 128.
  View->SetObjAntialias(false);
  View->DrawObjectsToBitmap(&T.B, true, false, h);
  EXPECT_LT(T.At(50, 50)[0], 128);  // where the diagonals cross
  EXPECT_LT(T.At(30, 70)[0], 128);  // the other diagonal
  EXPECT_LT(T.At(10, 50)[0], 128);  // the frame
  EXPECT_TRUE(T.Untouched(50, 30, 255));
  // With a picture, the picture fills the box.
  auto P = MakePicture(8, 8, 3);
  View->SetObjBitmap(h, P.get());
  Target U(100, 100, clWhite);
  View->DrawObjectsToBitmap(&U.B, true, false, h);
  // (50,30) lay between the frame and the diagonals, so any paint there comes from the picture.
  EXPECT_FALSE(U.Untouched(50, 30, 255));
}

TEST(VectPaint, HandledBeforeDrawLeavesOnlyTheHandlersPainting) {
  auto View = MakeView(100, 100);
  const int32_t h = AddKind(*View, vokBox, 20, 20, 70, 70);
  View->ObjectRecord(h)->BrushColor = clBlack;
  int Before = 0, After = 0;
  TRect Seen;
  // The handler records the rectangle it was given, paints one red pixel and sets Handled, so the
  // view's own painting is skipped.
  View->OnBeforeDrawObject = [&](TObject*, int32_t Hobj, TBitmap* Dest, TRect R, bool, bool& Handled) {
    ++Before;
    EXPECT_EQ(Hobj, h);
    Seen = R;
    Dest->Canvas()->SetPixels(5, 5, clRed);
    Handled = true;
  };
  View->OnAfterDrawObject = [&](TObject*, int32_t, TBitmap*, TRect, bool, bool&) { ++After; };
  Target T(100, 100, clWhite);
  View->DrawObjectsToBitmap(&T.B, true, false, h);
  EXPECT_EQ(Before, 1);
  // The after-draw event still fires once even though the before-draw handler took over.
  EXPECT_EQ(After, 1);
  EXPECT_EQ(Seen, TRect(20, 20, 70, 70));
  // Only the handler's pixel differs from white, which shows the black box itself was never
  // painted.
  EXPECT_EQ(T.CountNot(255), 1);
  EXPECT_EQ(T.At(5, 5), (std::array<int, 3>{0, 0, 255}));
  // DrawnRect still covers the object's box although the view drew nothing of it.
  const TRect D = View->ObjectRecord(h)->DrawnRect;
  EXPECT_LE(D.Left, 20);
  EXPECT_LE(D.Top, 20);
  EXPECT_GE(D.Right, 70);
  EXPECT_GE(D.Bottom, 70);
}

TEST(VectPaint, TransparencyDirectForALineAndThroughTheWorkBitmapForAText) {
  auto View = MakeView(100, 100);
  const int32_t Line = AddKind(*View, vokLine, 10, 50, 90, 50);
  // 128 of 255 is about half opacity, so the line's black over white should read near 127 in the
  // blue channel.
  View->ObjectRecord(Line)->Transparency = 128;
  View->ObjectRecord(Line)->PenWidth = 5;
  Target T(100, 100, clWhite);
  View->DrawObjectsToBitmap(&T.B, true, false, Line);
  // A line with transparency is blended straight into the target, without a work bitmap.
  EXPECT_EQ(View->WorkBitmap(), nullptr);
  EXPECT_NEAR(T.At(50, 50)[0], 127, 3);

  const int32_t Text = AddKind(*View, vokText, 10, 10, 90, 40);
  TIEVObjectData& R = *View->ObjectRecord(Text);
  R.Text = "A";
  R.Transparency = 128;
  R.BrushColor = clBlack;
  R.BrushStyle = bsSolid;
  R.PenStyle = psClear;
  // The negative height is a character height of 10.
  SetFace(R, "DejaVu Sans", -10);
  Target U(100, 100, clWhite);
  View->DrawObjectsToBitmap(&U.B, true, false, Text);
  ASSERT_NE(View->WorkBitmap(), nullptr);
  // A text with transparency goes through the work bitmap, and its alpha channel holds the
  // object's transparency across the box.
  EXPECT_EQ(View->WorkBitmap()->GetAlphaChannel()->GetByte(85, 35), 128);
  EXPECT_NEAR(U.At(85, 35)[0], 127, 2);  // black box at half opacity over white
  EXPECT_TRUE(U.Untouched(50, 80, 255));
}

TEST(VectPaint, SoftShadowWidensTheComposedArea) {
  auto View = MakeView(200, 200);
  const int32_t h = AddKind(*View, vokBox, 80, 80, 120, 120);
  TIEVObjectData& R = *View->ObjectRecord(h);
  // Plain blend, no highlight and full opacity, so only the soft shadow widens the area that is
  // composed.
  R.BlendOp = 0;
  R.Highlight = 0;
  R.Transparency = 255;
  R.BrushColor = clRed;
  R.BrushStyle = bsSolid;
  R.SoftShadow.Enabled = 1;
  R.SoftShadow.Radius = 4;
  Target T(200, 200, clWhite);
  View->DrawObjectsToBitmap(&T.B, true, false, h);
  const TRect With = View->LastComposedArea();
  // Calling AddSoftShadow with the same radius of 4 on the box yields the margin the shadow adds,
  // so the test does not rely on a fixed number.
  const int32_t M = AddSoftShadow(View->WorkBitmap(), 0, 0, 4, 100, TIERGB24{0, 0, 0}, 80, 80, 120, 120);
  ASSERT_GT(M, 0);
  // Without the shadow the area is the drawn box and the pen: 79..121.
  EXPECT_EQ(With.Left, 79 - M);
  EXPECT_EQ(With.Top, 79 - M);
  // 79..121 inclusive is 43 pixels wide; the shadow adds M on each side, giving 43 + 2M.
  EXPECT_EQ(With.Right - With.Left, 121 - 79 + 1 + 2 * M);
  // At the bitmap's corner the area stops at the edges.
  R.X1 = R.Y1 = 0;
  R.X2 = R.Y2 = 30;
  Target U(200, 200, clWhite);
  View->DrawObjectsToBitmap(&U.B, true, false, h);
  EXPECT_EQ(View->LastComposedArea().Left, 0);
  EXPECT_EQ(View->LastComposedArea().Top, 0);
  EXPECT_LE(View->LastComposedArea().Right, 200);
  EXPECT_LT(U.At(25, 25)[0], 40);  // the box
}

TEST(VectPaint, DrawingIntoAPaletteBitmapKeepsItsFormat) {
  auto View = MakeView(60, 60);
  const int32_t h = AddKind(*View, vokBox, 10, 10, 40, 40);
  View->ObjectRecord(h)->BrushColor = clBlack;
  View->ObjectRecord(h)->BrushStyle = bsSolid;
  View->ObjectRecord(h)->PenColor = clBlack;
  TIEBitmap B(60, 60, ie24RGB);
  // The fill colour is passed as a double.
  B.Fill(double(0xFFFFFF));
  // The image is turned into an 8-bit palette image before anything is drawn on it.
  ASSERT_TRUE(B.ConvertToFormat(ie8p));
  View->DrawObjectsTo(&B, false, IEV_ALL);
  EXPECT_EQ(B.GetPixelFormat(), ie8p);
  const TIERGB24 In = B.GetPixelAsRGB(25, 25), Out = B.GetPixelAsRGB(55, 55);
  // The box's inside must come out near black (sum under 60) and the outside near white (sum over
  // 700 of a possible 765), using whatever palette entries are chosen.
  EXPECT_LT(int(In.r) + In.g + In.b, 60);
  EXPECT_GT(int(Out.r) + Out.g + Out.b, 700);
}

TEST(VectPaint, HiddenObjectsDrawNothing) {
  auto View = MakeView(60, 60);
  const int32_t h = AddKind(*View, vokBox, 10, 10, 40, 40);
  // ObjHidden is set on the view, not on the object, and it hides every object.
  View->ObjHidden = 1;
  Target T(60, 60, clWhite);
  // DrawObject returns false when it draws nothing.
  EXPECT_FALSE(View->DrawObject(*View->ObjectRecord(h), h, &T.B, false, false, nullptr, 1, false));
  View->DrawObjectsToBitmap(&T.B, true, false, IEV_ALL);
  EXPECT_EQ(T.CountNot(255), 0);
}

TEST(VectPaint, OnTheScreenOnlyObjectsMeetingTheShownImageAreDrawn) {
  auto S = vect_test::MakeShownView(1000, 1000, 200, 200);
  TImagingVect& V = *S.View;
  struct Case {
    int32_t X1, Y1, X2, Y2;
    bool Drawn;
  };
  // The shown image is client 0..200 (its far edge counts, edges are inclusive).
  const Case Cases[] = {{10, 10, 50, 50, true},     {150, 150, 400, 400, true}, {200, 10, 300, 20, true},
                        {201, 10, 300, 20, false},  {900, 900, 950, 950, false}, {-50, -50, -1, -1, false},
                        {-50, -50, 0, 0, true}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.X1 << "," << C.Y1 << " " << C.X2 << "," << C.Y2);
    const int32_t h = AddKind(V, vokBox, C.X1, C.Y1, C.X2, C.Y2);
    Target T(200, 200, clWhite);
    const TRect Shown = V.ClientImageRect();
    // Checks that the fixture shows the image over client 0..200, which the cases depend on.
    ASSERT_EQ(Shown.Right, 200);
    EXPECT_EQ(V.DrawObject(*V.ObjectRecord(h), h, &T.B, true, true, nullptr, 1, false), C.Drawn);
  }
}

TEST(VectPaint, SupersampledPathDrawsAtTwiceTheSizeAndReduces) {
  TPlainCanvasVect View(nullptr);
  // A 100x100 24-bit image; the supersampled work bitmap should then be 200 wide.
  View.IEBitmap()->Allocate(100, 100, ie24RGB);
  View.Update();
  // Supersampling only takes effect because TPlainCanvasVect reports a canvas that does not
  // anti-alias.
  View.SetObjSupersample(1);
  const int32_t h = AddKind(View, vokBox, 20, 20, 60, 60);
  View.ObjectRecord(h)->BrushColor = clBlack;
  View.ObjectRecord(h)->BrushStyle = bsSolid;
  Target T(100, 100, clWhite);
  View.DrawObjectsToBitmap(&T.B, true, true, h);
  ASSERT_NE(View.WorkBitmap(), nullptr);
  EXPECT_EQ(View.WorkBitmap()->GetWidth(), 200);
  // After the 2x reduction the box's inside must still be near black, while points outside it stay
  // white.
  EXPECT_LT(T.At(40, 40)[0], 30);
  EXPECT_TRUE(T.Untouched(80, 80, 255));
  EXPECT_TRUE(T.Untouched(10, 10, 255));
  // The area lost 2 work pixels on each side before the reduction.
  const TRect A = View.LastComposedArea();
  const TRect& D = View.ObjectRecord(h)->DrawnRect;
  // The composed area starts at the drawn rectangle less the pen margin, plus 2.
  EXPECT_EQ(A.Left, D.Left - View.ObjectRecord(h)->DrawnMargin + 2);
}

// An extension that paints nothing and records every Draw call, so the test can see the
// coordinates and zoom factors it was handed.
class TDrawBadge : public TIEVExtension {
public:
  // Being static, the record is shared by all instances, including clones, so a test must clear it
  // before drawing.
  static inline std::vector<std::array<double, 7>> Calls;
  std::string ClassName() const override { return "TDrawBadge"; }
  void SaveToStream(TStream*) override {}
  void LoadFromStream(TStream*) override {}
  // The badge has no state of its own, so a clone is just a new instance.
  std::unique_ptr<TIEVExtension> Clone() const override { return std::make_unique<TDrawBadge>(); }
  void Draw(TBitmap*, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, bool DrawingAlpha, double ZX,
            double ZY) override {
    // The flag is stored as 1.0 or 0.0 so that all seven arguments fit in one array of doubles.
    Calls.push_back({double(X1), double(Y1), double(X2), double(Y2), DrawingAlpha ? 1.0 : 0.0, ZX, ZY});
  }
};

TEST(VectPaint, ExtensionsDrawThemselvesInDestinationPixels) {
  auto View = MakeView(100, 100);
  View->SetZoom(200);
  // The object is built from the view's template: an extension kind with its extension and box set
  // before AddNewObject.
  TIEVObjectData& T = View->Template();
  T.Kind = vokExtension;
  T.X1 = 10, T.Y1 = 20, T.X2 = 30, T.Y2 = 40;
  T.Extension = std::make_unique<TDrawBadge>();
  const int32_t h = View->AddNewObject();
  // The template's extension and kind are cleared afterwards, so later objects made from the
  // template are not extensions.
  T.Extension.reset();
  T.Kind = vokNone;
  TDrawBadge::Calls.clear();
  Target B(300, 300, clWhite);
  // The target is 300 wide, so the box at 200 % zoom, which reaches 80 pixels, fits inside it.
  View->DrawObjectsToBitmap(&B.B, false, false, h);
  ASSERT_EQ(TDrawBadge::Calls.size(), 1u);
  const auto& C = TDrawBadge::Calls[0];
  // The extension receives client (destination) coordinates, not image coordinates; the zoom of
  // 200 % reaches it as 2.0 on both axes.
  EXPECT_EQ(C[0], View->BitmapToClientX(10));
  EXPECT_EQ(C[3], View->BitmapToClientY(40));
  EXPECT_EQ(C[4], 0);
  EXPECT_DOUBLE_EQ(C[5], 2.0);
  EXPECT_DOUBLE_EQ(C[6], 2.0);
}

TEST(VectPaint, BurningObjectsIntoTheImage) {
  auto View = MakeView(50, 50);
  // The view's own image is made white first, so the burnt-in box can be told apart from the
  // background.
  View->IEBitmap()->Fill(double(0xFFFFFF));
  const int32_t h = AddKind(*View, vokBox, 5, 5, 20, 20);
  View->ObjectRecord(h)->BrushStyle = bsSolid;
  View->ObjectRecord(h)->BrushColor = clBlack;
  int Changes = 0;
  View->OnImageChange = [&](TObject*) { ++Changes; };
  // DrawObjectsToImage paints the objects into the view's image; the handler counts image-change
  // notices, and the test expects exactly one.
  View->DrawObjectsToImage(false);
  EXPECT_EQ(View->IEBitmap()->GetPixelAsRGB(10, 10).r, 0);
  EXPECT_EQ(View->IEBitmap()->GetPixelAsRGB(40, 40).r, 255);
  EXPECT_EQ(Changes, 1);
  // Burning the objects in does not change the image's pixel format.
  EXPECT_EQ(View->IEBitmap()->GetPixelFormat(), ie24RGB);
}

TEST(VectPaint, SelectionAreaInSquareUnits) {
  auto View = MakeView(200, 200);
  // With no selection the area is 0.
  EXPECT_EQ(View->SelectionArea(), 0);
  View->SelectRectangle(10, 10, 30, 20, 0);
  const double Pixels = View->SelectionArea();
  // A 20x10 rectangle gives 200 square pixels; 21x11 = 231 or 19x9 = 171 if the edges are counted
  // differently, so a tolerance of 60 covers all of them.
  EXPECT_NEAR(Pixels, 200, 60);  // 20 x 10, whichever edges the selection keeps
  View->SetDpi(254, 254);
  // 25.4 mm per inch over 254 pixels gives 0.1 mm per pixel, so one square pixel is 0.01 mm².
  View->SetMUnit(ieuMILLIMETERS);  // 0.1 mm per pixel
  EXPECT_NEAR(View->SelectionArea(), Pixels * 0.01, 1e-9);
}

TEST(VectPaint, PolylineRebaseTakesTheShownBounds) {
  auto View = MakeView(200, 200);
  // The starting box of 0,0,1,1 is only a placeholder, since the vertices added next set the
  // polyline's base.
  const int32_t h = AddKind(*View, vokPolyline, 0, 0, 1, 1);
  View->AddVertex(h, 10, 10);
  View->AddVertex(h, 20, 30);
  View->AddVertex(h, 40, 20);
  TIEVObjectData& R = *View->ObjectRecord(h);
  // The base is 0..40 by 0..30, the box in which the vertices (10,10), (20,30) and (40,20) were
  // added.
  ASSERT_EQ(R.PointsBase, TRect(0, 0, 40, 30));  // the box the vertices were added in
  R.X2 = 80;  // stretched twice as wide
  R.Y2 = 30;
  // The box is stretched by 80/40 = 2 across and 30/30 = 1 down, so the vertex range 10..40 by
  // 10..30 is expected as 20..80 by 10..30, and that vertex range becomes the new base.
  View->PolylineRebase(R);
  EXPECT_EQ(R.X1, 20);
  EXPECT_EQ(R.X2, 80);
  EXPECT_EQ(R.Y1, 10);
  EXPECT_EQ(R.Y2, 30);
  EXPECT_EQ(R.PointsBase, TRect(10, 10, 40, 30));
  EXPECT_EQ(R.Points[0], TPoint(10, 10));  // the vertices themselves stay
}

TEST(VectPaint, VertexHandlesOfTheOneSelectedPolyline) {
  auto View = MakeView(100, 100);
  const int32_t h = AddKind(*View, vokPolyline, 0, 0, 1, 1);
  View->AddVertex(h, 20, 20);
  View->AddVertex(h, 80, 30);
  View->AddVertex(h, 50, 80);
  // Only a single selected polyline is a candidate for vertex handles.
  View->SelectObject(h);
  for (bool Editing : {false, true}) {
    SCOPED_TRACE(Editing);
    TIEVectInteract Interact;
    if (Editing) Interact.Include(vmiEditVertices);
    // The same drawing is done with and without vertex editing switched on.
    View->SetVectInteract(Interact);
    Target T(100, 100, clWhite);
    View->DrawObjectsToBitmap(&T.B, true, false, h);
    View->DrawVertexHandles(T.B.Canvas());
    const auto C = T.At(80, 30);
    // The vertex (80,30) should show a red handle only while vertex editing is on.
    EXPECT_EQ(C[2] > 200 && C[0] < 60, Editing);  // red inside the handle
  }
}

TEST(VectPaint, FastPassWhileTheButtonIsHeld) {
  auto S = vect_test::MakeShownView(100, 100, 100, 100);
  TImagingVect& V = *S.View;
  // The mouse button is pressed and held before the paint, so the paint runs as a fast pass.
  headless::MouseDown(V.Handle(), 50, 50);
  V.Paint();
  EXPECT_TRUE(V.FastPassFlag());
  ASSERT_NE(V.FastPassTimerObject(), nullptr);
  EXPECT_TRUE(V.FastPassTimerObject()->Enabled());
  // The fast-pass timer is enabled with a 50 ms interval.
  EXPECT_EQ(V.FastPassTimerObject()->Interval(), 50u);
  // A timer tick while the button is still down keeps the fast pass going.
  V.FastPassTimer(nullptr);  // still held: nothing changes
  EXPECT_TRUE(V.FastPassFlag());
  headless::MouseUp(V.Handle(), 50, 50);
  // The first tick after the button is released clears the flag and stops the timer.
  V.FastPassTimer(nullptr);
  EXPECT_FALSE(V.FastPassFlag());
  EXPECT_FALSE(V.FastPassTimerObject()->Enabled());
}

// Objects as a damaged or hostile stream may hand them over: each paints or is skipped, in bounded time,
// and writes nothing outside the target (the sanitizer build watches the writes).
TEST(VectPaint, ObjectsWithValuesNoEditorGives) {
  // One case: a name for the trace, the object kind, the zoom, and a function that sets the values
  // no editor would produce on both the view and the record.
  struct Case {
    const char* Name;
    TIEVObjKind Kind;
    double Zoom;
    std::function<void(TImagingVect&, TIEVObjectData&)> Set;
  };
  // NaN and infinity are captured by value in the lambdas that need them.
  const double NaN = std::nan(""), Inf = INFINITY;
  const Case Cases[] = {
      {"width -5", vokLine, 100, [](TImagingVect&, TIEVObjectData& R) { R.PenWidth = -5; }},
      {"width 10^6", vokBox, 100, [](TImagingVect&, TIEVObjectData& R) { R.PenWidth = 1000000; }},
      {"width 10^6 unzoomed", vokEllipse, 100,
       [](TImagingVect& V, TIEVObjectData& R) {
         V.ZoomObjectsWidth = false;
         R.PenWidth = 1000000;
       }},
      {"zoom 1 %", vokRuler, 1, [](TImagingVect&, TIEVObjectData& R) { R.RulerKind = 0; }},
      {"zoom 10000 %", vokRuler, 10000, [](TImagingVect&, TIEVObjectData& R) { R.RulerKind = 0; }},
      {"zoom 10000 % text", vokText, 10000, [](TImagingVect&, TIEVObjectData& R) { R.Text = "big"; }},
      {"zoom 10000 % memo", vokMemo, 10000,
       [](TImagingVect&, TIEVObjectData& R) {
         R.Text = "big memo";
         R.BrushStyle = bsSolid;
         R.MemoHasBitmap = 1;
       }},
      {"zoom 10000 % shadowed label", vokLabelLine, 10000,
       [](TImagingVect&, TIEVObjectData& R) {
         R.Text = "label";
         R.SoftShadow.Enabled = 1;
       }},
      {"ruler of equal ends", vokRuler, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         R.X2 = R.X1;
         R.Y2 = R.Y1;
       }},
      {"ruler unit factor 0", vokRuler, 100,
       [](TImagingVect& V, TIEVObjectData& R) {
         // A scale of 0 gives the ruler a unit factor of 0.
         V.SetScale(0);
         R.RulerKind = 0;
       }},
      {"ruler of huge ends", vokRuler, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         R.RulerKind = 0;
         R.X1 = -2000000000;
         R.X2 = 2000000000;
       }},
      {"measure line of huge ends", vokRuler, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         R.RulerKind = 3;
         R.X1 = INT32_MIN;
         R.Y1 = INT32_MAX;
         R.X2 = INT32_MAX;
       }},
      {"angle of far points", vokAngle, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         R.AnglePoints[0] = TPoint(INT32_MIN, INT32_MAX);
         R.AnglePoints[1] = TPoint(INT32_MAX, INT32_MIN);
         R.AnglePoints[2] = TPoint(INT32_MIN, INT32_MIN);
       }},
      {"label line of huge ends", vokLabelLine, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         R.Text = "l";
         R.LabelBorder = 3;
         R.X1 = R.Y1 = INT32_MIN;
         R.X2 = R.Y2 = INT32_MAX;
       }},
      {"text of a huge box", vokText, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         R.Text = "t";
         R.TextAlign = 1;
         R.PenWidth = INT32_MAX;
         R.X1 = R.Y1 = INT32_MIN;
         R.X2 = R.Y2 = INT32_MAX;
       }},
      {"arc of a huge box", vokArc, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         R.X1 = R.Y1 = INT32_MIN;
         R.X2 = R.Y2 = INT32_MAX;
       }},
      {"ruler in microns", vokRuler, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         R.RulerKind = 0;
         R.RulerUnit = ieuMICRONS;
         R.X2 = 5000;
       }},
      {"ruler unit past the table", vokRuler, 100, [](TImagingVect&, TIEVObjectData& R) { R.RulerUnit = 200; }},
      {"angle with 2 points", vokAngle, 100,
       [](TImagingVect&, TIEVObjectData& R) { R.AnglePoints[2] = TPoint(-1000000, 0); }},
      {"angle of zero legs", vokAngle, 100,
       [](TImagingVect&, TIEVObjectData& R) { R.AnglePoints[0] = R.AnglePoints[1] = R.AnglePoints[2] = TPoint(5, 5); }},
      {"64 KiB text on a path of length 0", vokText, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         // 64 KiB of text laid along a path whose two points coincide, so the path has length 0.
         R.Text = std::string(65536, 'x');
         R.TextPath = {{0.5, 0.5}, {0.5, 0.5}};
       }},
      {"path text spacing 0", vokText, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         R.Text = std::string(5000, 'y');
         R.TextPath = {{0, 0}, {1, 0}};
       }},
      {"path of NaN points", vokText, 100,
       [NaN, Inf](TImagingVect&, TIEVObjectData& R) {
         R.Text = "nan";
         R.TextPath = {{NaN, 0}, {1, Inf}, {0.2, 0.3}};
       }},
      {"arc of NaN angles", vokArc, 100,
       [NaN, Inf](TImagingVect&, TIEVObjectData& R) {
         R.ArcStart = NaN;
         R.ArcEnd = Inf;
       }},
      {"text quality past the table", vokText, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         R.Text = "q";
         R.TextQuality = 250;
       }},
      {"huge box", vokBox, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         R.X1 = INT32_MIN;
         R.Y1 = INT32_MIN;
         R.X2 = INT32_MAX;
         R.Y2 = INT32_MAX;
       }},
      {"huge picture", vokBitmap, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         R.X1 = -2000000000;
         R.X2 = 2000000000;
         R.BitmapBorder = 1;
         R.PenWidth = 1000000;
       }},
      {"huge heads", vokLine, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         R.LineBegin = 1;
         R.LineEnd = 2;
         R.ShapeWidth = INT32_MAX;
         R.ShapeHeight = INT32_MIN;
       }},
      {"memo of a huge box", vokMemo, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         R.Text = "memo";
         R.X2 = INT32_MAX;
       }},
      {"label with huge font", vokLabelLine, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         R.Text = "label";
         LOGFONTA Lf{};
         Lf.lfHeight = INT32_MIN;
         R.LogFont = Lf;
       }},
      {"polyline of bad base", vokPolyline, 100,
       [](TImagingVect&, TIEVObjectData& R) {
         // The middle vertex is as far from the base as int32 allows, while the base itself is
         // only 1x1.
         R.Points = {{0, 0}, {INT32_MAX, INT32_MIN}, {5, 5}};
         R.PointCount = 3;
         R.PointsBase = TRect(0, 0, 1, 1);
       }},
      {"shadow of NaN radius", vokBox, 100,
       [NaN](TImagingVect&, TIEVObjectData& R) {
         R.SoftShadow.Enabled = 1;
         R.SoftShadow.Radius = NaN;
         R.SoftShadow.OffsetX = INT32_MAX;
       }},
      {"blend op past the list", vokEllipse, 100, [](TImagingVect&, TIEVObjectData& R) { R.BlendOp = 250; }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto View = MakeView(200, 150);
    View->SetZoom(C.Zoom);
    // Every case starts from a box of 20..150 by 20..120 inside the 200x150 view, and then C.Set
    // changes whatever it needs.
    const int32_t h = AddKind(*View, C.Kind, 20, 20, 150, 120);
    C.Set(*View, *View->ObjectRecord(h));
    Target T(200, 150, clWhite);
    // The same objects are drawn twice with different flags; apart from the pixel-format check,
    // the test only requires each draw to return.
    View->DrawObjectsToBitmap(&T.B, false, false, IEV_ALL);
    View->DrawObjectsToBitmap(&T.B, true, true, IEV_ALL);
    // The same through the supersampled path and into a palette image.
    TPlainCanvasVect Plain(nullptr);
    Plain.IEBitmap()->Allocate(200, 150, ie24RGB);
    Plain.Update();
    Plain.SetZoom(C.Zoom);
    Plain.SetObjSupersample(1);
    const int32_t p = AddKind(Plain, C.Kind, 20, 20, 150, 120);
    C.Set(Plain, *Plain.ObjectRecord(p));
    Plain.DrawObjectsToBitmap(&T.B, false, true, IEV_ALL);
    // The 80x60 palette image is smaller than the object's box, so this draw also has to clip.
    TIEBitmap Palette(80, 60, ie24RGB);
    Palette.Fill(double(0xFFFFFF));
    ASSERT_TRUE(Palette.ConvertToFormat(ie8p));
    Plain.DrawObjectsTo(&Palette, true, IEV_ALL);
    EXPECT_EQ(Palette.GetPixelFormat(), ie8p);
  }
}

// Random objects with field values from the edges of their types, painted every way: a sweep for the
// combinations the table above does not name.
TEST(VectPaint, RandomObjectsFromTheEdgesOfTheirTypes) {
  // A fixed seed makes every run draw the same objects, so a failure can be reproduced.
  std::mt19937 Random(20261211);
  const int32_t Coords[] = {INT32_MIN, -2000000000, -70000, -1, 0, 1, 37, 199, 70000, 2000000000, INT32_MAX};
  const double Reals[] = {-1e300, -3.5, 0, 0.5, 2, 1e300, std::nan(""), INFINITY, -INFINITY};
  // Both pickers choose evenly from the edge values listed above.
  auto Coord = [&] { return Coords[Random() % std::size(Coords)]; };
  auto Real = [&] { return Reals[Random() % std::size(Reals)]; };
  // Three times in four this gives 0..3; otherwise it gives the low 8 bits of a full random word,
  // 0..255.
  auto Byte = [&] { return uint8_t(Random() % 4 == 0 ? Random() : Random() % 4); };
  for (double Zoom : {3.0, 100.0, 900.0}) {
    SCOPED_TRACE(Zoom);
    TPlainCanvasVect View(nullptr);
    View.IEBitmap()->Allocate(120, 90, ie24RGB);
    View.Update();
    View.SetZoom(Zoom);
    for (int i = 0; i < 60; ++i) {
      // Kinds 1..11 are chosen at random, with each corner coordinate taken from the edge values.
      const int32_t h = AddKind(View, TIEVObjKind(1 + Random() % 11), Coord(), Coord(), Coord(), Coord());
      TIEVObjectData& R = *View.ObjectRecord(h);
      R.PenWidth = Coord();
      R.PenStyle = Byte();
      R.BrushStyle = Byte();
      // Half the objects are fully opaque; the rest take a coordinate value, far outside 0..255 in
      // most cases.
      R.Transparency = Random() % 2 ? 255 : Coord();
      R.Highlight = Random() % 5 == 0;
      R.BlendOp = Random() % 5 == 0 ? Byte() : 0;
      R.LineBegin = Byte();
      R.LineEnd = Byte();
      R.ShapeWidth = Coord();
      R.ShapeHeight = Coord();
      R.ArcStart = Real();
      R.ArcEnd = Real();
      R.RulerKind = Byte();
      R.RulerUnit = Byte();
      R.TextQuality = Byte();
      R.TextAlign = Byte();
      R.LabelBorder = Byte();
      R.LabelPosition = Byte();
      R.TextPathAngle = Random() % 2 ? -10 : Coord();
      R.SoftShadow.Enabled = Random() % 6 == 0;
      R.SoftShadow.Radius = Random() % 2 ? 2.0 : Real();
      R.SoftShadow.OffsetX = Random() % 2 ? 3 : Coord();
      R.Text = std::string(size_t(Random() % 12), char('a' + Random() % 26));
      // One object in three gets a text path with corner points such as NaN, infinity or ±1e300.
      if (Random() % 3 == 0) R.TextPath = {{Real(), Real()}, {0.5, 0.5}, {Real(), 1}};
      for (TPoint& P : R.AnglePoints) P = TPoint(Coord(), Coord());
      if (R.Kind == vokPolyline) {
        // Polylines get three vertices and a base taken from the edge values, like the polyline
        // case in the table.
        R.Points = {{Coord(), Coord()}, {Coord(), Coord()}, {5, 5}};
        R.PointCount = 3;
        R.PointsBase = TRect(Coord(), Coord(), Coord(), Coord());
      }
    }
    Target T(120, 90, clWhite);
    // Each view draws three ways: the normal path, the supersampled path with the other flags, and
    // a fast pass.
    View.DrawObjectsToBitmap(&T.B, false, false, IEV_ALL);
    View.SetObjSupersample(1);
    View.DrawObjectsToBitmap(&T.B, true, true, IEV_ALL);
    View.SetFastPassFlag(true);
    View.DrawObjectsToBitmap(&T.B, false, false, IEV_ALL);
  }
}

// Only the view's current memo hands its visible text back; the memo keeps its own text either way.
TEST(VectPaint, TheCurrentMemoHandsBackItsVisibleText) {
  struct Case {
    // One case: a name for the trace, whether the memo is the view's current memo, the bottom of
    // its box, and the CurrentMemoText expected afterwards.
    const char* Name;
    bool Current;
    int32_t Bottom;  // of the memo's box
    const char* Expect;
  } Cases[] = {
      {"not the current memo", false, 150, "left alone"},
      {"current, both lines shown", true, 150, "ab\ncd\n"},
      {"current, only the first line shown", true, 25, "ab\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto View = MakeView(200, 200);
    // A second memo with its own text checks that only the current memo's text is handed back and
    // that no other text is changed.
    const int32_t Other = AddKind(*View, vokMemo, 10, 160, 150, 190);
    View->ObjectRecord(Other)->Text = "other";
    const int32_t A = AddKind(*View, vokMemo, 10, 10, 150, C.Bottom);
    TIEVObjectData& R = *View->ObjectRecord(A);
    // A positive height of 12 is the font's cell height.
    SetFace(R, "DejaVu Sans", 12);
    R.Text = "ab\ncd";
    View->CurrentMemo = C.Current ? A : -1;
    // The marker stays in place unless the draw writes the current memo's visible text over it.
    View->CurrentMemoText = "left alone";
    Target T(200, 200, clWhite);
    View->DrawObjectsToBitmap(&T.B, true, false, IEV_ALL);
    EXPECT_EQ(View->CurrentMemoText, C.Expect);
    // Text is checked before it is dereferenced for the comparison below.
    ASSERT_TRUE(View->ObjectRecord(A)->Text);
    EXPECT_EQ(std::string(*View->ObjectRecord(A)->Text), "ab\ncd");
    EXPECT_EQ(std::string(*View->ObjectRecord(Other)->Text), "other");
  }
}

// A memo handed over without a format list is painted in its own font and colour, and keeps a first
// format of that font and colour (what it shows once single-format mode is off): set by code, read from
// a stream with no formats, or made from the template.
TEST(VectPaint, AMemoWithoutFormatsIsPaintedInItsOwnFontAndColour) {
  auto View = MakeView(300, 120);
  // Both memos get the same box size, font, red pen colour and a solid brush under the text, each
  // 60 pixels below the one before, so their pixels can be compared row by row.
  auto AddMemo = [&](int32_t Top) {
    const int32_t H = AddKind(*View, vokMemo, 10, Top, 290, Top + 50);
    TIEVObjectData& R = *View->ObjectRecord(H);
    SetFace(R, "DejaVu Serif", -24);
    R.PenColor = clRed;
    R.BrushStyle = bsClear;
    R.BrushColor = clWhite;
    R.MemoTextBrushStyle = bsSolid;
    R.Text = "Hg";
    return H;
  };
  const int32_t Bare = AddMemo(0);
  const int32_t Formatted = AddMemo(60);
  {
    TIEVObjectData& R = *View->ObjectRecord(Formatted);
    // The second memo is given one explicit format that matches the first memo's font, colour,
    // background and brush.
    TIETextFormat F;
    F.SetFontName("DejaVu Serif");
    F.SetHeight(-24);
    F.SetColor(clRed);
    F.SetBackground(clWhite);
    F.SetBrushStyle(bsSolid);
    F.SetUseCount(2);
    R.MemoFormats = std::vector<TIETextFormat>{F};
    R.MemoCharFormat = std::vector<int32_t>{0, 0, 0};
  }
  // Single-format mode is tried on and off; the memo without formats must look the same as the one
  // with a matching format both times.
  for (uint8_t Single : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "single format " << int(Single));
    View->ObjectRecord(Bare)->MemoSingleFormat = Single;
    View->ObjectRecord(Formatted)->MemoSingleFormat = Single;
    Target T(300, 120, clWhite);
    View->DrawObjectsToBitmap(&T.B, true, false, IEV_ALL);
    int64_t Red = 0, Differ = 0, Dark = 0;
    for (int32_t y = 0; y < 50; ++y)
      for (int32_t x = 0; x < 300; ++x) {
        // Row y of the first memo is compared with row y + 60 of the second, across 50 rows.
        const auto A = T.At(x, y), B = T.At(x, y + 60);
        if (A != B) ++Differ;
        if (A[2] > 200 && A[1] < 80 && A[0] < 80) ++Red;
        if (A[0] < 100 && A[1] < 100 && A[2] < 100) ++Dark;
      }
    EXPECT_EQ(Differ, 0);
    // Dark pixels would mean the text was painted in a default black instead of the memo's red.
    EXPECT_EQ(Dark, 0);
    EXPECT_GT(Red, 40);
    const TIEVObjectData& R = *View->ObjectRecord(Bare);
    // After being drawn, the memo without formats holds exactly one format built from its own
    // font, height and colour.
    ASSERT_TRUE(R.MemoFormats.has_value());
    ASSERT_EQ(R.MemoFormats->size(), 1u);
    EXPECT_EQ((*R.MemoFormats)[0].FontName(), "DejaVu Serif");
    EXPECT_EQ((*R.MemoFormats)[0].Height(), -24);
    EXPECT_EQ((*R.MemoFormats)[0].Color(), int32_t(clRed));
  }
}

// A repaint that asks for the decorations runs the object pass even when the last object has gone, so the
// count of drawn objects does not keep the previous paint's number.
TEST(VectPaint, TheCompositorsSwitchesRunTheObjectPassWithoutObjects) {
  auto S = vect_test::MakeShownView(100, 100, 100, 100);
  TImagingVect& V = *S.View;
  // Two objects are drawn first, so the count starts at 2.
  AddKind(V, vokBox, 10, 10, 40, 40);
  AddKind(V, vokLine, 50, 50, 90, 90);
  V.Update();
  V.Paint();
  EXPECT_EQ(V.DrawnObjectsCount(), 2);
  // ClearObjects removes every object, and the repaint after it must reset the count to 0 rather
  // than keep the 2.
  V.ClearObjects();
  V.Update();
  V.Paint();
  EXPECT_EQ(V.DrawnObjectsCount(), 0);
}

}  // namespace
}  // namespace zv
