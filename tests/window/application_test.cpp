// The application object: its title, the default display of failures and
// the display probe of the program.
#include <gtest/gtest.h>

#include <stdexcept>

#include <henkan/platform/qt/application.h>
#include "tests/support/test_files.h"

namespace henkan::test {
namespace {

// The title is cut from the part after the last slash, so the dots in /home/a.b.c/ and HENKAN.v2/
// don't count. Project1.Test.exe stops at its first dot, .hidden leaves nothing before it, and
// ÉCRAN shows that lowering works on letters beyond ASCII while the first one keeps its case.
TEST(WindowApplicationTitle, IsTheFileNameUpToItsFirstDotWithLaterLettersLowered) {
  const struct {
    const char* ExeName;
    const char* Title;
  } kCases[] = {
      {"/opt/henkan/bin/henkan", "henkan"},
      {"/opt/HENKAN.v2/HENKAN.EXE", "Henkan"},
      {"/home/a.b.c/Project1.Test.exe", "Project1"},
      {"/tmp/ÉCRAN.bin", "Écran"},
      {"henkan", "henkan"},
      {"/tmp/.hidden", ""},
  };
  for (const auto& C : kCases) EXPECT_EQ(TitleFromExeName(C.ExeName), C.Title) << C.ExeName;
}

TEST(WindowApplicationTitle, FollowsExeNameUnlessSet) {
  const std::string Saved = Application->ExeName();
  Application->SetExeName("/some.folder/ConvertTest.exe");
  EXPECT_EQ(Application->Title(), "Converttest");
  Application->SetTitle("Own title");
  EXPECT_EQ(Application->Title(), "Own title");
  Application->SetTitle("");
  // Application is shared with the other tests of this program, and the next one reads ExeName, so
  // the real name has to go back. The checks above are EXPECTs, which carry on after a failure and
  // still reach this line.
  Application->SetExeName(Saved);
}

TEST(WindowApplicationExeName, IsTheRunningExecutable) {
  const std::string& Name = Application->ExeName();
  ASSERT_FALSE(Name.empty());
  EXPECT_EQ(Name.front(), '/');
  EXPECT_EQ(Name.substr(Name.find_last_of('/') + 1), "window_tests");
}

// The slash stays on the result, so a file name can be appended directly. A name without a slash
// gives an empty path, not "./".
TEST(WindowExtractFilePath, KeepsEverythingUpToTheLastDelimiter) {
  EXPECT_EQ(ExtractFilePath("/a.b/c.d/henkan"), "/a.b/c.d/");
  EXPECT_EQ(ExtractFilePath("/henkan"), "/");
  EXPECT_EQ(ExtractFilePath("henkan"), "");
}

// Failures raised inside a dispatched handler, as a button's are.
class WindowExceptionDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda holds this, so it must not stay installed once the fixture is gone; TearDown puts
    // back what was returned here.
    FPrevious = Application->SetMessageBoxDisplay([this](const TMessageBox& Box) { Boxes.push_back(Box); });
  }
  void TearDown() override { Application->SetMessageBoxDisplay(FPrevious); }
  template <class E>
  void DispatchThrowing(E Error) {
    // Throwing the by-value parameter keeps its static type E, so the handler meets exactly the
    // type the test named, even a plain int.
    Application->Dispatch([&] { throw Error; });
  }
  std::vector<TMessageBox> Boxes;

 private:
  TMessageBoxDisplay FPrevious;
};

// The cases fit a rule on the last byte: a stop is added when it sorts after '.' in ASCII. A slash
// (0x2F) gets one; a comma (0x2C), a space and a stop (0x2E) don't, and an empty message stays
// empty.
TEST_F(WindowExceptionDisplay, ShowsTheMessageWithTheFullStopRuleAnErrorIconAndOK) {
  const struct {
    const char* Message;
    const char* Shown;
  } kCases[] = {
      {"ビットマップイメージが不正です", "ビットマップイメージが不正です."},
      {"JPEG エラー #42", "JPEG エラー #42."},
      {"ends in a space ", "ends in a space "},
      {"already stopped.", "already stopped."},
      {"comma,", "comma,"},
      {"slash/", "slash/."},
      {"", ""},
  };
  for (const auto& C : kCases) DispatchThrowing(EInvalidGraphic(C.Message));
  // Equal counts keep kCases[I] in range below, and show that the empty message raised a box as
  // well.
  ASSERT_EQ(Boxes.size(), std::size(kCases));
  for (size_t I = 0; I < Boxes.size(); ++I) {
    EXPECT_EQ(Boxes[I].Text, kCases[I].Shown);
    EXPECT_EQ(Boxes[I].Caption, Application->Title());
    EXPECT_EQ(Boxes[I].Icon, TMsgDlgType::mtError);
    EXPECT_EQ(Boxes[I].Buttons, std::vector<TMsgDlgBtn>{TMsgDlgBtn::mbOK});
  }
}

TEST_F(WindowExceptionDisplay, TheSilentAbortShowsNothing) {
  DispatchThrowing(EAbort("操作は中止されました"));
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(WindowExceptionDisplay, AChainShowsItsInnermostMessage) {
  Application->Dispatch([] {
    try {
      throw EReadError("ストリームからの読み取りエラー");
    } catch (...) {
      // The read error travels inside the outer exception, so the display must unwrap it to find
      // the text expected below.
      std::throw_with_nested(EInvalidGraphic("outer"));
    }
  });
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "ストリームからの読み取りエラー.");
}

TEST_F(WindowExceptionDisplay, FailuresOfOtherKindsAreShownToo) {
  DispatchThrowing(std::runtime_error("plain"));
  DispatchThrowing(std::bad_alloc());
  DispatchThrowing(42);
  ASSERT_EQ(Boxes.size(), 3u);
  EXPECT_EQ(Boxes[0].Text, "plain.");
  EXPECT_EQ(Boxes[1].Text, "システムリソースが足りません.");
  // An int carries no message, so the test asks only for some text, without fixing the wording.
  EXPECT_FALSE(Boxes[2].Text.empty());
}

// ./run asks the program whether a display can be opened before it opens
// the window; the answer must be an exit code and nothing printed.
TEST(WindowDisplayProbe, AnswersByExitCodeAlone) {
  const std::string Henkan = BinDir() + "/henkan";
  std::string Out, Err;
  EXPECT_EQ(RunCommand({"env", "QT_QPA_PLATFORM=offscreen", Henkan, "--probe-display"}, &Out, &Err), 0);
  EXPECT_EQ(Out + Err, "");
  EXPECT_NE(RunCommand({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb", Henkan,
                        "--probe-display"},
                       &Out, &Err),
            0);
  EXPECT_EQ(Out + Err, "");
}

TEST(WindowDisplayProbe, TheProgramWithoutADisplaySaysSoInOneLine) {
  std::string Out, Err;
  // RunCommand returns 128 plus the signal number for a killed child, for example 134 after
  // SIGABRT. An exit code of 1 therefore means the program noticed the missing display and ended
  // by itself.
  EXPECT_EQ(RunCommand({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb", BinDir() + "/henkan"},
                       &Out, &Err),
            1);
  EXPECT_EQ(Out, "");
  EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 1) << Err;
}

TEST(WindowCommandLine, TakesOnePictureAtMostAndExplainsItself) {
  const std::string Henkan = BinDir() + "/henkan";
  std::string Out, Err;
  EXPECT_EQ(RunCommand({Henkan, "--help"}, &Out, &Err), 0);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(Out.rfind("usage: henkan [FILE]\n", 0), 0u) << Out;
  // Two files and the option --frame are both refused with code 2, and the usage goes to stderr,
  // not to stdout as with --help.
  for (const std::vector<std::string>& Args : {std::vector<std::string>{"a.png", "b.png"}, {"--frame"}}) {
    std::vector<std::string> Command{"env", "QT_QPA_PLATFORM=offscreen", Henkan};
    Command.insert(Command.end(), Args.begin(), Args.end());
    EXPECT_EQ(RunCommand(Command, &Out, &Err), 2) << Args.front();
    EXPECT_NE(Err.find("usage: henkan [FILE]"), std::string::npos) << Err;
  }
}

}  // namespace
}  // namespace henkan::test
