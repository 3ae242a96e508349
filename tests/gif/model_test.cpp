// The object model: frames and their bounds, the image's settings, version,
// bits and warnings, and the owning lists.
#include <gtest/gtest.h>

#include <cstring>

#include <henkan/gif/gif_image.h>
#include "gif/model/gif_messages.h"
#include "gif_test_support.h"
#include "tests/support/expect_failure.h"

namespace henkan {
namespace {

TEST(GIFImage, DefaultsOfANewImage) {
  TGIFImage Image;
  EXPECT_TRUE(Image.Empty());
  EXPECT_FALSE(Image.Animate());
  EXPECT_EQ(Image.AnimateLoop(), TGIFAnimationLoop::glEnabled);
  EXPECT_EQ(Image.Dithering(), TGIFDithering::gdDisabled);
  EXPECT_EQ(Image.ColorReduction(), TColorReduction::rmQuantize);
  EXPECT_EQ(Image.ReductionBits(), 8);
  EXPECT_EQ(Image.DitherMode(), TDitherMode::dmFloydSteinberg);
  EXPECT_EQ(Image.AnimationSpeed(), 100);
  EXPECT_EQ(Image.DrawBackgroundColor(), clNone);
  EXPECT_TRUE(Image.Transparent());
  EXPECT_EQ(Image.Version(), TGIFVersion::gvUnknown);
  EXPECT_EQ(Image.BitsPerPixel(), 0);
  // The resolution is one less than BitsPerPixel, so an image without any colours gives 0 - 1.
  EXPECT_EQ(Image.ColorResolution(), -1);
  // In bits this is 0 111 0 111: no global table and no sort flag, with both three-bit size fields
  // at 7.
  EXPECT_EQ(Image.Header()->LogicalScreenDescriptor().PackedFields, 0x77);
}

TEST(GIFImage, SettersCheckAndClampTheirValues) {
  TGIFImage Image;
  // The values just outside 3 to 8 are refused with an exception, unlike the animation speed
  // below, which is clamped to 0 to 1000.
  for (int Bad : {2, 9}) {
    EXPECT_EQ(test::FailureOf([&] { Image.SetReductionBits(Bad); }),
              test::Failure("GIFException", msg::kInvalidBitsPerPixel));
  }
  Image.SetReductionBits(3);
  EXPECT_EQ(Image.ReductionBits(), 3);
  Image.SetAnimationSpeed(5000);
  EXPECT_EQ(Image.AnimationSpeed(), 1000);
  Image.SetAnimationSpeed(-3);
  EXPECT_EQ(Image.AnimationSpeed(), 0);
  // A width that does not fit in 16 bits is not clamped to 65535: the image, which has no frames,
  // still reads back 0.
  Image.SetWidth(70000);
  EXPECT_EQ(Image.Width(), 0);
}

TEST(GIFImage, WarningRaisesOnlyErrorsAndOnlyWithoutAHandler) {
  TGIFImage Image;
  EXPECT_NO_THROW(Image.Warning(&Image, TGIFSeverity::gsWarning, "w"));
  EXPECT_THROW(Image.Warning(&Image, TGIFSeverity::gsError, "e"), GIFException);
  // With a handler attached the same error becomes a message instead of an exception. The list
  // holds only "e", since "w" was raised before the handler was there.
  test::TWarnings Warnings;
  Warnings.Attach(Image);
  EXPECT_NO_THROW(Image.Warning(&Image, TGIFSeverity::gsError, "e"));
  EXPECT_EQ(Warnings.Messages, std::vector<std::string>{"e"});
}

TEST(GIFFrame, FirstFrameSetsTheScreenSilentlyLaterGrowthWarns) {
  TGIFImage Image;
  test::TWarnings Warnings;
  Warnings.Attach(Image);
  TGIFFrame* Frame = TGIFFrame::Create(&Image);
  Frame->SetWidth(4);
  Frame->SetHeight(3);
  EXPECT_EQ(Image.Width(), 4);
  EXPECT_EQ(Image.Height(), 3);
  EXPECT_TRUE(Warnings.Messages.empty());
  EXPECT_EQ(Frame->DataSize(), 12);
  TGIFFrame* Second = TGIFFrame::Create(&Image);
  // The right edge is 2 + 5 = 7, beyond the screen width of 4, while the bottom edge 1 + 2 = 3
  // still fits. So only the width grows, and one warning is given.
  Second->SetBounds(2, 1, 5, 2);
  EXPECT_EQ(Image.Width(), 7);
  EXPECT_EQ(Warnings.Messages, std::vector<std::string>{msg::kImageExceedsScreen});
  // The screen is not reduced below the union of the frames.
  Image.SetWidth(1);
  EXPECT_EQ(Image.Width(), 7);
}

TEST(GIFFrame, BoundsAtTheSixteenBitLimit) {
  TGIFImage Image;
  TGIFFrame* Frame = TGIFFrame::Create(&Image);
  // The limit applies to the sum of position and size: 65534 + 1 = 65535 is the last one accepted.
  Frame->SetBounds(65534, 0, 1, 1);
  EXPECT_EQ(Frame->Left() + Frame->Width(), 65535);
  // Right and Bottom serve as width and height here. The first two cases reach 65536 (65535 + 1
  // and 65000 + 536), the others have a negative position or width.
  for (const TRect& Bad : {TRect{65535, 0, 1, 1}, TRect{0, 65000, 1, 536}, TRect{-1, 0, 1, 1}, TRect{0, 0, -1, 1}}) {
    EXPECT_EQ(test::FailureOf([&] { Frame->SetBounds(Bad.Left, Bad.Top, Bad.Right, Bad.Bottom); }),
              test::Failure("GIFException", msg::kBadImageSize));
    // A refused call must leave the earlier bounds as they were, so the checks have to come before
    // any field is changed.
    EXPECT_EQ(Frame->Left(), 65534);
    EXPECT_EQ(Frame->Width(), 1);
  }
}

TEST(GIFFrame, PixelAccessAndEmptiness) {
  TGIFImage Image;
  TGIFFrame* Frame = TGIFFrame::Create(&Image);
  EXPECT_TRUE(Frame->Empty());
  EXPECT_THROW(Frame->RowAt(0), GIFException);
  // A width alone gives 3 * 0 pixels, so the frame stays empty and pixel access still throws.
  Frame->SetWidth(3);
  EXPECT_TRUE(Frame->Empty());
  EXPECT_THROW(Frame->PixelAt(0, 0), GIFException);
  Frame->SetHeight(2);
  EXPECT_FALSE(Frame->Empty());
  Frame->RowAt(1)[2] = 9;
  EXPECT_EQ(Frame->PixelAt(2, 1), 9);
  // Rows lie one after another without padding: row 1, column 2 is byte 1 * 3 + 2 = 5.
  EXPECT_EQ(Frame->Data()[5], 9);
  // Each pair is one step outside the 3 x 2 frame, on each of its four sides.
  for (auto [X, Y] : {std::pair{3, 0}, std::pair{-1, 0}, std::pair{0, 2}, std::pair{0, -1}})
    EXPECT_THROW(Frame->PixelAt(X, Y), GIFException) << X << "," << Y;
}

TEST(GIFFrame, FreshPixelsHoldTheTransparentIndex) {
  TGIFImage Image;
  TGIFFrame* Frame = TGIFFrame::Create(&Image);
  // The transparent index is in place before the frame gets its size, so the new pixels start as 5
  // and not as 0.
  auto* GCE = TGIFExtension::Create<TGIFGraphicControlExtension>(Frame);
  GCE->SetTransparentColorIndex(5);
  GCE->SetTransparent(true);
  Frame->SetBounds(0, 0, 2, 2);
  EXPECT_EQ(Frame->PixelAt(1, 1), 5);
}

TEST(GIFFrame, BoundsRectReadBackGrowsByOne) {
  TGIFImage Image;
  TGIFFrame* Frame = TGIFFrame::Create(&Image);
  Frame->SetBounds(1, 2, 3, 4);
  // Right and bottom are read back as exclusive edges: 1 + 3 = 4 and 2 + 4 = 6.
  EXPECT_EQ(Frame->BoundsRect(), (TRect{1, 2, 4, 6}));
  // The setter counts both edges as inside the frame, so the width becomes 4 - 1 + 1 = 4 and the
  // height 6 - 2 + 1 = 5. A round trip therefore does not keep the size.
  Frame->SetBoundsRect(Frame->BoundsRect());
  EXPECT_EQ(Frame->Width(), 4);
  EXPECT_EQ(Frame->Height(), 5);
  EXPECT_EQ(Frame->ClientRect(), (TRect{0, 0, 4, 5}));
}

TEST(GIFFrame, ActiveColorMapAndInterlaceFlag) {
  TGIFImage Image;
  TGIFFrame* Frame = TGIFFrame::Create(&Image);
  // A local table with entries wins, then a global one with entries; when both are empty the
  // frame's own table is returned, so the result is not null.
  EXPECT_EQ(Frame->ActiveColorMap(), Frame->ColorMap());
  Image.GlobalColorMap()->Add(1);
  EXPECT_EQ(Frame->ActiveColorMap(), Image.GlobalColorMap());
  Frame->ColorMap()->Add(2);
  EXPECT_EQ(Frame->ActiveColorMap(), Frame->ColorMap());
  Frame->SetInterlaced(true);
  EXPECT_TRUE(Frame->Interlaced());
  // The frame has a local colour by now, yet only the interlace bit shows: setting the flag does
  // not bring the table bits into the descriptor.
  EXPECT_EQ(Frame->ImageDescriptor().PackedFields, 0x40);
  Frame->SetInterlaced(false);
  EXPECT_EQ(Frame->ImageDescriptor().PackedFields, 0);
}

TEST(GIFImage, VersionComesFromTheFramesOnly) {
  TGIFImage Image;
  TGIFFrame* Frame = TGIFFrame::Create(&Image);
  Image.GlobalColorMap()->Add(1);
  // A sorted table and an aspect ratio make the header ask for 89a, but the image's version
  // ignores that and stays 87a until a frame carries an extension.
  Image.GlobalColorMap()->SetOptimized(true);
  Image.Header()->SetAspectRatio(49);
  EXPECT_EQ(Image.Header()->Version(), TGIFVersion::gv89a);
  EXPECT_EQ(Image.Version(), TGIFVersion::gv87a);
  TGIFFrame::Create(&Image);
  TGIFExtension::Create<TGIFGraphicControlExtension>(Image.Images()->FrameAt(1));
  EXPECT_EQ(Image.Version(), TGIFVersion::gv89a);
  // Frame is not used otherwise; the cast keeps the compiler from warning about it.
  static_cast<void>(Frame);
}

TEST(GIFImage, BitsAreTheWidestTable) {
  TGIFImage Image;
  for (int I = 0; I < 3; ++I) Image.GlobalColorMap()->Add(I);
  TGIFFrame* Frame = TGIFFrame::Create(&Image);
  for (int I = 0; I < 20; ++I) Frame->ColorMap()->Add(I);
  // The global table's 3 colours need 2 bits and the local table's 20 need 5 (16 < 20 <= 32); the
  // wider one counts.
  EXPECT_EQ(Image.BitsPerPixel(), 5);
  EXPECT_EQ(Image.ColorResolution(), 4);
}

TEST(GIFImage, ClearKeepsBackgroundIndexAndAspectRatio) {
  TGIFImage Image;
  for (int I = 0; I < 4; ++I) Image.GlobalColorMap()->Add(I);
  Image.SetBackgroundColorIndex(2);
  Image.SetAspectRatio(49);
  test::AddFrame(Image, 2, 2, {0, 1, 2, 3});
  Image.Clear();
  EXPECT_TRUE(Image.Empty());
  EXPECT_EQ(Image.Width(), 0);
  EXPECT_EQ(Image.GlobalColorMap()->Count(), 0);
  // The index stays 2 even though the table it pointed into is now empty.
  EXPECT_EQ(Image.BackgroundColorIndex(), 2);
  EXPECT_EQ(Image.AspectRatio(), 49);
}

TEST(GIFHeader, BackgroundIndexBeyondTheTableWarnsAndStoresZero) {
  TGIFImage Image;
  test::TWarnings Warnings;
  Warnings.Attach(Image);
  for (int I = 0; I < 3; ++I) Image.GlobalColorMap()->Add(I);
  // Three entries allow the indices 0 to 2, so 3 is the first one refused.
  Image.Header()->SetBackgroundColorIndex(3);
  EXPECT_EQ(Image.BackgroundColorIndex(), 0);
  EXPECT_EQ(Warnings.Messages, std::vector<std::string>{msg::kInvalidColorIndex});
  // This colour is not among the three in the table, so it is appended as the fourth entry and
  // index 3 becomes valid.
  Image.SetBackgroundColor(0x0000AB);
  EXPECT_EQ(Image.BackgroundColorIndex(), 3);
}

TEST(GIFImage, PackMovesALoneFramesTableToTheGlobalOne) {
  TGIFImage Image;
  test::AddFrame(Image, 1, 1, {1}, {0x10, 0x20});
  Image.SetAspectRatio(7);  // packs
  // The global table was empty, so both entries move there and the frame is left without a local
  // table.
  EXPECT_EQ(Image.GlobalColorMap()->Count(), 2);
  EXPECT_EQ(Image.Images()->FrameAt(0)->ColorMap()->Count(), 0);
}

TEST(GIFImage, AddTakesFramesImagesAndRefusesOtherSources) {
  TGIFImage Source;
  test::AddFrame(Source, 2, 1, {0, 1}, {0x10, 0x20});
  test::AddFrame(Source, 1, 1, {0}, {0x30});
  TGIFImage Image;
  TGIFFrame* Last = Image.Add(&Source);
  // Adding a whole image appends its frames in order and returns the last one added.
  EXPECT_EQ(Last, Image.Images()->FrameAt(1));
  EXPECT_EQ(Image.Images()->Count(), 2);
  EXPECT_EQ(Image.Images()->FrameAt(0)->PixelAt(1, 0), 1);
  Image.Add(Source.Images()->FrameAt(1));
  EXPECT_EQ(Image.Images()->Count(), 3);
  // A colour map is an object of the library but no source of frames, so it is refused by its
  // class.
  EXPECT_EQ(test::FailureOf([&] { Image.Add(Source.GlobalColorMap()); }),
            test::Failure("GIFException", msg::kUnsupportedClass));
  // A bitmap whose import fails (a palette reduction without a palette):
  // the frame is discarded again.
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  Bitmap.SetSize(1, 1);
  Image.SetColorReduction(TColorReduction::rmPalette);
  EXPECT_THROW(Image.Add(&Bitmap), GIFException);
  EXPECT_EQ(Image.Images()->Count(), 3);
}

// Adding an image to itself doubles its frames: a copy of each frame that
// was there when the call began, in order.
TEST(GIFImage, AddOfTheImageItselfCopiesItsFramesOnce) {
  TGIFImage Image;
  test::AddFrame(Image, 2, 1, {0, 1}, {0x10, 0x20});
  test::AddFrame(Image, 1, 1, {0}, {0x30});
  // The number of frames to copy must be fixed before the first copy is appended; a loop that
  // followed the growing count would never end.
  TGIFFrame* Last = Image.Add(&Image);
  ASSERT_EQ(Image.Images()->Count(), 4);
  EXPECT_EQ(Last, Image.Images()->FrameAt(3));
  for (int I = 0; I < 2; ++I) {
    const TGIFFrame* Original = Image.Images()->FrameAt(I);
    const TGIFFrame* Copy = Image.Images()->FrameAt(I + 2);
    EXPECT_NE(Copy, Original);
    EXPECT_EQ(Copy->Width(), Original->Width());
    // The sizes must agree before memcmp runs, or it could read past the end of the shorter
    // buffer.
    ASSERT_EQ(Copy->DataSize(), Original->DataSize());
    EXPECT_EQ(std::memcmp(Copy->Data(), Original->Data(), static_cast<size_t>(Copy->DataSize())), 0);
  }
}

TEST(GIFImage, AssignCopiesFramesAndLeavesHandlersUnassigned) {
  TGIFImage Source;
  TGIFFrame* Frame = test::AddFrame(Source, 2, 2, {0, 1, 1, 0}, {0x10, 0x20});
  Frame->SetInterlaced(true);
  auto* GCE = TGIFExtension::Create<TGIFGraphicControlExtension>(Frame);
  GCE->SetDelay(7);
  test::AddFrame(Source, 1, 1, {0}, {0x30});
  test::AddFrame(Source, 1, 1, {0}, {0x40});
  std::vector<int> Percents;
  // Copying reports through the source's handler, as the target has none. Three frames give 33.3,
  // 66.7 and 100 percent, which shows that the values are rounded and not cut off.
  Source.SetOnProgress([&](TObject*, TProgressStage Stage, uint8_t Percent, bool, const TRect&, const std::string& Msg) {
    EXPECT_EQ(Msg, msg::kProgressCopying);
    if (Stage == TProgressStage::psRunning) Percents.push_back(Percent);
  });
  // This handler exists so that the check for an unset OnWarning on the target can fail if
  // handlers were copied.
  Source.SetOnWarning([](TObject*, TGIFSeverity, const std::string&) {});

  TGIFImage Image;
  Image.Assign(&Source);
  EXPECT_EQ(Percents, (std::vector<int>{33, 67, 100}));
  ASSERT_EQ(Image.Images()->Count(), 3);
  EXPECT_FALSE(Image.OnWarning());
  EXPECT_FALSE(Image.OnProgress());
  const TGIFFrame* Copy = Image.Images()->FrameAt(0);
  EXPECT_TRUE(Copy->Interlaced());
  ASSERT_NE(Copy->GraphicControlExtension(), nullptr);
  EXPECT_EQ(Copy->GraphicControlExtension()->Delay(), 7);
  // The handler accepts only the copying message, so it is taken off before the source is saved.
  Source.SetOnProgress(nullptr);
  EXPECT_EQ(test::SaveBytes(Image), test::SaveBytes(Source));

  // Assigning an image to itself must not clear the frames it is about to copy, while assigning
  // null does empty it.
  Image.Assign(&Image);
  EXPECT_EQ(Image.Images()->Count(), 3);
  Image.Assign(nullptr);
  EXPECT_TRUE(Image.Empty());
  EXPECT_EQ(Image.Version(), TGIFVersion::gvUnknown);
}

TEST(GIFList, OwnershipAndIndexChecks) {
  TGIFImage Image;
  TGIFFrame* A = TGIFFrame::Create(&Image);
  TGIFFrame* B = TGIFFrame::Create(&Image);
  TGIFImageList& List = *Image.Images();
  EXPECT_EQ(List.IndexOf(B), 1);
  // The order goes from A, B to B, A, and the move then puts B last again.
  List.Exchange(0, 1);
  EXPECT_EQ(List.First(), B);
  List.Move(0, 1);
  EXPECT_EQ(List.Last(), B);
  // Remove hands ownership to the caller, so A outlives its place in the list. Taken is declared
  // after Image and is therefore destroyed before it. Delete destroys the item itself, so B must
  // not be used afterwards.
  std::unique_ptr<TGIFItem> Taken = List.Remove(A);
  EXPECT_EQ(Taken.get(), A);
  EXPECT_EQ(List.Count(), 1);
  List.Delete(0);
  EXPECT_EQ(List.Count(), 0);
  // On an empty list even index 0 is out of range and must throw.
  EXPECT_THROW(List.First(), EListError);
  EXPECT_THROW(List.Delete(0), EListError);
}

}  // namespace
}  // namespace henkan
