// The JPEG road against libjpeg-turbo's own cjpeg on a 2560 × 1600 24-bit
// BMP: load + compress + write through henkan-convert -f jpeg and through
// cjpeg -dct float -quality 75, run alternately, reported as a time ratio;
// and the conversion's peak memory per pixel.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "jpeg/jpeg.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace henkan;

constexpr int kWidth = 2560, kHeight = 1600;
constexpr double kPixels = double{kWidth} * kHeight;

struct TChildRun {
  double Seconds = 0;
  long PeakKiB = 0;
  int Status = -1;
};

// Runs Args as a child with its output discarded; its time and peak
// resident size come from wait4.
TChildRun RunChild(const std::vector<std::string>& Args) {
  std::vector<char*> Argv;
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  TChildRun Run;
  const auto Start = std::chrono::steady_clock::now();
  pid_t Child = 0;
  if (posix_spawnp(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ) == 0) {
    rusage Usage{};
    wait4(Child, &Run.Status, 0, &Usage);
    Run.PeakKiB = Usage.ru_maxrss;
  }
  Run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  posix_spawn_file_actions_destroy(&Actions);
  return Run;
}

struct TFixture {
  fs::path Build;  // the build folder: bench/.. of this program
  fs::path Dir;
  fs::path Bmp;
  bool Ok = false;

  TFixture() {
    Build = fs::canonical("/proc/self/exe").parent_path().parent_path();
    Dir = fs::temp_directory_path() / ("henkan-jpeg-bench-" + std::to_string(getpid()));
    fs::create_directories(Dir);
    Bmp = Dir / "big_24bit.bmp";
    const TChildRun Made = RunChild({(Build / "tools/make_test_bitmaps").string(), "--size",
                                     std::to_string(kWidth) + "x" + std::to_string(kHeight), "--bits", "24",
                                     Bmp.string()});
    Ok = Made.Status == 0 && fs::exists(Bmp);
  }
  ~TFixture() {
    std::error_code Ignored;
    fs::remove_all(Dir, Ignored);
  }
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

void BM_ConvertVsCjpeg(benchmark::State& State) {
  TFixture& F = Fixture();
  if (!F.Ok) {
    State.SkipWithError("make_test_bitmaps failed");
    return;
  }
  const std::vector<std::string> Henkan = {(F.Build / "bin/henkan-convert").string(), "-f", "jpeg", "-o",
                                           F.Dir.string(), F.Bmp.string()};
  const std::vector<std::string> Cjpeg = {"cjpeg", "-dct", "float", "-quality", "75", "-outfile",
                                          (F.Dir / "cjpeg.jpg").string(), F.Bmp.string()};
  double HenkanSeconds = 0, CjpegSeconds = 0;
  long HenkanPeak = 0, CjpegPeak = 0;
  int64_t Round = 0;
  for (auto _ : State) {
    // Alternate which goes first so that neither always meets a warm cache.
    TChildRun A, B;
    if (Round++ % 2 == 0) {
      A = RunChild(Henkan);
      B = RunChild(Cjpeg);
    } else {
      B = RunChild(Cjpeg);
      A = RunChild(Henkan);
    }
    if (A.Status != 0 || B.Status != 0) {
      State.SkipWithError("a conversion failed");
      return;
    }
    HenkanSeconds += A.Seconds;
    CjpegSeconds += B.Seconds;
    HenkanPeak = std::max(HenkanPeak, A.PeakKiB);
    CjpegPeak = std::max(CjpegPeak, B.PeakKiB);
    State.SetIterationTime(A.Seconds);
  }
  const double Ratio = HenkanSeconds / CjpegSeconds;
  State.counters["ratio_vs_cjpeg"] = Ratio;
  State.counters["henkan_ms"] = HenkanSeconds * 1000 / static_cast<double>(State.iterations());
  State.counters["cjpeg_ms"] = CjpegSeconds * 1000 / static_cast<double>(State.iterations());
  State.counters["henkan_peak_B_per_px"] = static_cast<double>(HenkanPeak) * 1024 / kPixels;
  State.counters["cjpeg_peak_B_per_px"] = static_cast<double>(CjpegPeak) * 1024 / kPixels;
  std::printf("JPEG 2560x1600: henkan-convert / cjpeg = %.3f (limit 1.15); peak %.2f B/px (limit 9), cjpeg %.2f B/px\n",
              Ratio, static_cast<double>(HenkanPeak) * 1024 / kPixels, static_cast<double>(CjpegPeak) * 1024 / kPixels);
}
BENCHMARK(BM_ConvertVsCjpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The compression alone, in process, from an already loaded bitmap.
void BM_CompressInProcess(benchmark::State& State) {
  TFixture& F = Fixture();
  if (!F.Ok) {
    State.SkipWithError("make_test_bitmaps failed");
    return;
  }
  TBitmap Bitmap;
  Bitmap.LoadFromFile(F.Bmp.string());
  int64_t Bytes = 0;
  for (auto _ : State) {
    TJPEGImage Image;
    Image.Assign(&Bitmap);
    Image.SetCompressionQuality(75);
    TMemoryStream Out;
    Image.SaveToStream(Out);
    Bytes = Out.Size();
    benchmark::DoNotOptimize(Out.Memory());
  }
  State.counters["jpeg_bytes"] = static_cast<double>(Bytes);
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(kPixels));
}
BENCHMARK(BM_CompressInProcess)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
