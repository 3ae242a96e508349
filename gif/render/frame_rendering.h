// A frame's pixels as a picture: its indices with its palette, or its
// colours dithered onto the colour cube for palette screens, with the mask
// of its transparent pixels; and a rendering drawn onto a canvas.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <henkan/gif/gif_image.h>

namespace henkan {

struct TFrameRendering {
  std::unique_ptr<TBitmap> Bitmap;
  // The transparent pixels, set; none when none was asked for or no pixel
  // is transparent.
  std::unique_ptr<TRaster> Mask;
};

// Told the row about to be rendered, every few rows.
using TRenderProgress = std::function<void(int32_t Row)>;

// The indices as an 8-bit picture with FramePalette; an empty frame's is
// only sized and given the palette.
TFrameRendering RenderIndexed(const TGIFFrame& Frame, const HPALETTE& FramePalette, bool BuildMask,
                              const TRenderProgress& Progress);
// The frame's colours Floyd-Steinberg dithered onto the 216-colour cube of
// FramePalette, for screens that show no more than a palette. Transparent
// pixels take no part in the diffusion.
TFrameRendering RenderDithered(const TGIFFrame& Frame, const HPALETTE& FramePalette, bool BuildMask,
                               const TRenderProgress& Progress);

// Draws Rendering, the frame's, unscaled with its top-left corner at (X, Y)
// of the canvas, clipped to it. With DoTransparent the pixels holding a
// transparent frame's transparent index leave the canvas as it was.
void DrawRendering(const TGIFFrame& Frame, TBitmap& Rendering, TCanvas& Canvas, int32_t X, int32_t Y,
                   bool DoTransparent);

// A composited screen as a still picture is taken: 24-bit when every alpha
// byte is 255, else 32-bit, premultiplied under the preset afDefined. It
// arrives straight, with afIgnored.
void SettleScreenAlpha(TBitmap& Screen, TAlphaFormat Preset);

}  // namespace henkan
