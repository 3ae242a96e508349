// The picture registry: which image class opens files of which extension.
// The JPEG, GIF and PNG modules fill it at start-up.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/object.h"

namespace henkan {

struct TFileFormat {
  std::string Extension;    // without the dot, compared without case
  std::string Description;  // e.g. "JPEG イメージファイル"
  std::string ClassName;
  std::function<std::unique_ptr<TPersistent>()> Create;
};

void RegisterFileFormat(TFileFormat Format);
// The format for an extension ("jpg", ".JPG", ...), if one is registered.
std::optional<TFileFormat> FindFileFormat(const std::string& Extension);
std::vector<TFileFormat> RegisteredFileFormats();

}  // namespace henkan
