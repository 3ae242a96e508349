// Drawing a frame's rendering onto a canvas at one position, unscaled, with
// its transparent pixels leaving the canvas as it was.
#include <algorithm>
#include <vector>

#include <henkan/gif/gif_image.h>

namespace henkan {

namespace {

// One row of a raster as 32-bit blue, green, red, unused.
void ReadRow(const TRaster& Raster, int32_t Y, uint32_t* Row) {
  TBitmapInfo Info;
  Info.bmiHeader = {40, Raster.Width(), -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  GetDIBits(Raster, Raster.Height() - 1 - Y, 1, Row, Info);
}

void WriteRow(TRaster& Raster, int32_t Y, const uint32_t* Row) {
  TBitmapInfo Info;
  Info.bmiHeader = {40, Raster.Width(), -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  SetDIBits(Raster, Raster.Height() - 1 - Y, 1, Row, Info);
}

}  // namespace

void TGIFFrame::Draw(TCanvas& ACanvas, int32_t X, int32_t Y, bool DoTransparent) {
  TBitmap* Rendering = Bitmap();
  if (Rendering == nullptr || Rendering->Empty()) return;
  const TRaster* Source = Rendering->Image()->FRaster.get();
  if (Source == nullptr) Source = Rendering->Handle();
  TRaster* Target = ACanvas.Target();
  if (Source == nullptr || Target == nullptr) return;

  // The part of the frame that falls on the canvas.
  const int32_t Left = std::max(X, 0), Right = std::min(X + std::min<int32_t>(Width(), Source->Width()), Target->Width());
  const int32_t Top = std::max(Y, 0), Bottom = std::min(Y + std::min<int32_t>(Height(), Source->Height()), Target->Height());
  if (Left >= Right || Top >= Bottom) return;

  // The transparent pixels are those holding the transparent index, the
  // same rule the renderings build their masks by; the indices are always
  // at hand, a mask only after a rendering that built one.
  const bool Masked = DoTransparent && Transparent() && FData;
  const uint8_t Hidden = Masked ? FGCE->TransparentColorIndex() : uint8_t{0};

  ACanvas.Changing();
  std::vector<uint32_t> From(static_cast<size_t>(Source->Width()));
  std::vector<uint32_t> To(static_cast<size_t>(Target->Width()));
  for (int32_t Row = Top; Row < Bottom; ++Row) {
    const int32_t FrameRow = Row - Y;
    ReadRow(*Source, FrameRow, From.data());
    ReadRow(*Target, Row, To.data());
    const uint8_t* Indices = Masked ? FData.get() + int64_t{FrameRow} * Width() : nullptr;
    for (int32_t Column = Left; Column < Right; ++Column) {
      const int32_t FrameColumn = Column - X;
      if (Indices != nullptr && Indices[FrameColumn] == Hidden) continue;
      To[static_cast<size_t>(Column)] = From[static_cast<size_t>(FrameColumn)] & 0xFFFFFF;
    }
    WriteRow(*Target, Row, To.data());
  }
  ACanvas.Changed();
}

}  // namespace henkan
