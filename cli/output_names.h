// The names of henkan-convert's outputs, and the run's checks of them
// before anything is converted: no output replaces an input of the run, and
// no two inputs write one output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace henkan {

struct TOptions;

// The input named "-" is standard input; patterns and messages call it this.
inline constexpr const char kStdinName[] = "stdin";
// The output -O - writes to standard output.
inline constexpr const char kStdoutName[] = "-";

// Raises TUsageError for a --name pattern with a field other than {name},
// {ext} and {frame}, an unclosed brace, or an empty pattern.
void CheckNamePattern(const std::string& Pattern);
bool PatternHasFrame(const std::string& Pattern);

// An input's name as messages give it: "stdin" for "-".
std::string InputLabel(const std::string& Path);

// The output of image Frame of the input at Path in Format's extension
// (".jpg"): -O's file, else the pattern of --name (by default
// Changed_{name}.{ext}, under --frame all Changed_{name}-{frame}.{ext}) in
// the folder of -o, else the input's folder.
std::string OutputPathOf(const TOptions& Options, const std::string& Path, int32_t Frame, const char* Extension);

// Every output of image Frame of the input at Path, in the order written.
std::vector<std::string> OutputsOf(const TOptions& Options, const std::string& Path, int32_t Frame);

// For each input, why it may not write its outputs ("" when it may): one
// of them would replace an input of the run (compared by device and inode,
// and by resolved folder and name), or an earlier input writes it. Decided
// before any input is converted, in input order, so that the answer is the
// same for any -j.
std::vector<std::string> OutputRefusals(const TOptions& Options);

// Why the page may not be written where --html says, or "": it would
// replace an input of the run or an output the run writes, or its folder
// is missing or not writable.
std::string PageProblem(const TOptions& Options);

}  // namespace henkan
