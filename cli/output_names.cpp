#include "output_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "cli_messages.h"
#include "options.h"
#include "page_conflicts.h"
#include <henkan/platform/format.h>

namespace henkan {

namespace {

constexpr const char kDefaultPattern[] = "Changed_{name}.{ext}";
constexpr const char kDefaultFramePattern[] = "Changed_{name}-{frame}.{ext}";

// Calls Field(name) for each {name} of Pattern and Text(part) for the text
// between them; false for an unclosed brace.
template <class FText, class FField>
bool WalkPattern(const std::string& Pattern, FText&& Text, FField&& Field) {
  size_t At = 0;
  while (At < Pattern.size()) {
    const size_t Open = Pattern.find('{', At);
    Text(Pattern.substr(At, Open == std::string::npos ? std::string::npos : Open - At));
    if (Open == std::string::npos) break;
    const size_t Close = Pattern.find('}', Open);
    if (Close == std::string::npos) return false;
    Field(Pattern.substr(Open + 1, Close - Open - 1));
    At = Close + 1;
  }
  return true;
}

std::string FolderOf(const std::string& Path) {
  const auto Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

std::string NameOf(const std::string& Path) {
  const auto Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// The input's name without the text from its last ".", as the window
// names its outputs.
std::string StemOf(const std::string& Path) {
  const std::string Name = Path == "-" ? std::string(kStdinName) : NameOf(Path);
  const auto Dot = Name.find_last_of('.');
  return Dot == std::string::npos ? Name : Name.substr(0, Dot);
}

// The folder the input's outputs go to, with its trailing delimiter: DIR of
// -o, else the input's folder (the working folder for stdin).
std::string OutputFolderOf(const TOptions& Options, const std::string& Path) {
  std::string Folder = Options.OutputDir.empty() ? (Path == "-" ? std::string() : FolderOf(Path)) : Options.OutputDir;
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  return Folder;
}

// The image whose outputs claim an input's names: the one converted, or
// image 0 under --frame all (two inputs' framed names meet only when their
// names without extension do, and then they meet at image 0).
int32_t ClaimingFrame(const TOptions& Options) { return Options.Frame == kAllFrames ? 0 : Options.Frame; }

// The images of --frame all whose outputs a file at Path could be named
// like, whatever the pattern: every number its name holds.
std::vector<int32_t> FramesNamedBy(const std::string& Path) {
  const std::string Name = NameOf(Path);
  std::vector<int32_t> Frames;
  for (size_t At = Name.find_first_of("0123456789"); At != std::string::npos;) {
    const size_t End = std::min(Name.find_first_not_of("0123456789", At), Name.size());
    if (End - At <= 9) Frames.push_back(static_cast<int32_t>(std::strtoul(Name.substr(At, End - At).c_str(), nullptr, 10)));
    At = Name.find_first_of("0123456789", End);
  }
  return Frames;
}

// The outputs of the input at Path that may meet one of Names (the inputs,
// the page): those of the image it converts, and under --frame all also
// those of each image number a name carries that could be one of its own
// (the name holds the input's, or the pattern does not name it).
std::vector<std::string> ClaimedOutputs(const TOptions& Options, const std::string& Path,
                                        const std::vector<std::string>& Names) {
  std::vector<std::string> Outputs = OutputsOf(Options, Path, ClaimingFrame(Options));
  if (Options.Frame != kAllFrames) return Outputs;
  const std::string Stem = StemOf(Path);
  const bool Named = Options.NamePattern.empty() || Options.NamePattern.find("{name}") != std::string::npos;
  std::vector<int32_t> Frames;
  for (const std::string& Name : Names)
    if (!Named || NameOf(Name).find(Stem) != std::string::npos)
      for (const int32_t Frame : FramesNamedBy(Name)) Frames.push_back(Frame);
  std::sort(Frames.begin(), Frames.end());
  Frames.erase(std::unique(Frames.begin(), Frames.end()), Frames.end());
  for (const int32_t Frame : Frames)
    if (Frame != ClaimingFrame(Options))
      for (const std::string& Output : OutputsOf(Options, Path, Frame)) Outputs.push_back(Output);
  return Outputs;
}

// A file as the system knows it.
struct TIdentity {
  dev_t Device;
  ino_t Inode;
  auto operator<=>(const TIdentity&) const = default;
};



// The inputs of the run, each found by its identity (what it opens: a link
// followed) and by its entry (its resolved folder and name).
class TInputIndex {
 public:
  explicit TInputIndex(const std::vector<std::string>& Files) {
    for (size_t I = 0; I < Files.size(); ++I) {
      struct stat Status {};
      const bool Found = Files[I] == "-" ? ::fstat(STDIN_FILENO, &Status) == 0 && S_ISREG(Status.st_mode)
                                         : ::stat(Files[I].c_str(), &Status) == 0;
      if (Found) FByIdentity.emplace(TIdentity{Status.st_dev, Status.st_ino}, I);
      if (Files[I] != "-") FByEntry.emplace(EntryOf(Files[I]), I);
    }
  }

  // The input an output at Path would replace, if any.
  std::optional<size_t> Replaced(const std::string& Path) const {
    if (Path == kStdoutName) return std::nullopt;
    if (const auto Entry = FByEntry.find(EntryOf(Path)); Entry != FByEntry.end()) return Entry->second;
    // What stands at the name (a link there is replaced, not followed), and
    // what it leads to: either being an input is refused.
    struct stat Status {};
    for (const auto Look : {::lstat, ::stat}) {
      if (Look(Path.c_str(), &Status) != 0) continue;
      const auto Found = FByIdentity.find(TIdentity{Status.st_dev, Status.st_ino});
      if (Found != FByIdentity.end()) return Found->second;
    }
    return std::nullopt;
  }

 private:
  std::map<TIdentity, size_t> FByIdentity;
  std::map<std::string, size_t> FByEntry;
};

}  // namespace

void CheckNamePattern(const std::string& Pattern) {
  std::string Unknown;
  const bool Closed = WalkPattern(
      Pattern, [](const std::string&) {},
      [&](const std::string& Field) {
        if (Field != "name" && Field != "ext" && Field != "frame" && Unknown.empty()) Unknown = Field;
      });
  if (Pattern.empty()) throw TUsageError("--name needs a pattern, as Changed_{name}.{ext}");
  if (!Closed) throw TUsageError("--name: a { without its }: " + Pattern);
  if (!Unknown.empty()) throw TUsageError("--name: unknown field {" + Unknown + "} (use {name}, {ext}, {frame})");
}

bool PatternHasFrame(const std::string& Pattern) { return Pattern.find("{frame}") != std::string::npos; }

std::string InputLabel(const std::string& Path) { return Path == "-" ? kStdinName : Path; }

std::string OutputPathOf(const TOptions& Options, const std::string& Path, int32_t Frame, const char* Extension) {
  if (!Options.OutputFile.empty()) return Options.OutputFile;
  const std::string Pattern = !Options.NamePattern.empty()     ? Options.NamePattern
                              : Options.Frame == kAllFrames ? kDefaultFramePattern
                                                             : kDefaultPattern;
  std::string Name;
  WalkPattern(
      Pattern, [&](const std::string& Text) { Name += Text; },
      [&](const std::string& Field) {
        if (Field == "name") Name += StemOf(Path);
        else if (Field == "ext") Name += Extension + 1;  // without its "."
        else if (Field == "frame") Name += std::to_string(Frame);
      });
  return OutputFolderOf(Options, Path) + Name;
}

std::vector<std::string> OutputsOf(const TOptions& Options, const std::string& Path, int32_t Frame) {
  std::vector<std::string> Outputs;
  for (const TActionFormat* Format : Options.Formats) Outputs.push_back(OutputPathOf(Options, Path, Frame, Format->Extension));
  return Outputs;
}

std::vector<std::string> OutputRefusals(const TOptions& Options) {
  const std::vector<std::string>& Files = Options.Files;
  const TInputIndex Inputs(Files);
  // The outputs claimed so far, each with the input that writes it, by
  // entry: a later input naming one is refused instead of overwriting it.
  std::map<std::string, size_t> Claims;
  std::vector<std::string> Refusals(Files.size());
  for (size_t I = 0; I < Files.size(); ++I) {
    const std::vector<std::string> Outputs = ClaimedOutputs(Options, Files[I], Files);
    for (const std::string& Output : Outputs) {
      if (const auto Replaced = Inputs.Replaced(Output)) {
        Refusals[I] = Format(msg::kOutputReplacesInput, Output.c_str(), InputLabel(Files[*Replaced]).c_str());
        break;
      }
      const auto Claim = Output == kStdoutName ? Claims.end() : Claims.find(EntryOf(Output));
      if (Claim != Claims.end() && Claim->second != I) {
        Refusals[I] = Format(msg::kOutputTaken, Output.c_str(), InputLabel(Files[Claim->second]).c_str());
        break;
      }
    }
    if (!Refusals[I].empty()) continue;
    for (const std::string& Output : Outputs)
      if (Output != kStdoutName) Claims.emplace(EntryOf(Output), I);
  }
  return Refusals;
}

std::string PageProblem(const TOptions& Options) {
  const std::string& Page = Options.HtmlPage;
  std::vector<std::string> Outputs;
  for (const std::string& File : Options.Files)
    for (const std::string& Output : ClaimedOutputs(Options, File, {Page})) Outputs.push_back(Output);
  std::vector<std::string> Inputs;
  for (const std::string& File : Options.Files)
    if (File != "-") Inputs.push_back(File);
  if (const std::string Conflict = PageConflict(Page, Inputs, Outputs); !Conflict.empty())
    return "--html " + Page + " would replace " + Conflict;
  // Found missing only once every picture is converted, the page would cost
  // the whole run: the folder must be there and writable from the start.
  const std::string Folder = FolderOf(Page).empty() ? "." : FolderOf(Page);
  struct stat Status {};
  if (::stat(Folder.c_str(), &Status) != 0 || !S_ISDIR(Status.st_mode))
    return "--html " + Page + ": the folder " + Folder + " does not exist";
  if (::access(Folder.c_str(), W_OK | X_OK) != 0) return "--html " + Page + ": the folder " + Folder + " is not writable";
  return "";
}

}  // namespace henkan
