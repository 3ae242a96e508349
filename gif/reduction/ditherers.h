// Error-diffusion ditherers: map every pixel to a palette index through a
// colour lookup, adding to each pixel the rounding errors of the pixels
// already done and handing its own error on to pixels not yet done.
// Pictures are walked in serpentine order (even rows left to right, odd
// rows right to left), the incoming error is limited through a table, the
// corrected channel clamped to 0-255, and all error arithmetic is integer.
//
// Calling order: construct, Reset, then per row: Dither once per pixel
// while Column lies in 0 to Width - 1 (or DitherRow for a whole row), then
// NextLine. NextColumn skips a pixel, which then neither takes nor passes
// any error.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "color_lookup.h"
#include <henkan/platform/wide_paths.h>

namespace henkan {

using TErrors = std::vector<int32_t>;

// The correction added for an incoming rounded error of -255 to 255.
class TErrorLimit {
 public:
  int32_t operator[](int32_t Error) const { return FEntries[static_cast<size_t>(Error + 255)]; }
  // Entry i = i.
  void FillIdentity();
  // Entry i = i below A, A + (i - A) div 2 below B, A + (B - A) div 2 from
  // B on; entry -i = -(entry i).
  void Fill(int32_t A, int32_t B);

 private:
  std::array<int32_t, 511> FEntries{};
};

// The plain ditherer (dmNearest): the lookup's nearest entry, no diffusion.
class TDitherEngine {
 public:
  TDitherEngine(int32_t AWidth, TColorLookup* Lookup);
  virtual ~TDitherEngine();
  TDitherEngine(const TDitherEngine&) = delete;
  TDitherEngine& operator=(const TDitherEngine&) = delete;

  int32_t Direction() const { return FDirection; }
  int32_t Column() const { return FColumn; }
  int32_t Width() const { return FWidth; }
  const TErrorLimit& ErrorLimits() const { return ErrorLimit; }

  // Direction +1, Column 0, all error state cleared.
  virtual void Reset();
  // The palette index for the source pixel; R, G, B receive the colour the
  // lookup reports for it. Advances Column by Direction.
  virtual uint8_t Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B);
  // Reverses the direction, puts Column on the new row's first pixel and
  // advances the error rows.
  virtual void NextLine();
  // Dithers the rest of the current row: SourceRow holds Width pixels of
  // blue, green, red; the index of column c goes to TargetRow[c]. Walks
  // from Column in the direction of travel; NextLine is the caller's.
  virtual void DitherRow(const uint8_t* SourceRow, uint8_t* TargetRow);

  void NextColumn() { FColumn += FDirection; }

 protected:
  // The base step every ditherer ends a pixel with: lookup, then advance.
  uint8_t LookupAndAdvance(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) {
    const uint8_t Index = FLookup->Lookup(Red, Green, Blue, R, G, B);
    NextColumn();
    return Index;
  }
  // Row arrays of Width + Margins entries, in a size_t count.
  size_t RowEntries(int32_t Margins) const { return static_cast<size_t>(FWidth) + static_cast<size_t>(Margins); }

  int32_t FDirection = 1;
  int32_t FColumn = 0;
  TColorLookup* FLookup;
  int32_t FWidth;
  TErrorLimit ErrorLimit;
};

// Floyd-Steinberg: 7/16 to the next pixel, 3/16 below the previous one,
// 5/16 below, 1/16 below the next one. One array of next-row sums, four
// lanes per entry (red, green, blue, unused; entry c + 1 for column c, two
// margins), and three running sums per channel.
class TFloydSteinbergDitherer final : public TDitherEngine {
 public:
  TFloydSteinbergDitherer(int32_t AWidth, TColorLookup* Lookup);
  static constexpr int32_t kDivisor = 16;
  // The error limit's bounds (TErrorLimit::Fill).
  static constexpr int32_t kLimitFrom = 16, kLimitTo = 48;

  void Reset() override;
  uint8_t Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;
  void NextLine() override;
  void DitherRow(const uint8_t* SourceRow, uint8_t* TargetRow) override;

 private:
  struct TChannel {
    size_t Lane;                 // the channel's lane of the next-row sums
    int32_t CurrentError = 0;    // 7 x the previous pixel's error
    int32_t BelowError = 0;      // partial sums for the next row
    int32_t BelowPrevError = 0;
  };
  int32_t Correct(uint8_t Value, const TChannel& C) const;
  void Spread(TChannel& C, int32_t Error);
  // Moves the running sums over columns skipped by NextColumn, as pixels of
  // error 0, up to the entry a pixel at Column expects.
  void CatchUp(int32_t ColumnReached);
#if HENKAN_WIDE_PATHS
  // The row walk of DitherRow with the state in locals, the lookup's call
  // direct when its class is known; the plain twin is Dither per pixel.
  template <class TLookupClass>
  void WalkRowWith(TLookupClass& Lookup, const uint8_t* SourceRow, uint8_t* TargetRow);
#endif

  // The lanes of an entry: one row's three sums are stored together.
  static constexpr size_t kLanes = 4;
  int32_t& Sum(const TChannel& C, int32_t Position) {
    return FErrors[kLanes * static_cast<size_t>(Position) + C.Lane];
  }
  TErrors FErrors;
  TChannel FRed{0}, FGreen{1}, FBlue{2};
#if HENKAN_WIDE_PATHS
  // ErrorLimit[(e + 8) div 16] for every incoming sum e the kernel can
  // produce (16 x 255 at most either way), saving the rounding in the
  // row walk's chain from pixel to pixel. It depends only on the kernel's
  // fixed limits, so it is built once for the process, not per picture.
  static constexpr int32_t kLargestSum = 16 * 255;
  using TCorrectionTable = std::array<int16_t, 2 * kLargestSum + 1>;
  static const TCorrectionTable& CorrectionTable();
#endif
  // The entry of the pixel one behind the current one: Column + 1 - Direction.
  int32_t FPosition = 0;
};

// What every kernel ditherer below does the same way, written once for
// its class TSelf: Dither corrects the pixel from the entries of error row
// 0, asks the lookup and spreads each channel's error by TSelf's kernel
// over TSelf's error rows; DitherRow walks a row with that step inlined and
// the lookup's call direct when its class is known. TSelf gives kDivisor,
// kMargin (the entry of column 0) and RowsAt(Channel, Entry), the entry's
// address in each of the channel's rows, the current row first.
template <class TSelf, class TBase>
class TKernelDitherer : public TBase {
 public:
  using TBase::TBase;
  uint8_t Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) final;
  void DitherRow(const uint8_t* SourceRow, uint8_t* TargetRow) final;

 protected:
  template <class TLookupClass>
  uint8_t DitherWith(TLookupClass& Lookup, uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G,
                     uint8_t& B);
  template <class TLookupClass>
  void WalkRowWith(TLookupClass& Lookup, const uint8_t* SourceRow, uint8_t* TargetRow);
  // Spreads one channel's error: Rows[r] points at the current pixel's
  // entry of error row r.
  void Spread(int32_t* const* Rows, int32_t Error) const;
};

// The 5-by-3 kernels: three error rows per channel (current, next, the row
// after) of Width + 4 entries, column c at entry c + 2.
class T5by3Ditherer : public TDitherEngine {
 public:
  T5by3Ditherer(int32_t AWidth, TColorLookup* Lookup);
  static constexpr int32_t kMargin = 2;

  void Reset() override;
  void NextLine() override;
  // Spreads one channel's error; Row0..Row2 point at the current column's
  // entry of the channel's three rows.
  virtual void DistributeError(int32_t* Row0, int32_t* Row1, int32_t* Row2, int32_t Error) = 0;

  std::array<int32_t*, 3> RowsAt(unsigned Channel, size_t Entry);

 protected:
  TErrors ErrorsR0, ErrorsG0, ErrorsB0, ErrorsR1, ErrorsG1, ErrorsB1, ErrorsR2, ErrorsG2, ErrorsB2;
};

// A 5-by-3 kernel: the family's DistributeError by TSelf's kernel.
template <class TSelf>
class T5by3Kernel : public TKernelDitherer<TSelf, T5by3Ditherer> {
 public:
  using TKernelDitherer<TSelf, T5by3Ditherer>::TKernelDitherer;
  void DistributeError(int32_t* Row0, int32_t* Row1, int32_t* Row2, int32_t Error) final;
};

class TStuckiDitherer final : public T5by3Kernel<TStuckiDitherer> {
 public:
  using T5by3Kernel::T5by3Kernel;
  static constexpr int32_t kDivisor = 42;
};

class TSierraDitherer final : public T5by3Kernel<TSierraDitherer> {
 public:
  using T5by3Kernel::T5by3Kernel;
  static constexpr int32_t kDivisor = 32;
};

// Jarvis, Judice and Ninke.
class TJaJuNiDitherer final : public T5by3Kernel<TJaJuNiDitherer> {
 public:
  using T5by3Kernel::T5by3Kernel;
  static constexpr int32_t kDivisor = 48;
};

// Stevenson-Arce: four error rows of Width + 6 entries, column c at c + 3.
class TSteveArcheDitherer final : public TKernelDitherer<TSteveArcheDitherer, TDitherEngine> {
 public:
  TSteveArcheDitherer(int32_t AWidth, TColorLookup* Lookup);
  static constexpr int32_t kDivisor = 200;
  static constexpr int32_t kMargin = 3;

  void Reset() override;
  void NextLine() override;

  std::array<int32_t*, 4> RowsAt(unsigned Channel, size_t Entry);

 private:
  TErrors ErrorsR0, ErrorsG0, ErrorsB0, ErrorsR1, ErrorsG1, ErrorsB1;
  TErrors ErrorsR2, ErrorsG2, ErrorsB2, ErrorsR3, ErrorsG3, ErrorsB3;
};

// Burkes: two error rows of Width + 4 entries, column c at c + 2.
class TBurkesDitherer final : public TKernelDitherer<TBurkesDitherer, TDitherEngine> {
 public:
  TBurkesDitherer(int32_t AWidth, TColorLookup* Lookup);
  static constexpr int32_t kDivisor = 32;
  static constexpr int32_t kMargin = 2;

  void Reset() override;
  void NextLine() override;

  std::array<int32_t*, 2> RowsAt(unsigned Channel, size_t Entry);

 private:
  TErrors ErrorsR0, ErrorsG0, ErrorsB0, ErrorsR1, ErrorsG1, ErrorsB1;
};

}  // namespace henkan
