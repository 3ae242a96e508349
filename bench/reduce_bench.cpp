// The GIF job's colour reduction on a 2560 x 1600 24-bit photo: the default
// path (octree of 256 colours, Floyd-Steinberg, 8 bits) against two
// baselines run in the same program: the same reduction with a lookup that
// scans the whole palette for every pixel, and a memcpy of the picture.
// The Floyd-Steinberg walk alone, with the nearest-colour lookup and with
// the colour cube's, which searches nothing, gives the search's own time.
// The side-by-side benchmark alternates ours and the plain scan within each
// iteration and reports their ratio. For comparing one build with another:
// the reduction with every error-diffusion kernel, and the import of 1- and
// 4-bit bitmaps into a GIF frame.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "gif/reduction/color_lookup.h"
#include "gif/reduction/ditherers.h"
#include <henkan/gif/gif_image.h>
#include "gif/reduction/octree_quantizer.h"
#include "gif/reduction/reduction_engine.h"
#include <henkan/raster/Graphics.h>

namespace {

using namespace henkan;

constexpr const char* kSize = "2560x1600";

// The picture, written by the project's test-picture tool found beside the
// bench folder (../tools/make_test_bitmaps).
TBitmap& Source() {
  static const std::unique_ptr<TBitmap> Bitmap = [] {
    const std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path Tool = Self.parent_path() / ".." / "tools" / "make_test_bitmaps";
    const std::filesystem::path File =
        std::filesystem::temp_directory_path() / ("reduce_bench_" + std::to_string(getpid()) + ".bmp");
    const std::string Command = Tool.string() + " --size " + kSize + " --bits 24 " + File.string();
    if (std::system(Command.c_str()) != 0) {
      std::fprintf(stderr, "cannot run %s\n", Command.c_str());
      std::exit(1);
    }
    auto B = std::make_unique<TBitmap>();
    B->LoadFromFile(File.string());
    std::filesystem::remove(File);
    return B;
  }();
  return *Bitmap;
}

// The nearest entry by scanning every entry, as the platform's own search
// does: the baseline the fast lookup is measured against.
class TPlainScanLookup final : public TColorLookup {
 public:
  explicit TPlainScanLookup(const HPALETTE& Palette) : TColorLookup(Palette), FPalette(Palette) {
    FColors = static_cast<int32_t>(std::min(PaletteEntryCount(Palette), 256u));
  }
  uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override {
    const unsigned Index = GetNearestPaletteIndex(FPalette, RGB(Red, Green, Blue));
    const TPaletteEntry& E = FPalette->Entries[Index];
    R = E.peRed, G = E.peGreen, B = E.peBlue;
    return static_cast<uint8_t>(Index);
  }

 private:
  HPALETTE FPalette;
};

std::unique_ptr<TColorLookup> CreatePlainScanLookup(const HPALETTE& Palette) {
  return std::make_unique<TPlainScanLookup>(Palette);
}

void ReduceOnce(TColorLookupClass LookupClass) {
  const TColorLookupClass Saved = PaletteLookupClass;
  PaletteLookupClass = LookupClass;
  TBitmap Picture;
  Picture.Assign(&Source());  // shares the raster; the reduction only reads it
  const std::unique_ptr<TBitmap> Result =
      ReduceColorDepth(Picture, TColorReduction::rmQuantize, TDitherMode::dmFloydSteinberg, 8, nullptr);
  PaletteLookupClass = Saved;
  benchmark::DoNotOptimize(Result->Image());
}

void Memcpy(benchmark::State& State) {
  const size_t Bytes = Source().Image()->FRaster->BitsSize();
  std::vector<uint8_t> To(Bytes);
  const uint8_t* From = Source().Image()->FRaster->Bits();
  for (auto _ : State) {
    std::memcpy(To.data(), From, Bytes);
    benchmark::DoNotOptimize(To.data());
    benchmark::ClobberMemory();
  }
}

void ReduceDefault(benchmark::State& State) {
  for (auto _ : State) ReduceOnce(&TSlowColorLookup::Create);
}

void ReducePlainScan(benchmark::State& State) {
  for (auto _ : State) ReduceOnce(&CreatePlainScanLookup);
}

// Runs Ours and Baseline in turn in each iteration, so that both meet the
// same machine state; the counters hold their mean times in milliseconds
// and the ratio of their totals.
template <class FOurs, class FBaseline>
void InTurn(benchmark::State& State, const char* BaselineName, FOurs&& Ours, FBaseline&& Baseline) {
  using Clock = std::chrono::steady_clock;
  double OursMs = 0, BaselineMs = 0;
  for (auto _ : State) {
    auto T0 = Clock::now();
    Ours();
    auto T1 = Clock::now();
    Baseline();
    auto T2 = Clock::now();
    OursMs += std::chrono::duration<double, std::milli>(T1 - T0).count();
    BaselineMs += std::chrono::duration<double, std::milli>(T2 - T1).count();
  }
  State.counters["ours_ms"] = OursMs / static_cast<double>(State.iterations());
  State.counters[BaselineName] = BaselineMs / static_cast<double>(State.iterations());
  State.counters["ratio"] = OursMs / BaselineMs;
}

void SideBySide(benchmark::State& State) {
  InTurn(State, "plain_scan_ms", [] { ReduceOnce(&TSlowColorLookup::Create); },
         [] { ReduceOnce(&CreatePlainScanLookup); });
}

// Small pictures (icons, thumbnails, the fuzz targets' budget): the
// reduction starts without its tables, descending the octree and scanning
// the palette, and makes them once the picture has proved large. The
// baseline makes the quantizer's and the lookup's tables at the first
// pixel, as a large picture has them. Both run in turn on the same pixels:
// a photo-like picture and one of random colours (the worst case for the
// tables: nearly every pixel a new cell).
struct TSmallPicture {
  std::vector<uint8_t> Rgb;  // red, green, blue per pixel
};

TSmallPicture SmallPicture(int Side, bool Noise) {
  TSmallPicture P;
  if (Noise) {
    uint32_t Seed = 12345;
    P.Rgb.resize(size_t(Side) * size_t(Side) * 3);
    for (uint8_t& B : P.Rgb) B = static_cast<uint8_t>((Seed = Seed * 1103515245u + 12345u) >> 23);
    return P;
  }
  const std::filesystem::path File =
      std::filesystem::temp_directory_path() / ("reduce_bench_small_" + std::to_string(getpid()) + ".bmp");
  bench::MakeTestBitmap(Side, Side, 24, File);
  TBitmap B;
  B.LoadFromFile(File.string());
  std::filesystem::remove(File);
  for (int32_t Y = 0; Y < B.Height(); ++Y)
    for (int32_t X = 0; X < B.Width(); ++X) {
      const TColor C = B.Canvas()->Pixels(X, Y);
      P.Rgb.insert(P.Rgb.end(), {GetRValue(C), GetGValue(C), GetBValue(C)});
    }
  return P;
}

// The quantizer's palette and the lookups of every pixel.
void ReduceSmallOnce(const TSmallPicture& P, bool TablesAtOnce) {
  TColorQuantizer Quantizer(256, 6);
  if (TablesAtOnce) Quantizer.BuildCellTable();
  for (size_t I = 0; I < P.Rgb.size(); I += 3) Quantizer.AddPixel(P.Rgb[I], P.Rgb[I + 1], P.Rgb[I + 2]);
  TRGBQuadArray Table{};
  Quantizer.GetColorTable(Table);
  std::vector<TPaletteEntry> Entries;
  for (int32_t I = 0; I < Quantizer.ColorCount(); ++I)
    Entries.push_back({Table[size_t(I)].rgbRed, Table[size_t(I)].rgbGreen, Table[size_t(I)].rgbBlue, 0});
  TSlowColorLookup Lookup(CreatePalette(Entries));
  if (TablesAtOnce) Lookup.MakeCellTables();
  uint32_t Sum = 0;
  uint8_t R, G, B;
  for (size_t I = 0; I < P.Rgb.size(); I += 3) Sum += Lookup.Lookup(P.Rgb[I], P.Rgb[I + 1], P.Rgb[I + 2], R, G, B);
  benchmark::DoNotOptimize(Sum);
}

void SmallSideBySide(benchmark::State& State) {
  const TSmallPicture P = SmallPicture(static_cast<int>(State.range(0)), State.range(1) != 0);
  InTurn(State, "tables_at_once_ms", [&P] { ReduceSmallOnce(P, false); }, [&P] { ReduceSmallOnce(P, true); });
}

// The reduction with each error-diffusion kernel (the TDitherMode value),
// on a quarter of the picture, for comparing one build with another.
void ReduceWithKernel(benchmark::State& State) {
  static const std::unique_ptr<TBitmap> Quarter = [] {
    auto B = std::make_unique<TBitmap>();
    B->SetPixelFormat(TPixelFormat::pf24bit);
    B->SetSize(Source().Width() / 2, Source().Height() / 2);
    B->Canvas()->Draw(0, 0, &Source());
    return B;
  }();
  const auto Mode = static_cast<TDitherMode>(State.range(0));
  for (auto _ : State) {
    TBitmap Picture;
    Picture.Assign(Quarter.get());
    const std::unique_ptr<TBitmap> Result = ReduceColorDepth(Picture, TColorReduction::rmQuantize, Mode, 8, nullptr);
    benchmark::DoNotOptimize(Result->Image());
  }
}

// The Floyd-Steinberg walk of the picture onto its octree palette, the
// nearest-colour lookup made anew each time (as each conversion makes it:
// its cells are built on the way), in turn with the same walk through the
// colour cube's arithmetic lookup, which searches nothing. search_ms, the
// difference, is the search's own time with the building of its tables.
void FloydSteinbergSearch(benchmark::State& State) {
  static const std::unique_ptr<TBitmap> Reduced =
      ReduceColorDepth(Source(), TColorReduction::rmQuantize, TDitherMode::dmFloydSteinberg, 8, nullptr);
  const int32_t Width = Source().Width(), Height = Source().Height();
  std::vector<uint8_t> Target(static_cast<size_t>(Width));
  const auto Walk = [&](TColorLookup& Lookup) {
    TFloydSteinbergDitherer Ditherer(Width, &Lookup);
    Ditherer.Reset();
    for (int32_t Y = 0; Y < Height; ++Y) {
      Ditherer.DitherRow(Source().RowAddress(Y), Target.data());
      Ditherer.NextLine();
    }
    benchmark::DoNotOptimize(Target.data());
  };
  InTurn(
      State, "cube_ms",
      [&] {
        TSlowColorLookup Lookup(Reduced->Palette());
        Walk(Lookup);
      },
      [&] {
        TNetscapeColorLookup Lookup(nullptr);
        Walk(Lookup);
      });
  State.counters["search_ms"] = State.counters["ours_ms"] - State.counters["cube_ms"];
}

// A 1- or 4-bit bitmap taken into a GIF frame, which keeps its colours and
// unpacks its rows to a byte a pixel.
void ImportIndexed(benchmark::State& State) {
  TBitmap Indexed;
  Indexed.Assign(&Source());
  Indexed.SetPixelFormat(State.range(0) == 1 ? TPixelFormat::pf1bit : TPixelFormat::pf4bit);
  Indexed.Canvas()->Pixels(0, 0);  // converted before any timing
  for (auto _ : State) {
    TGIFImage Gif;
    Gif.Assign(&Indexed);
    benchmark::DoNotOptimize(Gif.Images()->FrameAt(0));
  }
}

}  // namespace

// Side 32, 64, 128 and 256; 0 = photo-like, 1 = random colours.
BENCHMARK(SmallSideBySide)->ArgsProduct({{32, 64, 128, 256}, {0, 1}})->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(ReduceDefault)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ReducePlainScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SideBySide)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FloydSteinbergSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ReduceWithKernel)
    ->DenseRange(static_cast<int>(TDitherMode::dmFloydSteinberg), static_cast<int>(TDitherMode::dmBurkes))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(ImportIndexed)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(0.5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Source();  // made before any timing
  henkan::bench::TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  const double Copy = Reporter.Times["Memcpy"], Ours = Reporter.Times["ReduceDefault"],
               Plain = Reporter.Times["ReducePlainScan"];
  if (Copy > 0 && Ours > 0) std::printf("reduction / memcpy of the picture: %.1fx\n", Ours / Copy);
  if (Plain > 0 && Ours > 0) std::printf("reduction / reduction with the plain-scan lookup: %.3fx\n", Ours / Plain);
  benchmark::Shutdown();
  return 0;
}
