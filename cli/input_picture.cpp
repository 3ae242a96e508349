/*
 * Turns an input into bitmaps, choosing the reader by the content of the stream and not by a file
 * name. Both constructors end in Load, which sets the read options and the warning handler before
 * any data is read. Frame and LastFrame then share FrameOf, which checks the index and makes the
 * bitmap. Warnings from loading and from making bitmaps gather in one list until TakeWarnings
 * empties it.
 */
#include <henkan/cli/input_picture.h>

#include <algorithm>

#include "cli_messages.h"
#include <henkan/cli/input_checks.h>
#include <henkan/formats/picture_registry.h>
#include <henkan/platform/format.h>

namespace henkan {

namespace {

// The first bytes of the stream, which is left at its start.
std::vector<uint8_t> Signature(TStream& Stream) {
  std::vector<uint8_t> Bytes(kPictureSignatureBytes);
  size_t Count = 0;
  // A read may return fewer bytes than asked for, so it is repeated until the buffer is full or
  // the stream ends. A short file gives a shorter signature, an empty one gives none.
  while (Count < Bytes.size()) {
    const int64_t Read = Stream.Read(Bytes.data() + Count, static_cast<int64_t>(Bytes.size() - Count));
    if (Read <= 0) break;
    Count += static_cast<size_t>(Read);
  }
  Bytes.resize(Count);
  Stream.SetPosition(0);
  return Bytes;
}

}  // namespace

TInputPicture::TInputPicture(TStream& Stream, const TInputOptions& Options) : FOptions(Options) {
  const std::vector<uint8_t> First = Signature(Stream);
  if (First.empty()) throw EInputRefused(msg::kEmptyInput);
  FFormat = PictureFormatOfContent(First.data(), First.size());
  if (FFormat == nullptr) throw EInputRefused(msg::kUnknownContent);
  const std::optional<TFileFormat> Registered = FindFileFormat(FFormat);
  if (Registered) FGraphic = Registered->Create();
  // A format that is recognised but has no registered reader is refused like unknown content.
  if (!FGraphic) throw EInputRefused(msg::kUnknownContent);
  Load([&](TGraphic& Graphic) { Graphic.LoadFromStream(Stream); });
}

TInputPicture::TInputPicture(std::unique_ptr<TGraphic> Graphic, const char* Format, const TInputOptions& Options,
                             const TGraphicLoad& Load)
    : FOptions(Options), FFormat(Format), FGraphic(std::move(Graphic)) {
  if (!FGraphic) throw EInputRefused(msg::kUnknownContent);
  // The parameter hides the method of the same name, hence the explicit this.
  this->Load(Load);
}

TInputPicture::~TInputPicture() = default;

void TInputPicture::Load(const TGraphicLoad& Read) {
  // As the window loads its bitmaps: the preset first.
  TReadOptions Options = FOptions.Read;
  Options.AlphaPreset = FOptions.Preset32 ? TAlphaFormat::afDefined : TAlphaFormat::afIgnored;
  FGraphic->SetReadOptions(Options);
  // Damage the readers read past arrives as warnings, from the load or
  // from a decoding on first use.
  FGraphic->SetOnReadWarning(
      [this](const TGraphic&, const std::string& Message) { FWarnings.push_back("warning: " + Message); });
  // The handler set above captures this object, so the object must stay at its address while the
  // graphic can still decode.
  Read(*FGraphic);
}

int32_t TInputPicture::FrameCount() const { return FGraphic->FrameCount(); }

std::unique_ptr<TBitmap> TInputPicture::Frame(int32_t Index) { return FrameOf(Index, false); }

std::unique_ptr<TBitmap> TInputPicture::LastFrame(int32_t Index) { return FrameOf(Index, true); }

std::unique_ptr<TBitmap> TInputPicture::FrameOf(int32_t Index, bool Last) {
  if (Index < 0 || Index >= FrameCount()) throw EInputRefused(henkan::Format(msg::kFrameBeyondLast, Index, FrameCount()));
  std::unique_ptr<TBitmap> Bitmap = Last ? FGraphic->LastFrameBitmap(Index) : FGraphic->FrameBitmap(Index);
  // Asked after the bitmap is made, because decoding may wait until then.
  FProfileApplied = FGraphic->ColoursConverted();
  for (const std::string& Warning : LoadWarnings(*Bitmap)) FWarnings.push_back(Warning);
  return Bitmap;
}

// The sum covers the full canvas for every image: 10 images of 100 by 50 count as 50000 pixels,
// held against MaxPixels times kAllFramesBudgetFactor. A MaxPixels of 0 sets no limit.
std::string TInputPicture::AllFramesRefusal(uint64_t MaxPixels) const {
  if (MaxPixels == 0) return {};
  const int32_t Count = FrameCount(), Width = FGraphic->Width(), Height = FGraphic->Height();
  uint64_t Budget = 0, Screen = 0, Total = 0;
  const bool Fits = !__builtin_mul_overflow(MaxPixels, kAllFramesBudgetFactor, &Budget) &&
                    !__builtin_mul_overflow(uint64_t(std::max(Width, 0)), uint64_t(std::max(Height, 0)), &Screen) &&
                    !__builtin_mul_overflow(Screen, uint64_t(std::max(Count, 0)), &Total) && Total <= Budget;
  if (Fits) return {};
  if (Budget == 0) Budget = UINT64_MAX;  // the product overflowed: no budget is that large
  return henkan::Format(msg::kAllFramesOverBudget, Count, Width, Height, static_cast<unsigned long long>(Budget),
                        static_cast<unsigned long long>(kAllFramesBudgetFactor));
}

// The list is left empty, so a later call returns just what has been added since.
std::vector<std::string> TInputPicture::TakeWarnings() { return std::exchange(FWarnings, {}); }

}  // namespace henkan
