#include "front_end/actions.h"

#include "front_end/encode_actions.h"

#ifdef HENKAN_HAVE_JPEG
#include "jpeg/jpeg.h"
#endif
#ifdef HENKAN_HAVE_GIF
#include "gif/gif_image.h"
#endif
#ifdef HENKAN_HAVE_PNG
#include "png/png_image.h"
#endif

namespace henkan {

void InitializeModules() {
  static const bool Done = [] {
#ifdef HENKAN_HAVE_JPEG
    RegisterJPEGFormat();
#endif
#ifdef HENKAN_HAVE_GIF
    RegisterGIFFormat();
#endif
#ifdef HENKAN_HAVE_PNG
    RegisterPNGFormat();
#endif
    return true;
  }();
  (void)Done;
}

std::unique_ptr<TBitmap> LoadActionBitmap(const std::string& Path, bool Preset32) {
  auto Bitmap = std::make_unique<TBitmap>();
  if (Preset32) {
    Bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    Bitmap->SetAlphaFormat(TAlphaFormat::afDefined);
  }
  Bitmap->LoadFromFile(Path);
  return Bitmap;
}

std::string ActionOutputPath(const std::string& Folder, const std::string& InputName, const std::string& Extension) {
  std::string Name = "Changed_" + InputName;
  const auto Dot = Name.find_last_of('.');
  if (Dot != std::string::npos) Name.erase(Dot);
  return Folder + Name + Extension;
}

const std::vector<TActionFormat>& ActionFormats() {
  static const std::vector<TActionFormat> Formats = {
#ifdef HENKAN_HAVE_JPEG
      {"jpeg", ".jpg", SaveAsJpeg},
#endif
#ifdef HENKAN_HAVE_GIF
      {"gif", ".gif", SaveAsGif},
#endif
#ifdef HENKAN_HAVE_PNG
      {"png", ".png", SaveAsPng},
#endif
  };
  return Formats;
}

const TActionFormat* FindActionFormat(const std::string& Name) {
  for (const TActionFormat& F : ActionFormats())
    if (Name == F.Name) return &F;
  return nullptr;
}

std::string DisplayMessage(const std::string& Message) {
  // Every byte of a multi-byte UTF-8 character is above '.', as is the
  // character itself.
  if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.') return Message + ".";
  return Message;
}

}  // namespace henkan
