// henkan-convert: the test window's conversions without the window.
//
//   henkan-convert [-f FORMAT] [-o DIR] [--no-premultiply] [--max-pixels N] [--frame N|all] [--info]
//                  [--report] [--html PAGE.html] [--progress] [-j N] FILE...
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "batch.h"
#include "cli_messages.h"
#include "escaped_names.h"
#include "failure_text.h"
#include <henkan/cli/html_report.h>
#include <henkan/cli/input_checks.h>
#include <henkan/cli/input_picture.h>
#include "page_conflicts.h"
#include "progress.h"
#include <henkan/cli/report.h>
#include <henkan/front_end/actions.h>
#include <henkan/platform/temporary_files.h>
#include <henkan/platform/format.h>

namespace {

using namespace henkan;

constexpr const char kUsage[] =
    "usage: henkan-convert [-f FORMAT] [-o DIR] [--no-premultiply] [--max-pixels N]\n"
    "                      [--frame N|all] [--info] [--report] [--html PAGE.html]\n"
    "                      [--progress] [-j N] FILE...\n"
    "\n"
    "Loads each BMP, PNG, JPEG or GIF file (told apart by their content, not\n"
    "their names) as the conversion test window loads its bitmaps and writes\n"
    "it in the chosen formats, as the window's buttons do.\n"
    "\n"
    "  -f FORMAT         jpeg, gif, png or all (repeatable). Each output is\n"
    "                    written as Changed_<name>.jpg / .gif / .png into DIR and\n"
    "                    reported as one line: <path>\\t<format>\\t<bytes>\\t<ms>\n"
    "  -o DIR            output folder (default: the input's folder)\n"
    "  --no-premultiply  load without the 32-bit preset (pf32bit, afDefined);\n"
    "                    by default 32-bit files, and PNG and GIF pictures with\n"
    "                    alpha, are premultiplied by alpha\n"
    "  --max-pixels N    refuse a file declaring more than N pixels (width x\n"
    "                    height) before reading its pixels; default 268435456\n"
    "                    (2^28), 0 for no limit\n"
    "  --frame N|all     the image of a GIF file to convert (default 0), as a\n"
    "                    viewer shows it once that image is drawn; all converts\n"
    "                    every image, written as Changed_<name>-<N>.<ext>\n"
    "  --info            print <name>\\t<width>\\t<height>\\t<PixelFormat>\\t\n"
    "                    <AlphaFormat>\\t<HandleType>\\t<format>\\t<images> for each\n"
    "                    file: format is bmp, png, jpeg or gif, images the number\n"
    "                    of images it holds (1 for all but GIF)\n"
    "  --report          after each output line, one line of tab-separated\n"
    "                    key=value fields read back from the written file:\n"
    "                      format=       jpeg, gif or png\n"
    "                      dimensions=   WxH of the file\n"
    "                      bytes=, bpp=  file size and bits per pixel\n"
    "                      ms=           the conversion's milliseconds\n"
    "                      colours=      GIF: distinct colours the pixels use\n"
    "                      table=        GIF: entries of the colour table\n"
    "                      transparent=  GIF, PNG: #RRGGBB marked transparent,\n"
    "                                    or none; GIF adds transparent_index=\n"
    "                      psnr=         dB of the decoded file against the\n"
    "                                    loaded raster (JPEG by libjpeg, GIF by\n"
    "                                    its indices and table, PNG by its rows);\n"
    "                                    inf when exact, n/a when undecodable\n"
    "                      reference=    premultiplied (32-bit loaded with alpha:\n"
    "                                    colours over black) or loaded\n"
    "                      problem=      why the file could not be decoded\n"
    "  --html PAGE.html  also write one self-contained page to look at: per input\n"
    "                    the loaded picture and each output file as the browser\n"
    "                    decodes it (checked against libjpeg, giflib, libpng) side\n"
    "                    by side over a checkerboard, small pictures enlarged, an\n"
    "                    error map per lossy output, a mask of the pixels the\n"
    "                    transparent colour hides, the report's figures, and a\n"
    "                    zoom showing every picture's own file pixels around the\n"
    "                    one you click; PAGE.html#zoom=X,Y opens it at file pixel\n"
    "                    (X, Y) of the first input. The loaded picture is embedded\n"
    "                    as PNG, each output as the file itself\n"
    "  --progress        a progress bar on stderr, drawn only when stderr is a\n"
    "                    terminal: fed by the encoder's progress reports, or with\n"
    "                    several jobs the files done of the files given\n"
    "  -j N, --jobs N    convert up to N files at once, each on one processor\n"
    "                    (default: the processors this process may use; 1 converts\n"
    "                    one after the other). Lines, outputs, the page and the\n"
    "                    exit code are the same for every N: each file's lines come\n"
    "                    out together, in the order the files were given. When\n"
    "                    fewer files are left than jobs, the free processors write\n"
    "                    a file's outputs side by side\n"
    "  --help            this text\n"
    "\n"
    "Only regular files are read. A file that fails prints one line on stderr,\n"
    "henkan-convert: <file>: <the window's message>, and writes no output; an\n"
    "empty (0-byte) file fails too, and so does one whose content is not BMP,\n"
    "PNG, JPEG or GIF, a --frame beyond its last image, or one whose output\n"
    "an earlier file of the run writes (x.bmp and x.png into one folder). The\n"
    "others are still converted and the exit code is 1. Bad usage exits with 2.\n"
    "A file that loads but is damaged (pixel data or run-length data ending\n"
    "early, colour indices beyond the table, JPEG or GIF data the decoder\n"
    "reads past) or whose 32-bit alpha bytes are all 0 gets a line\n"
    "henkan-convert: <file>: warning: ... on stderr and is converted as loaded.\n";

// --frame all.
constexpr int32_t kAllFrames = -1;

struct TOptions {
  std::vector<const TActionFormat*> Formats;
  std::string OutputDir;
  TInputOptions Input{true, TReadOptions{kDefaultMaxPixels}};
  int32_t Frame = 0;
  bool Info = false;
  bool Report = false;
  bool Progress = false;
  std::string HtmlPage;
  unsigned Jobs = 0;  // 0 until given: the usable processors
  std::vector<std::string> Files;
};

// What converting one input printed and added to the page, kept until the
// inputs before it are out.
struct TInputOutcome {
  TInputLog Log;
  std::unique_ptr<THtmlReport> Section;
  bool Ok = true;
};

int UsageError(const std::string& Why) {
  std::fprintf(stderr, "henkan-convert: %s\n\n%s", Why.c_str(), kUsage);
  return 2;
}

// One line on stderr about a file: an error or a warning.
std::string FileLine(const std::string& Path, const std::string& Line) {
  return "henkan-convert: " + Path + ": " + Line + "\n";
}

// An input's line, kept in its log.
void PrintInputLine(TInputLog& Log, const std::string& Path, const std::string& Line) { Log.Err(FileLine(Path, Line)); }

// A failure of one input: its line on stderr, and its entry on the page.
void InputFailed(TInputOutcome& Outcome, const std::string& Path, const std::string& Message) {
  PrintInputLine(Outcome.Log, Path, Message);
  if (Outcome.Section) Outcome.Section->AddFailure(Path, Message);
}

// printf into a string, for the lines an input prints.
template <class... TArgs>
std::string Printed(const char* Pattern, TArgs... Args) {
  const int Length = std::snprintf(nullptr, 0, Pattern, Args...);
  std::string Text(static_cast<size_t>(std::max(Length, 0)), '\0');
  std::snprintf(Text.data(), Text.size() + 1, Pattern, Args...);
  return Text;
}

// A count given in decimal digits only.
bool ParseCount(const std::string& Text, uint64_t& Value) {
  if (Text.empty() || Text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  Value = std::strtoull(Text.c_str(), nullptr, 10);
  return errno == 0;
}

// A count of jobs: decimal digits, 1 or more. More jobs than files start
// no more threads than files, so a large count costs nothing.
bool ParseJobs(const std::string& Text, unsigned& Jobs) {
  uint64_t Value = 0;
  if (!ParseCount(Text, Value) || Value == 0) return false;
  Jobs = static_cast<unsigned>(std::min<uint64_t>(Value, 1u << 16));
  return true;
}

bool AddFormat(TOptions& Options, const std::string& Name) {
  if (Name == "all") {
    for (const TActionFormat& F : ActionFormats()) Options.Formats.push_back(&F);
    return !ActionFormats().empty();
  }
  const TActionFormat* F = FindActionFormat(Name);
  if (F == nullptr) return false;
  Options.Formats.push_back(F);
  return true;
}

// The folder part of a path with its trailing delimiter, as the window
// takes it from the executable's path.
std::string FolderOf(const std::string& Path) {
  const auto Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

std::string NameOf(const std::string& Path) {
  const auto Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// Whether each encoder draws its own bar: with --progress when the files
// are converted one at a time (with several at once the run shows the
// files done instead).
bool EncoderBars(const TOptions& Options) { return Options.Progress && Options.Jobs == 1; }

// The action's encoder step; with an encoder bar its encoder reports to it,
// labelled with the file's place among the files when there are several.
void Encode(const TOptions& Options, size_t Index, const TActionFormat& Format, TBitmap& Bitmap,
            const std::string& Output) {
  if (!EncoderBars(Options)) {
    Format.Encode(Bitmap, Output);
    return;
  }
  std::string Label = Format.Name;
  if (Options.Files.size() > 1) Label = std::to_string(Index + 1) + "/" + std::to_string(Options.Files.size()) + " " + Label;
  TProgressBar Bar(stderr, StderrIsTerminal(), Label);
  Format.Prepare(Bitmap, Bar.Handler())->SaveToFile(Output);
}

// The outputs the run's inputs write, each with the input that writes it:
// a later input naming one of them is refused instead of overwriting it.
class TOutputClaims {
 public:
  // Claims every path in Outputs for Input, or none of them; the path an
  // earlier input holds and that input, when there is one.
  std::optional<std::pair<std::string, std::string>> Claim(size_t Input, const std::string& InputPath,
                                                           const std::vector<std::string>& Outputs) {
    for (const std::string& Output : Outputs) {
      const auto Found = FClaims.find(Key(Output));
      if (Found != FClaims.end() && Found->second.first != Input) return std::pair{Output, Found->second.second};
    }
    for (const std::string& Output : Outputs) FClaims.emplace(Key(Output), std::pair{Input, InputPath});
    return std::nullopt;
  }

 private:
  // One file, however its folder is spelt (./x, a/../x, a link to the folder).
  static std::string Key(const std::string& Path) {
    std::error_code Error;
    const std::filesystem::path Canonical = std::filesystem::weakly_canonical(Path, Error);
    return Error ? std::filesystem::path(Path).lexically_normal().string() : Canonical.string();
  }

  std::map<std::string, std::pair<size_t, std::string>> FClaims;
};

// The input opened as the window loads its bitmaps, after the checks of
// the file; null (the reason printed) when there is no picture to convert.
std::unique_ptr<TInputPicture> OpenInput(const TOptions& Options, const std::string& Path, TInputOutcome& Outcome) {
  std::unique_ptr<TInputPicture> Input;
  try {
    const TInputFile File = OpenInputFile(Path);
    if (!File.Stream) {
      InputFailed(Outcome, Path, File.Problem);
      return nullptr;
    }
    Input = std::make_unique<TInputPicture>(*File.Stream, Options.Input);
  } catch (const EInputRefused& E) {
    InputFailed(Outcome, Path, E.Message());
    return nullptr;
  } catch (const std::exception& E) {
    InputFailed(Outcome, Path, FailureText(E));
    return nullptr;
  }
  if (Input->FrameCount() == 0) {
    InputFailed(Outcome, Path, msg::kEmptyInput);
    return nullptr;
  }
  return Input;
}

// The input's name for image Frame of --frame all: "-<Frame>" before its
// extension, so that the output is Changed_<name>-<Frame>.<ext>.
std::string FrameName(const std::string& Name, int32_t Frame) {
  const auto Dot = Name.find_last_of('.');
  std::string Framed = Name;
  Framed.insert(Dot == std::string::npos ? Framed.size() : Dot, '-' + std::to_string(Frame));
  return Framed;
}

// The folder the input's outputs go to, with its trailing delimiter: DIR of
// -o, else the input's folder.
std::string OutputFolderOf(const TOptions& Options, const std::string& Path) {
  std::string Folder = Options.OutputDir.empty() ? FolderOf(Path) : Options.OutputDir;
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  return Folder;
}

// The name the outputs of image Frame of the input are named after.
std::string ImageNameOf(const TOptions& Options, const std::string& Path, int32_t Frame) {
  const std::string Name = NameOf(Path);
  return Options.Frame == kAllFrames ? FrameName(Name, Frame) : Name;
}

// Every output of image Frame of the input at Path, in the order written.
std::vector<std::string> OutputsOf(const TOptions& Options, const std::string& Path, int32_t Frame) {
  const std::string Folder = OutputFolderOf(Options, Path);
  const std::string Name = ImageNameOf(Options, Path, Frame);
  std::vector<std::string> Outputs;
  for (const TActionFormat* Format : Options.Formats) Outputs.push_back(ActionOutputPath(Folder, Name, Format->Extension));
  return Outputs;
}

// The image whose outputs claim an input's names: the one converted, or
// image 0 under --frame all (two inputs' framed names meet only when their
// names without extension do, and then they meet at image 0).
int32_t ClaimingFrame(const TOptions& Options) { return Options.Frame == kAllFrames ? 0 : Options.Frame; }

// For each input, why it may not write its outputs ("" when it may): an
// earlier input of the run writes one of them. Decided before any input is
// converted, in input order, so that the answer is the same for any -j.
std::vector<std::string> OutputRefusals(const TOptions& Options) {
  TOutputClaims Claims;
  std::vector<std::string> Refusals(Options.Files.size());
  for (size_t I = 0; I < Options.Files.size(); ++I) {
    const std::string& Path = Options.Files[I];
    if (const auto Taken = Claims.Claim(I, Path, OutputsOf(Options, Path, ClaimingFrame(Options))))
      Refusals[I] = Format(msg::kOutputTaken, Taken->first.c_str(), Taken->second.c_str());
  }
  return Refusals;
}

// The image of --frame all whose outputs a page at PagePath could be named
// like (Changed_<name>-<N>.<ext>): N, else 0.
int32_t FrameNamedBy(const std::string& PagePath) {
  const std::string Name = NameOf(PagePath);
  const auto Dot = Name.find_last_of('.');
  const auto Dash = Name.find_last_of('-', Dot == std::string::npos ? std::string::npos : Dot);
  if (Dash == std::string::npos) return 0;
  const std::string Digits = Name.substr(Dash + 1, Dot == std::string::npos ? std::string::npos : Dot - Dash - 1);
  uint64_t Frame = 0;
  if (Digits.empty() || Digits.size() > 9 || Digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  Frame = std::strtoull(Digits.c_str(), nullptr, 10);
  return static_cast<int32_t>(Frame);
}

// Why the page may not be written where --html says, or "": it would
// replace an input of the run or an output the run writes.
std::string PageProblem(const TOptions& Options) {
  std::vector<std::string> Outputs;
  const int32_t Framed = FrameNamedBy(Options.HtmlPage);
  for (const std::string& File : Options.Files) {
    for (const std::string& Output : OutputsOf(Options, File, ClaimingFrame(Options))) Outputs.push_back(Output);
    if (Options.Frame == kAllFrames)
      for (const std::string& Output : OutputsOf(Options, File, Framed)) Outputs.push_back(Output);
  }
  const std::string Conflict = PageConflict(Options.HtmlPage, Options.Files, Outputs);
  return Conflict.empty() ? "" : "--html " + Options.HtmlPage + " would replace " + Conflict;
}

// What one output of an image came to: its lines, and for the page its
// figures or its failure.
struct TOutputOutcome {
  TInputLog Log;
  std::optional<TConversionReport> Report;
  std::optional<std::string> Failure;
};

// Writes one output of the image; the outcome says how it went.
TOutputOutcome ConvertOutput(const TOptions& Options, size_t Index, const TActionFormat& Format, TBitmap& Bitmap,
                             const std::string& Reference, const std::string& Output, bool ForPage) {
  const std::string& Path = Options.Files[Index];
  TOutputOutcome Outcome;
  try {
    const auto Start = std::chrono::steady_clock::now();
    Encode(Options, Index, Format, Bitmap, Output);
    const auto Elapsed = std::chrono::steady_clock::now() - Start;
    std::error_code Error;
    const auto Bytes = std::filesystem::file_size(Output, Error);
    const double Milliseconds = std::chrono::duration<double, std::milli>(Elapsed).count();
    Outcome.Log.Out(Printed("%s\t%s\t%llu\t%.1f\n", EscapedName(Output).c_str(), Format.Name,
                            static_cast<unsigned long long>(Error ? 0 : Bytes), Milliseconds));
    if (Options.Report || ForPage) {
      Outcome.Report = BuildReport(Bitmap, Reference, Format.Name, Output, Error ? 0 : Bytes, Milliseconds);
      if (Options.Report) Outcome.Log.Out(FormatReport(*Outcome.Report) + "\n");
    }
  } catch (const std::exception& E) {
    // Running out of memory too (std::bad_alloc from outside the
    // library's reach): this input fails, the next is still converted.
    Outcome.Failure = FailureText(E);
    PrintInputLine(Outcome.Log, Path, *Outcome.Failure);
  }
  return Outcome;
}

// Converts one decoded image into each format; a failed output marks the
// outcome failed. Processors the run has spare write some of the outputs
// side by side, each from a bitmap of its own that shares the image's
// raster: what an encoder caches in or changes of its bitmap (a section
// made, a copy on write) stays its own. The lines and the page still
// follow the order of the formats.
void ConvertImage(const TOptions& Options, size_t Index, TBitmap& Bitmap, TInputFrame Frame, TInputOutcome& Outcome,
                  TSpareProcessors* Spare) {
  const std::string& Path = Options.Files[Index];
  THtmlReport* Page = Outcome.Section.get();
  const std::string Reference = ReportReference(Bitmap);
  if (Page) Page->BeginInput(Path, Bitmap, Reference, Frame);
  const std::string Folder = OutputFolderOf(Options, Path);
  const std::string Name = ImageNameOf(Options, Path, Frame.Index);
  const size_t Count = Options.Formats.size();
  std::vector<std::string> Outputs;
  for (const TActionFormat* Format : Options.Formats) Outputs.push_back(ActionOutputPath(Folder, Name, Format->Extension));

  const unsigned Taken = Spare && Count > 1 ? Spare->Take(static_cast<unsigned>(Count - 1)) : 0;
  // The processors taken go back however this ends.
  const struct TGiveBack {
    TSpareProcessors* Spare;
    unsigned Count;
    ~TGiveBack() {
      if (Count != 0) Spare->Give(Count);
    }
  } GiveBack{Spare, Taken};
  std::vector<std::unique_ptr<TBitmap>> Copies;
  for (unsigned Slot = 0; Slot < Taken; ++Slot) {
    Copies.push_back(std::make_unique<TBitmap>());
    Copies.back()->Assign(&Bitmap);
  }
  std::vector<TOutputOutcome> Done(Count);
  RunSideBySide(Count, Taken, [&](size_t K, unsigned Slot) {
    TBitmap& Picture = Slot == 0 ? Bitmap : *Copies[Slot - 1];
    Done[K] = ConvertOutput(Options, Index, *Options.Formats[K], Picture, Reference, Outputs[K], Page != nullptr);
  });
  for (size_t K = 0; K < Count; ++K) {
    Outcome.Log.Append(Done[K].Log);
    if (Done[K].Failure) {
      if (Page) Page->AddFailure(Path, *Done[K].Failure);
      Outcome.Ok = false;
    } else if (Page && Done[K].Report) {
      Page->AddOutput(*Done[K].Report, Outputs[K]);
    }
  }
}

// The images of the input that are converted: the one --frame names, or
// every one under --frame all.
std::vector<int32_t> FramesToConvert(const TOptions& Options, int32_t Count) {
  if (Options.Frame != kAllFrames) return {Options.Frame};
  std::vector<int32_t> All(static_cast<size_t>(Count));
  for (int32_t I = 0; I < Count; ++I) All[static_cast<size_t>(I)] = I;
  return All;
}

// Converts the input at Index into Outcome: what it prints goes to the
// outcome's log, its part of the page to the outcome's section. Refusal
// says why its outputs may not be written ("" when they may).
void ConvertInto(const TOptions& Options, size_t Index, const std::string& Refusal, TInputOutcome& Outcome,
                 TSpareProcessors* Spare) {
  const std::string& Path = Options.Files[Index];
  const std::unique_ptr<TInputPicture> Input = OpenInput(Options, Path, Outcome);
  if (!Input) {
    Outcome.Ok = false;
    return;
  }
  const int32_t Count = Input->FrameCount();
  if (Options.Frame >= Count) {
    InputFailed(Outcome, Path, Format(msg::kFrameBeyondLast, Options.Frame, Count));
    Outcome.Ok = false;
    return;
  }
  if (!Refusal.empty()) {
    InputFailed(Outcome, Path, Refusal);
    Outcome.Ok = false;
    return;
  }
  const std::vector<int32_t> Frames = FramesToConvert(Options, Count);
  for (const int32_t Frame : Frames) {
    std::unique_ptr<TBitmap> Bitmap;
    try {
      Bitmap = Input->Frame(Frame);
    } catch (const EInputRefused& E) {
      InputFailed(Outcome, Path, E.Message());
      Outcome.Ok = false;
      return;
    } catch (const std::exception& E) {
      InputFailed(Outcome, Path, FailureText(E));
      Outcome.Ok = false;
      return;
    }
    for (const std::string& Warning : Input->TakeWarnings()) PrintInputLine(Outcome.Log, Path, Warning);
    if (Options.Info && Frame == Frames.front()) {
      Outcome.Log.Out(Printed("%s\t%d\t%d\t%s\t%s\t%s\t%s\t%d\n", EscapedName(NameOf(Path)).c_str(), Bitmap->Width(),
                              Bitmap->Height(), PixelFormatName(Bitmap->PixelFormat()),
                              AlphaFormatName(Bitmap->AlphaFormat()), HandleTypeName(Bitmap->HandleType()),
                              Input->Format(), Count));
    }
    ConvertImage(Options, Index, *Bitmap, TInputFrame{Frame, Count}, Outcome, Spare);
  }
}

// The input at Index converted on its own: its lines and its part of the
// page, kept until the inputs before it are out.
TInputOutcome ConvertFile(const TOptions& Options, size_t Index, const std::string& Refusal, TSpareProcessors* Spare) {
  TInputOutcome Outcome;
  try {
    if (!Options.HtmlPage.empty()) Outcome.Section = std::make_unique<THtmlReport>(Options.HtmlPage);
    ConvertInto(Options, Index, Refusal, Outcome, Spare);
  } catch (const std::exception& E) {
    // Out of memory between the steps (the page's pictures, the report):
    // this input fails, the next is still converted.
    InputFailed(Outcome, Options.Files[Index], FailureText(E));
    Outcome.Ok = false;
  }
  return Outcome;
}

// Converts every input, up to Options.Jobs at once, printing each one's
// lines and adding its part of the page in input order. With several jobs
// and --progress a bar shows the files done.
bool ConvertFiles(const TOptions& Options, THtmlReport* Page) {
  bool Ok = true;
  const size_t Count = Options.Files.size();
  const std::vector<std::string> Refusals = OutputRefusals(Options);
  std::unique_ptr<TProgressBar> Bar;
  if (Options.Progress && !EncoderBars(Options)) Bar = std::make_unique<TProgressBar>(stderr, StderrIsTerminal(), "files");
  TSpareProcessors Spare;
  RunInInputOrder<TInputOutcome>(
      Count, Options.Jobs, [&](size_t Index) { return ConvertFile(Options, Index, Refusals[Index], &Spare); },
      [&](size_t Index, TInputOutcome& Outcome) {
        if (Bar) Bar->Clear();
        Outcome.Log.Print();
        if (Page && Outcome.Section) Page->Append(std::move(*Outcome.Section));
        Ok = Outcome.Ok && Ok;
        const size_t Done = Index + 1;
        if (Bar)
          Bar->Report(TProgressStage::psRunning, static_cast<int>(Done * 100 / Count),
                      std::to_string(Done) + "/" + std::to_string(Count));
      },
      &Spare);
  return Ok;
}

// The page is written once every input is converted, replacing an earlier
// one whole; a failure to write it fails the run, with a line naming it.
bool SavePage(const THtmlReport* Page, const std::string& PagePath) {
  if (!Page) return true;
  try {
    Page->Save();
  } catch (const std::exception& E) {
    std::fputs(FileLine(PagePath, FailureText(E)).c_str(), stderr);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);  // a file-size limit fails the write, as a full disk does
  RemoveTemporaryFilesOnSignals();  // an interrupted save leaves no temporary file behind
  InitializeModules();
  TOptions Options;
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg == "--help" || Arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (Arg.size() > 2 && Arg.starts_with("-j") && !Arg.starts_with("--")) {
      if (!ParseJobs(Arg.substr(2), Options.Jobs)) return UsageError("-j needs a count of 1 or more: " + Arg.substr(2));
      continue;
    }
    if (Arg == "-f" || Arg == "-o" || Arg == "--html" || Arg == "--max-pixels" || Arg == "--frame" || Arg == "-j" ||
        Arg == "--jobs") {
      if (I + 1 >= argc) return UsageError(Arg + " needs a value");
      const std::string Value = argv[++I];
      if (Arg == "-o") {
        Options.OutputDir = Value;
      } else if (Arg == "--html") {
        Options.HtmlPage = Value;
      } else if (Arg == "-j" || Arg == "--jobs") {
        if (!ParseJobs(Value, Options.Jobs)) return UsageError(Arg + " needs a count of 1 or more: " + Value);
      } else if (Arg == "--max-pixels") {
        if (!ParseCount(Value, Options.Input.Read.MaxPixels))
          return UsageError("--max-pixels needs a count: " + Value);
      } else if (Arg == "--frame") {
        uint64_t Frame = 0;
        if (Value == "all") Options.Frame = kAllFrames;
        else if (ParseCount(Value, Frame) && Frame <= INT32_MAX) Options.Frame = static_cast<int32_t>(Frame);
        else return UsageError("--frame needs an image number or all: " + Value);
      } else if (!AddFormat(Options, Value)) {
        return UsageError("unknown format: " + Value);
      }
      continue;
    }
    if (Arg == "--no-premultiply") {
      Options.Input.Preset32 = false;
    } else if (Arg == "--info") {
      Options.Info = true;
    } else if (Arg == "--report") {
      Options.Report = true;
    } else if (Arg == "--progress") {
      Options.Progress = true;
    } else if (Arg == "--") {
      for (++I; I < argc; ++I) Options.Files.emplace_back(argv[I]);
    } else if (!Arg.empty() && Arg[0] == '-') {
      return UsageError("unknown option: " + Arg);
    } else {
      Options.Files.push_back(Arg);
    }
  }
  if (Options.Files.empty()) return UsageError("no input files");
  if (Options.Formats.empty() && !Options.Info) Options.Info = true;
  if (Options.Jobs == 0) Options.Jobs = UsableProcessors();
  if (Options.Jobs > 1 && Options.Files.size() > 1) KeepFreedMemoryForTheNextFile();

  std::unique_ptr<THtmlReport> Page;
  if (!Options.HtmlPage.empty()) {
    if (const std::string Problem = PageProblem(Options); !Problem.empty()) return UsageError(Problem);
    Page = std::make_unique<THtmlReport>(Options.HtmlPage);
  }
  const bool Ok = ConvertFiles(Options, Page.get());
  return SavePage(Page.get(), Options.HtmlPage) && Ok ? 0 : 1;
}
