// Writes the seed corpus of the fuzz targets: small BMP and GIF files,
// valid and broken, one of each shape the readers have a path for, and
// small PNG files of every colour type, bit depth and interlace (libpng's
// and ours).
//   make_seed_corpus DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <lcms2.h>
#include <zlib.h>

#include <henkan/gif/gif_image.h>
#include <henkan/png/png_image.h>
#include "tests/support/bmp_builder.h"
#include "tests/support/reference_encoders.h"

using namespace henkan;
using henkan::test::BmpStride;
using henkan::test::BuildBmp;
using henkan::test::TBmpLayout;

namespace {

// Set by main before the first Save, which joins every file name to it.
std::filesystem::path Dir;
// Goes up by one for each Save call, so main's total counts a name saved twice as two.
int Written = 0;

// Writes one seed file. The extension defaults to BMP, so GIF and PNG callers must pass theirs.
// Binary mode keeps 0x0A bytes from being translated on platforms that do so, and an existing file
// of that name is replaced.
void Save(const std::string& Name, const std::vector<uint8_t>& Bytes, const char* Extension = ".bmp") {
  std::ofstream Out(Dir / (Name + Extension), std::ios::binary);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  ++Written;
}

// Deterministic bytes with some structure.
std::vector<uint8_t> Pattern(size_t Count, uint32_t Seed) {
  std::vector<uint8_t> Out(Count);
  // The xorshift steps below can never leave a state of 0; adding 1 lets seed 0 start from 1. The
  // same seed gives the same bytes, so the corpus can be reproduced.
  uint32_t X = Seed * 2654435761u + 1;
  for (size_t I = 0; I < Count; ++I) {
    X ^= X << 13;
    X ^= X >> 17;
    X ^= X << 5;
    Out[I] = static_cast<uint8_t>(X);
  }
  return Out;
}

std::vector<TRGBQuad> Palette(size_t Count) {
  std::vector<TRGBQuad> Out(Count);
  // The casts keep the low byte, so any count works: entry 7 is {3, 125, 164}, and entry 256
  // repeats entry 0.
  for (size_t I = 0; I < Count; ++I)
    Out[I] = {static_cast<uint8_t>(I * 37), static_cast<uint8_t>(I * 91), static_cast<uint8_t>(255 - I * 13), 0};
  return Out;
}

// Builds a consistent layout, which callers then bend one field at a time. Pixels and colours are
// sized here, so a field changed afterwards leaves them as they were.
TBmpLayout Plain(int32_t Width, int32_t Height, uint16_t Bits, uint32_t HeaderSize = 40) {
  TBmpLayout S;
  S.Width = Width;
  S.Height = Height;
  S.BitCount = Bits;
  S.HeaderSize = HeaderSize;
  // A negative height means top-down rows; only its magnitude sizes the pixel data, so -4 gives
  // four rows.
  const int32_t Rows = Height < 0 ? -Height : Height;
  S.Pixels = Pattern(BmpStride(Width, Bits) * static_cast<size_t>(Rows), static_cast<uint32_t>(Width * 31 + Bits));
  // One entry for every index the depth can hold: 2, 16 or 256.
  if (Bits <= 8) S.Colors = Palette(size_t{1} << Bits);
  return S;
}

// Run-length data: a few runs, an absolute block, a delta, line ends.
std::vector<uint8_t> Rle8(int32_t Width, int32_t Height) {
  std::vector<uint8_t> D;
  for (int32_t Y = 0; Y < Height; ++Y) {
    // The codes of this row must add up to the width: for 6 pixels, 4 absolute ones and a run of
    // 2.
    if (Y == 1 && Width >= 4) {
      D.insert(D.end(), {0, 4, 1, 2, 3, 4});  // absolute, 4 bytes (even)
      D.insert(D.end(), {static_cast<uint8_t>(Width - 4), 9});
    } else if (Y == 2 && Width >= 3) {
      // The escape 0, 2 takes a column and a row distance, here 1 and 0. For a width of 6 the row
      // is 1 pixel, 1 skipped and a run of 4.
      D.insert(D.end(), {1, 5, 0, 2, 1, 0});  // one pixel, then a move right
      D.insert(D.end(), {static_cast<uint8_t>(Width - 2), 7});
    } else {
      D.insert(D.end(), {static_cast<uint8_t>(Width), static_cast<uint8_t>(Y * 17)});
    }
    D.insert(D.end(), {0, 0});
  }
  // The escape 0, 1 ends the bitmap; it follows the 0, 0 that ended the last row.
  D.insert(D.end(), {0, 1});
  return D;
}

std::vector<uint8_t> Rle4(int32_t Width, int32_t Height) {
  std::vector<uint8_t> D;
  for (int32_t Y = 0; Y < Height; ++Y) {
    if (Y == 1 && Width >= 3) {
      D.insert(D.end(), {0, 3, 0x12, 0x30, 0, 0});  // absolute, 3 nibbles, padded
      if (Width > 3) D.insert(D.end(), {static_cast<uint8_t>(Width - 3), 0xAB});
    } else {
      // An RLE4 count is in pixels and its byte holds two alternating colours: in row 2 of a
      // 7-pixel picture, 0x25 gives 2 5 2 5 2 5 2.
      D.insert(D.end(), {static_cast<uint8_t>(Width), static_cast<uint8_t>(0x10 * Y + 5)});
    }
    D.insert(D.end(), {0, 0});
  }
  D.insert(D.end(), {0, 1});
  return D;
}

// GIF seeds, written by our own writer (the reader's round trip starts
// from them) and cut or spoilt from there.
TGIFFrame* AddGifFrame(TGIFImage& Image, int Left, int Top, int Width, int Height, int Colors, uint32_t Seed,
                       bool LocalTable) {
  // Creating the frame on the image also puts it into the image's list, where SaveGifSeeds later
  // finds it by index.
  TGIFFrame* Frame = TGIFFrame::Create(&Image);
  Frame->SetBounds(Left, Top, Width, Height);
  // Without a local table the frame relies on the global one, which must then hold at least Colors
  // entries.
  if (LocalTable)
    for (int I = 0; I < Colors; ++I) Frame->ColorMap()->Add(static_cast<TColor>((I * 0x3B1F + Seed * 0x51) & 0xFFFFFF));
  const std::vector<uint8_t> Noise = Pattern(static_cast<size_t>(Width) * Height, Seed);
  // The remainder keeps each index below Colors. With 4 colours, X = 5, Y = 2 and a noise byte of
  // 7, the sum 2 + 2 + 1 gives index 1.
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) Frame->RowAt(Y)[X] = static_cast<uint8_t>((X / 2 + Y + Noise[Y * Width + X] % 3) % Colors);
  return Frame;
}

std::vector<uint8_t> GifBytes(TGIFImage& Image) {
  TMemoryStream Stream;
  Image.SaveToStream(Stream);
  return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

// Layouts our writer does not make: a control block governing a plain-text
// block and another the image after it, a first image larger than the
// screen and a later one beyond it, the widest LZW codes.
std::vector<uint8_t> GifScreen(int Width, int Height) {
  // Four greys in the global table.
  std::vector<uint8_t> Out = {'G', 'I', 'F', '8', '9', 'a', static_cast<uint8_t>(Width), 0, static_cast<uint8_t>(Height),
                              0, 0x91, 0, 0};
  for (uint8_t Grey : {0x00, 0x55, 0xAA, 0xFF}) Out.insert(Out.end(), 3, Grey);
  return Out;
}

// An image every pixel of which is the literal code Index: a clear code,
// the literals, the end code, each at the width a decoder reads it with
// (it grows when the next free code reaches a power of two, every literal
// after the first adding one).
void PutGifImage(std::vector<uint8_t>& Out, int Left, int Top, int Width, int Height, int MinCodeSize, int Index) {
  Out.insert(Out.end(), {0x2C, static_cast<uint8_t>(Left), 0, static_cast<uint8_t>(Top), 0, static_cast<uint8_t>(Width),
                         0, static_cast<uint8_t>(Height), 0, 0, static_cast<uint8_t>(MinCodeSize)});
  std::vector<int> Codes = {1 << MinCodeSize};
  Codes.insert(Codes.end(), static_cast<size_t>(Width * Height), Index);
  Codes.push_back((1 << MinCodeSize) + 1);
  std::vector<uint8_t> Packed;
  uint32_t Bits = 0;
  int Count = 0, CodeWidth = MinCodeSize + 1, Next = (1 << MinCodeSize) + 2;
  for (size_t I = 0; I < Codes.size(); ++I) {
    Bits |= static_cast<uint32_t>(Codes[I]) << Count;
    for (Count += CodeWidth; Count >= 8; Count -= 8, Bits >>= 8) Packed.push_back(static_cast<uint8_t>(Bits));
    if (I >= 2 && Next < 4096 && ++Next == 1 << CodeWidth && CodeWidth < 12) ++CodeWidth;
  }
  if (Count > 0) Packed.push_back(static_cast<uint8_t>(Bits));
  Out.push_back(static_cast<uint8_t>(Packed.size()));
  Out.insert(Out.end(), Packed.begin(), Packed.end());
  Out.push_back(0);
}

void SaveHandMadeGifSeeds() {
  const std::vector<uint8_t> Control = {0x21, 0xF9, 0x04, 0x01, 0x07, 0x00, 0x01, 0x00};
  const std::vector<uint8_t> PlainText = {0x21, 0x01, 0x0C, 0, 0, 0, 0, 4, 0, 2, 0, 2, 2, 1, 0, 0x02, 'h', 'i', 0x00};
  std::vector<uint8_t> Text = GifScreen(4, 2);
  for (const auto* Block : {&Control, &PlainText, &Control}) Text.insert(Text.end(), Block->begin(), Block->end());
  PutGifImage(Text, 0, 0, 4, 2, 2, 2);
  Text.push_back(0x3B);
  Save("gif_plain_text_control", Text, ".gif");

  std::vector<uint8_t> Screen = GifScreen(3, 2);
  PutGifImage(Screen, 1, 0, 4, 3, 2, 1);
  PutGifImage(Screen, 3, 2, 3, 2, 2, 3);
  Screen.push_back(0x3B);
  Save("gif_beyond_the_screen", Screen, ".gif");

  std::vector<uint8_t> Wide = GifScreen(3, 2);
  PutGifImage(Wide, 0, 0, 3, 2, 11, 0x103);
  Wide.push_back(0x3B);
  Save("gif_code_size_11", Wide, ".gif");
}

void SaveGifSeeds() {
  {
    TGIFImage Image;
    for (TColor C : {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00}) Image.GlobalColorMap()->Add(C);
    AddGifFrame(Image, 0, 0, 8, 6, 4, 1, false);
    Save("gif87a", GifBytes(Image), ".gif");
    Image.Images()->FrameAt(0)->SetInterlaced(true);
    Save("gif_interlaced", GifBytes(Image), ".gif");
  }
  {
    TGIFImage Image;
    AddGifFrame(Image, 0, 0, 16, 16, 256, 2, true);
    Save("gif_256colours", GifBytes(Image), ".gif");
  }
  TGIFImage Animation;
  for (TColor C : {0x102030, 0x405060, 0x708090}) Animation.GlobalColorMap()->Add(C);
  TGIFFrame* First = AddGifFrame(Animation, 0, 0, 12, 10, 3, 3, false);
  TGIFExtension::Create<TGIFAppExtNSLoop>(First)->SetLoops(2);
  TGIFExtension::Create<TGIFCommentExtension>(First)->SetText({"seed"});
  TGIFFrame* Second = AddGifFrame(Animation, 3, 2, 6, 5, 5, 4, true);
  auto* Control = TGIFExtension::Create<TGIFGraphicControlExtension>(Second);
  Control->SetTransparent(true);
  Control->SetTransparentColorIndex(1);
  Control->SetDisposal(TDisposalMethod::dmPrevious);
  Control->SetDelay(7);
  TGIFFrame* Third = AddGifFrame(Animation, 1, 1, 9, 7, 3, 5, false);
  Third->SetInterlaced(true);
  TGIFExtension::Create<TGIFGraphicControlExtension>(Third)->SetDisposal(TDisposalMethod::dmBackground);
  auto* Text = TGIFExtension::Create<TGIFTextExtension>(Third);
  Text->SetGridWidth(8);
  Text->SetText({"text"});
  auto* Unknown = TGIFExtension::Create<TGIFUnknownAppExtension>(Third);
  Unknown->SetIdentifier("SEEDDATA");
  Unknown->Blocks().push_back(std::make_unique<TGIFBlock>(4));
  const std::vector<uint8_t> Whole = GifBytes(Animation);
  Save("gif_animation", Whole, ".gif");
  for (size_t Cut : {size_t{10}, size_t{40}, Whole.size() / 2, Whole.size() - 20, Whole.size() - 1})
    Save("gif_cut_" + std::to_string(Cut), std::vector<uint8_t>(Whole.begin(), Whole.begin() + Cut), ".gif");
  // Spoilt image data: bits flipped in the middle of the first image's codes.
  std::vector<uint8_t> Spoilt = Whole;
  for (size_t I = Whole.size() / 3; I < Whole.size() / 3 + 4; ++I) Spoilt[I] ^= 0x5A;
  Save("gif_spoilt_codes", Spoilt, ".gif");
  SaveHandMadeGifSeeds();
}

// PNG files: libpng's of every colour type, depth and interlace (with a
// palette, palette alpha and keys where they apply), cut short once, and
// ours with the ancillary chunks our model reads.
// A real RGB profile of wide primaries and gamma 2.2, by Little CMS.
std::vector<uint8_t> WideGamutProfile() {
  const cmsCIExyY White = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE Primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* Curve = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* Curves[3] = {Curve, Curve, Curve};
  cmsHPROFILE Profile = cmsCreateRGBProfile(&White, &Primaries, Curves);
  cmsFreeToneCurve(Curve);
  cmsUInt32Number Size = 0;
  cmsSaveProfileToMem(Profile, nullptr, &Size);
  std::vector<uint8_t> Bytes(Size);
  cmsSaveProfileToMem(Profile, Bytes.data(), &Size);
  cmsCloseProfile(Profile);
  return Bytes;
}

// The profile as one APP2 chunk.
std::vector<uint8_t> IccSegment(const std::vector<uint8_t>& Profile) {
  const size_t Length = Profile.size() + 16;
  std::vector<uint8_t> Out = {0xFF, 0xE2, uint8_t(Length >> 8), uint8_t(Length), 'I', 'C', 'C', '_', 'P', 'R', 'O',
                              'F', 'I', 'L', 'E', 0, 1, 1};
  Out.insert(Out.end(), Profile.begin(), Profile.end());
  return Out;
}

std::vector<uint8_t> PngChunk(const char* Type, const std::vector<uint8_t>& Data) {
  std::vector<uint8_t> Out;
  const auto Put32 = [&](uint32_t V) {
    for (int Shift = 24; Shift >= 0; Shift -= 8) Out.push_back(uint8_t(V >> Shift));
  };
  Put32(static_cast<uint32_t>(Data.size()));
  Out.insert(Out.end(), Type, Type + 4);
  Out.insert(Out.end(), Data.begin(), Data.end());
  uLong Crc = crc32(0, reinterpret_cast<const Bytef*>(Type), 4);
  Crc = crc32(Crc, Data.data(), static_cast<uInt>(Data.size()));
  Put32(static_cast<uint32_t>(Crc));
  return Out;
}

// A libpng file with colour chunks after IHDR: an iCCP profile, gAMA and
// cHRM, an eXIf orientation.
void SaveColourSeeds(const std::string& Name, const std::vector<uint8_t>& File) {
  const std::vector<uint8_t> Profile = WideGamutProfile();
  uLongf Packed = compressBound(static_cast<uLong>(Profile.size()));
  std::vector<uint8_t> Iccp = {'w', 'i', 'd', 'e', 0, 0};
  Iccp.resize(Iccp.size() + Packed);
  compress(Iccp.data() + 6, &Packed, Profile.data(), static_cast<uLong>(Profile.size()));
  Iccp.resize(6 + Packed);
  const std::vector<uint8_t> Gama = {0, 0, 0xD9, 0x03};  // 55555
  const std::vector<uint8_t> Chrm = {0, 0, 0x7A, 0x26, 0, 0, 0x80, 0x84, 0, 0, 0xFA, 0, 0, 0, 0x80, 0xE8,
                                     0, 0, 0x52, 0x08, 0, 1, 0x15, 0x58, 0, 0, 0x3A, 0x98, 0, 0, 0x17, 0x70};
  const std::vector<uint8_t> Exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 5, 0, 0, 0,
                                     0, 0, 0, 0};
  const std::vector<std::pair<std::string, std::vector<std::vector<uint8_t>>>> Variants = {
      {"_iccp", {PngChunk("iCCP", Iccp)}},
      {"_gama_chrm", {PngChunk("gAMA", Gama), PngChunk("cHRM", Chrm)}},
      {"_exif", {PngChunk("eXIf", Exif)}},
  };
  for (const auto& [Suffix, Chunks] : Variants) {
    std::vector<uint8_t> Out(File.begin(), File.begin() + 33);  // signature and IHDR
    for (const auto& C : Chunks) Out.insert(Out.end(), C.begin(), C.end());
    Out.insert(Out.end(), File.begin() + 33, File.end());
    Save(Name + Suffix, Out, ".png");
  }
}

// Bytes big-endian.
std::vector<uint8_t> Big32(uint32_t V) { return {uint8_t(V >> 24), uint8_t(V >> 16), uint8_t(V >> 8), uint8_t(V)}; }

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& Raw) {
  uLongf Packed = compressBound(static_cast<uLong>(Raw.size()));
  std::vector<uint8_t> Out(Packed);
  compress(Out.data(), &Packed, Raw.data(), static_cast<uLong>(Raw.size()));
  Out.resize(Packed);
  return Out;
}

// Animated PNG files of 6 x 4 RGBA: the image data as the first frame, then
// frames over parts of the canvas with each dispose and blend operation;
// and the same with the default image left out of the animation. Also an
// iTXt text and a zTXt, compressed.
void SaveAnimationSeeds() {
  const uint32_t W = 6, H = 4;
  auto FrameData = [](uint32_t Width, uint32_t Height, uint32_t Seed) {
    std::vector<uint8_t> Raw;
    const std::vector<uint8_t> Row = Pattern(size_t{Width} * 4, Seed);
    for (uint32_t Y = 0; Y < Height; ++Y) {
      Raw.push_back(uint8_t(Y % 5));
      Raw.insert(Raw.end(), Row.begin(), Row.end());
    }
    return Zlib(Raw);
  };
  struct TFrame {
    uint32_t Width, Height, X, Y;
    uint8_t Dispose, Blend;
  };
  const std::vector<TFrame> Frames = {{6, 4, 0, 0, 0, 0}, {3, 2, 1, 1, 2, 1}, {2, 3, 4, 0, 1, 0}, {6, 1, 0, 3, 0, 1}};
  for (const bool DefaultIsFrame : {true, false}) {
    std::vector<uint8_t> Ihdr = Big32(W);
    const std::vector<uint8_t> Height = Big32(H);
    Ihdr.insert(Ihdr.end(), Height.begin(), Height.end());
    Ihdr.insert(Ihdr.end(), {8, 6, 0, 0, 0});
    std::vector<uint8_t> Out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto Add = [&](const char* Type, const std::vector<uint8_t>& Data) {
      const std::vector<uint8_t> C = PngChunk(Type, Data);
      Out.insert(Out.end(), C.begin(), C.end());
    };
    Add("IHDR", Ihdr);
    std::vector<uint8_t> Actl = Big32(uint32_t(Frames.size()));
    Actl.insert(Actl.end(), {0, 0, 0, 1});
    Add("acTL", Actl);
    uint32_t Sequence = 0;
    auto Control = [&](const TFrame& F) {
      std::vector<uint8_t> C = Big32(Sequence++);
      for (uint32_t V : {F.Width, F.Height, F.X, F.Y}) {
        const std::vector<uint8_t> B = Big32(V);
        C.insert(C.end(), B.begin(), B.end());
      }
      C.insert(C.end(), {0, 1, 0, 10, F.Dispose, F.Blend});
      Add("fcTL", C);
    };
    if (DefaultIsFrame) Control(Frames[0]);
    Add("IDAT", FrameData(W, H, 3));
    for (size_t I = DefaultIsFrame ? 1 : 0; I < Frames.size(); ++I) {
      Control(Frames[I]);
      std::vector<uint8_t> D = Big32(Sequence++);
      const std::vector<uint8_t> Z = FrameData(Frames[I].Width, Frames[I].Height, uint32_t(I * 11));
      D.insert(D.end(), Z.begin(), Z.end());
      Add("fdAT", D);
    }
    std::vector<uint8_t> Itxt = {'T', 'i', 't', 'l', 'e', 0, 1, 0, 'j', 'a', 0, 0};
    const std::vector<uint8_t> Text = Zlib(std::vector<uint8_t>(300, 'x'));
    Itxt.insert(Itxt.end(), Text.begin(), Text.end());
    Add("iTXt", Itxt);
    std::vector<uint8_t> Ztxt = {'C', 0, 0};
    Ztxt.insert(Ztxt.end(), Text.begin(), Text.end());
    Add("zTXt", Ztxt);
    Add("IEND", {});
    Save(DefaultIsFrame ? "png_apng" : "png_apng_default_apart", Out, ".png");
  }
}

void SavePngSeeds() {
  SaveAnimationSeeds();
  struct TForm {
    int ColorType;
    std::vector<int> Depths;
  };
  const std::vector<TForm> Forms = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  const uint32_t W = 5, H = 4;
  for (const TForm& F : Forms)
    for (const int Depth : F.Depths)
      for (const bool Adam7 : {false, true}) {
        const int Channels = F.ColorType == 2 ? 3 : F.ColorType == 4 ? 2 : F.ColorType == 6 ? 4 : 1;
        const size_t RowBytes = (size_t{W} * Channels * Depth + 7) / 8;
        std::vector<std::vector<uint8_t>> Rows;
        for (uint32_t Y = 0; Y < H; ++Y) Rows.push_back(Pattern(RowBytes, Y * 7 + uint32_t(F.ColorType * 31 + Depth)));
        std::vector<uint8_t> Palette, Trns;
        if (F.ColorType == 3) {
          for (int I = 0; I < (1 << Depth); ++I) Palette.insert(Palette.end(), {uint8_t(I * 37), uint8_t(I * 91), uint8_t(255 - I)});
          Trns = {0, 128};
        }
        if (F.ColorType == 0) Trns = {0, 1};
        if (F.ColorType == 2) Trns = {0, 1, 0, 2, 0, 3};
        const std::string Name = "png_type" + std::to_string(F.ColorType) + "_depth" + std::to_string(Depth) +
                                 (Adam7 ? "_adam7" : "");
        const std::vector<uint8_t> File = test::EncodeWithLibpng(W, H, Depth, F.ColorType, Adam7, Rows, Palette, Trns);
        Save(Name, File, ".png");
        if (!Adam7 && Depth == 8 && (F.ColorType == 2 || F.ColorType == 0)) SaveColourSeeds(Name, File);
        if (!Adam7 && Depth == 8)
          Save(Name + "_cut", std::vector<uint8_t>(File.begin(), File.begin() + static_cast<std::ptrdiff_t>(File.size() * 3 / 4)), ".png");
      }
  // Ours: a picture with text, a compressed text, pixel information and a
  // transparent colour.
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  Bitmap.SetSize(6, 3);
  TPngImage Png;
  Png.Assign(&Bitmap);
  Png.SetTransparentColor(0x00102030);
  Png.AddtEXt("Title", "seed");
  Png.AddzTXt("Comment", "a compressed comment");
  Png.PixelInformation()->SetPPUnitX(2835);
  TMemoryStream Stream;
  Png.SaveToStream(Stream);
  Save("png_ours_ancillary", std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size()), ".png");
}

// JPEG files written by libjpeg: colour, grey, CMYK, YCCK, a progressive
// one of many scans, and each cut short.
void SaveJpegSeeds() {
  const std::vector<uint8_t> Samples = Pattern(19 * 13 * 4, 7);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> Files = {
      {"jpeg_colour", test::EncodeWithLibjpeg(19, 13, 3, Samples)},
      {"jpeg_grey", test::EncodeWithLibjpeg(19, 13, 1, Samples)},
      {"jpeg_cmyk", test::EncodeInkWithLibjpeg(19, 13, Samples, false)},
      {"jpeg_ycck", test::EncodeInkWithLibjpeg(19, 13, Samples, true)},
      {"jpeg_scans", test::EncodeScansWithLibjpeg(9, 7, Samples, 200)},
  };
  // Metadata after SOI: an EXIF block turning the picture, and an ICC
  // profile in two APP2 chunks (a made-up one: its shape is what counts).
  const std::vector<uint8_t> Exif = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                                     0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> Icc;
  for (int Part = 1; Part <= 2; ++Part) {
    const std::vector<uint8_t> Chunk = {0xFF, 0xE2, 0, 36, 'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0,
                                        uint8_t(Part), 2};
    Icc.insert(Icc.end(), Chunk.begin(), Chunk.end());
    const std::vector<uint8_t> Share = Pattern(20, 90 + Part);
    Icc.insert(Icc.end(), Share.begin(), Share.end());
  }
  std::vector<uint8_t> Tagged = Files[0].second;
  Tagged.insert(Tagged.begin() + 2, Icc.begin(), Icc.end());
  Tagged.insert(Tagged.begin() + 2, Exif.begin(), Exif.end());
  Save("jpeg_exif_icc", Tagged, ".jpg");
  std::vector<uint8_t> Real = Files[0].second;
  const std::vector<uint8_t> Segment = IccSegment(WideGamutProfile());
  Real.insert(Real.begin() + 2, Segment.begin(), Segment.end());
  Save("jpeg_icc_wide_gamut", Real, ".jpg");
  for (const auto& [Name, File] : Files) {
    Save(Name, File, ".jpg");
    Save(Name + "_cut", std::vector<uint8_t>(File.begin(), File.begin() + static_cast<std::ptrdiff_t>(File.size() / 2)),
         ".jpg");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seed_corpus DIR\n");
    return 2;
  }
  Dir = argv[1];
  std::filesystem::create_directories(Dir);

  // Every bit count, bottom-up and top-down, odd widths for row padding.
  for (uint16_t Bits : {1, 4, 8, 16, 24, 32}) {
    Save("info40_" + std::to_string(Bits) + "bit", BuildBmp(Plain(5, 3, Bits)));
    Save("info40_" + std::to_string(Bits) + "bit_topdown", BuildBmp(Plain(3, -4, Bits)));
    Save("core_" + std::to_string(Bits) + "bit", BuildBmp(Plain(7, 2, Bits, 12)));
  }
  // Longer headers.
  for (uint32_t Size : {52u, 56u, 64u, 108u, 124u}) {
    TBmpLayout S = Plain(4, 4, 32, Size);
    S.Compression = BI_BITFIELDS;
    S.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    Save("info" + std::to_string(Size) + "_masks32", BuildBmp(S));
    Save("info" + std::to_string(Size) + "_24bit", BuildBmp(Plain(3, 3, 24, Size)));
    Save("info" + std::to_string(Size) + "_8bit", BuildBmp(Plain(6, 2, 8, Size)));
  }
  // Colour masks after a 40-byte header.
  {
    TBmpLayout S = Plain(3, 2, 16);
    S.Compression = BI_BITFIELDS;
    S.Masks = {0xF800, 0x07E0, 0x001F};
    Save("masks16_565", BuildBmp(S));
    S.Masks = {0x7C00, 0x03E0, 0x001F};
    Save("masks16_555", BuildBmp(S));
    S.Masks = {0, 0, 0};
    Save("masks16_zero", BuildBmp(S));
    TBmpLayout T = Plain(3, 2, 32);
    T.Compression = BI_BITFIELDS;
    T.Masks = {0xFF000000, 0x00FF0000, 0x0000FF00};
    Save("masks32_shifted", BuildBmp(T));
    T.Masks = {0xFFFFFFFF, 0x1, 0x80000000};
    Save("masks32_odd", BuildBmp(T));
  }
  // Palettes: short, explicit counts, the most entries allowed, too many.
  {
    TBmpLayout S = Plain(4, 4, 8);
    S.Colors = Palette(3);
    S.ColorsUsed = 3;
    Save("palette8_3", BuildBmp(S));
    S.Colors = Palette(256);
    S.ColorsUsed = 256;
    Save("palette8_256", BuildBmp(S));
    S.Colors = Palette(257);
    S.ColorsUsed = 257;
    Save("palette8_257", BuildBmp(S));
    TBmpLayout T = Plain(2, 2, 24);
    T.Colors = Palette(16);
    T.ColorsUsed = 16;
    Save("palette24_16", BuildBmp(T));
  }
  // Run-length files.
  {
    TBmpLayout S = Plain(6, 4, 8);
    S.Compression = BI_RLE8;
    S.Pixels = Rle8(6, 4);
    Save("rle8", BuildBmp(S));
    S.Pixels.resize(S.Pixels.size() / 2);
    Save("rle8_truncated", BuildBmp(S));
    S.Pixels = {0, 2, 3, 3, 5, 1, 0, 1};  // a move, then a run
    Save("rle8_delta", BuildBmp(S));
    TBmpLayout T = Plain(7, 3, 4);
    T.Compression = BI_RLE4;
    T.Pixels = Rle4(7, 3);
    Save("rle4", BuildBmp(T));
    TBmpLayout C = Plain(7, 3, 4);
    C.Compression = BI_RLE4;
    C.Pixels = {9, 0x12, 0, 0, 0, 1};  // a run longer than the row
    Save("rle4_overrun", BuildBmp(C));
  }
  // Gaps and pixel offsets.
  {
    TBmpLayout S = Plain(3, 3, 24);
    S.Gap = 10;
    Save("gap10", BuildBmp(S));
    S.PixelOffset = 20;  // into the headers
    Save("offset_in_header", BuildBmp(S));
    S.PixelOffset = 0x7FFFFFF0;  // beyond the file
    Save("offset_beyond", BuildBmp(S));
    TBmpLayout T = Plain(4, 2, 8);
    T.Gap = 6;
    Save("gap6_8bit", BuildBmp(T));
  }
  // Truncations of a valid file at every part boundary.
  {
    const std::vector<uint8_t> Full = BuildBmp(Plain(5, 5, 8));
    for (size_t Cut : {size_t{2}, size_t{13}, size_t{14}, size_t{17}, size_t{30}, size_t{54}, size_t{54 + 512},
                       size_t{54 + 1024 + 7}})
      Save("truncated_" + std::to_string(Cut), std::vector<uint8_t>(Full.begin(), Full.begin() + std::min(Cut, Full.size())));
  }
  // Broken headers.
  {
    TBmpLayout S = Plain(2, 2, 24);
    S.Planes = 2;
    Save("planes2", BuildBmp(S));
    S = Plain(2, 2, 24, 16);
    Save("header16", BuildBmp(S));
    S = Plain(2, 2, 24);
    S.BitCount = 2;
    Save("bits2", BuildBmp(S));
    S = Plain(2, 2, 24);
    S.Compression = 7;
    Save("compression7", BuildBmp(S));
    std::vector<uint8_t> Wrong = BuildBmp(Plain(2, 2, 24));
    Wrong[0] = 'M';
    Save("magic", Wrong);
    // Sizes whose pixel memory overflows 32 bits, and one beyond 64.
    S = Plain(1, 1, 32);
    S.Width = 0x10000;
    S.Height = 0x10000;
    Save("huge_32bit", BuildBmp(S));
    S.Width = 0x7FFFFFFF;
    S.Height = -0x7FFFFFFF;
    Save("huge_topdown", BuildBmp(S));
  }
  SaveGifSeeds();
  SavePngSeeds();
  SaveJpegSeeds();
  std::printf("%d seed files in %s\n", Written, Dir.c_str());
  return 0;
}
