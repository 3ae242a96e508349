// The conversion report of henkan-convert --report: what one written file
// cost and what it kept, read back from the file itself so that the line
// describes the bytes on disk rather than the encoder's intentions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <henkan/raster/Graphics.h>

namespace henkan {

struct TConversionReport {
  std::string Format;  // "jpeg", "gif", "png"
  int32_t Width = 0;
  int32_t Height = 0;
  uint64_t Bytes = 0;
  double Milliseconds = 0;
  // GIF: the distinct colours the picture uses and the entries of the
  // table that held them.
  std::optional<int> Colours;
  std::optional<int> TableEntries;
  // GIF and PNG: the colour marked transparent (0x00BBGGRR) and, for GIF,
  // its table index; absent when the file marks none.
  std::optional<TColor> Transparent;
  std::optional<int> TransparentIndex;
  // Peak signal-to-noise ratio of the decoded file against the loaded
  // raster in decibels; infinite when every sample is equal. Absent with
  // Problem set when the file could not be decoded.
  std::optional<double> Psnr;
  // What the decoded pixels were compared with.
  std::string Reference;
  std::string Problem;
  // The settings the file was written with, as tab-separated key=value
  // fields (quality=75, level=7, ...); empty when not known.
  std::string Settings;
  // The input's colour profile was applied when it was loaded.
  bool ProfileApplied = false;
};

// The loaded raster as rows of blue, green, red (and a fourth byte for
// 32-bit rasters). 24-bit and 32-bit rasters are read in place, so a report
// costs no copy of the picture; other formats are converted once. The page
// of --html takes its loaded picture from the same rows.
class TReferenceRows {
 public:
  explicit TReferenceRows(TBitmap& Loaded) : FSource(&Loaded) {
    const TPixelFormat Format = Loaded.PixelFormat();
    if (Format == TPixelFormat::pf32bit) {
      FStep = 4;
    } else if (Format != TPixelFormat::pf24bit) {
      FCopy = std::make_unique<TBitmap>();
      FCopy->Assign(&Loaded);
      FCopy->SetPixelFormat(TPixelFormat::pf24bit);
      FSource = FCopy.get();
    }
  }
  int32_t Width() const { return FSource->Width(); }
  int32_t Height() const { return FSource->Height(); }
  const uint8_t* Row(int32_t Y) { return FSource->RowAddress(Y); }
  int Step() const { return FStep; }

 private:
  TBitmap* FSource;
  std::unique_ptr<TBitmap> FCopy;
  int FStep = 3;
};

// What the colours of a freshly loaded raster are: "premultiplied" for a
// 32-bit raster loaded with alpha defined (the picture over black), else
// "loaded". Taken right after loading: the GIF import converts the bitmap it
// is given to 24 bits in place, which keeps the colours but not the format.
std::string ReportReference(const TBitmap& Loaded);

// Decodes OutputPath (the file just written for Format) and measures it
// against Loaded, the raster the encoder read, whose colours Reference
// describes. WithAlpha: the file keeps the picture's alpha (straight), so
// against a premultiplied raster its colours are composited over black
// first.
TConversionReport BuildReport(TBitmap& Loaded, const std::string& Reference, const std::string& Format,
                              const std::string& OutputPath, uint64_t Bytes, double Milliseconds,
                              bool WithAlpha = false);

// One line, tab-separated key=value fields, no newline:
//   format= dimensions=WxH bytes= bpp= ms= [colours= table=]
//   [transparent=#RRGGBB|none [transparent_index=]] psnr=dB|inf reference=
//   [problem=] [the settings' fields] [profile=applied]
std::string FormatReport(const TConversionReport& Report);

// The PSNR of a summed squared error over Samples 8-bit samples; infinite
// when the error is 0.
double PsnrFromSquaredError(uint64_t SquaredError, uint64_t Samples);

// A colour as #RRGGBB.
std::string HexColour(TColor C);

}  // namespace henkan
