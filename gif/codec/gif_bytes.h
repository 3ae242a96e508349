// The fields of GIF blocks as the file holds them: single bytes and 16-bit
// words, little-endian, whatever the host's order or a record's layout.
// The writer puts a block together field by field, top to bottom like the
// format, and writes it in one piece; the reader takes words back the same
// way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <henkan/platform/streams.h>

namespace henkan {

// The 16-bit word at P.
inline uint16_t LittleEndian16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }

// A block of at most 16 bytes, as a header, descriptor or extension is.
class TGIFBlockBytes {
 public:
  TGIFBlockBytes& Byte(uint8_t Value) {
    FBytes.at(FCount++) = Value;
    return *this;
  }
  TGIFBlockBytes& Word(uint16_t Value) {
    return Byte(static_cast<uint8_t>(Value)).Byte(static_cast<uint8_t>(Value >> 8));
  }
  // Count bytes as they stand (signatures, identifiers).
  TGIFBlockBytes& Text(const char* Chars, size_t Count) {
    for (size_t I = 0; I < Count; ++I) Byte(static_cast<uint8_t>(Chars[I]));
    return *this;
  }
  void WriteTo(TStream& Stream) const { Stream.WriteBuffer(FBytes.data(), static_cast<int64_t>(FCount)); }

 private:
  std::array<uint8_t, 16> FBytes{};
  size_t FCount = 0;
};

}  // namespace henkan
