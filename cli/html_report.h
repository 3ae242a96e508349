// henkan-convert --html: one self-contained page to judge conversions by
// eye. Per input it shows the loaded picture and every output decoded back
// through libjpeg, giflib and libpng, side by side at natural size over a
// checkerboard, a pixelated zoom of a region the reader picks (the same
// region in every picture), an error map per lossy output, a mask of the
// pixels the transparent colour hides, and a table of the report's figures.
//
// Everything is embedded as data URIs; the page needs no server, no network
// and no script but its own. A picture above kFullSizeLimit pixels is shown
// scaled down, linked to the full-size file on disk, so that the page stays
// quick to open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/html_pictures.h"
#include "cli/report.h"
#include "raster/Graphics.h"

namespace henkan {

class THtmlReport {
 public:
  static constexpr uint64_t kFullSizeLimit = 1'000'000;
  // Error maps show each channel's difference this many times over, so
  // that the few steps of a good JPEG are visible.
  static constexpr int kErrorGain = 8;

  explicit THtmlReport(std::string PagePath);

  // Starts the section of one input: Loaded as the encoders read it, and
  // what its colours are (ReportReference).
  void BeginInput(const std::string& InputPath, TBitmap& Loaded, const std::string& Reference);
  // One output of the current input, written to OutputPath and measured by
  // Report (BuildReport).
  void AddOutput(const TConversionReport& Report, const std::string& OutputPath);
  // An input that could not be loaded, or an output that failed.
  void AddFailure(const std::string& InputPath, const std::string& Message);

  // The whole page, as Save writes it.
  std::string Markup() const;
  // Writes the page to the path given at construction, replacing an
  // earlier page whole.
  void Save() const;

 private:
  struct TFigure {
    std::string Caption;
    std::string Uri;  // the picture shown
    int32_t Width = 0, Height = 0;
    int32_t Scale = 1;         // shown at 1 / Scale of its size
    std::string FullSizeHref;  // set when scaled
    std::string CheckedFile;   // the output it shows decoded, pixel for pixel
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
    int32_t Width = 0, Height = 0;
    // The loaded picture, then one group per output: the decoded output,
    // its error map, its mask.
    std::vector<std::vector<TFigure>> Groups;
    std::vector<TOutputRow> Rows;
    std::vector<std::string> Failures;
  };

  TFigure MakeFigure(std::string Caption, const TRgbaPicture& Picture, const std::string& FullSizeFile) const;
  std::string SectionMarkup(const TSection& Section) const;
  std::string LinkTo(const std::string& File) const;

  std::string FPagePath;
  std::vector<TSection> FSections;
  // The current input's picture, which every output is measured against.
  TRgbaPicture FLoaded;
};

}  // namespace henkan
