// Message texts of the raster and the BMP reader.
#pragma once

namespace henkan::msg {

inline constexpr const char kInvalidBitmap[] = "ビットマップイメージが不正です";
inline constexpr const char kInvalidPixelFormat[] = "画像フォーマットが無効です";
inline constexpr const char kNoCanvasHandle[] = "Canvas に対する描画ができません";
// A picture larger than the reader's pixel budget: width, height, budget.
inline constexpr const char kPixelBudgetExceeded[] = "ビットマップイメージが大きすぎます (%d × %d ピクセル、上限 %llu ピクセル)";
// SaveToStream of an empty bitmap.
inline constexpr const char kEmptyBitmap[] = "空のビットマップを保存できません";
// FrameBitmap of an image the graphic does not hold: the index, the count.
inline constexpr const char kFrameOutOfRange[] = "イメージ %d はありません (イメージは %d 個です)";

// Damage the BMP reader read past, reported through OnReadWarning.
inline constexpr const char kMissingPixelData[] =
    "pixel data ends early: %llu of %llu bytes are missing and load as 0";
inline constexpr const char kRunLengthEndedEarly[] =
    "run-length data ends before the last row; the rest loads as colour index 0";
inline constexpr const char kIndicesBeyondTable[] =
    "%llu pixels use colour indices beyond the %u-entry colour table and load as black";
// Clipboard data of a format an image class does not read.
inline constexpr const char kUnknownClipboardFormat[] = "サポートされていないクリップボードの形式です";

}  // namespace henkan::msg
