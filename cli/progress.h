// henkan-convert --progress: the encoders' OnProgress reports drawn as a
// one-line bar on a terminal.
#pragma once

#include <cstdio>
#include <string>

#include <henkan/raster/Graphics.h>

namespace henkan {

// A bar on one terminal line, redrawn only when what it shows changes and
// wiped when it goes, so that the output lines on stdout stay clean. Off a
// terminal it draws nothing: a log gets no carriage returns.
class TProgressBar {
 public:
  TProgressBar(std::FILE* Out, bool Draw, std::string Label);
  ~TProgressBar();
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  void Report(TProgressStage Stage, int Percent, const std::string& Message);
  // Wipes the bar off its line (the next report draws it again), so that
  // lines printed meanwhile start on a clean line.
  void Clear();
  // An OnProgress handler that feeds this bar (which must outlive it).
  TProgressEvent Handler();
  // The text of the line for Percent and Message, without the return.
  static std::string Line(const std::string& Label, int Percent, const std::string& Message);

 private:
  std::FILE* FOut;
  bool FDraw;
  bool FDrawn = false;
  std::string FLabel;
  std::string FShown;
};

// Whether stderr is a terminal, where a bar belongs.
bool StderrIsTerminal();

}  // namespace henkan
