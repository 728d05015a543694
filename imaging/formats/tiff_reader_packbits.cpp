#include "imaging/formats/tiff_reader_packbits.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "imaging/formats/tiff_rgb_rows.h"

namespace zv::tiffread {

namespace {

// PackBits runs read and written as whole blocks of the longest run's length (128 bytes), while both
// the strip and the row (with its slack) have room for a block: the bytes after a run are written over
// by the next one, or fall in the slack. Stops at a literal run reaching past the row's end, which the
// caller's byte-exact loop cuts there.
#define ZV_PACKBITS_BLOCKS(Copy, Fill)                                                  \
  while (Out < RowBytes && Out <= BlockLimit && Pos <= HeaderLimit) {                  \
    const int8_t N = int8_t(Src[Pos]);                                                 \
    if (N >= 0) {                                                                      \
      if (Out + N >= RowBytes) break;                                                  \
      Copy(Dst + Out, Src + Pos + 1);                                                  \
      Out += int64_t(N) + 1;                                                           \
      Pos += int64_t(N) + 2;                                                           \
    } else {                                                                           \
      if (N != -128) {                                                                 \
        Fill(Dst + Out, Src[Pos + 1]);                                                 \
        Out += std::min<int64_t>(1 - N, RowBytes - Out);                               \
        ++Pos;                                                                         \
      }                                                                                \
      ++Pos;                                                                           \
    }                                                                                  \
  }

inline void CopyRunBlock(uint8_t* d, const uint8_t* s) {
#if defined(__x86_64__)
  for (int k = 0; k < 128; k += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k)));
#else
  std::memcpy(d, s, 128);
#endif
}

inline void FillRunBlock(uint8_t* d, uint8_t Byte) {
#if defined(__x86_64__)
  const __m128i v = _mm_set1_epi8(char(Byte));
  for (int k = 0; k < 128; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), v);
#else
  std::memset(d, Byte, 128);
#endif
}

void PackBitsBlocks(const uint8_t* Src, int64_t& PosRef, uint8_t* Dst, int64_t& OutRef, int64_t RowBytes,
                    int64_t BlockLimit, int64_t HeaderLimit) {
  int64_t Pos = PosRef, Out = OutRef;
  ZV_PACKBITS_BLOCKS(CopyRunBlock, FillRunBlock)
  PosRef = Pos;
  OutRef = Out;
}

#if defined(__x86_64__)
__attribute__((target("avx2"), always_inline)) inline void CopyRunBlockAvx2(uint8_t* d, const uint8_t* s) {
  for (int k = 0; k < 128; k += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k)));
}

__attribute__((target("avx2"), always_inline)) inline void FillRunBlockAvx2(uint8_t* d, uint8_t Byte) {
  const __m256i v = _mm256_set1_epi8(char(Byte));
  for (int k = 0; k < 128; k += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), v);
}

__attribute__((target("avx2"))) void PackBitsBlocksAvx2(const uint8_t* Src, int64_t& PosRef, uint8_t* Dst,
                                                       int64_t& OutRef, int64_t RowBytes, int64_t BlockLimit,
                                                       int64_t HeaderLimit) {
  int64_t Pos = PosRef, Out = OutRef;
  ZV_PACKBITS_BLOCKS(CopyRunBlockAvx2, FillRunBlockAvx2)
  PosRef = Pos;
  OutRef = Out;
}
#endif
#undef ZV_PACKBITS_BLOCKS

}  // namespace

int64_t DecodePackBitsRow(const uint8_t* const Src, const int64_t Size, int64_t Pos, uint8_t* Dst, int64_t RowBytes,
                          int64_t Slack, bool Reverse) {
  // The strip's pointer and position are held in locals: the row's stores could otherwise change them,
  // as far as the compiler knows, and they would be read again after every run.
  int64_t Out = 0;
  if (!Reverse) {
    const int64_t BlockLimit = RowBytes + Slack - 128, HeaderLimit = Size - 129;
#if defined(__x86_64__)
    if (BestVectorLevel() == TVectorLevel::Avx2)
      PackBitsBlocksAvx2(Src, Pos, Dst, Out, RowBytes, BlockLimit, HeaderLimit);
    else
#endif
      PackBitsBlocks(Src, Pos, Dst, Out, RowBytes, BlockLimit, HeaderLimit);
  }
  auto Next = [&]() {
    const uint8_t Byte = Src[Pos++];
    return Reverse ? ReverseBits(Byte) : Byte;
  };
  while (Out < RowBytes && Pos < Size) {
    const int8_t N = int8_t(Next());
    if (N >= 0) {
      // Bytes of a literal run past the row's end are read and dropped.
      const int64_t Run = std::min<int64_t>(int64_t(N) + 1, Size - Pos);
      const int64_t Kept = std::min(Run, RowBytes - Out);
      if (Reverse) {
        for (int64_t k = 0; k < Kept; ++k) Dst[Out + k] = ReverseBits(Src[Pos + k]);
      } else {
        std::memcpy(Dst + Out, Src + Pos, size_t(Kept));
      }
      Out += Kept;
      Pos += Run;
    } else if (N != -128) {
      if (Pos >= Size) break;
      const uint8_t Byte = Next();
      const int64_t Kept = std::min<int64_t>(1 - N, RowBytes - Out);
      std::memset(Dst + Out, Byte, size_t(Kept));
      Out += Kept;
    }
  }
  if (Out < RowBytes) std::memset(Dst + Out, 0, size_t(RowBytes - Out));
  return Pos;
}


}  // namespace zv::tiffread
