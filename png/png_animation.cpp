// Animated PNG: the frame controls and frame data read from the chunk list
// in file order, each frame's data decoded as a PNG of the frame's size
// with the image's header fields, palette and transparency, and the
// frames composited as browsers composite them.
#include <henkan/png/png_animation.h>

#include <algorithm>
#include <cstring>

#include <henkan/platform/format.h>
#include "png_chunk_stream.h"
#include "png_memory.h"
#include "png_messages.h"

namespace henkan {

namespace {

constexpr size_t kFrameControlBytes = 26;

// The frames of the chunk list, up to the first fault (a warning then).
class TFrameListReader {
 public:
  TFrameListReader(const TPngImage& Image, std::vector<TPngAnimation::TFrame>& Frames,
                   std::vector<std::string>& Warnings)
      : FImage(Image), FFrames(Frames), FWarnings(Warnings) {}

  // False when the image has no animation.
  bool Read() {
    const TPNGList& List = FImage.Chunks();
    uint32_t Declared = 0;
    bool Animated = false, SeenImageData = false;
    for (uint32_t I = 0; I < List.Count() && !FStopped; ++I) {
      const TChunk& C = *List.Item(I);
      const std::string Name = C.Name();
      if (Name == "acTL" && !SeenImageData && !Animated && C.DataSize() == 8) {
        Declared = GetBigEndian32(C.Data());
        Animated = Declared != 0;
      } else if (Name == "IDAT") {
        SeenImageData = true;
        // A frame control before the image data makes it the first frame.
        if (FOpen && FFrames.size() == 1) FFrames.back().IsImageData = true;
        if (FOpen && !FFrames.back().IsImageData) return Stop(msg::kPngAnimationControl);
      } else if (Animated && Name == "fcTL") {
        TakeControl(C, SeenImageData);
      } else if (Animated && Name == "fdAT") {
        TakeData(C);
      }
    }
    if (!Animated) {
      FFrames.clear();
      return false;
    }
    // A frame with no data is no frame; the count is at most the declared.
    if (!FFrames.empty() && !FFrames.back().IsImageData && FFrames.back().Data.empty()) FFrames.pop_back();
    if (FFrames.size() > Declared) FFrames.resize(Declared);
    return !FFrames.empty();
  }

 private:
  bool Stop(const std::string& Warning) {
    if (FOpen && !FFrames.empty()) FFrames.pop_back();
    FWarnings.push_back(Warning);
    FStopped = true;
    return true;
  }

  bool Sequence(const uint8_t* Data) {
    const uint32_t Number = GetBigEndian32(Data);
    if (Number == FNext) {
      ++FNext;
      return true;
    }
    Stop(Format(msg::kPngAnimationSequence, FNext, Number));
    return false;
  }

  void TakeControl(const TChunk& C, bool AfterImageData) {
    if (C.DataSize() != kFrameControlBytes) return (void)Stop(msg::kPngAnimationControl);
    // The frame before is complete only with its data.
    if (FOpen && !FFrames.back().IsImageData && FFrames.back().Data.empty()) return (void)Stop(msg::kPngAnimationControl);
    if (!Sequence(C.Data())) return;
    const uint8_t* D = C.Data() + 4;
    TPngAnimation::TFrame F;
    F.Width = GetBigEndian32(D);
    F.Height = GetBigEndian32(D + 4);
    F.X = GetBigEndian32(D + 8);
    F.Y = GetBigEndian32(D + 12);
    const uint8_t Dispose = D[20], Blend = D[21];
    const uint32_t W = FImage.Header()->Width(), H = FImage.Header()->Height();
    const bool Inside = F.Width != 0 && F.Height != 0 && F.X <= W && F.Width <= W - F.X && F.Y <= H &&
                        F.Height <= H - F.Y;
    // The image data's own frame covers the whole canvas.
    const bool WholeIfFirst = AfterImageData || !FFrames.empty() || (F.X == 0 && F.Y == 0 && F.Width == W && F.Height == H);
    if (!Inside || !WholeIfFirst || Dispose > 2 || Blend > 1) return (void)Stop(msg::kPngAnimationControl);
    F.Dispose = static_cast<TPngAnimation::TDispose>(Dispose);
    F.Blend = static_cast<TPngAnimation::TBlend>(Blend);
    // Nothing lies under the first frame to restore.
    if (FFrames.empty() && F.Dispose == TPngAnimation::TDispose::doPrevious)
      F.Dispose = TPngAnimation::TDispose::doBackground;
    FFrames.push_back(std::move(F));
    FOpen = true;
  }

  void TakeData(const TChunk& C) {
    if (!FOpen || FFrames.back().IsImageData || C.DataSize() < 4) return (void)Stop(msg::kPngAnimationControl);
    if (!Sequence(C.Data())) return;
    std::vector<uint8_t>& Data = FFrames.back().Data;
    Data.insert(Data.end(), C.Data() + 4, C.Data() + C.DataSize());
  }

  const TPngImage& FImage;
  std::vector<TPngAnimation::TFrame>& FFrames;
  std::vector<std::string>& FWarnings;
  uint32_t FNext = 0;
  bool FOpen = false;
  bool FStopped = false;
};

// A bitmap's pixels as straight blue, green, red, alpha.
std::vector<uint8_t> StraightPixels(const TBitmap& Bitmap) {
  const int32_t W = Bitmap.Width(), H = Bitmap.Height();
  const bool Alpha = Bitmap.PixelFormat() == TPixelFormat::pf32bit;
  std::vector<uint8_t> Out(size_t(W) * size_t(H) * 4);
  uint8_t* O = Out.data();
  for (int32_t Y = 0; Y < H; ++Y) {
    const uint8_t* P = Bitmap.ReadOnlyRowAddress(Y);
    for (int32_t X = 0; X < W; ++X, O += 4, P += Alpha ? 4 : 3) {
      O[0] = P[0], O[1] = P[1], O[2] = P[2];
      O[3] = Alpha ? P[3] : 255;
    }
  }
  return Out;
}

std::vector<uint8_t> StraightPixelsOf(const TPngImage& Image) {
  TBitmap Bitmap;
  Bitmap.SetAlphaFormat(TAlphaFormat::afIgnored);
  Bitmap.Assign(&Image);
  return StraightPixels(Bitmap);
}

void AppendChunk(TMemoryStream& S, const char* Type, const uint8_t* Data, size_t Size) {
  TChunkName Name;
  std::copy_n(Type, 4, Name.begin());
  WriteChunk(S, Name, Data, static_cast<uint32_t>(Size));
}

// Source over destination on straight colours, as Chromium blends APNG
// frames: the destination's weight is its alpha scaled by 256 - the
// source's alpha minus one, then each channel divided by the new alpha.
void BlendOver(uint8_t* Dest, const uint8_t* Source) {
  const unsigned SA = Source[3];
  if (SA == 0) return;
  if (SA == 255) {
    std::memcpy(Dest, Source, 4);
    return;
  }
  const unsigned DA = (Dest[3] * (256 - SA)) >> 8;
  const unsigned A = SA + DA;
  const uint64_t Scale = (uint64_t{1} << 24) / A;
  for (int C = 0; C < 3; ++C) Dest[C] = static_cast<uint8_t>(((Source[C] * SA + Dest[C] * DA) * Scale) >> 24);
  Dest[3] = static_cast<uint8_t>(A);
}

}  // namespace

TPngAnimation::~TPngAnimation() = default;

std::unique_ptr<TPngAnimation> TPngAnimation::Of(const TPngImage& Image) {
  if (!Image.HasHeader()) return nullptr;
  std::unique_ptr<TPngAnimation> A(new TPngAnimation());
  if (!TFrameListReader(Image, A->FFrames, A->FWarnings).Read()) return nullptr;
  A->FImage = &Image;
  A->FWidth = Image.Header()->Width();
  A->FHeight = Image.Header()->Height();
  if (A->FFrames.front().IsImageData) A->FImageDataPixels = StraightPixelsOf(Image);
  A->FCanvas.assign(CheckedProduct(CheckedProduct(A->FWidth, A->FHeight), 4), 0);
  return A;
}

std::vector<uint8_t> TPngAnimation::DecodeFrame(size_t Index) {
  const TFrame& F = FFrames[Index];
  if (F.IsImageData) return FImageDataPixels;
  // The frame as a PNG of its own: the image's header at the frame's size,
  // its palette and transparency, the frame's data as the image data.
  const TChunkIHDR* H = FImage->Header();
  TMemoryStream S;
  S.WriteBuffer(kPngSignature.data(), kPngSignature.size());
  uint8_t Ihdr[13];
  PutBigEndian32(Ihdr, F.Width);
  PutBigEndian32(Ihdr + 4, F.Height);
  const TChunk& HeaderChunk = *H;
  std::memcpy(Ihdr + 8, HeaderChunk.Data() + 8, 5);
  AppendChunk(S, "IHDR", Ihdr, 13);
  for (const char* Type : {"PLTE", "tRNS"})
    for (uint32_t I = 0; I < FImage->Chunks().Count(); ++I)
      if (const TChunk* C = FImage->Chunks().Item(I); C->Name() == Type) {
        AppendChunk(S, Type, C->Data(), C->DataSize());
        break;
      }
  AppendChunk(S, "IDAT", F.Data.data(), F.Data.size());
  AppendChunk(S, "IEND", nullptr, 0);
  S.SetPosition(0);
  TPngImage Frame;
  Frame.LoadFromStream(S);
  return StraightPixelsOf(Frame);
}

void TPngAnimation::Draw(size_t Index) {
  const TFrame& F = FFrames[Index];
  const std::vector<uint8_t> Pixels = DecodeFrame(Index);
  for (uint32_t Y = 0; Y < F.Height; ++Y) {
    uint8_t* Dest = FCanvas.data() + (size_t{F.Y + Y} * FWidth + F.X) * 4;
    const uint8_t* Source = Pixels.data() + size_t{Y} * F.Width * 4;
    if (F.Blend == TBlend::boSource) {
      std::memcpy(Dest, Source, size_t{F.Width} * 4);
      continue;
    }
    for (uint32_t X = 0; X < F.Width; ++X) BlendOver(Dest + 4 * X, Source + 4 * X);
  }
}

std::unique_ptr<TBitmap> TPngAnimation::RenderFrame(int32_t Index) {
  if (Index < 0 || Index >= FrameCount()) RaiseError();
  // Frames are drawn in order from the first; a frame before the last
  // drawn starts over.
  if (Index < FDrawn) {
    std::fill(FCanvas.begin(), FCanvas.end(), uint8_t{0});
    FDrawn = -1;
  }
  while (FDrawn < Index) {
    if (FDrawn >= 0) {
      // The frame shown is disposed of before the next is drawn.
      const TFrame& Last = FFrames[static_cast<size_t>(FDrawn)];
      for (uint32_t Y = 0; Y < Last.Height; ++Y) {
        uint8_t* Row = FCanvas.data() + (size_t{Last.Y + Y} * FWidth + Last.X) * 4;
        if (Last.Dispose == TDispose::doBackground) std::memset(Row, 0, size_t{Last.Width} * 4);
        if (Last.Dispose == TDispose::doPrevious)
          std::memcpy(Row, FSaved.data() + size_t{Y} * Last.Width * 4, size_t{Last.Width} * 4);
      }
    }
    const size_t Next = static_cast<size_t>(FDrawn + 1);
    const TFrame& F = FFrames[Next];
    if (F.Dispose == TDispose::doPrevious) {
      FSaved.resize(size_t{F.Width} * F.Height * 4);
      for (uint32_t Y = 0; Y < F.Height; ++Y)
        std::memcpy(FSaved.data() + size_t{Y} * F.Width * 4, FCanvas.data() + (size_t{F.Y + Y} * FWidth + F.X) * 4,
                    size_t{F.Width} * 4);
    }
    try {
      Draw(Next);
    } catch (const Exception& E) {
      // A frame whose data cannot be decoded ends the animation there.
      FWarnings.push_back(Format(msg::kPngAnimationFrameData, static_cast<unsigned>(Next), E.what()));
      FFrames.resize(Next);
      if (Next == 0) throw;
      return RenderFrame(static_cast<int32_t>(Next - 1));
    }
    FDrawn = static_cast<int64_t>(Next);
  }
  TBitmapInfoHeader Info;
  Info.biWidth = static_cast<int32_t>(FWidth);
  Info.biHeight = static_cast<int32_t>(FHeight);
  Info.biBitCount = 32;
  std::unique_ptr<TRaster> Raster = CreateDIBSectionToFill(Info, nullptr, {});
  if (!Raster) RaiseOutOfMemory();
  for (uint32_t Y = 0; Y < FHeight; ++Y)
    std::memcpy(Raster->Row(static_cast<int32_t>(Y)), FCanvas.data() + size_t{Y} * FWidth * 4, size_t{FWidth} * 4);
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetHandle(std::move(Raster));
  Bitmap->SetAlphaFormat(TAlphaFormat::afIgnored);
  return Bitmap;
}

}  // namespace henkan
