// Every wide path against its plain twin on the project's test picture at
// 2560 x 1600: each iteration runs both, in alternating order, and the
// ratio plain / wide is the gain the wide path's comment quotes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "gif/reduction/color_lookup.h"
#include "gif/reduction/color_map_optimizer.h"
#include "gif/reduction/ditherers.h"
#include <henkan/gif/gif_extensions.h>
#include <henkan/gif/gif_image.h>
#include "gif/codec/lzw_encoder.h"
#include "gif/reduction/reduction_engine.h"
#include <henkan/platform/pixel_rows.h>
#include <henkan/raster/Graphics.h>
#include "raster/raster_internal.h"

#if HENKAN_WIDE_PATHS

namespace {

using namespace henkan;

constexpr int kWidth = 2560, kHeight = 1600;
constexpr size_t kPixels = size_t{kWidth} * kHeight;

std::unique_ptr<TBitmap> LoadTestPicture(int Bits) {
  const std::filesystem::path File = std::filesystem::temp_directory_path() /
                                     ("wide_paths_bench_" + std::to_string(getpid()) + "_" + std::to_string(Bits) +
                                      ".bmp");
  bench::MakeTestBitmap(kWidth, kHeight, Bits, File);
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->LoadFromFile(File.string());
  std::filesystem::remove(File);
  return Bitmap;
}

// The 32-bit picture's pixels, as the BMP reader sees them before
// premultiplying.
const std::vector<uint8_t>& Pixels32() {
  static const std::vector<uint8_t> Pixels = [] {
    const std::unique_ptr<TBitmap> Bitmap = LoadTestPicture(32);
    std::vector<uint8_t> Out(4 * kPixels);
    for (int Y = 0; Y < kHeight; ++Y)
      std::memcpy(Out.data() + 4 * size_t{kWidth} * Y, Bitmap->RowAddress(Y), 4 * size_t{kWidth});
    return Out;
  }();
  return Pixels;
}

TBitmap& Picture24() {
  static const std::unique_ptr<TBitmap> Bitmap = LoadTestPicture(24);
  return *Bitmap;
}

// The 24-bit picture through the default reduction: its palette and indices.
TBitmap& Reduced() {
  static const std::unique_ptr<TBitmap> Bitmap =
      ReduceColorDepth(Picture24(), TColorReduction::rmQuantize, TDitherMode::dmFloydSteinberg, 8, nullptr);
  return *Bitmap;
}

const std::vector<uint8_t>& Indices() {
  static const std::vector<uint8_t> Out = [] {
    std::vector<uint8_t> Pixels(kPixels);
    for (int Y = 0; Y < kHeight; ++Y)
      std::memcpy(Pixels.data() + size_t{kWidth} * Y, Reduced().RowAddress(Y), kWidth);
    return Pixels;
  }();
  return Out;
}

// A wide path and its plain twin, each doing the same whole job.
struct TPair {
  std::string Name;
  std::function<void()> Wide, Plain;
};

// Runs Wide and Plain once per iteration each, the order alternating, and
// keeps plain time / wide time (the last run's: the benchmark library runs
// a function more than once to find its iteration count).
std::map<std::string, double> Ratios;

void SideBySide(benchmark::State& State, const TPair& Pair) {
  using Clock = std::chrono::steady_clock;
  double WideNs = 0, PlainNs = 0;
  bool WideFirst = true;
  for (auto _ : State) {
    for (int Turn = 0; Turn < 2; ++Turn) {
      const bool RunWide = (Turn == 0) == WideFirst;
      const auto Start = Clock::now();
      (RunWide ? Pair.Wide : Pair.Plain)();
      benchmark::ClobberMemory();
      (RunWide ? WideNs : PlainNs) += std::chrono::duration<double, std::nano>(Clock::now() - Start).count();
    }
    WideFirst = !WideFirst;
  }
  State.counters["plain/wide"] = PlainNs / WideNs;
  Ratios[Pair.Name] = PlainNs / WideNs;
}

void AddPremultiply(std::vector<TPair>& Pairs) {
  static std::vector<uint8_t> To(4 * kPixels);
  const auto Whole = [](size_t (*Wide)(const uint8_t*, uint8_t*, size_t)) {
    return [Wide] {
      const uint8_t* From = Pixels32().data();
      const size_t Done = Wide(From, To.data(), kPixels);
      PremultiplyPlain(From + 4 * Done, To.data() + 4 * Done, kPixels - Done);
    };
  };
  const auto Plain = [] { PremultiplyPlain(Pixels32().data(), To.data(), kPixels); };
#if defined(__x86_64__)
  Pairs.push_back({"premultiply, SSE2", Whole(PremultiplySSE2), Plain});
  if (HasAVX2()) Pairs.push_back({"premultiply, AVX2", Whole(PremultiplyAVX2), Plain});
#endif
}

void AddDropFourthBytes(std::vector<TPair>& Pairs) {
  static std::vector<uint8_t> To(3 * kPixels);
  const auto Rows = [](int32_t (*Wide)(const uint8_t*, uint8_t*, int32_t)) {
    return [Wide] {
      for (size_t Y = 0; Y < kHeight; ++Y) {
        const uint8_t* S = Pixels32().data() + 4 * kWidth * Y;
        uint8_t* D = To.data() + 3 * kWidth * Y;
        const int32_t Done = Wide(S, D, kWidth);
        DropFourthBytesPlain(S + 4 * Done, D + 3 * Done, kWidth - Done);
      }
    };
  };
  const auto Plain = [] {
    for (size_t Y = 0; Y < kHeight; ++Y)
      DropFourthBytesPlain(Pixels32().data() + 4 * kWidth * Y, To.data() + 3 * kWidth * Y, kWidth);
  };
#if defined(__x86_64__)
  if (HasSSSE3()) Pairs.push_back({"32 to 24 bits, SSSE3 shuffle", Rows(DropFourthBytesShuffled), Plain});
#endif
}

#if defined(__SSE2__)
// Lists of 4 to 16 candidates, as the lookup's cells hold for the test
// picture's palette, and one of a whole palette; 4096 colours asked each.
void AddNearestCandidate(std::vector<TPair>& Pairs) {
  for (uint32_t Count : {4u, 8u, 16u, 256u}) {
    auto Candidates = std::make_shared<std::vector<uint32_t>>(Count);
    auto Colours = std::make_shared<std::vector<uint8_t>>(3 * 4096);
    std::mt19937 Rng(Count);
    for (uint32_t I = 0; I < Count; ++I) (*Candidates)[I] = (Rng() & 0xFFFFFF) | (I << 24);
    for (uint8_t& C : *Colours) C = static_cast<uint8_t>(Rng());
    const auto Search = [=](auto Find) {
      return [=] {
        uint32_t Sum = 0;
        for (size_t I = 0; I < Colours->size(); I += 3)
          Sum += Find(Candidates->data(), Count, (*Colours)[I], (*Colours)[I + 1], (*Colours)[I + 2]);
        benchmark::DoNotOptimize(Sum);
      };
    };
    Pairs.push_back({"nearest of " + std::to_string(Count) + " candidates, SSE2", Search(NearestCandidateSSE2),
                     Search(NearestCandidatePlain)});
  }
}
#endif

// The test picture dithered to its own reduced palette, by rows and pixel
// by pixel; one ditherer and one lookup serve both, the lookup's cells
// built before the first measured run.
void AddFloydSteinberg(std::vector<TPair>& Pairs) {
  struct TState {
    TSlowColorLookup Lookup{Reduced().Palette()};
    TFloydSteinbergDitherer Ditherer{kWidth, &Lookup};
    std::vector<uint8_t> Target = std::vector<uint8_t>(kWidth);
  };
  auto S = std::make_shared<TState>();
  const auto Rows = [S] {
    S->Ditherer.Reset();
    for (int Y = 0; Y < kHeight; ++Y) {
      S->Ditherer.DitherRow(Picture24().RowAddress(Y), S->Target.data());
      S->Ditherer.NextLine();
    }
  };
  const auto Pixels = [S] {
    S->Ditherer.Reset();
    uint8_t R, G, B;
    for (int Y = 0; Y < kHeight; ++Y) {
      const uint8_t* Row = Picture24().RowAddress(Y);
      for (int32_t X = S->Ditherer.Column(); X >= 0 && X < kWidth; X = S->Ditherer.Column())
        S->Target[X] = S->Ditherer.Dither(Row[3 * X + 2], Row[3 * X + 1], Row[3 * X], R, G, B);
      S->Ditherer.NextLine();
    }
  };
  Rows();
  Pairs.push_back({"Floyd-Steinberg row walk", Rows, Pixels});
}

void AddLZW(std::vector<TPair>& Pairs) {
  auto Stream = std::make_shared<TMemoryStream>();
  Stream->Reserve(8 << 20);
  const auto Encode = [Stream](bool Plain) {
    return [Stream, Plain] {
      Stream->SetPosition(0);
      TLZWEncoder Encoder;
      Encoder.SetPlainWalk(Plain);
      Encoder.Compress(*Stream, 8, kWidth, kHeight, false, Indices().data(), 256);
    };
  };
  Pairs.push_back({"LZW inlined code emission", Encode(false), Encode(true)});
}

// A frame whose first pixel is transparent is counted pixel by pixel from
// the start; the same frame without transparency goes by blocks.
void AddHistogram(std::vector<TPair>& Pairs) {
  auto Image = std::make_shared<TGIFImage>();
  TGIFFrame* Frame = Image->Add(&Reduced());
  TGIFGraphicControlExtension* GCE = Frame->GraphicControlExtension();
  if (GCE == nullptr) GCE = TGIFExtension::Create<TGIFGraphicControlExtension>(Frame);
  GCE->SetTransparentColorIndex(Frame->Data()[0]);
  const auto Count = [Image, Frame, GCE](bool Transparent) {
    return [Image, Frame, GCE, Transparent] {
      GCE->SetTransparent(Transparent);
      THistogram Histogram(Frame->ActiveColorMap());
      benchmark::DoNotOptimize(Histogram.ProcessFrame(Frame));
    };
  };
  Pairs.push_back({"colour counts by blocks", Count(false), Count(true)});
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<TPair> Pairs;
  AddPremultiply(Pairs);
  AddDropFourthBytes(Pairs);
#if defined(__SSE2__)
  AddNearestCandidate(Pairs);
#endif
  AddFloydSteinberg(Pairs);
  AddLZW(Pairs);
  AddHistogram(Pairs);
  for (const TPair& Pair : Pairs)
    benchmark::RegisterBenchmark(Pair.Name.c_str(), [Pair](benchmark::State& State) { SideBySide(State, Pair); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  benchmark::RunSpecifiedBenchmarks();
  for (const TPair& Pair : Pairs)
    if (Ratios.count(Pair.Name)) std::printf("%s: plain / wide %.2fx\n", Pair.Name.c_str(), Ratios[Pair.Name]);
  benchmark::Shutdown();
  return 0;
}

#else

int main() {
  std::printf("built without the wide paths: nothing to compare\n");
  return 0;
}

#endif  // HENKAN_WIDE_PATHS
