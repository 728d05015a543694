// The PackBits row decoder of the TIFF reader: its runs copied and filled in whole blocks where the
// strip and the row have room for them, with vector stores where the processor has them.
#pragma once

#include <cstdint>

namespace zv::tiffread {

inline uint8_t ReverseBits(uint8_t B) {
  B = uint8_t((B & 0xF0) >> 4 | (B & 0x0F) << 4);
  B = uint8_t((B & 0xCC) >> 2 | (B & 0x33) << 2);
  return uint8_t((B & 0xAA) >> 1 | (B & 0x55) << 1);
}

// One row of PackBits data from the Size bytes at Src, from position Pos, into Dst: RowBytes bytes, and
// Slack bytes after them that may be written over. Runs reaching past the row's end are cut there; a
// strip that ends first leaves the rest of the row zero. With Reverse (FillOrder 2) every byte read is
// bit-reversed first. Returns the position after the row's data.
int64_t DecodePackBitsRow(const uint8_t* Src, int64_t Size, int64_t Pos, uint8_t* Dst, int64_t RowBytes,
                          int64_t Slack, bool Reverse);

}  // namespace zv::tiffread
