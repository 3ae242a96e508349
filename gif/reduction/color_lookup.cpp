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
  for (unsigned Level = 0; Level < kListLevels; ++Level) FCells[Level].Reset(size_t{1} << (3 * (4 + Level)));
  FAnswers.reserve(1024);
  FAnswers.emplace_back();  // block 0: none
  FBlocks.Reset(size_t{1} << (3 * (4 + kAnswerLevel)));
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
// The list of a level-2 cell is kept only while its block is made.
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
  if (Level < kListLevels) FCells[Level][CellNumber(Level, R, G, B)] = Info;
  return Info;
}

namespace {

// Whether Word is the answer for every colour of the cell whose spans start
// at Low and are Span + 1 levels wide, among the Count candidates (which
// hold every answer of the cell). For each other candidate the difference
// of the squared distances to Word and to it is linear in the colour, so
// its largest value over the cell is at the corner each channel's sign
// picks: below 0 everywhere, Word is nearer; 0 somewhere, Word must have
// the lower index to win that tie.
bool IsEveryAnswer(const uint32_t* Candidates, uint32_t Count, uint32_t Word, const int (&Low)[3], int Span) {
  for (uint32_t I = 0; I < Count; ++I) {
    const uint32_t C = Candidates[I];
    if (C == Word) continue;
    int Largest = 0;
    for (unsigned Axis = 0; Axis < 3; ++Axis) {
      const int A = Channel(Word, 8 * Axis), B = Channel(C, 8 * Axis);
      const int Corner = B > A ? Low[Axis] + Span : Low[Axis];
      Largest += Square(Corner - A) - Square(Corner - B);
    }
    if (Largest > 0 || (Largest == 0 && (C >> 24) < (Word >> 24))) return false;
  }
  return true;
}

}  // namespace

// The answers of the 64 colours of the level-2 cell at R, G, B, each the
// search of the cell's candidate list, stored as the cell's block; a cell
// of one answer gets that entry's shared block without the 64 searches.
uint32_t TSlowColorLookup::BuildBlock(uint32_t R, uint32_t G, uint32_t B) {
  // The parent's list holds every answer of the cell too: a cell of one
  // answer needs no list of its own.
  uint32_t Parent = FCells[kAnswerLevel - 1][CellNumber(kAnswerLevel - 1, R >> 1, G >> 1, B >> 1)];
  if (Parent == 0) Parent = BuildCell(kAnswerLevel - 1, R >> 1, G >> 1, B >> 1);
  const int Low[3] = {static_cast<int>(R << 2), static_cast<int>(G << 2), static_cast<int>(B << 2)};
  const uint32_t AtCorner = NearestCandidate(FCandidates.data() + (Parent >> kCountBits), Parent & kCountMask,
                                             static_cast<uint8_t>(Low[0]), static_cast<uint8_t>(Low[1]),
                                             static_cast<uint8_t>(Low[2]));
  uint32_t Block;
  if (IsEveryAnswer(FCandidates.data() + (Parent >> kCountBits), Parent & kCountMask, AtCorner, Low, 3)) {
    Block = SingleBlock(static_cast<uint8_t>(AtCorner >> 24));
  } else {
    const size_t Kept = FCandidates.size();
    const uint32_t Info = BuildCell(kAnswerLevel, R, G, B);
    const uint32_t* const Candidates = FCandidates.data() + (Info >> kCountBits);
    const uint32_t Count = Info & kCountMask;
    TAnswerBlock Answers;
    for (uint32_t Colour = 0; Colour < 64; ++Colour) {
      const uint32_t Word = NearestCandidate(Candidates, Count, static_cast<uint8_t>(Low[0] + (Colour >> 4)),
                                             static_cast<uint8_t>(Low[1] + ((Colour >> 2) & 3)),
                                             static_cast<uint8_t>(Low[2] + (Colour & 3)));
      Answers.Index[Colour] = static_cast<uint8_t>(Word >> 24);
    }
    FCandidates.resize(Kept);
    Block = static_cast<uint32_t>(FAnswers.size());
    FAnswers.push_back(Answers);
  }
  FBlocks[CellNumber(kAnswerLevel, R, G, B)] = Block;
  return Block;
}

// The block whose every answer is Index, shared by all cells of that one
// answer.
uint32_t TSlowColorLookup::SingleBlock(uint8_t Index) {
  uint32_t& Block = FSingleBlocks[Index];
  if (Block == 0) {
    Block = static_cast<uint32_t>(FAnswers.size());
    FAnswers.emplace_back().Index.fill(Index);
  }
  return Block;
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
