// Reading pictures to bitmaps against the libraries that read them: our PNG
// reader (to a bitmap, as henkan-convert takes an input) against libpng's
// png_read_image on RGB, RGBA and interlaced files; our JPEG decoding
// (libjpeg under TJPEGImage, to a bitmap) against libjpeg in this process
// and, as whole programs taking turns, henkan-convert --info against
// programs that decode the same file: libjpeg_whole_picture (libjpeg alone
// doing the same job, the picture held whole in memory), djpeg to a PPM on
// /dev/null (a row at a time, it never holds the picture; the goal is set
// against it, the program a user would time us against) and djpeg -bmp
// (it holds the picture whole to write its rows bottom-up). Both sides
// read the same bytes from memory, side by side in one run; the ratios are
// printed with the peak memory each side adds, in bytes per pixel. The PNG
// pairs take turns round after round and each round's ratio counts, so
// that a change of load on a shared machine meets both sides of a pair
// alike: the median and the range of the rounds are printed.
//
//   decode_bench [--png_rounds=N] [benchmark flags]
#include <benchmark/benchmark.h>
#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include <henkan/front_end/actions.h>
#include <henkan/jpeg/jpeg.h>
#include <henkan/png/png_image.h>

namespace {

namespace fs = std::filesystem;
using henkan::bench::BuildDir;
using henkan::bench::MakeTestBitmap;
using henkan::bench::RunProgram;
using henkan::bench::TimeProgram;
using henkan::bench::TProgramTime;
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

// The PNG bytes as a stream, read where they lie, as libpng reads them
// below: neither side copies the file first.
class TBorrowedStream : public henkan::TStream {
 public:
  explicit TBorrowedStream(const Bytes& File) : FFile(File) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t N = std::clamp<int64_t>(static_cast<int64_t>(FFile.size()) - FPosition, 0, Count);
    std::memcpy(Buffer, FFile.data() + FPosition, static_cast<size_t>(N));
    FPosition += N;
    return N;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, henkan::TSeekOrigin Origin) override {
    const int64_t Base = Origin == henkan::TSeekOrigin::soBeginning ? 0
                         : Origin == henkan::TSeekOrigin::soCurrent ? FPosition
                                                                     : static_cast<int64_t>(FFile.size());
    FPosition = std::clamp<int64_t>(Base + Offset, 0, static_cast<int64_t>(FFile.size()));
    return FPosition;
  }

 private:
  const Bytes& FFile;
  int64_t FPosition = 0;
};

std::unique_ptr<henkan::TBitmap> OursPngToBitmap(const Bytes& File) {
  TBorrowedStream Stream(File);
  henkan::TPngImage Image;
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

// libjpeg's decoding with its defaults (djpeg's), into one RGB block left
// uncleared, as our decoder fills its bitmap.
std::unique_ptr<uint8_t[]> LibjpegDecode(const Bytes& File) {
  jpeg_decompress_struct Info;
  jpeg_error_mgr Error;
  Info.err = jpeg_std_error(&Error);
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, File.data(), File.size());
  jpeg_read_header(&Info, TRUE);
  jpeg_start_decompress(&Info);
  const size_t Stride = size_t{Info.output_width} * Info.output_components;
  auto Out = std::make_unique_for_overwrite<uint8_t[]>(Stride * Info.output_height);
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Out.get() + Stride * Info.output_scanline;
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  return Out;
}

// --- the benchmarks -------------------------------------------------------------

const char* const kPngKinds[] = {"rgb", "rgba", "interlaced"};

double Milliseconds(const std::function<void()>& Work) {
  const auto Start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

struct TPairedRuns {
  std::vector<double> Ratios, Ours, Theirs;
};

// Rounds of one run of each side, the side that goes first alternating,
// after one unmeasured run of each.
TPairedRuns Interleaved(const std::function<void()>& Ours, const std::function<void()>& Theirs, int Rounds) {
  Ours();
  Theirs();
  TPairedRuns Runs;
  for (int Round = 0; Round < Rounds; ++Round) {
    double O = 0, T = 0;
    if (Round % 2 == 0) {
      O = Milliseconds(Ours);
      T = Milliseconds(Theirs);
    } else {
      T = Milliseconds(Theirs);
      O = Milliseconds(Ours);
    }
    Runs.Ratios.push_back(O / T);
    Runs.Ours.push_back(O);
    Runs.Theirs.push_back(T);
  }
  return Runs;
}

// --png_rounds=N, taken out of the arguments; 21 without it.
int PngRounds(int& argc, char** argv) {
  int Rounds = 21;
  for (int I = 1; I < argc; ++I)
    if (std::strncmp(argv[I], "--png_rounds=", 13) == 0) {
      Rounds = std::max(1, std::atoi(argv[I] + 13));
      std::copy(argv + I + 1, argv + argc, argv + I);
      --argc;
      break;
    }
  return Rounds;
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

// The peak of a child that decodes the JPEG file one way (ours, libjpeg or
// none, which only reads the file), in a process of its own: in this one
// the memory of earlier runs (the heap's, the raster's kept block) would
// serve the picture without being counted.
long JpegPeak(const TFixture& F, const char* Way) {
  long PeakBytes = 0;
  const std::string Self = fs::canonical("/proc/self/exe").string();
  if (RunProgram({Self, "--jpeg-peak", Way, F.JpegFile.string()}, &PeakBytes) != 0)
    std::fprintf(stderr, "decode_bench: the %s child failed\n", Way);
  return PeakBytes;
}

// The child of JpegPeak: --jpeg-peak WAY FILE.
int JpegPeakChild(const std::string& Way, const char* Path) {
  const Bytes File = ReadFile(Path);
  if (Way == "ours") benchmark::DoNotOptimize(OursToBitmap<henkan::TJPEGImage>(File));
  else if (Way == "libjpeg") benchmark::DoNotOptimize(LibjpegDecode(File));
  else if (Way != "none") return 2;
  return 0;
}

// The same for a PNG file, decoded by our reader to a bitmap or by libpng.
long PngPeak(const fs::path& File, const char* Way) {
  long PeakBytes = 0;
  const std::string Self = fs::canonical("/proc/self/exe").string();
  if (RunProgram({Self, "--png-peak", Way, File.string()}, &PeakBytes) != 0)
    std::fprintf(stderr, "decode_bench: the %s child failed\n", Way);
  return PeakBytes;
}

// The child of PngPeak: --png-peak WAY FILE. The file is read into a
// block of its size, so that the baseline (none) holds it and nothing more.
int PngPeakChild(const std::string& Way, const char* Path) {
  Bytes File(fs::file_size(Path));
  std::ifstream(Path, std::ios::binary)
      .read(reinterpret_cast<char*>(File.data()), static_cast<std::streamsize>(File.size()));
  if (Way == "ours") benchmark::DoNotOptimize(OursPngToBitmap(File));
  else if (Way == "libpng") benchmark::DoNotOptimize(LibpngReadImage(File));
  else if (Way != "none") return 2;
  return 0;
}

// --- whole programs -------------------------------------------------------------

struct TProgramSide {
  const char* Name;
  const char* Label;  // what the program does with the file
  std::vector<std::string> Args;
  std::vector<TProgramTime> Runs;
  long PeakBytes = 0;
};

// The median, least and greatest of Values.
struct TSpread {
  double Median, Least, Greatest;
};
TSpread SpreadOf(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return {Values[Values.size() / 2], Values.front(), Values.back()};
}

constexpr int kProgramRounds = 21;

// The JPEG file decoded by whole programs taking turns, round after round
// (the order reversed every other round), each timed without anything
// between it and the clock; the peak of each from a run of its own. The
// ratios are henkan-convert's time over the other's in the same round.
bool CompareJpegPrograms(const TFixture& F) {
  const std::string File = F.JpegFile.string();
  std::vector<TProgramSide> Sides = {
      {"henkan-convert --info", "decodes to a bitmap held whole, prints one line",
       {(BuildDir() / "bin/henkan-convert").string(), "--info", File}, {}, 0},
      {"libjpeg_whole_picture", "libjpeg alone doing the same job",
       {(BuildDir() / "bench/libjpeg_whole_picture").string(), File}, {}, 0},
      {"djpeg", "a PPM to /dev/null a row at a time, never holding the picture",
       {"/usr/bin/djpeg", "-outfile", "/dev/null", File}, {}, 0},
      {"djpeg -bmp", "holds the picture whole, then writes it to /dev/null",
       {"/usr/bin/djpeg", "-bmp", "-outfile", "/dev/null", File}, {}, 0},
  };
  for (int Round = 0; Round < kProgramRounds; ++Round)
    for (size_t I = 0; I < Sides.size(); ++I) {
      TProgramSide& Side = Sides[Round % 2 == 0 ? I : Sides.size() - 1 - I];
      TProgramTime Taken;
      if (TimeProgram(Side.Args, Taken) != 0) {
        std::fprintf(stderr, "decode_bench: %s failed\n", Side.Args[0].c_str());
        return false;
      }
      Side.Runs.push_back(Taken);
    }
  for (TProgramSide& Side : Sides)
    if (RunProgram(Side.Args, &Side.PeakBytes) != 0) return false;

  const TProgramSide& Ours = Sides[0];
  std::printf("JPEG programs, %d rounds taking turns; medians [least .. greatest]:\n", kProgramRounds);
  for (const TProgramSide& Side : Sides) {
    std::vector<double> Wall, Cpu;
    for (const TProgramTime& T : Side.Runs) Wall.push_back(T.WallMs), Cpu.push_back(T.CpuMs);
    const TSpread W = SpreadOf(Wall), C = SpreadOf(Cpu);
    std::printf("  %-22s %-62s %6.1f ms [%.1f .. %.1f], processor %.1f ms [%.1f .. %.1f]; peak %.2f B/px\n",
                Side.Name, Side.Label, W.Median, W.Least, W.Greatest, C.Median, C.Least, C.Greatest,
                Side.PeakBytes / kPixels);
  }
  for (size_t I = 1; I < Sides.size(); ++I) {
    std::vector<double> Wall, Cpu;
    for (size_t R = 0; R < Ours.Runs.size(); ++R) {
      Wall.push_back(Ours.Runs[R].WallMs / Sides[I].Runs[R].WallMs);
      Cpu.push_back(Ours.Runs[R].CpuMs / Sides[I].Runs[R].CpuMs);
    }
    const TSpread W = SpreadOf(Wall), C = SpreadOf(Cpu);
    std::printf("  henkan-convert --info / %-22s = %.3f [%.3f .. %.3f], processor %.3f [%.3f .. %.3f]%s\n",
                Sides[I].Name, W.Median, W.Least, W.Greatest, C.Median, C.Least, C.Greatest,
                I == 2 ? " (goal 1.05)" : "");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--jpeg-peak") == 0) return JpegPeakChild(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--png-peak") == 0) return PngPeakChild(argv[2], argv[3]);
  const int Rounds = PngRounds(argc, argv);
  // Ours and the baseline take turns unless the caller decides otherwise.
  henkan::bench::InitializeInterleaved(argc, argv);
  // The files are made before any benchmark, so that none times their making.
  Fixture();
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  TFixture& F = Fixture();

  auto Time = [&](const std::string& Name) {
    const auto Found = Reporter.Times.find(Name);
    return Found == Reporter.Times.end() ? 0.0 : Found->second;
  };
  // Ours and libpng taking turns on each kind of file; the peaks from
  // children of their own, as for the JPEG file.
  for (const char* Kind : kPngKinds) {
    const Bytes& File = F.Png[Kind];
    const TPairedRuns Runs = Interleaved([&] { benchmark::DoNotOptimize(OursPngToBitmap(File)); },
                                         [&] { benchmark::DoNotOptimize(LibpngReadImage(File)); }, Rounds);
    const fs::path Path = F.Folder / (std::string(Kind) + ".png");
    const long None = PngPeak(Path, "none");
    const TSpread Ratio = SpreadOf(Runs.Ratios);
    std::printf("PNG %-10s ours / png_read_image = %.3f [%.3f .. %.3f] (goal 1.00; median of %d rounds taking turns; "
                "%.1f ms, %.1f ms); peak %.2f B/px, libpng %.2f B/px\n",
                Kind, Ratio.Median, Ratio.Least, Ratio.Greatest, Rounds, SpreadOf(Runs.Ours).Median,
                SpreadOf(Runs.Theirs).Median, (PngPeak(Path, "ours") - None) / kPixels,
                (PngPeak(Path, "libpng") - None) / kPixels);
  }
  const double OursJpeg = Time("BM_OursJpeg"), Libjpeg = Time("BM_LibjpegJpeg");
  const long Base = JpegPeak(F, "none");
  if (Libjpeg > 0)
    std::printf("JPEG in process: ours / libjpeg = %.3f (medians); peak %.2f B/px, libjpeg %.2f B/px\n",
                OursJpeg / Libjpeg, (JpegPeak(F, "ours") - Base) / kPixels, (JpegPeak(F, "libjpeg") - Base) / kPixels);
  const bool Compared = CompareJpegPrograms(F);
  std::error_code Ignored;
  fs::remove_all(F.Folder, Ignored);
  return Compared ? 0 : 1;
}
