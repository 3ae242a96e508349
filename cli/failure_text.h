// The text of a failure on henkan-convert's stderr line: the window's
// message, with what the library adds where it says more.
#pragma once

#include <exception>
#include <string>

namespace henkan {

// DisplayMessage of the failure's message; for a JPEG failure libjpeg's own
// text follows the message ("JPEG エラー #41 : Maximum supported image
// dimension is 65500 pixels."); running out of memory outside the library's
// reach is the system's out-of-resources message.
std::string FailureText(const std::exception& Failure);

}  // namespace henkan
