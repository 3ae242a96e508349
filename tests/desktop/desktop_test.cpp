// The window on a virtual X display, driven from outside as a user drives
// it: a file named on the command line, an animation playing, Ctrl+C and
// Ctrl+V against the desktop's clipboard (read and filled by xclip), and
// the buttons clicked. What the window shows is read from the X server.
#include <gtest/gtest.h>

#include <filesystem>

#include <henkan/readback/readback.h>
#include "tests/desktop/x_display.h"
#include "tests/support/reference_encoders.h"
#include "tests/support/test_files.h"

namespace henkan::test {
namespace {

using namespace std::chrono_literals;
using readback::TFormat;

constexpr const char kCaption[] = "画像形式の変換テスト";
// Design positions at 96 dots per inch, which the display has: the
// preview's top-left corner and the middles of the three buttons.
constexpr int kPreviewLeft = 142, kPreviewTop = 11;
constexpr int kButtonX = 61;
constexpr int kButtonY[] = {68, 95, 123};  // JPEG, GIF, PNG

// 7 × 5 RGB by libpng.
std::vector<uint8_t> RgbPng() {
  std::vector<std::vector<uint8_t>> Rows;
  for (int Y = 0; Y < 5; ++Y) {
    std::vector<uint8_t> Row;
    for (int X = 0; X < 7; ++X) Row.insert(Row.end(), {uint8_t(30 * X), uint8_t(50 * Y), 200});
    Rows.push_back(Row);
  }
  return EncodeWithLibpng(7, 5, 8, 2, false, Rows);
}

// 4 × 3 RGBA by libpng, the left column half transparent.
std::vector<uint8_t> RgbaPng() {
  std::vector<std::vector<uint8_t>> Rows;
  for (int Y = 0; Y < 3; ++Y) {
    std::vector<uint8_t> Row;
    for (int X = 0; X < 4; ++X) Row.insert(Row.end(), {200, uint8_t(60 * X), uint8_t(90 * Y), uint8_t(X == 0 ? 128 : 255)});
    Rows.push_back(Row);
  }
  return EncodeWithLibpng(4, 3, 8, 6, false, Rows);
}

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
constexpr int kFrameHundredths = 40;

// Two 12 × 12 images, red then blue, 400 ms each, played twice (a looping
// block of one repeat).
std::vector<uint8_t> TwoImageAnimation() {
  TGifFrameSpec Red{0, 0, 12, 12, false, std::vector<uint8_t>(144, 0), {}, {}, kFrameHundredths};
  TGifFrameSpec Blue{0, 0, 12, 12, false, std::vector<uint8_t>(144, 1), {}, {}, kFrameHundredths};
  return EncodeWithGiflib(12, 12, {255, 0, 0, 0, 0, 255}, {Red, Blue}, 1);
}

class Desktop : public ::testing::Test {
 protected:
  // The program copied into a folder of the test's own, so that its
  // outputs land there, started on the display with Args.
  unsigned long StartWindow(const std::vector<std::string>& Args) {
    const std::string Program = FFolder.File("henkan");
    std::filesystem::copy_file(BinDir() + "/henkan", Program);
    std::vector<std::string> Command{Program};
    Command.insert(Command.end(), Args.begin(), Args.end());
    FWindowProgram = std::make_unique<TChild>(Command, FDisplay.Environment(FFolder.Path()), FFolder.Path(),
                                              FFolder.File("henkan.log"));
    unsigned long Window = 0;
    EXPECT_TRUE(WaitFor([&] { return (Window = FDisplay.FindWindow(kCaption)) != 0; })) << Log();
    return Window;
  }
  std::string Log() const { return FileExists(FFolder.File("henkan.log")) ? ToText(ReadFileBytes(FFolder.File("henkan.log"))) : ""; }
  static std::string ToText(const std::vector<uint8_t>& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }

  uint32_t PreviewPixel(unsigned long Window, int X, int Y) const {
    return FDisplay.Pixel(Window, kPreviewLeft + X, kPreviewTop + Y);
  }
  // Clicks the button of format Index (0 JPEG, 1 GIF, 2 PNG) and waits for
  // Output to appear beside the program (it appears whole, renamed into
  // place).
  bool ClickAndWaitFor(unsigned long Window, int Index, const std::string& Output) {
    FDisplay.Click(Window, kButtonX, kButtonY[Index]);
    return WaitFor([&] { return FileExists(FFolder.File(Output)); });
  }
  // What henkan-convert writes for File in Format.
  std::vector<uint8_t> ConverterOutput(const std::string& File, const std::string& Format, const std::string& Output) {
    std::string Out, Err;
    EXPECT_EQ(RunCommand({BinDir() + "/henkan-convert", "-f", Format, "-o", FConverted.Path(), File}, &Out, &Err), 0)
        << Err;
    return ReadFileBytes(FConverted.File(Output));
  }
  // xclip's reading of the clipboard in Target; empty when it holds none.
  std::string ClipboardAs(const std::string& Target) {
    std::string Out, Err;
    const std::string Env = "DISPLAY=" + FDisplay.Name();
    if (RunCommand({"env", Env, "xclip", "-selection", "clipboard", "-t", Target, "-o"}, &Out, &Err) != 0) return {};
    return Out;
  }

  TVirtualDisplay FDisplay;
  TTempDir FFolder;
  TTempDir FConverted;
  std::unique_ptr<TChild> FWindowProgram;
};

TEST_F(Desktop, AFileOnTheCommandLineIsShownAndConvertedToHenkanConvertsBytes) {
  const std::string Input = FConverted.File("photo.png");
  WriteFileBytes(Input, RgbPng());
  const unsigned long Window = StartWindow({Input});
  ASSERT_NE(Window, 0u);
  const readback::TPicture Expected = readback::Decode(TFormat::Png, RgbPng());
  // Shown at its natural size from the preview's corner.
  ASSERT_TRUE(WaitFor([&] { return PreviewPixel(Window, 6, 4) == 0xB4C8C8u; })) << std::hex << PreviewPixel(Window, 6, 4);
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 7; ++X) {
      const uint8_t* P = Expected.Pixel(X, Y);
      EXPECT_EQ(PreviewPixel(Window, X, Y), uint32_t(P[0]) << 16 | uint32_t(P[1]) << 8 | P[2]) << X << "," << Y;
    }
  const struct {
    const char* Format;
    const char* Output;
  } kOutputs[] = {{"jpeg", "Changed_photo.jpg"}, {"gif", "Changed_photo.gif"}, {"png", "Changed_photo.png"}};
  for (int I = 0; I < 3; ++I) {
    ASSERT_TRUE(ClickAndWaitFor(Window, I, kOutputs[I].Output)) << kOutputs[I].Output << "\n" << Log();
    EXPECT_EQ(ReadFileBytes(FFolder.File(kOutputs[I].Output)), ConverterOutput(Input, kOutputs[I].Format, kOutputs[I].Output))
        << kOutputs[I].Output;
  }
}

// The preview's colour sampled as it plays: red and blue take turns at the
// file's delays, twice, and then the picture stands.
TEST_F(Desktop, AnAnimationPlaysAtItsDelaysAndStopsAfterItsLoops) {
  const std::string Input = FConverted.File("anim.gif");
  WriteFileBytes(Input, TwoImageAnimation());
  const unsigned long Window = StartWindow({Input});
  ASSERT_NE(Window, 0u);
  ASSERT_TRUE(WaitFor([&] { return PreviewPixel(Window, 5, 5) == kRed; })) << Log();
  struct TRun {
    uint32_t Colour;
    std::chrono::steady_clock::time_point Start;
  };
  std::vector<TRun> Runs{{kRed, std::chrono::steady_clock::now()}};
  const auto Deadline = Runs.back().Start + 15s;
  // Until the picture has stood still for four times a frame's delay.
  const auto Still = std::chrono::milliseconds(4 * kFrameHundredths * 10);
  while (std::chrono::steady_clock::now() < Deadline && std::chrono::steady_clock::now() - Runs.back().Start < Still) {
    const uint32_t Colour = PreviewPixel(Window, 5, 5);
    if (Colour != Runs.back().Colour) Runs.push_back({Colour, std::chrono::steady_clock::now()});
    std::this_thread::sleep_for(5ms);
  }
  std::vector<uint32_t> Colours;
  for (const TRun& Run : Runs) Colours.push_back(Run.Colour);
  EXPECT_EQ(Colours, (std::vector<uint32_t>{kRed, kBlue, kRed, kBlue})) << "two plays of two images, ending on the last";
  // The runs between the first and the last last about one delay each.
  for (size_t I = 1; I + 1 < Runs.size(); ++I) {
    const auto Length = std::chrono::duration_cast<std::chrono::milliseconds>(Runs[I + 1].Start - Runs[I].Start);
    EXPECT_GE(Length.count(), kFrameHundredths * 10 / 2) << "run " << I;
    EXPECT_LE(Length.count(), kFrameHundredths * 10 * 3) << "run " << I;
  }
  // The window answers while it plays: the animation's first image
  // converts as henkan-convert converts the file.
  ASSERT_TRUE(ClickAndWaitFor(Window, 2, "Changed_anim.png")) << Log();
  EXPECT_EQ(ReadFileBytes(FFolder.File("Changed_anim.png")), ConverterOutput(Input, "png", "Changed_anim.png"));
}

// Ctrl+O's dialog opens in the program's folder; the name typed there and
// Return open the picture.
TEST_F(Desktop, CtrlOOpensTheFileChosenInTheDialog) {
  WriteFileBytes(FFolder.File("photo.png"), RgbPng());
  const unsigned long Window = StartWindow({});
  ASSERT_NE(Window, 0u);
  unsigned long Dialog = 0;
  ASSERT_TRUE(WaitFor([&] {
    FDisplay.SendControlKey(Window, "o");
    return WaitFor([&] { return (Dialog = FDisplay.FindWindow("画像を開く")) != 0; }, 300ms);
  })) << Log();
  // The name field has the focus when the dialog opens; a try the dialog
  // was not ready for is replaced whole by the next.
  ASSERT_TRUE(WaitFor([&] {
    FDisplay.SendKey(Dialog, "a", kControlMask);
    FDisplay.Type(Dialog, "photo.png");
    FDisplay.SendKey(Dialog, "Return");
    return WaitFor([&] { return PreviewPixel(Window, 6, 4) == 0xB4C8C8u; }, 500ms);
  })) << Log();
  ASSERT_TRUE(ClickAndWaitFor(Window, 2, "Changed_photo.png")) << Log();
  EXPECT_EQ(ReadFileBytes(FFolder.File("Changed_photo.png")),
            ConverterOutput(FFolder.File("photo.png"), "png", "Changed_photo.png"));
}

TEST_F(Desktop, AFileDroppedOnTheWindowIsOpened) {
  WriteFileBytes(FConverted.File("photo.png"), RgbPng());
  const unsigned long Window = StartWindow({});
  ASSERT_NE(Window, 0u);
  // Over the preview, which takes no drops itself: the window does.
  ASSERT_TRUE(FDisplay.DropFile(Window, kPreviewLeft + 60, kPreviewTop + 60, FConverted.File("photo.png"))) << Log();
  ASSERT_TRUE(WaitFor([&] { return PreviewPixel(Window, 6, 4) == 0xB4C8C8u; })) << Log();
  ASSERT_TRUE(ClickAndWaitFor(Window, 0, "Changed_photo.jpg")) << Log();
  EXPECT_EQ(ReadFileBytes(FFolder.File("Changed_photo.jpg")),
            ConverterOutput(FConverted.File("photo.png"), "jpeg", "Changed_photo.jpg"));
}

TEST_F(Desktop, CtrlCPutsThePictureOnTheClipboardForOtherPrograms) {
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    TFormat Format;
    const char* OwnTarget;  // the file's own format, offered besides
  } kCases[] = {{"alpha.png", RgbaPng(), TFormat::Png, nullptr},
                {"anim.gif", TwoImageAnimation(), TFormat::Gif, "image/gif"}};
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Name);
    const std::string Input = FConverted.File(C.Name);
    WriteFileBytes(Input, C.Bytes);
    FWindowProgram.reset();
    std::filesystem::remove(FFolder.File("henkan"));
    const unsigned long Window = StartWindow({Input});
    ASSERT_NE(Window, 0u);
    // Qt takes keys once the window has the focus: send until it copies.
    ASSERT_TRUE(WaitFor([&] {
      FDisplay.SendControlKey(Window, "c");
      return ClipboardAs("TARGETS").find("image/png") != std::string::npos;
    })) << Log();
    const std::string Targets = ClipboardAs("TARGETS");
    EXPECT_NE(Targets.find("image/bmp"), std::string::npos) << Targets;
    const std::string Png = ClipboardAs("image/png");
    const readback::TPicture Put = readback::Decode(TFormat::Png, std::vector<uint8_t>(Png.begin(), Png.end()));
    ASSERT_TRUE(Put.Decoded()) << Put.Problem;
    EXPECT_EQ(Put.Rgba, readback::Decode(C.Format, C.Bytes).Rgba) << "the picture (a GIF's first image)";
    if (C.OwnTarget != nullptr) {
      const std::string Own = ClipboardAs(C.OwnTarget);
      const readback::TPicture Decoded = readback::Decode(C.Format, std::vector<uint8_t>(Own.begin(), Own.end()));
      ASSERT_TRUE(Decoded.Decoded()) << Decoded.Problem;
      EXPECT_EQ(Decoded.Rgba, readback::Decode(C.Format, C.Bytes).Rgba);
    }
  }
}

TEST_F(Desktop, APngPutOnTheClipboardIsPastedAndConvertedAsHenkanConvertConvertsIt) {
  const std::string Input = FConverted.File("photo.png");
  WriteFileBytes(Input, RgbPng());
  const unsigned long Window = StartWindow({});
  ASSERT_NE(Window, 0u);
  // xclip stays behind to serve the selection until the display goes.
  TChild Put({"/usr/bin/env", "xclip", "-selection", "clipboard", "-t", "image/png", "-i", Input},
             FDisplay.Environment(FFolder.Path()), FFolder.Path());
  ASSERT_EQ(Put.Wait(), 0);
  ASSERT_TRUE(WaitFor([&] { return ClipboardAs("TARGETS").find("image/png") != std::string::npos; }));
  // Pasted once the window has the focus; the preview then shows it.
  ASSERT_TRUE(WaitFor([&] {
    FDisplay.SendControlKey(Window, "v");
    return WaitFor([&] { return PreviewPixel(Window, 6, 4) == 0xB4C8C8u; }, 200ms);
  })) << Log();
  ASSERT_TRUE(ClickAndWaitFor(Window, 2, "Changed_clipboard.png")) << Log();
  EXPECT_EQ(ReadFileBytes(FFolder.File("Changed_clipboard.png")), ConverterOutput(Input, "png", "Changed_photo.png"));
}

}  // namespace
}  // namespace henkan::test
