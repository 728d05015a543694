// Colour profiles: the tag texts read from profile bytes (and tables that lie), the transform's life
// (one per layout pair, Applied, Clear), the colours it gives against the CIE formulas, and the bitmap
// conversion with the formats it refuses.
#include "imaging/core/icc_profile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/core/bitmap.h"
#include "tests/imaging/cie_formulas.h"
#include "platform/streams.h"

using namespace zv;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes V most significant byte first at At, growing B with zeros when the four bytes would pass
// its end. For example, 0x01020304 written at 128 into a 128-byte buffer leaves it 132 bytes long,
// ending 01 02 03 04.
void PutBE32(Bytes& B, size_t At, uint32_t V) {
  if (B.size() < At + 4) B.resize(At + 4);
  B[At] = uint8_t(V >> 24), B[At + 1] = uint8_t(V >> 16), B[At + 2] = uint8_t(V >> 8), B[At + 3] = uint8_t(V);
}

// One hand-made table entry; Offset and Size can be set to values that point outside or past the
// profile, so a case can build a table that lies.
struct TTag {
  const char* Signature;
  Bytes Body;
  int64_t Offset = -1;  // -1: after the table
  int64_t Size = -1;    // -1: the body's size
};

// A profile of a 128-byte header and the given tag table; bodies follow the table.
Bytes MakeProfile(const std::vector<TTag>& Tags, int64_t CountField = -1) {
  Bytes B(128, 0);
  // CountField replaces only the count that is stored: the table still holds Tags.size() entries,
  // so a case can claim 1001 tags, or 0x80000000, while writing two or one.
  PutBE32(B, 128, uint32_t(CountField >= 0 ? CountField : int64_t(Tags.size())));
  size_t At = 132 + 12 * Tags.size();
  B.resize(At, 0);
  for (size_t i = 0; i < Tags.size(); ++i) {
    const TTag& T = Tags[i];
    std::memcpy(B.data() + 132 + 12 * i, T.Signature, 4);
    // At is the running end of the bytes, which is where the insert below puts this body, so the
    // default offset always points at the tag's own body.
    PutBE32(B, 132 + 12 * i + 4, uint32_t(T.Offset >= 0 ? T.Offset : int64_t(At)));
    PutBE32(B, 132 + 12 * i + 8, uint32_t(T.Size >= 0 ? T.Size : int64_t(T.Body.size())));
    B.insert(B.begin() + int64_t(At), T.Body.begin(), T.Body.end());
    At += T.Body.size();
  }
  // The first header field gets the whole length, written last so that it counts every body.
  PutBE32(B, 0, uint32_t(B.size()));
  return B;
}

// Builds a type signature, four zero bytes, an optional big-endian length (text plus its
// terminator), then the text and a zero. For example, "No rights" without a count is 8 + 9 + 1 =
// 18 bytes.
Bytes TypedText(const char* Type, const std::string& Text, bool WithCount) {
  Bytes B(8, 0);
  std::memcpy(B.data(), Type, 4);
  if (WithCount) PutBE32(B, 8, uint32_t(Text.size() + 1));
  B.insert(B.end(), Text.begin(), Text.end());
  B.push_back(0);
  return B;
}

// The first save with a null buffer only reports the size, and the second fills a buffer of that
// size; the handle is closed, so only the bytes remain.
Bytes SrgbProfileBytes() {
  cmsHPROFILE P = cmsCreate_sRGBProfile();
  cmsUInt32Number Size = 0;
  cmsSaveProfileToMem(P, nullptr, &Size);
  Bytes B(Size);
  cmsSaveProfileToMem(P, B.data(), &Size);
  cmsCloseProfile(P);
  return B;
}

using cie::DeltaE;
using cie::SrgbToXyzD50;
using cie::XyzD50ToLab;

// Black, white, the primaries, mid grey, mixed colours and a near-black value, used by both the
// identity and the CIE checks.
const std::vector<std::array<uint8_t, 3>> SampleColors = {
    {0, 0, 0},     {255, 255, 255}, {255, 0, 0},    {0, 255, 0},  {0, 0, 255},   {128, 128, 128},
    {200, 100, 50}, {12, 200, 180}, {90, 30, 160}, {250, 240, 20}, {1, 2, 3},    {64, 64, 200}};

// ---- Tag texts ---------------------------------------------------------------------------------------

TEST(IccProfile, ReadsTheTextTagsAndStopsAtATableThatLies) {
  const TTag Desc{"desc", TypedText("desc", "Coated press", true)};
  const TTag Cprt{"cprt", TypedText("text", "No rights", false)};
  struct Case {
    const char* Name;
    Bytes Profile;
    std::string DescText, CprtText;
  };
  Bytes Header128(128, 0);
  // The body ends at "abc" without a zero, so any text read has to stop at the tag's size.
  Bytes Unterminated = MakeProfile({{"cprt", Bytes({'t', 'e', 'x', 't', 0, 0, 0, 0, 'a', 'b', 'c'})}});
  const std::vector<Case> Cases = {
      {"both texts", MakeProfile({Desc, Cprt}), "Coated press", "No rights"},
      {"later tags replace earlier ones", MakeProfile({Cprt, {"cprt", TypedText("text", "Second", false)}}), "",
       "Second"},
      {"128 bytes", Header128, "", ""},
      {"tag count 1001", MakeProfile({Desc, Cprt}, 1001), "", ""},
      {"tag count negative", MakeProfile({Desc}, 0x80000000u), "", ""},
      {"table runs past the profile", MakeProfile({Cprt}, 40), "", "No rights"},
      {"tag outside the profile", MakeProfile({Desc, {"cprt", {}, 100000, 20}}), "Coated press", ""},
      {"tag running past the end", MakeProfile({Desc, {"cprt", TypedText("text", "x", false), -1, 5000}}),
       "Coated press", ""},
      {"negative offset", MakeProfile({{"desc", {}, 0x80000000u, 4}, Cprt}), "", ""},
      {"text without its zero ends with the tag", Unterminated, "", "abc"},
      {"tag of 1000 bytes or more is not read", MakeProfile({{"desc", TypedText("desc", std::string(1000, 'x'), true)}}),
       "", ""},
  };
  // Every case is loaded from its bytes alone, and both texts are compared, including the empty
  // text expected when a table entry is rejected.
  for (const Case& c : Cases) {
    TIEICC P;
    P.LoadFromBuffer(c.Profile.data(), int32_t(c.Profile.size()));
    EXPECT_EQ(P.DescText, c.DescText) << c.Name;
    EXPECT_EQ(P.CprtText, c.CprtText) << c.Name;
    EXPECT_FALSE(P.IsValid()) << c.Name;  // none of them is a profile the library can use
    // The stored size is the buffer length that was passed, even when nothing in it could be read
    // as a profile.
    EXPECT_EQ(P.ProfileSize(), int32_t(c.Profile.size())) << c.Name;
  }
}

TEST(IccProfile, SavesWithOrWithoutItsSizeAndCopiesOnAssign) {
  const Bytes Data = SrgbProfileBytes();
  TIEICC P;
  P.LoadFromBuffer(Data.data(), int32_t(Data.size()));
  EXPECT_TRUE(P.IsValid());
  for (bool RawOnly : {false, true}) {
    TMemoryStream S;
    P.SaveToStream(&S, RawOnly);
    // Without RawOnly the stream gets a four-byte length before the profile bytes; with RawOnly it
    // gets the bytes alone.
    ASSERT_EQ(S.Size(), int64_t(Data.size()) + (RawOnly ? 0 : 4));
    const auto* M = static_cast<const uint8_t*>(S.Memory());
    if (!RawOnly) {
      // The length prefix is read least significant byte first.
      EXPECT_EQ(uint32_t(M[0] | M[1] << 8 | M[2] << 16 | M[3] << 24), Data.size());
      M += 4;
    }
    EXPECT_EQ(std::memcmp(M, Data.data(), Data.size()), 0);
  }
  TIEICC Copy;
  Copy.Assign(&P);
  EXPECT_TRUE(Copy.IsValid());
  EXPECT_EQ(Copy.ProfileSize(), P.ProfileSize());
  // The copy has the same size but a buffer at a different address.
  EXPECT_NE(Copy.ProfileData(), P.ProfileData());

  TIEICC Srgb, SrgbCopy;
  Srgb.LoadSRGBProfile();
  EXPECT_TRUE(Srgb.IsValid());
  // The built-in sRGB profile is usable but holds no bytes of its own.
  EXPECT_EQ(Srgb.ProfileSize(), 0);
  SrgbCopy.Assign(&Srgb);  // the sRGB profile has no bytes, yet a copy of it is one
  EXPECT_TRUE(SrgbCopy.IsValid());
  SrgbCopy.Assign(nullptr);
  EXPECT_FALSE(SrgbCopy.IsValid());

  TIEICC Empty;
  TMemoryStream S;
  Empty.SaveToStream(&S, false);
  // Even with no profile, the length prefix is written, so the stream is exactly four bytes.
  EXPECT_EQ(S.Size(), 4);
}

// ---- Transforms ----------------------------------------------------------------------------------------

TEST(IccProfile, OneTransformPerLayoutPairAndAppliedOnceFreed) {
  TIEICC Src, Dst;
  Src.LoadSRGBProfile();
  Dst.LoadSRGBProfile();
  uint8_t In[6] = {10, 20, 30, 40, 50, 60}, Out[6] = {};
  ASSERT_TRUE(Src.TransformPixels(&Dst, iclBGR, iclBGR, 0, 0, In, Out, 2));
  // The handle is kept so the next call can show whether the cached transform was reused.
  void* First = Src.Transform();
  ASSERT_TRUE(Src.TransformPixels(&Dst, iclBGR, iclBGR, 0, 0, In, Out, 2));
  // The same layouts, intent and flags reuse the transform built before.
  EXPECT_EQ(Src.Transform(), First);
  EXPECT_FALSE(Src.Applied);  // nothing freed yet
  // Only the output layout changes here, which forces a rebuild, and the old transform is freed.
  ASSERT_TRUE(Src.TransformPixels(&Dst, iclBGR, iclRGB, 0, 0, In, Out, 2));
  EXPECT_TRUE(Src.Applied);  // the old one went
  EXPECT_EQ(Src.TransformOutputLayout(), iclRGB);
  // Applied is reset so that the next rebuild can be seen on its own.
  Src.Applied = false;
  ASSERT_TRUE(Src.TransformPixels(&Dst, iclBGR, iclRGB, 5, IccTransformFlags, In, Out, 2));
  EXPECT_TRUE(Src.Applied);  // intent and flags take part in the test
  Src.FreeTransform();
  EXPECT_FALSE(Src.IsTransformReady());
  // Clear drops the profile and also resets Applied.
  Src.Clear();
  EXPECT_FALSE(Src.Applied);
  EXPECT_FALSE(Src.IsValid());
  // No profile, or a refused pair (RGB values for a CMYK-less sRGB destination): false, Dest untouched.
  std::memset(Out, 0xEE, sizeof Out);
  EXPECT_FALSE(Src.TransformPixels(&Dst, iclBGR, iclBGR, 0, 0, In, Out, 2));
  Src.LoadSRGBProfile();
  EXPECT_FALSE(Src.TransformPixels(&Dst, iclBGR, iclCMYK, 0, 0, In, Out, 2));
  EXPECT_FALSE(Src.TransformPixels(&Dst, iclBGR, 9, 0, 0, In, Out, 2));
  // A null destination profile is refused as well.
  EXPECT_FALSE(Src.TransformPixels(nullptr, iclBGR, iclBGR, 0, 0, In, Out, 2));
  for (uint8_t b : Out) EXPECT_EQ(b, 0xEE);
}

// sRGB to sRGB gives each colour back within one level in every RGB layout, and a source row that is
// not the destination stays as it was.
TEST(IccProfile, SrgbToSrgbIsTheIdentityInEveryRgbLayout) {
  TIEICC Src, Dst;
  Src.LoadSRGBProfile();
  Dst.LoadSRGBProfile();
  const int32_t Count = int32_t(SampleColors.size());
  for (int32_t Layout : {iclRGB, iclBGR, iclRGB48, iclRGB48BE, iclThree}) {
    // The 48-bit layouts use two bytes per channel; the others use one.
    const int32_t Size = Layout == iclRGB48 || Layout == iclRGB48BE ? 6 : 3;
    Bytes In(size_t(Count * Size)), Out(In.size(), 0);
    for (int32_t i = 0; i < Count; ++i)
      for (int k = 0; k < 3; ++k) {
        uint8_t* P = In.data() + i * Size;
        if (Size == 3) P[k] = SampleColors[size_t(i)][size_t(k)];
        else P[2 * k] = P[2 * k + 1] = SampleColors[size_t(i)][size_t(k)];  // v x 257 either way round
      }
    // This copy proves the source row is left as it was when it is not also the destination.
    const Bytes Kept = In;
    ASSERT_TRUE(Src.TransformPixels(&Dst, Layout, Layout, 0, 0, In.data(), Out.data(), Count)) << Layout;
    EXPECT_EQ(In, Kept) << Layout;
    // In the 48-bit layouts only the first byte of each channel pair is compared, hence the step
    // of 2.
    for (size_t i = 0; i < In.size(); i += (Size == 6 ? 2 : 1))
      EXPECT_NEAR(int(Out[i]), int(In[i]), 1) << "layout " << Layout << " byte " << i;
  }
  // In place works too.
  Bytes Row = {10, 200, 30};
  // Reading BGR and writing RGB in place swaps the outer bytes: {10, 200, 30} becomes about {30,
  // 200, 10}.
  ASSERT_TRUE(Src.TransformPixels(&Dst, iclBGR, iclRGB, 0, 0, Row.data(), Row.data(), 1));
  EXPECT_NEAR(Row[0], 30, 1);
  EXPECT_NEAR(Row[2], 10, 1);
}

TEST(IccProfile, SrgbToLabAndGreyFollowTheCieFormulas) {
  TIEICC Src, Dst;
  Src.LoadSRGBProfile();
  Dst.LoadSRGBProfile();
  for (const auto& c : SampleColors) {
    // The iclBGR layout wants blue first, so the sample's channels are reversed.
    const uint8_t Bgr[3] = {c[2], c[1], c[0]};
    double Xyz[3], Expected[3];
    SrgbToXyzD50(c[0], c[1], c[2], Xyz);
    XyzD50ToLab(Xyz, Expected);

    uint8_t Lab[3];
    ASSERT_TRUE(Src.TransformPixels(&Dst, iclBGR, iclLab, 0, 0, Bgr, Lab, 1));
    // The Lab bytes are decoded with L scaled from 0..255 to 0..100, and a and b read as signed
    // bytes. For example, an L byte of 255 gives 100.
    const double Got[3] = {Lab[0] * 100.0 / 255.0, double(int8_t(Lab[1])), double(int8_t(Lab[2]))};
    EXPECT_LE(DeltaE(Got, Expected), 2.0) << int(c[0]) << "," << int(c[1]) << "," << int(c[2]) << " gave "
                                          << Got[0] << " " << Got[1] << " " << Got[2];

    uint8_t Grey = 0;
    ASSERT_TRUE(Src.TransformPixels(&Dst, iclBGR, iclGray, 0, 0, Bgr, &Grey, 1));
    // Grey is expected near the sRGB-encoded value of the colour's Y, scaled to 0..255, within two
    // levels.
    EXPECT_NEAR(Grey, cie::SrgbEncoded(Xyz[1]) * 255, 2.0) << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);

    // And back: Lab values in, sRGB out, the colour of those Lab values.
    uint8_t Back[3];
    ASSERT_TRUE(Src.TransformPixels(&Dst, iclLab, iclRGB, 0, 0, Lab, Back, 1));
    double BackXyz[3], BackLab[3];
    SrgbToXyzD50(Back[0], Back[1], Back[2], BackXyz);
    XyzD50ToLab(BackXyz, BackLab);
    // The colour that comes back is compared with the decoded Lab that went in, not with the
    // original sample, so the rounding from the first trip is not counted twice.
    EXPECT_LE(DeltaE(BackLab, Got), 2.0) << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
  }
}

TEST(IccProfile, ConvertBitmapWritesEveryTargetAndRefusesOtherFormats) {
  TIEICC Src, Dst;
  Src.LoadSRGBProfile();
  Dst.LoadSRGBProfile();
  // A 3 x 2 bitmap: red goes 0, 40, 80 across, green goes 100, 120 down, and blue is always 200.
  auto MakeRgb = [] {
    auto B = std::make_unique<TIEBitmap>(3, 2, ie24RGB);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) B->SetRGB(x, y, TIERGB24{uint8_t(40 * x), uint8_t(100 + 20 * y), 200});
    return B;
  };
  for (TIEPixelFormat Target : {ie8g, ieRGB48, ieCIELab, ie24RGB}) {
    auto B = MakeRgb();
    // Alpha is filled with 77 to show that the conversion keeps the alpha channel.
    B->GetAlphaChannel()->Fill(77);
    ASSERT_TRUE(Src.ConvertBitmap(B.get(), Target, &Dst)) << int(Target);
    EXPECT_TRUE(Src.Applied);
    // Applied is cleared so each target shows its own transform being replaced.
    Src.Applied = false;
    ASSERT_EQ(B->GetPixelFormat(), Target);
    ASSERT_EQ(B->GetWidth(), 3);
    ASSERT_EQ(B->GetHeight(), 2);
    EXPECT_EQ(B->GetAlpha(2, 1), 77);
    // Every pixel was written: read back as colour, it is close to what went in.
    auto Ref = MakeRgb();
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        const TIERGB24 Want = Ref->GetRGB(x, y);
        double Xyz[3], Lab[3];
        SrgbToXyzD50(Want.r, Want.g, Want.b, Xyz);
        XyzD50ToLab(Xyz, Lab);
        if (Target == ie8g) {
          EXPECT_NEAR(B->GetByte(x, y), cie::SrgbEncoded(Xyz[1]) * 255, 2) << x << "," << y;
        } else if (Target == ieCIELab) {
          const uint8_t* P = B->GetScanline(y) + 3 * x;
          const double Got[3] = {P[0] * 100.0 / 255.0, double(int8_t(P[1])), double(int8_t(P[2]))};
          EXPECT_LE(DeltaE(Got, Lab), 2.0) << x << "," << y;
        } else if (Target == ieRGB48) {
          const TIERGB48 W = B->GetRGB48(x, y);
          // The high byte of each 16-bit channel is compared with the 8-bit value that went in.
          EXPECT_NEAR(W.r >> 8, Want.r, 1);
          EXPECT_NEAR(W.b >> 8, Want.b, 1);
        } else {
          // This branch is the ie24RGB target, which goes back to its own format and is allowed
          // five levels.
          const TIERGB24 Got = B->GetPixelAsRGB(x, y);
          EXPECT_NEAR(Got.r, Want.r, 5) << int(Target);
          EXPECT_NEAR(Got.g, Want.g, 5) << int(Target);
          EXPECT_NEAR(Got.b, Want.b, 5) << int(Target);
        }
      }
  }
  // 1-bit and palette bitmaps, and those targets, are refused with nothing changed.
  for (TIEPixelFormat Format : {ie1g, ie8p}) {
    TIEBitmap B(4, 4, Format);
    // Filling with 1 gives a non-zero byte, which must still be there after the refusal.
    B.Fill(1);
    Src.Applied = false;
    EXPECT_FALSE(Src.ConvertBitmap(&B, ie24RGB, &Dst));
    EXPECT_EQ(B.GetPixelFormat(), Format);
    EXPECT_EQ(B.GetByte(0, 0) != 0, true);
    EXPECT_FALSE(Src.Applied);
    auto Rgb = MakeRgb();
    // The same formats are refused as targets, and the RGB bitmap keeps its format.
    EXPECT_FALSE(Src.ConvertBitmap(Rgb.get(), Format, &Dst));
    EXPECT_EQ(Rgb->GetPixelFormat(), ie24RGB);
  }
  // Without a destination no transform can be built: the bitmap stays.
  auto Rgb = MakeRgb();
  // With no destination the call fails before the bitmap is touched.
  EXPECT_FALSE(Src.ConvertBitmap(Rgb.get(), ie8g, nullptr));
  EXPECT_EQ(Rgb->GetPixelFormat(), ie24RGB);
}

// ---- Against LittleCMS's own converter -----------------------------------------------------------------

std::string RunCommand(const std::string& Command) {
  // Collects everything the command writes to standard output, in 4 KB reads. The result is empty
  // if popen fails, and the exit status is ignored.
  std::string Out;
  FILE* P = popen(Command.c_str(), "r");
  if (P == nullptr) return Out;
  char Buffer[4096];
  size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0) Out.append(Buffer, N);
  pclose(P);
  return Out;
}

Bytes FileBytes(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  // Reads the whole file; a missing file gives an empty vector.
  return Bytes(std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>());
}

// Every colour of a grid that runs through each channel's range, into and out of the destination's
// gamut, converted row by row as the I/O path does, lands within one level of what transicc gives for
// it (clamped to the range and rounded), in both directions between sRGB and a wide-gamut RGB and a
// press CMYK profile.
TEST(IccProfile, ConversionsAgreeWithTransiccWithinOneLevelOverAGrid) {
  if (std::system("command -v transicc >/dev/null 2>&1") != 0) GTEST_SKIP() << "transicc (liblcms2-utils) is not installed";
  const std::string Profiles = "/usr/share/color/icc/ghostscript/";
  const std::string WideRgb = Profiles + "a98.icc", PressCmyk = Profiles + "default_cmyk.icc";
  if (!std::filesystem::exists(WideRgb) || !std::filesystem::exists(PressCmyk))
    GTEST_SKIP() << "the ghostscript colour profiles (libgs-common) are not installed";
  struct Case {
    const char* What;
    std::string In, Out;  // a profile file, or "*sRGB"
    int32_t InLayout, OutLayout, Step;
  } Cases[] = {
      {"wide-gamut RGB to sRGB", WideRgb, "*sRGB", iclBGR, iclBGR, 15},
      {"sRGB to wide-gamut RGB", "*sRGB", WideRgb, iclBGR, iclBGR, 15},
      {"press CMYK to sRGB", PressCmyk, "*sRGB", iclCMYK, iclBGR, 51},
      {"sRGB to press CMYK", "*sRGB", PressCmyk, iclBGR, iclCMYK, 15},
  };
  std::filesystem::create_directories(ZV_TEST_TMP);
  const std::string Input = std::string(ZV_TEST_TMP) + "/icc_profile_grid.txt";
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    auto Open = [](TIEICC& P, const std::string& Name) {
      if (Name == "*sRGB") {
        P.LoadSRGBProfile();
      } else {
        const Bytes B = FileBytes(Name);
        P.LoadFromBuffer(B.data(), int32_t(B.size()));
      }
      return P.IsValid();
    };
    TIEICC Src, Dst;
    ASSERT_TRUE(Open(Src, C.In));
    ASSERT_TRUE(Open(Dst, C.Out));
    const bool CmykIn = C.InLayout == iclCMYK, CmykOut = C.OutLayout == iclCMYK;
    const int InChannels = CmykIn ? 4 : 3, OutChannels = CmykOut ? 4 : 3;
    // The grid, in device values (CMYK as ink amounts).
    std::vector<int> Levels;
    // For example, a step of 15 gives 0, 15, ..., 240 and then 255, which is 18 levels; a step of
    // 51 gives 6 levels. So the RGB grid has 18^3 = 5832 colours and the CMYK grid has 6^4 = 1296.
    for (int v = 0; v < 255; v += C.Step) Levels.push_back(v);
    Levels.push_back(255);
    std::vector<std::array<uint8_t, 4>> Grid;
    const size_t L = Levels.size();
    // i is split into base-L digits with the first channel changing fastest; the fourth channel is
    // 0 unless the input is CMYK.
    for (size_t i = 0; i < (CmykIn ? L * L * L * L : L * L * L); ++i)
      Grid.push_back({uint8_t(Levels[i % L]), uint8_t(Levels[i / L % L]), uint8_t(Levels[i / L / L % L]),
                      uint8_t(CmykIn ? Levels[i / L / L / L] : 0)});
    {
      std::ofstream In(Input);
      for (const auto& g : Grid) {
        // The CMYK values go to transicc as percentages, so an ink amount of 255 is written as
        // 100.
        for (int k = 0; k < InChannels; ++k) In << (CmykIn ? g[size_t(k)] * 100.0 / 255 : g[size_t(k)]) << ' ';
        In << '\n';
      }
    }
    // -t0 asks for rendering intent 0, the same intent passed to TransformPixels below.
    std::istringstream Want(
        RunCommand("transicc -n -t0 -i '" + C.In + "' -o '" + C.Out + "' < '" + Input + "' 2>/dev/null"));
    // One row through the transform, in the layouts' byte order (B, G, R; CMYK inverted).
    Bytes Row(Grid.size() * size_t(InChannels)), Out(Grid.size() * size_t(OutChannels));
    for (size_t i = 0; i < Grid.size(); ++i)
      for (int k = 0; k < InChannels; ++k)
        Row[i * size_t(InChannels) + size_t(k)] = CmykIn ? uint8_t(255 - Grid[i][size_t(k)]) : Grid[i][size_t(2 - k)];
    ASSERT_TRUE(Src.TransformPixels(&Dst, C.InLayout, C.OutLayout, 0, 0, Row.data(), Out.data(), int32_t(Grid.size())));
    int Far = 0, Worst = 0;
    for (size_t i = 0; i < Grid.size(); ++i) {
      for (int k = 0; k < OutChannels; ++k) {
        double W = 0;
        ASSERT_TRUE(Want >> W) << "transicc gave fewer colours than asked";
        // transicc's output is mapped back to 0..255 (CMYK from percent), clamped and rounded. For
        // example, 50% gives 127.5, which rounds to 128.
        const int Expected = int(std::lround(std::clamp(CmykOut ? W * 255 / 100 : W, 0.0, 255.0)));
        // The read undoes the same byte order and inversion that was used to write the row.
        const uint8_t B = Out[i * size_t(OutChannels) + size_t(CmykOut ? k : 2 - k)];
        const int Got = CmykOut ? 255 - B : B;
        Worst = std::max(Worst, std::abs(Got - Expected));
        // Only the first three far channels are reported in detail, but Far counts all of them for
        // the check below.
        if (std::abs(Got - Expected) > 1 && ++Far <= 3)
          ADD_FAILURE() << "colour " << int(Grid[i][0]) << " " << int(Grid[i][1]) << " " << int(Grid[i][2]) << " "
                        << int(Grid[i][3]) << " channel " << k << ": " << Got << ", transicc " << W;
      }
    }
    EXPECT_EQ(Far, 0) << "worst " << Worst << " levels";
  }
  std::filesystem::remove(Input);
}

}  // namespace
