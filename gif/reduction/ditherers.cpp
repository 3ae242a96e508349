#include "ditherers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace henkan {

namespace {

// The walk of one row, templated on the ditherer's class so that the
// per-pixel Dither is a direct, inlinable call.
template <class TDitherer>
void WalkRow(TDitherer& Ditherer, const uint8_t* SourceRow, uint8_t* TargetRow) {
  const uint32_t Width = static_cast<uint32_t>(Ditherer.Width());
  uint8_t R, G, B;
  for (int32_t C = Ditherer.Column(); static_cast<uint32_t>(C) < Width; C = Ditherer.Column()) {
    const uint8_t* Pixel = SourceRow + 3 * static_cast<size_t>(C);
    TargetRow[C] = Ditherer.TDitherer::Dither(Pixel[2], Pixel[1], Pixel[0], R, G, B);
  }
}

// The incoming error e rounded by the divisor, truncating toward zero as
// the integer division does: with 16, e = 20 gives 1 but e = -20 gives 0.
template <int32_t Divisor>
inline int32_t RoundError(int32_t Error) {
  return (Error + Divisor / 2) / Divisor;
}

inline uint8_t ClampChannel(int32_t V) { return static_cast<uint8_t>(std::clamp(V, 0, 255)); }

template <int32_t Divisor>
inline uint8_t CorrectChannel(const TErrorLimit& Limit, uint8_t Value, int32_t Error) {
  return ClampChannel(Value + Limit[RoundError<Divisor>(Error)]);
}

// One weight of a kernel: Weight x the error goes to the entry Offset
// pixels ahead (in the direction of travel; behind when negative) in error
// row Row (0 the current row, 1 the next, ...).
struct TKernelWeight {
  int Row;
  int32_t Offset;
  int32_t Weight;
};

template <size_t N>
constexpr int32_t WeightSum(const std::array<TKernelWeight, N>& Kernel) {
  int32_t Sum = 0;
  for (const TKernelWeight& W : Kernel) Sum += W.Weight;
  return Sum;
}

// The kernels. Each divides by the sum of its weights.
constexpr std::array<TKernelWeight, 12> kStucki = {{
    {0, 1, 8}, {0, 2, 4},
    {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
    {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1},
}};
constexpr std::array<TKernelWeight, 10> kSierra = {{
    {0, 1, 5}, {0, 2, 3},
    {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
    {2, -1, 2}, {2, 0, 3}, {2, 1, 2},
}};
constexpr std::array<TKernelWeight, 12> kJaJuNi = {{
    {0, 1, 7}, {0, 2, 5},
    {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
    {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1},
}};
constexpr std::array<TKernelWeight, 12> kStevensonArce = {{
    {0, 2, 32},
    {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16},
    {2, -2, 12}, {2, 0, 26}, {2, 2, 12},
    {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5},
}};
constexpr std::array<TKernelWeight, 7> kBurkes = {{
    {0, 1, 8}, {0, 2, 4},
    {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
}};
static_assert(WeightSum(kStucki) == TStuckiDitherer::kDivisor);
static_assert(WeightSum(kSierra) == TSierraDitherer::kDivisor);
static_assert(WeightSum(kJaJuNi) == TJaJuNiDitherer::kDivisor);
static_assert(WeightSum(kStevensonArce) == TSteveArcheDitherer::kDivisor);
static_assert(WeightSum(kBurkes) == TBurkesDitherer::kDivisor);

// Spreads one channel's error by Kernel: Rows[r] points at the current
// pixel's entry of error row r. Unrolled over the table, so that every
// offset and weight is a constant, as in a kernel written out by hand.
template <const auto& Kernel, size_t... I>
inline void DiffuseUnrolled(int32_t* const* Rows, int32_t Direction, int32_t Error, std::index_sequence<I...>) {
  ((Rows[Kernel[I].Row][Kernel[I].Offset * Direction] += Kernel[I].Weight * Error), ...);
}

template <const auto& Kernel>
inline void Diffuse(int32_t* const* Rows, int32_t Direction, int32_t Error) {
  DiffuseUnrolled<Kernel>(Rows, Direction, Error, std::make_index_sequence<Kernel.size()>{});
}

// Entries past the row's last pixel stay the margins' own.
inline void Clear(TErrors& Row) { std::fill(Row.begin(), Row.end(), 0); }

// After clearing the current row: next becomes current, the one after
// becomes next, and the cleared one the furthest.
inline void Rotate(TErrors& Row0, TErrors& Row1, TErrors& Row2) {
  Row0.swap(Row1);
  Row1.swap(Row2);
}

}  // namespace

// ---------------------------------------------------------------------------

void TErrorLimit::FillIdentity() {
  for (int32_t I = -255; I <= 255; ++I) FEntries[static_cast<size_t>(I + 255)] = I;
}

void TErrorLimit::Fill(int32_t A, int32_t B) {
  for (int32_t I = 0; I <= 255; ++I) {
    int32_t V;
    if (I < A) V = I;
    else if (I < B) V = A + (I - A) / 2;
    else V = A + (B - A) / 2;
    FEntries[static_cast<size_t>(255 + I)] = V;
    FEntries[static_cast<size_t>(255 - I)] = -V;
  }
}

// ---------------------------------------------------------------------------

TDitherEngine::TDitherEngine(int32_t AWidth, TColorLookup* Lookup) : FLookup(Lookup), FWidth(std::max(AWidth, 0)) {
  ErrorLimit.FillIdentity();
}

TDitherEngine::~TDitherEngine() = default;

void TDitherEngine::Reset() {
  FDirection = 1;
  FColumn = 0;
}

uint8_t TDitherEngine::Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) {
  return LookupAndAdvance(Red, Green, Blue, R, G, B);
}

void TDitherEngine::NextLine() {
  FDirection = -FDirection;
  FColumn = FDirection == 1 ? 0 : FWidth - 1;
}

namespace {

// The lookup's index for each pixel of the rest of a row, from Column in
// the direction of travel, its call direct when its class is known; the
// column after the row's last pixel.
template <class TLookupClass>
int32_t LookUpRow(TLookupClass& Lookup, const uint8_t* SourceRow, uint8_t* TargetRow, int32_t Column,
                  int32_t Direction, uint32_t Width) {
  uint8_t R, G, B;
  for (; static_cast<uint32_t>(Column) < Width; Column += Direction) {
    const uint8_t* Pixel = SourceRow + 3 * static_cast<size_t>(Column);
    TargetRow[Column] = Lookup.Lookup(Pixel[2], Pixel[1], Pixel[0], R, G, B);
  }
  return Column;
}

}  // namespace

// The lookup's class is found once a row, not asked once a pixel.
void TDitherEngine::DitherRow(const uint8_t* SourceRow, uint8_t* TargetRow) {
  const uint32_t Width = static_cast<uint32_t>(FWidth);
  if (auto* Slow = dynamic_cast<TSlowColorLookup*>(FLookup))
    FColumn = LookUpRow(*Slow, SourceRow, TargetRow, FColumn, FDirection, Width);
  else if (auto* Cube = dynamic_cast<TNetscapeColorLookup*>(FLookup))
    FColumn = LookUpRow(*Cube, SourceRow, TargetRow, FColumn, FDirection, Width);
  else
    FColumn = LookUpRow(*FLookup, SourceRow, TargetRow, FColumn, FDirection, Width);
}

// ---------------------------------------------------------------------------
// Floyd-Steinberg, the standard diffusion: a pixel reads the sum the row
// above left in its own column's entry (p + Direction) and every pixel
// makes the four assignments, an error of 0 included.

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int32_t AWidth, TColorLookup* Lookup)
    : TDitherEngine(AWidth, Lookup) {
  ErrorLimit.Fill(kLimitFrom, kLimitTo);
  FErrors.assign(kLanes * RowEntries(2), 0);
}

#if HENKAN_WIDE_PATHS
const TFloydSteinbergDitherer::TCorrectionTable& TFloydSteinbergDitherer::CorrectionTable() {
  static const TCorrectionTable Table = [] {
    TErrorLimit Limit;
    Limit.Fill(kLimitFrom, kLimitTo);
    TCorrectionTable Entries{};
    for (int32_t E = -kLargestSum; E <= kLargestSum; ++E)
      Entries[static_cast<size_t>(E + kLargestSum)] = static_cast<int16_t>(Limit[RoundError<kDivisor>(E)]);
    return Entries;
  }();
  return Table;
}
#endif

void TFloydSteinbergDitherer::Reset() {
  TDitherEngine::Reset();
  Clear(FErrors);
  for (TChannel* C : {&FRed, &FGreen, &FBlue}) {
    C->CurrentError = C->BelowError = C->BelowPrevError = 0;
  }
  FPosition = 0;
}

inline int32_t TFloydSteinbergDitherer::Correct(uint8_t Value, const TChannel& C) const {
  return CorrectChannel<kDivisor>(
      ErrorLimit, Value, C.CurrentError + FErrors[kLanes * static_cast<size_t>(FPosition + FDirection) + C.Lane]);
}

inline void TFloydSteinbergDitherer::Spread(TChannel& C, int32_t Error) {
  Sum(C, FPosition) = C.BelowPrevError + 3 * Error;
  C.BelowPrevError = C.BelowError + 5 * Error;
  C.BelowError = Error;
  C.CurrentError = 7 * Error;
}

void TFloydSteinbergDitherer::CatchUp(int32_t ColumnReached) {
  const int32_t Expected = ColumnReached + 1 - FDirection;
  for (int32_t Steps = (Expected - FPosition) * FDirection; Steps > 0; --Steps) {
    for (TChannel* C : {&FRed, &FGreen, &FBlue}) Spread(*C, 0);
    FPosition += FDirection;
  }
}

uint8_t TFloydSteinbergDitherer::Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G,
                                        uint8_t& B) {
  if (FPosition != FColumn + 1 - FDirection) [[unlikely]]
    CatchUp(FColumn);
  const int32_t CR = Correct(Red, FRed), CG = Correct(Green, FGreen), CB = Correct(Blue, FBlue);
  const uint8_t Index =
      LookupAndAdvance(static_cast<uint8_t>(CR), static_cast<uint8_t>(CG), static_cast<uint8_t>(CB), R, G, B);
  Spread(FRed, CR - R);
  Spread(FGreen, CG - G);
  Spread(FBlue, CB - B);
  FPosition += FDirection;
  return Index;
}

void TFloydSteinbergDitherer::NextLine() {
  // The row's end: one entry beyond the last pixel done.
  CatchUp(FDirection == 1 ? FWidth : -1);
  for (TChannel* C : {&FRed, &FGreen, &FBlue}) {
    Sum(*C, FPosition) = C->BelowPrevError;
    C->CurrentError = C->BelowError = C->BelowPrevError = 0;
  }
  TDitherEngine::NextLine();
  FPosition = FDirection == 1 ? 0 : FWidth + 1;
}

#if HENKAN_WIDE_PATHS
// Exactly Dither once per pixel of the rest of the row, with the running
// sums and positions held in locals. The sums for the row below travel as
// one vector of the three channels, stored as one entry: that leaves the
// registers to the chain from pixel to pixel (the previous error, 7/16 of
// it, the corrected colour, the lookup), which otherwise waits on values
// parked in memory. Its plain twin, which the walk falls back to without
// wide paths, is Dither per pixel; bench/wide_paths_bench measures the two.
template <class TLookupClass>
void TFloydSteinbergDitherer::WalkRowWith(TLookupClass& Lookup, const uint8_t* SourceRow, uint8_t* TargetRow) {
  using TLanes = int32_t __attribute__((vector_size(kLanes * sizeof(int32_t))));
  if (FPosition != FColumn + 1 - FDirection) CatchUp(FColumn);
  const int32_t D = FDirection;
  const uint32_t Width = static_cast<uint32_t>(FWidth);
  int32_t* const Errors = FErrors.data();
  int32_t CurR = FRed.CurrentError, CurG = FGreen.CurrentError, CurB = FBlue.CurrentError;
  TLanes Below = {FRed.BelowError, FGreen.BelowError, FBlue.BelowError, 0};
  TLanes BelowPrev = {FRed.BelowPrevError, FGreen.BelowPrevError, FBlue.BelowPrevError, 0};
  int32_t P = FPosition, C = FColumn;
  const int16_t* const Correction = CorrectionTable().data() + kLargestSum;
  for (; static_cast<uint32_t>(C) < Width; C += D, P += D) {
    const uint8_t* Pixel = SourceRow + 3 * static_cast<size_t>(C);
    const int32_t* const Own = Errors + kLanes * static_cast<size_t>(P + D);
    const int32_t CR = ClampChannel(Pixel[2] + Correction[CurR + Own[0]]);
    const int32_t CG = ClampChannel(Pixel[1] + Correction[CurG + Own[1]]);
    const int32_t CB = ClampChannel(Pixel[0] + Correction[CurB + Own[2]]);
    // A lookup without entries reports no colour: count it as no error.
    uint8_t R = static_cast<uint8_t>(CR), G = static_cast<uint8_t>(CG), B = static_cast<uint8_t>(CB);
    TargetRow[C] =
        Lookup.Lookup(static_cast<uint8_t>(CR), static_cast<uint8_t>(CG), static_cast<uint8_t>(CB), R, G, B);
    const int32_t ErrR = CR - R, ErrG = CG - G, ErrB = CB - B;
    CurR = 7 * ErrR, CurG = 7 * ErrG, CurB = 7 * ErrB;
    const TLanes Error = {ErrR, ErrG, ErrB, 0};
    const TLanes Entry = BelowPrev + 3 * Error;
    std::memcpy(Errors + kLanes * static_cast<size_t>(P), &Entry, sizeof Entry);
    BelowPrev = Below + 5 * Error;
    Below = Error;
  }
  FRed.CurrentError = CurR, FRed.BelowError = Below[0], FRed.BelowPrevError = BelowPrev[0];
  FGreen.CurrentError = CurG, FGreen.BelowError = Below[1], FGreen.BelowPrevError = BelowPrev[1];
  FBlue.CurrentError = CurB, FBlue.BelowError = Below[2], FBlue.BelowPrevError = BelowPrev[2];
  FPosition = P;
  FColumn = C;
}

#endif

void TFloydSteinbergDitherer::DitherRow(const uint8_t* SourceRow, uint8_t* TargetRow) {
#if HENKAN_WIDE_PATHS
  if (auto* Slow = dynamic_cast<TSlowColorLookup*>(FLookup)) WalkRowWith(*Slow, SourceRow, TargetRow);
  else if (auto* Cube = dynamic_cast<TNetscapeColorLookup*>(FLookup)) WalkRowWith(*Cube, SourceRow, TargetRow);
  else WalkRowWith(*FLookup, SourceRow, TargetRow);
#else
  WalkRow(*this, SourceRow, TargetRow);
#endif
}

// ---------------------------------------------------------------------------
// The kernel ditherers.

namespace {

template <class TSelf>
struct TKernelOf;
template <>
struct TKernelOf<TStuckiDitherer> {
  static constexpr const auto& Table = kStucki;
};
template <>
struct TKernelOf<TSierraDitherer> {
  static constexpr const auto& Table = kSierra;
};
template <>
struct TKernelOf<TJaJuNiDitherer> {
  static constexpr const auto& Table = kJaJuNi;
};
template <>
struct TKernelOf<TSteveArcheDitherer> {
  static constexpr const auto& Table = kStevensonArce;
};
template <>
struct TKernelOf<TBurkesDitherer> {
  static constexpr const auto& Table = kBurkes;
};

}  // namespace

// The error positions follow Column (entry Column + kMargin of every row),
// so a pixel skipped by NextColumn takes and passes no error.
template <class TSelf, class TBase>
uint8_t TKernelDitherer<TSelf, TBase>::Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G,
                                              uint8_t& B) {
  return DitherWith(*this->FLookup, Red, Green, Blue, R, G, B);
}

template <class TSelf, class TBase>
template <class TLookupClass>
uint8_t TKernelDitherer<TSelf, TBase>::DitherWith(TLookupClass& Lookup, uint8_t Red, uint8_t Green, uint8_t Blue,
                                                  uint8_t& R, uint8_t& G, uint8_t& B) {
  TSelf& Self = static_cast<TSelf&>(*this);
  const size_t P = static_cast<size_t>(this->FColumn + TSelf::kMargin);
  const auto RowsR = Self.RowsAt(0, P), RowsG = Self.RowsAt(1, P), RowsB = Self.RowsAt(2, P);
  const int32_t CR = CorrectChannel<TSelf::kDivisor>(this->ErrorLimit, Red, *RowsR[0]);
  const int32_t CG = CorrectChannel<TSelf::kDivisor>(this->ErrorLimit, Green, *RowsG[0]);
  const int32_t CB = CorrectChannel<TSelf::kDivisor>(this->ErrorLimit, Blue, *RowsB[0]);
  // A lookup without entries reports no colour: count it as no error.
  R = static_cast<uint8_t>(CR), G = static_cast<uint8_t>(CG), B = static_cast<uint8_t>(CB);
  const uint8_t Index =
      Lookup.Lookup(static_cast<uint8_t>(CR), static_cast<uint8_t>(CG), static_cast<uint8_t>(CB), R, G, B);
  this->NextColumn();
  if (CR != R) Spread(RowsR.data(), CR - R);
  if (CG != G) Spread(RowsG.data(), CG - G);
  if (CB != B) Spread(RowsB.data(), CB - B);
  return Index;
}

// The lookup's class is found once a row, not asked once a pixel.
template <class TSelf, class TBase>
void TKernelDitherer<TSelf, TBase>::DitherRow(const uint8_t* SourceRow, uint8_t* TargetRow) {
  if (auto* Slow = dynamic_cast<TSlowColorLookup*>(this->FLookup)) WalkRowWith(*Slow, SourceRow, TargetRow);
  else if (auto* Cube = dynamic_cast<TNetscapeColorLookup*>(this->FLookup))
    WalkRowWith(*Cube, SourceRow, TargetRow);
  else WalkRowWith(*this->FLookup, SourceRow, TargetRow);
}

template <class TSelf, class TBase>
template <class TLookupClass>
void TKernelDitherer<TSelf, TBase>::WalkRowWith(TLookupClass& Lookup, const uint8_t* SourceRow,
                                                uint8_t* TargetRow) {
  const uint32_t Width = static_cast<uint32_t>(this->FWidth);
  uint8_t R, G, B;
  for (int32_t C = this->FColumn; static_cast<uint32_t>(C) < Width; C = this->FColumn) {
    const uint8_t* Pixel = SourceRow + 3 * static_cast<size_t>(C);
    TargetRow[C] = DitherWith(Lookup, Pixel[2], Pixel[1], Pixel[0], R, G, B);
  }
}

template <class TSelf, class TBase>
void TKernelDitherer<TSelf, TBase>::Spread(int32_t* const* Rows, int32_t Error) const {
  Diffuse<TKernelOf<TSelf>::Table>(Rows, this->FDirection, Error);
}

template <class TSelf>
void T5by3Kernel<TSelf>::DistributeError(int32_t* Row0, int32_t* Row1, int32_t* Row2, int32_t Error) {
  int32_t* const Rows[3] = {Row0, Row1, Row2};
  this->Spread(Rows, Error);
}

// ---------------------------------------------------------------------------
// The 5-by-3 family.

T5by3Ditherer::T5by3Ditherer(int32_t AWidth, TColorLookup* Lookup) : TDitherEngine(AWidth, Lookup) {
  ErrorLimit.Fill(8, 32);
  for (TErrors* Row : {&ErrorsR0, &ErrorsG0, &ErrorsB0, &ErrorsR1, &ErrorsG1, &ErrorsB1, &ErrorsR2, &ErrorsG2,
                       &ErrorsB2})
    Row->assign(RowEntries(4), 0);
}

void T5by3Ditherer::Reset() {
  TDitherEngine::Reset();
  for (TErrors* Row : {&ErrorsR0, &ErrorsG0, &ErrorsB0, &ErrorsR1, &ErrorsG1, &ErrorsB1, &ErrorsR2, &ErrorsG2,
                       &ErrorsB2})
    Clear(*Row);
}

void T5by3Ditherer::NextLine() {
  Clear(ErrorsR0);
  Clear(ErrorsG0);
  Clear(ErrorsB0);
  Rotate(ErrorsR0, ErrorsR1, ErrorsR2);
  Rotate(ErrorsG0, ErrorsG1, ErrorsG2);
  Rotate(ErrorsB0, ErrorsB1, ErrorsB2);
  TDitherEngine::NextLine();
}

std::array<int32_t*, 3> T5by3Ditherer::RowsAt(unsigned Channel, size_t Entry) {
  switch (Channel) {
    case 0: return {&ErrorsR0[Entry], &ErrorsR1[Entry], &ErrorsR2[Entry]};
    case 1: return {&ErrorsG0[Entry], &ErrorsG1[Entry], &ErrorsG2[Entry]};
    default: return {&ErrorsB0[Entry], &ErrorsB1[Entry], &ErrorsB2[Entry]};
  }
}

// ---------------------------------------------------------------------------
// Stevenson-Arce.

TSteveArcheDitherer::TSteveArcheDitherer(int32_t AWidth, TColorLookup* Lookup) : TKernelDitherer(AWidth, Lookup) {
  ErrorLimit.Fill(8, 16);
  for (TErrors* Row : {&ErrorsR0, &ErrorsG0, &ErrorsB0, &ErrorsR1, &ErrorsG1, &ErrorsB1, &ErrorsR2, &ErrorsG2,
                       &ErrorsB2, &ErrorsR3, &ErrorsG3, &ErrorsB3})
    Row->assign(RowEntries(6), 0);
}

void TSteveArcheDitherer::Reset() {
  TDitherEngine::Reset();
  for (TErrors* Row : {&ErrorsR0, &ErrorsG0, &ErrorsB0, &ErrorsR1, &ErrorsG1, &ErrorsB1, &ErrorsR2, &ErrorsG2,
                       &ErrorsB2, &ErrorsR3, &ErrorsG3, &ErrorsB3})
    Clear(*Row);
}

void TSteveArcheDitherer::NextLine() {
  for (TErrors* Row0 : {&ErrorsR0, &ErrorsG0, &ErrorsB0}) Clear(*Row0);
  ErrorsR0.swap(ErrorsR1), ErrorsR1.swap(ErrorsR2), ErrorsR2.swap(ErrorsR3);
  ErrorsG0.swap(ErrorsG1), ErrorsG1.swap(ErrorsG2), ErrorsG2.swap(ErrorsG3);
  ErrorsB0.swap(ErrorsB1), ErrorsB1.swap(ErrorsB2), ErrorsB2.swap(ErrorsB3);
  TDitherEngine::NextLine();
}

std::array<int32_t*, 4> TSteveArcheDitherer::RowsAt(unsigned Channel, size_t Entry) {
  switch (Channel) {
    case 0: return {&ErrorsR0[Entry], &ErrorsR1[Entry], &ErrorsR2[Entry], &ErrorsR3[Entry]};
    case 1: return {&ErrorsG0[Entry], &ErrorsG1[Entry], &ErrorsG2[Entry], &ErrorsG3[Entry]};
    default: return {&ErrorsB0[Entry], &ErrorsB1[Entry], &ErrorsB2[Entry], &ErrorsB3[Entry]};
  }
}

// ---------------------------------------------------------------------------
// Burkes.

TBurkesDitherer::TBurkesDitherer(int32_t AWidth, TColorLookup* Lookup) : TKernelDitherer(AWidth, Lookup) {
  ErrorLimit.Fill(16, 48);
  for (TErrors* Row : {&ErrorsR0, &ErrorsG0, &ErrorsB0, &ErrorsR1, &ErrorsG1, &ErrorsB1})
    Row->assign(RowEntries(4), 0);
}

void TBurkesDitherer::Reset() {
  TDitherEngine::Reset();
  for (TErrors* Row : {&ErrorsR0, &ErrorsG0, &ErrorsB0, &ErrorsR1, &ErrorsG1, &ErrorsB1}) Clear(*Row);
}

void TBurkesDitherer::NextLine() {
  for (TErrors* Row0 : {&ErrorsR0, &ErrorsG0, &ErrorsB0}) Clear(*Row0);
  ErrorsR0.swap(ErrorsR1);
  ErrorsG0.swap(ErrorsG1);
  ErrorsB0.swap(ErrorsB1);
  TDitherEngine::NextLine();
}

std::array<int32_t*, 2> TBurkesDitherer::RowsAt(unsigned Channel, size_t Entry) {
  switch (Channel) {
    case 0: return {&ErrorsR0[Entry], &ErrorsR1[Entry]};
    case 1: return {&ErrorsG0[Entry], &ErrorsG1[Entry]};
    default: return {&ErrorsB0[Entry], &ErrorsB1[Entry]};
  }
}

template class TKernelDitherer<TStuckiDitherer, T5by3Ditherer>;
template class TKernelDitherer<TSierraDitherer, T5by3Ditherer>;
template class TKernelDitherer<TJaJuNiDitherer, T5by3Ditherer>;
template class TKernelDitherer<TSteveArcheDitherer, TDitherEngine>;
template class TKernelDitherer<TBurkesDitherer, TDitherEngine>;
template class T5by3Kernel<TStuckiDitherer>;
template class T5by3Kernel<TSierraDitherer>;
template class T5by3Kernel<TJaJuNiDitherer>;

}  // namespace henkan
