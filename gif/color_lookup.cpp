#include "gif/color_lookup.h"

#include <algorithm>
#include <array>
#include <climits>

namespace henkan {

namespace {

constexpr unsigned kMaxLookupColors = 256;
// Cells are 8 levels wide per channel: 32 x 32 x 32 of them.
constexpr unsigned kCellShift = 3;
constexpr unsigned kCellsPerAxis = 256 >> kCellShift;
constexpr unsigned kCellCount = kCellsPerAxis * kCellsPerAxis * kCellsPerAxis;
constexpr unsigned kCountBits = 9;  // up to 256 candidates per cell
constexpr uint32_t kCountMask = (1u << kCountBits) - 1;

inline uint32_t PackCandidate(const TPaletteEntry& E, unsigned Index) {
  return E.peRed | (E.peGreen << 8) | (E.peBlue << 16) | (static_cast<uint32_t>(Index) << 24);
}

inline int Square(int V) { return V * V; }

inline int Distance(uint32_t Candidate, int Red, int Green, int Blue) {
  return Square(static_cast<int>(Candidate & 0xFF) - Red) + Square(static_cast<int>((Candidate >> 8) & 0xFF) - Green) +
         Square(static_cast<int>((Candidate >> 16) & 0xFF) - Blue);
}

// Distances from a channel value to the nearest and farthest level of the
// span Low..Low + 7.
inline int NearestGap(int V, int Low, int High) { return V < Low ? Low - V : V > High ? V - High : 0; }
inline int FarthestGap(int V, int Low, int High) { return std::max(V - Low, High - V); }

}  // namespace

// ---------------------------------------------------------------------------

TColorLookup::TColorLookup(const HPALETTE&) {}
TColorLookup::~TColorLookup() = default;

// ---------------------------------------------------------------------------

TSlowColorLookup::TSlowColorLookup(const HPALETTE& Palette) : TColorLookup(Palette), FPalette(Palette) {
  const unsigned Count = std::min(GetPaletteEntries(FPalette, 0, {}), kMaxLookupColors);
  if (Count == 0) return;
  FPaletteEntries = std::make_unique<TPaletteEntry[]>(Count);
  FColors = static_cast<int32_t>(GetPaletteEntries(FPalette, 0, {FPaletteEntries.get(), Count}));
  if (FColors == 0) {
    FPaletteEntries.reset();
    return;
  }
  FCells.assign(kCellCount, 0);
}

TSlowColorLookup::~TSlowColorLookup() = default;

std::unique_ptr<TColorLookup> TSlowColorLookup::Create(const HPALETTE& Palette) {
  return std::make_unique<TSlowColorLookup>(Palette);
}

// Every entry that is nearest to at least one colour of the cell is within
// the smallest "farthest distance" any entry has to the cell, so the entries
// whose nearest distance to the cell exceeds it can never win, nor tie. The
// survivors keep their index order, so a strict comparison still picks the
// lower index on ties, exactly as the full scan does.
uint32_t TSlowColorLookup::BuildCell(uint32_t Cell) {
  const int RedLow = static_cast<int>((Cell >> 10) << kCellShift);
  const int GreenLow = static_cast<int>(((Cell >> 5) & (kCellsPerAxis - 1)) << kCellShift);
  const int BlueLow = static_cast<int>((Cell & (kCellsPerAxis - 1)) << kCellShift);
  constexpr int kSpan = (1 << kCellShift) - 1;
  const int RedHigh = RedLow + kSpan, GreenHigh = GreenLow + kSpan, BlueHigh = BlueLow + kSpan;

  const unsigned Count = static_cast<unsigned>(FColors);
  std::array<int, kMaxLookupColors> NearestDistance;
  int Bound = INT_MAX;
  for (unsigned I = 0; I < Count; ++I) {
    const TPaletteEntry& E = FPaletteEntries[I];
    NearestDistance[I] = Square(NearestGap(E.peRed, RedLow, RedHigh)) +
                         Square(NearestGap(E.peGreen, GreenLow, GreenHigh)) +
                         Square(NearestGap(E.peBlue, BlueLow, BlueHigh));
    const int Farthest = Square(FarthestGap(E.peRed, RedLow, RedHigh)) +
                         Square(FarthestGap(E.peGreen, GreenLow, GreenHigh)) +
                         Square(FarthestGap(E.peBlue, BlueLow, BlueHigh));
    Bound = std::min(Bound, Farthest);
  }

  const uint32_t First = static_cast<uint32_t>(FCandidates.size());
  for (unsigned I = 0; I < Count; ++I)
    if (NearestDistance[I] <= Bound) FCandidates.push_back(PackCandidate(FPaletteEntries[I], I));
  const uint32_t Found = static_cast<uint32_t>(FCandidates.size()) - First;
  FCells[Cell] = (First << kCountBits) | Found;
  return FCells[Cell];
}

uint8_t TSlowColorLookup::Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) {
  if (FColors == 0) return 0;
  const uint32_t Cell = ((Red >> kCellShift) << 10) | ((Green >> kCellShift) << 5) | (Blue >> kCellShift);
  uint32_t Info = FCells[Cell];
  if (Info == 0) Info = BuildCell(Cell);
  const uint32_t* Candidate = FCandidates.data() + (Info >> kCountBits);
  const uint32_t* const End = Candidate + (Info & kCountMask);
  uint32_t Best = *Candidate;
  int BestDistance = Distance(Best, Red, Green, Blue);
  for (++Candidate; Candidate != End; ++Candidate) {
    const int D = Distance(*Candidate, Red, Green, Blue);
    if (D < BestDistance) {
      BestDistance = D;
      Best = *Candidate;
    }
  }
  R = static_cast<uint8_t>(Best);
  G = static_cast<uint8_t>(Best >> 8);
  B = static_cast<uint8_t>(Best >> 16);
  return static_cast<uint8_t>(Best >> 24);
}

// ---------------------------------------------------------------------------

namespace {

// The cube level of a channel: (v + 3) div 51, so 0-47 -> 0, 48-98 -> 1,
// ..., 252-255 -> 5. The offset is 3, not the 25 of plain rounding.
inline unsigned CubeLevel(uint8_t V) { return (V + 3u) / 51u; }

// Gray weights that add up to 256.
inline uint32_t GraySum(uint8_t Red, uint8_t Green, uint8_t Blue) { return 77u * Red + 150u * Green + 29u * Blue; }

}  // namespace

TNetscapeColorLookup::TNetscapeColorLookup(const HPALETTE& Palette) : TColorLookup(Palette) { FColors = 216; }

std::unique_ptr<TColorLookup> TNetscapeColorLookup::Create(const HPALETTE& Palette) {
  return std::make_unique<TNetscapeColorLookup>(Palette);
}

uint8_t TNetscapeColorLookup::Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G,
                                     uint8_t& B) {
  const unsigned LR = CubeLevel(Red), LG = CubeLevel(Green), LB = CubeLevel(Blue);
  R = static_cast<uint8_t>(LR * 51);
  G = static_cast<uint8_t>(LG * 51);
  B = static_cast<uint8_t>(LB * 51);
  return static_cast<uint8_t>(36 * LR + 6 * LG + LB);
}

TGrayScaleLookup::TGrayScaleLookup(const HPALETTE& Palette) : TColorLookup(Palette) { FColors = 256; }

std::unique_ptr<TColorLookup> TGrayScaleLookup::Create(const HPALETTE& Palette) {
  return std::make_unique<TGrayScaleLookup>(Palette);
}

uint8_t TGrayScaleLookup::Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) {
  const uint8_t Gray = static_cast<uint8_t>(GraySum(Red, Green, Blue) >> 8);
  R = G = B = Gray;
  return Gray;
}

TMonochromeLookup::TMonochromeLookup(const HPALETTE& Palette) : TColorLookup(Palette) { FColors = 2; }

std::unique_ptr<TColorLookup> TMonochromeLookup::Create(const HPALETTE& Palette) {
  return std::make_unique<TMonochromeLookup>(Palette);
}

// The threshold is on the unshifted sum: 32512 is still black, 32513 white.
uint8_t TMonochromeLookup::Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) {
  const bool White = GraySum(Red, Green, Blue) > 0x7F00;
  R = G = B = White ? 255 : 0;
  return White ? 1 : 0;
}

// ---------------------------------------------------------------------------

TColorLookupClass PaletteLookupClass = &TSlowColorLookup::Create;

}  // namespace henkan
