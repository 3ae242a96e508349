// Logical palettes: entry lists behind a shared handle, the entry query, the
// nearest-entry search and the fixed palettes the platform provides.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <henkan/platform/colors.h>
#include <henkan/platform/platform_export.h>

namespace henkan {

struct HENKAN_PLATFORM_API TPaletteEntry {
  uint8_t peRed = 0;
  uint8_t peGreen = 0;
  uint8_t peBlue = 0;
  uint8_t peFlags = 0;
  friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

// The flag that keeps an entry from being merged with a system colour.
inline constexpr uint8_t PC_NOCOLLAPSE = 4;
inline constexpr uint16_t kPaletteVersion = 0x300;

struct HENKAN_PLATFORM_API TPaletteObject {
  std::vector<TPaletteEntry> Entries;
};

// A palette handle. Copies share one palette; a handle owned by an object is
// released by resetting it. The empty handle is "no palette".
using HPALETTE = std::shared_ptr<TPaletteObject>;

HENKAN_PLATFORM_API HPALETTE CreatePalette(std::span<const TPaletteEntry> Entries);
// A new palette with the same entries; none for none.
HENKAN_PLATFORM_API HPALETTE CopyPalette(const HPALETTE& Palette);
// With Out empty: the entry count. Otherwise copies up to Out.size() entries
// from Start and returns how many were copied.
HENKAN_PLATFORM_API unsigned GetPaletteEntries(const HPALETTE& Palette, unsigned Start, std::span<TPaletteEntry> Out);
HENKAN_PLATFORM_API unsigned PaletteEntryCount(const HPALETTE& Palette);
// Keeps the first entries and appends black ones.
HENKAN_PLATFORM_API void ResizePalette(const HPALETTE& Palette, unsigned Count);
// The entry closest to the colour's red, green and blue by the sum of
// squared differences, the lower index on ties. 0 for an empty palette.
HENKAN_PLATFORM_API unsigned GetNearestPaletteIndex(const HPALETTE& Palette, TColor Color);

// The platform's fixed palettes.
HENKAN_PLATFORM_API HPALETTE GetStockDefaultPalette();  // the 20 static system colours, shared
HENKAN_PLATFORM_API HPALETTE CreateHalftonePalette();   // 256 entries, a new palette
HENKAN_PLATFORM_API HPALETTE CreateSystemPalette16();   // the 16 VGA colours, a new palette
HENKAN_PLATFORM_API std::span<const TPaletteEntry> DefaultPalette20();
HENKAN_PLATFORM_API std::span<const TPaletteEntry> SystemPalette16();
HENKAN_PLATFORM_API std::span<const TPaletteEntry> HalftonePalette256();

}  // namespace henkan
