// Where the window's actions read and write: beside the executable in the
// build tree, the installed data folder and a folder of the user's when
// installed.
#include <gtest/gtest.h>

#include <filesystem>

#include "front_end/bitmap_folders.h"
#include "window_fixture.h"

namespace henkan::test {
namespace {

struct TFolderCase {
  const char* Title;
  bool BesideExe;        // the bitmap lies beside the executable
  bool InData;           // the bitmap lies in the installed data folder
  bool Writable;         // the executable's folder may be written
  bool HasUserFolder;    // a user folder is known
  const char* Input;     // expected: "exe" or "data"
  const char* Output;    // expected: "exe" or "user"
};

const TFolderCase kFolderCases[] = {
    {"BuildTree", true, false, true, true, "exe", "exe"},
    {"BuildTreeReadOnly", true, true, false, true, "exe", "exe"},
    {"InstalledWritable", false, true, true, true, "data", "exe"},
    {"InstalledReadOnly", false, true, false, true, "data", "user"},
    {"InstalledNoUserFolder", false, true, false, false, "data", "exe"},
    {"Nowhere", false, false, false, true, "exe", "exe"},
};

void PrintTo(const TFolderCase& C, std::ostream* Out) { *Out << C.Title; }

class ActionFolders : public ::testing::TestWithParam<TFolderCase> {};

TEST_P(ActionFolders, FollowWhereTheBitmapLies) {
  const TFolderCase& C = GetParam();
  TTempDir Temp;
  const std::string Exe = Temp.Path() + "/prefix.1/bin/";
  const std::string Data = Temp.Path() + "/prefix.1/share/henkan/";
  const std::string User = Temp.Path() + "/Pictures/henkan/";
  std::filesystem::create_directories(Exe);
  std::filesystem::create_directories(Data);
  if (C.BesideExe) WriteFileBytes(Exe + "503_24bit.bmp", {'B', 'M'});
  if (C.InData) WriteFileBytes(Data + "503_24bit.bmp", {'B', 'M'});
  std::string AskedAbout;
  const TActionFolders Folders =
      FindActionFolders(Exe, Data, "503_24bit.bmp", C.HasUserFolder ? User : std::string(),
                        [&](const std::string& Folder) { AskedAbout = Folder; return C.Writable; });

  EXPECT_EQ(Folders.Input, std::string(C.Input) == "exe" ? Exe : Data);
  EXPECT_EQ(Folders.Output, std::string(C.Output) == "exe" ? Exe : User);
  if (std::string(C.Input) == "data") {
    EXPECT_EQ(AskedAbout, Exe);
  }
  EXPECT_EQ(std::filesystem::is_directory(User), std::string(C.Output) == "user") << "made only when used";
}

INSTANTIATE_TEST_SUITE_P(EachLayout, ActionFolders, ::testing::ValuesIn(kFolderCases),
                         [](const auto& Info) { return std::string(Info.param.Title); });

TEST(ActionFolders, InstalledDataAndUserFoldersEndInASlash) {
  EXPECT_EQ(InstalledDataFolder("/opt/h/bin/"), "/opt/h/bin/../share/henkan/");
  EXPECT_EQ(InstalledDataFolder(""), "");
  EXPECT_EQ(UserOutputFolder("/home/u/Pictures"), "/home/u/Pictures/henkan/");
  EXPECT_EQ(UserOutputFolder(""), "");
}

// The window installed: bin/ without the bitmaps, share/henkan/ with them.
class InstalledWindow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    std::filesystem::create_directories(InstalledDataFolder(Folder()));
    for (const char* Name : {"503_24bit.bmp", "502_32bit.bmp"})
      std::filesystem::rename(InFolder(Name), InstalledDataFolder(Folder()) + Name);
  }
};

TEST_F(InstalledWindow, ReadsTheInstalledBitmapsAndWritesBesideAWritableExecutable) {
  Press("png", 1);
  EXPECT_TRUE(Boxes().empty()) << Boxes().front().Text;
  EXPECT_EQ(Form().Image1->Picture()->Bitmap()->Width(), 6);
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"Changed_502_32bit.png"});
}

}  // namespace
}  // namespace henkan::test
