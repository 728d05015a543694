// Rotation: the sizes of every route, exact quarter turns, the angle reduction of the shear route,
// the alpha channel and the 1-bit background, and the pixels of the smooth and nearest routes against
// an inverse mapping worked out here in double.
#include "imaging/proc/rotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/color_utils.h"
#include "imaging/core/proc_hooks.h"
#include "imaging/proc/bitmap_copy.h"
#include "imaging/proc/imaging_proc.h"
#include "imaging/proc/proc_startup.h"

namespace zv {
namespace {

// The comma expression sets ZONVARK_HEADLESS to 1 during static initialization, replacing any
// value already there, and yields true for the constant. The variable is therefore in the
// environment before any fixture or test code runs.
const bool kHeadless = (setenv("ZONVARK_HEADLESS", "1", 1), true);

// Pixel (x, y) has red 2x, green 2y and blue 200 (the background used below is black).
std::unique_ptr<TIEBitmap> Coded(int32_t W, int32_t H) {
  // A channel stays within a byte only while the doubled coordinate does, so callers keep both
  // sides under 128. Halving red or green then gives back the source coordinate: pixel (10, 5)
  // holds red 20 and green 10.
  auto b = std::make_unique<TIEBitmap>(W, H, ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) b->SetRGB(x, y, TIERGB24{200, uint8_t(2 * y), uint8_t(2 * x)});
  return b;
}

std::unique_ptr<TIEBitmap> Noise(int32_t W, int32_t H, uint32_t Seed) {
  // The generator is seeded, so two calls with the same size and seed give identical bitmaps;
  // tests keep one as the untouched reference and rotate the other. Each channel keeps only the
  // low byte of a 32-bit draw.
  std::mt19937 Gen(Seed);
  auto b = std::make_unique<TIEBitmap>(W, H, ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) b->SetRGB(x, y, TIERGB24{uint8_t(Gen()), uint8_t(Gen()), uint8_t(Gen())});
  return b;
}

// 1-bit rows are packed from the high bit. Pixel X sits in byte X >> 3 under mask 0x80 >> (X & 7),
// so X = 10 is byte 1, mask 0x20.
bool Bit(TIEBitmap* B, int32_t X, int32_t Y) { return (B->GetScanline(Y)[X >> 3] & (0x80 >> (X & 7))) != 0; }

class RotateTest : public ::testing::Test {
protected:
  // Startup runs once before the suite's first test and shutdown once after its last.
  static void SetUpTestSuite() { ProcessingStartup(); }
  static void TearDownTestSuite() { ProcessingShutdown(); }

  // Rotates B through the component; returns the progress values and counts the finish events.
  std::vector<int> Run(TIEBitmap* B, double Angle, bool AntiAlias, uint8_t Quality, TColor Background = 0) {
    // Reset on each call, so Finished counts the finish events of this rotation only.
    Finished = 0;
    TImagingProc Proc(nullptr);
    // With automatic undo kept in memory, a rotation that runs leaves an undo entry. The count and
    // the first caption are read before Proc goes out of scope.
    Proc.SetAutoUndo(true);
    Proc.SetUndoLocation(ieInMemory);
    Proc.AttachIEBitmap(B);
    std::vector<int> Progress;
    // The handlers capture locals by reference. That holds because Proc, and with it the handlers,
    // is destroyed before Run returns.
    Proc.OnProgress = [&](TObject*, int Per) { Progress.push_back(Per); };
    Proc.OnFinishWork = [&](TObject*) { ++Finished; };
    Proc.Rotate(Angle, AntiAlias, Quality, Background);
    Undos = Proc.UndoCount();
    // The caption is read only when an entry exists, so LastCaption keeps its old text after a
    // rotation that records nothing.
    if (Undos > 0) Proc.UndoCaption(0, LastCaption);
    return Progress;
  }
  int Finished = 0;
  int Undos = 0;
  std::string LastCaption;
};

// Each case rotates a 100 x 100 image. The exact bound for 30 degrees is 100 cos 30 + 100 sin 30 =
// 136.6, and the routes round and pad it differently: 136 for 1-bit, 137 or 138 for the others.
// Quality 7 is expected to size like qualities 1 and 2.
TEST_F(RotateTest, SizesOfEveryRoute) {
  struct Case {
    TIEPixelFormat Format;
    bool AntiAlias;
    uint8_t Quality;
    double Angle;
    int32_t W, H;
  } Cases[] = {
      {ie24RGB, true, 0, 30, 138, 137}, {ie24RGB, true, 1, 30, 137, 137}, {ie24RGB, true, 2, 30, 137, 137},
      {ie24RGB, false, 0, 30, 137, 137}, {ie1g, true, 0, 30, 136, 136},  {ie24RGB, true, 0, 1, 104, 103},
      {ie24RGB, true, 1, 1, 101, 101},   {ie24RGB, true, 2, 1, 101, 101}, {ie24RGB, false, 0, 1, 102, 102},
      {ie1g, true, 0, 1, 101, 101},      {ie8g, true, 0, 30, 137, 137},   {ie24RGB, true, 7, 30, 137, 137},
  };
  for (const Case& c : Cases) {
    TIEBitmap B(100, 100, c.Format);
    // The content is black throughout, so only size and format are under test.
    B.Fill(0);
    Run(&B, c.Angle, c.AntiAlias, c.Quality);
    EXPECT_EQ(B.GetWidth(), c.W) << c.Angle << " q" << int(c.Quality) << " aa" << c.AntiAlias << " f" << int(c.Format);
    EXPECT_EQ(B.GetHeight(), c.H) << c.Angle << " q" << int(c.Quality) << " aa" << c.AntiAlias << " f" << int(c.Format);
    // Each route, the 1-bit and 8-bit grey ones included, must keep the pixel format it was given.
    EXPECT_EQ(B.GetPixelFormat(), c.Format);
  }
  // A single pixel by a hair: the smooth result keeps at least one pixel and loses its padding.
  for (double Angle : {0.001, 30.0}) {
    TIEBitmap One(1, 1, ie24RGB);
    One.Fill(double(clWhite));
    RotateSmooth24(&One, 0, 1, nullptr, {}, Angle);
    EXPECT_GE(One.GetWidth(), 1);
    EXPECT_LE(One.GetWidth(), 2);
    EXPECT_LE(One.GetHeight(), 2);
  }
}

// The shear route must turn multiples of 90 degrees exactly, with no blending. 270 and -90 both
// give the clockwise quarter; 90 and -270 give the counter-clockwise one.
TEST_F(RotateTest, RightAnglesAreExactOnTheShearRoute) {
  struct Case {
    double Angle;
    int32_t Turn;  // 1 counter-clockwise quarter, -1 clockwise, 2 half, 0 none
  } Cases[] = {{90, 1}, {-90, -1}, {270, -1}, {-270, 1}, {180, 2}, {360, 0}, {-360, 0}};
  for (const Case& c : Cases) {
    // A 5 x 3 coded image makes every pixel distinct, so each result pixel names the one source
    // pixel it came from.
    auto Source = Coded(5, 3);
    auto B = Coded(5, 3);
    auto P = Run(B.get(), c.Angle, true, 0);
    // Even an exact turn records one undo entry and one finish event.
    EXPECT_EQ(Undos, 1) << c.Angle;
    EXPECT_EQ(Finished, 1);
    const bool Quarter = c.Turn == 1 || c.Turn == -1;
    ASSERT_EQ(B->GetWidth(), Quarter ? 3 : 5) << c.Angle;
    ASSERT_EQ(B->GetHeight(), Quarter ? 5 : 3) << c.Angle;
    for (int32_t y = 0; y < B->GetHeight(); ++y)
      for (int32_t x = 0; x < B->GetWidth(); ++x) {
        int32_t sx = x, sy = y;
        // For the clockwise quarter, result (0, 0) takes source (0, 2), the bottom-left corner.
        // For the half turn it takes source (4, 2), mirrored on both axes.
        if (c.Turn == 1) sx = 4 - y, sy = x;           // the top-right corner comes to the top-left
        else if (c.Turn == -1) sx = y, sy = 2 - x;
        else if (c.Turn == 2) sx = 4 - x, sy = 2 - y;
        TIERGB24 a = B->GetRGB(x, y), e = Source->GetRGB(sx, sy);
        EXPECT_TRUE(a.r == e.r && a.g == e.g && a.b == e.b) << c.Angle << " at " << x << "," << y;
      }
  }
}

TEST_F(RotateTest, ZeroDoesNothingAndATinyAngleRunsButKeepsThePixels) {
  auto B = Coded(7, 4);
  // Angle zero returns before any work: no undo entry, no finish event and no progress.
  auto P = Run(B.get(), 0, true, 0);
  EXPECT_EQ(Undos, 0);
  EXPECT_EQ(Finished, 0);
  EXPECT_TRUE(P.empty());

  auto Source = Coded(7, 4);
  // 0.0004 degrees is not treated as zero. It runs, records its caption with six decimals and
  // reports progress to 100, yet leaves every pixel as it was.
  P = Run(B.get(), 0.0004, true, 0);
  EXPECT_EQ(Undos, 1);
  EXPECT_EQ(LastCaption, "Rotate 0.000400");
  EXPECT_EQ(Finished, 1);
  ASSERT_FALSE(P.empty());
  EXPECT_EQ(P.back(), 100);
  EXPECT_TRUE(SameBitmap(B.get(), Source.get()));
}

TEST_F(RotateTest, FortyFiveIsShearedAndFortySixTurnsAQuarterFirst) {
  TIEBitmap B(100, 60, ie24RGB);
  B.Fill(0);
  // For 100 x 60 at 45 degrees the exact bound is 70.7 + 42.4 = 113.1 each way.
  RotateRGB24(&B, true, nullptr, {}, TIERGB24{0, 0, 0}, 45);
  EXPECT_EQ(B.GetWidth(), 114);
  EXPECT_EQ(B.GetHeight(), 114);  // a quarter turn and -45 would give 114 x 113

  // Above 45 degrees the route turns a quarter first. So 46 must equal a counter-clockwise quarter
  // turn followed by 46 - 90 = -44, checked pixel for pixel on noise.
  auto A = Noise(50, 30, 7);
  auto Expected = std::make_unique<TIEBitmap>();
  RotateQuarterCCW24(A.get(), Expected.get());
  RotateRGB24(Expected.get(), true, nullptr, {}, TIERGB24{0, 0, 0}, -44);
  RotateRGB24(A.get(), true, nullptr, {}, TIERGB24{0, 0, 0}, 46);
  EXPECT_TRUE(SameBitmap(A.get(), Expected.get()));
}

TEST_F(RotateTest, ShearTurnsCounterClockwiseAboutTheCentre) {
  // Red and green grow by 2 per pixel, so a blended pixel still tells where it came from. The three
  // rounded shears leave the picture up to about two pixels off the exact centre.
  for (double Angle : {30.0, -20.0, 120.0}) {
    auto B = Coded(80, 60);
    RotateRGB24(B.get(), true, nullptr, {}, TIERGB24{0, 0, 0}, Angle);
    // Inverse mapping: each result pixel's offset from the result centre is turned by the angle
    // and added to the source centre, which is 39.5, 29.5 for 80 x 60.
    const double r = Angle * M_PI / 180, c = std::cos(r), s = std::sin(r);
    const double ncx = (B->GetWidth() - 1) / 2.0, ncy = (B->GetHeight() - 1) / 2.0;
    int Checked = 0;
    for (int32_t y = 0; y < B->GetHeight(); ++y)
      for (int32_t x = 0; x < B->GetWidth(); ++x) {
        double sx = (x - ncx) * c - (y - ncy) * s + 39.5, sy = (x - ncx) * s + (y - ncy) * c + 29.5;
        // Points within 3 pixels of the source edge are skipped, because blending with the black
        // background there pulls red and green down.
        if (sx < 3 || sy < 3 || sx > 76 || sy > 56) continue;
        TIERGB24 p = B->GetRGB(x, y);
        EXPECT_NEAR(p.r / 2.0, sx, 3.5) << Angle << " at " << x << "," << y;
        EXPECT_NEAR(p.g / 2.0, sy, 3.5) << Angle << " at " << x << "," << y;
        ++Checked;
      }
    // The count guards against a pass that skips nearly every pixel.
    EXPECT_GT(Checked, 2000);
  }
}

// The smooth rotator's value at result pixel (x, y), worked out in double: the centres of the result and
// of the source meet, and the source has a border of background.
int Reference(TIEBitmap* S, int Channel, int32_t FW, int32_t FH, int32_t x, int32_t y, double Angle, int Quality,
              bool& Inside) {
  const int32_t W = S->GetWidth(), H = S->GetHeight();
  const double r = Angle * M_PI / 180, c = std::cos(r), s = std::sin(r);
  // The result size comes in as FW and FH, so any padding of the result moves its centre in the
  // mapping too.
  const double sx = (x - (FW - 1) / 2.0) * c - (y - (FH - 1) / 2.0) * s + (W - 1) / 2.0;
  const double sy = (x - (FW - 1) / 2.0) * s + (y - (FH - 1) / 2.0) * c + (H - 1) / 2.0;
  // The mapped point counts as inside within 2 pixels of the source, where the kernel still
  // reaches source pixels. The caller skips points farther out.
  Inside = sx >= -2 && sy >= -2 && sx <= W + 1 && sy <= H + 1;
  auto At = [&](int64_t px, int64_t py) -> double {
    // Samples off the source read 0, the background border.
    if (px < 0 || py < 0 || px >= W || py >= H) return 0;
    TIERGB24 p = S->GetRGB(int32_t(px), int32_t(py));
    // Channel 0 is blue, 1 green and 2 red, the order of the struct fields and of Got in the
    // caller.
    return Channel == 0 ? p.b : Channel == 1 ? p.g : p.r;
  };
  const double fx0 = std::floor(sx), fy0 = std::floor(sy);
  // u and v are the fractions past the pixel at floor: sx = 12.25 gives x0 = 12 and u = 0.25.
  const double u = sx - fx0, v = sy - fy0;
  const int64_t x0 = int64_t(fx0), y0 = int64_t(fy0);
  double Value;
  // Quality 1 blends the four neighbours linearly, first along x on both rows, then along y.
  if (Quality == 1) {
    double Top = At(x0, y0) + (At(x0 + 1, y0) - At(x0, y0)) * u;
    double Bottom = At(x0, y0 + 1) + (At(x0 + 1, y0 + 1) - At(x0, y0 + 1)) * u;
    Value = Top + (Bottom - Top) * v;
  } else {
    // The cubic weights sum to 1 for every q, and at q = 0 all the weight falls on sample x0. At q
    // = 0.5 they are -0.125, 0.625, 0.625, -0.125, so the negative outer weights can take the sum
    // below 0 or above 255.
    auto K = [](double q, int i) {
      switch (i) {
        case 0: return -q * (1 - q) * (1 - q);
        case 1: return 1 - 2 * q * q + q * q * q;
        case 2: return q * (1 + q - q * q);
        default: return -q * q * (1 - q);
      }
    };
    Value = 0;
    // The 4 x 4 neighbourhood runs from x0 - 1 to x0 + 2 and from y0 - 1 to y0 + 2.
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) Value += K(v, j) * K(u, i) * At(x0 - 1 + i, y0 - 1 + j);
  }
  // The value is cut toward zero, then held to 0..255, so -3.7 gives 0 and 255.9 gives 255.
  return int(std::clamp(std::trunc(Value), 0.0, 255.0));
}

TEST_F(RotateTest, SmoothRoutesMatchAnInverseMappingAndClampUndershoot) {
  for (int Quality : {1, 2}) {
    for (double Angle : {30.0, -17.5, 133.0}) {
      auto Source = Noise(40, 30, 11);
      auto B = Noise(40, 30, 11);
      RotateSmooth24(B.get(), 0, Quality, nullptr, {}, Angle);
      const int32_t FW = B->GetWidth(), FH = B->GetHeight();
      // Far counts channels more than 1 away from the reference. Undershoots counts channels where
      // reference and result are both 0, which includes sums the clamp raised from below zero.
      int Far = 0, Undershoots = 0;
      for (int32_t y = 0; y < FH; ++y)
        for (int32_t x = 0; x < FW; ++x) {
          TIERGB24 p = B->GetRGB(x, y);
          const int Got[3] = {p.b, p.g, p.r};
          for (int ch = 0; ch < 3; ++ch) {
            bool Inside;
            int e = Reference(Source.get(), ch, FW, FH, x, y, Angle, Quality, Inside);
            // Points mapped well outside the source are not compared.
            if (!Inside) continue;
            if (std::abs(Got[ch] - e) > 1) ++Far;
            if (e == 0 && Got[ch] == 0) ++Undershoots;
          }
        }
      EXPECT_EQ(Far, 0) << "quality " << Quality << " angle " << Angle;
      // Such zeros must occur, so the comparison covers values that the clamp at 0 decides.
      EXPECT_GT(Undershoots, 0);
    }
  }
}

TEST_F(RotateTest, NearestRouteTakesTheNearestSourcePixel) {
  for (double Angle : {30.0, -75.5, 200.0}) {
    auto B = Coded(60, 40);
    TIEBitmap D;
    // The nearest route writes into a separate destination D and leaves B as the source.
    RotateAnyFormat(B.get(), &D, 0, nullptr, {}, Angle);
    const double r = Angle * M_PI / 180, c = std::cos(r), s = std::sin(r);
    const double ncx = (D.GetWidth() - 1) / 2.0, ncy = (D.GetHeight() - 1) / 2.0;
    int Checked = 0;
    for (int32_t y = 0; y < D.GetHeight(); ++y)
      for (int32_t x = 0; x < D.GetWidth(); ++x) {
        // Source centre 29.5, 19.5 belongs to the 60 x 40 coded image.
        double sx = (x - ncx) * c - (y - ncy) * s + 29.5, sy = (x - ncx) * s + (y - ncy) * c + 19.5;
        TIERGB24 p = D.GetRGB(x, y);
        // Every coded pixel has blue 200, so blue 0 can only be background.
        if (p.b == 0) {  // background: the mapped point must be (about) outside
          EXPECT_TRUE(sx < 0.5 || sy < 0.5 || sx > 58.5 || sy > 38.5) << Angle << " at " << x << "," << y;
          continue;
        }
        // p.r / 2 is integer division and gives back the source x. Nearest sampling must land
        // within a pixel of the mapped point.
        EXPECT_LE(std::fabs(p.r / 2 - sx), 1.0) << Angle << " at " << x << "," << y;
        EXPECT_LE(std::fabs(p.g / 2 - sy), 1.0) << Angle << " at " << x << "," << y;
        ++Checked;
      }
    EXPECT_GT(Checked, 2000);
  }
}

// The nearest route over images larger than the blocks it works in, into memory and into a temporary
// file, gives every pixel the source pixel of the row-by-row rule: (X[x] - a, Y[x] + b) with
// X[x] = Round((x - ncx) cos + cx), Y[x] = Round((x - ncx) sin + cy), a = Round((y - ncy) sin),
// b = Round((y - ncy) cos).
TEST_F(RotateTest, NearestRouteMatchesTheRowByRowRuleOverLargeImages) {
  for (TIELocation Location : {ieInMemory, ieTempFile})
    for (TIEPixelFormat Format : {ie24RGB, ie8g})
      for (double Angle : {30.0, -100.25}) {
        SCOPED_TRACE(testing::Message() << int(Location) << " " << int(Format) << " " << Angle);
        // Bytes is the width of one pixel in each row, 3 for RGB and 1 for grey.
        const int32_t W = 700, H = 90, Bytes = Format == ie24RGB ? 3 : 1;
        TIEBitmap Source(W, H, Format);
        std::mt19937 Rng(7);
        for (int32_t y = 0; y < H; ++y)
          for (int32_t i = 0; i < W * Bytes; ++i) Source.GetScanline(y)[i] = uint8_t(Rng() | 1);
        TIEBitmap Dest;
        Dest.SetLocation(Location);
        RotateAnyFormat(&Source, &Dest, 0, nullptr, {}, Angle);
        // The expectation is worked out in long double. For 30 degrees, W = 700 and H = 90 it
        // gives NW = round(45 + 606.2) = 651 and NH = round(77.9 + 350) = 428.
        const long double r = (long double)Angle * 3.14159265358979323846264338327950288L / 180;
        const long double sn = std::sin(r), cs = std::cos(r);
        const int64_t NW = std::llrint(std::fabs(sn * H) + std::fabs(cs * W));
        const int64_t NH = std::llrint(std::fabs(cs * H) + std::fabs(sn * W));
        ASSERT_EQ(Dest.GetWidth(), NW);
        ASSERT_EQ(Dest.GetHeight(), NH);
        const long double cx = (W - 1) / 2.0L, cy = (H - 1) / 2.0L, ncx = (NW - 1) / 2.0L, ncy = (NH - 1) / 2.0L;
        int Wrong = 0, Inside = 0;
        for (int64_t y = 0; y < NH; ++y) {
          // a and b depend only on the row, and X and Y only on the column, so each row is one
          // shared column mapping shifted by its own a and b.
          const int64_t a = std::llrint((y - ncy) * sn), b = std::llrint((y - ncy) * cs);
          // The row is copied whole before the loop fetches any Source scanline.
          std::vector<uint8_t> Row(Dest.GetScanline(int32_t(y)), Dest.GetScanline(int32_t(y)) + NW * Bytes);
          for (int64_t x = 0; x < NW; ++x) {
            const int64_t sx = std::llrint((x - ncx) * cs + cx) - a, sy = std::llrint((x - ncx) * sn + cy) + b;
            const bool In = sx >= 0 && sx < W && sy >= 0 && sy < H;
            Inside += In;
            for (int k = 0; k < Bytes; ++k) {
              const uint8_t Want = In ? Source.GetScanline(int32_t(sy))[sx * Bytes + k] : 0;
              // Every mismatch is counted, but only the first three are reported.
              if (Row[size_t(x * Bytes + k)] != Want && ++Wrong < 4)
                ADD_FAILURE() << "pixel " << x << "," << y;
            }
          }
        }
        EXPECT_EQ(Wrong, 0);
        // More than half the source area must land inside, so an all-background result cannot
        // pass.
        EXPECT_GT(Inside, W * H / 2);
      }
}

TEST_F(RotateTest, AlphaFollowsTheImageWithTransparentCorners) {
  struct Case {
    TIEPixelFormat Format;
    bool AntiAlias;
    uint8_t Quality;
  } Cases[] = {{ie24RGB, true, 0}, {ie24RGB, true, 1}, {ie24RGB, true, 2}, {ie24RGB, false, 0},
               {ie1g, true, 0},    {ie8g, true, 0}};
  for (const Case& c : Cases) {
    TIEBitmap B(40, 30, c.Format);
    B.Fill(double(clWhite));
    // The alpha starts fully opaque, so any 0 in the result comes from the new corners the
    // rotation adds.
    B.GetAlphaChannel()->Fill(255);
    std::vector<int> P = Run(&B, 30, c.AntiAlias, c.Quality);
    TIEBitmap* A = B.GetAlphaChannel();
    ASSERT_EQ(A->GetWidth(), B.GetWidth()) << int(c.Format) << " q" << int(c.Quality);
    ASSERT_EQ(A->GetHeight(), B.GetHeight());
    // The new corners lie outside the turned image and must be transparent. The centre must stay
    // opaque, with 254 allowed for blending.
    EXPECT_EQ(A->GetByte(0, 0), 0);
    EXPECT_EQ(A->GetByte(A->GetWidth() - 1, A->GetHeight() - 1), 0);
    EXPECT_GE(A->GetByte(A->GetWidth() / 2, A->GetHeight() / 2), 254);
    if (c.Format == ie24RGB && c.AntiAlias && c.Quality == 0) {
      // The alpha channel and then the image each count up from 0.
      int Restarts = 0;
      // Each drop below the previous progress value counts as a restart.
      for (size_t i = 1; i < P.size(); ++i) Restarts += P[i] < P[i - 1];
      EXPECT_EQ(Restarts, 1);
      EXPECT_EQ(P.back(), 100);
    }
  }
}

TEST_F(RotateTest, OneBitCornersTakeTheBackgroundOnlyOnTheAntiAliasedRoute) {
  for (bool AntiAlias : {true, false}) {
    TIEBitmap B(40, 40, ie1g);
    B.Fill(0);
    // The image is black and the background white. The corners must be set only on the
    // anti-aliased route, and the centre stays clear on both routes.
    Run(&B, 30, AntiAlias, 0, clWhite);
    ASSERT_EQ(B.GetPixelFormat(), ie1g);
    EXPECT_EQ(Bit(&B, 0, 0), AntiAlias);
    EXPECT_EQ(Bit(&B, B.GetWidth() - 1, B.GetHeight() - 1), AntiAlias);
    EXPECT_FALSE(Bit(&B, B.GetWidth() / 2, B.GetHeight() / 2));
  }
  // The 1-bit rotator's exact turns.
  TIEBitmap B(11, 3, ie1g);
  B.Fill(0);
  B.GetScanline(0)[1] = 0x20;  // pixel (10, 0): the top-right corner
  // A counter-clockwise quarter turn of the 11 x 3 image brings source (10, 0) to (0, 0), as in
  // the quarter-turn mapping above.
  RotateBW(&B, false, nullptr, {}, 90);
  ASSERT_EQ(B.GetWidth(), 3);
  ASSERT_EQ(B.GetHeight(), 11);
  EXPECT_TRUE(Bit(&B, 0, 0));
  // A half turn of the 3 x 11 result sends (0, 0) to (2, 10).
  RotateBW(&B, false, nullptr, {}, 180);
  EXPECT_TRUE(Bit(&B, 2, 10));
}

TEST_F(RotateTest, HookAdaptsTheBackgroundColour) {
  auto B = Coded(6, 4);
  // The hook takes the background as a TColor. clRed must reach the corner as red 255 and green 0,
  // and the changed width shows that the 10-degree turn ran.
  ASSERT_TRUE(RunHook(ProcessingHooks.RotateRGB24, B.get(), false, nullptr, TIEProgressEvent(), TColor(clRed), 10.0));
  EXPECT_NE(B->GetWidth(), 6);
  TIERGB24 Corner = B->GetRGB(0, 0);
  EXPECT_EQ(Corner.r, 255);
  EXPECT_EQ(Corner.g, 0);
}

}  // namespace
}  // namespace zv
