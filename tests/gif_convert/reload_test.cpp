// Every GIF henkan writes loads back into the model and saves again byte
// for byte: the window's conversion, each reduction and ditherer, local
// tables, interlaced frames, transparency and every kind of extension.
#include <gtest/gtest.h>

#include <cstring>

#include "front_end/encode_actions.h"
#include <henkan/gif/gif_image.h>
#include "tests/gif/gif_test_support.h"
#include "convert_support.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

// Loads Bytes, with every warning collected, and answers what saving the
// loaded image gives.
std::vector<uint8_t> Reload(const std::vector<uint8_t>& Bytes, test::TWarnings& Warnings) {
  TMemoryStream In;
  In.Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  In.SetPosition(0);
  TGIFImage Image;
  Warnings.Attach(Image);
  Image.LoadFromStream(In);
  EXPECT_EQ(In.Position(), In.Size()) << "the load stops after the trailer";
  return test::SaveBytes(Image);
}

void ExpectReloadsIdentically(const std::vector<uint8_t>& Bytes) {
  test::TWarnings Warnings;
  const std::vector<uint8_t> Again = Reload(Bytes, Warnings);
  EXPECT_TRUE(Warnings.Messages.empty()) << Warnings.Messages.front();
  ASSERT_EQ(Again.size(), Bytes.size());
  EXPECT_TRUE(Again == Bytes) << "the first difference is at byte "
                              << std::mismatch(Again.begin(), Again.end(), Bytes.begin()).first - Again.begin();
}

TEST(Reload, TheWindowsConversionOfBothTestBitmaps) {
  for (const char* Name : {"503_24bit.bmp", "502_32bit.bmp"}) {
    SCOPED_TRACE(Name);
    test::TTempDir Dir;
    auto Bitmap = test::LoadTestBitmap(Name);
    SaveAsGif(*Bitmap, Dir.File("out.gif"));
    ExpectReloadsIdentically(test::ReadFileBytes(Dir.File("out.gif")));
  }
}

// Reductions give tables of 2 to 256 colours, sorted or not, global or
// local; the ditherers change only the indices, so two of them suffice.
TEST(Reload, EveryReductionWithAndWithoutTheOptimisedGlobalTable) {
  auto Original = test::LoadTestBitmap("503_24bit.bmp");
  const TColorReduction Reductions[] = {TColorReduction::rmWindows20,   TColorReduction::rmWindows256,
                                        TColorReduction::rmWindowsGray, TColorReduction::rmMonochrome,
                                        TColorReduction::rmGrayScale,   TColorReduction::rmNetscape,
                                        TColorReduction::rmQuantize,    TColorReduction::rmQuantizeWindows};
  for (TColorReduction Reduction : Reductions)
    for (TDitherMode Dither : {TDitherMode::dmNearest, TDitherMode::dmStucki})
      for (bool Optimize : {false, true}) {
        SCOPED_TRACE(testing::Message() << "reduction " << static_cast<int>(Reduction) << " dither "
                                        << static_cast<int>(Dither) << " optimised " << Optimize);
        TBitmap Source;
        Source.Assign(Original.get());
        TGIFImage Image;
        Image.SetColorReduction(Reduction);
        Image.SetDitherMode(Dither);
        if (Reduction == TColorReduction::rmQuantize && Dither == TDitherMode::dmNearest) Image.SetReductionBits(3);
        Image.Assign(&Source);
        if (Optimize) Image.OptimizeColorMap();
        ExpectReloadsIdentically(test::SaveBytes(Image));
      }
}

// An animation made by hand: frames at offsets with and without local
// tables (sorted or not), interlaced frames of every height that gives the
// passes a different shape, and every extension the model writes.
TEST(Reload, AnAnimationWithEveryKindOfFrameAndExtension) {
  TGIFImage Image;
  for (TColor C : {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000}) Image.GlobalColorMap()->Add(C);
  Image.GlobalColorMap()->SetOptimized(true);
  Image.SetAspectRatio(49);
  Image.SetBackgroundColorIndex(2);

  auto Pattern = [](int Width, int Height, int Colors, int Seed) {
    std::vector<uint8_t> Pixels(static_cast<size_t>(Width) * Height);
    for (size_t I = 0; I < Pixels.size(); ++I) Pixels[I] = static_cast<uint8_t>((I * 7 + I / 13 + Seed) % Colors);
    return Pixels;
  };
  auto* Loop = TGIFExtension::Create<TGIFAppExtNSLoop>(test::AddFrame(Image, 40, 30, Pattern(40, 30, 5, 0)));
  Loop->SetLoops(3);
  auto* Comment = TGIFExtension::Create<TGIFCommentExtension>(Image.Images()->FrameAt(0));
  Comment->SetText({"made by henkan", "", std::string(300, 'x')});

  TGIFFrame* Local = test::AddFrame(Image, 17, 9, Pattern(17, 9, 3, 1), {0x123456, 0x654321, 0xABCDEF});
  Local->SetLeft(5);
  Local->SetTop(7);
  Local->ColorMap()->SetOptimized(true);
  auto* Control = TGIFExtension::Create<TGIFGraphicControlExtension>(Local);
  Control->SetTransparent(true);
  Control->SetTransparentColorIndex(2);
  Control->SetDisposal(TDisposalMethod::dmPrevious);
  Control->SetDelay(250);
  Control->SetUserInput(true);

  for (int Height = 1; Height <= 9; ++Height) {
    TGIFFrame* Frame = test::AddFrame(Image, 11, Height, Pattern(11, Height, 5, Height));
    Frame->SetInterlaced(true);
    auto* Gce = TGIFExtension::Create<TGIFGraphicControlExtension>(Frame);
    Gce->SetDisposal(TDisposalMethod::dmBackground);
  }

  TGIFFrame* Texts = test::AddFrame(Image, 8, 8, Pattern(8, 8, 2, 3), {0x000000, 0xFFFFFF});
  auto* Text = TGIFExtension::Create<TGIFTextExtension>(Texts);
  Text->SetGridWidth(64);
  Text->SetGridHeight(16);
  Text->SetCharWidth(8);
  Text->SetCharHeight(16);
  Text->SetForegroundColorIndex(1);
  Text->SetText({"plain text"});
  auto* Buffered = TGIFExtension::Create<TGIFAppExtNSLoop>(Texts);
  Buffered->SetBufferSize(65536);
  auto* Unknown = TGIFExtension::Create<TGIFUnknownAppExtension>(Texts);
  Unknown->SetIdentifier("XMP Data");
  Unknown->SetAuthentication("XMP");
  for (uint8_t Size : {uint8_t{1}, uint8_t{255}, uint8_t{40}}) {
    auto Block = std::make_unique<TGIFBlock>(Size);
    std::memset(Block->Data(), 'a' + Size % 26, Size);
    Unknown->Blocks().push_back(std::move(Block));
  }
  // Extensions of a frame without pixels stand before the next frame's;
  // at the end, before the trailer.
  TGIFExtension::Create<TGIFCommentExtension>(TGIFFrame::Create(&Image))->SetText({"between"});
  test::AddFrame(Image, 3, 3, Pattern(3, 3, 5, 4));
  TGIFExtension::Create<TGIFCommentExtension>(TGIFFrame::Create(&Image))->SetText({"at the end"});

  ExpectReloadsIdentically(test::SaveBytes(Image));
}

}  // namespace
}  // namespace henkan
