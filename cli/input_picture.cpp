#include <henkan/cli/input_picture.h>

#include "cli_messages.h"
#include <henkan/cli/input_checks.h>
#include <henkan/gif/gif_image.h>
#include <henkan/gif/gif_renderer.h>
#include <henkan/jpeg/jpeg.h>
#include <henkan/platform/format.h>
#include <henkan/png/png_image.h>

namespace henkan {

namespace {

// The first bytes of the stream, which is left at its start.
std::vector<uint8_t> Signature(TStream& Stream) {
  std::vector<uint8_t> Bytes(kPictureSignatureBytes);
  size_t Count = 0;
  while (Count < Bytes.size()) {
    const int64_t Read = Stream.Read(Bytes.data() + Count, static_cast<int64_t>(Bytes.size() - Count));
    if (Read <= 0) break;
    Count += static_cast<size_t>(Read);
  }
  Bytes.resize(Count);
  Stream.SetPosition(0);
  return Bytes;
}

// A composited screen as the conversions take it: 24-bit when every alpha
// byte is 255, else premultiplied under the preset. It arrives straight,
// with afIgnored.
void SettleAlpha(TBitmap& Raster, bool Preset32) {
  const int32_t Width = Raster.Width();
  bool Opaque = true;
  for (int32_t Y = 0; Y < Raster.Height() && Opaque; ++Y) {
    const uint8_t* Row = Raster.ReadOnlyRowAddress(Y);
    for (int32_t X = 0; X < Width; ++X)
      if (Row[4 * size_t(X) + 3] != 255) {
        Opaque = false;
        break;
      }
  }
  if (Opaque) {
    Raster.SetPixelFormat(TPixelFormat::pf24bit);
    if (Preset32) Raster.SetAlphaFormat(TAlphaFormat::afDefined);  // recorded only, as on a 24-bit BMP
  } else if (Preset32) {
    Raster.SetAlphaFormat(TAlphaFormat::afDefined);  // the raster's own premultiplication
  }
}

}  // namespace

TInputPicture::TInputPicture(TStream& Stream, const TInputOptions& Options) : FOptions(Options) {
  const std::vector<uint8_t> First = Signature(Stream);
  if (First.empty()) throw EInputRefused(msg::kEmptyInput);
  FFormat = PictureFormatOfContent(First.data(), First.size());
  if (FFormat == nullptr) throw EInputRefused(msg::kUnknownContent);
  const std::optional<TFileFormat> Registered = FindFileFormat(FFormat);
  if (Registered) FGraphic.reset(dynamic_cast<TGraphic*>(Registered->Create().release()));
  if (!FGraphic) throw EInputRefused(msg::kUnknownContent);
  Load([&](TGraphic& Graphic) { Graphic.LoadFromStream(Stream); });
}

TInputPicture::TInputPicture(std::unique_ptr<TGraphic> Graphic, const char* Format, const TInputOptions& Options,
                             const TGraphicLoad& Load)
    : FOptions(Options), FFormat(Format), FGraphic(std::move(Graphic)) {
  if (!FGraphic) throw EInputRefused(msg::kUnknownContent);
  this->Load(Load);
}

TInputPicture::~TInputPicture() = default;

void TInputPicture::Load(const TGraphicLoad& Read) {
  if (auto* Bitmap = dynamic_cast<TBitmap*>(FGraphic.get())) {
    // As the window loads its bitmaps: the preset first.
    Bitmap->SetReadOptions(FOptions.Read);
    if (FOptions.Preset32) {
      Bitmap->SetPixelFormat(TPixelFormat::pf32bit);
      Bitmap->SetAlphaFormat(TAlphaFormat::afDefined);
    }
  } else if (auto* Png = dynamic_cast<TPngImage*>(FGraphic.get())) {
    Png->SetReadOptions(FOptions.Read);
  } else if (auto* Jpeg = dynamic_cast<TJPEGImage*>(FGraphic.get())) {
    Jpeg->SetReadOptions(FOptions.Read);
  } else if (auto* Gif = dynamic_cast<TGIFImage*>(FGraphic.get())) {
    Gif->SetReadOptions(FOptions.Read);
    // Damage the reader read past arrives as warnings.
    Gif->SetOnWarning([this](TObject*, TGIFSeverity, const std::string& Message) {
      FWarnings.push_back("warning: " + Message);
    });
  }
  Read(*FGraphic);
  auto* Gif = dynamic_cast<TGIFImage*>(FGraphic.get());
  if (!Gif) return;
  FRenderer = std::make_unique<TCustomGIFRenderer>(Gif);
}

int32_t TInputPicture::FrameCount() const {
  if (FRenderer) return FRenderer->FrameCount();
  return FGraphic->Empty() ? 0 : 1;
}

std::unique_ptr<TBitmap> TInputPicture::Frame(int32_t Index) { return FrameOf(Index, false); }

std::unique_ptr<TBitmap> TInputPicture::LastFrame(int32_t Index) { return FrameOf(Index, true); }

std::unique_ptr<TBitmap> TInputPicture::FrameOf(int32_t Index, bool Last) {
  if (Index < 0 || Index >= FrameCount()) throw EInputRefused(henkan::Format(msg::kFrameBeyondLast, Index, FrameCount()));
  if (auto* Loaded = dynamic_cast<TBitmap*>(FGraphic.get())) {
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->Assign(Loaded);
    // The damage belongs to the bitmap that loaded the file.
    for (const std::string& Warning : LoadWarnings(*Loaded)) FWarnings.push_back(Warning);
    return Bitmap;
  }
  if (FRenderer) {
    // No image after the last one is composited onto its canvas: the
    // bitmap can take the canvas itself instead of a copy of the screen.
    std::unique_ptr<TBitmap> Screen =
        Last || Index == FrameCount() - 1 ? FRenderer->TakeFrame(Index) : FRenderer->RenderFrame(Index);
    SettleAlpha(*Screen, FOptions.Preset32);
    for (const std::string& Warning : LoadWarnings(*Screen)) FWarnings.push_back(Warning);
    return Screen;
  }
  auto Bitmap = std::make_unique<TBitmap>();
  if (FOptions.Preset32) Bitmap->SetAlphaFormat(TAlphaFormat::afDefined);
  Bitmap->Assign(FGraphic.get());
  if (const auto* Jpeg = dynamic_cast<const TJPEGImage*>(FGraphic.get())) {
    FProfileApplied = Jpeg->ColoursConverted();
    if (Jpeg->DecodeDamage().Any())
      FWarnings.push_back(henkan::Format(msg::kJpegDamaged, Jpeg->DecodeDamage().Warnings, Jpeg->DecodeDamage().FirstCode));
  }
  if (const auto* Png = dynamic_cast<const TPngImage*>(FGraphic.get())) FProfileApplied = Png->ColoursConverted();
  for (const std::string& Warning : LoadWarnings(*Bitmap)) FWarnings.push_back(Warning);
  return Bitmap;
}

std::vector<std::string> TInputPicture::TakeWarnings() { return std::exchange(FWarnings, {}); }

}  // namespace henkan
