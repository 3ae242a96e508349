// Message texts of the raster and the BMP reader.
#pragma once

namespace henkan::msg {

inline constexpr const char kInvalidBitmap[] = "ビットマップイメージが不正です";
inline constexpr const char kInvalidPixelFormat[] = "画像フォーマットが無効です";
inline constexpr const char kNoCanvasHandle[] = "Canvas に対する描画ができません";
// A picture larger than the reader's pixel budget: width, height, budget.
inline constexpr const char kPixelBudgetExceeded[] = "ビットマップイメージが大きすぎます (%d × %d ピクセル、上限 %llu ピクセル)";

// A picture file whose extension no image class is registered for.
inline constexpr const char kUnknownExtension[] = "不明な画像ファイルの拡張子です (.%s)";
// Clipboard data of a format an image class does not read.
inline constexpr const char kUnknownClipboardFormat[] = "サポートされていないクリップボードの形式です";
// The registry's description of BMP files.
inline constexpr const char kBitmapFile[] = "ビットマップ";

}  // namespace henkan::msg
