#include <henkan/cli/report.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "escaped_names.h"
#include <henkan/readback/readback.h>

namespace henkan {
namespace {

// A decoded sample composited over black by its pixel's alpha.
int OverBlack(uint8_t Sample, uint8_t Alpha) { return (Sample * Alpha + 127) / 255; }

// Adds the squared differences of one decoded row (red, green, blue, alpha)
// against the reference row: the alpha aside, or with Composite the
// decoded colours over black first, as a premultiplied reference holds them.
uint64_t RowSquaredError(const uint8_t* Rgba, const uint8_t* Bgr, int Step, int32_t Width, bool Composite) {
  uint64_t Sum = 0;
  for (int32_t X = 0; X < Width; ++X, Rgba += 4, Bgr += Step) {
    const int R = Composite ? OverBlack(Rgba[0], Rgba[3]) : Rgba[0];
    const int G = Composite ? OverBlack(Rgba[1], Rgba[3]) : Rgba[1];
    const int B = Composite ? OverBlack(Rgba[2], Rgba[3]) : Rgba[2];
    const int DR = R - Bgr[2], DG = G - Bgr[1], DB = B - Bgr[0];
    Sum += static_cast<uint64_t>(DR * DR + DG * DG + DB * DB);
  }
  return Sum;
}

// Measures the decoded rows as they arrive: the summed error against the
// loaded raster and, for GIF, the distinct colours shown.
class TMeasuringSink : public readback::TRowSink {
 public:
  TMeasuringSink(TReferenceRows& Reference, bool CountColours, bool Composite)
      : FReference(Reference), FComposite(Composite) {
    if (CountColours) FColours = std::make_unique<readback::TColourCounter>();
  }
  bool Start(int32_t Width, int32_t Height, std::string& Problem) noexcept override {
    if (Width == FReference.Width() && Height == FReference.Height()) return true;
    Problem = "the file's size differs from the raster's";
    return false;
  }
  void Row(int32_t Y, const uint8_t* Rgba) noexcept override {
    FSum += RowSquaredError(Rgba, FReference.Row(Y), FReference.Step(), FReference.Width(), FComposite);
    if (FColours) FColours->AddRow(Rgba, FReference.Width());
  }
  double Psnr() const {
    return PsnrFromSquaredError(FSum, 3ull * FReference.Width() * static_cast<uint64_t>(FReference.Height()));
  }
  std::optional<int> Colours() const { return FColours ? std::optional<int>(FColours->Count()) : std::nullopt; }

 private:
  TReferenceRows& FReference;
  bool FComposite;
  uint64_t FSum = 0;
  std::unique_ptr<readback::TColourCounter> FColours;
};

TColor ColourOf(readback::TRgb C) { return TColor(C.R | C.G << 8 | C.B << 16); }

// What the decoder learned, in the report's terms. The table and the
// transparent index are GIF's fields; a palette PNG's index is not reported.
void CopyFacts(const readback::TFacts& Facts, TConversionReport& Report) {
  Report.Width = Facts.Width;
  Report.Height = Facts.Height;
  Report.TableEntries = Facts.TableEntries();
  if (Facts.TransparentColour) Report.Transparent = ColourOf(*Facts.TransparentColour);
  if (Facts.Format == readback::TFormat::Gif) Report.TransparentIndex = Facts.TransparentIndex;
}

// A file the decoder had to work around counts as damaged: the report is
// for telling that the bytes on disk are sound.
std::string ProblemOf(const readback::TFacts& Facts) {
  if (!Facts.Problem.empty()) return Facts.Problem;
  return Facts.Warnings.empty() ? std::string() : Facts.Warnings.front();
}

std::string Measure(TConversionReport& Report, TReferenceRows& Reference, readback::TFormat Format,
                    const std::string& Path, bool Composite) {
  std::string Problem;
  const std::vector<uint8_t> File = readback::ReadFileBytes(Path, &Problem);
  if (!Problem.empty()) return "cannot read the output";
  TMeasuringSink Sink(Reference, Format == readback::TFormat::Gif, Composite);
  const readback::TFacts Facts = readback::DecodeRows(Format, File, Sink);
  CopyFacts(Facts, Report);
  Problem = ProblemOf(Facts);
  if (!Problem.empty()) return Problem;
  Report.Colours = Sink.Colours();
  Report.Psnr = Sink.Psnr();
  return {};
}

}  // namespace

std::string HexColour(TColor C) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "#%02X%02X%02X", C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
  return Text;
}

// A raster of 32 bits a pixel loaded with alpha defined holds colours
// already multiplied by alpha: the picture composited over black. That holds
// for a file with colour masks too, though its raster's format is pfCustom.
std::string ReportReference(const TBitmap& Loaded) {
  const bool Premultiplied =
      !Loaded.Empty() && Loaded.Description().dsBm.bmBitsPixel == 32 && Loaded.AlphaFormat() != TAlphaFormat::afIgnored;
  return Premultiplied ? "premultiplied" : "loaded";
}

double PsnrFromSquaredError(uint64_t SquaredError, uint64_t Samples) {
  if (SquaredError == 0 || Samples == 0) return INFINITY;
  const double Mse = static_cast<double>(SquaredError) / static_cast<double>(Samples);
  return 10.0 * std::log10(255.0 * 255.0 / Mse);
}

TConversionReport BuildReport(TBitmap& Loaded, const std::string& Reference, const std::string& Format,
                              const std::string& OutputPath, uint64_t Bytes, double Milliseconds,
                              bool WithAlpha) {
  TConversionReport Report;
  Report.Format = Format;
  Report.Bytes = Bytes;
  Report.Milliseconds = Milliseconds;
  Report.Reference = Reference;
  const std::optional<readback::TFormat> Decoder = readback::FormatNamed(Format);
  if (!Decoder) {
    Report.Problem = "no decoder for " + Format;
    return Report;
  }
  TReferenceRows Rows(Loaded);
  Report.Problem = Measure(Report, Rows, *Decoder, OutputPath, WithAlpha && Reference == "premultiplied");
  return Report;
}

std::string FormatReport(const TConversionReport& R) {
  char Number[64];
  std::string Line = "format=" + R.Format;
  Line += "\tdimensions=" + std::to_string(R.Width) + "x" + std::to_string(R.Height);
  Line += "\tbytes=" + std::to_string(R.Bytes);
  const double Pixels = double(R.Width) * double(R.Height);
  std::snprintf(Number, sizeof Number, "%.3f", Pixels > 0 ? double(R.Bytes) * 8.0 / Pixels : 0.0);
  Line += std::string("\tbpp=") + Number;
  std::snprintf(Number, sizeof Number, "%.1f", R.Milliseconds);
  Line += std::string("\tms=") + Number;
  if (R.Colours) Line += "\tcolours=" + std::to_string(*R.Colours);
  if (R.TableEntries) Line += "\ttable=" + std::to_string(*R.TableEntries);
  if (R.Format != "jpeg") Line += "\ttransparent=" + (R.Transparent ? HexColour(*R.Transparent) : "none");
  if (R.TransparentIndex) Line += "\ttransparent_index=" + std::to_string(*R.TransparentIndex);
  if (!R.Psnr) {
    Line += "\tpsnr=n/a";
  } else if (std::isinf(*R.Psnr)) {
    Line += "\tpsnr=inf";
  } else {
    std::snprintf(Number, sizeof Number, "%.2f", *R.Psnr);
    Line += std::string("\tpsnr=") + Number;
  }
  Line += "\treference=" + R.Reference;
  if (!R.Problem.empty()) Line += "\tproblem=" + EscapedName(R.Problem);  // it may quote a path
  if (!R.Settings.empty()) Line += "\t" + R.Settings;
  if (R.ProfileApplied) Line += "\tprofile=applied";
  return Line;
}

}  // namespace henkan
