/*
 * Recognises a format by name or signature, passes the bytes to that format's decoder and gathers
 * the rows it hands back into a whole picture. DecodeFile reads the file and calls Decode, which
 * runs DecodeRows with a sink that sizes the picture's buffer in Start and then copies each row
 * into it. Failures travel as text in Problem. PictureBytes guards the size arithmetic here and in
 * the PNG reader.
 */
#include <henkan/readback/readback.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "format_decoders.h"

namespace henkan::readback {

std::optional<TFormat> FormatNamed(std::string_view Name) {
  if (Name == "jpeg") return TFormat::Jpeg;
  if (Name == "gif") return TFormat::Gif;
  if (Name == "png") return TFormat::Png;
  return std::nullopt;
}

std::optional<TFormat> FormatOfBytes(std::span<const uint8_t> Bytes) {
  const auto StartsWith = [&](std::string_view Signature) {
    // The length test comes first, so that memcmp never reads past a short or empty input.
    return Bytes.size() >= Signature.size() && std::memcmp(Bytes.data(), Signature.data(), Signature.size()) == 0;
  };
  if (StartsWith("\xFF\xD8\xFF")) return TFormat::Jpeg;
  if (StartsWith("GIF87a") || StartsWith("GIF89a")) return TFormat::Gif;
  if (StartsWith("\x89PNG\r\n\x1A\n")) return TFormat::Png;
  return std::nullopt;
}

std::optional<int> TFacts::TableEntries() const {
  if (Format != TFormat::Gif) return std::nullopt;
  return static_cast<int>(Palette.size());
}

std::optional<size_t> detail::PictureBytes(uint64_t Width, uint64_t Height, uint64_t Channels) {
  // Half of size_t's range; each product is tested by division before it is formed, so none can
  // wrap. A zero factor skips its division and gives 0 bytes.
  constexpr uint64_t kMost = std::numeric_limits<size_t>::max() / 2;
  if (Width != 0 && Height > kMost / Width) return std::nullopt;
  const uint64_t Pixels = Width * Height;
  if (Channels != 0 && Pixels > kMost / Channels) return std::nullopt;
  return static_cast<size_t>(Pixels * Channels);
}

TFacts DecodeRows(TFormat Format, std::span<const uint8_t> Bytes, TRowSink& Sink) {
  switch (Format) {
    case TFormat::Jpeg: return detail::DecodeJpegRows(Bytes, Sink);
    case TFormat::Gif: return detail::DecodeGifRows(Bytes, Sink);
    case TFormat::Png: return detail::DecodePngRows(Bytes, Sink);
  }
  return {};
}

namespace {

// Gathers the rows into the picture's buffer, sized once the header is read.
class TPictureSink : public TRowSink {
 public:
  explicit TPictureSink(std::vector<uint8_t>& Rgba) : FRgba(Rgba) {}
  bool Start(int32_t Width, int32_t Height, std::string& Problem) noexcept override {
    const std::optional<size_t> Size = detail::PictureBytes(uint64_t(Width), uint64_t(Height), 4);
    try {
      // Start is noexcept, so a failed allocation must be caught here; the size test below then
      // turns it into a refusal.
      if (Size) FRgba.assign(*Size, 0);
    } catch (const std::bad_alloc&) {
      FRgba.clear();
    }
    if (Size && FRgba.size() == *Size) {
      FStride = size_t(Width) * 4;
      return true;
    }
    Problem = "the picture is too large to hold";
    return false;
  }
  void Row(int32_t Y, const uint8_t* Rgba) noexcept override {
    std::memcpy(FRgba.data() + size_t(Y) * FStride, Rgba, FStride);
  }

 private:
  std::vector<uint8_t>& FRgba;
  size_t FStride = 0;
};

}  // namespace

TPicture Decode(TFormat Format, std::span<const uint8_t> Bytes) {
  TPicture Picture;
  TPictureSink Sink(Picture.Rgba);
  // Assigns the base part only: Rgba, already filled through the sink, stays.
  static_cast<TFacts&>(Picture) = DecodeRows(Format, Bytes, Sink);
  // Row and Pixel compute offsets from Width and Height, so a buffer of another size is dropped.
  // After a failure midway the full buffer stays, with undelivered rows zero.
  if (Picture.Rgba.size() != size_t(Picture.Width) * size_t(Picture.Height) * 4) Picture.Rgba.clear();
  return Picture;
}

std::vector<uint8_t> ReadFileBytes(const std::string& Path, std::string* Problem) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    if (Problem != nullptr) *Problem = "cannot read " + Path;
    return {};
  }
  // An empty file gives an empty vector and no Problem, so only Problem tells it from a failed
  // read.
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

TPicture DecodeFile(TFormat Format, const std::string& Path) {
  std::string Problem;
  const std::vector<uint8_t> Bytes = ReadFileBytes(Path, &Problem);
  if (Problem.empty()) return Decode(Format, Bytes);
  TPicture Picture;
  Picture.Format = Format;
  Picture.Problem = Problem;
  return Picture;
}

TColourCounter::TColourCounter() : FSeen((size_t{1} << 24) / 64) {}

void TColourCounter::AddRow(const uint8_t* Rgba, int32_t Width) {
  for (int32_t X = 0; X < Width; ++X, Rgba += 4) {
    const uint32_t Colour = uint32_t(Rgba[0]) << 16 | uint32_t(Rgba[1]) << 8 | Rgba[2];
    // One bit a colour: 0,1,2 packs to 258, which is word 4, bit 2.
    uint64_t& Word = FSeen[Colour >> 6];
    const uint64_t Bit = uint64_t{1} << (Colour & 63);
    // Must precede the line that sets the bit, or no colour would count as new.
    FCount += (Word & Bit) == 0;
    Word |= Bit;
  }
}

int TPicture::Colours() const {
  TColourCounter Counter;
  // A refused picture can have a Height but no pixels.
  for (int32_t Y = 0; Y < Height && !Rgba.empty(); ++Y) Counter.AddRow(Row(Y), Width);
  return Counter.Count();
}

}  // namespace henkan::readback
