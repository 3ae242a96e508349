// A GIF frame: its bounds and pixel indices, local colour table and
// extensions; its import from other pictures (bitmaps of 1, 4 or 8 bits
// keep their own colours, deeper ones go through the colour reduction
// first, reported as "変換中"), its renderings, and its blocks in a file.
#include <algorithm>
#include <cstring>
#include <new>

#include <henkan/gif/gif_image.h>
#include <henkan/platform/packed_indices.h>
#include <henkan/platform/platform_messages.h>
#include <henkan/platform/system.h>
#include <henkan/raster/progress_scope.h>
#include "codec/gif_bytes.h"
#include "codec/gif_reader.h"
#include "codec/lzw_encoder.h"
#include "gif_messages.h"
#include "reduction/dib_access.h"
#include "reduction/reduction_engine.h"
#include "render/frame_rendering.h"

namespace henkan {

namespace {

// Frame edges must fit the 16-bit fields of the screen and descriptor.
constexpr int64_t kMaxEdge = 65535;

// Progress is reported every this many rows.
constexpr int32_t kRowsPerReport = 32;
// The 24-bit import remembers this many recently found colours.
constexpr int kColorCacheSize = 8;

bool IsImportFormat(TPixelFormat Format) {
  return Format == TPixelFormat::pf1bit || Format == TPixelFormat::pf4bit || Format == TPixelFormat::pf8bit ||
         Format == TPixelFormat::pf24bit;
}

// A device-dependent raster of 1, 4 or 8 bits is imported as the indexed
// format of its depth; anything else stays pfDevice (and is reduced).
TPixelFormat DeviceFormat(const TBitmap& Bitmap) {
  const TDIBSection& D = Bitmap.Description();
  if (D.dsBm.bmBits != nullptr && D.dsBmih.biSize >= 40) return TPixelFormat::pfDevice;
  switch (D.dsBm.bmBitsPixel) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    default: return TPixelFormat::pfDevice;
  }
}

}  // namespace

TGIFFrame* TGIFFrame::Create(TGIFImage* GIFImage) {
  auto Frame = std::make_unique<TGIFFrame>(TCreateKey{}, GIFImage);
  TGIFFrame* Created = Frame.get();
  GIFImage->Images()->Append(std::move(Frame));
  return Created;
}

TGIFFrame::TGIFFrame(TCreateKey, TGIFImage* GIFImage)
    : TGIFItem(GIFImage),
      FColorMap(std::make_unique<TGIFLocalColorMap>(this)),
      FExtensions(std::make_unique<TGIFExtensionList>(this)) {}

TGIFFrame::~TGIFFrame() {
  // A frame still in its image's list (taken out by no one) leaves it
  // without being destroyed twice.
  if (FImage != nullptr) static_cast<void>(FImage->Images()->Remove(this).release());
  Clear();
  FExtensions.reset();
  FColorMap.reset();
  FLocalPalette.reset();
}

void TGIFFrame::Clear() {
  FExtensions->Clear();
  FColorMap->Clear();
  FData.reset();
  FDataSize = 0;
  SetBounds(0, 0, 0, 0);
  FGCE = nullptr;
  Dormant();
}

void TGIFFrame::FreeBitmap() { FBitmap.reset(); }

void TGIFFrame::FreeMask() {
  FMask.reset();
  FNeedMask = true;
}

void TGIFFrame::Dormant() {
  FreeBitmap();
  FreeMask();
  FLocalPalette.reset();
}

uint8_t TGIFFrame::BackgroundIndex() const { return Transparent() ? FGCE->TransparentColorIndex() : uint8_t{0}; }

std::unique_ptr<uint8_t[]> TGIFFrame::NewPixelBuffer(int64_t Size) const {
  if (Size <= 0) return nullptr;
  std::unique_ptr<uint8_t[]> Buffer(new (std::nothrow) uint8_t[static_cast<size_t>(Size)]);
  if (!Buffer) RaiseOutOfResources();
  std::memset(Buffer.get(), BackgroundIndex(), static_cast<size_t>(Size));
  return Buffer;
}

void TGIFFrame::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  const auto Inside = [](int32_t Origin, int32_t Size) {
    const int64_t Edge = int64_t{Origin} + Size;
    return Origin >= 0 && Size >= 0 && Edge <= kMaxEdge;
  };
  if (!Inside(ALeft, AWidth) || !Inside(ATop, AHeight)) throw GIFException(msg::kBadImageSize);

  const bool Resized = AWidth != Width() || AHeight != Height();
  // The new buffer is had before anything changes, so a failure leaves the
  // frame as it was.
  std::unique_ptr<uint8_t[]> NewData;
  const int64_t NewSize = int64_t{AWidth} * AHeight;
  if (Resized) NewData = NewPixelBuffer(NewSize);

  FImageDescriptor.Left = static_cast<uint16_t>(ALeft);
  FImageDescriptor.Top = static_cast<uint16_t>(ATop);
  FImageDescriptor.Width = static_cast<uint16_t>(AWidth);
  FImageDescriptor.Height = static_cast<uint16_t>(AHeight);
  if (Resized) {
    FreeBitmap();
    FreeMask();
    FData = std::move(NewData);
    FDataSize = FData ? NewSize : 0;
  }

  if (FImage == nullptr) return;
  bool GrewScreen = false;
  const int32_t Right = ALeft + AWidth;
  const int32_t Bottom = ATop + AHeight;
  if (FImage->Width() < Right) {
    GrewScreen = FImage->Width() > 0;
    FImage->SetWidth(Right);
  }
  if (FImage->Height() < Bottom) {
    GrewScreen = GrewScreen || FImage->Height() > 0;
    FImage->SetHeight(Bottom);
  }
  if (GrewScreen) Warning(TGIFSeverity::gsWarning, msg::kImageExceedsScreen);
}

TRect TGIFFrame::BoundsRect() const { return {Left(), Top(), Left() + Width(), Top() + Height()}; }

void TGIFFrame::SetBoundsRect(const TRect& Value) {
  SetBounds(Value.Left, Value.Top, Value.Right - Value.Left + 1, Value.Bottom - Value.Top + 1);
}

uint8_t TGIFFrame::PixelAt(int32_t X, int32_t Y) {
  if (X < 0 || X >= Width()) throw GIFException(msg::kInvalidPixelCoordinates);
  return RowAt(Y)[X];
}

uint8_t* TGIFFrame::RowAt(int32_t Y) {
  if (Y < 0 || Y >= Height()) throw GIFException(msg::kInvalidPixelCoordinates);
  if (!FData) {
    const int64_t Size = int64_t{Width()} * Height();
    FData = NewPixelBuffer(Size);
    FDataSize = Size;
  }
  return FData.get() + static_cast<int64_t>(Y) * Width();
}

TGIFColorMap* TGIFFrame::ActiveColorMap() const {
  if (FColorMap->Count() > 0) return FColorMap.get();
  if (FImage != nullptr && FImage->GlobalColorMap()->Count() > 0) return FImage->GlobalColorMap();
  return FColorMap.get();
}

void TGIFFrame::SetInterlaced(bool Value) {
  if (Value) FImageDescriptor.PackedFields |= kInterlacedFlag;
  else FImageDescriptor.PackedFields &= static_cast<uint8_t>(~kInterlacedFlag);
}

bool TGIFFrame::Transparent() const { return FGCE != nullptr && FGCE->Transparent(); }

bool TGIFFrame::Empty() const { return !FData || FDataSize == 0 || Width() == 0 || Height() == 0; }

TGIFVersion TGIFFrame::Version() const {
  return FColorMap->Optimized() || FExtensions->Count() > 0 ? TGIFVersion::gv89a : TGIFVersion::gv87a;
}

void TGIFFrame::SetPalette(HPALETTE Value) {
  if (Value == FLocalPalette) return;
  FLocalPalette = std::move(Value);
  if (FBitmap && FBitmap->Palette() != FLocalPalette) {
    FreeBitmap();
    if (FImage != nullptr) {
      FImage->SetPaletteModified(true);
      FImage->Changed(this);
    }
  }
}

void TGIFFrame::SetHasBitmap(bool Value) {
  if (Value == HasBitmap()) return;
  if (Value) static_cast<void>(Bitmap());
  else FreeBitmap();
}

// ---------------------------------------------------------------------------
// Import.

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
  if (const auto* Bitmap = dynamic_cast<const TBitmap*>(Source)) {
    AssignBitmap(*Bitmap);
    return;
  }
  if (const auto* Graphic = dynamic_cast<const TGraphic*>(Source)) {
    AssignGraphic(*Graphic);
    return;
  }
  if (const auto* Picture = dynamic_cast<const TPicture*>(Source)) {
    Assign(Picture->Graphic());
    return;
  }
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

// ---------------------------------------------------------------------------
// Bitmaps

void TGIFFrame::AssignBitmap(const TBitmap& Original) {
  Clear();
  if (Original.Empty() || Original.Width() == 0 || Original.Height() == 0) return;
  // The caller's bitmap stays as it was: the reduction reads it through a
  // working copy, and the palette and mask read here are a copy's too (the
  // copy shares the raster: nothing is copied for them).
  TBitmap Source;
  Source.Assign(&Original);
  if (Original.IgnorePalette()) Source.SetIgnorePalette(true);
  SetWidth(Source.Width());
  SetHeight(Source.Height());

  TPixelFormat Format = Source.PixelFormat();
  if (Format == TPixelFormat::pfDevice) Format = DeviceFormat(Source);
  if (Format == TPixelFormat::pf1bit || Format == TPixelFormat::pf4bit || Format == TPixelFormat::pf8bit) {
    FBitmap = std::make_unique<TBitmap>();
    FBitmap->Assign(&Source);
  } else {
    const TColorReduction Mode = FImage->ColorReduction();
    const HPALETTE OwnPalette = Mode == TColorReduction::rmPalette ? Source.Palette() : HPALETTE{};
    FBitmap = ReduceColorDepth(Source, Mode, FImage->DitherMode(), FImage->ReductionBits(), OwnPalette);
    Format = FBitmap->PixelFormat();
  }

  TProgressScope Scope(*FImage, this, msg::kProgressConverting, [this] { return FImage->PaletteModified(); });
  if (!IsImportFormat(Format)) Format = TPixelFormat::pf24bit;
  {
    const TDIBReader Reader(FBitmap.get(), Format);
    switch (Format) {
      case TPixelFormat::pf1bit: ImportIndexed1(Reader); break;
      case TPixelFormat::pf4bit: ImportIndexed4(Reader); break;
      case TPixelFormat::pf8bit: ImportIndexed8(Reader); break;
      default: ImportTrueColor(Reader); break;
    }
  }

  if (Source.Transparent()) {
    if (Format != TPixelFormat::pf24bit) {
      const int32_t Index = FColorMap->IndexOf(Source.TransparentColor());
      if (Index >= 0) MarkTransparentIndex(Index);
    } else {
      ApplyMaskHandle(Source.MaskHandle());
      if (Transparent()) ActiveColorMap()->SetColorAt(FGCE->TransparentColorIndex(), Source.TransparentColor());
    }
  }
  Scope.Done();
}

void TGIFFrame::ReportImportRow(int32_t Row) {
  if (Row % kRowsPerReport != 0) return;
  FImage->Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(MulDiv(Row, 100, Height())), false, TRect{},
                   msg::kProgressConverting);
}

void TGIFFrame::ImportIndexed8(const TDIBReader& Reader) {
  TBitmap* Bitmap = Reader.Bitmap();
  if (Bitmap->HandleType() == TBitmapHandleType::bmDDB) {
    FColorMap->ImportPalette(Bitmap->Palette());
  } else {
    // The shared raster is read where it is: asking for the handle would
    // copy a raster this frame shares with the caller's bitmap.
    HBITMAP Raster = Bitmap->Image()->FRaster.get();
    FColorMap->ImportDIBColors(Raster != nullptr ? Raster : Bitmap->Handle());
  }

  const int32_t W = Width();
  for (int32_t Row = 0; Row < Height(); ++Row) {
    ReportImportRow(Row);
    std::memcpy(FData.get() + int64_t{Row} * W, Reader.ScanLine(Row), static_cast<size_t>(W));
  }

  const int32_t Count = FColorMap->Count();
  if (Count >= kMaxColors) return;
  bool Repaired = false;
  for (uint8_t *Pixel = FData.get(), *End = Pixel + FDataSize; Pixel != End; ++Pixel)
    if (*Pixel >= Count) {
      *Pixel = 0;
      Repaired = true;
    }
  if (Repaired) Warning(TGIFSeverity::gsWarning, msg::kInvalidBitmap);
}

void TGIFFrame::ImportIndexed4(const TDIBReader& Reader) { ImportPackedIndices(Reader, 4); }

void TGIFFrame::ImportIndexed1(const TDIBReader& Reader) { ImportPackedIndices(Reader, 1); }

void TGIFFrame::ImportPackedIndices(const TDIBReader& Reader, unsigned Bits) {
  FColorMap->ImportPalette(Reader.Bitmap()->Palette());
  const auto Unpack = Bits == 1 ? &UnpackPackedRow<1> : &UnpackPackedRow<4>;
  const int32_t W = Width();
  for (int32_t Row = 0; Row < Height(); ++Row) {
    ReportImportRow(Row);
    Unpack(Reader.ScanLine(Row), static_cast<size_t>(W), FData.get() + int64_t{Row} * W);
  }
}

void TGIFFrame::ImportTrueColor(const TDIBReader& Reader) {
  // The colours last found or added, newest at Newest; Filled slots are in
  // use. Runs of a few colours are then found without a table search.
  struct TCacheEntry {
    TColor Color;
    uint8_t Index;
  };
  TCacheEntry Cache[kColorCacheSize] = {};
  int Filled = 0;
  int Newest = kColorCacheSize - 1;

  const int32_t W = Width();
  for (int32_t Row = 0; Row < Height(); ++Row) {
    ReportImportRow(Row);
    const uint8_t* Source = Reader.ScanLine(Row);
    uint8_t* Target = FData.get() + int64_t{Row} * W;
    for (int32_t X = 0; X < W; ++X, Source += 3) {
      const TColor Color = RGB(Source[2], Source[1], Source[0]);
      int Found = -1;
      for (int K = 0, Slot = Newest; K < Filled; ++K, Slot = (Slot + kColorCacheSize - 1) % kColorCacheSize)
        if (Cache[Slot].Color == Color) {
          Found = Cache[Slot].Index;
          break;
        }
      if (Found < 0) {
        // The 257th colour makes the map's Add refuse with its overflow.
        Found = FColorMap->AddUnique(Color);
        Newest = (Newest + 1) % kColorCacheSize;
        Cache[Newest] = {Color, static_cast<uint8_t>(Found)};
        Filled = std::min(Filled + 1, kColorCacheSize);
      }
      Target[X] = static_cast<uint8_t>(Found);
    }
  }
}

// ---------------------------------------------------------------------------
// Transparency

void TGIFFrame::MarkTransparentIndex(int32_t Index) {
  auto* GCE = TGIFExtension::Create<TGIFGraphicControlExtension>(this);
  GCE->SetTransparent(true);
  GCE->SetTransparentColorIndex(Index);
}

void TGIFFrame::ApplyMaskBitmap(TBitmap& Mask) {
  FColorMap->Optimize();
  if (FColorMap->Count() == 0 || FColorMap->Count() >= kMaxColors) return;
  const int32_t Index = FColorMap->Add(kGIFDefaultTransparentColor);

  const TDIBReader Reader(&Mask, TPixelFormat::pf8bit);
  // A mask of another size covers only the part both share.
  const int32_t Rows = std::min<int32_t>(Height(), Mask.Height());
  const int32_t Columns = std::min<int32_t>(Width(), Mask.Width());
  bool Any = false;
  for (int32_t Row = 0; Row < Rows; ++Row) {
    const uint8_t* Source = Reader.ScanLine(Row);
    uint8_t* Target = FData.get() + int64_t{Row} * Width();
    for (int32_t X = 0; X < Columns; ++X)
      if (Source[X] != 0) {
        Target[X] = static_cast<uint8_t>(Index);
        Any = true;
      }
  }
  if (Any) MarkTransparentIndex(Index);
  else FColorMap->Delete(Index);
}

void TGIFFrame::ApplyMaskHandle(HBITMAP Handle) {
  if (Handle == nullptr) return;
  // The mask is converted while it is read, so it is read from a copy.
  std::unique_ptr<TRaster> Copy = CloneRaster(*Handle, true);
  if (!Copy) RaiseOutOfResources();
  TBitmap Mask;
  Mask.SetHandle(std::move(Copy));
  ApplyMaskBitmap(Mask);
}

// ---------------------------------------------------------------------------
// Other graphics

void TGIFFrame::DrawIntoBitmap(TBitmap& Bitmap, TGraphic& Graphic) {
  // Both edges at once: a raster without width keeps no height.
  Bitmap.SetSize(Graphic.Width(), Graphic.Height());
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  Bitmap.Canvas()->Draw(0, 0, &Graphic);
}

// Icons and metafiles, which go through drawing first and get their masks
// applied afterwards, do not exist on this platform: every graphic tries the
// bitmap's own assignment first.
void TGIFFrame::AssignGraphic(const TGraphic& Source) {
  Clear();
  if (Source.Empty()) return;
  TBitmap Bitmap;
  try {
    Bitmap.Assign(&Source);
  } catch (const EAbort&) {
    throw;
  } catch (const Exception&) {
    DrawIntoBitmap(Bitmap, const_cast<TGraphic&>(Source));
  }
  AssignBitmap(Bitmap);
}

// ---------------------------------------------------------------------------
// Palette and renderings.

HPALETTE TGIFFrame::Palette() {
  if (FBitmap) {
    if (HPALETTE Own = FBitmap->Palette()) return Own;
  }
  if (FLocalPalette) return FLocalPalette;
  if (FImage != nullptr && FImage->ShouldDither()) {
    FLocalPalette = CreateNetscapePalette();
    return FLocalPalette;
  }
  if (FColorMap->Count() == 0) return FImage != nullptr ? FImage->Palette() : nullptr;
  FLocalPalette = FColorMap->ExportPalette();
  return FLocalPalette;
}

// The mask of the transparent pixels is built by the first rendering that
// has pixels to build it from.
std::unique_ptr<TBitmap> TGIFFrame::Render(bool Dithered) {
  const HPALETTE FramePalette = Palette();
  const bool BuildMask = !Empty() && FNeedMask && Transparent();
  if (!Empty()) FNeedMask = false;
  const TRenderProgress Progress = [this](int32_t Row) {
    FImage->Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(MulDiv(Row, 100, Height())), false, TRect{},
                     msg::kProgressRendering);
  };
  TFrameRendering Rendering = Dithered ? RenderDithered(*this, FramePalette, BuildMask, Progress)
                                       : RenderIndexed(*this, FramePalette, BuildMask, Progress);
  if (Rendering.Mask) FMask = std::move(Rendering.Mask);
  return std::move(Rendering.Bitmap);
}

TBitmap* TGIFFrame::Bitmap() {
  if (FBitmap || Empty()) return FBitmap.get();
  {
    TProgressScope Scope(*FImage, this, msg::kProgressRendering, [this] { return FImage->PaletteModified(); });
    try {
      FBitmap = Render(FImage->ShouldDither());
    } catch (const EAbort&) {
      return nullptr;
    }
    Scope.Done();
  }
  if (FImage->PaletteModified()) FImage->Changed(this);
  return FBitmap.get();
}

void TGIFFrame::Draw(TCanvas& ACanvas, int32_t X, int32_t Y, bool DoTransparent) {
  if (TBitmap* Rendering = Bitmap()) DrawRendering(*this, *Rendering, ACanvas, X, Y, DoTransparent);
}

void TGIFFrame::AssignTo(TPersistent* Dest) const {
  if (auto* Target = dynamic_cast<TBitmap*>(Dest)) {
    Target->Assign(const_cast<TGIFFrame*>(this)->Bitmap());
    return;
  }
  TGIFItem::AssignTo(Dest);
}

// ---------------------------------------------------------------------------
// Writing: extensions, then the descriptor, the local table and the data.

void TGIFFrame::SaveToStream(TStream& Stream) {
  FExtensions->SaveToStream(Stream);
  if (Empty()) return;

  const bool HasTable = FColorMap->Count() > 0;
  uint8_t Packed = FImageDescriptor.PackedFields & (kInterlacedFlag | kDescriptorReservedBit4);
  if (HasTable) {
    Packed |= kLocalColorTableFlag;
    if (FColorMap->Optimized()) Packed |= kLocalColorTableSorted;
    Packed |= static_cast<uint8_t>((FColorMap->BitsPerPixel() - 1) & kColorTableSizeMask);
  }
  FImageDescriptor.PackedFields = Packed;
  const TImageDescriptor& D = FImageDescriptor;
  TGIFBlockBytes()
      .Byte(D.Separator)
      .Word(D.Left)
      .Word(D.Top)
      .Word(D.Width)
      .Word(D.Height)
      .Byte(D.PackedFields)
      .WriteTo(Stream);
  FColorMap->SaveToStream(Stream);
  WriteImageData(Stream);
}

void TGIFFrame::WriteImageData(TStream& Stream) {
  int Bits;
  int32_t MaxColor;
  if (FColorMap->Count() > 0) {
    Bits = FColorMap->BitsPerPixel();
    MaxColor = FColorMap->Count();
  } else {
    // Frames drawn with the global table may use any index below the
    // image's widest table.
    Bits = FImage->BitsPerPixel();
    MaxColor = int32_t{1} << Bits;
  }
  TLZWEncoder Encoder;
  Encoder.SetWarning([Owner = FImage](TObject* Sender, TGIFSeverity Severity, const std::string& Msg) {
    Owner->Warning(Sender, Severity, Msg);
  });
  Encoder.Compress(Stream, Bits, Width(), Height(), Interlaced(), FData.get(), MaxColor);
}

// ---------------------------------------------------------------------------
// Reading.

void TGIFFrame::LoadFromStream(TStream& Stream) {
  TGIFReader Reader(Stream, FImage);
  Reader.ReadFrame(*this);
}

}  // namespace henkan
