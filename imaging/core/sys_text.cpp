/*
 * Holds the small helpers the imaging code shares: byte-order swaps, scroll-bar setters, XMP
 * packet handling, number and text conversion, gray palettes, YCbCr conversion, EXIF orientation
 * and window-handle lookup. The scroll-bar setters build a SCROLLINFO with only the mask they need
 * and send it through the flat or standard API. The XMP functions recognise, unpack and build
 * packets made of IEXMPSignature followed by the text. ApplyExifOrientation works only through the
 * functions installed in ProcessingHooks, so those must be set before it can turn a bitmap.
 * FloatToStrPoint reads the shared FormatSettings to find the separator it replaces.
 */
#include "imaging/core/sys_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/core/bitmap.h"
#include "platform/controls.h"
#include "imaging/core/proc_hooks.h"
#include "platform/lists.h"
#include "platform/windows.h"

namespace zv {

// ---- Byte order ---------------------------------------------------------------------------------------

uint32_t SwapWordBytes(uint32_t V) { return (V & 0xFFFF0000u) | ((V & 0xFFu) << 8) | ((V >> 8) & 0xFFu); }

// Swaps each pair of bytes in place. It returns the address just past the last pair, which is P +
// 2 * Count, not P; a Count of zero or less leaves the data untouched and returns P.
void* SwapWordArray(void* P, int32_t Count) {
  auto* bytes = static_cast<uint8_t*>(P);
  for (int32_t i = 0; i < Count; ++i, bytes += 2) std::swap(bytes[0], bytes[1]);
  return bytes;
}

// Reverses all four bytes, so 0x11223344 becomes 0x44332211.
uint32_t SwapDWordBytes(uint32_t V) {
  return (V >> 24) | ((V >> 8) & 0xFF00u) | ((V << 8) & 0xFF0000u) | (V << 24);
}

uint16_t SwapWordIf(uint16_t V, bool BigEndian) {
  // V fits in 16 bits, so the upper half that SwapWordBytes keeps is zero and the cast loses
  // nothing: 0x1234 becomes 0x3412.
  return BigEndian ? static_cast<uint16_t>(SwapWordBytes(V)) : V;
}

uint32_t SwapDWordIf(uint32_t V, bool BigEndian) { return BigEndian ? SwapDWordBytes(V) : V; }

// ---- Files, URLs, windows and input -------------------------------------------------------------------

int32_t UrlKind(const std::string& Name) {
  const std::string lower = LowerCase(Name);
  if (lower.starts_with("http://")) return 1;
  if (lower.starts_with("https://")) return 2;
  if (lower.starts_with("ftp://")) return 3;
  return 0;
}

bool IsPrimaryMouseButtonDown() {
  // When the buttons are swapped the primary button is the physical right one. A negative
  // GetAsyncKeyState value means the key is down now.
  const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  if (!swapped) return GetAsyncKeyState(VK_LBUTTON) < 0;
  return GetAsyncKeyState(VK_RBUTTON) < 0;
}

namespace {

// Only cbSize and fMask are set. Each caller must fill every field its mask names before the
// structure is applied.
SCROLLINFO ScrollInfo(UINT Mask) {
  SCROLLINFO info;
  info.cbSize = sizeof(SCROLLINFO);
  info.fMask = Mask;
  return info;
}

int ApplyScrollInfo(HWND Wnd, int Bar, const SCROLLINFO& Info, bool Redraw, bool Flat) {
  return Flat ? FlatSB_SetScrollInfo(Wnd, Bar, &Info, Redraw) : SetScrollInfo(Wnd, Bar, &Info, Redraw);
}

}  // namespace

void SetScrollBarInfo(HWND Wnd, int Bar, int Min, int Max, int Page, int Pos, bool Redraw, bool Flat) {
  SCROLLINFO info = ScrollInfo(SIF_RANGE | SIF_PAGE | SIF_POS);
  info.nMin = Min;
  info.nMax = Max;
  // nPage is unsigned, so Page is expected to be zero or more.
  info.nPage = static_cast<UINT>(Page);
  info.nPos = Pos;
  ApplyScrollInfo(Wnd, Bar, info, Redraw, Flat);
}

bool SetScrollBarRange(HWND Wnd, int Bar, int Min, int Max, bool Redraw, bool Flat) {
  SCROLLINFO info = ScrollInfo(SIF_RANGE);
  info.nMin = Min;
  info.nMax = Max;
  ApplyScrollInfo(Wnd, Bar, info, Redraw, Flat);
  return true;
}

void SetScrollBarPos(HWND Wnd, int Bar, int Pos, bool Redraw, bool Flat) {
  SCROLLINFO info = ScrollInfo(SIF_POS);
  info.nPos = Pos;
  ApplyScrollInfo(Wnd, Bar, info, Redraw, Flat);
}

bool EnableScrollBarEx(HWND Wnd, int Bar, UINT Arrows, bool Flat) {
  return Flat ? FlatSB_EnableScrollBar(Wnd, Bar, Arrows) : EnableScrollBar(Wnd, static_cast<UINT>(Bar), Arrows);
}

bool ShowScrollBarEx(HWND Wnd, int Bar, bool Show, bool Flat) {
  return Flat ? FlatSB_ShowScrollBar(Wnd, Bar, Show) : ShowScrollBar(Wnd, Bar, Show);
}

// ---- XMP ----------------------------------------------------------------------------------------------

const uint8_t* IsXMPPayload(const void* Data, int32_t Len) {
  // A packet is at least 30 bytes long and starts with the 24-byte signature.
  if (Data == nullptr || Len < 30) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(Data);
  if (std::memcmp(bytes, IEXMPSignature, 24) != 0) return nullptr;
  // The zero that ends the signature must lie inside the payload; a packet without one is no packet.
  const void* zero = std::memchr(bytes, 0, static_cast<size_t>(Len));
  if (zero == nullptr) return nullptr;
  return static_cast<const uint8_t*>(zero) + 1;
}

bool ExtractXMP(const void* Data, int32_t Len, std::string& Xmp) {
  const uint8_t* text = IsXMPPayload(Data, Len);
  if (text == nullptr) return false;
  const auto* start = static_cast<const uint8_t*>(Data);
  // Everything after the first zero byte, up to Len, is taken as the XMP text.
  Xmp.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(Len - (text - start)));
  return true;
}

void BuildXMPPayload(const std::string& Xmp, void*& Data, int32_t& Len) {
  // The block is the signature followed by the text, with no terminator added. It is allocated
  // with malloc, so the caller frees it with free. An empty Xmp gives a block holding only the
  // signature.
  Len = IEXMPSignatureSize + static_cast<int32_t>(Xmp.size());
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(Len)));
  if (block == nullptr) throw EOutOfMemory("Out of memory");
  std::memcpy(block, IEXMPSignature, IEXMPSignatureSize);
  std::memcpy(block + IEXMPSignatureSize, Xmp.data(), Xmp.size());
  Data = block;
}

// ---- Numbers and text ---------------------------------------------------------------------------------

std::string FloatToStrPoint(long double X) {
  std::string s = FloatToStr(X);
  // Any comma and the locale's decimal separator both become '.', so "3,5" turns into "3.5"
  // whatever the locale.
  for (char& c : s)
    if (c == ',' || c == FormatSettings.DecimalSeparator) c = '.';
  return s;
}

void FloatToStrPointDirect(std::string& S, long double X) { S = FloatToStrPoint(X); }

// Approximates Value with continued fractions, building each denominator as previous + k * den and
// rounding a * den to get the numerator. For 0.75, the first step gives 1/1, then k = 3 gives den
// = 4 and num = 3; 3/4 matches exactly, so the loop stops. Returns Num.
int32_t FloatToRational(int32_t& Num, int32_t& Den, double Value, double Tolerance) {
  const int32_t s = Value >= 0 ? 1 : -1;
  const double a = std::fabs(Value);
  // The negated comparison also catches NaN and infinity. The sign is kept, so -1e20 gives
  // -999999999/1.
  if (!(a < 1e19) || a > double(INT32_MAX)) {
    // Beyond what 32 bits hold (NaN included): the largest value of the fraction form.
    Num = s * 999999999;
    Den = 1;
  } else if (a == std::trunc(a)) {
    Num = static_cast<int32_t>(std::trunc(a * s));
    Den = 1;
  } else if (a < 1e-19) {
    Num = s;
    Den = 999999999;
  } else {
    int64_t den = 1, previous = 0;
    int64_t num = static_cast<int64_t>(std::trunc(a + 0.5));
    double x = a;
    for (;;) {
      const double fraction = x - std::trunc(x);
      if (fraction == 0) break;
      x = 1 / fraction;
      const double k = std::trunc(x);
      const double nextDen = double(previous) + k * double(den);
      // Stop at the best fraction whose terms fit in 32 bits.
      if (nextDen > double(INT32_MAX) || a * nextDen + 0.5 > double(INT32_MAX)) break;
      previous = den;
      den = static_cast<int64_t>(nextDen);
      num = static_cast<int64_t>(std::trunc(a * double(den) + 0.5));
      if (std::fabs(a - double(num) / double(den)) < Tolerance || x == std::trunc(x)) break;
    }
    Num = static_cast<int32_t>(s * num);
    Den = static_cast<int32_t>(den);
  }
  return Num;
}

// These wrappers pass straight through to the platform's string and number routines.
std::string IETrim(const std::string& Text) { return Trim(Text); }
std::string IEUpperCase(const std::string& Text) { return UpperCase(Text); }
std::string IELowerCase(const std::string& Text) { return LowerCase(Text); }
std::string IEIntToStr(int64_t Value) { return IntToStr(Value); }
int32_t IEStrToIntDef(const std::string& Text, int32_t Default) { return StrToIntDef(Text, Default); }
std::string IECopy(const std::string& Text, int64_t From, int64_t Count) { return Copy(Text, From, Count); }

std::string IEFloatToStrF(long double Value, TFloatFormat Format, int Precision, int Digits) {
  return FloatToStrF(Value, Format, Precision, Digits);
}

std::string IEIntToHex(int64_t Value, int Digits) { return IntToHex(Value, Digits); }
int IEPos(const std::string& Sub, const std::string& Text) { return Pos(Sub, Text); }

std::string IEExtractFileExt(const std::string& Name, bool WithDot) {
  // The extension comes back lower-cased. For "a.JPG" the result is ".jpg", or "jpg" when WithDot
  // is false.
  std::string ext = LowerCase(ExtractFileExt(Name));
  if (!WithDot && !ext.empty()) ext.erase(0, 1);
  return ext;
}

std::string IEExtractFileExtW(const std::string& Name, bool WithDot) { return IEExtractFileExt(Name, WithDot); }

// A null input gives null. Otherwise the copy, including its terminator, comes from malloc and the
// caller releases it with free.
char* NewStrCopy(const char* P) {
  if (P == nullptr) return nullptr;
  const size_t n = std::strlen(P) + 1;
  auto* copy = static_cast<char*>(std::malloc(n));
  if (copy == nullptr) throw EOutOfMemory("Out of memory");
  std::memcpy(copy, P, n);
  return copy;
}

// Both pointers must address at least 16 bytes.
bool SameGUID(const void* A, const void* B) { return std::memcmp(A, B, 16) == 0; }

TFontStyles LogFontStyles(const LOGFONT* LF) {
  TFontStyles styles;
  if (LF == nullptr) return styles;
  // Weights of 700 and above count as bold. A null LOGFONT gives an empty set.
  if (LF->lfWeight >= 700) styles.Include(fsBold);
  if (LF->lfItalic != 0) styles.Include(fsItalic);
  if (LF->lfUnderline != 0) styles.Include(fsUnderline);
  if (LF->lfStrikeOut != 0) styles.Include(fsStrikeOut);
  return styles;
}

void CopyListItems(TList* Source, TList* Dest) {
  // Dest is emptied first. The item pointers are copied, not the items, so both lists then refer
  // to the same objects.
  Dest->Clear();
  Dest->SetCapacity(Source->Count());
  for (int i = 0; i < Source->Count(); ++i) Dest->Add(Source->Items(i));
}

// ---- Bitmaps and pixels -------------------------------------------------------------------------------

void SetGrayColorTable(TBitmap* Bitmap) {
  RGBQUAD table[256];
  for (int i = 0; i < 256; ++i) {
    table[i].rgbBlue = table[i].rgbGreen = table[i].rgbRed = static_cast<uint8_t>(i);
    table[i].rgbReserved = 0;
  }
  Bitmap->SetColorTable(table);
}

bool IsGrayColorTable(TBitmap* Bitmap) {
  // The table counts as gray only when entry i is (i, i, i) for every entry present. An empty
  // table passes.
  const std::vector<RGBQUAD> table = Bitmap->ColorTable();
  for (size_t i = 0; i < table.size(); ++i) {
    const RGBQUAD& e = table[i];
    if (e.rgbRed != i || e.rgbGreen != i || e.rgbBlue != i) return false;
  }
  return true;
}

void CopyColorTableToIEBitmap(TBitmap* Bitmap, TIEBitmap* IEBitmap) {
  // Nothing happens unless the bitmap is pf8bit and the target is ie8p. Entries beyond the shorter
  // of the two palettes are ignored.
  if (Bitmap->PixelFormat() != pf8bit || IEBitmap->GetPixelFormat() != ie8p) return;
  const std::vector<RGBQUAD> table = Bitmap->ColorTable();
  const int32_t count = std::min<int32_t>(static_cast<int32_t>(table.size()), IEBitmap->GetPaletteLength());
  for (int32_t i = 0; i < count; ++i)
    IEBitmap->SetPaletteColor(i, TIERGB24{table[size_t(i)].rgbBlue, table[size_t(i)].rgbGreen, table[size_t(i)].rgbRed});
}

// Uses full-range conversion, truncating each channel and then clamping it to 0..255. For Y = 128,
// Cb = 128, Cr = 255, red is 306, clamped to 255; green is 37.3, truncated to 37; blue is 128.
void YCbCrToRGB(TIERGB24& Dest, int32_t Y, int32_t Cb, int32_t Cr) {
  const double cb = Cb - 128, cr = Cr - 128;
  auto channel = [](double v) {
    const double t = std::trunc(v);
    return static_cast<uint8_t>(t < 0 ? 0 : (t > 255 ? 255 : t));
  };
  Dest.r = channel(Y + 1.402 * cr);
  Dest.g = channel(Y - 0.34414 * cb - 0.71414 * cr);
  Dest.b = channel(Y + 1.772 * cb);
}

bool ApplyExifOrientation(TIEBitmap* Bitmap, int32_t Orientation) {
  // Orientation 1 and values outside 2..8 need no change and report success. False means a hook is
  // not installed.
  if (Orientation < 2 || Orientation > 8) return true;
  const TProcessingHooks& hooks = ProcessingHooks;
  if (!hooks.FlipBitmap || !hooks.RotateRGB24) return false;
  constexpr int32_t kLeftRight = 0, kTopBottom = 1;
  // Rotates with a black background, passing the angle in degrees to RotateRGB24.
  auto rotate = [&](double angle) { hooks.RotateRGB24(Bitmap, false, nullptr, TIEProgressEvent(), clBlack, angle); };
  switch (Orientation) {
    case 2: hooks.FlipBitmap(Bitmap, kLeftRight); break;
    case 3:
      // Flipping both ways gives the same result as a half turn.
      hooks.FlipBitmap(Bitmap, kTopBottom);
      hooks.FlipBitmap(Bitmap, kLeftRight);
      break;
    case 4: hooks.FlipBitmap(Bitmap, kTopBottom); break;
    // 5 is stored transposed (rows as columns), 7 transversed: a clockwise quarter turn then a mirror
    // undoes the first, a counter-clockwise one then a mirror the second.
    case 5:
      rotate(-90);
      hooks.FlipBitmap(Bitmap, kLeftRight);
      break;
    case 6: rotate(-90); break;
    case 7:
      rotate(90);
      hooks.FlipBitmap(Bitmap, kLeftRight);
      break;
    case 8: rotate(90); break;
  }
  return true;
}

HWND FindWindowHandle(TComponent* Component) {
  // The first TWinControl met while walking up the Owner chain decides the result. If its handle
  // is not yet allocated the result is null, even when an ancestor has a handle.
  for (TComponent* C = Component; C != nullptr; C = C->Owner()) {
    if (auto* W = dynamic_cast<TWinControl*>(C)) return W->HandleAllocated() ? W->Handle() : nullptr;
  }
  return nullptr;
}

}  // namespace zv
