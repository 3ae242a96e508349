/*
 * Chooses a failure's text by its dynamic type, the first matching test winning, and passes it
 * through DisplayMessage.
 */
#include "failure_text.h"

#include <new>

#include <henkan/jpeg/jpeg.h>
#include <henkan/platform/platform_messages.h>

namespace henkan {

std::string FailureText(const std::exception& Failure) {
  // An EJPEG with empty library text falls through to the tests below.
  if (const auto* Jpeg = dynamic_cast<const EJPEG*>(&Failure); Jpeg && !Jpeg->LibraryText().empty())
    return DisplayMessage(Jpeg->Message() + " : " + Jpeg->LibraryText());
  if (const auto* Own = dynamic_cast<const Exception*>(&Failure)) return DisplayMessage(Own->Message());
  if (dynamic_cast<const std::bad_alloc*>(&Failure)) return DisplayMessage(msg::kOutOfResources);
  return DisplayMessage(Failure.what());
}

}  // namespace henkan
