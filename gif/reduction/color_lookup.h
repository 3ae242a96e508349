// Colour lookups: which entry of a target palette stands for a wanted RGB
// colour, and which colour that entry really shows. The ditherers ask once
// per pixel and feed the difference back into the picture, so the answer's
// colour must be exactly the palette entry's.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <henkan/platform/palette.h>
#include <henkan/platform/wide_paths.h>
#include <henkan/platform/zeroed_array.h>

#if HENKAN_WIDE_PATHS && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace henkan {

class TColorLookup {
 public:
  // The base reads nothing from the palette.
  explicit TColorLookup(const HPALETTE& Palette);
  virtual ~TColorLookup();
  TColorLookup(const TColorLookup&) = delete;
  TColorLookup& operator=(const TColorLookup&) = delete;

  // How many palette entries the lookup can answer with; 0 means the
  // palette is unusable.
  int32_t Colors() const { return FColors; }

  // The index standing for (Red, Green, Blue), always below Colors; R, G, B
  // receive the colour of that entry.
  virtual uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) = 0;

 protected:
  int32_t FColors = 0;
};

// A class reference: the virtual constructor of one lookup class.
using TColorLookupClass = std::unique_ptr<TColorLookup> (*)(const HPALETTE& Palette);

// The lookup for any palette: the nearest entry by the sum of squared
// channel differences, the lower index on ties, exactly as the platform's
// nearest-entry scan answers. The first lookups scan the palette's
// distinct colours; later ones read the answer from a block of answers of
// the colour's cell (4 levels wide per channel: 64 colours, one byte each),
// which is made on the cell's first use from candidate lists that give the
// same index as the full scan. A block is one cache line: a lookup costs
// two loads and no search.
class TSlowColorLookup final : public TColorLookup {
 public:
  explicit TSlowColorLookup(const HPALETTE& Palette);
  ~TSlowColorLookup() override;
  static std::unique_ptr<TColorLookup> Create(const HPALETTE& Palette);

  uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override {
    if (FColors == 0) return 0;
    const uint32_t Entry = NearestEntry(Red, Green, Blue);
    R = static_cast<uint8_t>(Entry), G = static_cast<uint8_t>(Entry >> 8), B = static_cast<uint8_t>(Entry >> 16);
    return static_cast<uint8_t>(Entry >> 24);
  }

  // The entries copied from the palette at creation (none when empty).
  const TPaletteEntry* PaletteEntries() const { return FPaletteEntries.get(); }

  // The lookups answered by scanning the palette's distinct colours; the
  // next one makes the cell tables. A small picture makes a new block for
  // nearly every pixel, and a block costs many scans; a large one soon
  // meets cells it has made, and then a scan costs more than the read.
  static constexpr int64_t kScanLookups = 1024;
  bool HasCellTables() const { return !FBlocks.empty(); }
  // Makes the (empty) cell tables now, ending the scans.
  void MakeCellTables();

 private:
  // The nearest entry as red | green << 8 | blue << 16 | index << 24.
  uint32_t NearestEntry(uint8_t Red, uint8_t Green, uint8_t Blue);
  // Cells of levels 0 and 1 (16 and 8 levels wide per channel) hold
  // candidate lists; the answer cells are of level 2.
  static constexpr unsigned kListLevels = 2;
  static constexpr unsigned kAnswerLevel = 2;
  // The number of the cell at coordinates R, G, B of a level.
  static uint32_t CellNumber(unsigned Level, uint32_t R, uint32_t G, uint32_t B) {
    const unsigned Bits = 4 + Level;
    return (R << (2 * Bits)) | (G << Bits) | B;
  }
  uint32_t BuildCell(unsigned Level, uint32_t R, uint32_t G, uint32_t B);
  uint32_t BuildBlock(uint32_t R, uint32_t G, uint32_t B);
  uint32_t SingleBlock(uint8_t Index);
  uint32_t AddCandidates(uint32_t From, uint32_t Count, int Shift, int RedLow, int GreenLow, int BlueLow);
  void PadList(size_t First);
  void PushCandidate(uint32_t Word);

  std::unique_ptr<TPaletteEntry[]> FPaletteEntries;
  HPALETTE FPalette;

  // Candidates are stored as red, green, blue, index in one word: the
  // palette's distinct colours (the lowest index of each) first, then the
  // lists of the cells of levels 0 and 1, each list a subset of the one it
  // was filtered from, padded with its first candidate to a multiple of 4
  // so that the search runs in steps of four. A cell holds (first
  // candidate << 9) | count; 0 = not built yet.
  std::vector<uint32_t> FCandidates;
  // Entry i as a candidate word, for the answer of the search by index.
  std::array<uint32_t, 256> FEntryWords{};
  uint32_t FDistinct = 0;
  TZeroedArray<uint32_t> FCells[kListLevels];
  // The answers of a level-2 cell's colours, red, green and blue below the
  // cell's corner as (r << 4) | (g << 2) | b. A cell all of whose colours
  // have one answer shares the block of that entry.
  struct alignas(64) TAnswerBlock {
    std::array<uint8_t, 64> Index;
  };
  // Block 0 is none: FBlocks holds 0 for a cell not made yet.
  std::vector<TAnswerBlock> FAnswers;
  TZeroedArray<uint32_t> FBlocks;
  std::array<uint32_t, 256> FSingleBlocks{};
  int64_t FLookupsBeforeCells = kScanLookups;
};

// The nearest of Count candidate words (red | green << 8 | blue << 16 |
// index << 24) to (Red, Green, Blue) by squared distance, the lower index
// on ties; the search of every lookup of a ditherer.
inline uint32_t NearestCandidatePlain(const uint32_t* Candidates, uint32_t Count, uint8_t Red, uint8_t Green,
                                      uint8_t Blue) {
  // The key (distance, word) orders equal distances by the index in the
  // word's top byte.
  uint64_t Best = UINT64_MAX;
  for (uint32_t I = 0; I < Count; ++I) {
    const uint32_t C = Candidates[I];
    const int DR = static_cast<int>(C & 0xFF) - Red;
    const int DG = static_cast<int>((C >> 8) & 0xFF) - Green;
    const int DB = static_cast<int>((C >> 16) & 0xFF) - Blue;
    Best = std::min(Best, (static_cast<uint64_t>(DR * DR + DG * DG + DB * DB) << 32) | C);
  }
  return static_cast<uint32_t>(Best);
}

#if HENKAN_WIDE_PATHS && defined(__SSE2__)
// The same search four candidates per step, for Count a multiple of 4 (and
// at least 4): the words widened to 16-bit channels with the index masked
// off, pairwise multiply-adds (red² + green², blue² + 0), then the two
// halves added. The key distance << 8 | index takes the smallest distance
// and, among equal ones, the lower index. bench/wide_paths_bench measures
// it against the plain loop on short candidate lists (the fine cells hold a
// few) and on 256.
inline uint32_t NearestCandidateSSE2(const uint32_t* Candidates, uint32_t Count, uint8_t Red, uint8_t Green,
                                     uint8_t Blue) {
  const __m128i Wanted = _mm_set_epi16(0, Blue, Green, Red, 0, Blue, Green, Red);
  const __m128i ColourBytes = _mm_set1_epi32(0x00FFFFFF);
  const __m128i Zero = _mm_setzero_si128();
  const __m128i* Words = reinterpret_cast<const __m128i*>(Candidates);
  const auto KeyOf = [&Wanted, &ColourBytes, &Zero](__m128i Word) {
    const __m128i Colour = _mm_and_si128(Word, ColourBytes);
    const __m128i D01 = _mm_sub_epi16(_mm_unpacklo_epi8(Colour, Zero), Wanted);
    const __m128i D23 = _mm_sub_epi16(_mm_unpackhi_epi8(Colour, Zero), Wanted);
    const __m128 S01 = _mm_castsi128_ps(_mm_madd_epi16(D01, D01));
    const __m128 S23 = _mm_castsi128_ps(_mm_madd_epi16(D23, D23));
    const __m128i Distance = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(S01, S23, _MM_SHUFFLE(2, 0, 2, 0))),
                                           _mm_castps_si128(_mm_shuffle_ps(S01, S23, _MM_SHUFFLE(3, 1, 3, 1))));
    return _mm_or_si128(_mm_slli_epi32(Distance, 8), _mm_srli_epi32(Word, 24));
  };
  // The first step needs no comparison.
  __m128i BestWord = _mm_loadu_si128(Words);
  __m128i Best = KeyOf(BestWord);
  const auto Keep = [&Best, &BestWord](__m128i Key, __m128i Word) {
    const __m128i Less = _mm_cmplt_epi32(Key, Best);
    Best = _mm_or_si128(_mm_and_si128(Less, Key), _mm_andnot_si128(Less, Best));
    BestWord = _mm_or_si128(_mm_and_si128(Less, Word), _mm_andnot_si128(Less, BestWord));
  };
  for (uint32_t I = 4; I < Count; I += 4) {
    const __m128i Word = _mm_loadu_si128(++Words);
    Keep(KeyOf(Word), Word);
  }
  Keep(_mm_shuffle_epi32(Best, _MM_SHUFFLE(1, 0, 3, 2)), _mm_shuffle_epi32(BestWord, _MM_SHUFFLE(1, 0, 3, 2)));
  Keep(_mm_shuffle_epi32(Best, _MM_SHUFFLE(2, 3, 0, 1)), _mm_shuffle_epi32(BestWord, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(BestWord));
}
#endif

// The search of a candidate list, wide where the build has it.
inline uint32_t NearestCandidate(const uint32_t* Candidates, uint32_t Count, uint8_t Red, uint8_t Green,
                                 uint8_t Blue) {
#if HENKAN_WIDE_PATHS && defined(__SSE2__)
  return NearestCandidateSSE2(Candidates, Count, Red, Green, Blue);
#else
  return NearestCandidatePlain(Candidates, Count, Red, Green, Blue);
#endif
}

inline uint32_t TSlowColorLookup::NearestEntry(uint8_t Red, uint8_t Green, uint8_t Blue) {
  if (FLookupsBeforeCells > 0) {
    --FLookupsBeforeCells;
    // Every list holds a multiple of 4 candidates, at least 4.
    return NearestCandidate(FCandidates.data(), FDistinct, Red, Green, Blue);
  }
  if (!HasCellTables()) MakeCellTables();
  const uint32_t R = Red >> 2, G = Green >> 2, B = Blue >> 2;
  uint32_t Block = FBlocks[CellNumber(kAnswerLevel, R, G, B)];
  if (Block == 0) [[unlikely]]
    Block = BuildBlock(R, G, B);
  const uint32_t Colour = ((Red & 3u) << 4) | ((Green & 3u) << 2) | (Blue & 3u);
  return FEntryWords[FAnswers[Block].Index[Colour]];
}

// The 6 x 6 x 6 colour cube whose entry 36 r + 6 g + b is (51 r, 51 g, 51 b).
class TNetscapeColorLookup final : public TColorLookup {
 public:
  explicit TNetscapeColorLookup(const HPALETTE& Palette);
  static std::unique_ptr<TColorLookup> Create(const HPALETTE& Palette);
  uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;
};

// The 256-step gray ramp whose entry i is (i, i, i).
class TGrayScaleLookup final : public TColorLookup {
 public:
  explicit TGrayScaleLookup(const HPALETTE& Palette);
  static std::unique_ptr<TColorLookup> Create(const HPALETTE& Palette);
  uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;
};

// Black (entry 0) and white (entry 1).
class TMonochromeLookup final : public TColorLookup {
 public:
  explicit TMonochromeLookup(const HPALETTE& Palette);
  static std::unique_ptr<TColorLookup> Create(const HPALETTE& Palette);
  uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;
};

// The lookup class every palette-based reduction creates its lookup with.
// Only read by the reduction; TSlowColorLookup unless someone puts a
// different nearest-colour lookup in its place: a start-up setting, set
// before conversions run on other threads (henkan-convert -j).
extern TColorLookupClass PaletteLookupClass;

}  // namespace henkan
