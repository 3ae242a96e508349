// Names in the lines henkan-convert prints on stdout, one record a line with
// tab-separated fields: a newline or a tab in a file name would split the
// record, so control characters are escaped as `ls --quoting-style=escape`
// escapes them.
#pragma once

#include <string>

namespace henkan {

// Name with a backslash as "\\", the C escapes \a \b \t \n \v \f \r for
// those control characters and every other control byte (below 0x20, 0x7F)
// as a three-digit octal "\ooo". Other bytes (spaces, UTF-8) stay as they
// are, so an ordinary name prints unchanged.
std::string EscapedName(const std::string& Name);

}  // namespace henkan
