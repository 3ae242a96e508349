// Message texts of the GIF model, its writer and its extensions.
#pragma once

namespace henkan::msg {

// Colour tables.
inline constexpr const char kColorTableOverflow[] = "カラー テーブルがオーバーフローしました";
inline constexpr const char kInvalidColorIndex[] = "カラー インデックスが無効です";
inline constexpr const char kEmptyColorMap[] = "カラー テーブルが空です";
// Begins with the text of kInvalidColorIndex and adds that the colour map was expanded.
inline constexpr const char kColorMapExpanded[] = "カラー インデックスが無効です: カラー マップを拡張しました";
// Raised by TGIFImage::Palette when the image and its first frame both lack a colour table and the
// search comes back to the image.
inline constexpr const char kNoColorTable[] = "グローバル/ローカル カラー テーブルが定義されていません";

// Frames and the image.
inline constexpr const char kInvalidPixelCoordinates[] = "ピクセル座標が無効です";
inline constexpr const char kBadImageSize[] = "画像サイズが無効です";
// Concerns the logical screen size, where kBadImageSize calls the size itself invalid.
inline constexpr const char kImageExceedsScreen[] = "画像が画面の論理サイズを超えています";
inline constexpr const char kInvalidBitsPerPixel[] = "bpp (bits per pixel) 値が無効です";
inline constexpr const char kUnsupportedClass[] = "オブジェクト タイプがオペレーションに対応していません";
inline constexpr const char kInvalidBitmap[] = "ビットマップイメージが不正です";
inline constexpr const char kMultipleGCE[] = "フレームに複数のグラフィック制御拡張ブロックが含まれています";
inline constexpr const char kInvalidFrameIndex[] = "フレーム インデックスが無効です";

// Writing.
inline constexpr const char kEmptyImage[] = "空の GIF を保存できません";
inline constexpr const char kInvalidStream[] = "ストリーム操作が無効です";
// The wanted colour is missing from the table; kEmptyColorMap is for a table without entries.
inline constexpr const char kColorNotInTable[] = "色がカラー テーブルに存在しません";

// The file format's name in the picture registry.
inline constexpr const char kGIFImageFile[] = "GIF イメージファイル";

// Progress reports.
inline constexpr const char kProgressSaving[] = "保存中";
inline constexpr const char kProgressCopying[] = "コピー";
inline constexpr const char kProgressConverting[] = "変換中";
// Sent by TGIFFrame at the start, during and at the end of a rendering, also when it is aborted or
// fails.
inline constexpr const char kProgressRendering[] = "レンダリング中";

}  // namespace henkan::msg
