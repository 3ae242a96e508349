// The conversion actions of the test window without the window: load the
// chosen bitmap as the window does, and hand it to one encoder with the
// window's options. The window's buttons and henkan-convert both run these.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <henkan/platform/exceptions.h>
#include <henkan/raster/Graphics.h>

namespace henkan {

class TGIFImage;

// Creates a bitmap and loads Path into it. With Preset32 the bitmap is set
// to pf32bit and afDefined first (the second radio item), so a 32-bit file
// is premultiplied by its alpha. The window reads with the reader's
// defaults; henkan-convert passes its pixel budget in Options.
std::unique_ptr<TBitmap> LoadActionBitmap(const std::string& Path, bool Preset32,
                                          const TReadOptions& Options = {});
// The same load from a stream already opened on the input (read from its
// position to its end), for a caller that checked the file it opened.
std::unique_ptr<TBitmap> LoadActionBitmap(TStream& Input, bool Preset32, const TReadOptions& Options = {});

// The output name: "Changed_" + the input's file name with the text after
// its last "." replaced by Extension (".jpg"); the folder part is Folder.
std::string ActionOutputPath(const std::string& Folder, const std::string& InputName, const std::string& Extension);

// The encoder part of one action: create the encoder, assign the bitmap, set
// its options and transparency (Prepare), SaveToFile(OutputPath) (Encode).
// The bitmap is the action's own and may be changed: the GIF import
// converts a bitmap it reduces to 24 bits in place.
using TEncodeAction = void (*)(TBitmap& Bitmap, const std::string& OutputPath);
using TPrepareAction = std::unique_ptr<TGraphic> (*)(TBitmap& Bitmap, const TProgressEvent& OnProgress);

struct TActionFormat {
  const char* Name;       // "jpeg", "gif", "png"
  const char* Extension;  // ".jpg", ".gif", ".png"
  TEncodeAction Encode;
  TPrepareAction Prepare;
};

// Marks transparent, through a graphic control extension of the first
// image, the colour the reduction gave the bottom-left pixel: the GIF
// button's transparency, which henkan-convert's own GIF settings keep.
void MarkBottomLeftTransparent(TGIFImage& Gif);

// The three formats, in the buttons' order.
const std::vector<TActionFormat>& ActionFormats();
const TActionFormat* FindActionFormat(const std::string& Name);

}  // namespace henkan
