#include "imaging/core/icc_profile.h"

#include <lcms2.h>

#include <cstring>
#include <memory>

#include "imaging/core/bitmap.h"
#include "platform/streams.h"

namespace zv {

namespace {

// What a layout holds: its kind of colour, the bytes of one pixel and the channels it carries.
enum class TIccColorKind { Rgb, Cmyk, Lab, Gray, Three };

// Kind picks the lcms channel format and side profile; PixelBytes is the stride in the caller's
// buffer; Channels is the stride in the 16-bit work arrays.
struct TIccLayoutInfo {
  TIccColorKind Kind;
  int32_t PixelBytes;
  int32_t Channels;
};

// Indexed by layout number, so the entries must follow the order of the icl constants; a six-byte
// CMYK pixel carries four channels.
constexpr TIccLayoutInfo IccLayouts[iclLayoutCount] = {
    {TIccColorKind::Rgb, 3, 3},  {TIccColorKind::Rgb, 3, 3},  {TIccColorKind::Cmyk, 4, 4},
    {TIccColorKind::Cmyk, 6, 4}, {TIccColorKind::Lab, 3, 3},  {TIccColorKind::Gray, 1, 1},
    {TIccColorKind::Rgb, 6, 3},  {TIccColorKind::Rgb, 6, 3},  {TIccColorKind::Three, 3, 3},
};

bool IccLayoutKnown(int32_t Layout) { return Layout >= 0 && Layout < iclLayoutCount; }

cmsUInt32Number IccLcmsFormat(TIccColorKind Kind) {
  switch (Kind) {
    case TIccColorKind::Rgb: return TYPE_RGB_16;
    case TIccColorKind::Cmyk: return TYPE_CMYK_16;
    case TIccColorKind::Lab: return TYPE_Lab_16;
    case TIccColorKind::Gray: return TYPE_GRAY_16;
    // Three has no fixed colour space: any three-channel profile is accepted, as IccSideProfile
    // checks.
    case TIccColorKind::Three: return COLORSPACE_SH(PT_ANY) | CHANNELS_SH(3) | BYTES_SH(2);
  }
  return 0;
}

// 0..255 to 0..65535 exactly: 255 x 257 = 65535 and 128 gives 32896, whose high byte is 128 again,
// so High undoes Wide without loss.
uint16_t Wide(uint8_t V) { return uint16_t(V * 257); }
uint8_t High(uint16_t W) { return uint8_t(W >> 8); }
uint16_t SwapWord(uint16_t W) { return uint16_t(W << 8 | W >> 8); }

// One pixel of Layout at P into its 16-bit channels.
void IccReadPixel(int32_t Layout, const uint8_t* P, uint16_t* C) {
  switch (Layout) {
    case iclRGB:
    case iclThree: C[0] = Wide(P[0]), C[1] = Wide(P[1]), C[2] = Wide(P[2]); break;
    case iclBGR: C[0] = Wide(P[2]), C[1] = Wide(P[1]), C[2] = Wide(P[0]); break;
    case iclCMYK:
      // ieCMYK bytes are stored inverted, so 255 - P gives the ink amount lcms expects.
      for (int k = 0; k < 4; ++k) C[k] = Wide(uint8_t(255 - P[k]));
      break;
    case iclCMYKX:
      for (int k = 0; k < 4; ++k) C[k] = Wide(P[k]);
      break;
    case iclLab:
      // Lab in 16 bits: L 0..65535 for 0..100; a and b as (value + 128) x 257.
      C[0] = Wide(P[0]), C[1] = Wide(uint8_t(P[1] ^ 0x80)), C[2] = Wide(uint8_t(P[2] ^ 0x80));
      break;
    case iclGray: C[0] = Wide(P[0]); break;
    case iclRGB48: std::memcpy(C, P, 6); break;
    case iclRGB48BE: {
      uint16_t W[3];
      std::memcpy(W, P, 6);
      for (int k = 0; k < 3; ++k) C[k] = SwapWord(W[k]);
      break;
    }
    default: break;
  }
}

// The mirror of IccReadPixel; the two spare bytes of a six-byte CMYK pixel are left as they are.
void IccWritePixel(int32_t Layout, const uint16_t* C, uint8_t* P) {
  switch (Layout) {
    case iclRGB:
    case iclThree: P[0] = High(C[0]), P[1] = High(C[1]), P[2] = High(C[2]); break;
    case iclBGR: P[0] = High(C[2]), P[1] = High(C[1]), P[2] = High(C[0]); break;
    case iclCMYK:
      for (int k = 0; k < 4; ++k) P[k] = uint8_t(255 - High(C[k]));
      break;
    case iclCMYKX:
      for (int k = 0; k < 4; ++k) P[k] = High(C[k]);
      break;
    case iclLab: P[0] = High(C[0]), P[1] = uint8_t(High(C[1]) ^ 0x80), P[2] = uint8_t(High(C[2]) ^ 0x80); break;
    case iclGray: P[0] = High(C[0]); break;
    case iclRGB48: std::memcpy(P, C, 6); break;
    case iclRGB48BE: {
      uint16_t W[3] = {SwapWord(C[0]), SwapWord(C[1]), SwapWord(C[2])};
      std::memcpy(P, W, 6);
      break;
    }
    default: break;
  }
}

struct TIccProfileCloser {
  void operator()(void* P) const { cmsCloseProfile(P); }
};
using TIccOwnedProfile = std::unique_ptr<void, TIccProfileCloser>;

// Grey with the sRGB tone curve and a D50 white: how grey values are read and written for a profile
// whose own colours are not grey.
TIccOwnedProfile IccSrgbGrayProfile() {
  // Parameters for lcms parametric curve type 4 as gamma, a, b, c, d: (aX + b)^gamma above d, cX
  // below it.
  const cmsFloat64Number Params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* Curve = cmsBuildParametricToneCurve(nullptr, 4, Params);
  if (Curve == nullptr) return nullptr;
  TIccOwnedProfile Profile(cmsCreateGrayProfile(cmsD50_xyY(), Curve));
  cmsFreeToneCurve(Curve);
  return Profile;
}

// The profile to build one side of a transform with: the profile itself when its colours are of the
// layout's kind, a stand-in for Lab and grey values, else nullptr (no transform).
cmsHPROFILE IccSideProfile(cmsHPROFILE Own, TIccColorKind Kind, TIccOwnedProfile& StandIn) {
  // The signature is the profile's four header bytes, any 32-bit value: it is kept as a number, since a
  // value beyond the enumeration's own range may not be held in its type.
  const uint32_t Space = cmsGetColorSpace(Own);
  switch (Kind) {
    case TIccColorKind::Rgb: return Space == cmsSigRgbData ? Own : nullptr;
    case TIccColorKind::Cmyk: return Space == cmsSigCmykData ? Own : nullptr;
    case TIccColorKind::Three:
      // The bound check keeps the cast inside the enumeration's range before cmsChannelsOf is
      // asked.
      return Space <= 0x7FFFFFFFu && cmsChannelsOf(static_cast<cmsColorSpaceSignature>(Space)) == 3 ? Own : nullptr;
    case TIccColorKind::Lab:
      if (Space == cmsSigLabData) return Own;
      // StandIn owns the created profile, so it stays alive until the caller's transform is built
      // and is closed when the caller's variable goes.
      StandIn.reset(cmsCreateLab4Profile(nullptr));
      return StandIn.get();
    case TIccColorKind::Gray:
      if (Space == cmsSigGrayData) return Own;
      StandIn = IccSrgbGrayProfile();
      return StandIn.get();
  }
  return nullptr;
}

uint32_t IccBigEndian32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | uint32_t(P[3]);
}

// The zero-terminated text from Start, ending at the tag's end at the latest.
std::string IccTagText(const uint8_t* Data, int64_t Start, int64_t End) {
  // An empty or reversed range gives an empty string instead of a read; strnlen stops at the tag's
  // end when no terminator is found.
  if (Start >= End) return std::string();
  const auto* P = reinterpret_cast<const char*>(Data + Start);
  return std::string(P, ::strnlen(P, size_t(End - Start)));
}

int32_t IccLayoutOfFormat(TIEPixelFormat Format) {
  switch (Format) {
    case ie8g: return iclGray;
    case ie24RGB: return iclBGR;
    case ieCMYK: return iclCMYK;
    case ieRGB48: return iclRGB48;
    case ieCIELab: return iclLab;
    default: return -1;
  }
}

}  // namespace

TIEICC::TIEICC() = default;

TIEICC::~TIEICC() { Clear(); }

void TIEICC::LoadFromBuffer(const void* Buffer, int32_t Size) {
  Clear();
  if (Buffer != nullptr && Size > 0) {
    const auto* P = static_cast<const uint8_t*>(Buffer);
    // A null buffer or a size of 0 or less leaves FData empty, so OpenProfile opens nothing and
    // the texts come out empty.
    FData.assign(P, P + Size);
  }
  OpenProfile();
}

void TIEICC::Assign(const TIEICC* Source) {
  if (Source == this) return;
  Clear();
  if (Source == nullptr) return;
  // An sRGB profile is built in memory and has no FData, so it is rebuilt rather than copied.
  if (Source->IsSRGB()) {
    LoadSRGBProfile();
    return;
  }
  FData = Source->FData;
  OpenProfile();
}

void TIEICC::SaveToStream(TStream* Stream, bool RawOnly) const {
  if (!RawOnly) {
    const uint32_t Size = uint32_t(FData.size());
    // A little-endian size prefix: 3144 bytes (0xC48) are written as 48 0C 00 00. An sRGB profile
    // writes a size of 0 and no bytes.
    const uint8_t Field[4] = {uint8_t(Size), uint8_t(Size >> 8), uint8_t(Size >> 16), uint8_t(Size >> 24)};
    Stream->WriteBuffer(Field, 4);
  }
  if (!FData.empty()) Stream->WriteBuffer(FData.data(), int64_t(FData.size()));
}

void TIEICC::OpenProfile() {
  // A failed open leaves FProfile nil, which TransformPixels later reports as false; the tags are
  // read from the bytes either way.
  if (FProfile == nullptr && !FData.empty()) FProfile = cmsOpenProfileFromMem(FData.data(), cmsUInt32Number(FData.size()));
  ReadProfileTags();
}

void TIEICC::LoadSRGBProfile() {
  Clear();
  FProfile = cmsCreate_sRGBProfile();
  FIsSRGB = FProfile != nullptr;
}

void TIEICC::Clear() {
  CloseProfile();
  FData.clear();
  FData.shrink_to_fit();
  // Set after CloseProfile, whose FreeTransform sets Applied to true, so a cleared profile ends
  // with Applied false.
  Applied = false;
}

void TIEICC::CloseProfile() {
  FreeTransform();
  if (FProfile != nullptr) cmsCloseProfile(FProfile);
  FProfile = nullptr;
  FIsSRGB = false;
  // Zeroing the cached key makes the next TransformPixels compare against fresh values.
  FInputLayout = FOutputLayout = FIntent = FFlags = 0;
}

void TIEICC::FreeTransform() {
  if (FTransform == nullptr) return;
  cmsDeleteTransform(FTransform);
  FTransform = nullptr;
  Applied = true;
}

bool TIEICC::TransformPixels(TIEICC* Destination, int32_t InputLayout, int32_t OutputLayout, int32_t Intent,
                             int32_t Flags, const void* Source, void* Dest, int32_t Count) {
  if (!IccLayoutKnown(InputLayout) || !IccLayoutKnown(OutputLayout)) return false;
  // The cache key is the layouts, intent and flags only; Destination is not compared, so a call
  // with another Destination but the same key reuses the transform until FreeTransform drops it.
  if (FTransform == nullptr || InputLayout != FInputLayout || OutputLayout != FOutputLayout || Intent != FIntent ||
      Flags != FFlags) {
    FreeTransform();
    if (FProfile == nullptr || Destination == nullptr || Destination->FProfile == nullptr) return false;
    const TIccLayoutInfo& In = IccLayouts[InputLayout];
    const TIccLayoutInfo& Out = IccLayouts[OutputLayout];
    TIccOwnedProfile InStandIn, OutStandIn;
    cmsHPROFILE InProfile = IccSideProfile(FProfile, In.Kind, InStandIn);
    cmsHPROFILE OutProfile = IccSideProfile(Destination->FProfile, Out.Kind, OutStandIn);
    if (InProfile == nullptr || OutProfile == nullptr) return false;
    // Both sides use the 16-bit formats of their layout kinds, matching the work arrays filled
    // below.
    FTransform = cmsCreateTransform(InProfile, IccLcmsFormat(In.Kind), OutProfile, IccLcmsFormat(Out.Kind),
                                    INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    if (FTransform == nullptr) return false;
    FInputLayout = InputLayout;
    FOutputLayout = OutputLayout;
    FIntent = Intent;
    FFlags = Flags;
  }
  // With no pixels the call only builds or checks the transform, so TranslateColors can use it
  // afterwards.
  if (Count <= 0 || Source == nullptr || Dest == nullptr) return true;

  const TIccLayoutInfo& In = IccLayouts[InputLayout];
  const TIccLayoutInfo& Out = IccLayouts[OutputLayout];
  // For Count 2 from iclBGR to iclCMYK: 6 input words, 8 output words and 8 bytes written to Dest.
  std::vector<uint16_t> InValues(size_t(Count) * size_t(In.Channels));
  std::vector<uint16_t> OutValues(size_t(Count) * size_t(Out.Channels));
  const auto* S = static_cast<const uint8_t*>(Source);
  for (int32_t i = 0; i < Count; ++i)
    IccReadPixel(InputLayout, S + int64_t(i) * In.PixelBytes, InValues.data() + int64_t(i) * In.Channels);
  cmsDoTransform(FTransform, InValues.data(), OutValues.data(), cmsUInt32Number(Count));
  auto* D = static_cast<uint8_t*>(Dest);
  for (int32_t i = 0; i < Count; ++i)
    IccWritePixel(OutputLayout, OutValues.data() + int64_t(i) * Out.Channels, D + int64_t(i) * Out.PixelBytes);
  return true;
}

bool TIEICC::TranslateColors(const uint16_t* In, uint16_t* Out, int32_t Count) const {
  // In and Out are 16-bit channel arrays in the formats of the layouts the cached transform was
  // last built for.
  if (FTransform == nullptr || Count <= 0) return false;
  cmsDoTransform(FTransform, In, Out, cmsUInt32Number(Count));
  return true;
}

bool TIEICC::ConvertBitmap(TIEBitmap* Bitmap, TIEPixelFormat TargetFormat, TIEICC* Destination) {
  if (Bitmap == nullptr) return false;
  const int32_t InputLayout = IccLayoutOfFormat(Bitmap->GetPixelFormat());
  const int32_t OutputLayout = IccLayoutOfFormat(TargetFormat);
  if (InputLayout < 0 || OutputLayout < 0) return false;
  // A bitmap kept in a class-library bitmap cannot take the formats that has no rows for.
  if (Bitmap->Location() == ieTBitmap && (!IsTBitmapFormat(TargetFormat) || TargetFormat == ieGray16)) return false;
  const int32_t Width = Bitmap->GetWidth(), Height = Bitmap->GetHeight();
  TIEBitmap Converted(Width, Height, TargetFormat);
  // A failed allocation of a non-empty image returns false with Bitmap untouched.
  if (Width > 0 && Height > 0 && Converted.IsEmpty()) return false;
  // Each bitmap has only one of its rows held at a time, as a temporary-file bitmap requires.
  for (int32_t y = 0; y < Height; ++y)
    if (!TransformPixels(Destination, InputLayout, OutputLayout, 0, 0, Bitmap->GetScanline(y),
                         Converted.GetScanline(y), Width))
      return false;
  FreeTransform();
  // AssignImage copies the pixels without the alpha channel, row alignment and BWConversion.
  Bitmap->AssignImage(&Converted);
  return true;
}

void TIEICC::ReadProfileTags() {
  DescText.clear();
  CprtText.clear();
  const int64_t Size = int64_t(FData.size());
  // The header takes 128 bytes and the tag count 4 more, so anything up to 131 bytes has no tag
  // table.
  if (Size <= 128) return;
  const uint8_t* D = FData.data();
  if (Size < 132) return;
  const int32_t Count = int32_t(IccBigEndian32(D + 128));
  if (Count < 0 || Count > 1000) return;
  for (int32_t i = 0; i < Count; ++i) {
    // Each entry is 12 bytes: a four-character signature, then the big-endian offset and size.
    const int64_t Entry = 132 + 12 * int64_t(i);
    if (Entry + 12 > Size) return;
    const int32_t Offset = int32_t(IccBigEndian32(D + Entry + 4));
    const int32_t TagSize = int32_t(IccBigEndian32(D + Entry + 8));
    // A tag running past the data ends the scan, keeping any text already read.
    if (Offset < 0 || TagSize < 0 || Offset > Size || TagSize > Size || int64_t(Offset) + TagSize > Size) return;
    const int64_t End = int64_t(Offset) + TagSize;
    if (std::memcmp(D + Entry, "cprt", 4) == 0 && TagSize < 1000) {
      // cprt text starts after the 4-byte type signature and 4 reserved bytes; desc also skips its
      // 4-byte length, hence 12.
      CprtText = IccTagText(D, int64_t(Offset) + 8, End);
    } else if (std::memcmp(D + Entry, "desc", 4) == 0 && TagSize < 1000) {
      DescText = IccTagText(D, int64_t(Offset) + 12, End);
    }
  }
}

}  // namespace zv
