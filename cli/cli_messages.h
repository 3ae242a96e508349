// Message texts of henkan-convert itself (the library's failures keep their
// own texts, as the window shows them).
#pragma once

namespace henkan::msg {

// An input that is not a regular file: what it is.
inline constexpr const char kNotRegularFile[] = "not a regular file (%s); only BMP files are read";
inline constexpr const char kEmptyInput[] = "the file is empty (0 bytes): there is no picture to convert";

inline constexpr const char kMissingPixelData[] =
    "warning: pixel data ends early: %llu of %llu bytes are missing and load as 0";
inline constexpr const char kRunLengthEndedEarly[] =
    "warning: run-length data ends before the last row; the rest loads as colour index 0";
inline constexpr const char kIndicesBeyondTable[] =
    "warning: %llu pixels use colour indices beyond the %u-entry colour table and load as black";
inline constexpr const char kAllAlphaZero[] =
    "warning: every alpha byte is 0, so the picture is fully transparent and its premultiplied output "
    "is black; --no-premultiply keeps its colours";

}  // namespace henkan::msg
