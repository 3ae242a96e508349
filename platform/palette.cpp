/*
 * Palettes here are shared, changeable tables of colours behind a counted handle, and these
 * functions copy, read, resize and search them. A null handle is accepted throughout and gives
 * null, 0 or no action. The fixed tables of 20, 16 and 256 colours are lent as spans or copied
 * into palettes.
 */
#include <henkan/platform/palette.h>

#include <algorithm>
#include <array>

namespace henkan {

HPALETTE CreatePalette(std::span<const TPaletteEntry> Entries) {
  auto Palette = std::make_shared<TPaletteObject>();
  Palette->Entries.assign(Entries.begin(), Entries.end());
  return Palette;
}

HPALETTE CopyPalette(const HPALETTE& Palette) {
  if (!Palette) return nullptr;
  return CreatePalette(Palette->Entries);
}

unsigned PaletteEntryCount(const HPALETTE& Palette) {
  return Palette ? static_cast<unsigned>(Palette->Entries.size()) : 0;
}

// Copies entries from Start on into Out and returns how many were copied; an empty Out asks for
// the total instead, whatever Start is. With 16 entries, Start 10 and room for 20, 6 are copied
// and the rest of Out keeps its values.
unsigned GetPaletteEntries(const HPALETTE& Palette, unsigned Start, std::span<TPaletteEntry> Out) {
  if (!Palette) return 0;
  const unsigned Count = PaletteEntryCount(Palette);
  if (Out.empty()) return Count;
  if (Start >= Count) return 0;
  const unsigned N = std::min<unsigned>(Count - Start, static_cast<unsigned>(Out.size()));
  std::copy_n(Palette->Entries.begin() + Start, N, Out.begin());
  return N;
}

// The table changes in place, so whoever shares the handle sees the new size. Added entries are
// value-initialised.
void ResizePalette(const HPALETTE& Palette, unsigned Count) {
  if (Palette) Palette->Entries.resize(Count);
}

// The search compares squared distances with a strict less-than, so of equally near entries the
// lowest index wins. For 8-bit channels the distance is at most 3 * 255 * 255 = 195075, far inside
// an int. A null or empty palette also answers 0.
unsigned GetNearestPaletteIndex(const HPALETTE& Palette, TColor Color) {
  if (!Palette) return 0;
  const int R = GetRValue(Color), G = GetGValue(Color), B = GetBValue(Color);
  unsigned Best = 0;
  int BestDistance = INT32_MAX;
  const auto& Entries = Palette->Entries;
  for (unsigned I = 0; I < Entries.size(); ++I) {
    const int DR = Entries[I].peRed - R, DG = Entries[I].peGreen - G, DB = Entries[I].peBlue - B;
    const int Distance = DR * DR + DG * DG + DB * DB;
    if (Distance < BestDistance) {
      BestDistance = Distance;
      Best = I;
      if (Distance == 0) break;
    }
  }
  return Best;
}

namespace {

constexpr TPaletteEntry E(uint8_t R, uint8_t G, uint8_t B) { return {R, G, B, 0}; }

// The 20 static colours: ten dark ones first, ten light ones last.
constexpr std::array<TPaletteEntry, 20> kDefault20 = {
    E(0, 0, 0),       E(128, 0, 0),     E(0, 128, 0),   E(128, 128, 0), E(0, 0, 128),
    E(128, 0, 128),   E(0, 128, 128),   E(192, 192, 192), E(192, 220, 192), E(166, 202, 240),
    E(255, 251, 240), E(160, 160, 164), E(128, 128, 128), E(255, 0, 0),   E(0, 255, 0),
    E(255, 255, 0),   E(0, 0, 255),     E(255, 0, 255), E(0, 255, 255), E(255, 255, 255),
};

constexpr std::array<TPaletteEntry, 16> kSystem16 = {
    E(0, 0, 0),       E(128, 0, 0),   E(0, 128, 0),   E(128, 128, 0),
    E(0, 0, 128),     E(128, 0, 128), E(0, 128, 128), E(192, 192, 192),
    E(128, 128, 128), E(255, 0, 0),   E(0, 255, 0),   E(255, 255, 0),
    E(0, 0, 255),     E(255, 0, 255), E(0, 255, 255), E(255, 255, 255),
};

// Halftone: the first ten static colours, the 6 x 6 x 6 cube (blue fastest)
// without its eight corners, which are static colours already, 28 grey
// steps that the cube lacks, then the last ten static colours, so that the
// system colours keep their usual places 0-9 and 246-255 and no colour
// appears twice.
std::array<TPaletteEntry, 256> MakeHalftone() {
  std::array<TPaletteEntry, 256> Table{};
  size_t N = 0;
  for (size_t I = 0; I < 10; ++I) Table[N++] = kDefault20[I];
  for (int R = 0; R < 6; ++R)
    for (int G = 0; G < 6; ++G)
      for (int B = 0; B < 6; ++B) {
        // Leaving out the 8 corners gives 216 - 8 = 208 cube colours, and 10 + 208 + 28 + 10 fills
        // the 256 places exactly.
        const bool Corner = (R == 0 || R == 5) && (G == 0 || G == 5) && (B == 0 || B == 5);
        if (!Corner)
          Table[N++] = E(static_cast<uint8_t>(51 * R), static_cast<uint8_t>(51 * G), static_cast<uint8_t>(51 * B));
      }
  // 4, 13, ..., 247: none is a multiple of 51 nor a static grey.
  for (int K = 0; K < 28; ++K) {
    const auto Grey = static_cast<uint8_t>(4 + 9 * K);
    Table[N++] = E(Grey, Grey, Grey);
  }
  for (size_t I = 10; I < 20; ++I) Table[N++] = kDefault20[I];
  return Table;
}

const std::array<TPaletteEntry, 256> kHalftone = MakeHalftone();

}  // namespace

std::span<const TPaletteEntry> DefaultPalette20() { return kDefault20; }
std::span<const TPaletteEntry> SystemPalette16() { return kSystem16; }
std::span<const TPaletteEntry> HalftonePalette256() { return kHalftone; }

HPALETTE GetStockDefaultPalette() {
  // Made at the first call and then shared: a change through one handle shows in all. The Create
  // functions below make a new palette at each call.
  static const HPALETTE Stock = CreatePalette(kDefault20);
  return Stock;
}

HPALETTE CreateHalftonePalette() { return CreatePalette(kHalftone); }
HPALETTE CreateSystemPalette16() { return CreatePalette(kSystem16); }

}  // namespace henkan
