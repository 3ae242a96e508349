// Message texts of the PNG writer, exactly as the user sees them.
#pragma once

namespace henkan::msg {

inline constexpr const char kPngIncompatibleChunk[] = "チャンクは割り当て対象と互換性が必要です。";
inline constexpr const char kPngCriticalChunkAdd[] =
    "プログラムが現在の画像に既存の必須チャンクの追加を試行しました。これは許可されていません。";
inline constexpr const char kPngImageNotValid[] =
    "新しいチャンクの追加は許可されていません。現在の画像が有効ではないからです。";
inline constexpr const char kPngNoPaletteEntry[] = "対応するパレット エントリがありません。";
// Adjacent literals join with nothing between them, so the space after PNG has to stay inside the
// first.
inline constexpr const char kPngCannotChangeTransparent[] =
    "各ピクセルに対するアルファ値 (COLOR_RGBALPHA と COLOR_GRAYSCALEALPHA) を含む PNG "
    "画像で透過色のビット設定は許可されていません";
inline constexpr const char kPngHeaderNotPresent[] =
    "この操作は有効ではありません。現在の画像に有効なヘッダーがないからです。";
inline constexpr const char kPngInvalidNewSize[] = "サイズ変更する画像の新しいサイズは有効ではありません。";
inline constexpr const char kPngInvalidSpec[] =
    "\"Portable Network Graphics\" を作成できませんでした。不正な画像タイプ パラメータが指定されています。";
inline constexpr const char kPngCouldNotLoadResource[] = "PNG 画像はリソース ID からロードできませんでした。";
// Raised for a failed allocation and also for a size above kMaxPngBlock, so it can appear while
// memory is still free.
inline constexpr const char kPngOutMemory[] =
    "一部の操作が実行されませんでした。システムのリソースが不足しているためです。一部のウィンドウを閉じてやり直してくだ"
    "さい。";
// An IDAT chunk's CRC is compared after its bytes went to the decoder; a decoding fault is held
// back until the end, so this error wins over it.
inline constexpr const char kPngInvalidCRC[] =
    "この \"Portable Network Graphics\" 画像は有効ではありません。不正なデータが含まれるからです (CRC エラー)";
// Covers a short read and a chunk length above 0x7FFFFFFF. Image data that stops early inside
// complete chunks gives kPngZLIBError instead.
inline constexpr const char kPngUnexpectedEnd[] =
    "この \"Portable Network Graphics\" 画像は無効です。デコーダが予期しないファイルの終端を検出したためです。";
// Raised for a second IHDR, a data size other than 13, a nonzero filter method or a bad pair such
// as COLOR_RGB at depth 4.
inline constexpr const char kPngInvalidIHDR[] =
    "\"Portable Network Graphics\" 画像はロードできませんでした。データのメイン部分の 1 つ (IHDR) "
    "が破損している可能性があるからです。";
inline constexpr const char kPngMissingMultipleIDAT[] =
    "この \"Portable Network Graphics\" 画像は無効です。画像部分がないからです。";
// RaiseZlib appends the result's text directly, hence the trailing space: -3 picks index -3 - (-6)
// = 3, "data error (-3)".
inline constexpr const char kPngZLIBError[] =
    "画像を解凍できませんでした。不正な圧縮データが含まれるためです。\r\n 説明: ";
// The length must be a nonzero multiple of 3 up to 768, which is 256 entries; 10 bytes fail. Gray
// images skip the check.
inline constexpr const char kPngInvalidPalette[] = "\"Portable Network Graphics\" 画像に不正なパレットが含まれます。";
inline constexpr const char kPngInvalidFileHeader[] =
    "読み取られたファイルは有効な \"Portable Network Graphics\" 画像ではありません。無効なヘッダーが含まれるからです。 "
    "このファイルは破損している可能性があります。取得をやり直してください。";
inline constexpr const char kPngIHDRNotFirst[] =
    "\"Portable Network Graphics\" 画像はサポートされていない、あるいは無効です\r\n(IHDR "
    "チャンクが最初にありません)。";
// A zero width or height raises this too.
inline constexpr const char kPngSizeExceeds[] =
    "この \"Portable Network Graphics\" 画像はサポートされていません。幅または高さが最大値 (65535 ピクセル) "
    "を超えているからです。";
// Critical means bit 0x20 of the name's first byte is clear, as in an uppercase letter.
inline constexpr const char kPngUnknownCriticalChunk[] =
    "この \"Portable Network Graphics\" 画像には不明な必須部分が含まれ、デコードできませんでした。";
inline constexpr const char kPngUnknownCompression[] =
    "この \"Portable Network Graphics\" 画像は不明な圧縮方式でエンコードされていて、デコードできませんでした。";
inline constexpr const char kPngUnknownInterlace[] =
    "この \"Portable Network Graphics\" 画像は不明なインタレース方式を使用していて、デコードできませんでした。";
// IDAT chunks exist but their lengths add up to 0; with no IDAT at all, kPngMissingMultipleIDAT is
// raised first.
inline constexpr const char kPngNoImageData[] = "この \"Portable Network Graphics\" 画像にはデータが含まれていません。";
// A row whose filter type byte is none of the five PNG filters.
inline constexpr const char kPngUnknownFilter[] =
    "この \"Portable Network Graphics\" 画像は不明なフィルタ タイプを使用していて、デコードできませんでした。";

// The image data ends before the last row of the picture.
inline constexpr const char kPngImageDataShort[] =
    "この \"Portable Network Graphics\" 画像は無効です。画像データが画像の最後の行より前で終わっています。";
// A palette picture whose file has no PLTE chunk before its image data.
inline constexpr const char kPngMissingPalette[] =
    "この \"Portable Network Graphics\" 画像は無効です。パレット画像ですが PLTE チャンクがありません。";

// A PNG image read only for a bitmap, whose pixels went to the first
// bitmap assigned, assigned again.
inline constexpr const char kPngPixelsHandedOver[] =
    "この \"Portable Network Graphics\" 画像のピクセルはすでにビットマップに渡されています。";

// Warnings: damage the reader reads past, as libpng reads it. Chunk type
// names are given as the file spells them, bytes other than letters as '?'.
inline constexpr const char kPngAncillaryCrcDropped[] = "チャンク %s の CRC が一致しません。このチャンクは無視されました。";
inline constexpr const char kPngChunkAfterImageData[] =
    "チャンク %s が画像データの後にあります。このチャンクは無視されました。";
inline constexpr const char kPngIndicesBeyondPalette[] =
    "%llu 個のピクセルが %u 色のパレットにないインデックスを使っています。黒で表示されます。";
inline constexpr const char kPngDataAfterImage[] =
    "画像の最後の行の後に余分な画像データがあります。無視されました。";
// A compressed ancillary chunk (zTXt, iTXt, iCCP) the reader does not keep:
// the chunk type, then the limit in MiB.
inline constexpr const char kPngChunkInflatesTooFar[] =
    "チャンク %s は展開すると %u MiB を超えます。このチャンクは無視されました。";
inline constexpr const char kPngChunksInflateTooFar[] =
    "圧縮されたチャンクの展開が合計 %u MiB を超えます。チャンク %s は無視されました。";
inline constexpr const char kPngChunkNotInflated[] =
    "チャンク %s の圧縮データが不正です (%s)。このチャンクは無視されました。";

// A picture larger than the reader's pixel budget: width, height, budget.
inline constexpr const char kPngPixelBudgetExceeded[] =
    "この \"Portable Network Graphics\" 画像は大きすぎます (%u × %u ピクセル、上限 %llu ピクセル)。";

// An animated PNG read past: the frames from the fault on are not shown.
inline constexpr const char kPngAnimationSequence[] =
    "APNG のシーケンス番号が正しくありません (%u であるべきところが %u)。これ以降のフレームは無視されました。";
inline constexpr const char kPngAnimationControl[] =
    "APNG のフレーム制御 (fcTL) が正しくありません。これ以降のフレームは無視されました。";
inline constexpr const char kPngAnimationFrameData[] =
    "APNG のフレーム %u の画像データが不正です (%s)。これ以降のフレームは無視されました。";

// The registry's description of the format.

// zlib's result codes as the messages name them, from -6 to 2.
inline constexpr const char* kZlibResultTexts[] = {
    "incompatible version (-6)", "buffer error (-5)", "insufficient memory (-4)", "data error (-3)",
    "stream error (-2)",         "file error (-1)",   "(0)",                      "stream end (1)",
    "need dictionary (2)"};

}  // namespace henkan::msg
