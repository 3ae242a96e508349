#include <henkan/platform/format.h>

#include <henkan/platform/exceptions.h>
#include <henkan/platform/platform_messages.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace henkan {

std::string Format(const char* Fmt, ...) {
  va_list Args;
  va_start(Args, Fmt);
  va_list Copy;
  va_copy(Copy, Args);
  const int Needed = std::vsnprintf(nullptr, 0, Fmt, Copy);
  va_end(Copy);
  std::string Result;
  if (Needed > 0) {
    std::vector<char> Buffer(static_cast<size_t>(Needed) + 1);
    std::vsnprintf(Buffer.data(), Buffer.size(), Fmt, Args);
    Result.assign(Buffer.data(), static_cast<size_t>(Needed));
  }
  va_end(Args);
  return Result;
}

void RaiseOutOfResources() { throw EOutOfResources(msg::kOutOfResources); }

std::string DisplayMessage(const std::string& Message) {
  // Every byte of a multi-byte UTF-8 character is above '.', as is the
  // character itself.
  if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.') return Message + ".";
  return Message;
}

std::string SystemErrorText(int Error) {
  char Buffer[256];
  // GNU strerror_r may return a static string instead of filling Buffer.
  const char* Text = strerror_r(Error, Buffer, sizeof Buffer);
  return Text != nullptr ? Text : "";
}

}  // namespace henkan
