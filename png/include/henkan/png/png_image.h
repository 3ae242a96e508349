// TPngImage: a PNG image held as the ordered list of its chunks, with the
// pixel memory in its header chunk. It is filled from a bitmap (Assign),
// from another PNG image or blank (CreateBlank), and saved as a PNG stream.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <henkan/png/png_chunks.h>
#include <henkan/png/png_exceptions.h>
#include <henkan/png/png_export.h>
#include <henkan/png/png_list.h>
#include <henkan/png/png_types.h>
#include <henkan/raster/Graphics.h>
#include <henkan/raster/orientation.h>

namespace henkan {

class TPngCanvas;
class TPngAnimation;
struct TColourSource;

class HENKAN_PNG_API TPngImage : public TGraphic {
 public:
  TPngImage();
  // A blank image of the colour type and bit depth given, every pixel
  // zero: IHDR, [PLTE], IDAT, IEND. Pairs without a memory form raise
  // EPNGInvalidSpec.
  static std::unique_ptr<TPngImage> CreateBlank(uint32_t ColorType, uint32_t Bitdepth, int32_t cx, int32_t cy);
  ~TPngImage() override;
  TPngImage(const TPngImage&) = delete;
  TPngImage& operator=(const TPngImage&) = delete;

  std::string ClassName() const override { return "TPngImage"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TPngImage>(); }

  // None empties the image; a TPngImage is copied; a TBitmap is converted
  // (8-bit RGB from 16 bits per pixel up, palette indexes below).
  void Assign(const TPersistent* Source) override;
  void AssignPngImage(const TPngImage& Source);
  void AssignHandle(const TRaster* Handle, bool Transparent, uint32_t TransparentColor);

  // Writes the signature and every chunk in list order; an empty image
  // (no chunks) raises EPNGNoImageData and writes nothing.
  void SaveToStream(TStream& Stream) override;
  // ReadOptions().MaxPixels bounds the picture the header declares
  // (LoadFromStream raises EPNGSizeExceeds above it, before any pixel
  // memory exists).
  void LoadFromStream(TStream& Stream) override;
  // What the last load read past, one message each in file order: an
  // ancillary chunk dropped (bad CRC, damaged or oversized compressed
  // data), indices beyond the palette, data after the picture's rows.
  const std::vector<std::string>& ReadWarnings() const { return fReadWarnings; }
  void Draw(TCanvas& ACanvas, const TRect& Rect) override;
  // image/png (the image as SaveToStream writes it) and image/bmp (the
  // picture as a bitmap shows it).
  void SaveToClipboardFormat(TClipboardItems& Items) override;
  // image/png as LoadFromStream reads it; image/bmp assigned as a bitmap
  // handle without a transparent colour.
  void LoadFromClipboardFormat(const TClipboardFormat& Format, const std::vector<uint8_t>& Data) override;

  void ClearChunkList();
  bool HasHeader() const;
  // The first chunk; EPNGHeaderNotPresent when it is no header.
  TChunkIHDR* Header() const;
  TPNGList& Chunks() { return *fChunkList; }
  const TPNGList& Chunks() const { return *fChunkList; }
  // The drawing surface over the pixel memory.
  TCanvas* Canvas();

  bool Empty() const override;
  int32_t Width() const override;
  int32_t Height() const override;
  void SetWidth(int32_t Value) override;
  void SetHeight(int32_t Value) override;
  HPALETTE Palette() override;
  void SetPalette(HPALETTE Value) override;

  TCompressionLevel CompressionLevel() const { return fCompressionLevel; }
  void SetCompressionLevel(TCompressionLevel Value) { fCompressionLevel = Value; }
  TFilters Filters() const { return fFilters; }
  void SetFilters(TFilters Value) { fFilters = Value; }
  TInterlaceMethod InterlaceMethod() const { return fInterlaceMethod; }
  void SetInterlaceMethod(TInterlaceMethod Value) { fInterlaceMethod = Value; }
  int32_t MaxIdatSize() const { return fMaxIdatSize; }
  // Sizes below 65535 store 65535.
  void SetMaxIdatSize(int32_t Value) { fMaxIdatSize = Value < 65535 ? 65535 : Value; }

  // Transparency: per pixel (colour types 4, 6) or by a tRNS chunk.
  TPNGTransparencyMode TransparencyMode() const;
  bool Transparent() const override;
  bool SupportsPartialTransparency() const override;
  TColor TransparentColor() const;
  void SetTransparentColor(TColor Value);
  void CreateAlpha();
  void RemoveTransparency();
  // Whether the picture has alpha as libpng reads it: an alpha channel, or
  // a valid tRNS chunk (a gray or RGB key, palette alpha).
  bool HasAlpha() const;

  // Pixel memory. Rows count from the top; rows outside the image give
  // none.
  uint8_t* ImageRow(int32_t Y) const;
  // A row of alpha, one byte a pixel, whenever HasAlpha: the alpha plane's
  // own row (which may be written) for the colour types with an alpha
  // channel; for alpha from a tRNS chunk (palette alpha, a gray or RGB
  // key) the row worked out from it into memory the image keeps, valid
  // until the next call, writing which changes nothing. None without alpha,
  // nor from an image loaded ForBitmap, which keeps no pixel memory.
  uint8_t* AlphaRow(int32_t Y) const;
  // The alpha plane's row: none but for the colour types with an alpha
  // channel.
  uint8_t* AlphaChannelRow(int32_t Y) const;
  uint8_t* ExtraRow(int32_t Y) const;
  // Installs Palette as the image palette of palette-indexed memory (the
  // image then owns it); UpdateColors also copies it into the colour table.
  void ReplacePalette(HPALETTE Palette, bool UpdateColors);
  virtual TColor GetPixelColor(int32_t X, int32_t Y) const;
  virtual void SetPixelColor(int32_t X, int32_t Y, TColor Value);
  // Keeps the overlapping pixels; new pixels are zero, new alpha opaque.
  void Resize(int32_t CX, int32_t CY);

  TChunkpHYs* PixelInformation();
  bool HasPixelInformation() const;
  void AddtEXt(const std::string& Keyword, const std::string& Text);
  void AddzTXt(const std::string& Keyword, const std::string& Text);

  static const char* Version() { return "1.564"; }
  // Bytes of one packed row and of one complete pixel (the distance the
  // row filters look back); both 0 without header.
  void GetRowInfo(uint32_t& LineSize, uint32_t& Offset) const;
  // Bytes of Pixels packed samples; 0 for an unknown colour type or when
  // the count does not fit 32 bits.
  static uint32_t PackedRowBytes(uint32_t Pixels, uint32_t ColorType, uint32_t BitDepth);

  template <class E>
  [[noreturn]] static void RaiseError(const char* Text) {
    throw E(Text);
  }

  // The eXIf chunk's orientation (eoTopLeft without one), applied or not.
  TExifOrientation Orientation() const;
  // Whether the last assignment to a bitmap converted the colours to sRGB
  // (ReadOptions().ConvertToSRGB and a colour description other than sRGB).
  bool ColoursConverted() const override { return fColoursConverted; }

  // Maps a stored sample to the value written, and a file sample to the
  // stored value; both the identity unless a gAMA chunk was read.
  std::array<uint8_t, 256> InverseGamma{};
  std::array<uint8_t, 256> GammaTable{};

 protected:
  // A TBitmap gets the picture as viewers show it: 24 bits when it is
  // opaque, 32 bits when it has alpha (HasAlpha), premultiplied unless the
  // bitmap's AlphaFormat was afIgnored before (a preset, as for the BMP
  // reader, which the bitmap keeps); converted to sRGB and turned upright
  // when ReadOptions() ask.
  void AssignTo(TPersistent* Dest) const override;

 public:
  // An animated PNG (acTL, fcTL, fdAT): its frames, and frame Index
  // composited as browsers show it, as any picture becomes a bitmap (24
  // bits when opaque, else 32 under ReadOptions().AlphaPreset). A plain
  // PNG, or one whose animation control is not valid, is its one image.
  int32_t FrameCount() const override;
  std::unique_ptr<TBitmap> FrameBitmap(int32_t Index) override;

 private:
  friend class TPNGList;
  friend class TPngReader;
  friend class TPngAnimation;
  // The picture as stored, as a new 24- or 32-bit raster of straight
  // colours, whether it was decoded into the memory or for a bitmap.
  HENKAN_PNG_HIDDEN std::unique_ptr<TRaster> StoredRasterCopy() const;
  HENKAN_PNG_HIDDEN void ResetGammaTables();
  HENKAN_PNG_HIDDEN std::unique_ptr<TRaster> OpaqueRaster() const;
  HENKAN_PNG_HIDDEN std::unique_ptr<TRaster> AlphaRaster() const;
  // Row Y's alpha from the tRNS chunk into Out (Width bytes).
  HENKAN_PNG_HIDDEN void TransparencyAlphaRow(int32_t Y, uint8_t* Out) const;
  // The colour description browsers go by, and the raster as they show it.
  HENKAN_PNG_HIDDEN TColourSource ColourSource() const;
  HENKAN_PNG_HIDDEN std::unique_ptr<TRaster> ShownRaster(std::unique_ptr<TRaster> Stored) const;

  std::unique_ptr<TPngCanvas> fCanvas;
  TFilters fFilters{TFilter::pfSub};
  TCompressionLevel fCompressionLevel = 7;
  int32_t fMaxIdatSize = 65535;
  TInterlaceMethod fInterlaceMethod = TInterlaceMethod::imNone;
  std::unique_ptr<TPNGList> fChunkList;
  // True only while CreateBlank builds the list: then Add takes critical
  // chunks.
  bool BeingCreated = false;
  std::vector<std::string> fReadWarnings;
  // The picture decoded straight into a bitmap's raster (a load under
  // ReadOptions().ForBitmap), until the first bitmap assigned takes it;
  // the header then has no pixel memory. Mutable: AssignTo, const for
  // every other source, moves them out.
  mutable std::unique_ptr<TRaster> fBitmapPixels;
  mutable bool fPixelsHandedOver = false;
  mutable bool fColoursConverted = false;
  // The row AlphaRow works out from a tRNS chunk.
  mutable std::vector<uint8_t> fTransparencyAlpha;
  // The animation of an animated PNG, read once its chunks are.
  std::unique_ptr<TPngAnimation> fAnimation;
};

}  // namespace henkan
