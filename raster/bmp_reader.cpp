// Reading BMP files into a TBitmap: file header, info header (core, 40-byte
// and longer), colour masks, colour table, then the pixels, uncompressed
// straight into the raster or run-length decoded.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/format.h"
#include "platform/platform_messages.h"
#include "raster/Graphics.h"
#include "raster/bmp_rle.h"
#include "raster/raster_internal.h"
#include "raster/raster_messages.h"

namespace henkan {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
// Headers beyond the 124-byte fifth version carry nothing this reader
// uses; the bound keeps a few header bytes from asking for a huge block.
constexpr uint32_t kMaxHeaderSize = 4096;

uint16_t U16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
uint32_t U32(const uint8_t* P) { return P[0] | (P[1] << 8) | (P[2] << 16) | (static_cast<uint32_t>(P[3]) << 24); }

[[noreturn]] void Invalid() { throw EInvalidGraphic(msg::kInvalidBitmap); }

// Reads Count bytes of pixels into the raster. A 32-bit raster loaded with
// alpha defined is premultiplied on the way, through a small buffer that
// stays in the cache, so the pixel memory is written once.
void ReadPixels(TStream& Stream, TRaster& Raster, uint64_t Count, bool Premultiplied) {
  if (!Premultiplied) {
    Stream.ReadBuffer(Raster.Bits(), static_cast<int64_t>(Count));
    return;
  }
  constexpr uint64_t kBlock = 32 * 1024;
  alignas(32) uint8_t Buffer[kBlock];
  uint8_t* At = Raster.Bits();
  for (uint64_t Done = 0; Done < Count; Done += kBlock) {
    const uint64_t N = std::min(kBlock, Count - Done);
    Stream.ReadBuffer(Buffer, static_cast<int64_t>(N));
    PremultiplyCopy(Buffer, At + Done, static_cast<size_t>(N / 4));
    // A last partial pixel of a truncated file: its missing bytes are 0.
    if (N % 4 != 0) {
      uint8_t Last[4] = {0, 0, 0, 0};
      std::memcpy(Last, Buffer + N - N % 4, N % 4);
      PremultiplyBlock(Last, 1);
      std::memcpy(At + Done + N - N % 4, Last, N % 4);
    }
  }
}

// Remaining counts down as parts are read; running below zero means the
// headers claim more than the stream holds.
void Consume(uint32_t& Remaining, uint64_t Bytes) {
  if (Bytes > Remaining) throw EReadError(msg::kReadError);
  Remaining -= static_cast<uint32_t>(Bytes);
}

TBitmapInfoHeader ParseInfoHeader(const uint8_t* P) {
  TBitmapInfoHeader H;
  H.biSize = U32(P);
  H.biWidth = static_cast<int32_t>(U32(P + 4));
  H.biHeight = static_cast<int32_t>(U32(P + 8));
  H.biPlanes = U16(P + 12);
  H.biBitCount = U16(P + 14);
  H.biCompression = U32(P + 16);
  H.biSizeImage = U32(P + 20);
  H.biXPelsPerMeter = static_cast<int32_t>(U32(P + 24));
  H.biYPelsPerMeter = static_cast<int32_t>(U32(P + 28));
  H.biClrUsed = U32(P + 32);
  H.biClrImportant = U32(P + 36);
  return H;
}

// The caller's pixel budget, checked on the declared size before anything
// is allocated for the picture. Width and height are below 2^31 here, so
// their product cannot wrap.
void CheckPixelBudget(const TBitmapInfoHeader& H, const TBmpReadOptions& Options) {
  if (Options.MaxPixels == 0) return;
  const uint64_t Rows = H.biHeight < 0 ? -int64_t{H.biHeight} : H.biHeight;
  if (static_cast<uint64_t>(H.biWidth) * Rows <= Options.MaxPixels) return;
  throw EOutOfResources(Format(msg::kPixelBudgetExceeded, H.biWidth, static_cast<int>(Rows),
                               static_cast<unsigned long long>(Options.MaxPixels)));
}

bool SupportedBitCount(unsigned Bits) {
  return Bits == 1 || Bits == 4 || Bits == 8 || Bits == 16 || Bits == 24 || Bits == 32;
}

}  // namespace

void ReadBitmapBody(TBitmap& Bitmap, TStream& Stream, uint32_t Remaining, const uint8_t* FileHeader) {
  // Where the body starts, to honour the file header's pixel offset.
  const int64_t BodyStart = Stream.Position();

  uint8_t SizeField[4];
  Stream.ReadBuffer(SizeField, 4);
  const uint32_t HeaderSize = U32(SizeField);
  const bool Core = HeaderSize == kCoreHeaderSize;
  if (!Core && (HeaderSize < kInfoHeaderSize || HeaderSize > kMaxHeaderSize)) Invalid();

  // Working memory: the whole header as the file has it.
  std::vector<uint8_t> HeaderBytes(Core ? kInfoHeaderSize : HeaderSize, 0);
  TBitmapInfoHeader H;
  if (Core) {
    uint8_t CoreBytes[8];
    Stream.ReadBuffer(CoreBytes, 8);
    Consume(Remaining, kCoreHeaderSize);
    H.biWidth = U16(CoreBytes);
    H.biHeight = U16(CoreBytes + 2);
    H.biPlanes = U16(CoreBytes + 4);
    H.biBitCount = U16(CoreBytes + 6);
  } else {
    std::memcpy(HeaderBytes.data(), SizeField, 4);
    Stream.ReadBuffer(HeaderBytes.data() + 4, HeaderSize - 4);
    Consume(Remaining, HeaderSize);
    H = ParseInfoHeader(HeaderBytes.data());
  }
  H.biSize = kInfoHeaderSize;

  if (H.biPlanes != 1) Invalid();
  if (!SupportedBitCount(H.biBitCount)) Invalid();
  const bool RunLength = H.biCompression == BI_RLE8 || H.biCompression == BI_RLE4;
  if (H.biCompression != BI_RGB && H.biCompression != BI_BITFIELDS && !RunLength) Invalid();
  if (H.biCompression == BI_BITFIELDS && H.biBitCount != 16 && H.biBitCount != 32) Invalid();
  if ((H.biCompression == BI_RLE8 && H.biBitCount != 8) || (H.biCompression == BI_RLE4 && H.biBitCount != 4)) Invalid();
  if (H.biWidth <= 0 || H.biHeight == 0 || H.biHeight == std::numeric_limits<int32_t>::min()) Invalid();
  // Run-length data is always stored bottom-up.
  if (RunLength && H.biHeight < 0) Invalid();
  CheckPixelBudget(H, Bitmap.FReadOptions);

  uint32_t Masks[3] = {0, 0, 0};
  if (H.biCompression == BI_BITFIELDS) {
    if (HeaderSize == kInfoHeaderSize) {
      uint8_t MaskBytes[12];
      Stream.ReadBuffer(MaskBytes, 12);
      Consume(Remaining, 12);
      for (int I = 0; I < 3; ++I) Masks[I] = U32(MaskBytes + 4 * I);
    } else {
      // Longer headers carry the masks in their own bytes 40 to 51.
      for (int I = 0; I < 3; ++I) {
        const size_t At = kInfoHeaderSize + 4 * static_cast<size_t>(I);
        if (At + 4 <= HeaderBytes.size()) Masks[I] = U32(HeaderBytes.data() + At);
      }
    }
  }

  if (H.biClrUsed == 0 && H.biBitCount <= 8) H.biClrUsed = 1u << H.biBitCount;
  if (H.biClrUsed > 256) Invalid();
  const uint32_t EntrySize = Core ? 3 : 4;
  TRGBQuadArray Table{};
  if (H.biClrUsed != 0) {
    uint8_t Raw[256 * 4];
    Stream.ReadBuffer(Raw, static_cast<int64_t>(H.biClrUsed) * EntrySize);
    Consume(Remaining, static_cast<uint64_t>(H.biClrUsed) * EntrySize);
    for (uint32_t I = 0; I < H.biClrUsed; ++I)
      Table[I] = {Raw[I * EntrySize], Raw[I * EntrySize + 1], Raw[I * EntrySize + 2], 0};
  }

  // A pixel offset past the colour table and inside the file marks a gap
  // before the pixels; an offset of 0 or one into the headers is ignored.
  if (FileHeader != nullptr) {
    const uint32_t Offset = U32(FileHeader + 10);
    const int64_t Here = Stream.Position();
    const int64_t Wanted = BodyStart - kFileHeaderSize + Offset;
    if (Offset != 0 && Wanted > Here && Wanted - Here <= Remaining) {
      const int64_t Gap = Wanted - Here;
      Stream.Seek(Gap, TSeekOrigin::soCurrent);
      Remaining -= static_cast<uint32_t>(Gap);
    }
  }

  const int64_t Rows = H.biHeight < 0 ? -int64_t{H.biHeight} : H.biHeight;
  const uint64_t Stride = DIBStride(H.biWidth, H.biBitCount);
  if (Stride == 0 || Rows > static_cast<int64_t>(kMaxRasterBytes / Stride)) throw EOutOfResources(msg::kOutOfResources);
  const uint64_t PixelBytes = Stride * static_cast<uint64_t>(Rows);
  if (H.biSizeImage == 0 || H.biCompression == BI_RGB) H.biSizeImage = static_cast<uint32_t>(PixelBytes);
  const uint32_t Count = std::min(Remaining, H.biSizeImage);

  // A 32-bit raster loaded with alpha defined is premultiplied as it is
  // read, block by block while the bytes are still in the cache; the rows
  // the file does not supply are zero and stay zero.
  const bool Premultiplied = H.biBitCount == 32 && Bitmap.FAlphaFormat == TAlphaFormat::afDefined;
  std::unique_ptr<TRaster> Raster;
  std::unique_ptr<TMemoryStream> SaveStream;
  if (!RunLength) {
    // A file that supplies every byte overwrites the pixel memory, which
    // then need not be cleared first. A short one gets memory that comes
    // zeroed: clearing what it lacks would make a few bytes of header
    // commit the whole raster (up to 2 GB) to RAM.
    const uint32_t* UseMasks = H.biCompression == BI_BITFIELDS ? Masks : nullptr;
    const bool Whole = Count >= PixelBytes;
    Raster = Whole ? CreateDIBSectionToFill(H, UseMasks, Table) : CreateDIBSection(H, UseMasks, Table);
    if (!Raster) throw EOutOfResources(msg::kOutOfResources);
    ReadPixels(Stream, *Raster, std::min<uint64_t>(Count, Raster->BitsSize()), Premultiplied);
  } else {
    std::vector<uint8_t> Packed(Count);
    Stream.ReadBuffer(Packed.data(), Count);
    Raster = DecodeRunLength(H, Table, Packed);
    // Keep the file's bytes, as the saved image of a compressed bitmap.
    SaveStream = std::make_unique<TMemoryStream>();
    uint8_t Head[kFileHeaderSize] = {'B', 'M'};
    if (FileHeader != nullptr) std::memcpy(Head, FileHeader, kFileHeaderSize);
    // The copy holds no gap before its pixels: its offset must say so, or
    // reloading it would skip into the pixel data.
    if (U32(Head + 10) != 0) {
      const uint32_t PixelOffset = kFileHeaderSize + static_cast<uint32_t>(HeaderBytes.size()) + H.biClrUsed * 4;
      for (int I = 0; I < 4; ++I) Head[10 + I] = static_cast<uint8_t>(PixelOffset >> (8 * I));
    }
    SaveStream->WriteBuffer(Head, kFileHeaderSize);
    if (Core) {
      SaveStream->WriteBuffer(SizeField, 4);
    } else {
      SaveStream->WriteBuffer(HeaderBytes.data(), HeaderBytes.size());
    }
    uint8_t Raw[256 * 4];
    for (uint32_t I = 0; I < H.biClrUsed; ++I) std::memcpy(Raw + 4 * I, &Table[I], 4);
    SaveStream->WriteBuffer(Raw, static_cast<int64_t>(H.biClrUsed) * 4);
    SaveStream->WriteBuffer(Packed.data(), Packed.size());
  }

  HPALETTE Palette;
  if (H.biBitCount > 8 && H.biClrUsed > 0) {
    std::vector<TPaletteEntry> Entries(H.biClrUsed);
    for (uint32_t I = 0; I < H.biClrUsed; ++I) Entries[I] = {Table[I].rgbRed, Table[I].rgbGreen, Table[I].rgbBlue, 0};
    Palette = CreatePalette(Entries);
  }

  TDIBSection D = Raster->Description();
  D.dsBmih.biXPelsPerMeter = H.biXPelsPerMeter;
  D.dsBmih.biYPelsPerMeter = H.biYPelsPerMeter;
  D.dsBmih.biClrUsed = H.biClrUsed;
  D.dsBmih.biClrImportant = H.biClrImportant;

  Bitmap.NewImage(std::move(Raster), std::move(Palette), D, Core, std::move(SaveStream));
  // Only a 32-bit file has an alpha channel. A run-length file decodes into
  // the screen's format, whose fourth byte is unused: premultiplying by it
  // would turn the whole picture black.
  Bitmap.SetPaletteModified(Bitmap.Palette() != nullptr);
  Bitmap.Changed(&Bitmap);
}

void TBitmap::LoadFromStream(TStream& Stream) {
  const int64_t Length = Stream.Size() - Stream.Position();
  ReleaseCanvasContext();
  if (Length <= 0) {
    InstallEmptyImage();
    return;
  }
  uint8_t FileHeader[kFileHeaderSize];
  Stream.ReadBuffer(FileHeader, kFileHeaderSize);
  if (FileHeader[0] != 'B' || FileHeader[1] != 'M') Invalid();
  const int64_t Body = Length - kFileHeaderSize;
  ReadBitmapBody(*this, Stream, static_cast<uint32_t>(std::min<int64_t>(Body, UINT32_MAX)), FileHeader);
}

}  // namespace henkan
