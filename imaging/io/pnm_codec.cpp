/*
 * Reads the Netpbm formats P1 to P6 and WBMP from a stream into a TIEBitmap, and writes P4, P5, P6
 * and WBMP. While reading, a TByteInput buffers bytes to split the text header into tokens and
 * fill TIOParamsVals; ParamsOnly stops there, before any allocation. Sync then moves the stream
 * back to the first byte not consumed. Binary rasters are read straight from the stream, and text
 * rasters keep reading through the buffer. The writers choose a layout, convert the bitmap to it
 * if needed, and send the header and rows through SafeStreamWrite. In ie24RGB rows bytes run blue,
 * green, red, and in ie1g a set bit is white.
 */
#include "imaging/io/pnm_codec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/ie_streams.h"
#include "imaging/io/io_params.h"
#include "platform/streams.h"

namespace zv {

namespace pnm_detail {

// Tests ASCII ranges directly, so the result does not depend on the C locale as isalnum does.
bool IsAlnum(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Strips only spaces and tabs from both ends, which leaves any carriage return or other control
// bytes in place.
std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Buffered byte input over a stream; Sync puts the stream's position right after the last byte taken.
class TByteInput {
public:
  explicit TByteInput(TStream* Stream) : FStream(Stream) {}
  // Syncing on destruction means a reader that goes out of scope leaves the stream just after the
  // last byte it handed out; PnmReadToken depends on this.
  ~TByteInput() { Sync(); }
  // Returns a byte from 0 to 255, or -1 at end of stream; a negative count from Read is treated as
  // end of stream.
  int Get() {
    if (FPos == FLen) {
      FLen = size_t(std::max<int64_t>(0, FStream->Read(FBuffer.data(), int64_t(FBuffer.size()))));
      FPos = 0;
      if (FLen == 0) return -1;
    }
    return FBuffer[FPos++];
  }
  void Sync() {
    // Seeks back over the bytes that were buffered but not used. For example, with 4096 bytes
    // buffered and 20 taken, it seeks by -4076.
    if (FPos < FLen) FStream->Seek(-int64_t(FLen - FPos), soCurrent);
    FPos = FLen = 0;
  }

private:
  TStream* FStream;
  std::array<uint8_t, 4096> FBuffer{};
  size_t FPos = 0;
  size_t FLen = 0;
};

// Skips every byte that is neither alphanumeric nor '#'. A '#' yields '#' plus the trimmed rest of
// that line; anything else yields a run of alphanumerics. An empty result means only that the
// stream ended.
std::string ReadToken(TByteInput& In) {
  std::string Token;
  int c;
  do {
    c = In.Get();
    if (c < 0) return Token;
  } while (!IsAlnum(c) && c != '#');
  if (c == '#') {
    std::string Text;
    while ((c = In.Get()) >= 0 && c != '\n' && c != '\r') Text.push_back(char(c));
    return '#' + TrimBlanks(Text);
  }
  Token.push_back(char(c));
  while ((c = In.Get()) >= 0 && IsAlnum(c)) Token.push_back(char(c));
  return Token;
}

// Decimal value of a token, -1 when it is not a number (or too long to be a sensible one).
int64_t Number(const std::string& Token) {
  // Nine digits at most keeps the value under 10^9, so the product of two such values fits in
  // int64 and each one fits in int32.
  if (Token.empty() || Token.size() > 9) return -1;
  int64_t v = 0;
  for (char c : Token) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A raster can be cut short, but a header that asks for more than this many pixels per byte left in
// the stream is taken as broken rather than allocated.
constexpr int64_t MaxPixelsPerByte = 32768;

bool Plausible(int64_t Width, int64_t Height, int64_t BytesLeft) {
  // With 100 bytes left, up to 3,276,800 pixels pass; when the stream has zero or fewer bytes left
  // it counts as 1, allowing 32768.
  return Width * Height <= std::max<int64_t>(1, BytesLeft) * MaxPixelsPerByte;
}

bool IsMagic(const std::string& T) { return T.size() == 2 && T[0] == 'P' && T[1] >= '1' && T[1] <= '6'; }

// Reports Done times PerStep, rounded. With PerStep set to 100/Height, for example 0.5 for 200
// rows, row 50 reports 25.
void ReportRow(TIEProgressRecord& Progress, int64_t Done) {
  if (Progress.OnProgress) Progress.Report(int(std::lrint(double(Done) * Progress.PerStep)));
}

// Maps 0..Max onto 0..255 with rounding; for example, 7 with Max 15 gives 119.
uint8_t Scale8(int64_t v, int64_t Max) { return uint8_t(std::lrint(double(v) / double(Max) * 255.0)); }

// Each sample is a separate token. A missing or non-numeric token gives -1, which is clamped to 0,
// so text that ends early fills the remaining pixels with black.
void ReadTextRaster(TByteInput& In, TIEBitmap* Bitmap, char Magic, int64_t Max, TIEProgressRecord& Progress) {
  const int32_t W = Bitmap->GetWidth(), H = Bitmap->GetHeight();
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* Row = Bitmap->GetScanline(y);
    for (int32_t x = 0; x < W; ++x) {
      uint8_t rgb[3];
      if (Magic == '2') {
        int64_t v = std::max<int64_t>(0, Number(ReadToken(In)));
        rgb[0] = rgb[1] = rgb[2] = Scale8(v, Max);
      } else {
        for (int i = 0; i < 3; ++i) rgb[i] = Scale8(std::max<int64_t>(0, Number(ReadToken(In))), Max);
      }
      // Writes into three bytes per pixel in blue, green, red order, so the bitmap must be
      // ie24RGB.
      Row[x * 3] = rgb[2];
      Row[x * 3 + 1] = rgb[1];
      Row[x * 3 + 2] = rgb[0];
    }
    ReportRow(Progress, y + 1);
  }
}

// Any byte other than '0' or '1' is skipped, so the digits need no separators. Pixels after the
// end of the stream keep whatever the bitmap held when it was allocated.
void ReadP1(TByteInput& In, TIEBitmap* Bitmap, TIEProgressRecord& Progress) {
  const int32_t W = Bitmap->GetWidth(), H = Bitmap->GetHeight();
  int32_t x = 0, y = 0;
  uint8_t* Row = Bitmap->GetScanline(0);
  int c;
  while (y < H && (c = In.Get()) >= 0) {
    if (c != '0' && c != '1') continue;
    // Bits run from the most significant bit first; for example, x = 10 is byte 1 with mask 0x20.
    const uint8_t Bit = uint8_t(0x80 >> (x & 7));
    // A '0' sets the bit and a '1' clears it, because ie1g treats a set bit as white.
    if (c == '0')
      Row[x >> 3] |= Bit;
    else
      Row[x >> 3] &= uint8_t(~Bit);
    if (++x == W) {
      x = 0;
      if (++y < H) {
        ReportRow(Progress, y);
        Row = Bitmap->GetScanline(y);
      }
    }
  }
}

// Reads up to Count bytes; the rest of Buffer is left as it was.
void ReadSome(TStream* Stream, void* Buffer, int64_t Count) { Stream->Read(Buffer, Count); }

void ReadRawRaster(TStream* Stream, TIEBitmap* Bitmap, char Magic, int64_t Max, bool Native,
                   TIEProgressRecord& Progress) {
  const int32_t W = Bitmap->GetWidth(), H = Bitmap->GetHeight();
  const int64_t Samples = Magic == '6' ? 3 : 1;
  const bool Wide = Max > 255;
  // Holds one stream row. For example, W = 100 with P6 and 16-bit samples needs 100 × 3 × 2 = 600
  // bytes.
  std::vector<uint8_t> Buf(size_t(int64_t(W) * Samples * (Wide ? 2 : 1)), 0);
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* Row = Bitmap->GetScanline(y);
    if (Magic == '4') {
      // Bitmap rows are read straight into the scanline; the bits are inverted only after every
      // row has been read.
      ReadSome(Stream, Row, (int64_t(W) + 7) / 8);
      ReportRow(Progress, y + 1);
      continue;
    }
    // Zero-filling first means a short read at the end of the stream leaves black samples instead
    // of the previous row's samples.
    std::fill(Buf.begin(), Buf.end(), 0);
    ReadSome(Stream, Buf.data(), int64_t(Buf.size()));
    for (int32_t x = 0; x < W; ++x) {
      if (Magic == '5') {
        if (!Wide) {
          // A maximum of 255 is copied as it is; a lower one is stretched, so 50 with Max 100
          // becomes 128.
          const uint8_t v = Max < 255 ? Scale8(Buf[x], Max) : Buf[x];
          Row[x * 3] = Row[x * 3 + 1] = Row[x * 3 + 2] = v;
        } else {
          // Sixteen-bit samples are stored most significant byte first.
          const uint32_t v = (uint32_t(Buf[x * 2]) << 8) | Buf[x * 2 + 1];
          // In native form the sample is stretched to the full 16-bit range; for example, 4095
          // with Max 4095 becomes 65535.
          if (Native)
            reinterpret_cast<uint16_t*>(Row)[x] = uint16_t(std::lrint(double(v) / double(Max) * 65535.0));
          else
            Row[x * 3] = Row[x * 3 + 1] = Row[x * 3 + 2] = Scale8(v, Max);
        }
      } else if (!Wide) {
        // Samples are red, green, blue; the bitmap holds blue, green, red.
        for (int i = 0; i < 3; ++i) {
          const uint8_t v = Max < 255 ? Scale8(Buf[x * 3 + i], Max) : Buf[x * 3 + i];
          Row[x * 3 + (2 - i)] = v;
        }
      } else {
        // Scaled by the maximum as grey samples are, so that a maximum below 65535 keeps its brightness.
        for (int i = 0; i < 3; ++i) {
          // Pixel x starts at byte 6x and sample i at 6x + 2i. The native ieRGB48 words stay in
          // red, green, blue order, unlike the 24-bit path.
          const uint8_t* p = &Buf[size_t(x) * 6 + size_t(i) * 2];
          const uint32_t v = (uint32_t(p[0]) << 8) | p[1];
          if (Native)
            reinterpret_cast<uint16_t*>(Row)[x * 3 + i] = uint16_t(std::lrint(double(v) / double(Max) * 65535.0));
          else
            Row[x * 3 + (2 - i)] = Scale8(v, Max);
        }
      }
    }
    ReportRow(Progress, y + 1);
  }
  // Inverts every byte of each row, padding included, so that the P4 bit order matches the ie1g
  // bit order.
  if (Magic == '4') {
    for (int32_t y = 0; y < H; ++y) {
      uint8_t* Row = Bitmap->GetScanline(y);
      for (int32_t i = 0, n = Bitmap->GetRowLen(); i < n; ++i) Row[i] = uint8_t(~Row[i]);
    }
  }
}

// ---- WBMP multi-byte integers --------------------------------------------------------------------------

// False when the stream ends inside the number or it runs past four bytes.
bool ReadMbi(TStream* Stream, uint32_t& Value) {
  Value = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b;
    if (Stream->Read(&b, 1) != 1) return false;
    // Each byte adds 7 bits, and a set high bit means another byte follows; for example, 0x81 0x00
    // gives 128.
    Value = (Value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

// Emits the most significant 7-bit group first and sets the high bit on every byte except the
// last; for example, 300 gives 0x82 0x2C.
void PutMbi(std::vector<uint8_t>& Out, uint32_t v) {
  uint8_t Tmp[5];
  int n = 0;
  do {
    Tmp[n++] = uint8_t(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n > 0) {
    --n;
    Out.push_back(uint8_t(Tmp[n] | (n > 0 ? 0x80 : 0)));
  }
}

// Nearest-neighbour scaling of a 1-bit image.
void Scale1Bit(TIEBitmap* Source, TIEBitmap* Dest, int32_t W, int32_t H) {
  // Dest is allocated here and each row is zeroed, so only set source bits need copying.
  Dest->Allocate(W, H, ie1g);
  const int32_t SW = Source->GetWidth(), SH = Source->GetHeight();
  for (int32_t y = 0; y < H; ++y) {
    // Source rows and columns are picked by integer ratio; for example, SH 510 with H 255 takes
    // every second row.
    const uint8_t* Src = Source->GetScanline(int32_t(int64_t(y) * SH / H));
    uint8_t* Row = Dest->GetScanline(y);
    std::memset(Row, 0, size_t(Dest->GetRowLen()));
    for (int32_t x = 0; x < W; ++x) {
      const int32_t sx = int32_t(int64_t(x) * SW / W);
      if (Src[sx >> 3] & (0x80 >> (sx & 7))) Row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
  }
}

}  // namespace pnm_detail

using namespace pnm_detail;

// Reads one token and, through the reader's destructor, leaves the stream just after it.
std::string PnmReadToken(TStream* Stream) {
  TByteInput In(Stream);
  return ReadToken(In);
}

// Needs the magic token followed by two positive numbers within the first 501 tokens, with
// comments skipped. The stream position is restored whatever the result.
bool PnmTest(TStream* Stream) {
  const int64_t Start = Stream->Position();
  int64_t Values[2] = {-1, -1};
  int Found = 0;
  bool Ok = true;
  {
    TByteInput In(Stream);
    for (int i = 0; i < 501 && Found < 3; ++i) {
      const std::string Token = ReadToken(In);
      if (Token.empty()) break;
      if (Token[0] == '#') continue;
      if (Found == 0) {
        if (!IsMagic(Token)) {
          Ok = false;
          break;
        }
      } else {
        Values[Found - 1] = Number(Token);
      }
      ++Found;
    }
  }
  Stream->SetPosition(Start);
  // For example, "P5 0 10" fails because the width is not positive.
  return Ok && Found == 3 && Values[0] > 0 && Values[1] > 0;
}

void PnmReadImage(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                  TIEProgressRecord& Progress) {
  TByteInput In(Stream);
  Params.PnmComments.Clear();
  std::string Magic;
  int64_t Width = -1, Height = -1, Max = -1;
  // Comments may appear anywhere in the header and are stored without their '#'.
  int Found = 0;  // 0 magic, 1 width, 2 height, 3 maximum
  while (Found < 4) {
    const std::string Token = ReadToken(In);
    if (Token.empty()) break;
    if (Token[0] == '#') {
      Params.PnmComments.Add(Token.substr(1));
      continue;
    }
    switch (Found) {
      case 0:
        Magic = Token;
        if (Magic == "P1" || Magic == "P4") Max = 1;
        break;
      case 1:
        Width = Number(Token);
        break;
      case 2:
        Height = Number(Token);
        break;
      default:
        Max = Number(Token);
        break;
    }
    ++Found;
    // P1 and P4 have no maximum value, so the header ends after the height and Max stays 1.
    if (Found == 3 && (Magic == "P1" || Magic == "P4")) break;
  }
  // A missing or non-numeric size aborts before Params is changed at all.
  if (Width <= 0 || Height <= 0) {
    Progress.SetAborted();
    return;
  }
  Params.FreePalette();
  Params.Width = Params.OriginalWidth = int32_t(Width);
  Params.Height = Params.OriginalHeight = int32_t(Height);
  Params.SetDpiX(DefaultDpiX);
  Params.SetDpiY(DefaultDpiY);
  Progress.PerStep = 100.0 / double(Height);
  if (!IsMagic(Magic) || Max <= 0 || Max > 65535) {
    Progress.SetAborted();
    return;
  }
  const char Kind = Magic[1];
  const bool Wide = Max > 255;
  // Text formats report 8 bits even when Max exceeds 255; only raw grey and colour report 16.
  Params.BitsPerSample = (Kind == '1' || Kind == '4') ? 1 : ((Kind == '5' || Kind == '6') && Wide ? 16 : 8);
  Params.SamplesPerPixel = (Kind == '3' || Kind == '6') ? 3 : 1;
  if (ParamsOnly) return;
  // The 16-bit formats are used only for wide raw rasters when native format is requested; grey
  // data otherwise goes into ie24RGB.
  const bool Native = Params.NativePixelFormat != 0;
  TIEPixelFormat Format = ie24RGB;
  if (Kind == '1' || Kind == '4')
    Format = ie1g;
  else if (Kind == '5' && Wide && Native)
    Format = ieGray16;
  else if (Kind == '6' && Wide && Native)
    Format = ieRGB48;
  // Syncing here makes Position mark the end of the header for the size check and lets the binary
  // readers start at the raster. The text readers continue through In, which refills from there.
  In.Sync();
  if (!Plausible(Width, Height, Stream->Size() - Stream->Position()) ||
      !Bitmap->Allocate(int32_t(Width), int32_t(Height), Format)) {
    Progress.SetAborted();
    return;
  }
  if (Kind == '1') {
    ReadP1(In, Bitmap, Progress);
  } else if (Kind == '2' || Kind == '3') {
    ReadTextRaster(In, Bitmap, Kind, Max, Progress);
  } else {
    ReadRawRaster(Stream, Bitmap, Kind, Max, Native, Progress);
  }
}

void PnmWriteImage(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress) {
  const int32_t W = Bitmap->GetWidth(), H = Bitmap->GetHeight();
  if (W <= 0 || H <= 0) {
    Progress.SetAborted();
    return;
  }
  uint8_t Dummy = 0;
  // Refers either to the caller's abort flag or to a local one, so the writes below always have a
  // flag to use.
  uint8_t& Abort = Progress.Abort != nullptr ? *Progress.Abort : Dummy;
  Progress.PerStep = 100.0 / H;
  std::string Comments;
  // Each comment becomes "\n# text\n" placed after the magic; for example, "x" gives "P5 \n# x\n10
  // 20 255\n".
  for (int i = 0; i < Params.PnmComments.Count(); ++i) Comments += "\n# " + Params.PnmComments.Get(i) + "\n";
  const TIEPixelFormat Format = Bitmap->GetPixelFormat();
  const int32_t Bits = Params.BitsPerSample, Spp = Params.SamplesPerPixel;
  enum { kP4, kP5, kP6Wide24, kP6Wide48, kP6 } Kind;
  // The checks are tried in order, so 1-bit parameters or an ie1g bitmap always give P4. Grey
  // output is computed from an ie24RGB copy.
  if ((Bits == 1 && Spp == 1) || Format == ie1g)
    Kind = kP4;
  else if (Bits == 8 && Spp == 1)
    Kind = kP5;
  else if (Bits == 16 && Spp == 3 && Format == ie24RGB)
    Kind = kP6Wide24;
  else if (Format == ieRGB48)
    Kind = kP6Wide48;
  else if ((Bits == 8 && Spp == 3) || Format == ie24RGB)
    Kind = kP6;
  else {
    Abort = 1;  // no kind holds this bitmap with these parameters: nothing is written
    return;
  }
  // The rows are taken from a bitmap of the layout the kind needs.
  const TIEPixelFormat Needed = Kind == kP4 ? ie1g : (Kind == kP6Wide48 ? ieRGB48 : ie24RGB);
  TIEBitmap Converted;
  TIEBitmap* Source = Bitmap;
  if (Format != Needed) {
    Converted.Assign(Bitmap);
    Converted.ConvertToFormat(Needed);
    Source = &Converted;
  }
  const std::string Dims = std::to_string(W) + " " + std::to_string(H);
  std::string Header;
  switch (Kind) {
    case kP4: Header = "P4 " + Comments + Dims + "\n"; break;
    case kP5: Header = "P5 " + Comments + Dims + " 255\n"; break;
    case kP6: Header = "P6 " + Comments + Dims + " 255\n"; break;
    default: Header = "P6 " + Comments + Dims + " 65535\n"; break;
  }
  SafeStreamWrite(Stream, Abort, Header.data(), int64_t(Header.size()));
  std::vector<uint8_t> Out;
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* Row = Source->GetScanline(y);
    Out.clear();
    switch (Kind) {
      case kP4:
        // Inverted because P4 marks black with 1; the padding bits of the last byte are written as
        // well.
        for (int32_t i = 0; i < (W + 7) / 8; ++i) Out.push_back(uint8_t(~Row[i]));
        break;
      case kP5:
        for (int32_t x = 0; x < W; ++x)
          Out.push_back(uint8_t((Row[x * 3 + 2] * 21 + Row[x * 3 + 1] * 71 + Row[x * 3] * 8) / 100));
        break;
      case kP6Wide24:
        for (int32_t x = 0; x < W; ++x)
          for (int i = 2; i >= 0; --i) {
            // Multiplying by 257 maps 255 to 65535 and 128 to 0x8080, written high byte first in
            // red, green, blue order.
            const uint32_t v = Row[x * 3 + i] * 257u;
            Out.push_back(uint8_t(v >> 8));
            Out.push_back(uint8_t(v));
          }
        break;
      case kP6Wide48:
        // Native 16-bit words are written most significant byte first, in their stored red, green,
        // blue order.
        for (int32_t i = 0; i < W * 3; ++i) {
          const uint16_t v = reinterpret_cast<const uint16_t*>(Row)[i];
          Out.push_back(uint8_t(v >> 8));
          Out.push_back(uint8_t(v));
        }
        break;
      case kP6:
        for (int32_t x = 0; x < W; ++x) {
          Out.push_back(Row[x * 3 + 2]);
          Out.push_back(Row[x * 3 + 1]);
          Out.push_back(Row[x * 3]);
        }
        break;
    }
    SafeStreamWrite(Stream, Abort, Out.data(), int64_t(Out.size()));
    ReportRow(Progress, y + 1);
  }
}

// Accepts only type 0 with a zero fixed-header byte and a non-zero size. Rows are read into ie1g
// without inversion, and a short read leaves a row's allocated contents in place.
void WbmpReadImage(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                   TIEProgressRecord& Progress) {
  uint32_t Type, Fixed, Width, Height;
  if (!ReadMbi(Stream, Type) || !ReadMbi(Stream, Fixed) || !ReadMbi(Stream, Width) || !ReadMbi(Stream, Height) ||
      Type != 0 || Fixed != 0 || Width == 0 || Height == 0) {
    Progress.SetAborted();
    return;
  }
  Params.BitsPerSample = 1;
  Params.SamplesPerPixel = 1;
  Params.Width = Params.OriginalWidth = int32_t(Width);
  Params.Height = Params.OriginalHeight = int32_t(Height);
  Params.SetDpiX(DefaultDpiX);
  Params.SetDpiY(DefaultDpiY);
  Params.FreePalette();
  if (ParamsOnly) return;
  if (!Plausible(Width, Height, Stream->Size() - Stream->Position()) ||
      !Bitmap->Allocate(int32_t(Width), int32_t(Height), ie1g)) {
    Progress.SetAborted();
    return;
  }
  Progress.PerStep = 100.0 / Height;
  const int64_t RowBytes = (int64_t(Width) + 7) / 8;
  for (uint32_t y = 0; y < Height; ++y) {
    Stream->Read(Bitmap->GetScanline(int32_t(y)), RowBytes);
    ReportRow(Progress, y);
  }
}

void WbmpWriteImage(TStream* Stream, TIEBitmap* Bitmap, TIEProgressRecord& Progress) {
  uint8_t Dummy = 0;
  uint8_t& Abort = Progress.Abort != nullptr ? *Progress.Abort : Dummy;
  TIEBitmap Converted, Scaled;
  TIEBitmap* Work = Bitmap;
  if (Bitmap->GetPixelFormat() != ie1g) {
    Converted.Assign(Bitmap);
    Converted.ConvertToFormat(ie1g);
    Work = &Converted;
  }
  int32_t W = Work->GetWidth(), H = Work->GetHeight();
  if (W <= 0 || H <= 0) {
    Progress.SetAborted();
    return;
  }
  // Shrinks the image so its longer side is 255 while keeping the aspect ratio; for example, 1000
  // × 400 becomes 255 × 102.
  if (W > 255 || H > 255) {
    int32_t NW, NH;
    if (W > H) {
      NW = 255;
      NH = std::max<int32_t>(1, int32_t(std::round(double(H) * 255.0 / W)));
    } else {
      NW = std::max<int32_t>(1, int32_t(std::round(double(W) * 255.0 / H)));
      NH = 255;
    }
    Scale1Bit(Work, &Scaled, NW, NH);
    Work = &Scaled;
    W = NW;
    H = NH;
  }
  std::vector<uint8_t> Header;
  // Writes type 0, a zero fixed-header byte, then the width and height as multi-byte integers.
  PutMbi(Header, 0);
  Header.push_back(0);
  PutMbi(Header, uint32_t(W));
  PutMbi(Header, uint32_t(H));
  SafeStreamWrite(Stream, Abort, Header.data(), int64_t(Header.size()));
  Progress.PerStep = 100.0 / H;
  const int64_t RowBytes = (int64_t(W) + 7) / 8;
  for (int32_t y = 0; y < H; ++y) {
    SafeStreamWrite(Stream, Abort, Work->GetScanline(y), RowBytes);
    ReportRow(Progress, y);
  }
}

// These registry entry points only reorder arguments for the codec functions; the WBMP writer
// ignores Params.
void PnmRegistryRead(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress,
                     bool ParamsOnly) {
  PnmReadImage(Stream, Bitmap, Params, ParamsOnly, Progress);
}
void PnmRegistryWrite(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress) {
  PnmWriteImage(Stream, Bitmap, Params, Progress);
}
void WbmpRegistryRead(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress,
                      bool ParamsOnly) {
  WbmpReadImage(Stream, Bitmap, Params, ParamsOnly, Progress);
}
void WbmpRegistryWrite(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals&, TIEProgressRecord& Progress) {
  WbmpWriteImage(Stream, Bitmap, Progress);
}

}  // namespace zv
