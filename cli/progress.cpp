/*
 * Draws progress as one terminal line that overwrites itself. Handler passes each event to Report,
 * which builds the text with Line and writes it only when it differs from the last one shown.
 */
#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <utility>


namespace henkan {

TProgressBar::TProgressBar(std::FILE* Out, bool Draw, std::string Label)
    : FOut(Out), FDraw(Draw), FLabel(std::move(Label)) {}

TProgressBar::~TProgressBar() { Clear(); }

void TProgressBar::Clear() {
  if (!FDrawn) return;
  std::fputs("\r\033[K", FOut);
  std::fflush(FOut);
  FDrawn = false;
  // With the text forgotten, the next report draws even if it says the same as before.
  FShown.clear();
}

std::string TProgressBar::Line(const std::string& Label, int Percent, const std::string& Message) {
  constexpr int kCells = 30;
  Percent = std::clamp(Percent, 0, 100);
  // Rounds down: 50 fills 15 cells and 99 fills 29, so only 100 fills all 30.
  const int Filled = Percent * kCells / 100;
  std::string Text = Label + " [" + std::string(size_t(Filled), '#') + std::string(size_t(kCells - Filled), '-') + "] ";
  const std::string Number = std::to_string(Percent);
  // The clamp leaves at most three digits, so this unsigned subtraction cannot wrap.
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
  // Erasing after the text removes the tail of a longer earlier message.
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

}  // namespace henkan
