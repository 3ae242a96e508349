// Filling a frame from another frame or from a picture.
#include <cstring>

#include "gif/gif_image.h"
#include "gif/gif_messages.h"

namespace henkan {

void TGIFFrame::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (Source == nullptr) {
    Clear();
    return;
  }
  if (const auto* Frame = dynamic_cast<const TGIFFrame*>(Source)) {
    AssignFrame(*Frame);
    return;
  }
  if (const auto* Picture = dynamic_cast<const TPicture*>(Source)) {
    Assign(Picture->Graphic());
    return;
  }
  // Bitmaps and other graphics go through the colour reduction, which this
  // frame does not offer yet: the platform's assignment refuses them.
  TGIFItem::Assign(Source);
}

void TGIFFrame::AssignFrame(const TGIFFrame& Source) {
  Clear();
  if (Source.Empty()) return;
  // The bounds routine allocates the buffer and keeps the screen large
  // enough; the descriptor's flags come whole from the source.
  SetBounds(Source.Left(), Source.Top(), Source.Width(), Source.Height());
  FImageDescriptor = Source.FImageDescriptor;
  std::memcpy(FData.get(), Source.Data(), static_cast<size_t>(Source.DataSize()));
  FColorMap->Assign(Source.ActiveColorMap());
  FExtensions->Assign(Source.Extensions());
  if (Source.FBitmap) {
    FBitmap = std::make_unique<TBitmap>();
    FBitmap->Assign(Source.FBitmap.get());
  }
}

void TGIFFrame::SetBitmap(TBitmap* Value) {
  FreeBitmap();
  if (Value != nullptr && !Value->Empty()) Assign(Value);
}

}  // namespace henkan
