// TIEBitmap: storage choice and allocation, row access, pixels, palette, alpha channel, copies and moves.
#include "imaging/core/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "imaging/core/color_utils.h"
#include "imaging/core/globals.h"
#include "imaging/core/sys_probes.h"
#include "imaging/core/work_bitmap.h"
#include "platform/graphics.h"
#include "platform/sysutils.h"
#include "platform/win32.h"

namespace zv {

namespace {

// Images whose byte size is above the memory threshold are sent from memory to a temporary file by
// AllocateStorage. This value is 32 MiB.
constexpr int64_t DefaultMemoryThreshold = 33554432;  // when the machine reports no memory
// Used by AllocateChunks: once more than four chunks are tried, the doubling stops when a chunk
// would fall below 10 MiB.
constexpr int64_t ChunkMinimum = 10485760;            // chunks beyond the first try of four
// Blocks larger than this are not asked of the allocators: no machine this runs on serves them, and
// some allocators abort instead of failing on such requests.
constexpr int64_t LargestBlock = int64_t(1) << 40;

// The class-library pixel format that holds a format in location ieTBitmap; pfCustom for the refused ones.
TPixelFormat TBitmapFormatOf(TIEPixelFormat Format) {
  // ieGray16 is held in an 8-bit TBitmap: the format is accepted here but narrowed to ie8g by
  // AllocateInTBitmap.
  switch (Format) {
    case ie1g: return pf1bit;
    case ie8p:
    case ie8g:
    case ieGray16: return pf8bit;
    case ie24RGB: return pf24bit;
    case ieRGBX32: return pf32bit;
    default: return pfCustom;
  }
}

// Gives the message for the four formats a TBitmap cannot hold, and nullptr for any other format.
// AllocateInTBitmap throws it as an Exception, and its own catch turns that into a false return.
const char* RefusedFormatText(TIEPixelFormat Format) {
  switch (Format) {
    case ie32f:
      return "ie32f pixel format not allowed when Location=ieTBitmap Please set TImagingView.LegacyBitmap=false.";
    case ieCMYK:
      return "ieCMYK pixel format not allowed when Location=ieTBitmap. Please set TImagingView.LegacyBitmap=false.";
    case ieRGB48:
      return "ieRGB48 pixel format not allowed when Location=ieTBitmap Please set TImagingView.LegacyBitmap=false.";
    case ieCIELab:
      return "ieCIELab pixel format not allowed when Location=ieTBitmap Please set TImagingView.LegacyBitmap=false.";
    default: return nullptr;
  }
}

// Builds an identity ramp, so that 8-bit index i shows as the grey of level i, with red, green and
// blue all equal to i.
void SetGrayTable(TBitmap* Bitmap) {
  RGBQUAD Table[256];
  for (int i = 0; i < 256; ++i) {
    Table[i].rgbBlue = Table[i].rgbGreen = Table[i].rgbRed = uint8_t(i);
    Table[i].rgbReserved = 0;
  }
  Bitmap->SetColorTable(std::span<const RGBQUAD>(Table, 256));
}

}  // namespace

// ---- Shared helpers ----------------------------------------------------------------------------

int64_t RowLength64(int64_t Width, int64_t BitCount, int32_t Align) {
  // With 32-bit alignment, width 5 at 24 bits gives (120+31)>>5 = 4 words, which is 16 bytes.
  // Otherwise the row is rounded up to Align bits, never below 8: Align 8 gives 15 bytes and Align
  // 16 gives 16 bytes for the same row.
  if (Align == 32) return ((Width * BitCount + 31) >> 5) << 2;
  if (Align < 8) Align = 8;
  return ((Width * BitCount + Align - 1) / Align) * (Align / 8);
}

// True for every format that TBitmapFormatOf maps, ieGray16 included, even though that format is
// then held as 8 bits.
bool IsTBitmapFormat(TIEPixelFormat Format) {
  return TBitmapFormatOf(Format) != pfCustom;
}

// The format a TBitmap-located image ends up with. 16-bit grey and float go to 8-bit grey, 48-bit
// and colour-space formats go to 24-bit RGB, and the rest are unchanged.
TIEPixelFormat TBitmapHeldFormat(TIEPixelFormat Format) {
  switch (Format) {
    case ieGray16:
    case ie32f: return ie8g;
    case ieRGB48:
    case ieCMYK:
    case ieCIELab: return ie24RGB;
    default: return Format;
  }
}

// A global pair of callbacks. When either is set, the matching CMYK conversion below goes through
// it instead of the built-in formula.
TCmykConversionHooks CmykConversionHooks;

// The hook gets the four bytes packed with P[0] lowest. In the formula, P = {200, 100, 0, 128}
// gives r = 200*128/255 = 100, g = 50 and b = 0. The products stay within int, at most 65025.
TIERGB24 CmykPixelToRGB(const uint8_t* P) {
  TIERGB24 c;
  if (CmykConversionHooks.ToRgb != nullptr) {
    CmykConversionHooks.ToRgb(int32_t(uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24), c);
    return c;
  }
  // The ink-free formulas: each byte already holds 255 minus the ink.
  c.r = uint8_t(P[0] * P[3] / 255);
  c.g = uint8_t(P[1] * P[3] / 255);
  c.b = uint8_t(P[2] * P[3] / 255);
  return c;
}

// The hook gets the colour packed with blue in the low byte, and its result is unpacked low byte
// first into P[0..3]. In the formula, the largest channel becomes K and the others scale up to it.
// For example, r=100, g=50, b=0 gives P = {255, 127, 0, 100}.
void RGBToCmykPixel(TIERGB24 Color, uint8_t* P) {
  if (CmykConversionHooks.FromRgb != nullptr) {
    const uint32_t v = uint32_t(CmykConversionHooks.FromRgb(int32_t(uint32_t(Color.b) | uint32_t(Color.g) << 8 | uint32_t(Color.r) << 16)));
    P[0] = uint8_t(v), P[1] = uint8_t(v >> 8), P[2] = uint8_t(v >> 16), P[3] = uint8_t(v >> 24);
    return;
  }
  int K = std::max({int(Color.r), int(Color.g), int(Color.b)});
  // Black would divide by zero. With K=1 every channel stays 0, and converting back gives black
  // again.
  if (K == 0) K = 1;
  P[0] = uint8_t(Color.r * 255 / K);
  P[1] = uint8_t(Color.g * 255 / K);
  P[2] = uint8_t(Color.b * 255 / K);
  P[3] = uint8_t(K);
}

// ---- Construction ------------------------------------------------------------------------------

TIEBitmap::TIEBitmap() { Init(); }

// Init must run first, so the file buffer and the threshold exist before Allocate. A failed
// Allocate leaves an empty image.
TIEBitmap::TIEBitmap(int32_t AWidth, int32_t AHeight, TIEPixelFormat Format) {
  Init();
  Allocate(AWidth, AHeight, Format);
}

// Uses the override unless it is -1. Otherwise the threshold is physical memory divided by 1.3;
// for example, 8 GiB gives about 6.15 GiB.
void TIEBitmap::Init() {
  FFileBuffer = std::make_unique<TIEFileBuffer>();
  if (MemoryThresholdOverride != -1) {
    FMemoryThreshold = MemoryThresholdOverride;
  } else {
    uint64_t Total = PhysicalMemorySize(false);
    FMemoryThreshold = Total == 0 ? DefaultMemoryThreshold : int64_t(double(Total) / 1.3);
  }
}

// FreeImage calls FFileBuffer->DeAllocate, so the buffer can only be reset after it.
TIEBitmap::~TIEBitmap() {
  FreeImage(true);
  FFileBuffer.reset();
}

std::unique_ptr<TIEBitmap> TIEBitmap::CreateSized(int32_t AWidth, int32_t AHeight, TIEPixelFormat Format) {
  return std::make_unique<TIEBitmap>(AWidth, AHeight, Format);
}

// An alpha channel is always 8-bit grey, filled with 255. A TBitmap location is turned into
// memory, so alpha never lives in a TBitmap. FIsAlpha makes GetAlphaChannel return nullptr on it,
// so channels do not nest.
std::unique_ptr<TIEBitmap> TIEBitmap::CreateAsAlpha(int32_t AWidth, int32_t AHeight, TIELocation ALocation) {
  auto Result = std::make_unique<TIEBitmap>();
  Result->FIsAlpha = true;
  Result->FLocation = ALocation == ieTBitmap ? ieInMemory : ALocation;
  Result->Allocate(AWidth, AHeight, ie8g);
  Result->Fill(255);
  return Result;
}

// ---- Size and format ---------------------------------------------------------------------------

int32_t TIEBitmap::GetWidth() {
  // In the ieTBitmap location these getters refresh the cached fields from the TBitmap through
  // ResyncFromTBitmap before returning them. The same holds for each getter below.
  if (FLocation == ieTBitmap) ResyncFromTBitmap();
  return FWidth;
}

int32_t TIEBitmap::GetHeight() {
  if (FLocation == ieTBitmap) ResyncFromTBitmap();
  return FHeight;
}

int32_t TIEBitmap::GetBitCount() {
  if (FLocation == ieTBitmap) ResyncFromTBitmap();
  return FBitCount;
}

int32_t TIEBitmap::GetChannelCount() {
  if (FLocation == ieTBitmap) ResyncFromTBitmap();
  return FChannelCount;
}

TIEPixelFormat TIEBitmap::GetPixelFormat() {
  if (FLocation == ieTBitmap) ResyncFromTBitmap();
  return FPixelFormat;
}

int32_t TIEBitmap::GetRowLen() {
  if (FLocation == ieTBitmap) ResyncFromTBitmap();
  return FRowLen;
}

// ---- Allocation --------------------------------------------------------------------------------

bool TIEBitmap::Allocate(int32_t AWidth, int32_t AHeight, TIEPixelFormat Format) {
  // Same size and format, a non-empty image and no pending reallocation: the pixels are kept as
  // they are, not cleared. FNeedsAllocate, set by Assign and MoveStorageTo, forces the
  // reallocation.
  if (!FNeedsAllocate && AWidth == FWidth && AHeight == FHeight && Format == FPixelFormat && !IsEmpty())
    return true;
  // FreeImage would drop the reference to a wrapped bitmap, so this path keeps FVclBitmap. It
  // frees only the alpha channel, the mapped rows and the row table.
  if (FExternalTBitmap && FVclBitmap != nullptr) {
    // The wrapped TBitmap is reused; only the alpha channel goes.
    delete FAlphaChannel;
    FAlphaChannel = nullptr;
    ReleaseMappedRows();
    FreeRowTable();
  } else {
    FreeImage(true);
  }
  FWidth = AWidth;
  FHeight = AHeight;
  FPixelFormat = Format;
  bool Result = AllocateStorage();
  // On failure the geometry is zeroed, so the getters report an empty image. FPixelFormat keeps
  // the requested value.
  if (!Result) {
    FWidth = 0;
    FHeight = 0;
    FRowLen = 0;
    FBitCount = 0;
    FChannelCount = 0;
  }
  // Cleared even on failure.
  FNeedsAllocate = false;
  return Result;
}

bool TIEBitmap::AllocateStorage() {
  // Zero or negative sizes and unknown formats fail before anything is allocated. ie8p first gets
  // a zeroed 256-entry palette.
  if (FWidth < 1 || FHeight < 1 || FPixelFormat == ieNone || !IsValidPixelFormat(FPixelFormat)) return false;
  if (FPixelFormat == ie8p) {
    if (!SetPaletteLength(256)) return false;
  }
  FBitCount = IEBitsOf(FPixelFormat);
  FChannelCount = IEChannelsOf(FPixelFormat);
  int64_t RowLen = RowLength64(FWidth, FBitCount, FRowAlign);
  // A row longer than int32 is refused, for example width 1,000,000,000 at 24 bits, which is
  // 3,000,000,000 bytes. Below that, RowLen times an int32 height fits in int64.
  if (RowLen > std::numeric_limits<int32_t>::max()) return false;
  FRowLen = int32_t(RowLen);
  int64_t Size = RowLen * FHeight;
  FFull = false;

  // The location switches both ways on the threshold. A size exactly equal to it keeps the current
  // location.
  if (FLocation == ieTempFile && Size < FMemoryThreshold) FLocation = ieInMemory;
  else if (FLocation == ieInMemory && Size > FMemoryThreshold) FLocation = ieTempFile;

  // A temp file that cannot be created falls back to memory.
  if (FLocation == ieTempFile) {
    if (!AllocateTempFile(Size)) FLocation = ieInMemory;
  }
  if (FLocation == ieInMemory) {
    // One block is tried first, then chunks. If both fail and TempFileFallback is set, a temp file
    // is tried last; otherwise, or if that fails too, the result is false.
    if (!AllocateBlock(Size) && !AllocateChunks()) {
      if (!TempFileFallback) return false;
      FLocation = ieTempFile;
      if (!AllocateTempFile(Size)) return false;
    }
  }
  // ieTBitmap skips both branches above and only reaches this line.
  if (FLocation == ieTBitmap) return AllocateInTBitmap(Size);
  return true;
}

bool TIEBitmap::AllocateTempFile(int64_t Size) {
  return FFileBuffer->AllocateFile("IMG", true, Size);
}

// The 128 extra bytes leave room to move the pixel base up to a 64-byte boundary. FBlockAllocator
// records which allocator was used, so FreeBlock uses the matching free even if FAllocator changes
// afterwards.
bool TIEBitmap::AllocateBlock(int64_t Size) {
  if (Size + 128 > LargestBlock) return false;
  size_t Bytes = size_t(Size + 128);
  void* Block = nullptr;
  switch (FAllocator) {
    case ieaMemoryManager: Block = std::malloc(Bytes); break;
    case ieaGlobalAlloc: Block = GlobalAlloc(GPTR, Bytes); break;
    default: Block = AllocTaggedBlock(int64_t(Bytes)); break;
  }
  if (Block == nullptr) return false;
  FBlock = Block;
  FBlockAllocator = FAllocator;
  // Rounds up to a multiple of 64; a block at 0x1008 gets its base at 0x1040, skipping 56 bytes.
  uintptr_t Base = (reinterpret_cast<uintptr_t>(Block) + 63) & ~uintptr_t(63);
  FPixelBase = reinterpret_cast<uint8_t*>(Base);
  return true;
}

// Frees with the allocator that made the block. Clearing both pointers makes a repeated call do
// nothing.
void TIEBitmap::FreeBlock() {
  if (FBlock != nullptr) {
    switch (FBlockAllocator) {
      case ieaMemoryManager: std::free(FBlock); break;
      case ieaGlobalAlloc: GlobalFree(FBlock); break;
      default: FreeTaggedBlock(FBlock); break;
    }
  }
  FBlock = nullptr;
  FPixelBase = nullptr;
}

bool TIEBitmap::AllocateChunks() {
  if (!ChunkedMemory) return false;
  // Chunks hold the whole image in memory all the same: no more of them than the machine has.
  if (!MemoryCanHold(int64_t(FRowLen) * FHeight)) return false;
  int64_t n = 4;
  for (;;) {
    int64_t Rows = (FHeight + n - 1) / n;
    int64_t ChunkSize = Rows * FRowLen;
    // The first try of four is always made, whatever the chunk size. For later tries, the loop
    // ends once chunks would be smaller than ChunkMinimum.
    if (ChunkSize < ChunkMinimum && n > 4) break;
    // An oversized chunk skips allocation but still goes through the cleanup and the doubling.
    bool Ok = ChunkSize <= LargestBlock;
    std::vector<uint8_t*> Chunks(size_t(n), nullptr);
    for (int64_t i = 0; Ok && i < n; ++i) {
      // GPTR gives fixed, zero-filled memory. The last chunk may have spare rows: height 1001 with
      // n=4 gives 251 rows per chunk, and the fourth chunk uses 248 of them.
      Chunks[size_t(i)] = static_cast<uint8_t*>(GlobalAlloc(GPTR, size_t(ChunkSize)));
      if (Chunks[size_t(i)] == nullptr) Ok = false;
    }
    if (Ok) {
      FChunks = std::move(Chunks);
      FChunkCount = int32_t(n);
      FRowsPerChunk = int32_t(Rows);
      return true;
    }
    // Chunks that did succeed are freed before the next, smaller try.
    for (uint8_t* c : Chunks)
      if (c != nullptr) GlobalFree(c);
    n *= 2;
    // The doubling stops before there would be as many chunks as rows.
    if (n >= FHeight) break;
  }
  FChunks.clear();
  FChunkCount = 0;
  FRowsPerChunk = 0;
  return false;
}

void TIEBitmap::FreeChunks() {
  for (uint8_t* c : FChunks) GlobalFree(c);
  FChunks.clear();
  FChunkCount = 0;
  FRowsPerChunk = 0;
}

// Refuses a size above physical memory when the machine reports it. Without a TBitmap, one is
// created here and owned by this object. The bitmap is reduced to 1×1 and the device format before
// it gets its final format and size.
bool TIEBitmap::AllocateInTBitmap(int64_t Size) {
  uint64_t Total = PhysicalMemorySize(false);
  if (Total != 0 && uint64_t(Size) > Total) return false;
  if (FVclBitmap == nullptr) {
    FVclBitmap = new TBitmap();
    FExternalTBitmap = false;
  }
  try {
    FVclBitmap->SetSize(1, 1);
    FVclBitmap->SetPixelFormat(pfDevice);
    // The throw lands in the catch below. FVclBitmap is kept, and the call returns false.
    if (const char* Text = RefusedFormatText(FPixelFormat)) throw Exception(Text);
    // Narrowing changes FPixelFormat itself, so callers then see ie8g.
    if (FPixelFormat == ieGray16) FPixelFormat = ie8g;
    SetupTBitmapFormat();
    FVclBitmap->SetWidth(FWidth);
    FVclBitmap->SetHeight(FHeight);
    if (FPixelFormat == ie8g) SetGrayTable(FVclBitmap);
    // Caches each ScanLine pointer, so GetScanline in this location is a table lookup.
    BuildRowTable();
  } catch (...) {
    FreeRowTable();
    return false;
  }
  return true;
}

// Gives the TBitmap the pixel format of FPixelFormat and recomputes the row geometry for it.
void TIEBitmap::SetupTBitmapFormat() {
  FVclBitmap->SetPixelFormat(TBitmapFormatOf(FPixelFormat));
  FBitCount = IEBitsOf(FPixelFormat);
  FChannelCount = IEChannelsOf(FPixelFormat);
  // A TBitmap's rows are always padded to 32 bits.
  FRowAlign = 32;
  // Width 5 in ie8g: 40 bits pad to 8 bytes.
  FRowLen = int32_t(RowLength64(FWidth, FBitCount, 32));
}

// Uses the TBitmap's own height, with a negative value clamped to 0. Entry r is ScanLine(r), so
// row numbers match the TBitmap's.
void TIEBitmap::BuildRowTable() {
  FreeRowTable();
  if (FVclBitmap == nullptr) return;
  int32_t h = FVclBitmap->Height();
  FRowTable.resize(size_t(std::max(h, 0)));
  for (int32_t r = 0; r < h; ++r) FRowTable[size_t(r)] = static_cast<uint8_t*>(FVclBitmap->ScanLine(r));
}

void TIEBitmap::FreeRowTable() {
  FRowTable.clear();
  // Clearing alone would keep the capacity; shrink_to_fit gives it back.
  FRowTable.shrink_to_fit();
}

// Zeroes only the size fields. FPixelFormat, FLocation, FRowAlign and FAllocator survive for the
// next allocation. WithAlpha=false keeps the alpha channel, as CopyImageFrom needs for
// AssignImage.
void TIEBitmap::FreeImage(bool WithAlpha) {
  // The rows handed out go with the file, unwritten: nobody can read them any more.
  FCurrentRow = nullptr;
  FMappedRows.clear();
  FMappedRowNumbers.clear();
  FFileBuffer->DeAllocate();
  FStorageFailed = false;
  FreePalette();
  FreeBlock();
  if (FVclBitmap != nullptr && !FExternalTBitmap) delete FVclBitmap;
  // A wrapped TBitmap belongs to its owner: only the reference goes.
  FVclBitmap = nullptr;
  FreeRowTable();
  FreeChunks();
  if (WithAlpha) {
    delete FAlphaChannel;
    FAlphaChannel = nullptr;
  }
  FWidth = FHeight = FRowLen = FBitCount = FChannelCount = 0;
  FFull = false;
  // Any TBitmap created later is owned by this object again.
  FExternalTBitmap = false;
}

// Reports failed writes or reads in the alpha channel as well. One level is enough, as an alpha
// bitmap has no alpha of its own.
bool TIEBitmap::StorageFailed() const {
  return FStorageFailed || (FAlphaChannel != nullptr && FAlphaChannel->FStorageFailed);
}

// ---- Rows --------------------------------------------------------------------------------------

void TIEBitmap::UnmapFileRow(uint8_t* Buffer) {
  // Errors are recorded and not thrown, so row loops run to the end. Callers check StorageFailed
  // afterwards.
  try {
    FFileBuffer->UnMap(Buffer);
  } catch (const EStreamError&) {
    // The row did not reach the file (a full disk, a failing device): the image is no longer what was
    // written into it, and says so.
    FStorageFailed = true;
  }
}

uint8_t* TIEBitmap::MapFileRow(int32_t Row) {
  // File rows are stored top row first: with a row length of 16, row 3 starts at byte 48.
  const int64_t Offset = int64_t(Row) * FRowLen;
  try {
    return static_cast<uint8_t*>(FFileBuffer->Map(FAccess, Offset, FRowLen));
  } catch (const EStreamError&) {
    // The row could not be read: it is handed out blank, still written back with the write bit.
    FStorageFailed = true;
    // The second map leaves out the read bit.
    void* Buffer = FFileBuffer->Map(TIEDataAccess(FAccess & ~iedRead), Offset, FRowLen);
    return static_cast<uint8_t*>(Buffer);
  }
}

void TIEBitmap::ReleaseCurrentRow() {
  // FCurrentRow is cleared before unmapping, so no path leaves it pointing at an unmapped row.
  if (FCurrentRow != nullptr) {
    uint8_t* Row = FCurrentRow;
    FCurrentRow = nullptr;
    UnmapFileRow(Row);
  }
}

uint8_t* TIEBitmap::GetScanline(int32_t Row) {
  switch (FLocation) {
    case ieInMemory:
      // One block holds its rows bottom-up: with height 10 and a row length of 16, row 0 is at
      // base+144. Chunks hold row 0 first. Neither path checks Row against the height.
      if (FChunks.empty()) return FPixelBase + int64_t(FRowLen) * (FHeight - 1 - Row);
      return FChunks[size_t(Row / FRowsPerChunk)] + int64_t(Row % FRowsPerChunk) * FRowLen;
    case ieTempFile:
      // A temp file has only one row open through this call. Each call unmaps the previous row, so
      // a pointer from an earlier call must not be kept; MapRow is for holding rows.
      ReleaseCurrentRow();
      FCurrentRow = MapFileRow(Row);
      return FCurrentRow;
    case ieTBitmap:
      // Only this location checks the range, giving nullptr for rows outside the table.
      if (size_t(Row) < FRowTable.size()) return FRowTable[size_t(Row)];
      return nullptr;
  }
  return nullptr;
}

// A mapped row stays valid until UnmapRow or ReleaseMappedRows. The row open through GetScanline
// is still released first. Each call adds an entry, even for the same row.
uint8_t* TIEBitmap::MapRow(int32_t Row) {
  if (FLocation != ieTempFile) return GetScanline(Row);
  ReleaseCurrentRow();
  uint8_t* Buffer = MapFileRow(Row);
  FMappedRows.push_back(Buffer);
  FMappedRowNumbers.push_back(Row);
  return Buffer;
}

// Unmaps the first entry for Row. An unknown row, or any location other than a temp file, does
// nothing.
void TIEBitmap::UnmapRow(int32_t Row) {
  if (FLocation != ieTempFile) return;
  for (size_t i = 0; i < FMappedRowNumbers.size(); ++i) {
    if (FMappedRowNumbers[i] == Row) {
      uint8_t* Buffer = FMappedRows[i];
      FMappedRows.erase(FMappedRows.begin() + ptrdiff_t(i));
      FMappedRowNumbers.erase(FMappedRowNumbers.begin() + ptrdiff_t(i));
      UnmapFileRow(Buffer);
      return;
    }
  }
}

void TIEBitmap::ReleaseMappedRows() {
  ReleaseCurrentRow();
  // Unmaps in the reverse order of mapping.
  while (!FMappedRows.empty()) {
    uint8_t* Buffer = FMappedRows.back();
    FMappedRows.pop_back();
    FMappedRowNumbers.pop_back();
    UnmapFileRow(Buffer);
  }
}

// ---- Pixels ------------------------------------------------------------------------------------

uint8_t TIEBitmap::GetByte(int32_t X, int32_t Y) { return GetScanline(Y)[X]; }

void TIEBitmap::SetByte(int32_t X, int32_t Y, uint8_t Value) {
  GetScanline(Y)[X] = Value;
  // FFull is only ever cleared here, never set: writing 255 leaves it as it was. X indexes bytes
  // and is not checked.
  if (Value != 255) FFull = false;
}

uint16_t TIEBitmap::GetWord(int32_t X, int32_t Y) {
  uint16_t v;
  // memcpy allows unaligned rows. X counts 2-byte samples.
  std::memcpy(&v, GetScanline(Y) + int64_t(X) * 2, 2);
  return v;
}

void TIEBitmap::SetWord(int32_t X, int32_t Y, uint16_t Value) {
  std::memcpy(GetScanline(Y) + int64_t(X) * 2, &Value, 2);
  if (Value != 65535) FFull = false;
}

float TIEBitmap::GetFloat(int32_t X, int32_t Y) {
  float v;
  std::memcpy(&v, GetScanline(Y) + int64_t(X) * 4, 4);
  return v;
}

void TIEBitmap::SetFloat(int32_t X, int32_t Y, float Value) {
  std::memcpy(GetScanline(Y) + int64_t(X) * 4, &Value, 4);
  // The negated test also clears FFull for NaN.
  if (!(Value >= 1.0f)) FFull = false;
}

int32_t TIEBitmap::GetInt32(int32_t X, int32_t Y) {
  int32_t v;
  std::memcpy(&v, GetScanline(Y) + int64_t(X) * 4, 4);
  return v;
}

void TIEBitmap::SetInt32(int32_t X, int32_t Y, int32_t Value) {
  // Unlike the other setters, this leaves FFull untouched.
  std::memcpy(GetScanline(Y) + int64_t(X) * 4, &Value, 4);
}

// With a temp file, the pointer behind this read is the single row open through GetScanline.
TIERGB24 TIEBitmap::GetRGB(int32_t X, int32_t Y) { return *GetPixelPtr24(X, Y); }

void TIEBitmap::SetRGB(int32_t X, int32_t Y, TIERGB24 Value) { *GetPixelPtr24(X, Y) = Value; }

TIERGB24* TIEBitmap::GetPixelPtr24(int32_t X, int32_t Y) {
  // The stride is 3 bytes, with X counting pixels.
  return reinterpret_cast<TIERGB24*>(GetScanline(Y) + int64_t(X) * 3);
}

TIERGB48 TIEBitmap::GetRGB48(int32_t X, int32_t Y) {
  TIERGB48 v;
  std::memcpy(&v, GetScanline(Y) + int64_t(X) * 6, 6);
  return v;
}

void TIEBitmap::SetRGB48(int32_t X, int32_t Y, TIERGB48 Value) {
  std::memcpy(GetScanline(Y) + int64_t(X) * 6, &Value, 6);
  // Any channel below 65535 clears FFull.
  if (Value.r != 65535 || Value.g != 65535 || Value.b != 65535) FFull = false;
}

uint8_t TIEBitmap::GetAlpha(int32_t X, int32_t Y) {
  if (FIsAlpha) return GetByte(X, Y);
  // Reading alpha on an image without it creates a full opaque channel, through GetAlphaChannel.
  return GetAlphaChannel()->GetByte(X, Y);
}

void TIEBitmap::SetAlpha(int32_t X, int32_t Y, uint8_t Value) {
  if (FIsAlpha) {
    SetByte(X, Y, Value);
    return;
  }
  GetAlphaChannel()->SetByte(X, Y, Value);
  // Clears the colour image's FFull too; the channel's own SetByte clears the channel's.
  if (Value < 255) FFull = false;
}

TIERGB24 TIEBitmap::GetPixelAsRGB(int32_t X, int32_t Y) {
  // Unknown formats, and palette indices past the palette, stay black.
  TIERGB24 c{0, 0, 0};
  const uint8_t* Row = GetScanline(Y);
  auto Grey = [&c](uint8_t v) { c.b = c.g = c.r = v; };
  switch (FPixelFormat) {
    // Bits are read most significant first: X=10 tests byte 1 with the mask 0x20.
    case ie1g: Grey((Row[X >> 3] & (0x80 >> (X & 7))) ? 255 : 0); break;
    case ie8p:
      if (Row[X] < FPaletteLength) c = FPalette[Row[X]];
      break;
    case ie8g: Grey(Row[X]); break;
    case ieGray16: {
      uint16_t w;
      std::memcpy(&w, Row + int64_t(X) * 2, 2);
      // 16-bit samples keep their high byte, so 0x1234 gives 0x12.
      Grey(uint8_t(w >> 8));
      break;
    }
    case ie24RGB: std::memcpy(&c, Row + int64_t(X) * 3, 3); break;
    case ie32f: {
      float f;
      std::memcpy(&f, Row + int64_t(X) * 4, 4);
      Grey(FloatToByte(f));
      break;
    }
    case ieCMYK: c = CmykPixelToRGB(Row + int64_t(X) * 4); break;
    case ieRGB48: {
      TIERGB48 w;
      std::memcpy(&w, Row + int64_t(X) * 6, 6);
      c.r = uint8_t(w.r >> 8);
      c.g = uint8_t(w.g >> 8);
      c.b = uint8_t(w.b >> 8);
      break;
    }
    case ieCIELab: {
      TIECIELab Lab;
      std::memcpy(&Lab, Row + int64_t(X) * 3, 3);
      c = LabToRGB(Lab);
      break;
    }
    // Only the first three bytes are read; the fourth byte of each pixel is skipped.
    case ieRGBX32: std::memcpy(&c, Row + int64_t(X) * 4, 3); break;
    default: break;
  }
  return c;
}

uint8_t FloatToByte(float Value) {
  // Clamped: a sample above 1.0 is white, not a wrapped byte.
  double v = std::trunc(double(Value) * 255.0);
  // Negative values and NaN both fail this test and give 0.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(v);
}

uint16_t FloatToWord(float Value) {
  // Same rule on 16 bits: 0.5 gives 32767.
  double v = std::trunc(double(Value) * 65535.0);
  if (!(v > 0)) return 0;
  if (v >= 65535) return 65535;
  return uint16_t(v);
}

// ---- Alpha channel -----------------------------------------------------------------------------

TIEBitmap* TIEBitmap::GetAlphaChannel() {
  if (FIsAlpha) return nullptr;
  // Created on first use with the current size and location. For an alpha bitmap the result is
  // nullptr.
  if (FAlphaChannel == nullptr) FAlphaChannel = CreateAsAlpha(FWidth, FHeight, FLocation).release();
  return FAlphaChannel;
}

void TIEBitmap::ReplaceAlphaChannel(TIEBitmap* Other) {
  // Other becomes this image's channel and is freed with it later. It is marked as alpha, so it
  // has no channel of its own.
  FAlphaChannel = Other;
  if (Other != nullptr) Other->FIsAlpha = true;
}

void TIEBitmap::RemoveAlphaChannel(bool Merge, TColor Background) {
  if (FIsAlpha || FAlphaChannel == nullptr) return;
  // Only 24-bit RGB is blended with the background; for any other format the channel is simply
  // dropped.
  if (Merge && FPixelFormat == ie24RGB) {
    int32_t bg = ColorToRGB(Background);
    // ColorToRGB gives 0x00BBGGRR, so the array follows the blue, green, red byte order of the
    // rows.
    int b[3] = {(bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF};  // blue, green, red
    TIEBitmap* Alpha = FAlphaChannel;
    for (int32_t y = 0; y < FHeight; ++y) {
      // MapRow keeps the colour row open, while the alpha row comes from a separate bitmap with
      // its own storage. UnmapRow then writes the row back.
      uint8_t* Row = MapRow(y);
      const uint8_t* a = Alpha->GetScanline(y);
      for (int32_t x = 0; x < FWidth; ++x) {
        for (int k = 0; k < 3; ++k) {
          int c = Row[x * 3 + k];
          // An arithmetic shift floors, as the blend asks for negative differences too.
          Row[x * 3 + k] = uint8_t(b[k] + (((c - b[k]) * a[x]) >> 8));
        }
      }
      UnmapRow(y);
    }
  }
  delete FAlphaChannel;
  FAlphaChannel = nullptr;
}

// ---- Palette -----------------------------------------------------------------------------------

void TIEBitmap::FreePalette() {
  // free(nullptr) is allowed, so this may run on an image with no palette.
  std::free(FPalette);
  FPalette = nullptr;
  FPaletteLength = 0;
}

bool TIEBitmap::SetPaletteLength(int32_t Length) {
  // The old palette always goes first, so resizing loses its colours. A length of 0 or less ends
  // with no palette and counts as success.
  FreePalette();
  if (Length <= 0) return true;
  // calloc makes every new entry black.
  FPalette = static_cast<TIERGB24*>(std::calloc(size_t(Length), sizeof(TIERGB24)));
  if (FPalette == nullptr) return false;
  FPaletteLength = Length;
  return true;
}

TIERGB24 TIEBitmap::GetPaletteColor(int32_t Index) {
  // Indices out of range read as black, and writes to them are ignored below.
  if (Index < 0 || Index >= FPaletteLength) return TIERGB24{0, 0, 0};
  return FPalette[Index];
}

void TIEBitmap::SetPaletteColor(int32_t Index, TIERGB24 Color) {
  if (Index < 0 || Index >= FPaletteLength) return;
  FPalette[Index] = Color;
  // In a TBitmap each change is pushed to its colour table at once.
  if (FLocation == ieTBitmap) PushPaletteToTBitmap();
}

void TIEBitmap::CopyPaletteTo(TObject* Dest) {
  // Only a TIEBitmap other than this one can be a destination.
  auto* D = dynamic_cast<TIEBitmap*>(Dest);
  if (D == nullptr || D == this) return;
  D->FreePalette();
  // FPaletteUsed is 256 whenever the source has no palette or the allocation fails.
  D->FPaletteUsed = 256;
  if (FPaletteLength < 1) return;
  if (!D->SetPaletteLength(FPaletteLength)) return;
  std::memcpy(D->FPalette, FPalette, size_t(FPaletteLength) * sizeof(TIERGB24));
  D->FPaletteUsed = FPaletteUsed;
  if (D->FLocation == ieTBitmap) D->PushPaletteToTBitmap();
}

void TIEBitmap::PushPaletteToTBitmap() {
  if (FLocation != ieTBitmap || FVclBitmap == nullptr || FPaletteLength < 1) return;
  // The table is read first so its length is kept: only the shorter of table and palette is
  // written.
  std::vector<RGBQUAD> Table = FVclBitmap->ColorTable();
  // The colour table may be shorter than the palette (a 1-bit bitmap has two entries).
  size_t n = std::min(Table.size(), size_t(FPaletteLength));
  if (n == 0) return;
  for (size_t i = 0; i < n; ++i) {
    Table[i].rgbRed = FPalette[i].r;
    Table[i].rgbGreen = FPalette[i].g;
    Table[i].rgbBlue = FPalette[i].b;
    Table[i].rgbReserved = 0;
  }
  FVclBitmap->SetColorTable(Table);
}

// ---- Copies and moves --------------------------------------------------------------------------

void TIEBitmap::Assign(TObject* Source) {
  // Set before anything else, so a later Allocate cannot keep old pixels, even when the source
  // type is ignored or the source is this object.
  FNeedsAllocate = true;
  if (auto* S = dynamic_cast<TIEBitmap*>(Source)) {
    if (S != this) CopyImageFrom(S, true);
  } else if (auto* B = dynamic_cast<TBitmap*>(Source)) {
    CopyFromTBitmap(B);
  }
}

void TIEBitmap::AssignImage(TIEBitmap* Source) {
  // Copies pixels and palette only: alpha, row alignment and FBWConversion stay this image's own.
  // An empty source changes nothing.
  if (Source == nullptr || Source == this || Source->IsEmpty()) return;
  FNeedsAllocate = true;
  CopyImageFrom(Source, false);
}

// The shared body of Assign (Whole) and AssignImage: storage, rows, then alpha and palette.
void TIEBitmap::CopyImageFrom(TIEBitmap* Source, bool Whole) {
  // The getters resync a TBitmap-located source before its size is read.
  int32_t SWidth = Source->GetWidth();
  int32_t SHeight = Source->GetHeight();
  TIEPixelFormat SFormat = Source->GetPixelFormat();
  if (FLocation == ieTBitmap) {
    if (Source->IsEmpty()) return;
    // A TBitmap has no rows for these formats: the image stays as it is.
    if (!IsTBitmapFormat(SFormat) || SFormat == ieGray16) return;
    bool Created = false;
    if (FVclBitmap == nullptr) {
      FVclBitmap = new TBitmap();
      FExternalTBitmap = false;
      Created = true;
    }
    ReleaseMappedRows();
    // A wrapped TBitmap is resized in place, as it belongs to its owner.
    try {
      FVclBitmap->SetSize(1, 1);
      FWidth = SWidth;
      FHeight = SHeight;
      FPixelFormat = SFormat;
      SetupTBitmapFormat();
      FVclBitmap->SetWidth(FWidth);
      FVclBitmap->SetHeight(FHeight);
      if (FPixelFormat == ie8g) SetGrayTable(FVclBitmap);
      BuildRowTable();
    } catch (...) {
      // Only a TBitmap made in this call is deleted; an existing one is kept at its new size.
      if (Created) {
        delete FVclBitmap;
        FVclBitmap = nullptr;
      }
      FreeRowTable();
      FWidth = FHeight = FRowLen = FBitCount = FChannelCount = 0;
      return;
    }
    FFull = Whole ? Source->FFull : false;
  } else {
    // The copy goes through this image's own FLocation and threshold, so it may land in other
    // storage than the source.
    FreeImage(Whole);
    FWidth = SWidth;
    FHeight = SHeight;
    FPixelFormat = SFormat;
    if (Whole) FRowAlign = Source->FRowAlign;
    if (!AllocateStorage()) {
      FWidth = FHeight = FRowLen = FBitCount = FChannelCount = 0;
    } else {
      FFull = Whole ? Source->FFull : false;
    }
  }

  if (!IsEmpty() && !Source->IsEmpty()) {
    TIEDataAccess SourceAccess = Source->FAccess;
    TIEDataAccess OwnAccess = FAccess;
    // During the copy, source rows are mapped for reading only and own rows for writing only; the
    // previous modes are restored afterwards.
    Source->FAccess = iedRead;
    FAccess = iedWrite;
    if (FLocation == ieTempFile && Source->FLocation == ieTempFile && FRowLen == Source->FRowLen) {
      // Both sides release their rows first, so each file is brought up to date before the byte
      // copy.
      ReleaseMappedRows();
      Source->ReleaseMappedRows();
      try {
        Source->FFileBuffer->CopyTo(FFileBuffer.get(), 0, int64_t(FRowLen) * FHeight);
      } catch (const EStreamError&) {
        FStorageFailed = true;
      }
    } else {
      // GetScanline handles each side's row order, so the bottom-up block and top-down chunks line
      // up by row number. The two temp-file rows belong to different bitmaps, so both pointers
      // stay valid during the memcpy.
      size_t n = size_t(std::min(FRowLen, Source->GetRowLen()));
      for (int32_t r = 0; r < FHeight; ++r) std::memcpy(GetScanline(r), Source->GetScanline(r), n);
      ReleaseCurrentRow();
      Source->ReleaseCurrentRow();
    }
    Source->FAccess = SourceAccess;
    FAccess = OwnAccess;
    // A copy of rows that never reached the source's file is not the source's image either.
    if (Source->FStorageFailed) FStorageFailed = true;
  }

  if (Whole && !FIsAlpha) {
    if (Source->FAlphaChannel != nullptr && !IsEmpty()) {
      // The channel copies through Assign. Being alpha, it goes no deeper.
      GetAlphaChannel()->Assign(Source->FAlphaChannel);
    } else {
      RemoveAlphaChannel(false, clWhite);
    }
  }
  // The palette is copied for AssignImage too.
  Source->CopyPaletteTo(this);
  if (Whole) FBWConversion = Source->FBWConversion;
}

void TIEBitmap::MoveStorageTo(TIEBitmap* Target) {
  if (Target == nullptr || Target == this) return;
  // Target loses its old content, alpha included, before taking over this object's storage,
  // ownership and flags.
  Target->FreeImage(true);
  Target->FWidth = FWidth;
  Target->FHeight = FHeight;
  Target->FBitCount = FBitCount;
  Target->FChannelCount = FChannelCount;
  Target->FRowLen = FRowLen;
  Target->FPixelFormat = FPixelFormat;
  Target->FCurrentRow = FCurrentRow;
  Target->FPalette = FPalette;
  Target->FPaletteLength = FPaletteLength;
  Target->FAlphaChannel = FAlphaChannel;
  Target->FIsAlpha = FIsAlpha;
  Target->FBlock = FBlock;
  Target->FBlockAllocator = FBlockAllocator;
  Target->FPixelBase = FPixelBase;
  Target->FVclBitmap = FVclBitmap;
  Target->FLocation = FLocation;
  Target->FFull = FFull;
  Target->FExternalTBitmap = FExternalTBitmap;
  Target->FRowTable = std::move(FRowTable);
  Target->FChunks = std::move(FChunks);
  Target->FChunkCount = FChunkCount;
  Target->FRowsPerChunk = FRowsPerChunk;
  Target->FFileBuffer = std::move(FFileBuffer);
  Target->FMappedRows = std::move(FMappedRows);
  Target->FMappedRowNumbers = std::move(FMappedRowNumbers);
  Target->FBWConversion = FBWConversion;
  Target->FRowAlign = FRowAlign;
  Target->FAllocator = FAllocator;
  Target->FStorageFailed = FStorageFailed;

  // The old file buffer went to Target. FreeImage calls DeAllocate on the buffer, so a fresh one
  // must be in place.
  FFileBuffer = std::make_unique<TIEFileBuffer>();
  FRowTable = {};
  FChunks = {};
  FMappedRows = {};
  FMappedRowNumbers = {};
  FCurrentRow = nullptr;
  FPalette = nullptr;
  FPaletteLength = 0;
  FAlphaChannel = nullptr;
  FBlock = nullptr;
  FPixelBase = nullptr;
  FVclBitmap = nullptr;
  FChunkCount = FRowsPerChunk = 0;
  FWidth = FHeight = FBitCount = FChannelCount = FRowLen = 0;
  FFull = false;
  FExternalTBitmap = false;
  FStorageFailed = false;
  // The source is left empty, and its next Allocate cannot skip reallocating.
  FNeedsAllocate = true;
}

// ---- From a class-library bitmap ----------------------------------------------------------------

void TIEBitmap::CopyFromTBitmap(TBitmap* Bitmap) {
  if (Bitmap == nullptr) return;
  TPixelFormat PF = Bitmap->PixelFormat();
  if (FLocation == ieTBitmap) {
    if (FVclBitmap == nullptr) {
      FVclBitmap = new TBitmap();
      FExternalTBitmap = false;
    }
    ReleaseMappedRows();
    // The image is copied into this object's own TBitmap.
    if (FVclBitmap != Bitmap) FVclBitmap->Assign(Bitmap);
    // Only the copy goes to 24 bits: the caller's bitmap stays as it is.
    if (PF != pf1bit && PF != pf24bit && PF != pf32bit) {
      FVclBitmap->SetPixelFormat(pf24bit);
      PF = pf24bit;
    }
    FWidth = FVclBitmap->Width();
    FHeight = FVclBitmap->Height();
    FPixelFormat = PF == pf1bit ? ie1g : PF == pf32bit ? ieRGBX32 : ie24RGB;
    FBitCount = IEBitsOf(FPixelFormat);
    FChannelCount = IEChannelsOf(FPixelFormat);
    FRowAlign = 32;
    FRowLen = int32_t(RowLength64(FWidth, FBitCount, 32));
    BuildRowTable();
    FFull = false;
    return;
  }
  int32_t W = Bitmap->Width();
  int32_t H = Bitmap->Height();
  std::vector<RGBQUAD> Table = Bitmap->ColorTable();
  // RGBQUAD entries become blue, green, red. Entries past the table stay black.
  auto ReadPalette = [this, &Table](int32_t Count) {
    for (int32_t i = 0; i < Count && i < FPaletteLength; ++i) {
      RGBQUAD q = size_t(i) < Table.size() ? Table[size_t(i)] : RGBQUAD{};
      FPalette[i] = TIERGB24{q.rgbBlue, q.rgbGreen, q.rgbRed};
    }
  };
  // A non-monochrome 1-bit bitmap becomes ie8p with one byte per pixel.
  bool Mono = PF == pf1bit && Bitmap->Monochrome();
  TIEPixelFormat Format;
  switch (PF) {
    case pf1bit: Format = Mono ? ie1g : ie8p; break;
    case pf4bit:
    case pf8bit: Format = ie8p; break;
    case pf15bit:
    case pf16bit:
    case pf24bit: Format = ie24RGB; break;
    case pf32bit: Format = ieRGBX32; break;
    // Other formats leave the image unchanged.
    default: return;
  }
  if (!Allocate(W, H, Format)) return;
  // Allocate already made 256 black entries for ie8p, and only the first 2, 16 or 256 are filled.
  if (Format == ie8p) ReadPalette(PF == pf1bit ? 2 : PF == pf4bit ? 16 : 256);
  // The source row length follows the TBitmap's depth, padded to 32 bits.
  int64_t SrcLen = RowLength64(W, PF == pf1bit ? 1 : PF == pf4bit ? 4 : PF == pf8bit ? 8
                                   : (PF == pf15bit || PF == pf16bit) ? 16 : PF == pf24bit ? 24 : 32, 32);
  TIEDataAccess Saved = FAccess;
  // Write access avoids reading file rows that are about to be overwritten.
  FAccess = iedWrite;
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* s = static_cast<const uint8_t*>(Bitmap->ScanLine(y));
    uint8_t* d = GetScanline(y);
    switch (PF) {
      case pf1bit:
        // ie1g packs bits most significant first, so monochrome rows copy as they are.
        if (Mono) std::memcpy(d, s, size_t(std::min<int64_t>(SrcLen, FRowLen)));
        else
          for (int32_t x = 0; x < W; ++x) d[x] = (s[x >> 3] & (0x80 >> (x & 7))) ? 1 : 0;
        break;
      case pf4bit:
        // High nibble first: x=3 reads the low nibble of s[1].
        for (int32_t x = 0; x < W; ++x) d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
        break;
      case pf15bit:
      case pf16bit:
        for (int32_t x = 0; x < W; ++x) {
          uint16_t w;
          std::memcpy(&w, s + int64_t(x) * 2, 2);
          uint8_t* p = d + int64_t(x) * 3;
          if (PF == pf15bit) {
            // 5-5-5: w=0x7FFF gives 248 for red, green and blue. In 5-6-5, green uses 6 bits, so
            // 63 gives 252. p[0] is blue and p[2] is red.
            p[2] = uint8_t(((w >> 10) & 31) << 3);
            p[1] = uint8_t(((w >> 5) & 31) << 3);
          } else {
            p[2] = uint8_t((w >> 11) << 3);
            p[1] = uint8_t(((w >> 5) & 63) << 2);
          }
          p[0] = uint8_t((w & 31) << 3);
        }
        break;
      // 24-bit and 32-bit rows are copied as they are, up to the shorter length.
      default: std::memcpy(d, s, size_t(std::min<int64_t>(SrcLen, FRowLen))); break;
    }
  }
  // Releases the last file row, so it reaches the file, before restoring the access mode.
  ReleaseCurrentRow();
  FAccess = Saved;
  FFull = false;
}

}  // namespace zv
