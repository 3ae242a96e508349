// Message texts of henkan-convert itself (the library's failures keep their
// own texts, as the window shows them).
#pragma once

namespace henkan::msg {

// An input that is not a regular file: what it is.
inline constexpr const char kNotRegularFile[] = "not a regular file (%s); only regular files are read";
// An input whose first bytes are the signature of none of the formats read.
inline constexpr const char kUnknownContent[] =
    "not a BMP, PNG, JPEG or GIF file: its first bytes are none of their signatures";
// --frame N on a file of fewer images: N, the file's images.
inline constexpr const char kFrameBeyondLast[] = "there is no image %d: the file holds %d";
// --frame all beyond the budget: images, screen width, height, the budget.
inline constexpr const char kAllFramesOverBudget[] =
    "--frame all would draw %d images of %d x %d pixels, more than the %llu pixels allowed in all "
    "(--max-pixels times %llu); nothing is written for it";
// Two inputs of one run naming the same output: the output, the earlier input.
inline constexpr const char kOutputTaken[] = "its output %s would overwrite that of %s; nothing is written for it";
// An output of an input that is itself an input of the run: the output, that input.
inline constexpr const char kOutputReplacesInput[] =
    "its output %s would replace the input %s of this run; nothing is written for it";
// --no-clobber and a file at the output's name: the output.
inline constexpr const char kLeftAsItIs[] = "%s exists and is left as it is (--no-clobber)";
inline constexpr const char kStdinUnreadable[] = "stdin cannot be read";
inline constexpr const char kStdoutUnwritable[] = "stdout cannot be written";
inline constexpr const char kEmptyInput[] = "the file is empty (0 bytes): there is no picture to convert";

inline constexpr const char kAllAlphaZero[] =
    "warning: every alpha byte is 0, so the picture is fully transparent and its premultiplied output "
    "is black; --no-premultiply keeps its colours";

}  // namespace henkan::msg
