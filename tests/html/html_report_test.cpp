// henkan-convert --html: the page is opened in a real browser (headless
// Chromium from a file URL), whose own script reads every shown output back
// through a canvas; what it saw must be what libjpeg, giflib and libpng
// decode from the files on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <cstring>
#include <sstream>

#include "cli/html_pictures.h"
#include "readback/readback.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

std::string Convert() { return test::BinDir() + "/henkan-convert"; }

std::string Chromium() {
  const char* Named = std::getenv("HENKAN_CHROMIUM");
  return Named && *Named ? Named : "chromium";
}

std::string Unescaped(std::string Text) {
  for (const auto& [Entity, Plain] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
    for (size_t At = Text.find(Entity); At != std::string::npos; At = Text.find(Entity, At + 1))
      Text.replace(At, std::strlen(Entity), Plain);
  return Text;
}

// The page's own check, as the browser leaves it in the document.
std::string RunSelfTest(const std::string& Page, const std::string& Profile, std::string& Log) {
  std::vector<std::string> Args = {Chromium(), "--headless", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--enable-logging=stderr", "--user-data-dir=" + Profile,
                                   "--virtual-time-budget=20000", "--dump-dom", "file://" + Page + "#selftest"};
  // The sandbox will not start as root; users' runs keep it.
  if (geteuid() == 0) Args.insert(Args.begin() + 1, "--no-sandbox");
  std::string Dom;
  EXPECT_EQ(test::RunCommand(Args, &Dom, &Log), 0) << Log;
  // std::regex recurses per character: no use on a page of data URIs.
  const std::string Open = "<pre id=\"selftest\">";
  const size_t Start = Dom.find(Open);
  const size_t End = Start == std::string::npos ? Start : Dom.find("</pre>", Start);
  EXPECT_NE(End, std::string::npos) << Dom.substr(0, 2000);
  if (End == std::string::npos) return "";
  return Unescaped(Dom.substr(Start + Open.size(), End - Start - Open.size()));
}

// The same hash the page takes over its canvas: FNV-1a over red, green,
// blue, alpha, a fully transparent pixel as four zeros.
uint32_t PixelHash(const readback::TPicture& Picture) {
  uint32_t Hash = 0x811c9dc5;
  for (size_t I = 0; I < Picture.Rgba.size(); I += 4) {
    const bool Clear = Picture.Rgba[I + 3] == 0;
    for (int C = 0; C < 4; ++C) {
      Hash ^= Clear ? 0 : Picture.Rgba[I + C];
      Hash *= 0x01000193;
    }
  }
  return Hash;
}

readback::TPicture DecodeOutput(const std::string& Path) {
  const std::string Extension = Path.substr(Path.rfind('.') + 1);
  const auto Format = readback::FormatNamed(Extension == "jpg" ? "jpeg" : Extension);
  EXPECT_TRUE(Format) << Path;
  return readback::DecodeFile(Format.value_or(readback::TFormat::Png), Path);
}

std::vector<std::vector<std::string>> Lines(const std::string& Text) {
  std::vector<std::vector<std::string>> Result;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) {
    std::vector<std::string> Fields;
    std::istringstream Parts(Line);
    for (std::string Field; std::getline(Parts, Field, '\t');) Fields.push_back(Field);
    if (!Fields.empty()) Result.push_back(Fields);
  }
  return Result;
}

TEST(HtmlPage, ShowsEveryOutputAsTheIndependentDecodersReadIt) {
  test::TTempDir Dir;
  const std::string Page = Dir.File("report.html");
  std::string Out, Err;
  ASSERT_EQ(test::RunCommand({Convert(), "--html", Page, "-f", "all", "-o", Dir.Path(),
                              test::BinDir() + "/503_24bit.bmp", test::BinDir() + "/502_32bit.bmp"},
                             &Out, &Err),
            0)
      << Err;
  // Well-formed: the page is written so that an XML parser takes it whole.
  std::string LintErr;
  EXPECT_EQ(test::RunCommand({"xmllint", "--noout", Page}, nullptr, &LintErr), 0) << LintErr;

  std::string Log;
  const auto Results = Lines(RunSelfTest(Page, Dir.File("profile"), Log));
  std::map<std::string, std::string> Kinds;
  int Checked = 0, Masks = 0;
  for (const auto& Line : Results) {
    ASSERT_FALSE(Line.empty());
    if (Line[0] == "error") ADD_FAILURE() << "script error: " << Line[1];
    if (Line[0] == "check") {
      ASSERT_EQ(Line.size(), 5u);
      const readback::TPicture Decoded = DecodeOutput(Line[1]);
      ASSERT_TRUE(Decoded.Decoded()) << Decoded.Problem;
      EXPECT_EQ(Line[2], std::to_string(Decoded.Width)) << Line[1];
      EXPECT_EQ(Line[3], std::to_string(Decoded.Height)) << Line[1];
      EXPECT_EQ(Line[4], std::to_string(PixelHash(Decoded))) << Line[1] << ": the page shows other pixels";
      ++Checked;
    }
    if (Line[0] == "hidden") {
      ASSERT_EQ(Line.size(), 3u);
      const readback::TPicture Decoded = DecodeOutput(Line[1]);
      uint64_t Clear = 0;
      for (size_t I = 3; I < Decoded.Rgba.size(); I += 4) Clear += Decoded.Rgba[I] == 0;
      EXPECT_EQ(Line[2], std::to_string(Clear)) << Line[1];
      EXPECT_GT(Clear, 0u) << Line[1];
      ++Masks;
    }
  }
  // Both inputs, three formats each; the GIF and the PNG mark a colour.
  EXPECT_EQ(Checked, 6);
  EXPECT_EQ(Masks, 4);
  EXPECT_EQ(Log.find("Uncaught"), std::string::npos) << Log;
}

TEST(HtmlPage, ALargePictureIsShownScaledWithItsFullSizeFileLinked) {
  test::TTempDir Dir;
  const auto Layout = test::TrueColorLayout(1300, 900, 24, [](int32_t X, int32_t Y) {
    return uint32_t((X * 7) & 255) << 16 | uint32_t((Y * 3) & 255) << 8 | uint32_t((X ^ Y) & 255);
  });
  test::WriteFileBytes(Dir.File("big.bmp"), test::BuildBmp(Layout));
  const std::string Page = Dir.File("report.html");
  std::string Err;
  ASSERT_EQ(test::RunCommand({Convert(), "--html", Page, "-f", "all", Dir.File("big.bmp")}, nullptr, &Err), 0)
      << Err;
  const std::vector<uint8_t> Bytes = test::ReadFileBytes(Page);
  const std::string Html(Bytes.begin(), Bytes.end());
  int Images = 0;
  for (size_t At = Html.find("<img "); At != std::string::npos; At = Html.find("<img ", At + 1), ++Images) {
    const size_t Width = Html.find(" width=\"", At), Height = Html.find(" height=\"", At);
    ASSERT_NE(Height, std::string::npos);
    EXPECT_LE(std::stoll(Html.substr(Width + 8)) * std::stoll(Html.substr(Height + 9)), 1'000'000);
  }
  EXPECT_GT(Images, 0);
  for (const char* Link : {"href=\"big.bmp\"", "href=\"Changed_big.jpg\"", "href=\"Changed_big.gif\"",
                           "href=\"Changed_big.png\""})
    EXPECT_NE(Html.find(Link), std::string::npos) << Link;
  EXPECT_EQ(Html.find("data-file="), std::string::npos) << "a scaled view is no pixel-for-pixel copy";
}

TEST(HtmlPage, AnInputThatFailsIsNamedOnThePageWithItsMessage) {
  test::TTempDir Dir;
  const std::string Page = Dir.File("report.html");
  std::string Err;
  EXPECT_EQ(test::RunCommand({Convert(), "--html", Page, "-f", "png", "-o", Dir.Path(), Dir.File("missing.bmp"),
                              test::BinDir() + "/503_24bit.bmp"},
                             nullptr, &Err),
            1);
  const std::vector<uint8_t> Bytes = test::ReadFileBytes(Page);
  const std::string Html(Bytes.begin(), Bytes.end());
  EXPECT_NE(Html.find("missing.bmp"), std::string::npos);
  EXPECT_NE(Html.find("は開けません"), std::string::npos) << "the window's message for a file that cannot be opened";
  EXPECT_NE(Html.find("data-file=\"" + Dir.File("Changed_503_24bit.png") + "\""), std::string::npos);
}

TEST(HtmlPictures, Base64MatchesTheStandardAlphabetAndPadding) {
  const std::pair<std::string, std::string> Cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
  for (const auto& [Plain, Encoded] : Cases)
    EXPECT_EQ(Base64({reinterpret_cast<const uint8_t*>(Plain.data()), Plain.size()}), Encoded) << Plain;
}

TEST(HtmlPictures, MapsMarkOnlyWhatDiffers) {
  TRgbaPicture Loaded{3, 1, {10, 20, 30, 255, 0, 0, 0, 255, 200, 200, 200, 255}};
  TRgbaPicture Decoded{3, 1, {10, 20, 30, 255, 1, 0, 40, 0, 200, 200, 200, 0}};
  const TRgbaPicture Error = ErrorMap(Loaded, Decoded, 8);
  EXPECT_EQ(Error.Rgba, (std::vector<uint8_t>{0, 0, 0, 255, 8, 0, 255, 255, 0, 0, 0, 255}));
  uint64_t Hidden = 0;
  const TRgbaPicture Mask = HiddenPixelMask(Loaded, Decoded, Hidden);
  EXPECT_EQ(Hidden, 2u);
  EXPECT_EQ(std::vector<uint8_t>(Mask.Rgba.begin() + 4, Mask.Rgba.end()),
            (std::vector<uint8_t>{255, 0, 255, 255, 255, 0, 255, 255}));
}

TEST(HtmlPictures, DownscalingAveragesEachBlockIncludingThePartialEdge) {
  TRgbaPicture Picture{3, 1, {0, 0, 0, 255, 100, 50, 10, 255, 7, 7, 7, 0}};
  const TRgbaPicture Small = Downscaled(Picture, 2);
  ASSERT_EQ(Small.Width, 2);
  ASSERT_EQ(Small.Height, 1);
  EXPECT_EQ(Small.Rgba, (std::vector<uint8_t>{50, 25, 5, 255, 7, 7, 7, 0}));
  EXPECT_EQ(ScaleFactorFor(TRgbaPicture{2000, 1000, {}}, 1'000'000), 2);
  EXPECT_EQ(ScaleFactorFor(TRgbaPicture{1000, 1000, {}}, 1'000'000), 1);
}

}  // namespace
}  // namespace henkan
