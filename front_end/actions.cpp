/*
 * Loads the bitmap to convert, builds the output path and finds the encoder in one fixed table.
 * Both loaders go through the same preset step, so a path and a stream fill equally configured
 * bitmaps.
 */
#include <henkan/front_end/actions.h>

#include "encode_actions.h"

#include <henkan/gif/gif_image.h>
#include <henkan/jpeg/jpeg.h>
#include <henkan/png/png_image.h>

namespace henkan {

namespace {

std::unique_ptr<TBitmap> PresetBitmap(bool Preset32, const TReadOptions& Options) {
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetReadOptions(Options);
  if (Preset32) {
    // The preset has to be in place before the load, because a 32-bit file is premultiplied while
    // it is read.
    Bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    Bitmap->SetAlphaFormat(TAlphaFormat::afDefined);
  }
  return Bitmap;
}

}  // namespace

std::unique_ptr<TBitmap> LoadActionBitmap(const std::string& Path, bool Preset32, const TReadOptions& Options) {
  auto Bitmap = PresetBitmap(Preset32, Options);
  Bitmap->LoadFromFile(Path);
  return Bitmap;
}

std::unique_ptr<TBitmap> LoadActionBitmap(TStream& Input, bool Preset32, const TReadOptions& Options) {
  auto Bitmap = PresetBitmap(Preset32, Options);
  Bitmap->LoadFromStream(Input);
  return Bitmap;
}

std::string ActionOutputPath(const std::string& Folder, const std::string& InputName, const std::string& Extension) {
  std::string Name = "Changed_" + InputName;
  const auto Dot = Name.find_last_of('.');
  // With ".jpg", "503_24bit.bmp" becomes "Changed_503_24bit.jpg"; a name without a dot just gains
  // the extension.
  if (Dot != std::string::npos) Name.erase(Dot);
  return Folder + Name + Extension;
}

const std::vector<TActionFormat>& ActionFormats() {
  // The button handlers index this table by position, so reordering it changes what each button
  // saves.
  static const std::vector<TActionFormat> Formats = {
      {"jpeg", ".jpg", SaveAsJpeg, PrepareJpeg},
      {"gif", ".gif", SaveAsGif, PrepareGif},
      {"png", ".png", SaveAsPng, PreparePng},
  };
  return Formats;
}

const TActionFormat* FindActionFormat(const std::string& Name) {
  for (const TActionFormat& F : ActionFormats())
    if (Name == F.Name) return &F;
  return nullptr;
}

}  // namespace henkan
