// Colour lookups: which entry of a target palette stands for a wanted RGB
// colour, and which colour that entry really shows. The ditherers ask once
// per pixel and feed the difference back into the picture, so the answer's
// colour must be exactly the palette entry's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/palette.h"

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
// nearest-entry scan answers. The search goes through per-cell candidate
// lists built on first use, which give the same index as the full scan.
class TSlowColorLookup final : public TColorLookup {
 public:
  explicit TSlowColorLookup(const HPALETTE& Palette);
  ~TSlowColorLookup() override;
  static std::unique_ptr<TColorLookup> Create(const HPALETTE& Palette);

  uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;

  // The entries copied from the palette at creation (none when empty).
  const TPaletteEntry* PaletteEntries() const { return FPaletteEntries.get(); }

 private:
  uint32_t BuildCell(uint32_t Cell);

  std::unique_ptr<TPaletteEntry[]> FPaletteEntries;
  HPALETTE FPalette;

  // The colour space is cut into 32 x 32 x 32 cells of 8 levels per
  // channel. A cell's candidates are the entries that can be nearest to
  // some colour of the cell; each is stored as red, green, blue, index.
  // FCells holds, per cell, (first candidate << 9) | count, 0 = not built.
  std::vector<uint32_t> FCells;
  std::vector<uint32_t> FCandidates;
};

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
// different nearest-colour lookup in its place.
extern TColorLookupClass PaletteLookupClass;

}  // namespace henkan
