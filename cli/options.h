// What a henkan-convert command line asks for, and the parsing of it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <henkan/cli/input_picture.h>
#include <henkan/front_end/actions.h>
#include <henkan/gif/reduction_types.h>
#include <henkan/png/png_types.h>

namespace henkan {

// --frame all.
inline constexpr int32_t kAllFrames = -1;

// Which colour GIF and PNG outputs mark transparent.
enum class TTransparentChoice { tcBottomLeft, tcNone };

// The encoders' settings; the defaults are the window's, whose bytes a run
// without these options writes.
struct TEncoderSettings {
  int JpegQuality = 75;
  bool JpegProgressive = false;
  bool JpegGrayscale = false;
  TDitherMode Dither = TDitherMode::dmFloydSteinberg;
  TColorReduction Reduction = TColorReduction::rmQuantize;
  int32_t ColourBits = 8;
  int PngLevel = 7;
  TFilters PngFilters{TFilter::pfSub};
  bool PngInterlace = false;
  TTransparentChoice Transparent = TTransparentChoice::tcBottomLeft;
  // A picture with alpha written with it (PNG RGBA, GIF with a transparent
  // index) instead of composited over black.
  bool KeepAlpha = false;

  // Whether every setting of Format is the window's.
  bool AreTheWindows(const TActionFormat& Format) const;
};

struct TOptions {
  std::vector<const TActionFormat*> Formats;
  std::string OutputDir;
  // -O FILE: the one output's path ("-" for stdout); empty without.
  std::string OutputFile;
  // --name: the output name pattern; empty for the default.
  std::string NamePattern;
  // As browsers show pictures unless --keep-orientation or --keep-colours;
  // every input is wanted only as bitmaps (ForBitmap): a PNG is decoded
  // straight into the bitmap's raster.
  TInputOptions Input{true, TReadOptions{kDefaultMaxPixels, true, true, TAlphaFormat::afIgnored, true}};
  TEncoderSettings Settings;
  int32_t Frame = 0;
  bool Info = false;
  bool Report = false;
  bool Progress = false;
  bool NoClobber = false;
  bool Quiet = false;
  std::string HtmlPage;
  unsigned Jobs = 0;  // 0 until given: the usable processors
  std::vector<std::string> Files;
};

// Bad usage: the one line henkan-convert prints before its pointer to --help.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the command line asks for beyond converting.
enum class TCommand { cmConvert, cmHelp, cmVersion };

// Parses the arguments after the program's name into Options; raises
// TUsageError for bad usage. The checks that need the file system (the
// page's folder) are the caller's.
TCommand ParseCommandLine(const std::vector<std::string>& Args, TOptions& Options);

// The setting names as the options take them, for the report and the page:
// "floyd-steinberg", "quantize", "sub,paeth", ...
const char* DitherName(TDitherMode Mode);
const char* ReductionName(TColorReduction Reduction);
std::string FiltersName(TFilters Filters);

// The settings an output of Format is written with, as key=value fields
// separated by tabs (the --report line's form).
std::string SettingsFields(const TEncoderSettings& Settings, const TActionFormat& Format);

}  // namespace henkan
