/*
 * Identifies a raw camera file and fills the shared TRawCameraContext with make, model, sensor
 * geometry, white balance, colour settings and the loader function to use. RawCameraIdentify
 * resets the context, looks at the first 32 bytes and hands off to a container parser (TIFF with
 * sub-IFDs, EXIF and maker notes, CIFF heaps, a text header, a Foveon directory) or to an exact
 * file-size table. All parsers share the context's single read position through RawSeek, and clear
 * EndOfData after reads that may run past the end so that later reads still work. After that the
 * names are normalised, defaults are set and per-camera rows adjust them. The result is 1 for a
 * file that cannot be handled, or 0 with the stream placed at DataOffset for the loader.
 */
#include "imaging/formats/raw_identify.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "imaging/formats/raw_colour.h"
#include "imaging/formats/raw_decoders.h"
#include "imaging/formats/raw_loaders.h"
#include "platform/streams.h"

namespace zv {

namespace {

// A TIFF-style directory entry as ReadEntry returns it; Value is either the data itself or an
// offset to it, relative to the caller's base.
struct TEntry {
  uint16_t Tag = 0, Type = 0;
  uint32_t Count = 0, Value = 0;
};

// One 12-byte directory entry; a SHORT value of one or two items sits in the first half of the value field.
TEntry ReadEntry(TRawCameraContext& C) {
  TEntry E;
  E.Tag = Get2(C);
  E.Type = Get2(C);
  E.Count = Get4(C);
  if (E.Type == 3 && E.Count < 3) {
    E.Value = Get2(C);
    // The unused second half is still read, so each entry consumes exactly 12 bytes and the stream
    // ends up at the next entry.
    Get2(C);
  } else {
    E.Value = Get4(C);
  }
  return E;
}

// A quotient of two counts from the file; a zero divisor gives 0 (no white balance) in place of infinity.
float Ratio(double A, double B) { return B != 0 ? float(A / B) : 0.0f; }

// Always consumes 64 bytes, then keeps the text up to the first zero byte, at most 63 characters;
// callers that read two names in a row seek between them.
void ReadText(TRawCameraContext& C, char (&Field)[64]) {
  char Buffer[64];
  RawRead(C, Buffer, 64);
  RawSetText(Field, std::string(Buffer, strnlen(Buffer, 63)));
}

int64_t StreamSize(TRawCameraContext& C) { return C.Stream->Size(); }

// Indexed by the orientation tag value minus one, masked to 0..7, so every value has an entry:
// value 1 gives index 0 and flip 0, and value 0 wraps to index 7 and gives flip 5.
const uint8_t OrientationFlip[8] = {0, 1, 3, 2, 4, 6, 7, 5};

// The white balance as two pairs of words: a and its divisor, then blue and its divisor.
void ReadCiffBalance(TRawCameraContext& C) {
  // Red is the second word divided by the first, and blue is the third divided by the fourth.
  // Example: words 512, 1024, 300, 600 give red 2.0 and blue 0.5. A zero divisor leaves the raw
  // numerator in place.
  const uint16_t A = Get2(C);
  C.CameraRed = A;
  if (A != 0) C.CameraRed = float(Get2(C)) / A;
  C.CameraBlue = Get2(C);
  const uint16_t W = Get2(C);
  if (W != 0) C.CameraBlue = C.CameraBlue / W;
}

// The last 4 bytes of a heap give the offset of its record table, relative to the heap start: a
// 2-byte count, then 10-byte records of type, length and offset. Record types with high byte 0x28
// or 0x30 are nested heaps, parsed recursively. Budget is passed by reference and decremented for
// each record, so it caps the records visited across the whole tree, while Depth caps nesting. Wbi
// is local to each call, so only later records in the same heap see it.
void ParseCiffHeap(TRawCameraContext& C, int64_t Offset, int64_t Length, int32_t Depth, int64_t& Budget) {
  if (Depth > RawMostHeapDepth || Length < 4 || Budget <= 0) return;
  const int64_t Size = StreamSize(C);
  // The heap must lie wholly inside the stream before its trailing word is read.
  if (Offset < 0 || Offset + Length > Size) return;
  RawSeek(C, Offset + Length - 4);
  RawSeek(C, Offset + Get4(C));
  const int32_t Records = Get2(C);
  if (C.EndOfData) return;
  int32_t Wbi = -1;
  static const int32_t WbiOffset[6] = {1, 2, 3, 4, 5, 1};
  static const int32_t Wbi10D[10] = {0, 1, 3, 4, 5, 6, 0, 0, 2, 8};
  for (int32_t r = 0; r < Records && Budget > 0 && !C.EndOfData; ++r, --Budget) {
    const uint16_t Type = Get2(C);
    const uint32_t Len = Get4(C);
    const int64_t Roff = Offset + Get4(C);
    // Each handler seeks freely; the position is restored to Next after the switch.
    const int64_t Next = RawTell(C);
    switch (Type) {
      case 0x080A: {
        RawSeek(C, Roff);
        ReadText(C, C.Make);
        RawSeek(C, Roff + int64_t(std::strlen(C.Make)) + 1);
        ReadText(C, C.Model);
        break;
      }
      case 0x102A:
        RawSeek(C, Roff + 14);
        Wbi = Get2(C);
        if (Wbi == 6 && (RawStrEqual(C.Model, "Canon EOS DIGITAL REBEL") || RawStrEqual(C.Model, "Canon EOS 300D DIGITAL")))
          Wbi = 7;
        break;
      case 0x102C:
        if (RawStrEqual(C.Model, "Canon PowerShot G1") || RawStrEqual(C.Model, "Canon PowerShot Pro90 IS")) {
          RawSeek(C, Roff + 120);
          // Four words at +120 become white levels, each shifted left 4 bits and truncated to 16
          // bits, so 0x0FFF becomes 0xFFF0.
          C.White[0][1] = uint16_t(Get2(C) << 4);
          C.White[0][0] = uint16_t(Get2(C) << 4);
          C.White[1][0] = uint16_t(Get2(C) << 4);
          C.White[1][1] = uint16_t(Get2(C) << 4);
        } else {
          RawSeek(C, Roff + 100);
          // For other models with Wbi 6, a zero word at +100 switches Wbi to 15, which later makes
          // record 0x1030 read the encoded white levels.
          if (Wbi == 6 && Get4(C) == 0) {
            Wbi = 15;
          } else {
            RawSeek(C, Roff + 100);
            ReadCiffBalance(C);
          }
        }
        break;
      case 0x0032:
        if (RawStrEqual(C.Model, "Canon EOS D30")) {
          RawSeek(C, Roff + 72);
          ReadCiffBalance(C);
        } else {
          // Offset is 80 + 8 * WbiOffset[Wbi] for Wbi 0..5, else 80; Wbi 2 gives 80 + 24 = 104.
          // The balance is read only if red is still 0, so one taken from 0x102C wins.
          RawSeek(C, Roff + 80 + 8 * (Wbi >= 0 && Wbi <= 5 ? WbiOffset[Wbi] : 0));
          if (C.CameraRed == 0) ReadCiffBalance(C);
        }
        break;
      case 0x10A9: {
        // Example: Wbi 2 becomes Wbi10D[2] = 3, so the next line reads four words at Roff + 26;
        // red is the first word over the second, and blue the fourth over the third.
        if (RawStrEqual(C.Model, "Canon EOS 10D") && Wbi >= 0 && Wbi <= 9) Wbi = Wbi10D[Wbi];
        RawSeek(C, Roff + 8 * int64_t(Wbi) + 2);
        const uint16_t A = Get2(C), B = Get2(C), Cc = Get2(C), D = Get2(C);
        C.CameraRed = Ratio(A, B);
        C.CameraBlue = Ratio(D, Cc);
        break;
      }
      case 0x1030:
        // Only a Wbi above 14, such as the 15 set for record 0x102C, leads to the encoded white
        // levels.
        if (Wbi > 14) {
          RawSeek(C, Roff);
          RawReadCiffWhite(C);
        }
        break;
      case 0x1031:
        RawSeek(C, Roff + 2);
        C.RawWidth = Get2(C);
        C.RawHeight = Get2(C);
        break;
      case 0x180E:
        RawSeek(C, Roff);
        C.Timestamp = int32_t(Get4(C));
        break;
      case 0x580E:
        // This record keeps the timestamp in its length field, not at its offset.
        C.Timestamp = int32_t(Len);
        break;
      case 0x1810: {
        RawSeek(C, Roff + 12);
        const uint32_t Angle = Get4(C);
        // Angles other than 90, 180 and 270 leave Flip as it was.
        if (Angle == 90) C.Flip = 6;
        if (Angle == 180) C.Flip = 3;
        if (Angle == 270) C.Flip = 5;
        break;
      }
      case 0x1835:
        RawSeek(C, Roff);
        // The table selector from the file is clamped to at most 3.
        InitCanonTables(C, int32_t(std::min<uint32_t>(Get4(C), 3)));
        break;
      default:
        // A sub-heap lies inside its parent and is smaller than it; one that contains itself is skipped.
        if ((Type >> 8) == 0x28 || (Type >> 8) == 0x30) {
          if (Roff >= Offset && Roff + int64_t(Len) <= Offset + Length && int64_t(Len) < Length)
            ParseCiffHeap(C, Roff, Len, Depth + 1, Budget);
        }
        break;
    }
    // Clearing here means a record that reads past the end never ends the walk; the record count
    // and Budget bound it instead.
    C.EndOfData = false;
    RawSeek(C, Next);
  }
  // After the walk, an index of 0 marks red as -1 for every model except the one named.
  if (Wbi == 0 && !RawStrEqual(C.Model, "Canon EOS D30")) C.CameraRed = -1;
}

// Files over 99999 bytes get the 501/512 geometry, others 249/256. For the first kind DataOffset
// is left to the caller, which sets RawWidth + 1, so a 124928-byte file gets offset 513.
void SetKodakDC2x(TRawCameraContext& C, int64_t FileSize, bool DC20) {
  C.Height = 242;
  if (FileSize > 99999) {
    C.Width = 501;
    C.RawWidth = 512;
    if (!DC20) C.DataOffset = 15937;
  } else {
    C.Width = 249;
    C.RawWidth = 256;
    if (!DC20) C.DataOffset = 15681;
  }
  C.Colors = 4;
  C.LoadRaw = KodakEasyLoadRaw;
}

// The rows this decoder knows the columns of answer true when they matched; a listed camera whose
// columns are not known sets Unknown.
struct TRowResult {
  bool Matched = false;
  bool Unknown = false;
};

bool Is(const TRawCameraContext& C, const char* Model) { return RawStrEqual(C.Model, Model); }

// Recognised models that no row here can decode. A match makes CameraRows set Unknown, so
// identification fails; the list is consulted only when no branch matched.
const char* const UnbuiltModels[] = {
    "PowerShot A50", "PowerShot Pro70", "EOS-1D", "EOS-1DS", "EOS-1D Mark II", "EOS 20D", "EOS D2000C", "D1",
    "D1H", "D2H", "D70", "E950", "E4500", "E5000", "E5700", "E5400", "E8700", "E8800", "FinePix S5000",
    "FinePix S7000", "FinePix E550", "FinePix F700", "FinePix S20Pro", "*ist D", "Optio S", "Optio S4",
    "Ixpress", "DIGILUX 2", "DMC-LC1", "E-1", "E-10", "C5050Z", "C5060WZ", "C8080WZ", "N DIGITAL",
    "PC-CAM 600", "QV-2000UX", "QV-3*00EX", "QV-4000", "QV-5700", "EX-P600"};

// Compared whole with Is; a match makes KodakRows answer false.
const char* const UnbuiltKodakModels[] = {"EOSDCS3B", "EOSDCS1", "DCS315C", "DCS330C", "DCS420", "DCS460",
                                          "DCS520C",  "DCS560C", "DCS620C", "DCS62$",  "DCS660C", "DCS660M",
                                          "DCS72$",   "DCS760C", "DCS760M", "ProBack", "DC40",    "DC50"};

// A single if/else chain, keyed mostly on the model and, for one make, on RawWidth; the first
// branch that matches overrides the defaults RawCameraIdentify set just before, such as size,
// margins, Filters, LoadRaw and PreMul. Head, the first 32 bytes of the file, is used only by one
// signature test. The caller reads only Unknown, never Matched.
TRowResult CameraRows(TRawCameraContext& C, const uint8_t* Head, int64_t FileSize) {
  TRowResult R{true, false};
  const bool Canon = RawStrEqual(C.Make, "Canon");
  if (Is(C, "PowerShot 600")) {
    C.Height = 613;
    C.Width = 854;
    C.Colors = 4;
    C.Filters = 0xE1E4E1E4;
    C.LoadRaw = Canon600LoadRaw;
    C.PreMul[0] = 1.137f;
    C.PreMul[1] = 1.257f;
  } else if (Is(C, "PowerShot A5") || Is(C, "PowerShot A5 Zoom")) {
    C.Height = 776;
    C.Width = 960;
    C.RawWidth = 992;
    C.Colors = 4;
    C.Filters = 0x1E4E1E4E;
    C.LoadRaw = CanonA5LoadRaw;
    C.PreMul[0] = 1.5842f;
    C.PreMul[1] = 1.2966f;
    C.PreMul[2] = 1.0419f;
  } else if (Is(C, "PowerShot Pro90 IS")) {
    C.Width = 1896;
    C.Colors = 4;
    C.Filters = 0xB4B4B4B4;
    C.PreMul[0] = 1.496f;
    C.PreMul[1] = 1.509f;
    C.PreMul[3] = 1.009f;
  } else if (Canon && C.RawWidth == 2144) {
    C.Height = 1550;
    C.Width = 2088;
    C.TopMargin = 8;
    C.LeftMargin = 4;
    if (Is(C, "PowerShot G1")) {
      C.Colors = 4;
      C.Filters = 0xB4B4B4B4;
      C.PreMul[0] = 1.446f;
      C.PreMul[1] = 1.405f;
      C.PreMul[2] = 1.016f;
    } else {
      C.PreMul[0] = 1.785f;
      C.PreMul[2] = 1.266f;
    }
  } else if (Canon && C.RawWidth == 2224) {
    C.Height = 1448;
    C.Width = 2176;
    C.TopMargin = 6;
    C.LeftMargin = 48;
  } else if (Canon && C.RawWidth == 3152) {
    C.Height = 2056;
    C.Width = 3088;
    C.TopMargin = 12;
    C.LeftMargin = 64;
    const bool Kiss = Is(C, "EOS Kiss Digital");
    C.PreMul[0] = Kiss ? 1.882f : 2.242f;
    C.PreMul[2] = Kiss ? 1.094f : 1.245f;
    C.RgbMax = 16000;
  } else if (Canon && (C.RawWidth == 2376 || C.RawWidth == 2672 || C.RawWidth == 3160 || C.RawWidth == 3344)) {
    R.Unknown = true;
  } else if (Is(C, "EOS-1Ds Mark II")) {
    C.RawHeight = 3349;
    C.RawWidth = 5108;
    C.TopMargin = 13;
    C.LeftMargin = 98;
    C.Height = 3336;
    C.Width = 5010;
    C.Filters = 0x94949494;
    C.PreMul[0] = 1.609f;
    C.PreMul[2] = 1.848f;
    C.RgbMax = 0x3A00;
  } else if (Is(C, "D1X")) {
    C.Width = 4024;
    C.Filters = 0x16161616;
    C.YMag = 2;
    C.PreMul[0] = 1.91f;
    C.PreMul[2] = 1.22f;
  } else if (Is(C, "D100")) {
    // RawWidth is taken from the old width before the increment: width 3008 gives raw width 3014
    // and width 3011.
    if (C.Compression == 34713 && C.LoadRaw == NikonLoadRaw) {
      C.RawWidth = C.Width + 6;
      C.Width += 3;
    }
    C.Filters = 0x61616161;
    C.PreMul[0] = 2.374f;
    C.PreMul[2] = 1.677f;
    C.RgbMax = 15632;
  } else if (Is(C, "E990") || Is(C, "E995")) {
    C.Height = 1540;
    C.Width = 2064;
    C.Colors = 4;
    // The data test chooses between two variants; when it fails, the model name is rewritten so
    // later code sees the second one.
    if (RawNikonE990Test(C)) {
      C.Filters = 0xB4B4B4B4;
      RawCoeffE950(C);
      C.PreMul[0] = 1.196f;
      C.PreMul[1] = 1.246f;
      C.PreMul[2] = 1.018f;
    } else {
      RawSetText(C.Model, "E995");
      C.Filters = 0xE1E1E1E1;
      C.PreMul[0] = 1.253f;
      C.PreMul[1] = 1.178f;
      C.PreMul[3] = 1.035f;
    }
  } else if (Is(C, "E2100") || Is(C, "E2500")) {
    C.Width = 1616;
    if (RawNikonE2100Test(C)) {
      C.Height = 1206;
      C.LoadRaw = NikonE2100LoadRaw;
      C.PreMul[0] = 1.945f;
      C.PreMul[2] = 1.04f;
    } else {
      RawSetText(C.Model, "E2500");
      C.Height = 1204;
      C.Filters = 0x4B4B4B4B;
      C.Colors = 4;
      C.PreMul[0] = 1.3f;
      C.PreMul[1] = 1.3f;
      C.PreMul[3] = 1.148f;
    }
  } else if (Is(C, "E4300") || (RawStrEqual(C.Make, "Minolta") && Is(C, "DiMAGE Z2"))) {
    if (RawMinoltaZ2Test(C)) {
      RawSetText(C.Make, "Minolta");
      RawSetText(C.Model, "DiMAGE Z2");
      C.LoadRaw = NikonE2100LoadRaw;
    }
    // Even when the tail test renames the camera and sets a loader, the row still reports Unknown.
    R.Unknown = true;
  } else if (Is(C, "FinePixS2Pro")) {
    C.Height = 3584;
    C.Width = 3583;
    C.Filters = 0x61616161;
    C.LoadRaw = FujiS2LoadRaw;
    C.Black = 512;
    C.PreMul[0] = 1.424f;
    C.PreMul[2] = 1.718f;
  } else if (Is(C, "Digital Camera KD-400Z") || Is(C, "Digital Camera KD-510Z") ||
             (RawStrEqualNoCase(C.Make, "MINOLTA") && RawStrStartsWith(C.Model, "DiMAGE G", 8) &&
              C.Model[8] >= '4' && C.Model[8] <= '6')) {
    int64_t At = 2032;
    // "DiMAGE G" models; "Digital Camera KD-..." begins with the same two letters.
    if (RawStrStartsWith(C.Model, "DiMAGE ", 7)) At = C.Model[8] == '4' ? 2078 : C.Model[8] == '5' ? 1936 : 2030;
    RawSeek(C, At);
    // Big-endian order is set before the four words are read; red is the first over the third, and
    // blue the second over the fourth.
    C.ByteOrder = RawOrderMotorola;
    const uint16_t A = Get2(C), B = Get2(C), Cc = Get2(C), D = Get2(C);
    C.CameraRed = Ratio(A, Cc);
    C.CameraBlue = Ratio(B, D);
    C.LoadRaw = UnpackedLoadRawBEMinus4;
    C.RgbMax = 15856;
  } else if (RawStrEqualNoCase(C.Make, "MINOLTA") &&
             (RawStrStartsWith(C.Model, "DiMAGE A", 8) || RawStrStartsWith(C.Model, "DiMAGE G", 8))) {
    R.Unknown = true;
  } else if (RawStrEqual(C.Make, "Phase One") || (RawStrEqual(C.Make, "Sinar") && std::memcmp(Head, "8BPS", 4) == 0) ||
             RawStrEqual(C.Make, "Leaf") || RawStrStartsWith(C.Model, "E-20", 4)) {
    R.Unknown = true;
  } else if (Is(C, "DSC-F828")) {
    C.Height = 2460;
    C.Width = 3288;
    C.RawWidth = 3360;
    C.LeftMargin = 5;
    C.LoadRaw = SonyLoadRaw;
    RawCoeffF828(C);
    C.Filters = 0xB4B4B4B4;
    C.Colors = 4;
    C.PreMul[0] = 1.512f;
    C.PreMul[1] = 1.02f;
    C.PreMul[2] = 1.405f;
  } else if (!RawStrEqualNoCase(C.Make, "KODAK") &&
             (RawStrEqual(C.Make, "Rollei") || RawStrEqual(C.Make, "Nucore"))) {
    R.Unknown = true;
  } else if (!RawStrEqualNoCase(C.Make, "KODAK") && RawStrEqual(C.Make, "SIGMA")) {
    // Only the two raw heights and two raw widths listed get a crop; other sizes keep the full raw
    // size.
    if (C.RawHeight == 763) {
      C.Height = 756;
      C.TopMargin = 2;
    } else if (C.RawHeight == 1531) {
      C.Height = 1514;
      C.TopMargin = 7;
    }
    if (C.RawWidth == 1152) {
      C.Width = 1136;
      C.LeftMargin = 8;
    } else if (C.RawWidth == 2304) {
      C.Width = 2271;
      C.LeftMargin = 17;
    }
    // With Height 756 and Width 1136, 1512 is not below 1136, so YMag stays 1.
    if (2 * int64_t(C.Height) < C.Width) C.YMag = 2;
    C.Filters = 0;
    C.LoadRaw = FoveonLoadRaw;
    C.IsFoveon = 1;
    C.PreMul[0] = 1.179f;
    C.PreMul[2] = 0.713f;
    if (Is(C, "SD10")) {
      C.PreMul[0] *= 2.07f;
      C.PreMul[2] *= 2.3f;
    }
    RawCoeffFoveon(C);
    C.RgbMax = 5600;
  } else {
    // No branch matched; the listed but unbuilt models still have to be flagged, or the file would
    // fall through to the loader checks.
    R.Matched = false;
    for (const char* Name : UnbuiltModels)
      if (Is(C, Name)) R.Unknown = true;
  }
  (void)FileSize;
  return R;
}

// Answers false for a Kodak file this decoder cannot load.
bool KodakRows(TRawCameraContext& C, int64_t FileSize) {
  C.Filters = 0x61616161;
  for (const char* Name : UnbuiltKodakModels)
    if (Is(C, Name)) return false;
  for (const char* Name : {"DCS Pro 14n", "DCS Pro 14nx", "DCS Pro SLR/c", "DCS Pro SLR/n"})
    if (RawStrEqualNoCase(C.Model, Name)) return false;
  if (RawStrStartsWith(C.Model2, "PB645", 5)) return false;
  if (Is(C, "NC2000F")) {
    C.Width -= 4;
    C.LeftMargin = 1;
    C.CurveLength = 176;
    C.PreMul[0] = 1.509f;
    C.PreMul[2] = 2.686f;
  } else if (Is(C, "DCS460A")) {
    C.Width -= 4;
    C.LeftMargin = 2;
    C.Colors = 1;
    C.Filters = 0;
  }
  switch (C.Compression) {
    case 0:
    case 1:
      C.LoadRaw = KodakEasyLoadRaw;
      break;
    case 7:
      C.LoadRaw = LosslessJpegLoadRaw;
      break;
    case 32867:
      // This case sets no loader; the file loads only if a model branch below provides one, or it
      // fails at the null-loader check in RawCameraIdentify.
      break;
    case 65000:
      if (C.Photometric == 32803) {
        C.LoadRaw = KodakCompressedLoadRaw;
      } else {
        C.LoadRaw = KodakYCbCrLoadRaw;
        // Odd dimensions are rounded up to even: 1023 becomes 1024.
        C.Height += C.Height & 1;
        C.Width += C.Width & 1;
        C.Filters = 0;
      }
      break;
    default:
      return false;
  }
  // Collapsing longer model strings to the short names lets the exact comparisons below match.
  if (!Is(C, "DC20") && RawStrContains(C.Model, "DC25")) {
    RawSetText(C.Model, "DC25");
  } else if (Is(C, "Digital Camera 40")) {
    RawSetText(C.Model, "DC40");
  } else if (RawStrContains(C.Model, "DC50")) {
    RawSetText(C.Model, "DC50");
  } else if (RawStrContains(C.Model, "DC120")) {
    RawSetText(C.Model, "DC120");
  }
  if (Is(C, "DC20")) {
    SetKodakDC2x(C, FileSize, true);
    C.DataOffset = C.RawWidth + 1;
    C.Filters = 0x8D8D8D8D;
    RawCoeffDC20(C, 0.5f);
    C.PreMul[1] = 1.179f;
    C.PreMul[2] = 1.209f;
    C.PreMul[3] = 1.036f;
  } else if (Is(C, "DC25")) {
    SetKodakDC2x(C, FileSize, false);
    C.Filters = 0xB4B4B4B4;
  } else if (Is(C, "DC40") || Is(C, "DC50")) {
    return false;
  } else if (Is(C, "DC120")) {
    C.Height = 976;
    C.Width = 848;
    // Compression 7 selects the JPEG loader; anything else gets the DC120 loader.
    C.LoadRaw = C.Compression == 7 ? KodakJpegLoadRaw : KodakDC120LoadRaw;
  }
  return true;
}

struct TSizeRow {
  int64_t Size;
  const char* Make;
  const char* Model;
};

// Used only when no header signature matched: an exact file size supplies make and model. The loop
// does not stop at a match, so a later row would win. Several models here also appear in
// UnbuiltModels and are rejected later.
const TSizeRow SizeTable[] = {
    {62464, "Kodak", "DC20"},         {124928, "Kodak", "DC20"},       {2465792, "NIKON", "E950"},
    {2940928, "NIKON", "E2100"},      {4771840, "NIKON", "E990"},      {5865472, "NIKON", "E4500"},
    {5869568, "NIKON", "E4300"},      {787456, "Creative", "PC-CAM 600"}, {1976352, "Casio", "QV-2000UX"},
    {3217760, "Casio", "QV-3*00EX"},  {6218368, "Casio", "QV-5700"},   {7684000, "Casio", "QV-4000"},
    {9313536, "Casio", "EX-P600"},    {4841984, "Pentax", "Optio S"},  {6114240, "Pentax", "Optio S4"},
    {12582980, "Sinar", ""},
};

// True when Text contains Part, letters compared without regard to case.
bool ContainsNoCase(const char* Text, const char* Part) {
  // An empty Part gives N 0, so any non-empty Text matches at once, while an empty Text never
  // does.
  const size_t N = std::strlen(Part);
  for (; *Text != 0; ++Text)
    if (strncasecmp(Text, Part, N) == 0) return true;
  return false;
}

void NormaliseNames(TRawCameraContext& C) {
  static const char* const Makers[] = {"Canon", "NIKON", "Kodak", "PENTAX", "MINOLTA", "Minolta", "Konica"};
  // Cameras spell their maker in any case ("EASTMAN KODAK COMPANY"). A name found as it is spelt in the
  // list wins, so that "MINOLTA" and "Minolta" stay apart; otherwise one found in another case.
  const bool KodakCapitals = RawStrStartsWith(C.Make, "KODAK", 5);
  const char* Found = nullptr;
  // The last name in list order that matches wins. "EASTMAN KODAK COMPANY" fails the exact pass
  // and becomes "Kodak" in the case-insensitive pass.
  for (const char* Name : Makers)
    if (RawStrContains(C.Make, Name)) Found = Name;
  if (Found == nullptr)
    for (const char* Name : Makers)
      if (ContainsNoCase(C.Make, Name)) Found = Name;
  if (Found != nullptr) RawSetText(C.Make, Found);
  // KodakCapitals was taken from the make before replacement; when it holds, both names are cut to
  // 16 characters.
  if (KodakCapitals) {
    C.Make[16] = 0;
    C.Model[16] = 0;
  }
  for (char* Text : {C.Make, C.Model}) {
    size_t N = std::strlen(Text);
    while (N > 0 && Text[N - 1] == ' ') Text[--N] = 0;
  }
  const size_t MakeLength = std::strlen(C.Make);
  // Removes a leading make plus one following character from the model, so "Canon PowerShot G1"
  // becomes "PowerShot G1". Parsers run before this and compare full models, while CameraRows and
  // KodakRows see the short ones.
  if (MakeLength > 0 && strncasecmp(C.Model, C.Make, MakeLength) == 0) {
    const size_t Cut = std::min(std::strlen(C.Model), MakeLength + 1);
    RawSetText(C.Model, std::string(C.Model + Cut));
  }
}

}  // namespace

// ---- Container parsers ------------------------------------------------------------------------------------

void RawParseTiff(TRawCameraContext& C, int64_t Base) {
  // The first two bytes set the byte order and the magic word is skipped. IFD and value offsets
  // are relative to Base. Before each tag is handled the stream is sent to Base + Value, so tags
  // that read data find it there, and tags that use Value directly ignore the position.
  RawSeek(C, Base);
  C.ByteOrder = Get2(C);
  Get2(C);
  const int64_t Size = StreamSize(C);
  int32_t Width = 0, Height = 0;
  int64_t StripValue = 0, FirstStrip = 0;
  std::vector<int64_t> Visited;
  // The first pass reads the first IFD offset from the header; later passes read the link word
  // that follows the previous IFD's entries, where Next left the stream. The walk stops at a zero
  // link, an offset past the file, an IFD already visited, or RawMostIfds.
  while (int32_t(Visited.size()) < RawMostIfds) {
    const int64_t Ifd = Base + Get4(C);
    if (Ifd == Base || Ifd >= Size || C.EndOfData) break;
    if (std::find(Visited.begin(), Visited.end(), Ifd) != Visited.end()) break;
    Visited.push_back(Ifd);
    RawSeek(C, Ifd);
    for (int32_t Entries = Get2(C); Entries > 0 && !C.EndOfData; --Entries) {
      const TEntry E = ReadEntry(C);
      const int64_t Next = RawTell(C);
      RawSeek(C, Base + E.Value);
      switch (E.Tag) {
        case 17:
          // Both balance tags hold the value times 256: 384 gives 1.5.
          C.CameraRed = E.Value / 256.0f;
          break;
        case 18:
          C.CameraBlue = E.Value / 256.0f;
          break;
        case 256:
          Width = int32_t(E.Value & 0x7FFFFFFF);
          break;
        case 257:
          Height = int32_t(E.Value & 0x7FFFFFFF);
          break;
        case 271:
          ReadText(C, C.Make);
          break;
        case 272:
          ReadText(C, C.Model);
          break;
        case 273:
          StripValue = E.Value;
          // StripValue keeps the entry value itself; FirstStrip is the first word at Base + Value,
          // which is the first strip offset when there are several.
          FirstStrip = Get4(C);
          break;
        case 274:
          C.Flip = OrientationFlip[(E.Value - 1) & 7];
          break;
        case 291:
          C.CurveOffset = int32_t(E.Value);
          C.CurveLength = int32_t(E.Count);
          break;
        case 305: {
          char Software[64];
          RawRead(C, Software, 64);
          // A "Adobe" software string clears the make, so the file stays unidentified unless a
          // make tag comes after it.
          if (std::memcmp(Software, "Adobe", 5) == 0) C.Make[0] = 0;
          break;
        }
        case 324:
          RawSetText(C.Make, "Leaf");
          C.RawWidth = Width;
          C.RawHeight = Height;
          // A single offset sits in the entry; with a count of 2 or more, the first word of the
          // array is read.
          C.DataOffset = E.Count < 2 ? int32_t(E.Value) : int32_t(Get4(C));
          break;
        case 330: {
          uint32_t Count = E.Count;
          if (RawStrEqual(C.Make, "Kodak") && Count > 2) Count = 2;
          // One sub-IFD is parsed where the entry points. With several, each 4-byte slot at Base +
          // Value + 4i holds an offset to one.
          Count = std::min(Count, RawMostSubIfds);
          if (Count < 2) {
            RawParseTiffSubIfd(C, Base);
          } else {
            for (uint32_t i = 0; i < Count && !C.EndOfData; ++i) {
              RawSeek(C, Base + E.Value + 4 * int64_t(i));
              RawSeek(C, Base + Get4(C));
              RawParseTiffSubIfd(C, Base);
            }
          }
          break;
        }
        case 33405:
          ReadText(C, C.Model2);
          break;
        case 34665:
          RawParseExif(C, Base);
          break;
        default:
          break;
      }
      C.EndOfData = false;
      RawSeek(C, Next);
    }
  }
  C.EndOfData = false;
  if (RawStrStartsWith(C.Make, "OLYMPUS", 7)) {
    // The make is cut to its first 7 characters and an odd height is rounded up to even: 1025
    // gives 1026.
    C.Make[7] = 0;
    C.RawWidth = Width;
    C.RawHeight = Height + (Height & 1);
    C.DataOffset = int32_t(FirstStrip);
  }
  if (RawStrEqual(C.Make, "Canon") && !RawStrEqual(C.Model, "EOS D2000C")) C.DataOffset = int32_t(StripValue);
  // A file with no make and a 680 by 680 image is named here, after the walk, so any make tag
  // takes precedence.
  if (C.Make[0] == 0 && Width == 680 && Height == 680) {
    RawSetText(C.Make, "Imacon");
    RawSetText(C.Model, "Ixpress");
  }
}

// The stream must already be at the entry count. Values are used as they stand, except a
// multi-count strip tag, whose first offset is fetched with a seek and restore.
void RawParseTiffSubIfd(TRawCameraContext& C, int64_t Base) {
  for (int32_t Entries = Get2(C); Entries > 0 && !C.EndOfData; --Entries) {
    const TEntry E = ReadEntry(C);
    const int32_t V = int32_t(E.Value & 0x7FFFFFFF);
    switch (E.Tag) {
      case 256:
        C.RawWidth = V;
        break;
      case 257:
        C.RawHeight = V;
        break;
      case 259:
        C.Compression = V;
        break;
      case 262:
        C.Photometric = V;
        break;
      case 273:
        if (E.Count == 1) {
          C.DataOffset = int32_t(E.Value);
        } else {
          const int64_t Next = RawTell(C);
          RawSeek(C, Base + E.Value);
          C.DataOffset = int32_t(Get4(C));
          RawSeek(C, Next);
        }
        break;
      case 291:
        C.CurveOffset = int32_t(E.Value);
        C.CurveLength = int32_t(E.Count);
        break;
      default:
        break;
    }
  }
}

void RawParseExif(TRawCameraContext& C, int64_t Base) {
  // Every value is taken as a 4-byte word, and the stream goes to Base + Value and back to Next
  // for each entry. The make must already be set, which holds because IFD0's make tag (271)
  // precedes the EXIF pointer (34665).
  for (int32_t Entries = Get2(C); Entries > 0 && !C.EndOfData; --Entries) {
    const uint16_t Tag = Get2(C);
    Get2(C);
    Get4(C);
    const uint32_t Value = Get4(C);
    const int64_t Next = RawTell(C);
    RawSeek(C, Base + Value);
    if (Tag == 36867 || Tag == 36868) {
      char Ignored[19];
      RawRead(C, Ignored, 19);
    } else if (Tag == 37500 && (RawStrStartsWith(C.Make, "NIKON", 5) || RawStrStartsWith(C.Make, "OLYMPUS", 7))) {
      RawParseMakerNote(C);
    }
    RawSeek(C, Next);
  }
}

// The caller's byte order is saved and restored at the end. A "Nikon" header, compared with its
// trailing zero byte, carries its own TIFF header: Base becomes that header's position, and the
// directory sits at Base plus its offset (offset 8 gives Base + 8). An "OLYMP" header backs up 2
// bytes so the directory starts at byte 8; anything else rewinds to the start of the note, with
// Base 0.
void RawParseMakerNote(TRawCameraContext& C) {
  const uint16_t Order = C.ByteOrder;
  char Buffer[10];
  RawRead(C, Buffer, 10);
  int64_t Base = 0;
  if (std::memcmp(Buffer, "Nikon", 6) == 0) {
    Base = RawTell(C);
    C.ByteOrder = Get2(C);
    Get2(C);
    RawSeek(C, RawTell(C) + int64_t(Get4(C)) - 8);
  } else if (std::memcmp(Buffer, "OLYMP", 6) == 0) {
    RawSeek(C, RawTell(C) - 2);
  } else {
    RawSeek(C, RawTell(C) - 10);
  }
  for (int32_t Entries = Get2(C); Entries > 0 && !C.EndOfData; --Entries) {
    const uint16_t Tag = Get2(C), Type = Get2(C);
    Get4(C);
    uint32_t Value;
    // For short values only the first 2 bytes count, whatever the count.
    if (Type == 3) {
      Value = Get2(C);
      Get2(C);
    } else {
      Value = Get4(C);
    }
    const int64_t Next = RawTell(C);
    if (Tag == 12) {
      RawSeek(C, Base + Value);
      const uint32_t A = Get4(C), B = Get4(C), Cc = Get4(C), D = Get4(C);
      C.CameraRed = Ratio(A, B);
      C.CameraBlue = Ratio(Cc, D);
    } else if (Tag == 140) {
      C.CurveOffset = int32_t(Value + Base + 2112);
    } else if (Tag == 150) {
      C.CurveOffset = int32_t(Value + Base + 2);
    } else if (Tag == 151) {
      // The model still has its make prefix and trailing space here, because NormaliseNames runs
      // later.
      if (Is(C, "NIKON D100 ")) {
        RawSeek(C, Value + Base + 72);
        C.CameraRed = Get2(C) / 256.0f;
        C.CameraBlue = Get2(C) / 256.0f;
      } else if (Is(C, "NIKON D2H")) {
        RawSeek(C, Value + Base + 10);
        const uint16_t A = Get2(C), B = Get2(C), Cc = Get2(C), D = Get2(C);
        C.CameraRed = Ratio(A, B);
        C.CameraBlue = Ratio(D, Cc);
      } else if (Is(C, "NIKON D70")) {
        RawSeek(C, Value + Base + 20);
        const uint16_t A = Get2(C), B = Get2(C), Cc = Get2(C), D = Get2(C);
        C.CameraRed = Ratio(A, B);
        C.CameraBlue = Ratio(Cc, D);
      }
    } else if (Tag == 4119) {
      // Values are 256 times the multiplier: 512 gives 2.0.
      C.CameraRed = Value / 256.0f;
    } else if (Tag == 4120) {
      C.CameraBlue = Value / 256.0f;
    }
    RawSeek(C, Next);
  }
  C.ByteOrder = Order;
}

void RawParseCiff(TRawCameraContext& C, int64_t Offset, int64_t Length, int32_t Depth) {
  // A budget of 65536 records is shared by every heap in the tree.
  int64_t Budget = 1 << 16;
  ParseCiffHeap(C, Offset, Length, Depth, Budget);
  C.EndOfData = false;
}

// Fills every White cell from an encoded block, once its header word and a bit depth of 10 or 12
// check out. 16-bit words, XORed with the two key words in turn, feed a 32-bit window; each cell
// takes the next Bpp bits and is shifted up by 14 - Bpp. With Bpp 12, the first cell reads one
// word and takes bits >> 4, which leaves Count 4; the second reads another word and takes bits >>
// 8.
void RawReadCiffWhite(TRawCameraContext& C) {
  Get2(C);
  if (Get4(C) != 0x80008) return;
  if (Get4(C) == 0) return;
  const int32_t Bpp = Get2(C);
  if (Bpp != 10 && Bpp != 12) return;
  static const uint16_t Key[2] = {0x2D9B, 0xD4A6};
  uint64_t Bits = 0;
  int32_t Count = 0, K = 0;
  for (auto& Row : C.White)
    for (auto& Cell : Row) {
      while (Count < Bpp) {
        // At most 16 + 11 bits are pending, so masking to 32 bits loses none.
        Bits = (Bits << 16 | uint16_t(Get2(C) ^ Key[K])) & 0xFFFFFFFFull;
        K ^= 1;
        Count += 16;
      }
      Cell = uint16_t(((Bits >> (Count - Bpp)) & ((1u << Bpp) - 1)) << (14 - Bpp));
      Count -= Bpp;
    }
}

// The header is a run of 128-byte records of the form NAME=value, each ended by the zeroed 129th
// byte. Keys are compared with their padding spaces, and the walk stops at an EOHD record or the
// end of the file. Values are clamped to int32.
void RawParseRollei(TRawCameraContext& C) {
  const int64_t Size = StreamSize(C);
  int64_t TX = 0, TY = 0;
  for (int64_t At = 0; At + 1 <= Size; At += 128) {
    char Record[129] = {};
    RawSeek(C, At);
    RawRead(C, Record, 128);
    C.EndOfData = false;
    char* Equals = std::strchr(Record, '=');
    const char* Value = "";
    if (Equals != nullptr) {
      *Equals = 0;
      Value = Equals + 1;
    }
    const long long N = std::strtoll(Value, nullptr, 10);
    const int32_t V = int32_t(std::clamp<long long>(N, INT32_MIN, INT32_MAX));
    if (RawStrEqual(Record, "HDR")) C.DataOffset = V;
    if (RawStrEqual(Record, "X  ")) C.RawWidth = V;
    if (RawStrEqual(Record, "Y  ")) C.RawHeight = V;
    if (RawStrEqual(Record, "TX ")) TX = V;
    if (RawStrEqual(Record, "TY ")) TY = V;
    if (std::strncmp(Record, "EOHD", 4) == 0) break;
  }
  // A TX by TY block of 2-byte values is skipped: HDR 1024, TX 160, TY 120 gives 1024 + 38400 =
  // 39424.
  const int64_t Offset = int64_t(C.DataOffset) + TX * TY * 2;
  C.DataOffset = int32_t(std::clamp<int64_t>(Offset, INT32_MIN, INT32_MAX));
  RawSetText(C.Make, "Rollei");
  RawSetText(C.Model, "d530flex");
}

// The directory pointer is the file's last word. The words from there are scanned for a fixed
// marker; the word after it gives P, and P + 8 gives a count N. Strings start at P + 24 + 8N and
// run to the directory as 2-byte units, of which only the low byte is kept; example P 1000, N 3
// gives 1048.
void RawParseFoveon(TRawCameraContext& C) {
  C.ByteOrder = RawOrderIntel;
  const int64_t Size = StreamSize(C);
  // The header (up to the geometry at 248..255) comes before the directory.
  if (Size < 264) return;
  RawSeek(C, Size - 4);
  const int64_t Directory = Get4(C);
  if (Directory < 256 || Directory > Size - 4) return;
  RawSeek(C, Directory);
  for (;;) {
    const uint32_t Word = Get4(C);
    if (C.EndOfData) {
      C.EndOfData = false;
      return;
    }
    // Reaching end of data without the marker returns with nothing set.
    if (Word == 0x464D4143) break;
  }
  const int64_t P = Get4(C);
  RawSeek(C, P + 8);
  const int64_t N = Get4(C);
  const int64_t Start = P + 24 + 8 * N;
  if (C.EndOfData || Start < 0 || Start > Directory) {
    C.EndOfData = false;
    return;
  }
  std::string Text(size_t((Directory - Start) / 2), '\0');
  RawSeek(C, Start);
  for (char& Ch : Text) Ch = char(Get2(C) & 0xFF);
  std::vector<std::string> Strings;
  for (size_t At = 0; At < Text.size();) {
    const size_t End = std::min(Text.find('\0', At), Text.size());
    Strings.emplace_back(Text, At, End - At);
    At = End + 1;
  }
  // Every adjacent pair is checked as name and value; i + 1 bounds it, so a last string has no
  // value.
  for (size_t i = 0; i + 1 < Strings.size(); ++i) {
    if (Strings[i] == "CAMMANUF") RawSetText(C.Make, Strings[i + 1]);
    if (Strings[i] == "CAMMODEL") RawSetText(C.Model, Strings[i + 1]);
    if (Strings[i] == "TIME") C.Timestamp = int32_t(std::strtoll(Strings[i + 1].c_str(), nullptr, 10));
  }
  // Raw geometry is always read from bytes 248..255, whatever the directory held.
  RawSeek(C, 248);
  C.RawWidth = int32_t(Get4(C) & 0x7FFFFFFF);
  C.RawHeight = int32_t(Get4(C) & 0x7FFFFFFF);
  C.EndOfData = false;
}

// ---- Model tests ------------------------------------------------------------------------------------------

bool RawNikonIsCompressed(TRawCameraContext& C) {
  // Only compression 34713 counts. For the one model named, 256 bytes at the data offset are read,
  // and the data counts as uncompressed when bytes 15, 31, ..., 255 are all zero.
  if (C.Compression != 34713) return false;
  if (!Is(C, "D100")) return true;
  uint8_t Test[256];
  RawSeek(C, C.DataOffset);
  RawRead(C, Test, 256);
  C.EndOfData = false;
  for (int32_t i = 15; i < 256; i += 16)
    if (Test[i] != 0) return true;
  return false;
}

bool RawNikonE990Test(TRawCameraContext& C) {
  // True when any of the four byte values appears more than 400 times in 2000 bytes read at a
  // fixed offset.
  static const uint8_t Often[4] = {0x00, 0x55, 0xAA, 0xFF};
  int32_t Histogram[256] = {};
  uint8_t Data[2000];
  RawSeek(C, 2383920);
  RawRead(C, Data, 2000);
  C.EndOfData = false;
  for (uint8_t B : Data) ++Histogram[B];
  for (uint8_t B : Often)
    if (Histogram[B] > 400) return true;
  return false;
}

bool RawNikonE2100Test(TRawCameraContext& C) {
  uint8_t T[12];
  RawSeek(C, 0);
  // Reads 1024 groups of 12 bytes from the start; a single group failing the bit test answers
  // false.
  for (int32_t i = 0; i < 1024; ++i) {
    RawRead(C, T, 12);
    if ((((T[2] & T[4] & T[7] & T[9]) >> 4) & T[1] & T[6] & T[8] & T[11] & 3) != 3) {
      C.EndOfData = false;
      return false;
    }
  }
  C.EndOfData = false;
  return true;
}

bool RawMinoltaZ2Test(TRawCameraContext& C) {
  uint8_t Tail[424];
  RawSeek(C, StreamSize(C) - 424);
  RawRead(C, Tail, 424);
  C.EndOfData = false;
  // True when any of the last 424 bytes is non-zero.
  for (uint8_t B : Tail)
    if (B != 0) return true;
  return false;
}

// ---- Identification ---------------------------------------------------------------------------------------

int32_t RawCameraIdentify(TRawCameraContext& C) {
  // Everything a parser may set is cleared first, so nothing carries over from an earlier file.
  C.RawHeight = C.RawWidth = 0;
  C.Flip = 0;
  C.Make[0] = C.Model[0] = C.Model2[0] = 0;
  std::memset(C.White, 0, sizeof C.White);
  C.CameraRed = C.CameraBlue = 0;
  C.Timestamp = C.DataOffset = C.CurveOffset = C.Compression = C.ZeroAfterFF = 0;
  C.LoadRaw = nullptr;
  C.EndOfData = false;

  RawSeek(C, 0);
  // Reads the byte order and, for CIFF, the header length from the first 6 bytes, then rereads the
  // first 32 bytes as Head for signature checks.
  C.ByteOrder = Get2(C);
  const int64_t HeaderLength = Get4(C);
  uint8_t Head[32];
  RawSeek(C, 0);
  RawRead(C, Head, 32);
  C.EndOfData = false;
  const int64_t FileSize = StreamSize(C);
  const bool Ciff = std::memcmp(Head + 6, "HEAPCCDR", 8) == 0;
  static const uint8_t PhaseOne[8] = {'M', 'M', 'M', 'M', 'R', 'a', 'w', 'T'};
  // The marker is searched for anywhere in the first 32 bytes, before the byte-order test; its
  // position becomes the data offset.
  const int64_t PhaseOneAt = FileSize >= 32 ? MemSearch(Head, 32, PhaseOne, 8) : -1;

  if (PhaseOneAt >= 0) {
    RawSetText(C.Make, "Phase One");
    C.DataOffset = int32_t(PhaseOneAt);
    RawSeek(C, C.DataOffset + 8);
    RawSeek(C, RawTell(C) + int64_t(Get4(C)) + 136);
    C.RawWidth = int32_t(Get4(C) & 0x7FFFFFFF);
    RawSeek(C, RawTell(C) + 12);
    C.RawHeight = int32_t(Get4(C) & 0x7FFFFFFF);
  } else if (C.ByteOrder == RawOrderIntel || C.ByteOrder == RawOrderMotorola) {
    if (Ciff) {
      C.DataOffset = int32_t(HeaderLength);
      RawParseCiff(C, HeaderLength, FileSize - HeaderLength);
    } else {
      RawParseTiff(C, 0);
      // A TIFF whose make begins with "NIKON" but gave no raw width has its make cleared, so it is
      // rejected below.
      if (RawStrStartsWith(C.Make, "NIKON", 5) && C.RawWidth == 0) C.Make[0] = 0;
    }
  } else if (FileSize >= 4 && std::memcmp(Head, "\0MRM", 4) == 0) {
    RawParseTiff(C, 48);
    RawSeek(C, 4);
    // The data offset is the word at 4 plus 8, and geometry is at 24. The balance follows two
    // length-prefixed blocks starting at 12: red is the first word over the second, and blue the
    // fourth over the third.
    C.DataOffset = int32_t(Get4(C) + 8);
    RawSeek(C, 24);
    C.RawHeight = Get2(C);
    C.RawWidth = Get2(C);
    RawSeek(C, 12);
    RawSeek(C, RawTell(C) + int64_t(Get4(C)) + 4);
    RawSeek(C, RawTell(C) + int64_t(Get4(C)) + 12);
    const uint16_t A = Get2(C), B = Get2(C), Cc = Get2(C), D = Get2(C);
    C.CameraRed = Ratio(A, B);
    C.CameraBlue = Ratio(D, Cc);
  } else if (FileSize >= 10 && std::memcmp(Head, "\xFF\xD8\xFF\xE1", 4) == 0 && std::memcmp(Head + 6, "Exif", 4) == 0) {
    RawSeek(C, 4);
    // Reads the segment length at byte 4 and checks the byte that follows the segment; the TIFF at
    // 12 is parsed only when that byte is not 0xFF.
    RawSeek(C, 4 + int64_t(Get2(C)));
    if (GetByte(C) != 0xFF) RawParseTiff(C, 12);
  } else if (FileSize >= 2 && (std::memcmp(Head, "BM", 2) == 0 || std::memcmp(Head, "BR", 2) == 0)) {
    bool Nucore = Head[1] == 'R';
    // A "BM" file becomes the BMQ variant only with 2834 in both words at 38; otherwise it ends
    // with no make and is rejected.
    if (!Nucore) {
      C.DataOffset = 4096;
      C.ByteOrder = RawOrderIntel;
      RawSeek(C, 38);
      if (Get4(C) == 2834 && Get4(C) == 2834) {
        RawSetText(C.Model, "BMQ");
        Nucore = true;
      }
    } else {
      RawSetText(C.Model, "RAW");
    }
    if (Nucore) {
      RawSetText(C.Make, "Nucore");
      C.ByteOrder = RawOrderIntel;
      RawSeek(C, 10);
      // The word at 10 is added to 4096 for BMQ, or to 0 for "BR".
      C.DataOffset = int32_t(int64_t(C.DataOffset) + Get4(C));
      Get4(C);
      C.RawWidth = int32_t(Get4(C) & 0x7FFFFFFF);
      C.RawHeight = int32_t(Get4(C) & 0x7FFFFFFF);
      if (C.Model[0] == 'B' && C.RawWidth == 2597) {
        C.RawWidth = 2598;
        C.DataOffset -= 4096;
      }
    }
  } else if (FileSize >= 32 && std::memcmp(Head + 25, "ARECOYK", 7) == 0) {
    RawSetText(C.Make, "CONTAX");
    RawSetText(C.Model, "N DIGITAL");
  } else if (FileSize >= 8 && std::memcmp(Head, "FUJIFILM", 8) == 0) {
    RawSeek(C, 84);
    // The TIFF base is the word at 84 plus 12; the data offset is then read big-endian from 100.
    RawParseTiff(C, int64_t(Get4(C)) + 12);
    C.ByteOrder = RawOrderMotorola;
    RawSeek(C, 100);
    C.DataOffset = int32_t(Get4(C));
  } else if (FileSize >= 9 && std::memcmp(Head, "DSC-Image", 9) == 0) {
    RawParseRollei(C);
  } else if (FileSize >= 4 && std::memcmp(Head, "FOVb", 4) == 0) {
    RawParseFoveon(C);
  } else {
    for (const TSizeRow& Row : SizeTable)
      if (Row.Size == FileSize) {
        RawSetText(C.Make, Row.Make);
        RawSetText(C.Model, Row.Model);
      }
  }
  C.EndOfData = false;

  NormaliseNames(C);
  // A file that no signature, parser or size row named is rejected here.
  if (C.Make[0] == 0) return 1;

  C.LoadRaw = nullptr;
  // Defaults for every make: the image starts as the full raw size, and the row functions change
  // only what differs.
  C.Height = C.RawHeight;
  C.Width = C.RawWidth;
  C.TopMargin = C.LeftMargin = 0;
  C.Colors = 3;
  C.Filters = 0x94949494;
  C.Black = 0;
  C.IsCMY = C.IsFoveon = C.UseCoeff = 0;
  std::fill(std::begin(C.PreMul), std::end(C.PreMul), 1.0f);
  std::memset(C.Coeff, 0, sizeof C.Coeff);
  C.YMag = 1;
  C.RgbMax = 0x4000;

  C.IsCanon = RawStrEqual(C.Make, "Canon") ? 1 : 0;
  if (C.IsCanon != 0) {
    // CRW files hold Canon's block coding (its low bits sit at CRW offsets); TIFF-structured Canon files
    // hold lossless JPEG, whose frame gives the sensor size (a camera row may give it instead).
    if (Ciff) {
      C.Filters = 0x61616161;
      // The compressed loader is chosen only once a raw width is known, so a CIFF without the
      // 0x1031 record keeps a null loader and fails below.
      if (C.RawWidth != 0) C.LoadRaw = CanonCompressedLoadRaw;
    } else {
      C.LoadRaw = LosslessJpegLoadRaw;
    }
  } else if (RawStrEqual(C.Make, "NIKON")) {
    // Runs after NormaliseNames, so the model test inside sees the short model name.
    C.LoadRaw = RawNikonIsCompressed(C) ? NikonCompressedLoadRaw : NikonLoadRaw;
  }

  if (RawStrEqualNoCase(C.Make, "KODAK")) {
    if (!KodakRows(C, FileSize)) return 1;
  } else {
    const TRowResult Row = CameraRows(C, Head, FileSize);
    if (Row.Unknown) return 1;
  }

  // A null loader or zero height means no row could describe the file. A missing raw size falls
  // back to the image size.
  if (C.LoadRaw == nullptr || C.Height == 0) return 1;
  if (C.RawHeight == 0) C.RawHeight = C.Height;
  if (C.RawWidth == 0) C.RawWidth = C.Width;
  if (C.Colors == 4 && C.UseCoeff == 0) RawCoeffFourColor(C);
  // Coefficient rows 0 and 2 are scaled by RedScale and BlueScale, for at most four colours.
  if (C.UseCoeff != 0)
    for (int32_t c = 0; c < C.Colors && c < 4; ++c) {
      C.Coeff[0][c] *= C.RedScale;
      C.Coeff[2][c] *= C.BlueScale;
    }
  // Turns a 3-colour pattern into 4 by raising every nibble 9 to 11 and every nibble 6 to 14;
  // neither sum reaches 16, so nothing carries into the next nibble. Example: 0x94949494 becomes
  // 0xB4B4B4B4, and 0x61616161 becomes 0xE1E1E1E1.
  if (C.FourColorRGB != 0 && C.Filters != 0 && C.Colors == 3) {
    for (int32_t i = 0; i < 32; i += 4) {
      const uint32_t Group = (C.Filters >> i) & 15;
      if (Group == 9) C.Filters += 2u << i;
      if (Group == 6) C.Filters += 8u << i;
    }
    C.Colors = 4;
    C.PreMul[3] = C.PreMul[1];
    if (C.UseCoeff != 0)
      for (auto& Row : C.Coeff) Row[3] = Row[1] /= 2;
  }
  // Leaves the stream at the pixel data for LoadRaw.
  RawSeek(C, C.DataOffset);
  return 0;
}

}  // namespace zv
