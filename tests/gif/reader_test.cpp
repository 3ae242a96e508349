// Reading GIF files: files other programs wrote load to what giflib reads
// and save again to a file giflib reads the same; damaged files load what
// they hold with a warning; only a stream that is no GIF or holds no image
// raises; the pixel budget and the bounds of a load hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include <henkan/gif/gif_image.h>
#include "gif/model/gif_messages.h"
#include "gif/codec/gif_reader.h"
#include <henkan/gif/gif_renderer.h>
#include "gif/codec/lzw_decoder.h"
#include <henkan/platform/format.h>
#include "gif_test_support.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using readback::TGifExtension;
using readback::TGifFrame;
using readback::TGifStructure;
using readback::TRgb;

// Loads Bytes into Image; the warnings go to Warnings.
void Load(TGIFImage& Image, const std::vector<uint8_t>& Bytes, test::TWarnings& Warnings,
          const TReadOptions& Options = {}) {
  TMemoryStream In;
  In.Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  In.SetPosition(0);
  Warnings.Attach(Image);
  Image.SetReadOptions(Options);
  Image.LoadFromStream(In);
}

std::vector<TRgb> ColoursOf(const TGIFColorMap& Map) {
  std::vector<TRgb> Colours;
  for (int32_t I = 0; I < Map.Count(); ++I) Colours.push_back(test::RgbOf(Map.Data()[I]));
  return Colours;
}

// An extension as giflib lists it: the label and its sub-blocks joined.
TGifExtension AsGiflibSees(TGIFExtension& Extension) {
  TMemoryStream Bytes;
  Extension.SaveToStream(Bytes);
  const uint8_t* P = Bytes.Memory();
  TGifExtension Result{P[1], {}};
  for (int64_t At = 2; At < Bytes.Size() && P[At] != 0; At += P[At] + 1)
    Result.Bytes.insert(Result.Bytes.end(), P + At + 1, P + At + 1 + P[At]);
  return Result;
}

// The model in giflib's terms: frames without pixels give their extensions
// to the next image, as giflib gathers them; those after the last image
// giflib keeps apart, and so they are left out here.
TGifStructure AsGiflibSees(TGIFImage& Image) {
  TGifStructure S;
  S.ScreenWidth = Image.Width();
  S.ScreenHeight = Image.Height();
  S.BackgroundIndex = Image.BackgroundColorIndex();
  S.GlobalColours = ColoursOf(*Image.GlobalColorMap());
  S.GlobalSorted = Image.GlobalColorMap()->Optimized();
  std::vector<TGifExtension> Pending;
  for (int I = 0; I < Image.Images()->Count(); ++I) {
    TGIFFrame* Frame = Image.Images()->FrameAt(I);
    for (int E = 0; E < Frame->Extensions()->Count(); ++E)
      Pending.push_back(AsGiflibSees(*Frame->Extensions()->ExtensionAt(E)));
    if (Frame->Empty()) continue;
    TGifFrame F;
    F.Left = Frame->Left();
    F.Top = Frame->Top();
    F.Width = Frame->Width();
    F.Height = Frame->Height();
    F.Interlace = Frame->Interlaced();
    F.LocalColours = ColoursOf(*Frame->ColorMap());
    F.Indices.assign(Frame->Data(), Frame->Data() + Frame->DataSize());
    F.Extensions = std::move(Pending);
    Pending.clear();
    S.Frames.push_back(std::move(F));
  }
  return S;
}

void ExpectSameGif(const TGifStructure& Got, const TGifStructure& Want) {
  EXPECT_EQ(Got.ScreenWidth, Want.ScreenWidth);
  EXPECT_EQ(Got.ScreenHeight, Want.ScreenHeight);
  EXPECT_EQ(Got.BackgroundIndex, Want.BackgroundIndex);
  EXPECT_TRUE(Got.GlobalColours == Want.GlobalColours);
  EXPECT_EQ(Got.GlobalSorted, Want.GlobalSorted);
  ASSERT_EQ(Got.Frames.size(), Want.Frames.size());
  for (size_t I = 0; I < Got.Frames.size(); ++I) {
    SCOPED_TRACE(testing::Message() << "frame " << I);
    const TGifFrame &G = Got.Frames[I], &W = Want.Frames[I];
    EXPECT_EQ(G.Left, W.Left);
    EXPECT_EQ(G.Top, W.Top);
    EXPECT_EQ(G.Width, W.Width);
    EXPECT_EQ(G.Height, W.Height);
    EXPECT_EQ(G.Interlace, W.Interlace);
    EXPECT_TRUE(G.LocalColours == W.LocalColours);
    EXPECT_TRUE(G.Indices == W.Indices);
    ASSERT_EQ(G.Extensions.size(), W.Extensions.size());
    for (size_t E = 0; E < G.Extensions.size(); ++E) {
      EXPECT_EQ(G.Extensions[E].Function, W.Extensions[E].Function) << "extension " << E;
      EXPECT_TRUE(G.Extensions[E].Bytes == W.Extensions[E].Bytes) << "extension " << E;
    }
  }
}

// ---------------------------------------------------------------------------
// Files other programs wrote.

struct TToolCase {
  const char* Name;
  const char* Script;  // run by sh in a fresh folder; writes out.gif
};

const TToolCase kToolCases[] = {
    {"ImageMagickEachDisposalLooping",
     "/usr/bin/convert -delay 10 -dispose Undefined rose: -dispose None \\( rose: -negate \\) "
     "-dispose Background \\( rose: -flip \\) -dispose Previous \\( rose: -flop \\) -loop 0 out.gif"},
    {"ImageMagickInterlaced", "/usr/bin/convert rose: -interlace GIF out.gif"},
    {"ImageMagick87a", "/usr/bin/convert rose: GIF87:out.gif"},
    {"ImageMagickTransparentWithComment",
     "/usr/bin/convert -size 20x20 xc:none -fill red -draw 'circle 10,10 10,4' -set comment 'a red circle' out.gif"},
    {"GraphicsMagickAnimationInterlaced", "gm convert -delay 20 rose: rose: -interlace Line -loop 2 out.gif"},
    {"GifsicleOptimisedOffsetsTransparencyLocalTables",
     "/usr/bin/convert -delay 10 rose: \\( rose: -negate \\) \\( rose: -fill blue -draw 'rectangle 10,10 30,20' \\) "
     "in.gif && gifsicle -O2 --loopcount=3 --comment 'optimised by gifsicle' in.gif > out.gif"},
    {"GifsicleMergedInterlacedPreviousDisposal",
     "/usr/bin/convert -size 30x20 xc:red a.gif && /usr/bin/convert -size 20x20 xc:none -fill blue "
     "-draw 'circle 10,10 10,4' b.gif && /usr/bin/convert rose: c.gif && "
     "gifsicle --interlace --disposal=previous --delay 7 a.gif b.gif c.gif > out.gif 2>/dev/null"},
    {"PillowAnimationEachDisposal",
     "/usr/bin/python3 -c \"\n"
     "from PIL import Image\n"
     "frames = []\n"
     "for i in range(4):\n"
     "    im = Image.new('P', (48, 32))\n"
     "    im.putpalette([c for k in range(256) for c in ((k*37+i*11)%256, (k*91)%256, (255-k*13)%256)])\n"
     "    im.putdata([(x*3+y*5+i*17) % 200 for y in range(32) for x in range(48)])\n"
     "    frames.append(im)\n"
     "frames[0].save('out.gif', save_all=True, append_images=frames[1:], duration=[40, 80, 120, 160], loop=0,\n"
     "               disposal=[0, 1, 2, 3], transparency=5, comment=b'Pillow comment', optimize=False)\n"
     "\""},
};

class ToolFile : public testing::TestWithParam<TToolCase> {};

TEST_P(ToolFile, LoadsToWhatGiflibReadsAndSavesToAFileGiflibReadsTheSame) {
  test::TTempDir Dir;
  std::string Err;
  ASSERT_EQ(test::RunCommand({"/bin/sh", "-c", "cd '" + Dir.Path() + "' && " + GetParam().Script}, nullptr, &Err), 0)
      << Err;
  const std::vector<uint8_t> Bytes = test::ReadFileBytes(Dir.File("out.gif"));
  const TGifStructure Giflib = readback::ReadGifStructure(Bytes);
  ASSERT_TRUE(Giflib.Problem.empty()) << Giflib.Problem;
  ASSERT_FALSE(Giflib.Frames.empty());

  TGIFImage Image;
  test::TWarnings Warnings;
  Load(Image, Bytes, Warnings);
  EXPECT_TRUE(Warnings.Messages.empty()) << Warnings.Messages.front();
  {
    SCOPED_TRACE("loaded");
    ExpectSameGif(AsGiflibSees(Image), Giflib);
  }
  SCOPED_TRACE("saved again");
  const TGifStructure Again = readback::ReadGifStructure(test::SaveBytes(Image));
  ASSERT_TRUE(Again.Problem.empty()) << Again.Problem;
  ExpectSameGif(Again, Giflib);
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolFile, testing::ValuesIn(kToolCases),
                         [](const testing::TestParamInfo<TToolCase>& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------
// Files built byte by byte.

void Put16(std::vector<uint8_t>& Out, int Value) {
  Out.push_back(static_cast<uint8_t>(Value));
  Out.push_back(static_cast<uint8_t>(Value >> 8));
}

// "GIF89a", a screen and a global table of 2^Bits grey entries.
std::vector<uint8_t> Header(int Width, int Height, int Bits) {
  std::vector<uint8_t> Out = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(Out, Width);
  Put16(Out, Height);
  Out.push_back(static_cast<uint8_t>(0x80 | (Bits - 1) << 4 | (Bits - 1)));
  Out.push_back(0);
  Out.push_back(0);
  for (int I = 0; I < (1 << Bits); ++I) Out.insert(Out.end(), 3, static_cast<uint8_t>(I * 255 / ((1 << Bits) - 1)));
  return Out;
}

// An image descriptor without a local table, then the codes as data
// sub-blocks.
void PutImage(std::vector<uint8_t>& Out, int Left, int Top, int Width, int Height, int MinCodeSize,
              const std::vector<uint8_t>& Codes) {
  Out.push_back(0x2C);
  Put16(Out, Left);
  Put16(Out, Top);
  Put16(Out, Width);
  Put16(Out, Height);
  Out.push_back(0);
  Out.push_back(static_cast<uint8_t>(MinCodeSize));
  for (size_t At = 0; At < Codes.size(); At += 255) {
    const size_t Piece = std::min<size_t>(255, Codes.size() - At);
    Out.push_back(static_cast<uint8_t>(Piece));
    Out.insert(Out.end(), Codes.begin() + static_cast<std::ptrdiff_t>(At),
               Codes.begin() + static_cast<std::ptrdiff_t>(At + Piece));
  }
  Out.push_back(0);
}

// Codes packed lowest bit first at the widths a decoder reads them with:
// the width grows when the next free code reaches a power of two, each
// code after the first of a run from a clear code adding one entry.
std::vector<uint8_t> PackCodes(int MinCodeSize, const std::vector<int>& Codes) {
  std::vector<uint8_t> Out;
  uint64_t Bits = 0;
  int Count = 0, Width = MinCodeSize + 1, Next = (1 << MinCodeSize) + 2;
  bool First = true;
  for (int Code : Codes) {
    Bits |= uint64_t(Code) << Count;
    Count += Width;
    while (Count >= 8) {
      Out.push_back(static_cast<uint8_t>(Bits));
      Bits >>= 8;
      Count -= 8;
    }
    if (Code == 1 << MinCodeSize) {
      Width = MinCodeSize + 1, Next = (1 << MinCodeSize) + 2, First = true;
      continue;
    }
    if (!First && Next < 4096 && ++Next == 1 << Width && Width < 12) ++Width;
    First = false;
  }
  if (Count > 0) Out.push_back(static_cast<uint8_t>(Bits));
  return Out;
}

std::vector<uint8_t> Indices(const TGIFImage& Image, int Frame) {
  const TGIFFrame* F = Image.Images()->FrameAt(Frame);
  return std::vector<uint8_t>(F->Data(), F->Data() + F->DataSize());
}

TEST(LZWDecoder, DecodesTheWorkedExampleAndAStringDefinedByItsOwnCode) {
  // 0 1 2 2 1 0 (the writer's worked example), and a run of one colour,
  // whose codes each name the string just being defined.
  const uint8_t Example[] = {0x44, 0x24, 0x01, 0x05};
  uint8_t Out[6];
  TLZWDecoder Decoder;
  TLZWDecodeResult R = Decoder.Decode(Example, sizeof(Example), 2, Out, 6);
  EXPECT_EQ(std::vector<uint8_t>(Out, Out + 6), (std::vector<uint8_t>{0, 1, 2, 2, 1, 0}));
  EXPECT_FALSE(R.EndedEarly || R.BadCode || R.TableFull);

  const std::vector<uint8_t> Run = PackCodes(2, {4, 3, 6, 7, 8, 5});  // 1 + 2 + 3 + 4 pixels of 3
  std::vector<uint8_t> Pixels(10);
  R = Decoder.Decode(Run.data(), Run.size(), 2, Pixels.data(), Pixels.size());
  EXPECT_EQ(Pixels, std::vector<uint8_t>(10, 3));
  EXPECT_EQ(R.Decoded, 10u);
}

struct TCodeCase {
  const char* Name;
  std::vector<int> Codes;  // minimum code size 2, a 2 x 2 image
  std::vector<uint8_t> Pixels;
  const char* Warning;
};

const TCodeCase kCodeCases[] = {
    {"CodeBeyondTheTable", {4, 1, 7, 2}, {1, 0, 0, 0}, msg::kBadLZWCode},
    {"StringCodeRightAfterAClear", {4, 6, 1}, {0, 0, 0, 0}, msg::kBadLZWCode},
    {"EndCodeBeforeTheLastPixel", {4, 1, 2, 5}, {1, 2, 0, 0}, msg::kPixelDataEndedEarly},
    {"NoClearCodeFirstIsFine", {1, 2, 3, 0, 5}, {1, 2, 3, 0}, nullptr},
    {"CodesPastTheLastPixelAreIgnored", {4, 1, 2, 3, 0, 1, 2, 5}, {1, 2, 3, 0}, nullptr},
};

class BadCodes : public testing::TestWithParam<TCodeCase> {};

TEST_P(BadCodes, KeepThePixelsDecodedSoFarWithAWarning) {
  std::vector<uint8_t> File = Header(2, 2, 2);
  PutImage(File, 0, 0, 2, 2, 2, PackCodes(2, GetParam().Codes));
  File.push_back(0x3B);
  TGIFImage Image;
  test::TWarnings Warnings;
  Load(Image, File, Warnings);
  EXPECT_EQ(Indices(Image, 0), GetParam().Pixels);
  if (GetParam().Warning == nullptr) EXPECT_TRUE(Warnings.Messages.empty());
  else EXPECT_EQ(Warnings.Messages, std::vector<std::string>{GetParam().Warning});
}

INSTANTIATE_TEST_SUITE_P(Codes, BadCodes, testing::ValuesIn(kCodeCases),
                         [](const testing::TestParamInfo<TCodeCase>& Info) { return Info.param.Name; });

TEST(BadCodes, ATableThatFillsWithoutAClearCodeGoesOnWithoutNewEntries) {
  // 5000 literal codes after one clear: the table fills after 4090 of
  // them and the rest are read at 12 bits, adding nothing (giflib agrees).
  std::vector<int> Codes = {4};
  std::vector<uint8_t> Pixels;
  for (int I = 0; I < 5000; ++I) {
    Codes.push_back(I % 4);
    Pixels.push_back(static_cast<uint8_t>(I % 4));
  }
  Codes.push_back(5);
  std::vector<uint8_t> File = Header(100, 50, 2);
  PutImage(File, 0, 0, 100, 50, 2, PackCodes(2, Codes));
  File.push_back(0x3B);
  const TGifStructure Giflib = readback::ReadGifStructure(File);
  ASSERT_TRUE(Giflib.Problem.empty()) << Giflib.Problem;
  ASSERT_EQ(Giflib.Frames[0].Indices, Pixels);

  TGIFImage Image;
  test::TWarnings Warnings;
  Load(Image, File, Warnings);
  EXPECT_EQ(Indices(Image, 0), Pixels);
  EXPECT_EQ(Warnings.Messages, std::vector<std::string>{msg::kLZWTableFull});
}

// Interlaced images of every height up to a few passes' worth, and one
// of the largest rows, come out top row first as giflib puts them.
TEST(Interlace, RowsOfEveryHeightComeOutWhereGiflibPutsThem) {
  for (int Height : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 23, 24, 25, 33, 100}) {
    SCOPED_TRACE(testing::Message() << Height << " rows");
    const int Width = Height == 100 ? 4000 : 3;
    TGIFImage Source;
    for (int I = 0; I < 256; ++I) Source.GlobalColorMap()->Add(RGB(I, I, I));
    TGIFFrame* Frame = TGIFFrame::Create(&Source);
    Frame->SetBounds(0, 0, Width, Height);
    Frame->SetInterlaced(true);
    for (int Y = 0; Y < Height; ++Y)
      for (int X = 0; X < Width; ++X) Frame->RowAt(Y)[X] = static_cast<uint8_t>(Y * 7 + X);
    const std::vector<uint8_t> File = test::SaveBytes(Source);
    const TGifStructure Giflib = readback::ReadGifStructure(File);
    ASSERT_TRUE(Giflib.Problem.empty()) << Giflib.Problem;
    TGIFImage Image;
    test::TWarnings Warnings;
    Load(Image, File, Warnings);
    EXPECT_TRUE(Warnings.Messages.empty());
    EXPECT_EQ(Indices(Image, 0), Giflib.Frames[0].Indices);
  }
}

// ---------------------------------------------------------------------------
// Damage.

// Two frames (a local table, then an interlaced frame), a comment and a
// graphic control extension, a looping block: every kind of block.
std::vector<uint8_t> EveryBlockKind() {
  TGIFImage Image;
  for (TColor C : {0x000000, 0x808080, 0xFFFFFF, 0x0000FF}) Image.GlobalColorMap()->Add(C);
  std::vector<uint8_t> Pixels(24 * 16);
  for (size_t I = 0; I < Pixels.size(); ++I) Pixels[I] = static_cast<uint8_t>((I * 5 + I / 24) % 4);
  TGIFFrame* First = test::AddFrame(Image, 24, 16, Pixels, {0x112233, 0x445566, 0x778899, 0xAABBCC});
  TGIFExtension::Create<TGIFAppExtNSLoop>(First);
  TGIFExtension::Create<TGIFCommentExtension>(First)->SetText({"every block"});
  TGIFFrame* Second = test::AddFrame(Image, 24, 16, Pixels);
  Second->SetInterlaced(true);
  TGIFExtension::Create<TGIFGraphicControlExtension>(Second)->SetDelay(5);
  return test::SaveBytes(Image);
}

// Where the first image descriptor ends: a file cut before holds no image.
size_t FirstImageEnd(const std::vector<uint8_t>& Bytes) {
  size_t At = 13 + 3 * (size_t{2} << (Bytes[10] & 7));
  while (Bytes[At] == 0x21) {
    At += 2;
    while (Bytes[At] != 0) At += Bytes[At] + 1;
    ++At;
  }
  return At + 10;
}

TEST(Damage, AFileCutAtEveryByteLoadsWhatItHoldsWithAWarningOrHoldsNoImage) {
  const std::vector<uint8_t> Whole = EveryBlockKind();
  TGIFImage Reference;
  test::TWarnings None;
  Load(Reference, Whole, None);
  ASSERT_TRUE(None.Messages.empty());
  const std::vector<uint8_t> FirstPixels = Indices(Reference, 0);
  const size_t NoImageBelow = FirstImageEnd(Whole);

  for (size_t Length = 0; Length < Whole.size(); ++Length) {
    SCOPED_TRACE(testing::Message() << "cut at " << Length << " of " << Whole.size());
    const std::vector<uint8_t> Cut(Whole.begin(), Whole.begin() + static_cast<std::ptrdiff_t>(Length));
    TGIFImage Image;
    test::TWarnings Warnings;
    if (Length < NoImageBelow) {
      try {
        Load(Image, Cut, Warnings);
        FAIL() << "no exception";
      } catch (const GIFException& E) {
        EXPECT_STREQ(E.what(), Length < 6 ? msg::kBadSignature : msg::kNoImageData);
      }
      EXPECT_TRUE(Image.Empty());
      continue;
    }
    Load(Image, Cut, Warnings);
    ASSERT_FALSE(Warnings.Messages.empty());
    // The stream cut short, or (cut just before the trailer) no trailer.
    const std::string& Last = Warnings.Messages.back();
    EXPECT_TRUE(Last == msg::kOutOfData || Last == msg::kMissingTrailer) << Last;
    // Frame 0 keeps the pixels it decoded, the rest index 0.
    const std::vector<uint8_t> Got = Indices(Image, 0);
    const size_t Decoded = std::mismatch(Got.begin(), Got.end(), FirstPixels.begin()).first - Got.begin();
    EXPECT_TRUE(std::all_of(Got.begin() + static_cast<std::ptrdiff_t>(Decoded), Got.end(),
                            [](uint8_t P) { return P == 0; }));
    // What loaded saves to a file giflib reads.
    const TGifStructure Again = readback::ReadGifStructure(test::SaveBytes(Image));
    EXPECT_TRUE(Again.Problem.empty()) << Again.Problem;
  }
}

TEST(Damage, AByteThatStartsNoBlockEndsTheFileWithAWarning) {
  std::vector<uint8_t> File = Header(2, 2, 1);
  PutImage(File, 0, 0, 2, 2, 2, PackCodes(2, {4, 1, 0, 1, 0, 5}));
  File.insert(File.end(), {0x99, 0x2C, 0x00});
  TGIFImage Image;
  test::TWarnings Warnings;
  Load(Image, File, Warnings);
  EXPECT_EQ(Image.Images()->Count(), 1);
  EXPECT_EQ(Warnings.Messages, std::vector<std::string>{Format(msg::kBadBlock, 0x99)});
}

TEST(Damage, ACodeSizeBeyondTheTableKeepsItsIndicesWithAWarning) {
  // A 2-colour table, codes of a 4-colour image: giflib keeps the indices.
  std::vector<uint8_t> File = Header(2, 2, 1);
  PutImage(File, 0, 0, 2, 2, 2, PackCodes(2, {4, 3, 2, 1, 0, 5}));
  File.push_back(0x3B);
  TGIFImage Image;
  test::TWarnings Warnings;
  Load(Image, File, Warnings);
  EXPECT_EQ(Indices(Image, 0), (std::vector<uint8_t>{3, 2, 1, 0}));
  EXPECT_EQ(Warnings.Messages, std::vector<std::string>{msg::kIndexBeyondTable});
}

// Damaged files whose model once saved to a file that loaded into another
// model: what loaded renders, and saves to bytes that load and save again
// unchanged.
TEST(Damage, WhatLoadedRendersAndSavesToAFileThatSavesAgainUnchanged) {
  std::vector<std::vector<uint8_t>> Files;
  {
    // After the image, one of no columns with a 32-colour local table
    // (which would widen the first image's codes) and restore-to-previous.
    std::vector<uint8_t> F = Header(4, 4, 1);
    PutImage(F, 0, 0, 4, 4, 2, PackCodes(2, {4, 1, 0, 1, 0, 5}));
    F.insert(F.end(), {0x21, 0xF9, 0x04, 0x0C, 0x00, 0x00, 0x00, 0x00});
    F.insert(F.end(), {0x2C, 1, 0, 1, 0, 0, 0, 3, 0, 0x84});
    F.insert(F.end(), 32 * 3, 0x40);
    F.insert(F.end(), {0x02, 0x02, 0x44, 0x01, 0x00, 0x3B});
    Files.push_back(F);
  }
  {
    // No global table, and a sorted local table cut before its first entry.
    std::vector<uint8_t> F = {'G', 'I', 'F', '8', '7', 'a', 0x4E, 0x00, 0x10, 0x00, 0x77, 0x00, 0x00};
    F.insert(F.end(), {0x2C, 0, 0, 0, 0, 0x10, 0, 0x10, 0, 0xA2, 0x00, 0xFF});
    Files.push_back(F);
  }
  for (size_t I = 0; I < Files.size(); ++I) {
    SCOPED_TRACE(testing::Message() << "file " << I);
    TGIFImage Image;
    test::TWarnings Warnings;
    Load(Image, Files[I], Warnings);
    EXPECT_FALSE(Warnings.Messages.empty());
    TCustomGIFRenderer Renderer(&Image);
    for (int32_t N = 0; N < Renderer.FrameCount(); ++N) EXPECT_EQ(Renderer.RenderFrame(N)->Width(), Image.Width());
    const std::vector<uint8_t> Saved = test::SaveBytes(Image);
    EXPECT_TRUE(readback::ReadGifStructure(Saved).Problem.empty());
    TGIFImage Again;
    test::TWarnings None;
    Load(Again, Saved, None);
    // A file without any colour table has every index beyond it.
    for (const std::string& W : None.Messages) EXPECT_EQ(W, msg::kIndexBeyondTable);
    EXPECT_EQ(test::SaveBytes(Again), Saved);
  }
}

// ---------------------------------------------------------------------------
// As browsers show a file: the screen, the scope of a graphic control
// extension, the widest LZW codes.

// The composited screen as digits, the grey index of each pixel of a
// Header(..., 2) table ('.' transparent), rows joined by '/'.
std::string Canvas(TBitmap& Bitmap) {
  std::string Result;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    if (Y > 0) Result += '/';
    const uint8_t* Row = Bitmap.ReadOnlyRowAddress(Y);
    for (int32_t X = 0; X < Bitmap.Width(); ++X)
      Result += Row[4 * X + 3] == 0 ? '.' : static_cast<char>('0' + Row[4 * X] / 85);
  }
  return Result;
}

// Literal codes only, one per pixel, from a clear code to the end code.
std::vector<uint8_t> LiteralCodes(int MinCodeSize, const std::vector<int>& Pixels) {
  std::vector<int> Codes = {1 << MinCodeSize};
  Codes.insert(Codes.end(), Pixels.begin(), Pixels.end());
  Codes.push_back((1 << MinCodeSize) + 1);
  return PackCodes(MinCodeSize, Codes);
}

struct TPlacedImage {
  int Left, Top, Width, Height, Index;  // every pixel of the image holds Index
};

struct TScreenCase {
  const char* Name;
  int ScreenWidth, ScreenHeight;
  std::vector<TPlacedImage> Images;
  // Chromium's rules: the first image grows a screen too small for it to
  // its right and bottom edges; the screen stays for later ones, which are
  // clipped to it. The canvas once each image is drawn.
  int ShownWidth, ShownHeight;
  std::vector<std::string> Canvases;
  bool Warns;
};

const TScreenCase kScreenCases[] = {
    {"WithinTheScreen", 3, 2, {{0, 0, 3, 2, 1}, {1, 0, 2, 1, 2}}, 3, 2, {"111/111", "122/111"}, false},
    {"FirstImageWiderAndTaller", 2, 1, {{0, 0, 3, 2, 1}, {0, 0, 1, 1, 2}}, 3, 2, {"111/111", "211/111"}, true},
    {"FirstImageOffsetBeyondTheScreen", 2, 2, {{1, 1, 2, 2, 1}}, 3, 3, {".../.11/.11"}, true},
    {"EmptyScreenTakesTheFirstImageSilently",
     0,
     0,
     {{1, 0, 2, 2, 3}, {0, 0, 1, 1, 1}},
     3,
     2,
     {".33/.33", "133/.33"},
     false},
    {"LaterImagesAreClipped",
     3,
     2,
     {{0, 0, 3, 2, 1}, {2, 1, 3, 3, 2}, {0, 0, 4, 1, 3}},
     3,
     2,
     {"111/111", "111/112", "333/112"},
     true},
};

class Screens : public testing::TestWithParam<TScreenCase> {};

TEST_P(Screens, CompositeAsChromiumDoesAndSaveToTheSameImagesForGiflib) {
  const TScreenCase& Case = GetParam();
  std::vector<uint8_t> File = Header(Case.ScreenWidth, Case.ScreenHeight, 2);
  for (const TPlacedImage& I : Case.Images)
    PutImage(File, I.Left, I.Top, I.Width, I.Height, 2,
             LiteralCodes(2, std::vector<int>(static_cast<size_t>(I.Width * I.Height), I.Index)));
  File.push_back(0x3B);
  TGIFImage Image;
  test::TWarnings Warnings;
  Load(Image, File, Warnings);
  EXPECT_EQ(Image.Width(), Case.ShownWidth);
  EXPECT_EQ(Image.Height(), Case.ShownHeight);
  if (Case.Warns) EXPECT_EQ(Warnings.Messages.front(), msg::kImageExceedsScreen);
  else EXPECT_TRUE(Warnings.Messages.empty());
  TCustomGIFRenderer Renderer(&Image);
  ASSERT_EQ(Renderer.FrameCount(), static_cast<int32_t>(Case.Canvases.size()));
  for (int32_t N = 0; N < Renderer.FrameCount(); ++N)
    EXPECT_EQ(Canvas(*Renderer.RenderFrame(N)), Case.Canvases[static_cast<size_t>(N)]) << "image " << N;

  // Saved again, giflib finds the file's images where the file had them.
  const TGifStructure Original = readback::ReadGifStructure(File);
  const TGifStructure Saved = readback::ReadGifStructure(test::SaveBytes(Image));
  ASSERT_TRUE(Original.Problem.empty() && Saved.Problem.empty()) << Original.Problem << Saved.Problem;
  ASSERT_EQ(Saved.Frames.size(), Original.Frames.size());
  for (size_t I = 0; I < Saved.Frames.size(); ++I) {
    const TGifFrame &S = Saved.Frames[I], &O = Original.Frames[I];
    EXPECT_EQ(std::tie(S.Left, S.Top, S.Width, S.Height), std::tie(O.Left, O.Top, O.Width, O.Height)) << I;
    EXPECT_TRUE(S.Indices == O.Indices) << I;
  }
}

INSTANTIATE_TEST_SUITE_P(Reading, Screens, testing::ValuesIn(kScreenCases),
                         [](const testing::TestParamInfo<TScreenCase>& Info) { return Info.param.Name; });

// A graphic control block: disposal none, Delay hundredths, the
// transparent index or -1 for none.
std::vector<uint8_t> ControlBlock(int Delay, int Transparent) {
  return {0x21,
          0xF9,
          0x04,
          static_cast<uint8_t>(Transparent >= 0 ? 1 : 0),
          static_cast<uint8_t>(Delay),
          0x00,
          static_cast<uint8_t>(std::max(Transparent, 0)),
          0x00};
}

// A plain-text block: a 2 by 1 cell grid at 0, 0 with the text "hi".
const std::vector<uint8_t> kPlainText = {0x21, 0x01, 0x0C, 0, 0, 0, 0, 2, 0, 1, 0, 1, 1, 1, 0, 0x02, 'h', 'i', 0x00};

struct TControlCase {
  const char* Name;
  std::vector<std::vector<uint8_t>> Blocks;  // before the one image
  int Delay;                                 // the image's, in milliseconds
  bool Transparent;                          // the image's index 1 transparent
};

const TControlCase kControlCases[] = {
    {"ControlThenImage", {ControlBlock(7, 1)}, 70, true},
    {"ControlTakenByThePlainText", {ControlBlock(7, 1), kPlainText}, 0, false},
    {"EachTheirOwn", {ControlBlock(9, 1), kPlainText, ControlBlock(3, -1)}, 30, false},
    {"PlainTextWithoutControl", {kPlainText, ControlBlock(4, 1)}, 40, true},
};

class Controls : public testing::TestWithParam<TControlCase> {};

// A graphic control extension governs the next graphic block, an image or
// a plain-text block, and nothing after it.
TEST_P(Controls, GovernTheNextGraphicBlockOnly) {
  std::vector<uint8_t> File = Header(2, 1, 2);
  for (const std::vector<uint8_t>& Block : GetParam().Blocks) File.insert(File.end(), Block.begin(), Block.end());
  PutImage(File, 0, 0, 2, 1, 2, LiteralCodes(2, {1, 2}));
  File.push_back(0x3B);
  TGIFImage Image;
  test::TWarnings Warnings;
  Load(Image, File, Warnings);
  EXPECT_TRUE(Warnings.Messages.empty()) << Warnings.Messages.front();
  TCustomGIFRenderer Renderer(&Image);
  ASSERT_EQ(Renderer.FrameCount(), 1);
  EXPECT_EQ(Renderer.FrameDelay(0), GetParam().Delay);
  EXPECT_EQ(Canvas(*Renderer.RenderFrame(0)), GetParam().Transparent ? ".2" : "12");
  // The blocks save again in the file's order (giflib gives the image
  // every extension before it).
  const TGifStructure Original = readback::ReadGifStructure(File);
  const TGifStructure Saved = readback::ReadGifStructure(test::SaveBytes(Image));
  ASSERT_TRUE(Original.Problem.empty() && Saved.Problem.empty()) << Original.Problem << Saved.Problem;
  ExpectSameGif(Saved, Original);
}

INSTANTIATE_TEST_SUITE_P(Reading, Controls, testing::ValuesIn(kControlCases),
                         [](const testing::TestParamInfo<TControlCase>& Info) { return Info.param.Name; });

TEST(CodeSizes, EveryMinimumCodeSizeFromTwoToElevenDecodes) {
  for (int MinCodeSize = 2; MinCodeSize <= 12; ++MinCodeSize) {
    SCOPED_TRACE(testing::Message() << "minimum code size " << MinCodeSize);
    // Literals up to the highest of the size.
    const int Highest = (1 << MinCodeSize) - 1;
    const std::vector<int> Literals = {0, Highest, Highest / 2, 1, Highest, 0};
    std::vector<uint8_t> File = Header(3, 2, 8);
    PutImage(File, 0, 0, 3, 2, MinCodeSize, LiteralCodes(std::min(MinCodeSize, 11), Literals));
    File.push_back(0x3B);
    TGIFImage Image;
    test::TWarnings Warnings;
    Load(Image, File, Warnings);
    if (MinCodeSize > 11) {
      EXPECT_EQ(Indices(Image, 0), std::vector<uint8_t>(6, 0));
      EXPECT_EQ(Warnings.Messages, std::vector<std::string>{Format(msg::kBadLZWCodeSize, MinCodeSize)});
      continue;
    }
    EXPECT_TRUE(Warnings.Messages.empty()) << Warnings.Messages.front();
    // giflib refuses sizes beyond 8; there the rule is Chromium's, each
    // literal's low byte.
    if (MinCodeSize > 8) {
      std::vector<uint8_t> LowBytes;
      for (int L : Literals) LowBytes.push_back(static_cast<uint8_t>(L));
      EXPECT_EQ(Indices(Image, 0), LowBytes);
      continue;
    }
    const TGifStructure Giflib = readback::ReadGifStructure(File);
    ASSERT_TRUE(Giflib.Problem.empty()) << Giflib.Problem;
    EXPECT_EQ(Indices(Image, 0), Giflib.Frames[0].Indices);
  }
}

// ---------------------------------------------------------------------------
// What raises.

struct TRefusedCase {
  const char* Name;
  std::vector<uint8_t> Bytes;
  const char* Message;
};

std::vector<uint8_t> Concat(std::vector<uint8_t> A, const std::vector<uint8_t>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

const TRefusedCase kRefused[] = {
    {"Empty", {}, msg::kBadSignature},
    {"Png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D}, msg::kBadSignature},
    {"SignatureOnly", {'G', 'I', 'F', '8', '9', 'a'}, msg::kNoImageData},
    {"ScreenAndTrailer", Concat(Header(4, 4, 1), {0x3B}), msg::kNoImageData},
    {"OnlyAComment", Concat(Header(4, 4, 1), {0x21, 0xFE, 0x02, 'h', 'i', 0x00, 0x3B}), msg::kNoImageData},
    // An image of no pixels saves as nothing.
    {"OnlyAnImageOfNoPixels",
     Concat(Header(4, 4, 1), {0x2C, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B}), msg::kNoImageData},
};

class Refused : public testing::TestWithParam<TRefusedCase> {};

TEST_P(Refused, RaisesAndLeavesTheImageEmpty) {
  TGIFImage Image;
  TGIFFrame::Create(&Image);  // something the failed load must remove
  test::TWarnings Warnings;
  try {
    Load(Image, GetParam().Bytes, Warnings);
    FAIL() << "no exception";
  } catch (const GIFException& E) {
    EXPECT_STREQ(E.what(), GetParam().Message);
  }
  EXPECT_TRUE(Image.Empty());
}

INSTANTIATE_TEST_SUITE_P(Streams, Refused, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<TRefusedCase>& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------
// Bounds.

std::vector<uint8_t> OnePixelCodes() { return PackCodes(2, {4, 1, 5}); }

TEST(Bounds, ThePixelBudgetHoldsForTheScreenAndEachImageBeforeAnythingIsAllocated) {
  struct TCase {
    int ScreenWidth, ScreenHeight, Left, Top, Width, Height;
    const char* Refused;  // the size the message names, or none
  };
  const TCase Cases[] = {
      {10, 10, 0, 0, 10, 10, nullptr},
      {11, 10, 0, 0, 1, 1, "11 × 10"},
      {10, 10, 0, 0, 11, 10, "11 × 10"},
      {10, 10, 8, 8, 5, 5, "13 × 13"},  // the screen the image grows
      {1, 1, 0, 0, 65535, 65535, "65535 × 65535"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Width << " x " << C.Height << " at " << C.Left << ", " << C.Top);
    std::vector<uint8_t> File = Header(C.ScreenWidth, C.ScreenHeight, 1);
    PutImage(File, C.Left, C.Top, C.Width, C.Height, 2, OnePixelCodes());
    File.push_back(0x3B);
    TGIFImage Image;
    test::TWarnings Warnings;
    if (C.Refused == nullptr) {
      Load(Image, File, Warnings, {100});
      EXPECT_EQ(Image.Images()->Count(), 1);
      continue;
    }
    try {
      Load(Image, File, Warnings, {100});
      FAIL() << "no exception";
    } catch (const GIFException& E) {
      EXPECT_NE(std::string(E.what()).find(C.Refused), std::string::npos) << E.what();
    }
    EXPECT_TRUE(Image.Empty());
  }
}

TEST(Bounds, AnAnimationHoldsAtMostFourBudgetsOfPixels) {
  std::vector<uint8_t> File = Header(10, 10, 1);
  for (int I = 0; I < 6; ++I) PutImage(File, 0, 0, 10, 10, 2, OnePixelCodes());
  File.push_back(0x3B);
  TGIFImage Image;
  test::TWarnings Warnings;
  Load(Image, File, Warnings, {100});
  EXPECT_EQ(Image.Images()->Count(), 4);
  ASSERT_FALSE(Warnings.Messages.empty());
  EXPECT_EQ(Warnings.Messages.back(), Format(msg::kTooManyPixels, 400ull));
}

// Four budgets of a budget near 2^62 are more than 64 bits hold: the
// animation's budget saturates rather than wrapping to a few pixels.
TEST(Bounds, FourBudgetsOfAHugeBudgetDoNotWrap) {
  std::vector<uint8_t> File = Header(10, 10, 1);
  for (int I = 0; I < 2; ++I) PutImage(File, 0, 0, 10, 10, 2, OnePixelCodes());
  File.push_back(0x3B);
  TGIFImage Image;
  test::TWarnings Warnings;
  Load(Image, File, Warnings, {(uint64_t{1} << 62) + 1});
  EXPECT_EQ(Image.Images()->Count(), 2);
  const std::string TooMany = Format(msg::kTooManyPixels, 0ull).substr(0, 20);
  for (const std::string& Message : Warnings.Messages) EXPECT_NE(Message.rfind(TooMany, 0), 0u) << Message;
}

TEST(Bounds, AFileHoldsAtMostTheImageLimit) {
  std::vector<uint8_t> File = Header(1, 1, 1);
  for (int I = 0; I <= kMaxGIFImages; ++I) PutImage(File, 0, 0, 1, 1, 2, OnePixelCodes());
  File.push_back(0x3B);
  TGIFImage Image;
  test::TWarnings Warnings;
  Load(Image, File, Warnings);
  EXPECT_EQ(Image.Images()->Count(), kMaxGIFImages);
  EXPECT_EQ(Warnings.Messages, std::vector<std::string>{Format(msg::kTooManyImages, kMaxGIFImages)});
}

TEST(Bounds, AFileKeepsAtMostTheExtensionBytesLimit) {
  // 68 comments of 1024 full sub-blocks (255 bytes each) after the image:
  // 64 of them fit in 16 MiB.
  std::vector<uint8_t> File = Header(1, 1, 1);
  PutImage(File, 0, 0, 1, 1, 2, OnePixelCodes());
  for (int I = 0; I < 68; ++I) {
    File.insert(File.end(), {0x21, 0xFE});
    File.insert(File.end(), 1024 * 256, 0xFF);  // each sub-block: 255, then 255 bytes of 0xFF
    File.push_back(0);
  }
  File.push_back(0x3B);
  TGIFImage Image;
  test::TWarnings Warnings;
  Load(Image, File, Warnings);
  EXPECT_EQ(Warnings.Messages, std::vector<std::string>{msg::kTooManyExtensions});
  ASSERT_EQ(Image.Images()->Count(), 2);
  EXPECT_EQ(Image.Images()->FrameAt(1)->Extensions()->Count(), 64);
}

}  // namespace
}  // namespace henkan
