// The failures of the PNG writer. Each class names one kind of failure and
// carries only its message (png_messages.h).
#pragma once

#include <henkan/platform/exceptions.h>

namespace henkan {

// Each kind here names Exception as its parent, EPngError included, so a handler for EPngError
// catches none of the others.
HENKAN_EXCEPTION(EPngError, Exception);
HENKAN_EXCEPTION(EPNGCannotChangeTransparent, Exception);
HENKAN_EXCEPTION(EPNGHeaderNotPresent, Exception);
HENKAN_EXCEPTION(EPNGInvalidNewSize, Exception);
HENKAN_EXCEPTION(EPNGInvalidSpec, Exception);
HENKAN_EXCEPTION(EPNGCouldNotLoadResource, Exception);
HENKAN_EXCEPTION(EPNGOutMemory, Exception);
// A mismatch need not end a load: an ancillary chunk with a bad CRC is dropped and leaves a read
// warning.
HENKAN_EXCEPTION(EPngInvalidCRC, Exception);
HENKAN_EXCEPTION(EPngUnexpectedEnd, Exception);
HENKAN_EXCEPTION(EPngInvalidIHDR, Exception);
HENKAN_EXCEPTION(EPNGMissingMultipleIDAT, Exception);
HENKAN_EXCEPTION(EPNGZLIBError, Exception);
HENKAN_EXCEPTION(EPNGInvalidPalette, Exception);
HENKAN_EXCEPTION(EPNGInvalidFileHeader, Exception);
HENKAN_EXCEPTION(EPNGIHDRNotFirst, Exception);
HENKAN_EXCEPTION(EPNGSizeExceeds, Exception);
HENKAN_EXCEPTION(EPNGUnknownCriticalChunk, Exception);
HENKAN_EXCEPTION(EPNGUnknownCompression, Exception);
HENKAN_EXCEPTION(EPNGUnknownInterlace, Exception);
// Saving an image without chunks raises this before even the signature is written, so the target
// stream gets no partial file.
HENKAN_EXCEPTION(EPNGNoImageData, Exception);
HENKAN_EXCEPTION(EPNGUnknownFilter, Exception);

}  // namespace henkan
