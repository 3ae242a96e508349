// Message texts of the picture registry.
#pragma once

namespace henkan::msg {

// A picture file whose extension no image class is registered for.
inline constexpr const char kUnknownExtension[] = "不明な画像ファイルの拡張子です (.%s)";
// The descriptions of the built-in formats.
inline constexpr const char kBitmapFile[] = "ビットマップ";
inline constexpr const char kJPEGImageFile[] = "JPEG イメージファイル";
inline constexpr const char kGIFImageFile[] = "GIF イメージファイル";
inline constexpr const char kPngDescription[] = "Portable Network Graphics";

}  // namespace henkan::msg
