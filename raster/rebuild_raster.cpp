/*
 * Builds a raster to a requested header and carries the old picture over into it. The header's
 * size decides between a device-dependent bitmap and a DIB section, and a section gets its colour
 * table and masks settled before it is created. A same-size picture of more than 8 bits is simply
 * copied; otherwise the part the old picture cannot reach is filled first. The old raster is only
 * read, and the caller owns the result.
 */
#include <algorithm>

#include <henkan/platform/system.h>
#include <henkan/platform/platform_messages.h>
#include <henkan/raster/Graphics.h>
#include "raster_internal.h"

namespace henkan {

namespace {

// The first source that applies wins: black and white for one bit without an old DIB section (even
// if a palette is given), then the new palette, then the old table. Entries the source does not
// supply stay zero.
TRGBQuadArray ColorTableFor(const TBitmapInfoHeader& Header, const TRaster* OldRaster, const HPALETTE& NewPalette) {
  TRGBQuadArray Table{};
  if (Header.biBitCount == 1 && (OldRaster == nullptr || !OldRaster->IsDIBSection())) {
    Table[1] = {255, 255, 255, 0};
  } else if (NewPalette) {
    const size_t N = std::min<size_t>(NewPalette->Entries.size(), 256);
    for (size_t I = 0; I < N; ++I) {
      const TPaletteEntry& E = NewPalette->Entries[I];
      Table[I] = {E.peBlue, E.peGreen, E.peRed, 0};
    }
  } else if (OldRaster != nullptr) {
    const auto Old = OldRaster->ColorTable();
    std::copy(Old.begin(), Old.end(), Table.begin());
  }
  return Table;
}

}  // namespace

std::unique_ptr<TRaster> RebuildRaster(const TRaster* OldRaster, const HPALETTE& NewPalette, TCanvas* Canvas,
                                       const TBitmapInfoHeader& Header, const uint32_t* Masks) {
  // An empty size gives no raster, and the old one is then left selected where it was.
  if (Header.biWidth == 0 || Header.biHeight == 0) return nullptr;
  DeselectRaster(OldRaster);

  std::unique_ptr<TRaster> Raster;
  if (Header.biSize < 40) {
    // A device-dependent request.
    const int32_t Height = Header.biHeight < 0 ? -Header.biHeight : Header.biHeight;
    // A bit count other than 1 is not honoured here: the bitmap takes the compatible format. The
    // height's sign is dropped, so -5 asks for 5 rows.
    Raster = Header.biPlanes == 1 && Header.biBitCount == 1 ? CreateMonochromeBitmap(Header.biWidth, Height)
                                                            : CreateCompatibleBitmap(Header.biWidth, Height);
    if (!Raster) throw EOutOfResources(msg::kOutOfResources);
  } else {
    TBitmapInfoHeader H = Header;
    H.biSize = 40;
    H.biPlanes = 1;
    // Settled before the colour table and the masks are chosen, as both depend on the bit count.
    if (H.biBitCount == 0) H.biBitCount = static_cast<uint16_t>(ScreenBitsPerPixel());
    const TRGBQuadArray Table = ColorTableFor(H, OldRaster, NewPalette);
    const uint32_t* UseMasks = nullptr;
    if (H.biCompression == BI_BITFIELDS) {
      // Three zero masks count as none given, and the default for the depth is used.
      const bool Given = Masks != nullptr && (Masks[0] | Masks[1] | Masks[2]) != 0;
      UseMasks = Given ? Masks : (H.biBitCount == 16 ? kMasks565 : kMasks888);
    }
    Raster = CreateDIBSection(H, UseMasks, Table);
    if (!Raster) throw EOutOfResources(msg::kOutOfResources);
    // Same size, more than 8 bits: every pixel converted (the copy covers
    // the whole raster), no fill first.
    if (OldRaster != nullptr && H.biWidth == OldRaster->Width() && H.biHeight == OldRaster->Height() &&
        H.biBitCount > 8) {
      CopyRaster(*OldRaster, *Raster);
      return Raster;
    }
  }
  // Fill, then copy the old picture onto the top-left corner.
  const bool Covered = OldRaster != nullptr && OldRaster->Width() >= Raster->Width() &&
                       OldRaster->Height() >= Raster->Height();
  // An old picture 10 wide in a raster 12 wide leaves two columns that only this fill sets. It
  // must precede the copy, which it would otherwise wipe out.
  if (!Covered) FillRaster(*Raster, Canvas != nullptr ? ColorToRGB(Canvas->Brush().Color) : clWhite);
  if (OldRaster != nullptr) CopyRaster(*OldRaster, *Raster);
  return Raster;
}

}  // namespace henkan
