/*
 * Reads bitmaps row by row in a chosen pixel format and builds new ones from written rows. The
 * reader works on its own copy of the bitmap and either converts that copy once or converts each
 * row into a shared row buffer when it is asked for. The writer allocates its picture on the first
 * row access, fills it through row pointers and then moves it into the target bitmap, after which
 * it is empty again.
 */
#include "dib_access.h"

#include <algorithm>
#include <climits>

#include <henkan/gif/gif_exception.h>
#include "reduction_messages.h"
#include <henkan/platform/pixel_rows.h>
#include <henkan/platform/platform_messages.h>

namespace henkan {

namespace {

constexpr uint32_t kInfoHeaderSize = 40;
constexpr int32_t kColorTableBytes = 256 * 4;

}  // namespace

// The base class receives the address of FCopy before FCopy is constructed, which works because it
// only stores the pointer.
TDIBReader::TDIBReader(const TBitmap* ABitmap, TPixelFormat APixelFormat) : TDIB(&FCopy, APixelFormat) {
  FCopy.Assign(ABitmap);
  if (ABitmap->IgnorePalette()) FCopy.SetIgnorePalette(true);
  if (APixelFormat == TPixelFormat::pf24bit && FCopy.PixelFormat() == TPixelFormat::pf32bit) {
    FDropsFourthBytes = true;
    // Three bytes a pixel without padding, unlike the masked case below, where GetDIBits needs a
    // full DIB stride: at width 5 that is 15 bytes here and 16 there.
    FRow.resize(static_cast<size_t>(FCopy.Width()) * 3);
    return;
  }
  if (APixelFormat == TPixelFormat::pf24bit && FCopy.PixelFormat() == TPixelFormat::pfCustom &&
      FCopy.ReadOnlyHandle() != nullptr && FCopy.ReadOnlyHandle()->BitCount() == 32) {
    // 32 bits with colour masks: each row through the masks as it is read,
    // where converting the copy would hold a second picture of 3 bytes a
    // pixel beside the first.
    FRowFormat = std::make_unique<TBitmapInfo>();
    TBitmapInfoHeader& H = FRowFormat->bmiHeader;
    H.biSize = kInfoHeaderSize;
    H.biWidth = FCopy.Width();
    H.biHeight = 1;
    H.biPlanes = 1;
    H.biBitCount = 24;
    H.biCompression = BI_RGB;
    FRow.resize(DIBStride(FCopy.Width(), 24));
    return;
  }
  FCopy.SetPixelFormat(APixelFormat);
}

const uint8_t* TDIBReader::ScanLine(int32_t Row) const {
  // Fetched before the cases part, so that a row outside the picture raises in each of them.
  const uint8_t* Stored = FCopy.ReadOnlyRowAddress(Row);
  if (FRowFormat) {
    // Scan lines count from the bottom.
    GetDIBits(*FCopy.ReadOnlyHandle(), FCopy.Height() - 1 - Row, 1, FRow.data(), *FRowFormat);
    return FRow.data();
  }
  if (!FDropsFourthBytes) return Stored;
  DropFourthBytes(Stored, FRow.data(), FCopy.Width());
  return FRow.data();
}

// ---------------------------------------------------------------------------

TDIBWriter::TDIBWriter(TBitmap* ABitmap, TPixelFormat APixelFormat, int32_t AWidth, int32_t AHeight,
                       const HPALETTE& APalette)
    : TDIB(ABitmap, APixelFormat), FPalette(APalette), FHeight(AHeight), FWidth(AWidth) {
  if (APixelFormat != TPixelFormat::pf8bit && APixelFormat != TPixelFormat::pf24bit)
    throw GIFException(reduction_msg::kUnsupportedPixelFormat);
  if (AWidth <= 0 || AHeight <= 0) throw GIFException(reduction_msg::kBadImageSize);
}

TDIBWriter::~TDIBWriter() {
  try {
    UpdateBitmap();
  } catch (...) {
    // Only reached when the owner skipped UpdateBitmap; the picture is lost
    // with the writer either way, and a destructor has no one to tell.
  }
}

void TDIBWriter::CreateBuffers() {
  const bool Indexed = FPixelFormat == TPixelFormat::pf8bit;
  const unsigned BitCount = Indexed ? 8 : 24;
  const uint64_t Stride = DIBStride(FWidth, BitCount);
  // Keeps the whole pixel block within INT32_MAX bytes, which the 32-bit size fields need. A
  // stride of 3000 allows 715,827 rows. The test for zero comes first because it guards the
  // division.
  if (Stride == 0 || static_cast<uint64_t>(FHeight) > INT32_MAX / Stride)
    throw EOutOfMemory(reduction_msg::kDIBAllocFailed);

  auto Info = std::make_unique<TBitmapInfo>();
  TBitmapInfoHeader& H = Info->bmiHeader;
  H.biSize = kInfoHeaderSize;
  H.biWidth = FWidth;
  H.biHeight = FHeight;  // positive: rows stored bottom-up
  H.biPlanes = 1;
  H.biBitCount = static_cast<uint16_t>(BitCount);
  H.biCompression = BI_RGB;
  H.biSizeImage = 0;
  if (Indexed) {
    TPaletteEntry Entries[256];
    const unsigned Count = FPalette ? GetPaletteEntries(FPalette, 0, Entries) : 0;
    for (unsigned I = 0; I < Count; ++I)
      Info->bmiColors[I] = {Entries[I].peBlue, Entries[I].peGreen, Entries[I].peRed, 0};
    // The colour table is declared with its full 256 entries even if the palette fills fewer; only
    // the filled ones are marked important.
    H.biClrUsed = 256;
    H.biClrImportant = Count;
  }

  std::unique_ptr<TRaster> Bits =
      CreateDIBSection(H, nullptr, Indexed ? std::span<const TRGBQuad>(Info->bmiColors) : std::span<const TRGBQuad>());
  if (!Bits) throw EOutOfMemory(reduction_msg::kDIBAllocFailed);
  // The members are set only once everything has been allocated, so after a failure the writer
  // still has no buffers and the next ScanLine tries again.
  FDIBInfoSize = static_cast<int32_t>(kInfoHeaderSize) + (Indexed ? kColorTableBytes : 0);
  FDIBBitsSize = static_cast<int32_t>(Stride * static_cast<uint64_t>(FHeight));
  FDIBInfo = std::move(Info);
  FDIBBits = std::move(Bits);
}

// The returned pointer goes into the writer's own pixel block, which UpdateBitmap gives away, so
// it must not be used as the writer's row after that call.
uint8_t* TDIBWriter::ScanLine(int32_t Row) {
  if (!FDIBBits) CreateBuffers();
  if (!FDIBBits) throw GIFException(reduction_msg::kNoDIB);
  if (Row < 0 || Row >= FHeight) throw EInvalidGraphicOperation(msg::kScanLineOutOfRange);
  return FDIBBits->Row(Row);
}

void TDIBWriter::UpdateBitmap() {
  if (!FDIBBits) return;
  // The picture leaves the writer before SetHandle is called. If that throws, the destructor finds
  // no buffers and does not try a second time.
  std::unique_ptr<TRaster> Picture = std::move(FDIBBits);
  FDIBInfo.reset();
  FDIBInfoSize = FDIBBitsSize = 0;
  FBitmap->SetHandle(std::move(Picture));
}

}  // namespace henkan
