/*
 * Supplies the behaviour image classes share, from pixel-budget checks and change notification to
 * loading and saving files, and the holder that owns one graphic. The file operations only open a
 * stream and handle memory failure; the format itself is left to the virtual stream methods.
 * Changes to a graphic pass through its virtual Changed, while the holder notifies through a
 * Changed of its own.
 */
#include <henkan/raster/Graphics.h>

#include <new>

#include <henkan/platform/exceptions.h>
#include <henkan/platform/format.h>
#include "raster_messages.h"

namespace henkan {

const char* PixelFormatName(TPixelFormat Format) {
  // Indexed by the enumerator's value, so the entries must keep the order of TPixelFormat.
  static constexpr const char* kNames[] = {"pfDevice", "pf1bit",  "pf4bit",  "pf8bit",  "pf15bit",
                                           "pf16bit",  "pf24bit", "pf32bit", "pfCustom"};
  return kNames[static_cast<int>(Format)];
}

const char* AlphaFormatName(TAlphaFormat Format) {
  static constexpr const char* kNames[] = {"afIgnored", "afDefined", "afPremultiplied"};
  return kNames[static_cast<int>(Format)];
}

const char* HandleTypeName(TBitmapHandleType Type) { return Type == TBitmapHandleType::bmDIB ? "bmDIB" : "bmDDB"; }

uint64_t PixelBudget(const TReadOptions& Options, uint64_t Budgets) {
  uint64_t Budget = 0;
  // A MaxPixels of 2^63 with Budgets 2 overflows and gives UINT64_MAX, where wrapping would give
  // 0, which means no limit.
  return __builtin_mul_overflow(Options.MaxPixels, Budgets, &Budget) ? UINT64_MAX : Budget;
}

bool WithinPixelBudget(uint64_t Width, uint64_t Height, const TReadOptions& Options, uint64_t Budgets) {
  const uint64_t Budget = PixelBudget(Options, Budgets);
  if (Budget == 0) return true;
  uint64_t Pixels = 0;
  // An overflowing product counts as UINT64_MAX, so it fits only a budget that is itself
  // UINT64_MAX.
  if (__builtin_mul_overflow(Width, Height, &Pixels)) Pixels = UINT64_MAX;
  return Pixels <= Budget;
}

void TGraphic::SetSize(int32_t AWidth, int32_t AHeight) {
  SetWidth(AWidth);
  SetHeight(AHeight);
}

void TGraphic::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Changed(this);
}

void TGraphic::SetModified(bool Value) {
  if (Value) Changed(this);
  else FModified = false;
}

void TGraphic::Changed(TObject*) {
  // Set before the handler runs, so the handler already sees Modified as true.
  FModified = true;
  if (FOnChange) FOnChange(this);
}

void TGraphic::Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const TRect& R,
                        const std::string& Msg) {
  if (FOnProgress) FOnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

void TGraphic::ReadWarning(const std::string& Message) const {
  if (FOnReadWarning) FOnReadWarning(*this, Message);
}

void TGraphic::CheckFrameIndex(int32_t Index) const {
  if (Index < 0 || Index >= FrameCount())
    throw EInvalidGraphicOperation(Format(msg::kFrameOutOfRange, Index, FrameCount()));
}

std::unique_ptr<TBitmap> TGraphic::FrameBitmap(int32_t Index) {
  CheckFrameIndex(Index);
  auto Bitmap = std::make_unique<TBitmap>();
  // Set while the bitmap is still empty, so the preset is in place when Assign runs.
  Bitmap->SetAlphaFormat(FReadOptions.AlphaPreset);
  Bitmap->Assign(this);
  return Bitmap;
}

std::unique_ptr<TBitmap> TBitmap::FrameBitmap(int32_t Index) {
  CheckFrameIndex(Index);
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->Assign(this);
  return Bitmap;
}

bool TGraphic::Equals(const TGraphic* Graphic) const {
  // Only two empty graphics of the same class are equal here; a graphic with content is unequal
  // even to itself.
  return Graphic != nullptr && Graphic->ClassName() == ClassName() && Graphic->Empty() && Empty();
}

void TGraphic::LoadFromFile(const std::string& FileName) try {
  TFileStream Stream(FileName, TFileMode::fmOpenRead);
  LoadFromStream(Stream);
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

void TGraphic::SaveToFile(const std::string& FileName) try {
  // Replaced whole or not at all: a failure at any point of the save leaves
  // an earlier file of that name as it was.
  TReplacingFileStream Stream(FileName);
  SaveToStream(Stream);
  // Reached only when SaveToStream returns; an exception skips it and the replacement is never
  // committed.
  Stream.Commit();
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

// ---------------------------------------------------------------------------

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

void TPicture::SetGraphic(const TGraphic* Value) {
  if (Value == nullptr) {
    FGraphic.reset();
    Changed();
    return;
  }
  // The held graphic is already the content, so nothing is copied and no notification runs.
  if (Value == FGraphic.get()) return;
  std::unique_ptr<TGraphic> Copy = Value->NewInstance();
  // Filled before FGraphic is touched, so a failing Assign leaves the old graphic held.
  Copy->Assign(Value);
  FGraphic = std::move(Copy);
  Changed();
}

TBitmap* TPicture::Bitmap() {
  auto* Held = dynamic_cast<TBitmap*>(FGraphic.get());
  if (Held != nullptr) return Held;
  FGraphic = std::make_unique<TBitmap>();
  // Forwards later changes of the new bitmap to OnChange; the replacement itself does not notify.
  FGraphic->SetOnChange([this](TObject*) { Changed(); });
  return static_cast<TBitmap*>(FGraphic.get());
}

void TPicture::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    SetGraphic(nullptr);
  } else if (const auto* Picture = dynamic_cast<const TPicture*>(Source)) {
    // A source picture holding nothing passes null, which empties this one.
    SetGraphic(Picture->Graphic());
  } else if (const auto* Graphic = dynamic_cast<const TGraphic*>(Source)) {
    SetGraphic(Graphic);
  } else {
    TPersistent::Assign(Source);
  }
}

void TPicture::SaveToFile(const std::string& FileName) {
  // With no graphic held, no file is created or replaced.
  if (FGraphic) FGraphic->SaveToFile(FileName);
}

}  // namespace henkan
