// The desktop clipboard as the image classes exchange pictures with it: a
// format is a MIME type ("image/png"), as X11 and Wayland clipboards name
// theirs, and a picture goes up in several formats at once so that each
// program takes the one it reads best. The window toolkit installs the real
// clipboard; without one, a clipboard held in this process stands in (the
// library's tests and programs without a window).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <henkan/platform/object.h>
#include <henkan/platform/platform_export.h>

namespace henkan {

using TClipboardFormat = std::string;

// The formats the image classes read and write.
inline constexpr const char CF_BMP[] = "image/bmp";
inline constexpr const char CF_PNG[] = "image/png";
inline constexpr const char CF_JPEG[] = "image/jpeg";
inline constexpr const char CF_GIF[] = "image/gif";

// One format of a picture on the clipboard, with its bytes.
struct HENKAN_PLATFORM_API TClipboardItem {
  TClipboardFormat Format;
  std::vector<uint8_t> Data;
};
using TClipboardItems = std::vector<TClipboardItem>;

// Whether Items already hold Format.
HENKAN_PLATFORM_API bool HasClipboardItem(const TClipboardItems& Items, const TClipboardFormat& Format);

class HENKAN_PLATFORM_API TClipboard {
 public:
  virtual ~TClipboard();
  // The formats the clipboard holds now, in the order its owner offers them.
  virtual std::vector<TClipboardFormat> Formats() = 0;
  bool HasFormat(const TClipboardFormat& Format);
  // The bytes of Format; none when the clipboard does not hold it.
  virtual std::optional<std::vector<uint8_t>> AsData(const TClipboardFormat& Format) = 0;
  // Replaces the whole content by Items, offered in their order.
  virtual void SetAsData(const TClipboardItems& Items) = 0;
  void Clear() { SetAsData({}); }
};

// The clipboard the image classes and the window use.
HENKAN_PLATFORM_API TClipboard& Clipboard();
// Installs the platform's clipboard (null: the one held in this process
// again); returns the one it replaces. The caller keeps ownership.
HENKAN_PLATFORM_API TClipboard* SetClipboard(TClipboard* Value);

}  // namespace henkan
