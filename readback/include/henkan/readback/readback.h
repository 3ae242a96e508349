// Reading our written files back through decoders nobody here wrote:
// libjpeg, giflib and libpng. A check of a JPEG, GIF or PNG we produced
// rests on what these libraries make of the bytes, not on our own idea of
// the format. henkan-convert --report, the tests and the fuzz targets use
// this; the core libraries and the window do not.
//
// Every decode ends in a result, never an exception: a file that cannot be
// decoded has Problem set (the library's own message), and what the
// library worked around while decoding is listed in Warnings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace henkan::readback {

enum class TFormat { Jpeg, Gif, Png };

// henkan-convert's format names: "jpeg", "gif", "png".
std::optional<TFormat> FormatNamed(std::string_view Name);
// The format the file's signature names; none when it is not one of ours.
std::optional<TFormat> FormatOfBytes(std::span<const uint8_t> Bytes);

struct TRgb {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const TRgb&) const = default;
};

// What a decode learned of the file besides its pixels.
struct TFacts {
  TFormat Format = TFormat::Jpeg;
  int32_t Width = 0, Height = 0;
  // GIF: the table the first frame uses, as many entries as stored (a power
  // of 2). PNG: the PLTE entries. JPEG: empty.
  std::vector<TRgb> Palette;
  // The colour marked transparent and, where the file marks it by index
  // (GIF, palette PNG), that index. GIF: the first frame's graphic control
  // extension. PNG: the tRNS colour, or the first palette entry tRNS makes
  // fully clear.
  std::optional<TRgb> TransparentColour;
  std::optional<int> TransparentIndex;
  // Damage the decoder worked around (data cut short, a corrupt marker,
  // bytes after the end); a file written correctly has none.
  std::vector<std::string> Warnings;
  // Why the file could not be decoded; empty when it was.
  std::string Problem;

  bool Decoded() const { return Problem.empty(); }
  // The entries of the GIF's table (Palette's size); none for JPEG and PNG.
  std::optional<int> TableEntries() const;
};

// Receives the decoded picture as the decoder produces it. Start comes once
// the header is read; then Row once for every row, top row first: Width
// pixels of red, green, blue, alpha, valid for the call only. Neither may
// throw: they run between calls into C libraries.
class TRowSink {
 public:
  virtual ~TRowSink() = default;
  // False refuses the picture (its size, say) with Problem set; no row
  // follows.
  virtual bool Start(int32_t Width, int32_t Height, std::string& Problem) noexcept = 0;
  virtual void Row(int32_t Y, const uint8_t* Rgba) noexcept = 0;
};

// Decodes Bytes as Format, handing each row to Sink as it is ready, so that
// no whole copy of the picture is kept beyond what the library itself needs.
// Rows handed over before a later failure stand, and Problem says what
// failed.
TFacts DecodeRows(TFormat Format, std::span<const uint8_t> Bytes, TRowSink& Sink);

// The whole picture.
struct TPicture : TFacts {
  std::vector<uint8_t> Rgba;  // Width × Height × 4, top row first

  const uint8_t* Row(int32_t Y) const { return Rgba.data() + size_t(Y) * size_t(Width) * 4; }
  const uint8_t* Pixel(int32_t X, int32_t Y) const { return Row(Y) + size_t(X) * 4; }
  // Distinct red, green, blue values among the pixels, alpha aside.
  int Colours() const;
};

TPicture Decode(TFormat Format, std::span<const uint8_t> Bytes);
// The file at Path; Problem says so when it cannot be read.
TPicture DecodeFile(TFormat Format, const std::string& Path);
std::vector<uint8_t> ReadFileBytes(const std::string& Path, std::string* Problem);

// Counts distinct red, green, blue values of rows as they arrive (alpha
// aside): a set of all 2^24 colours, 2 MB.
class TColourCounter {
 public:
  TColourCounter();
  void AddRow(const uint8_t* Rgba, int32_t Width);
  int Count() const { return FCount; }

 private:
  std::vector<uint64_t> FSeen;
  int FCount = 0;
};

// ---------------------------------------------------------------------------
// The formats' own structure, for the checks that look past the pixels.

// JPEG: what the header and frame say, as libjpeg reads them.
struct TJpegStructure {
  std::string Problem;
  int32_t Width = 0, Height = 0;
  int Components = 0;  // in the file: 1 grey, 3 colour
  bool Progressive = false;
  bool Jfif = false;
  int DensityUnit = -1, XDensity = 0, YDensity = 0;
  int LuminanceQuant0 = 0;  // the first entry of quantisation table 0
};
TJpegStructure ReadJpegStructure(std::span<const uint8_t> Bytes);

// GIF: the blocks as giflib reads them.
struct TGifExtension {
  int Function = 0;            // the label
  std::vector<uint8_t> Bytes;  // every data sub-block's bytes, joined
};

struct TGifFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlace = false;
  std::vector<TRgb> LocalColours;  // empty without a local table
  std::vector<uint8_t> Indices;    // Width × Height, top row first
  std::vector<TGifExtension> Extensions;  // the ones before the frame
};

struct TGifStructure {
  std::string Problem;
  std::vector<std::string> Warnings;
  int ScreenWidth = 0, ScreenHeight = 0, BackgroundIndex = 0;
  std::vector<TRgb> GlobalColours;
  bool GlobalSorted = false;
  std::vector<TGifFrame> Frames;
};
TGifStructure ReadGifStructure(std::span<const uint8_t> Bytes);

// PNG: the header and the samples as stored, at the file's bit depth.
struct TPngSamples {
  std::string Problem;
  std::vector<std::string> Warnings;
  uint32_t Width = 0, Height = 0;
  int BitDepth = 0, ColorType = 0, Interlace = 0, Channels = 0;
  std::vector<uint16_t> Samples;  // row by row, channel by channel
  std::vector<TRgb> Palette;
  // tRNS as stored: the alpha of each palette entry, or the key colour's
  // samples as 16-bit big-endian pairs (grey: 2 bytes, colour: 6).
  std::vector<uint8_t> Trns;

  uint16_t Sample(uint32_t X, uint32_t Y, int Channel) const {
    return Samples[(size_t{Y} * Width + X) * size_t(Channels) + size_t(Channel)];
  }
};
TPngSamples ReadPngSamples(std::span<const uint8_t> Bytes);

}  // namespace henkan::readback
