// Drawing a picture stretched into a rectangle of a raster, pixel by
// nearest pixel, as the graphics draw themselves onto a canvas: the
// rectangle clipped to the raster, the rows it covers taken out as 32-bit
// 0x00RRGGBB words, each covered pixel given by the picture, the rows put
// back. The graphics differ only in how a source pixel lands on what lies
// beneath it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <henkan/platform/dib.h>
#include <henkan/raster/Graphics.h>

namespace henkan {

// The part of Rect that lies on Target; Width() or Height() is 0 or less
// when none does.
inline TRect VisiblePart(const TRaster& Target, const TRect& Rect) {
  return {std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, Target.Width()),
          std::min(Rect.Bottom, Target.Height())};
}

// Source's pixels as top-down 32-bit rows into Pixels (Width × Height
// words).
inline void ReadRows32(const TRaster& Source, uint32_t* Pixels) {
  TBitmapInfo From;
  From.bmiHeader = {40, Source.Width(), -Source.Height(), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  GetDIBits(Source, 0, Source.Height(), Pixels, From);
}

// Stretches a picture of SourceWidth × SourceHeight pixels into Rect of
// Target (Rect not empty). PainterFor(SY) gives, for source row SY, the
// painter of that row, called as Paint(Out, SX) with the target pixel's
// 32-bit word to change and the source column.
template <class TPainterFor>
void StretchOnto(TRaster& Target, const TRect& Rect, int32_t SourceWidth, int32_t SourceHeight,
                 TPainterFor PainterFor) {
  const TRect Area = VisiblePart(Target, Rect);
  if (Area.Width() <= 0 || Area.Height() <= 0) return;
  TBitmapInfo To;
  To.bmiHeader = {40, Target.Width(), -Area.Height(), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  const size_t Stride = static_cast<size_t>(Target.Width());
  std::vector<uint32_t> Words(Stride * static_cast<size_t>(Area.Height()));
  // Scans count from the bottom of the raster.
  const int32_t FirstScan = Target.Height() - Area.Bottom;
  GetDIBits(Target, FirstScan, Area.Height(), Words.data(), To);
  for (int32_t Y = Area.Top; Y < Area.Bottom; ++Y) {
    const auto SY = static_cast<int32_t>(int64_t{Y - Rect.Top} * SourceHeight / Rect.Height());
    auto Paint = PainterFor(SY);
    uint32_t* Out = &Words[static_cast<size_t>(Y - Area.Top) * Stride];
    for (int32_t X = Area.Left; X < Area.Right; ++X)
      Paint(Out[X], static_cast<int32_t>(int64_t{X - Rect.Left} * SourceWidth / Rect.Width()));
  }
  SetDIBits(Target, FirstScan, Area.Height(), Words.data(), To);
}

}  // namespace henkan
