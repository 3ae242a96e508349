// Message texts raised by the colour reduction: the dispatcher, its fixed
// palettes and the DIB reader and writer.
#pragma once

namespace henkan::reduction_msg {

inline constexpr const char kNoPalette[] = "パレットがないか、無効か、空です。";
inline constexpr const char kUnsupportedPixelFormat[] = "PixelFormat がサポートされていません";
inline constexpr const char kBadImageSize[] = "画像サイズが正しくありません";
inline constexpr const char kDIBAllocFailed[] = "GIF DIB のメモリ割り当てに失敗しました";
inline constexpr const char kNoDIB[] = "画像に DIB がありません";

}  // namespace henkan::reduction_msg
