// Message texts of the JPEG writer.
#pragma once

namespace henkan::msg {

inline constexpr const char kJPEGError[] = "JPEG エラー #%d";
inline constexpr const char kChangeJPGSize[] = "JPEG イメージのサイズは変更できません";
inline constexpr const char kJPEGImageFile[] = "JPEG イメージファイル";

}  // namespace henkan::msg
