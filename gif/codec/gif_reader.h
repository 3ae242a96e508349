// The GIF reader: one pass over the file, top to bottom, filling the model
// the writer saves. The model's LoadFromStream members each hand it their
// part: the image the whole file, the header the signature, screen and
// global table, the frame list the frames up to the trailer, a frame its
// extensions and the graphic block after them, an extension list the
// extension blocks at the stream's position.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <henkan/raster/Graphics.h>
#include "gif_source.h"
#include "lzw_decoder.h"

namespace henkan {

class TGIFImage;
class TGIFHeader;
class TGIFImageList;
class TGIFFrame;
class TGIFExtensionList;

// Bounds of one load that no real file reaches, so that a few bytes cannot
// make the reader build an endless model. Browsers bound animations in the
// same spirit (by frames and decoded bytes); giflib has no bound at all.
//
// Images of one file; the rest of the file is not read.
inline constexpr int kMaxGIFImages = 65536;
// Pixels of all images together, in budgets (MaxPixels) of the read
// options: a budget bounds one picture, an animation holds at most this
// many pictures' worth. Without a budget there is no such bound.
inline constexpr uint64_t kMaxGIFPixelBudgets = 4;
// Extensions of one file, and their bytes (the data of every sub-block);
// further extensions are skipped.
inline constexpr int kMaxGIFExtensions = 4 * kMaxGIFImages;
inline constexpr uint64_t kMaxGIFExtensionBytes = uint64_t{16} << 20;

class TGIFReader {
 public:
  // Reads Stream with Image's read options; warnings go to Image (none
  // without one).
  TGIFReader(TStream& Stream, TGIFImage* Image);
  TGIFReader(const TGIFReader&) = delete;
  TGIFReader& operator=(const TGIFReader&) = delete;

  // The whole file into Image. Raises GIFException for a stream that is no
  // GIF or holds no image, and for a screen or image over the budget.
  void ReadFile(TGIFImage& Image);
  // Signature, logical screen and global table.
  void ReadHeader(TGIFHeader& Header);
  // Frames up to the trailer, or wherever the file ends.
  void ReadFrames(TGIFImageList& Frames);
  // The extensions, then the graphic block they belong to: an image, or a
  // plain-text extension (which ends the frame without pixels), or the
  // trailer.
  void ReadFrame(TGIFFrame& Frame);
  // The extension blocks at the stream's position, up to the first block
  // that is none or a plain-text block (which is read).
  void ReadExtensions(TGIFExtensionList& Extensions);
  // Leaves the stream just after the last byte the reader used.
  void Finish() { FSource.Finish(); }

 private:
  // The extension blocks of Frame; true when the last one read was a
  // plain-text block, the graphic block that ends the frame.
  bool ReadFrameExtensions(TGIFFrame& Frame);
  // One extension block after its introducer; true for a plain-text one.
  bool ReadExtension(TGIFFrame& Frame);
  // The image after its separator; the pixels from the joined codes.
  void ReadImage(TGIFFrame& Frame);
  // Whether the image's bounds and pixels stay within the load's budgets.
  bool WithinBudget(TGIFFrame& Frame, uint16_t Left, uint16_t Top, uint16_t Width, uint16_t Height);
  // The logical screen after the image at these bounds: the first image
  // grows it to hold itself, later ones are clipped to it.
  void PlaceOnScreen(TGIFFrame& Frame, int32_t Right, int32_t Bottom);
  bool DecodePixels(TGIFFrame& Frame, int MinCodeSize);
  void Warn(TObject* Sender, const std::string& Msg);

  TGIFSource FSource;
  TGIFImage* FImage;
  TReadOptions FOptions;

  // The account of the model read so far.
  int FImageCount = 0;
  // Whether an image has set the screen (the first one may grow it).
  bool FScreenSet = false;
  // Of them, images with pixels: a file of none holds no image.
  int FPixelImageCount = 0;
  uint64_t FPixelCount = 0;
  int FExtensionCount = 0;
  uint64_t FExtensionBytes = 0;
  bool FExtensionLimitReported = false;

  // Reused from image to image: the decoder with its table, and a piece of
  // the image data's sub-blocks joined.
  std::unique_ptr<TLZWDecoder> FDecoder = std::make_unique<TLZWDecoder>();
  std::vector<uint8_t> FCodes;
  // One extension block as it stands in the file.
  TMemoryStream FBlock;
};

}  // namespace henkan
