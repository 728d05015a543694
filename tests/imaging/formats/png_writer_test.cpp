// The PNG writer: the colour type and depth it chooses, round trips through the reader for every
// kind of image it writes, what libpng, pngcheck and Pillow find in its files, Pillow's files read
// back, the ancillary chunks and the failures.
#include "imaging/formats/png_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/mask.h"
#include "imaging/formats/png_reader.h"
#include "imaging/io/imaging_io.h"
#include "imaging/io/io_params.h"
#include "platform/sysutils.h"
#include "tests/imaging/formats/format_test_support.h"
#include "tests/imaging/formats/oracle_tools.h"
#include "tests/imaging/formats/png_fixture.h"

namespace zv {
namespace {

using formattest::Bytes;
using formattest::BytesOf;
using formattest::LoggedProgress;
using formattest::StreamOf;

// Result of one write: the stream's bytes, the abort byte recorded by the progress callback, and
// every progress value reported, in order.
struct WriteOutcome {
  Bytes File;
  uint8_t Abort = 0;
  std::vector<int> Reports;
};

WriteOutcome WritePng(TIEBitmap& Bitmap, TIOParamsVals& Params, TIEMask* Mask = nullptr) {
  TMemoryStream S;
  LoggedProgress Progress;
  // Calls the writer directly, not through TImagingIO; LoggedProgress collects the abort byte and
  // the reports.
  PngWriteImage(&S, &Bitmap, Params, Mask, Progress.Record);
  return WriteOutcome{BytesOf(S), Progress.Abort, Progress.Reports};
}

// Reads a file with the reader under test; NativePixelFormat as given.
std::unique_ptr<TIEBitmap> ReadBack(const Bytes& File, uint8_t Native, uint8_t* Abort = nullptr) {
  // Returns the decoded bitmap even when reading fails. The abort byte is also expected to be 0
  // here, so a refused file fails every caller whether or not it passes Abort.
  auto B = std::make_unique<TIEBitmap>();
  TIOParamsVals P(nullptr);
  P.NativePixelFormat = Native;
  auto S = StreamOf(File);
  LoggedProgress Progress;
  PngReadImage(S.get(), B.get(), P, false, Progress.Record);
  if (Abort != nullptr) *Abort = Progress.Abort;
  EXPECT_EQ(Progress.Abort, 0);
  return B;
}

std::mt19937& Random() {
  // A fixed seed shared by all helpers makes the images repeat on every run in the same test
  // order. Each draw advances this one generator, so an image's content depends on how many draws
  // came before it.
  static std::mt19937 Generator(20240531);
  return Generator;
}

// An ie24RGB image of Width x Height whose colours come from a set of Colors colours (0: any).
std::unique_ptr<TIEBitmap> ColourImage(int32_t Width, int32_t Height, int Colors, bool Grey = false) {
  auto B = std::make_unique<TIEBitmap>(Width, Height, ie24RGB);
  std::vector<TIERGB24> Set;
  for (int i = 0; i < Colors; ++i) {
    // A colour of the set takes three draws, or one if Grey; the set may repeat colours, so the
    // image has at most Colors distinct ones.
    const uint8_t v = uint8_t(Random()());
    Set.push_back(Grey ? TIERGB24{v, v, v} : TIERGB24{uint8_t(Random()()), uint8_t(Random()()), v});
  }
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x) {
      if (Colors > 0) {
        // Set.size() equals Colors here, which is above 0 in this branch, so the modulo never
        // divides by zero.
        B->SetRGB(x, y, Set[Random()() % Set.size()]);
      } else {
        const uint8_t v = uint8_t(Random()());
        B->SetRGB(x, y, Grey ? TIERGB24{v, v, v} : TIERGB24{uint8_t(Random()()), uint8_t(Random()()), v});
      }
    }
  return B;
}

std::unique_ptr<TIEBitmap> FilledImage(int32_t Width, int32_t Height, TIEPixelFormat Format) {
  auto B = std::make_unique<TIEBitmap>(Width, Height, Format);
  for (int32_t y = 0; y < Height; ++y) {
    uint8_t* Row = B->GetScanline(y);
    // Fills every byte of the scanline with random data, whatever the format packs into it.
    for (int32_t i = 0; i < B->GetRowLen(); ++i) Row[i] = uint8_t(Random()());
  }
  // An ie8p image also gets a fixed 256-entry palette, so any random index names a known colour
  // that round trips can compare.
  if (Format == ie8p)
    for (int i = 0; i < 256; ++i) B->SetPaletteColor(i, TIERGB24{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
  return B;
}

// An 8-bit mask of opaque, half and clear values; Full as given.
std::unique_ptr<TIEMask> MaskFor(int32_t Width, int32_t Height, bool AllOpaque = false) {
  auto M = std::make_unique<TIEMask>();
  M->Allocate(Width, Height, 8);
  // 255 appears twice, so about half the pixels are opaque, a quarter are at 128 and a quarter are
  // clear.
  const uint8_t Values[] = {255, 255, 128, 0};
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x) M->GetScanline(y)[x] = AllOpaque ? 255 : Values[Random()() % 4];
  // SetFull marks the mask as all opaque; the FullFlag cases set it on a mixed mask to show that
  // the flag alone decides.
  M->SetFull(AllOpaque);
  return M;
}

class PngWriterTest : public formattest::FormatsLibraryTest {
protected:
  // A fresh fixture per test means settings made in one test never reach another.
  TIOParamsVals Params{nullptr};
};

// ---- The colour type and depth of the output -------------------------------------------------------------

TEST_F(PngWriterTest, OutputColourTypeAndDepthFollowSamplesBitsSourceAndMask) {
  // NoMask passes no mask, Partial passes a mixed MaskFor mask, and FullFlag passes the same kind
  // of mask marked full.
  enum MaskKind { NoMask, Partial, FullFlag };
  struct Case {
    const char* What;
    int32_t Samples;
    int32_t Bits;
    std::function<std::unique_ptr<TIEBitmap>()> Source;
    MaskKind Mask;
    int ColorType;
    int Depth;
    // What the writer leaves in Params.BitsPerSample. A request for 4 bits comes back as 8. A
    // request for 16 bits stays 16 for a colour palette and for 48-bit RGB, though the file has
    // depth 8. A request for 1 bit with three samples stays 1, though RGB at 8 bits is written.
    int32_t BitsAfter;
  };
  // With one sample, a 1-bit request gives 1-bit grey even with a mask or many colours. Otherwise
  // grey sources stay grey, and colour, CMYK, indexes or a mask give an 8-bit palette. With three
  // samples, only a partial mask adds alpha.
  const Case Cases[] = {
      {"1-bit source", 1, 1, [] { return FilledImage(9, 5, ie1g); }, NoMask, PNG_COLOR_TYPE_GRAY, 1, 1},
      {"two colours to 1 bit", 1, 1, [] { return ColourImage(9, 5, 2); }, Partial, PNG_COLOR_TYPE_GRAY, 1, 1},
      {"many colours to 1 bit", 1, 1, [] { return ColourImage(9, 5, 0); }, NoMask, PNG_COLOR_TYPE_GRAY, 1, 1},
      {"grey RGB, 8 bits", 1, 8, [] { return ColourImage(9, 5, 0, true); }, NoMask, PNG_COLOR_TYPE_GRAY, 8, 8},
      {"grey RGB, 16 bits", 1, 16, [] { return ColourImage(9, 5, 0, true); }, NoMask, PNG_COLOR_TYPE_GRAY, 16, 16},
      {"4 bits asked", 1, 4, [] { return ColourImage(9, 5, 0, true); }, NoMask, PNG_COLOR_TYPE_GRAY, 8, 8},
      {"colour, 8 bits", 1, 8, [] { return ColourImage(9, 5, 0); }, NoMask, PNG_COLOR_TYPE_PALETTE, 8, 8},
      {"colour, 16 bits: an 8-bit palette", 1, 16, [] { return ColourImage(9, 5, 0); }, NoMask, PNG_COLOR_TYPE_PALETTE,
       8, 16},
      {"colour with a mask", 1, 8, [] { return ColourImage(9, 5, 0); }, Partial, PNG_COLOR_TYPE_PALETTE, 8, 8},
      {"grey with a mask", 1, 16, [] { return ColourImage(9, 5, 0, true); }, Partial, PNG_COLOR_TYPE_PALETTE, 8, 16},
      {"mask flagged full", 1, 8, [] { return ColourImage(9, 5, 0); }, FullFlag, PNG_COLOR_TYPE_PALETTE, 8, 8},
      {"grey bytes", 1, 8, [] { return FilledImage(9, 5, ie8g); }, NoMask, PNG_COLOR_TYPE_GRAY, 8, 8},
      {"grey words", 1, 16, [] { return FilledImage(9, 5, ieGray16); }, NoMask, PNG_COLOR_TYPE_GRAY, 16, 16},
      {"palette indexes", 1, 8, [] { return FilledImage(9, 5, ie8p); }, NoMask, PNG_COLOR_TYPE_PALETTE, 8, 8},
      {"CMYK", 1, 8, [] { return FilledImage(9, 5, ieCMYK); }, NoMask, PNG_COLOR_TYPE_PALETTE, 8, 8},
      {"RGB", 3, 8, [] { return ColourImage(9, 5, 0); }, NoMask, PNG_COLOR_TYPE_RGB, 8, 8},
      {"RGB from 48 bits", 3, 16, [] { return FilledImage(9, 5, ieRGB48); }, NoMask, PNG_COLOR_TYPE_RGB, 8, 16},
      {"RGB from 1 bit", 3, 8, [] { return FilledImage(9, 5, ie1g); }, NoMask, PNG_COLOR_TYPE_RGB, 8, 8},
      {"RGB thresholded to 1 bit", 3, 1, [] { return ColourImage(9, 5, 0); }, NoMask, PNG_COLOR_TYPE_RGB, 8, 1},
      {"RGB with a mask", 3, 8, [] { return ColourImage(9, 5, 0); }, Partial, PNG_COLOR_TYPE_RGB_ALPHA, 8, 8},
      {"RGB, mask flagged full", 3, 8, [] { return ColourImage(9, 5, 0); }, FullFlag, PNG_COLOR_TYPE_RGB, 8, 8},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    auto Source = C.Source();
    // FullFlag still allocates a mixed mask and only marks it full, so the writer can ignore its
    // values only because of the flag.
    auto Mask = C.Mask == NoMask ? nullptr : MaskFor(9, 5);
    if (C.Mask == FullFlag) Mask->SetFull(true);
    TIOParamsVals P(nullptr);
    P.SamplesPerPixel = C.Samples;
    P.BitsPerSample = C.Bits;
    WriteOutcome W;
    // Inside ASSERT_NO_THROW, a throw fails this case with a message instead of escaping the loop.
    ASSERT_NO_THROW(W = WritePng(*Source, P, Mask.get()));
    EXPECT_EQ(W.Abort, 0);
    const pngtest::Decoded D = pngtest::DecodeWithLibpng(W.File);
    ASSERT_TRUE(D.Ok);
    EXPECT_EQ(D.ColorType, C.ColorType);
    EXPECT_EQ(D.Depth, C.Depth);
    EXPECT_EQ(P.BitsPerSample, C.BitsAfter);
    EXPECT_EQ(D.Width, 9u);
    EXPECT_EQ(D.Height, 5u);
    // Every palette case expects all 256 entries written, even for an image of a few colours.
    if (C.ColorType == PNG_COLOR_TYPE_PALETTE) {
      EXPECT_EQ(D.Palette.size(), 256u);
    }
  }
}

TEST_F(PngWriterTest, TwoColoursAtOneBitPutTheDarkerOnBlack) {
  // TIERGB24's brace order is blue, green, red, as the background test shows, so Light has red 10
  // and Dark red 30. Light is still the brighter one, and it must come out as sample 1 with Dark
  // as 0.
  const TIERGB24 Light{200, 220, 10}, Dark{10, 20, 30};
  TIEBitmap Source(10, 3, ie24RGB);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 10; ++x) Source.SetRGB(x, y, (x + y) % 3 == 0 ? Light : Dark);
  Params.SamplesPerPixel = 1;
  Params.BitsPerSample = 1;
  const pngtest::Decoded D = pngtest::DecodeWithLibpng(WritePng(Source, Params).File);
  ASSERT_TRUE(D.Ok);
  ASSERT_EQ(D.Depth, 1);
  // D.Samples holds one sample per pixel, row after row, so pixel (x, y) sits at y * 10 + x.
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(D.Samples[size_t(y * 10 + x)], (x + y) % 3 == 0 ? 1 : 0);
}

TEST_F(PngWriterTest, AMaskGivesAPaletteWhoseFirstEntryIsTheTransparentBackground) {
  auto Source = ColourImage(16, 6, 40);
  auto Mask = MaskFor(16, 6);
  Params.SamplesPerPixel = 1;
  Params.BitsPerSample = 8;
  // In brace order {1, 2, 3} is blue 1, green 2 and red 3, which is why entry 0 reads red 3 and
  // blue 1 below.
  Params.PngBackgroundColor = TIERGB24{1, 2, 3};
  const pngtest::Decoded D = pngtest::DecodeWithLibpng(WritePng(*Source, Params, Mask.get()).File);
  ASSERT_TRUE(D.Ok);
  ASSERT_EQ(D.Palette.size(), 256u);
  EXPECT_EQ(D.Palette[0].red, 3);
  EXPECT_EQ(D.Palette[0].green, 2);
  EXPECT_EQ(D.Palette[0].blue, 1);
  // Only entry 0 gets a tRNS value, and it is 0. Partial mask values such as 128 therefore cannot
  // be kept and turn fully clear.
  EXPECT_EQ(D.PaletteAlpha, std::vector<uint8_t>{0});
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const uint16_t Index = D.Samples[size_t(y * 16 + x)];
      // Any mask value below 255 maps to index 0. Opaque pixels must use a later entry holding
      // their exact colour, which 40 colours and 255 free entries allow.
      if (Mask->GetScanline(y)[x] < 255) {
        EXPECT_EQ(Index, 0);
      } else {
        ASSERT_GT(Index, 0);
        const TIERGB24 C = Source->GetRGB(x, y);
        EXPECT_EQ(D.Palette[Index].red, C.r);
        EXPECT_EQ(D.Palette[Index].green, C.g);
        EXPECT_EQ(D.Palette[Index].blue, C.b);
      }
    }
}

// ---- Round trips through the reader ---------------------------------------------------------------------

// Every kind of image the writer makes, written plain and interlaced, read back and compared; the files
// are kept for the checks by pngcheck and Pillow.
struct RoundTrip {
  std::string Name;
  std::function<std::unique_ptr<TIEBitmap>()> Source;
  int32_t Samples;
  int32_t Bits;
  bool Masked;
  // With ReadNative 1 the source's own pixel format is expected back byte for byte. With 0 the
  // result is compared as ie24RGB colour and alpha, except that an ie1g source is compared as
  // bytes either way.
  uint8_t ReadNative;
};

// All sizes are 13 x 7, so 1-bit rows end in a partial byte and interlaced passes are uneven.
std::vector<RoundTrip> RoundTrips() {
  return {
      {"grey1", [] { return FilledImage(13, 7, ie1g); }, 1, 1, false, 0},
      {"grey8", [] { return FilledImage(13, 7, ie8g); }, 1, 8, false, 1},
      {"grey8rgb", [] { return ColourImage(13, 7, 0, true); }, 1, 8, false, 0},
      {"grey16", [] { return FilledImage(13, 7, ieGray16); }, 1, 16, false, 1},
      {"palette", [] { return ColourImage(13, 7, 100); }, 1, 8, false, 0},
      {"palette8p", [] { return FilledImage(13, 7, ie8p); }, 1, 8, false, 1},
      {"palettealpha", [] { return ColourImage(13, 7, 60); }, 1, 8, true, 0},
      {"rgb", [] { return ColourImage(13, 7, 0); }, 3, 8, false, 0},
      {"rgba", [] { return ColourImage(13, 7, 0); }, 3, 8, true, 0},
  };
}

std::string RoundTripPath(const std::string& Name, bool Interlaced) {
  // Interlaced files get "_i", so both variants of a round trip sit side by side on disk for
  // pngcheck and Pillow.
  return oracle::TempPath("png_writer_" + Name + (Interlaced ? "_i" : "") + ".png");
}

// Writes every round-trip file; the sources and masks are handed back by name.
struct WrittenSet {
  std::map<std::string, std::unique_ptr<TIEBitmap>> Sources;
  std::map<std::string, std::unique_ptr<TIEMask>> Masks;
  // Keyed by path, so the plain and interlaced files of a round trip are separate entries.
  std::map<std::string, Bytes> Files;  // by path
};

WrittenSet WriteRoundTrips() {
  WrittenSet Set;
  for (const RoundTrip& T : RoundTrips()) {
    auto Source = T.Source();
    // One mask per round trip is shared by its plain and interlaced writes, so both files must
    // decode to the same expected pixels.
    auto Mask = T.Masked ? MaskFor(Source->GetWidth(), Source->GetHeight()) : nullptr;
    for (bool Interlaced : {false, true}) {
      TIOParamsVals P(nullptr);
      P.SamplesPerPixel = T.Samples;
      P.BitsPerSample = T.Bits;
      P.PngInterlaced = Interlaced;
      const WriteOutcome W = WritePng(*Source, P, Mask.get());
      EXPECT_EQ(W.Abort, 0) << T.Name;
      const std::string Path = RoundTripPath(T.Name, Interlaced);
      oracle::WriteFile(Path, W.File);
      Set.Files[Path] = W.File;
    }
    // Sources and masks are moved in only after both writes, since Source and Mask are used by
    // each of them.
    Set.Sources[T.Name] = std::move(Source);
    Set.Masks[T.Name] = std::move(Mask);
  }
  return Set;
}

// The colour and alpha a viewer must see at (x, y) of a round trip's file.
TRGBA ViewedPixel(const RoundTrip& T, TIEBitmap& Source, TIEMask* Mask, int32_t x, int32_t y) {
  TIERGB24 C = Source.GetPixelAsRGB(x, y);
  uint8_t A = 255;
  if (Mask != nullptr) {
    A = Mask->GetScanline(y)[x];
    // The palette has no partial alpha: what is not opaque shows the background entry, clear.
    if (T.Samples == 1 && A < 255) {
      A = 0;
      C = TIERGB24{0, 0, 0};
    }
  }
  // Built from C's fields in TRGBA's blue, green, red, alpha brace order; callers read it by field
  // name.
  return TRGBA{C.b, C.g, C.r, A};
}

TEST_F(PngWriterTest, EveryKindOfImageReadsBackAsItWasPlainAndInterlaced) {
  WrittenSet Set = WriteRoundTrips();
  for (const RoundTrip& T : RoundTrips()) {
    TIEBitmap& Source = *Set.Sources[T.Name];
    TIEMask* Mask = Set.Masks[T.Name].get();
    for (bool Interlaced : {false, true}) {
      SCOPED_TRACE(T.Name + (Interlaced ? " interlaced" : ""));
      auto B = ReadBack(Set.Files[RoundTripPath(T.Name, Interlaced)], T.ReadNative);
      ASSERT_EQ(B->GetWidth(), Source.GetWidth());
      ASSERT_EQ(B->GetHeight(), Source.GetHeight());
      // Native reads and 1-bit sources are compared as raw scanline bytes, and palettes where
      // there are any.
      if (T.ReadNative || Source.GetPixelFormat() == ie1g) {
        ASSERT_EQ(B->GetPixelFormat(), Source.GetPixelFormat());
        // Whole bytes, and of a last partial byte the bits of pixels.
        const int32_t Bits = Source.GetWidth() * Source.GetBitCount();
        for (int32_t y = 0; y < Source.GetHeight(); ++y) {
          EXPECT_EQ(std::memcmp(B->GetScanline(y), Source.GetScanline(y), size_t(Bits / 8)), 0) << "row " << y;
          if (Bits % 8 != 0) {
            // Keeps the top Bits % 8 bits. For 5, 0xFF00 >> 5 is 0x7F8, whose low byte 0xF8 covers
            // the five leftmost pixels, so filler bits after the last pixel are ignored.
            const uint8_t Used = uint8_t(0xFF00 >> (Bits % 8));
            EXPECT_EQ(B->GetScanline(y)[Bits / 8] & Used, Source.GetScanline(y)[Bits / 8] & Used) << "row " << y;
          }
        }
        if (Source.GetPixelFormat() == ie8p) {
          for (int i = 0; i < 256; ++i) EXPECT_EQ(B->GetPaletteColor(i), Source.GetPaletteColor(i));
        }
        continue;
      }
      ASSERT_EQ(B->GetPixelFormat(), ie24RGB);
      EXPECT_EQ(B->HasAlphaChannel(), Mask != nullptr);
      for (int32_t y = 0; y < Source.GetHeight(); ++y)
        for (int32_t x = 0; x < Source.GetWidth(); ++x) {
          const TRGBA Want = ViewedPixel(T, Source, Mask, x, y);
          const TIERGB24 Got = B->GetRGB(x, y);
          // A clear pixel may read back in any colour, so only its alpha is compared.
          if (Want.a != 0) {
            EXPECT_EQ(Got, (TIERGB24{Want.b, Want.g, Want.r})) << x << "," << y;
          }
          if (Mask != nullptr) {
            EXPECT_EQ(B->GetAlphaChannel()->GetByte(x, y), Want.a) << x << "," << y;
          }
        }
    }
  }
}

TEST_F(PngWriterTest, PngcheckAcceptsEveryFileWritten) {
  const std::string Pngcheck = oracle::FindProgram("pngcheck");
  if (Pngcheck.empty()) GTEST_SKIP() << "pngcheck is not installed";
  WrittenSet Set = WriteRoundTrips();
  // With -q pngcheck names only failing files, so both a zero status and an empty output are
  // required.
  std::string Command = oracle::Quoted(Pngcheck) + " -q";
  for (const auto& [Path, File] : Set.Files) {
    Command += ' ';
    Command += oracle::Quoted(Path);
  }
  // Quiet: it names only the files it finds fault with.
  const oracle::RunResult R = oracle::Run(Command);
  EXPECT_EQ(R.Status, 0) << R.Output;
  EXPECT_EQ(R.Output, "");
}

// Pillow opens each file and hands back its pixels as red, green, blue, alpha bytes, or, for 16-bit
// grey, as little-endian words.
const char* const PillowDump = R"(
import struct, sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path)
    im.load()
    if im.mode in ("I", "I;16", "I;16B"):
        data = b"".join(struct.pack("<H", v) for v in im.getdata())
    else:
        data = im.convert("RGBA").tobytes()
    open(path + ".dump", "wb").write(data)
)";

TEST_F(PngWriterTest, PillowReadsEveryFileWrittenAsTheSourceLooks) {
  const std::string Python = oracle::PythonWithPillow();
  if (Python.empty()) GTEST_SKIP() << "Pillow is not installed";
  WrittenSet Set = WriteRoundTrips();
  const std::string Script = oracle::TempPath("png_writer_pillow_dump.py");
  oracle::WriteFile(Script, Bytes(PillowDump, PillowDump + std::strlen(PillowDump)));
  // One Python run dumps every file, each dump written beside its PNG with ".dump" added.
  std::string Command = oracle::Quoted(Python) + " " + oracle::Quoted(Script);
  for (const auto& [Path, File] : Set.Files) {
    Command += ' ';
    Command += oracle::Quoted(Path);
  }
  const oracle::RunResult R = oracle::Run(Command);
  ASSERT_EQ(R.Status, 0) << R.Output;
  for (const RoundTrip& T : RoundTrips()) {
    TIEBitmap& Source = *Set.Sources[T.Name];
    TIEMask* Mask = Set.Masks[T.Name].get();
    for (bool Interlaced : {false, true}) {
      SCOPED_TRACE(T.Name + (Interlaced ? " interlaced" : ""));
      const Bytes Dump = oracle::ReadFile(RoundTripPath(T.Name, Interlaced) + ".dump");
      const int32_t W = Source.GetWidth(), H = Source.GetHeight();
      // Pillow dumps 16-bit grey as little-endian words rather than RGBA, so these files are
      // compared word by word.
      if (Source.GetPixelFormat() == ieGray16) {
        ASSERT_EQ(Dump.size(), size_t(W * H * 2));
        for (int32_t y = 0; y < H; ++y)
          for (int32_t x = 0; x < W; ++x)
            EXPECT_EQ(Dump[size_t(2 * (y * W + x))] | (Dump[size_t(2 * (y * W + x)) + 1] << 8), Source.GetWord(x, y));
        continue;
      }
      ASSERT_EQ(Dump.size(), size_t(W * H * 4));
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
          const TRGBA Want = ViewedPixel(T, Source, Mask, x, y);
          const uint8_t* Got = Dump.data() + 4 * (y * W + x);
          if (Want.a != 0) {
            EXPECT_EQ(Got[0], Want.r) << x << "," << y;
            EXPECT_EQ(Got[1], Want.g) << x << "," << y;
            EXPECT_EQ(Got[2], Want.b) << x << "," << y;
          }
          // Alpha is compared on every pixel, including clear ones, where palette files must give
          // exactly 0.
          EXPECT_EQ(Got[3], Want.a) << x << "," << y;
        }
    }
  }
}

// Pillow writes one file per mode it saves as PNG, with its own view of the pixels beside it.
const char* const PillowWrite = R"(
import struct, sys
from PIL import Image
folder = sys.argv[1]
w, h = 11, 6
def pixel(x, y, c):
    return (x * 23 + y * 41 + c * 67 + 5) % 256
def save(name, im, **kw):
    im.save(folder + "/" + name + ".png", **kw)
    if im.mode in ("I", "I;16"):
        data = b"".join(struct.pack("<H", v & 0xFFFF) for v in im.getdata())
    else:
        data = im.convert("RGBA").tobytes()
    open(folder + "/" + name + ".want", "wb").write(data)
rgba = Image.new("RGBA", (w, h))
rgba.putdata([(pixel(x, y, 0), pixel(x, y, 1), pixel(x, y, 2), pixel(x, y, 3)) for y in range(h) for x in range(w)])
save("pil_rgba", rgba)
save("pil_rgb", rgba.convert("RGB"))
save("pil_l", rgba.convert("L"))
save("pil_la", rgba.convert("LA"))
save("pil_1", rgba.convert("L").point(lambda v: 255 if v > 128 else 0).convert("1"))
p = rgba.convert("RGB").convert("P", palette=Image.ADAPTIVE, colors=16)
save("pil_p", p)
save("pil_p4", p, bits=4)
p.info["transparency"] = bytes([0, 128] + [255] * 14)
save("pil_p_trns", p, transparency=bytes([0, 128] + [255] * 14))
i16 = Image.new("I", (w, h))
i16.putdata([(x * 5000 + y * 777) % 65536 for y in range(h) for x in range(w)])
save("pil_i16", i16)
)";

// Pillow writes RGBA, RGB, grey, grey with alpha, 1 bit, a 16-colour palette at 8 and 4 bits, a
// palette with tRNS, and 16-bit grey. Each is read with the reader under test and must match
// Pillow's own view pixel for pixel.
TEST_F(PngWriterTest, FilesPillowWritesReadBackPixelExact) {
  const std::string Python = oracle::PythonWithPillow();
  if (Python.empty()) GTEST_SKIP() << "Pillow is not installed";
  const std::string Folder = oracle::TempPath("png_pillow");
  oracle::MakeDirectory(Folder);
  const std::string Script = Folder + "/write.py";
  oracle::WriteFile(Script, Bytes(PillowWrite, PillowWrite + std::strlen(PillowWrite)));
  const oracle::RunResult R = oracle::Run(oracle::Quoted(Python) + " " + oracle::Quoted(Script) + " " + oracle::Quoted(Folder));
  ASSERT_EQ(R.Status, 0) << R.Output;
  for (const char* Name : {"pil_rgba", "pil_rgb", "pil_l", "pil_la", "pil_1", "pil_p", "pil_p4", "pil_p_trns", "pil_i16"}) {
    SCOPED_TRACE(Name);
    const Bytes File = oracle::ReadFile(Folder + "/" + Name + ".png");
    const Bytes Want = oracle::ReadFile(Folder + "/" + Name + ".want");
    ASSERT_FALSE(File.empty());
    const bool Words = std::string(Name) == "pil_i16";
    // Only the 16-bit file is read native, so it stays ieGray16 and can be compared by word.
    auto B = ReadBack(File, Words ? 1 : 0);
    ASSERT_EQ(B->GetWidth(), 11);
    ASSERT_EQ(B->GetHeight(), 6);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 11; ++x) {
        if (Words) {
          ASSERT_EQ(B->GetPixelFormat(), ieGray16);
          const size_t At = size_t(2 * (y * 11 + x));
          EXPECT_EQ(B->GetWord(x, y), Want[At] | (Want[At + 1] << 8)) << x << "," << y;
          continue;
        }
        const uint8_t* W = Want.data() + 4 * (y * 11 + x);
        const TIERGB24 C = B->GetPixelAsRGB(x, y);
        // Pillow's bytes are red, green, blue, alpha, so the expected TIERGB24 takes them in
        // reverse for its blue-first brace order.
        EXPECT_EQ(C, (TIERGB24{W[2], W[1], W[0]})) << x << "," << y;
        // A file read without alpha counts as opaque, matching Pillow's 255 for files without
        // transparency.
        const uint8_t Alpha = B->HasAlphaChannel() ? B->GetAlphaChannel()->GetByte(x, y) : 255;
        EXPECT_EQ(Alpha, W[3]) << x << "," << y;
      }
  }
}

// ---- Options and ancillary chunks ----------------------------------------------------------------------

// The filter type byte of every row, from the inflated image data.
std::vector<uint8_t> RowFilters(const Bytes& File, size_t RowBytes, size_t Rows) {
  Bytes Packed;
  // Walks the chunks after the 8-byte signature. Each chunk is a 4-byte big-endian length, a
  // 4-byte type, the data and a 4-byte CRC, hence Length + 12. IDAT payloads are joined in file
  // order.
  for (size_t At = 8; At + 12 <= File.size();) {
    const size_t Length = (size_t(File[At]) << 24) | (size_t(File[At + 1]) << 16) | (size_t(File[At + 2]) << 8) | File[At + 3];
    if (std::memcmp(File.data() + At + 4, "IDAT", 4) == 0)
      Packed.insert(Packed.end(), File.begin() + long(At + 8), File.begin() + long(At + 8 + Length));
    At += Length + 12;
  }
  // Uninterlaced data inflates to one filter byte plus RowBytes per row: (96 + 1) * 8 = 776 bytes
  // for the test below. A larger stream makes uncompress fail the Z_OK check.
  Bytes Raw((RowBytes + 1) * Rows);
  uLongf Size = uLongf(Raw.size());
  EXPECT_EQ(uncompress(Raw.data(), &Size, Packed.data(), uLong(Packed.size())), Z_OK);
  std::vector<uint8_t> Filters;
  for (size_t r = 0; r < Rows; ++r) Filters.push_back(Raw[r * (RowBytes + 1)]);
  return Filters;
}

TEST_F(PngWriterTest, FilterChoiceAllowsExactlyOneRowFilterOrLeavesItToLibpng) {
  auto Source = std::make_unique<TIEBitmap>(32, 8, ie24RGB);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 32; ++x) Source->SetRGB(x, y, TIERGB24{uint8_t(x * 8), uint8_t(y * 30), uint8_t(x * y)});
  Params.SamplesPerPixel = 3;
  // PngFilter 0 must give filter type 0 in every row, 1 must give type 1, and 2 must give type 4.
  // The 96 bytes per row passed below are 32 pixels times 3 samples.
  const std::pair<uint8_t, uint8_t> Cases[] = {{0, 0}, {1, 1}, {2, 4}};
  for (auto [Filter, Type] : Cases) {
    SCOPED_TRACE(int(Filter));
    Params.PngFilter = Filter;
    EXPECT_EQ(RowFilters(WritePng(*Source, Params).File, 96, 8), std::vector<uint8_t>(8, Type));
  }
  // Any other value: libpng picks per row, here something other than "none" for the smooth rows.
  Params.PngFilter = 3;
  const std::vector<uint8_t> Chosen = RowFilters(WritePng(*Source, Params).File, 96, 8);
  EXPECT_NE(Chosen, std::vector<uint8_t>(8, 0));
}

TEST_F(PngWriterTest, ResolutionBackgroundAndTextChunks) {
  auto Source = ColourImage(4, 3, 0);
  Params.SamplesPerPixel = 3;
  Params.SetDpiX(300);
  Params.SetDpiY(72);
  Params.PngBackgroundColor = TIERGB24{30, 20, 10};
  // Four keys against three values: "Unpaired" has no value and the empty key's pair is dropped,
  // leaving two text chunks.
  for (const char* Key : {"Title", "Author", "", "Unpaired"}) Params.PngTextKeys.Add(Key);
  // The second value is UTF-8 here and must reach the file as a single Latin-1 byte, as checked
  // below.
  for (const char* Value : {"A title", "Fran\xC3\xA7ois", "no key"}) Params.PngTextValues.Add(Value);
  WriteOutcome W;
  ASSERT_NO_THROW(W = WritePng(*Source, Params));
  const pngtest::Decoded D = pngtest::DecodeWithLibpng(W.File);
  ASSERT_TRUE(D.Ok);
  ASSERT_TRUE(D.Phys.has_value());
  // pHYs in pixels per metre, unit 1: 300 / 0.0254 = 11811.02, and 72 / 0.0254 = 2834.6, rounded
  // to 2835.
  EXPECT_EQ(*D.Phys, (std::array<uint32_t, 3>{11811, 2835, 1}));
  ASSERT_TRUE(D.Background.has_value());
  EXPECT_EQ(D.Background->red, 10);
  EXPECT_EQ(D.Background->green, 20);
  EXPECT_EQ(D.Background->blue, 30);
  // Three pairs, of which the one without a key is left out; Latin-1 in the file.
  ASSERT_EQ(D.Texts.size(), 2u);
  EXPECT_EQ(D.Texts[0].Key, "Title");
  EXPECT_EQ(D.Texts[0].Value, "A title");
  EXPECT_EQ(D.Texts[0].Compression, PNG_TEXT_COMPRESSION_NONE);
  EXPECT_EQ(D.Texts[1].Key, "Author");
  EXPECT_EQ(D.Texts[1].Value, "Fran\xE7ois");

  // A palette image names its background by index, a grey one by its level.
  auto Paletted = ColourImage(4, 3, 5);
  Params.SamplesPerPixel = 1;
  Params.BitsPerSample = 8;
  // The background is taken from one of the image's five colours, so the writer must find that
  // colour's palette index.
  Params.PngBackgroundColor = Paletted->GetRGB(1, 1);
  const pngtest::Decoded P = pngtest::DecodeWithLibpng(WritePng(*Paletted, Params).File);
  ASSERT_TRUE(P.Background.has_value());
  // A palette bKGD holds an index, and the entry it names must carry the requested colour.
  const png_color& Entry = P.Palette[P.Background->index];
  EXPECT_EQ(TIERGB24({Entry.blue, Entry.green, Entry.red}), Paletted->GetRGB(1, 1));
  auto Grey = FilledImage(4, 3, ie8g);
  // With the same 8-bit grey settings, the request is written as the grey level 100.
  Params.PngBackgroundColor = TIERGB24{100, 100, 100};
  const pngtest::Decoded G = pngtest::DecodeWithLibpng(WritePng(*Grey, Params).File);
  ASSERT_TRUE(G.Background.has_value());
  EXPECT_EQ(G.Background->gray, 100);
}

TEST_F(PngWriterTest, ProgressReportsEveryRowOfEveryPass) {
  auto Source = ColourImage(5, 20, 0);
  Params.SamplesPerPixel = 3;
  for (bool Interlaced : {false, true}) {
    SCOPED_TRACE(Interlaced ? "interlaced" : "plain");
    Params.PngInterlaced = Interlaced;
    const WriteOutcome W = WritePng(*Source, Params);
    // The counts are one report per row, and when interlaced one per row in each of seven passes:
    // 7 * 20 = 140.
    ASSERT_EQ(W.Reports.size(), Interlaced ? 140u : 20u);
    // The first values fit a percentage rounded down: 100 * 1 / 20 = 5, and 100 * 1 / 140 = 0.
    EXPECT_EQ(W.Reports.front(), Interlaced ? 0 : 5);
    EXPECT_EQ(W.Reports.back(), 100);
  }
}

// ---- Failures -------------------------------------------------------------------------------------------

// A stream that takes nothing.
class TRefusingStream : public TMemoryStream {
public:
  // Every write reports zero bytes taken.
  int64_t Write(const void*, int64_t) override { return 0; }
};

TEST_F(PngWriterTest, AStreamThatRefusesWritesSetsTheAbortByteWithoutAnException) {
  auto Source = ColourImage(8, 8, 0);
  Params.SamplesPerPixel = 3;
  TRefusingStream S;
  LoggedProgress Progress;
  // The refused write shows up as an abort byte of 1, not an exception, and it stops the rows
  // after the first report.
  EXPECT_NO_THROW(PngWriteImage(&S, Source.get(), Params, nullptr, Progress.Record));
  EXPECT_EQ(Progress.Abort, 1);
  // The rows stop after the first.
  EXPECT_EQ(Progress.Reports.size(), 1u);
}

TEST_F(PngWriterTest, ALibpngErrorRaisesErrorOnCreatingPng) {
  // An ie24RGB bitmap of no width: libpng refuses the header.
  TIEBitmap Empty;
  // Allocate rejects a width of 0 but leaves the format ie24RGB, so no conversion is needed and
  // the writer reaches libpng, which rejects the header.
  EXPECT_FALSE(Empty.Allocate(0, 5, ie24RGB));
  ASSERT_EQ(Empty.GetPixelFormat(), ie24RGB);
  Params.SamplesPerPixel = 3;
  TMemoryStream S;
  LoggedProgress Progress;
  try {
    PngWriteImage(&S, &Empty, Params, nullptr, Progress.Record);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidGraphic& E) {
    // The libpng error must surface as EInvalidGraphic with this text; an exception of another
    // type escapes the catch and fails the test.
    EXPECT_STREQ(E.what(), "Error on creating PNG");
  }
}

TEST_F(PngWriterTest, ASourceWithoutPixelsThatCannotBeConvertedWritesNothing) {
  // A default bitmap has no pixels, and writing it as RGB needs a conversion that fails. Abort
  // becomes 1 and the stream stays empty.
  TIEBitmap Nothing;
  Params.SamplesPerPixel = 3;
  TMemoryStream S;
  LoggedProgress Progress;
  EXPECT_NO_THROW(PngWriteImage(&S, &Nothing, Params, nullptr, Progress.Record));
  EXPECT_EQ(Progress.Abort, 1);
  EXPECT_EQ(S.Size(), 0);
}

// A 16-bit grey image saved and loaded through the I/O component keeps every bit of its samples (the low
// bytes too), and Pillow and ImageMagick read the same words from the file.
TEST_F(PngWriterTest, SixteenBitGreyKeepsWholeSamplesThroughTheComponent) {
  const std::string Python = oracle::PythonWithPillow();
  if (Python.empty()) GTEST_SKIP() << "Pillow is not installed";
  const std::string Convert = "/usr/bin/convert";  // ImageMagick itself, whatever stands first on the path
  if (access(Convert.c_str(), X_OK) != 0) GTEST_SKIP() << "ImageMagick is not installed";
  const int32_t W = 29, H = 5;
  // Values spread over 0 to 65535 with changing low bytes, so a file that kept only high bytes
  // would not match.
  const auto Word = [](int32_t x, int32_t y) { return uint16_t((x * 2311 + y * 40009 + 7) % 65536); };
  for (const bool Interlaced : {false, true}) {
    SCOPED_TRACE(Interlaced ? "interlaced" : "plain");
    TImagingIO IO(nullptr);
    IO.WorkBitmap()->Allocate(W, H, ieGray16);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) IO.WorkBitmap()->SetWord(x, y, Word(x, y));
    TIOParamsVals& P = *IO.IOParams();
    P.SamplesPerPixel = 1;
    P.BitsPerSample = 16;
    P.PngInterlaced = Interlaced;
    const std::string Path = oracle::TempPath("png_grey16_component.png");
    IO.SavePngFile(Path);
    ASSERT_EQ(IO.AbortFlag, 0);
    TImagingIO Back(nullptr);
    // NativePixelFormat 1 keeps the loaded picture at ieGray16 instead of converting it.
    Back.IOParams()->NativePixelFormat = 1;
    Back.LoadFromFile(Path);
    ASSERT_EQ(Back.AbortFlag, 0);
    TIEBitmap* B = Back.WorkBitmap();
    ASSERT_EQ(B->GetPixelFormat(), ieGray16);
    std::vector<uint16_t> Want, Ours;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        Want.push_back(Word(x, y));
        Ours.push_back(B->GetWord(x, y));
      }
    EXPECT_EQ(Ours, Want);
    const std::string Words = oracle::TempPath("png_grey16_component.words");
    // Pillow packs each word big-endian (">H"), like ImageMagick's -endian MSB below, so both
    // outputs are read back the same way.
    const auto Pil = oracle::Run(Python + " -c \"from PIL import Image; import struct; open('" + Words +
                                 "', 'wb').write(b''.join(struct.pack('>H', v) for v in Image.open('" + Path +
                                 "').getdata()))\"");
    ASSERT_EQ(Pil.Status, 0) << Pil.Output;
    const auto Magick = oracle::Run(Convert + " " + Path + " -depth 16 -endian MSB gray:" + Words + ".magick");
    ASSERT_EQ(Magick.Status, 0) << Magick.Output;
    for (const std::string& File : {Words, Words + ".magick"}) {
      SCOPED_TRACE(File);
      const Bytes Theirs = oracle::ReadFile(File);
      ASSERT_EQ(Theirs.size(), Want.size() * 2);
      std::vector<uint16_t> Got;
      // The high byte comes first in both files.
      for (size_t i = 0; i < Theirs.size(); i += 2) Got.push_back(uint16_t((Theirs[i] << 8) | Theirs[i + 1]));
      EXPECT_EQ(Got, Want);
    }
  }
}

}  // namespace
}  // namespace zv
