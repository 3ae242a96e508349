// henkan-convert --html: the page is opened in a real browser (headless
// Chromium from a file URL, inside a frame of the width under test), whose
// own script reads every picture and every zoom view back through a
// canvas; what it saw must be what libjpeg, giflib and libpng decode from
// the files on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>

#include <henkan/cli/html_pictures.h>
#include <henkan/cli/html_report.h>
#include <henkan/front_end/actions.h>
#include <henkan/readback/readback.h>
#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using TLines = std::vector<std::vector<std::string>>;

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

TLines Lines(const std::string& Text) {
  TLines Result;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) {
    std::vector<std::string> Fields;
    std::istringstream Parts(Line);
    for (std::string Field; std::getline(Parts, Field, '\t');) Fields.push_back(Field);
    if (!Fields.empty()) Result.push_back(Fields);
  }
  return Result;
}

std::string ReadText(const std::string& Path) {
  const std::vector<uint8_t> Bytes = test::ReadFileBytes(Path);
  return std::string(Bytes.begin(), Bytes.end());
}

// The page's own check, opened at Address in a frame Width CSS pixels
// wide (headless Chromium keeps its window at 500 pixels or more; a frame
// can be any width), and handed to the frame's parent for --dump-dom. The
// parent then clicks the first picture at the middle of its file pixel
// (width / 4, height * 3 / 4) and adds the address that leaves and the
// picture's width on the screen: an "address" line.
TLines OpenPage(const test::TTempDir& Dir, const std::string& PageName, const std::string& Address, int Width) {
  const std::string Frame = Dir.File("frame.html");
  const std::string Html =
      "<!DOCTYPE html><html><body style=\"margin:0\"><iframe id=\"page\" style=\"border:0; width:" +
      std::to_string(Width) + "px; height:1000px\" src=\"" + PageName + "#" + Address +
      "\"></iframe><pre id=\"selftest\"></pre><script>window.addEventListener('message', (e) => {\n"
      "  let text = e.data;\n"
      "  const page = document.getElementById('page').contentWindow;\n"
      "  const img = page.document.querySelector('img.pic');\n"
      "  if (img) {\n"
      "    const r = img.getBoundingClientRect(), w = img.naturalWidth, h = img.naturalHeight;\n"
      "    const x = Math.floor(w / 4) + 0.5, y = Math.floor(h * 3 / 4) + 0.5;\n"
      "    img.dispatchEvent(new MouseEvent('click', { bubbles: true,\n"
      "      clientX: r.left + x * r.width / w, clientY: r.top + y * r.height / h }));\n"
      "    text += '\\naddress\\t' + page.location.hash + '\\t' + r.width;\n"
      "  }\n"
      "  document.getElementById('selftest').textContent = text;\n"
      "});</script></body></html>";
  test::WriteFileBytes(Frame, std::vector<uint8_t>(Html.begin(), Html.end()));
  std::vector<std::string> Args = {Chromium(), "--headless", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   // The frame's parent reads the page's document.
                                   "--allow-file-access-from-files",
                                   "--enable-logging=stderr", "--user-data-dir=" + Dir.File("profile"),
                                   "--window-size=" + std::to_string(std::max(500, Width + 20)) + ",1100",
                                   "--virtual-time-budget=20000", "--dump-dom", "file://" + Frame};
  // The sandbox will not start as root; users' runs keep it.
  if (geteuid() == 0) Args.insert(Args.begin() + 1, "--no-sandbox");
  std::string Dom, Log;
  EXPECT_EQ(test::RunCommand(Args, &Dom, &Log), 0) << Log;
  EXPECT_EQ(Log.find("Uncaught"), std::string::npos) << Log;
  // std::regex recurses per character: no use on a page of data URIs.
  const std::string Open = "<pre id=\"selftest\">";
  const size_t Start = Dom.find(Open);
  const size_t End = Start == std::string::npos ? Start : Dom.find("</pre>", Start);
  EXPECT_NE(End, std::string::npos) << Dom.substr(0, 2000);
  if (End == std::string::npos) return {};
  const TLines Result = Lines(Unescaped(Dom.substr(Start + Open.size(), End - Start - Open.size())));
  EXPECT_FALSE(Result.empty()) << "the page's self-test did not report: " << Log;
  for (const auto& Line : Result)
    if (Line[0] == "error") ADD_FAILURE() << "script error: " << (Line.size() > 1 ? Line[1] : "");
  return Result;
}

// What the page must show of one input: the loaded raster as the encoders
// read it and each output as the libraries decode it.
struct TInputPictures {
  TRgbaPicture Loaded;
  std::map<std::string, readback::TPicture> Outputs;  // by format
  std::map<std::string, std::string> OutputPaths;      // by format

  explicit TInputPictures(const std::string& Input, const std::string& Folder) {
    const std::unique_ptr<TBitmap> Bitmap = LoadActionBitmap(Input, true);
    Loaded = PictureOfBitmap(*Bitmap);
    for (const auto& [Format, Extension] : {std::pair{"jpeg", ".jpg"}, {"gif", ".gif"}, {"png", ".png"}}) {
      const std::string Path = ActionOutputPath(Folder + "/", Input.substr(Input.rfind('/') + 1), Extension);
      OutputPaths[Format] = Path;
      Outputs[Format] = readback::DecodeFile(*readback::FormatNamed(Format), Path);
      EXPECT_TRUE(Outputs[Format].Decoded()) << Path << ": " << Outputs[Format].Problem;
    }
  }

  const readback::TPicture* OutputAt(const std::string& Path) const {
    for (const auto& [Format, Named] : OutputPaths)
      if (Named == Path) return &Outputs.at(Format);
    return nullptr;
  }

  // Pixel (X, Y) of the view named Name, by the definitions the page
  // states: an error map is each channel's difference times 8, a mask the
  // hidden pixels in magenta over the loaded picture in faint grey. A
  // canvas holds a fully transparent pixel as four zeros.
  std::array<uint8_t, 4> Expected(const std::string& Name, int32_t X, int32_t Y) const {
    const uint8_t* L = Loaded.Pixel(X, Y);
    if (Name == "loaded") return {L[0], L[1], L[2], L[3]};
    const size_t Dash = Name.find('-');
    const std::string Kind = Name.substr(0, Dash);
    const readback::TPicture* Output =
        Kind == "error" || Kind == "mask" ? &Outputs.at(Name.substr(Dash + 1)) : OutputAt(Name);
    if (!Output) return {1, 2, 3, 4};  // a name the page should not have
    const uint8_t* O = Output->Pixel(X, Y);
    if (Kind == "error") {
      std::array<uint8_t, 4> Error{0, 0, 0, 255};
      for (int C = 0; C < 3; ++C) Error[C] = uint8_t(std::min(255, std::abs(L[C] - O[C]) * 8));
      return Error;
    }
    if (Kind == "mask") {
      if (O[3] == 0) return {255, 0, 255, 255};
      const uint8_t Grey = uint8_t(160 + ((L[0] * 77 + L[1] * 150 + L[2] * 29) >> 8) * 80 / 255);
      return {Grey, Grey, Grey, 255};
    }
    if (O[3] == 0) return {0, 0, 0, 0};
    return {O[0], O[1], O[2], O[3]};
  }
};

std::array<int32_t, 4> Region(const std::string& Text) {
  std::array<int32_t, 4> R{};
  std::istringstream In(Text);
  char Comma;
  In >> R[0] >> Comma >> R[1] >> Comma >> R[2] >> Comma >> R[3];
  return R;
}

// One zoom view's samples, one per block row by row, against the pixels
// there; the region must hold the centre and lie inside the picture.
void CheckZoomView(const TInputPictures& Input, const std::vector<std::string>& Line, int32_t CentreX,
                   int32_t CentreY) {
  ASSERT_EQ(Line.size(), 5u);
  const auto [X, Y, W, H] = Region(Line[2]);
  const std::string& Name = Line[1];
  EXPECT_EQ(Line[3], "8") << Name << ": the default scale";
  EXPECT_TRUE(X <= CentreX && CentreX < X + W && Y <= CentreY && CentreY < Y + H) << Name << " " << Line[2];
  ASSERT_TRUE(X >= 0 && Y >= 0 && X + W <= Input.Loaded.Width && Y + H <= Input.Loaded.Height) << Name << " " << Line[2];
  std::istringstream Samples(Line[4]);
  int Wrong = 0;
  std::ostringstream First;
  for (int32_t J = 0; J < H; ++J) {
    for (int32_t I = 0; I < W; ++I) {
      std::string Sample;
      std::getline(Samples, Sample, ',');
      const auto Want = Input.Expected(Name, X + I, Y + J);
      char Text[9];
      std::snprintf(Text, sizeof Text, "%02x%02x%02x%02x", Want[0], Want[1], Want[2], Want[3]);
      if (Sample == Text) continue;
      if (Wrong++ == 0) First << "(" << X + I << ", " << Y + J << ") shows " << Sample << ", the file " << Text;
    }
  }
  EXPECT_EQ(Wrong, 0) << Name << ": " << Wrong << " of " << W * H << " blocks differ; first " << First.str();
}

// One picture of the table below: the two test bitmaps when Width is 0,
// else a generated one of that size.
struct TPictureCase {
  const char* Name;
  int32_t Width, Height;
  std::string Address;
  int32_t CentreX, CentreY;  // in the first input; -1: its middle
  bool Large;                // above one megapixel
};

void PrintTo(const TPictureCase& Case, std::ostream* Out) { *Out << Case.Name; }

const TPictureCase kPictureCases[] = {
    {"TestBitmaps24And32BitPremultiplied", 0, 0, "selftest", -1, -1, false},
    {"Large1280x1024ZoomedAtItsRightEdgeNearTheTop", 1280, 1024, "zoom=1279,2&selftest", 1279, 2, true},
    {"Tiny1x1", 1, 1, "selftest", 0, 0, false},
};

std::vector<std::string> CaseInputs(const TPictureCase& Case, const test::TTempDir& Dir) {
  if (Case.Width == 0) return {test::BinDir() + "/503_24bit.bmp", test::BinDir() + "/502_32bit.bmp"};
  const auto Layout = test::TrueColorLayout(Case.Width, Case.Height, 24, [](int32_t X, int32_t Y) {
    return uint32_t((X * 7) & 255) << 16 | uint32_t((Y * 3 + (X >> 4)) & 255) << 8 | uint32_t((X ^ Y) & 255);
  });
  const std::string Path = Dir.File(std::to_string(Case.Width) + "x" + std::to_string(Case.Height) + ".bmp");
  test::WriteFileBytes(Path, test::BuildBmp(Layout));
  return {Path};
}

class HtmlZoom : public testing::TestWithParam<TPictureCase> {};

TEST_P(HtmlZoom, ShowsEveryFilePixelAsTheIndependentDecodersReadIt) {
  const TPictureCase& Case = GetParam();
  test::TTempDir Dir;
  const std::vector<std::string> Inputs = CaseInputs(Case, Dir);
  std::vector<std::string> Args = {Convert(), "--html", Dir.File("report.html"), "-f", "all", "-o", Dir.Path()};
  Args.insert(Args.end(), Inputs.begin(), Inputs.end());
  std::string Out, Err;
  ASSERT_EQ(test::RunCommand(Args, &Out, &Err), 0) << Err;
  // Well-formed: the page is written so that an XML parser takes it whole.
  std::string LintErr;
  EXPECT_EQ(test::RunCommand({"xmllint", "--noout", Dir.File("report.html")}, nullptr, &LintErr), 0) << LintErr;

  std::vector<TInputPictures> Expected;
  uint64_t OutputBytes = 0;
  for (const std::string& Input : Inputs) {
    Expected.emplace_back(Input, Dir.Path());
    for (const auto& [Format, Path] : Expected.back().OutputPaths) OutputBytes += test::ReadFileBytes(Path).size();
  }
  const std::string Html = ReadText(Dir.File("report.html"));
  if (Case.Large) {
    // Each picture's pixels held once, as the files or a PNG of ours.
    EXPECT_LE(Html.size(), 3 * OutputBytes) << "the page holds pictures twice";
  }

  int Section = -1, ViewSection = -1, Pictures = 0, Views = 0, Shown = 0, Addresses = 0;
  for (const auto& Line : OpenPage(Dir, "report.html", Case.Address, 1000)) {
    if (Line[0] == "picture") {
      ASSERT_EQ(Line.size(), 5u);
      Section += Line[1] == "loaded";
      ASSERT_TRUE(Section >= 0 && Section < int(Expected.size())) << Line[1];
      const TInputPictures& Input = Expected[size_t(Section)];
      const readback::TPicture* Output = Input.OutputAt(Line[1]);
      EXPECT_TRUE(Output || Line[1] == "loaded") << Line[1];
      const uint32_t Hash = Output ? PixelHash(Output->Rgba) : PixelHash(Input.Loaded.Rgba);
      EXPECT_EQ(Line[2] + "x" + Line[3],
                std::to_string(Input.Loaded.Width) + "x" + std::to_string(Input.Loaded.Height)) << Line[1];
      EXPECT_EQ(Line[4], std::to_string(Hash)) << Line[1] << ": the page shows other pixels";
      ++Pictures;
    } else if (Line[0] == "zoom") {
      // Each input's views begin with its loaded picture.
      ViewSection += Line[1] == "loaded";
      ASSERT_TRUE(ViewSection >= 0 && ViewSection < int(Expected.size())) << Line[1];
      const TInputPictures& Input = Expected[size_t(ViewSection)];
      const bool Named = ViewSection == 0 && Case.CentreX >= 0;
      CheckZoomView(Input, Line, Named ? Case.CentreX : Input.Loaded.Width / 2,
                    Named ? Case.CentreY : Input.Loaded.Height / 2);
      ++Views;
    } else if (Line[0] == "shown") {
      ASSERT_EQ(Line.size(), 4u);
      if (Case.CentreX == 0 && Case.CentreY == 0) {
        EXPECT_GE(std::stoi(Line[2]), 64) << Line[1] << ": a 1 x 1 picture is shown enlarged";
        EXPECT_GE(std::stoi(Line[3]), 64) << Line[1];
      }
      ++Shown;
    } else if (Line[0] == "address") {
      ASSERT_EQ(Line.size(), 3u);
      const TRgbaPicture& First = Expected.front().Loaded;
      // A click lands on a whole screen pixel: on a picture shown smaller
      // than its file, one of the file pixels that screen pixel covers.
      const int32_t Slack = int32_t(std::ceil(First.Width / std::stod(Line[2]))) - 1;
      int32_t X = -1, Y = -1;
      char Rest[16] = {};
      EXPECT_EQ(std::sscanf(Line[1].c_str(), "#zoom=%d,%d%15s", &X, &Y, Rest), 3) << Line[1];
      EXPECT_STREQ(Rest, "&selftest");
      EXPECT_LE(std::abs(X - First.Width / 4), std::max(0, Slack)) << Line[1] << ": a click names its pixel";
      EXPECT_LE(std::abs(Y - First.Height * 3 / 4), std::max(0, Slack)) << Line[1];
      ++Addresses;
    } else if (Line[0] == "hidden") {
      ASSERT_EQ(Line.size(), 3u);
      const readback::TPicture* Output = nullptr;
      for (const TInputPictures& Input : Expected) Output = Output ? Output : Input.OutputAt(Line[1]);
      ASSERT_TRUE(Output) << Line[1];
      EXPECT_EQ(Line[2], std::to_string(ClearPixels(Output->Rgba))) << Line[1];
    }
  }
  EXPECT_EQ(Pictures, int(Inputs.size()) * 4) << "the loaded picture and three outputs per input";
  EXPECT_EQ(Views, Shown) << "a zoom view for every picture of the main view";
  EXPECT_GT(Views, Pictures) << "error maps and masks have views too";
  EXPECT_EQ(Addresses, 1);
}

INSTANTIATE_TEST_SUITE_P(Pictures, HtmlZoom, testing::ValuesIn(kPictureCases),
                         [](const testing::TestParamInfo<TPictureCase>& Info) { return Info.param.Name; });

class HtmlWidth : public testing::TestWithParam<int> {};

TEST_P(HtmlWidth, FitsTheScreenWithoutOverlapOrBrokenNumbers) {
  const int Width = GetParam();
  test::TTempDir Dir;
  // A long name, as photos have, beside the test bitmaps.
  const std::string Long = Dir.File("motorcycle_2560x1600_from_the_long_weekend.bmp");
  test::WriteFileBytes(Long, test::ReadFileBytes(test::BinDir() + "/503_24bit.bmp"));
  std::string Err;
  ASSERT_EQ(test::RunCommand({Convert(), "--html", Dir.File("report.html"), "-f", "all", "-o", Dir.Path(), Long,
                              test::BinDir() + "/502_32bit.bmp"},
                             nullptr, &Err),
            0)
      << Err;
  bool Measured = false;
  for (const auto& Line : OpenPage(Dir, "report.html", "selftest", Width)) {
    if (Line[0] == "width") {
      ASSERT_EQ(Line.size(), 3u);
      EXPECT_LE(std::stoi(Line[1]), std::stoi(Line[2])) << "the page scrolls sideways";
      EXPECT_GE(std::stoi(Line[2]), Width - 20);
      Measured = true;
    }
    // Text running out of its box, a number or a name broken across lines,
    // boxes over each other, a table cell not shown.
    for (const char* Fault : {"overflow", "split", "overlap", "unseen"})
      EXPECT_NE(Line[0], Fault) << (Line.size() > 1 ? Line[1] : "");
  }
  EXPECT_TRUE(Measured);
}

// A phone, the narrow end of the usual ones, and a desktop.
INSTANTIATE_TEST_SUITE_P(Screens, HtmlWidth, testing::Values(360, 400, 1400),
                         [](const testing::TestParamInfo<int>& Info) { return std::to_string(Info.param) + "px"; });

// The zoom's top on the page's screen, by input: from the "zoomtop" lines.
std::map<int, std::pair<int, int>> ZoomTops(const TLines& Lines) {
  std::map<int, std::pair<int, int>> Tops;
  for (const auto& Line : Lines)
    if (Line[0] == "zoomtop" && Line.size() == 4) Tops[std::stoi(Line[1])] = {std::stoi(Line[2]), std::stoi(Line[3])};
  return Tops;
}

// Opened at a zoom, the page shows that zoom, whichever input it belongs to;
// opened plainly it starts at its top, where the zooms lie below the fold.
TEST(HtmlPage, OpenedAtAZoomScrollsToIt) {
  test::TTempDir Dir;
  std::vector<std::string> Args = {Convert(), "--html", Dir.File("report.html"), "-f", "all", "-o", Dir.Path()};
  for (const char* Name : {"a.bmp", "b.bmp", "c.bmp"}) {
    test::WriteFileBytes(Dir.File(Name), test::ReadFileBytes(test::BinDir() + "/503_24bit.bmp"));
    Args.push_back(Dir.File(Name));
  }
  ASSERT_EQ(test::RunCommand(Args), 0);
  const auto Plain = ZoomTops(OpenPage(Dir, "report.html", "selftest", 400));
  ASSERT_EQ(Plain.size(), 3u);
  EXPECT_GT(Plain.at(1).first, Plain.at(1).second) << "the first zoom is on the first screen anyway: no test";
  for (const int Input : {1, 2, 3}) {
    const std::string Zoom = (Input == 1 ? "zoom" : "zoom" + std::to_string(Input)) + "=5,7&selftest";
    const auto Tops = ZoomTops(OpenPage(Dir, "report.html", Zoom, 400));
    ASSERT_EQ(Tops.count(Input), 1u) << Zoom;
    const auto [Top, Screen] = Tops.at(Input);
    EXPECT_GE(Top, -1) << Zoom;
    EXPECT_LT(Top, Screen / 2) << Zoom;
  }
}

// A strip far wider than tall, or far taller than wide, is shown at a size
// one can see: neither side below kThinSide on the screen, the page not
// scrolling sideways.
TEST(HtmlPage, VeryWideAndTallPicturesStayVisible) {
  test::TTempDir Dir;
  std::vector<std::string> Args = {Convert(), "--html", Dir.File("report.html"), "-f", "png", "-o", Dir.Path()};
  for (const auto& [Name, W, H] : {std::tuple{"wide.bmp", 5000, 20}, {"tall.bmp", 20, 5000}}) {
    test::WriteFileBytes(Dir.File(Name), test::BuildBmp(test::TrueColorLayout(W, H, 24, [](int32_t X, int32_t Y) {
                           return 0x030507u * static_cast<uint32_t>((X / 3 + Y / 3) % 40);
                         })));
    Args.push_back(Dir.File(Name));
  }
  ASSERT_EQ(test::RunCommand(Args), 0);
  for (const int Width : {360, 1400}) {
    int Shown = 0;
    for (const auto& Line : OpenPage(Dir, "report.html", "selftest", Width)) {
      if (Line[0] == "width") {
        EXPECT_LE(std::stoi(Line[1]), std::stoi(Line[2])) << "the page scrolls sideways";
      }
      if (Line[0] != "shown" || Line.size() != 4) continue;
      ++Shown;
      EXPECT_GE(std::min(std::stoi(Line[2]), std::stoi(Line[3])), kThinSide) << Line[1] << " at " << Width;
    }
    EXPECT_GE(Shown, 4) << Width;
  }
}

TEST(HtmlPage, AnInputThatFailsIsNamedOnThePageWithItsMessage) {
  test::TTempDir Dir;
  const std::string Page = Dir.File("report.html");
  std::string Err;
  EXPECT_EQ(test::RunCommand({Convert(), "--html", Page, "-f", "png", "-o", Dir.Path(), Dir.File("missing.bmp"),
                              test::BinDir() + "/503_24bit.bmp"},
                             nullptr, &Err),
            1);
  const std::string Html = ReadText(Page);
  EXPECT_NE(Html.find("missing.bmp"), std::string::npos);
  EXPECT_NE(Html.find("は開けません"), std::string::npos) << "the window's message for a file that cannot be opened";
  EXPECT_NE(Html.find("data-name=\"" + Dir.File("Changed_503_24bit.png") + "\""), std::string::npos);
}

TEST(HtmlPage, AnInputOfManyImagesSaysWhichWasConvertedOfHowMany) {
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  Bitmap.SetSize(2, 1);
  THtmlReport Page("report.html");
  Page.BeginInput("animation.gif", Bitmap, "loaded", {2, 5});
  Page.BeginInput("still.gif", Bitmap, "loaded", {0, 1});
  const std::string Html = Page.Markup();
  EXPECT_NE(Html.find("frame 2 of the file's 5"), std::string::npos);
  EXPECT_NE(Html.find("--frame 2"), std::string::npos);
  EXPECT_EQ(Html.find("of the file's 1"), std::string::npos) << "a file of one image says nothing of its images";
}

TEST(HtmlPictures, Base64MatchesTheStandardAlphabetAndPadding) {
  const std::pair<std::string, std::string> Cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
  for (const auto& [Plain, Encoded] : Cases)
    EXPECT_EQ(Base64({reinterpret_cast<const uint8_t*>(Plain.data()), Plain.size()}), Encoded) << Plain;
}

}  // namespace
}  // namespace henkan
