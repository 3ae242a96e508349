// Message texts of the JPEG writer.
#pragma once

namespace henkan::msg {

inline constexpr const char kJPEGError[] = "JPEG エラー #%d";
inline constexpr const char kChangeJPGSize[] = "JPEG イメージのサイズは変更できません";
inline constexpr const char kJPEGImageFile[] = "JPEG イメージファイル";
// A picture larger than the reader's pixel budget: width, height, budget.
inline constexpr const char kJPEGPixelBudgetExceeded[] = "JPEG イメージが大きすぎます (%d × %d ピクセル、上限 %llu ピクセル)";

// A decoding stopped at a scan beyond the limit: that scan's number, the limit.
inline constexpr const char kJPEGTooManyScans[] = "JPEG のスキャンが多すぎます (%d 番目のスキャン、上限 %d)";

}  // namespace henkan::msg
