/*
 * Keeps two tables, image classes by file extension and by clipboard format, each made with its
 * built-in classes on first use and guarded by its own mutex. Registering replaces the entry of
 * the same key or adds one. Lookups return copies, so a result stays usable after the lock is
 * released and the table changes.
 */
#include <henkan/formats/picture_registry.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <utility>

#include <henkan/gif/gif_image.h>
#include <henkan/jpeg/jpeg.h>
#include <henkan/png/png_image.h>
#include "formats_messages.h"

namespace henkan {

namespace {

// Drops one leading dot and lowers the case: ".JPG" gives "jpg". The lambda takes unsigned char
// because std::tolower is undefined for negative values other than EOF.
std::string Normalised(std::string Extension) {
  if (!Extension.empty() && Extension.front() == '.') Extension.erase(0, 1);
  std::transform(Extension.begin(), Extension.end(), Extension.begin(),
                 [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  return Extension;
}

template <class TImage>
TFileFormat BuiltIn(const char* Extension, const char* Description, const char* ClassName) {
  return {Extension, Description, ClassName, [] { return std::make_unique<TImage>(); }};
}

using TClipboardClasses = std::map<TClipboardFormat, TClipboardFormatClass>;

template <class TImage>
void AddBuiltIn(TClipboardClasses& Classes, const char* Format, const char* ClassName) {
  Classes.emplace(Format, TClipboardFormatClass{Format, ClassName, [] { return std::make_unique<TImage>(); }});
}

TClipboardClasses BuiltInClipboardClasses() {
  TClipboardClasses Classes;
  AddBuiltIn<TBitmap>(Classes, CF_BMP, "TBitmap");
  AddBuiltIn<TJPEGImage>(Classes, CF_JPEG, "TJPEGImage");
  AddBuiltIn<TGIFImage>(Classes, CF_GIF, "TGIFImage");
  AddBuiltIn<TPngImage>(Classes, CF_PNG, "TPngImage");
  return Classes;
}

struct TRegistry {
  // Not recursive: nothing that runs while it is held, such as copying what a Create captured, may
  // call this registry again.
  std::mutex Lock;
  // Made with the registry, before anything can look it up.
  std::vector<TFileFormat> Formats{
      BuiltIn<TBitmap>("bmp", msg::kBitmapFile, "TBitmap"),
      BuiltIn<TJPEGImage>("jpeg", msg::kJPEGImageFile, "TJPEGImage"),
      BuiltIn<TJPEGImage>("jpg", msg::kJPEGImageFile, "TJPEGImage"),
      BuiltIn<TGIFImage>("GIF", msg::kGIFImageFile, "TGIFImage"),
      BuiltIn<TPngImage>("PNG", msg::kPngDescription, "TPngImage"),
  };
};

TRegistry& Registry() {
  // Built once, by the first caller, even when threads race; a registration made during static
  // initialisation therefore finds the built-in formats in place.
  static TRegistry Instance;
  return Instance;
}

struct TClipboardRegistry {
  std::mutex Lock;
  TClipboardClasses Classes = BuiltInClipboardClasses();
};

TClipboardRegistry& ClipboardRegistry() {
  static TClipboardRegistry Instance;
  return Instance;
}

}  // namespace

void RegisterFileFormat(TFileFormat Format) {
  TRegistry& R = Registry();
  std::lock_guard Guard(R.Lock);
  const std::string Key = Normalised(Format.Extension);
  // Entries keep their extension as registered, so both sides are normalised: "gif" finds the
  // built-in "GIF".
  auto It = std::find_if(R.Formats.begin(), R.Formats.end(),
                         [&](const TFileFormat& F) { return Normalised(F.Extension) == Key; });
  // Replacing in place keeps the entry's position, and new formats go to the end, so the built-in
  // extensions stay first.
  if (It != R.Formats.end()) *It = std::move(Format);
  else R.Formats.push_back(std::move(Format));
}

std::optional<TFileFormat> FindFileFormat(const std::string& Extension) {
  TRegistry& R = Registry();
  std::lock_guard Guard(R.Lock);
  const std::string Key = Normalised(Extension);
  for (const TFileFormat& F : R.Formats)
    if (Normalised(F.Extension) == Key) return F;
  return std::nullopt;
}

std::vector<TFileFormat> RegisteredFileFormats() {
  TRegistry& R = Registry();
  std::lock_guard Guard(R.Lock);
  return R.Formats;
}

void RegisterClipboardFormat(TClipboardFormatClass Format) {
  TClipboardRegistry& R = ClipboardRegistry();
  std::lock_guard Guard(R.Lock);
  // A copy, so that the key does not depend on Format once that is moved into the map.
  const TClipboardFormat Key = Format.Format;
  R.Classes.insert_or_assign(Key, std::move(Format));
}

std::optional<TClipboardFormatClass> FindClipboardFormat(const TClipboardFormat& Format) {
  TClipboardRegistry& R = ClipboardRegistry();
  std::lock_guard Guard(R.Lock);
  const auto It = R.Classes.find(Format);
  if (It == R.Classes.end()) return std::nullopt;
  return It->second;
}

}  // namespace henkan
