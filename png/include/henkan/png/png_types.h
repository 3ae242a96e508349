// The small value types of the PNG writer: filters, levels, interlacing,
// transparency modes, chunk names and the header record.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include <henkan/platform/dib.h>
#include <henkan/png/png_export.h>

namespace henkan {

// Ordinal = the PNG filter type byte.
enum class TFilter : uint8_t { pfNone, pfSub, pfUp, pfAverage, pfPaeth };

// The filters the encoder may choose from; bit n stands for filter n.
class HENKAN_PNG_API TFilters {
 public:
  constexpr TFilters() = default;
  constexpr TFilters(std::initializer_list<TFilter> List) {
    for (TFilter F : List) fBits |= Bit(F);
  }
  static constexpr TFilters FromBits(uint8_t Bits) {
    TFilters S;
    S.fBits = Bits & 0x1F;
    return S;
  }
  constexpr bool Contains(TFilter F) const { return (fBits & Bit(F)) != 0; }
  constexpr bool Empty() const { return fBits == 0; }
  constexpr uint8_t Bits() const { return fBits; }
  friend constexpr bool operator==(TFilters, TFilters) = default;

 private:
  static constexpr uint8_t Bit(TFilter F) { return static_cast<uint8_t>(1u << static_cast<unsigned>(F)); }
  uint8_t fBits = 0;
};

// zlib's compression level, 0..9.
using TCompressionLevel = uint8_t;

// Ordinal = the PNG interlace method byte.
enum class TInterlaceMethod : uint8_t { imNone, imAdam7 };

// The rows and columns one pass of an image's data holds.
struct HENKAN_PNG_API TAdam7Pass {
  uint32_t RowStart, ColumnStart, RowStep, ColumnStep;
};
inline constexpr TAdam7Pass kAdam7Passes[7] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                               {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

enum class TPNGTransparencyMode { ptmNone, ptmBit, ptmPartial };

// Ordinal = the pHYs unit byte.
enum class TUnitType : uint8_t { utUnknown, utMeter };

// A chunk type exactly as it stands in the file, e.g. "IHDR".
using TChunkName = std::array<char, 4>;

inline TChunkName MakeChunkName(const char (&Text)[5]) { return {Text[0], Text[1], Text[2], Text[3]}; }
inline std::string ChunkNameText(const TChunkName& Name) { return std::string(Name.data(), Name.size()); }

// The PNG header fields, held in host byte order.
#pragma pack(push, 1)
struct HENKAN_PNG_API TIHDRData {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint8_t BitDepth = 0;
  uint8_t ColorType = 0;
  uint8_t CompressionMethod = 0;
  uint8_t FilterMethod = 0;
  uint8_t InterlaceMethod = 0;
};
#pragma pack(pop)
static_assert(sizeof(TIHDRData) == 13);

// The description of the pixel memory: an info header and a full colour
// table (the platform's record also has room for the three masks, unused
// here).
using TMAXBITMAPINFO = TBitmapInfo;

// The PNG colour types.
inline constexpr uint8_t COLOR_GRAYSCALE = 0;
inline constexpr uint8_t COLOR_RGB = 2;
inline constexpr uint8_t COLOR_PALETTE = 3;
inline constexpr uint8_t COLOR_GRAYSCALEALPHA = 4;
inline constexpr uint8_t COLOR_RGBALPHA = 6;

}  // namespace henkan
