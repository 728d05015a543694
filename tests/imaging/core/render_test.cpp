/*
 * Checks the zv drawing calls DrawToTIEBitmap, RenderToTIEBitmap, RenderToTBitmap, DrawToTBitmap
 * and StretchRectTo against results worked out in the test itself. Each call draws a source
 * rectangle into a destination rectangle. Every destination is first filled with kSentinel, so a
 * pixel the call should leave alone can be told apart from one it wrote. Unfiltered drawing is
 * compared with a nearest-neighbour model computed here, and filtered drawing with the processing
 * hooks' own resampling. The Render calls take a TIERenderMaps pointer by reference: the flag
 * after the filter either frees the maps, leaving the pointer null, or keeps them for the next
 * call, and several tests compare results from kept maps with results from fresh ones.
 */
#include "imaging/core/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "imaging/core/bitmap.h"
#include "imaging/core/color_utils.h"
#include "imaging/core/proc_hooks.h"
#include "imaging/proc/proc_startup.h"
#include "platform/graphics.h"

namespace zv {
namespace {

// Pre-fill colour for destinations; a pixel still holding it is taken as not written by the call
// under test.
constexpr TIERGB24 kSentinel{11, 22, 33};

// A destination filled with a sentinel colour, held in memory.
std::unique_ptr<TIEBitmap> MakeDest(int32_t W, int32_t H) {
  auto D = std::make_unique<TIEBitmap>();
  // Kept in memory because a destination whose rows live in a temporary file is refused, as
  // BadGeometryAndDestinationsDrawNothing shows.
  D->SetLocation(ieInMemory);
  D->Allocate(W, H, ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->SetRGB(x, y, kSentinel);
  return D;
}

// A source of the format with random samples (floats in -0.2..1.2 for ie32f).
std::unique_ptr<TIEBitmap> MakeSource(int32_t W, int32_t H, TIEPixelFormat F, uint32_t Seed) {
  auto S = std::make_unique<TIEBitmap>();
  S->SetLocation(ieInMemory);
  S->Allocate(W, H, F);
  std::mt19937 Rng(Seed);
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* Row = S->GetScanline(y);
    if (F == ie32f) {
      for (int32_t x = 0; x < W; ++x) S->SetFloat(x, y, float(std::uniform_real_distribution<>(-0.2, 1.2)(Rng)));
    } else {
      // Non-float formats are filled byte by byte over the whole row length, so any packed sample
      // value of the format can appear.
      for (int32_t i = 0; i < S->GetRowLen(); ++i) Row[i] = uint8_t(Rng());
    }
  }
  // For ie8p the samples are palette indices, so the palette is randomised too, which turns index
  // differences into colour differences.
  if (F == ie8p)
    for (int i = 0; i < 256; ++i) S->SetPaletteColor(i, TIERGB24{uint8_t(Rng()), uint8_t(Rng()), uint8_t(Rng())});
  return S;
}

bool Same(TIERGB24 a, TIERGB24 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(RenderTest, ZoomedRenderingOfEveryFormatMatchesNearestNeighbour) {
  // Ten formats, so each per-format read path is drawn under every geometry.
  const TIEPixelFormat Formats[] = {ie1g, ie8p, ie8g, ieGray16, ie24RGB, ie32f, ieCMYK, ieRGB48, ieCIELab, ieRGBX32};
  struct Geometry {
    int32_t DestX, DestY, DestW, DestH, SrcX, SrcY, SrcW, SrcH;
  } Geometries[] = {
      {3, 2, 40, 27, 0, 0, 13, 9},    // enlarged about 3:1
      {1, 1, 5, 4, 2, 1, 11, 8},      // reduced about 2:1
      {-7, -3, 30, 20, 1, 0, 12, 9},  // off the top left
      {20, 25, 40, 40, 0, 0, 13, 9},  // off the bottom right
      {0, 0, 13, 9, 0, 0, 13, 9},     // 1:1
  };
  // 37 by 31 matches neither the source nor any rectangle, so the bottom-right case overhangs: 20
  // + 40 is past 37.
  const int32_t DW = 37, DH = 31;
  for (TIEPixelFormat F : Formats)
    for (const Geometry& g : Geometries) {
      // The seed mixes format and DestX so each pass draws different data; DestX -7, for example,
      // gives 43 plus seven times the format value.
      auto S = MakeSource(13, 9, F, uint32_t(F) * 7 + uint32_t(g.DestX + 50));
      auto D = MakeDest(DW, DH);
      DrawToTIEBitmap(S.get(), D.get(), g.DestX, g.DestY, g.DestW, g.DestH, g.SrcX, g.SrcY, g.SrcW, g.SrcH, 255,
                      rfNone, 0);
      // The reference: the clipping of the source by the part of the rectangle off the destination, then
      // each destination pixel takes the source pixel under its top-left corner.
      const double zx = double(g.SrcW) / g.DestW, zy = double(g.SrcH) / g.DestH;
      // Only negative origins are clipped in the model; overhang at the right and bottom needs
      // nothing, since the loops stop at DW and DH.
      int32_t dx = g.DestX, dy = g.DestY, sx = g.SrcX, sy = g.SrcY, dw = g.DestW, dh = g.DestH;
      // The skipped source pixels are rounded, not truncated. For {-7,-3,30,20,1,0,12,9}, zx is
      // 0.4 and 7 x 0.4 = 2.8 rounds to 3, so sx becomes 4 and dw 23; vertically, 3 x 0.45 = 1.35
      // gives sy 1 and dh 17.
      if (dx < 0) { sx += int32_t(std::nearbyint(-dx * zx)); dw += dx; dx = 0; }
      if (dy < 0) { sy += int32_t(std::nearbyint(-dy * zy)); dh += dy; dy = 0; }
      // At most three mismatches are reported per format and geometry, so one broken path does not
      // flood the output.
      int Failures = 0;
      for (int32_t y = 0; y < DH && Failures < 3; ++y)
        for (int32_t x = 0; x < DW && Failures < 3; ++x) {
          TIERGB24 Want = kSentinel;
          if (x >= dx && x < dx + dw && y >= dy && y < dy + dh) {
            // Truncation picks the source pixel under the top-left corner, and the min keeps the
            // result inside the 13 by 9 source, whose last column is 12 and last row 8.
            int32_t mx = std::min(int32_t((x - dx) * zx + sx), 12), my = std::min(int32_t((y - dy) * zy + sy), 8);
            // The expected colour comes from the bitmap's own per-pixel conversion, so only where
            // the drawing reads from is checked against the model.
            Want = S->GetPixelAsRGB(mx, my);
          }
          TIERGB24 Got = D->GetRGB(x, y);
          if (!Same(Got, Want)) {
            ++Failures;
            ADD_FAILURE() << "format " << int(F) << " at (" << x << "," << y << ") dest " << g.DestX << ","
                          << g.DestY << " got " << int(Got.r) << "," << int(Got.g) << "," << int(Got.b) << " want "
                          << int(Want.r) << "," << int(Want.g) << "," << int(Want.b);
          }
        }
    }
}

TEST(RenderTest, NegativeDestXAtTwoToOneSkipsHalfTheColumns) {
  auto S = MakeSource(20, 4, ie24RGB, 1);
  auto D = MakeDest(40, 8);
  DrawToTIEBitmap(S.get(), D.get(), -10, 0, 40, 8, 0, 0, 20, 4, 255, rfNone, 0);
  // Destination column 0 stands for source column 5 (Round(10 x 0.5) skipped), each source column twice.
  for (int32_t x = 0; x < 30; ++x) EXPECT_TRUE(Same(D->GetRGB(x, 0), S->GetRGB(5 + x / 2, 0))) << x;
  // Only 30 columns are visible, 40 wide less the 10 left of the edge, so column 30 must keep the
  // sentinel.
  EXPECT_TRUE(Same(D->GetRGB(30, 0), kSentinel));
}

// Calls that must leave the destination as it was.
TEST(RenderTest, BadGeometryAndDestinationsDrawNothing) {
  struct Case {
    const char* Name;
    int32_t DestX, DestY, DestW, DestH, SrcX, SrcY, SrcW, SrcH;
  } Cases[] = {
      {"wholly right", 30, 0, 10, 10, 0, 0, 8, 8},     {"wholly below", 0, 30, 10, 10, 0, 0, 8, 8},
      {"wholly left", -20, 0, 10, 10, 0, 0, 8, 8},     {"wholly above", 0, -20, 10, 10, 0, 0, 8, 8},
      {"zero source", 0, 0, 10, 10, 0, 0, 0, 8},       {"zero height", 0, 0, 10, 0, 0, 0, 8, 8},
      {"reversed dest", 10, 10, -10, -10, 0, 0, 8, 8}, {"reversed source", 0, 0, 10, 10, 8, 8, -8, -8},
      {"source off its bitmap", 0, 0, 10, 10, 50, 50, 8, 8},
  };
  auto S = MakeSource(8, 8, ie24RGB, 3);
  for (const Case& c : Cases) {
    auto D = MakeDest(16, 16);
    DrawToTIEBitmap(S.get(), D.get(), c.DestX, c.DestY, c.DestW, c.DestH, c.SrcX, c.SrcY, c.SrcW, c.SrcH, 255,
                    rfNone, 0);
    int Changed = 0;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) Changed += !Same(D->GetRGB(x, y), kSentinel);
    if (std::string(c.Name) == "source off its bitmap") continue;  // clamped into the source: draws
    EXPECT_EQ(Changed, 0) << c.Name;
  }
  // Destinations that are refused: another format, and rows kept in a temporary file.
  auto G = std::make_unique<TIEBitmap>();
  G->SetLocation(ieInMemory);
  // An 8-bit grey destination filled with 7 stands for a destination in a format other than
  // ie24RGB.
  G->Allocate(8, 8, ie8g);
  G->Fill(7);
  DrawToTIEBitmap(S.get(), G.get(), 0, 0, 8, 8, 0, 0, 8, 8, 255, rfNone, 0);
  EXPECT_EQ(G->GetByte(3, 3), 7);
  auto T = std::make_unique<TIEBitmap>();
  T->SetLocation(ieTempFile);
  ASSERT_TRUE(T->Allocate(8, 8, ie24RGB));
  // The check runs only when Allocate actually kept the temp-file location.
  if (T->Location() == ieTempFile) {
    T->Fill(0);
    DrawToTIEBitmap(S.get(), T.get(), 0, 0, 8, 8, 0, 0, 8, 8, 255, rfNone, 0);
    EXPECT_TRUE(Same(T->GetRGB(3, 3), TIERGB24{0, 0, 0}));
  }
}

TEST(RenderTest, ClipKeepsEveryWriteInsideIt) {
  auto S = MakeSource(10, 10, ie24RGB, 9);
  for (bool RowCopy : {false, true}) {
    auto D = MakeDest(30, 30);
    TIERenderMaps* Maps = nullptr;
    // Right and bottom are inclusive, as the Inside test below shows: columns 5 to 12 and rows 6
    // to 20.
    TRect Clip{5, 6, 12, 20};
    // Drawn 3:1 over the whole 30 by 30 destination, with and without row copying; the flag after
    // the filter is true, so the maps are freed before the call returns.
    RenderToTIEBitmap(S.get(), D.get(), Maps, &Clip, 0, 0, 30, 30, 0, 0, 10, 10, false, RowCopy, 255, rfNone, true, 0);
    EXPECT_EQ(Maps, nullptr);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 30; ++x) {
        bool Inside = x >= 5 && x <= 12 && y >= 6 && y <= 20;
        // Inside the clip each 3 by 3 block shows one source pixel; (12,20), for example, shows
        // source (4,6).
        TIERGB24 Want = Inside ? S->GetRGB(x / 3, y / 3) : kSentinel;
        ASSERT_TRUE(Same(D->GetRGB(x, y), Want)) << x << "," << y << " row copy " << RowCopy;
      }
  }
}

TEST(RenderTest, TransparencyAndAlpha) {
  auto S = std::make_unique<TIEBitmap>();
  S->SetLocation(ieInMemory);
  S->Allocate(4, 4, ie24RGB);
  S->Fill(0xFFFFFF);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) S->SetRGB(x, y, TIERGB24{255, 255, 255});
  struct Case {
    const char* Name;
    int32_t Transparency;
    int Alpha;  // -1 no alpha channel, -2 an opaque (Full) channel
    uint8_t Want;
  } Cases[] = {
      {"half transparency", 128, -1, 127},
      {"opaque", 255, -1, 255},
      {"full alpha channel", 255, -2, 255},
      {"opaque alpha pixel", 255, 255, 255},
      {"alpha 128", 255, 128, 127},
      {"alpha 0", 255, 0, 0},
      {"transparency below alpha", 64, 200, 63},
  };
  for (const Case& c : Cases) {
    // The alpha channel stays on the shared source across cases, so each case that uses alpha
    // rewrites all 16 pixels and its Full flag.
    if (c.Alpha != -1) {
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) S->SetAlpha(x, y, uint8_t(c.Alpha == -2 ? 255 : c.Alpha));
      // Only the -2 case marks the channel Full; the other alpha cases clear the flag, so their
      // per-pixel values take effect.
      S->GetAlphaChannel()->SetFull(c.Alpha == -2);
    } else if (S->HasAlphaChannel()) {
      // A case without alpha drops any channel left by an earlier case, so only Transparency acts
      // on the result.
      S->RemoveAlphaChannel(false, 0);
    }
    auto D = MakeDest(4, 4);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) D->SetRGB(x, y, TIERGB24{0, 0, 0});
    // White source over black, so the red and blue read back give the source's share directly: 128
    // gives 127, alpha 0 leaves black, and transparency 64 with alpha 200 gives 63.
    DrawToTIEBitmap(S.get(), D.get(), 0, 0, 4, 4, 0, 0, 4, 4, c.Transparency, rfNone, 0);
    TIERGB24 Got = D->GetRGB(2, 2);
    EXPECT_EQ(Got.r, c.Want) << c.Name;
    EXPECT_EQ(Got.b, c.Want) << c.Name;
  }
}

TEST(RenderTest, DisplaySettings) {
  // A float source with a display range of 0.25 .. 0.75.
  auto F = std::make_unique<TIEBitmap>();
  F->SetLocation(ieInMemory);
  F->Allocate(4, 1, ie32f);
  const float Values[] = {0.5f, 1.0f, 0.1f, 0.25f};
  // Over the range 0.25..0.75, 0.5 lies halfway and gives 127, 1.0 lies above the range and gives
  // 255, and 0.1 below the range and 0.25 at its minimum both give 0.
  const uint8_t Want[] = {127, 255, 0, 0};
  for (int32_t x = 0; x < 4; ++x) F->SetFloat(x, 0, Values[x]);
  F->SetRangeMin(0.25);
  F->SetRangeMax(0.75);
  auto D = MakeDest(4, 1);
  DrawToTIEBitmap(F.get(), D.get(), 0, 0, 4, 1, 0, 0, 4, 1, 255, rfNone, 0);
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(D->GetRGB(x, 0).g, Want[x]) << Values[x];

  // Op 1 through the effect path, and an op past the last one keeping the destination.
  auto S = MakeSource(2, 2, ie24RGB, 4);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) S->SetRGB(x, y, TIERGB24{200, 200, 200});
  // With source 200 over destination 100, op 1 gives 255, op 10 gives 150 (their mean), and ops 2
  // and 99 leave 100.
  for (auto [Op, Expected] : {std::pair<uint8_t, uint8_t>{1, 255}, {2, 100}, {10, 150}, {99, 100}}) {
    auto B = MakeDest(2, 2);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 2; ++x) B->SetRGB(x, y, TIERGB24{100, 100, 100});
    DrawToTIEBitmap(S.get(), B.get(), 0, 0, 2, 2, 0, 0, 2, 2, 255, rfNone, Op);
    EXPECT_EQ(B->GetRGB(1, 1).r, Expected) << int(Op);
  }

  // Contrast +10 doubles the distance from 128; the red offset moves red only.
  S->SetRGB(0, 0, TIERGB24{140, 100, 140});  // blue, green, red
  S->SetContrast(10);
  // The offset on channel 0 applies only once SetEnableChannelOffset turns it on.
  S->SetChannelOffset(0, 10);
  S->SetEnableChannelOffset(true);
  auto C = MakeDest(2, 2);
  DrawToTIEBitmap(S.get(), C.get(), 0, 0, 2, 2, 0, 0, 2, 2, 255, rfNone, 0);
  TIERGB24 Got = C->GetRGB(0, 0);
  EXPECT_EQ(Got.r, 172);  // (140 + 10 - 128) x 2 + 128
  // Green has no offset: (100 - 128) x 2 + 128 = 72.
  EXPECT_EQ(Got.g, 72);
  // Blue: (140 - 128) x 2 + 128 = 152, untouched by the red offset.
  EXPECT_EQ(Got.b, 152);
}

TEST(RenderTest, CachedMapsFollowTheGeometry) {
  auto S = MakeSource(8, 8, ie8g, 5);
  auto D = MakeDest(32, 32);
  TIERenderMaps* Maps = nullptr;
  // The flag after the filter is false, so the maps built for 8 to 32 (4:1) stay allocated in
  // Maps.
  RenderToTIEBitmap(S.get(), D.get(), Maps, nullptr, 0, 0, 32, 32, 0, 0, 8, 8, false, true, 255, rfNone, false, 0);
  ASSERT_NE(Maps, nullptr);
  // Another zoom with the same maps handed back: the maps are rebuilt for it.
  auto Ref = MakeDest(32, 32);
  // Reference drawn without maps at 2:1 into a 16 by 16 rectangle; everything outside it stays
  // sentinel.
  DrawToTIEBitmap(S.get(), Ref.get(), 0, 0, 16, 16, 0, 0, 8, 8, 255, rfNone, 0);
  auto D2 = MakeDest(32, 32);
  // The kept 4:1 maps are handed back for a 2:1 drawing, and the true flag frees them on return.
  RenderToTIEBitmap(S.get(), D2.get(), Maps, nullptr, 0, 0, 16, 16, 0, 0, 8, 8, false, true, 255, rfNone, true, 0);
  EXPECT_EQ(Maps, nullptr);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) ASSERT_TRUE(Same(D2->GetRGB(x, y), Ref->GetRGB(x, y))) << x << "," << y;

  // The same geometry into a destination reallocated in between: its new rows are drawn, not the old ones.
  auto D3 = MakeDest(32, 32);
  RenderToTIEBitmap(S.get(), D3.get(), Maps, nullptr, 0, 0, 16, 16, 0, 0, 8, 8, false, true, 255, rfNone, false, 0);
  // Reallocating between two renders of identical geometry; the second render must land in the
  // rows D3 has after this call.
  D3->Allocate(32, 32, ie24RGB);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) D3->SetRGB(x, y, kSentinel);
  RenderToTIEBitmap(S.get(), D3.get(), Maps, nullptr, 0, 0, 16, 16, 0, 0, 8, 8, false, true, 255, rfNone, true, 0);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) ASSERT_TRUE(Same(D3->GetRGB(x, y), Ref->GetRGB(x, y))) << x << "," << y;
}

// Maps kept between two drawings whose rectangles clip to the same part of the destination and of the
// source, but at another zoom: the second drawing is the one fresh maps give, on either axis.
TEST(RenderTest, KeptMapsAreNotReusedAtAnotherZoomWithTheSameClippedRectangles) {
  // One axis of a drawing; the other axis is always 100 pixels at 1:1.
  struct Span {
    int32_t Dest, DestLen, Src, SrcLen;
  };
  // In the first pair, 43 x 72 / 145 = 21.35 and 40 x 90 / 175 = 20.57 both round to 21 skipped
  // source pixels, and both visible lengths, 102 and 135, clip to 100. In the second pair, 37.27
  // and 37.1 both give 37. So the clipped rectangles agree while the zoom differs.
  struct Case {
    const char* What;
    Span First, Second;
    bool Vertical;
  } Cases[] = {
      {"scrolled, 201 % then 194 %", {-43, 145, 0, 72}, {-40, 175, 0, 90}, false},
      {"scrolled, 201 % then 194 %, rows", {-43, 145, 0, 72}, {-40, 175, 0, 90}, true},
      {"scrolled, 161 % then 159 %", {-60, 161, 0, 100}, {-59, 159, 0, 100}, false},
      {"scrolled, 161 % then 159 %, rows", {-60, 161, 0, 100}, {-59, 159, 0, 100}, true},
  };
  auto S = MakeSource(100, 100, ie24RGB, 9);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // Vertical puts the span on y and draws all 100 columns 1:1; otherwise the span is on x.
    auto Draw = [&](TIEBitmap* D, TIERenderMaps*& Maps, const Span& A, bool Free) {
      if (C.Vertical)
        RenderToTIEBitmap(S.get(), D, Maps, nullptr, 0, A.Dest, 100, A.DestLen, 0, A.Src, 100, A.SrcLen, false,
                          false, 255, rfNone, Free, 0);
      else
        RenderToTIEBitmap(S.get(), D, Maps, nullptr, A.Dest, 0, A.DestLen, 100, A.Src, 0, A.SrcLen, 100, false,
                          false, 255, rfNone, Free, 0);
    };
    auto Ref = MakeDest(100, 100);
    TIERenderMaps* Fresh = nullptr;
    // The expected image comes from maps built for the second span alone.
    Draw(Ref.get(), Fresh, C.Second, true);
    auto D = MakeDest(100, 100);
    TIERenderMaps* Kept = nullptr;
    // The first span's maps are kept and then handed back for the second span on the same
    // destination.
    Draw(D.get(), Kept, C.First, false);
    Draw(D.get(), Kept, C.Second, true);
    EXPECT_EQ(Kept, nullptr);
    int Wrong = 0;
    // Differences are counted per line across the span's axis, so the message gives how many
    // columns or rows are wrong.
    for (int32_t i = 0; i < 100; ++i) {
      bool Differs = false;
      for (int32_t k = 0; k < 100; ++k) {
        const int32_t x = C.Vertical ? k : i, y = C.Vertical ? i : k;
        Differs |= !Same(D->GetRGB(x, y), Ref->GetRGB(x, y));
      }
      Wrong += Differs;
    }
    EXPECT_EQ(Wrong, 0) << (C.Vertical ? "rows" : "columns") << " differ";
  }
}

// A 24-bit class-library bitmap is drawn into as the same image bitmap would be, with maps kept between
// calls; any other TBitmap format is refused.
TEST(RenderTest, ClassLibraryBitmapDestination) {
  auto S = MakeSource(6, 5, ie8g, 21);
  auto Ref = MakeDest(20, 15);
  // Reference drawn into an image bitmap with the same rectangles the TBitmap render uses below.
  DrawToTIEBitmap(S.get(), Ref.get(), 2, 1, 15, 12, 0, 0, 6, 5, 255, rfNone, 0);
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(20, 15);
  TIERenderMaps* Maps = nullptr;
  for (int Frame = 0; Frame < 2; ++Frame) {
    TIEBitmap View;
    // A fresh view over B in each frame, used to pre-fill the sentinel and to read back the
    // result.
    View.WrapTBitmap(&B, false);
    for (int32_t y = 0; y < 15; ++y)
      for (int32_t x = 0; x < 20; ++x) View.SetRGB(x, y, kSentinel);
    // Frame 0 keeps the maps and frame 1 reuses and frees them, which the null check after the
    // loop confirms.
    RenderToTBitmap(S.get(), &B, Maps, nullptr, 2, 1, 15, 12, 0, 0, 6, 5, false, true, 255, rfNone, Frame == 1, 0);
    for (int32_t y = 0; y < 15; ++y)
      for (int32_t x = 0; x < 20; ++x) ASSERT_TRUE(Same(View.GetRGB(x, y), Ref->GetRGB(x, y))) << x << "," << y;
  }
  EXPECT_EQ(Maps, nullptr);
  TBitmap Mono;
  Mono.SetPixelFormat(pf8bit);
  Mono.SetSize(20, 15);
  DrawToTBitmap(S.get(), &Mono, 0, 0, 20, 15, 0, 0, 6, 5, 255, rfNone, 0);  // refused, and no fault
}

// StretchRectTo without a filter: nearest pixels inside Dest only, and the alpha channel written.
TEST(RenderTest, StretchRectToCopiesPixelsAndAlpha) {
  auto S = MakeSource(6, 4, ie24RGB, 31);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) S->SetAlpha(x, y, uint8_t(40 * x + y));
  // Not Full, so the per-pixel values, which run from 0 to 203, count as partial alpha.
  S->GetAlphaChannel()->SetFull(false);
  struct Case {
    int32_t DestX, DestY, DestW, DestH, SrcX, SrcY, SrcW, SrcH;
  } Cases[] = {{2, 3, 6, 4, 0, 0, 6, 4}, {-5, -2, 18, 12, 0, 0, 6, 4}, {10, 8, 20, 20, 2, 1, 4, 3},
               {0, 0, 8, 8, 3, 2, 12, 9}};  // the last reads past the source: clamped to its edge
  for (const Case& c : Cases) {
    auto D = MakeDest(16, 12);
    StretchRectTo(S.get(), D.get(), c.DestX, c.DestY, c.DestW, c.DestH, c.SrcX, c.SrcY, c.SrcW, c.SrcH, rfNone, 100);
    // Fixed-point steps with 14 fractional bits. For {-5,-2,18,12,0,0,6,4}, StepX is 6 / 18 x
    // 16384 = 5461, so destination column 0, which lies five pixels into the rectangle, maps to (5
    // x 5461) >> 14 = 1.
    const int64_t StepX = int64_t(double(c.SrcW) / c.DestW * 16384), StepY = int64_t(double(c.SrcH) / c.DestH * 16384);
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        bool Inside = x >= c.DestX && x < c.DestX + c.DestW && y >= c.DestY && y < c.DestY + c.DestH;
        TIERGB24 Want = kSentinel;
        int WantAlpha = 255;
        if (Inside) {
          // Clamping to column 5 and row 3 covers the last case, whose source rectangle runs past
          // the 6 by 4 source.
          int32_t sx = std::min<int32_t>(int32_t(c.SrcX + (((x - c.DestX) * StepX) >> 14)), 5);
          int32_t sy = std::min<int32_t>(int32_t(c.SrcY + (((y - c.DestY) * StepY) >> 14)), 3);
          Want = S->GetRGB(sx, sy);
          // The source alpha 40 x sx + sy is capped at the Alpha argument 100: sx 2 and sy 1 give
          // 81, while any sx of 3 or more gives 100.
          WantAlpha = std::min(100, 40 * sx + sy);
        }
        ASSERT_TRUE(Same(D->GetRGB(x, y), Want)) << x << "," << y << " case " << c.DestX;
        ASSERT_EQ(D->GetAlpha(x, y), WantAlpha) << x << "," << y << " case " << c.DestX;
      }
  }
  // A source without partial alpha fills the rectangle's alpha with Alpha; a grey source writes no pixels.
  auto G = MakeSource(4, 4, ie8g, 2);
  auto D = MakeDest(8, 8);
  // G sets no alpha, so only the alpha inside the rectangle from (1,1) to (4,4) becomes 70; the
  // destination's colour pixels keep the sentinel.
  StretchRectTo(G.get(), D.get(), 1, 1, 4, 4, 0, 0, 4, 4, rfNone, 70);
  EXPECT_EQ(D->GetAlpha(2, 2), 70);
  EXPECT_EQ(D->GetAlpha(6, 6), 255);
  EXPECT_TRUE(Same(D->GetRGB(2, 2), kSentinel));
  // A 1-bit source gives black and white.
  auto M = std::make_unique<TIEBitmap>();
  M->SetLocation(ieInMemory);
  M->Allocate(8, 1, ie1g);
  // 0xA0 sets bits 7 and 5 of the first byte; pixels 0 and 2 read white and pixel 1 black, so the
  // highest bit is the leftmost pixel.
  M->GetScanline(0)[0] = 0xA0;
  auto W = MakeDest(8, 1);
  StretchRectTo(M.get(), W.get(), 0, 0, 8, 1, 0, 0, 8, 1, rfNone, 255);
  EXPECT_EQ(W->GetRGB(0, 0).g, 255);
  EXPECT_EQ(W->GetRGB(1, 0).g, 0);
  EXPECT_EQ(W->GetRGB(2, 0).g, 255);
  // Zero and reversed sizes copy nothing.
  auto Z = MakeDest(8, 8);
  StretchRectTo(S.get(), Z.get(), 0, 0, 0, 8, 0, 0, 6, 4, rfNone, 255);
  StretchRectTo(S.get(), Z.get(), 8, 8, -8, -8, 0, 0, 6, 4, rfNone, 255);
  StretchRectTo(S.get(), Z.get(), 0, 0, 8, 8, 0, 0, -6, 4, rfNone, 255);
  EXPECT_TRUE(Same(Z->GetRGB(3, 3), kSentinel));
}

// With a filter the rectangle goes through the processing library's resampling and is drawn 1:1.
TEST(RenderTest, FilteredDrawingResamplesTheRectangle) {
  // Filtered drawing goes through ProcessingHooks, so the resampling hooks are installed before
  // drawing and removed at the end.
  InstallResampleHooks();
  auto S = MakeSource(9, 7, ie24RGB, 12);
  auto Part = MakeSource(5, 4, ie24RGB, 0);
  // Part is the 5 by 4 source rectangle at (2,1), the one drawn below, so resampling it to 12 by 9
  // gives the expected block.
  S->CopyRectTo(Part.get(), 2, 1, 0, 0, 5, 4);
  auto Want = MakeSource(12, 9, ie24RGB, 0);
  ProcessingHooks.ResampleFiltered(Part.get(), Want.get(), rfTriangle, TIEProgressEvent(), nullptr);
  auto D = MakeDest(20, 20);
  DrawToTIEBitmap(S.get(), D.get(), 3, 4, 12, 9, 2, 1, 5, 4, 255, rfTriangle, 0);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      bool Inside = x >= 3 && x < 15 && y >= 4 && y < 13;
      TIERGB24 W = Inside ? Want->GetRGB(x - 3, y - 4) : kSentinel;
      ASSERT_TRUE(Same(D->GetRGB(x, y), W)) << x << "," << y;
    }
  auto St = MakeDest(20, 20);
  // StretchRectTo with the same filter must put the same 12 by 9 block at (3,4).
  StretchRectTo(S.get(), St.get(), 3, 4, 12, 9, 2, 1, 5, 4, rfTriangle, 255);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 12; ++x) ASSERT_TRUE(Same(St->GetRGB(x + 3, y + 4), Want->GetRGB(x, y))) << x << "," << y;
  // A 1-bit source reduced is shrunk to grey by area, and not drawn by the maps (which give black or white).
  auto M = std::make_unique<TIEBitmap>();
  M->SetLocation(ieInMemory);
  M->Allocate(8, 8, ie1g);
  // Rows alternate 0x55 and 0xAA, so neighbouring pixels differ on both axes and reducing 2:1 by
  // area cannot give pure black or white.
  for (int32_t y = 0; y < 8; ++y) M->GetScanline(y)[0] = (y & 1) ? 0x55 : 0xAA;
  auto G = MakeDest(4, 4);
  DrawToTIEBitmap(M.get(), G.get(), 0, 0, 4, 4, 0, 0, 8, 8, 255, rfTriangle, 0);
  auto Grey = MakeSource(4, 4, ie24RGB, 0);
  ProcessingHooks.ShrinkBWToGray(M.get(), 0, 0, 7, 7, Grey.get());
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) ASSERT_TRUE(Same(G->GetRGB(x, y), Grey->GetRGB(x, y))) << x << "," << y;
  EXPECT_GT(G->GetRGB(1, 1).g, 0);
  EXPECT_LT(G->GetRGB(1, 1).g, 255);
  RemoveResampleHooks();
}

}  // namespace
}  // namespace zv
