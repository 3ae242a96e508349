/*
 * Checks how switching a bitmap's alpha format rewrites its 32-bit pixels: colours are multiplied
 * by alpha on the way in and divided by it on the way out. Each test loads a BMP built in memory,
 * changes the format and compares raw 0xAARRGGBB values. The order of loading and setting matters,
 * because a format set on a bitmap that already has pixels converts them. Rounding, saturation,
 * rasters with nothing to convert and pixels shared between bitmaps are covered.
 */
#include <gtest/gtest.h>

#include <henkan/platform/system.h>
#include <henkan/raster/Graphics.h>
#include "tests/support/bmp_builder.h"

namespace henkan {
namespace {

using test::BuildBmp;
using test::LoadBmp;
using test::PixelAt;
using test::TrueColorLayout;

// Every colour value against every alpha: 256 x 256 pixels.
std::vector<uint8_t> EveryValueAndAlpha() {
  // Column X holds blue and green X and red 255 - X; row Y holds alpha Y. One picture thus pairs
  // each value with each alpha, in two channels that run in opposite directions.
  return BuildBmp(TrueColorLayout(256, 256, 32, [](int32_t X, int32_t Y) {
    return static_cast<uint32_t>(X | (X << 8) | ((255 - X) << 16) | (Y << 24));
  }));
}

TEST(Premultiply, EqualsTheRoundingMultiplyDivideForEveryValueAndAlpha) {
  TBitmap Bitmap;
  LoadBmp(Bitmap, EveryValueAndAlpha());
  Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
  for (int32_t A = 0; A < 256; ++A)
    for (int32_t V = 0; V < 256; ++V) {
      const uint32_t P = PixelAt(Bitmap, V, A);
      // MulDiv rounds to nearest, so a truncating multiply fails here: 50 at alpha 128 is 25.1 and
      // gives 25, but 100 at alpha 127 is 49.8 and must give 50.
      ASSERT_EQ(P & 0xFF, static_cast<uint32_t>(MulDiv(V, A, 255))) << V << " " << A;
      ASSERT_EQ((P >> 16) & 0xFF, static_cast<uint32_t>(MulDiv(255 - V, A, 255)));
      ASSERT_EQ(P >> 24, static_cast<uint32_t>(A));
    }
}

TEST(Premultiply, WorkedValues) {
  struct TCase {
    uint32_t Stored, AfterDefined;
  };
  const TCase Cases[] = {
      {0x80C86432, 0x80643219},  // (200, 100, 50, 128) -> (100, 50, 25, 128)
      {0x00FFFFFF, 0x00000000},  // alpha 0 makes black
      {0xFF123456, 0xFF123456},  // opaque stays
  };
  for (const TCase& C : Cases) {
    TBitmap Bitmap;
    LoadBmp(Bitmap, BuildBmp(TrueColorLayout(1, 1, 32, [&](int32_t, int32_t) { return C.Stored; })));
    Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
    EXPECT_EQ(PixelAt(Bitmap, 0, 0), C.AfterDefined);
    Bitmap.SetAlphaFormat(TAlphaFormat::afPremultiplied);  // no pixel change
    EXPECT_EQ(PixelAt(Bitmap, 0, 0), C.AfterDefined);
  }
}

TEST(Unpremultiply, RestoresWhatPremultiplyingKeptAndNeverWraps) {
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(3, 1, 32, [](int32_t X, int32_t) {
    return X == 0 ? 0x80C86432u : X == 1 ? 0x00FFFFFFu : 0x10FF8040u;  // the last is not premultiplied
  })));
  Bitmap.SetAlphaFormat(TAlphaFormat::afPremultiplied);  // from ignored: premultiplies
  Bitmap.SetAlphaFormat(TAlphaFormat::afIgnored);
  // Red is 199.2, so 200 comes back as 199 (0xC7); green 99.6 and blue 49.8 round up to the
  // original 100 and 50.
  EXPECT_EQ(PixelAt(Bitmap, 0, 0), 0x80C76432u);  // (100, 50, 25) * 255 / 128, rounded
  // Alpha 0 had already turned the white to black, and nothing is left to restore it from.
  EXPECT_EQ(PixelAt(Bitmap, 1, 0), 0x00000000u);

  // A colour above its alpha saturates instead of wrapping.
  TBitmap Raw;
  Raw.SetPixelFormat(TPixelFormat::pf32bit);
  // Set before loading, so the stored bytes count as premultiplied already and are not multiplied.
  Raw.SetAlphaFormat(TAlphaFormat::afPremultiplied);
  LoadBmp(Raw, BuildBmp(TrueColorLayout(1, 1, 32, [](int32_t, int32_t) { return 0x10FF8008u; })));
  Raw.SetAlphaFormat(TAlphaFormat::afIgnored);
  // Alpha is 16: green 128 x 255 / 16 = 2040 is held at 255, and blue 8 x 255 / 16 = 127.5 rounds
  // up to 128.
  EXPECT_EQ(PixelAt(Raw, 0, 0), 0x10FFFF80u);
}

TEST(Premultiply, EmptyAndShallowRastersAreLeftAlone) {
  TBitmap Empty;
  Empty.SetPixelFormat(TPixelFormat::pf32bit);
  Empty.SetAlphaFormat(TAlphaFormat::afDefined);
  EXPECT_TRUE(Empty.Empty());
  EXPECT_EQ(Empty.AlphaFormat(), TAlphaFormat::afDefined);

  TBitmap Shallow;
  LoadBmp(Shallow, BuildBmp(TrueColorLayout(1, 1, 24, [](int32_t, int32_t) { return 0x123456u; })));
  Shallow.SetAlphaFormat(TAlphaFormat::afDefined);
  // 24-bit pixels have no alpha to multiply by, so the colour stays.
  EXPECT_EQ(PixelAt(Shallow, 0, 0), 0x123456u);
  EXPECT_FALSE(Shallow.SupportsPartialTransparency());
}

TEST(Premultiply, AlphaFormatChangeUnsharesFirst) {
  TBitmap Source;
  LoadBmp(Source, BuildBmp(TrueColorLayout(1, 1, 32, [](int32_t, int32_t) { return 0x80C86432u; })));
  TBitmap Copy;
  Copy.Assign(&Source);
  Copy.SetAlphaFormat(TAlphaFormat::afDefined);
  // The copy shares its raster with the source until this change, which must write to a raster of
  // its own or the source would darken too.
  EXPECT_EQ(PixelAt(Copy, 0, 0), 0x80643219u);
  EXPECT_EQ(PixelAt(Source, 0, 0), 0x80C86432u);
  EXPECT_TRUE(Copy.SupportsPartialTransparency());
}

}  // namespace
}  // namespace henkan
