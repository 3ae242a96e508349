// Extension blocks: the graphic control extension's attachment, index
// checks and colour lookup, and the bytes every kind writes.
#include <gtest/gtest.h>

#include <henkan/gif/gif_image.h>
#include "gif/model/gif_messages.h"
#include "gif_test_support.h"
#include "tests/support/expect_failure.h"

namespace henkan {
namespace {

// The item's complete block as it goes into a file, from the 0x21 introducer to the closing zero.
std::vector<uint8_t> Bytes(TGIFItem& Item) {
  TMemoryStream Stream;
  Item.SaveToStream(Stream);
  return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

// An image whose frame has no colours of its own, so the global map is the active one that the
// extensions check against. Warnings are attached first, so that those of the set-up are caught
// too.
struct TGlobalFixture {
  TGIFImage Image;
  test::TWarnings Warnings;
  TGIFFrame* Frame;
  explicit TGlobalFixture(int Colors) {
    Warnings.Attach(Image);
    for (int I = 0; I < Colors; ++I) Image.GlobalColorMap()->Add(static_cast<TColor>(0x000100 * I + 1));
    // Set after the colours, because Add clears the flag.
    Image.GlobalColorMap()->SetOptimized(true);
    Frame = TGIFFrame::Create(&Image);
  }
};

TEST(GraphicControl, TransparencyAloneWritesTheStandardBlock) {
  TGlobalFixture F(4);
  auto* GCE = TGIFExtension::Create<TGIFGraphicControlExtension>(F.Frame);
  EXPECT_EQ(F.Frame->GraphicControlExtension(), GCE);
  GCE->SetTransparent(true);
  // After the size 4 come the flags, the delay's two bytes, the colour index and the terminator.
  // Transparency is the lowest flag bit.
  EXPECT_EQ(Bytes(*GCE), (std::vector<uint8_t>{0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00}));
  GCE->SetTransparent(false);
  GCE->SetDisposal(TDisposalMethod::dmBackground);
  GCE->SetDelay(0x1234);
  GCE->SetUserInput(true);
  EXPECT_EQ(GCE->Disposal(), TDisposalMethod::dmBackground);
  // Flags 0x0A are disposal 2 shifted left by two (8) plus user input (2). The delay 0x1234 goes
  // out low byte first.
  EXPECT_EQ(Bytes(*GCE), (std::vector<uint8_t>{0x21, 0xF9, 0x04, 0x0A, 0x34, 0x12, 0x00, 0x00}));
  EXPECT_EQ(GCE->Version(), TGIFVersion::gv89a);
}

TEST(GraphicControl, TransparentColorFindsOrAppendsInTheActiveMap) {
  TGlobalFixture F(5);
  auto* GCE = TGIFExtension::Create<TGIFGraphicControlExtension>(F.Frame);
  // Already entry 3, so the map does not grow.
  GCE->SetTransparentColor(0x000301);
  EXPECT_EQ(GCE->TransparentColorIndex(), 3);
  EXPECT_EQ(GCE->TransparentColor(), 0x000301);
  // Absent, so it is appended at index 5, and the append clears the sort flag.
  GCE->SetTransparentColor(0xABCDEF);
  EXPECT_EQ(GCE->TransparentColorIndex(), 5);
  EXPECT_EQ(F.Image.GlobalColorMap()->Count(), 6);
  EXPECT_FALSE(F.Image.GlobalColorMap()->Optimized());
}

TEST(GraphicControl, AbsentColourInAFullMapOverflows) {
  TGlobalFixture F(256);
  auto* GCE = TGIFExtension::Create<TGIFGraphicControlExtension>(F.Frame);
  GCE->SetTransparentColorIndex(9);
  // White is not among the 256 entries, which run from 0x000001 to 0x00FF01, and there is no room
  // to append it. The index 9 set before must survive the failure.
  EXPECT_EQ(test::FailureOf([&] { GCE->SetTransparentColor(0x00FFFFFF); }),
            test::Failure("GIFException", msg::kColorTableOverflow));
  EXPECT_EQ(GCE->TransparentColorIndex(), 9);
}

// Colors and Index go in; Stored and ColorsAfter are the index and map size expected afterwards. A
// null Warning means that none may be raised.
struct TIndexCase {
  int Colors;
  int Index;
  int Stored;
  int ColorsAfter;
  const char* Warning;
};

class TransparentIndexCheck : public ::testing::TestWithParam<TIndexCase> {};

TEST_P(TransparentIndexCheck, AgainstTheActiveMap) {
  const TIndexCase& C = GetParam();
  TGlobalFixture F(C.Colors);
  auto* GCE = TGIFExtension::Create<TGIFGraphicControlExtension>(F.Frame);
  GCE->SetTransparentColorIndex(C.Index);
  EXPECT_EQ(GCE->TransparentColorIndex(), C.Stored);
  EXPECT_EQ(F.Image.GlobalColorMap()->Count(), C.ColorsAfter);
  if (C.Warning == nullptr) {
    EXPECT_TRUE(F.Warnings.Messages.empty());
  } else {
    EXPECT_EQ(F.Warnings.Messages, std::vector<std::string>{C.Warning});
  }
  if (C.ColorsAfter > C.Colors) {
    // The entry added for an index one past the end is black, and its place is the old count.
    EXPECT_EQ(F.Image.GlobalColorMap()->ColorAt(C.Colors), 0);
  }
}

// Index 4 of 4 is just past the end, so the map grows by one. Index 5 is too far and falls back to
// 0, as does 256 in a map that cannot grow. An empty map offers nothing to check against, so 200
// is stored without a warning.
INSTANTIATE_TEST_SUITE_P(Cases, TransparentIndexCheck,
                         ::testing::Values(TIndexCase{4, 3, 3, 4, nullptr},
                                           TIndexCase{4, 4, 4, 5, msg::kColorMapExpanded},
                                           TIndexCase{4, 5, 0, 4, msg::kInvalidColorIndex},
                                           TIndexCase{256, 256, 0, 256, msg::kInvalidColorIndex},
                                           TIndexCase{0, 200, 200, 0, nullptr}),
                         [](const ::testing::TestParamInfo<TIndexCase>& Info) {
                           // Test names must be unique within the suite, hence both numbers:
                           // "Index4Of4".
                           return "Index" + std::to_string(Info.param.Index) + "Of" + std::to_string(Info.param.Colors);
                         });

TEST(GraphicControl, SecondExtensionWarnsAndBothAreWritten) {
  TGlobalFixture F(2);
  auto* First = TGIFExtension::Create<TGIFGraphicControlExtension>(F.Frame);
  auto* Second = TGIFExtension::Create<TGIFGraphicControlExtension>(F.Frame);
  EXPECT_EQ(F.Warnings.Messages, std::vector<std::string>{msg::kMultipleGCE});
  // The first extension stays the frame's own; the second is kept in the list but does not affect
  // the frame's transparency.
  EXPECT_EQ(F.Frame->GraphicControlExtension(), First);
  Second->SetTransparent(true);
  EXPECT_FALSE(F.Frame->Transparent());
  First->SetTransparent(true);
  EXPECT_TRUE(F.Frame->Transparent());
  EXPECT_EQ(F.Frame->Extensions()->Count(), 2);
  // Destroying the frame's extension leaves the frame without one.
  F.Frame->Extensions()->Delete(0);
  // Second is still in the list, yet it does not take the deleted one's place.
  EXPECT_EQ(F.Frame->GraphicControlExtension(), nullptr);
  EXPECT_FALSE(F.Frame->Transparent());
}

TEST(Comment, TextIsCutIntoSubBlocksOf255) {
  TGlobalFixture F(0);
  auto* Comment = TGIFExtension::Create<TGIFCommentExtension>(F.Frame);
  // Without text there are no sub-blocks, just the terminator after the label.
  EXPECT_EQ(Bytes(*Comment), (std::vector<uint8_t>{0x21, 0xFE, 0x00}));
  Comment->SetText({std::string(148, 'a'), std::string(148, 'b')});  // 300 bytes with CR LF
  const std::vector<uint8_t> Out = Bytes(*Comment);
  // Two bytes of introducer and label, a length and 255 bytes, a length and the remaining 45, then
  // the terminator: 305 in all.
  ASSERT_EQ(Out.size(), 2u + 1 + 255 + 1 + 45 + 1);
  EXPECT_EQ(Out[2], 255);
  EXPECT_EQ(Out[3 + 255], 45);
  // The text starts at offset 3, so the first line's 148 letters end just before this byte.
  EXPECT_EQ(Out[3 + 148], '\r');
  EXPECT_EQ(Out.back(), 0);
}

TEST(Application, LoopBlockBytes) {
  TGlobalFixture F(0);
  auto* Loop = TGIFExtension::Create<TGIFAppExtNSLoop>(F.Frame);
  EXPECT_EQ(Loop->Identifier(), "NETSCAPE");
  EXPECT_EQ(Loop->Authentication(), "2.0");
  // The size 0x0B is 11: eight characters of identifier and three of authentication.
  std::vector<uint8_t> Expected{0x21, 0xFF, 0x0B};
  for (char C : std::string("NETSCAPE2.0")) Expected.push_back(static_cast<uint8_t>(C));
  // A sub-block of 3 bytes, holding id 1 and the loop count as a word, then the terminator. No
  // buffer sub-block appears while its size is unset.
  for (uint8_t B : {3, 1, 0, 0, 0}) Expected.push_back(B);
  EXPECT_EQ(Bytes(*Loop), Expected);
  Loop->SetLoops(0x0102);
  Loop->SetBufferSize(0x0A0B0C0D);
  const std::vector<uint8_t> Out = Bytes(*Loop);
  // Offset 14 skips the 3 leading bytes and the 11 of the name. The buffer size adds a sub-block
  // of 5 bytes: id 2 and four bytes, lowest first.
  EXPECT_EQ(std::vector<uint8_t>(Out.begin() + 14, Out.end()),
            (std::vector<uint8_t>{3, 1, 0x02, 0x01, 5, 2, 0x0D, 0x0C, 0x0B, 0x0A, 0}));
}

TEST(PlainText, BlockBytesInTheFilesOrderWithWordsLowByteFirst) {
  TGlobalFixture F(4);
  auto* Text = TGIFExtension::Create<TGIFTextExtension>(F.Frame);
  Text->SetLeft(0x0102);
  Text->SetTop(0x0304);
  Text->SetGridWidth(0x0506);
  Text->SetGridHeight(0x0708);
  Text->SetCharWidth(9);
  Text->SetCharHeight(10);
  Text->SetForegroundColorIndex(1);
  Text->SetBackgroundColorIndex(2);
  Text->SetText({"Hi"});
  // The 12 is the header's length: four words, two cell sizes and two colour indexes. The text
  // follows as a sub-block of 4, since its line gains CR LF.
  EXPECT_EQ(Bytes(*Text), (std::vector<uint8_t>{0x21, 0x01, 12, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 9, 10,
                                                1, 2, 4, 'H', 'i', '\r', '\n', 0}));
}

TEST(Application, IdentifierIsPaddedAndCut) {
  TGlobalFixture F(0);
  auto* App = TGIFExtension::Create<TGIFUnknownAppExtension>(F.Frame);
  App->SetIdentifier("AB");
  App->SetAuthentication("12345");
  // The identifier is filled with spaces to eight characters, and the authentication is cut to
  // three.
  EXPECT_EQ(App->Identifier(), "AB      ");
  EXPECT_EQ(App->Authentication(), "123");
}

TEST(Extensions, FrameCopyRebuildsEveryKindThroughTheRegistry) {
  TGlobalFixture F(2);
  test::AddFrame(F.Image, 1, 1, {0});
  // The fixture has already made frame 0, so the added frame is number 1.
  TGIFFrame* Source = F.Image.Images()->FrameAt(1);
  auto* GCE = TGIFExtension::Create<TGIFGraphicControlExtension>(Source);
  GCE->SetTransparentColorIndex(1);
  GCE->SetTransparent(true);
  TGIFExtension::Create<TGIFCommentExtension>(Source)->SetText({"hello", "world"});
  auto* Text = TGIFExtension::Create<TGIFTextExtension>(Source);
  Text->SetGridWidth(40);
  Text->SetText({"plain"});
  TGIFExtension::Create<TGIFAppExtNSLoop>(Source)->SetLoops(3);
  auto* Unknown = TGIFExtension::Create<TGIFUnknownAppExtension>(Source);
  Unknown->SetIdentifier("XYZAPP01");
  Unknown->SetAuthentication("1.0");
  Unknown->Blocks().push_back(std::make_unique<TGIFBlock>(4));
  // A single marked byte inside the block shows later that the contents were copied and not just
  // the size.
  Unknown->Blocks().back()->Data()[2] = 0x77;

  // A second image with an empty global map, so the copied frame cannot borrow its colours from
  // there.
  TGIFImage Other;
  TGIFFrame* Copy = TGIFFrame::Create(&Other);
  Copy->Assign(Source);
  ASSERT_EQ(Copy->Extensions()->Count(), 5);
  // The copy must point at the extension in its own list, which keeps the order of creation.
  EXPECT_EQ(Copy->GraphicControlExtension(), Copy->Extensions()->ExtensionAt(0));
  EXPECT_TRUE(Copy->Transparent());
  EXPECT_EQ(Copy->GraphicControlExtension()->TransparentColorIndex(), 1);
  // The casts check that each copy has its source's concrete type as well as its values.
  EXPECT_EQ(dynamic_cast<TGIFCommentExtension*>(Copy->Extensions()->ExtensionAt(1))->Text(),
            (TStringList{"hello", "world"}));
  EXPECT_EQ(dynamic_cast<TGIFTextExtension*>(Copy->Extensions()->ExtensionAt(2))->GridWidth(), 40);
  EXPECT_EQ(dynamic_cast<TGIFAppExtNSLoop*>(Copy->Extensions()->ExtensionAt(3))->Loops(), 3);
  auto* CopiedUnknown = dynamic_cast<TGIFUnknownAppExtension*>(Copy->Extensions()->ExtensionAt(4));
  ASSERT_NE(CopiedUnknown, nullptr);
  ASSERT_EQ(CopiedUnknown->Blocks().size(), 1u);
  EXPECT_EQ(CopiedUnknown->Blocks()[0]->Data()[2], 0x77);
  // Comparing the written bytes also covers the fields not checked one by one above.
  for (int I = 0; I < 5; ++I)
    EXPECT_EQ(Bytes(*Copy->Extensions()->ExtensionAt(I)), Bytes(*Source->Extensions()->ExtensionAt(I)));
  // The copy's colours are the source's active (global) map.
  EXPECT_EQ(Copy->ColorMap()->Count(), 2);
}

}  // namespace
}  // namespace henkan
