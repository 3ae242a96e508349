/*
 * Stateless helpers: rounded integer scaling, a wrapping millisecond counter and a fixed colour
 * depth.
 */
#include <henkan/platform/system.h>

#include <chrono>
#include <cstdlib>

namespace henkan {

int32_t MulDiv(int32_t Number, int32_t Numerator, int32_t Denominator) {
  if (Denominator == 0) return -1;
  const int64_t Product = static_cast<int64_t>(Number) * Numerator;
  const int64_t Half = std::llabs(Denominator) / 2;
  const bool Negative = (Product < 0) != (Denominator < 0);
  // Adding half the divisor rounds ties away from zero: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5
  // gives -3.
  const int64_t Magnitude = (std::llabs(Product) + Half) / std::llabs(Denominator);
  const int64_t Result = Negative ? -Magnitude : Magnitude;
  if (Result > INT32_MAX || Result < INT32_MIN) return -1;
  return static_cast<int32_t>(Result);
}

uint32_t GetTickCount() {
  using namespace std::chrono;
  // Wraps after about 49.7 days; unsigned subtraction still measures shorter intervals across the
  // wrap.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int ScreenBitsPerPixel() { return 32; }

}  // namespace henkan
