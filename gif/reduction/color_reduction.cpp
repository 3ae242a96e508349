/*
 * Turns a bitmap into one that draws with a limited palette. ReduceColorDepth obtains the palette,
 * either a fixed one, a copy of the caller's or one computed from the picture, then builds a
 * colour lookup on it and a ditherer on the lookup. The ditherer takes 24-bit rows from a reader
 * and writes 8-bit palette indices through a writer, which finally hands the picture to the result
 * bitmap. The palette, lookup and ditherer factories can also be called on their own.
 */
#include <henkan/gif/color_reduction.h>

#include <algorithm>
#include <vector>

#include <henkan/gif/gif_exception.h>
#include "octree_quantizer.h"
#include "reduction_engine.h"
#include "reduction_messages.h"

namespace henkan {

namespace {

// PC_NOCOLLAPSE asks Windows to give a colour its own system palette entry while free ones remain,
// instead of matching it to an existing one.
HPALETTE GrayPalette(std::initializer_list<uint8_t> Levels) {
  std::vector<TPaletteEntry> Entries;
  Entries.reserve(Levels.size());
  for (uint8_t L : Levels) Entries.push_back({L, L, L, PC_NOCOLLAPSE});
  return CreatePalette(Entries);
}

bool UsesQuantizer(TColorReduction Mode) {
  return Mode == TColorReduction::rmQuantize || Mode == TColorReduction::rmQuantizeWindows;
}

// Rows must run from top to bottom without gaps, since error diffusion passes part of a row's
// error on to the rows below it.
void DitherPicture(TDIBReader& Reader, TDIBWriter& Writer, TDitherEngine& Ditherer, int32_t Height) {
  Ditherer.Reset();
  for (int32_t Row = 0; Row < Height; ++Row) {
    Ditherer.DitherRow(Reader.ScanLine(Row), Writer.ScanLine(Row));
    Ditherer.NextLine();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Fixed palettes

HPALETTE CreateSystemHalftonePalette() { return CreateHalftonePalette(); }

HPALETTE CreateSystemGrayPalette() { return GrayPalette({0, 128, 192, 255}); }

HPALETTE CreateBlackWhitePalette() { return GrayPalette({0, 255}); }

// The index equals the grey level, 0 to 255.
HPALETTE CreateGrayRampPalette() {
  std::vector<TPaletteEntry> Entries(256);
  for (unsigned I = 0; I < 256; ++I) {
    const uint8_t L = static_cast<uint8_t>(I);
    Entries[I] = {L, L, L, PC_NOCOLLAPSE};
  }
  return CreatePalette(Entries);
}

// Blue varies fastest, red slowest.
HPALETTE CreateNetscapePalette() {
  // Six levels per channel, 51 apart, reach from 0 to 255 and make 6 x 6 x 6 = 216 colours. The
  // index is 36 R + 6 G + B: levels 5, 2, 1 give entry 193, the colour (255, 102, 51).
  std::vector<TPaletteEntry> Entries;
  Entries.reserve(216);
  for (unsigned R = 0; R < 6; ++R)
    for (unsigned G = 0; G < 6; ++G)
      for (unsigned B = 0; B < 6; ++B)
        Entries.push_back({static_cast<uint8_t>(51 * R), static_cast<uint8_t>(51 * G), static_cast<uint8_t>(51 * B), 0});
  return CreatePalette(Entries);
}

// Palette is read for rmPalette alone. Modes without a fixed palette, among them rmNone and both
// quantizer modes, get null.
HPALETTE CreateReductionPalette(TColorReduction ColorReduction, const HPALETTE& Palette) {
  switch (ColorReduction) {
    case TColorReduction::rmWindows20: return GetStockDefaultPalette();
    case TColorReduction::rmWindows256: return CreateSystemHalftonePalette();
    case TColorReduction::rmWindowsGray: return CreateSystemGrayPalette();
    case TColorReduction::rmMonochrome: return CreateBlackWhitePalette();
    case TColorReduction::rmGrayScale: return CreateGrayRampPalette();
    case TColorReduction::rmNetscape: return CreateNetscapePalette();
    case TColorReduction::rmPalette: {
      HPALETTE Copy = CopyPalette(Palette);
      // Raised here, so that rmPalette without a usable palette is reported instead of passing for
      // a mode that has none.
      if (!Copy) throw GIFException(reduction_msg::kNoPalette);
      return Copy;
    }
    default: return nullptr;
  }
}

// Count is clamped to the room there is, so a negative one adds no table colours and an excessive
// one does not read past the table. With Windows set, the system colours come first and the
// table's colours follow them.
HPALETTE PaletteFromColorTable(const TRGBQuadArray& Table, int32_t Count, bool Windows) {
  const int32_t Room = Windows ? WindowsColorCap : static_cast<int32_t>(Table.size());
  const size_t Colors = static_cast<size_t>(std::clamp(Count, 0, Room));
  std::vector<TPaletteEntry> Entries;
  Entries.reserve(Colors + (Windows ? SystemColorCount : 0));
  if (Windows) {
    const auto System = DefaultPalette20();
    Entries.assign(System.begin(), System.begin() + std::min<size_t>(System.size(), SystemColorCount));
  }
  for (size_t I = 0; I < Colors; ++I)
    Entries.push_back({Table[I].rgbRed, Table[I].rgbGreen, Table[I].rgbBlue, Table[I].rgbReserved});
  return CreatePalette(Entries);
}

// Built from the quantizer's ColorCount entries only, so that the lookup
// can never answer with a table entry the quantizer did not fill.
HPALETTE CreateQuantizedPalette(const TDIBReader& DIB, int32_t Colors, int32_t ColorBits, bool Windows) {
  // Capped before quantizing, so that the quantizer picks the best colours for the room left
  // beside the system ones; otherwise PaletteFromColorTable would cut off colours already chosen.
  if (Windows && Colors > WindowsColorCap) Colors = WindowsColorCap;
  TRGBQuadArray Table{};
  TDIBQuantizer Quantizer(Colors, ColorBits);
  Quantizer.ProcessImage(DIB);
  Quantizer.GetColorTable(Table);
  return PaletteFromColorTable(Table, Quantizer.ColorCount(), Windows);
}

// ---------------------------------------------------------------------------
// Lookups and ditherers

std::unique_ptr<TColorLookup> CreateColorLookup(const HPALETTE& Palette, TColorReduction ColorReduction) {
  switch (ColorReduction) {
    case TColorReduction::rmMonochrome: return TMonochromeLookup::Create(Palette);
    case TColorReduction::rmGrayScale: return TGrayScaleLookup::Create(Palette);
    case TColorReduction::rmNetscape: return TNetscapeColorLookup::Create(Palette);
    // PaletteLookupClass is a replaceable factory, and while it is null the slow lookup serves.
    default: return PaletteLookupClass != nullptr ? PaletteLookupClass(Palette) : TSlowColorLookup::Create(Palette);
  }
}

// The ditherer gets a plain pointer to the lookup and does not own it, so the lookup must outlive
// it. A mode outside the enumeration's listed values gives null.
std::unique_ptr<TDitherEngine> CreateDitherer(TDitherMode DitherMode, int32_t Width, TColorLookup* Lookup) {
  switch (DitherMode) {
    case TDitherMode::dmNearest: return std::make_unique<TDitherEngine>(Width, Lookup);
    case TDitherMode::dmFloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(Width, Lookup);
    case TDitherMode::dmStucki: return std::make_unique<TStuckiDitherer>(Width, Lookup);
    case TDitherMode::dmSierra: return std::make_unique<TSierraDitherer>(Width, Lookup);
    case TDitherMode::dmJaJuNI: return std::make_unique<TJaJuNiDitherer>(Width, Lookup);
    case TDitherMode::dmSteveArche: return std::make_unique<TSteveArcheDitherer>(Width, Lookup);
    case TDitherMode::dmBurkes: return std::make_unique<TBurkesDitherer>(Width, Lookup);
  }
  return nullptr;
}

// ---------------------------------------------------------------------------

std::unique_ptr<TBitmap> ReduceColorDepth(const TBitmap& Bitmap, TColorReduction ColorReduction, TDitherMode DitherMode,
                                          int32_t ReductionBits, const HPALETTE& Palette) {
  auto Result = std::make_unique<TBitmap>();
  if (ColorReduction == TColorReduction::rmNone) {
    Result->Assign(&Bitmap);
    Result->SetPixelFormat(TPixelFormat::pf24bit);
    return Result;
  }

  const int32_t Width = Bitmap.Width(), Height = Bitmap.Height();
  // Multiplied in 64 bits, as 50,000 x 50,000 = 2,500,000,000 would already overflow 32.
  if (static_cast<int64_t>(Width) * Height > LargeBitmapThreshold) Result->SetPixelFormat(TPixelFormat::pf1bit);

  // In the quantizer modes the reader serves twice: first for choosing the colours, then for
  // dithering.
  TDIBReader Reader(&Bitmap, TPixelFormat::pf24bit);
  const HPALETTE TargetPalette =
      UsesQuantizer(ColorReduction)
          ? CreateQuantizedPalette(Reader, int32_t{1} << std::clamp(ReductionBits, 1, 8), OctreeColorBits,
                                   ColorReduction == TColorReduction::rmQuantizeWindows)
          : CreateReductionPalette(ColorReduction, Palette);

  const std::unique_ptr<TColorLookup> Lookup = CreateColorLookup(TargetPalette, ColorReduction);
  // Without colours there is nothing to match pixels to, and the bitmap is returned with no
  // picture written to it.
  if (Lookup->Colors() == 0) return Result;
  // Declared after Lookup and therefore destroyed before it, which keeps the ditherer's pointer
  // valid.
  const std::unique_ptr<TDitherEngine> Ditherer = CreateDitherer(DitherMode, Width, Lookup.get());
  if (!Ditherer) return Result;

  TDIBWriter Writer(Result.get(), TPixelFormat::pf8bit, Width, Height, TargetPalette);
  DitherPicture(Reader, Writer, *Ditherer, Height);
  // Called explicitly so that a failure reaches the caller; the writer's destructor would swallow
  // it.
  Writer.UpdateBitmap();
  return Result;
}

}  // namespace henkan
