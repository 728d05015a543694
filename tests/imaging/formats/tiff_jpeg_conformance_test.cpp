// The TIFF and JPEG codecs against other programs, one table a direction. Reading: pages written at test
// time by tiffcp, ImageMagick, Pillow, cjpeg and exiftool in the variants those formats allow, loaded
// through the I/O component and compared pixel for pixel with what Pillow, tiff2rgba or djpeg decode of
// the same file. Writing: every kind of page our writers make, decoded by Pillow and by libtiff
// (tiff2rgba) or djpeg and compared with the bitmap written. Rows that differ on purpose name why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/io/imaging_io.h"
#include "imaging/io/io_globals.h"
#include "imaging/io/io_params.h"
#include "platform/streams.h"
#include "tests/imaging/formats/format_test_support.h"
#include "tests/imaging/formats/oracle_tools.h"

namespace zv {
namespace {

using formattest::Bytes;
using formattest::BytesOf;
using formattest::StreamOf;

class ConformanceTest : public formattest::FormatsLibraryTest {};

// Pixels as R, G, B, A bytes (or C, M, Y, K ink for CMYK comparisons).
struct Picture {
  int32_t W = 0, H = 0;
  Bytes Px;
  std::string Error;
};

// How our side of a row is looked at.
enum class TOurs {
  Rgba,     // the bitmap as RGB, with its alpha channel (255 without one)
  Ink,      // read with native pixel formats: a CMYK bitmap, as ink amounts
  Upright,  // a JPEG read with JpegApplyOrientation
  Plain,    // as Rgba, with CMYK turned into RGB by the plain formula libtiff uses, not the colour profile
};

Picture FromBitmap(TIEBitmap& B, TOurs Ours) {
  Picture P;
  P.W = B.GetWidth();
  P.H = B.GetHeight();
  if (Ours == TOurs::Ink) {
    if (B.GetPixelFormat() != ieCMYK) {
      P.Error = "not a CMYK bitmap";
      return P;
    }
    for (int32_t y = 0; y < P.H; ++y)
      for (int32_t i = 0; i < 4 * P.W; ++i) P.Px.push_back(uint8_t(255 - B.GetScanline(y)[i]));
    return P;
  }
  for (int32_t y = 0; y < P.H; ++y)
    for (int32_t x = 0; x < P.W; ++x) {
      const TIERGB24 C = B.GetPixelAsRGB(x, y);
      const uint8_t A = B.HasAlphaChannel() ? B.GetAlphaChannel()->GetScanline(y)[x] : 255;
      P.Px.insert(P.Px.end(), {C.r, C.g, C.b, A});
    }
  return P;
}

Picture ReadReference(const std::string& Path) {
  Picture P;
  const Bytes F = oracle::ReadFile(Path);
  const std::string Head(F.begin(), F.begin() + long(std::min<size_t>(F.size(), 64)));
  const size_t Eol = Head.find('\n');
  if (F.empty() || Eol == std::string::npos || std::sscanf(Head.c_str(), "%d %d", &P.W, &P.H) != 2) {
    P.Error = F.empty() ? "no reference decoded" : std::string(F.begin(), F.end());
    return P;
  }
  P.Px.assign(F.begin() + long(Eol + 1), F.end());
  return P;
}

struct TDiff {
  int32_t Max = 0;
  double Psnr = 1e9;
};

TDiff Compare(const Picture& A, const Picture& B) {
  TDiff D;
  double Squares = 0;
  size_t Count = 0;
  for (size_t i = 0; i < A.Px.size() && i < B.Px.size(); ++i) {
    const int32_t E = std::abs(int32_t(A.Px[i]) - int32_t(B.Px[i]));
    D.Max = std::max(D.Max, E);
    Squares += double(E) * E;
    ++Count;
  }
  if (Count > 0 && Squares > 0) D.Psnr = 10 * std::log10(255.0 * 255.0 / (Squares / double(Count)));
  return D;
}

// The judges. Each writes <file>.<judge>.ref: "W H", a line end, then the pixels.
const char* const JudgeScript = R"(import sys, subprocess
from PIL import Image, ImageOps
def out(path, judge, im, mode):
    with open(path + '.' + judge + '.ref', 'wb') as f:
        f.write(b'%d %d\n' % im.size)
        f.write(im.convert(mode).tobytes() if mode else im.tobytes())
for line in open(sys.argv[1]):
    judge, path = line.split()
    try:
        if judge == 'pillow':
            out(path, judge, Image.open(path), 'RGBA')
        elif judge == 'ink':
            im = Image.open(path)
            if im.mode != 'CMYK': raise Exception('Pillow reads mode ' + im.mode)
            out(path, judge, im, None)
        elif judge == 'upright':
            out(path, judge, ImageOps.exif_transpose(Image.open(path)), 'RGBA')
        elif judge == 'tiff2rgba':
            subprocess.run(['tiff2rgba', '-n', '-c', 'none', path, path + '.t2r.tif'], check=True, capture_output=True)
            out(path, judge, Image.open(path + '.t2r.tif'), 'RGBA')
        elif judge == 'djpeg':
            subprocess.run('djpeg -pnm -outfile "%s.pnm" "%s"' % (path, path), shell=True, check=True, capture_output=True)
            out(path, judge, Image.open(path + '.pnm'), 'RGBA')
    except Exception as e:
        open(path + '.' + judge + '.ref', 'wb').write(b'error: ' + str(e).encode())
)";

// Runs the judges named on each line of Jobs ("judge path").
void RunJudges(const std::string& Dir, const std::string& Jobs) {
  oracle::WriteFile(Dir + "/judges.py", Bytes(JudgeScript, JudgeScript + std::strlen(JudgeScript)));
  oracle::WriteFile(Dir + "/jobs.txt", Bytes(Jobs.begin(), Jobs.end()));
  const oracle::RunResult R = oracle::Run(oracle::Quoted(oracle::PythonWithPillow()) + " " +
                                          oracle::Quoted(Dir + "/judges.py") + " " + oracle::Quoted(Dir + "/jobs.txt"));
  ASSERT_EQ(R.Status, 0) << R.Output;
}

std::string MissingTool() {
  for (const char* Tool : {"tiffcp", "tiff2rgba", "tiffinfo", "convert", "cjpeg", "djpeg", "exiftool"})
    if (oracle::FindProgram(Tool).empty()) return Tool;
  if (oracle::PythonWithPillow().empty()) return "Pillow";
  return "";
}

std::string Folder(const std::string& Name) {
  oracle::MakeDirectory(ZV_TEST_TMP);
  const std::string Dir = oracle::TempPath(Name);
  oracle::Run("rm -rf " + oracle::Quoted(Dir));
  oracle::MakeDirectory(Dir);
  return Dir;
}

// A row's outcome: Judge's reference against our pixels. Exact rows allow MaxDiff per sample; lossy rows
// ask a PSNR of MinPsnr (dB) instead.
struct TVerdict {
  int32_t MaxDiff = 0;
  double MinPsnr = 0;
};

void ExpectMatch(const std::string& Row, const std::string& Judge, const Picture& Ours, const Picture& Ref,
                 TVerdict Verdict) {
  SCOPED_TRACE(Row + " judged by " + Judge);
  ASSERT_EQ(Ref.Error, "");
  ASSERT_EQ(Ours.Error, "");
  ASSERT_EQ(Ours.W, Ref.W);
  ASSERT_EQ(Ours.H, Ref.H);
  ASSERT_EQ(Ours.Px.size(), Ref.Px.size());
  const TDiff D = Compare(Ours, Ref);
  if (Verdict.MinPsnr > 0)
    EXPECT_GE(D.Psnr, Verdict.MinPsnr) << "largest difference " << D.Max;
  else
    EXPECT_LE(D.Max, Verdict.MaxDiff) << "PSNR " << D.Psnr;
}

// ---- Reading ------------------------------------------------------------------------------------------------

// The pictures the fixtures start from, 37 x 23 (odd, so that tiles, strips and subsampling have
// edges), written by Pillow: smooth ramps with a sharp band, in every mode the tools take in.
const char* const BaseScript = R"(from PIL import Image
W, H = 37, 23
im = Image.new('RGBA', (W, H))
im.putdata([(x * 255 // (W - 1), y * 255 // (H - 1), 40 if 10 <= x < 14 else (x + y) * 4, 60 + (x * 5 + y * 3) % 196)
            for y in range(H) for x in range(W)])
im.save('base.png')
im.convert('RGB').save('rgb.tif')
im.convert('RGB').save('rgb.ppm')
im.save('rgba.tif')
im.convert('L').save('grey.tif')
im.convert('L').save('grey.pgm')
im.convert('RGB').quantize(16).save('pal.tif')
im.convert('L').point(lambda v: 255 if v > 100 else 0).convert('1').save('bw.tif')
im.convert('CMYK').save('cmyk.tif')
im.convert('RGB').save('lzw.tif', compression='tiff_lzw')
im.save('rgba-deflate.tif', compression='tiff_adobe_deflate')
im.convert('L').save('grey-packbits.tif', compression='packbits')
im.convert('RGB').save('jpeg.tif', compression='jpeg')
im.convert('L').point(lambda v: 255 if v > 100 else 0).convert('1').save('g4.tif', compression='group4')
)";

struct TReadRow {
  std::string Name;
  std::string Make;  // shell command run in the fixture folder; makes Name + ".tif" or ".jpg"
  bool Jpeg;
  TOurs Ours;
  std::vector<std::string> Judges;
  TVerdict Verdict;
  const char* Decision;  // why the row is not exact, when it is not
};

std::vector<TReadRow> TiffReadRows() {
  std::vector<TReadRow> Rows;
  const std::vector<std::string> Both = {"pillow", "tiff2rgba"};
  auto Tiffcp = [&](const std::string& Name, const std::string& From, const std::string& Options,
                    std::vector<std::string> Judges, TOurs Ours = TOurs::Rgba, TVerdict V = {}, const char* Why = "") {
    Rows.push_back({Name, "tiffcp " + Options + " " + From + " " + Name + ".tif", false, Ours, Judges, V, Why});
  };
  // tiffcp: every compression, predictor, fill order, planar and tile option on RGB, RGBA, grey,
  // palette, bilevel and CMYK pages.
  for (const char* C : {"none", "lzw", "lzw:2", "zip", "zip:2", "packbits"}) {
    const std::string S = C, N = S == "lzw:2" ? "lzw2" : S == "zip:2" ? "zip2" : S;
    Tiffcp("rgb-" + N, "rgb.tif", "-c " + S, Both);
    Tiffcp("rgb-" + N + "-planar", "rgb.tif", "-p separate -c " + S, Both);
    Tiffcp("rgb-" + N + "-tiles", "rgb.tif", "-t -w 16 -l 16 -c " + S, Both);
    Tiffcp("rgb-" + N + "-rows1", "rgb.tif", "-r 1 -c " + S, Both);
    Tiffcp("rgb-" + N + "-lsb2msb", "rgb.tif", "-f lsb2msb -c " + S, Both);
    Tiffcp("rgba-" + N, "rgba.tif", "-c " + S, {"pillow"});
    Tiffcp("rgba-" + N + "-planar", "rgba.tif", "-p separate -c " + S, {"pillow"});
    Tiffcp("rgba-" + N + "-tiles", "rgba.tif", "-t -w 16 -l 16 -c " + S, {"pillow"});
    Tiffcp("grey-" + N, "grey.tif", "-c " + S, Both);
    Tiffcp("grey-" + N + "-planar", "grey.tif", "-p separate -c " + S, Both);
    Tiffcp("grey-" + N + "-tiles", "grey.tif", "-t -w 16 -l 16 -c " + S, Both);
    Tiffcp("palette-" + N, "pal.tif", "-c " + S, Both);
    Tiffcp("palette-" + N + "-planar", "pal.tif", "-p separate -c " + S, Both);
    if (S.find(':') == std::string::npos) Tiffcp("bilevel-" + N, "bw.tif", "-c " + S, Both);
    Tiffcp("cmyk-" + N, "cmyk.tif", "-c " + S, {"ink"}, TOurs::Ink);
    Tiffcp("cmyk-" + N + "-planar", "cmyk.tif", "-p separate -c " + S, {"ink"}, TOurs::Ink);
  }
  for (const char* C : {"g3", "g3:2d", "g4"}) {
    const std::string S = C;
    Tiffcp("bilevel-" + std::string(S == "g3:2d" ? "g3-2d" : S), "bw.tif", "-c " + S, Both);
    Tiffcp("bilevel-" + std::string(S == "g3:2d" ? "g3-2d" : S) + "-lsb2msb", "bw.tif", "-f lsb2msb -c " + S, Both);
  }
  // JPEG strips and tiles: the same library decodes on both sides, but the colour conversion of YCbCr
  // may round differently (libtiff's own RGBA path converts YCbCr itself).
  const TVerdict Jpeg{3, 0};
  const char* const JpegWhy = "JPEG decoders may round the YCbCr conversion differently";
  Tiffcp("rgb-jpeg", "rgb.tif", "-c jpeg", {"pillow"}, TOurs::Rgba, Jpeg, JpegWhy);
  Tiffcp("rgb-jpeg-tiles", "rgb.tif", "-t -w 16 -l 16 -c jpeg", {"pillow"}, TOurs::Rgba, Jpeg, JpegWhy);
  Tiffcp("rgb-jpeg-rgb", "rgb.tif", "-c jpeg:r", {"pillow"}, TOurs::Rgba, Jpeg, JpegWhy);
  Tiffcp("grey-jpeg", "grey.tif", "-c jpeg", Both, TOurs::Rgba, Jpeg, JpegWhy);

  // ImageMagick: 16-bit pages, planar, CMYK, alpha, low bit depths, JPEG-in-TIFF.
  auto Magick = [&](const std::string& Name, const std::string& Options, std::vector<std::string> Judges,
                    TOurs Ours = TOurs::Rgba, TVerdict V = {}, const char* Why = "") {
    Rows.push_back({Name, "convert base.png " + Options + " " + Name + ".tif", false, Ours, Judges, V, Why});
  };
  // 16-bit samples become 8 bits by their high byte; libtiff and Pillow round them (v * 255 / 65535).
  const TVerdict Sixteen{1, 0};
  const char* const SixteenWhy = "16-bit samples keep their high byte where the judges round";
  for (const char* Planar : {"none", "plane"}) {
    const std::string P = Planar, Tag = P == "plane" ? "-planar" : "";
    Magick("im-rgb16" + Tag, "-alpha off -depth 16 -interlace " + P, Both, TOurs::Rgba, Sixteen, SixteenWhy);
    Magick("im-rgb16-zip" + Tag, "-alpha off -depth 16 -compress zip -interlace " + P, Both, TOurs::Rgba, Sixteen,
           SixteenWhy);
    Magick("im-rgba" + Tag, "-interlace " + P, {"pillow"});
    Magick("im-rgba-lzw" + Tag, "-compress lzw -interlace " + P, {"pillow"});
    Magick("im-cmyk" + Tag, "-alpha off -colorspace CMYK -interlace " + P, {"ink"}, TOurs::Ink);
    Magick("im-grey16" + Tag, "-alpha off -colorspace gray -depth 16 -interlace " + P, {"tiff2rgba"}, TOurs::Rgba,
           Sixteen, SixteenWhy);
  }
  // 16-bit alpha is not taken as alpha (the colour is read, the page opaque): judged on its colour by
  // libtiff, which leaves unassociated alpha out with -n but premultiplies the colour, so only Pillow.
  Magick("im-rgba16-planar", "-depth 16 -interlace plane -background black -alpha remove -alpha on", {"pillow"},
         TOurs::Rgba, Sixteen, SixteenWhy);
  for (const char* Depth : {"2", "4"}) {
    const std::string D = Depth;
    Magick("im-grey" + D, "-alpha off -colorspace gray -depth " + D, {"tiff2rgba"});
    Magick("im-grey" + D + "-lzw", "-alpha off -colorspace gray -depth " + D + " -compress lzw", {"tiff2rgba"});
  }
  Magick("im-jpeg", "-alpha off -compress JPEG", {"pillow"}, TOurs::Rgba, Jpeg, JpegWhy);
  Magick("im-grey-jpeg", "-alpha off -colorspace gray -compress JPEG", {"pillow"}, TOurs::Rgba, Jpeg, JpegWhy);
  // CMYK JPEG pages hold plain ink (no Adobe marker): the ink the JPEG data decode to.
  Magick("im-cmyk-jpeg", "-alpha off -colorspace CMYK -compress JPEG", {"tiff2rgba"}, TOurs::Plain, {1, 0},
         "JPEG pages are read into 24-bit bitmaps, so judged on colour, rounded apart");

  // Pillow's own files.
  for (const char* Name : {"lzw", "rgba-deflate", "grey-packbits", "g4"}) {
    // libtiff's RGBA path premultiplies unassociated alpha: alpha pages are Pillow's to judge.
    const bool Alpha = std::string(Name) == "rgba-deflate";
    Rows.push_back({std::string("pillow-") + Name, std::string("cp ") + Name + ".tif pillow-" + Name + ".tif", false,
                    TOurs::Rgba, Alpha ? std::vector<std::string>{"pillow"} : Both, {}, ""});
  }
  Rows.push_back({"pillow-jpeg", "cp jpeg.tif pillow-jpeg.tif", false, TOurs::Rgba, {"pillow"}, Jpeg, JpegWhy});
  return Rows;
}

std::vector<TReadRow> JpegReadRows() {
  std::vector<TReadRow> Rows;
  auto Cjpeg = [&](const std::string& Name, const std::string& From, const std::string& Options) {
    Rows.push_back({Name, "cjpeg " + Options + " -outfile " + Name + ".jpg " + From, true, TOurs::Rgba,
                    {"djpeg", "pillow"}, {}, ""});
  };
  Cjpeg("baseline", "rgb.ppm", "");
  Cjpeg("q100-444", "rgb.ppm", "-quality 100 -sample 1x1");
  Cjpeg("422", "rgb.ppm", "-sample 2x1");
  Cjpeg("411", "rgb.ppm", "-sample 4x1");
  Cjpeg("440", "rgb.ppm", "-sample 1x2");
  Cjpeg("progressive", "rgb.ppm", "-progressive");
  Cjpeg("restart-1-row", "rgb.ppm", "-restart 1");
  Cjpeg("restart-3-blocks", "rgb.ppm", "-restart 3B");
  Cjpeg("optimised", "rgb.ppm", "-optimize");
  Cjpeg("rgb-components", "rgb.ppm", "-rgb");
  Cjpeg("grey", "grey.pgm", "");
  Cjpeg("grey-from-colour", "rgb.ppm", "-grayscale");
  // EXIF orientations, turned upright on request as Pillow turns them.
  auto Oriented = [](int32_t O) {
    const std::string Name = "orientation-" + std::to_string(O) + ".jpg";
    return "cjpeg -outfile " + Name + " rgb.ppm && exiftool -q -overwrite_original -Orientation#=" +
           std::to_string(O) + " " + Name;
  };
  for (int32_t O = 1; O <= 8; ++O)
    Rows.push_back({"orientation-" + std::to_string(O), Oriented(O), true, TOurs::Upright, {"upright"}, {}, ""});
  // Adobe CMYK (inverted ink): read as ink with native pixel formats.
  Rows.push_back({"cmyk-adobe", "convert base.png -alpha off -colorspace CMYK cmyk-adobe.jpg", true, TOurs::Ink,
                  {"ink"}, {}, ""});
  return Rows;
}

void CheckReadRows(const std::string& Name, const std::vector<TReadRow>& Rows) {
  const std::string Missing = MissingTool();
  if (!Missing.empty()) GTEST_SKIP() << Missing << " not found";
  const std::string Dir = Folder(Name);
  oracle::WriteFile(Dir + "/base.py", Bytes(BaseScript, BaseScript + std::strlen(BaseScript)));
  std::string Make = "set -e\ncd " + oracle::Quoted(Dir) + "\n" + oracle::Quoted(oracle::PythonWithPillow()) +
                     " base.py\n";
  std::string Jobs;
  for (const TReadRow& R : Rows) {
    Make += R.Make + "\n";
    for (const std::string& J : R.Judges) Jobs += J + " " + Dir + "/" + R.Name + (R.Jpeg ? ".jpg" : ".tif") + "\n";
  }
  oracle::WriteFile(Dir + "/make.sh", Bytes(Make.begin(), Make.end()));
  const oracle::RunResult Made = oracle::Run("bash " + oracle::Quoted(Dir + "/make.sh"));
  ASSERT_EQ(Made.Status, 0) << Made.Output;
  RunJudges(Dir, Jobs);
  for (const TReadRow& R : Rows) {
    const std::string Path = Dir + "/" + R.Name + (R.Jpeg ? ".jpg" : ".tif");
    TIEBitmap B;
    std::unique_ptr<TImagingIO> IO(TImagingIO::CreateForBitmap(&B));
    IO->IOParams()->NativePixelFormat = R.Ours == TOurs::Ink ? 1 : 0;
    IO->IOParams()->JpegApplyOrientation = R.Ours == TOurs::Upright ? 1 : 0;
    auto S = StreamOf(oracle::ReadFile(Path));
    const bool Profile = CmykProfileConversion;
    CmykProfileConversion = R.Ours != TOurs::Plain;
    if (R.Jpeg)
      IO->LoadJpegStream(S.get());
    else
      IO->LoadTiffStream(S.get());
    CmykProfileConversion = Profile;
    EXPECT_EQ(IO->AbortFlag, 0) << R.Name;
    if (R.Ours == TOurs::Upright) {
      // Turned upright, the page says so.
      EXPECT_EQ(IO->IOParams()->ExifOrientation(), 1) << R.Name;
    }
    const Picture Ours = FromBitmap(B, R.Ours);
    const std::string Judged = Dir + "/" + R.Name + (R.Jpeg ? ".jpg" : ".tif");
    for (const std::string& J : R.Judges)
      ExpectMatch(R.Name + (R.Decision[0] != 0 ? std::string(" (") + R.Decision + ")" : ""), J, Ours,
                  ReadReference(Judged + "." + J + ".ref"), R.Verdict);
  }
}

TEST_F(ConformanceTest, TiffPagesOtherProgramsWrite) { CheckReadRows("conformance-tiff-read", TiffReadRows()); }

TEST_F(ConformanceTest, JpegFilesOtherProgramsWrite) { CheckReadRows("conformance-jpeg-read", JpegReadRows()); }

// ---- Writing ------------------------------------------------------------------------------------------------

enum class TSource { Rgb, Rgba, Grey8, Grey16, Palette, Bilevel, Cmyk, Rgb48, GreyLevels, FewColours };

// 37 x 23 bitmaps of each kind, smooth (so that JPEG rows can ask a PSNR) with a sharp band.
std::unique_ptr<TIEBitmap> Source(TSource Kind) {
  constexpr int32_t W = 37, H = 23;
  auto B = std::make_unique<TIEBitmap>();
  const TIEPixelFormat F = Kind == TSource::Grey8      ? ie8g
                           : Kind == TSource::Grey16   ? ieGray16
                           : Kind == TSource::Palette  ? ie8p
                           : Kind == TSource::Bilevel  ? ie1g
                           : Kind == TSource::Cmyk     ? ieCMYK
                           : Kind == TSource::Rgb48    ? ieRGB48
                                                       : ie24RGB;
  B->Allocate(W, H, F);
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* Row = B->GetScanline(y);
    if (F == ie1g) std::memset(Row, 0, size_t(B->GetRowLen()));
    for (int32_t x = 0; x < W; ++x) {
      const uint8_t R = uint8_t(x * 255 / (W - 1)), G = uint8_t(y * 255 / (H - 1));
      const uint8_t Bl = uint8_t(x >= 10 && x < 14 ? 40 : (x + y) * 4);
      switch (Kind) {
        case TSource::Grey8: Row[x] = R; break;
        case TSource::Grey16: {
          const uint16_t V = uint16_t(x * 65535 / (W - 1));
          std::memcpy(Row + 2 * x, &V, 2);
          break;
        }
        case TSource::Palette: Row[x] = uint8_t((x / 5 + y / 4) % 12); break;
        case TSource::Bilevel:
          if ((x + y) % 7 < 3 || (x >= 10 && x < 14)) Row[x / 8] |= uint8_t(0x80 >> (x % 8));
          break;
        case TSource::Cmyk:
          Row[4 * x] = R;
          Row[4 * x + 1] = G;
          Row[4 * x + 2] = Bl;
          Row[4 * x + 3] = uint8_t(255 - (x + y) * 2);
          break;
        case TSource::Rgb48: {
          const uint16_t V[3] = {uint16_t(x * 65535 / (W - 1)), uint16_t(y * 65535 / (H - 1)), uint16_t(Bl * 257 + 3)};
          std::memcpy(Row + 6 * x, V, 6);
          break;
        }
        case TSource::GreyLevels: {
          const uint8_t V = uint8_t((x * 16 / W) * 16);  // 0, 16, ... 240
          Row[3 * x] = Row[3 * x + 1] = Row[3 * x + 2] = V;
          break;
        }
        case TSource::FewColours: {
          const int32_t i = (x / 5 + y / 4) % 12;
          Row[3 * x] = uint8_t(i * 20);
          Row[3 * x + 1] = uint8_t(255 - i * 15);
          Row[3 * x + 2] = uint8_t(i * 7 + 30);
          break;
        }
        default:
          Row[3 * x] = Bl;
          Row[3 * x + 1] = G;
          Row[3 * x + 2] = R;
      }
    }
  }
  if (F == ie8p)
    for (int32_t i = 0; i < 12; ++i) B->SetPaletteColor(i, TIERGB24{uint8_t(i * 20), uint8_t(255 - i * 15), uint8_t(i * 7)});
  if (Kind == TSource::Rgba) {
    TIEBitmap* A = B->GetAlphaChannel();
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) A->GetScanline(y)[x] = uint8_t(60 + (x * 5 + y * 3) % 196);
    A->SetFull(false);
  }
  return B;
}

// The ink the library stores for an RGB bitmap: its own conversion, inverted back.
Picture InkOf(TIEBitmap& B) {
  Picture P;
  P.W = B.GetWidth();
  P.H = B.GetHeight();
  std::vector<uint8_t> Row(size_t(P.W) * 4);
  TIOParamsVals Params(nullptr);
  for (int32_t y = 0; y < P.H; ++y) {
    ColorConvertHook(B.GetScanline(y), 1, Row.data(), 2, P.W, &Params);
    for (uint8_t v : Row) P.Px.push_back(uint8_t(255 - v));
  }
  return P;
}

// Ink as libtiff shows it: each colour (255 - ink) times (255 - black) / 255.
Picture PlainRgbOf(const Picture& Ink) {
  Picture P;
  P.W = Ink.W;
  P.H = Ink.H;
  for (size_t i = 0; i + 3 < Ink.Px.size(); i += 4) {
    const int32_t K = 255 - Ink.Px[i + 3];
    for (int32_t c = 0; c < 3; ++c) P.Px.push_back(uint8_t((255 - Ink.Px[i + size_t(c)]) * K / 255));
    P.Px.push_back(255);
  }
  return P;
}

// A page read back through the I/O component, CMYK shown by the plain formula.
Picture ReadOurs(const std::string& Path) {
  TIEBitmap B;
  std::unique_ptr<TImagingIO> IO(TImagingIO::CreateForBitmap(&B));
  auto S = StreamOf(oracle::ReadFile(Path));
  const bool Profile = CmykProfileConversion;
  CmykProfileConversion = false;
  IO->LoadTiffStream(S.get());
  CmykProfileConversion = Profile;
  Picture P = FromBitmap(B, TOurs::Rgba);
  if (IO->AbortFlag != 0) P.Error = "our reader aborted";
  return P;
}

struct TWriteRow {
  std::string Name;
  TSource From;
  uint8_t Compression;  // the selector
  int32_t Bits, Samples;
  int32_t JpegColour = 2;
  std::vector<std::string> Judges = {"pillow", "tiff2rgba"};
  TVerdict Verdict = {};
  const char* Decision = "";
  uint16_t WantTag = 0;             // the compression the page must declare, when checked
  const char* TiffinfoWarning = "";  // a warning tiffinfo keeps giving, and why, after a '|'
};

std::vector<TWriteRow> TiffWriteRows() {
  std::vector<TWriteRow> Rows;
  const char* const Names[] = {"none", "lzw", "packbits", "deflate"};
  const uint8_t Selectors[] = {0, 5, 8, 9};
  const TVerdict Sixteen{1, 0};
  const char* const SixteenWhy = "16-bit samples are shown by their high byte where the judges round";
  for (int i = 0; i < 4; ++i) {
    const std::string N = Names[i];
    const uint8_t C = Selectors[i];
    Rows.push_back({"rgb-" + N, TSource::Rgb, C, 8, 3});
    Rows.push_back({"rgba-" + N, TSource::Rgba, C, 8, 3, 2, {"pillow"}, {}, C == 9 ? "Deflate pages drop the alpha channel" : ""});
    Rows.push_back({"grey-" + N, TSource::Grey8, C, 8, 1});
    Rows.push_back({"grey16-" + N, TSource::Grey16, C, 16, 1, 2, {"tiff2rgba"}, Sixteen, SixteenWhy});
    Rows.push_back({"palette-" + N, TSource::Palette, C, 8, 1});
    Rows.push_back({"bilevel-" + N, TSource::Bilevel, C, 1, 1});
    Rows.push_back({"cmyk-" + N, TSource::Cmyk, C, 8, 4, 2, {"ink"}});
    Rows.push_back({"rgb48-" + N, TSource::Rgb48, C, 16, 3, 2, {"pillow", "tiff2rgba"}, Sixteen, SixteenWhy});
    // A 24-bit bitmap of grey levels saved as one grey sample: the levels, not palette indexes.
    Rows.push_back({"grey-levels-8-" + N, TSource::GreyLevels, C, 8, 1});
    Rows.push_back({"grey-levels-16-" + N, TSource::GreyLevels, C, 16, 1, 2, {"tiff2rgba"}});
    Rows.push_back({"grey-levels-4-" + N, TSource::GreyLevels, C, 4, 1, 2, {"pillow", "tiff2rgba"}, {8, 0},
                    "4 bits hold 16 grey levels: each pixel takes the nearest"});
    Rows.push_back({"palette-4-" + N, TSource::FewColours, C, 4, 1});
    Rows.push_back({"palette-8-" + N, TSource::FewColours, C, 8, 1});
  }
  // The fax pages carry both option tags, T4Options (292) and T6Options (293), as the page layout has
  // it; libtiff knows each only beside its own coding and warns of the other.
  const char* const G3Warning = "tag 293|T6Options written on Group 3 pages";
  const char* const G4Warning = "tag 292|T4Options written on Group 4 pages";
  for (const auto& [N, C] : {std::pair{"mh", uint8_t(1)}, std::pair{"g3", uint8_t(2)}, std::pair{"g3-2d", uint8_t(3)},
                             std::pair{"g4", uint8_t(4)}})
    Rows.push_back({std::string("bilevel-") + N, TSource::Bilevel, C, 1, 1, 2, {"pillow", "tiff2rgba"}, {}, "", 0,
                    C == 2 || C == 3 ? G3Warning : C == 4 ? G4Warning : ""});
  // JPEG pages, new style (one stream a page) and old style; lossy, so judged by PSNR.
  const TVerdict Lossy{0, 30};
  const char* const LossyWhy = "JPEG is lossy";
  for (const auto& [N, Colour] : {std::pair{"rgb", 0}, std::pair{"grey", 1}, std::pair{"ycbcr", 2},
                                  std::pair{"ycck-as-rgb", 4}})
    Rows.push_back({std::string("jpeg-") + N, Colour == 1 ? TSource::Grey8 : TSource::Rgb, 7, 8, 3, Colour,
                    {"pillow", "tiff2rgba"}, Lossy, LossyWhy, 7});
  Rows.push_back({"jpeg-cmyk", TSource::Rgb, 7, 8, 3, 3, {"ink"}, Lossy, LossyWhy, 7});
  // JPEG asked of bitmaps that are not 24-bit: a 24-bit copy is coded.
  Rows.push_back({"jpeg-from-grey", TSource::Grey8, 7, 8, 1, 2, {"pillow", "tiff2rgba"}, Lossy, LossyWhy, 7});
  Rows.push_back({"jpeg-from-palette", TSource::Palette, 7, 8, 1, 2, {"pillow", "tiff2rgba"}, Lossy, LossyWhy, 7});
  Rows.push_back({"jpeg-from-rgb48", TSource::Rgb48, 7, 16, 3, 2, {"pillow", "tiff2rgba"}, Lossy, LossyWhy, 7});
  Rows.push_back({"jpeg-from-cmyk", TSource::Cmyk, 7, 8, 4, 0, {"pillow", "tiff2rgba"}, Lossy, LossyWhy, 7});
  // libtiff warns of every old-style JPEG page, whoever wrote it.
  const char* const OldWarning = "old-style JPEG compression mode|old-style JPEG pages, written on request";
  for (const auto& [N, Colour] : {std::pair{"rgb", 0}, std::pair{"ycbcr", 2}})
    Rows.push_back({std::string("old-jpeg-") + N, TSource::Rgb, 6, 8, 3, Colour, {"pillow", "tiff2rgba"}, Lossy,
                    LossyWhy, 6, OldWarning});
  // Pillow takes every old-style JPEG page as YCbCr and opens no other: libtiff judges these alone,
  // CMYK on the colour its plain formula makes of the ink.
  const char* const OldWhy = "JPEG is lossy; Pillow opens only YCbCr old-style pages";
  Rows.push_back({"old-jpeg-grey", TSource::Grey8, 6, 8, 3, 1, {"tiff2rgba"}, Lossy, OldWhy, 6, OldWarning});
  // No other reader decodes old-style JPEG CMYK pages (libtiff takes one or three samples there): our
  // reader alone judges that the ink comes back as ink.
  Rows.push_back({"old-jpeg-cmyk", TSource::Rgb, 6, 8, 3, 3, {"ours"}, Lossy,
                  "JPEG is lossy; only our reader decodes old-style CMYK pages", 6, OldWarning});
  return Rows;
}

TEST_F(ConformanceTest, TiffPagesWeWrite) {
  const std::string Missing = MissingTool();
  if (!Missing.empty()) GTEST_SKIP() << Missing << " not found";
  const std::string Dir = Folder("conformance-tiff-write");
  const std::vector<TWriteRow> Rows = TiffWriteRows();
  std::string Jobs;
  std::vector<std::unique_ptr<TIEBitmap>> Written;
  for (const TWriteRow& R : Rows) {
    std::unique_ptr<TIEBitmap> B = Source(R.From);
    std::unique_ptr<TImagingIO> IO(TImagingIO::CreateForBitmap(B.get()));
    TIOParamsVals& P = *IO->IOParams();
    P.TiffCompression = R.Compression;
    P.BitsPerSample = R.Bits;
    P.SamplesPerPixel = R.Samples;
    P.TiffJpegColorSpace = uint8_t(R.JpegColour);
    P.TiffJpegQuality = 90;
    TMemoryStream S;
    IO->SaveTiffStream(&S);
    EXPECT_EQ(IO->AbortFlag, 0) << R.Name;
    const std::string Path = Dir + "/" + R.Name + ".tif";
    oracle::WriteFile(Path, BytesOf(S));
    for (const std::string& J : R.Judges)
      if (J != "ours") Jobs += J + " " + Path + "\n";
    Written.push_back(std::move(B));
  }
  RunJudges(Dir, Jobs);
  for (size_t i = 0; i < Rows.size(); ++i) {
    const TWriteRow& R = Rows[i];
    const std::string Path = Dir + "/" + R.Name + ".tif";
    const std::string Row = R.Name + (R.Decision[0] != 0 ? std::string(" (") + R.Decision + ")" : "");
    TIEBitmap& B = *Written[i];
    for (const std::string& J : R.Judges) {
      // What the page means: the ink the library meant to store, or the bitmap's colours.
      const bool Ink = R.From == TSource::Cmyk || R.JpegColour == 3;
      Picture Wanted = J == "ink" ? (R.From == TSource::Cmyk ? FromBitmap(B, TOurs::Ink) : InkOf(B))
                       : Ink && R.From != TSource::Cmyk ? PlainRgbOf(InkOf(B))
                                                        : FromBitmap(B, TOurs::Rgba);
      if (R.Compression == 9 && J != "ink")
        for (size_t a = 3; a < Wanted.Px.size(); a += 4) Wanted.Px[a] = 255;
      ExpectMatch(Row, J, Wanted, J == "ours" ? ReadOurs(Path) : ReadReference(Path + "." + J + ".ref"), R.Verdict);
    }
    const std::string Info = oracle::Run("tiffinfo -D " + oracle::Quoted(Path)).Output;
    if (R.WantTag != 0) {
      const std::string Scheme = R.WantTag == 7 ? "Compression Scheme: JPEG" : "Compression Scheme: Old-style JPEG";
      EXPECT_NE(Info.find(Scheme), std::string::npos) << Row << "\n" << Info;
    }
    // tiffinfo has nothing to say, but for the warnings rows name.
    const std::string Expected = R.TiffinfoWarning;
    const std::string Known = Expected.substr(0, Expected.find('|'));
    std::string Said;
    std::istringstream Lines(Info);
    for (std::string Line; std::getline(Lines, Line);)
      if ((Line.find("arning") != std::string::npos || Line.find("rror") != std::string::npos) &&
          (Known.empty() || Line.find(Known) == std::string::npos))
        Said += Line + "\n";
    EXPECT_EQ(Said, "") << Row;
    if (!Known.empty()) {
      EXPECT_NE(Info.find(Known), std::string::npos) << Row << ": the named warning is gone\n" << Info;
    }
  }
}

struct TJpegWriteRow {
  std::string Name;
  TSource From;
  int32_t Colour;        // JpegColorSpace
  int32_t Sampling = 1;  // JpegSampling
  bool Progressive = false;
};

// Every kind of JPEG file the writer makes, decoded by djpeg and Pillow (CMYK by Pillow, as ink) and
// compared with the bitmap written: lossy, so by PSNR.
TEST_F(ConformanceTest, JpegFilesWeWrite) {
  const std::string Missing = MissingTool();
  if (!Missing.empty()) GTEST_SKIP() << Missing << " not found";
  const std::string Dir = Folder("conformance-jpeg-write");
  const std::vector<TJpegWriteRow> Rows = {
      {"rgb", TSource::Rgb, 0},
      {"grey", TSource::Grey8, 1},
      {"grey-from-colour-bitmap", TSource::GreyLevels, 1},
      {"ycbcr-420", TSource::Rgb, 2, 1},
      {"ycbcr-422", TSource::Rgb, 2, 0},
      {"ycbcr-444", TSource::Rgb, 2, 2},
      {"progressive", TSource::Rgb, 2, 1, true},
      {"from-palette", TSource::Palette, 2},
      {"from-rgb48", TSource::Rgb48, 2},
      {"cmyk", TSource::Rgb, 3},
      {"ycck", TSource::Rgb, 4},
      {"cmyk-from-cmyk-bitmap", TSource::Cmyk, 3},
  };
  std::string Jobs;
  std::vector<Picture> Wanted;
  for (const TJpegWriteRow& R : Rows) {
    std::unique_ptr<TIEBitmap> B = Source(R.From);
    // What the file should show (the ink the library meant to store for CMYK files), taken before the
    // save, which may leave the bitmap in another format.
    // A CMYK bitmap is coded from its 24-bit copy, as every bitmap that is not 24-bit: its ink is the
    // library's ink for the copy's colours.
    TIEBitmap Rgb;
    Rgb.Assign(B.get());
    Rgb.SetPixelFormat(ie24RGB);
    Wanted.push_back(R.Colour < 3 ? FromBitmap(*B, TOurs::Rgba) : InkOf(Rgb));
    std::unique_ptr<TImagingIO> IO(TImagingIO::CreateForBitmap(B.get()));
    TIOParamsVals& P = *IO->IOParams();
    P.JpegColorSpace = uint8_t(R.Colour);
    P.JpegSampling = uint8_t(R.Sampling);
    P.JpegProgressive = R.Progressive ? 1 : 0;
    P.JpegQuality = 90;
    TMemoryStream S;
    IO->SaveJpegStream(&S);
    EXPECT_EQ(IO->AbortFlag, 0) << R.Name;
    const std::string Path = Dir + "/" + R.Name + ".jpg";
    oracle::WriteFile(Path, BytesOf(S));
    const bool Ink = R.Colour >= 3;
    Jobs += Ink ? "ink " + Path + "\n" : "djpeg " + Path + "\npillow " + Path + "\n";
  }
  RunJudges(Dir, Jobs);
  for (size_t i = 0; i < Rows.size(); ++i) {
    const TJpegWriteRow& R = Rows[i];
    const std::string Path = Dir + "/" + R.Name + ".jpg";
    if (R.Colour >= 3) {
      ExpectMatch(R.Name, "ink", Wanted[i], ReadReference(Path + ".ink.ref"), {0, 30});
      continue;
    }
    for (const char* J : {"djpeg", "pillow"})
      ExpectMatch(R.Name, J, Wanted[i], ReadReference(Path + "." + J + ".ref"), {0, 30});
  }
}

// The JFIF density: the params' resolution, or the library's default resolution when they have none.
TEST_F(ConformanceTest, JpegDensity) {
  for (const auto& [Dpi, Want] : {std::pair{0, DefaultDpiX}, std::pair{150, 150}}) {
    std::unique_ptr<TIEBitmap> B = Source(TSource::Rgb);
    std::unique_ptr<TImagingIO> IO(TImagingIO::CreateForBitmap(B.get()));
    IO->IOParams()->SetDpiX(Dpi);
    IO->IOParams()->SetDpiY(Dpi);
    TMemoryStream S;
    IO->SaveJpegStream(&S);
    const Bytes F = BytesOf(S);
    // FF D8, FF E0, length, "JFIF" 0, version (2 bytes), unit, X density, Y density.
    ASSERT_GT(F.size(), 18u);
    ASSERT_EQ(std::string(F.begin() + 6, F.begin() + 10), "JFIF");
    EXPECT_EQ(F[13], 1) << "dots per inch";
    EXPECT_EQ(F[14] << 8 | F[15], Want) << Dpi;
    EXPECT_EQ(F[16] << 8 | F[17], Want) << Dpi;
  }
}

// A JFIF density of 1 x 1 is a ratio, not a resolution: the EXIF resolution takes its place, in dots
// per inch (72 dots per centimetre are 182 per inch).
TEST_F(ConformanceTest, JpegResolutionFromExif) {
  const std::string Missing = MissingTool();
  if (!Missing.empty()) GTEST_SKIP() << Missing << " not found";
  const std::string Dir = Folder("conformance-jpeg-dpi");
  const std::string Make = "set -e\ncd " + oracle::Quoted(Dir) + "\n" + oracle::Quoted(oracle::PythonWithPillow()) +
                           " -c \"from PIL import Image; Image.new('RGB', (16, 8), (9, 99, 199)).save('in.ppm')\"\n"
                           "cjpeg -outfile dpi.jpg in.ppm\n"
                           "exiftool -q -overwrite_original -XResolution=72 -YResolution=72 -ResolutionUnit=cm dpi.jpg\n";
  const oracle::RunResult Made = oracle::Run("bash -c " + oracle::Quoted(Make));
  ASSERT_EQ(Made.Status, 0) << Made.Output;
  TIEBitmap B;
  std::unique_ptr<TImagingIO> IO(TImagingIO::CreateForBitmap(&B));
  auto S = StreamOf(oracle::ReadFile(Dir + "/dpi.jpg"));
  IO->LoadJpegStream(S.get());
  ASSERT_EQ(IO->AbortFlag, 0);
  EXPECT_EQ(IO->IOParams()->DpiX(), 182);
  EXPECT_EQ(IO->IOParams()->DpiY(), 182);
}

}  // namespace
}  // namespace zv
