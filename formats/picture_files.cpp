// Opening picture files: a picture loaded by its file's extension and
// handed out as a bitmap, and the formats told apart by their first bytes.
#include <cstring>

#include <henkan/formats/picture_registry.h>
#include <henkan/platform/format.h>
#include "formats_messages.h"

namespace henkan {

namespace {

// A new graphic of the class registered for the file name's extension.
std::unique_ptr<TGraphic> GraphicForExtension(const std::string& FileName) {
  const auto Slash = FileName.find_last_of('/');
  const auto Dot = FileName.find_last_of('.');
  const std::string Extension =
      Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash) ? "" : FileName.substr(Dot + 1);
  std::unique_ptr<TGraphic> Graphic;
  if (const auto Format = FindFileFormat(Extension)) Graphic = Format->Create();
  if (!Graphic) throw EInvalidGraphic(Format(msg::kUnknownExtension, Extension.c_str()));
  return Graphic;
}

}  // namespace

void TPicture::LoadFromFile(const std::string& FileName) {
  std::unique_ptr<TGraphic> Graphic = GraphicForExtension(FileName);
  Graphic->LoadFromFile(FileName);
  FGraphic = std::move(Graphic);
  Changed();
}

std::unique_ptr<TBitmap> LoadPictureBitmap(const std::string& FileName, TAlphaFormat Preset) {
  std::unique_ptr<TGraphic> Graphic = GraphicForExtension(FileName);
  // Only the bitmap is wanted: a reader that can decodes straight into it.
  TReadOptions Options = Graphic->ReadOptions();
  Options.ForBitmap = true;
  Graphic->SetReadOptions(Options);
  Graphic->LoadFromFile(FileName);
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetAlphaFormat(Preset);
  Bitmap->Assign(Graphic.get());
  return Bitmap;
}

const char* PictureFormatOfContent(const uint8_t* Bytes, size_t Count) {
  auto StartsWith = [&](const char* Signature, size_t Length) {
    return Count >= Length && std::memcmp(Bytes, Signature, Length) == 0;
  };
  if (StartsWith("\x89PNG\r\n\x1A\n", 8)) return "png";
  // libjpeg takes any file that starts with the start-of-image marker, and
  // steps over bytes before the next marker with a warning.
  if (StartsWith("\xFF\xD8", 2)) return "jpeg";
  // The GIF reader reads any version, with a warning for one but 87a and
  // 89a (as giflib does): the signature is "GIF" and three bytes.
  if (StartsWith("GIF", 3) && Count >= 6) return "gif";
  if (StartsWith("BM", 2)) return "bmp";
  return nullptr;
}

}  // namespace henkan
