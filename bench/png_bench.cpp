// The PNG conversion against its floor: zlib's deflate at level 7 over the
// same filtered rows. Both run side by side in one process; the ratio of
// the whole conversion (load the BMP, assign, filter, deflate, write) to
// compress2 alone is printed, with the peak memory of henkan-convert per
// pixel.
//
//   png_bench [benchmark flags]   (e.g. --benchmark_enable_random_interleaving=true)
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include <henkan/front_end/actions.h>
#include "front_end/encode_actions.h"

namespace {

namespace fs = std::filesystem;
using henkan::bench::BuildDir;
using henkan::bench::MakeTestBitmap;
using henkan::bench::TRatioReporter;
using henkan::bench::RunProgram;

constexpr int kWidth = 2560, kHeight = 1600;

struct TFixture {
  fs::path Folder;
  fs::path Bitmap;
  fs::path Output;
  std::vector<uint8_t> Filtered;  // filter bytes and Sub rows, as the writer deflates them
};



std::vector<uint8_t> ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
}

// The filtered rows behind the writer's own IDAT chunks.
std::vector<uint8_t> FilteredBytesOf(const std::vector<uint8_t>& Png) {
  std::vector<uint8_t> Stream;
  for (size_t At = 8; At + 12 <= Png.size();) {
    const uint32_t Length = (uint32_t{Png[At]} << 24) | (Png[At + 1] << 16) | (Png[At + 2] << 8) | Png[At + 3];
    if (std::string(reinterpret_cast<const char*>(&Png[At + 4]), 4) == "IDAT")
      Stream.insert(Stream.end(), Png.begin() + static_cast<long>(At + 8), Png.begin() + static_cast<long>(At + 8 + Length));
    At += 12 + Length;
  }
  std::vector<uint8_t> Raw(size_t{kHeight} * (1 + 3 * size_t{kWidth}));
  uLongf Size = Raw.size();
  if (uncompress(Raw.data(), &Size, Stream.data(), Stream.size()) != Z_OK || Size != Raw.size()) {
    std::fprintf(stderr, "png_bench: the writer's IDAT data does not inflate\n");
    std::exit(1);
  }
  return Raw;
}

TFixture& Fixture() {
  static TFixture F = [] {
    TFixture Made;
    char Template[] = "/tmp/png_bench.XXXXXX";
    Made.Folder = mkdtemp(Template);
    Made.Bitmap = Made.Folder / "bench_24bit.bmp";
    Made.Output = Made.Folder / "Changed_bench_24bit.png";
    MakeTestBitmap(kWidth, kHeight, 24, Made.Bitmap);
    auto Bitmap = henkan::LoadActionBitmap(Made.Bitmap.string(), false);
    henkan::SaveAsPng(*Bitmap, Made.Output.string());
    Made.Filtered = FilteredBytesOf(ReadFile(Made.Output));
    return Made;
  }();
  return F;
}

// The whole conversion as the button runs it: load, assign, save.
void BM_PngConversion(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) {
    auto Bitmap = henkan::LoadActionBitmap(F.Bitmap.string(), false);
    henkan::SaveAsPng(*Bitmap, F.Output.string());
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(F.Filtered.size()));
}

// The floor: zlib at level 7 over the same filtered bytes, in one call.
void BM_ZlibCompress2Level7(benchmark::State& State) {
  TFixture& F = Fixture();
  std::vector<uint8_t> Out(compressBound(F.Filtered.size()));
  for (auto _ : State) {
    uLongf Size = Out.size();
    compress2(Out.data(), &Size, F.Filtered.data(), F.Filtered.size(), 7);
    benchmark::DoNotOptimize(Out.data());
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(F.Filtered.size()));
}

// Each run takes seconds; the medians of a few repetitions are compared.
BENCHMARK(BM_PngConversion)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ZlibCompress2Level7)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);

  const auto Conversion = Reporter.Times.find("BM_PngConversion");
  const auto Floor = Reporter.Times.find("BM_ZlibCompress2Level7");
  if (Conversion != Reporter.Times.end() && Floor != Reporter.Times.end() && Floor->second > 0)
    std::printf("ratio whole conversion / compress2 level 7: %.3f (limit 1.10)\n", Conversion->second / Floor->second);

  // Peak memory of the real program on the same file.
  TFixture& F = Fixture();
  long Peak = 0;
  const auto Start = std::chrono::steady_clock::now();
  const int Code = RunProgram({(BuildDir() / "bin/henkan-convert").string(), "-f", "png", "-o", F.Folder.string(),
                        F.Bitmap.string()},
                       &Peak);
  const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  if (Code != 0) {
    std::fprintf(stderr, "png_bench: henkan-convert failed (%d)\n", Code);
    return 1;
  }
  std::printf("henkan-convert -f png: %.1f ms, peak %.1f MB, %.2f bytes per pixel (limit 9)\n", Ms, Peak / 1048576.0,
              static_cast<double>(Peak) / (double{kWidth} * kHeight));
  std::error_code Ignored;
  fs::remove_all(F.Folder, Ignored);
  return 0;
}
