// The error class of the GIF model, writer and colour reduction.
#pragma once

#include <henkan/platform/exceptions.h>

namespace henkan {

HENKAN_EXCEPTION(GIFException, EInvalidGraphic);

}  // namespace henkan
