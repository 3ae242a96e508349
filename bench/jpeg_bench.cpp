// The JPEG road on a 2560 × 1600 photo, three ways, each against its own
// baseline run alternately with it:
//   - the whole program against libjpeg-turbo's cjpeg: load + compress +
//     write through henkan-convert -f jpeg and through cjpeg -dct float
//     -quality 75, with the conversion's peak memory per pixel;
//   - a 32-bit file against the same picture premultiplied and saved as a
//     24-bit file, both through henkan-convert: what the fourth byte costs;
//   - the writer alone in this process (TJPEGImage from a loaded bitmap into
//     memory) against libjpeg compressing the same rows memory to memory
//     with the same settings: the writer's own share, the floor beside
//     cjpeg's whole program.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench_support.h"
#include <henkan/jpeg/jpeg.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace henkan;

constexpr int kWidth = 2560, kHeight = 1600;
constexpr double kPixels = double{kWidth} * kHeight;

struct TChildRun {
  double Seconds = 0;
  double CpuSeconds = 0;  // user + system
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
    const auto Seconds = [](const timeval& T) { return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) / 1e6; };
    Run.CpuSeconds = Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
  }
  Run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  posix_spawn_file_actions_destroy(&Actions);
  return Run;
}

struct TFixture {
  fs::path Build;  // the build folder: bench/.. of this program
  fs::path Dir;
  fs::path Bmp;
  fs::path Bmp32;           // a 32-bit photo with alpha
  fs::path Premultiplied;   // Bmp32 premultiplied, as a 24-bit file
  bool Ok = false;

  TFixture() {
    Build = fs::canonical("/proc/self/exe").parent_path().parent_path();
    Dir = fs::temp_directory_path() / ("henkan-jpeg-bench-" + std::to_string(getpid()));
    fs::create_directories(Dir);
    Bmp = Dir / "big_24bit.bmp";
    const TChildRun Made = RunChild({(Build / "tools/make_test_bitmaps").string(), "--size",
                                     std::to_string(kWidth) + "x" + std::to_string(kHeight), "--bits", "24",
                                     Bmp.string()});
    Bmp32 = Dir / "big_32bit.bmp";
    const TChildRun Made32 = RunChild({(Build / "tools/make_test_bitmaps").string(), "--size",
                                       std::to_string(kWidth) + "x" + std::to_string(kHeight), "--bits", "32",
                                       Bmp32.string()});
    Ok = Made.Status == 0 && Made32.Status == 0 && fs::exists(Bmp) && fs::exists(Bmp32);
    if (!Ok) return;
    // The picture the 32-bit conversion compresses: the loaded raster
    // (colours premultiplied) without its fourth byte.
    Premultiplied = Dir / "big_32bit_premultiplied24.bmp";
    TBitmap Loaded;
    Loaded.SetPixelFormat(TPixelFormat::pf32bit);
    Loaded.SetAlphaFormat(TAlphaFormat::afDefined);
    Loaded.LoadFromFile(Bmp32.string());
    Loaded.SetPixelFormat(TPixelFormat::pf24bit);
    Loaded.SaveToFile(Premultiplied.string());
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

// henkan-convert on the 32-bit file and on its premultiplied 24-bit twin,
// alternately: both compress the same pixels, so the difference is the
// loading of the fourth byte and its premultiplying.
void BM_Convert32VsPremultiplied24(benchmark::State& State) {
  TFixture& F = Fixture();
  if (!F.Ok) {
    State.SkipWithError("make_test_bitmaps failed");
    return;
  }
  const std::string Convert = (F.Build / "bin/henkan-convert").string();
  const std::vector<std::string> Wide = {Convert, "-f", "jpeg", "-o", F.Dir.string(), F.Bmp32.string()};
  const std::vector<std::string> Narrow = {Convert, "-f", "jpeg", "-o", F.Dir.string(), F.Premultiplied.string()};
  // Each round's own ratio: the two runs of a round met the same load.
  std::vector<double> WallRatios, CpuRatios;
  int64_t Round = 0;
  for (auto _ : State) {
    TChildRun A, B;
    if (Round++ % 2 == 0) {
      A = RunChild(Wide);
      B = RunChild(Narrow);
    } else {
      B = RunChild(Narrow);
      A = RunChild(Wide);
    }
    if (A.Status != 0 || B.Status != 0) {
      State.SkipWithError("a conversion failed");
      return;
    }
    WallRatios.push_back(A.Seconds / B.Seconds);
    if (B.CpuSeconds > 0) CpuRatios.push_back(A.CpuSeconds / B.CpuSeconds);
    State.SetIterationTime(A.Seconds);
  }
  std::sort(WallRatios.begin(), WallRatios.end());
  std::sort(CpuRatios.begin(), CpuRatios.end());
  const auto Median = [](const std::vector<double>& V) { return V.empty() ? 0.0 : V[V.size() / 2]; };
  const auto Quartile = [](const std::vector<double>& V, size_t Q) { return V.empty() ? 0.0 : V[(V.size() - 1) * Q / 4]; };
  State.counters["ratio_32_vs_24"] = Median(WallRatios);
  State.counters["cpu_ratio_32_vs_24"] = Median(CpuRatios);
  std::printf("JPEG 2560x1600: 32-bit file / its premultiplied 24-bit twin = %.3f [quartiles %.3f-%.3f] "
              "(median of %zu rounds' ratios; target <= 1.10); CPU time %.3f [%.3f-%.3f]\n",
              Median(WallRatios), Quartile(WallRatios, 1), Quartile(WallRatios, 3), WallRatios.size(),
              Median(CpuRatios), Quartile(CpuRatios, 1), Quartile(CpuRatios, 3));
}
BENCHMARK(BM_Convert32VsPremultiplied24)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The loaded photo both in-process benchmarks compress.
TBitmap& LoadedPhoto() {
  static TBitmap* Bitmap = [] {
    static TBitmap B;
    B.LoadFromFile(Fixture().Bmp.string());
    return &B;
  }();
  return *Bitmap;
}

std::vector<uint8_t> CompressWithOurs(TBitmap& Bitmap) {
  TJPEGImage Image;
  Image.Assign(&Bitmap);
  Image.SetCompressionQuality(75);
  TMemoryStream Out;
  Image.SaveToStream(Out);
  return std::vector<uint8_t>(Out.Memory(), Out.Memory() + Out.Size());
}

// libjpeg on its own: the bitmap's rows as they lie (blue, green, red, top
// row first), the writer's settings, into the library's memory destination.
std::vector<uint8_t> CompressWithLibjpeg(TBitmap& Bitmap) {
  jpeg_compress_struct Info;
  jpeg_error_mgr Err;
  Info.err = jpeg_std_error(&Err);
  jpeg_create_compress(&Info);
  unsigned char* Bytes = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&Info, &Bytes, &Size);
  Info.image_width = static_cast<JDIMENSION>(Bitmap.Width());
  Info.image_height = static_cast<JDIMENSION>(Bitmap.Height());
  Info.input_components = 3;
  Info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&Info);
  Info.dct_method = JDCT_FLOAT;
  jpeg_set_quality(&Info, 75, TRUE);
  const uint8_t* First = Bitmap.ReadOnlyRowAddress(0);
  const ptrdiff_t Stride = Bitmap.ReadOnlyRowAddress(1) - First;
  std::vector<JSAMPROW> Rows(Info.image_height);
  for (size_t Y = 0; Y < Rows.size(); ++Y) Rows[Y] = const_cast<JSAMPROW>(First + Stride * static_cast<ptrdiff_t>(Y));
  jpeg_start_compress(&Info, TRUE);
  while (Info.next_scanline < Info.image_height)
    jpeg_write_scanlines(&Info, Rows.data() + Info.next_scanline, Info.image_height - Info.next_scanline);
  jpeg_finish_compress(&Info);
  std::vector<uint8_t> File(Bytes, Bytes + Size);
  jpeg_destroy_compress(&Info);
  std::free(Bytes);
  return File;
}

// The writer alone, in process, from an already loaded bitmap.
void BM_CompressInProcess(benchmark::State& State) {
  if (!Fixture().Ok) {
    State.SkipWithError("make_test_bitmaps failed");
    return;
  }
  TBitmap& Bitmap = LoadedPhoto();
  size_t Bytes = 0;
  for (auto _ : State) Bytes = CompressWithOurs(Bitmap).size();
  State.counters["jpeg_bytes"] = static_cast<double>(Bytes);
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(kPixels));
}

// The floor: libjpeg compressing the same rows memory to memory.
void BM_LibjpegMemoryToMemory(benchmark::State& State) {
  if (!Fixture().Ok) {
    State.SkipWithError("make_test_bitmaps failed");
    return;
  }
  TBitmap& Bitmap = LoadedPhoto();
  size_t Bytes = 0;
  for (auto _ : State) Bytes = CompressWithLibjpeg(Bitmap).size();
  State.counters["jpeg_bytes"] = static_cast<double>(Bytes);
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(kPixels));
}

BENCHMARK(BM_CompressInProcess)->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.3);
BENCHMARK(BM_LibjpegMemoryToMemory)->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
  // The in-process pair takes turns unless the caller decides otherwise.
  henkan::bench::InitializeInterleaved(argc, argv);
  henkan::bench::TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  const double Ours = Reporter.Times["BM_CompressInProcess"], Floor = Reporter.Times["BM_LibjpegMemoryToMemory"];
  if (Ours > 0 && Floor > 0) {
    const bool Same = Fixture().Ok && CompressWithOurs(LoadedPhoto()) == CompressWithLibjpeg(LoadedPhoto());
    std::printf("JPEG writer in process / libjpeg memory to memory: %.3f (medians; target <= 1.10); %s\n",
                Ours / Floor, Same ? "the same bytes" : "the bytes DIFFER");
  }
  benchmark::Shutdown();
  return 0;
}
