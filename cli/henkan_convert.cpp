// henkan-convert: the test window's conversions without the window.
//
//   henkan-convert [OPTION]... FILE...   (--help lists the options; options.cpp parses them)
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "batch.h"
#include "encoders.h"
#include "options.h"
#include "output_names.h"
#include "cli_messages.h"
#include "escaped_names.h"
#include "failure_text.h"
#include <henkan/cli/html_report.h>
#include <henkan/cli/input_checks.h>
#include <henkan/cli/input_picture.h>
#include "progress.h"
#include <henkan/cli/report.h>
#include <henkan/front_end/actions.h>
#include <henkan/platform/temporary_files.h>
#include <henkan/platform/format.h>

namespace {

using namespace henkan;

constexpr const char kUsage[] =
    "Usage: henkan-convert [OPTION]... FILE...\n"
    "\n"
    "Loads each BMP, PNG, JPEG or GIF file (told apart by their content, not\n"
    "their names; - reads stdin) as the conversion test window loads its\n"
    "bitmaps and writes it in the chosen formats, as the window's buttons do.\n"
    "Without -f nothing is written: each file's --info line is printed.\n"
    "\n"
    "  -f FORMAT         jpeg (or jpg), gif, png or all, in any case; repeatable,\n"
    "                    a format given twice is written once. Each output is\n"
    "                    written as Changed_<name>.jpg / .gif / .png into DIR and\n"
    "                    reported as one line: <path>\\t<format>\\t<bytes>\\t<ms>\n"
    "  -o DIR            output folder (default: the input's folder; for stdin\n"
    "                    the working folder)\n"
    "  --name PATTERN    output names: {name} the input's name without its\n"
    "                    extension (stdin for -), {ext} jpg, gif or png, {frame}\n"
    "                    the image number (needed with --frame all); default\n"
    "                    Changed_{name}.{ext}, with --frame all\n"
    "                    Changed_{name}-{frame}.{ext}\n"
    "  -O FILE, --output FILE\n"
    "                    the one output of one input in one format (from -f, else\n"
    "                    FILE's extension); -O - writes it to stdout, and no line\n"
    "  -n, --no-clobber  leave a file at an output's name as it is, even one that\n"
    "                    comes there while the output is written, with a line on\n"
    "                    stderr saying so (not a failure): a run started again\n"
    "                    resumes where it stopped\n"
    "  -q, --quiet       print no output or report lines (errors and warnings\n"
    "                    still go to stderr)\n"
    "\n"
    "Encoder settings (defaults: the window's, whose bytes they write):\n"
    "  --quality N       JPEG quality, 1 to 100 (75)\n"
    "  --progressive     progressive JPEG\n"
    "  --grayscale       one-component (grey) JPEG\n"
    "  --dither MODE     GIF ditherer: nearest, floyd-steinberg (default),\n"
    "                    stucki, sierra, jajuni, steve-arche, burkes\n"
    "  --reduction R     GIF colours: quantize (an octree palette of the picture,\n"
    "                    default), quantize-windows, windows20, windows256,\n"
    "                    windows-gray, monochrome, grayscale, netscape\n"
    "  --colour-bits N   GIF bits of the octree palette, 3 to 8 (8)\n"
    "  --png-level N     PNG deflate level, 0 to 9 (7)\n"
    "  --png-filters L   PNG row filters to choose from, a comma list of none,\n"
    "                    sub, up, average, paeth (sub)\n"
    "  --interlace       Adam7-interlaced PNG\n"
    "  --transparent T   bottom-left (default): GIF and PNG mark the bottom-left\n"
    "                    pixel's colour transparent, as the window does; none:\n"
    "                    they are written opaque\n"
    "  --keep-alpha      a picture with alpha keeps it: PNG as RGBA with straight\n"
    "                    alpha, GIF with one transparent index for the pixels of\n"
    "                    alpha below 128; JPEG stays composited over black\n"
    "\n"
"  --no-premultiply  load without the 32-bit preset (pf32bit, afDefined);\n"
    "                    by default 32-bit files, and PNG and GIF pictures with\n"
    "                    alpha, are premultiplied by alpha\n"
    "  --max-pixels N    refuse a file declaring more than N pixels (width x\n"
    "                    height) before reading its pixels; default 268435456\n"
    "                    (2^28), 0 for no limit\n"
    "  --keep-orientation  keep a JPEG's or PNG's rows as stored; by default the\n"
    "                    picture is turned upright as its EXIF orientation says,\n"
    "                    as browsers show it\n"
    "  --keep-colours    keep the values as stored; by default a picture with an\n"
    "                    ICC profile (JPEG, PNG) or a PNG with gAMA or cHRM and\n"
    "                    neither sRGB nor iCCP is converted to sRGB, as browsers\n"
    "                    show it (untagged and sRGB pictures keep their values)\n"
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
    "                      profile=      applied when the input's colour profile\n"
    "                                    was applied on load\n"
    "                    then the settings it was written with: JPEG quality=,\n"
    "                    progressive=, grayscale=; GIF dither=, reduction=,\n"
    "                    colour_bits=; PNG level=, filters=, interlace=; GIF and\n"
    "                    PNG mark= (bottom-left or none); alpha= (kept or\n"
    "                    composited)\n"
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
    "  --version         the version\n"
    "\n"
    "Only regular files are read. A file that fails prints one line on stderr,\n"
    "henkan-convert: <file>: <the window's message>, and writes no output; an\n"
    "empty (0-byte) file fails too, and so does one whose content is not BMP,\n"
    "PNG, JPEG or GIF, a --frame beyond its last image, or one whose output\n"
    "an earlier file of the run writes (x.bmp and x.png into one folder). The\n"
    "others are still converted and the exit code is 1. An input that an output\n"
    "of the run would replace (the same file, or the same name in the same\n"
    "folder) fails the input whose output it is, naming both, before anything\n"
    "is converted. A failed write names the output and the system's cause.\n"
    "Bad usage prints one line and exits with 2, and so does an --html page\n"
    "whose folder is missing or not writable.\n"
    "A file that loads but is damaged (pixel data or run-length data ending\n"
    "early, colour indices beyond the table, JPEG or GIF data the decoder\n"
    "reads past) or whose 32-bit alpha bytes are all 0 gets a line\n"
    "henkan-convert: <file>: warning: ... on stderr and is converted as loaded.\n";

// The input's file name as --info prints it.
std::string ShownName(const std::string& Path) {
  const auto Slash = Path.find_last_of('/');
  return Path == "-" ? kStdinName : Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

bool Exists(const std::string& Path) {
  struct stat Status {};
  return ::lstat(Path.c_str(), &Status) == 0;
}

// A failed output's line: the output, the failure, and the system's cause
// when the failure carries one its message does not already give.
std::string OutputFailureText(const std::string& Output, const std::exception& Failure) {
  std::string Text = (Output == kStdoutName ? std::string("stdout") : Output) + ": " + FailureText(Failure);
  const auto* Own = dynamic_cast<const Exception*>(&Failure);
  if (Own == nullptr || Own->SystemError() == 0) return Text;
  const std::string Cause = std::strerror(Own->SystemError());
  if (Text.find(Cause) == std::string::npos) Text += " (" + Cause + ")";
  return Text;
}

// The encoded picture onto stdout, all of it or a failure.
void WriteToStdout(const TMemoryStream& Bytes) {
  const uint8_t* At = Bytes.Memory();
  int64_t Left = const_cast<TMemoryStream&>(Bytes).Size();
  while (Left > 0) {
    const ssize_t N = ::write(STDOUT_FILENO, At, static_cast<size_t>(std::min<int64_t>(Left, 1 << 30)));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) throw EWriteError(msg::kStdoutUnwritable, N < 0 ? errno : ENOSPC);
    At += N;
    Left -= N;
  }
}

// What converting one input printed and added to the page, kept until the
// inputs before it are out.
struct TInputOutcome {
  TInputLog Log;
  std::unique_ptr<THtmlReport> Section;
  bool Ok = true;
};

// One line on stderr about a file: an error or a warning.
std::string FileLine(const std::string& Path, const std::string& Line) {
  return "henkan-convert: " + InputLabel(Path) + ": " + Line + "\n";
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

// Whether each encoder draws its own bar: with --progress when one encoder
// works at a time, the files converted one after the other or a single
// output written (with several at once the run shows the files done
// instead).
bool EncoderBars(const TOptions& Options) {
  const bool OneOutput = Options.Files.size() == 1 && Options.Formats.size() == 1 && Options.Frame != kAllFrames;
  return Options.Progress && (Options.Jobs == 1 || OneOutput);
}

// The action's encoder step; with an encoder bar its encoder reports to it,
// labelled with the file's place among the files when there are several.
// False when --no-clobber found a file come to the output's name while it
// was encoded: that file is left as it is.
bool Encode(const TOptions& Options, size_t Index, const TActionFormat& Format, TBitmap& Bitmap,
            const std::string& Output) {
  std::unique_ptr<TProgressBar> Bar;
  if (EncoderBars(Options)) {
    std::string Label = Format.Name;
    if (Options.Files.size() > 1)
      Label = std::to_string(Index + 1) + "/" + std::to_string(Options.Files.size()) + " " + Label;
    Bar = std::make_unique<TProgressBar>(stderr, StderrIsTerminal(), Label);
  }
  const std::unique_ptr<TGraphic> Encoder =
      PrepareEncoder(Format, Bitmap, Options.Settings, Bar ? Bar->Handler() : TProgressEvent{});
  if (Output == kStdoutName) {
    TMemoryStream Bytes;
    Encoder->SaveToStream(Bytes);
    WriteToStdout(Bytes);
    return true;
  }
  if (!Options.NoClobber) {
    Encoder->SaveToFile(Output);
    return true;
  }
  TReplacingFileStream Stream(Output);
  Encoder->SaveToStream(Stream);
  return Stream.CommitIfAbsent();
}

// The whole of stdin, which may be a pipe: read once into memory.
std::unique_ptr<TMemoryStream> ReadStdin() {
  auto Bytes = std::make_unique<TMemoryStream>();
  std::vector<uint8_t> Block(1 << 16);
  for (;;) {
    const ssize_t N = ::read(STDIN_FILENO, Block.data(), Block.size());
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) throw EReadError(msg::kStdinUnreadable, errno);
    if (N == 0) break;
    Bytes->WriteBuffer(Block.data(), N);
  }
  Bytes->SetPosition(0);
  return Bytes;
}

// The input opened as the window loads its bitmaps, after the checks of
// the file; null (the reason printed) when there is no picture to convert.
std::unique_ptr<TInputPicture> OpenInput(const TOptions& Options, const std::string& Path, TInputOutcome& Outcome) {
  std::unique_ptr<TInputPicture> Input;
  try {
    if (Path == "-") {
      Input = std::make_unique<TInputPicture>(*ReadStdin(), Options.Input);
    } else {
      const TInputFile File = OpenInputFile(Path);
      if (!File.Stream) {
        InputFailed(Outcome, Path, File.Problem);
        return nullptr;
      }
      Input = std::make_unique<TInputPicture>(*File.Stream, Options.Input);
    }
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

// What one output of an image came to: its lines, and for the page its
// figures or its failure.
struct TOutputOutcome {
  TInputLog Log;
  std::optional<TConversionReport> Report;
  std::optional<std::string> Failure;
};

// Writes one output of the image; the outcome says how it went.
TOutputOutcome ConvertOutput(const TOptions& Options, size_t Index, const TActionFormat& Format, TBitmap& Bitmap,
                             const std::string& Reference, const std::string& Output, bool ForPage,
                             bool ProfileApplied) {
  const std::string& Path = Options.Files[Index];
  TOutputOutcome Outcome;
  if (Options.NoClobber && Output != kStdoutName && Exists(Output)) {
    PrintInputLine(Outcome.Log, Path, henkan::Format(msg::kLeftAsItIs, Output.c_str()));
    return Outcome;
  }
  try {
    const auto Start = std::chrono::steady_clock::now();
    if (!Encode(Options, Index, Format, Bitmap, Output)) {
      PrintInputLine(Outcome.Log, Path, henkan::Format(msg::kLeftAsItIs, Output.c_str()));
      return Outcome;
    }
    const auto Elapsed = std::chrono::steady_clock::now() - Start;
    std::error_code Error;
    const auto Bytes = std::filesystem::file_size(Output, Error);
    const double Milliseconds = std::chrono::duration<double, std::milli>(Elapsed).count();
    if (Output == kStdoutName) return Outcome;
    if (!Options.Quiet)
      Outcome.Log.Out(Printed("%s\t%s\t%llu\t%.1f\n", EscapedName(Output).c_str(), Format.Name,
                              static_cast<unsigned long long>(Error ? 0 : Bytes), Milliseconds));
    if (Options.Report || ForPage) {
      const bool WithAlpha = Options.Settings.KeepAlpha && std::string(Format.Name) != "jpeg";
      Outcome.Report =
          BuildReport(Bitmap, Reference, Format.Name, Output, Error ? 0 : Bytes, Milliseconds, WithAlpha);
      Outcome.Report->Settings = SettingsFields(Options.Settings, Format);
      Outcome.Report->ProfileApplied = ProfileApplied;
      if (Options.Report && !Options.Quiet) Outcome.Log.Out(FormatReport(*Outcome.Report) + "\n");
    }
  } catch (const std::exception& E) {
    // Running out of memory too (std::bad_alloc from outside the
    // library's reach): this input fails, the next is still converted.
    Outcome.Failure = OutputFailureText(Output, E);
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
  const size_t Count = Options.Formats.size();
  const std::vector<std::string> Outputs = OutputsOf(Options, Path, Frame.Index);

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
    Done[K] = ConvertOutput(Options, Index, *Options.Formats[K], Picture, Reference, Outputs[K], Page != nullptr,
                            Frame.ProfileApplied);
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
  if (Options.Frame == kAllFrames) {
    if (const std::string Over = Input->AllFramesRefusal(Options.Input.Read.MaxPixels); !Over.empty()) {
      InputFailed(Outcome, Path, Over);
      Outcome.Ok = false;
      return;
    }
  }
  const std::vector<int32_t> Frames = FramesToConvert(Options, Count);
  for (const int32_t Frame : Frames) {
    std::unique_ptr<TBitmap> Bitmap;
    try {
      Bitmap = Frame == Frames.back() ? Input->LastFrame(Frame) : Input->Frame(Frame);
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
      Outcome.Log.Out(Printed("%s\t%d\t%d\t%s\t%s\t%s\t%s\t%d\n", EscapedName(ShownName(Path)).c_str(), Bitmap->Width(),
                              Bitmap->Height(), PixelFormatName(Bitmap->PixelFormat()),
                              AlphaFormatName(Bitmap->AlphaFormat()), HandleTypeName(Bitmap->HandleType()),
                              Input->Format(), Count));
    }
    ConvertImage(Options, Index, *Bitmap, TInputFrame{Frame, Count, Input->ProfileApplied()}, Outcome, Spare);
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

// Bad usage: one line, and where to read more.
int UsageError(const std::string& Why) {
  std::fprintf(stderr, "henkan-convert: %s; try 'henkan-convert --help'\n", Why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);  // a file-size limit fails the write, as a full disk does
  RemoveTemporaryFilesOnSignals();  // an interrupted save leaves no temporary file behind
  TOptions Options;
  try {
    switch (ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), Options)) {
      case TCommand::cmHelp:
        std::fputs(kUsage, stdout);
        return 0;
      case TCommand::cmVersion:
        std::fputs("henkan-convert " HENKAN_VERSION "\n", stdout);
        return 0;
      case TCommand::cmConvert:
        break;
    }
  } catch (const TUsageError& E) {
    return UsageError(E.what());
  }
  if (Options.Jobs == 0) Options.Jobs = UsableProcessors();

  std::unique_ptr<THtmlReport> Page;
  if (!Options.HtmlPage.empty()) {
    if (const std::string Problem = PageProblem(Options); !Problem.empty()) return UsageError(Problem);
    Page = std::make_unique<THtmlReport>(Options.HtmlPage);
  }
  const bool Ok = ConvertFiles(Options, Page.get());
  return SavePage(Page.get(), Options.HtmlPage) && Ok ? 0 : 1;
}
