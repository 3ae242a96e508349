// The PNG picture as browsers show it: the eXIf chunk's orientation, and
// the colour description (sRGB, iCCP, gAMA, cHRM) applied on the way to a
// bitmap when the read options ask.
#include <henkan/png/png_image.h>

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include <henkan/raster/colour_profile.h>
#include "png_read_limits.h"

namespace henkan {

namespace {

const TChunk* ChunkNamed(const TPNGList& Chunks, const char* Name) {
  for (uint32_t I = 0; I < Chunks.Count(); ++I) {
    const TChunk* Chunk = Chunks.Item(I);
    if (std::memcmp(Chunk->RawName().data(), Name, 4) == 0) return Chunk;
  }
  return nullptr;
}

uint32_t BigEndian32(const uint8_t* P) {
  return uint32_t{P[0]} << 24 | uint32_t{P[1]} << 16 | uint32_t{P[2]} << 8 | P[3];
}

// The profile an iCCP chunk holds (keyword, NUL, method 0, zlib stream),
// inflated to at most kMaxInflatedChunkBytes (the reader drops a larger
// one); empty when the chunk is damaged.
std::vector<uint8_t> InflatedProfile(const TChunk& Iccp) {
  const uint8_t* Data = Iccp.Data();
  const uint32_t Size = Iccp.DataSize();
  const void* End = std::memchr(Data, 0, std::min<uint32_t>(Size, 80));
  if (End == nullptr) return {};
  const size_t Start = static_cast<size_t>(static_cast<const uint8_t*>(End) - Data) + 2;
  if (Start > Size || Data[Start - 1] != 0) return {};
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) return {};
  std::vector<uint8_t> Profile;
  Z.next_in = const_cast<Bytef*>(Data + Start);
  Z.avail_in = static_cast<uInt>(Size - Start);
  int Status = Z_OK;
  uint8_t Block[16384];
  while (Status == Z_OK) {
    Z.next_out = Block;
    Z.avail_out = sizeof Block;
    Status = inflate(&Z, Z_NO_FLUSH);
    const size_t Produced = sizeof Block - Z.avail_out;
    if (Profile.size() + Produced > kMaxInflatedChunkBytes) Status = Z_MEM_ERROR;
    else Profile.insert(Profile.end(), Block, Block + Produced);
    if (Status == Z_BUF_ERROR && Produced != 0) Status = Z_OK;
  }
  inflateEnd(&Z);
  if (Status != Z_STREAM_END) return {};
  return Profile;
}

}  // namespace

TExifOrientation TPngImage::Orientation() const {
  const TChunk* Exif = ChunkNamed(*fChunkList, "eXIf");
  return Exif ? ExifOrientationOfTiff(Exif->Data(), Exif->DataSize()) : TExifOrientation::eoTopLeft;
}

// What browsers take the colours for: the first of sRGB and iCCP decides
// (as libpng keeps the first): sRGB, or an iCCP profile that does not
// inflate, leaves the values as they are; without either, gAMA and cHRM.
TColourSource TPngImage::ColourSource() const {
  TColourSource Source;
  for (uint32_t I = 0; I < fChunkList->Count(); ++I) {
    const TChunk* Chunk = fChunkList->Item(I);
    if (std::memcmp(Chunk->RawName().data(), "sRGB", 4) == 0) return Source;
    if (std::memcmp(Chunk->RawName().data(), "iCCP", 4) != 0) continue;
    Source.IccProfile = InflatedProfile(*Chunk);
    return Source;
  }
  if (const TChunk* Gama = ChunkNamed(*fChunkList, "gAMA"); Gama && Gama->DataSize() == 4)
    Source.Gamma = BigEndian32(Gama->Data());
  if (const TChunk* Chrm = ChunkNamed(*fChunkList, "cHRM"); Chrm && Chrm->DataSize() == 32) {
    std::array<uint32_t, 8> Values;
    for (size_t I = 0; I < 8; ++I) Values[I] = BigEndian32(Chrm->Data() + 4 * I);
    Source.Chromaticities = Values;
  }
  return Source;
}

std::unique_ptr<TRaster> TPngImage::ShownRaster(std::unique_ptr<TRaster> Stored) const {
  fColoursConverted = false;
  if (!Stored) return Stored;
  if (ReadOptions().ConvertToSRGB) {
    const uint8_t Type = Header()->ColorType();
    const bool Grey = Type == COLOR_GRAYSCALE || Type == COLOR_GRAYSCALEALPHA;
    fColoursConverted =
        ConvertToSRGB(*Stored, ColourSource(), Grey ? TColourPixels::cpGrey : TColourPixels::cpColour);
  }
  if (ReadOptions().ApplyOrientation) Stored = TurnRaster(std::move(Stored), Orientation());
  return Stored;
}

}  // namespace henkan
