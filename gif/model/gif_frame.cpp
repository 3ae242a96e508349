#include <cstring>
#include <new>

#include "codec/gif_bytes.h"
#include <henkan/gif/gif_image.h>
#include "gif_messages.h"
#include "codec/lzw_encoder.h"
#include <henkan/platform/platform_messages.h>

namespace henkan {

namespace {

// Frame edges must fit the 16-bit fields of the screen and descriptor.
constexpr int64_t kMaxEdge = 65535;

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

}  // namespace henkan
