// What replacing an output whole costs: SaveToFile (a temporary file beside
// the target, synced, renamed over it) against the plain twin, the same
// encoder's SaveToStream into a file created or truncated in place. Each
// format is set up once; both sides save it side by side, on the small
// window bitmap and on a photo-sized picture, and the ratios are printed.
//
//   save_bench [benchmark flags]   (e.g. --benchmark_enable_random_interleaving=true)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench_support.h"
#include <henkan/front_end/actions.h>

namespace {

namespace fs = std::filesystem;
using henkan::bench::MakeTestBitmap;
using henkan::bench::TRatioReporter;

struct TFixture {
  fs::path Folder;
  // The set-up encoders by "<format>/<width>".
  std::map<std::string, std::unique_ptr<henkan::TGraphic>> Graphics;
};

constexpr int kSizes[][2] = {{128, 128}, {1920, 1080}};

TFixture& Fixture() {
  static TFixture F = [] {
    TFixture Made;
    char Template[] = "/tmp/save_bench.XXXXXX";
    Made.Folder = mkdtemp(Template);
    for (const auto& [Width, Height] : kSizes) {
      const fs::path Bmp = Made.Folder / ("bench_" + std::to_string(Width) + ".bmp");
      MakeTestBitmap(Width, Height, 24, Bmp);
      const auto Bitmap = henkan::LoadActionBitmap(Bmp.string(), false);
      for (const henkan::TActionFormat& Format : henkan::ActionFormats())
        Made.Graphics[std::string(Format.Name) + "/" + std::to_string(Width)] = Format.Prepare(*Bitmap, {});
    }
    return Made;
  }();
  return F;
}

std::string CaseName(const char* Format, int Width) { return std::string(Format) + "/" + std::to_string(Width); }

fs::path OutputOf(const char* Format) { return Fixture().Folder / (std::string("Changed_bench.") + Format); }

void BM_ReplacingSave(benchmark::State& State, const char* Format, int Width) {
  henkan::TGraphic& Graphic = *Fixture().Graphics.at(CaseName(Format, Width));
  const std::string Output = OutputOf(Format).string();
  for (auto _ : State) Graphic.SaveToFile(Output);
}

void BM_PlainSave(benchmark::State& State, const char* Format, int Width) {
  henkan::TGraphic& Graphic = *Fixture().Graphics.at(CaseName(Format, Width));
  const std::string Output = OutputOf(Format).string();
  for (auto _ : State) {
    henkan::TFileStream Stream(Output, henkan::TFileMode::fmCreate);
    Graphic.SaveToStream(Stream);
  }
}

constexpr const char* kFormats[] = {"jpeg", "gif", "png"};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const char* Format : kFormats) {
    for (const auto& Size : kSizes) {
      const std::string Case = CaseName(Format, Size[0]);
      benchmark::RegisterBenchmark(("BM_ReplacingSave/" + Case).c_str(), BM_ReplacingSave, Format, Size[0])
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_PlainSave/" + Case).c_str(), BM_PlainSave, Format, Size[0])
          ->Unit(benchmark::kMillisecond);
    }
  }
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  for (const char* Format : kFormats) {
    for (const auto& [Width, Height] : kSizes) {
      const auto Replacing = Reporter.Times.find("BM_ReplacingSave/" + CaseName(Format, Width));
      const auto Plain = Reporter.Times.find("BM_PlainSave/" + CaseName(Format, Width));
      if (Replacing == Reporter.Times.end() || Plain == Reporter.Times.end() || Plain->second <= 0) continue;
      std::printf("ratio replacing / plain save, %s %dx%d: %.2f\n", Format, Width, Height,
                  Replacing->second / Plain->second);
    }
  }
  std::error_code Ignored;
  fs::remove_all(Fixture().Folder, Ignored);
  return 0;
}
