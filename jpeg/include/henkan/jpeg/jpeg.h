// The JPEG image: holds a bitmap to compress, compressed JPEG data, or both,
// and compresses lazily through libjpeg when the data is first needed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <henkan/jpeg/jpeg_export.h>
#include <henkan/raster/Graphics.h>
#include <henkan/raster/orientation.h>

namespace henkan {

namespace jpeg_glue {
struct TCompressContext;
}

// libjpeg's failures. The message carries libjpeg's message code ("JPEG
// エラー #%d"), as the window shows it; LibraryText is libjpeg's own
// wording of the failure, for a caller that says more (henkan-convert adds
// it to its line).
class HENKAN_JPEG_API EJPEG : public EInvalidGraphic {
 public:
  explicit EJPEG(std::string Message, std::string LibraryText = {})
      : EInvalidGraphic(std::move(Message)), FLibraryText(std::move(LibraryText)) {}
  const char* ClassName() const override { return "EJPEG"; }
  const std::string& LibraryText() const { return FLibraryText; }

 private:
  std::string FLibraryText;
};

enum class TJPEGPixelFormat : uint8_t { jf24Bit, jf8Bit };
enum class TJPEGPerformance : uint8_t { jpBestQuality, jpBestSpeed };
enum class TJPEGScale : uint8_t { jsFullSize, jsHalf, jsQuarter, jsEighth };
// 1 to 100.
using TJPEGQualityRange = uint8_t;

// The settings a new image takes.
struct HENKAN_JPEG_API TJPEGDefaults {
  TJPEGQualityRange CompressionQuality;
  bool Grayscale;
  TJPEGPerformance Performance;
  TJPEGPixelFormat PixelFormat;
  bool ProgressiveDisplay;
  bool ProgressiveEncoding;
  TJPEGScale Scale;
  bool Smoothing;
};
static_assert(sizeof(TJPEGDefaults) == 8);

// Set by a program before it starts converting on several threads (the
// pixel format starts as the screen suits); new images only read it.
extern HENKAN_JPEG_API TJPEGDefaults DefaultJPEGSettings;

// The most scans a decoded file may hold. libjpeg's own progressive
// scripts write about ten and no encoder in use writes more than a few
// dozen; beyond this the decoding stops with EJPEG naming the scan.
inline constexpr int kJPEGMaxScans = 500;

// What libjpeg warned about while it decoded the data (corrupt or missing
// data it decoded past, as djpeg does): the number of warnings and the
// message code of the first.
struct HENKAN_JPEG_API TJPEGDecodeDamage {
  uint32_t Warnings = 0;
  int FirstCode = 0;
  bool Any() const { return Warnings != 0; }
};

// The compressed data, shared by reference count between images assigned
// from one another.
class HENKAN_JPEG_API TJPEGData : public TSharedImage {
 public:
  // Forgets the data and what was recorded about it.
  void Clear();
  // The byte count of the data; 0 when there is none.
  int64_t Size() const { return FData ? FData->Size() : 0; }
  const uint8_t* Bytes() const { return FData ? FData->Memory() : nullptr; }

  std::unique_ptr<TMemoryStream> FData;  // the complete JPEG file bytes; none until compressed or loaded
  int32_t FHeight = 0;                   // at full scale
  int32_t FWidth = 0;
  bool FGrayscale = false;               // one (grey) component
  TExifOrientation FOrientation = TExifOrientation::eoTopLeft;  // the EXIF block's
  std::vector<uint8_t> FIccProfile;      // the embedded profile; empty: none
};

class HENKAN_JPEG_API TJPEGImage : public TGraphic {
 public:
  TJPEGImage();
  ~TJPEGImage() override;
  TJPEGImage(const TJPEGImage&) = delete;
  TJPEGImage& operator=(const TJPEGImage&) = delete;
  std::string ClassName() const override { return "TJPEGImage"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TJPEGImage>(); }

  // A bitmap is shared (no pixels copied, nothing compressed); another
  // JPEG image shares its data holder and lends a copy of its bitmap.
  void Assign(const TPersistent* Source) override;

  bool Empty() const override;
  // The size of the picture as decoded: width and height swapped when the
  // load turns it a quarter (ApplyOrientation).
  int32_t Width() const override;
  int32_t Height() const override;
  // The size of a JPEG image cannot be changed: these raise.
  void SetWidth(int32_t Value) override;
  void SetHeight(int32_t Value) override;
  void SetSize(int32_t AWidth, int32_t AHeight) override;

  HPALETTE Palette() override { return FTempPal; }
  void SetPalette(HPALETTE Value) override;

  bool Equals(const TGraphic* Graphic) const override;
  void Draw(TCanvas& ACanvas, const TRect& Rect) override;
  // image/bmp: the decoded picture.
  void SaveToClipboardFormat(TClipboardItems& Items) override;
  // image/jpeg as LoadFromStream reads it; image/bmp assigned as a bitmap.
  void LoadFromClipboardFormat(const TClipboardFormat& Format, const std::vector<uint8_t>& Data) override;

  // Takes the rest of Stream as JPEG file bytes; the bitmap is dropped.
  // ReadOptions().MaxPixels bounds the picture the header declares
  // (LoadFromStream raises EJPEG above it, before any pixel exists);
  // ApplyOrientation and ConvertToSRGB, as the load found them, decide
  // whether the decoded picture is shown upright and in sRGB.
  void LoadFromStream(TStream& Stream) override;
  // Compresses when there is no data yet, then writes all of it in one
  // exact write. An empty image raises EJPEG and writes nothing; so does
  // (silently) a compression a progress listener ends with EAbort.
  void SaveToStream(TStream& Stream) override;

  // Form streaming: a 4-byte little-endian length, then the data bytes.
  void ReadData(TStream& Stream);
  void WriteData(TStream& Stream);

  // Builds the data from the bitmap now.
  void Compress();
  // Compresses when the data holder has no data.
  void JPEGNeeded();
  // Decodes the data into the bitmap when there is none.
  void DIBNeeded() const;

  // Compression options: plain stores, used by the next compression.
  TJPEGQualityRange CompressionQuality() const { return FQuality; }
  void SetCompressionQuality(int Value);
  bool ProgressiveEncoding() const { return FProgressiveEncoding; }
  void SetProgressiveEncoding(bool Value) { FProgressiveEncoding = Value; }
  bool ProgressiveDisplay() const { return FProgressiveDisplay; }
  void SetProgressiveDisplay(bool Value) { FProgressiveDisplay = Value; }

  // These drop the bitmap when they change (set them before Assign).
  bool Grayscale() const { return FGrayScale || FImage->FGrayscale; }
  void SetGrayscale(bool Value);
  TJPEGPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TJPEGPixelFormat Value);
  TJPEGPerformance Performance() const { return FPerformance; }
  void SetPerformance(TJPEGPerformance Value);
  TJPEGScale Scale() const { return FScale; }
  void SetScale(TJPEGScale Value);
  bool Smoothing() const { return FSmoothing; }
  void SetSmoothing(bool Value);

  // What the last decoding of the data met (none before one has run).
  const TJPEGDecodeDamage& DecodeDamage() const { return FDecodeDamage; }

  // The data holder (read-only view for tests and image equality).
  const TJPEGData& Data() const { return *FImage; }
  // The loaded file's EXIF orientation and ICC profile, applied or not.
  TExifOrientation Orientation() const { return FImage->FOrientation; }
  const std::vector<uint8_t>& IccProfile() const { return FImage->FIccProfile; }
  // Whether the last decoding converted the colours through the profile.
  bool ColoursConverted() const override { return FColoursConverted; }
  bool HasBitmap() const { return FBitmap != nullptr; }

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  // Replaces the data holder by a fresh one without data.
  HENKAN_JPEG_HIDDEN void NewImage();
  HENKAN_JPEG_HIDDEN void FreeBitmap();
  HENKAN_JPEG_HIDDEN void CompressSteps(jpeg_glue::TCompressContext& C, TJPEGData& Holder);
  HENKAN_JPEG_HIDDEN void CalcOutputDimensions() const;
  // The decoded size before any turn, and whether the turn swaps it.
  HENKAN_JPEG_HIDDEN int32_t StoredWidth() const;
  HENKAN_JPEG_HIDDEN int32_t StoredHeight() const;
  HENKAN_JPEG_HIDDEN bool TurnsAQuarter() const;

  TSharedRef<TJPEGData> FImage;
  // The bitmap to compress, or the decoded image; const readers (AssignTo)
  // decode on demand.
  mutable std::unique_ptr<TBitmap> FBitmap;
  mutable int32_t FScaledWidth = 0;
  mutable int32_t FScaledHeight = 0;
  HPALETTE FTempPal;
  bool FSmoothing;
  // Spelt apart from the data's FGrayscale on purpose: this one asks for
  // grey output, that one says what the stream holds.
  bool FGrayScale;
  TJPEGPixelFormat FPixelFormat;
  TJPEGQualityRange FQuality;
  bool FProgressiveDisplay;
  bool FProgressiveEncoding;
  TJPEGPerformance FPerformance;
  TJPEGScale FScale;
  mutable bool FNeedRecalc = true;
  // The read options the load of the data took: its decoding follows them.
  TReadOptions FLoadedOptions;
  mutable TJPEGDecodeDamage FDecodeDamage;
  mutable bool FColoursConverted = false;
};

}  // namespace henkan
