// Rasters as the drawing services of the platform hold them: device-
// independent sections (a BMP info header, masks, a colour table and one
// block of pixel memory) and device-dependent rasters in the screen's
// format, with the conversion of pixels between formats.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <henkan/platform/colors.h>
#include <henkan/platform/palette.h>
#include <henkan/platform/platform_export.h>

namespace henkan {

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_RLE8 = 1;
inline constexpr uint32_t BI_RLE4 = 2;
inline constexpr uint32_t BI_BITFIELDS = 3;

struct HENKAN_PLATFORM_API TBitmapInfoHeader {
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(TBitmapInfoHeader) == 40);

struct HENKAN_PLATFORM_API TRGBQuad {
  uint8_t rgbBlue = 0;
  uint8_t rgbGreen = 0;
  uint8_t rgbRed = 0;
  uint8_t rgbReserved = 0;
  friend bool operator==(const TRGBQuad&, const TRGBQuad&) = default;
};
using TRGBQuadArray = std::array<TRGBQuad, 256>;

// A header with room for the three colour masks and a full colour table.
struct HENKAN_PLATFORM_API TBitmapInfo {
  TBitmapInfoHeader bmiHeader;
  uint32_t bmiMasks[3] = {0, 0, 0};
  TRGBQuadArray bmiColors{};
};

// The raster description handed out for a raster handle.
struct HENKAN_PLATFORM_API TBitmapDesc {
  int32_t bmType = 0;
  int32_t bmWidth = 0;
  int32_t bmHeight = 0;  // signed: negative for a top-down section
  int32_t bmWidthBytes = 0;
  uint16_t bmPlanes = 0;
  uint16_t bmBitsPixel = 0;
  void* bmBits = nullptr;  // none for a device-dependent raster
};

struct HENKAN_PLATFORM_API TDIBSection {
  TBitmapDesc dsBm;
  TBitmapInfoHeader dsBmih;
  uint32_t dsBitfields[3] = {0, 0, 0};
  void* dshSection = nullptr;
  uint32_t dsOffset = 0;
};

// Largest pixel block the platform creates, like the display drivers' own
// limit for one section.
inline constexpr uint64_t kMaxRasterBytes = 0x7FFFFFFF;

// Row stride of a raster: rows start on 4-byte boundaries. 0 on overflow.
HENKAN_PLATFORM_API uint64_t DIBStride(int64_t Width, unsigned BitCount);
// Row stride of a device-dependent raster: rows start on 2-byte boundaries,
// as the platform's bitmaps keep them (a monochrome one of width W has rows
// of ((W + 15) div 16) × 2 bytes). 0 on overflow.
HENKAN_PLATFORM_API uint64_t DDBStride(int64_t Width, unsigned BitCount);

class TRaster;
// What a new raster's pixel memory holds: zeroes, or anything, for a caller
// that overwrites it whole.
enum class TPixelMemory { pmZeroed, pmToFill };
class TPixelAllocator;
// A raster handle. The raster belongs to whoever created it (a
// std::unique_ptr<TRaster>); handles are plain references to it.
using HBITMAP = TRaster*;

class HENKAN_PLATFORM_API TRaster {
 public:
  ~TRaster();
  TRaster(const TRaster&) = delete;
  TRaster& operator=(const TRaster&) = delete;

  bool IsDIBSection() const { return FDIBSection; }
  int32_t Width() const { return FHeader.biWidth; }
  int32_t Height() const { return FHeader.biHeight < 0 ? -FHeader.biHeight : FHeader.biHeight; }
  bool TopDown() const { return FHeader.biHeight < 0; }
  unsigned BitCount() const { return FHeader.biBitCount; }
  size_t Stride() const { return FStride; }
  const TBitmapInfoHeader& Header() const { return FHeader; }
  const uint32_t* Masks() const { return FMasks; }
  uint8_t* Bits() { return FBits; }
  const uint8_t* Bits() const { return FBits; }
  size_t BitsSize() const { return FStride * static_cast<size_t>(Height()); }

  // Row Y counted from the top of the image.
  uint8_t* Row(int32_t Y) {
    return FBits + FStride * static_cast<size_t>(TopDown() ? Y : Height() - 1 - Y);
  }
  const uint8_t* Row(int32_t Y) const { return const_cast<TRaster*>(this)->Row(Y); }

  // The colour table of an indexed raster: 2^bits entries.
  std::span<TRGBQuad> ColorTable() { return {FColors.data(), ColorTableSize()}; }
  std::span<const TRGBQuad> ColorTable() const { return {FColors.data(), ColorTableSize()}; }
  size_t ColorTableSize() const { return FHeader.biBitCount <= 8 ? size_t{1} << FHeader.biBitCount : 0; }

  TDIBSection Description() const;

 private:
  friend std::unique_ptr<TRaster> CreateDIBSection(const TBitmapInfoHeader&, const uint32_t*,
                                                   std::span<const TRGBQuad>);
  friend std::unique_ptr<TRaster> CreateDIBSectionToFill(const TBitmapInfoHeader&, const uint32_t*,
                                                         std::span<const TRGBQuad>);
  friend std::unique_ptr<TRaster> CreateDIBSectionOver(const TBitmapInfoHeader&, std::span<const TRGBQuad>, uint8_t*);
  friend std::unique_ptr<TRaster> CreateCompatibleBitmap(int32_t, int32_t);
  friend std::unique_ptr<TRaster> CreateMonochromeBitmap(int32_t, int32_t);
  friend std::unique_ptr<TRaster> CloneRaster(const TRaster&, bool);
  friend bool NarrowTo24BitsInPlace(TRaster&, const TBitmapInfoHeader&);
  TRaster() = default;
  HENKAN_PLATFORM_HIDDEN static std::unique_ptr<TRaster> Make(const TBitmapInfoHeader& Header, const uint32_t* Masks,
                                                              std::span<const TRGBQuad> Colors, uint8_t* Borrowed,
                                                              bool DIB, TPixelMemory Memory = TPixelMemory::pmZeroed);

  TBitmapInfoHeader FHeader;
  uint32_t FMasks[3] = {0, 0, 0};
  TRGBQuadArray FColors{};
  uint8_t* FBits = nullptr;
  size_t FStride = 0;
  bool FOwnsBits = true;
  bool FDIBSection = true;
  // Where owned pixel memory came from, and goes back to (PixelAllocator).
  TPixelAllocator* FAllocator = nullptr;
};

// A device-independent section described by Header (bit count 1, 4, 8, 16,
// 24 or 32; compression BI_RGB or BI_BITFIELDS) with the masks (or the
// standard ones when null) and colour table given. The pixel memory starts
// zeroed. None when the header is unusable or the memory cannot be had.
HENKAN_PLATFORM_API std::unique_ptr<TRaster> CreateDIBSection(const TBitmapInfoHeader& Header, const uint32_t* Masks,
                                                              std::span<const TRGBQuad> Colors);
// The same, with pixel memory of undefined content that the caller
// overwrites whole (padding included) before anyone reads it.
HENKAN_PLATFORM_API std::unique_ptr<TRaster> CreateDIBSectionToFill(const TBitmapInfoHeader& Header,
                                                                    const uint32_t* Masks,
                                                                    std::span<const TRGBQuad> Colors);
// A section over memory that stays the caller's.
HENKAN_PLATFORM_API std::unique_ptr<TRaster> CreateDIBSectionOver(const TBitmapInfoHeader& Header,
                                                                  std::span<const TRGBQuad> Colors, uint8_t* Bits);
// A device-dependent raster in the screen's format (32-bit blue, green, red,
// unused), or a monochrome one (1 bit, black and white).
HENKAN_PLATFORM_API std::unique_ptr<TRaster> CreateCompatibleBitmap(int32_t Width, int32_t Height);
HENKAN_PLATFORM_API std::unique_ptr<TRaster> CreateMonochromeBitmap(int32_t Width, int32_t Height);

// Converts rows [StartScan, StartScan + NumScans) of Source (counted from
// the bottom, as stored by a bottom-up raster) into the format Info
// describes and writes them to Bits, bottom-up unless Info's height is
// negative. Indexed targets get Source's colour table when Source has the
// same bit count, else a fixed table (2: black and white, 16: the system
// colours, 256: halftone) with every colour mapped to its nearest entry.
// With Bits null only the colour table is filled in. Returns the number of
// rows converted.
HENKAN_PLATFORM_API int GetDIBits(const TRaster& Source, int32_t StartScan, int32_t NumScans, void* Bits,
                                  TBitmapInfo& Info);

// The inverse of GetDIBits: converts NumScans rows from Bits (in the
// format Info describes, bottom-up unless its height is negative) into rows
// [StartScan, StartScan + NumScans) of Target, counted from the bottom.
HENKAN_PLATFORM_API int SetDIBits(TRaster& Target, int32_t StartScan, int32_t NumScans, const void* Bits,
                                  const TBitmapInfo& Info);

// An exact copy of a raster; AsDIBSection turns a device-dependent raster
// into a device-independent one of the same layout.
HENKAN_PLATFORM_API std::unique_ptr<TRaster> CloneRaster(const TRaster& Source, bool AsDIBSection);
// Turns a bottom-up 32-bit section without masks that owns its pixel
// memory into the 24-bit section Header asks for (same size, 24 bits,
// BI_RGB) within that memory: the fourth bytes dropped, the rows moved
// down, the end no longer needed given back. The pixels are those of the
// direct conversion. False, with the raster unchanged, when the request or
// the raster does not allow it.
HENKAN_PLATFORM_API bool NarrowTo24BitsInPlace(TRaster& Raster, const TBitmapInfoHeader& Header);
// A device-dependent copy (screen format, or monochrome for 1 bit).
HENKAN_PLATFORM_API std::unique_ptr<TRaster> MakeDeviceDependent(const TRaster& Source);

// Copies Source onto Target from the top-left corner over the overlapping
// area, mapping colours into Target's format (nearest table entry for an
// indexed Target).
HENKAN_PLATFORM_API void CopyRaster(const TRaster& Source, TRaster& Target);
// Fills Target (or the part of it in the rectangle) with a colour.
HENKAN_PLATFORM_API void FillRaster(TRaster& Target, TColor Color);
HENKAN_PLATFORM_API void FillRasterRect(TRaster& Target, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                                        TColor Color);

// 0x00BBGGRR of the pixel at (X, Y) from the top; 0xFFFFFFFF outside.
HENKAN_PLATFORM_API TColor GetPixel(const TRaster& Raster, int32_t X, int32_t Y);
HENKAN_PLATFORM_API void SetPixel(TRaster& Raster, int32_t X, int32_t Y, TColor Color);

// The standard masks of 16-bit 5-6-5 and 32-bit rasters.
inline constexpr uint32_t kMasks565[3] = {0xF800, 0x07E0, 0x001F};
inline constexpr uint32_t kMasks555[3] = {0x7C00, 0x03E0, 0x001F};
inline constexpr uint32_t kMasks888[3] = {0xFF0000, 0x00FF00, 0x0000FF};

}  // namespace henkan
