// The picture registry: which image class opens files of which extension,
// and the formats told apart by their first bytes.
//
// It lies above the image modules, so that it knows the built-in formats
// (of files, and of the clipboard) by itself: BMP ("bmp", TBitmap), JPEG ("jpeg", "jpg", TJPEGImage), GIF
// ("gif", TGIFImage) and PNG ("png", TPngImage) are there before the first
// lookup, in every build, whichever objects a program happens to link. A
// program adds its own formats (or replaces a built-in one) with
// RegisterFileFormat. TPicture::LoadFromFile (declared with TPicture in
// <henkan/raster/Graphics.h>) is defined here, in henkan::formats, since
// it is a lookup: a program that opens pictures by name links henkan::formats
// (henkan::henkan links every library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <henkan/formats/formats_export.h>
#include <henkan/platform/clipboard.h>
#include <henkan/raster/Graphics.h>

namespace henkan {

struct HENKAN_FORMATS_API TFileFormat {
  std::string Extension;    // without the dot, compared without case
  std::string Description;  // e.g. "JPEG イメージファイル"
  std::string ClassName;
  std::function<std::unique_ptr<TGraphic>()> Create;
};

// Adds a format, or replaces the one registered for the same extension.
HENKAN_FORMATS_API void RegisterFileFormat(TFileFormat Format);
// The format for an extension ("jpg", ".JPG", ...), if one is registered.
HENKAN_FORMATS_API std::optional<TFileFormat> FindFileFormat(const std::string& Extension);
// Every registered format, the built-in ones first.
HENKAN_FORMATS_API std::vector<TFileFormat> RegisteredFileFormats();

// Which image class reads a clipboard format: the built-in ones CF_BMP
// (TBitmap), CF_JPEG (TJPEGImage), CF_GIF (TGIFImage) and CF_PNG
// (TPngImage) from the first lookup, as the file formats.
struct HENKAN_FORMATS_API TClipboardFormatClass {
  TClipboardFormat Format;
  std::string ClassName;
  std::function<std::unique_ptr<TGraphic>()> Create;
};

// Registering a format again replaces its class.
HENKAN_FORMATS_API void RegisterClipboardFormat(TClipboardFormatClass Format);
HENKAN_FORMATS_API std::optional<TClipboardFormatClass> FindClipboardFormat(const TClipboardFormat& Format);

// Opens FileName through the picture registry (TPicture::LoadFromFile) and
// hands out a new bitmap assigned from the loaded image, whose AlphaFormat
// is Preset beforehand. What it holds depends on the class:
//   BMP   the file's own pixels, in the file's pixel format (Preset only
//         recorded: a 32-bit file is not premultiplied by it);
//   PNG   the decoded picture, 24-bit when opaque, 32-bit when it has
//         alpha, its colours premultiplied under afDefined (the default),
//         straight under afIgnored;
//   JPEG  the decoded picture in the image's PixelFormat (24-bit unless
//         set otherwise);
//   GIF   its first frame drawn at its place on the logical screen, the
//         transparent pixels showing the background colour: no alpha, and
//         not the composited screen a viewer shows (for that, and for the
//         other images, TGraphic::FrameBitmap).
HENKAN_FORMATS_API std::unique_ptr<TBitmap> LoadPictureBitmap(const std::string& FileName,
                                                              TAlphaFormat Preset = TAlphaFormat::afDefined);

// The picture format of a file by its first bytes: the signatures the
// readers themselves ask for, so that the sniffer refuses no file a reader
// takes. "bmp" ("BM"), "png" (the 8-byte signature), "jpeg" (FF D8, the
// start-of-image marker libjpeg asks for), "gif" ("GIF" and any three
// bytes of version: 87a and 89a read without a word, any other with a
// warning);
// null for anything else. These are extensions the registry knows.
HENKAN_FORMATS_API const char* PictureFormatOfContent(const uint8_t* Bytes, size_t Count);
// Bytes PictureFormatOfContent needs to tell every format apart.
inline constexpr size_t kPictureSignatureBytes = 8;

}  // namespace henkan
