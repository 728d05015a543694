// The "IEV" object stream: a header, the shared pictures and a zlib section holding every object record.
// The writer writes the newest version; the reader takes every older one and treats the bytes as
// untrusted: each count is checked against what is left before anything is allocated for it.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "imaging/core/bitmap.h"
#include "imaging/core/zlib_streams.h"
#include "imaging/io/imaging_io.h"
#include "imaging/vector/imaging_vect.h"
#include "platform/checked_math.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

namespace zv {

namespace {

// The version letter this writer puts in every header, and the highest one IsIevStream accepts.
// Versions are compared as characters, so their ASCII order decides which fields a version
// carries: '1' to '9', then ':' ';' '<' '=' '?' '@', then 'A' to 'R'.
constexpr char IevNewest = 'R';
// A record holds at least its box, its kind and the length of its name.
constexpr int64_t IevSmallestRecord = 16 + 1 + 4;
// Groups inside groups beyond this depth are refused.
constexpr int32_t IevMostGroupDepth = 64;

// Every failed check in the reader ends here, and the load unwinds with EReadError.
[[noreturn]] void Damaged() { throw EReadError("Stream read error"); }

void PutBytes(std::vector<uint8_t>& Out, const void* Data, size_t Count) {
  const auto* P = static_cast<const uint8_t*>(Data);
  Out.insert(Out.end(), P, P + Count);
}
void PutU8(std::vector<uint8_t>& Out, uint8_t V) { Out.push_back(V); }
// Little-endian, least significant byte first: 0x01020304 goes out as 04 03 02 01, which is the
// order TIEVReader::I32 puts back together.
void PutI32(std::vector<uint8_t>& Out, int32_t V) {
  for (int i = 0; i < 4; ++i) Out.push_back(uint8_t(uint32_t(V) >> (8 * i)));
}
// The IEEE bit pattern of the double, taken by memcpy and written little-endian like PutI32.
void PutF64(std::vector<uint8_t>& Out, double V) {
  uint64_t Bits;
  std::memcpy(&Bits, &V, 8);
  for (int i = 0; i < 8; ++i) Out.push_back(uint8_t(Bits >> (8 * i)));
}
// A null text and an empty one both write length 0 and no bytes, so the reader sees the same thing
// for both.
void PutText(std::vector<uint8_t>& Out, const std::string* Text) {
  PutI32(Out, Text != nullptr ? int32_t(Text->size()) : 0);
  if (Text != nullptr) PutBytes(Out, Text->data(), Text->size());
}
// A flag byte (0 or 1), then the raw LOGFONTA bytes only when a font is present.
void PutFont(std::vector<uint8_t>& Out, const std::optional<LOGFONTA>& Font) {
  PutU8(Out, Font ? 1 : 0);
  if (Font) PutBytes(Out, &*Font, sizeof(LOGFONTA));
}

}  // namespace

// Reads the inflated object section; every read past its end fails the load.
class TIEVReader {
public:
  // Borrows the buffer without owning it, so the inflated section must outlive the reader. FPos
  // never passes FSize, because every advance goes through Need first.
  TIEVReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  int64_t Remaining() const { return int64_t(FSize - FPos); }
  // The check is done in int64, so a negative count, or one larger than what is left, fails before
  // any copy or allocation.
  void Need(int64_t Count) {
    if (Count < 0 || Count > Remaining()) Damaged();
  }
  // Count items of Each bytes and Extra bytes more; a negative count fails.
  void NeedItems(int32_t Count, int64_t Each, int64_t Extra = 0) {
    int64_t Total = 0;
    // The multiplication and the addition are overflow-checked. For example, Count 3, Each 16 and
    // Extra 4 need 52 bytes.
    if (!CheckedSize({int64_t(Count), Each}, Total) || !CheckedAdd(Total, Extra, Total)) Damaged();
    Need(Total);
  }
  // A count of 0 passes Need, copies nothing and leaves the position where it is.
  void Bytes(void* To, int64_t Count) {
    Need(Count);
    std::memcpy(To, FData + FPos, size_t(Count));
    FPos += size_t(Count);
  }
  uint8_t U8() {
    uint8_t V;
    Bytes(&V, 1);
    return V;
  }
  int32_t I32() {
    uint8_t B[4];
    Bytes(B, 4);
    return int32_t(uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24);
  }
  double F64() {
    uint8_t B[8];
    Bytes(B, 8);
    uint64_t Bits = 0;
    // B[7] ends up as the most significant byte, which mirrors PutF64.
    for (int i = 7; i >= 0; --i) Bits = Bits << 8 | B[i];
    double V;
    std::memcpy(&V, &Bits, 8);
    return V;
  }
  // A counted text; a negative length or one past the end fails.
  std::string Text() {
    const int32_t N = I32();
    Need(N);
    std::string S(reinterpret_cast<const char*>(FData + FPos), size_t(N));
    FPos += size_t(N);
    return S;
  }
  // Any flag other than 1 gives no font, and no font bytes are consumed.
  std::optional<LOGFONTA> FontAfterFlag() {
    if (U8() != 1) return std::nullopt;
    return Font();
  }
  LOGFONTA Font() {
    LOGFONTA F;
    Bytes(&F, sizeof(F));
    // The last face-name byte is forced to 0, so the name is terminated whatever the stream held.
    F.lfFaceName[LF_FACESIZE - 1] = 0;
    return F;
  }
  // Points at the next unread byte. It is used to copy memo text in place and to hand an extension
  // the rest of the section.
  const uint8_t* Here() const { return FData + FPos; }
  void Skip(int64_t Count) {
    Need(Count);
    FPos += size_t(Count);
  }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

bool IsIevStream(TStream* Stream) {
  uint8_t Head[4] = {};
  // Reads up to four bytes and seeks back by however many arrived, so a caller reads the header
  // again from where it started. Version bytes from '1' up to IevNewest are accepted.
  const int64_t Got = Stream->Read(Head, 4);
  if (Got > 0) Stream->Seek(-Got, soCurrent);
  return Got == 4 && Head[0] == 'I' && Head[1] == 'E' && Head[2] == 'V' && Head[3] > '0' && Head[3] <= IevNewest;
}

TImagingIO* TImagingVect::StreamIO(TIEBitmap* Bitmap) {
  // A single IO object is kept and reused. The first call creates it for Bitmap, and each later
  // call only re-attaches it to the new bitmap.
  if (!FStreamIO) FStreamIO.reset(TImagingIO::CreateForBitmap(Bitmap));
  else FStreamIO->SetAttachedBitmap(Bitmap);
  return FStreamIO.get();
}

// ---- Writing -------------------------------------------------------------------------------------------

void TImagingVect::WriteObject(std::vector<uint8_t>& Out, int32_t Hobj) {
  // IEV_ALL and IEV_NONE both write every object in FOrder, in that order. Any other negative
  // handle writes nothing.
  if (Hobj == IEV_ALL || Hobj == IEV_NONE) {
    for (const int32_t H : FOrder) WriteObject(Out, H);
    return;
  }
  if (Hobj < 0) return;
  const TIEVObjectData& R = FObjects[size_t(Hobj)];
  const TIEVObjKind K = R.Kind;
  // These three kinds share the text block below: alignment, autosize, text, font and text path.
  const bool TextKind = K == vokText || K == vokLabelLine || K == vokExtension;
  // The handle is written first. The reader reads it from version '<' on and drops it, because
  // AddObject gives a new one.
  PutI32(Out, Hobj);
  PutI32(Out, R.X1);
  PutI32(Out, R.Y1);
  PutI32(Out, R.X2);
  PutI32(Out, R.Y2);
  PutU8(Out, K);
  PutU8(Out, R.KeepRatio);
  PutU8(Out, R.BlendOp);
  PutU8(Out, R.SoftShadow.Enabled);
  PutF64(Out, R.SoftShadow.Radius);
  PutI32(Out, R.SoftShadow.OffsetX);
  PutI32(Out, R.SoftShadow.OffsetY);
  PutI32(Out, R.SoftShadow.Intensity);
  PutU8(Out, R.SoftShadow.ColorB);
  PutU8(Out, R.SoftShadow.ColorG);
  PutU8(Out, R.SoftShadow.ColorR);
  PutText(Out, &R.ObjectName);
  PutI32(Out, R.Ident);
  PutI32(Out, R.PenColor);
  PutU8(Out, R.PenStyle);
  PutI32(Out, R.PenWidth);
  PutI32(Out, R.BrushColor);
  PutU8(Out, R.BrushStyle);
  PutU8(Out, R.Style);
  PutI32(Out, R.Transparency);
  PutU8(Out, R.Highlight);
  PutU8(Out, R.TextQuality);
  // The size goes out as 0 unless the object has both a positive size and a buffer, so the reader
  // never expects bytes that were not written.
  const bool OwnsUserData = R.UserDataSize > 0 && R.UserData != nullptr;
  PutI32(Out, OwnsUserData ? R.UserDataSize : 0);
  if (OwnsUserData) PutBytes(Out, R.UserData, size_t(R.UserDataSize));
  // The writer writes no members, so a kind-0 object carries member count 0, which the reader
  // turns back into a single object.
  if (K == vokNone) PutI32(Out, 0);
  if (K == vokLabelLine) {
    PutI32(Out, R.LabelBrushColor);
    PutU8(Out, R.LabelBrushStyle);
    PutU8(Out, R.LabelPosition);
    PutU8(Out, R.LabelBorder);
  }
  if (K == vokLine || K == vokLabelLine) {
    PutU8(Out, R.LineBegin);
    PutU8(Out, R.LineEnd);
    PutI32(Out, R.ShapeWidth);
    PutI32(Out, R.ShapeHeight);
  }
  if (K == vokArc) {
    PutF64(Out, R.ArcStart);
    PutF64(Out, R.ArcEnd);
  }
  if (K == vokBitmap) {
    PutI32(Out, R.BitmapIdx);
    PutU8(Out, R.BitmapBorder);
    // The reader reads this text from version 'F' on and drops it.
    PutText(Out, R.Text ? &*R.Text : nullptr);
  }
  if (TextKind) {
    PutU8(Out, R.TextAlign);
    PutU8(Out, R.AutoSize);
    PutText(Out, R.Text ? &*R.Text : nullptr);
    PutFont(Out, R.LogFont);
    PutI32(Out, int32_t(R.TextPath.size()));
    if (!R.TextPath.empty()) {
      for (const TIEDPoint& P : R.TextPath) {
        PutF64(Out, P.X);
        PutF64(Out, P.Y);
      }
      // The angle is written only when the path has points, matching the reader, which reads it
      // only for a positive count.
      PutI32(Out, R.TextPathAngle);
    }
  }
  if (K == vokMemo) {
    PutText(Out, R.Text ? &*R.Text : nullptr);
    PutFont(Out, R.LogFont);
    const size_t Length = R.Text ? R.Text->size() : 0;
    PutU8(Out, R.MemoCharFormat ? 1 : 0);
    if (R.MemoCharFormat)
      for (size_t i = 0; i < Length; ++i) PutI32(Out, i < R.MemoCharFormat->size() ? (*R.MemoCharFormat)[i] : 0);
    PutI32(Out, R.MemoFormats ? int32_t(R.MemoFormats->size()) : 0);
    if (R.MemoFormats)
      for (const TIETextFormat& F : *R.MemoFormats) PutBytes(Out, F.Bytes, sizeof(F.Bytes));
    PutU8(Out, R.MemoSingleFormat);
    PutU8(Out, R.AutoSize);
    PutI32(Out, R.MemoLineSpacing);
    PutI32(Out, R.MemoBorderColor);
    PutU8(Out, R.MemoBorderStyle);
    PutU8(Out, R.TextAlign);
    PutI32(Out, R.MemoFixedHeight);
    PutU8(Out, R.MemoHasBitmap);
    if (R.MemoHasBitmap) {
      PutI32(Out, R.BitmapIdx);
      PutU8(Out, R.BitmapBorder);
    }
    PutF64(Out, R.MemoMarginLeft);
    PutF64(Out, R.MemoMarginTop);
    PutF64(Out, R.MemoMarginRight);
    PutF64(Out, R.MemoMarginBottom);
    PutU8(Out, R.MemoTextBrushStyle);
  }
  // Written for every kind, outside the kind blocks.
  PutU8(Out, R.TextEditable);
  if (K == vokRuler) {
    PutU8(Out, R.RulerUnit);
    PutU8(Out, R.RulerKind);
    PutFont(Out, R.LogFont);
  }
  if (K == vokPolyline) {
    PutI32(Out, R.PointCount);
    for (int32_t i = 0; i < R.PointCount; ++i) {
      PutI32(Out, R.Points[size_t(i)].X);
      PutI32(Out, R.Points[size_t(i)].Y);
    }
    PutI32(Out, R.PointsBase.Left);
    PutI32(Out, R.PointsBase.Top);
    PutI32(Out, R.PointsBase.Right);
    PutI32(Out, R.PointsBase.Bottom);
    PutU8(Out, R.Closed);
  }
  if (K == vokAngle) {
    // Every point of the fixed AnglePoints array is written, and the reader reads the same number
    // back.
    for (const TPoint& P : R.AnglePoints) {
      PutI32(Out, P.X);
      PutI32(Out, P.Y);
    }
    PutFont(Out, R.LogFont);
  }
  if (K == vokExtension) {
    PutU8(Out, R.Extension ? 1 : 0);
    if (R.Extension) {
      const std::string Name = R.Extension->ClassName();
      PutText(Out, &Name);
      TMemoryStream Own;
      R.Extension->SaveToStream(&Own);
      // The extension's own bytes follow its class name with no length in front. The reader relies
      // on LoadFromStream consuming exactly what SaveToStream wrote.
      PutBytes(Out, Own.Memory(), size_t(Own.Size()));
    }
  }
}

void TImagingVect::SaveObjectsToStream(TStream* Stream) {
  CompactBitmaps();
  // Start is kept so that the block length can be patched in at Start + 4 once the end is known.
  const int64_t Start = Stream->Position();
  std::vector<uint8_t> Head;
  PutBytes(Head, "IEV", 3);
  PutU8(Head, uint8_t(IevNewest));
  // A placeholder for the block length, overwritten once the section is finished.
  PutI32(Head, 0);
  PutF64(Head, FScale);
  PutI32(Head, int32_t(FBitmaps.size()));
  Stream->WriteBuffer(Head.data(), int64_t(Head.size()));
  for (size_t i = 0; i < FBitmaps.size(); ++i) {
    // The template's own reference is left out of the count. A picture used by the template and
    // two objects (RefCount 3) writes 2, and a picture used only by the template writes 0 and
    // stores no PNG.
    const int32_t Count = FBitmaps[i].RefCount - (int32_t(i) == FTemplate.BitmapIdx ? 1 : 0);
    std::vector<uint8_t> C;
    PutI32(C, Count);
    Stream->WriteBuffer(C.data(), 4);
    if (Count > 0) {
      TImagingIO* IO = StreamIO(FBitmaps[i].Bitmap.get());
      IO->SavePngStream(Stream);
      if (IO->AbortFlag != 0) throw EWriteError("Stream write error");
    }
  }
  std::vector<uint8_t> Section;
  PutI32(Section, int32_t(FOrder.size()));
  WriteObject(Section, IEV_ALL);
  {
    // The scope ends the compression stream before Position is read, so every compressed byte is
    // in Stream when End is taken.
    TZCompressionStream Z(Stream, zcDefault);
    Z.WriteBuffer(Section.data(), int64_t(Section.size()));
    Z.Finish();
  }
  const int64_t End = Stream->Position();
  std::vector<uint8_t> Length;
  PutI32(Length, int32_t(End - Start));
  Stream->SetPosition(Start + 4);
  Stream->WriteBuffer(Length.data(), 4);
  // Leaves the stream at the end of the block, after the patch, so that whatever follows is
  // written after it.
  Stream->SetPosition(End);
}

void TImagingVect::SaveObjectsToFile(const std::string& FileName) {
  TFileStream File(FileName, fmCreate);
  SaveObjectsToStream(&File);
}

// ---- Reading -------------------------------------------------------------------------------------------

int32_t TImagingVect::ReadObject(TIEVReader& In, char V, int32_t Depth) {
  // True when the stream's version is at or after First in character order.
  auto From = [V](char First) { return V >= First; };
  // Fields the version does not carry keep the template's values, unless a fixed value is stated.
  TIEVObjectData T;
  // Fields a version does not carry start from the template's values. The assignments after this
  // one set the stated fixed defaults instead.
  static_cast<TIEVObjectFields&>(T) = FTemplate;
  T.UserData = nullptr;
  T.UserDataSize = 0;
  T.BitmapIdx = -1;
  T.PointCount = 0;
  T.PointsBase = TRect();
  T.ScreenPointCount = 0;
  T.KeepRatio = 0;
  T.BlendOp = 0;
  T.SoftShadow = TIEVSoftShadow();
  T.SoftShadow.OffsetX = T.SoftShadow.OffsetY = 2;
  T.Transparency = 255;
  T.Highlight = 0;
  T.TextQuality = 0;
  T.TextEditable = 1;
  T.MemoHasBitmap = 0;
  T.MemoMarginLeft = T.MemoMarginTop = T.MemoMarginRight = T.MemoMarginBottom = 0;
  T.MemoTextBrushStyle = 0;
  T.Closed = 0;
  T.TextPathAngle = -10;
  // The user-data buffer is freed here if anything throws before the object takes it. It is
  // released only at SetObjUserData.
  std::unique_ptr<void, decltype(&std::free)> UserData(nullptr, &std::free);
  int32_t UserDataSize = 0;
  int32_t GroupCount = 0;

  if (From('<')) In.I32();
  T.X1 = In.I32();
  T.Y1 = In.I32();
  T.X2 = In.I32();
  T.Y2 = In.I32();
  const uint8_t KindByte = In.U8();
  // A kind byte beyond vokExtension refuses the load.
  if (KindByte > vokExtension) Damaged();
  const TIEVObjKind K = TIEVObjKind(KindByte);
  T.Kind = K;
  const bool TextKind = K == vokText || K == vokLabelLine || K == vokExtension;
  if (From('M')) T.KeepRatio = In.U8();
  if (From('R')) T.BlendOp = In.U8();
  if (From('=')) {
    T.SoftShadow.Enabled = In.U8();
    T.SoftShadow.Radius = In.F64();
    T.SoftShadow.OffsetX = In.I32();
    T.SoftShadow.OffsetY = In.I32();
  }
  if (From('O')) {
    T.SoftShadow.Intensity = In.I32();
    T.SoftShadow.ColorB = In.U8();
    T.SoftShadow.ColorG = In.U8();
    T.SoftShadow.ColorR = In.U8();
  }
  T.ObjectName = In.Text();
  T.Ident = In.I32();
  T.PenColor = In.I32();
  T.PenStyle = In.U8();
  T.PenWidth = In.I32();
  T.BrushColor = In.I32();
  T.BrushStyle = In.U8();
  T.Style = In.U8();
  if (From('=')) T.Transparency = In.I32();
  if (From('@')) T.Highlight = In.U8();
  // The quality is clamped to IETextQualityLast, so a larger stored value becomes the highest
  // known one.
  if (From('Q')) T.TextQuality = std::min(In.U8(), IETextQualityLast);
  if (From('I')) {
    UserDataSize = In.I32();
    if (UserDataSize < 0) Damaged();
    if (UserDataSize > 0) {
      // Checked against what is left before malloc, so a huge stored size fails without
      // allocating.
      In.Need(UserDataSize);
      UserData.reset(std::malloc(size_t(UserDataSize)));
      if (!UserData) throw std::bad_alloc();
      In.Bytes(UserData.get(), UserDataSize);
    }
  }
  if (K == vokNone) {
    GroupCount = In.I32();
    // Three limits apply: the member count must fit what is left (at least 21 bytes per member),
    // must not be negative, and a group more than 64 levels deep fails. This bounds both the loop
    // and the recursion.
    if (GroupCount < 0 || GroupCount > In.Remaining() / IevSmallestRecord || Depth >= IevMostGroupDepth) Damaged();
  }
  if (K == vokLabelLine) {
    T.LabelBrushColor = In.I32();
    T.LabelBrushStyle = In.U8();
    T.LabelPosition = In.U8();
    if (From('P')) T.LabelBorder = In.U8();
  }
  if (K == vokLine || K == vokLabelLine) {
    T.LineBegin = In.U8();
    T.LineEnd = In.U8();
    T.ShapeWidth = In.I32();
    T.ShapeHeight = In.I32();
  }
  if (K == vokArc) {
    T.ArcStart = In.F64();
    T.ArcEnd = In.F64();
  }
  if (K == vokBitmap) {
    T.BitmapIdx = In.I32();
    if (From('B')) T.BitmapBorder = In.U8();
    if (From('F')) In.Text();
  }
  if (TextKind) {
    if (From('4')) T.TextAlign = In.U8();
    if (From('9')) T.AutoSize = In.U8();
    T.Text = In.Text();
    T.LogFont = In.FontAfterFlag();
    if (From('?')) {
      const int32_t C = In.I32();
      if (C > 0) {
        // C points of two F64 each (16 bytes), plus 4 for the angle. For example, C = 2 needs 36
        // bytes.
        In.NeedItems(C, 16, 4);
        T.TextPath.resize(size_t(C));
        for (TIEDPoint& P : T.TextPath) {
          P.X = In.F64();
          P.Y = In.F64();
        }
        T.TextPathAngle = In.I32();
      }
    }
  }
  if (K == vokMemo) {
    // A negative N fails at Need. When N is 0, Text is not assigned here.
    const int32_t N = In.I32();
    In.Need(N);
    if (N > 0) {
      T.Text = std::string(reinterpret_cast<const char*>(In.Here()), size_t(N));
      In.Skip(N);
    }
    T.LogFont = In.FontAfterFlag();
    // Versions before 'C' always carry the index table. From 'C' on, a flag byte decides.
    const bool HasFormats = From('C') ? In.U8() == 1 : true;
    if (HasFormats) {
      In.NeedItems(N, 4);
      // N + 1 entries are made, and only the first N are read, so the last stays 0.
      T.MemoCharFormat.emplace(size_t(N) + 1, 0);
      for (int32_t i = 0; i < N; ++i) (*T.MemoCharFormat)[size_t(i)] = In.I32();
    }
    const int32_t F = In.I32();
    // F records of sizeof(TIETextFormat) bytes each must all be present, and a negative F fails.
    In.NeedItems(F, int64_t(sizeof(TIETextFormat)));
    if (F > 0) {
      T.MemoFormats.emplace(size_t(F));
      for (TIETextFormat& Format : *T.MemoFormats) In.Bytes(Format.Bytes, sizeof(Format.Bytes));
    }
    // With no formats the index table is dropped. Otherwise each index must lie in [0, F): with F
    // = 3, an index of 3 refuses the load.
    if (T.MemoCharFormat) {
      if (F == 0) {
        T.MemoCharFormat.reset();
      } else {
        for (int32_t i = 0; i < N; ++i)
          if ((*T.MemoCharFormat)[size_t(i)] < 0 || (*T.MemoCharFormat)[size_t(i)] >= F) Damaged();
      }
    }
    T.MemoSingleFormat = In.U8();
    T.AutoSize = In.U8();
    T.MemoLineSpacing = In.I32();
    T.MemoBorderColor = In.I32();
    T.MemoBorderStyle = In.U8();
    T.TextAlign = In.U8();
    T.MemoFixedHeight = In.I32();
    if (From('I')) T.MemoHasBitmap = In.U8();
    if (T.MemoHasBitmap) {
      T.BitmapIdx = In.I32();
      if (From('B')) T.BitmapBorder = In.U8();
    }
    if (From('H')) {
      T.MemoMarginLeft = In.F64();
      T.MemoMarginTop = In.F64();
      T.MemoMarginRight = In.F64();
      T.MemoMarginBottom = In.F64();
    }
    if (From('L')) T.MemoTextBrushStyle = In.U8();
  }
  if (From('J')) T.TextEditable = In.U8();
  if (K == vokRuler) {
    if (From('5')) {
      // The unit is clamped to IEUnitsLast.
      T.RulerUnit = std::min<uint8_t>(In.U8(), IEUnitsLast);
      T.RulerKind = In.U8();
      // From 'A' the font sits behind a flag. Versions '5' to '@' store the raw font with no flag.
      T.LogFont = From('A') ? In.FontAfterFlag() : std::optional<LOGFONTA>(In.Font());
    }
  }
  if (K == vokPolyline && From('8')) {
    const int32_t P = In.I32();
    // P points of 8 bytes each, plus the 16 bytes of PointsBase.
    In.NeedItems(P, 8, 16);
    T.Points.resize(size_t(P));
    for (TPoint& Point : T.Points) {
      Point.X = In.I32();
      Point.Y = In.I32();
    }
    T.PointCount = P;
    T.PointsBase.Left = In.I32();
    T.PointsBase.Top = In.I32();
    T.PointsBase.Right = In.I32();
    T.PointsBase.Bottom = In.I32();
  }
  if (K == vokPolyline && From(';')) T.Closed = In.U8();
  if (K == vokAngle) {
    if (From(':'))
      for (TPoint& P : T.AnglePoints) {
        P.X = In.I32();
        P.Y = In.I32();
      }
    if (From('K')) T.LogFont = In.FontAfterFlag();
  }
  // A ruler or angle left without a font gets the template's font, or a zeroed one, with height 12
  // for a ruler or 10 for an angle and face Arial.
  if ((K == vokRuler && From('5') && !T.LogFont) || (K == vokAngle && !T.LogFont)) {
    LOGFONTA Font = FTemplate.LogFont.value_or(LOGFONTA());
    Font.lfHeight = K == vokRuler ? 12 : 10;
    std::memset(Font.lfFaceName, 0, sizeof(Font.lfFaceName));
    std::memcpy(Font.lfFaceName, "Arial", 5);
    T.LogFont = Font;
  }
  if (K == vokExtension && From('N') && In.U8() == 1) {
    const std::string Name = In.Text();
    // A class nobody registered gives no instance: the object is kept without one, and nothing more of
    // the record is read (the instance's own data has no length of its own to skip).
    T.Extension = CreateVectExtension(Name);
    if (T.Extension) {
      T.Extension->Owner = this;
      T.Extension->Initialise();
      TCustomMemoryStream Own;
      // The extension reads from a view over everything left in the section, and the reader then
      // advances by exactly what it consumed.
      Own.SetPointer(const_cast<uint8_t*>(In.Here()), In.Remaining());
      T.Extension->LoadFromStream(&Own);
      In.Skip(Own.Position());
    }
  }

  // A group header adds its members and no object of its own; one without members is how the writer
  // stores an object of kind 0, which comes back as that object.
  if (K == vokNone && GroupCount > 0) {
    // Members are read, and each is added on its own by its own ReadObject call. The group header
    // adds nothing and answers IEV_NONE.
    for (int32_t i = 0; i < GroupCount; ++i) ReadObject(In, V, Depth + 1);
    return IEV_NONE;
  }
  // A picture the list does not hold is no picture.
  if (T.BitmapIdx < 0 || T.BitmapIdx >= int32_t(FBitmaps.size()) || !FBitmaps[size_t(T.BitmapIdx)].Bitmap)
    T.BitmapIdx = -1;
  // User data goes to the object after it is added, and the unique_ptr gives up ownership at that
  // point.
  const int32_t Hobj = AddObject(T);
  if (UserDataSize > 0) {
    SetObjUserData(Hobj, UserData.release());
    SetObjUserDataSize(Hobj, UserDataSize);
  }
  return Hobj;
}

bool TImagingVect::LoadObjectsFromStream(TStream* Stream) {
  // A stream without an IEV header has up to four bytes consumed and is reported as not loaded.
  if (!IsIevStream(Stream)) {
    uint8_t Skip[4];
    Stream->Read(Skip, 4);
    return false;
  }
  // The header is checked before anything is touched: one cut short, or a picture count that cannot fit
  // in the stream, refuses it. The length field is read past: the block ends where its compressed
  // section ends, whatever the field says.
  uint8_t Head[4];
  Stream->ReadBuffer(Head, 4);
  const char V = char(Head[3]);
  int32_t BlockLength = 0;
  if (Stream->Read(&BlockLength, 4) != 4) return false;
  double NewScale = 1;
  // Version '1' stores the scale as an integer; later versions store a double.
  if (V == '1') {
    int32_t S = 0;
    if (Stream->Read(&S, 4) != 4) return false;
    NewScale = S;
  } else if (Stream->Read(&NewScale, 8) != 8) {
    return false;
  }
  int32_t PictureCount = 0;
  if (Stream->Read(&PictureCount, 4) != 4) return false;
  const int64_t AfterHeader = Stream->Position();
  const int64_t StreamSize = Stream->Size();
  // Each picture entry needs at least its 4-byte count. A count above the remaining bytes divided
  // by 4 is refused before anything changes.
  if (PictureCount < 0 || PictureCount > (StreamSize - AfterHeader) / 4) return false;

  const bool SavedShare = ShareBitmaps;
  // Bitmap sharing is forced on for the load. The template's picture is copied aside and detached
  // before ClearObjects runs.
  ShareBitmaps = true;
  std::unique_ptr<TIEBitmap> KeptTemplate;
  if (TIEBitmap* B = BitmapAt(FTemplate.BitmapIdx)) {
    KeptTemplate = std::make_unique<TIEBitmap>();
    KeptTemplate->Assign(B);
    SetObjBitmap(IEV_TEMPLATE, nullptr);
  }
  const bool SavedAutoUndo = ObjAutoUndo;
  // ClearObjects runs with auto-undo off, and the previous setting is put back straight after.
  ObjAutoUndo = false;
  ClearObjects();
  ObjAutoUndo = SavedAutoUndo;

  // Whether the load returns or throws from here on, this restores the sharing setting,
  // re-attaches the saved template picture and calls Update.
  struct Restore {
    TImagingVect* View;
    bool Share;
    std::unique_ptr<TIEBitmap>& Kept;
    ~Restore() {
      View->ShareBitmaps = Share;
      if (Kept) View->SetObjBitmap(IEV_TEMPLATE, Kept.get());
      View->Update();
    }
  } Guard{this, SavedShare, KeptTemplate};

  FScale = NewScale;
  RecomputeUnitSizes();
  // An entry whose stored count is 0 or less keeps no bitmap. ReadObject then turns references to
  // it into -1.
  FBitmaps.resize(size_t(PictureCount));
  for (TIEVBitmapEntry& Entry : FBitmaps) {
    int32_t Count = 0;
    Stream->ReadBuffer(&Count, 4);
    if (Count <= 0) continue;
    auto Picture = std::make_unique<TIEBitmap>();
    TImagingIO* IO = StreamIO(Picture.get());
    // Versions up to '2' store pictures as BMP; later ones as PNG.
    if (V <= '2') IO->LoadBmpStream(Stream);
    else IO->LoadPngStream(Stream);
    // A picture that fails to load, or loads empty, refuses the whole stream.
    if (IO->AbortFlag != 0 || Picture->IsEmpty()) Damaged();
    // Versions '7' to '<' follow each picture with a zlib-packed alpha channel: its byte length,
    // then the rows from last to first.
    if (V >= '7' && V <= '<') {
      int32_t AlphaBytes = 0;
      Stream->ReadBuffer(&AlphaBytes, 4);
      if (AlphaBytes <= 0 || AlphaBytes > Stream->Size() - Stream->Position()) Damaged();
      TMemoryStream Packed;
      Packed.CopyFrom(Stream, AlphaBytes);
      Packed.SetPosition(0);
      TZDecompressionStream Z(&Packed);
      TIEBitmap* Alpha = Picture->GetAlphaChannel();
      for (int32_t Row = Alpha->GetHeight() - 1; Row >= 0; --Row) Z.ReadBuffer(Alpha->GetScanline(Row), Alpha->GetRowLen());
    }
    Entry.Bitmap = std::move(Picture);
  }

  // The object section is inflated whole, so that every count can be checked against what it holds; a
  // section that breaks off still gives the objects before the break.
  std::vector<uint8_t> Section;
  std::exception_ptr InflateError;
  try {
    TZDecompressionStream Z(Stream);
    uint8_t Piece[65536];
    // Inflation stops at the first read that returns nothing. A failure is kept, not thrown, until
    // the objects read so far are added.
    for (int64_t Got; (Got = Z.Read(Piece, sizeof(Piece))) > 0;) Section.insert(Section.end(), Piece, Piece + Got);
  } catch (const Exception&) {
    InflateError = std::current_exception();
  }
  TIEVReader In(Section.data(), Section.size());
  // Read before the saved inflate error is thrown, so a section shorter than four bytes fails here
  // first. A count larger than the records present fails at the first read past the end.
  const int32_t Count = In.I32();
  if (Count < 0) Damaged();
  for (int32_t i = 0; i < Count; ++i) ReadObject(In, V, 0);
  if (InflateError) std::rethrow_exception(InflateError);
  // The inflater has left the stream right after the compressed section, where what follows begins.
  return true;
}

bool TImagingVect::LoadObjectsFromFile(const std::string& FileName) {
  // An empty name reports false without opening anything.
  if (FileName.empty()) return false;
  TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
  return LoadObjectsFromStream(&File);
}

}  // namespace zv
