// henkan-convert --frame all under the pixel budget: the images times the
// screen's pixels may be at most kAllFramesBudgetFactor × --max-pixels; a
// file beyond it is refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>

#include <henkan/cli/input_picture.h>
#include "cli/cli_messages.h"
#include <henkan/platform/format.h>
#include "tests/support/reference_encoders.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

std::string Convert() { return test::BinDir() + "/henkan-convert"; }

// One-pixel images on an 8 x 8 screen under --max-pixels 64: 16 of them
// draw 16 × 64 pixels, the budget exactly; 17 are refused.
TEST(AllFramesBudget, ConvertsAtTheBudgetAndRefusesJustAboveIt) {
  constexpr int kSide = 8;
  constexpr uint64_t kMaxPixels = kSide * kSide;
  test::TTempDir Dir;
  for (const int Images : {16, 17}) {
    SCOPED_TRACE(Images);
    std::vector<test::TGifFrameSpec> Frames;
    for (int I = 0; I < Images; ++I) {
      test::TGifFrameSpec F;
      F.Left = I % kSide;
      F.Top = I / kSide;
      F.Width = F.Height = 1;
      F.Indices = {static_cast<uint8_t>(I % 2)};
      Frames.push_back(F);
    }
    const std::string In = Dir.File("many" + std::to_string(Images) + ".gif");
    test::WriteFileBytes(In, test::EncodeWithGiflib(kSide, kSide, {0, 0, 0, 255, 255, 255}, Frames));
    const std::string Out = Dir.File("out" + std::to_string(Images));
    std::filesystem::create_directory(Out);
    std::string Lines, Err;
    const int Code = test::RunCommand(
        {Convert(), "-f", "png", "--frame", "all", "--max-pixels", std::to_string(kMaxPixels), "-o", Out, In}, &Lines,
        &Err);
    if (uint64_t(Images) * kSide * kSide <= kAllFramesBudgetFactor * kMaxPixels) {
      EXPECT_EQ(Code, 0) << Err;
      EXPECT_EQ(test::FolderEntries(Out).size(), size_t(Images));
      continue;
    }
    EXPECT_EQ(Code, 1);
    EXPECT_EQ(Err, "henkan-convert: " + In + ": " +
                       Format(msg::kAllFramesOverBudget, Images, kSide, kSide,
                              static_cast<unsigned long long>(kMaxPixels * kAllFramesBudgetFactor),
                              static_cast<unsigned long long>(kAllFramesBudgetFactor)) +
                       "\n");
    EXPECT_TRUE(test::FolderEntries(Out).empty());
    EXPECT_TRUE(Lines.empty());
    // No budget under --max-pixels 0.
    EXPECT_EQ(test::RunCommand({Convert(), "-f", "png", "--frame", "all", "--max-pixels", "0", "-o", Out, In}), 0);
    EXPECT_EQ(test::FolderEntries(Out).size(), size_t(Images));
  }
}

}  // namespace
}  // namespace henkan
