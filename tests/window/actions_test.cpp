// The three buttons' actions, pressed as a user presses them.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <henkan/front_end/actions.h>
#include <henkan/platform/format.h>
#include <henkan/platform/platform_messages.h>
#include "window_fixture.h"

namespace henkan::test {
namespace {

struct TButtonCase {
  const char* Format;    // the button's encoder
  int32_t Item;          // the radio item selected
  const char* Input;     // the file read
  const char* Output;    // the file written beside the executable
  const char* Magic;     // how the output starts
};

const TButtonCase kButtonCases[] = {
    {"jpeg", 0, "503_24bit.bmp", "Changed_503_24bit.jpg", "\xFF\xD8\xFF"},
    {"jpeg", 1, "502_32bit.bmp", "Changed_502_32bit.jpg", "\xFF\xD8\xFF"},
    {"gif", 0, "503_24bit.bmp", "Changed_503_24bit.gif", "GIF89a"},
    {"gif", 1, "502_32bit.bmp", "Changed_502_32bit.gif", "GIF89a"},
    {"png", 0, "503_24bit.bmp", "Changed_503_24bit.png", "\x89PNG\r\n\x1A\n"},
    {"png", 1, "502_32bit.bmp", "Changed_502_32bit.png", "\x89PNG\r\n\x1A\n"},
};

void PrintTo(const TButtonCase& C, std::ostream* Out) { *Out << C.Format << " button, item " << C.Item; }

bool StartsWith(const std::vector<uint8_t>& Bytes, const std::string& Prefix) {
  return Bytes.size() >= Prefix.size() && std::equal(Prefix.begin(), Prefix.end(), Bytes.begin(),
                                                     [](char C, uint8_t B) { return static_cast<uint8_t>(C) == B; });
}

// The superuser writes into read-only folders through CAP_DAC_OVERRIDE (and
// reads through CAP_DAC_READ_SEARCH). For its scope this thread works
// without them, as any other user does; the permitted set keeps them, so
// that the end of the scope gives them back. A user without them loses
// nothing.
class TWithoutFilePermissionOverride {
 public:
  TWithoutFilePermissionOverride() {
    ::syscall(SYS_capget, &FHeader, FSaved);
    __user_cap_data_struct Reduced[2] = {FSaved[0], FSaved[1]};
    Reduced[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
    FReduced = ::syscall(SYS_capset, &FHeader, Reduced) == 0;
  }
  ~TWithoutFilePermissionOverride() { ::syscall(SYS_capset, &FHeader, FSaved); }
  TWithoutFilePermissionOverride(const TWithoutFilePermissionOverride&) = delete;
  TWithoutFilePermissionOverride& operator=(const TWithoutFilePermissionOverride&) = delete;

  bool Reduced() const { return FReduced; }

 private:
  __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct FSaved[2] = {};
  bool FReduced = false;
};

const TBitmapImage* PreviewRaster(TForm1& Form) { return Form.Image1->Picture()->Bitmap()->Image(); }

class WindowButton : public WindowTest, public ::testing::WithParamInterface<TButtonCase> {
 protected:
  void Press() { WindowTest::Press(GetParam().Format, GetParam().Item); }
};

TEST_P(WindowButton, WritesItsFileBesideTheExecutable) {
  Press();
  EXPECT_TRUE(Boxes().empty()) << Boxes().front().Text;
  EXPECT_EQ(FolderContents(), (std::vector<std::string>{"502_32bit.bmp", "503_24bit.bmp", GetParam().Output}));
  EXPECT_TRUE(StartsWith(ReadFileBytes(InFolder(GetParam().Output)), GetParam().Magic));
}

TEST_P(WindowButton, ASecondPressOverwritesTheEarlierFile) {
  Press();
  const std::vector<uint8_t> First = ReadFileBytes(InFolder(GetParam().Output));
  WriteFileBytes(InFolder(GetParam().Output), std::vector<uint8_t>(First.size() + 4096, 'x'));
  Press();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ReadFileBytes(InFolder(GetParam().Output)), First);
}

// Both files hold the same 32-bit picture here, so that only the preset
// tells the two items apart.
TEST_P(WindowButton, PresetsThe32BitFormatForTheSecondItemOnly) {
  WriteFileBytes(InFolder("503_24bit.bmp"), BuildBmp(Small32BitLayout()));
  Press();
  TBitmap& Shown = *Form().Image1->Picture()->Bitmap();
  ASSERT_EQ(Shown.Width(), 6);
  EXPECT_EQ(Shown.PixelFormat(), TPixelFormat::pf32bit);
  if (GetParam().Item == 1) {
    EXPECT_EQ(Shown.AlphaFormat(), TAlphaFormat::afDefined);
    EXPECT_EQ(PixelAt(Shown, 0, 0), 0x80808080u) << "white at half alpha, premultiplied";
  } else {
    EXPECT_EQ(Shown.AlphaFormat(), TAlphaFormat::afIgnored);
    EXPECT_EQ(PixelAt(Shown, 0, 0), 0x80FFFFFFu) << "as stored";
  }
}

TEST_P(WindowButton, AMissingInputIsReportedAndTouchesNothing) {
  const TButtonCase& C = GetParam();
  // A picture in the preview and an earlier output to keep.
  WindowTest::Press(C.Format, 1 - C.Item);
  WriteFileBytes(InFolder(C.Output), {'o', 'l', 'd'});
  std::filesystem::remove(InFolder(C.Input));
  const TBitmapImage* Before = PreviewRaster(Form());
  const std::vector<std::string> Contents = FolderContents();
  const size_t BoxesBefore = Boxes().size();

  Press();

  ASSERT_EQ(Boxes().size(), BoxesBefore + 1);
  const TMessageBox& Box = Boxes().back();
  EXPECT_EQ(Box.Text, Format(msg::kFOpenError, InFolder(C.Input).c_str(), SystemErrorText(ENOENT).c_str()));
  EXPECT_EQ(Box.Caption, Application->Title());
  EXPECT_EQ(Box.Icon, TMsgDlgType::mtError);
  EXPECT_EQ(PreviewRaster(Form()), Before);
  EXPECT_EQ(FolderContents(), Contents);
  EXPECT_EQ(ReadFileBytes(InFolder(C.Output)), (std::vector<uint8_t>{'o', 'l', 'd'}));

  // The window is usable again: with the file back the press loads it.
  WriteFileBytes(InFolder(C.Input), BuildBmp(C.Item == 0 ? Small24BitLayout() : Small32BitLayout()));
  Press();
  EXPECT_NE(PreviewRaster(Form()), Before);
}

TEST_P(WindowButton, AnOutputThatCannotBeCreatedGivesTheCreateMessage) {
  const std::string Output = InFolder(GetParam().Output);
  // A folder in the file's place refuses it even to the superuser.
  std::filesystem::create_directory(Output);
  Press();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text, Format(msg::kFCreateError, Output.c_str(), SystemErrorText(EISDIR).c_str()) + ".");
  EXPECT_EQ(Form().Image1->Picture()->Bitmap()->Width(), 6) << "the preview shows the new bitmap";
  EXPECT_TRUE(std::filesystem::is_directory(Output));
}

TEST_P(WindowButton, AReadOnlyFolderGivesTheCreateMessage) {
  ::chmod(Folder().c_str(), 0555);
  {
    TWithoutFilePermissionOverride AsAnyUser;
    ASSERT_TRUE(AsAnyUser.Reduced()) << "capset: " << SystemErrorText(errno);
    Press();
  }
  ::chmod(Folder().c_str(), 0755);
  ASSERT_EQ(Boxes().size(), 1u);
  const std::string Output = InFolder(GetParam().Output);
  EXPECT_EQ(Boxes()[0].Text, Format(msg::kFCreateError, Output.c_str(), SystemErrorText(EACCES).c_str()) + ".");
  EXPECT_FALSE(FileExists(Output));
}

std::string CaseName(const ::testing::TestParamInfo<TButtonCase>& Info) {
  return std::string(Info.param.Format) + "_item" + std::to_string(Info.param.Item);
}

INSTANTIATE_TEST_SUITE_P(EachItem, WindowButton, ::testing::ValuesIn(kButtonCases), CaseName);

}  // namespace
}  // namespace henkan::test
