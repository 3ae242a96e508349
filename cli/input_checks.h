// What henkan-convert checks of an input before and after loading it.
#pragma once

#include <string>
#include <vector>

#include "raster/Graphics.h"

namespace henkan {

// Why Path must not be opened as an input, or "" when it may be. Only
// regular files (or links to them) are read: a FIFO without a writer would
// block the open, and a device or a directory holds no BMP file. A path
// that does not exist passes: opening it reports that, as the window does.
std::string InputFileProblem(const std::string& Path);

// The warnings a loaded picture deserves, one line each: damage the reader
// found, and a 32-bit picture premultiplied by alpha bytes that are all 0.
std::vector<std::string> LoadWarnings(const TBitmap& Bitmap);

}  // namespace henkan
