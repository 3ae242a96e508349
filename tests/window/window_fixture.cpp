/*
 * Runs one application for the whole test program and gives each test a fresh form over a folder
 * of its own. The global environment creates the application before the first test and destroys it
 * after the last, so the fixture can rely on the global Application. SetUp writes two small BMPs,
 * redirects the executable name and the message boxes, then shows the form; TearDown undoes the
 * redirections.
 */
#include "window_fixture.h"

#include <cstdlib>
#include <filesystem>

namespace henkan::test {

namespace {

// The application lives as long as the test program, as in the real one.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A test run must not need a screen; an explicit choice is kept.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    FApplication = std::make_unique<TApplication>(FArgc, FArgv);
    Application->Initialize();
  }
  void TearDown() override { FApplication.reset(); }

 private:
  // Declared before FApplication, so these are destroyed after it and outlive any use it makes of
  // them.
  int FArgc = 1;
  char FName[14] = "window_tests";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<TApplication> FApplication;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

// The last pixel, X = 5, Y = 4, has red 40 × 5 = 200 and green 50 × 4 = 200; a larger size could
// carry a channel past 255 into the bits above.
TBmpLayout Small24BitLayout() {
  return TrueColorLayout(6, 5, 24, [](int32_t X, int32_t Y) {
    return 0xFF000000u | static_cast<uint32_t>(40 * X) << 16 | static_cast<uint32_t>(50 * Y) << 8 | 0x64u;
  });
}

TBmpLayout Small32BitLayout() {
  return TrueColorLayout(6, 5, 32, [](int32_t X, int32_t Y) -> uint32_t {
    if (X == 0 && Y == 0) return 0x80FFFFFFu;
    if (X == 5 && Y == 0) return 0x00FF0000u;
    return 0xFF000000u | static_cast<uint32_t>(30 * X) << 16 | static_cast<uint32_t>(40 * Y) << 8 | 0xC8u;
  });
}

void WindowTest::SetUp() {
  FFolder = FTemp.Path() + "/folder.with.dots/";
  std::filesystem::create_directory(FFolder);
  WriteFileBytes(InFolder("503_24bit.bmp"), BuildBmp(Small24BitLayout()));
  WriteFileBytes(InFolder("502_32bit.bmp"), BuildBmp(Small32BitLayout()));
  FPreviousExeName = Application->ExeName();
  Application->SetExeName(InFolder("henkan"));
  FPreviousDisplay = Application->SetMessageBoxDisplay([this](const TMessageBox& Box) { FBoxes.push_back(Box); });
  FForm = CreateFormInstance<TForm1>();
  FForm->Show();
  Application->ProcessMessages();
}

void WindowTest::TearDown() {
  // The form goes first, while the message box display and executable name it was created with
  // still stand.
  FForm.reset();
  Application->SetMessageBoxDisplay(FPreviousDisplay);
  Application->SetExeName(FPreviousExeName);
}

std::vector<std::string> WindowTest::FolderContents() const {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(FFolder)) Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

TButton& WindowTest::ButtonFor(const std::string& FormatName) const {
  if (FormatName == "jpeg") return *FForm->Button1;
  if (FormatName == "gif") return *FForm->Button2;
  return *FForm->Button3;
}

void WindowTest::Press(const std::string& FormatName, int32_t Item) {
  FForm->RadioGroup1->PerformItemClick(Item);
  ButtonFor(FormatName).PerformClick();
  Application->ProcessMessages();
}

}  // namespace henkan::test
