// The JPEG image on the clipboard.
#include <henkan/jpeg/jpeg.h>

namespace henkan {

void TJPEGImage::SaveToClipboardFormat(TClipboardItems& Items) {
  // An empty image leaves Items as it was.
  if (Empty()) return;
  TBitmap Decoded;
  Decoded.Assign(this);
  Decoded.SaveToClipboardFormat(Items);
}

void TJPEGImage::LoadFromClipboardFormat(const TClipboardFormat& Format, const std::vector<uint8_t>& Data) {
  if (Format == CF_JPEG) return LoadFromBytes(Data);
  // Any format but CF_JPEG becomes a bitmap that Assign shares, so nothing is compressed until the
  // data is needed.
  Assign(ClipboardBitmap(Format, Data).get());
}

}  // namespace henkan
