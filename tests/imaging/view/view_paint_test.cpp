// Painting of a shown view, checked on the window's pixels and the back buffer: the zoomed image against
// a nearest-neighbour rendering made here, the background styles, the copy path chosen by the screen,
// the effects outside the first layer, merging the layers, and the layer decorations.
#include <stdexcept>
#include <vector>

#include "imaging/view/layers.h"
#include "platform/display_probe.h"
#include "tests/imaging/view/view_fixture.h"

namespace zv {
namespace {

using view_test::PatternPixel;
using view_test::ViewTest;

// Keeping the returned pointer in a namespace-scope constant makes the registration run during
// static initialisation, before any test of this file starts.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new view_test::LibraryEnvironment);

// Builds the window-pixel value from the three channels, so pattern pixels can be compared with
// what ClientPixel reads from the window.
COLORREF Ref(TIERGB24 P) { return RGB(P.r, P.g, P.b); }
// ColorToRGB turns the colour into plain RGB, and the mask keeps only the low 24 bits, so the
// value matches a pixel read from the window.
COLORREF Ref(TColor C) { return COLORREF(ColorToRGB(C) & 0xFFFFFF); }

// Adds repainting and back-buffer reads to the view fixture: Back reads what the compositor
// produced, while ClientPixel reads what reached the window.
class PaintTest : public ViewTest {
protected:
  // Update runs before Paint, and every check below follows this repaint.
  void Repaint() {
    View->Update();
    View->Paint();
  }
  TIERGB24 Back(int32_t X, int32_t Y) { return View->BackBuffer()->GetRGB(X, Y); }
};

// Compares the three channels one by one.
bool Same(TIERGB24 A, TIERGB24 B) { return A.r == B.r && A.g == B.g && A.b == B.b; }

// Each case checks every window pixel. For 33 % of 300 x 300 the extent is (9900 + 50) / 100 = 99
// by 99, placed at (50, 0). Pixel x = 148 maps to source column 98 * 100 / 33 = 296.
TEST_F(PaintTest, ZoomedImageMatchesNearestNeighbour) {
  struct Case {
    int32_t Zoom, W, H;
  };
  const Case Cases[] = {{33, 300, 300}, {100, 150, 80}, {300, 30, 20}};
  SetViewSize(200, 100);
  View->SetBackground(TColor(0x123456));
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Zoom << "%");
    SetImage(C.W, C.H);
    View->SetZoom(C.Zoom);
    Repaint();
    // The shown size is the zoomed size rounded to the nearest pixel. For 300 % of 30 x 20 that is
    // 90 x 60.
    const int32_t EW = (C.W * C.Zoom + 50) / 100, EH = (C.H * C.Zoom + 50) / 100;
    // The image is centred in the 200 x 100 view. The 90 x 60 case starts at (55, 20).
    const int32_t OX = (200 - EW) / 2, OY = (100 - EH) / 2;
    int Wrong = 0;
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 200; ++x) {
        COLORREF Expected = Ref(TColor(0x123456));
        if (x >= OX && x < OX + EW && y >= OY && y < OY + EH)
          Expected = Ref(PatternPixel((x - OX) * 100 / C.Zoom, (y - OY) * 100 / C.Zoom));
        // Every wrong pixel is counted, but only the first four are reported, so a broken case
        // cannot flood the output.
        if (headless::ClientPixel(View->Handle(), x, y) != Expected && ++Wrong < 5)
          ADD_FAILURE() << "pixel " << x << "," << y;
      }
    EXPECT_EQ(Wrong, 0);
    // Sets the zoom back to 100 so that each case starts from the same zoom.
    View->SetZoom(100);
  }
}

// The table maps screen depth and session type to a copy path. At 8 or 4 bits it is DrawDib, from
// 16 up to 23 bits StretchBlt, and at 24 or 32 bits BitBlt. A remote session gets BitBlt at every
// depth listed.
TEST_F(PaintTest, CopyPathFollowsTheScreen) {
  struct Case {
    int Bits;
    bool Remote;
    TIECopyPath Path;
  };
  const Case Cases[] = {{8, false, TIECopyPath::DrawDib},     {4, false, TIECopyPath::DrawDib},
                        {16, false, TIECopyPath::StretchBlt}, {23, false, TIECopyPath::StretchBlt},
                        {24, false, TIECopyPath::BitBlt},     {32, false, TIECopyPath::BitBlt},
                        {8, true, TIECopyPath::BitBlt},       {16, true, TIECopyPath::BitBlt}};
  SetViewSize(60, 40);
  SetImage(60, 40);
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Bits << " bits, remote " << C.Remote);
    // The fake screen and session settings are made before InitViewGlobals, and the test expects
    // the next paint to follow them.
    headless::SetScreenBitsPerPixel(C.Bits);
    headless::SetRemoteSession(C.Remote);
    InitViewGlobals();
    // Clear the window so that the copy has to bring the picture.
    HDC DC = GetDC(View->Handle());
    RECT All = TRect(0, 0, 60, 40);
    // After the black fill, any correct pattern pixel in the window can only have come from this
    // repaint's copy.
    FillRect(DC, &All, HBRUSH(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(View->Handle(), DC);
    Repaint();
    EXPECT_EQ(View->LastCopyPath(), C.Path);
    // The four corners and one inner point catch a copy that is shifted, clipped or scaled.
    for (auto [X, Y] : {std::pair{0, 0}, {59, 0}, {0, 39}, {31, 17}, {59, 39}})
      EXPECT_EQ(headless::ClientPixel(View->Handle(), X, Y), Ref(PatternPixel(X, Y))) << X << "," << Y;
  }
  // Puts the headless screen back to 32 bits and a local session, and re-reads it, so later tests
  // see the usual globals.
  headless::SetScreenBitsPerPixel(32);
  headless::SetRemoteSession(false);
  InitViewGlobals();
}

// A throwing OnPaint handler must not escape Paint, and it runs exactly once per repaint.
TEST_F(PaintTest, PaintSwallowsAnOnPaintException) {
  SetImage(100, 100);
  int Calls = 0;
  View->OnPaint = [&](TObject*) {
    ++Calls;
    throw std::runtime_error("handler failed");
  };
  // The version text marks whether drawing went on after the handler failed.
  View->SetDrawVersion(true);
  EXPECT_NO_THROW(Repaint());
  EXPECT_EQ(Calls, 1);
  // The version text is drawn after the swallowed failure, flush with the bottom-right corner.
  EXPECT_EQ(headless::ClientPixel(View->Handle(), 99, 99), RGB(255, 255, 255));
}

// A hatched background is a whole picture of its own: lines in the background colour over gaps in its
// complement, with nothing left of what the window showed before, here the image at 300 %.
TEST_F(PaintTest, HatchedBackgroundsCoverThePreviousPicture) {
  SetViewSize(100, 100);
  SetImage(40, 40);
  const TColor Colour = TColor(0x2060A0);
  // The gap colour is the bitwise complement of the line colour, kept to 24 bits.
  const COLORREF Line = Ref(Colour), Gap = Ref(TColor(~uint32_t(0x2060A0) & 0xFFFFFF));
  for (TIEBackgroundStyle Style : {iebsHorizontal, iebsVertical, iebsFDiagonal, iebsBDiagonal, iebsCross,
                                   iebsDiagCross}) {
    SCOPED_TRACE(int(Style));
    View->SetBackgroundStyle(Style);
    View->SetBackground(Colour);
    // At 300 % the 40 x 40 image becomes 120 x 120 and covers the whole 100 x 100 window. The
    // assertion below proves the window showed the image before the background test.
    View->SetZoom(300);
    View->SetViewXY(0, 0);
    Repaint();
    ASSERT_EQ(headless::ClientPixel(View->Handle(), 0, 0), Ref(PatternPixel(0, 0)));
    // At 50 % the image shrinks to 20 x 20, leaving most of the window to the hatch pattern.
    View->SetZoom(50);
    Repaint();
    const TRect Image(View->OffsetX(), View->OffsetY(), View->OffsetX() + View->ExtentX(),
                      View->OffsetY() + View->ExtentY());
    ASSERT_EQ(Image.Right - Image.Left, 20);
    int Lines = 0, Gaps = 0, Wrong = 0;
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 100; ++x) {
        // Only pixels outside the drawn image are classified as line, gap or wrong.
        if (x >= Image.Left && x < Image.Right && y >= Image.Top && y < Image.Bottom) continue;
        const COLORREF P = headless::ClientPixel(View->Handle(), x, y);
        if (P == Line)
          ++Lines;
        else if (P == Gap)
          ++Gaps;
        else if (++Wrong < 4)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << P;
      }
    EXPECT_EQ(Wrong, 0);
    // At least 100 line pixels shows the hatch was drawn. More gaps than lines shows the lines are
    // thin over a gap-coloured ground for each style.
    EXPECT_GT(Lines, 100);
    EXPECT_GT(Gaps, Lines);
  }
}

// The compositor draws a filled or outside-marked selection into the back buffer only while the view
// displays its selection.
TEST_F(PaintTest, SelectionIsDrawnOverTheImageOnlyWhileDisplayed) {
  SetViewSize(100, 100);
  SetImage(100, 100);
  View->SetSelectionBase(iesbBitmap);
  View->SelectRectangle(20, 20, 60, 60, 0);
  // Both a filled selection and an outside-marked one change the back buffer while displayed, and
  // neither does once the display is turned off.
  for (TIESelectionOptions Options : {TIESelectionOptions{iesoFilled}, TIESelectionOptions{iesoMarkOuter}}) {
    View->SetSelectionOptions(Options);
    auto Changed = [&] {
      Repaint();
      int N = 0;
      for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x) N += !Same(Back(x, y), PatternPixel(x, y));
      return N;
    };
    SCOPED_TRACE(Options.Contains(iesoFilled) ? "filled" : "outer marked");
    EXPECT_TRUE(View->DisplaySelection());
    // More than 1000 back-buffer pixels differ from the plain pattern, so the selection really was
    // composited.
    EXPECT_GT(Changed(), 1000);
    View->SetDisplaySelection(false);
    EXPECT_EQ(Changed(), 0);
    // Turns the display back on so the next option starts displayed, as the check at its start
    // expects.
    View->SetDisplaySelection(true);
  }
}

// The same chessboard is painted twice: once with the bitmap passed for direct writes, once
// through the canvas only, with square size 16.
TEST(ViewBackground, ChessboardBothPaths) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(40, 20);
  // Cyan is the complement of red, the second colour of each chessboard.
  const TColor Red = TColor(0x0000FF), Cyan = TColor(0xFFFF00);
  // Rows of bitmap pixels: the first square in the colour; with a canvas brush, in its complement.
  PaintViewBackground(false, B.Canvas(), &B, iewoNormal, nullptr, 0, bsSolid, 16, TRect(0, 0, 0, 0),
                      TRect(0, 0, 40, 20), Red, iebsChessboard);
  // On the direct path the square is chosen by Direct[y / 16][(x / 16) & 1]. (31, 0) gives
  // Direct[0][1], cyan, and (32, 0) gives Direct[0][0], red again.
  const TColor Direct[][2] = {{Red, Cyan}, {Cyan, Red}};
  for (int32_t y : {0, 15, 16, 19})
    for (int32_t x : {0, 15, 16, 31, 32, 39})
      EXPECT_EQ(B.Canvas()->Pixels(x, y), Direct[y / 16][(x / 16) & 1]) << x << "," << y;
  // With no bitmap the canvas path is taken. Its first row of squares is swapped, so (0, 0) is
  // cyan.
  PaintViewBackground(false, B.Canvas(), nullptr, iewoNormal, nullptr, 0, bsSolid, 16, TRect(0, 0, 0, 0),
                      TRect(0, 0, 40, 20), Red, iebsChessboard);
  for (int32_t y : {0, 16})
    for (int32_t x : {0, 16, 32})
      EXPECT_EQ(B.Canvas()->Pixels(x, y), Direct[1 - y / 16][(x / 16) & 1]) << x << "," << y;
}

// The painted area starts left of and above the bitmap and reaches past it. The direct writes must
// clip to the 20 x 10 pixels and keep the squares aligned to the area's origin.
TEST(ViewBackground, DirectChessboardStaysInsideTheBitmap) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(20, 10);
  const TColor Red = TColor(0x0000FF), Cyan = TColor(0xFFFF00);
  // An area wider and taller than the bitmap, starting left of it.
  PaintViewBackground(false, B.Canvas(), &B, iewoNormal, nullptr, 0, bsSolid, 4, TRect(0, 0, 0, 0),
                      TRect(-5, -2, 60, 30), Red, iebsChessboard);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      // Squares count from the area's corner at (-5, -2). For (0, 0), 5 / 4 + 2 / 4 = 1 is odd, so
      // that pixel is cyan.
      const bool First = (((x + 5) / 4 + (y + 2) / 4) & 1) == 0;
      ASSERT_EQ(B.Canvas()->Pixels(x, y), First ? Red : Cyan) << x << "," << y;
    }
}

// With the cropped style, only the button-face colour may appear when the image is one pixel wide
// or tall. A 2 x 2 image does get an edge.
TEST(ViewBackground, CroppedDrawsNoEdgeForAOnePixelImage) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(40, 40);
  auto EdgeDrawn = [&](const TRect& Image) {
    PaintViewBackground(false, B.Canvas(), &B, iewoNormal, nullptr, 0, bsSolid, 16, Image, TRect(0, 0, 40, 40),
                        clWhite, iebsCropped);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 40; ++x)
        if (B.Canvas()->Pixels(x, y) != TColor(ColorToRGB(clBtnFace) & 0xFFFFFF)) return true;
    return false;
  };
  EXPECT_FALSE(EdgeDrawn(TRect(10, 10, 11, 30)));
  EXPECT_FALSE(EdgeDrawn(TRect(10, 10, 30, 11)));
  EXPECT_TRUE(EdgeDrawn(TRect(10, 10, 12, 12)));
}

// A 3 x 3 red tile on a 10 x 10 white background. Normal draws it once at the top-left, so (4, 4)
// stays white. Stretch and tile cover all pixels.
TEST(ViewBackground, WallpaperNormalStretchedAndTiled) {
  TBitmap Tile;
  Tile.SetPixelFormat(pf24bit);
  Tile.SetSize(3, 3);
  Tile.Canvas()->Brush()->SetColor(TColor(0x0000FF));
  Tile.Canvas()->FillRect(TRect(0, 0, 3, 3));
  TPicture Paper;
  Paper.SetBitmap(&Tile);
  const TColor Red = TColor(0x0000FF), White = TColor(0xFFFFFF);
  const struct {
    TIEWallPaperStyle Style;
    TColor At4, At9;
  } Cases[] = {{iewoNormal, White, White}, {iewoStretch, Red, Red}, {iewoTile, Red, Red}};
  for (const auto& C : Cases) {
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(10, 10);
    PaintViewBackground(false, B.Canvas(), &B, C.Style, &Paper, 0, bsSolid, 16, TRect(0, 0, 0, 0), TRect(0, 0, 10, 10),
                        clWhite, iebsSolid);
    EXPECT_EQ(B.Canvas()->Pixels(1, 1), Red) << int(C.Style);
    EXPECT_EQ(B.Canvas()->Pixels(4, 4), C.At4) << int(C.Style);
    EXPECT_EQ(B.Canvas()->Pixels(9, 9), C.At9) << int(C.Style);
  }
}

// The gradient runs vertically over 11 rows, from black to 0xC8 red. Row 5 is halfway, 200 * 5 /
// 10 = 100 = 0x64.
TEST(ViewBackground, GradientRunsFromTopToBottom) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(4, 11);
  ASSERT_TRUE(FillGradientRect(TRect(0, 0, 4, 11), B.Canvas()->Handle(), TColor(0x000000), TColor(0x0000C8), true));
  EXPECT_EQ(B.Canvas()->Pixels(2, 0), TColor(0x000000));
  EXPECT_EQ(B.Canvas()->Pixels(2, 5), TColor(0x000064));
  EXPECT_EQ(B.Canvas()->Pixels(2, 10), TColor(0x0000C8));
}

// The image is drawn at (25, 25) .. (75, 75) in the 100 x 100 view. Mode 2 greys outside pixels
// whose x + y is even and treats column and row 75 as inside. Mode 3 brightens every outside
// pixel, with 75 outside.
TEST_F(PaintTest, OutsideModesTwoAndThree) {
  SetImage(50, 50);  // drawn at (25, 25) .. (75, 75)
  View->SetBackground(TColor(0x404040));
  View->SetOutsideMode(2);
  Repaint();
  const TIERGB24 Grey{128, 128, 128}, Bg{0x40, 0x40, 0x40}, Bright{0x7C, 0x7C, 0x7C};
  EXPECT_TRUE(Same(Back(24, 24), Grey));
  EXPECT_TRUE(Same(Back(24, 25), Bg));        // odd: left alone
  EXPECT_TRUE(Same(Back(75, 75), Bg));        // the right and bottom ends count as inside
  EXPECT_TRUE(Same(Back(76, 76), Grey));
  EXPECT_TRUE(Same(Back(30, 30), PatternPixel(5, 5)));
  View->SetOutsideMode(3);
  Repaint();
  EXPECT_TRUE(Same(Back(24, 30), Bright));
  EXPECT_TRUE(Same(Back(75, 30), Bright));   // the right end is outside here
  EXPECT_TRUE(Same(Back(30, 75), Bright));
  EXPECT_TRUE(Same(Back(74, 30), PatternPixel(49, 5)));
}

// With centring off, back-buffer and image coordinates coincide. A 1 x 1 layer leaves the pattern
// at (5, 5), while a 1 x 2 layer covers both its pixels.
TEST_F(PaintTest, OnePixelLayersAreSkippedButOneByTwoIsDrawn) {
  View->SetCenter(false);
  SetImage(50, 50);
  View->AddLayer();
  TIELayer* L = View->CurrentLayer();
  L->PosX = 5;
  L->PosY = 5;
  L->Bitmap->Allocate(1, 1, ie24RGB);
  L->Bitmap->Fill(double(TColor(0x0000FF)));
  Repaint();
  EXPECT_TRUE(Same(Back(5, 5), PatternPixel(5, 5)));
  L->Bitmap->Allocate(1, 2, ie24RGB);
  L->Bitmap->Fill(double(TColor(0x0000FF)));
  Repaint();
  EXPECT_TRUE(Same(Back(5, 5), (TIERGB24{0, 0, 255})));
  EXPECT_TRUE(Same(Back(5, 6), (TIERGB24{0, 0, 255})));
  EXPECT_TRUE(Same(Back(6, 5), PatternPixel(6, 5)));
  EXPECT_TRUE(Same(Back(49, 49), PatternPixel(49, 49)));
}

// With a second layer the first one leaves the single-layer path; it must still land on the same pixels.
TEST_F(PaintTest, FirstLayerLooksTheSameOnBothPaths) {
  // Each zoom compares the back buffer of the single-layer path with that of the multi-layer path,
  // pixel for pixel.
  SetViewSize(160, 120);
  for (double Zoom : {33.0, 100.0, 250.0}) {
    SCOPED_TRACE(Zoom);
    while (View->LayersCount() > 1) View->RemoveLayer(1);
    View->SetLayersCurrent(0);
    SetImage(90, 70);
    View->SetZoom(Zoom);
    View->SetViewXY(7, 5);
    Repaint();
    // A copy of the back buffer drawn with one layer, kept before the second layer is added.
    TIEBitmap Single;
    Single.Assign(View->BackBuffer());
    View->AddLayer();
    View->CurrentLayer()->Bitmap->Allocate(4, 4, ie24RGB);
    // The hidden 4 x 4 layer forces the multi-layer path without adding anything visible.
    View->CurrentLayer()->Visible = false;
    View->SetLayersCurrent(0);
    Repaint();
    int Wrong = 0;
    for (int32_t y = 0; y < 120; ++y)
      for (int32_t x = 0; x < 160; ++x)
        if (!Same(Single.GetRGB(x, y), Back(x, y)) && ++Wrong < 4) ADD_FAILURE() << x << "," << y;
    EXPECT_EQ(Wrong, 0);
    View->SetZoom(100);
  }
}

// The resize interaction on an unlocked current layer makes the handler run once for each grip
// index 0 to 8, in order.
TEST_F(PaintTest, GripHandlerSeesNineCalls) {
  SetImage(60, 60);
  View->AddLayer();
  View->CurrentLayer()->Bitmap->Allocate(20, 20, ie24RGB);
  View->SetMouseInteract({miResizeLayers});
  std::vector<int32_t> Grips;
  View->OnDrawLayerGrip = [&](TObject*, TBitmap*, int32_t Layer, int32_t Grip, TRect) {
    EXPECT_EQ(Layer, 1);
    Grips.push_back(Grip);
  };
  Repaint();
  EXPECT_EQ(Grips, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // A locked layer shows no grips.
  Grips.clear();
  View->CurrentLayer()->Locked = true;
  Repaint();
  EXPECT_TRUE(Grips.empty());
}

// The merge covers the union of all layers. x runs from -10 to 300, giving 310, and y from -5 to
// 200, giving 205. Image pixel (0, 0) therefore lands at (10, 5).
TEST_F(PaintTest, RenderLayersToTakesInEveryLayer) {
  View->SetBackground(clWhite);
  SetImage(200, 100);
  View->AddLayer();
  TIELayer* Left = View->CurrentLayer();
  Left->Bitmap->Allocate(10, 5, ie24RGB);
  Left->Bitmap->Fill(double(TColor(0x0000FF)));
  Left->PosX = -10;
  Left->PosY = -5;
  View->AddLayer();
  TIELayer* Right = View->CurrentLayer();
  Right->Bitmap->Allocate(50, 50, ie24RGB);
  Right->Bitmap->Fill(double(TColor(0xFF0000)));
  Right->PosX = 250;
  Right->PosY = 150;
  View->SetZoom(250);
  View->SetViewXY(30, 20);
  // Starts at 1 x 1 and is resized by RenderLayersTo to the union of the layers.
  TIEBitmap Merged(1, 1, ie24RGB);
  View->RenderLayersTo(&Merged);
  ASSERT_EQ(Merged.GetWidth(), 310);
  ASSERT_EQ(Merged.GetHeight(), 205);
  EXPECT_TRUE(Same(Merged.GetRGB(10, 5), PatternPixel(0, 0)));
  EXPECT_TRUE(Same(Merged.GetRGB(209, 104), PatternPixel(199, 99)));
  EXPECT_TRUE(Same(Merged.GetRGB(0, 0), (TIERGB24{0, 0, 255})));
  EXPECT_TRUE(Same(Merged.GetRGB(309, 204), (TIERGB24{255, 0, 0})));
  // (305, 2) lies in no layer, so it shows the white background.
  EXPECT_TRUE(Same(Merged.GetRGB(305, 2), (TIERGB24{255, 255, 255})));
  // The view's own geometry comes back.
  EXPECT_DOUBLE_EQ(View->ZoomX(), 250);
  EXPECT_EQ(View->ViewX(), 30);
  EXPECT_EQ(View->ImageWidth(), 200);
}

// The invisible mask layer above L lets through only its left half. Rotating L must bypass the
// mask.
TEST_F(PaintTest, MaskLayerCutsTheLayerBelowUnlessItIsRotated) {
  View->SetCenter(false);
  SetImage(50, 50);
  View->AddLayer();
  TIELayer* L = View->CurrentLayer();
  L->Bitmap->Allocate(20, 20, ie24RGB);
  L->Bitmap->Fill(double(TColor(0x0000FF)));
  L->PosX = L->PosY = 10;
  View->AddLayer();
  TIELayer* M = View->CurrentLayer();
  M->Bitmap->Allocate(20, 20, ie8g);
  M->Bitmap->Fill(0);
  // FillRect takes inclusive ends: columns 0..9 become opaque. Back(12, 15) falls on mask column 2
  // and stays red. Back(25, 15) falls on column 15 and is cut.
  M->Bitmap->FillRect(0, 0, 9, 19, 255);  // the left half lets the layer through
  M->PosX = M->PosY = 10;
  M->IsMask = true;
  M->Visible = false;
  View->SetLayersCurrent(0);
  Repaint();
  const TIERGB24 Red{0, 0, 255};
  EXPECT_TRUE(Same(Back(12, 15), Red));
  EXPECT_TRUE(Same(Back(25, 15), PatternPixel(25, 15)));
  // The mask's alpha is cached on the masked layer, and L's own alpha channel is restored after
  // drawing.
  EXPECT_NE(L->CachedMaskAlpha, nullptr);
  EXPECT_EQ(L->Bitmap->GetAlphaChannel()->GetByte(15, 5), 255);  // its own alpha is back
  // A square turned by 90 degrees about its centre covers the same pixels, so any change at (25,
  // 15) comes from the mask being skipped.
  L->SetRotateAngle(90);  // a square turned about its centre covers the same pixels, unmasked
  Repaint();
  EXPECT_TRUE(Same(Back(25, 15), Red));
}

// The 20 x 20 layer at (40, 40) runs past the 50 x 50 image. Mode 1 keeps its part over the image
// at full strength and fades the part beyond.
TEST_F(PaintTest, OutsideModeOneFadesLayersBeyondTheFirst) {
  View->SetCenter(false);
  View->SetBackground(clBlack);
  SetImage(50, 50);
  View->AddLayer();
  TIELayer* L = View->CurrentLayer();
  L->Bitmap->Allocate(20, 20, ie24RGB);
  L->Bitmap->Fill(double(TColor(0x0000FF)));
  L->PosX = L->PosY = 40;
  View->SetLayersCurrent(0);
  Repaint();
  EXPECT_TRUE(Same(Back(55, 55), (TIERGB24{0, 0, 255})));
  View->SetOutsideMode(1);
  Repaint();
  EXPECT_TRUE(Same(Back(45, 45), (TIERGB24{0, 0, 255})));
  const TIERGB24 Faint = Back(55, 55);
  EXPECT_GT(Faint.r, 30);
  EXPECT_LT(Faint.r, 90);  // about 60 of 255 over black
  EXPECT_EQ(Faint.b, 0);
}

// The magnifier layer takes its content from layer 0.
TEST_F(PaintTest, MagnifierOfTheFirstLayerKeepsItsContentAtTheEdge) {
  View->SetCenter(false);
  SetImage(50, 50);
  View->AddLayer();
  TIELayer* L = View->CurrentLayer();
  L->Bitmap->Allocate(20, 20, ie24RGB);
  L->Bitmap->Fill(double(TColor(0xFF0000)));
  L->MagnifierEnabled = true;
  L->MagnifierSource = 0;
  // At (45, 45) the area to enlarge reaches past the image. The layer must keep its red content
  // and full alpha rather than take partial image content.
  L->PosX = L->PosY = 45;  // the enlarged area reaches past the image
  View->SetLayersCurrent(0);
  Repaint();
  EXPECT_TRUE(Same(L->Bitmap->GetRGB(3, 3), (TIERGB24{255, 0, 0})));
  EXPECT_EQ(L->Bitmap->GetAlphaChannel()->GetByte(0, 0), 255);
  // A 20 x 20 layer at (10, 10) centres on (20, 20) and enlarges the 10 x 10 pixels from (15, 15),
  // so its pixel (0, 0) is image pixel (15, 15).
  L->PosX = L->PosY = 10;  // the 10 x 10 pixels around (20, 20), twice as large
  Repaint();
  EXPECT_TRUE(Same(L->Bitmap->GetRGB(0, 0), PatternPixel(15, 15)));
  EXPECT_TRUE(Same(Back(10, 10), PatternPixel(15, 15)));
  // The elliptical style clears the corners' alpha and keeps the centre opaque.
  L->MagnifierStyle = 1;  // elliptical: the corners are clear
  Repaint();
  EXPECT_EQ(L->Bitmap->GetAlphaChannel()->GetByte(0, 0), 0);
  EXPECT_EQ(L->Bitmap->GetAlphaChannel()->GetByte(10, 10), 255);
}

// Flattening merges the 10 x 10 red layer into a single 50 x 50 layer. Pixels under the red layer
// turn red, and the rest keep the pattern.
TEST_F(PaintTest, FlattenLayersLeavesOneLayerWithEverythingDrawn) {
  SetImage(50, 50);
  View->AddLayer();
  TIELayer* L = View->CurrentLayer();
  L->Bitmap->Allocate(10, 10, ie24RGB);
  L->Bitmap->Fill(double(TColor(0x0000FF)));
  L->PosX = L->PosY = 5;
  View->SetLayersCurrent(0);
  View->FlattenLayers();
  ASSERT_EQ(View->LayersCount(), 1);
  TIEBitmap* B = View->GetIEBitmap();
  EXPECT_EQ(B->GetWidth(), 50);
  EXPECT_TRUE(Same(B->GetRGB(6, 6), (TIERGB24{0, 0, 255})));
  EXPECT_TRUE(Same(B->GetRGB(20, 20), PatternPixel(20, 20)));
}

// In the 100 x 100 view, a 300 x 300 image needs both bars. A 300 x 40 image needs only the
// horizontal one. A 40 x 40 image needs none and gets the full width back.
TEST_F(PaintTest, ScrollBarsComeAndGoWithTheImage) {
  View->SetScrollBars(ssBoth);
  SetImage(300, 300);
  EXPECT_TRUE(View->HorzScrollBarShown());
  EXPECT_TRUE(View->VertScrollBarShown());
  EXPECT_LT(View->ViewWidth(), 100);  // the bars take room from the drawing area
  SetImage(300, 40);
  EXPECT_TRUE(View->HorzScrollBarShown());
  EXPECT_FALSE(View->VertScrollBarShown());
  SetImage(40, 40);
  EXPECT_FALSE(View->HorzScrollBarShown());
  EXPECT_EQ(View->ViewWidth(), 100);
}

TEST_F(PaintTest, HintBoxIsDrawnAfterTheImageWhileHintsAreOn) {
  View->SetBackground(clBlack);
  SetImage(1, 1);
  // The hint text and its sizing template are set, then shown or hidden only by the enable flag.
  View->SetInteractionHint("X=12 Y=34", 10, 10, "X=000 Y=000");
  View->SetEnableInteractionHints(false);
  Repaint();
  EXPECT_EQ(headless::ClientPixel(View->Handle(), 17, 17), RGB(0, 0, 0));
  View->SetEnableInteractionHints(true);
  Repaint();
  EXPECT_NE(headless::ClientPixel(View->Handle(), 17, 17), RGB(0, 0, 0));
}

// At 300 % no grid is drawn. At 400 % the 20 x 20 image is 80 x 80 at (10, 10). The first pixel
// column and row of each image pixel is inverted. Back(14, 21) is image pixel (1, 2) on a column
// line, and Back(13, 22) is pixel (0, 3) on a row line.
TEST_F(PaintTest, PixelGridFromFourHundredPercent) {
  SetImage(20, 20);  // at 400 %: 80 x 80 at (10, 10), a line every 4 pixels
  View->SetDisplayGrid(true);
  View->SetZoom(300);
  Repaint();
  EXPECT_TRUE(Same(Back(41, 41), PatternPixel(7, 7)));  // below the smallest zoom: no grid
  View->SetZoom(400);
  Repaint();
  auto Inverted = [](TIERGB24 P) { return TIERGB24{uint8_t(~P.b), uint8_t(~P.g), uint8_t(~P.r)}; };
  EXPECT_TRUE(Same(Back(14, 21), Inverted(PatternPixel(1, 2))));
  EXPECT_TRUE(Same(Back(15, 21), PatternPixel(1, 2)));
  EXPECT_TRUE(Same(Back(13, 22), Inverted(PatternPixel(0, 3))));  // a row line
  EXPECT_TRUE(Same(Back(13, 23), PatternPixel(0, 3)));
}

// A view with an owner but no parent window draws nothing. Its back buffer keeps width 10 and no
// copy path is recorded.
TEST(ViewWithoutParent, NeverPaints) {
  TComponent Owner(nullptr);
  auto* View = new TImagingView(&Owner);
  View->GetIEBitmap()->Allocate(40, 40, ie24RGB);
  View->Update();
  View->Paint();
  EXPECT_EQ(View->BackBuffer()->GetWidth(), 10);
  EXPECT_EQ(View->LastCopyPath(), TIECopyPath::None);
}

}  // namespace
}  // namespace zv
