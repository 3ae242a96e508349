// The PNG image on the clipboard.
#include <henkan/png/png_image.h>

namespace henkan {

void TPngImage::SaveToClipboardFormat(TClipboardItems& Items) {
  if (Empty()) return;
  // An item already in the list stays as it is, so a second save adds no duplicate CF_PNG.
  if (!HasClipboardItem(Items, CF_PNG)) Items.push_back({CF_PNG, SavedBytes()});
  TBitmap Shown;
  Shown.Assign(this);
  Shown.SaveToClipboardFormat(Items);
}

void TPngImage::LoadFromClipboardFormat(const TClipboardFormat& Format, const std::vector<uint8_t>& Data) {
  if (Format == CF_PNG) return LoadFromBytes(Data);
  // Formats other than CF_PNG come in through a bitmap made from the data.
  AssignHandle(ClipboardBitmap(Format, Data)->Handle(), false, 0);
}

}  // namespace henkan
