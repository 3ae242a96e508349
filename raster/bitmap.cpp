/*
 * Keeps a picture's raster, palette, description and saved file bytes together in one
 * reference-counted record that several bitmaps may hold. Assigning shares the record, and
 * FreeImage gives a bitmap a record of its own before its pixels are changed. Changes of size,
 * format or handle type build a new raster and install it in a new record, after the canvas has
 * let go of the old one. A dormant bitmap holds file bytes in place of a raster, which
 * HandleNeeded turns back into pixels. DIBNeeded makes a device-dependent raster
 * device-independent before row addresses are handed out.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include <henkan/platform/packed_indices.h>
#include <henkan/platform/platform_messages.h>
#include <henkan/platform/system.h>
#include <henkan/raster/Graphics.h>
#include "raster_internal.h"
#include "raster_messages.h"
#include <henkan/raster/stretch_draw.h>

namespace henkan {

namespace {

// With no raster to ask, this is how HandleType tells a recorded device-independent format from
// none.
bool HasHeader(const TDIBSection& D) { return D.dsBmih.biSize != 0; }

// A premultiplied pixel over the one beneath it: each channel the source's
// own plus the share of the one beneath that the source's alpha leaves.
uint32_t OverPremultiplied(uint32_t Source, uint32_t Dest) {
  // A source alpha of 128 leaves 127 of 255 for the pixel beneath: red 64 over red 255 gives 64 +
  // 127 = 191.
  const uint32_t Inverse = 255 - (Source >> 24);
  uint32_t Out = 0;
  for (int Shift = 0; Shift < 24; Shift += 8) {
    const uint32_t Channel = ((Source >> Shift) & 0xFF) + PremultiplyChannel((Dest >> Shift) & 0xFF, Inverse);
    // The clamp stops a source colour larger than its alpha from carrying into the next channel.
    // The loop ends before bit 24, so the result's fourth byte is 0.
    Out |= std::min<uint32_t>(Channel, 255) << Shift;
  }
  return Out;
}

// The description of a freshly installed raster, keeping the resolution and
// colour counts its predecessor recorded.
TDIBSection Describe(const TRaster& Raster, const TDIBSection& Previous) {
  TDIBSection D = Raster.Description();
  D.dsBmih.biXPelsPerMeter = Previous.dsBmih.biXPelsPerMeter;
  D.dsBmih.biYPelsPerMeter = Previous.dsBmih.biYPelsPerMeter;
  D.dsBmih.biClrUsed = Previous.dsBmih.biClrUsed;
  D.dsBmih.biClrImportant = Previous.dsBmih.biClrImportant;
  return D;
}

}  // namespace

TBitmap::TBitmap() : FImage(TSharedRef<TBitmapImage>::Make()) {}

TBitmap::~TBitmap() { ReleaseCanvasContext(); }

// Const because readers such as HandleNeeded replace the record too. A bitmap whose canvas was not
// yet asked for has nothing to release.
void TBitmap::ReleaseCanvasContext() const {
  if (FCanvas) FCanvas->ReleaseHandle();
}

// Fills a fresh record instead of altering the current one, so bitmaps that share the old record
// keep their picture.
void TBitmap::NewImage(std::unique_ptr<TRaster> Raster, HPALETTE Palette, const TDIBSection& DIB, bool OS2Format,
                       std::unique_ptr<TMemoryStream> SaveStream) {
  auto Image = TSharedRef<TBitmapImage>::Make();
  Image->FRaster = std::move(Raster);
  Image->FPalette = std::move(Palette);
  Image->FDIB = DIB;
  Image->FOS2Format = OS2Format;
  Image->FSaveStream = std::move(SaveStream);
  InstallRecord(std::move(Image));
}

void TBitmap::InstallRecord(TSharedRef<TBitmapImage> Image) const {
  // The canvas must let go first: the assignment below may drop the last reference to the old
  // record and destroy the raster the canvas has selected.
  ReleaseCanvasContext();
  {
    std::lock_guard Guard(BitmapImageLock());
    FImage = std::move(Image);
  }
  // The mask handle lives in the record, so validity noted for the old record says nothing about
  // the new one.
  FMaskValid = false;
  FMaskBitsValid = false;
}

void TBitmap::InstallEmptyImage() { NewImage(nullptr, nullptr, TDIBSection{}, false); }

// ---------------------------------------------------------------------------
// Size and format

bool TBitmap::Empty() const { return !FImage->FRaster && !FImage->FSaveStream; }
// Size comes from the description and not the raster, so a dormant bitmap, or one with a side of
// 0, still reports what was recorded.
int32_t TBitmap::Width() const { return FImage->FDIB.dsBm.bmWidth; }
int32_t TBitmap::Height() const {
  // A negative height marks rows stored top-down; callers get the plain row count.
  const int32_t H = FImage->FDIB.dsBm.bmHeight;
  return H < 0 ? -H : H;
}

void TBitmap::SetWidth(int32_t Value) { SetSize(Value, Height()); }
void TBitmap::SetHeight(int32_t Value) { SetSize(Width(), Value); }

void TBitmap::SetSize(int32_t AWidth, int32_t AHeight) {
  if (AWidth == Width() && AHeight == Height()) return;
  // Must precede the reference to FDIB below, since reloading a dormant bitmap replaces the
  // record.
  HandleNeeded();
  const TDIBSection& D = FImage->FDIB;
  TBitmapInfoHeader Header;
  const uint32_t* Masks = nullptr;
  if (HasHeader(D) && HandleType() == TBitmapHandleType::bmDIB) {
    Header = D.dsBmih;
    Header.biSize = 40;
    // The old byte count belongs to the old dimensions.
    Header.biSizeImage = 0;
    // Points into the current record, which is good enough: CopyImage reads the masks before
    // NewImage replaces that record.
    Masks = D.dsBitfields;
  } else if (FImage->FRaster) {
    Header.biBitCount = static_cast<uint16_t>(FImage->FRaster->BitCount());
    Header.biPlanes = 1;
  }
  Header.biWidth = AWidth;
  Header.biHeight = AHeight;
  CopyImage(Header, Masks, FImage->FPalette);
  Changed(this);
}

TPixelFormat TBitmap::PixelFormat() const {
  if (HandleType() == TBitmapHandleType::bmDDB) return TPixelFormat::pfDevice;
  const TBitmapInfoHeader& H = FImage->FDIB.dsBmih;
  switch (H.biBitCount) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 16:
      if (H.biCompression == BI_RGB) return TPixelFormat::pf15bit;
      // The green mask alone decides: 0x07E0 is six bits of green, the 5-6-5 layout; other masks
      // make the format custom.
      if (H.biCompression == BI_BITFIELDS && FImage->FDIB.dsBitfields[1] == 0x07E0) return TPixelFormat::pf16bit;
      return TPixelFormat::pfCustom;
    case 24: return TPixelFormat::pf24bit;
    // A 32-bit raster with colour masks counts as custom, so SupportsPartialTransparency is false
    // for it and Draw does not blend it.
    case 32: return H.biCompression == BI_RGB ? TPixelFormat::pf32bit : TPixelFormat::pfCustom;
    default: return TPixelFormat::pfCustom;
  }
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == PixelFormat()) return;
  if (Value == TPixelFormat::pfDevice) {
    SetHandleType(TBitmapHandleType::bmDDB);
    return;
  }
  if (Value == TPixelFormat::pfCustom) throw EInvalidGraphic(msg::kInvalidPixelFormat);

  // Indexed by the enum's value, so the entries must stay in its order. pf15bit and pf16bit both
  // give 16 bits and are told apart by the compression and masks set below.
  static constexpr uint16_t kBits[] = {0, 1, 4, 8, 16, 16, 24, 32, 0};
  TBitmapInfoHeader Header;
  Header.biSize = 40;
  Header.biWidth = Width();
  Header.biHeight = Height();
  Header.biPlanes = 1;
  Header.biBitCount = kBits[static_cast<int>(Value)];
  Header.biCompression = Value == TPixelFormat::pf16bit ? BI_BITFIELDS : BI_RGB;
  const uint32_t* Masks = Value == TPixelFormat::pf16bit ? kMasks565 : nullptr;
  HPALETTE NewPalette;
  // The rebuild only reads the old raster, so a shared one is not copied
  // first: the new raster is this bitmap's own either way.
  if (Value == TPixelFormat::pf4bit) NewPalette = CreateSystemPalette16();
  else if (Value == TPixelFormat::pf8bit) NewPalette = CreateHalftonePalette();
  else NewPalette = Palette();

  ReleaseCanvasContext();
  // A dormant bitmap needs its raster back here, or CopyImage would have no pixels to convert.
  HandleNeeded();
  CopyImage(Header, Masks, NewPalette);
  SetPaletteModified(NewPalette != nullptr);
  Changed(this);
}

// The common last step of SetSize, SetPixelFormat and SetMonochrome: it tries the in-place
// narrowing, falls back to a rebuilt raster, and installs the result in a new record. Callers
// announce the change themselves.
void TBitmap::CopyImage(const TBitmapInfoHeader& Header, const uint32_t* Masks, HPALETTE NewPalette) {
  ReleaseCanvasContext();
  std::unique_ptr<TRaster> Raster = NarrowOwnRaster(Header);
  if (!Raster) Raster = RebuildRaster(FImage->FRaster.get(), NewPalette, FCanvas.get(), Header, Masks);
  TDIBSection D;
  if (Raster) {
    D = Describe(*Raster, FImage->FDIB);
    // Describe carried over the predecessor's colour counts, which need not fit the new format's
    // colour table.
    D.dsBmih.biClrUsed = D.dsBmih.biClrImportant = 0;
  } else {
    // No pixels (one side is 0): the format and the size are recorded, so
    // that setting the other side later makes the raster.
    if (Header.biSize != 0) D.dsBmih = Header;
    if (Masks != nullptr) std::memcpy(D.dsBitfields, Masks, sizeof D.dsBitfields);
    D.dsBm.bmWidth = Header.biWidth;
    D.dsBm.bmHeight = Header.biHeight;
  }
  // Only depths of 1 to 8 bits keep a palette; a depth of 0 means that none was given.
  const bool Indexed = Header.biBitCount != 0 && Header.biBitCount <= 8;
  NewImage(std::move(Raster), Indexed ? CopyPalette(NewPalette) : nullptr, D, false);
}

std::unique_ptr<TRaster> TBitmap::NarrowOwnRaster(const TBitmapInfoHeader& Header) {
  // A 32-bit raster no one else holds becomes 24-bit within its own
  // memory: no second picture is held during the conversion.
  TRaster* Raster = FImage->FRaster.get();
  // Another holder of the record would see its own picture change format under it.
  if (FImage->RefCount() != 1 || Raster == nullptr) return nullptr;
  DeselectRaster(Raster);
  if (!NarrowTo24BitsInPlace(*Raster, Header)) return nullptr;
  // Leaves the record without a raster but with its description, which CopyImage still reads for
  // the resolution before it installs the new record.
  return std::move(FImage->FRaster);
}

// The raster decides where there is one; a dormant or zero-sized bitmap answers from its recorded
// header.
TBitmapHandleType TBitmap::HandleType() const {
  if (FImage->FRaster) return FImage->FRaster->IsDIBSection() ? TBitmapHandleType::bmDIB : TBitmapHandleType::bmDDB;
  return HasHeader(FImage->FDIB) ? TBitmapHandleType::bmDIB : TBitmapHandleType::bmDDB;
}

void TBitmap::SetHandleType(TBitmapHandleType Value) {
  if (Value == HandleType()) return;
  HandleNeeded();
  if (!FImage->FRaster) {
    // An empty bitmap only changes what it records.
    if (Value == TBitmapHandleType::bmDDB) InstallEmptyImage();
    return;
  }
  if (Value == TBitmapHandleType::bmDIB) {
    DIBNeeded();
  } else {
    std::unique_ptr<TRaster> Device = MakeDeviceDependent(*FImage->FRaster);
    if (!Device) throw EOutOfResources(msg::kOutOfResources);
    const TDIBSection D = Device->Description();
    NewImage(std::move(Device), FImage->FPalette, D, FImage->FOS2Format);
  }
  Changed(this);
}

bool TBitmap::Monochrome() const { return FImage->FRaster && FImage->FRaster->BitCount() == 1; }

void TBitmap::SetMonochrome(bool Value) {
  if (Value == Monochrome() || Empty()) return;
  if (Value) {
    static constexpr TPaletteEntry kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    TBitmapInfoHeader Header;
    Header.biSize = 40;
    Header.biWidth = Width();
    Header.biHeight = Height();
    Header.biPlanes = 1;
    Header.biBitCount = 1;
    // Called for its effect, not its result: a dormant bitmap gets its raster back before
    // CopyImage reads it.
    Handle();
    CopyImage(Header, nullptr, CreatePalette(kBlackWhite));
  } else {
    TBitmapInfoHeader Header;
    Header.biWidth = Width();
    Header.biHeight = Height();
    Header.biBitCount = 32;
    Handle();
    CopyImage(Header, nullptr, nullptr);
  }
  Changed(this);
}

void TBitmap::SetIgnorePalette(bool Value) {
  if (Value == FIgnorePalette) return;
  FIgnorePalette = Value;
  Changed(this);
}

// ---------------------------------------------------------------------------
// Raster access and un-sharing

void TBitmap::HandleNeeded() const {
  if (FImage->FRaster || !FImage->FSaveStream) return;
  // Dormant: rebuild the raster from the saved file image, into a bitmap of
  // its own whose record this one then takes. The colours in it are already
  // as the bitmap held them, so no premultiplying again (a new bitmap's
  // alpha is ignored); the picture was read once and needs no budget; and
  // the reload is no change a listener should hear of, nor one that touches
  // Modified, the palette flag or what ReadDamage reports.
  TMemoryStream Saved;
  Saved.LoadFromStream(*FImage->FSaveStream);
  TBitmap Reloaded;
  Reloaded.LoadFromStream(Saved);
  // Reloaded is left without a record, which is harmless because its destructor touches only the
  // canvas, and it made none.
  InstallRecord(std::move(Reloaded.FImage));
}

// Converts into a new record, so bitmaps sharing the old one keep their device-dependent raster.
// Does nothing without a raster, so callers restore a dormant one first.
void TBitmap::DIBNeeded() const {
  TRaster* Raster = FImage->FRaster.get();
  if (Raster == nullptr || Raster->IsDIBSection()) return;
  std::unique_ptr<TRaster> DIB = CloneRaster(*Raster, true);
  if (!DIB) throw EOutOfResources(msg::kOutOfResources);
  auto Image = TSharedRef<TBitmapImage>::Make();
  Image->FDIB = Describe(*DIB, FImage->FDIB);
  Image->FRaster = std::move(DIB);
  Image->FPalette = FImage->FPalette;
  Image->FOS2Format = FImage->FOS2Format;
  InstallRecord(std::move(Image));
}

// Despite its name this frees no picture: it makes the record this bitmap's own, cloning the
// raster if others hold it, so that a change stays private.
void TBitmap::FreeImage() {
  // Must come first: the saved bytes dropped at the end are all a dormant bitmap has.
  HandleNeeded();
  if (FImage->RefCount() >= 2) {
    std::unique_ptr<TRaster> Copy;
    if (FImage->FRaster) {
      Copy = CloneRaster(*FImage->FRaster, false);
      if (!Copy) throw EOutOfResources(msg::kOutOfResources);
    }
    const TDIBSection D = Copy ? Describe(*Copy, FImage->FDIB) : FImage->FDIB;
    // A halftone palette was made by Palette() and not set by a caller, so it can be made again on
    // request.
    HPALETTE Palette = FImage->FHalftone ? nullptr : CopyPalette(FImage->FPalette);
    NewImage(std::move(Copy), std::move(Palette), D, FImage->FOS2Format);
  }
  // Done for an unshared record too: the file's colour counts and saved bytes describe the picture
  // before the change.
  FImage->FDIB.dsBmih.biClrUsed = 0;
  FImage->FDIB.dsBmih.biClrImportant = 0;
  FImage->FSaveStream.reset();
}

void TBitmap::Changing() {
  FreeImage();
  FMaskBitsValid = false;
}

uint8_t* TBitmap::RowAddress(int32_t Row) {
  // Un-sharing comes before the conversion, and FImage is read afresh afterwards, because either
  // step may install a new record. The address returned lasts only as long as that raster.
  Changing();
  if (Row < 0 || Row >= Height()) throw EInvalidGraphicOperation(msg::kScanLineOutOfRange);
  DIBNeeded();
  return FImage->FRaster->Row(Row);
}

const TRaster* TBitmap::ReadOnlyHandle() const {
  HandleNeeded();
  return FImage->FRaster.get();
}

// Skips the un-sharing of RowAddress, so the row may belong to several bitmaps and must not be
// written.
const uint8_t* TBitmap::ReadOnlyRowAddress(int32_t Row) const {
  HandleNeeded();
  if (Row < 0 || Row >= Height() || !FImage->FRaster) throw EInvalidGraphicOperation(msg::kScanLineOutOfRange);
  DIBNeeded();
  return FImage->FRaster->Row(Row);
}

// The caller may write through the handle, so the canvas is detached and the record made private
// first. The record still owns the raster.
HBITMAP TBitmap::Handle() {
  ReleaseCanvasContext();
  HandleNeeded();
  FreeImage();
  return FImage->FRaster.get();
}

void TBitmap::SetHandle(std::unique_ptr<TRaster> Raster) {
  if (Raster) {
    // Read before the raster is moved away.
    const TDIBSection D = Raster->Description();
    NewImage(std::move(Raster), nullptr, D, false);
  } else {
    InstallEmptyImage();
  }
  SetPaletteModified(Palette() != nullptr);
  Changed(this);
}

std::unique_ptr<TRaster> TBitmap::ReleaseHandle() {
  // Makes the raster private, so that handing it over takes nothing from bitmaps that shared it.
  Handle();
  std::unique_ptr<TRaster> Raster = std::move(FImage->FRaster);
  FImage->FDIB = TDIBSection{};
  FImage->FPalette = nullptr;
  FMaskValid = false;
  return Raster;
}

HBITMAP TBitmap::MaskHandle() {
  HandleNeeded();
  if (FMaskValid && FImage->FMaskHandle) return FImage->FMaskHandle.get();
  FImage->FMaskHandle.reset();
  const TRaster* Raster = FImage->FRaster.get();
  if (Raster == nullptr) return nullptr;
  std::unique_ptr<TRaster> Mask = CreateMonochromeBitmap(Raster->Width(), Raster->Height());
  if (!Mask) throw EOutOfResources(msg::kOutOfResources);
  // Drops the flag byte so that the key compares with plain pixels: 0x02FFFFFF becomes 0xFFFFFF.
  // Mask bits are set to 1 where a pixel equals the key.
  const TColor Key = TransparentColor() & 0xFFFFFF;
  for (int32_t Y = 0; Y < Raster->Height(); ++Y) {
    uint8_t* Bits = Mask->Row(Y);
    for (int32_t X = 0; X < Raster->Width(); ++X)
      if (GetPixel(*Raster, X, Y) == Key) SetPackedIndex(Bits, X, 1, 1);
  }
  FImage->FMaskHandle = std::move(Mask);
  FMaskValid = true;
  FMaskBitsValid = true;
  return FImage->FMaskHandle.get();
}

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) {
    HandleNeeded();
    FCanvas = std::make_unique<TBitmapCanvas>(this);
    // The canvas reports before it draws, which un-shares the record, and again afterwards, which
    // passes the change to listeners. Both handlers hold this bitmap's address.
    FCanvas->OnChanging = [this](TObject*) { Changing(); };
    FCanvas->OnChange = [this](TObject*) { Changed(this); };
  }
  return FCanvas.get();
}

// ---------------------------------------------------------------------------
// Palette and transparency

HPALETTE TBitmap::Palette() {
  if (FIgnorePalette) return nullptr;
  if (FImage->FPalette) return FImage->FPalette;
  const TRaster* Raster = FImage->FRaster.get();
  if (Raster == nullptr || !Raster->IsDIBSection()) return nullptr;
  if (Raster->BitCount() <= 8) {
    // Built on first request and kept in the record, so bitmaps sharing it find the same palette.
    const auto Table = Raster->ColorTable();
    std::vector<TPaletteEntry> Entries(Table.size());
    for (size_t I = 0; I < Table.size(); ++I) Entries[I] = {Table[I].rgbRed, Table[I].rgbGreen, Table[I].rgbBlue, 0};
    FImage->FPalette = CreatePalette(Entries);
    return FImage->FPalette;
  }
  // A raster deeper than the screen, such as 24 bits on a 16-bit one, gets a halftone palette,
  // marked so that FreeImage does not copy it.
  if (ScreenBitsPerPixel() < static_cast<int>(Raster->BitCount())) {
    FImage->FPalette = CreateHalftonePalette();
    FImage->FHalftone = true;
    return FImage->FPalette;
  }
  return nullptr;
}

void TBitmap::SetPalette(HPALETTE Value) {
  if (Value == FImage->FPalette) return;
  FreeImage();
  if (TRaster* Raster = FImage->FRaster.get(); Raster != nullptr && Raster->BitCount() <= 8 && Value) {
    auto Table = Raster->ColorTable();
    // The shorter of palette and table bounds the copy; table entries past it keep their colours.
    // Pixel indices stay as they are, so the picture itself changes colour.
    const unsigned N = std::min<unsigned>(PaletteEntryCount(Value), static_cast<unsigned>(Table.size()));
    for (unsigned I = 0; I < N; ++I) {
      const TPaletteEntry& E = Value->Entries[I];
      Table[I] = {E.peBlue, E.peGreen, E.peRed, 0};
    }
  }
  FImage->FPalette = std::move(Value);
  FImage->FHalftone = false;
  SetPaletteModified(true);
  Changed(this);
}

HPALETTE TBitmap::ReleasePalette() {
  FreeImage();
  HPALETTE Result = std::move(FImage->FPalette);
  // The raster's own colour table stays, so a later Palette() call can build a palette from it
  // again.
  FImage->FPalette = nullptr;
  return Result;
}

TColor TBitmap::TransparentColor() const {
  // clDefault stands for choosing the colour from the picture; any other value is fixed and
  // returned with the 0x02 flag byte.
  if (FTransparentColor != clDefault) return ColorToRGB(FTransparentColor) | 0x02000000;
  if (Monochrome()) return 0x02FFFFFF;
  // The bottom-left pixel, as the canvas reads it; no raster reads as white.
  const TRaster* Raster = ReadOnlyHandle();
  if (Raster == nullptr) return static_cast<TColor>(0xFFFFFFFF);
  return GetPixel(*Raster, 0, Height() - 1) | 0x02000000;
}

void TBitmap::SetTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  FTransparentColor = Value;
  FTransparentMode = Value == clDefault ? TTransparentMode::tmAuto : TTransparentMode::tmFixed;
  FreeImage();
  FMaskValid = false;
  Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
  if (Value == FTransparentMode) return;
  // The mode is not stored here: SetTransparentColor derives it from the colour. Choosing the
  // fixed mode freezes the colour in force now, so a red corner pixel is stored as 0x020000FF.
  if (Value == TTransparentMode::tmAuto) SetTransparentColor(clDefault);
  else SetTransparentColor(TransparentColor());
}

bool TBitmap::SupportsPartialTransparency() const {
  return PixelFormat() == TPixelFormat::pf32bit && FAlphaFormat != TAlphaFormat::afIgnored;
}

void TBitmap::Dormant() {
  if (Empty()) return;
  std::unique_ptr<TMemoryStream> Saved = std::move(FImage->FSaveStream);
  if (FImage->RefCount() >= 2 || !Saved) {
    Saved = std::make_unique<TMemoryStream>();
    SaveToStream(*Saved);
  }
  TDIBSection D = FImage->FDIB;
  // The raster goes away with the old record, so its address must not stay in the description. The
  // rest is kept, so that size and format can be answered while dormant.
  D.dsBm.bmBits = nullptr;
  NewImage(nullptr, FImage->FPalette, D, FImage->FOS2Format, std::move(Saved));
}

void TBitmap::Changed(TObject* Sender) {
  FMaskBitsValid = false;
  TGraphic::Changed(Sender);
}

// ---------------------------------------------------------------------------
// Alpha

void TBitmap::SetAlphaFormat(TAlphaFormat Value) {
  if (Value == FAlphaFormat) return;
  FreeImage();
  // Pixels are converted only on a move to or from afIgnored; between the other formats just the
  // setting changes.
  if (FAlphaFormat == TAlphaFormat::afIgnored) PremultiplyPixels();
  else if (Value == TAlphaFormat::afIgnored) UnpremultiplyPixels();
  FAlphaFormat = Value;
  Changed(this);
}

void TBitmap::PremultiplyPixels() {
  TRaster* Raster = FImage->FRaster.get();
  if (Raster == nullptr || Raster->BitCount() != 32) return;
  FreeImage();
  // Fetched again, since FreeImage may have put a clone in place of the raster.
  Raster = FImage->FRaster.get();
  PremultiplyBlock(Raster->Bits(), Raster->BitsSize() / 4);
}

void TBitmap::UnpremultiplyPixels() {
  TRaster* Raster = FImage->FRaster.get();
  if (Raster == nullptr || Raster->BitCount() != 32) return;
  FreeImage();
  Raster = FImage->FRaster.get();
  uint8_t* P = Raster->Bits();
  const size_t Groups = Raster->BitsSize() / 4;
  for (size_t I = 0; I < Groups; ++I, P += 4) {
    const uint32_t A = P[3];
    // Dividing by alpha with A / 2 added rounds to nearest: colour 64 at alpha 128 gives 16384 /
    // 128 = 128, while 200 at alpha 100 gives 510, cut to 255. Alpha 0 keeps no colour to recover
    // and gives 0.
    for (int C = 0; C < 3; ++C) {
      // A colour above its alpha is not a premultiplied value; saturate it
      // rather than let it wrap around to a dark one.
      P[C] = A == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (P[C] * 255 + A / 2) / A));
    }
  }
}

// ---------------------------------------------------------------------------
// Assignment and drawing

void TBitmap::Assign(const TPersistent* Source) {
  if (Source == this) return;
  const auto* Other = dynamic_cast<const TBitmap*>(Source);
  // Other kinds of source are left to the base class; a null source empties the bitmap.
  if (Source != nullptr && Other == nullptr) {
    TGraphic::Assign(Source);
    return;
  }
  ReleaseCanvasContext();
  if (Other != nullptr) {
    {
      std::lock_guard Guard(BitmapImageLock());
      // Only the reference is copied, not the pixels; whichever bitmap changes first separates
      // itself through FreeImage.
      FImage = Other->FImage;
    }
    FTransparent = Other->FTransparent;
    FTransparentColor = Other->FTransparentColor;
    FTransparentMode = Other->FTransparentMode;
    FAlphaFormat = Other->FAlphaFormat;
    FMaskValid = false;
    FMaskBitsValid = false;
  } else {
    InstallEmptyImage();
  }
  SetPaletteModified(Palette() != nullptr);
  Changed(this);
}

void TBitmap::Draw(TCanvas& ACanvas, const TRect& Rect) {
  HandleNeeded();
  const TRaster* Source = FImage->FRaster.get();
  TRaster* Target = ACanvas.Target();
  if (Source == nullptr || Target == nullptr || Rect.Width() <= 0 || Rect.Height() <= 0) return;
  // Drawing a bitmap onto its own raster does nothing.
  if (Source == Target) return;
  const TRect Visible = VisiblePart(*Target, Rect);
  if (Visible.Width() <= 0 || Visible.Height() <= 0) return;

  const int32_t W = Source->Width();
  // The whole source is widened to 32 bits up front, so memory grows with the source's size, not
  // with the visible part: 1000 by 1000 pixels take 4 MB.
  std::vector<uint32_t> Pixels(static_cast<size_t>(W) * static_cast<size_t>(Source->Height()));
  ReadRows32(*Source, Pixels.data());
  // The 32-bit source rows keep their fourth byte: the alpha of a
  // premultiplied raster.
  const bool Blend = SupportsPartialTransparency();
  if (Blend) {
    for (int32_t Y = 0; Y < Source->Height(); ++Y)
      std::memcpy(&Pixels[static_cast<size_t>(Y) * W], Source->Row(Y), static_cast<size_t>(W) * 4);
  }
  // Blending by alpha takes precedence over the transparent colour.
  const bool Keyed = !Blend && Transparent();
  uint32_t Key = 0;
  if (Keyed) {
    const TColor C = TransparentColor();
    // TColor has red in its low byte and the 32-bit pixels have blue there, so red 0x0000FF
    // becomes the key 0xFF0000.
    Key = GetBValue(C) | (GetGValue(C) << 8) | (GetRValue(C) << 16);
  }
  StretchOnto(*Target, Rect, W, Source->Height(), [&](int32_t SY) {
    const uint32_t* Row = &Pixels[static_cast<size_t>(SY) * W];
    // Row is captured by value because this function outlives the call that made it; Pixels stays
    // alive until StretchOnto returns. A pixel equal to the key leaves Out as it was.
    return [=](uint32_t& Out, int32_t SX) {
      const uint32_t S = Row[SX];
      if (Blend) Out = OverPremultiplied(S, Out);
      else if (!Keyed || (S & 0xFFFFFF) != Key) Out = S & 0xFFFFFF;
    };
  });
}

}  // namespace henkan
