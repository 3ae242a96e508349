// Message texts of the JPEG writer.
#pragma once

namespace henkan::msg {

// SaveToStream of an image with no picture to compress.
inline constexpr const char kEmptyJPEG[] = "空の JPEG イメージを保存できません";
// libjpeg decoded past damage (OnReadWarning): its warnings, the first
// one's message code.
inline constexpr const char kJPEGDamaged[] =
    "the JPEG data is damaged (libjpeg warned %u time(s), first with message #%d); it loads as libjpeg decodes it";

inline constexpr const char kJPEGError[] = "JPEG エラー #%d";
inline constexpr const char kChangeJPGSize[] = "JPEG イメージのサイズは変更できません";
// A picture larger than the reader's pixel budget: width, height, budget.
inline constexpr const char kJPEGPixelBudgetExceeded[] = "JPEG イメージが大きすぎます (%d × %d ピクセル、上限 %llu ピクセル)";

// A decoding stopped at a scan beyond the limit: that scan's number, the limit.
inline constexpr const char kJPEGTooManyScans[] = "JPEG のスキャンが多すぎます (%d 番目のスキャン、上限 %d)";

}  // namespace henkan::msg
