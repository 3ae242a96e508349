// How a bitmap of more than 8 bits per pixel is reduced to a GIF frame's
// colours: the target palette (TColorReduction) and the error diffusion
// (TDitherMode). TGIFImage stores both.
#pragma once

namespace henkan {

enum class TColorReduction {
  rmNone,             // a 24-bit copy, no palette
  rmWindows20,        // the 20 static system colours
  rmWindows256,       // the halftone palette
  rmWindowsGray,      // 4 greys
  rmMonochrome,       // black and white
  rmGrayScale,        // 256 greys
  rmNetscape,         // the 6 x 6 x 6 colour cube
  rmQuantize,         // an octree palette of the picture
  rmQuantizeWindows,  // the 20 system colours, then an octree palette
  rmPalette,          // a palette the caller supplies
};

enum class TDitherMode {
  dmNearest,
  dmFloydSteinberg,
  dmStucki,
  dmSierra,
  dmJaJuNI,
  dmSteveArche,
  dmBurkes,
};

}  // namespace henkan
