#include "color_lookup.h"

#include <algorithm>
#include <array>
#include <climits>

namespace henkan {

namespace {

constexpr unsigned kMaxLookupColors = 256;
constexpr unsigned kCountBits = 9;  // up to 256 candidates per cell
constexpr uint32_t kCountMask = (1u << kCountBits) - 1;
// Candidate words kept at most (16 MB); past that, cells answer from the
// longer list they would have been filtered from.
constexpr size_t kMaxCandidates = size_t{1} << 22;

inline uint32_t PackCandidate(const TPaletteEntry& E, unsigned Index) {
  return E.peRed | (E.peGreen << 8) | (E.peBlue << 16) | (static_cast<uint32_t>(Index) << 24);
}

inline int Square(int V) { return V * V; }
inline int Channel(uint32_t Candidate, unsigned Shift) { return static_cast<int>((Candidate >> Shift) & 0xFF); }

// Distances from a channel value to the nearest and farthest level of the
// span Low..High.
inline int NearestGap(int V, int Low, int High) { return V < Low ? Low - V : V > High ? V - High : 0; }
inline int FarthestGap(int V, int Low, int High) { return std::max(V - Low, High - V); }

inline uint32_t CellInfo(size_t First, uint32_t Count) {
  return (static_cast<uint32_t>(First) << kCountBits) | Count;
}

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
  // A later entry of a colour already seen can never be the answer: the
  // earlier one is as near and has the lower index.
  for (unsigned I = 0; I < static_cast<unsigned>(FColors); ++I) {
    const uint32_t Word = PackCandidate(FPaletteEntries[I], I);
    const bool Seen = std::any_of(FCandidates.begin(), FCandidates.end(),
                                  [&](uint32_t C) { return (C & 0xFFFFFF) == (Word & 0xFFFFFF); });
    if (!Seen) PushCandidate(Word);
  }
  PadList(0);
  FDistinct = static_cast<uint32_t>(FCandidates.size());
  for (unsigned I = 0; I < static_cast<unsigned>(FColors); ++I) FEntryWords[I] = PackCandidate(FPaletteEntries[I], I);
}

void TSlowColorLookup::MakeCellTables() {
  FLookupsBeforeCells = 0;
  if (HasCellTables() || FColors == 0) return;
  for (unsigned Level = 0; Level <= kFineLevel; ++Level) FCells[Level].Reset(size_t{1} << (3 * (4 + Level)));
}

TSlowColorLookup::~TSlowColorLookup() = default;

std::unique_ptr<TColorLookup> TSlowColorLookup::Create(const HPALETTE& Palette) {
  return std::make_unique<TSlowColorLookup>(Palette);
}

// Keeps, of the Count candidates from From on, those that can be nearest
// to some colour of the cell whose spans start at the given lows and are
// 2^Shift levels wide. Every entry nearest to a colour of the cell lies
// within the smallest "farthest distance" any candidate has to the cell, so
// a candidate whose nearest distance to the cell exceeds it can never win,
// nor tie. The filtered list of a cell thus holds every answer for its
// colours, and the (distance, index) minimum picks the same entry as the
// full scan. 0 when the candidate store is full.
uint32_t TSlowColorLookup::AddCandidates(uint32_t From, uint32_t Count, int Shift, int RedLow, int GreenLow,
                                         int BlueLow) {
  const int Span = (1 << Shift) - 1;
  const int RedHigh = RedLow + Span, GreenHigh = GreenLow + Span, BlueHigh = BlueLow + Span;
  std::array<int, kMaxLookupColors> NearestDistance;
  int Bound = INT_MAX;
  for (uint32_t I = 0; I < Count; ++I) {
    const uint32_t C = FCandidates[From + I];
    if (I > 0 && C == FCandidates[From]) {  // the padding
      NearestDistance[I] = INT_MAX;
      continue;
    }
    const int R = Channel(C, 0), G = Channel(C, 8), B = Channel(C, 16);
    NearestDistance[I] = Square(NearestGap(R, RedLow, RedHigh)) + Square(NearestGap(G, GreenLow, GreenHigh)) +
                         Square(NearestGap(B, BlueLow, BlueHigh));
    Bound = std::min(Bound, Square(FarthestGap(R, RedLow, RedHigh)) + Square(FarthestGap(G, GreenLow, GreenHigh)) +
                                Square(FarthestGap(B, BlueLow, BlueHigh)));
  }
  const uint32_t Kept = static_cast<uint32_t>(
      std::count_if(NearestDistance.begin(), NearestDistance.begin() + Count, [&](int D) { return D <= Bound; }));
  const size_t First = FCandidates.size();
  if (First + Kept + 3 > kMaxCandidates) return 0;
  for (uint32_t I = 0; I < Count; ++I)
    if (NearestDistance[I] <= Bound) PushCandidate(FCandidates[From + I]);
  PadList(First);
  return CellInfo(First, static_cast<uint32_t>(FCandidates.size() - First));
}

// Repeats the list's first candidate up to a multiple of 4 entries; the
// repeats change no minimum.
void TSlowColorLookup::PadList(size_t First) {
  while ((FCandidates.size() - First) % 4 != 0) PushCandidate(FCandidates[First]);
}

void TSlowColorLookup::PushCandidate(uint32_t Word) { FCandidates.push_back(Word); }

// A cell of level L (0 to 2) is 2^(4 - L) levels wide per channel, at
// coordinates R, G, B of that width. Its list is filtered from its parent's
// (the cell of twice the width around it; for level 0 the palette's
// distinct colours), so that each step only looks at a few candidates.
uint32_t TSlowColorLookup::BuildCell(unsigned Level, uint32_t R, uint32_t G, uint32_t B) {
  uint32_t Parent = CellInfo(0, FDistinct);
  if (Level > 0) {
    Parent = FCells[Level - 1][CellNumber(Level - 1, R >> 1, G >> 1, B >> 1)];
    if (Parent == 0) Parent = BuildCell(Level - 1, R >> 1, G >> 1, B >> 1);
  }
  const uint32_t ParentFirst = Parent >> kCountBits;
  const bool Single = FCandidates[ParentFirst] == FCandidates[ParentFirst + 1];  // nothing to filter
  const int Shift = static_cast<int>(4 - Level);
  uint32_t Info = Single ? Parent
                         : AddCandidates(ParentFirst, Parent & kCountMask, Shift, static_cast<int>(R << Shift),
                                         static_cast<int>(G << Shift), static_cast<int>(B << Shift));
  if (Info == 0) Info = Parent;  // the store is full: answer from the longer list
  FCells[Level][CellNumber(Level, R, G, B)] = Info;
  return Info;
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
