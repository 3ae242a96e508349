// printf-style filling of message placeholders ("JPEG エラー #%d").
#pragma once

#include <string>

namespace henkan {

[[gnu::format(printf, 1, 2)]] std::string Format(const char* Fmt, ...);

// The system's text for an errno value, as the file messages quote it.
std::string SystemErrorText(int Error);

}  // namespace henkan
