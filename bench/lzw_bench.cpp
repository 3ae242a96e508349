// LZW encoding of one 2560 x 1600 frame of 8-bit indices taken from a
// dithered photographic picture (the project's test picture reduced with
// the default octree palette and Floyd-Steinberg): our encoder against
// giflib's EGifPutLine on the same indices. The side-by-side benchmark runs
// both within each iteration and reports nanoseconds per pixel and the
// ratio ours / giflib.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <henkan/gif/color_reduction.h>
#include "gif/codec/lzw_encoder.h"
#include <henkan/raster/Graphics.h>

namespace {

using namespace henkan;

constexpr int kWidth = 2560;
constexpr int kHeight = 1600;

// The pixels are one byte each with no padding between rows: row Y starts at byte Y * 2560, and
// the whole is 4,096,000 bytes.
struct TIndexedPicture {
  std::vector<uint8_t> Pixels;  // top row first
  std::vector<GifColorType> Colors;
};

// The test picture through the default reduction, written by the
// project's test-picture tool beside the bench folder.
const TIndexedPicture& Picture() {
  // Built on the first call and kept for the life of the process, so both encoders work on the
  // very same indices.
  static const TIndexedPicture Result = [] {
    const std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path Tool = Self.parent_path() / ".." / "tools" / "make_test_bitmaps";
    // The process id in the name keeps two runs at the same time from overwriting each other's
    // file.
    const std::filesystem::path File =
        std::filesystem::temp_directory_path() / ("lzw_bench_" + std::to_string(getpid()) + ".bmp");
    const std::string Command = Tool.string() + " --size " + std::to_string(kWidth) + "x" +
                                std::to_string(kHeight) + " --bits 24 " + File.string();
    if (std::system(Command.c_str()) != 0) {
      std::fprintf(stderr, "cannot run %s\n", Command.c_str());
      std::exit(1);
    }
    TBitmap Source;
    Source.LoadFromFile(File.string());
    std::filesystem::remove(File);
    const std::unique_ptr<TBitmap> Reduced =
        ReduceColorDepth(Source, TColorReduction::rmQuantize, TDitherMode::dmFloydSteinberg, 8, nullptr);
    TIndexedPicture Out;
    Out.Pixels.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int Y = 0; Y < kHeight; ++Y)
      std::memcpy(Out.Pixels.data() + static_cast<size_t>(Y) * kWidth, Reduced->RowAddress(Y), kWidth);
    // Zeroed first, so that entries the call does not fill come out black. Colors gets 256 entries
    // in any case, the count GifMakeMapObject is told to read.
    TPaletteEntry Entries[256] = {};
    GetPaletteEntries(Reduced->Palette(), 0, Entries);
    for (const TPaletteEntry& E : Entries) Out.Colors.push_back({E.peRed, E.peGreen, E.peBlue});
    return Out;
  }();
  return Result;
}

// Rewinds and overwrites the same stream on each call, so its memory is reused. The result is the
// end position, not the stream's size, which could still include a longer earlier run.
size_t EncodeOurs(TMemoryStream& Stream) {
  Stream.SetPosition(0);
  TLZWEncoder Encoder;
  Encoder.Compress(Stream, 8, kWidth, kHeight, false, Picture().Pixels.data(), 256);
  return static_cast<size_t>(Stream.Position());
}

// giflib's write callback: UserData is the pointer handed to EGifOpen, and returning less than
// Count would be taken as a failed write.
int AppendToVector(GifFileType* File, const GifByteType* Bytes, int Count) {
  auto* Out = static_cast<std::vector<uint8_t>*>(File->UserData);
  Out->insert(Out->end(), Bytes, Bytes + Count);
  return Count;
}

// Screen and colour map first, untimed; the timed part is the image.
struct TGiflibWriter {
  std::vector<uint8_t> Bytes;
  GifFileType* File = nullptr;
  ColorMapObject* Map = nullptr;
  TGiflibWriter() {
    // 8 MiB is about two bytes per pixel; up to that size the vector does not reallocate inside
    // the timed part.
    Bytes.reserve(8 << 20);
    int Error = 0;
    File = EGifOpen(&Bytes, AppendToVector, &Error);
    Map = GifMakeMapObject(256, Picture().Colors.data());
    EGifPutScreenDesc(File, kWidth, kHeight, 8, 0, Map);
  }
  // The result counts all of Bytes, screen and colour map included, so a caller who wants the
  // image alone subtracts the size from before.
  size_t EncodeImage() {
    EGifPutImageDesc(File, 0, 0, kWidth, kHeight, false, nullptr);
    const uint8_t* Row = Picture().Pixels.data();
    // giflib masks each row in place to the colour map's bit depth; with 256 colours the mask
    // keeps all 8 bits, so the shared picture stays unchanged. The last pixel announced in the
    // image descriptor also flushes the end code, so the compression is complete without closing
    // the file.
    for (int Y = 0; Y < kHeight; ++Y, Row += kWidth)
      EGifPutLine(File, const_cast<GifPixelType*>(Row), kWidth);
    return Bytes.size();
  }
  // Closing still writes the trailer through AppendToVector, so Bytes must be alive here. giflib
  // keeps its own copy of the colour map, which leaves Map to be freed separately.
  ~TGiflibWriter() {
    int Error = 0;
    EGifCloseFile(File, &Error);
    GifFreeMapObject(Map);
  }
};

void BM_Ours(benchmark::State& State) {
  TMemoryStream Stream;
  Stream.Reserve(8 << 20);
  for (auto _ : State) benchmark::DoNotOptimize(EncodeOurs(Stream));
  State.SetItemsProcessed(State.iterations() * kWidth * kHeight);
}

void BM_Giflib(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    auto Writer = std::make_unique<TGiflibWriter>();
    State.ResumeTiming();
    benchmark::DoNotOptimize(Writer->EncodeImage());
    State.PauseTiming();
    // Destroyed by hand while the clock is paused; left to the end of the scope, the closing would
    // be timed.
    Writer.reset();
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.iterations() * kWidth * kHeight);
}

// Both encoders in each iteration, in alternating order, timed apart.
void BM_SideBySide(benchmark::State& State) {
  using Clock = std::chrono::steady_clock;
  TMemoryStream Stream;
  Stream.Reserve(8 << 20);
  double OursNs = 0, GiflibNs = 0;
  size_t OursBytes = 0, GiflibBytes = 0;
  bool OursFirst = true;
  for (auto _ : State) {
    auto Writer = std::make_unique<TGiflibWriter>();
    const size_t Before = Writer->Bytes.size();
    for (int Turn = 0; Turn < 2; ++Turn) {
      const auto Start = Clock::now();
      // With OursFirst true, turn 0 is ours and turn 1 giflib's; with it false, turn 0 is giflib's
      // and turn 1 ours. Each encoder thus runs exactly once per iteration.
      if ((Turn == 0) == OursFirst) {
        OursBytes = EncodeOurs(Stream);
        OursNs += std::chrono::duration<double, std::nano>(Clock::now() - Start).count();
      } else {
        GiflibBytes = Writer->EncodeImage() - Before;
        GiflibNs += std::chrono::duration<double, std::nano>(Clock::now() - Start).count();
      }
    }
    OursFirst = !OursFirst;
  }
  // Pixels over all iterations: after 10 of them 40,960,000, so a total of 40.96 ms for one
  // encoder gives 1 ns per pixel.
  const double Pixels = static_cast<double>(State.iterations()) * kWidth * kHeight;
  State.counters["ours_ns_per_px"] = OursNs / Pixels;
  State.counters["giflib_ns_per_px"] = GiflibNs / Pixels;
  State.counters["ratio"] = OursNs / GiflibNs;
  // Sizes from the last iteration, not sums.
  State.counters["ours_bytes"] = static_cast<double>(OursBytes);
  State.counters["giflib_bytes"] = static_cast<double>(GiflibBytes);
  // The library may call this function several times while it settles the iteration count, and
  // each call prints a line. The limit is only shown, not enforced.
  std::printf("LZW 2560x1600: ours %.3f ns/px, giflib %.3f ns/px, ratio %.3f (limit 0.8)\n", OursNs / Pixels,
              GiflibNs / Pixels, OursNs / GiflibNs);
}

}  // namespace

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Giflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->MinTime(3.0);

BENCHMARK_MAIN();
