// Reading BMP files into a TBitmap: file header, info header (core, 40-byte
// and longer), colour masks, colour table, then the pixels, uncompressed
// straight into the raster or run-length decoded.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <henkan/platform/exceptions.h>
#include <henkan/platform/format.h>
#include <henkan/platform/packed_indices.h>
#include <henkan/platform/platform_messages.h>
#include <henkan/raster/Graphics.h>
#include "bmp_rle.h"
#include "raster_internal.h"
#include "raster_messages.h"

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

// Reads Count bytes of pixels into the raster, front to back a block at a
// time. A 32-bit raster
// loaded with alpha defined is premultiplied on the way: each block is read
// into a small buffer that stays in the cache and premultiplied from there
// into the raster, so the raster's memory is written once.
void ReadPixels(TStream& Stream, TRaster& Raster, uint64_t Count, bool Premultiplied) {
  constexpr uint64_t kBlock = 64 * 1024;
  std::vector<uint8_t> Buffer(Premultiplied ? kBlock : 0);
  uint8_t* At = Raster.Bits();
  for (uint64_t Done = 0; Done < Count; Done += kBlock) {
    const size_t N = static_cast<size_t>(std::min(kBlock, Count - Done));
    if (!Premultiplied) {
      Stream.ReadBuffer(At + Done, static_cast<int64_t>(N));
      continue;
    }
    Stream.ReadBuffer(Buffer.data(), static_cast<int64_t>(N));
    // A last partial pixel of a truncated file is premultiplied whole, its
    // missing bytes 0 as in a short file's raster; the raster's size is a
    // multiple of 4 and has room for it.
    const size_t Pixels = (N + 3) / 4;
    std::fill(Buffer.begin() + static_cast<ptrdiff_t>(N), Buffer.begin() + static_cast<ptrdiff_t>(4 * Pixels), 0);
    PremultiplyCopy(Buffer.data(), At + Done, Pixels);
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
// is allocated for the picture.
void CheckPixelBudget(const TBitmapInfoHeader& H, const TReadOptions& Options) {
  const uint64_t Rows = H.biHeight < 0 ? -int64_t{H.biHeight} : H.biHeight;
  if (WithinPixelBudget(static_cast<uint64_t>(H.biWidth), Rows, Options)) return;
  throw EOutOfResources(Format(msg::kPixelBudgetExceeded, H.biWidth, static_cast<int>(Rows),
                               static_cast<unsigned long long>(Options.MaxPixels)));
}

bool SupportedBitCount(unsigned Bits) {
  return Bits == 1 || Bits == 4 || Bits == 8 || Bits == 16 || Bits == 24 || Bits == 32;
}

// Pixels of the first Supplied bytes of an indexed raster (in storage
// order, the rows the file filled) whose index is Colors or more.
uint64_t CountIndicesBeyond(const TRaster& Raster, uint64_t Supplied, uint32_t Colors) {
  const unsigned Bits = Raster.BitCount();
  if (Bits > 8 || Colors >= (1u << Bits)) return 0;
  const uint64_t Rows = std::min<uint64_t>(Raster.Height(), (Supplied + Raster.Stride() - 1) / Raster.Stride());
  const unsigned PerByte = 8 / Bits;
  // How many of a byte's first N pixels are Colors or more.
  const auto FieldsBeyond = [&](uint8_t Byte, unsigned N) {
    unsigned Count = 0;
    for (unsigned F = 0; F < N; ++F) Count += PackedIndexAt(&Byte, F, Bits) >= Colors;
    return Count;
  };
  std::array<uint8_t, 256> InByte{};
  for (unsigned Byte = 0; Byte < 256; ++Byte)
    InByte[Byte] = static_cast<uint8_t>(FieldsBeyond(static_cast<uint8_t>(Byte), PerByte));
  const size_t WholeBytes = static_cast<size_t>(Raster.Width()) / PerByte;
  const unsigned Rest = static_cast<unsigned>(Raster.Width()) % PerByte;
  uint64_t Beyond = 0;
  for (uint64_t R = 0; R < Rows; ++R) {
    const uint8_t* Row = Raster.Bits() + R * Raster.Stride();
    for (size_t I = 0; I < WholeBytes; ++I) Beyond += InByte[Row[I]];
    if (Rest != 0) Beyond += FieldsBeyond(Row[WholeBytes], Rest);
  }
  return Beyond;
}

// One read of the part of a BMP file after its file header, in the file's
// order: info header, colour masks, colour table, pixels. Each step reads
// its part and counts it off Remaining; the raster comes last.
class TBmpBodyReader {
 public:
  TBmpBodyReader(TStream& Stream, uint32_t Remaining, const uint8_t* FileHeader)
      : FStream(Stream), FRemaining(Remaining), FFileHeader(FileHeader), FBodyStart(Stream.Position()) {}

  void ReadInfoHeader();
  void Validate(const TReadOptions& Options) const;
  void ReadColorMasks();
  void ReadColorTable();
  void SkipGapBeforePixels();
  void SizePixelData();
  std::unique_ptr<TRaster> ReadUncompressedPixels(bool Premultiplied, TBmpReadDamage& Damage);
  std::unique_ptr<TRaster> DecodeCompressedPixels(TBmpReadDamage& Damage);
  HPALETTE MakePalette() const;
  TDIBSection Describe(const TRaster& Raster) const;

  const TBitmapInfoHeader& Header() const { return FHeader; }
  bool Core() const { return FCore; }
  bool RunLength() const { return FHeader.biCompression == BI_RLE8 || FHeader.biCompression == BI_RLE4; }
  // A 32-bit file with colour masks but none for alpha (a 40-byte header
  // has room for none; a longer one says 0): its fourth byte is padding, so
  // the picture is opaque, as other readers show it.
  bool MasksDeclareNoAlpha() const {
    return FHeader.biCompression == BI_BITFIELDS && FHeader.biBitCount == 32 && FAlphaMask == 0;
  }
  void MakeOpaque(TRaster& Raster) const;
  // The file's bytes, kept for a compressed file only.
  std::unique_ptr<TMemoryStream> TakeSavedImage() { return std::move(FSavedImage); }

 private:
  void KeepSavedImage(const std::vector<uint8_t>& Packed);

  TStream& FStream;
  uint32_t FRemaining;
  const uint8_t* FFileHeader;
  int64_t FBodyStart;  // to honour the file header's pixel offset
  uint8_t FSizeField[4] = {0, 0, 0, 0};
  bool FCore = false;
  std::vector<uint8_t> FHeaderBytes;  // the whole info header as the file has it
  TBitmapInfoHeader FHeader;
  uint32_t FMasks[3] = {0, 0, 0};
  uint32_t FAlphaMask = 0;
  TRGBQuadArray FTable{};
  uint64_t FPixelBytes = 0;  // stride x rows
  uint32_t FCount = 0;       // the pixel bytes to read
  std::unique_ptr<TMemoryStream> FSavedImage;
};

// The header size, then a 12-byte core header widened to the 40-byte form
// or an info header of 40 bytes or more read whole.
void TBmpBodyReader::ReadInfoHeader() {
  FStream.ReadBuffer(FSizeField, 4);
  const uint32_t HeaderSize = U32(FSizeField);
  FCore = HeaderSize == kCoreHeaderSize;
  if (!FCore && (HeaderSize < kInfoHeaderSize || HeaderSize > kMaxHeaderSize)) Invalid();

  FHeaderBytes.assign(FCore ? kInfoHeaderSize : HeaderSize, 0);
  if (FCore) {
    uint8_t CoreBytes[8];
    FStream.ReadBuffer(CoreBytes, 8);
    Consume(FRemaining, kCoreHeaderSize);
    FHeader.biWidth = U16(CoreBytes);
    FHeader.biHeight = U16(CoreBytes + 2);
    FHeader.biPlanes = U16(CoreBytes + 4);
    FHeader.biBitCount = U16(CoreBytes + 6);
  } else {
    std::memcpy(FHeaderBytes.data(), FSizeField, 4);
    FStream.ReadBuffer(FHeaderBytes.data() + 4, HeaderSize - 4);
    Consume(FRemaining, HeaderSize);
    FHeader = ParseInfoHeader(FHeaderBytes.data());
  }
  FHeader.biSize = kInfoHeaderSize;
}

// Planes, bit count, compression and sizes the reader can hold, and the
// caller's pixel budget, all before anything is allocated for the picture.
// Only data that cannot be decoded at all is refused: run-length codes need
// 4 or 8 bits and are always stored bottom-up.
void TBmpBodyReader::Validate(const TReadOptions& Options) const {
  const TBitmapInfoHeader& H = FHeader;
  if (H.biPlanes != 1) Invalid();
  if (!SupportedBitCount(H.biBitCount)) Invalid();
  if (H.biCompression != BI_RGB && H.biCompression != BI_BITFIELDS && !RunLength()) Invalid();
  if (H.biCompression == BI_BITFIELDS && H.biBitCount != 16 && H.biBitCount != 32) Invalid();
  if ((H.biCompression == BI_RLE8 && H.biBitCount != 8) || (H.biCompression == BI_RLE4 && H.biBitCount != 4)) Invalid();
  if (H.biWidth <= 0 || H.biHeight == 0 || H.biHeight == std::numeric_limits<int32_t>::min()) Invalid();
  if (RunLength() && H.biHeight < 0) Invalid();
  CheckPixelBudget(H, Options);
}

// Three masks after a 40-byte header; longer headers carry them in their
// own bytes 40 to 51.
void TBmpBodyReader::ReadColorMasks() {
  if (FHeader.biCompression != BI_BITFIELDS) return;
  if (FHeaderBytes.size() == kInfoHeaderSize && !FCore) {
    uint8_t MaskBytes[12];
    FStream.ReadBuffer(MaskBytes, 12);
    Consume(FRemaining, 12);
    for (int I = 0; I < 3; ++I) FMasks[I] = U32(MaskBytes + 4 * I);
    return;
  }
  for (int I = 0; I < 3; ++I) {
    const size_t At = kInfoHeaderSize + 4 * static_cast<size_t>(I);
    if (At + 4 <= FHeaderBytes.size()) FMasks[I] = U32(FHeaderBytes.data() + At);
  }
  if (kInfoHeaderSize + 16 <= FHeaderBytes.size()) FAlphaMask = U32(FHeaderBytes.data() + kInfoHeaderSize + 12);
}

// Every fourth byte 255 where no colour mask uses it: the loaded raster
// then says opaque to whatever reads its alpha. Rows the file lacks too.
void TBmpBodyReader::MakeOpaque(TRaster& Raster) const {
  if (((FMasks[0] | FMasks[1] | FMasks[2]) & 0xFF000000u) != 0) return;
  for (int32_t Y = 0; Y < Raster.Height(); ++Y) {
    uint8_t* Row = Raster.Row(Y);
    for (int32_t X = 0; X < Raster.Width(); ++X) Row[4 * static_cast<size_t>(X) + 3] = 255;
  }
}

// Colours used (a full table for indexed files that say 0), in 4-byte
// entries, or 3-byte ones after a core header, widened as they are read.
void TBmpBodyReader::ReadColorTable() {
  if (FHeader.biClrUsed == 0 && FHeader.biBitCount <= 8) FHeader.biClrUsed = 1u << FHeader.biBitCount;
  if (FHeader.biClrUsed > 256) Invalid();
  if (FHeader.biClrUsed == 0) return;
  const uint32_t EntrySize = FCore ? 3 : 4;
  uint8_t Raw[256 * 4];
  FStream.ReadBuffer(Raw, static_cast<int64_t>(FHeader.biClrUsed) * EntrySize);
  Consume(FRemaining, static_cast<uint64_t>(FHeader.biClrUsed) * EntrySize);
  for (uint32_t I = 0; I < FHeader.biClrUsed; ++I)
    FTable[I] = {Raw[I * EntrySize], Raw[I * EntrySize + 1], Raw[I * EntrySize + 2], 0};
}

// A pixel offset past the colour table and inside the file marks a gap
// before the pixels; an offset of 0 or one into the headers is ignored.
void TBmpBodyReader::SkipGapBeforePixels() {
  if (FFileHeader == nullptr) return;
  const uint32_t Offset = U32(FFileHeader + 10);
  const int64_t Here = FStream.Position();
  const int64_t Wanted = FBodyStart - kFileHeaderSize + Offset;
  if (Offset == 0 || Wanted <= Here || Wanted - Here > FRemaining) return;
  const int64_t Gap = Wanted - Here;
  FStream.Seek(Gap, TSeekOrigin::soCurrent);
  FRemaining -= static_cast<uint32_t>(Gap);
}

// The pixel memory's size (refused when no raster can hold it) and the
// bytes to read: the image size, or what the file still holds.
void TBmpBodyReader::SizePixelData() {
  const int64_t Rows = FHeader.biHeight < 0 ? -int64_t{FHeader.biHeight} : FHeader.biHeight;
  const uint64_t Stride = DIBStride(FHeader.biWidth, FHeader.biBitCount);
  if (Stride == 0 || Rows > static_cast<int64_t>(kMaxRasterBytes / Stride)) throw EOutOfResources(msg::kOutOfResources);
  FPixelBytes = Stride * static_cast<uint64_t>(Rows);
  if (FHeader.biSizeImage == 0 || FHeader.biCompression == BI_RGB) FHeader.biSizeImage = static_cast<uint32_t>(FPixelBytes);
  FCount = std::min(FRemaining, FHeader.biSizeImage);
}

// Uncompressed pixels straight into a new device-independent raster.
std::unique_ptr<TRaster> TBmpBodyReader::ReadUncompressedPixels(bool Premultiplied, TBmpReadDamage& Damage) {
  // A file that supplies every byte overwrites the pixel memory, which then
  // need not be cleared first. A short one gets memory that comes zeroed:
  // clearing what it lacks would make a few bytes of header commit the
  // whole raster (up to 2 GB) to RAM.
  const uint32_t* UseMasks = FHeader.biCompression == BI_BITFIELDS ? FMasks : nullptr;
  const bool Whole = FCount >= FPixelBytes;
  std::unique_ptr<TRaster> Raster =
      Whole ? CreateDIBSectionToFill(FHeader, UseMasks, FTable) : CreateDIBSection(FHeader, UseMasks, FTable);
  if (!Raster) throw EOutOfResources(msg::kOutOfResources);
  const uint64_t Supplied = std::min<uint64_t>(FCount, Raster->BitsSize());
  ReadPixels(FStream, *Raster, Supplied, Premultiplied);

  // The last row's padding is no pixel data: writers may leave it out.
  const uint64_t RowBytes = (static_cast<uint64_t>(FHeader.biWidth) * FHeader.biBitCount + 7) / 8;
  Damage.PixelDataBytes = FPixelBytes - (Raster->Stride() - RowBytes);
  Damage.MissingPixelBytes = Damage.PixelDataBytes > Supplied ? Damage.PixelDataBytes - Supplied : 0;
  Damage.IndicesBeyondTable = CountIndicesBeyond(*Raster, Supplied, FHeader.biClrUsed);
  return Raster;
}

// Run-length codes decoded into a device-dependent raster, as the
// platform's decoder makes it; the file's bytes are kept as its saved image.
std::unique_ptr<TRaster> TBmpBodyReader::DecodeCompressedPixels(TBmpReadDamage& Damage) {
  std::vector<uint8_t> Packed(FCount);
  FStream.ReadBuffer(Packed.data(), FCount);
  TRunLengthPicture Picture = DecodeRunLength(FHeader, FTable, Packed);
  Damage.RunLengthEndedEarly = Picture.EndedEarly;
  Damage.IndicesBeyondTable = Picture.IndicesBeyondTable;
  KeepSavedImage(Packed);
  return std::move(Picture.Raster);
}

void TBmpBodyReader::KeepSavedImage(const std::vector<uint8_t>& Packed) {
  FSavedImage = std::make_unique<TMemoryStream>();
  uint8_t Head[kFileHeaderSize] = {'B', 'M'};
  if (FFileHeader != nullptr) std::memcpy(Head, FFileHeader, kFileHeaderSize);
  // The copy holds no gap before its pixels: its offset must say so, or
  // reloading it would skip into the pixel data.
  if (U32(Head + 10) != 0) {
    const uint32_t PixelOffset = kFileHeaderSize + static_cast<uint32_t>(FHeaderBytes.size()) + FHeader.biClrUsed * 4;
    for (int I = 0; I < 4; ++I) Head[10 + I] = static_cast<uint8_t>(PixelOffset >> (8 * I));
  }
  FSavedImage->WriteBuffer(Head, kFileHeaderSize);
  FSavedImage->WriteBuffer(FHeaderBytes.data(), FHeaderBytes.size());
  uint8_t Raw[256 * 4];
  for (uint32_t I = 0; I < FHeader.biClrUsed; ++I) std::memcpy(Raw + 4 * I, &FTable[I], 4);
  FSavedImage->WriteBuffer(Raw, static_cast<int64_t>(FHeader.biClrUsed) * 4);
  FSavedImage->WriteBuffer(Packed.data(), Packed.size());
}

// A palette from the colour table: for a compressed file with colours (the
// platform decodes through it) and for a true-colour file that lists
// colours. An uncompressed indexed raster's palette is built from its own
// table when first asked for.
HPALETTE TBmpBodyReader::MakePalette() const {
  if (FHeader.biClrUsed == 0 || (FHeader.biBitCount <= 8 && !RunLength())) return nullptr;
  std::vector<TPaletteEntry> Entries(FHeader.biClrUsed);
  for (uint32_t I = 0; I < FHeader.biClrUsed; ++I) Entries[I] = {FTable[I].rgbRed, FTable[I].rgbGreen, FTable[I].rgbBlue, 0};
  return CreatePalette(Entries);
}

// The new raster's description, with the file's resolution and colour
// counts.
TDIBSection TBmpBodyReader::Describe(const TRaster& Raster) const {
  TDIBSection D = Raster.Description();
  D.dsBmih.biXPelsPerMeter = FHeader.biXPelsPerMeter;
  D.dsBmih.biYPelsPerMeter = FHeader.biYPelsPerMeter;
  D.dsBmih.biClrUsed = FHeader.biClrUsed;
  D.dsBmih.biClrImportant = FHeader.biClrImportant;
  return D;
}

// Each kind of damage a load read past, as one warning.
std::vector<std::string> DamageWarnings(const TBmpReadDamage& Damage) {
  std::vector<std::string> Warnings;
  if (Damage.MissingPixelBytes != 0)
    Warnings.push_back(Format(msg::kMissingPixelData, static_cast<unsigned long long>(Damage.MissingPixelBytes),
                              static_cast<unsigned long long>(Damage.PixelDataBytes)));
  if (Damage.RunLengthEndedEarly) Warnings.push_back(msg::kRunLengthEndedEarly);
  if (Damage.IndicesBeyondTable != 0)
    Warnings.push_back(Format(msg::kIndicesBeyondTable, static_cast<unsigned long long>(Damage.IndicesBeyondTable),
                              Damage.ColorTableSize));
  return Warnings;
}

}  // namespace

void ReadBitmapBody(TBitmap& Bitmap, TStream& Stream, uint32_t Remaining, const uint8_t* FileHeader) {
  TBmpBodyReader Body(Stream, Remaining, FileHeader);
  Body.ReadInfoHeader();
  Body.Validate(Bitmap.ReadOptions());
  Body.ReadColorMasks();
  Body.ReadColorTable();
  Body.SkipGapBeforePixels();
  Body.SizePixelData();

  // Only a 32-bit file has an alpha channel; with alpha defined it is
  // premultiplied as it is read, block by block while the bytes are still
  // in the cache. A run-length file decodes into the screen's format,
  // whose fourth byte is no alpha: it is never premultiplied; nor is a file
  // whose colour masks declare no alpha, which loads opaque.
  TBmpReadDamage Damage;
  Damage.ColorTableSize = Body.Header().biClrUsed;
  std::unique_ptr<TRaster> Raster;
  if (Body.RunLength()) {
    Raster = Body.DecodeCompressedPixels(Damage);
  } else {
    const bool Premultiplied = Body.Header().biBitCount == 32 && Bitmap.FAlphaFormat == TAlphaFormat::afDefined &&
                               !Body.MasksDeclareNoAlpha();
    Raster = Body.ReadUncompressedPixels(Premultiplied, Damage);
    if (Body.MasksDeclareNoAlpha()) Body.MakeOpaque(*Raster);
  }
  HPALETTE Palette = Body.MakePalette();
  const TDIBSection D = Body.Describe(*Raster);

  Bitmap.NewImage(std::move(Raster), std::move(Palette), D, Body.Core(), Body.TakeSavedImage());
  Bitmap.FReadDamage = Damage;
  Bitmap.SetPaletteModified(Bitmap.Palette() != nullptr);
  Bitmap.Changed(&Bitmap);
}

void TBitmap::LoadFromStream(TStream& Stream) try {
  const int64_t Length = Stream.Size() - Stream.Position();
  ReleaseCanvasContext();
  if (Length <= 0) {
    InstallEmptyImage();
    FReadDamage = {};
    return;
  }
  uint8_t FileHeader[kFileHeaderSize];
  Stream.ReadBuffer(FileHeader, kFileHeaderSize);
  if (FileHeader[0] != 'B' || FileHeader[1] != 'M') Invalid();
  const int64_t Body = Length - kFileHeaderSize;
  // The alpha preset premultiplies as the window's 32-bit preset does.
  if (FReadOptions.AlphaPreset == TAlphaFormat::afDefined) FAlphaFormat = TAlphaFormat::afDefined;
  ReadBitmapBody(*this, Stream, static_cast<uint32_t>(std::min<int64_t>(Body, UINT32_MAX)), FileHeader);
  for (const std::string& Warning : DamageWarnings(FReadDamage)) ReadWarning(Warning);
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

}  // namespace henkan
