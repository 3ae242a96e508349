/*
 * Turns the argument list into TOptions and turns settings back into the names the options accept.
 * ParseCommandLine walks the arguments once, looking each option up in a table of value options
 * and then in one of flags, whose entries write straight into the options. Anything wrong with a
 * single value raises TUsageError on the spot; rules that involve several options wait for
 * CheckTogether, after the last argument. The name tables serve both directions, so what the
 * report prints can be typed back as an option.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "output_names.h"

namespace henkan {

namespace {

// The parameter is an unsigned char because tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return std::tolower(C); });
  return Text;
}

// A count given in decimal digits only.
bool ParseCount(const std::string& Text, uint64_t& Value) {
  // strtoull alone would skip leading spaces and accept a sign, turning "-1" into a huge count, so
  // anything but digits is turned away first.
  if (Text.empty() || Text.find_first_not_of("0123456789") != std::string::npos) return false;
  // strtoull sets errno on overflow but does not clear it on success, so a stale value would
  // reject a good number.
  errno = 0;
  Value = std::strtoull(Text.c_str(), nullptr, 10);
  return errno == 0;
}

// A whole number within Low..High, else a usage error naming the option.
int Ranged(const std::string& Option, const std::string& Value, int Low, int High) {
  // Low and High must not be negative, since they are compared as unsigned. Leading zeros are
  // accepted: "007" is 7.
  uint64_t Number = 0;
  if (!ParseCount(Value, Number) || Number < static_cast<uint64_t>(Low) || Number > static_cast<uint64_t>(High))
    throw TUsageError(Option + " needs a whole number from " + std::to_string(Low) + " to " + std::to_string(High) +
                      ": " + Value);
  return static_cast<int>(Number);
}

// A count of jobs: decimal digits, 1 or more. More jobs than files start
// no more threads than files, so a large count costs nothing.
unsigned ParseJobs(const std::string& Option, const std::string& Value) {
  uint64_t Count = 0;
  if (!ParseCount(Value, Count) || Count == 0) throw TUsageError(Option + " needs a count of 1 or more: " + Value);
  // The cap of 65536 is applied before the narrowing. Without it 4294967296 would become 0 in a
  // 32-bit unsigned, which TOptions takes as not given.
  return static_cast<unsigned>(std::min<uint64_t>(Count, 1u << 16));
}

// jpeg, jpg, gif, png in any case; nullptr for anything else.
const TActionFormat* FormatNamed(const std::string& Name) {
  const std::string Key = Lower(Name);
  return FindActionFormat(Key == "jpg" ? "jpeg" : Key);
}

// Repeated -f options add up. After "-f gif -f all" gif stays first and the remaining formats
// follow in the order of ActionFormats. Duplicates are recognised by address, so both lookups must
// hand out the same table entries.
void AddFormat(TOptions& Options, const std::string& Name) {
  std::vector<const TActionFormat*> Wanted;
  if (Lower(Name) == "all") {
    for (const TActionFormat& F : ActionFormats()) Wanted.push_back(&F);
  } else if (const TActionFormat* F = FormatNamed(Name)) {
    Wanted.push_back(F);
  } else {
    throw TUsageError("unknown format: " + Name + " (jpeg, jpg, gif, png or all)");
  }
  // A format asked for twice is written once, where it was first asked for.
  for (const TActionFormat* F : Wanted)
    if (std::find(Options.Formats.begin(), Options.Formats.end(), F) == Options.Formats.end())
      Options.Formats.push_back(F);
}

// One pair of a table read both ways: Lookup goes from the typed text to the value, NameOf from
// the value to the text.
template <class TValue>
struct TNamed {
  const char* Name;
  TValue Value;
};

// The names in these tables must be lower case, as Lookup lowers the typed value but not the
// table's entry.
constexpr TNamed<TDitherMode> kDitherNames[] = {
    {"nearest", TDitherMode::dmNearest},         {"floyd-steinberg", TDitherMode::dmFloydSteinberg},
    {"stucki", TDitherMode::dmStucki},           {"sierra", TDitherMode::dmSierra},
    {"jajuni", TDitherMode::dmJaJuNI},           {"steve-arche", TDitherMode::dmSteveArche},
    {"burkes", TDitherMode::dmBurkes},
};

// Every reduction but rmPalette, which needs a palette the command line
// has no way to give.
constexpr TNamed<TColorReduction> kReductionNames[] = {
    {"quantize", TColorReduction::rmQuantize},
    {"quantize-windows", TColorReduction::rmQuantizeWindows},
    {"windows20", TColorReduction::rmWindows20},
    {"windows256", TColorReduction::rmWindows256},
    {"windows-gray", TColorReduction::rmWindowsGray},
    {"monochrome", TColorReduction::rmMonochrome},
    {"grayscale", TColorReduction::rmGrayScale},
    {"netscape", TColorReduction::rmNetscape},
};

// FiltersName lists filters in this order, whatever order they were typed in: "paeth,sub" comes
// back as "sub,paeth".
constexpr TNamed<TFilter> kFilterNames[] = {
    {"none", TFilter::pfNone}, {"sub", TFilter::pfSub}, {"up", TFilter::pfUp},
    {"average", TFilter::pfAverage}, {"paeth", TFilter::pfPaeth},
};

template <class TValue, size_t N>
std::string NameList(const TNamed<TValue> (&Names)[N]) {
  std::string List;
  for (const auto& Named : Names) {
    if (!List.empty()) List += ", ";
    List += Named.Name;
  }
  return List;
}

template <class TValue, size_t N>
TValue Lookup(const TNamed<TValue> (&Names)[N], const std::string& Option, const std::string& Value) {
  for (const auto& Named : Names)
    if (Lower(Value) == Named.Name) return Named.Value;
  throw TUsageError(Option + " needs one of " + NameList(Names) + ": " + Value);
}

template <class TValue, size_t N>
const char* NameOf(const TNamed<TValue> (&Names)[N], TValue Value) {
  for (const auto& Named : Names)
    if (Named.Value == Value) return Named.Name;
  // Reached for a value without an entry, such as rmPalette.
  return "?";
}

// Splits at commas and joins the bits of the items. "sub,paeth" gives "sub" from offset 0, then
// "paeth" from offset 4, where no further comma ends the loop. An empty item, as in "sub," or an
// empty value, matches no name and is a usage error. Naming a filter twice changes nothing.
TFilters ParseFilters(const std::string& Option, const std::string& Value) {
  uint8_t Bits = 0;
  size_t Start = 0;
  for (;;) {
    const size_t Comma = Value.find(',', Start);
    const std::string Item = Value.substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start);
    Bits |= TFilters{Lookup(kFilterNames, Option, Item)}.Bits();
    if (Comma == std::string::npos) break;
    Start = Comma + 1;
  }
  return TFilters::FromBits(Bits);
}

int32_t ParseFrame(const std::string& Value) {
  uint64_t Frame = 0;
  // The value for all is -1, which no number can produce because ParseCount accepts digits alone.
  // Whether the image exists is found out later, when TInputPicture is asked for it.
  if (Value == "all") return kAllFrames;
  if (!ParseCount(Value, Frame) || Frame > INT32_MAX)
    throw TUsageError("--frame needs an image number or all: " + Value);
  return static_cast<int32_t>(Frame);
}

using TValueOption = std::function<void(TOptions&, const std::string& Option, const std::string& Value)>;
using TFlagOption = std::function<void(TOptions&)>;

// The options that take a value, by every name they go by. Another option
// is one more entry here (or in kFlagOptions).
const std::map<std::string, TValueOption>& ValueOptions() {
  // Built on the first call and kept for the rest of the run. Chained assignments give aliases the
  // same handler, and the handler receives the name as typed, so an error can quote the alias that
  // was used. A repeated option overwrites its earlier value, except for the format, which
  // accumulates.
  static const std::map<std::string, TValueOption> Table = [] {
    std::map<std::string, TValueOption> T;
    T["-f"] = T["--format"] = [](TOptions& O, auto&, auto& V) { AddFormat(O, V); };
    T["-o"] = [](TOptions& O, auto&, auto& V) { O.OutputDir = V; };
    T["-O"] = T["--output"] = [](TOptions& O, auto&, auto& V) { O.OutputFile = V; };
    T["--name"] = [](TOptions& O, auto&, auto& V) {
      // Checked before it is stored, so an unclosed brace or an unknown field is reported as bad
      // usage and does not reach the naming of outputs.
      CheckNamePattern(V);
      O.NamePattern = V;
    };
    T["--html"] = [](TOptions& O, auto&, auto& V) { O.HtmlPage = V; };
    T["-j"] = T["--jobs"] = [](TOptions& O, auto& N, auto& V) { O.Jobs = ParseJobs(N, V); };
    T["--max-pixels"] = [](TOptions& O, auto&, auto& V) {
      // 0 is accepted here, and TInputPicture::AllFramesRefusal takes it as no limit.
      if (!ParseCount(V, O.Input.Read.MaxPixels)) throw TUsageError("--max-pixels needs a count: " + V);
    };
    T["--frame"] = [](TOptions& O, auto&, auto& V) { O.Frame = ParseFrame(V); };
    T["--quality"] = [](TOptions& O, auto& N, auto& V) { O.Settings.JpegQuality = Ranged(N, V, 1, 100); };
    T["--dither"] = [](TOptions& O, auto& N, auto& V) { O.Settings.Dither = Lookup(kDitherNames, N, V); };
    T["--reduction"] = [](TOptions& O, auto& N, auto& V) { O.Settings.Reduction = Lookup(kReductionNames, N, V); };
    T["--colour-bits"] = T["--color-bits"] = [](TOptions& O, auto& N, auto& V) {
      O.Settings.ColourBits = Ranged(N, V, 3, 8);
    };
    T["--png-level"] = [](TOptions& O, auto& N, auto& V) { O.Settings.PngLevel = Ranged(N, V, 0, 9); };
    T["--png-filters"] = [](TOptions& O, auto& N, auto& V) { O.Settings.PngFilters = ParseFilters(N, V); };
    T["--transparent"] = [](TOptions& O, auto& N, auto& V) {
      // Compared exactly as typed, unlike the names that go through Lookup, where case does not
      // matter.
      if (V == "bottom-left") O.Settings.Transparent = TTransparentChoice::tcBottomLeft;
      else if (V == "none") O.Settings.Transparent = TTransparentChoice::tcNone;
      else throw TUsageError(N + " needs bottom-left or none: " + V);
    };
    return T;
  }();
  return Table;
}

const std::map<std::string, TFlagOption>& FlagOptions() {
  static const std::map<std::string, TFlagOption> Table = [] {
    std::map<std::string, TFlagOption> T;
    // With the preset off, TInputPicture::Load asks the reader to ignore alpha.
    T["--no-premultiply"] = [](TOptions& O) { O.Input.Preset32 = false; };
    T["--keep-orientation"] = [](TOptions& O) { O.Input.Read.ApplyOrientation = false; };
    T["--keep-colours"] = [](TOptions& O) { O.Input.Read.ConvertToSRGB = false; };
    T["--info"] = [](TOptions& O) { O.Info = true; };
    T["--report"] = [](TOptions& O) { O.Report = true; };
    T["--progress"] = [](TOptions& O) { O.Progress = true; };
    T["-n"] = T["--no-clobber"] = [](TOptions& O) { O.NoClobber = true; };
    T["-q"] = T["--quiet"] = [](TOptions& O) { O.Quiet = true; };
    T["--progressive"] = [](TOptions& O) { O.Settings.JpegProgressive = true; };
    T["--grayscale"] = T["--greyscale"] = [](TOptions& O) { O.Settings.JpegGrayscale = true; };
    T["--interlace"] = [](TOptions& O) { O.Settings.PngInterlace = true; };
    T["--keep-alpha"] = [](TOptions& O) { O.Settings.KeepAlpha = true; };
    return T;
  }();
  return Table;
}

// The format -O FILE names by its extension, when -f gave none.
const TActionFormat* FormatOfOutputFile(const std::string& File) {
  const auto Dot = File.find_last_of('.');
  const auto Slash = File.find_last_of('/');
  // A dot before the last slash belongs to a folder: "dir.gif/out" has no extension, while
  // "dir/out.gif" gives gif. The "-" of stdout has none either, so it needs -f.
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return nullptr;
  return FormatNamed(File.substr(Dot + 1));
}

// The checks of the whole line once every option is read.
void CheckTogether(TOptions& Options) {
  if (Options.Files.empty()) throw TUsageError("no input files");
  // Standard input can be read through just once, so a second "-" would have nothing left to read.
  if (std::count(Options.Files.begin(), Options.Files.end(), "-") > 1)
    throw TUsageError("- (stdin) may be given once only");
  if (Options.Frame == kAllFrames && !Options.NamePattern.empty() && !PatternHasFrame(Options.NamePattern))
    throw TUsageError("--name needs {frame} with --frame all, or the images would share one name");
  // Without {ext}, a pattern such as "{name}" would give the JPEG and the GIF of one picture the
  // same path.
  if (Options.Formats.size() > 1 && !Options.NamePattern.empty() && Options.NamePattern.find("{ext}") == std::string::npos)
    throw TUsageError("--name needs {ext} with more than one format, or the formats would share one name");
  if (Options.OutputFile.empty()) return;
  if (Options.Files.size() != 1) throw TUsageError("-O writes one file: give exactly one input");
  if (!Options.OutputDir.empty() || !Options.NamePattern.empty())
    throw TUsageError("-O names the output itself: -o and --name do not go with it");
  if (Options.Frame == kAllFrames) throw TUsageError("-O writes one file: --frame all writes one per image");
  // An explicit -f wins over the extension: "-f png -O out.gif" writes a PNG to out.gif.
  if (Options.Formats.empty()) {
    const TActionFormat* Format = FormatOfOutputFile(Options.OutputFile);
    if (Format == nullptr)
      throw TUsageError("-O " + Options.OutputFile + ": give -f, or a name ending in .jpg, .jpeg, .gif or .png");
    Options.Formats.push_back(Format);
  }
  // Catches several -f options as well as "-f all", since the extension adds at most one format.
  if (Options.Formats.size() != 1) throw TUsageError("-O writes one file: give one format");
  // The picture's bytes occupy stdout, so text printed there would mix with them, and the report
  // reads the written file back.
  if (Options.OutputFile == "-" && (Options.Report || !Options.HtmlPage.empty() || Options.Info))
    throw TUsageError("-O - writes the picture to stdout: --report, --info and --html need it in a file");
}

}  // namespace

bool TEncoderSettings::AreTheWindows(const TActionFormat& Format) const {
  // A default-constructed object holds the window's settings, so a default changed in the struct
  // is followed here without an edit.
  const TEncoderSettings Window;
  // Tested ahead of the format, so keeping alpha counts as a departure even for JPEG.
  if (KeepAlpha) return false;
  const std::string Name = Format.Name;
  if (Name == "jpeg")
    return JpegQuality == Window.JpegQuality && JpegProgressive == Window.JpegProgressive &&
           JpegGrayscale == Window.JpegGrayscale;
  // From here on the format is GIF or PNG, which share the transparent mark. Settings of other
  // formats are not looked at: a changed JPEG quality leaves the answer for a GIF as it was.
  if (Transparent != Window.Transparent) return false;
  if (Name == "gif") return Dither == Window.Dither && Reduction == Window.Reduction && ColourBits == Window.ColourBits;
  return PngLevel == Window.PngLevel && PngFilters == Window.PngFilters && PngInterlace == Window.PngInterlace;
}

// Options is filled as the arguments are read, so after an exception or an early return for help
// or version it may be partly set and CheckTogether has not run. Use it only when cmConvert is
// returned.
TCommand ParseCommandLine(const std::vector<std::string>& Args, TOptions& Options) {
  for (size_t I = 0; I < Args.size(); ++I) {
    // A copy, because an inline value is cut off below while messages still quote the whole
    // argument from Args.
    std::string Arg = Args[I];
    // Acts at once, so errors further along the line go unreported, but a bad option before it is
    // raised first.
    if (Arg == "--help" || Arg == "-h") return TCommand::cmHelp;
    if (Arg == "--version") return TCommand::cmVersion;
    if (Arg == "--") {
      // Everything after "--" is an input, even a name that begins with a dash.
      Options.Files.insert(Options.Files.end(), Args.begin() + static_cast<std::ptrdiff_t>(I) + 1, Args.end());
      break;
    }
    // A lone "-" means stdin. An empty argument is also kept as an input, and testing for it first
    // keeps Arg[0] from being read on an empty string.
    if (Arg == "-" || Arg.empty() || Arg[0] != '-') {
      Options.Files.push_back(Arg);
      continue;
    }
    // --name=value, and -j8 as make takes it.
    std::optional<std::string> Inline;
    // The first "=" splits, so the value may contain more of them: "--name=a=b.{ext}" gives the
    // pattern "a=b.{ext}". Short options are not split this way.
    if (const auto Equals = Arg.find('='); Arg.starts_with("--") && Equals != std::string::npos) {
      Inline = Arg.substr(Equals + 1);
      Arg.erase(Equals);
    } else if (Arg.size() > 2 && Arg.starts_with("-j") && !Arg.starts_with("--")) {
      // "-j8" becomes "-j" with the value "8". A bare "-j" is too short for this branch and takes
      // the next argument.
      Inline = Arg.substr(2);
      Arg = "-j";
    }
    if (const auto Value = ValueOptions().find(Arg); Value != ValueOptions().end()) {
      if (!Inline && I + 1 >= Args.size()) throw TUsageError(Arg + " needs a value");
      Value->second(Options, Arg, Inline ? *Inline : Args[++I]);
      continue;
    }
    const auto Flag = FlagOptions().find(Arg);
    if (Flag == FlagOptions().end()) throw TUsageError("unknown option: " + Args[I]);
    // Refused instead of ignored, so "--quiet=no" cannot silently turn quiet on.
    if (Inline) throw TUsageError(Arg + " takes no value: " + Args[I]);
    Flag->second(Options);
  }
  CheckTogether(Options);
  // With no format there is nothing to write, so the run shows information instead. This has to
  // follow CheckTogether, which may have taken a format from the -O name.
  if (Options.Formats.empty() && !Options.Info) Options.Info = true;
  return TCommand::cmConvert;
}

const char* DitherName(TDitherMode Mode) { return NameOf(kDitherNames, Mode); }
const char* ReductionName(TColorReduction Reduction) { return NameOf(kReductionNames, Reduction); }

std::string FiltersName(TFilters Filters) {
  std::string List;
  // Walks the name table and not the set, which fixes the order and leaves out the spaces, so the
  // result is a valid value for --png-filters.
  for (const auto& Named : kFilterNames)
    if (Filters.Contains(Named.Value)) {
      if (!List.empty()) List += ',';
      List += Named.Name;
    }
  return List;
}

// The default settings give, for PNG, level=7, filters=sub, interlace=none, mark=bottom-left and
// alpha=composited, with a tab between fields and none at the end.
std::string SettingsFields(const TEncoderSettings& S, const TActionFormat& Format) {
  const std::string Name = Format.Name;
  std::string Fields;
  if (Name == "jpeg") {
    Fields = "quality=" + std::to_string(S.JpegQuality) + "\tprogressive=" + (S.JpegProgressive ? "yes" : "no") +
             "\tgrayscale=" + (S.JpegGrayscale ? "yes" : "no");
  } else if (Name == "gif") {
    // The first operand must be a std::string, as two character pointers cannot be added.
    Fields = std::string("dither=") + DitherName(S.Dither) + "\treduction=" + ReductionName(S.Reduction) +
             "\tcolour_bits=" + std::to_string(S.ColourBits);
  } else {
    Fields = "level=" + std::to_string(S.PngLevel) + "\tfilters=" + FiltersName(S.PngFilters) +
             "\tinterlace=" + (S.PngInterlace ? "adam7" : "none");
  }
  if (Name != "jpeg")
    Fields += std::string("\tmark=") + (S.Transparent == TTransparentChoice::tcNone ? "none" : "bottom-left");
  // JPEG reports composited even when KeepAlpha is set, because that format holds no alpha.
  Fields += std::string("\talpha=") + (S.KeepAlpha && Name != "jpeg" ? "kept" : "composited");
  return Fields;
}

}  // namespace henkan
