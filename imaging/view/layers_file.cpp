// The layers file ("IMAGINGLAYERS"), the layer state record and the selection record. Every count, length
// and offset read is checked against what the stream still holds before anything is allocated or sought.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/ie_streams.h"
#include "imaging/core/mask.h"
#include "imaging/core/sys_probes.h"
#include "imaging/core/zlib_streams.h"
#include "imaging/io/imaging_io.h"
#include "imaging/io/io_params.h"
#include "imaging/view/imaging_view.h"
#include "platform/checked_math.h"
#include "platform/streams.h"

namespace zv {

namespace {

constexpr char kLayersMagic[] = "IMAGINGLAYERS";
constexpr int64_t kMagicLength = 13;
constexpr int64_t kHeaderSize = 25;
constexpr int32_t kLayersVersion = 6;

// Little-endian fields out of a stream; the first short or impossible read turns Ok off for good.
class TFieldReader {
public:
  // The stream size is taken once, so Left() measures what remains against the stream as it was
  // when this reader was made.
  explicit TFieldReader(TStream* S) : FS(S), FSize(S->Size()) {}
  int64_t Left() { return FSize - FS->Position(); }
  bool Ok() const { return FOk; }
  bool Bytes(void* Buffer, int64_t Count) {
    // A count larger than what is left fails before Read is called, so a bad length never reaches
    // the stream; once FOk is off, every later call leaves its zero-filled buffer as the result,
    // and callers can read a run of fields and check Ok() once.
    if (!FOk || Count < 0 || Count > Left() || FS->Read(Buffer, Count) != Count) FOk = false;
    return FOk;
  }
  uint8_t U8() {
    uint8_t V[1] = {0};
    Bytes(V, 1);
    return V[0];
  }
  uint32_t U32() {
    uint8_t V[4] = {0, 0, 0, 0};
    Bytes(V, 4);
    // Bytes are assembled low first whatever the host's byte order; for example, 06 00 00 00 reads
    // as 6.
    return uint32_t(V[0]) | uint32_t(V[1]) << 8 | uint32_t(V[2]) << 16 | uint32_t(V[3]) << 24;
  }
  int32_t I32() { return int32_t(U32()); }
  // The low 32 bits come first, then the high, matching TFieldWriter::F64, and the bit pattern is
  // copied into the double unchanged.
  double F64() {
    const uint64_t Lo = U32();
    const uint64_t Hi = U32();
    const uint64_t Bits = Lo | Hi << 32;
    double D = 0;
    std::memcpy(&D, &Bits, 8);
    return D;
  }
  bool Bool() { return U8() != 0; }
  void Fail() { FOk = false; }

private:
  TStream* FS;
  int64_t FSize;
  bool FOk = true;
};

class TFieldWriter {
public:
  explicit TFieldWriter(TStream* S) : FS(S) {}
  void Bytes(const void* Buffer, int64_t Count) { FS->WriteBuffer(Buffer, Count); }
  void U8(uint8_t V) { Bytes(&V, 1); }
  void U32(uint32_t V) {
    const uint8_t B[4] = {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)};
    Bytes(B, 4);
  }
  void I32(int32_t V) { U32(uint32_t(V)); }
  void F64(double D) {
    uint64_t Bits = 0;
    std::memcpy(&Bits, &D, 8);
    U32(uint32_t(Bits));
    U32(uint32_t(Bits >> 32));
  }
  void Bool(bool V) { U8(V ? 1 : 0); }
  // Filler bytes keep the state record's layout fixed; LoadFromStream reads them into a scratch
  // buffer and ignores them.
  void Zeros(int32_t N) {
    for (int32_t i = 0; i < N; ++i) U8(0);
  }

private:
  TStream* FS;
};

// Bytes of one layer record of that version with an empty name and no user data, offset included.
int64_t MinRecordSize(int32_t Version) {
  // Version 6 has 49 field bytes: 13 single bytes, 8 four-byte fields and one double, plus 8 for
  // the offset, so 57 in all. Each older version drops fields: version 3 has no Selectable or
  // ShadeOutside (47), and version 2 also has no source, filter, name, user data or mask fields
  // (35).
  if (Version <= 2) return 35 + 8;
  if (Version == 3) return 47 + 8;
  if (Version <= 5) return 48 + 8;
  return 49 + 8;
}

// -1 is zlib-packed raw bitmap data, -2 is unpacked raw data, and 1 or more is a file-format id
// handed to the I/O component. 0 and anything below -2 are refused.
bool EncodingKnown(int32_t Encoding) { return Encoding == -1 || Encoding == -2 || Encoding >= 1; }

// The byte is checked before it is cast, so no value past rfProjectWB becomes a TResampleFilter.
bool FilterKnown(uint8_t V) { return V <= uint8_t(rfProjectWB); }

// A record as read, applied to its layer only once it is whole.
struct TLayerRecord {
  // The record is filled completely before ApplyLayerRecord touches the layer, so a read that
  // fails partway through leaves that layer as it was.
  bool Visible = true, ShowBox = true, ClipToFirstLayer = false, Locked = false, MagnifierEnabled = false;
  int32_t Transparency = 255, PosX = 0, PosY = 0, Width = 0, Height = 0;
  double MagnifierRate = 2;
  uint8_t MagnifierStyle = 0, MagnifierSource = 1, BlendOp = 0;
  TResampleFilter ResampleFilter = rfNone;
  bool UseOwnFilter = false, IsMask = false, Selectable = true, ShadeOutside = false;
  std::string Name;
  std::vector<uint8_t> UserData;
  uint64_t Offset = 0;
};

// Current supplies defaults for fields the version does not carry, so an older file keeps the
// layer's own values for them.
bool ReadLayerRecord(TFieldReader& In, int32_t Version, TIELayer* Current, TLayerRecord& R) {
  // Fields the version does not carry keep the layer's values.
  R.MagnifierSource = Current->MagnifierSource;
  R.ResampleFilter = Current->ResampleFilter;
  R.UseOwnFilter = Current->UseOwnFilter;
  R.Name = Current->Name;
  R.IsMask = Current->IsMask;
  R.Selectable = Current->Selectable;
  R.ShadeOutside = Current->ShadeOutside;
  R.Visible = In.Bool();
  R.ShowBox = In.Bool();
  R.Transparency = In.I32();
  R.PosX = In.I32();
  R.PosY = In.I32();
  R.ClipToFirstLayer = In.Bool();
  R.Locked = In.Bool();
  R.MagnifierEnabled = In.Bool();
  R.MagnifierRate = In.F64();
  R.MagnifierStyle = In.U8();
  if (Version >= 3) R.MagnifierSource = In.U8();
  R.BlendOp = In.U8();
  R.Width = In.I32();
  R.Height = In.I32();
  if (Version >= 3) {
    const uint8_t Filter = In.U8();
    // Fail only marks the reader; the Ok() check after the name length then stops the read.
    if (!FilterKnown(Filter)) In.Fail();
    R.ResampleFilter = TResampleFilter(Filter);
    R.UseOwnFilter = In.Bool();
    const int32_t N = In.I32();
    // The name length is checked against the bytes still in the stream before resize, so a huge
    // length cannot force a huge allocation.
    if (!In.Ok() || N < 0 || N > In.Left()) return false;
    R.Name.resize(size_t(N));
    In.Bytes(R.Name.data(), N);
    const int32_t U = In.I32();
    // A zero or negative size means there is no block and no bytes are read; only a positive size
    // is checked against the stream and then read.
    if (!In.Ok() || U > In.Left()) return false;
    if (U > 0) {
      R.UserData.resize(size_t(U));
      In.Bytes(R.UserData.data(), U);
    }
    R.IsMask = In.Bool();
  }
  if (Version >= 4) R.Selectable = In.Bool();
  if (Version >= 6) R.ShadeOutside = In.Bool();
  // The offset is the absolute stream position of this layer's image data, written as two
  // little-endian halves.
  const uint64_t Lo = In.U32();
  const uint64_t Hi = In.U32();
  R.Offset = Lo | Hi << 32;
  return In.Ok();
}

// The user data is replaced only when the record carries a block; otherwise the layer keeps its
// own. DrawnRect is cleared so that an old drawing extent is not reused.
void ApplyLayerRecord(TLayerRecord& R, TIELayer* L) {
  L->Visible = R.Visible;
  L->ShowBox = R.ShowBox;
  L->Transparency = R.Transparency;
  L->PosX = R.PosX;
  L->PosY = R.PosY;
  L->ClipToFirstLayer = R.ClipToFirstLayer;
  L->Locked = R.Locked;
  L->MagnifierEnabled = R.MagnifierEnabled;
  L->MagnifierRate = R.MagnifierRate;
  L->MagnifierStyle = R.MagnifierStyle;
  L->MagnifierSource = R.MagnifierSource;
  L->BlendOp = R.BlendOp;
  L->Width = R.Width;
  L->Height = R.Height;
  L->ResampleFilter = R.ResampleFilter;
  L->UseOwnFilter = R.UseOwnFilter;
  L->Name = R.Name;
  if (!R.UserData.empty()) {
    // Only a block with a positive size is owned by the layer, so only that one is freed; a shared
    // block is simply let go.
    if (L->UserDataSize > 0) std::free(L->UserData);
    // If malloc fails, the layer is left with no block and a size of 0.
    L->UserData = std::malloc(R.UserData.size());
    L->UserDataSize = L->UserData != nullptr ? int32_t(R.UserData.size()) : 0;
    if (L->UserData != nullptr) std::memcpy(L->UserData, R.UserData.data(), R.UserData.size());
  }
  L->IsMask = R.IsMask;
  L->Selectable = R.Selectable;
  L->ShadeOutside = R.ShadeOutside;
  L->DrawnRect = TRect(0, 0, 0, 0);
}

// Inflates all of Source into a memory stream (what a raw bitmap stream inside the zlib data needs is
// known only once it is inflated).
bool InflateAll(TStream* Source, TMemoryStream& Out) {
  try {
    TZDecompressionStream Z(Source);
    std::vector<uint8_t> Chunk(65536);
    for (;;) {
      // The stream is inflated in 64 KiB chunks until Read returns 0 or less. A decompression
      // error returns false, and Out may then hold a partial result.
      const int64_t N = Z.Read(Chunk.data(), int64_t(Chunk.size()));
      if (N <= 0) break;
      Out.WriteBuffer(Chunk.data(), N);
    }
  } catch (const EZDecompressionError&) {
    return false;
  }
  // Out is rewound so that LoadRawFromStream reads from its start.
  Out.SetPosition(0);
  return true;
}

}  // namespace

bool IsLayersStream(TStream* Stream) {
  const int64_t Pos = Stream->Position();
  uint8_t Header[kHeaderSize] = {};
  const bool Whole = Stream->Read(Header, kHeaderSize) == kHeaderSize;
  // The caller's position is restored whether or not the header was whole.
  Stream->SetPosition(Pos);
  if (!Whole || std::memcmp(Header, kLayersMagic, kMagicLength) != 0) return false;
  const int32_t Version =
      int32_t(uint32_t(Header[13]) | uint32_t(Header[14]) << 8 | uint32_t(Header[15]) << 16 | uint32_t(Header[16]) << 24);
  // Only the magic and a positive version are checked here, so LoadLayersFromStream can still
  // refuse a newer version or an unknown encoding.
  return Version > 0;
}

// ---- Layers file ------------------------------------------------------------------------------------------------

bool TImagingView::SaveLayersToStream(TStream* Stream, int32_t Encoding) {
  // These are kept so a failed save can roll back. The stream is truncated only when the save
  // appended at its end; otherwise only the position goes back.
  const int64_t Start = Stream->Position();
  const bool AtEnd = Start == Stream->Size();
  const int32_t Remembered = FLayersCurrent;
  const bool Skip = FSkipUnselectable;
  // Every index must be able to become current for its bitmap to be written. TRestore's destructor
  // puts the current layer and the skip flag back on every return.
  FSkipUnselectable = false;
  struct TRestore {
    TImagingView* View;
    int32_t Index;
    bool Skip;
    ~TRestore() {
      View->SetLayersCurrent(Index);
      View->SetSkipUnselectableLayers(Skip);
    }
  } Restore{this, Remembered, Skip};
  // 1 stands for PNG, so the file records ftPng's value instead.
  if (Encoding == 1) Encoding = int32_t(ftPng);
  TFieldWriter Out(Stream);
  Out.Bytes(kLayersMagic, kMagicLength);
  Out.I32(kLayersVersion);
  Out.I32(Encoding);
  // Magic, version, encoding and count make up the 25-byte header that IsLayersStream checks.
  Out.I32(LayersCount());
  std::vector<int64_t> OffsetFields;
  for (const auto& L : FLayers) {
    Out.Bool(L->Visible);
    Out.Bool(L->ShowBox);
    Out.I32(L->Transparency);
    Out.I32(L->PosX);
    Out.I32(L->PosY);
    Out.Bool(L->ClipToFirstLayer);
    Out.Bool(L->Locked);
    Out.Bool(L->MagnifierEnabled);
    Out.F64(L->MagnifierRate);
    Out.U8(L->MagnifierStyle);
    Out.U8(L->MagnifierSource);
    Out.U8(L->BlendOp);
    Out.I32(L->Width);
    Out.I32(L->Height);
    Out.U8(uint8_t(L->ResampleFilter));
    Out.Bool(L->UseOwnFilter);
    StreamWriteString(Stream, L->Name);
    const int32_t U = L->UserData != nullptr ? std::max(L->UserDataSize, 0) : 0;
    // The size field is UserDataSize as it stands, but bytes follow only when a block exists and
    // its size is positive.
    Out.I32(L->UserDataSize);
    if (U > 0) Out.Bytes(L->UserData, U);
    Out.Bool(L->IsMask);
    Out.Bool(L->Selectable);
    Out.Bool(L->ShadeOutside);
    // The offset slot's position is noted and the slot is skipped; the second pass fills it in
    // once the layer's data position is known.
    OffsetFields.push_back(Stream->Position());
    Stream->Seek(8, soCurrent);
  }
  // In the second pass, each layer's image data is appended, and its start position is patched
  // back into that layer's offset slot.
  for (int32_t i = 0; i < LayersCount(); ++i) {
    const int64_t P = Stream->Position();
    Stream->SetPosition(OffsetFields[size_t(i)]);
    Out.U32(uint32_t(uint64_t(P)));
    Out.U32(uint32_t(uint64_t(P) >> 32));
    Stream->SetPosition(P);
    // The code below reads FIEBitmap and IO() only after layer i has been made current.
    SetLayersCurrent(i);
    if (Encoding == -1 || Encoding == -2) {
      TMemoryStream M;
      // The memory stream is sized ahead to half the raw rows plus the alpha rows. For example,
      // 1000 rows of 3000 bytes reserve 1,500,000 bytes; this is done only when physical memory
      // exceeds the estimate, and a failure is ignored because it is only a hint.
      const int64_t Rows = int64_t(FIEBitmap->GetHeight()) * FIEBitmap->GetRowLen();
      int64_t Estimate = Rows / 2;
      if (FIEBitmap->HasAlphaChannel()) {
        TIEBitmap* A = FIEBitmap->GetAlphaChannel();
        Estimate += int64_t(A->GetHeight()) * A->GetRowLen();
      }
      if (int64_t(PhysicalMemorySize(true)) > Estimate) {
        try {
          M.SetSize(Estimate);
        } catch (const Exception&) {
        }
      }
      if (Encoding == -1) {
        TZCompressionStream Z(&M);
        FIEBitmap->SaveRawToStream(nullptr, 0, &Z);
        // Finish flushes the compressor's pending output into M before M's position is taken as
        // the length.
        Z.Finish();
      } else {
        FIEBitmap->SaveRawToStream(nullptr, 0, &M);
      }
      // The length is M's position, not its size, because the space set aside ahead can exceed the
      // bytes actually written.
      const int64_t S = M.Position();
      Out.U32(uint32_t(S));
      if (S > 0) {
        M.SetPosition(0);
        IECopyStream(Stream, &M, S);
      }
    } else {
      TIOParamsVals* Params = IO()->IOParams();
      const TIEPixelFormat F = FIEBitmap->GetPixelFormat();
      // The parameters follow the pixel format: 1-bit or 8-bit grey as they are, and every other
      // format as 8 bits by 3 samples.
      if (F == ie1g) {
        Params->BitsPerSample = 1;
        Params->SamplesPerPixel = 1;
      } else if (F == ie8g) {
        Params->BitsPerSample = 8;
        Params->SamplesPerPixel = 1;
        Params->JpegColorSpace = 1;
      } else {
        Params->BitsPerSample = 8;
        Params->SamplesPerPixel = 3;
        Params->JpegColorSpace = 2;
      }
      IO()->SaveToStreamFormat(Stream, uint32_t(Encoding));
      // A nonzero AbortFlag undoes the whole save; a partial file is never left behind.
      if (IO()->AbortFlag != 0) {
        // No writer for the type (or a failing one): the file would lack its images.
        Stream->SetPosition(Start);
        if (AtEnd) Stream->SetSize(Start);
        return false;
      }
    }
    // Whatever position the writer left, the next layer's data goes after everything written so
    // far.
    Stream->Seek(0, soEnd);
  }
  return true;
}

bool TImagingView::LoadLayersFromStream(TStream* Stream) {
  const int64_t Start = Stream->Position();
  TFieldReader In(Stream);
  char Magic[kMagicLength];
  In.Bytes(Magic, kMagicLength);
  const int32_t Version = In.I32();
  const int32_t Encoding = In.I32();
  const int32_t Count = In.I32();
  int64_t Needed = 0;
  // This branch is taken only when the header was read whole and the magic matches.
  if (In.Ok() && std::memcmp(Magic, kLayersMagic, kMagicLength) == 0 && Version <= 0) {
    // A layers file of no version: the layers stay, the I/O parameters and the view are refreshed.
    Stream->SetPosition(Start);
    RefreshAfterLayersLoad();
    return false;
  }
  // Count times the version's least record size must fit in what is left before any layer is
  // removed or added. For example, 3 layers of version 6 need 171 bytes after the header;
  // CheckedMul refuses a product that overflows.
  if (!In.Ok() || std::memcmp(Magic, kLayersMagic, kMagicLength) != 0 || Version > kLayersVersion ||
      !EncodingKnown(Encoding) || Count < 0 || !CheckedMul<int64_t>(Count, MinRecordSize(Version), Needed) ||
      Needed > In.Left()) {
    Stream->SetPosition(Start);
    return false;
  }
  // Every layer except the first is removed; layer 0 is reused for the first record.
  for (int32_t i = LayersCount() - 1; i >= 1; --i) RemoveLayer(i);
  bool Result = true;
  for (int32_t i = 0; i < Count && Result; ++i) {
    if (i > 0) AddLayer();
    TLayerRecord R;
    // A failure stops the loop; layers already filled keep what they were given.
    if (!ReadLayerRecord(In, Version, GetLayer(i), R)) {
      Result = false;
      break;
    }
    ApplyLayerRecord(R, GetLayer(i));
    // Back is the start of the next record. The image data is read from Offset, and then the
    // position returns here.
    const int64_t Back = Stream->Position();
    // Only an offset past the stream's end is refused; any position inside the stream is followed.
    if (R.Offset >= uint64_t(Stream->Size())) {
      Result = false;
      break;
    }
    Stream->SetPosition(int64_t(R.Offset));
    SetLayersCurrent(i);
    if (Encoding < 0) {
      // The reader reads at the stream's current position, so this length comes from Offset
      // onwards.
      const uint32_t S = In.U32();
      if (!In.Ok() || int64_t(S) > In.Left()) {
        Result = false;
        break;
      }
      TMemoryStream Block;
      // S has already been checked against the bytes left, so the block's allocation is bounded by
      // the stream.
      Block.SetSize(S);
      if (S > 0) IECopyStream(&Block, Stream, S);
      Block.SetPosition(0);
      if (Encoding == -1) {
        TMemoryStream Raw;
        // EncodingKnown lets only -1 or -2 reach this branch, so anything other than -1 is
        // unpacked raw data.
        Result = InflateAll(&Block, Raw) && FIEBitmap->LoadRawFromStream(nullptr, 0, &Raw);
      } else {
        Result = FIEBitmap->LoadRawFromStream(nullptr, 0, &Block);
      }
    } else {
      const bool Native = IO()->NativePixelFormat();
      // A mask layer is loaded in its native pixel format, and the previous setting is restored
      // straight after.
      if (GetLayer(i)->IsMask) IO()->SetNativePixelFormat(true);
      IO()->LoadFromStreamFormat(Stream, uint32_t(Encoding));
      IO()->SetNativePixelFormat(Native);
    }
    Stream->SetPosition(Back);
  }
  // The refresh runs after a failed load too, so the parameters and view match whatever layers
  // were made.
  RefreshAfterLayersLoad();
  return Result;
}

// The I/O parameters take their width and height from the first layer's bitmap, but only when an
// I/O component and at least one layer exist.
void TImagingView::RefreshAfterLayersLoad() {
  if (FIO != nullptr && !FLayers.empty()) {
    TIOParamsVals* Params = FIO->IOParams();
    TIEBitmap* B = FLayers.front()->Bitmap;
    Params->Width = Params->OriginalWidth = B->GetWidth();
    Params->Height = Params->OriginalHeight = B->GetHeight();
  }
  Update();
}

bool TImagingView::LoadLayersFromFile(const std::string& FileName) {
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  return LoadLayersFromStream(&F);
}

// ---- Layer state record -----------------------------------------------------------------------------------------

void TIELayer::SaveToStream(TStream* Stream, bool WithBitmap) {
  // The record starts with a 4-byte placeholder, which is later overwritten with the record's
  // total length, itself included.
  const int64_t Start = Stream->Position();
  TFieldWriter Out(Stream);
  Out.I32(0);
  Out.Bytes(Guid.data(), int64_t(Guid.size()));
  Out.I32(Width);
  Out.I32(Height);
  Out.Bool(Visible);
  Out.Bool(ShowBox);
  Out.Bool(Selectable);
  Out.I32(Transparency);
  Out.I32(PosX);
  Out.I32(PosY);
  Out.I32(DrawnRect.Left);
  Out.I32(DrawnRect.Top);
  Out.I32(DrawnRect.Right);
  Out.I32(DrawnRect.Bottom);
  Out.Bool(ClipToFirstLayer);
  Out.Bool(Locked);
  Out.Bool(MagnifierEnabled);
  Out.Zeros(7);
  Out.F64(MagnifierRate);
  Out.U8(MagnifierStyle);
  Out.U8(MagnifierSource);
  Out.Zeros(6);
  Out.U8(BlendOp);
  Out.Zeros(4);  // where a process-local user-data address once was
  Out.U8(uint8_t(ResampleFilter));
  Out.Bool(UseOwnFilter);
  StreamWriteString(Stream, Name);
  Out.Bool(IsMask);
  Out.Bool(ShadeOutside);
  Out.F64(RotateAngle);
  Out.F64(RotateCenterX);
  Out.F64(RotateCenterY);
  // The pixel flag is set only when a bitmap exists and WithBitmap is asked for, and the loader
  // reads raw data only when it sees the flag.
  const bool Pixels = WithBitmap && Bitmap != nullptr;
  Out.Bool(Pixels);
  if (Pixels) Bitmap->SaveRawToStream(nullptr, 0, Stream);
  const int64_t End = Stream->Position();
  Stream->SetPosition(Start);
  // For example, a 150-byte record gets 150 written at Start, and the position then returns to its
  // end.
  Out.I32(int32_t(End - Start));
  Stream->SetPosition(End);
}

// Every field is read into a local first; the layer is changed only after the whole record, bitmap
// included, has been read.
bool TIELayer::LoadFromStream(TStream* Stream) {
  TFieldReader In(Stream);
  // The leading length is read and ignored: the fields are taken in order, not found by seeking.
  In.I32();
  TIELayerGUID G{};
  In.Bytes(G.data(), int64_t(G.size()));
  const int32_t W = In.I32(), H = In.I32();
  const bool Vis = In.Bool(), Box = In.Bool(), Sel = In.Bool();
  const int32_t Tr = In.I32(), PX = In.I32(), PY = In.I32();
  TRect DR;
  DR.Left = In.I32();
  DR.Top = In.I32();
  DR.Right = In.I32();
  DR.Bottom = In.I32();
  const bool Clip = In.Bool(), Lock = In.Bool(), MagOn = In.Bool();
  uint8_t Filler[7];
  In.Bytes(Filler, 7);
  const double Rate = In.F64();
  const uint8_t MagStyle = In.U8(), MagSource = In.U8();
  In.Bytes(Filler, 6);
  const uint8_t Blend = In.U8();
  In.U32();  // the old user-data address: never restored
  const uint8_t Filter = In.U8();
  if (!FilterKnown(Filter)) In.Fail();
  const bool OwnFilter = In.Bool();
  const int32_t N = In.I32();
  // This is the same guard as for the layers file: the name length must fit in what is left before
  // it is allocated.
  if (!In.Ok() || N < 0 || N > In.Left()) return false;
  std::string NewName(size_t(N), '\0');
  In.Bytes(NewName.data(), N);
  const bool Mask = In.Bool(), Shade = In.Bool();
  const double Angle = In.F64(), CX = In.F64(), CY = In.F64();
  const bool Pixels = In.Bool();
  if (!In.Ok()) return false;
  // A record that carries pixels fails when the layer has no bitmap to take them.
  if (Pixels && (Bitmap == nullptr || !Bitmap->LoadRawFromStream(nullptr, 0, Stream))) return false;
  Guid = G;
  Width = W;
  Height = H;
  Visible = Vis;
  ShowBox = Box;
  Selectable = Sel;
  Transparency = Tr;
  PosX = PX;
  PosY = PY;
  DrawnRect = DR;
  ClipToFirstLayer = Clip;
  Locked = Lock;
  MagnifierEnabled = MagOn;
  MagnifierRate = Rate;
  MagnifierStyle = MagStyle;
  MagnifierSource = MagSource;
  BlendOp = Blend;
  ResampleFilter = TResampleFilter(Filter);
  UseOwnFilter = OwnFilter;
  Name = std::move(NewName);
  IsMask = Mask;
  ShadeOutside = Shade;
  // SetRotateAngle is used so that whole turns are stored as 0.
  SetRotateAngle(Angle);
  RotateCenterX = CX;
  RotateCenterY = CY;
  return true;
}

// ---- Selection record -------------------------------------------------------------------------------------------

void TImagingView::SaveSelectionToStream(TStream* Stream) {
  TFieldWriter Out(Stream);
  // Layout: mask size, polygon points, polygon box, existence flag, current layer position, depth,
  // mask box, full flag, then the mask rows.
  Out.I32(FMask->Width());
  Out.I32(FMask->Height());
  const TIEViewPolygon* P = SelectionPolygon();
  const int32_t Count = P != nullptr ? P->Count : 0;
  Out.I32(Count);
  for (int32_t i = 0; i < Count; ++i) {
    Out.I32(P->Points[size_t(i)].X);
    Out.I32(P->Points[size_t(i)].Y);
  }
  Out.I32(P != nullptr ? P->BoxX1 : 0);
  Out.I32(P != nullptr ? P->BoxY1 : 0);
  Out.I32(P != nullptr ? P->BoxX2 : 0);
  Out.I32(P != nullptr ? P->BoxY2 : 0);
  Out.Bool(FSelectionExists);
  TIELayer* L = CurrentLayer();
  Out.I32(L != nullptr ? L->PosX : 0);
  Out.I32(L != nullptr ? L->PosY : 0);
  // Any depth other than 8 is recorded as 1, and the loader accepts only those two.
  Out.I32(FMask->BitsPerPixel() == 8 ? 8 : 1);
  Out.I32(FMask->X1);
  Out.I32(FMask->Y1);
  Out.I32(FMask->X2);
  Out.I32(FMask->Y2);
  Out.Bool(FMask->Full());
  // The rows are written padded, Height times RowLength, and the loader reads them back with its
  // own mask's RowLength.
  if (FMask->Bits() != nullptr) Out.Bytes(FMask->Bits(), int64_t(FMask->Height()) * FMask->RowLength());
}

bool TImagingView::LoadSelectionFromStream(TStream* Stream, int32_t Mode) {
  TFieldReader In(Stream);
  int32_t W = In.I32(), H = In.I32();
  const int32_t P = In.I32();
  int64_t PointBytes = 0;
  // The points are bounded before the vector is made: P times 8 bytes must still be in the stream.
  if (!In.Ok() || P < 0 || !CheckedMul<int64_t>(P, 8, PointBytes) || PointBytes > In.Left()) return false;
  std::vector<TPoint> Points(static_cast<size_t>(P));
  for (TPoint& Q : Points) {
    Q.X = In.I32();
    Q.Y = In.I32();
  }
  const int32_t BX1 = In.I32(), BY1 = In.I32(), BX2 = In.I32(), BY2 = In.I32();
  const bool Exists = In.Bool();
  const int32_t X0 = In.I32(), Y0 = In.I32();
  const int32_t Bpp = In.I32();
  const int32_t MX1 = In.I32(), MY1 = In.I32(), MX2 = In.I32(), MY2 = In.I32();
  const bool Full = In.Bool();
  // The rows' least size (unpadded) must be in the stream before the mask is allocated.
  int64_t MinRows = 0;
  // The row bytes for 8 bits are W; for 1 bit they are W/8 rounded up. For example, W=20 gives 3
  // bytes, and 10 rows need at least 30.
  const int64_t MinRow = Bpp == 8 ? int64_t(W) : (int64_t(W) + 7) / 8;
  if (!In.Ok() || W < 0 || H < 0 || (Bpp != 1 && Bpp != 8) || !CheckedMul<int64_t>(MinRow, H, MinRows) ||
      MinRows > In.Left())
    return false;
  // No columns or no rows is no mask, whatever the other side says (it is not checked against the stream).
  if (W == 0 || H == 0) W = H = 0;
  TIEMask Loaded;
  // The record is decoded into a separate mask, so the view's mask and polygon stay untouched
  // until all of it has been read.
  if (W > 0 && H > 0 && !Loaded.Allocate(W, H, Bpp)) return false;
  // If the padded rows need more than is left, Bytes fails and the view is unchanged.
  if (Loaded.Bits() != nullptr && !In.Bytes(Loaded.Bits(), int64_t(H) * Loaded.RowLength())) return false;

  // From here on the view is changed.
  if (TIEViewPolygon* Polygon = SelectionPolygon()) {
    Polygon->Points = std::move(Points);
    Polygon->Count = P;
    Polygon->BoxX1 = BX1;
    Polygon->BoxY1 = BY1;
    Polygon->BoxX2 = BX2;
    Polygon->BoxY2 = BY2;
  }
  FSelectionExists = Exists;
  FMask->Allocate(W, H, Bpp);
  if (FMask->Bits() != nullptr && Loaded.Bits() != nullptr)
    std::memcpy(FMask->Bits(), Loaded.Bits(), size_t(int64_t(H) * FMask->RowLength()));
  FMask->X1 = MX1;
  FMask->Y1 = MY1;
  FMask->X2 = MX2;
  FMask->Y2 = MY2;
  FMask->SetFull(Full);
  // A box that does not fit the mask is worked out again from the pixels.
  if (!FMask->IsEmpty() && (MX1 < 0 || MY1 < 0 || MX2 >= W || MY2 >= H || MX1 > MX2 || MY1 > MY2))
    FMask->RecalcBoundingBox();

  // Updates are locked until UnlockUpdate, so the mask changes below lead to the single Update at
  // the end.
  LockUpdate();
  const int32_t BW = FIEBitmap->GetWidth(), BH = FIEBitmap->GetHeight();
  // Mode 2 replants the pixels at the position difference. For example, saved at X0=10 with the
  // current layer at PosX=4 gives DX=6, so record column 0 lands on column 6.
  if (Mode == 2) {
    ClearPolygon();
    // The record's pixels move by the position it was saved at, less the current layer's; those left or
    // above the record's own origin are cut. Both positions may be anything: only the record's pixels are
    // visited, never the canvas between them.
    TIELayer* L = CurrentLayer();
    const int64_t DX = int64_t(X0) - (L != nullptr ? L->PosX : 0);
    const int64_t DY = int64_t(Y0) - (L != nullptr ? L->PosY : 0);
    // The mask is reallocated at the bitmap's size, and only nonzero record pixels are set in it.
    FMask->Allocate(BW, BH, Bpp);
    if (Loaded.Bits() != nullptr && FMask->Bits() != nullptr) {
      for (int32_t y = 0; y < H; ++y) {
        const int64_t TY = y + DY;
        if (int64_t(y) + Y0 < 0 || TY < 0 || TY >= BH) continue;
        for (int32_t x = 0; x < W; ++x) {
          const int64_t TX = x + DX;
          if (int64_t(x) + X0 < 0 || TX < 0 || TX >= BW) continue;
          if (const int32_t V = Loaded.GetPixel(x, y)) FMask->SetPixel(int32_t(TX), int32_t(TY), V);
        }
      }
    }
    FMask->CheckFull();
    FMask->RecalcBoundingBox();
  } else if (W != BW || H != BH) {
    if (FMask->IsEmpty()) {
      FMask->Allocate(BW, BH, FMaskDepth);
    } else {
      if (Mode == 1) {
        // Mode 1 moves the selection back inside first. For example, BW=100 and X2=120 shift by
        // 100-1-120=-21, which brings X2 to 99.
        if (BW < FMask->X2) MoveSelection(BW - 1 - FMask->X2, 0);
        if (BH < FMask->Y2) MoveSelection(0, BH - 1 - FMask->Y2);
      }
      FMask->Resize(BW, BH);
      FMask->CheckFull();
      FMask->RecalcBoundingBox();
    }
  }
  // An empty mask deselects; otherwise the selection counts as existing, whatever flag the record
  // held.
  if (FMask->IsEmpty())
    Deselect();
  else
    FSelectionExists = true;
  ShowSelection(true);
  UnlockUpdate();
  Update();
  return true;
}

}  // namespace zv
