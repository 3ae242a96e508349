// henkan-convert: the test window's conversions without the window.
//
//   henkan-convert [-f FORMAT] [-o DIR] [--no-premultiply] [--max-pixels N] [--info] [--report]
//                  [--html PAGE.html] [--progress] [-j N] FILE.bmp...
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/cli_messages.h"
#include "cli/escaped_names.h"
#include "cli/failure_text.h"
#include "cli/html_report.h"
#include "cli/input_checks.h"
#include "cli/page_conflicts.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "front_end/actions.h"
#include "platform/temporary_files.h"

namespace {

using namespace henkan;

constexpr const char kUsage[] =
    "usage: henkan-convert [-f FORMAT] [-o DIR] [--no-premultiply] [--max-pixels N]\n"
    "                      [--info] [--report] [--html PAGE.html] [--progress] [-j N]\n"
    "                      FILE.bmp...\n"
    "\n"
    "Loads each BMP file as the conversion test window does and writes it in\n"
    "the chosen formats, as the window's buttons do.\n"
    "\n"
    "  -f FORMAT         jpeg, gif, png or all (repeatable). Each output is\n"
    "                    written as Changed_<name>.jpg / .gif / .png into DIR and\n"
    "                    reported as one line: <path>\\t<format>\\t<bytes>\\t<ms>\n"
    "  -o DIR            output folder (default: the input's folder)\n"
    "  --no-premultiply  load without the 32-bit preset (pf32bit, afDefined);\n"
    "                    by default 32-bit files are premultiplied by alpha\n"
    "  --max-pixels N    refuse a file declaring more than N pixels (width x\n"
    "                    height) before reading its pixels; default 268435456\n"
    "                    (2^28), 0 for no limit\n"
    "  --info            print <name>\\t<width>\\t<height>\\t<PixelFormat>\\t\n"
    "                    <AlphaFormat>\\t<HandleType> for each file\n"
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
    "                    out together, in the order the files were given\n"
    "  --help            this text\n"
    "\n"
    "Only regular files are read. A file that fails prints one line on stderr,\n"
    "henkan-convert: <file>: <the window's message>, and writes no output; an\n"
    "empty (0-byte) file fails too. The others are still converted and the exit\n"
    "code is 1. Bad usage exits with 2. A file that loads but is damaged (pixel\n"
    "data or run-length data ending early, colour indices beyond the table) or\n"
    "whose 32-bit alpha bytes are all 0 gets a line henkan-convert: <file>:\n"
    "warning: ... on stderr and is converted as loaded.\n";

struct TOptions {
  std::vector<const TActionFormat*> Formats;
  std::string OutputDir;
  bool Preset32 = true;
  TBmpReadOptions Read{uint64_t{1} << 28};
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

// The input loaded as the window loads it, after the checks of the file;
// null (the reason printed) when there is no picture to convert.
std::unique_ptr<TBitmap> LoadInput(const TOptions& Options, const std::string& Path, TInputOutcome& Outcome) {
  std::unique_ptr<TBitmap> Bitmap;
  try {
    const TInputFile Input = OpenInputFile(Path);
    if (!Input.Stream) {
      InputFailed(Outcome, Path, Input.Problem);
      return nullptr;
    }
    Bitmap = LoadActionBitmap(*Input.Stream, Options.Preset32, Options.Read);
  } catch (const std::exception& E) {
    InputFailed(Outcome, Path, FailureText(E));
    return nullptr;
  }
  if (Bitmap->Empty()) {
    InputFailed(Outcome, Path, msg::kEmptyInput);
    return nullptr;
  }
  for (const std::string& Warning : LoadWarnings(*Bitmap)) PrintInputLine(Outcome.Log, Path, Warning);
  return Bitmap;
}

// Where Format's output of the input at Path goes: DIR of -o, else the
// input's folder.
std::string OutputPathOf(const TOptions& Options, const std::string& Path, const TActionFormat& Format) {
  std::string Folder = Options.OutputDir.empty() ? FolderOf(Path) : Options.OutputDir;
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  return ActionOutputPath(Folder, NameOf(Path), Format.Extension);
}

// Why the page may not be written where --html says, or "": it would
// replace an input of the run or an output the run writes.
std::string PageProblem(const TOptions& Options) {
  std::vector<std::string> Outputs;
  for (const std::string& File : Options.Files)
    for (const TActionFormat* Format : Options.Formats) Outputs.push_back(OutputPathOf(Options, File, *Format));
  const std::string Conflict = PageConflict(Options.HtmlPage, Options.Files, Outputs);
  return Conflict.empty() ? "" : "--html " + Options.HtmlPage + " would replace " + Conflict;
}

// Converts the input at Index into Outcome: what it prints goes to the
// outcome's log, its part of the page to the outcome's section.
void ConvertInto(const TOptions& Options, size_t Index, TInputOutcome& Outcome) {
  const std::string& Path = Options.Files[Index];
  THtmlReport* Page = Outcome.Section.get();
  const std::unique_ptr<TBitmap> Bitmap = LoadInput(Options, Path, Outcome);
  if (!Bitmap) {
    Outcome.Ok = false;
    return;
  }
  if (Options.Info) {
    Outcome.Log.Out(Printed("%s\t%d\t%d\t%s\t%s\t%s\n", EscapedName(NameOf(Path)).c_str(), Bitmap->Width(), Bitmap->Height(),
                            PixelFormatName(Bitmap->PixelFormat()), AlphaFormatName(Bitmap->AlphaFormat()),
                            HandleTypeName(Bitmap->HandleType())));
  }
  const std::string Reference = ReportReference(*Bitmap);
  if (Page) Page->BeginInput(Path, *Bitmap, Reference);
  for (const TActionFormat* Format : Options.Formats) {
    const std::string Output = OutputPathOf(Options, Path, *Format);
    try {
      const auto Start = std::chrono::steady_clock::now();
      Encode(Options, Index, *Format, *Bitmap, Output);
      const auto Elapsed = std::chrono::steady_clock::now() - Start;
      std::error_code Error;
      const auto Bytes = std::filesystem::file_size(Output, Error);
      const double Milliseconds = std::chrono::duration<double, std::milli>(Elapsed).count();
      Outcome.Log.Out(Printed("%s\t%s\t%llu\t%.1f\n", EscapedName(Output).c_str(), Format->Name,
                              static_cast<unsigned long long>(Error ? 0 : Bytes), Milliseconds));
      if (Options.Report || Page) {
        const TConversionReport Report =
            BuildReport(*Bitmap, Reference, Format->Name, Output, Error ? 0 : Bytes, Milliseconds);
        if (Options.Report) Outcome.Log.Out(FormatReport(Report) + "\n");
        if (Page) Page->AddOutput(Report, Output);
      }
    } catch (const std::exception& E) {
      // Running out of memory too (std::bad_alloc from outside the
      // library's reach): this input fails, the next is still converted.
      InputFailed(Outcome, Path, FailureText(E));
      Outcome.Ok = false;
    }
  }
}

// The input at Index converted on its own: its lines and its part of the
// page, kept until the inputs before it are out.
TInputOutcome ConvertFile(const TOptions& Options, size_t Index) {
  TInputOutcome Outcome;
  try {
    if (!Options.HtmlPage.empty()) Outcome.Section = std::make_unique<THtmlReport>(Options.HtmlPage);
    ConvertInto(Options, Index, Outcome);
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
  std::unique_ptr<TProgressBar> Bar;
  if (Options.Progress && !EncoderBars(Options)) Bar = std::make_unique<TProgressBar>(stderr, StderrIsTerminal(), "files");
  RunInInputOrder<TInputOutcome>(
      Count, Options.Jobs, [&](size_t Index) { return ConvertFile(Options, Index); },
      [&](size_t Index, TInputOutcome& Outcome) {
        if (Bar) Bar->Clear();
        Outcome.Log.Print();
        if (Page && Outcome.Section) Page->Append(std::move(*Outcome.Section));
        Ok = Outcome.Ok && Ok;
        const size_t Done = Index + 1;
        if (Bar)
          Bar->Report(TProgressStage::psRunning, static_cast<int>(Done * 100 / Count),
                      std::to_string(Done) + "/" + std::to_string(Count));
      });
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
    if (Arg == "-f" || Arg == "-o" || Arg == "--html" || Arg == "--max-pixels" || Arg == "-j" || Arg == "--jobs") {
      if (I + 1 >= argc) return UsageError(Arg + " needs a value");
      const std::string Value = argv[++I];
      if (Arg == "-o") {
        Options.OutputDir = Value;
      } else if (Arg == "--html") {
        Options.HtmlPage = Value;
      } else if (Arg == "-j" || Arg == "--jobs") {
        if (!ParseJobs(Value, Options.Jobs)) return UsageError(Arg + " needs a count of 1 or more: " + Value);
      } else if (Arg == "--max-pixels") {
        if (!ParseCount(Value, Options.Read.MaxPixels)) return UsageError("--max-pixels needs a count: " + Value);
      } else if (!AddFormat(Options, Value)) {
        return UsageError("unknown format: " + Value);
      }
      continue;
    }
    if (Arg == "--no-premultiply") {
      Options.Preset32 = false;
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

  std::unique_ptr<THtmlReport> Page;
  if (!Options.HtmlPage.empty()) {
    if (const std::string Problem = PageProblem(Options); !Problem.empty()) return UsageError(Problem);
    Page = std::make_unique<THtmlReport>(Options.HtmlPage);
  }
  const bool Ok = ConvertFiles(Options, Page.get());
  return SavePage(Page.get(), Options.HtmlPage) && Ok ? 0 : 1;
}
