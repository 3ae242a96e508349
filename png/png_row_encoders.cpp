/*
 * Turns one stored row, or the columns of it that an interlace pass needs, into the sample order
 * PNG expects. RowEncoderFor picks a function by colour type and bit depth, and the caller runs it
 * with the row, its alpha row and a context. The encoders keep no state of their own: the context
 * supplies the column selection and, for colour samples, the inverse gamma table. Gray values,
 * packed indexes and alpha are written without that table.
 */
#include "png_row_encoders.h"

#include <cstring>

#include <henkan/platform/packed_indices.h>
#include <henkan/png/png_types.h>

namespace henkan {

namespace {

// Gray or palette indexes of 1, 4 or 8 bits, packed from the most
// significant bit. A whole row is the stored row itself; a pass repacks
// its pixels and leaves the bits behind the last one 0.
void EncodePacked(const uint8_t* Source, uint8_t* Dest, const uint8_t*, const TRowEncodeContext& C) {
  const unsigned D = C.BitDepth;
  const TRowSelection& S = C.Pixels;
  // Rounds up to whole bytes: 5 pixels of 4 bits give (20 + 7) / 8 = 3. The 64-bit product keeps a
  // large Count from wrapping.
  const uint64_t Bytes = (uint64_t{S.Count} * D + 7) / 8;
  // Adam7's last pass also takes every column, so it is copied here too.
  if (S.First == 0 && S.Step == 1) {
    std::memcpy(Dest, Source, Bytes);
    return;
  }
  std::memset(Dest, 0, Bytes);
  uint32_t X = S.First;
  for (uint32_t I = 0; I < S.Count; ++I, X += S.Step) SetPackedIndex(Dest, I, D, PackedIndexAt(Source, X, D));
}

void EncodeGray16(const uint8_t* Source, uint8_t* Dest, const uint8_t*, const TRowEncodeContext& C) {
  const TRowSelection& S = C.Pixels;
  const uint8_t* P = Source + S.First;
  // PNG stores 16-bit samples high byte first, so a stored 200 becomes the bytes 200, 0, which is
  // 51200.
  for (uint32_t I = 0; I < S.Count; ++I, P += S.Step) {
    *Dest++ = *P;
    *Dest++ = 0;
  }
}

void EncodeRGB8(const uint8_t* Source, uint8_t* Dest, const uint8_t*, const TRowEncodeContext& C) {
  const TRowSelection& S = C.Pixels;
  const uint8_t* IG = C.InverseGamma;
  const uint8_t* P = Source + 3 * size_t{S.First};
  // Step counts pixels, so it is scaled to the 3 bytes each one takes.
  const size_t Stride = 3 * size_t{S.Step};
  for (uint32_t I = 0; I < S.Count; ++I, P += Stride) {
    Dest[0] = IG[P[2]];
    Dest[1] = IG[P[1]];
    Dest[2] = IG[P[0]];
    Dest += 3;
  }
}

void EncodeRGB16(const uint8_t* Source, uint8_t* Dest, const uint8_t*, const TRowEncodeContext& C) {
  const TRowSelection& S = C.Pixels;
  const uint8_t* IG = C.InverseGamma;
  const uint8_t* P = Source + 3 * size_t{S.First};
  const size_t Stride = 3 * size_t{S.Step};
  for (uint32_t I = 0; I < S.Count; ++I, P += Stride) {
    Dest[0] = IG[P[2]];
    Dest[1] = 0;
    Dest[2] = IG[P[1]];
    Dest[3] = 0;
    Dest[4] = IG[P[0]];
    Dest[5] = 0;
    Dest += 6;
  }
}

void EncodeGrayAlpha8(const uint8_t* Source, uint8_t* Dest, const uint8_t* Alpha, const TRowEncodeContext& C) {
  const TRowSelection& S = C.Pixels;
  for (uint32_t I = 0, X = S.First; I < S.Count; ++I, X += S.Step) {
    *Dest++ = Source[X];
    *Dest++ = Alpha[X];
  }
}

void EncodeGrayAlpha16(const uint8_t* Source, uint8_t* Dest, const uint8_t* Alpha, const TRowEncodeContext& C) {
  const TRowSelection& S = C.Pixels;
  for (uint32_t I = 0, X = S.First; I < S.Count; ++I, X += S.Step) {
    Dest[0] = Source[X];
    Dest[1] = 0;
    Dest[2] = Alpha[X];
    Dest[3] = 0;
    Dest += 4;
  }
}

void EncodeRGBAlpha8(const uint8_t* Source, uint8_t* Dest, const uint8_t* Alpha, const TRowEncodeContext& C) {
  const TRowSelection& S = C.Pixels;
  const uint8_t* IG = C.InverseGamma;
  for (uint32_t I = 0, X = S.First; I < S.Count; ++I, X += S.Step) {
    // Colour takes 3 bytes per pixel and alpha 1, so both are addressed from the column X rather
    // than by one moving pointer.
    const uint8_t* P = Source + 3 * size_t{X};
    Dest[0] = IG[P[2]];
    Dest[1] = IG[P[1]];
    Dest[2] = IG[P[0]];
    Dest[3] = Alpha[X];
    Dest += 4;
  }
}

void EncodeRGBAlpha16(const uint8_t* Source, uint8_t* Dest, const uint8_t* Alpha, const TRowEncodeContext& C) {
  const TRowSelection& S = C.Pixels;
  const uint8_t* IG = C.InverseGamma;
  for (uint32_t I = 0, X = S.First; I < S.Count; ++I, X += S.Step) {
    const uint8_t* P = Source + 3 * size_t{X};
    Dest[0] = IG[P[2]];
    Dest[1] = 0;
    Dest[2] = IG[P[1]];
    Dest[3] = 0;
    Dest[4] = IG[P[0]];
    Dest[5] = 0;
    Dest[6] = Alpha[X];
    Dest[7] = 0;
    Dest += 8;
  }
}

}  // namespace

TRowEncoder RowEncoderFor(unsigned ColorType, unsigned BitDepth) {
  switch (ColorType) {
    case COLOR_GRAYSCALE:
      // Must come before the fallthrough, because the packed case shared with palettes refuses 16
      // bits.
      if (BitDepth == 16) return EncodeGray16;
      [[fallthrough]];
    case COLOR_PALETTE:
      // A depth of 2 has no encoder, so callers must be ready for a null result.
      return BitDepth == 1 || BitDepth == 4 || BitDepth == 8 ? EncodePacked : nullptr;
    case COLOR_RGB:
      return BitDepth == 8 ? EncodeRGB8 : BitDepth == 16 ? EncodeRGB16 : nullptr;
    case COLOR_GRAYSCALEALPHA:
      return BitDepth == 8 ? EncodeGrayAlpha8 : BitDepth == 16 ? EncodeGrayAlpha16 : nullptr;
    case COLOR_RGBALPHA:
      return BitDepth == 8 ? EncodeRGBAlpha8 : BitDepth == 16 ? EncodeRGBAlpha16 : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace henkan
