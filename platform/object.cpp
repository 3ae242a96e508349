/*
 * An assignment between objects starts at the target, which asks the source to write itself into
 * it; the AssignTo shown here knows no target, so it has the target throw EConvertError naming
 * both classes.
 */
#include <henkan/platform/object.h>

#include <henkan/platform/exceptions.h>
#include <henkan/platform/format.h>
#include <henkan/platform/platform_messages.h>

namespace henkan {

void TPersistent::Assign(const TPersistent* Source) {
  if (Source != nullptr) {
    Source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) const { Dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* Source) const {
  const std::string SourceName = Source != nullptr ? Source->ClassName() : "nil";
  throw EConvertError(Format(msg::kAssignError, SourceName.c_str(), ClassName().c_str()));
}

}  // namespace henkan
