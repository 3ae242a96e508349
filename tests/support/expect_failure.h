// Checks that an operation fails with one exception class and its exact
// message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include <henkan/platform/exceptions.h>

namespace henkan::test {

// The exception Action raised, as class name and message; "" when none.
template <class F>
std::string FailureOf(F&& Action) {
  try {
    Action();
  } catch (const Exception& E) {
    return std::string(E.ClassName()) + ": " + E.Message();
  } catch (const std::exception& E) {
    return std::string("foreign exception ") + typeid(E).name() + ": " + E.what();
  }
  return "";
}

inline std::string Failure(const char* ClassName, const std::string& Message) {
  return std::string(ClassName) + ": " + Message;
}

}  // namespace henkan::test
