#include <henkan/raster/colour_profile.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <lcms2.h>

namespace henkan {

namespace {

struct TProfileClose {
  void operator()(void* Profile) const { cmsCloseProfile(Profile); }
};
struct TTransformDelete {
  void operator()(void* Transform) const { cmsDeleteTransform(Transform); }
};
struct TToneCurveFree {
  void operator()(cmsToneCurve* Curve) const { cmsFreeToneCurve(Curve); }
};
using TProfile = std::unique_ptr<void, TProfileClose>;
using TTransform = std::unique_ptr<void, TTransformDelete>;
using TToneCurve = std::unique_ptr<cmsToneCurve, TToneCurveFree>;

// libpng's bounds for a gAMA value (gamma 0.00016 to 6250): beyond them the
// chunk is dropped.
constexpr uint32_t kLeastGamma = 16, kMostGamma = 625000000;

// sRGB's primaries and D65 white, which a PNG without a valid cHRM has.
constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
constexpr cmsCIExyYTRIPLE kSRGBPrimaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};

bool PlausibleChromaticity(uint32_t X, uint32_t Y) { return Y > 0 && X <= 100000 && Y <= 100000 - X; }

// The tone curve the file's gamma says (decoding exponent 1 / gamma), or
// sRGB's own curve without one.
TToneCurve ToneCurveOf(uint32_t Gamma) {
  if (Gamma >= kLeastGamma && Gamma <= kMostGamma) return TToneCurve(cmsBuildGamma(nullptr, 100000.0 / Gamma));
  const cmsFloat64Number SRGB[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  return TToneCurve(cmsBuildParametricToneCurve(nullptr, 4, SRGB));
}

// A matrix-shaper profile from PNG's gamma and chromaticities; for grey
// pictures a grey one of that gamma.
TProfile ProfileOfChunks(const TColourSource& Source, TColourPixels Pixels) {
  cmsCIExyY White = kD65;
  cmsCIExyYTRIPLE Primaries = kSRGBPrimaries;
  if (const auto& C = Source.Chromaticities) {
    bool Plausible = true;
    for (size_t I = 0; I < 8; I += 2) Plausible = Plausible && PlausibleChromaticity((*C)[I], (*C)[I + 1]);
    if (Plausible) {
      auto xyY = [&](size_t I) { return cmsCIExyY{(*C)[I] / 100000.0, (*C)[I + 1] / 100000.0, 1.0}; };
      White = xyY(0);
      Primaries = {xyY(2), xyY(4), xyY(6)};
    }
  }
  const TToneCurve Curve = ToneCurveOf(Source.Gamma);
  if (!Curve) return {};
  if (Pixels == TColourPixels::cpGrey) return TProfile(cmsCreateGrayProfile(&kD65, Curve.get()));
  cmsToneCurve* Curves[3] = {Curve.get(), Curve.get(), Curve.get()};
  return TProfile(cmsCreateRGBProfile(&White, &Primaries, Curves));
}

bool UsableClass(cmsProfileClassSignature Class) {
  return Class == cmsSigInputClass || Class == cmsSigDisplayClass || Class == cmsSigOutputClass ||
         Class == cmsSigColorSpaceClass;
}

TProfile SourceProfile(const TColourSource& Source, TColourPixels Pixels) {
  if (Source.IccProfile.empty()) return ProfileOfChunks(Source, Pixels);
  if (Source.IccProfile.size() > std::numeric_limits<cmsUInt32Number>::max()) return {};
  TProfile Profile(cmsOpenProfileFromMem(Source.IccProfile.data(),
                                         static_cast<cmsUInt32Number>(Source.IccProfile.size())));
  if (!Profile || !UsableClass(cmsGetDeviceClass(Profile.get()))) return {};
  const cmsColorSpaceSignature Wanted = Pixels == TColourPixels::cpColour ? cmsSigRgbData
                                        : Pixels == TColourPixels::cpGrey ? cmsSigGrayData
                                                                          : cmsSigCmykData;
  if (cmsGetColorSpace(Profile.get()) != Wanted) return {};
  return Profile;
}

// Whether the transform leaves every colour of a lattice (and every grey)
// within one level of where it was: the picture is sRGB already, and its
// values stay as stored.
bool KeepsValues(void* Transform, TColourPixels Pixels) {
  std::vector<uint8_t> In, Out;
  if (Pixels == TColourPixels::cpGrey) {
    for (int V = 0; V < 256; ++V) In.push_back(static_cast<uint8_t>(V));
  } else {
    for (int V = 0; V < 256; ++V) In.insert(In.end(), 3, static_cast<uint8_t>(V));
    for (int B = 0; B <= 256; B += 32)
      for (int G = 0; G <= 256; G += 32)
        for (int R = 0; R <= 256; R += 32)
          In.insert(In.end(), {static_cast<uint8_t>(B - B / 256), static_cast<uint8_t>(G - G / 256),
                               static_cast<uint8_t>(R - R / 256)});
  }
  const size_t Count = Pixels == TColourPixels::cpGrey ? In.size() : In.size() / 3;
  Out.resize(Count * 3);
  cmsDoTransform(Transform, In.data(), Out.data(), static_cast<cmsUInt32Number>(Count));
  for (size_t I = 0; I < Out.size(); ++I) {
    const int Was = Pixels == TColourPixels::cpGrey ? In[I / 3] : In[I];
    if (std::abs(Out[I] - Was) > 1) return false;
  }
  return true;
}

}  // namespace

bool ConvertToSRGB(TRaster& Raster, const TColourSource& Source, TColourPixels Pixels) {
  if (!Source.Tagged() || Pixels == TColourPixels::cpInk) return false;
  const unsigned Bytes = Raster.BitCount() / 8;
  if (Raster.BitCount() != 24 && Raster.BitCount() != 32) return false;
  const TProfile Profile = SourceProfile(Source, Pixels);
  if (!Profile) return false;
  const TProfile SRGB(cmsCreate_sRGBProfile());
  if (!SRGB) return false;
  const cmsUInt32Number InFormat = Pixels == TColourPixels::cpGrey ? TYPE_GRAY_8 : TYPE_BGR_8;
  const TTransform Transform(
      cmsCreateTransform(Profile.get(), InFormat, SRGB.get(), TYPE_BGR_8, INTENT_PERCEPTUAL, 0));
  if (!Transform || KeepsValues(Transform.get(), Pixels)) return false;

  // One row at a time through buffers of the transform's own layout: grey
  // takes one sample a pixel, and alpha stays where it is.
  const size_t Width = static_cast<size_t>(Raster.Width());
  std::vector<uint8_t> In(Width * 3), Out(Width * 3);
  for (int32_t Y = 0; Y < Raster.Height(); ++Y) {
    uint8_t* Row = Raster.Row(Y);
    for (size_t X = 0; X < Width; ++X) {
      if (Pixels == TColourPixels::cpGrey) In[X] = Row[Bytes * X];
      else std::memcpy(&In[3 * X], Row + Bytes * X, 3);
    }
    cmsDoTransform(Transform.get(), In.data(), Out.data(), static_cast<cmsUInt32Number>(Width));
    for (size_t X = 0; X < Width; ++X) std::memcpy(Row + Bytes * X, &Out[3 * X], 3);
  }
  return true;
}

std::unique_ptr<TInkToSRGB> TInkToSRGB::Create(const std::vector<uint8_t>& IccProfile) {
  TColourSource Source;
  Source.IccProfile = IccProfile;
  if (IccProfile.empty()) return nullptr;
  const TProfile Profile = SourceProfile(Source, TColourPixels::cpInk);
  if (!Profile) return nullptr;
  const TProfile SRGB(cmsCreate_sRGBProfile());
  if (!SRGB) return nullptr;
  // _REV: the samples inverted, as Adobe writes them.
  void* Transform = cmsCreateTransform(Profile.get(), TYPE_CMYK_8_REV, SRGB.get(), TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
  if (Transform == nullptr) return nullptr;
  return std::unique_ptr<TInkToSRGB>(new TInkToSRGB(Transform));
}

TInkToSRGB::~TInkToSRGB() { cmsDeleteTransform(FTransform); }

void TInkToSRGB::Convert(const uint8_t* Ink, uint8_t* BGR, size_t Width) const {
  cmsDoTransform(FTransform, Ink, BGR, static_cast<cmsUInt32Number>(Width));
}

}  // namespace henkan
