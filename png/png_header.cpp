// The pixel memory of the header chunk: its forms, palettes, rows, pixel
// access and resizing; and the palette chunk that writes the image palette.
#include <algorithm>
#include <cstring>

#include <henkan/platform/packed_indices.h>
#include <henkan/platform/system.h>
#include "png_canvas.h"
#include "png_chunk_stream.h"
#include <henkan/png/png_image.h>
#include "png_memory.h"
#include "png_messages.h"

namespace henkan {

namespace {

// Null for a header with no image. The cast relies on the image's canvas being a TPngCanvas.
TPngCanvas* CanvasOf(TPngImage* Owner) {
  return Owner != nullptr ? static_cast<TPngCanvas*>(Owner->Canvas()) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Forms and building

unsigned TChunkIHDR::StoredBitsPerPixel(unsigned ColorType, unsigned BitDepth) {
  // A result of 0 marks a colour type and depth that do not go together, which BuildImageMemory
  // refuses. Gray of 16 bits is settled before the fallthrough, so a 16-bit palette depth ends at
  // 0. Depth 16 is held as 8 bits a sample here, with a second plane beside it.
  switch (ColorType) {
    case COLOR_GRAYSCALE:
      if (BitDepth == 16) return 8;
      [[fallthrough]];
    case COLOR_PALETTE:
      // Windows sections have no 2-bit form: such pixels are held in 4 bits.
      if (BitDepth == 2) return 4;
      return BitDepth == 1 || BitDepth == 4 || BitDepth == 8 ? BitDepth : 0;
    case COLOR_GRAYSCALEALPHA:
      return BitDepth == 8 || BitDepth == 16 ? 8 : 0;
    case COLOR_RGB:
    case COLOR_RGBALPHA:
      return BitDepth == 8 || BitDepth == 16 ? 24 : 0;
    default:
      return 0;
  }
}

TChunkIHDR::~TChunkIHDR() { ReleaseImageMemory(); }

void TChunkIHDR::AttachCanvas() {
  if (TPngCanvas* Canvas = CanvasOf(fOwner)) Canvas->Attach(ImageHandle.get());
}

// Lets go of the canvas only if it has this header's raster selected; another raster stays
// attached.
void TChunkIHDR::DetachCanvas() {
  TPngCanvas* Canvas = CanvasOf(fOwner);
  if (Canvas != nullptr && ImageHandle && Canvas->Selected() == ImageHandle.get()) Canvas->Attach(nullptr);
}

// The order matters: the canvas lets go of the raster first, then the raster goes, and after it
// the pixels it lies over.
void TChunkIHDR::ReleaseImageMemory() {
  DetachCanvas();
  ImageHandle.reset();
  ImageData.reset();
  ImageAlpha.reset();
  ImagePalette.reset();
  ExtraImageData.reset();
}

void TChunkIHDR::PrepareImageMemory() { BuildImageMemory(true); }

// For a caller that writes all the pixels itself: the planes start with undefined content, and
// only the row padding is cleared.
void TChunkIHDR::PrepareImageMemoryToFill() { BuildImageMemory(false); }

namespace {

// The bytes after the last pixel of each row of a plane in the section's
// layout, which no pixel write reaches.
void ZeroRowPadding(uint8_t* Plane, size_t Stride, uint32_t Rows, uint64_t RowBits) {
  // A 24-bit row of 5 pixels has 120 bits, so 15 bytes are used and the last byte of its 16-byte
  // stride is cleared. Spare bits inside the last used byte are not touched.
  const size_t Used = static_cast<size_t>((RowBits + 7) / 8);
  if (Used == Stride) return;
  for (uint32_t Y = 0; Y < Rows; ++Y) std::memset(Plane + Stride * Y + Used, 0, Stride - Used);
}

}  // namespace

void TChunkIHDR::BuildImageMemory(bool Zeroed) {
  BitmapInfo = TMAXBITMAPINFO{};
  // The old memory goes before the new values are checked, so a refused header is left without
  // pixels.
  ReleaseImageMemory();

  const unsigned Bits = StoredBitsPerPixel(IHDRData.ColorType, IHDRData.BitDepth);
  // The upper limits come from biWidth and biHeight, which are signed 32-bit fields.
  if (Bits == 0 || IHDRData.Width < 1 || IHDRData.Height < 1 || IHDRData.Width > INT32_MAX ||
      IHDRData.Height > INT32_MAX)
    TPngImage::RaiseError<EPNGInvalidSpec>(msg::kPngInvalidSpec);
  TBitmapInfoHeader& H = BitmapInfo.bmiHeader;
  H.biSize = 40;
  H.biWidth = static_cast<int32_t>(IHDRData.Width);
  // A positive height means a bottom-up bitmap: the top row of the picture lies last in memory, as
  // ImageRow and ExtraRow count on.
  H.biHeight = static_cast<int32_t>(IHDRData.Height);
  H.biPlanes = 1;
  H.biBitCount = static_cast<uint16_t>(Bits);
  H.biCompression = BI_RGB;
  // True for gray and gray with alpha as well; their pixels are indexes into a gray ramp.
  HasPalette = Bits <= 8;

  const uint64_t Stride = DIBStride(IHDRData.Width, Bits);
  if (Stride == 0 || Stride > kMaxPngBlock) RaiseOutOfMemory();
  BytesPerRow = static_cast<int32_t>(Stride);
  const size_t DataBytes = CheckedProduct(Stride, IHDRData.Height);
  const uint64_t RowBits = uint64_t{IHDRData.Width} * Bits;

  // Picks the allocation for all planes, so that PrepareImageMemoryToFill saves the clearing.
  auto Plane = [Zeroed](size_t Bytes) { return Zeroed ? AllocateZeroed(Bytes) : AllocateUninitialized(Bytes); };
  if (IHDRData.ColorType == COLOR_GRAYSCALEALPHA || IHDRData.ColorType == COLOR_RGBALPHA)
    ImageAlpha = Plane(CheckedProduct(IHDRData.Width, IHDRData.Height));
  // The second plane has the same stride and row order as ImageData, so its padding needs the same
  // clearing. The alpha plane has no padding.
  if (IHDRData.BitDepth == 16) {
    ExtraImageData = Plane(DataBytes);
    if (!Zeroed) ZeroRowPadding(ExtraImageData.get(), Stride, IHDRData.Height, RowBits);
  }

  if (HasPalette) {
    ImagePalette = IHDRData.ColorType == COLOR_PALETTE ? CreateHalftonePalette() : CreateGrayPalette(IHDRData.BitDepth);
    // The palette grows to what the stored bits can index: 2-bit gray starts with 4 levels but is
    // held in 4 bits, so it gets 16 entries.
    ResizePalette(ImagePalette, 1u << Bits);
    H.biClrUsed = 1u << Bits;
    // Must come before CreateDIBSectionOver, which takes its colours from bmiColors. There is no
    // raster yet, so the sync inside does nothing.
    CopyPaletteToBitmapInfo(ImagePalette);
  }

  ImageData = Plane(DataBytes);
  if (!Zeroed) ZeroRowPadding(ImageData.get(), Stride, IHDRData.Height, RowBits);
  ImageHandle = CreateDIBSectionOver(H, BitmapInfo.bmiColors, ImageData.get());
  if (!ImageHandle) RaiseOutOfMemory();
  AttachCanvas();
}

// Spreads the levels evenly over 0 to 255 and passes them through the owner's gamma table, if
// there is an owner. Depth 2 gives 0, 85, 170 and 255 before gamma; depths of 8 and more give 256
// levels.
HPALETTE TChunkIHDR::CreateGrayPalette(unsigned BitDepth) {
  const unsigned Count = BitDepth >= 8 ? 256 : 1u << BitDepth;
  std::vector<TPaletteEntry> Entries(Count);
  for (unsigned I = 0; I < Count; ++I) {
    const int32_t Level = Count > 1 ? MulDiv(static_cast<int32_t>(I), 255, static_cast<int32_t>(Count - 1)) : 0;
    const uint8_t Gray = fOwner != nullptr ? fOwner->GammaTable[static_cast<uint8_t>(Level)] : static_cast<uint8_t>(Level);
    Entries[I] = {Gray, Gray, Gray, 0};
  }
  return CreatePalette(Entries);
}

// Sets biClrUsed to the number of entries the palette returned. Colours past that number keep
// their old values in bmiColors.
void TChunkIHDR::CopyPaletteToBitmapInfo(const HPALETTE& Palette) {
  std::array<TPaletteEntry, 256> Entries{};
  const unsigned Count = GetPaletteEntries(Palette, 0, Entries);
  BitmapInfo.bmiHeader.biClrUsed = Count;
  for (unsigned I = 0; I < Count; ++I)
    BitmapInfo.bmiColors[I] = {Entries[I].peBlue, Entries[I].peGreen, Entries[I].peRed, 0};
  SyncSectionColors();
}

// The raster has a colour table of its own, so a change to bmiColors shows there only after this
// copy. The shorter of the two tables sets the length.
void TChunkIHDR::SyncSectionColors() {
  if (!ImageHandle) return;
  std::span<TRGBQuad> Table = ImageHandle->ColorTable();
  std::copy_n(BitmapInfo.bmiColors.begin(), std::min<size_t>(Table.size(), 256), Table.begin());
}

void TChunkIHDR::Assign(const TChunk& Source) {
  if (Source.ClassType() != &ClassInfo) TPngImage::RaiseError<EPngError>(msg::kPngIncompatibleChunk);
  const auto& S = static_cast<const TChunkIHDR&>(Source);
  IHDRData = S.IHDRData;
  // Builds zeroed planes from the copied header, so a source without pixel memory gives a blank
  // image instead of undefined bytes.
  PrepareImageMemory();
  if (S.ImageData && S.BytesPerRow == BytesPerRow) std::memcpy(ImageData.get(), S.ImageData.get(), ImageDataSize());
  if (ImageAlpha && S.ImageAlpha) std::memcpy(ImageAlpha.get(), S.ImageAlpha.get(), AlphaSize());
  BitmapInfo.bmiColors = S.BitmapInfo.bmiColors;
  SyncSectionColors();
  // Palette and colour table are replaced together here, which overrides the bmiColors copied
  // above.
  if (HasPalette && S.ImagePalette) {
    ImagePalette = CopyPalette(S.ImagePalette);
    CopyPaletteToBitmapInfo(ImagePalette);
  }
}

void TChunkIHDR::SaveToStream(TStream& Stream) {
  // The memory already holds 2-bit samples in 4 bits; the file says so.
  if (IHDRData.BitDepth == 2) IHDRData.BitDepth = 4;
  // Thirteen bytes: two 4-byte sizes and five single bytes. The buffer must have this size before
  // the fields are stored.
  ResizeData(13);
  PutBigEndian32(fData.get(), IHDRData.Width);
  PutBigEndian32(fData.get() + 4, IHDRData.Height);
  fData[8] = IHDRData.BitDepth;
  fData[9] = IHDRData.ColorType;
  fData[10] = IHDRData.CompressionMethod;
  fData[11] = IHDRData.FilterMethod;
  // The image's interlace setting wins over the one in the header data; a header without an image
  // writes its own.
  fData[12] = fOwner != nullptr ? static_cast<uint8_t>(fOwner->InterlaceMethod()) : IHDRData.InterlaceMethod;
  SaveData(Stream);
}

// ---------------------------------------------------------------------------
// The palette chunk

void TChunkPLTE::Assign(const TChunk& Source) {
  if (Source.ClassType() != &ClassInfo) TPngImage::RaiseError<EPngError>(msg::kPngIncompatibleChunk);
  // Just the count is copied, as the colours live in the header chunk's palette.
  fCount = static_cast<const TChunkPLTE&>(Source).fCount;
}

// Reads the header's colour table, not ImagePalette. An index at or past fCount raises, even where
// the table has room for it.
TRGBQuad TChunkPLTE::EntryColor(int32_t Index) const {
  const TChunkIHDR* H = Header();
  if (H == nullptr || Index < 0 || Index >= fCount || Index > 255)
    TPngImage::RaiseError<EPngError>(msg::kPngNoPaletteEntry);
  return H->BitmapInfo.bmiColors[static_cast<size_t>(Index)];
}

void TChunkPLTE::SaveToStream(TStream& Stream) {
  TChunkIHDR* H = Header();
  // Without a header there is no palette to read, so the chunk's present data is written
  // unchanged.
  if (H == nullptr) return SaveData(Stream);
  // A count of 0 takes the header's number of colours, and the chunk keeps it after the save.
  if (fCount == 0) fCount = static_cast<int32_t>(H->BitmapInfo.bmiHeader.biClrUsed);
  // PNG palettes have at most 256 entries.
  const uint32_t Count = static_cast<uint32_t>(std::clamp(fCount, 0, 256));
  std::array<TPaletteEntry, 256> Entries{};
  // Entries the palette does not have stay zero, so a count above its size writes InverseGamma[0]
  // for their colours.
  GetPaletteEntries(H->ImagePalette, 0, Entries);
  const auto& IG = fOwner->InverseGamma;
  ResizeData(Count * 3);
  for (uint32_t I = 0; I < Count; ++I) {
    fData[3 * I] = IG[Entries[I].peRed];
    fData[3 * I + 1] = IG[Entries[I].peGreen];
    fData[3 * I + 2] = IG[Entries[I].peBlue];
  }
  SaveData(Stream);
}

// ---------------------------------------------------------------------------
// Rows, pixels and resizing, as the image offers them

uint8_t* TPngImage::ImageRow(int32_t Y) const {
  // Null without pixel memory or outside the image. Rows are counted from the top but stored from
  // the bottom: at height 10, row 0 starts at 9 × BytesPerRow.
  const TChunkIHDR* H = Header();
  if (!H->ImageData || Y < 0 || static_cast<uint32_t>(Y) >= H->Height()) return nullptr;
  return H->ImageData.get() + static_cast<size_t>(H->BytesPerRow) * (H->Height() - 1 - static_cast<uint32_t>(Y));
}

uint8_t* TPngImage::AlphaRow(int32_t Y) const {
  if (uint8_t* Channel = AlphaChannelRow(Y)) return Channel;
  // Alpha from a tRNS chunk, over pixel memory the image holds.
  const uint8_t ColorType = Header()->ColorType();
  // A colour type with an alpha channel gets here when the plane is missing or Y is outside, and
  // must not fall back to tRNS. The ImageRow test refuses a Y outside the image for the other
  // types.
  if (ColorType == COLOR_GRAYSCALEALPHA || ColorType == COLOR_RGBALPHA || !HasAlpha() || ImageRow(Y) == nullptr)
    return nullptr;
  // One buffer serves all rows, so the next such call overwrites this result, and writing to it
  // does not change the image.
  fTransparencyAlpha.resize(Header()->Width());
  TransparencyAlphaRow(Y, fTransparencyAlpha.data());
  return fTransparencyAlpha.data();
}

// The alpha plane runs top-down with one byte a pixel and no padding, unlike the colour planes: at
// width 10, row 3 starts at byte 30.
uint8_t* TPngImage::AlphaChannelRow(int32_t Y) const {
  const TChunkIHDR* H = Header();
  const bool HasAlpha = H->ColorType() == COLOR_GRAYSCALEALPHA || H->ColorType() == COLOR_RGBALPHA;
  if (!HasAlpha || !H->ImageAlpha || Y < 0 || static_cast<uint32_t>(Y) >= H->Height()) return nullptr;
  return H->ImageAlpha.get() + size_t{H->Width()} * static_cast<uint32_t>(Y);
}

uint8_t* TPngImage::ExtraRow(int32_t Y) const {
  const TChunkIHDR* H = Header();
  if (!H->ExtraImageData || Y < 0 || static_cast<uint32_t>(Y) >= H->Height()) return nullptr;
  return H->ExtraImageData.get() + static_cast<size_t>(H->BytesPerRow) * (H->Height() - 1 - static_cast<uint32_t>(Y));
}

void TPngImage::ReplacePalette(HPALETTE Palette, bool UpdateColors) {
  TChunkIHDR* H = Header();
  if (!H->HasPalette) return;
  // Done before the move below, which empties Palette. Without UpdateColors the colour table stays
  // as it was while ImagePalette changes.
  if (UpdateColors) H->CopyPaletteToBitmapInfo(Palette);
  H->ImagePalette = std::move(Palette);
}

TColor TPngImage::GetPixelColor(int32_t X, int32_t Y) const {
  if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return 0;
  const TChunkIHDR* H = Header();
  const uint8_t* Row = ImageRow(Y);
  // A header without memory (its pixels went straight to a bitmap) has
  // no pixels to show.
  if (Row == nullptr) return 0;
  const auto& GT = GammaTable;
  switch (H->ColorType()) {
    case COLOR_GRAYSCALE:
    case COLOR_PALETTE: {
      const unsigned D = TChunkIHDR::StoredBitsPerPixel(H->ColorType(), H->BitDepth());
      const unsigned V = PackedIndexAt(Row, static_cast<size_t>(X), D);
      if (H->ColorType() == COLOR_PALETTE) {
        const TChunkPLTE* Plte = Chunks().Find<TChunkPLTE>();
        if (Plte == nullptr) RaiseError<EPngError>(msg::kPngNoPaletteEntry);
        const TRGBQuad E = Plte->EntryColor(static_cast<int32_t>(V));
        // A TColor has red in its lowest byte, while bitmap memory runs blue, green, red.
        return GT[E.rgbRed] | (GT[E.rgbGreen] << 8) | (GT[E.rgbBlue] << 16);
      }
      // Spreads a D-bit gray over 8 bits (× 255, × 17, × 1).
      const uint8_t Spread = static_cast<uint8_t>((1u << D) + 1);
      // For 8 bits Spread is 257 cut to a byte, which is 1; for 4 bits it is 17, so 10 becomes
      // 170. One bit would give 3, hence its own case.
      const uint8_t G = D == 1 ? GT[(V * 255) & 255] : GT[(V * Spread) & 255];
      // 65793 is 0x010101, which puts the gray into all three colour bytes.
      return G * 65793;
    }
    case COLOR_GRAYSCALEALPHA:
      return Row[X] * 65793;
    default: {
      const uint8_t* P = Row + 3 * static_cast<size_t>(X);
      return P[2] | (P[1] << 8) | (P[0] << 16);
    }
  }
}

// Pixels outside the image, or of a header without memory, are ignored. Only the colour plane
// changes; alpha and the 16-bit plane keep their values.
void TPngImage::SetPixelColor(int32_t X, int32_t Y, TColor Value) {
  if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return;
  TChunkIHDR* H = Header();
  uint8_t* Row = ImageRow(Y);
  if (Row == nullptr) return;
  switch (H->ColorType()) {
    case COLOR_GRAYSCALE:
    case COLOR_PALETTE: {
      // Indexed pixels cannot hold a free colour, so the nearest palette entry stands in and the
      // palette stays as it is.
      const unsigned Index = GetNearestPaletteIndex(H->ImagePalette, ColorToRGB(Value));
      const unsigned D = TChunkIHDR::StoredBitsPerPixel(H->ColorType(), H->BitDepth());
      SetPackedIndex(Row, static_cast<size_t>(X), D, Index);
      break;
    }
    case COLOR_GRAYSCALEALPHA:
      // Takes red as the gray level; green and blue are dropped.
      Row[X] = GetRValue(Value);
      break;
    default: {
      uint8_t* P = Row + 3 * static_cast<size_t>(X);
      P[2] = GetRValue(Value);
      P[1] = GetGValue(Value);
      P[0] = GetBValue(Value);
    }
  }
}

// Changes the canvas size without scaling: the top left part stays, and new area is zero with
// opaque alpha.
void TPngImage::Resize(int32_t CX, int32_t CY) {
  if (CX < 1 || CY < 1) RaiseError<EPNGInvalidNewSize>(msg::kPngInvalidNewSize);
  TChunkIHDR* H = Header();
  const uint32_t OldWidth = H->Width(), OldHeight = H->Height();
  const unsigned Bits = H->BitmapInfo.bmiHeader.biBitCount;
  const uint64_t Stride = DIBStride(CX, Bits);
  if (Stride == 0 || Stride > kMaxPngBlock) RaiseOutOfMemory();
  const size_t S = static_cast<size_t>(Stride);
  // No rows are copied from a header without pixel memory; it gets blank planes of the new size.
  const uint32_t Rows = H->ImageData ? std::min<uint32_t>(static_cast<uint32_t>(CY), OldHeight) : 0;
  // Only the pixels both widths hold are copied: whatever lay in the old
  // row's padding must not reappear as new pixels.
  const uint64_t KeptBits = uint64_t{std::min<uint32_t>(static_cast<uint32_t>(CX), OldWidth)} * Bits;
  const size_t RowCopy = static_cast<size_t>((KeptBits + 7) / 8);
  // Keeps the high bits of the last byte, where the leftmost pixels lie. Cutting a 1-bit row from
  // 20 to 10 pixels keeps 10 bits: 2 bytes, with mask 0xC0 on the second.
  const uint8_t LastByteMask = KeptBits % 8 == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - KeptBits % 8));
  auto CopyRow = [&](uint8_t* To, const uint8_t* From) {
    std::memcpy(To, From, RowCopy);
    // RowCopy is at least 1 here, as rows are copied only from built memory, whose width is at
    // least 1.
    To[RowCopy - 1] &= LastByteMask;
  };

  // Everything new is built before anything old is dropped, so a failure
  // leaves the image as it was.
  std::unique_ptr<uint8_t[]> NewPixels = AllocateZeroed(CheckedProduct(S, static_cast<uint32_t>(CY)));
  // Bottom-up storage moves the rows when the height changes: going from 4 to 6 rows, the top row
  // moves from slot 3 to slot 5.
  for (uint32_t Y = 0; Y < Rows; ++Y)
    CopyRow(NewPixels.get() + S * (static_cast<uint32_t>(CY) - 1 - Y), ImageRow(static_cast<int32_t>(Y)));

  std::unique_ptr<uint8_t[]> Alpha;
  if (H->ColorType() == COLOR_GRAYSCALEALPHA || H->ColorType() == COLOR_RGBALPHA) {
    Alpha = AllocateFilled(CheckedProduct(static_cast<uint32_t>(CX), static_cast<uint32_t>(CY)), 255);
    const size_t Copy = std::min<size_t>(static_cast<uint32_t>(CX), OldWidth);
    for (uint32_t Y = 0; Y < Rows && H->ImageAlpha; ++Y)
      std::memcpy(Alpha.get() + size_t{static_cast<uint32_t>(CX)} * Y, AlphaChannelRow(static_cast<int32_t>(Y)), Copy);
  }

  std::unique_ptr<uint8_t[]> Extra;
  if (H->BitDepth() == 16) {
    Extra = AllocateZeroed(CheckedProduct(S, static_cast<uint32_t>(CY)));
    for (uint32_t Y = 0; Y < Rows && H->ExtraImageData; ++Y)
      CopyRow(Extra.get() + S * (static_cast<uint32_t>(CY) - 1 - Y), ExtraRow(static_cast<int32_t>(Y)));
  }

  TBitmapInfoHeader Info = H->BitmapInfo.bmiHeader;
  Info.biWidth = CX;
  Info.biHeight = CY;
  std::unique_ptr<TRaster> Section = CreateDIBSectionOver(Info, H->BitmapInfo.bmiColors, NewPixels.get());
  if (!Section) RaiseOutOfMemory();

  TPngCanvas* CanvasObject = static_cast<TPngCanvas*>(fCanvas.get());
  // The canvas takes the new raster before the assignment to ImageHandle destroys the old one it
  // had selected.
  CanvasObject->Attach(Section.get());
  H->BitmapInfo.bmiHeader = Info;
  // The old raster goes before the old pixels it lies over, which the next line frees.
  H->ImageHandle = std::move(Section);
  H->ImageData = std::move(NewPixels);
  H->ImageAlpha = std::move(Alpha);
  H->ExtraImageData = std::move(Extra);
  H->BytesPerRow = static_cast<int32_t>(S);
  // The size changes last: ImageRow, AlphaChannelRow and ExtraRow needed the old width, height and
  // stride for the copies above.
  H->IHDRData.Width = static_cast<uint32_t>(CX);
  H->IHDRData.Height = static_cast<uint32_t>(CY);
}

}  // namespace henkan
