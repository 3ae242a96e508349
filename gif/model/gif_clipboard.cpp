// The GIF image on the clipboard.
#include <henkan/gif/gif_image.h>
#include <henkan/gif/gif_renderer.h>

namespace henkan {

void TGIFImage::SaveToClipboardFormat(TClipboardItems& Items) {
  if (Empty()) return;
  if (!HasClipboardItem(Items, CF_GIF)) Items.push_back({CF_GIF, SavedBytes()});
  // The first image composited as a viewer first shows it: transparent
  // where nothing covers the screen.
  TCustomGIFRenderer Renderer(this);
  if (Renderer.FrameCount() == 0) return;
  Renderer.RenderFrame(0)->SaveToClipboardFormat(Items);
}

void TGIFImage::LoadFromClipboardFormat(const TClipboardFormat& Format, const std::vector<uint8_t>& Data) {
  if (Format == CF_GIF) return LoadFromBytes(Data);
  if (Format != CF_BMP) RaiseUnknownClipboardFormat();
  // Under this image's pixel budget, as its own format is read.
  TBitmap Picture;
  Picture.SetReadOptions(ReadOptions());
  Picture.LoadFromClipboardFormat(Format, Data);
  Assign(&Picture);
}

}  // namespace henkan
