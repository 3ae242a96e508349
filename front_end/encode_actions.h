// The encoder steps of each of the window's three actions (JPEG, GIF, PNG):
// create the encoder, assign the bitmap, set its options and transparency
// (Prepare*), then save it (SaveAs*).
#pragma once

#include <memory>
#include <string>

#include <henkan/raster/Graphics.h>

namespace henkan {

// The encoder set up as the button sets it up, ready to be saved. A given
// OnProgress is attached before the bitmap is assigned, so that the reports
// of the assignment (the GIF's colour reduction) reach it too.
// TJPEGImage, CompressionQuality 75.
std::unique_ptr<TGraphic> PrepareJpeg(TBitmap& Bitmap, const TProgressEvent& OnProgress = {});
// TGIFImage, OptimizeColorMap, the bottom-left colour transparent.
std::unique_ptr<TGraphic> PrepareGif(TBitmap& Bitmap, const TProgressEvent& OnProgress = {});
// TPngImage, CompressionLevel 7, the bottom-left colour transparent.
std::unique_ptr<TGraphic> PreparePng(TBitmap& Bitmap, const TProgressEvent& OnProgress = {});

// The whole encoder step: Prepare*, then SaveToFile(OutputPath).
void SaveAsJpeg(TBitmap& Bitmap, const std::string& OutputPath);
void SaveAsGif(TBitmap& Bitmap, const std::string& OutputPath);
void SaveAsPng(TBitmap& Bitmap, const std::string& OutputPath);

}  // namespace henkan
