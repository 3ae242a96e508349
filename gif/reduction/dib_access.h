// Row access to bitmaps for the colour reduction and the frame rendering:
// TDIBReader shows a bitmap's rows in one fixed pixel format, TDIBWriter
// assembles an 8-bit or 24-bit device-independent picture and finally
// hands it to a bitmap in one piece.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <henkan/platform/dib.h>
#include <henkan/platform/palette.h>
#include <henkan/raster/Graphics.h>

namespace henkan {

class TDIB {
 public:
  TDIB(TBitmap* ABitmap, TPixelFormat APixelFormat) : FBitmap(ABitmap), FPixelFormat(APixelFormat) {}
  virtual ~TDIB() = default;
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;

  TBitmap* Bitmap() const { return FBitmap; }
  TPixelFormat PixelFormat() const { return FPixelFormat; }

 protected:
  TBitmap* FBitmap;  // not owned
  TPixelFormat FPixelFormat;
};

// Shows ABitmap's rows in APixelFormat, top row 0, and leaves ABitmap as
// it is: the rows are read from a working copy that shares its raster.
// A 32-bit bitmap read as 24 bits loses its fourth bytes row by row (one
// with colour masks goes through them row by row); any other conversion
// converts the copy once. Bitmap() is the working copy.
class TDIBReader final : public TDIB {
 public:
  TDIBReader(const TBitmap* ABitmap, TPixelFormat APixelFormat);

  // Row Row from the top; a row outside the picture raises
  // EInvalidGraphicOperation. Read-only: a raster shared with other
  // bitmaps is read in place rather than copied first. Valid until the
  // next call.
  const uint8_t* ScanLine(int32_t Row) const;

 private:
  TBitmap FCopy;
  bool FDropsFourthBytes = false;
  // The 24-bit row the masked rows are converted to; null for the others.
  std::unique_ptr<TBitmapInfo> FRowFormat;
  mutable std::vector<uint8_t> FRow;
};

// Assembles a bottom-up pf8bit (with a 256-entry colour table: the
// palette's entries, then zeros) or pf24bit picture of AWidth x AHeight and
// loads it into ABitmap by UpdateBitmap. The buffers are made on the first
// row access.
class TDIBWriter final : public TDIB {
 public:
  // Raises GIFException for a pixel format other than pf8bit or pf24bit and
  // for a width or height that is not positive.
  TDIBWriter(TBitmap* ABitmap, TPixelFormat APixelFormat, int32_t AWidth, int32_t AHeight, const HPALETTE& APalette);
  // Hands a picture not yet handed over to the bitmap. Call UpdateBitmap
  // first to hear of its failures: a destructor cannot report them.
  ~TDIBWriter() override;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  const HPALETTE& Palette() const { return FPalette; }

  // Row Row from the top, writable. Out-of-memory error when the buffers
  // cannot be had, EInvalidGraphicOperation outside the picture.
  uint8_t* ScanLine(int32_t Row);
  // Gives the assembled picture to the bitmap (which then owns it); the
  // next row access starts a new, blank picture.
  void UpdateBitmap();

 private:
  void CreateBuffers();

  std::unique_ptr<TBitmapInfo> FDIBInfo;  // header and colour table
  std::unique_ptr<TRaster> FDIBBits;      // the pixel block with its description
  int32_t FDIBInfoSize = 0;
  int32_t FDIBBitsSize = 0;
  HPALETTE FPalette;
  int32_t FHeight;
  int32_t FWidth;
};

}  // namespace henkan
