/*
 * Checks MulDiv's rounding and error result, the resolving of system colours, and the tick
 * counter's order.
 */
#include <gtest/gtest.h>

#include <henkan/platform/colors.h>
#include <henkan/platform/system.h>

namespace henkan {
namespace {

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  struct TCase {
    int32_t Number, Numerator, Denominator, Expected;
  };
  // 3 * 1 / 2 = 1.5 gives 2, and -0.5 gives -1. A zero denominator or a result beyond 32 bits also
  // gives -1.
  const TCase Cases[] = {
      {200, 128, 255, 100},  {100, 128, 255, 50},  {50, 128, 255, 25}, {1, 1, 2, 1},
      {-1, 1, 2, -1},        {3, 1, 2, 2},         {5, 0, 7, 0},       {7, 1, 0, -1},
      {INT32_MAX, 2, 1, -1}, {255, 51, 51, 255},   {36, 255, 51, 180},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(MulDiv(C.Number, C.Numerator, C.Denominator), C.Expected)
        << C.Number << " * " << C.Numerator << " / " << C.Denominator;
}

TEST(ColorToRGB, ResolvesSystemColoursOnly) {
  EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(15));
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
  EXPECT_EQ(ColorToRGB(clWindowText), 0);
  EXPECT_EQ(ColorToRGB(0x02112233), 0x02112233);
  EXPECT_EQ(ColorToRGB(clNone), clNone);
}

TEST(TickCount, IsMonotonic) {
  const uint32_t A = GetTickCount();
  const uint32_t B = GetTickCount();
  // Unsigned subtraction survives the counter wrapping to 0, and a step backwards would show as a
  // huge difference.
  EXPECT_LE(static_cast<uint32_t>(B - A), 1000u);
}

}  // namespace
}  // namespace henkan
