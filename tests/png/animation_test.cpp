// Animated PNG: the frames of hand-made files composited as browsers show
// them, held to Chromium's own decoder (its ImageDecoder, as a page sees
// each frame), the sequence numbers checked, and a plain PNG left as its
// one image.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "png/png_chunk_stream.h"
#include <henkan/png/png_image.h>
#include "png/png_messages.h"
#include <henkan/platform/format.h>
#include "png_test_support.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using Bytes = std::vector<uint8_t>;

struct TPixel {
  uint8_t R, G, B, A;
};

struct TFrameSpec {
  uint32_t Width, Height, X, Y;
  uint8_t Dispose, Blend;
  TPixel (*Colour)(uint32_t X, uint32_t Y);
};

constexpr uint32_t kWidth = 8, kHeight = 6;

Bytes ZlibOf(const TFrameSpec& F) {
  Bytes Raw;
  for (uint32_t Y = 0; Y < F.Height; ++Y) {
    Raw.push_back(0);
    for (uint32_t X = 0; X < F.Width; ++X) {
      const TPixel P = F.Colour(X, Y);
      Raw.insert(Raw.end(), {P.R, P.G, P.B, P.A});
    }
  }
  uLongf Size = compressBound(static_cast<uLong>(Raw.size()));
  Bytes Out(Size);
  EXPECT_EQ(compress(Out.data(), &Size, Raw.data(), static_cast<uLong>(Raw.size())), Z_OK);
  Out.resize(Size);
  return Out;
}

void Put(TMemoryStream& S, const char* Type, const Bytes& Data) {
  TChunkName Name;
  std::copy_n(Type, 4, Name.begin());
  WriteChunk(S, Name, Data.data(), static_cast<uint32_t>(Data.size()));
}

Bytes U32(uint32_t V) { return {uint8_t(V >> 24), uint8_t(V >> 16), uint8_t(V >> 8), uint8_t(V)}; }

// An 8 x 6 RGBA file: the default image, then the frames. With
// DefaultIsFrame the first frame's control comes before the image data,
// which is then that frame; otherwise the default image is Default and the
// frames follow it. SkipSequence: the sequence number given to the chunk
// at that position of the run (-1: none broken).
Bytes Apng(const std::vector<TFrameSpec>& Frames, bool DefaultIsFrame, const TFrameSpec* Default = nullptr,
           int BrokenAt = -1) {
  TMemoryStream S;
  S.WriteBuffer(kPngSignature.data(), 8);
  Bytes Ihdr = U32(kWidth);
  const Bytes H = U32(kHeight);
  Ihdr.insert(Ihdr.end(), H.begin(), H.end());
  Ihdr.insert(Ihdr.end(), {8, 6, 0, 0, 0});
  Put(S, "IHDR", Ihdr);
  Bytes Actl = U32(static_cast<uint32_t>(Frames.size()));
  const Bytes Plays = U32(0);
  Actl.insert(Actl.end(), Plays.begin(), Plays.end());
  Put(S, "acTL", Actl);
  uint32_t Sequence = 0;
  int Position = 0;
  auto Number = [&]() { return U32(Position++ == BrokenAt ? Sequence + 7 : Sequence++); };
  auto Control = [&](const TFrameSpec& F) {
    Bytes C = Number();
    for (uint32_t V : {F.Width, F.Height, F.X, F.Y}) {
      const Bytes B = U32(V);
      C.insert(C.end(), B.begin(), B.end());
    }
    C.insert(C.end(), {0, 1, 0, 10, F.Dispose, F.Blend});  // a delay of 1/10 s
    Put(S, "fcTL", C);
  };
  size_t First = 0;
  if (DefaultIsFrame) {
    Control(Frames[0]);
    Put(S, "IDAT", ZlibOf(Frames[0]));
    First = 1;
  } else {
    Put(S, "IDAT", ZlibOf(*Default));
  }
  for (size_t I = First; I < Frames.size(); ++I) {
    Control(Frames[I]);
    Bytes D = Number();
    const Bytes Z = ZlibOf(Frames[I]);
    D.insert(D.end(), Z.begin(), Z.end());
    Put(S, "fdAT", D);
  }
  Put(S, "IEND", {});
  return Bytes(S.Memory(), S.Memory() + S.Size());
}

// Straight red, green, blue, alpha of every frame the image composites,
// frame after frame.
Bytes OurFrames(TPngImage& Image) {
  Bytes Out;
  for (int32_t I = 0; I < Image.FrameCount(); ++I) {
    std::unique_ptr<TBitmap> B = Image.FrameBitmap(I);
    const bool Alpha = B->PixelFormat() == TPixelFormat::pf32bit;
    for (int32_t Y = 0; Y < B->Height(); ++Y) {
      const uint8_t* Row = B->ReadOnlyRowAddress(Y);
      for (int32_t X = 0; X < B->Width(); ++X) {
        const uint8_t* P = Row + (Alpha ? 4 : 3) * X;
        Out.insert(Out.end(), {P[2], P[1], P[0], Alpha ? P[3] : uint8_t{255}});
      }
    }
  }
  return Out;
}

std::string Chromium() {
  const char* Named = std::getenv("HENKAN_CHROMIUM");
  return Named && *Named ? Named : "chromium";
}

// Every frame as Chromium's image decoder gives it to a page, drawn on a
// canvas and read back: red, green, blue, alpha, frame after frame; empty
// when Chromium does not run here.
Bytes ChromiumFrames(const Bytes& File, int32_t& Count) {
  test::TTempDir Dir;
  std::string Literal = "[";
  for (uint8_t B : File) Literal += std::to_string(B) + ",";
  Literal += "]";
  const std::string Script =
      "<pre id=\"frames\"></pre><script>(async () => {"
      "const decoder = new ImageDecoder({data: new Uint8Array(" + Literal + "), type: 'image/png'});"
      "await decoder.tracks.ready; let hex = decoder.tracks.selectedTrack.frameCount + ':';"
      "for (let i = 0; i < decoder.tracks.selectedTrack.frameCount; i++) {"
      "  const frame = (await decoder.decode({frameIndex: i})).image;"
      "  const canvas = new OffscreenCanvas(frame.displayWidth, frame.displayHeight);"
      "  const context = canvas.getContext('2d'); context.drawImage(frame, 0, 0);"
      "  for (const v of context.getImageData(0, 0, canvas.width, canvas.height).data)"
      "    hex += v.toString(16).padStart(2, '0');"
      "}"
      "document.getElementById('frames').textContent = hex;"
      "})().catch(e => { document.getElementById('frames').textContent = 'error ' + e; });</script>";
  const std::string Page = Dir.File("frames.html");
  test::WriteFileBytes(Page, Bytes(Script.begin(), Script.end()));
  std::vector<std::string> Args = {Chromium(), "--headless", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--user-data-dir=" + Dir.File("profile"), "--virtual-time-budget=10000",
                                   "--dump-dom", "file://" + Page};
  if (geteuid() == 0) Args.insert(Args.begin() + 1, "--no-sandbox");
  for (int Try = 0; Try < 5; ++Try) {
    std::string Dom, Log;
    if (test::RunCommand(Args, &Dom, &Log) != 0) return {};
    const std::string Open = "<pre id=\"frames\">";
    const size_t Start = Dom.find(Open);
    const size_t End = Start == std::string::npos ? Start : Dom.find("</pre>", Start);
    if (End == std::string::npos) return {};
    const std::string Text = Dom.substr(Start + Open.size(), End - Start - Open.size());
    const size_t Colon = Text.find(':');
    if (Colon == std::string::npos) continue;
    Count = std::stoi(Text.substr(0, Colon));
    Bytes Pixels;
    for (size_t I = Colon + 1; I + 1 < Text.size(); I += 2)
      Pixels.push_back(static_cast<uint8_t>(std::stoi(Text.substr(I, 2), nullptr, 16)));
    return Pixels;
  }
  return {};
}

// Pixels agree: exactly where both are opaque or clear; where a pixel is
// partly transparent the canvas Chromium's frames are read back through
// holds colours premultiplied, so they are only as exact as its alpha.
std::string Differences(const Bytes& Ours, const Bytes& Theirs) {
  if (Ours.size() != Theirs.size()) return "sizes " + std::to_string(Ours.size()) + " and " + std::to_string(Theirs.size());
  for (size_t I = 0; I < Ours.size(); I += 4) {
    const int A = Theirs[I + 3];
    if (std::abs(Ours[I + 3] - A) > 0) return "alpha at byte " + std::to_string(I);
    if (A == 0) continue;
    const int Slack = A == 255 ? 0 : 255 / A + 1;
    for (int C = 0; C < 3; ++C)
      if (std::abs(Ours[I + C] - Theirs[I + C]) > Slack)
        return "pixel " + std::to_string(I / 4) + " channel " + std::to_string(C) + ": " + std::to_string(Ours[I + C]) +
               " against " + std::to_string(Theirs[I + C]);
  }
  return "";
}

TPixel Red(uint32_t, uint32_t) { return {255, 0, 0, 255}; }
TPixel Ramp(uint32_t X, uint32_t Y) { return {uint8_t(30 * X), uint8_t(40 * Y), 200, 255}; }
TPixel Clear(uint32_t, uint32_t) { return {0, 0, 0, 0}; }
TPixel HalfBlue(uint32_t X, uint32_t) { return {0, 0, 255, uint8_t(X == 0 ? 0 : 128)}; }
TPixel FaintGreen(uint32_t X, uint32_t Y) { return {10, 250, 40, uint8_t(60 + 40 * X + 20 * Y)}; }
TPixel Yellow(uint32_t, uint32_t) { return {255, 255, 0, 255}; }

// Dispose 0 none, 1 background, 2 previous; blend 0 source, 1 over.
const std::vector<TFrameSpec> kFrames = {
    {8, 6, 0, 0, 0, 0, Ramp},        // the whole canvas, kept
    {4, 3, 1, 1, 2, 0, Red},         // replaced, then restored
    {3, 3, 4, 2, 1, 1, HalfBlue},    // blended over, then cleared
    {5, 2, 2, 4, 0, 1, FaintGreen},  // blended over what is left
    {2, 2, 0, 0, 0, 0, Clear},       // source: holes in the canvas
    {3, 4, 0, 0, 0, 1, FaintGreen},  // over the holes and beside them
};

struct TAnimationCase {
  const char* What;
  Bytes File;
  int32_t Frames;
  std::vector<std::string> Warnings;
};

TEST(PngAnimation, FramesCompositeAsChromiumShowsThem) {
  const TFrameSpec Default = {8, 6, 0, 0, 0, 0, Yellow};
  // First frame disposed "previous": nothing to restore, so cleared.
  std::vector<TFrameSpec> PreviousFirst = kFrames;
  PreviousFirst[0] = {8, 6, 0, 0, 2, 0, Ramp};
  const std::string Broken = Format(msg::kPngAnimationSequence, 5u, 12u);
  const TAnimationCase Cases[] = {
      {"the image data is the first frame", Apng(kFrames, true), 6, {}},
      {"the default image is not a frame", Apng(kFrames, false, &Default), 6, {}},
      {"the first frame disposed to the previous", Apng(PreviousFirst, true), 6, {}},
      // The sixth chunk of the run (frame 3's control) is numbered wrongly:
      // frames 0 to 2 stay; Chromium shows the same.
      {"a broken sequence number", Apng(kFrames, true, nullptr, 5), 3, {Broken}},
  };
  for (const TAnimationCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TPngImage Image;
    test::LoadPngBytes(Image, C.File);
    EXPECT_EQ(Image.FrameCount(), C.Frames);
    EXPECT_EQ(Image.ReadWarnings(), C.Warnings);
    const Bytes Ours = OurFrames(Image);
    int32_t TheirCount = -1;
    const Bytes Theirs = ChromiumFrames(C.File, TheirCount);
    if (Theirs.empty()) GTEST_SKIP() << "Chromium does not run here";
    EXPECT_EQ(TheirCount, C.Frames);
    EXPECT_EQ(Differences(Ours, Theirs), "");
  }
}

// The image data's own frame is shown as read for a bitmap, too; a plain
// PNG is one image whatever the options.
TEST(PngAnimation, ABitmapOnlyLoadAndAPlainPngKeepTheirImages) {
  const Bytes File = Apng(kFrames, true);
  TPngImage Plain, ForBitmap;
  test::LoadPngBytes(Plain, File);
  TReadOptions Options;
  Options.ForBitmap = true;
  ForBitmap.SetReadOptions(Options);
  test::LoadPngBytes(ForBitmap, File);
  EXPECT_EQ(OurFrames(ForBitmap), OurFrames(Plain));
  // A copy plays the same animation.
  TPngImage Copy;
  Copy.Assign(&Plain);
  EXPECT_EQ(OurFrames(Copy), OurFrames(Plain));

  auto Still = TPngImage::CreateBlank(6, 8, 3, 2);
  TPngImage Read;
  test::LoadPngBytes(Read, test::SaveToBytes(*Still));
  EXPECT_EQ(Read.FrameCount(), 1);
  EXPECT_EQ(Read.FrameBitmap(0)->Width(), 3);
}

}  // namespace
}  // namespace henkan
