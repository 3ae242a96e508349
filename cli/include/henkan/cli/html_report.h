// henkan-convert --html: one self-contained page to judge conversions by
// eye. Per input it shows the loaded picture and every output as the
// browser decodes the file itself, side by side over a checkerboard, small
// pictures enlarged; a zoom that shows every picture's own file pixels
// around a point the reader picks (named in the address as #zoom=X,Y); an
// error map per lossy output; a mask of the pixels the transparent colour
// hides; and a table of the report's figures.
//
// Each picture's pixels are held once: the loaded picture as a PNG of our
// own, each output as the very file written, in data URIs; the maps are
// drawn by the page's script from those. The page carries the digest of
// what libjpeg, giflib and libpng decode from each file and says so where
// the browser decodes otherwise. No server, no network, no script but its
// own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <henkan/cli/html_pictures.h>
#include <henkan/cli/report.h>
#include <henkan/raster/Graphics.h>

namespace henkan {

// Which image of its file an input section shows (a GIF holds many),
// counted from 0 as --frame counts.
struct TInputFrame {
  int32_t Index = 0;
  int32_t Count = 1;
  bool ProfileApplied = false;  // the input's colour profile was applied on load
};

class THtmlReport {
 public:
  // Error maps show each channel's difference this many times over, so
  // that the few steps of a good JPEG are visible.
  static constexpr int kErrorGain = 8;

  explicit THtmlReport(std::string PagePath);

  // Starts the section of one input: Loaded as the encoders read it, what
  // its colours are (ReportReference) and which of the file's images it is.
  void BeginInput(const std::string& InputPath, TBitmap& Loaded, const std::string& Reference,
                  TInputFrame Frame = {});
  // One output of the current input, written to OutputPath and measured by
  // Report (BuildReport).
  void AddOutput(const TConversionReport& Report, const std::string& OutputPath);
  // An input that could not be loaded, or an output that failed.
  void AddFailure(const std::string& InputPath, const std::string& Message);
  // Takes over the sections of Other, a report of later inputs made apart
  // (henkan-convert -j makes one per input): the page is then the one these
  // calls would have made on this report, in this order.
  void Append(THtmlReport&& Other);

  // The whole page, as Save writes it.
  std::string Markup() const;
  // Writes the page to the path given at construction, replacing an
  // earlier page whole.
  void Save() const;

 private:
  // One picture of the main view. Either an embedded file (Uri set), named
  // "loaded" or by its output path, or a map the script draws from the
  // loaded picture and the output named Source ("error-<format>",
  // "mask-<format>").
  struct TFigure {
    std::string Name;
    std::string Caption;
    std::string Uri;
    std::string Map;  // "error", "mask" or empty
    std::string Source;
    int32_t Width = 0, Height = 0;
    uint32_t Hash = 0;            // PixelHash of the libraries' decode
    std::string Transparent;      // #RRGGBB under the file's clear pixels
    std::optional<uint64_t> Hidden;  // a mask: the pixels it marks
    std::string Problem;
  };
  struct TOutputRow {
    TConversionReport Report;
    std::string OutputPath;
    std::optional<int> Colours;
    std::optional<uint64_t> Hidden;
  };
  struct TSection {
    std::string InputPath;
    std::string Reference;
    TInputFrame Frame;
    int32_t Width = 0, Height = 0;
    // The loaded picture, then per output the decoded file, its error map
    // and its mask.
    std::vector<TFigure> Figures;
    std::vector<TOutputRow> Rows;
    std::vector<std::string> Failures;
  };

  std::string SectionMarkup(const TSection& Section) const;
  std::string LinkTo(const std::string& File) const;

  std::string FPagePath;
  std::vector<TSection> FSections;
};

}  // namespace henkan
