// printf-style filling of message placeholders ("JPEG エラー #%d").
#pragma once

#include <string>

#include <henkan/platform/internal_export.h>

namespace henkan {

[[gnu::format(printf, 1, 2)]] HENKAN_PLATFORM_INTERNAL std::string Format(const char* Fmt, ...);

// The system's text for an errno value, as the file messages quote it.
HENKAN_PLATFORM_INTERNAL std::string SystemErrorText(int Error);

}  // namespace henkan
