// The window as the start-up sequence creates it, and the preview.
#include <gtest/gtest.h>

#include <cstdlib>

#include <henkan/platform/system.h>
#include "window_fixture.h"

namespace henkan::test {
namespace {

using WindowForm = WindowTest;

TEST_F(WindowForm, StartsCaptionedWithTheFirstItemSelected) {
  EXPECT_EQ(Form().Caption(), "画像形式の変換テスト");
  EXPECT_EQ(Form().RadioGroup1->ItemIndex(), 0);
  EXPECT_TRUE(Boxes().empty());
}

// The table holds design units, which Scaled turns into the form's own, so the test holds at any
// resolution. Captions are compared in the loop for TButtons alone; the radio group's is checked
// after it, and the nullptr of Image1 is never read.
TEST_F(WindowForm, ControlsFollowTheFormTable) {
  const struct {
    const char* Name;
    int32_t Left, Top, Width, Height;
    const char* Caption;
  } kControls[] = {
      {"RadioGroup1", 8, 2, 118, 52, ""},
      {"Button1", 11, 56, 100, 25, "JPEG 形式保存"},
      {"Button2", 11, 83, 100, 25, "GIF 形式保存"},
      {"Button3", 11, 111, 100, 25, "PNG 形式保存"},
      {"Image1", 142, 11, 129, 129, nullptr},
  };
  for (const auto& C : kControls) {
    const TControl* Control = Form().FindComponent(C.Name);
    ASSERT_NE(Control, nullptr) << C.Name;
    EXPECT_EQ(Control->Left(), Form().Scaled(C.Left)) << C.Name;
    EXPECT_EQ(Control->Top(), Form().Scaled(C.Top)) << C.Name;
    EXPECT_EQ(Control->Width(), Form().Scaled(C.Width)) << C.Name;
    EXPECT_EQ(Control->Height(), Form().Scaled(C.Height)) << C.Name;
    if (const auto* Button = dynamic_cast<const TButton*>(Control)) {
      EXPECT_EQ(Button->Caption(), C.Caption);
    }
  }
  EXPECT_EQ(Form().RadioGroup1->Caption(), "");
  EXPECT_EQ(Form().RadioGroup1->Items(), (std::vector<std::string>{"24-bit ビットマップ", "32-bit ビットマップ"}));
  EXPECT_EQ(Form().ClientWidth(), Form().Scaled(284));
  EXPECT_EQ(Form().ClientHeight(), Form().Scaled(182));
}

// The scaled run sets the screen's resolution through QT_FONT_DPI.
TEST_F(WindowForm, GrowsWithTheScreenResolution) {
  const char* Dpi = std::getenv("QT_FONT_DPI");
  // Without the variable the screen counts as 96 ppi and the sizes stay 284 × 182. At 144 they
  // become 426 × 273.
  const int32_t ScreenPpi = Dpi != nullptr ? std::atoi(Dpi) : 96;
  const TSnapshot Shot = Form().Snapshot();
  EXPECT_EQ(Shot.Width, MulDiv(284, ScreenPpi, 96));
  EXPECT_EQ(Shot.Height, MulDiv(182, ScreenPpi, 96));
}

// The radio group comes last in the tab order although it stands above the buttons, so the order
// doesn't follow the positions.
TEST_F(WindowForm, TabVisitsTheButtonsThenTheRadioGroup) {
  EXPECT_EQ(Form().TabChain(), (std::vector<std::string>{"Button1", "Button2", "Button3", "RadioGroup1"}));
}

TEST_F(WindowForm, HasOnlyTheSystemMenuAndIsCentredOnTheScreen) {
  EXPECT_EQ(Form().WindowButtons(), TBorderIcons{TBorderIcon::biSystemMenu});
  const TRect Area = ScreenWorkArea();
  // The work area must be wider than the window for centring to mean anything. The halves below
  // are integer divisions, hence the allowance of one pixel.
  ASSERT_GT(Area.Width(), Form().ClientWidth());
  EXPECT_LE(std::abs(Form().Left() + Form().ClientWidth() / 2 - (Area.Left + Area.Right) / 2), 1);
  EXPECT_LE(std::abs(Form().Top() + Form().ClientHeight() / 2 - (Area.Top + Area.Bottom) / 2), 1);
}

TEST_F(WindowForm, TextIsDrawnInTahomaOrAFontWithJapaneseGlyphs) {
  const std::string Family = Form().FontFamily();
  // Tahoma is accepted by name; a substitute must have glyphs for the Japanese characters listed
  // here.
  if (Family != "Tahoma") {
    EXPECT_TRUE(FontHasGlyphs(Family, "画像形式の変換テストビットマップ保存")) << Family;
  }
}

TEST_F(WindowForm, TheUserPicksAnItemAndTheOtherIsLetGo) {
  Form().RadioGroup1->PerformItemClick(1);
  EXPECT_EQ(Form().RadioGroup1->ItemIndex(), 1);
  // An index of -1 clears the selection, and a click afterwards must still select an item.
  Form().RadioGroup1->SetItemIndex(-1);
  EXPECT_EQ(Form().RadioGroup1->ItemIndex(), -1);
  Form().RadioGroup1->PerformItemClick(0);
  EXPECT_EQ(Form().RadioGroup1->ItemIndex(), 0);
}

// ---------------------------------------------------------------------------
// The preview

uint32_t Opaque(TColor C) { return 0xFF000000u | GetRValue(C) << 16 | GetGValue(C) << 8 | GetBValue(C); }

// Compares blue, green and red separately and leaves alpha out. Each may differ by 2, since
// blending can round differently from the expected value; the casts to int let the difference go
// negative before abs.
void ExpectNear(uint32_t Shown, uint32_t Expected, const char* Where) {
  for (int Shift : {0, 8, 16}) {
    const int A = static_cast<int>((Shown >> Shift) & 0xFF), B = static_cast<int>((Expected >> Shift) & 0xFF);
    EXPECT_LE(std::abs(A - B), 2) << Where << std::hex << ": shown " << Shown << ", expected " << Expected;
  }
}

// Opposite corners are probed, the far one through the snapshot's own size, which may exceed the
// control's where the toolkit scales up.
TEST_F(WindowForm, PreviewIsEmptyUntilAButtonIsPressed) {
  const TSnapshot Shot = Form().Image1->Snapshot();
  ASSERT_GE(Shot.Width, Form().Image1->Width());
  EXPECT_EQ(Shot.At(0, 0), Opaque(ColorToRGB(clBtnFace)));
  EXPECT_EQ(Shot.At(Shot.Width - 1, Shot.Height - 1), Opaque(ColorToRGB(clBtnFace)));
}

TEST_F(WindowForm, PreviewShowsA24BitBitmapOpaqueFromTheTopLeft) {
  Press("jpeg", 0);
  const TSnapshot Shot = Form().Image1->Snapshot();
  const TBmpLayout Layout = Small24BitLayout();
  // Pixel (X, Y) of the fixture is 40·X, 50·Y, 100.
  EXPECT_EQ(Shot.At(0, 0), 0xFF000064u);
  // 40·5 and 50·4 are both 200, or 0xC8, so red and green are equal here.
  EXPECT_EQ(Shot.At(5, 4), 0xFFC8C864u);
  EXPECT_EQ(Shot.At(Layout.Width, 0), Opaque(ColorToRGB(clBtnFace))) << "right of the bitmap";
  EXPECT_EQ(Shot.At(0, Layout.Height), Opaque(ColorToRGB(clBtnFace))) << "below the bitmap";
}

TEST_F(WindowForm, PreviewBlendsA32BitBitmapByItsAlphaOverTheWindowColour) {
  Press("jpeg", 1);
  const TSnapshot Shot = Form().Image1->Snapshot();
  const TColor Face = ColorToRGB(clBtnFace);
  const auto Blend = [](uint8_t Over, uint8_t Under, uint32_t Alpha) {
    // Adding 127 before dividing rounds to the nearest value. White at alpha 128 over 240 gives
    // (32640 + 30480 + 127) / 255 = 248.
    return static_cast<uint32_t>((Over * Alpha + Under * (255 - Alpha) + 127) / 255);
  };
  const uint32_t HalfWhite = 0xFF000000u | Blend(255, GetRValue(Face), 0x80) << 16 |
                             Blend(255, GetGValue(Face), 0x80) << 8 | Blend(255, GetBValue(Face), 0x80);
  ExpectNear(Shot.At(0, 0), HalfWhite, "half-transparent white");
  ExpectNear(Shot.At(5, 0), Opaque(Face), "fully transparent");
  // An opaque pixel takes nothing from the background, so it is compared exactly, without the
  // tolerance used for the two above.
  EXPECT_EQ(Shot.At(1, 1), 0xFF1E28C8u) << "opaque";
}

TEST_F(WindowForm, PreviewClipsALargeBitmapToTheControl) {
  // The picture must be replaced before the press, which reads the file. Red holds the column
  // modulo 256 and blue the row, so a pixel's colour tells where in the bitmap it came from.
  WriteFileBytes(InFolder("503_24bit.bmp"), BuildBmp(TrueColorLayout(300, 200, 24, [](int32_t X, int32_t Y) {
                   return 0xFF000000u | static_cast<uint32_t>(X % 256) << 16 | static_cast<uint32_t>(Y % 256);
                 })));
  Press("png", 0);
  // Where the toolkit scales the window up, the control has more screen
  // pixels than design ones; the bitmap still shows one pixel per pixel.
  const TSnapshot Shot = Form().Image1->Snapshot();
  ASSERT_GE(Shot.Width, Form().Image1->Width());
  ASSERT_EQ(Shot.Height, Shot.Width);
  // Below 200, the shorter side, the control's last pixel still lies inside the bitmap, and its
  // column is under 256, so the modulo doesn't change it.
  ASSERT_LT(Shot.Width, 200) << "the 300 × 200 bitmap is clipped";
  const int32_t Last = Shot.Width - 1;
  // Column and row Last must show themselves unscaled: with a 129-pixel snapshot Last is 128 and
  // the colour 0xFF800080. A bitmap shrunk to fit would show a pixel from near its far corner
  // instead.
  EXPECT_EQ(Shot.At(Last, Last), 0xFF000000u | static_cast<uint32_t>(Last) << 16 | static_cast<uint32_t>(Last));
}

}  // namespace
}  // namespace henkan::test
