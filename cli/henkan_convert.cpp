// henkan-convert: the test window's conversions without the window.
//
//   henkan-convert [-f FORMAT] [-o DIR] [--no-premultiply] [--max-pixels N] [--info] [--report]
//                  [--html PAGE.html] [--progress] FILE.bmp...
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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
    "                      [--info] [--report] [--html PAGE.html] [--progress] FILE.bmp...\n"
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
    "  --progress        a progress bar on stderr fed by the encoder's progress\n"
    "                    reports, drawn only when stderr is a terminal\n"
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
  std::vector<std::string> Files;
};

int UsageError(const std::string& Why) {
  std::fprintf(stderr, "henkan-convert: %s\n\n%s", Why.c_str(), kUsage);
  return 2;
}

// One line on stderr about an input: an error or a warning.
void PrintInputLine(const std::string& Path, const std::string& Line) {
  std::fprintf(stderr, "henkan-convert: %s: %s\n", Path.c_str(), Line.c_str());
}

// A failure of one input: its line on stderr, and its entry on the page.
void InputFailed(const std::string& Path, const std::string& Message, THtmlReport* Page) {
  PrintInputLine(Path, Message);
  if (Page) Page->AddFailure(Path, Message);
}

// A count given in decimal digits only.
bool ParseCount(const std::string& Text, uint64_t& Value) {
  if (Text.empty() || Text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  Value = std::strtoull(Text.c_str(), nullptr, 10);
  return errno == 0;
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

// The action's encoder step; with --progress its encoder reports to a bar.
void Encode(const TOptions& Options, const TActionFormat& Format, TBitmap& Bitmap, const std::string& Output) {
  if (!Options.Progress) {
    Format.Encode(Bitmap, Output);
    return;
  }
  TProgressBar Bar(stderr, StderrIsTerminal(), Format.Name);
  Format.Prepare(Bitmap, Bar.Handler())->SaveToFile(Output);
}

// The input loaded as the window loads it, after the checks of the file;
// null (the reason printed) when there is no picture to convert.
std::unique_ptr<TBitmap> LoadInput(const TOptions& Options, const std::string& Path, THtmlReport* Page) {
  std::unique_ptr<TBitmap> Bitmap;
  try {
    const TInputFile Input = OpenInputFile(Path);
    if (!Input.Stream) {
      InputFailed(Path, Input.Problem, Page);
      return nullptr;
    }
    Bitmap = LoadActionBitmap(*Input.Stream, Options.Preset32, Options.Read);
  } catch (const std::exception& E) {
    InputFailed(Path, FailureText(E), Page);
    return nullptr;
  }
  if (Bitmap->Empty()) {
    InputFailed(Path, msg::kEmptyInput, Page);
    return nullptr;
  }
  for (const std::string& Warning : LoadWarnings(*Bitmap)) PrintInputLine(Path, Warning);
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

bool ConvertFile(const TOptions& Options, const std::string& Path, THtmlReport* Page) {
  const std::unique_ptr<TBitmap> Bitmap = LoadInput(Options, Path, Page);
  if (!Bitmap) return false;
  if (Options.Info) {
    std::printf("%s\t%d\t%d\t%s\t%s\t%s\n", EscapedName(NameOf(Path)).c_str(), Bitmap->Width(), Bitmap->Height(),
                PixelFormatName(Bitmap->PixelFormat()), AlphaFormatName(Bitmap->AlphaFormat()),
                HandleTypeName(Bitmap->HandleType()));
  }
  const std::string Reference = ReportReference(*Bitmap);
  if (Page) Page->BeginInput(Path, *Bitmap, Reference);
  bool Ok = true;
  for (const TActionFormat* Format : Options.Formats) {
    const std::string Output = OutputPathOf(Options, Path, *Format);
    try {
      const auto Start = std::chrono::steady_clock::now();
      Encode(Options, *Format, *Bitmap, Output);
      const auto Elapsed = std::chrono::steady_clock::now() - Start;
      std::error_code Error;
      const auto Bytes = std::filesystem::file_size(Output, Error);
      const double Milliseconds = std::chrono::duration<double, std::milli>(Elapsed).count();
      std::printf("%s\t%s\t%llu\t%.1f\n", EscapedName(Output).c_str(), Format->Name,
                  static_cast<unsigned long long>(Error ? 0 : Bytes), Milliseconds);
      if (Options.Report || Page) {
        const TConversionReport Report =
            BuildReport(*Bitmap, Reference, Format->Name, Output, Error ? 0 : Bytes, Milliseconds);
        if (Options.Report) std::printf("%s\n", FormatReport(Report).c_str());
        if (Page) Page->AddOutput(Report, Output);
      }
    } catch (const std::exception& E) {
      // Running out of memory too (std::bad_alloc from outside the
      // library's reach): this input fails, the next is still converted.
      InputFailed(Path, FailureText(E), Page);
      Ok = false;
    }
  }
  std::fflush(stdout);
  return Ok;
}

// The page is written once every input is converted, replacing an earlier
// one whole; a failure to write it fails the run, with a line naming it.
bool SavePage(const THtmlReport* Page, const std::string& PagePath) {
  if (!Page) return true;
  try {
    Page->Save();
  } catch (const std::exception& E) {
    PrintInputLine(PagePath, FailureText(E));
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
    if (Arg == "-f" || Arg == "-o" || Arg == "--html" || Arg == "--max-pixels") {
      if (I + 1 >= argc) return UsageError(Arg + " needs a value");
      const std::string Value = argv[++I];
      if (Arg == "-o") {
        Options.OutputDir = Value;
      } else if (Arg == "--html") {
        Options.HtmlPage = Value;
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

  std::unique_ptr<THtmlReport> Page;
  if (!Options.HtmlPage.empty()) {
    if (const std::string Problem = PageProblem(Options); !Problem.empty()) return UsageError(Problem);
    Page = std::make_unique<THtmlReport>(Options.HtmlPage);
  }
  bool Ok = true;
  for (const std::string& File : Options.Files) {
    try {
      Ok = ConvertFile(Options, File, Page.get()) && Ok;
    } catch (const std::exception& E) {
      // Out of memory between the steps (the page's pictures, the report):
      // this input fails, the next is still converted.
      InputFailed(File, FailureText(E), Page.get());
      Ok = false;
    }
  }
  return SavePage(Page.get(), Options.HtmlPage) && Ok ? 0 : 1;
}
