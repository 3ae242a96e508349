// The frame and extension lists, and the two kinds of colour table, which
// know the pixels that use them.
#include <cstring>

#include <henkan/gif/gif_image.h>
#include <henkan/platform/system.h>
#include "codec/gif_reader.h"
#include "gif_messages.h"
#include "reduction/color_map_optimizer.h"

namespace henkan {

// The cast is unchecked, so only frames may enter this list; an index out of range throws
// EListError from Items.
TGIFFrame* TGIFImageList::FrameAt(int Index) const { return static_cast<TGIFFrame*>(Items(Index)); }

void TGIFImageList::SaveToStream(TStream& Stream) {
  const int Frames = Count();
  for (int I = 0; I < Frames; ++I) {
    FrameAt(I)->SaveToStream(Stream);
    // Counts finished frames, so four frames report 25, 50, 75 and 100 percent.
    FImage->Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(MulDiv(I + 1, 100, Frames)), false, TRect{},
                     msg::kProgressSaving);
  }
}

TGIFImage* TGIFExtensionList::Image() const { return FFrame->Image(); }

TGIFExtension* TGIFExtensionList::ExtensionAt(int Index) const { return static_cast<TGIFExtension*>(Items(Index)); }

void TGIFExtensionList::Assign(const TPersistent* Source) {
  const auto* Other = dynamic_cast<const TGIFExtensionList*>(Source);
  if (Other == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (Other == this) return;
  TMemoryStream Bytes;
  // Copies by writing the other list to memory and reading it back, so each extension kind needs
  // only its own save and load code and shares nothing with the source.
  const_cast<TGIFExtensionList*>(Other)->SaveToStream(Bytes);
  // Writing leaves the position at the end, where the loop would stop at once.
  Bytes.SetPosition(0);
  while (Bytes.Position() < Bytes.Size()) {
    const TGIFExtension::TExtensionFactory Factory = TGIFExtension::FindExtension(Bytes);
    if (Factory == nullptr) throw GIFException(msg::kInvalidStream);
    Factory(FFrame)->LoadFromStream(Bytes);
  }
}

// ---------------------------------------------------------------------------

namespace {

// Adds the frame's pixels to the counts already in Usage, so several frames can share one array.
// Pixel values at or beyond Count are tallied but not passed on, and a sum too large for 32 bits
// stays at INT32_MAX.
void CountPixels(const TGIFFrame& Frame, TColorUsageArray& Usage, int32_t Count) {
  const uint8_t* Pixel = Frame.Data();
  if (Pixel == nullptr) return;
  int64_t Tally[kMaxColors] = {};
  for (const uint8_t* End = Pixel + Frame.DataSize(); Pixel != End; ++Pixel) ++Tally[*Pixel];
  for (int32_t I = 0; I < Count; ++I) {
    const int64_t Sum = Usage[I].Count + Tally[I];
    Usage[I].Count = Sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(Sum);
  }
}

void RemapFrame(TGIFFrame& Frame, const TColorRemap& Map) {
  if (uint8_t* Pixel = Frame.Data())
    for (uint8_t* End = Pixel + Frame.DataSize(); Pixel != End; ++Pixel) *Pixel = Map[*Pixel];
  // The transparent index has to move with the pixels: if Map[5] is 2, pixels of 5 become 2, and
  // an index left at 5 would no longer match them.
  if (TGIFGraphicControlExtension* GCE = Frame.GraphicControlExtension(); GCE != nullptr && GCE->Transparent())
    GCE->SetTransparentColorIndex(Map[GCE->TransparentColorIndex()]);
}

void StartUsage(TColorUsageArray& Usage) {
  // Each entry carries its own index, so it still names its colour if the array is reordered.
  for (int32_t I = 0; I < kMaxColors; ++I) Usage[I] = {0, I};
}

}  // namespace

TGIFGlobalColorMap::~TGIFGlobalColorMap() {
  // Both calls belong in this destructor: by the time the base class is destroyed, this class's
  // overrides are no longer reached.
  Clear();
  Changed();
}

void TGIFGlobalColorMap::Warning(TGIFSeverity Severity, const std::string& Msg) {
  if (TGIFImage* Owner = FHeader->Image()) Owner->Warning(this, Severity, Msg);
}

void TGIFGlobalColorMap::CountColorUsage(TColorUsageArray& Usage) {
  StartUsage(Usage);
  TGIFImage* Owner = FHeader->Image();
  for (int I = 0; I < Owner->Images()->Count(); ++I) {
    const TGIFFrame* Frame = Owner->Images()->FrameAt(I);
    // Frames drawing with a local table are passed over, since their pixel values index other
    // colours. RemapPixels applies the same test, so the frames counted are the ones rewritten.
    if (Frame->ActiveColorMap() == this) CountPixels(*Frame, Usage, Count());
  }
}

void TGIFGlobalColorMap::RemapPixels(const TColorRemap& Map) {
  TGIFImage* Owner = FHeader->Image();
  for (int I = 0; I < Owner->Images()->Count(); ++I) {
    TGIFFrame* Frame = Owner->Images()->FrameAt(I);
    if (Frame->ActiveColorMap() == this) RemapFrame(*Frame, Map);
  }
}

bool TGIFGlobalColorMap::Optimize() {
  // Without frames there is no usage to judge the colours by, so the table stays as it is.
  if (FHeader->Image()->Images()->Count() == 0) return false;
  return OptimizeByUsage(*this);
}

void TGIFGlobalColorMap::Changed() {
  // Drops the image's cached palette, which was made from the old colours; if a cached bitmap
  // still has a palette, SetPalette frees that bitmap too.
  if (TGIFImage* Owner = FHeader->Image()) Owner->SetPalette(nullptr);
}

TGIFLocalColorMap::~TGIFLocalColorMap() {
  Clear();
  Changed();
}

void TGIFLocalColorMap::Warning(TGIFSeverity Severity, const std::string& Msg) {
  if (TGIFImage* Owner = FFrame->Image()) Owner->Warning(this, Severity, Msg);
}

void TGIFLocalColorMap::CountColorUsage(TColorUsageArray& Usage) {
  StartUsage(Usage);
  // Only the owning frame can use a local table. An empty one has a Count of 0, so nothing is
  // added even if the frame has pixels.
  CountPixels(*FFrame, Usage, Count());
}

void TGIFLocalColorMap::RemapPixels(const TColorRemap& Map) { RemapFrame(*FFrame, Map); }

bool TGIFLocalColorMap::Optimize() { return OptimizeByUsage(*this); }

void TGIFLocalColorMap::Changed() { FFrame->SetPalette(nullptr); }

void TGIFImageList::LoadFromStream(TStream& Stream) {
  TGIFReader Reader(Stream, FImage);
  Reader.ReadFrames(*this);
}

void TGIFExtensionList::LoadFromStream(TStream& Stream) {
  // The list has no image pointer of its own and reaches the image through its frame.
  TGIFReader Reader(Stream, Image());
  Reader.ReadExtensions(*this);
}

}  // namespace henkan
