// The exception classes of the whole system. Every failure is one of these,
// carrying a fixed UTF-8 message from a subsystem's message table.
#pragma once

#include <stdexcept>
#include <string>

#include <henkan/platform/platform_export.h>

namespace henkan {

// Every exception class is exported, whichever library defines it: one is
// thrown in one library and caught in another or in the program, which
// takes one type information across the libraries.
class HENKAN_PLATFORM_API Exception : public std::exception {
 public:
  explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
  // A failure the system reported: its error number (errno) kept for a
  // caller that names the cause, the message staying the fixed text.
  Exception(std::string Message, int SystemError) : FMessage(std::move(Message)), FSystemError(SystemError) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const { return FMessage; }
  // The system's error number behind the failure; 0 when none is known.
  int SystemError() const { return FSystemError; }
  // The name messages and displays use for the class.
  virtual const char* ClassName() const { return "Exception"; }

 private:
  std::string FMessage;
  int FSystemError = 0;
};

#define HENKAN_EXCEPTION(Name, Base)                         \
  class HENKAN_PLATFORM_API Name : public Base {             \
   public:                                                   \
    using Base::Base;                                        \
    const char* ClassName() const override { return #Name; } \
  }

// The silent abort: ends an operation without a message box.
HENKAN_EXCEPTION(EAbort, Exception);
HENKAN_EXCEPTION(EConvertError, Exception);
HENKAN_EXCEPTION(EOSError, Exception);
HENKAN_EXCEPTION(EOutOfMemory, Exception);
HENKAN_EXCEPTION(EOutOfResources, EOutOfMemory);
HENKAN_EXCEPTION(EInvalidOperation, Exception);
// An index outside a list's items.
HENKAN_EXCEPTION(EListError, Exception);
HENKAN_EXCEPTION(EInvalidGraphic, Exception);
HENKAN_EXCEPTION(EInvalidGraphicOperation, Exception);
HENKAN_EXCEPTION(EStreamError, Exception);
HENKAN_EXCEPTION(EFilerError, EStreamError);
HENKAN_EXCEPTION(EReadError, EFilerError);
HENKAN_EXCEPTION(EWriteError, EFilerError);
HENKAN_EXCEPTION(EFileStreamError, EStreamError);
HENKAN_EXCEPTION(EFOpenError, EFileStreamError);
HENKAN_EXCEPTION(EFCreateError, EFileStreamError);

// Running out of memory as this system reports it: EOutOfResources with the
// system's message ("システムリソースが足りません"). The public operations of
// the image classes and the actions translate std::bad_alloc into it at
// their edges, so that a caller sees one of the system's exceptions.
[[noreturn]] HENKAN_PLATFORM_API void RaiseOutOfResources();

// The text a message box shows for Message: "." is appended when the last
// character comes after "." in code order (a message ending in a space or a
// full stop stays as it is).
HENKAN_PLATFORM_API std::string DisplayMessage(const std::string& Message);

}  // namespace henkan
