// The encoder step of each of the window's three actions (JPEG, GIF, PNG).
#pragma once

#include <string>

#include "raster/Graphics.h"

namespace henkan {

// TJPEGImage, CompressionQuality 75, SaveToFile.
void SaveAsJpeg(const TBitmap& Bitmap, const std::string& OutputPath);
// TGIFImage, OptimizeColorMap, the bottom-left colour transparent, SaveToFile.
void SaveAsGif(const TBitmap& Bitmap, const std::string& OutputPath);
// TPngImage, CompressionLevel 7, the bottom-left colour transparent, SaveToFile.
void SaveAsPng(const TBitmap& Bitmap, const std::string& OutputPath);

}  // namespace henkan
