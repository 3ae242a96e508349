// Reading pictures to bitmaps against the libraries that read them: our PNG
// reader (to a bitmap, as henkan-convert takes an input) against libpng's
// png_read_image on RGB, RGBA and interlaced files; our JPEG decoding
// (libjpeg under TJPEGImage, to a bitmap) against libjpeg in this process
// and, as whole programs, henkan-convert --info against djpeg. Both sides
// read the same bytes from memory, side by side in one run; the ratios are
// printed with the peak memory each side adds, in bytes per pixel.
//
//   decode_bench [benchmark flags]
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "front_end/actions.h"
#include "jpeg/jpeg.h"
#include "png/png_image.h"

namespace {

namespace fs = std::filesystem;
using henkan::bench::BuildDir;
using henkan::bench::MakeTestBitmap;
using henkan::bench::RunProgram;
using henkan::bench::TRatioReporter;
using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 2560, kHeight = 1600;
constexpr double kPixels = double{kWidth} * kHeight;

Bytes ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(In), {});
}

// A PNG written by libpng (its default filter choice, zlib level 6) from
// rows of 8-bit RGB or RGBA.
Bytes LibpngFile(const std::vector<Bytes>& Rows, bool Alpha, bool Adam7) {
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  Bytes Out;
  png_set_write_fn(
      Png, &Out,
      [](png_structp P, png_bytep Data, png_size_t Size) {
        auto* O = static_cast<Bytes*>(png_get_io_ptr(P));
        O->insert(O->end(), Data, Data + Size);
      },
      nullptr);
  png_set_IHDR(Png, Info, kWidth, kHeight, 8, Alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               Adam7 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  std::vector<png_bytep> Pointers;
  for (const Bytes& R : Rows) Pointers.push_back(const_cast<png_bytep>(R.data()));
  png_write_image(Png, Pointers.data());
  png_write_end(Png, Info);
  png_destroy_write_struct(&Png, &Info);
  return Out;
}

struct TFixture {
  fs::path Folder;
  std::map<std::string, Bytes> Png;  // "rgb", "rgba", "interlaced"
  Bytes Jpeg;
  fs::path JpegFile, PngFiles;
};

// Red, green, blue (and alpha) rows of the test picture, as its BMP holds them.
std::vector<Bytes> RowsOf(const fs::path& Bmp, bool Alpha) {
  auto Bitmap = henkan::LoadActionBitmap(Bmp.string(), false);
  std::vector<Bytes> Rows;
  const int Channels = Alpha ? 4 : 3, From = Bitmap->PixelFormat() == henkan::TPixelFormat::pf32bit ? 4 : 3;
  for (int32_t Y = 0; Y < Bitmap->Height(); ++Y) {
    const uint8_t* P = Bitmap->ReadOnlyRowAddress(Y);
    Bytes Row;
    for (int32_t X = 0; X < Bitmap->Width(); ++X, P += From) {
      Row.insert(Row.end(), {P[2], P[1], P[0]});
      if (Alpha) Row.push_back(P[3]);
    }
    Rows.push_back(std::move(Row));
    (void)Channels;
  }
  return Rows;
}

TFixture& Fixture() {
  static TFixture F = [] {
    henkan::InitializeModules();
    TFixture Made;
    char Template[] = "/tmp/decode_bench.XXXXXX";
    Made.Folder = mkdtemp(Template);
    MakeTestBitmap(kWidth, kHeight, 24, Made.Folder / "photo24.bmp");
    MakeTestBitmap(kWidth, kHeight, 32, Made.Folder / "photo32.bmp");
    const std::vector<Bytes> Rgb = RowsOf(Made.Folder / "photo24.bmp", false);
    Made.Png["rgb"] = LibpngFile(Rgb, false, false);
    Made.Png["interlaced"] = LibpngFile(Rgb, false, true);
    Made.Png["rgba"] = LibpngFile(RowsOf(Made.Folder / "photo32.bmp", true), true, false);
    for (const auto& [Name, File] : Made.Png)
      std::ofstream(Made.Folder / (Name + ".png"), std::ios::binary)
          .write(reinterpret_cast<const char*>(File.data()), static_cast<std::streamsize>(File.size()));
    Made.JpegFile = Made.Folder / "photo.jpg";
    if (RunProgram({"/usr/bin/cjpeg", "-quality", "90", "-outfile", Made.JpegFile.string(),
                    (Made.Folder / "photo24.bmp").string()}) != 0) {
      std::fprintf(stderr, "decode_bench: cjpeg failed\n");
      std::exit(1);
    }
    Made.Jpeg = ReadFile(Made.JpegFile);
    return Made;
  }();
  return F;
}

// --- ours --------------------------------------------------------------------

// The bytes as henkan-convert takes an input: the image loaded from a
// stream, then handed to a bitmap preset to afDefined.
template <class TImage>
std::unique_ptr<henkan::TBitmap> OursToBitmap(const Bytes& File) {
  henkan::TMemoryStream Stream;
  Stream.WriteBuffer(File.data(), static_cast<int64_t>(File.size()));
  Stream.SetPosition(0);
  TImage Image;
  Image.LoadFromStream(Stream);
  auto Bitmap = std::make_unique<henkan::TBitmap>();
  Bitmap->SetAlphaFormat(henkan::TAlphaFormat::afDefined);
  Bitmap->Assign(&Image);
  return Bitmap;
}

// --- libpng and libjpeg -------------------------------------------------------

struct TMemoryReader {
  const Bytes* File;
  size_t At = 0;
};

// png_read_image into rows of the file's own samples (RGB or RGBA, 8 bits).
std::vector<Bytes> LibpngReadImage(const Bytes& File) {
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  TMemoryReader Reader{&File};
  png_set_read_fn(Png, &Reader, [](png_structp P, png_bytep Data, png_size_t Size) {
    auto* R = static_cast<TMemoryReader*>(png_get_io_ptr(P));
    std::memcpy(Data, R->File->data() + R->At, Size);
    R->At += Size;
  });
  png_read_info(Png, Info);
  png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  const size_t RowBytes = png_get_rowbytes(Png, Info);
  std::vector<Bytes> Rows(png_get_image_height(Png, Info), Bytes(RowBytes));
  std::vector<png_bytep> Pointers;
  for (Bytes& R : Rows) Pointers.push_back(R.data());
  png_read_image(Png, Pointers.data());
  png_read_end(Png, nullptr);
  png_destroy_read_struct(&Png, &Info, nullptr);
  return Rows;
}

// libjpeg's decoding with its defaults (djpeg's), into one RGB block.
Bytes LibjpegDecode(const Bytes& File) {
  jpeg_decompress_struct Info;
  jpeg_error_mgr Error;
  Info.err = jpeg_std_error(&Error);
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, File.data(), File.size());
  jpeg_read_header(&Info, TRUE);
  jpeg_start_decompress(&Info);
  const size_t Stride = size_t{Info.output_width} * Info.output_components;
  Bytes Out(Stride * Info.output_height);
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Out.data() + Stride * Info.output_scanline;
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  return Out;
}

// --- the benchmarks -------------------------------------------------------------

const char* const kPngKinds[] = {"rgb", "rgba", "interlaced"};

void BM_OursPng(benchmark::State& State, const char* Kind) {
  const Bytes& File = Fixture().Png[Kind];
  for (auto _ : State) benchmark::DoNotOptimize(OursToBitmap<henkan::TPngImage>(File));
}

void BM_LibpngPng(benchmark::State& State, const char* Kind) {
  const Bytes& File = Fixture().Png[Kind];
  for (auto _ : State) benchmark::DoNotOptimize(LibpngReadImage(File));
}

void BM_OursJpeg(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(OursToBitmap<henkan::TJPEGImage>(Fixture().Jpeg));
}

void BM_LibjpegJpeg(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(LibjpegDecode(Fixture().Jpeg));
}

BENCHMARK(BM_OursJpeg)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_LibjpegJpeg)->Unit(benchmark::kMillisecond)->Repetitions(5);

// --- peak memory ------------------------------------------------------------------

long StatusKiB(const char* Field) {
  std::ifstream In("/proc/self/status");
  std::string Line;
  while (std::getline(In, Line))
    if (Line.rfind(Field, 0) == 0) return std::atol(Line.c_str() + std::strlen(Field));
  return 0;
}

// The resident memory Work adds at its peak: the heap's free memory is
// handed back first (so that Work's blocks are counted when it touches
// them, not taken from pages an earlier run left resident), the
// high-water mark reset to the current size (clear_refs 5), then read after.
double PeakBytesPerPixel(const std::function<void()>& Work) {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long Before = StatusKiB("VmRSS:");
  Work();
  const long Peak = StatusKiB("VmHWM:");
  return static_cast<double>(Peak - Before) * 1024 / kPixels;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Ours and the baseline next to each other for each kind of file.
  for (const char* Kind : kPngKinds) {
    benchmark::RegisterBenchmark((std::string("BM_OursPng_") + Kind).c_str(), BM_OursPng, Kind)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5);
    benchmark::RegisterBenchmark((std::string("BM_LibpngPng_") + Kind).c_str(), BM_LibpngPng, Kind)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5);
  }
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  TFixture& F = Fixture();

  auto Time = [&](const std::string& Name) {
    const auto Found = Reporter.Times.find(Name);
    return Found == Reporter.Times.end() ? 0.0 : Found->second;
  };
  for (const char* Kind : kPngKinds) {
    const double Ours = Time(std::string("BM_OursPng_") + Kind);
    const double Theirs = Time(std::string("BM_LibpngPng_") + Kind);
    const Bytes& File = F.Png[Kind];
    const double OursPeak = PeakBytesPerPixel([&] { OursToBitmap<henkan::TPngImage>(File); });
    const double TheirPeak = PeakBytesPerPixel([&] { LibpngReadImage(File); });
    if (Theirs > 0)
      std::printf("PNG %-10s ours / png_read_image = %.3f (goal 1.00); peak %.2f B/px, libpng %.2f B/px\n",
                  Kind, Ours / Theirs, OursPeak, TheirPeak);
  }
  const double OursJpeg = Time("BM_OursJpeg"), Libjpeg = Time("BM_LibjpegJpeg");
  const double OursPeak = PeakBytesPerPixel([&] { OursToBitmap<henkan::TJPEGImage>(F.Jpeg); });
  const double LibjpegPeak = PeakBytesPerPixel([&] { LibjpegDecode(F.Jpeg); });
  if (Libjpeg > 0)
    std::printf("JPEG in process: ours / libjpeg = %.3f; peak %.2f B/px, libjpeg %.2f B/px\n", OursJpeg / Libjpeg,
                OursPeak, LibjpegPeak);

  // The whole programs, alternately, five times each: henkan-convert
  // decoding the file for --info, djpeg decoding it to a PPM.
  const std::string Convert = (BuildDir() / "bin/henkan-convert").string();
  const std::vector<std::string> Ours = {Convert, "--info", F.JpegFile.string()};
  const std::vector<std::string> Djpeg = {"/usr/bin/djpeg", "-outfile", "/dev/null", F.JpegFile.string()};
  double OursMs = 1e30, DjpegMs = 1e30;
  long OursBytes = 0, DjpegBytes = 0;
  for (int Run = 0; Run < 5; ++Run) {
    for (auto* Side : {&Ours, &Djpeg}) {
      long Peak = 0;
      const auto Start = std::chrono::steady_clock::now();
      if (RunProgram(*Side, &Peak) != 0) {
        std::fprintf(stderr, "decode_bench: %s failed\n", (*Side)[0].c_str());
        return 1;
      }
      const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
      (Side == &Ours ? OursMs : DjpegMs) = std::min(Side == &Ours ? OursMs : DjpegMs, Ms);
      (Side == &Ours ? OursBytes : DjpegBytes) = Peak;
    }
  }
  std::printf("JPEG programs: henkan-convert --info / djpeg = %.3f (goal 1.05; best of 5: %.1f ms, %.1f ms); "
              "peak %.2f B/px, djpeg %.2f B/px\n",
              OursMs / DjpegMs, OursMs, DjpegMs, OursBytes / kPixels, DjpegBytes / kPixels);
  std::error_code Ignored;
  fs::remove_all(F.Folder, Ignored);
  return 0;
}
