// Colour management for the readers: a picture's colour description (an
// embedded ICC profile, or PNG's gamma and chromaticities) and the
// conversion of its decoded pixels to sRGB through Little CMS, as browsers
// show a tagged picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <henkan/platform/dib.h>
#include <henkan/raster/raster_export.h>

namespace henkan {

struct TColourSource {
  // An embedded ICC profile, whole; empty: none.
  std::vector<uint8_t> IccProfile;
  // PNG gAMA (the file's gamma × 100000) and cHRM (white point, red,
  // green, blue: x and y each × 100000), used only without a profile.
  uint32_t Gamma = 0;  // 0: none
  std::optional<std::array<uint32_t, 8>> Chromaticities;

  bool Tagged() const { return !IccProfile.empty() || Gamma != 0 || Chromaticities.has_value(); }
};

// The kind of pixels the profile describes must match the raster's: an
// RGB profile for colour pictures, a grey one for grey pictures (held as
// equal blue, green and red), a CMYK one for ink (TInkToSRGB only).
enum class TColourPixels : uint8_t { cpColour, cpGrey, cpInk };

// Converts a 24-bit (blue, green, red) or 32-bit raster (straight alpha,
// kept) to sRGB as Source describes it. True when the values were
// converted; false, leaving the raster as it is, when Source describes
// nothing, describes sRGB (a transform that leaves every value within one
// level of where it was), or cannot be used (a profile that does not open,
// or describes other pixels than Pixels).
HENKAN_RASTER_API bool ConvertToSRGB(TRaster& Raster, const TColourSource& Source,
                                     TColourPixels Pixels = TColourPixels::cpColour);

// CMYK samples as Adobe stores them (0 is full ink) to blue, green, red in
// sRGB through a CMYK profile, a row at a time.
class HENKAN_RASTER_API TInkToSRGB {
 public:
  // None when the profile does not open or describes no CMYK samples.
  static std::unique_ptr<TInkToSRGB> Create(const std::vector<uint8_t>& IccProfile);
  ~TInkToSRGB();
  TInkToSRGB(const TInkToSRGB&) = delete;
  TInkToSRGB& operator=(const TInkToSRGB&) = delete;
  // Width pixels of 4 samples at Ink to 3 bytes each at BGR.
  void Convert(const uint8_t* Ink, uint8_t* BGR, size_t Width) const;

 private:
  explicit TInkToSRGB(void* Transform) : FTransform(Transform) {}
  void* FTransform;
};

}  // namespace henkan
