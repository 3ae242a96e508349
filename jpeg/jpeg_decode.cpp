// Reading JPEG data back: the header's size and the decoded picture as a
// 24-bit bitmap, for drawing and for assigning the image to a bitmap.
#include <cstring>
#include <type_traits>
#include <vector>

#include "jpeg_glue.h"
#include "jpeg_messages.h"
#include <henkan/platform/dib.h>
#include <henkan/platform/exceptions.h>
#include <henkan/platform/format.h>
#include <henkan/raster/colour_profile.h>

namespace henkan::jpeg_glue {

// The warning hook reaches the context through its error manager, its
// first member.
static_assert(std::is_standard_layout_v<TDecompressContext>);

namespace {

struct TDecompressor {
  TDecompressContext C;
  TCompressorGuard Destroy;

  // KeepMetadata: the APP1 (EXIF) and APP2 (ICC profile) markers are kept
  // for the caller.
  TDecompressor(const uint8_t* Data, size_t Size, bool KeepMetadata = false)
      : Destroy{reinterpret_cast<j_common_ptr>(&C.Info)} {
    CreateDecompressor(C);
    Guarded(C.Trap, [&] {
      InstallMemorySource(&C.Info, Data, Size);
      if (KeepMetadata) {
        jpeg_save_markers(&C.Info, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(&C.Info, JPEG_APP0 + 2, 0xFFFF);
      }
      jpeg_read_header(&C.Info, TRUE);
    });
  }
};

bool Signed(const jpeg_marker_struct& Marker, int Code, const char* Signature, size_t Length) {
  return Marker.marker == Code && Marker.data_length >= Length && std::memcmp(Marker.data, Signature, Length) == 0;
}

constexpr char kExifSignature[] = "Exif\0";  // with the terminator: 6 bytes
constexpr size_t kExifSignatureLength = 6;
constexpr char kIccSignature[] = "ICC_PROFILE";  // with the terminator: 12 bytes
constexpr size_t kIccSignatureLength = 12;
// The signature, then the chunk's number (from 1) and the chunk count.
constexpr size_t kIccChunkHeader = kIccSignatureLength + 2;

// The orientation of the first EXIF block, as browsers take it.
TExifOrientation OrientationOfMarkers(const jpeg_decompress_struct& Info) {
  for (jpeg_saved_marker_ptr M = Info.marker_list; M != nullptr; M = M->next) {
    if (!Signed(*M, JPEG_APP0 + 1, kExifSignature, kExifSignatureLength)) continue;
    return ExifOrientationOfTiff(M->data + kExifSignatureLength, M->data_length - kExifSignatureLength);
  }
  return TExifOrientation::eoTopLeft;
}

// The ICC profile's chunks in their order, joined.
std::vector<uint8_t> IccProfileOfMarkers(const jpeg_decompress_struct& Info) {
  const jpeg_marker_struct* Chunks[256] = {};
  unsigned Count = 0;
  for (jpeg_saved_marker_ptr M = Info.marker_list; M != nullptr; M = M->next) {
    if (!Signed(*M, JPEG_APP0 + 2, kIccSignature, kIccSignatureLength) || M->data_length < kIccChunkHeader) continue;
    const unsigned Number = M->data[kIccSignatureLength], Of = M->data[kIccSignatureLength + 1];
    if (Count == 0) Count = Of;
    if (Of != Count || Number == 0 || Number > Count || Chunks[Number] != nullptr) return {};
    Chunks[Number] = M;
  }
  std::vector<uint8_t> Profile;
  for (unsigned Number = 1; Number <= Count; ++Number) {
    if (Chunks[Number] == nullptr) return {};
    Profile.insert(Profile.end(), Chunks[Number]->data + kIccChunkHeader,
                   Chunks[Number]->data + Chunks[Number]->data_length);
  }
  return Profile;
}

// Widens Width grey samples at the start of Row into blue, green, red,
// from the right so that no sample is overwritten before it is read.
void GreyToBGR(uint8_t* Row, JDIMENSION Width) {
  for (JDIMENSION X = Width; X-- > 0;) {
    const uint8_t V = Row[X];
    Row[3 * X] = Row[3 * X + 1] = Row[3 * X + 2] = V;
  }
}

// Sample × K / 255 rounded to nearest (the product is never an odd
// multiple of 127.5, so adding 127 rounds every case).
inline uint8_t InkTimesBlack(unsigned Sample, unsigned K) { return static_cast<uint8_t>((Sample * K + 127) / 255); }

// Decoded CMYK samples (as stored: 0 is full ink) to blue, green, red as
// djpeg and Pillow turn them, rounded.
void CMYKToBGR(const uint8_t* CMYK, uint8_t* Row, JDIMENSION Width) {
  for (JDIMENSION X = 0; X < Width; ++X, CMYK += 4, Row += 3) {
    const unsigned K = CMYK[3];
    Row[0] = InkTimesBlack(CMYK[2], K);
    Row[1] = InkTimesBlack(CMYK[1], K);
    Row[2] = InkTimesBlack(CMYK[0], K);
  }
}

bool IsInk(J_COLOR_SPACE Space) { return Space == JCS_CMYK || Space == JCS_YCCK; }

// The decoded picture's raster: 24-bit, bottom-up, its memory not cleared
// first, since the rows are written whole (a recycled block would otherwise
// be cleared only to be overwritten); the padding after each row, which
// the decoder does not reach, is cleared here.
std::unique_ptr<TRaster> PictureRaster(JDIMENSION Width, JDIMENSION Height) {
  TBitmapInfoHeader Header;
  Header.biWidth = static_cast<int32_t>(Width);
  Header.biHeight = static_cast<int32_t>(Height);
  Header.biBitCount = 24;
  std::unique_ptr<TRaster> Raster = CreateDIBSectionToFill(Header, nullptr, {});
  if (!Raster) RaiseOutOfResources();
  const size_t Used = size_t{Width} * 3, Padding = Raster->Stride() - Used;
  if (Padding != 0)
    for (int32_t Y = 0; Y < Header.biHeight; ++Y) std::memset(Raster->Row(Y) + Used, 0, Padding);
  return Raster;
}

}  // namespace

THeaderInfo ReadHeader(const uint8_t* Data, size_t Size) {
  TDecompressor D(Data, Size, true);
  THeaderInfo Header;
  Header.Width = static_cast<int32_t>(D.C.Info.image_width);
  Header.Height = static_cast<int32_t>(D.C.Info.image_height);
  Header.Grayscale = D.C.Info.jpeg_color_space == JCS_GRAYSCALE;
  Header.Orientation = OrientationOfMarkers(D.C.Info);
  Header.IccProfile = IccProfileOfMarkers(D.C.Info);
  return Header;
}

std::unique_ptr<TBitmap> Decode(const uint8_t* Data, size_t Size, const TDecodeOptions& Options,
                                TDecodeResult* Result) {
  TDecompressor D(Data, Size);
  jpeg_decompress_struct& Info = D.C.Info;
  Info.scale_num = 1;
  Info.scale_denom = 1u << static_cast<int>(Options.Scale);
  if (Options.Performance == TJPEGPerformance::jpBestSpeed) {
    Info.dct_method = JDCT_IFAST;
    Info.do_fancy_upsampling = FALSE;
  }
  Info.do_block_smoothing = Options.Smoothing ? TRUE : FALSE;
  const bool Grey = Options.Grayscale || Info.jpeg_color_space == JCS_GRAYSCALE;
  const bool Ink = !Grey && IsInk(Info.jpeg_color_space);
#ifdef JCS_EXTENSIONS
  Info.out_color_space = Grey ? JCS_GRAYSCALE : Ink ? JCS_CMYK : JCS_EXT_BGR;
#else
  Info.out_color_space = Grey ? JCS_GRAYSCALE : Ink ? JCS_CMYK : JCS_RGB;
#endif
  InstallScanLimit(&Info, D.C.Progress);
  Guarded(D.C.Trap, [&] { jpeg_start_decompress(&Info); });

  std::unique_ptr<TRaster> Raster = PictureRaster(Info.output_width, Info.output_height);
  std::vector<uint8_t> InkRow(Ink ? size_t{Info.output_width} * 4 : 0);
  // Ink through its CMYK profile, as browsers show it; without one, the
  // plain conversion below.
  const std::unique_ptr<TInkToSRGB> InkProfile =
      Ink && Options.ConvertToSRGB && Options.IccProfile != nullptr ? TInkToSRGB::Create(*Options.IccProfile) : nullptr;
  while (Info.output_scanline < Info.output_height) {
    uint8_t* Out = Raster->Row(static_cast<int32_t>(Info.output_scanline));
    JSAMPROW Row = Ink ? InkRow.data() : Out;
    JDIMENSION Read = 0;
    Guarded(D.C.Trap, [&] { Read = jpeg_read_scanlines(&Info, &Row, 1); });
    // Our source never suspends, so every call yields a row; were one to
    // yield none, that row of memory would be handed out unwritten.
    if (Read != 1) throw EJPEG(Format(msg::kJPEGError, 0));
    if (Grey) {
      GreyToBGR(Row, Info.output_width);
    } else if (InkProfile) {
      InkProfile->Convert(InkRow.data(), Out, Info.output_width);
    } else if (Ink) {
      CMYKToBGR(InkRow.data(), Out, Info.output_width);
    } else {
#ifndef JCS_EXTENSIONS
      for (JDIMENSION X = 0; X < Info.output_width; ++X) std::swap(Row[3 * X], Row[3 * X + 2]);
#endif
    }
  }
  Guarded(D.C.Trap, [&] { jpeg_finish_decompress(&Info); });
  bool Converted = InkProfile != nullptr;
  if (!Ink && Options.ConvertToSRGB && Options.IccProfile != nullptr && !Options.IccProfile->empty()) {
    TColourSource Source;
    Source.IccProfile = *Options.IccProfile;
    Converted = ConvertToSRGB(*Raster, Source, Grey ? TColourPixels::cpGrey : TColourPixels::cpColour);
  }
  Raster = TurnRaster(std::move(Raster), Options.Orientation);
  if (Result != nullptr) *Result = {D.C.Damage, Converted};
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetHandle(std::move(Raster));
  return Bitmap;
}

}  // namespace henkan::jpeg_glue
