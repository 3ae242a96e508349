// Message texts raised by the platform layer itself.
#pragma once

namespace henkan::msg {

inline constexpr const char kWriteError[] = "ストリームへの書き込みエラー";
inline constexpr const char kReadError[] = "ストリームからの読み取りエラー";
inline constexpr const char kFOpenError[] = "ファイル %s は開けません。 %s ";
inline constexpr const char kFCreateError[] = "ファイル \"%s\" を作成できません。%s";
inline constexpr const char kOutOfResources[] = "システムリソースが足りません";
inline constexpr const char kOSError[] = "システムエラー。コード：%d.\r\n%s";
inline constexpr const char kAssignError[] = "%s を %s に代入することはできません";
inline constexpr const char kOutOfMemory[] = "メモリが不足しています";
inline constexpr const char kListIndexError[] = "リストのインデックスが範囲を超えています (%d)";
inline constexpr const char kOperationAborted[] = "操作は中止されました";
// Row access outside a raster: the bitmap's, and the GIF reduction's row writer's.
inline constexpr const char kScanLineOutOfRange[] = "スキャンラインのインデックスが範囲を超えました";

}  // namespace henkan::msg
