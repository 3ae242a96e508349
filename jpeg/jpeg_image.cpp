/*
 * Holds a picture in two forms, compressed JPEG bytes in a reference-counted TJPEGData and a
 * decoded bitmap, and makes one from the other on demand. Loading reads just the header and keeps
 * the bytes; DIBNeeded decodes them when drawing or assigning to a bitmap first needs pixels, and
 * JPEGNeeded compresses when saving finds no bytes. Assigning between images shares the bytes, so
 * new data goes into a new TJPEGData instead of the shared one. Decoding options are applied at
 * decode time, so their setters drop the bitmap before they notify.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include <henkan/jpeg/jpeg.h>
#include "jpeg_glue.h"
#include "jpeg_messages.h"
#include <henkan/platform/format.h>
#include <henkan/platform/exceptions.h>
#include <henkan/platform/platform_messages.h>
#include <henkan/platform/system.h>

namespace henkan {

// The values are positional and must follow the field order of TJPEGDefaults. An image copies them
// when it is constructed, so a later change here does not reach images that already exist.
TJPEGDefaults DefaultJPEGSettings = {
    90,                                 // CompressionQuality
    false,                              // Grayscale
    TJPEGPerformance::jpBestQuality,    // Performance
    // PixelFormat: a palette screen shows the decoded picture better in 8
    // bits (settled with the variable, before any image reads it).
    ScreenBitsPerPixel() <= 8 ? TJPEGPixelFormat::jf8Bit : TJPEGPixelFormat::jf24Bit,
    false,                              // ProgressiveDisplay
    false,                              // ProgressiveEncoding
    TJPEGScale::jsFullSize,             // Scale
    true,                               // Smoothing
};

// Empties the object in place, so every image sharing it through Assign would see its data vanish.
// NewImage detaches a single image instead.
void TJPEGData::Clear() {
  FData.reset();
  FWidth = 0;
  FHeight = 0;
  FGrayscale = false;
  FOrientation = TExifOrientation::eoTopLeft;
  FIccProfile.clear();
}

// FImage gets an empty data object at once, because the other methods dereference it without a
// null check; an image without a picture has a size of 0, not a null reference.
TJPEGImage::TJPEGImage()
    : FImage(TSharedRef<TJPEGData>::Make()),
      FSmoothing(DefaultJPEGSettings.Smoothing),
      FGrayScale(DefaultJPEGSettings.Grayscale),
      FPixelFormat(DefaultJPEGSettings.PixelFormat),
      FQuality(DefaultJPEGSettings.CompressionQuality),
      FProgressiveDisplay(DefaultJPEGSettings.ProgressiveDisplay),
      FProgressiveEncoding(DefaultJPEGSettings.ProgressiveEncoding),
      FPerformance(DefaultJPEGSettings.Performance),
      FScale(DefaultJPEGSettings.Scale) {}

TJPEGImage::~TJPEGImage() = default;

// Other images may still hold the old data object, so it is replaced, not cleared. FBitmap is left
// alone: the caller decides what becomes of it.
void TJPEGImage::NewImage() {
  FImage = TSharedRef<TJPEGData>::Make();
  FNeedRecalc = true;
}

// With JPEG data present, the next DIBNeeded decodes again under the options set by then; until
// that happens Width and Height are worked out from the header.
void TJPEGImage::FreeBitmap() { FBitmap.reset(); }

void TJPEGImage::Assign(const TPersistent* Source) try {
  if (Source == this) return;
  if (const auto* Bitmap = dynamic_cast<const TBitmap*>(Source)) {
    // The new bitmap takes the source before the old one goes: the source
    // may be the old one.
    auto Copy = std::make_unique<TBitmap>();
    Copy->Assign(Bitmap);
    NewImage();
    FBitmap = std::move(Copy);
    return;
  }
  if (const auto* Jpeg = dynamic_cast<const TJPEGImage*>(Source)) {
    std::unique_ptr<TBitmap> Copy;
    if (Jpeg->FBitmap) {
      Copy = std::make_unique<TBitmap>();
      Copy->Assign(Jpeg->FBitmap.get());
    }
    // Only the reference is taken, so both images now read the same bytes and header values.
    FImage = Jpeg->FImage;
    FLoadedOptions = Jpeg->FLoadedOptions;  // the data is decoded as its load asked
    // The cached scaled size was worked out from the previous data.
    FNeedRecalc = true;
    // A bitmap of the earlier picture would no longer match the data.
    FBitmap = std::move(Copy);
    return;
  }
  TGraphic::Assign(Source);
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

void TJPEGImage::AssignTo(TPersistent* Dest) const {
  if (auto* Bitmap = dynamic_cast<TBitmap*>(Dest)) {
    // After this call FBitmap is not null, though it may be an empty bitmap when there is no data.
    DIBNeeded();
    // The bitmap keeps its alpha preset, as a 24-bit BMP loaded with one
    // does. Set on the decoded bitmap, which no one shares yet, it touches
    // no pixel of the 24-bit raster; the assignment then copies it.
    FBitmap->SetAlphaFormat(Bitmap->AlphaFormat());
    Bitmap->Assign(FBitmap.get());
    return;
  }
  TGraphic::AssignTo(Dest);
}

// Either form is enough to count as a picture: a bitmap just assigned has no JPEG bytes yet, and a
// file just loaded has no bitmap.
bool TJPEGImage::Empty() const {
  return FImage->Size() == 0 && (!FBitmap || FBitmap->Empty());
}

// The scale's enum value is the power of two to divide by. With the value 3 the denominator is 8,
// and a width of 1001 gives (1001 + 7) / 8 = 126. The result is cached until FNeedRecalc is set
// again.
void TJPEGImage::CalcOutputDimensions() const {
  if (!FNeedRecalc) return;
  // The library's scaled size: the full size divided by the scale, rounded up.
  const int32_t Denominator = 1 << static_cast<int>(FScale);
  FScaledWidth = (FImage->FWidth + Denominator - 1) / Denominator;
  FScaledHeight = (FImage->FHeight + Denominator - 1) / Denominator;
  FNeedRecalc = false;
}

// Asks the options captured at load, the same ones DIBNeeded decodes with, so the size reported
// before decoding has its axes swapped just when the decoded bitmap will.
bool TJPEGImage::TurnsAQuarter() const {
  return FLoadedOptions.ApplyOrientation && SwapsAxes(FImage->FOrientation);
}

int32_t TJPEGImage::StoredWidth() const {
  if (FScale == TJPEGScale::jsFullSize) return FImage->FWidth;
  CalcOutputDimensions();
  return FScaledWidth;
}

int32_t TJPEGImage::StoredHeight() const {
  if (FScale == TJPEGScale::jsFullSize) return FImage->FHeight;
  CalcOutputDimensions();
  return FScaledHeight;
}

// A bitmap already carries the scale and the turn, so its size is final. Without one, a quarter
// turn makes the stored height the visible width.
int32_t TJPEGImage::Width() const {
  if (FBitmap) return FBitmap->Width();
  return TurnsAQuarter() ? StoredHeight() : StoredWidth();
}

int32_t TJPEGImage::Height() const {
  if (FBitmap) return FBitmap->Height();
  return TurnsAQuarter() ? StoredWidth() : StoredHeight();
}

// The size follows from the data, the scale and the orientation, so all three setters refuse.
void TJPEGImage::SetWidth(int32_t) { throw EInvalidGraphicOperation(msg::kChangeJPGSize); }
void TJPEGImage::SetHeight(int32_t) { throw EInvalidGraphicOperation(msg::kChangeJPGSize); }
void TJPEGImage::SetSize(int32_t, int32_t) { throw EInvalidGraphicOperation(msg::kChangeJPGSize); }

void TJPEGImage::SetPalette(HPALETTE Value) {
  if (Value == FTempPal) return;
  FTempPal = std::move(Value);
  SetPaletteModified(true);
  Changed(this);
}

// Compares compressed bytes, not pixels or options: two images of the same file at different
// scales are equal. If either side has no data yet, they are equal only when they share one data
// object.
bool TJPEGImage::Equals(const TGraphic* Graphic) const {
  const auto* Other = dynamic_cast<const TJPEGImage*>(Graphic);
  if (Other == nullptr) return false;
  const TJPEGData& Mine = *FImage;
  const TJPEGData& Theirs = *Other->FImage;
  if (Mine.FData && Theirs.FData) {
    return Mine.Size() == Theirs.Size() &&
           (Mine.Size() == 0 || std::memcmp(Mine.Bytes(), Theirs.Bytes(), static_cast<size_t>(Mine.Size())) == 0);
  }
  return FImage.get() == Other->FImage.get();
}

void TJPEGImage::Draw(TCanvas& ACanvas, const TRect& Rect) {
  DIBNeeded();
  if (!FBitmap->Empty()) FBitmap->Draw(ACanvas, Rect);
}

// --- options ---------------------------------------------------------------

void TJPEGImage::SetCompressionQuality(int Value) {
  // The library clamps the quality to 1..100 anyway; clamping here keeps an
  // out-of-range value from wrapping in the one-byte field.
  FQuality = static_cast<TJPEGQualityRange>(std::clamp(Value, 1, 100));
}

void TJPEGImage::SetGrayscale(bool Value) {
  if (Value == FGrayScale) return;
  // Grayscale is applied by the decoder, so the old bitmap has to go before Changed lets a
  // listener ask for the picture.
  FreeBitmap();
  FGrayScale = Value;
  SetPaletteModified(true);
  Changed(this);
}

void TJPEGImage::SetPixelFormat(TJPEGPixelFormat Value) {
  if (Value == FPixelFormat) return;
  FreeBitmap();
  FPixelFormat = Value;
  SetPaletteModified(true);
  Changed(this);
}

void TJPEGImage::SetPerformance(TJPEGPerformance Value) {
  if (Value == FPerformance) return;
  FreeBitmap();
  FPerformance = Value;
  SetPaletteModified(true);
  Changed(this);
}

void TJPEGImage::SetScale(TJPEGScale Value) {
  if (Value == FScale) return;
  FreeBitmap();
  FScale = Value;
  // Must come before Changed: with the bitmap gone, a listener asking for Width is answered from
  // the cached scaled size.
  FNeedRecalc = true;
  Changed(this);
}

void TJPEGImage::SetSmoothing(bool Value) {
  if (Value == FSmoothing) return;
  FreeBitmap();
  FSmoothing = Value;
  Changed(this);
}

// --- data ------------------------------------------------------------------

void TJPEGImage::JPEGNeeded() {
  if (!FImage->FData) Compress();
}

void TJPEGImage::SaveToStream(TStream& Stream) try {
  if (Empty()) throw EJPEG(msg::kEmptyJPEG);
  JPEGNeeded();
  // A compression a listener ended silently leaves no data: nothing to write.
  if (FImage->Size() == 0) return;
  Stream.WriteBuffer(FImage->Bytes(), FImage->Size());
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

void TJPEGImage::LoadFromStream(TStream& Stream) {
  const int64_t Count = Stream.Size() - Stream.Position();
  auto Bytes = std::make_unique<TMemoryStream>();
  if (Count > 0) {
    Bytes->SetSize(Count);
    Stream.ReadBuffer(Bytes->Memory(), Count);
  }
  // Only data whose header reads is taken; the image is unchanged otherwise.
  jpeg_glue::THeaderInfo Header;
  // Throws on an unreadable header, while no member has been touched yet. An empty stream skips
  // this and ends as an image with no data.
  if (Count > 0) Header = jpeg_glue::ReadHeader(Bytes->Memory(), static_cast<size_t>(Count));
  // The budget is checked on the full size in the header, before any pixel memory is allocated and
  // whatever FScale is.
  if (!WithinPixelBudget(Header.Width, Header.Height, FReadOptions))
    throw EJPEG(Format(msg::kJPEGPixelBudgetExceeded, Header.Width, Header.Height,
                       static_cast<unsigned long long>(FReadOptions.MaxPixels)));
  // A new object, since the present one may be shared with other images.
  auto Holder = TSharedRef<TJPEGData>::Make();
  if (Count > 0) {
    Holder->FData = std::move(Bytes);
    Holder->FWidth = Header.Width;
    Holder->FHeight = Header.Height;
    Holder->FGrayscale = Header.Grayscale;
    Holder->FOrientation = Header.Orientation;
    Holder->FIccProfile = std::move(Header.IccProfile);
  }
  // Frozen with the data: changing the read options later does not alter how this picture is
  // turned or converted.
  FLoadedOptions = ReadOptions();
  FImage = std::move(Holder);
  FNeedRecalc = true;
  FreeBitmap();
  Changed(this);
}

void TJPEGImage::WriteData(TStream& Stream) {
  const int64_t Size = FImage->Size();
  // The length field has 32 bits.
  if (Size > int64_t{UINT32_MAX}) throw EWriteError(msg::kWriteError);
  const uint32_t Length = static_cast<uint32_t>(Size);
  // The length goes out lowest byte first: 74565 (0x12345) is written as 45 23 01 00 in
  // hexadecimal.
  const uint8_t Prefix[4] = {static_cast<uint8_t>(Length), static_cast<uint8_t>(Length >> 8),
                             static_cast<uint8_t>(Length >> 16), static_cast<uint8_t>(Length >> 24)};
  Stream.WriteBuffer(Prefix, 4);
  if (Size > 0) Stream.WriteBuffer(FImage->Bytes(), Size);
}

void TJPEGImage::ReadData(TStream& Stream) {
  uint8_t Prefix[4];
  Stream.ReadBuffer(Prefix, 4);
  // The top byte is widened to 64 bits before its shift, so a length of 2 GB or more stays
  // positive.
  const int64_t Length = Prefix[0] | Prefix[1] << 8 | Prefix[2] << 16 | int64_t{Prefix[3]} << 24;
  // Read exactly the announced bytes, and no more than the stream holds.
  if (Length > Stream.Size() - Stream.Position()) throw EReadError(msg::kReadError);
  // LoadFromStream takes everything up to the end of its stream, so it gets a block of just the
  // announced bytes; what follows in the outer stream is left for the next reader.
  TMemoryStream Block;
  if (Length > 0) {
    Block.SetSize(Length);
    Stream.ReadBuffer(Block.Memory(), Length);
  }
  LoadFromStream(Block);
}

// Does nothing while a bitmap exists, so anything that changes the decoded result has to drop
// FBitmap first.
void TJPEGImage::DIBNeeded() const {
  if (FBitmap) return;
  if (FImage->Size() == 0) {
    FBitmap = std::make_unique<TBitmap>();
    return;
  }
  jpeg_glue::TDecodeOptions Options;
  Options.Scale = FScale;
  Options.Grayscale = FGrayScale;
  Options.Performance = FPerformance;
  Options.Smoothing = FSmoothing;
  // Points into the data object, which FImage keeps alive during the decoding.
  Options.IccProfile = &FImage->FIccProfile;
  Options.ConvertToSRGB = FLoadedOptions.ConvertToSRGB;
  if (FLoadedOptions.ApplyOrientation) Options.Orientation = FImage->FOrientation;
  jpeg_glue::TDecodeResult Result;
  // Cleared before decoding, so that a decoding that throws does not leave the previous picture's
  // damage and conversion state behind.
  FDecodeDamage = {};
  FColoursConverted = false;
  FBitmap = jpeg_glue::Decode(FImage->Bytes(), static_cast<size_t>(FImage->Size()), Options, &Result);
  FDecodeDamage = Result.Damage;
  FColoursConverted = Result.ColoursConverted;
  if (FDecodeDamage.Any()) ReadWarning(Format(msg::kJPEGDamaged, FDecodeDamage.Warnings, FDecodeDamage.FirstCode));
}

}  // namespace henkan
