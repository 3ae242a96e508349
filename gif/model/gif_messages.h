// Message texts of the GIF model, its writer and its extensions.
#pragma once

namespace henkan::msg {

// Colour tables.
inline constexpr const char kColorTableOverflow[] = "カラー テーブルがオーバーフローしました";
inline constexpr const char kInvalidColorIndex[] = "カラー インデックスが無効です";
inline constexpr const char kEmptyColorMap[] = "カラー テーブルが空です";
// Opens with the words of kInvalidColorIndex but goes on to say that the colour map was expanded,
// so it reports an index that was accommodated, not refused.
inline constexpr const char kColorMapExpanded[] = "カラー インデックスが無効です: カラー マップを拡張しました";
inline constexpr const char kNoColorTable[] = "グローバル/ローカル カラー テーブルが定義されていません";

// Frames and the image.
inline constexpr const char kInvalidPixelCoordinates[] = "ピクセル座標が無効です";
inline constexpr const char kBadImageSize[] = "画像サイズが無効です";
inline constexpr const char kImageExceedsScreen[] = "画像が画面の論理サイズを超えています";
inline constexpr const char kInvalidBitsPerPixel[] = "bpp (bits per pixel) 値が無効です";
inline constexpr const char kUnsupportedClass[] = "オブジェクト タイプがオペレーションに対応していません";
inline constexpr const char kInvalidBitmap[] = "ビットマップイメージが不正です";
inline constexpr const char kMultipleGCE[] = "フレームに複数のグラフィック制御拡張ブロックが含まれています";
inline constexpr const char kInvalidFrameIndex[] = "フレーム インデックスが無効です";

// Writing.
inline constexpr const char kEmptyImage[] = "空の GIF を保存できません";
inline constexpr const char kInvalidStream[] = "ストリーム操作が無効です";
inline constexpr const char kColorNotInTable[] = "色がカラー テーブルに存在しません";

// Reading. Only the first three are errors; the others report damage the
// reader works around, as browsers do.
inline constexpr const char kBadSignature[] = "GIF シグネチャが無効です";
inline constexpr const char kNoImageData[] = "GIF にイメージが含まれていません";
// Takes two int dimensions and then an unsigned long long limit, in that order. A uint64_t limit
// needs a cast on platforms where that type is unsigned long.
inline constexpr const char kImageTooLarge[] = "GIF イメージが大きすぎます (%d × %d ピクセル、上限 %llu ピクセル)";
// %s needs a null-terminated char pointer; a std::string object cannot go through printf-style
// arguments.
inline constexpr const char kBadVersion[] = "サポートされていない GIF バージョンです: %s";
inline constexpr const char kOutOfData[] = "GIF データが途中で終わっています";
inline constexpr const char kMissingTrailer[] = "GIF トレーラ ブロックがありません";
// %02X pads to two digits, so 5 shows as 0x05. The byte must be passed unsigned: a negative char
// is sign-extended, and 0x85 would show as 0xFFFFFF85.
inline constexpr const char kBadBlock[] = "不明な GIF ブロック タイプです (0x%02X): 以降のデータは読み込まれません";
// The text promises index 0 for the pixels not decoded, as kBadLZWCode does; a reader that fills
// them with another value must change both texts.
inline constexpr const char kPixelDataEndedEarly[] = "イメージ データが途中で終わっています: 残りのピクセルはインデックス 0 です";
inline constexpr const char kBadLZWCode[] = "イメージ データに無効な LZW コードがあります: 残りのピクセルはインデックス 0 です";
inline constexpr const char kLZWTableFull[] = "LZW テーブルがクリア コードなしで満杯になりました";
inline constexpr const char kBadLZWCodeSize[] = "LZW 最小コード サイズが無効です (%d)";
inline constexpr const char kIndexBeyondTable[] = "カラー テーブルにないインデックスのピクセルがあります";
inline constexpr const char kZeroSizeImage[] = "幅または高さが 0 のイメージです: ピクセルはありません";
inline constexpr const char kImageOutsideRange[] = "画像サイズが無効です: イメージは読み込まれません";
inline constexpr const char kTooManyImages[] = "GIF のイメージが多すぎます (上限 %d): 以降のイメージは読み込まれません";
// The limit is %llu here but %d in kTooManyImages: an argument of the wrong width is undefined
// behaviour.
inline constexpr const char kTooManyPixels[] = "GIF のイメージのピクセルが多すぎます (上限 %llu): 以降のイメージは読み込まれません";
// Unlike the two texts above, this names no limit and so takes no argument.
inline constexpr const char kTooManyExtensions[] = "GIF の拡張ブロックが多すぎます: 以降の拡張ブロックは読み込まれません";

// The file format's name in the picture registry.

// Progress reports.
inline constexpr const char kProgressSaving[] = "保存中";
inline constexpr const char kProgressCopying[] = "コピー";
inline constexpr const char kProgressConverting[] = "変換中";
inline constexpr const char kProgressRendering[] = "レンダリング中";

}  // namespace henkan::msg
