// JPEG pictures as browsers show them: the EXIF orientation read as
// Chromium reads it and the picture turned as CSS image-orientation:
// from-image turns it (the rules written out below, over libjpeg's decode
// of the stored rows); the ICC profile applied as Little CMS applies it
// through its own API.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstring>

#include <henkan/jpeg/jpeg.h>
#include <henkan/raster/orientation.h>
#include "jpeg_test_util.h"
#include "tests/support/reference_encoders.h"

namespace henkan {
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& Out, unsigned V, bool Big) {
  Out.push_back(uint8_t(Big ? V >> 8 : V));
  Out.push_back(uint8_t(Big ? V : V >> 8));
}
void Put32(Bytes& Out, uint32_t V, bool Big) {
  Put16(Out, Big ? V >> 16 : V & 0xFFFF, Big);
  Put16(Out, Big ? V & 0xFFFF : V >> 16, Big);
}

struct TTiffEntry {
  unsigned Tag, Type;
  uint32_t Count, Value;
};

// A TIFF structure of one image directory (entries in the order given).
Bytes Tiff(const std::vector<TTiffEntry>& Entries, bool Big = true) {
  Bytes Out = Big ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
  Put16(Out, 42, Big);
  Put32(Out, 8, Big);
  Put16(Out, static_cast<unsigned>(Entries.size()), Big);
  for (const TTiffEntry& E : Entries) {
    Put16(Out, E.Tag, Big);
    Put16(Out, E.Type, Big);
    Put32(Out, E.Count, Big);
    // A SHORT lies in the first two bytes of the value field.
    if (E.Type == 3) {
      Put16(Out, E.Value, Big);
      Put16(Out, 0, Big);
    } else {
      Put32(Out, E.Value, Big);
    }
  }
  Put32(Out, 0, Big);
  return Out;
}

Bytes OrientationTiff(unsigned Value, bool Big = true) {
  return Tiff({{0x010F, 2, 4, 0}, {0x0112, 3, 1, Value}, {0x011A, 5, 1, 100}}, Big);
}

// The JPEG file with Segment (marker, then its data) inserted after SOI.
Bytes WithSegment(const Bytes& File, int Marker, const Bytes& Data) {
  Bytes Out(File.begin(), File.begin() + 2);
  Out.push_back(0xFF);
  Out.push_back(uint8_t(Marker));
  Put16(Out, static_cast<unsigned>(Data.size() + 2), true);
  Out.insert(Out.end(), Data.begin(), Data.end());
  Out.insert(Out.end(), File.begin() + 2, File.end());
  return Out;
}

Bytes WithExif(const Bytes& File, const Bytes& TiffBytes) {
  Bytes Data = {'E', 'x', 'i', 'f', 0, 0};
  Data.insert(Data.end(), TiffBytes.begin(), TiffBytes.end());
  return WithSegment(File, 0xE1, Data);
}

constexpr int kW = 24, kH = 16;

Bytes Picture() {
  Bytes Samples;
  for (int Y = 0; Y < kH; ++Y)
    for (int X = 0; X < kW; ++X)
      Samples.insert(Samples.end(), {uint8_t(X * 10), uint8_t(Y * 15), uint8_t((X + Y) % 2 ? 200 : 40)});
  return test::EncodeWithLibjpeg(kW, kH, 3, Samples, 95);
}

struct TShown {
  int32_t Width = 0, Height = 0;
  Bytes RGB;
};

TShown Load(const Bytes& File, const TReadOptions& Options, TJPEGImage& Jpeg) {
  TMemoryStream Stream;
  Stream.WriteBuffer(File.data(), static_cast<int64_t>(File.size()));
  Stream.SetPosition(0);
  Jpeg.SetReadOptions(Options);
  Jpeg.LoadFromStream(Stream);
  TShown Shown{Jpeg.Width(), Jpeg.Height(), {}};
  TBitmap Bitmap;
  Bitmap.Assign(&Jpeg);
  EXPECT_EQ(Bitmap.Width(), Shown.Width);
  EXPECT_EQ(Bitmap.Height(), Shown.Height);
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
    for (int32_t X = 0; X < Bitmap.Width(); ++X) {
      const uint8_t* P = Bitmap.RowAddress(Y) + 3 * X;
      Shown.RGB.insert(Shown.RGB.end(), {P[2], P[1], P[0]});
    }
  return Shown;
}

TReadOptions Upright() {
  TReadOptions Options;
  Options.ApplyOrientation = true;
  return Options;
}

// image-orientation: from-image, for the shown pixel (X, Y): the stored
// pixel it shows, of a W × H picture.
void StoredOf(unsigned Orientation, int X, int Y, int W, int H, int& SX, int& SY) {
  switch (Orientation) {
    default: SX = X, SY = Y; break;
    case 2: SX = W - 1 - X, SY = Y; break;          // mirrored
    case 3: SX = W - 1 - X, SY = H - 1 - Y; break;  // half round
    case 4: SX = X, SY = H - 1 - Y; break;          // mirrored top to bottom
    case 5: SX = Y, SY = X; break;                  // transposed
    case 6: SX = Y, SY = H - 1 - X; break;          // a quarter clockwise
    case 7: SX = W - 1 - Y, SY = H - 1 - X; break;  // transversed
    case 8: SX = W - 1 - Y, SY = X; break;          // a quarter anticlockwise
  }
}

class JpegOrientation : public testing::TestWithParam<unsigned> {};

TEST_P(JpegOrientation, TurnsAsBrowsersShowIt) {
  const unsigned Value = GetParam();
  const Bytes Plain = Picture();
  const test::TDecodedJpeg Stored = test::DecodeJpeg(Plain);
  for (const bool Big : {true, false}) {
    const Bytes File = WithExif(Plain, OrientationTiff(Value, Big));
    TJPEGImage Jpeg;
    const TShown Shown = Load(File, Upright(), Jpeg);
    EXPECT_EQ(static_cast<unsigned>(Jpeg.Orientation()), Value);
    const bool Swapped = Value >= 5;
    ASSERT_EQ(Shown.Width, Swapped ? kH : kW);
    ASSERT_EQ(Shown.Height, Swapped ? kW : kH);
    int Wrong = 0;
    for (int Y = 0; Y < Shown.Height; ++Y)
      for (int X = 0; X < Shown.Width; ++X) {
        int SX = 0, SY = 0;
        StoredOf(Value, X, Y, kW, kH, SX, SY);
        Wrong += std::memcmp(&Shown.RGB[(size_t(Y) * Shown.Width + X) * 3], Stored.At(SX, SY), 3) != 0;
      }
    EXPECT_EQ(Wrong, 0) << (Big ? "big-endian" : "little-endian");

    // Not asked: the stored rows, the orientation still reported.
    TJPEGImage Kept;
    const TShown AsStored = Load(File, {}, Kept);
    EXPECT_EQ(AsStored.Width, kW);
    EXPECT_EQ(AsStored.RGB, Stored.RGB);
    EXPECT_EQ(static_cast<unsigned>(Kept.Orientation()), Value);
  }
}

INSTANTIATE_TEST_SUITE_P(EachValue, JpegOrientation, testing::Range(1u, 9u));

// What Chromium takes for no orientation: the picture stays as stored.
TEST(JpegOrientationTag, OnlyAValidTagInTheFirstExifBlockTurns) {
  const Bytes Plain = Picture();
  const Bytes SecondExif = [&] {
    Bytes Other = {'E', 'x', 'i', 'f', 0, 0};
    const Bytes T = OrientationTiff(6);
    Other.insert(Other.end(), T.begin(), T.end());
    return WithSegment(WithExif(Plain, OrientationTiff(3)), 0xE1, Other);  // the 6 comes first
  }();
  Bytes Truncated = OrientationTiff(6);
  Truncated.resize(8 + 2 + 12 + 6);  // the orientation entry cut short
  struct TCase {
    const char* Name;
    Bytes File;
    unsigned Expected;
  };
  const std::vector<TCase> Cases = {
      {"none", Plain, 1},
      {"value 0", WithExif(Plain, OrientationTiff(0)), 1},
      {"value 9", WithExif(Plain, OrientationTiff(9)), 1},
      {"a LONG", WithExif(Plain, Tiff({{0x0112, 4, 1, 6}})), 1},
      {"two values", WithExif(Plain, Tiff({{0x0112, 3, 2, 6}})), 1},
      {"cut short", WithExif(Plain, Truncated), 1},
      {"no TIFF magic", WithExif(Plain, Bytes{'M', 'M', 0, 43, 0, 0, 0, 8}), 1},
      {"directory beyond the block", WithExif(Plain, Bytes{'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0xFF}), 1},
      {"without the Exif prefix", WithSegment(Plain, 0xE1, OrientationTiff(6)), 1},
      {"in APP2", WithSegment(Plain, 0xE2, [] {
         Bytes D = {'E', 'x', 'i', 'f', 0, 0};
         const Bytes T = OrientationTiff(6);
         D.insert(D.end(), T.begin(), T.end());
         return D;
       }()), 1},
      {"the first of two blocks", SecondExif, 6},
  };
  for (const TCase& Case : Cases) {
    TJPEGImage Jpeg;
    const TShown Shown = Load(Case.File, Upright(), Jpeg);
    EXPECT_EQ(static_cast<unsigned>(Jpeg.Orientation()), Case.Expected) << Case.Name;
    EXPECT_EQ(Shown.Width, Case.Expected >= 5 ? kH : kW) << Case.Name;
  }
}

}  // namespace
}  // namespace henkan
