// The GIF conversion's default path (octree 256 colours, Floyd-Steinberg,
// optimised table, save) on a 2560 x 1600 24-bit picture, against Pillow
// saving a GIF of the same BMP three ways: the same job (its fast octree
// palette, then Floyd-Steinberg onto it: Pillow dithers only when given a
// palette), the shortcut users write, quantize(256, FASTOCTREE,
// dither=FLOYDSTEINBERG), which ignores dither= and does not dither at all,
// and its default palette (median cut) with Floyd-Steinberg onto it.
// All run as whole programs, alternately (random interleaving of the
// repetitions); the ratios of the medians are printed, each with its own
// target, with the peak memory of henkan-convert per pixel (limit 12 bytes).
//
//   gif_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
// Debian's interpreter, which has python3-pil; the first python3 on PATH
// may not.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kPillowSameJob =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1])\n"
    "palette = im.quantize(256, method=Image.Quantize.FASTOCTREE)\n"
    "im.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG).save(sys.argv[2])\n";
constexpr const char* kPillowShortcut =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1])\n"
    "im.quantize(256, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.FLOYDSTEINBERG).save(sys.argv[2])\n";
// Pillow's own palette (its default method for RGB, median cut), then
// Floyd-Steinberg onto it: a palette and the dithering, the way a Pillow
// user gets both without choosing a method. quantize(256,
// dither=FLOYDSTEINBERG) alone makes the same palette but, given no
// palette, ignores dither=.
constexpr const char* kPillowDefaultPalette =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1])\n"
    "im.quantize(palette=im.quantize(256), dither=Image.Dither.FLOYDSTEINBERG).save(sys.argv[2])\n";
constexpr double kSameJobTarget = 0.9, kShortcutTarget = 1.25, kDefaultPaletteTarget = 0.4;

struct TFixture {
  fs::path Folder;
  fs::path Bitmap;
};



TFixture& Fixture() {
  static TFixture F = [] {
    TFixture Made;
    char Template[] = "/tmp/gif_bench.XXXXXX";
    Made.Folder = mkdtemp(Template);
    Made.Bitmap = Made.Folder / "bench_24bit.bmp";
    MakeTestBitmap(kWidth, kHeight, 24, Made.Bitmap);
    return Made;
  }();
  return F;
}

void RunOrFail(benchmark::State& State, const std::vector<std::string>& Args) {
  if (RunProgram(Args) != 0) State.SkipWithError((Args[0] + " failed").c_str());
}

// The whole program as the button runs it: load, assign, optimise, save.
void BM_HenkanConvertGif(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State)
    RunOrFail(State, {(BuildDir() / "bin/henkan-convert").string(), "-f", "gif", "-o", F.Folder.string(),
                      F.Bitmap.string()});
}

void BM_PillowSameJobGif(benchmark::State& State) {
  TFixture& F = Fixture();
  const std::string Out = (F.Folder / "pillow.gif").string();
  for (auto _ : State) RunOrFail(State, {kPython, "-c", kPillowSameJob, F.Bitmap.string(), Out});
}

void BM_PillowShortcutGif(benchmark::State& State) {
  TFixture& F = Fixture();
  const std::string Out = (F.Folder / "pillow_shortcut.gif").string();
  for (auto _ : State) RunOrFail(State, {kPython, "-c", kPillowShortcut, F.Bitmap.string(), Out});
}

void BM_PillowDefaultPaletteGif(benchmark::State& State) {
  TFixture& F = Fixture();
  const std::string Out = (F.Folder / "pillow_default.gif").string();
  for (auto _ : State) RunOrFail(State, {kPython, "-c", kPillowDefaultPalette, F.Bitmap.string(), Out});
}

// The same conversion in this process, for profiling (perf record).
void BM_SaveAsGifInProcess(benchmark::State& State) {
  TFixture& F = Fixture();
  const std::string Out = (F.Folder / "in_process.gif").string();
  for (auto _ : State) {
    auto Bitmap = henkan::LoadActionBitmap(F.Bitmap.string(), false);
    henkan::SaveAsGif(*Bitmap, Out);
  }
}

BENCHMARK(BM_HenkanConvertGif)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();
BENCHMARK(BM_PillowSameJobGif)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();
BENCHMARK(BM_PillowShortcutGif)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();
BENCHMARK(BM_PillowDefaultPaletteGif)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();
BENCHMARK(BM_SaveAsGifInProcess)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();


}  // namespace

int main(int argc, char** argv) {
  // The two programs take turns unless the caller decides otherwise.
  henkan::bench::InitializeInterleaved(argc, argv);
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);

  const double Ours = Reporter.Times["BM_HenkanConvertGif"];
  if (const double SameJob = Reporter.Times["BM_PillowSameJobGif"]; Ours > 0 && SameJob > 0)
    std::printf("ratio henkan-convert -f gif / Pillow octree palette, then Floyd-Steinberg (the same job): %.3f "
                "(target <= %.2f)\n", Ours / SameJob, kSameJobTarget);
  if (const double Shortcut = Reporter.Times["BM_PillowShortcutGif"]; Ours > 0 && Shortcut > 0)
    std::printf("ratio henkan-convert -f gif / Pillow quantize(256, FASTOCTREE, dither=FLOYDSTEINBERG), which does "
                "not dither (a quicker job): %.3f (target <= %.2f)\n", Ours / Shortcut, kShortcutTarget);

  if (const double Default = Reporter.Times["BM_PillowDefaultPaletteGif"]; Ours > 0 && Default > 0)
    std::printf("ratio henkan-convert -f gif / Pillow quantize(256) (its median cut), then Floyd-Steinberg onto "
                "it: %.3f (target <= %.2f)\n", Ours / Default, kDefaultPaletteTarget);

  TFixture& F = Fixture();
  long Peak = 0;
  const int Code = RunProgram({(BuildDir() / "bin/henkan-convert").string(), "-f", "gif", "-o", F.Folder.string(),
                        F.Bitmap.string()},
                       &Peak);
  if (Code != 0) {
    std::fprintf(stderr, "gif_bench: henkan-convert failed (%d)\n", Code);
    return 1;
  }
  std::printf("henkan-convert -f gif: peak %.1f MB, %.2f bytes per pixel (limit 12)\n", Peak / 1048576.0,
              static_cast<double>(Peak) / (double{kWidth} * kHeight));
  std::error_code Ignored;
  fs::remove_all(F.Folder, Ignored);
  return 0;
}
