/*
 * Escapes a name byte by byte; the backslash is escaped too, so two different names never print
 * alike.
 */
#include "escaped_names.h"

namespace henkan {

std::string EscapedName(const std::string& Name) {
  std::string Escaped;
  Escaped.reserve(Name.size());
  for (const char C : Name) {
    // Where char is signed, UTF-8 bytes are negative and would fall below 0x20 without this cast.
    const auto Byte = static_cast<unsigned char>(C);
    if (Byte >= 0x20 && Byte != 0x7F && Byte != '\\') {
      Escaped += C;
      continue;
    }
    Escaped += '\\';
    switch (Byte) {
      case '\\': Escaped += '\\'; break;
      case '\a': Escaped += 'a'; break;
      case '\b': Escaped += 'b'; break;
      case '\t': Escaped += 't'; break;
      case '\n': Escaped += 'n'; break;
      case '\v': Escaped += 'v'; break;
      case '\f': Escaped += 'f'; break;
      case '\r': Escaped += 'r'; break;
      default:
        // Three bits a digit, highest first: 0x1B becomes \033.
        Escaped += static_cast<char>('0' + (Byte >> 6));
        Escaped += static_cast<char>('0' + ((Byte >> 3) & 7));
        Escaped += static_cast<char>('0' + (Byte & 7));
    }
  }
  return Escaped;
}

}  // namespace henkan
