#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#ifdef HENKAN_CLI_HAVE_JPEG
#include "jpeg/jpeg.h"
#endif
#ifdef HENKAN_CLI_HAVE_GIF
#include "gif/gif_image.h"
#endif
#ifdef HENKAN_CLI_HAVE_PNG
#include "png/png_image.h"
#endif

namespace henkan {

TProgressBar::TProgressBar(std::FILE* Out, bool Draw, std::string Label)
    : FOut(Out), FDraw(Draw), FLabel(std::move(Label)) {}

TProgressBar::~TProgressBar() {
  if (!FDrawn) return;
  std::fputs("\r\033[K", FOut);
  std::fflush(FOut);
}

std::string TProgressBar::Line(const std::string& Label, int Percent, const std::string& Message) {
  constexpr int kCells = 30;
  Percent = std::clamp(Percent, 0, 100);
  const int Filled = Percent * kCells / 100;
  std::string Text = Label + " [" + std::string(size_t(Filled), '#') + std::string(size_t(kCells - Filled), '-') + "] ";
  const std::string Number = std::to_string(Percent);
  Text += std::string(3 - Number.size(), ' ') + Number + "%";
  if (!Message.empty()) Text += " " + Message;
  return Text;
}

void TProgressBar::Report(TProgressStage Stage, int Percent, const std::string& Message) {
  if (!FDraw) return;
  // An ending report of a failed step says 0; the bar keeps what was done
  // rather than jumping back.
  if (Stage == TProgressStage::psEnding && Percent == 0) return;
  const std::string Text = Line(FLabel, Percent, Message);
  if (Text == FShown) return;
  FShown = Text;
  std::fprintf(FOut, "\r%s\033[K", Text.c_str());
  std::fflush(FOut);
  FDrawn = true;
}

TProgressEvent TProgressBar::Handler() {
  return [this](TObject*, TProgressStage Stage, uint8_t PercentDone, bool, const TRect&, const std::string& Msg) {
    Report(Stage, PercentDone, Msg);
  };
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

namespace {

#ifdef HENKAN_CLI_HAVE_JPEG
void SaveAsJpegWithProgress(const TBitmap& Bitmap, const std::string& OutputPath, const TProgressEvent& Handler) {
  TJPEGImage Jpeg;
  Jpeg.SetOnProgress(Handler);
  Jpeg.Assign(&Bitmap);
  Jpeg.SetCompressionQuality(75);
  Jpeg.SaveToFile(OutputPath);
}
#endif

#ifdef HENKAN_CLI_HAVE_GIF
// The handler is set before Assign so that the colour reduction's reports
// reach the bar too; they are most of a GIF's time.
void SaveAsGifWithProgress(const TBitmap& Bitmap, const std::string& OutputPath, const TProgressEvent& Handler) {
  TGIFImage Gif;
  Gif.SetOnProgress(Handler);
  Gif.Assign(&Bitmap);
  Gif.OptimizeColorMap();
  const int32_t Height = Gif.Bitmap()->Height();
  const TColor BottomLeft = Gif.Bitmap()->Canvas()->Pixels(0, Height - 1);
  auto* Control = TGIFExtension::Create<TGIFGraphicControlExtension>(Gif.Images()->FrameAt(0));
  Control->SetTransparent(true);
  Control->SetTransparentColor(BottomLeft);
  Gif.SaveToFile(OutputPath);
}
#endif

#ifdef HENKAN_CLI_HAVE_PNG
void SaveAsPngWithProgress(const TBitmap& Bitmap, const std::string& OutputPath, const TProgressEvent& Handler) {
  TPngImage Png;
  Png.SetOnProgress(Handler);
  Png.Assign(&Bitmap);
  Png.SetCompressionLevel(7);
  const int32_t Height = Png.Height();
  const TColor BottomLeft = Png.Canvas()->Pixels(0, Height - 1);
  Png.SetTransparent(true);
  Png.SetTransparentColor(BottomLeft);
  Png.SaveToFile(OutputPath);
}
#endif

}  // namespace

TProgressEncode FindProgressEncoder(const std::string& FormatName) {
#ifdef HENKAN_CLI_HAVE_JPEG
  if (FormatName == "jpeg") return SaveAsJpegWithProgress;
#endif
#ifdef HENKAN_CLI_HAVE_GIF
  if (FormatName == "gif") return SaveAsGifWithProgress;
#endif
#ifdef HENKAN_CLI_HAVE_PNG
  if (FormatName == "png") return SaveAsPngWithProgress;
#endif
  (void)FormatName;
  return nullptr;
}

}  // namespace henkan
