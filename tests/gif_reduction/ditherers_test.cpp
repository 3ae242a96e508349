// The ditherers: error-limit tables, the walking order and the diffusion of
// every kernel, checked against a plain two-dimensional reference that
// keeps the whole error plane.
#include "gif/reduction/ditherers.h"
#include "gif/reduction/reduction_engine.h"
#include <henkan/gif/reduction_types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <typeinfo>
#include <vector>

namespace henkan {
namespace {

// A lookup that records the colours asked for and answers one fixed entry.
class TFixedLookup final : public TColorLookup {
 public:
  TFixedLookup(uint8_t R, uint8_t G, uint8_t B) : TColorLookup(nullptr), FR(R), FG(G), FB(B) { FColors = 1; }
  uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override {
    Asked.push_back({Red, Green, Blue});
    R = FR;
    G = FG;
    B = FB;
    return 0;
  }
  std::vector<std::array<uint8_t, 3>> Asked;

 private:
  uint8_t FR, FG, FB;
};

// A picture of blue, green, red pixels.
struct TPicture {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
  const uint8_t* Row(int32_t Y) const { return Pixels.data() + 3 * static_cast<size_t>(Width) * Y; }
};

TPicture RandomPicture(int32_t Width, int32_t Height, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  std::uniform_int_distribution<int> Byte(0, 255);
  TPicture P{Width, Height, {}};
  for (int32_t I = 0; I < 3 * Width * Height; ++I) P.Pixels.push_back(static_cast<uint8_t>(Byte(Rng)));
  return P;
}

std::vector<TPaletteEntry> SmallPalette() {
  std::vector<TPaletteEntry> Entries;
  for (int R : {0, 120, 255})
    for (int G : {0, 90, 200})
      for (int B : {30, 230}) Entries.push_back({uint8_t(R), uint8_t(G), uint8_t(B), 0});
  return Entries;
}

// Runs a ditherer over a picture as the reduction does, one Dither per
// pixel, except that pixels for which Skip is true are passed over with
// NextColumn (their index stays 255).
std::vector<uint8_t> RunDitherer(TDitherEngine& D, const TPicture& P,
                                 const std::function<bool(int32_t, int32_t)>& Skip = nullptr) {
  std::vector<uint8_t> Out(static_cast<size_t>(P.Width) * P.Height, 255);
  D.Reset();
  for (int32_t Y = 0; Y < P.Height; ++Y) {
    while (D.Column() >= 0 && D.Column() < D.Width()) {
      const int32_t X = D.Column();
      if (Skip && Skip(X, Y)) {
        D.NextColumn();
        continue;
      }
      const uint8_t* Pixel = P.Row(Y) + 3 * X;
      uint8_t R, G, B;
      Out[static_cast<size_t>(Y) * P.Width + X] = D.Dither(Pixel[2], Pixel[1], Pixel[0], R, G, B);
    }
    D.NextLine();
  }
  return Out;
}

// The kernels as (column offset in the direction of travel, row offset,
// weight), with their divisors and error limits.
struct TTap {
  int DX, DY, Weight;
};
struct TKernel {
  const char* Name;
  TDitherMode Mode;
  int Divisor, LimitA, LimitB;
  std::vector<TTap> Taps;
};

const std::vector<TKernel>& Kernels() {
  static const std::vector<TKernel> K = {
      {"FloydSteinberg", TDitherMode::dmFloydSteinberg, 16, 16, 48, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}},
      {"Stucki", TDitherMode::dmStucki, 42, 8, 32,
       {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
        {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}}},
      {"Sierra", TDitherMode::dmSierra, 32, 8, 32,
       {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2}, {-1, 2, 2}, {0, 2, 3},
        {1, 2, 2}}},
      {"JaJuNi", TDitherMode::dmJaJuNI, 48, 8, 32,
       {{1, 0, 7}, {2, 0, 5}, {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
        {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}}},
      {"SteveArche", TDitherMode::dmSteveArche, 200, 8, 16,
       {{2, 0, 32}, {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16}, {-2, 2, 12}, {0, 2, 26}, {2, 2, 12},
        {-3, 3, 5}, {-1, 3, 12}, {1, 3, 12}, {3, 3, 5}}},
      {"Burkes", TDitherMode::dmBurkes, 32, 16, 48,
       {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}},
  };
  return K;
}

int Limit(int Q, int A, int B) {
  const int M = Q < 0 ? -Q : Q;
  const int V = M < A ? M : M < B ? A + (M - A) / 2 : A + (B - A) / 2;
  return Q < 0 ? -V : V;
}

// The reference: a full error plane per channel, serpentine rows, errors
// falling outside the picture dropped; skipped pixels take and pass none.
std::vector<uint8_t> ReferenceDither(const TKernel& K, TColorLookup& Lookup, const TPicture& P,
                                     const std::function<bool(int32_t, int32_t)>& Skip = nullptr) {
  const int W = P.Width, H = P.Height;
  std::vector<std::vector<int>> E(3, std::vector<int>(static_cast<size_t>(W) * H, 0));
  std::vector<uint8_t> Out(static_cast<size_t>(W) * H, 255);
  for (int Y = 0; Y < H; ++Y) {
    const int D = Y % 2 == 0 ? 1 : -1;
    for (int I = 0; I < W; ++I) {
      const int X = D == 1 ? I : W - 1 - I;
      if (Skip && Skip(X, Y)) continue;
      const uint8_t* Pixel = P.Row(Y) + 3 * X;
      int C[3];
      for (int Ch = 0; Ch < 3; ++Ch) {
        const int Q = (E[Ch][static_cast<size_t>(Y) * W + X] + K.Divisor / 2) / K.Divisor;
        C[Ch] = std::clamp(Pixel[2 - Ch] + Limit(Q, K.LimitA, K.LimitB), 0, 255);
      }
      uint8_t Shown[3];
      Out[static_cast<size_t>(Y) * W + X] =
          Lookup.Lookup(uint8_t(C[0]), uint8_t(C[1]), uint8_t(C[2]), Shown[0], Shown[1], Shown[2]);
      for (int Ch = 0; Ch < 3; ++Ch) {
        const int Err = C[Ch] - Shown[Ch];
        for (const TTap& T : K.Taps) {
          const int TX = X + T.DX * D, TY = Y + T.DY;
          if (TX < 0 || TX >= W || TY >= H) continue;
          E[Ch][static_cast<size_t>(TY) * W + TX] += T.Weight * Err;
        }
      }
    }
  }
  return Out;
}

class KernelTest : public testing::TestWithParam<TKernel> {};

// Rows worked out by hand from the limits (A, B): an error passes whole
// below A, at half its excess over A up to B, and no further beyond.
struct TLimitRow {
  int Error, Correction;
};

std::vector<TLimitRow> HandCheckedLimits(int A, int B) {
  if (A == 16 && B == 48)
    return {{0, 0}, {1, 1}, {15, 15}, {16, 16}, {17, 16}, {18, 17}, {47, 31}, {48, 32}, {100, 32}, {255, 32}};
  if (A == 8 && B == 32) return {{0, 0}, {7, 7}, {8, 8}, {9, 8}, {10, 9}, {31, 19}, {32, 20}, {100, 20}, {255, 20}};
  if (A == 8 && B == 16) return {{0, 0}, {7, 7}, {8, 8}, {9, 8}, {10, 9}, {15, 11}, {16, 12}, {100, 12}, {255, 12}};
  return {};
}

TEST_P(KernelTest, ErrorLimitTable) {
  const TKernel& K = GetParam();
  TSlowColorLookup Lookup(CreatePalette(SmallPalette()));
  const auto D = CreateDitherer(K.Mode, 4, &Lookup);
  const std::vector<TLimitRow> Rows = HandCheckedLimits(K.LimitA, K.LimitB);
  ASSERT_FALSE(Rows.empty()) << "no hand-checked rows for " << K.LimitA << ", " << K.LimitB;
  for (const TLimitRow& Row : Rows) {
    EXPECT_EQ(D->ErrorLimits()[Row.Error], Row.Correction) << Row.Error;
    EXPECT_EQ(D->ErrorLimits()[-Row.Error], -Row.Correction) << -Row.Error;
  }
  // Between the rows: never decreasing, and never more than the error.
  for (int Q = -254; Q <= 255; ++Q) {
    ASSERT_GE(D->ErrorLimits()[Q], D->ErrorLimits()[Q - 1]) << Q;
    ASSERT_LE(std::abs(D->ErrorLimits()[Q]), std::abs(Q)) << Q;
  }
}

// Forwards to another lookup, so that the row walk meets a lookup class it
// has no special path for; records the colours asked for.
class TForwardingLookup final : public TColorLookup {
 public:
  explicit TForwardingLookup(TColorLookup& Target) : TColorLookup(nullptr), FTarget(Target) {
    FColors = Target.Colors();
  }
  uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override {
    Asked.push_back({Red, Green, Blue});
    return FTarget.Lookup(Red, Green, Blue, R, G, B);
  }
  std::vector<std::array<uint8_t, 3>> Asked;

 private:
  TColorLookup& FTarget;
};

TEST_P(KernelTest, MatchesTheReferenceOnRandomPictures) {
  const TKernel& K = GetParam();
  const HPALETTE Palette = CreatePalette(SmallPalette());
  for (const auto& [W, H] : {std::pair{1, 7}, std::pair{2, 5}, std::pair{5, 4}, std::pair{37, 23}}) {
    const TPicture P = RandomPicture(W, H, static_cast<uint32_t>(W * 100 + H));
    TSlowColorLookup Slow(Palette);
    TNetscapeColorLookup Cube(nullptr);
    TForwardingLookup Forwarding(Slow);
    for (TColorLookup* Lookup : {static_cast<TColorLookup*>(&Slow), static_cast<TColorLookup*>(&Cube),
                                 static_cast<TColorLookup*>(&Forwarding)}) {
      SCOPED_TRACE(testing::Message() << W << "x" << H << " " << typeid(*Lookup).name());
      const std::vector<uint8_t> Expected = ReferenceDither(K, *Lookup, P);
      const auto D = CreateDitherer(K.Mode, W, Lookup);
      EXPECT_EQ(RunDitherer(*D, P), Expected);
      // DitherRow walks the same way.
      std::vector<uint8_t> Rows(static_cast<size_t>(W) * H);
      D->Reset();
      for (int32_t Y = 0; Y < H; ++Y) {
        D->DitherRow(P.Row(Y), Rows.data() + static_cast<size_t>(Y) * W);
        D->NextLine();
      }
      EXPECT_EQ(Rows, Expected);
    }
  }
}

TEST_P(KernelTest, SkippedPixelsTakeAndPassNoError) {
  const TKernel& K = GetParam();
  const HPALETTE Palette = CreatePalette(SmallPalette());
  const TPicture P = RandomPicture(19, 11, 99);
  const auto Skip = [](int32_t X, int32_t Y) { return (X * 7 + Y * 3) % 5 == 0 || X == 18 || (Y == 4 && X < 3); };
  TSlowColorLookup Lookup(Palette);
  const auto D = CreateDitherer(K.Mode, P.Width, &Lookup);
  EXPECT_EQ(RunDitherer(*D, P, Skip), ReferenceDither(K, Lookup, P, Skip));
}

TEST_P(KernelTest, ExactPaletteColoursStayUndithered) {
  const TKernel& K = GetParam();
  const std::vector<TPaletteEntry> Entries = SmallPalette();
  TPicture P{13, 9, {}};
  for (int I = 0; I < P.Width * P.Height; ++I) {
    const TPaletteEntry& E = Entries[static_cast<size_t>(I * 5) % Entries.size()];
    P.Pixels.insert(P.Pixels.end(), {E.peBlue, E.peGreen, E.peRed});
  }
  TSlowColorLookup Lookup(CreatePalette(Entries));
  const auto D = CreateDitherer(K.Mode, P.Width, &Lookup);
  const std::vector<uint8_t> Out = RunDitherer(*D, P);
  for (size_t I = 0; I < Out.size(); ++I) ASSERT_EQ(Out[I], (I * 5) % Entries.size()) << I;
}

TEST_P(KernelTest, MidGrayOnBlackAndWhiteMixesBoth) {
  const TKernel& K = GetParam();
  const TPaletteEntry BlackWhite[] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  TSlowColorLookup Lookup(CreatePalette(BlackWhite));
  TPicture P{64, 64, std::vector<uint8_t>(3 * 64 * 64, 128)};
  const auto D = CreateDitherer(K.Mode, P.Width, &Lookup);
  const std::vector<uint8_t> Out = RunDitherer(*D, P);
  const size_t White = static_cast<size_t>(std::count(Out.begin(), Out.end(), 1));
  EXPECT_GT(White, Out.size() * 4 / 10);
  EXPECT_LT(White, Out.size() * 6 / 10);
}

INSTANTIATE_TEST_SUITE_P(Ditherers, KernelTest, testing::ValuesIn(Kernels()),
                         [](const testing::TestParamInfo<TKernel>& I) { return std::string(I.param.Name); });

// Pixel by pixel and by rows, through every lookup class the row walk has
// its own path for and through one it has not.
TEST(DitherEngine, NearestGivesTheLookupsIndexInBothDirections) {
  const HPALETTE Palette = CreatePalette(SmallPalette());
  TSlowColorLookup Lookup(Palette);
  const TPicture P = RandomPicture(9, 4, 5);
  TDitherEngine D(P.Width, &Lookup);
  const std::vector<uint8_t> Out = RunDitherer(D, P);
  for (int32_t Y = 0; Y < P.Height; ++Y)
    for (int32_t X = 0; X < P.Width; ++X) {
      const uint8_t* Pixel = P.Row(Y) + 3 * X;
      EXPECT_EQ(Out[static_cast<size_t>(Y) * P.Width + X],
                GetNearestPaletteIndex(Palette, RGB(Pixel[2], Pixel[1], Pixel[0])));
    }
  for (int Q = -255; Q <= 255; Q += 51) EXPECT_EQ(D.ErrorLimits()[Q], Q);  // identity
  TNetscapeColorLookup Cube(nullptr);
  TForwardingLookup Forwarding(Lookup);
  for (TColorLookup* Through : std::initializer_list<TColorLookup*>{&Lookup, &Cube, &Forwarding}) {
    SCOPED_TRACE(typeid(*Through).name());
    TDitherEngine ByPixels(P.Width, Through), ByRows(P.Width, Through);
    std::vector<uint8_t> Rows(static_cast<size_t>(P.Width) * P.Height);
    ByRows.Reset();
    for (int32_t Y = 0; Y < P.Height; ++Y) {
      ByRows.DitherRow(P.Row(Y), Rows.data() + static_cast<size_t>(Y) * P.Width);
      EXPECT_EQ(ByRows.Column(), Y % 2 == 0 ? P.Width : -1);
      ByRows.NextLine();
    }
    EXPECT_EQ(Rows, RunDitherer(ByPixels, P));
  }
}

TEST(DitherEngine, WalksSerpentine) {
  TFixedLookup Lookup(0, 0, 0);
  TFloydSteinbergDitherer D(5, &Lookup);
  D.Reset();
  EXPECT_EQ(D.Direction(), 1);
  EXPECT_EQ(D.Column(), 0);
  uint8_t R, G, B;
  for (int I = 0; I < 5; ++I) D.Dither(0, 0, 0, R, G, B);
  EXPECT_EQ(D.Column(), 5);
  D.NextLine();
  EXPECT_EQ(D.Direction(), -1);
  EXPECT_EQ(D.Column(), 4);  // row 1 starts at the last column
  D.Dither(0, 0, 0, R, G, B);
  EXPECT_EQ(D.Column(), 3);
  D.NextColumn();
  EXPECT_EQ(D.Column(), 2);
  D.Reset();
  EXPECT_EQ(D.Direction(), 1);
  EXPECT_EQ(D.Column(), 0);
}

// Incoming sums q = (e + 8) div 16, truncating toward zero. With one pixel
// per row the pixel below receives 5 x err; with two, the first pixel of
// the right-to-left row receives err0 + 5 x err1.
TEST(FloydSteinberg, RoundsTheIncomingSumTowardZero) {
  {
    TFixedLookup White(255, 255, 255);  // err = c - 255 = -4: the next row gets -20
    TFloydSteinbergDitherer D(1, &White);
    TPicture P{1, 2, {251, 251, 251, 100, 100, 100}};
    RunDitherer(D, P);
    ASSERT_EQ(White.Asked.size(), 2u);
    EXPECT_EQ(White.Asked[1][0], 100);  // (-20 + 8) div 16 = 0
  }
  {
    TFixedLookup Black(0, 0, 0);  // err = 8: the next row gets 40
    TFloydSteinbergDitherer D(1, &Black);
    TPicture P{1, 2, {8, 8, 8, 100, 100, 100}};
    RunDitherer(D, P);
    EXPECT_EQ(Black.Asked[1][0], 103);  // (40 + 8) div 16 = 3
  }
  {
    // Row 0: err0 = 4; pixel 1 gets 7 x 4 = 28 -> q 2, so 2 + 2 = 4 = err1.
    // Row 1 begins at column 1, whose sum is 4 + 5 x 4 = 24 -> q 2.
    TFixedLookup Black(0, 0, 0);
    TFloydSteinbergDitherer D(2, &Black);
    TPicture P{2, 2, {4, 4, 4, 2, 2, 2, 50, 50, 50, 100, 100, 100}};
    RunDitherer(D, P);
    ASSERT_EQ(Black.Asked.size(), 4u);
    EXPECT_EQ(Black.Asked[1][1], 4);
    EXPECT_EQ(Black.Asked[2][2], 102);
  }
}

// Dithers P with the first Lead(Y) pixels of each row one by one (every
// third of them skipped with NextColumn), the rest by DitherRow when
// ByRows, else still one by one.
std::vector<uint8_t> DitherRowsFromLead(TDitherEngine& D, const TPicture& P, int32_t (*Lead)(int32_t), bool ByRows) {
  std::vector<uint8_t> Out(static_cast<size_t>(P.Width) * P.Height, 255);
  D.Reset();
  for (int32_t Y = 0; Y < P.Height; ++Y) {
    uint8_t* Row = Out.data() + static_cast<size_t>(Y) * P.Width;
    uint8_t R, G, B;
    for (int32_t I = 0; D.Column() >= 0 && D.Column() < D.Width(); ++I) {
      const int32_t X = D.Column();
      if (I >= Lead(Y) && ByRows) {
        D.DitherRow(P.Row(Y), Row);
        break;
      }
      if (I < Lead(Y) && I % 3 == 2) {
        D.NextColumn();
        continue;
      }
      const uint8_t* Pixel = P.Row(Y) + 3 * X;
      Row[X] = D.Dither(Pixel[2], Pixel[1], Pixel[0], R, G, B);
    }
    D.NextLine();
  }
  return Out;
}

// The row walk keeps the error state in locals and calls the lookup
// directly; Dither per pixel is its plain twin. Wide rows of noise, on
// palettes that leave errors up to the error limit's ends, with rows taken
// up after pixels dithered or skipped one by one, through every lookup
// class the walk has its own path for; through a forwarding one, which
// takes the walk's general path, the colours asked for must agree too.
TEST(FloydSteinberg, RowWalkIsDitherPerPixel) {
  // Black alone leaves every error positive up to 255, and a white picture
  // area then brings the incoming sums to 16 x 255.
  const TPaletteEntry Black[] = {{0, 0, 0, 0}};
  const TPaletteEntry BlackWhite[] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  std::mt19937 Rng(3);
  std::vector<TPaletteEntry> Random(256);
  for (TPaletteEntry& E : Random) E = {uint8_t(Rng()), uint8_t(Rng()), uint8_t(Rng()), 0};
  TPicture P = RandomPicture(301, 12, 17);
  std::fill(P.Pixels.begin(), P.Pixels.begin() + 3 * 301 * 3, uint8_t{255});
  const auto Leads = {+[](int32_t) { return 0; }, +[](int32_t Y) { return Y * 7 % 40; }};
  for (const HPALETTE& Palette :
       {CreatePalette(Black), CreatePalette(BlackWhite), CreatePalette(SmallPalette()), CreatePalette(Random)}) {
    TSlowColorLookup Slow(Palette);
    TNetscapeColorLookup Cube(nullptr);
    TMonochromeLookup Monochrome(nullptr);
    for (TColorLookup* Lookup : std::initializer_list<TColorLookup*>{&Slow, &Cube, &Monochrome}) {
      SCOPED_TRACE(testing::Message() << PaletteEntryCount(Palette) << " entries, " << typeid(*Lookup).name());
      TFloydSteinbergDitherer D(P.Width, Lookup);
      TForwardingLookup Forwarding(*Lookup);
      TFloydSteinbergDitherer ThroughForwarding(P.Width, &Forwarding);
      for (int32_t (*Lead)(int32_t) : Leads) {
        ASSERT_EQ(DitherRowsFromLead(D, P, Lead, true), DitherRowsFromLead(D, P, Lead, false));
        Forwarding.Asked.clear();
        const std::vector<uint8_t> ByRows = DitherRowsFromLead(ThroughForwarding, P, Lead, true);
        const auto AskedByRows = std::move(Forwarding.Asked);
        Forwarding.Asked.clear();
        ASSERT_EQ(ByRows, DitherRowsFromLead(ThroughForwarding, P, Lead, false));
        ASSERT_EQ(AskedByRows, Forwarding.Asked);
      }
    }
  }
}

}  // namespace
}  // namespace henkan
