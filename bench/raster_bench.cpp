// The raster's two bulk operations against a plain memcpy of the same bytes,
// measured side by side: loading a 2560 x 1600 32-bit BMP with the
// premultiplying preset, and converting it to 24 bits. Run after run, as a
// batch of pictures is converted, a raster reuses the memory the one before
// it gave back, as the memcpy writes into memory it has written before. The
// first load of a process (here, of a new thread) takes fresh pages from
// the system: it is measured too, against a memcpy into freshly mapped
// memory, which pays the same page faults. Beside them, for comparing one
// build with another: 1- and 4-bit rows unpacked to 32 bits, and a picture
// drawn stretched onto a bitmap.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <henkan/raster/Graphics.h>

namespace {

using namespace henkan;

constexpr int32_t kWidth = 2560, kHeight = 1600;

// A 32-bit BMP with varied colours and alpha, built in memory.
const std::vector<uint8_t>& SourceFile() {
  static const std::vector<uint8_t> File = [] {
    TMemoryStream S;
    const uint32_t PixelBytes = kWidth * kHeight * 4;
    uint8_t Head[54] = {'B', 'M'};
    auto Put = [&](int At, uint32_t V) { std::memcpy(Head + At, &V, 4); };
    Put(2, 54 + PixelBytes);
    Put(10, 54);
    Put(14, 40);
    Put(18, kWidth);
    Put(22, kHeight);
    Head[26] = 1;
    Head[28] = 32;
    Put(34, PixelBytes);
    S.WriteBuffer(Head, 54);
    std::vector<uint8_t> Pixels(PixelBytes);
    uint32_t Seed = 1;
    for (uint8_t& B : Pixels) B = static_cast<uint8_t>((Seed = Seed * 1103515245 + 12345) >> 16);
    S.WriteBuffer(Pixels.data(), PixelBytes);
    return std::vector<uint8_t>(S.Memory(), S.Memory() + S.Size());
  }();
  return File;
}

void Memcpy(benchmark::State& State) {
  const size_t Bytes = size_t{kWidth} * kHeight * 4;
  std::vector<uint8_t> From(Bytes, 1), To(Bytes);
  for (auto _ : State) {
    std::memcpy(To.data(), From.data(), Bytes);
    benchmark::DoNotOptimize(To.data());
    benchmark::ClobberMemory();
  }
}

// The copy into memory mapped for it, as the first raster of a process
// gets its memory.
void MemcpyFresh(benchmark::State& State) {
  const size_t Bytes = size_t{kWidth} * kHeight * 4;
  std::vector<uint8_t> From(Bytes, 1);
  for (auto _ : State) {
    void* To = ::mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (To == MAP_FAILED) {
      State.SkipWithError("mmap failed");
      return;
    }
    std::memcpy(To, From.data(), Bytes);
    benchmark::DoNotOptimize(To);
    ::munmap(To, Bytes);
  }
}

void LoadOnce(TMemoryStream& File) {
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
  File.SetPosition(0);
  Bitmap.LoadFromStream(File);
  benchmark::DoNotOptimize(Bitmap.Image());
}

void LoadPremultiplied(benchmark::State& State) {
  TMemoryStream File;
  File.WriteBuffer(SourceFile().data(), static_cast<int64_t>(SourceFile().size()));
  for (auto _ : State) LoadOnce(File);
}

// Each load on a thread of its own: nothing freed before it to reuse.
void LoadPremultipliedFresh(benchmark::State& State) {
  TMemoryStream File;
  File.WriteBuffer(SourceFile().data(), static_cast<int64_t>(SourceFile().size()));
  for (auto _ : State) std::thread([&] { LoadOnce(File); }).join();
}

// The picture loaded as it stands (32 bits, straight alpha).
void LoadSource(TBitmap& Bitmap) {
  TMemoryStream File;
  File.WriteBuffer(SourceFile().data(), static_cast<int64_t>(SourceFile().size()));
  File.SetPosition(0);
  Bitmap.LoadFromStream(File);
}

void ConvertTo24(benchmark::State& State) {
  TBitmap Source;
  LoadSource(Source);
  for (auto _ : State) {
    TBitmap Bitmap;
    Bitmap.Assign(&Source);
    Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    benchmark::DoNotOptimize(Bitmap.Image());
  }
}

// Single pixels set one by one on an indexed raster (each a nearest-entry
// search over 256 entries) and, as the baseline, on a 24-bit one.
void SetPixels(benchmark::State& State, uint16_t Bits) {
  TBitmapInfoHeader Header;
  Header.biWidth = 256;
  Header.biHeight = 256;
  Header.biBitCount = Bits;
  std::vector<TRGBQuad> Table(256);
  for (size_t I = 0; I < Table.size(); ++I)
    Table[I] = {static_cast<uint8_t>(I), static_cast<uint8_t>(I * 7), static_cast<uint8_t>(I * 13), 0};
  std::unique_ptr<TRaster> Raster = CreateDIBSection(Header, nullptr, Table);
  for (auto _ : State)
    for (int32_t Y = 0; Y < 256; ++Y)
      for (int32_t X = 0; X < 256; ++X) SetPixel(*Raster, X, Y, RGB(static_cast<uint8_t>(X), static_cast<uint8_t>(Y), 99));
  benchmark::DoNotOptimize(Raster->Bits());
}
void SetPixelIndexed(benchmark::State& State) { SetPixels(State, 8); }
void SetPixelTrueColour(benchmark::State& State) { SetPixels(State, 24); }

// A 1- or 4-bit raster of random indices with a grey-ramp table.
std::unique_ptr<TRaster> IndexedRaster(uint16_t Bits) {
  TBitmapInfoHeader Header;
  Header.biSize = 40;
  Header.biWidth = kWidth;
  Header.biHeight = kHeight;
  Header.biPlanes = 1;
  Header.biBitCount = Bits;
  std::vector<TRGBQuad> Table(size_t{1} << Bits);
  for (size_t I = 0; I < Table.size(); ++I) {
    const auto V = static_cast<uint8_t>(I * 255 / (Table.size() - 1));
    Table[I] = {V, V, V, 0};
  }
  std::unique_ptr<TRaster> Raster = CreateDIBSection(Header, nullptr, Table);
  uint32_t Seed = 7;
  for (size_t I = 0; I < Raster->BitsSize(); ++I) Raster->Bits()[I] = static_cast<uint8_t>((Seed = Seed * 1103515245 + 12345) >> 16);
  return Raster;
}

// Indexed rows unpacked into 32-bit ones, as drawing and every conversion
// out of an indexed raster begins.
void IndexedTo32(benchmark::State& State) {
  const std::unique_ptr<TRaster> Raster = IndexedRaster(static_cast<uint16_t>(State.range(0)));
  TBitmapInfo To;
  To.bmiHeader = {40, kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint32_t> Pixels(size_t{kWidth} * kHeight);
  for (auto _ : State) {
    GetDIBits(*Raster, 0, kHeight, Pixels.data(), To);
    benchmark::DoNotOptimize(Pixels.data());
  }
}

// A picture drawn stretched to twice its size onto a 24-bit bitmap, plain
// and with a transparent key.
void StretchDraw(benchmark::State& State) {
  TBitmap Source;
  LoadSource(Source);
  Source.SetPixelFormat(TPixelFormat::pf24bit);
  if (State.range(0) != 0) {
    Source.SetTransparentColor(Source.Canvas()->Pixels(0, 0));
    Source.SetTransparent(true);
  }
  TBitmap Target;
  Target.SetPixelFormat(TPixelFormat::pf24bit);
  Target.SetSize(kWidth, kHeight);
  for (auto _ : State) {
    Target.Canvas()->StretchDraw({-kWidth / 2, -kHeight / 2, kWidth * 3 / 2, kHeight * 3 / 2}, &Source);
    benchmark::DoNotOptimize(Target.Image());
  }
}

}  // namespace

BENCHMARK(IndexedTo32)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(StretchDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(SetPixelIndexed)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(SetPixelTrueColour)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(LoadPremultiplied)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(MemcpyFresh)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(LoadPremultipliedFresh)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ConvertTo24)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  henkan::bench::TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  const double Base = Reporter.Times["Memcpy"];
  if (Base > 0) {
    std::printf("load with premultiply / memcpy: %.2fx (target <= 3x)\n", Reporter.Times["LoadPremultiplied"] / Base);
    std::printf("PixelFormat <- pf24bit / memcpy: %.2fx (target <= 3x)\n", Reporter.Times["ConvertTo24"] / Base);
  }
  if (const double Fresh = Reporter.Times["MemcpyFresh"]; Fresh > 0)
    std::printf("first load with premultiply / memcpy into fresh memory: %.2fx\n",
                Reporter.Times["LoadPremultipliedFresh"] / Fresh);
  if (const double TrueColour = Reporter.Times["SetPixelTrueColour"]; TrueColour > 0)
    std::printf("SetPixel 8-bit / 24-bit: %.1fx\n", Reporter.Times["SetPixelIndexed"] / TrueColour);
  benchmark::Shutdown();
  return 0;
}
