// henkan-convert: the test window's conversions without the window.
//
//   henkan-convert [-f FORMAT] [-o DIR] [--no-premultiply] [--max-pixels N] [--frame N|all] [--info]
//                  [--report] [--html PAGE.html] [--progress] FILE...
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/escaped_names.h"
#include "cli/html_report.h"
#include "cli/input_checks.h"
#include "cli/input_picture.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "front_end/actions.h"
#include "platform/temporary_files.h"
#include "platform/format.h"

namespace {

using namespace henkan;

constexpr const char kUsage[] =
    "usage: henkan-convert [-f FORMAT] [-o DIR] [--no-premultiply] [--max-pixels N]\n"
    "                      [--frame N|all] [--info] [--report] [--html PAGE.html]\n"
    "                      [--progress] FILE...\n"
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
    "  --progress        a progress bar on stderr fed by the encoder's progress\n"
    "                    reports, drawn only when stderr is a terminal\n"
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
  TInputOptions Input{true, TBmpReadOptions{uint64_t{1} << 28}};
  int32_t Frame = 0;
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
std::unique_ptr<TInputPicture> OpenInput(const TOptions& Options, const std::string& Path, THtmlReport* Page) {
  std::unique_ptr<TInputPicture> Input;
  try {
    const TInputFile File = OpenInputFile(Path);
    if (!File.Stream) {
      InputFailed(Path, File.Problem, Page);
      return nullptr;
    }
    Input = std::make_unique<TInputPicture>(*File.Stream, Options.Input);
  } catch (const EInputRefused& E) {
    InputFailed(Path, E.Message(), Page);
    return nullptr;
  } catch (const Exception& E) {
    InputFailed(Path, DisplayMessage(E.Message()), Page);
    return nullptr;
  }
  if (Input->FrameCount() == 0) {
    InputFailed(Path, msg::kEmptyInput, Page);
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

// Every output of one image of the input, in the order written.
std::vector<std::string> OutputsOf(const TOptions& Options, const std::string& Folder, const std::string& Name) {
  std::vector<std::string> Outputs;
  for (const TActionFormat* Format : Options.Formats) Outputs.push_back(ActionOutputPath(Folder, Name, Format->Extension));
  return Outputs;
}

// Converts one decoded image into each format; false when one failed.
bool ConvertImage(const TOptions& Options, const std::string& Path, TBitmap& Bitmap, const std::string& Folder,
                  const std::string& Name, THtmlReport* Page, TInputFrame Frame) {
  const std::string Reference = ReportReference(Bitmap);
  if (Page) Page->BeginInput(Path, Bitmap, Reference, Frame);
  bool Ok = true;
  for (const TActionFormat* Format : Options.Formats) {
    const std::string Output = ActionOutputPath(Folder, Name, Format->Extension);
    try {
      const auto Start = std::chrono::steady_clock::now();
      Encode(Options, *Format, Bitmap, Output);
      const auto Elapsed = std::chrono::steady_clock::now() - Start;
      std::error_code Error;
      const auto Bytes = std::filesystem::file_size(Output, Error);
      const double Milliseconds = std::chrono::duration<double, std::milli>(Elapsed).count();
      std::printf("%s\t%s\t%llu\t%.1f\n", EscapedName(Output).c_str(), Format->Name,
                  static_cast<unsigned long long>(Error ? 0 : Bytes), Milliseconds);
      if (Options.Report || Page) {
        const TConversionReport Report =
            BuildReport(Bitmap, Reference, Format->Name, Output, Error ? 0 : Bytes, Milliseconds);
        if (Options.Report) std::printf("%s\n", FormatReport(Report).c_str());
        if (Page) Page->AddOutput(Report, Output);
      }
    } catch (const Exception& E) {
      InputFailed(Path, DisplayMessage(E.Message()), Page);
      Ok = false;
    }
  }
  return Ok;
}

bool ConvertFile(const TOptions& Options, size_t Index, const std::string& Path, TOutputClaims& Claims,
                 THtmlReport* Page) {
  const std::unique_ptr<TInputPicture> Input = OpenInput(Options, Path, Page);
  if (!Input) return false;
  const int32_t Count = Input->FrameCount();
  if (Options.Frame >= Count) {
    InputFailed(Path, Format(msg::kFrameBeyondLast, Options.Frame, Count), Page);
    return false;
  }
  const std::vector<int32_t> Frames = [&] {
    if (Options.Frame != kAllFrames) return std::vector<int32_t>{Options.Frame};
    std::vector<int32_t> All(static_cast<size_t>(Count));
    for (int32_t I = 0; I < Count; ++I) All[static_cast<size_t>(I)] = I;
    return All;
  }();
  const std::string Name = NameOf(Path);
  auto ImageName = [&](int32_t Frame) { return Options.Frame == kAllFrames ? FrameName(Name, Frame) : Name; };
  std::string Folder = Options.OutputDir.empty() ? FolderOf(Path) : Options.OutputDir;
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';

  std::vector<std::string> Outputs;
  for (const int32_t Frame : Frames)
    for (const std::string& Output : OutputsOf(Options, Folder, ImageName(Frame))) Outputs.push_back(Output);
  if (const auto Taken = Claims.Claim(Index, Path, Outputs)) {
    InputFailed(Path, Format(msg::kOutputTaken, Taken->first.c_str(), Taken->second.c_str()), Page);
    return false;
  }

  bool Ok = true;
  for (const int32_t Frame : Frames) {
    std::unique_ptr<TBitmap> Bitmap;
    try {
      Bitmap = Input->Frame(Frame);
    } catch (const Exception& E) {
      InputFailed(Path, DisplayMessage(E.Message()), Page);
      return false;
    }
    for (const std::string& Warning : Input->TakeWarnings()) PrintInputLine(Path, Warning);
    if (Options.Info && Frame == Frames.front()) {
      std::printf("%s\t%d\t%d\t%s\t%s\t%s\t%s\t%d\n", EscapedName(Name).c_str(), Bitmap->Width(), Bitmap->Height(),
                  PixelFormatName(Bitmap->PixelFormat()), AlphaFormatName(Bitmap->AlphaFormat()),
                  HandleTypeName(Bitmap->HandleType()), Input->Format(), Count);
    }
    Ok = ConvertImage(Options, Path, *Bitmap, Folder, ImageName(Frame), Page, {Frame, Count}) && Ok;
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
  } catch (const Exception& E) {
    PrintInputLine(PagePath, DisplayMessage(E.Message()));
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
    if (Arg == "-f" || Arg == "-o" || Arg == "--html" || Arg == "--max-pixels" || Arg == "--frame") {
      if (I + 1 >= argc) return UsageError(Arg + " needs a value");
      const std::string Value = argv[++I];
      if (Arg == "-o") {
        Options.OutputDir = Value;
      } else if (Arg == "--html") {
        Options.HtmlPage = Value;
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

  std::unique_ptr<THtmlReport> Page;
  if (!Options.HtmlPage.empty()) Page = std::make_unique<THtmlReport>(Options.HtmlPage);
  TOutputClaims Claims;
  bool Ok = true;
  for (size_t I = 0; I < Options.Files.size(); ++I) Ok = ConvertFile(Options, I, Options.Files[I], Claims, Page.get()) && Ok;
  return SavePage(Page.get(), Options.HtmlPage) && Ok ? 0 : 1;
}
