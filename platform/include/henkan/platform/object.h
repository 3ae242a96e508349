// The root of the class tree: run-time class names for messages, and the
// assignment protocol (Assign asks the source to AssignTo when it cannot
// take the source itself).
#pragma once

#include <string>

#include <henkan/platform/platform_export.h>

namespace henkan {

class HENKAN_PLATFORM_API TObject {
 public:
  virtual ~TObject() = default;
  // The class name as messages quote it ("TBitmap", "TGIFImage", ...).
  virtual std::string ClassName() const { return "TObject"; }
};

class HENKAN_PLATFORM_API TPersistent : public TObject {
 public:
  std::string ClassName() const override { return "TPersistent"; }
  // Takes the content of Source. The base asks Source to assign itself to
  // this object and raises EConvertError when it cannot.
  virtual void Assign(const TPersistent* Source);

 protected:
  // Source side of Assign; the base raises EConvertError.
  virtual void AssignTo(TPersistent* Dest) const;
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};

}  // namespace henkan
