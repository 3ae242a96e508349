// Animated PNG: the frame controls and frame data read from the chunk list
// in file order, each frame's data decoded as a PNG of the frame's size
// with the image's header fields, palette and transparency, and the
// frames composited as browsers composite them.
#include "png_animation.h"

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
        if (FOpen && !FFrames.back().IsImageData) return Stop(msg::kPngAnimationControl, true);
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
  // Ends the animation at a fault: the frame being collected goes too
  // when its data is incomplete (DropCurrent), the frames before stay.
  bool Stop(const std::string& Warning, bool DropCurrent) {
    if (DropCurrent && FOpen && !FFrames.empty() && !FFrames.back().IsImageData) FFrames.pop_back();
    FWarnings.push_back(Warning);
    FStopped = true;
    return true;
  }

  // A frame control's number breaking the sequence leaves the frame
  // before complete; a frame data chunk's leaves its frame incomplete.
  bool Sequence(const uint8_t* Data, bool InFrameData) {
    const uint32_t Number = GetBigEndian32(Data);
    if (Number == FNext) {
      ++FNext;
      return true;
    }
    Stop(Format(msg::kPngAnimationSequence, FNext, Number), InFrameData);
    return false;
  }

  void TakeControl(const TChunk& C, bool AfterImageData) {
    // The frame before is complete only with its data.
    const bool BeforeEmpty = FOpen && !FFrames.back().IsImageData && FFrames.back().Data.empty();
    if (C.DataSize() != kFrameControlBytes || BeforeEmpty) return (void)Stop(msg::kPngAnimationControl, BeforeEmpty);
    if (!Sequence(C.Data(), false)) return;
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
    if (!Inside || !WholeIfFirst || Dispose > 2 || Blend > 1) return (void)Stop(msg::kPngAnimationControl, false);
    F.Dispose = static_cast<TPngAnimation::TDispose>(Dispose);
    F.Blend = static_cast<TPngAnimation::TBlend>(Blend);
    // Nothing lies under the first frame to restore.
    if (FFrames.empty() && F.Dispose == TPngAnimation::TDispose::doPrevious)
      F.Dispose = TPngAnimation::TDispose::doBackground;
    FFrames.push_back(std::move(F));
    FOpen = true;
  }

  void TakeData(const TChunk& C) {
    if (!FOpen || FFrames.back().IsImageData || C.DataSize() < 4) return (void)Stop(msg::kPngAnimationControl, false);
    if (!Sequence(C.Data(), true)) return;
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

// A raster of 24 or 32 bits as straight blue, green, red, alpha.
std::vector<uint8_t> StraightPixels(const TRaster& Raster) {
  const int32_t W = Raster.Width(), H = Raster.Height();
  const bool Alpha = Raster.BitCount() == 32;
  std::vector<uint8_t> Out(CheckedProduct(CheckedProduct(static_cast<uint32_t>(W), static_cast<uint32_t>(H)), 4));
  uint8_t* O = Out.data();
  for (int32_t Y = 0; Y < H; ++Y) {
    const uint8_t* P = Raster.Row(Y);
    for (int32_t X = 0; X < W; ++X, O += 4, P += Alpha ? 4 : 3) {
      O[0] = P[0], O[1] = P[1], O[2] = P[2];
      O[3] = Alpha ? P[3] : 255;
    }
  }
  return Out;
}

const TChunk* ChunkNamed(const TPNGList& List, const char* Type) {
  for (uint32_t I = 0; I < List.Count(); ++I)
    if (List.Item(I)->Name() == Type) return List.Item(I);
  return nullptr;
}

void AppendChunk(TMemoryStream& S, const char* Type, const uint8_t* Data, size_t Size) {
  TChunkName Name;
  std::copy_n(Type, 4, Name.begin());
  WriteChunk(S, Name, Data, static_cast<uint32_t>(Size));
}

// Source over destination on straight colours as Chromium shows APNG
// frames: the exact mix, each channel rounded to the nearest value. The
// new alpha is SA + DA (255 - SA) / 255; a colour is its source's weighted
// by SA and its destination's by DA (255 - SA) / 255, over that alpha.
void BlendOver(uint8_t* Dest, const uint8_t* Source) {
  const uint32_t SA = Source[3];
  if (SA == 0) return;
  if (SA == 255) {
    std::memcpy(Dest, Source, 4);
    return;
  }
  const uint32_t SourceWeight = SA * 255, DestWeight = Dest[3] * (255 - SA);
  const uint32_t Total = SourceWeight + DestWeight;  // the new alpha times 255
  for (int C = 0; C < 3; ++C)
    Dest[C] = static_cast<uint8_t>((Source[C] * SourceWeight + Dest[C] * DestWeight + Total / 2) / Total);
  Dest[3] = static_cast<uint8_t>((Total + 127) / 255);
}

}  // namespace

std::unique_ptr<TPngAnimation> TPngAnimation::Of(const TPngImage& Image, std::vector<std::string>& Warnings) {
  if (!Image.HasHeader()) return nullptr;
  std::unique_ptr<TPngAnimation> A(new TPngAnimation());
  if (!TFrameListReader(Image, A->FFrames, Warnings).Read()) return nullptr;
  const TChunkIHDR* H = Image.Header();
  A->FHeaderBytes.assign(H->Data(), H->Data() + H->DataSize());
  if (A->FHeaderBytes.size() != 13) return nullptr;
  for (const char* Type : {"PLTE", "tRNS"})
    if (const TChunk* C = ChunkNamed(Image.Chunks(), Type))
      A->FSharedChunks.emplace_back(Type, std::vector<uint8_t>(C->Data(), C->Data() + C->DataSize()));
  A->FWidth = Image.Header()->Width();
  A->FHeight = Image.Header()->Height();
  if (A->FFrames.front().IsImageData) A->FImageDataPixels = StraightPixels(*Image.StoredRasterCopy());
  A->FCanvas.assign(CheckedProduct(CheckedProduct(A->FWidth, A->FHeight), 4), 0);
  return A;
}

std::vector<uint8_t> TPngAnimation::DecodeFrame(size_t Index) const {
  const TFrame& F = FFrames[Index];
  if (F.IsImageData) return FImageDataPixels;
  // The frame as a PNG of its own: the image's header at the frame's size,
  // its palette and transparency, the frame's data as the image data.
  TMemoryStream S;
  S.WriteBuffer(kPngSignature.data(), kPngSignature.size());
  uint8_t Ihdr[13];
  PutBigEndian32(Ihdr, F.Width);
  PutBigEndian32(Ihdr + 4, F.Height);
  std::memcpy(Ihdr + 8, FHeaderBytes.data() + 8, 5);
  AppendChunk(S, "IHDR", Ihdr, 13);
  for (const auto& [Type, Data] : FSharedChunks) AppendChunk(S, Type.c_str(), Data.data(), Data.size());
  AppendChunk(S, "IDAT", F.Data.data(), F.Data.size());
  AppendChunk(S, "IEND", nullptr, 0);
  S.SetPosition(0);
  TPngImage Frame;
  Frame.LoadFromStream(S);
  return StraightPixels(*Frame.StoredRasterCopy());
}

void TPngAnimation::Draw(size_t Index) {
  const TFrame& F = FFrames[Index];
  const std::vector<uint8_t> Pixels = DecodeFrame(Index);
  if (F.Dispose == TDispose::doPrevious) FSaved.assign(CheckedProduct(CheckedProduct(F.Width, F.Height), 4), 0);
  for (uint32_t Y = 0; Y < F.Height; ++Y) {
    uint8_t* Dest = FCanvas.data() + (size_t{F.Y + Y} * FWidth + F.X) * 4;
    const uint8_t* Source = Pixels.data() + size_t{Y} * F.Width * 4;
    const size_t Bytes = size_t{F.Width} * 4;
    if (F.Dispose == TDispose::doPrevious) std::memcpy(FSaved.data() + size_t{Y} * Bytes, Dest, Bytes);
    if (F.Blend == TBlend::boSource) {
      std::memcpy(Dest, Source, Bytes);
      continue;
    }
    for (uint32_t X = 0; X < F.Width; ++X) BlendOver(Dest + 4 * X, Source + 4 * X);
  }
}

// What the frame shown leaves for the next: the canvas as it is, its
// region cleared to transparent black, or the region as it was before.
void TPngAnimation::Dispose(size_t Index) {
  const TFrame& F = FFrames[Index];
  if (F.Dispose == TDispose::doNone) return;
  const size_t Bytes = size_t{F.Width} * 4;
  for (uint32_t Y = 0; Y < F.Height; ++Y) {
    uint8_t* Row = FCanvas.data() + (size_t{F.Y + Y} * FWidth + F.X) * 4;
    if (F.Dispose == TDispose::doBackground) std::memset(Row, 0, Bytes);
    else std::memcpy(Row, FSaved.data() + size_t{Y} * Bytes, Bytes);
  }
}

std::unique_ptr<TRaster> TPngAnimation::RenderFrame(int32_t Index) {
  // Frames are drawn in order from the first; one before the last drawn
  // starts over.
  if (Index < FDrawn) {
    std::fill(FCanvas.begin(), FCanvas.end(), uint8_t{0});
    FDrawn = -1;
  }
  for (; FDrawn < Index; ++FDrawn) {
    if (FDrawn >= 0) Dispose(static_cast<size_t>(FDrawn));
    Draw(static_cast<size_t>(FDrawn + 1));
  }
  TBitmapInfoHeader Info;
  Info.biWidth = static_cast<int32_t>(FWidth);
  Info.biHeight = static_cast<int32_t>(FHeight);
  Info.biBitCount = 32;
  std::unique_ptr<TRaster> Raster = CreateDIBSectionToFill(Info, nullptr, {});
  if (!Raster) RaiseOutOfMemory();
  for (uint32_t Y = 0; Y < FHeight; ++Y)
    std::memcpy(Raster->Row(static_cast<int32_t>(Y)), FCanvas.data() + size_t{Y} * FWidth * 4, size_t{FWidth} * 4);
  return Raster;
}

}  // namespace henkan
