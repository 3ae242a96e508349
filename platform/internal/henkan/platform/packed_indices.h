// Pixels of 1, 2, 4 or 8 bits packed into bytes, as indexed rasters, BMP
// rows, PNG rows and monochrome masks all store them: the leftmost pixel
// in the most significant bits of its byte. The one definition of that bit
// order, so that a reader and a writer of the same rows cannot disagree.
#pragma once

#include <cstddef>
#include <cstdint>

namespace henkan {

// The index of pixel X of Row, for Bits of 1, 2, 4 or 8.
inline unsigned PackedIndexAt(const uint8_t* Row, size_t X, unsigned Bits);
// Stores Value (its low Bits bits) as pixel X of Row; the byte's other
// pixels keep theirs.
inline void SetPackedIndex(uint8_t* Row, size_t X, unsigned Bits, unsigned Value);
// The first Width pixels of Row, one to a byte of Out: PackedIndexAt for
// a whole row, a source byte's pixels at a time with Bits a constant, a
// loop the compiler makes wide where it leaves a pixel-at-a-time one
// narrow (bench/reduce_bench, ImportIndexed, measures the GIF import).
template <unsigned Bits>
inline void UnpackPackedRow(const uint8_t* Row, size_t Width, uint8_t* Out);

// ---------------------------------------------------------------------------

// How far pixel X lies above the low end of its byte.
inline unsigned PackedShift(size_t X, unsigned Bits) {
  return 8 - Bits - static_cast<unsigned>((X * Bits) & 7);
}

inline unsigned PackedIndexAt(const uint8_t* Row, size_t X, unsigned Bits) {
  return (Row[X * Bits / 8] >> PackedShift(X, Bits)) & ((1u << Bits) - 1);
}

inline void SetPackedIndex(uint8_t* Row, size_t X, unsigned Bits, unsigned Value) {
  const unsigned Shift = PackedShift(X, Bits), Field = (1u << Bits) - 1;
  uint8_t& Byte = Row[X * Bits / 8];
  Byte = static_cast<uint8_t>((Byte & ~(Field << Shift)) | ((Value & Field) << Shift));
}

template <unsigned Bits>
inline void UnpackPackedRow(const uint8_t* Row, size_t Width, uint8_t* Out) {
  static_assert(Bits == 1 || Bits == 2 || Bits == 4 || Bits == 8);
  constexpr unsigned PerByte = 8 / Bits, Field = (1u << Bits) - 1;
  const size_t WholeBytes = Width / PerByte;
  for (size_t I = 0; I < WholeBytes; ++I, Out += PerByte) {
    const unsigned Byte = Row[I];
#pragma GCC unroll 8
    for (unsigned K = 0; K < PerByte; ++K) Out[K] = static_cast<uint8_t>((Byte >> PackedShift(K, Bits)) & Field);
  }
  for (size_t X = WholeBytes * PerByte; X < Width; ++X) *Out++ = static_cast<uint8_t>(PackedIndexAt(Row, X, Bits));
}

}  // namespace henkan
