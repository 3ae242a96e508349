// The picture registry: which image class opens files of which extension.
// The JPEG, GIF and PNG modules fill it at start-up.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <henkan/platform/object.h>
#include <henkan/platform/platform_export.h>

namespace henkan {

struct HENKAN_PLATFORM_API TFileFormat {
  std::string Extension;    // without the dot, compared without case
  std::string Description;  // e.g. "JPEG イメージファイル"
  std::string ClassName;
  std::function<std::unique_ptr<TPersistent>()> Create;
};

HENKAN_PLATFORM_API void RegisterFileFormat(TFileFormat Format);
// The format for an extension ("jpg", ".JPG", ...), if one is registered.
HENKAN_PLATFORM_API std::optional<TFileFormat> FindFileFormat(const std::string& Extension);
HENKAN_PLATFORM_API std::vector<TFileFormat> RegisteredFileFormats();

}  // namespace henkan
