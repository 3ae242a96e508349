// henkan-convert's encoders: the window's, with the settings of the
// command line set on the library's own properties.
#pragma once

#include <memory>

#include "options.h"
#include <henkan/raster/Graphics.h>

namespace henkan {

// The encoder of Format set up for Bitmap, ready to be saved: with the
// window's settings exactly the window's action (its bytes), else the same
// steps with the settings given. OnProgress, when set, gets the encoder's
// reports, the assignment's included.
std::unique_ptr<TGraphic> PrepareEncoder(const TActionFormat& Format, TBitmap& Bitmap, const TEncoderSettings& Settings,
                                         const TProgressEvent& OnProgress = {});

}  // namespace henkan
