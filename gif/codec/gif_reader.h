// The reader's stream: TGIFReader reads its source in large pieces (the
// blocks of a GIF are read a few bytes at a time) and keeps the account of
// one load: what has been read, what it may still cost, and why it ended.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gif_stream.h"
#include <henkan/raster/Graphics.h>

namespace henkan {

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

class TGIFReader : public TGIFStream {
 public:
  TGIFReader(TStream& Stream, const TReadOptions& Options);
  // Gives the source back the bytes read ahead of the GIF (Finish).
  ~TGIFReader() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  // The next byte, or -1 at the end of the source.
  int ReadByte() {
    if (FPosition == FEnd && !Refill()) return -1;
    return FBuffer[FPosition++];
  }
  // The next byte without taking it, or -1.
  int PeekByte() {
    if (FPosition == FEnd && !Refill()) return -1;
    return FBuffer[FPosition];
  }
  // Whether Count more bytes can be read (some of them already buffered).
  bool Ensure(size_t Count);
  // Seeks the source back to just after the last byte read from here,
  // where a source that cannot seek stays.
  void Finish();

  // How the load ended.
  enum class TEnd { None, Trailer, EndOfData, Truncated, UnknownBlock, Limit };
  TEnd End() const { return FEndReason; }
  bool Ended() const { return FEndReason != TEnd::None; }
  void SetEnd(TEnd Value) {
    if (FEndReason == TEnd::None) FEndReason = Value;
  }

  const TReadOptions& Options() const { return FOptions; }
  // The account of the model read so far.
  int ImageCount = 0;
  // Of them, images with pixels: a file of none holds no image.
  int PixelImageCount = 0;
  uint64_t PixelCount = 0;
  int ExtensionCount = 0;
  uint64_t ExtensionBytes = 0;
  bool ExtensionLimitReported = false;

  // Buffers reused from image to image: the image data's sub-blocks
  // joined, and an interlaced image's rows in file order.
  std::vector<uint8_t> Codes;
  std::unique_ptr<uint8_t[]> Rows;
  size_t RowsSize = 0;
  // One extension block as it stands in the file.
  TMemoryStream Block;

 private:
  static constexpr size_t kBufferSize = size_t{64} << 10;
  bool Refill();

  TReadOptions FOptions;
  std::unique_ptr<uint8_t[]> FBuffer;
  size_t FPosition = 0;
  size_t FEnd = 0;
  // Bytes taken from the source, and whether it has no more.
  int64_t FTaken = 0;
  bool FSourceDone = false;
  bool FFinished = false;
  TEnd FEndReason = TEnd::None;
};

// The reader behind Stream: Stream itself when it is one, else a new one
// over it (kept in Own) with the image's read options.
TGIFReader& ReaderFor(TStream& Stream, TGIFImage* Image, std::unique_ptr<TGIFReader>& Own);

}  // namespace henkan
