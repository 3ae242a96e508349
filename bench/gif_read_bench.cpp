// Reading GIF files: our reader (TGIFImage::LoadFromStream) against
// giflib's DGifSlurp on the same bytes in memory, side by side in one run,
// on a 2560 x 1600 photo henkan wrote (the window's conversion) and on a
// 100-image animation made here (images at offsets, transparency, each
// disposal). Then loading and compositing every image: ours through the
// renderer against DGifSlurp plus the same colour lookup (index to RGBA,
// the transparent index left out) onto a screen-sized canvas, each image's
// screen handed out as a copy as the renderer hands out a bitmap. The goal
// is 0.8 of giflib's time or less. Peak memory: the program run as a child
// that loads (and composites) once, less a child that only holds the file,
// in bytes per pixel of all images.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "front_end/encode_actions.h"
#include <henkan/gif/gif_image.h>
#include <henkan/gif/gif_renderer.h>

namespace {

using namespace henkan;
using henkan::bench::BuildDir;
using henkan::bench::RunProgram;

constexpr int kPhotoWidth = 2560;
constexpr int kPhotoHeight = 1600;
constexpr int kAnimationWidth = 480;
constexpr int kAnimationHeight = 360;
constexpr int kAnimationImages = 100;

std::vector<uint8_t> ReadFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
}

std::filesystem::path Scratch(const std::string& Name) {
  return std::filesystem::temp_directory_path() / ("gif_read_bench_" + std::to_string(getpid()) + "_" + Name);
}

// The test picture converted as the window converts it.
std::vector<uint8_t> MakePhoto() {
  const std::filesystem::path Bmp = Scratch("photo.bmp"), Gif = Scratch("photo.gif");
  bench::MakeTestBitmap(kPhotoWidth, kPhotoHeight, 24, Bmp);
  TBitmap Bitmap;
  Bitmap.LoadFromFile(Bmp.string());
  SaveAsGif(Bitmap, Gif.string());
  std::vector<uint8_t> Bytes = ReadFile(Gif);
  std::filesystem::remove(Bmp);
  std::filesystem::remove(Gif);
  return Bytes;
}

// 100 images on a 480 x 360 screen with a 256-colour global table: a whole
// first image, then rectangles of changes at offsets, their transparent
// index marking unchanged pixels, the disposals taking turns.
std::vector<uint8_t> MakeAnimation() {
  TGIFImage Image;
  for (int I = 0; I < 256; ++I)
    Image.GlobalColorMap()->Add(static_cast<TColor>((I * 7 % 256) | ((I * 13 % 256) << 8) | ((255 - I) << 16)));
  TGIFExtension::Create<TGIFAppExtNSLoop>(TGIFFrame::Create(&Image));
  uint32_t Noise = 12345;
  for (int N = 0; N < kAnimationImages; ++N) {
    TGIFFrame* Frame = N == 0 ? Image.Images()->FrameAt(0) : TGIFFrame::Create(&Image);
    const int Width = N == 0 ? kAnimationWidth : 120 + (N * 37) % 360;
    const int Height = N == 0 ? kAnimationHeight : 90 + (N * 53) % 270;
    Frame->SetBounds((N * 29) % (kAnimationWidth - Width + 1), (N * 17) % (kAnimationHeight - Height + 1), Width,
                     Height);
    auto* Control = TGIFExtension::Create<TGIFGraphicControlExtension>(Frame);
    Control->SetDelay(4);
    Control->SetDisposal(static_cast<TDisposalMethod>(N % 4));
    if (N > 0) {
      Control->SetTransparent(true);
      Control->SetTransparentColorIndex(255);
    }
    for (int Y = 0; Y < Height; ++Y) {
      uint8_t* Row = Frame->RowAt(Y);
      for (int X = 0; X < Width; ++X) {
        Noise = Noise * 1103515245u + 12345u;
        const int Smooth = (X + Y + N * 3) / 4 % 240;
        Row[X] = N > 0 && ((X / 16 + Y / 16 + N) % 3 == 0) ? 255 : static_cast<uint8_t>(Smooth + (Noise >> 29));
      }
    }
  }
  TMemoryStream Stream;
  Image.SaveToStream(Stream);
  return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

const std::vector<uint8_t>& Photo() {
  static const std::vector<uint8_t> Bytes = MakePhoto();
  return Bytes;
}

const std::vector<uint8_t>& Animation() {
  static const std::vector<uint8_t> Bytes = MakeAnimation();
  return Bytes;
}

// ---------------------------------------------------------------------------
// Ours.

uint64_t LoadOurs(const std::vector<uint8_t>& Bytes, bool Composite) {
  TMemoryStream Stream;
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Stream.SetPosition(0);
  TGIFImage Image;
  Image.LoadFromStream(Stream);
  uint64_t Sum = static_cast<uint64_t>(Image.Images()->Count());
  if (!Composite) return Sum + Image.Images()->FrameAt(0)->Data()[0];
  TCustomGIFRenderer Renderer(&Image);
  for (int32_t I = 0; I < Renderer.FrameCount(); ++I) Sum += Renderer.RenderFrame(I)->RowAddress(0)[0];
  return Sum;
}

// ---------------------------------------------------------------------------
// giflib.

struct TMemorySource {
  const std::vector<uint8_t>* Bytes;
  size_t Position = 0;
};

int ReadFromMemory(GifFileType* File, GifByteType* Buffer, int Count) {
  auto* Source = static_cast<TMemorySource*>(File->UserData);
  const size_t Taken = std::min(Source->Bytes->size() - Source->Position, static_cast<size_t>(Count));
  std::memcpy(Buffer, Source->Bytes->data() + Source->Position, Taken);
  Source->Position += Taken;
  return static_cast<int>(Taken);
}

// Each image's colours through its table into the canvas, the transparent
// index left out, and the screen copied out.
uint64_t CompositeGiflib(const GifFileType& File) {
  std::vector<uint32_t> Canvas(static_cast<size_t>(File.SWidth) * File.SHeight, 0);
  std::vector<uint32_t> Shown(Canvas.size());
  uint64_t Sum = 0;
  for (int I = 0; I < File.ImageCount; ++I) {
    const SavedImage& Image = File.SavedImages[I];
    const GifImageDesc& D = Image.ImageDesc;
    const ColorMapObject* Map = D.ColorMap != nullptr ? D.ColorMap : File.SColorMap;
    GraphicsControlBlock Control{};
    Control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(const_cast<GifFileType*>(&File), I, &Control);
    uint32_t Colors[256] = {};
    for (int C = 0; Map != nullptr && C < Map->ColorCount; ++C)
      Colors[C] = 0xFF000000u | Map->Colors[C].Red << 16 | Map->Colors[C].Green << 8 | Map->Colors[C].Blue;
    if (Control.TransparentColor >= 0) Colors[Control.TransparentColor] = 0;
    const int Right = std::min(D.Left + D.Width, File.SWidth), Bottom = std::min(D.Top + D.Height, File.SHeight);
    for (int Y = D.Top; Y < Bottom; ++Y) {
      const GifByteType* Source = Image.RasterBits + static_cast<size_t>(Y - D.Top) * D.Width;
      uint32_t* Target = &Canvas[static_cast<size_t>(Y) * File.SWidth];
      for (int X = D.Left; X < Right; ++X)
        if (const uint32_t Pixel = Colors[Source[X - D.Left]]) Target[X] = Pixel;
    }
    std::memcpy(Shown.data(), Canvas.data(), Canvas.size() * sizeof(uint32_t));
    Sum += Shown[0];
  }
  return Sum;
}

uint64_t LoadGiflib(const std::vector<uint8_t>& Bytes, bool Composite) {
  TMemorySource Source{&Bytes};
  int Error = 0;
  GifFileType* File = DGifOpen(&Source, ReadFromMemory, &Error);
  if (File == nullptr || DGifSlurp(File) != GIF_OK) {
    std::fprintf(stderr, "giflib cannot read the file\n");
    std::exit(1);
  }
  uint64_t Sum = static_cast<uint64_t>(File->ImageCount) + File->SavedImages[0].RasterBits[0];
  if (Composite) Sum += CompositeGiflib(*File);
  DGifCloseFile(File, &Error);
  return Sum;
}

// ---------------------------------------------------------------------------

// Both in each iteration, in alternating order, timed apart.
void SideBySide(benchmark::State& State, const char* Name, const std::vector<uint8_t>& Bytes, bool Composite) {
  using Clock = std::chrono::steady_clock;
  double OursNs = 0, GiflibNs = 0;
  bool OursFirst = true;
  for (auto _ : State) {
    for (int Turn = 0; Turn < 2; ++Turn) {
      const auto Start = Clock::now();
      if ((Turn == 0) == OursFirst) {
        benchmark::DoNotOptimize(LoadOurs(Bytes, Composite));
        OursNs += std::chrono::duration<double, std::nano>(Clock::now() - Start).count();
      } else {
        benchmark::DoNotOptimize(LoadGiflib(Bytes, Composite));
        GiflibNs += std::chrono::duration<double, std::nano>(Clock::now() - Start).count();
      }
    }
    OursFirst = !OursFirst;
  }
  const double Runs = static_cast<double>(State.iterations());
  State.counters["ours_ms"] = OursNs / Runs / 1e6;
  State.counters["giflib_ms"] = GiflibNs / Runs / 1e6;
  State.counters["ratio"] = OursNs / GiflibNs;
  std::printf("%s%s: ours %.2f ms, giflib %.2f ms, ratio %.3f (goal 0.8)\n", Name,
              Composite ? " loaded and composited" : " loaded", OursNs / Runs / 1e6, GiflibNs / Runs / 1e6,
              OursNs / GiflibNs);
}

void BM_LoadPhoto(benchmark::State& State) { SideBySide(State, "photo 2560x1600", Photo(), false); }
void BM_LoadAnimation(benchmark::State& State) { SideBySide(State, "animation of 100 images", Animation(), false); }
void BM_CompositePhoto(benchmark::State& State) { SideBySide(State, "photo 2560x1600", Photo(), true); }
void BM_CompositeAnimation(benchmark::State& State) {
  SideBySide(State, "animation of 100 images", Animation(), true);
}

// Pixels of all the file's images.
uint64_t ImagePixels(const std::vector<uint8_t>& Bytes) {
  TMemoryStream Stream;
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Stream.SetPosition(0);
  TGIFImage Image;
  Image.LoadFromStream(Stream);
  uint64_t Pixels = 0;
  for (int I = 0; I < Image.Images()->Count(); ++I) Pixels += static_cast<uint64_t>(Image.Images()->FrameAt(I)->DataSize());
  return Pixels;
}

// The peaks of children that load the file (and composite it) one way, less
// that of one that only holds it.
void ReportPeaks(const char* Name, const std::vector<uint8_t>& Bytes) {
  const std::filesystem::path File = Scratch("peak.gif");
  {
    std::ofstream Out(File, std::ios::binary);
    Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  }
  const std::string Self = std::filesystem::canonical("/proc/self/exe").string();
  auto Peak = [&](const char* Way) {
    long PeakBytes = 0;
    if (RunProgram({Self, "--peak", Way, File.string()}, &PeakBytes) != 0)
      std::fprintf(stderr, "the %s child failed\n", Way);
    return PeakBytes;
  };
  const long Base = Peak("none");
  const double Pixels = static_cast<double>(ImagePixels(Bytes));
  std::printf("%s peak memory per pixel: ours %.2f bytes (with compositing %.2f), giflib %.2f (%.2f)\n", Name,
              (Peak("ours") - Base) / Pixels, (Peak("ours-composite") - Base) / Pixels,
              (Peak("giflib") - Base) / Pixels, (Peak("giflib-composite") - Base) / Pixels);
  std::filesystem::remove(File);
}

// The child of ReportPeaks: --peak WAY FILE.
int PeakChild(const std::string& Way, const char* Path) {
  const std::vector<uint8_t> Bytes = ReadFile(Path);
  if (Way == "ours" || Way == "ours-composite") benchmark::DoNotOptimize(LoadOurs(Bytes, Way != "ours"));
  else if (Way == "giflib" || Way == "giflib-composite") benchmark::DoNotOptimize(LoadGiflib(Bytes, Way != "giflib"));
  return 0;
}

}  // namespace

BENCHMARK(BM_LoadPhoto)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadAnimation)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CompositePhoto)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CompositeAnimation)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return PeakChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReportPeaks("photo 2560x1600", Photo());
  ReportPeaks("animation of 100 images", Animation());
  return 0;
}
