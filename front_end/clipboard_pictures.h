// What the window's Ctrl+C puts on the clipboard and which of the
// clipboard's formats its Ctrl+V reads.
#pragma once

#include <memory>
#include <string>

#include <henkan/platform/clipboard.h>
#include <henkan/raster/Graphics.h>

namespace henkan {

class TPngImage;

// The picture as a PNG image for other programs: 8-bit RGB, with an alpha
// channel of straight alpha when the picture has alpha.
std::unique_ptr<TPngImage> ClipboardPng(TGraphic& Picture);

// The clipboard data of a picture: its class's own formats, and image/png
// and image/bmp when its class offers none; image/png first.
TClipboardItems PictureClipboardItems(TGraphic& Picture);

// The formats Ctrl+V reads, in the order it prefers them: lossless first.
const std::vector<TClipboardFormat>& PasteFormats();
// The picture-format name ("png", "bmp", "jpeg", "gif") of a clipboard
// format of PasteFormats.
const char* PictureFormatOfClipboardFormat(const TClipboardFormat& Format);

}  // namespace henkan
