// The clipboard operations of the image base and of the bitmap.
#include <henkan/raster/Graphics.h>

#include "raster_messages.h"

namespace henkan {

void TGraphic::SaveToClipboardFormat(TClipboardItems&) {}

// The base accepts no format; a graphic that can read one overrides this.
void TGraphic::LoadFromClipboardFormat(const TClipboardFormat&, const std::vector<uint8_t>&) {
  RaiseUnknownClipboardFormat();
}

void TGraphic::RaiseUnknownClipboardFormat() { throw EInvalidGraphic(msg::kUnknownClipboardFormat); }

std::vector<uint8_t> TGraphic::SavedBytes() {
  TMemoryStream Stream;
  SaveToStream(Stream);
  return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

void TGraphic::LoadFromBytes(const std::vector<uint8_t>& Data) {
  TMemoryStream Stream;
  Stream.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
  // Writing leaves the position at the end of the data, so without the rewind LoadFromStream()
  // would find nothing to read.
  Stream.SetPosition(0);
  LoadFromStream(Stream);
}

std::unique_ptr<TBitmap> TGraphic::ClipboardBitmap(const TClipboardFormat& Format,
                                                  const std::vector<uint8_t>& Data) const {
  if (Format != CF_BMP) RaiseUnknownClipboardFormat();
  auto Picture = std::make_unique<TBitmap>();
  // Set before loading, so that this graphic's read options already apply when the new bitmap
  // decodes Data.
  Picture->SetReadOptions(ReadOptions());
  Picture->LoadFromClipboardFormat(Format, Data);
  return Picture;
}

// Adds at most one CF_BMP item: a list that already has one, or an empty bitmap, is left as it is,
// so SaveToStream() is not reached with nothing to write.
void TBitmap::SaveToClipboardFormat(TClipboardItems& Items) {
  if (HasClipboardItem(Items, CF_BMP) || Empty()) return;
  // In memory the colours of a 32-bit picture with alpha are premultiplied;
  // a BMP file holds them straight.
  if (PixelFormat() == TPixelFormat::pf32bit && AlphaFormat() != TAlphaFormat::afIgnored) {
    // The change of alpha format is made on a copy, so saving to the clipboard leaves this
    // bitmap's own format alone.
    TBitmap Straight;
    Straight.Assign(this);
    Straight.SetAlphaFormat(TAlphaFormat::afIgnored);
    Items.push_back({CF_BMP, Straight.SavedBytes()});
    return;
  }
  Items.push_back({CF_BMP, SavedBytes()});
}

void TBitmap::LoadFromClipboardFormat(const TClipboardFormat& Format, const std::vector<uint8_t>& Data) {
  if (Format != CF_BMP) RaiseUnknownClipboardFormat();
  LoadFromBytes(Data);
}

}  // namespace henkan
