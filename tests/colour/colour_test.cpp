// Pictures as browsers show them, read from small hand-made files: an ICC
// profile (JPEG APP2 chunks, PNG iCCP) or PNG gAMA and cHRM applied as
// Little CMS applies them through its own API to what libjpeg and libpng
// decode; sRGB and untagged pictures left as stored; the PNG eXIf
// orientation; and henkan-convert's defaults and --keep-* flags.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <zlib.h>

#include <cstdio>
#include <jpeglib.h>

#include <cstring>
#include <functional>

#include <henkan/jpeg/jpeg.h>
#include <henkan/png/png_image.h>
#include "png/png_read_limits.h"
#include <henkan/readback/readback.h>
#include "tests/support/reference_encoders.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using Bytes = std::vector<uint8_t>;

// Width and height differ on purpose of the checks below: a quarter turn shows as 12 by 16, which
// a square picture could not tell from the stored size.
constexpr int kW = 16, kH = 12;

// Interleaved samples, row by row from the top, that depend on position and channel alone, so that
// two calls with the same count give the same picture. Sums wrap at 256: X = 15, Y = 11, C = 2
// gives 240 + 55 + 140 = 435, stored as 179.
Bytes Samples(int Channels) {
  Bytes Out;
  for (int Y = 0; Y < kH; ++Y)
    for (int X = 0; X < kW; ++X)
      for (int C = 0; C < Channels; ++C) Out.push_back(uint8_t((X * 16 + Y * 5 + C * 70) % 256));
  return Out;
}

// --- profiles, through Little CMS ---------------------------------------------

Bytes Saved(cmsHPROFILE Profile) {
  cmsUInt32Number Size = 0;
  // With no buffer Little CMS only reports the size needed; the second call then fills a buffer of
  // exactly that size.
  cmsSaveProfileToMem(Profile, nullptr, &Size);
  Bytes Out(Size);
  cmsSaveProfileToMem(Profile, Out.data(), &Size);
  // Saved takes over the handle and closes it, so a profile can be created right in the call and
  // must not be used afterwards.
  cmsCloseProfile(Profile);
  return Out;
}

constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};

// The caller owns the returned handle and has to close it, or pass it to Saved or ToSRGB, which
// do. One curve serves all three channels and is freed once; the profile keeps its own copy. Gamma
// is the decoding exponent, so 1.0 means that samples are proportional to light.
cmsHPROFILE RgbProfile(const cmsCIExyYTRIPLE& Primaries, double Gamma, cmsCIExyY White = kD65) {
  cmsToneCurve* Curve = cmsBuildGamma(nullptr, Gamma);
  cmsToneCurve* Curves[3] = {Curve, Curve, Curve};
  cmsHPROFILE Profile = cmsCreateRGBProfile(&White, &Primaries, Curves);
  cmsFreeToneCurve(Curve);
  return Profile;
}

// Each primary is x, y and Y. These differ from the sRGB primaries below in green alone, which is
// enough to change converted colours.
const cmsCIExyYTRIPLE kAdobePrimaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
const cmsCIExyYTRIPLE kSRGBPrimaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};

Bytes AdobeLike() { return Saved(RgbProfile(kAdobePrimaries, 2.2)); }
// A linear grey profile: a conversion to sRGB visibly lifts the middle greys, 128 to about 188, so
// a skipped conversion cannot pass unnoticed.
Bytes GreyGamma1() {
  cmsToneCurve* Curve = cmsBuildGamma(nullptr, 1.0);
  cmsHPROFILE Profile = cmsCreateGrayProfile(&kD65, Curve);
  cmsFreeToneCurve(Curve);
  return Saved(Profile);
}

// RGB (or grey) samples through the profile to sRGB, as red, green, blue.
Bytes ToSRGB(cmsHPROFILE Profile, const Bytes& In, bool Grey) {
  cmsHPROFILE SRGB = cmsCreate_sRGBProfile();
  cmsHTRANSFORM T =
      cmsCreateTransform(Profile, Grey ? TYPE_GRAY_8 : TYPE_RGB_8, SRGB, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  EXPECT_NE(T, nullptr);
  // cmsDoTransform counts pixels, not bytes: a grey pixel is one byte of In, an RGB pixel three.
  // The output has three bytes either way.
  const size_t Pixels = Grey ? In.size() : In.size() / 3;
  Bytes Out(Pixels * 3);
  cmsDoTransform(T, In.data(), Out.data(), static_cast<cmsUInt32Number>(Pixels));
  cmsDeleteTransform(T);
  cmsCloseProfile(SRGB);
  // The profile passed in is closed here as well, so each call needs a handle of its own.
  cmsCloseProfile(Profile);
  return Out;
}

// For a profile held as bytes. The handle opened here is closed by the overload above.
Bytes ToSRGB(const Bytes& Icc, const Bytes& In, bool Grey = false) {
  return ToSRGB(cmsOpenProfileFromMem(Icc.data(), static_cast<cmsUInt32Number>(Icc.size())), In, Grey);
}

// --- files -------------------------------------------------------------------

void Put32(Bytes& Out, uint32_t V) {
  // Most significant byte first, the order PNG uses for its integers: 100000 becomes 00 01 86 A0.
  for (int Shift = 24; Shift >= 0; Shift -= 8) Out.push_back(uint8_t(V >> Shift));
}

Bytes JpegWithSegments(const Bytes& File, const std::vector<Bytes>& App2) {
  // File has to begin with the two-byte SOI marker. The new segments go straight after it, ahead
  // of all other segments, in the order given; with no segments the file comes back unchanged.
  Bytes Out(File.begin(), File.begin() + 2);
  for (const Bytes& Data : App2) {
    Out.push_back(0xFF);
    Out.push_back(0xE2);
    // The segment length is big-endian and counts its own two bytes but not the marker: 214 bytes
    // of data are written as 216, 00 D8. Two bytes hold at most 65535, so Data may have up to
    // 65533 bytes.
    Out.push_back(uint8_t((Data.size() + 2) >> 8));
    Out.push_back(uint8_t(Data.size() + 2));
    Out.insert(Out.end(), Data.begin(), Data.end());
  }
  Out.insert(Out.end(), File.begin() + 2, File.end());
  return Out;
}

// The profile as APP2 chunks numbered Order[i] of Order.size() (1-based),
// each holding its share of the profile in number order.
std::vector<Bytes> IccChunks(const Bytes& Profile, const std::vector<int>& Order) {
  // The share is rounded up so that the chunks together cover the profile: 10 bytes in 3 chunks
  // give shares of 4, 4 and 2. Count is the length of Order, not its highest number, so {1, 2, 2}
  // announces three chunks and never supplies the third. Order must not be empty, as it is the
  // divisor.
  const size_t Count = Order.size(), Share = (Profile.size() + Count - 1) / Count;
  std::vector<Bytes> Out;
  for (const int Number : Order) {
    Bytes Data = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, uint8_t(Number), uint8_t(Count)};
    // Rounding up can place a late chunk's start past the end; clamping both ends leaves that
    // chunk empty instead of reading outside the profile.
    const size_t From = std::min(Profile.size(), Share * size_t(Number - 1));
    const size_t To = std::min(Profile.size(), From + Share);
    Data.insert(Data.end(), Profile.begin() + From, Profile.begin() + To);
    Out.push_back(Data);
  }
  return Out;
}

// Filled in place, index by index: GCC 12 takes vector growth by insert
// here for an overflow that is not there.
Bytes Chunk(const char* Type, const Bytes& Data) {
  // The 12 bytes around the data are the length, the type and the CRC, four each.
  Bytes Out(12 + Data.size());
  const auto Store32 = [&](size_t At, uint32_t V) {
    for (size_t I = 0; I < 4; ++I) Out[At + I] = uint8_t(V >> (24 - 8 * I));
  };
  // The length field counts the data alone, without type or CRC.
  Store32(0, static_cast<uint32_t>(Data.size()));
  for (size_t I = 0; I < 4; ++I) Out[4 + I] = uint8_t(Type[I]);
  for (size_t I = 0; I < Data.size(); ++I) Out[8 + I] = Data[I];
  // The CRC covers type and data but not the length, hence the start at byte 4. It has to be
  // computed after both are in place.
  const uLong Crc = crc32(0, Out.data() + 4, static_cast<uInt>(4 + Data.size()));
  Store32(8 + Data.size(), static_cast<uint32_t>(Crc));
  return Out;
}

Bytes IccpChunk(const Bytes& Profile) {
  // The profile's name with its terminating zero, then compression method 0, which is zlib's
  // deflate.
  Bytes Data = {'i', 'c', 'c', 0, 0};
  // compressBound gives the worst case to allocate. compress then sets Size to the bytes really
  // written, and only those go into the chunk.
  uLongf Size = compressBound(static_cast<uLong>(Profile.size()));
  Bytes Packed(Size);
  compress(Packed.data(), &Size, Profile.data(), static_cast<uLong>(Profile.size()));
  Data.insert(Data.end(), Packed.begin(), Packed.begin() + static_cast<std::ptrdiff_t>(Size));
  return Chunk("iCCP", Data);
}

// The data of chunks made up of 32-bit integers, such as gAMA with one value and cHRM with eight.
Bytes U32s(const std::vector<uint32_t>& Values) {
  Bytes Out;
  for (const uint32_t V : Values) Put32(Out, V);
  return Out;
}

// A PNG written by libpng (colour type 2, or 0 for grey) with Chunks after IHDR.
Bytes PngWith(const std::vector<Bytes>& Chunks, bool Grey = false) {
  const Bytes Pixels = Samples(Grey ? 1 : 3);
  std::vector<Bytes> Rows;
  const size_t RowBytes = size_t(kW) * (Grey ? 1 : 3);
  for (int Y = 0; Y < kH; ++Y) Rows.emplace_back(Pixels.begin() + Y * RowBytes, Pixels.begin() + (Y + 1) * RowBytes);
  const Bytes Plain = test::EncodeWithLibpng(kW, kH, 8, Grey ? 0 : 2, false, Rows);
  // 33 is the 8-byte signature plus IHDR's 13 bytes of data and 12 around them. The chunks
  // therefore stand before the image data, where PNG wants its colour chunks, and in the order
  // given, which several cases below depend on.
  Bytes Out(Plain.begin(), Plain.begin() + 33);  // signature and IHDR
  for (const Bytes& C : Chunks) Out.insert(Out.end(), C.begin(), C.end());
  Out.insert(Out.end(), Plain.begin() + 33, Plain.end());
  return Out;
}

// --- decoding ------------------------------------------------------------------

struct TShown {
  // The size is that after any turn. RGB holds Width × Height × 3 bytes from the top row down,
  // without row padding, so it compares directly with Decoded and ToSRGB.
  int32_t Width = 0, Height = 0;
  Bytes RGB;
  bool Converted = false;
};

// Both conversions are on unless switched off; the tests switch off one at a time to see the
// stored values or the stored position.
TReadOptions AsBrowsersShow(bool Colours = true, bool Orientation = true) {
  TReadOptions Options;
  Options.ConvertToSRGB = Colours;
  Options.ApplyOrientation = Orientation;
  return Options;
}

// The path under test: the options are set before the load, the file is read from a stream, and
// the image is assigned to a bitmap whose pixels are copied out. TImage needs SetReadOptions,
// LoadFromStream and ColoursConverted.
template <class TImage>
TShown Load(const Bytes& File, const TReadOptions& Options) {
  TImage Image;
  Image.SetReadOptions(Options);
  TMemoryStream Stream;
  Stream.WriteBuffer(File.data(), static_cast<int64_t>(File.size()));
  // Writing leaves the position at the end; the load has to start at the first byte.
  Stream.SetPosition(0);
  Image.LoadFromStream(Stream);
  TBitmap Bitmap;
  Bitmap.Assign(&Image);
  TShown Shown{Bitmap.Width(), Bitmap.Height(), {}, Image.ColoursConverted()};
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
    for (int32_t X = 0; X < Bitmap.Width(); ++X) {
      // Bitmap pixels are three bytes in the order blue, green, red, so they are turned round here
      // to match the reference side.
      const uint8_t* P = Bitmap.RowAddress(Y) + 3 * X;
      Shown.RGB.insert(Shown.RGB.end(), {P[2], P[1], P[0]});
    }
  return Shown;
}

// What libjpeg or libpng decode, as red, green, blue (or grey).
Bytes Decoded(readback::TFormat Format, const Bytes& File, bool Grey = false) {
  // The reference side of the comparisons. A file that fails to decode is reported with the
  // decoder's problem.
  const readback::TPicture P = readback::Decode(Format, File);
  EXPECT_TRUE(P.Decoded()) << P.Problem;
  Bytes Out;
  for (size_t I = 0; I < P.Rgba.size(); I += 4) {
    // Alpha is dropped. A grey picture has equal red, green and blue, so the first of them is the
    // sample.
    if (Grey) Out.push_back(P.Rgba[I]);
    else Out.insert(Out.end(), P.Rgba.begin() + I, P.Rgba.begin() + I + 3);
  }
  return Out;
}

// Load gives three bytes per pixel even for a grey picture; this brings one-byte grey samples to
// the same form.
Bytes Widened(const Bytes& Grey) {
  Bytes Out;
  for (const uint8_t V : Grey) Out.insert(Out.end(), 3, V);
  return Out;
}

// --- JPEG ----------------------------------------------------------------------

struct TJpegCase {
  // Also the last part of the test's name, so letters, digits and underscores only, and different
  // for each case.
  const char* Name;
  bool Grey;
  // A function rather than the segments themselves, so that the profiles are built when the test
  // runs, not when the cases are registered.
  std::function<std::vector<Bytes>()> App2;
  // The profile the picture is converted through; empty: left as stored.
  std::function<Bytes()> Expected;
};

class JpegProfiles : public testing::TestWithParam<TJpegCase> {};

TEST_P(JpegProfiles, ShowAsLittleCmsConvertsThem) {
  const TJpegCase& Case = GetParam();
  const Bytes Plain = test::EncodeWithLibjpeg(kW, kH, Case.Grey ? 1 : 3, Samples(Case.Grey ? 1 : 3), 95);
  const Bytes File = JpegWithSegments(Plain, Case.App2());
  // JPEG is lossy, so the expected colours start from what libjpeg decodes from this file, not
  // from Samples.
  const Bytes Stored = Decoded(readback::TFormat::Jpeg, File, Case.Grey);
  const Bytes Profile = Case.Expected();
  const TShown Shown = Load<TJPEGImage>(File, AsBrowsersShow());
  // An empty profile stands for "no conversion", so it decides both the flag expected here and the
  // pixels expected next.
  EXPECT_EQ(Shown.Converted, !Profile.empty());
  EXPECT_EQ(Shown.RGB, Profile.empty() ? (Case.Grey ? Widened(Stored) : Stored) : ToSRGB(Profile, Stored, Case.Grey));
  // Not asked: the values as stored.
  const TShown Kept = Load<TJPEGImage>(File, AsBrowsersShow(false));
  // The same file with colours off: neither the flag nor the pixels may show a trace of the
  // profile.
  EXPECT_FALSE(Kept.Converted);
  EXPECT_EQ(Kept.RGB, Case.Grey ? Widened(Stored) : Stored);
}

// A profile is expected to apply only when its chunks are complete and it fits the samples. Chunk
// order in the file does not matter, since the numbers give the sequence. A missing or repeated
// chunk, bytes that are no profile, an RGB profile on grey samples and sRGB itself all leave the
// picture as stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, JpegProfiles,
    testing::Values(
        TJpegCase{"OneChunk", false, [] { return IccChunks(AdobeLike(), {1}); }, AdobeLike},
        TJpegCase{"ThreeChunksOutOfOrder", false, [] { return IccChunks(AdobeLike(), {2, 3, 1}); }, AdobeLike},
        TJpegCase{"AChunkMissing", false, [] {
                    auto C = IccChunks(AdobeLike(), {1, 2, 3});
                    // Leaves chunks 1 and 3, both still announcing a total of three.
                    C.erase(C.begin() + 1);
                    return C;
                  }, [] { return Bytes{}; }},
        TJpegCase{"AChunkTwice", false, [] { return IccChunks(AdobeLike(), {1, 2, 2}); }, [] { return Bytes{}; }},
        TJpegCase{"SRGB", false, [] { return IccChunks(Saved(cmsCreate_sRGBProfile()), {1}); },
                  [] { return Bytes{}; }},
        TJpegCase{"NotAProfile", false, [] { return IccChunks(Bytes(200, 7), {1}); }, [] { return Bytes{}; }},
        TJpegCase{"GreyProfileOnGrey", true, [] { return IccChunks(GreyGamma1(), {1}); }, GreyGamma1},
        TJpegCase{"RgbProfileOnGrey", true, [] { return IccChunks(AdobeLike(), {1}); }, [] { return Bytes{}; }},
        TJpegCase{"Untagged", false, [] { return std::vector<Bytes>{}; }, [] { return Bytes{}; }}),
    [](const testing::TestParamInfo<TJpegCase>& I) { return std::string(I.param.Name); });

// Profiles other programs wrote (Ghostscript's, in libgs-common).
Bytes SystemProfile(const char* Name) { return test::ReadFileBytes(std::string("/usr/share/color/icc/ghostscript/") + Name); }

TEST(JpegSystemProfiles, AdobeRgbConvertsAndSRGBStaysAsStored) {
  const Bytes Plain = test::EncodeWithLibjpeg(kW, kH, 3, Samples(3), 95);
  const Bytes Adobe = SystemProfile("a98.icc");
  ASSERT_FALSE(Adobe.empty());
  const Bytes File = JpegWithSegments(Plain, IccChunks(Adobe, {1}));
  const Bytes Stored = Decoded(readback::TFormat::Jpeg, File);
  const TShown Shown = Load<TJPEGImage>(File, AsBrowsersShow());
  EXPECT_TRUE(Shown.Converted);
  EXPECT_EQ(Shown.RGB, ToSRGB(Adobe, Stored));
  const TShown SRGB = Load<TJPEGImage>(JpegWithSegments(Plain, IccChunks(SystemProfile("srgb.icc"), {1})), AsBrowsersShow());
  EXPECT_FALSE(SRGB.Converted);
  EXPECT_EQ(SRGB.RGB, Stored);
}

// The CMYK samples libjpeg decodes, as stored (Adobe's inverted form).
Bytes DecodedInk(const Bytes& File) {
  jpeg_decompress_struct Info;
  jpeg_error_mgr Error;
  // The error handler has to be in place before the decompressor is created, because creating it
  // can already report errors. The standard handler ends the process on a fatal error.
  Info.err = jpeg_std_error(&Error);
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, File.data(), static_cast<unsigned long>(File.size()));
  jpeg_read_header(&Info, TRUE);
  // Set between reading the header and starting, the only time at which libjpeg accepts a choice
  // of output colours. Asking for CMYK keeps four samples per pixel.
  Info.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&Info);
  Bytes Ink(size_t(Info.output_width) * Info.output_height * 4);
  while (Info.output_scanline < Info.output_height) {
    // output_scanline moves on with each row read, so it serves both as loop counter and as index
    // of the row to fill.
    JSAMPROW Row = &Ink[size_t(Info.output_scanline) * Info.output_width * 4];
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  return Ink;
}

TEST(JpegInkProfile, CmykThroughItsProfileAsLittleCmsConvertsIt) {
  const Bytes Cmyk = SystemProfile("default_cmyk.icc");
  // One segment holds at most 65533 bytes of data, 14 of which are the ICC header, leaving 65519
  // for the profile. A larger one cannot fit in a single chunk; the four used below have room for
  // 262076 bytes.
  ASSERT_GT(Cmyk.size(), 65519u);  // several APP2 chunks
  const Bytes Plain = test::EncodeInkWithLibjpeg(kW, kH, Samples(4), false);
  const Bytes File = JpegWithSegments(Plain, IccChunks(Cmyk, {1, 2, 3, 4}));
  const Bytes Ink = DecodedInk(File);
  cmsHPROFILE Profile = cmsOpenProfileFromMem(Cmyk.data(), static_cast<cmsUInt32Number>(Cmyk.size()));
  cmsHPROFILE SRGB = cmsCreate_sRGBProfile();
  // The _REV format reads inverted ink, where 255 means none, matching the form in which
  // DecodedInk returns the samples.
  cmsHTRANSFORM T = cmsCreateTransform(Profile, TYPE_CMYK_8_REV, SRGB, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  Bytes Expected(size_t(kW) * kH * 3);
  cmsDoTransform(T, Ink.data(), Expected.data(), kW * kH);
  cmsDeleteTransform(T);
  cmsCloseProfile(SRGB);
  cmsCloseProfile(Profile);
  const TShown Shown = Load<TJPEGImage>(File, AsBrowsersShow());
  EXPECT_TRUE(Shown.Converted);
  EXPECT_EQ(Shown.RGB, Expected);
  // Without colour management, or with a profile of RGB samples: the plain
  // conversion.
  const Bytes Plainly = Load<TJPEGImage>(Plain, AsBrowsersShow()).RGB;
  EXPECT_EQ(Load<TJPEGImage>(File, AsBrowsersShow(false)).RGB, Plainly);
  // An RGB profile describes three channels and cannot apply to four-channel ink, so the result
  // has to equal that of the file without a profile.
  const TShown Mismatched = Load<TJPEGImage>(JpegWithSegments(Plain, IccChunks(AdobeLike(), {1})), AsBrowsersShow());
  EXPECT_FALSE(Mismatched.Converted);
  EXPECT_EQ(Mismatched.RGB, Plainly);
}

// --- PNG -----------------------------------------------------------------------

struct TPngCase {
  const char* Name;
  bool Grey;
  // The chunks in file order, as PngWith inserts them after IHDR.
  std::function<std::vector<Bytes>()> Chunks;
  // The profile Little CMS converts the stored values through; none: left
  // as stored.
  std::function<cmsHPROFILE()> Expected;
};

class PngColours : public testing::TestWithParam<TPngCase> {};

TEST_P(PngColours, ShowAsBrowsersShowThem) {
  const TPngCase& Case = GetParam();
  const Bytes File = PngWith(Case.Chunks(), Case.Grey);
  const Bytes Stored = Decoded(readback::TFormat::Png, File, Case.Grey);
  // A fresh handle, or null for no conversion. ToSRGB closes it in the comparison below, so it
  // must not be used after that.
  cmsHPROFILE Profile = Case.Expected();
  const TShown Shown = Load<TPngImage>(File, AsBrowsersShow());
  EXPECT_EQ(Shown.Converted, Profile != nullptr);
  EXPECT_EQ(Shown.RGB, Profile ? ToSRGB(Profile, Stored, Case.Grey) : Case.Grey ? Widened(Stored) : Stored);
  const TShown Kept = Load<TPngImage>(File, AsBrowsersShow(false));
  EXPECT_EQ(Kept.RGB, Case.Grey ? Widened(Stored) : Stored);
}

cmsHPROFILE None() { return nullptr; }
// The caller gets an open handle; in these cases ToSRGB closes it.
cmsHPROFILE Open(const Bytes& Icc) { return cmsOpenProfileFromMem(Icc.data(), static_cast<cmsUInt32Number>(Icc.size())); }

// A profile padded with zeros to Size bytes (Little CMS reads the size the
// header declares).
Bytes Padded(Bytes Icc, size_t Size) {
  // The declared size in the header stays as it was, so the added zeros lengthen the chunk's
  // inflated data without changing the profile. They also compress to very little, which keeps the
  // file small.
  Icc.resize(Size, 0);
  return Icc;
}

// The two limit cases differ by a single inflated byte: exactly kMaxInflatedChunkBytes converts,
// one more does not. Where sRGB and iCCP both appear, the first in the file decides. A damaged
// iCCP does not fall back to gAMA, and a gamma of zero, which has no inverse, counts as no gamma.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngColours,
    testing::Values(
        TPngCase{"Iccp", false, [] { return std::vector<Bytes>{IccpChunk(AdobeLike())}; }, [] { return Open(AdobeLike()); }},
        TPngCase{"IccpAtTheLimit", false,
                 [] { return std::vector<Bytes>{IccpChunk(Padded(AdobeLike(), kMaxInflatedChunkBytes))}; },
                 [] { return Open(AdobeLike()); }},
        TPngCase{"IccpAboveTheLimit", false,
                 [] { return std::vector<Bytes>{IccpChunk(Padded(AdobeLike(), kMaxInflatedChunkBytes + 1))}; }, None},
        TPngCase{"GammaOne", false, [] { return std::vector<Bytes>{Chunk("gAMA", U32s({100000}))}; },
                 [] { return RgbProfile(kSRGBPrimaries, 1.0); }},
        TPngCase{"GammaAndChromaticities", false,
                 [] {
                   // PNG stores these values times 100000. gAMA is the encoding exponent, the
                   // inverse of the profile's: 0.55555 is 1 / 1.8. cHRM lists x and y for white,
                   // red, green and blue, so 31270 and 32900 are the white point 0.3127, 0.3290.
                   return std::vector<Bytes>{
                       Chunk("gAMA", U32s({55555})),
                       Chunk("cHRM", U32s({31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000}))};
                 },
                 [] { return RgbProfile(kAdobePrimaries, 1.8); }},
        TPngCase{"GreyGamma", true, [] { return std::vector<Bytes>{Chunk("gAMA", U32s({100000}))}; },
                 [] {
                   // gAMA 100000 is 1.0, its own inverse, so the matching grey profile is linear.
                   cmsToneCurve* Curve = cmsBuildGamma(nullptr, 1.0);
                   cmsHPROFILE P = cmsCreateGrayProfile(&kD65, Curve);
                   cmsFreeToneCurve(Curve);
                   return P;
                 }},
        TPngCase{"SRGBBeforeGamma", false,
                 [] { return std::vector<Bytes>{Chunk("sRGB", {0}), Chunk("gAMA", U32s({100000}))}; }, None},
        TPngCase{"SRGBBeforeIccp", false, [] { return std::vector<Bytes>{Chunk("sRGB", {0}), IccpChunk(AdobeLike())}; },
                 None},
        TPngCase{"IccpBeforeSRGB", false, [] { return std::vector<Bytes>{IccpChunk(AdobeLike()), Chunk("sRGB", {0})}; },
                 [] { return Open(AdobeLike()); }},
        TPngCase{"DamagedIccpIgnoresGamma", false,
                 [] { return std::vector<Bytes>{Chunk("iCCP", {'x', 0, 0, 1, 2, 3}), Chunk("gAMA", U32s({100000}))}; },
                 None},
        TPngCase{"SRGBProfile", false, [] { return std::vector<Bytes>{IccpChunk(Saved(cmsCreate_sRGBProfile()))}; },
                 None},
        TPngCase{"GammaZero", false, [] { return std::vector<Bytes>{Chunk("gAMA", U32s({0}))}; }, None},
        TPngCase{"Untagged", false, [] { return std::vector<Bytes>{}; }, None}),
    [](const testing::TestParamInfo<TPngCase>& I) { return std::string(I.param.Name); });

// --- PNG eXIf ------------------------------------------------------------------

Bytes ExifTiff(unsigned Orientation) {
  // The smallest TIFF block with an orientation: "MM" for big-endian, 42, the directory's offset
  // 8, one entry, then a zero offset for no further directory. The entry is tag 0x0112, type 3 (a
  // 16-bit number), count 1; such a value sits in the first two bytes of its four-byte field, and
  // the rest is zero.
  return {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, uint8_t(Orientation >> 8),
          uint8_t(Orientation), 0, 0, 0, 0, 0, 0};
}

TEST(PngOrientation, TheExifChunkTurnsThePictureWhenAsked) {
  // eXIf holds the bare TIFF block, without the "Exif" prefix that a JPEG segment carries.
  const Bytes File = PngWith({Chunk("eXIf", ExifTiff(8))});
  const Bytes Stored = Decoded(readback::TFormat::Png, File);
  const TShown Shown = Load<TPngImage>(File, AsBrowsersShow());
  // Fatal checks, because the loop below indexes the pixels by these dimensions.
  ASSERT_EQ(Shown.Width, kH);
  ASSERT_EQ(Shown.Height, kW);
  // 8: a quarter anticlockwise; the shown pixel (X, Y) is the stored (W-1-Y, X).
  int Wrong = 0;
  // Runs over the shown picture, 16 rows of 12. Its top-left pixel is compared with stored (15,
  // 0), its bottom-right (11, 15) with stored (0, 11). Counting mismatches gives one failure
  // message instead of up to 192.
  for (int Y = 0; Y < kW; ++Y)
    for (int X = 0; X < kH; ++X)
      Wrong += std::memcmp(&Shown.RGB[(size_t(Y) * kH + X) * 3], &Stored[(size_t(X) * kW + (kW - 1 - Y)) * 3], 3) != 0;
  EXPECT_EQ(Wrong, 0);
  // Colours stay on and only the turn is off; an untagged picture then comes out exactly as
  // stored.
  const TShown Kept = Load<TPngImage>(File, AsBrowsersShow(true, false));
  EXPECT_EQ(Kept.Width, kW);
  EXPECT_EQ(Kept.RGB, Stored);
}

// --- henkan-convert ------------------------------------------------------------

std::string Convert() { return test::BinDir() + "/henkan-convert"; }

TEST(ConvertShown, TurnsAndConvertsByDefaultAndKeepsWhenAsked) {
  test::TTempDir Dir;
  const Bytes Jpeg = test::EncodeWithLibjpeg(kW, kH, 3, Samples(3), 95);
  // In a JPEG the TIFF block follows this six-byte identifier.
  Bytes Exif = {'E', 'x', 'i', 'f', 0, 0};
  // 6 asks for a quarter turn clockwise, so the stored 16 by 12 is shown as 12 by 16.
  const Bytes T = ExifTiff(6);
  Exif.insert(Exif.end(), T.begin(), T.end());
  std::vector<Bytes> Segments = IccChunks(AdobeLike(), {1});
  Bytes File = JpegWithSegments(Jpeg, Segments);
  // The EXIF block in APP1 after SOI.
  Bytes App1 = {0xFF, 0xE1, uint8_t((Exif.size() + 2) >> 8), uint8_t(Exif.size() + 2)};
  App1.insert(App1.end(), Exif.begin(), Exif.end());
  // Inserted at byte 2, the block ends up ahead of the APP2 profile segment added before it.
  File.insert(File.begin() + 2, App1.begin(), App1.end());
  const std::string In = Dir.File("photo.jpg");
  test::WriteFileBytes(In, File);

  std::string Out;
  ASSERT_EQ(test::RunCommand({Convert(), "--info", In}, &Out), 0);
  // The second and third fields are width and height, already turned; with --keep-orientation
  // below they are the stored 16 and 12.
  EXPECT_EQ(Out, "photo.jpg\t12\t16\tpf24bit\tafDefined\tbmDIB\tjpeg\t1\n");
  ASSERT_EQ(test::RunCommand({Convert(), "--info", "--keep-orientation", In}, &Out), 0);
  EXPECT_EQ(Out, "photo.jpg\t16\t12\tpf24bit\tafDefined\tbmDIB\tjpeg\t1\n");

  ASSERT_EQ(test::RunCommand({Convert(), "-f", "png", "--report", "-o", Dir.Path(), In}, &Out), 0);
  EXPECT_NE(Out.find("\tprofile=applied\n"), std::string::npos) << Out;
  ASSERT_EQ(test::RunCommand({Convert(), "-f", "png", "--report", "--keep-colours", "-o", Dir.Path(), In}, &Out), 0);
  // With --keep-colours the report must leave the profile field out altogether, not just give it
  // another value.
  EXPECT_EQ(Out.find("profile="), std::string::npos) << Out;
}

}  // namespace
}  // namespace henkan
