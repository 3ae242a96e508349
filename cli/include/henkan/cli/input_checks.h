// What henkan-convert checks of an input before and after loading it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <henkan/platform/streams.h>
#include <henkan/raster/Graphics.h>

namespace henkan {

// An input opened once for reading: what was checked is what is read.
struct TInputFile {
  std::unique_ptr<TFileStream> Stream;  // the opened regular file, at its start; null when refused
  std::string Problem;                  // why it is refused, when Stream is null
};

// Opens Path once, without waiting (a FIFO without a writer or a device
// cannot block the open), and keeps it only when that very handle is a
// regular file (or a link to one): a device or a directory holds no BMP
// file. EFOpenError (the window's message) when it cannot be opened.
TInputFile OpenInputFile(const std::string& Path);

// The warnings a picture made a bitmap deserves besides the readers' own
// (OnReadWarning): a 32-bit picture premultiplied by alpha bytes that are
// all 0.
std::vector<std::string> LoadWarnings(const TBitmap& Bitmap);

}  // namespace henkan
