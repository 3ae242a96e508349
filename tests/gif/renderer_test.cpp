// Compositing images onto the logical screen as a viewer shows them (each
// disposal, transparency, positions, clipping, local tables), the delays
// and loop count, the animation clock, and drawing while animating. The
// expected screens are drawn by hand: one letter per pixel.
#include <gtest/gtest.h>

#include <cstring>

#include <henkan/gif/gif_image.h>
#include "gif/model/gif_messages.h"
#include <henkan/gif/gif_renderer.h>
#include <henkan/platform/platform_messages.h>
#include "gif_test_support.h"
#include "tests/support/expect_failure.h"

namespace henkan {
namespace {

// The global table of every model: indices 0 to 3.
const std::vector<TColor> kGlobal = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
// A local table: indices 0 and 1.
const std::vector<TColor> kLocal = {RGB(255, 255, 0), RGB(0, 255, 255)};

// The letter of a straight-alpha pixel: '.' transparent, else its colour.
char Letter(const uint8_t* BGRA) {
  if (BGRA[3] == 0) return '.';
  if (BGRA[3] != 255) return '~';
  struct TName {
    uint8_t R, G, B;
    char Letter;
  };
  static const TName Names[] = {{255, 0, 0, 'R'},     {0, 255, 0, 'G'},   {0, 0, 255, 'B'}, {255, 255, 255, 'W'},
                                {255, 255, 0, 'Y'},   {0, 255, 255, 'C'}, {0, 0, 0, 'K'}};
  for (const TName& N : Names)
    if (BGRA[2] == N.R && BGRA[1] == N.G && BGRA[0] == N.B) return N.Letter;
  return '?';
}

// The screen as letters, rows joined by '/'.
std::string Screen(TBitmap& Bitmap) {
  std::string Result;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    if (Y > 0) Result += '/';
    const uint8_t* Row = Bitmap.ReadOnlyRowAddress(Y);
    for (int32_t X = 0; X < Bitmap.Width(); ++X) Result += Letter(Row + 4 * X);
  }
  return Result;
}

struct TFramePlan {
  int Left, Top, Width, Height;
  std::string Indices;  // one digit per pixel, rows top first
  TDisposalMethod Disposal = TDisposalMethod::dmNone;
  int Transparent = -1;
  bool Local = false;
  int Delay = -1;  // hundredths; -1 for no graphic control extension
};

TGIFGraphicControlExtension* ControlOf(TGIFFrame& Frame) {
  if (Frame.GraphicControlExtension() == nullptr) TGIFExtension::Create<TGIFGraphicControlExtension>(&Frame);
  return Frame.GraphicControlExtension();
}

TGIFFrame* AddFrame(TGIFImage& Image, const TFramePlan& Plan) {
  std::vector<uint8_t> Indices;
  for (char C : Plan.Indices) Indices.push_back(static_cast<uint8_t>(C - '0'));
  TGIFFrame* Frame = test::AddFrame(Image, Plan.Width, Plan.Height, Indices, Plan.Local ? kLocal : std::vector<TColor>{});
  Frame->SetLeft(Plan.Left);
  Frame->SetTop(Plan.Top);
  if (Plan.Disposal != TDisposalMethod::dmNone) ControlOf(*Frame)->SetDisposal(Plan.Disposal);
  if (Plan.Transparent >= 0) {
    ControlOf(*Frame)->SetTransparentColorIndex(Plan.Transparent);
    ControlOf(*Frame)->SetTransparent(true);
  }
  if (Plan.Delay >= 0) ControlOf(*Frame)->SetDelay(static_cast<uint16_t>(Plan.Delay));
  return Frame;
}

// An image of the frames on a screen of the given size (set last, through
// the header, so that it may be smaller than the frames).
void Build(TGIFImage& Image, int Width, int Height, const std::vector<TFramePlan>& Frames) {
  for (TColor C : kGlobal) Image.GlobalColorMap()->Add(C);
  for (const TFramePlan& Plan : Frames) AddFrame(Image, Plan);
  Image.Header()->SetWidth(static_cast<uint16_t>(Width));
  Image.Header()->SetHeight(static_cast<uint16_t>(Height));
}

struct TCompositeCase {
  const char* Name;
  int Width, Height;
  std::vector<TFramePlan> Frames;
  std::vector<std::string> Screens;  // once each frame is drawn
};
void PrintTo(const TCompositeCase& Case, std::ostream* Out) { *Out << Case.Name; }

constexpr auto None = TDisposalMethod::dmNone;
constexpr auto Keep = TDisposalMethod::dmNoDisposal;
constexpr auto Background = TDisposalMethod::dmBackground;
constexpr auto Previous = TDisposalMethod::dmPrevious;

const TCompositeCase kComposites[] = {
    {"PositionsAndKeep", 3, 2,
     {{0, 0, 3, 2, "000000"}, {1, 1, 1, 1, "1", Keep}, {2, 0, 1, 1, "2"}},
     {"RRR/RRR", "RRR/RGR", "RRB/RGR"}},
    {"BackgroundClearsToTransparent", 3, 2,
     {{0, 0, 3, 2, "000000", None}, {0, 0, 2, 1, "11", Background}, {2, 1, 1, 1, "2"}},
     {"RRR/RRR", "GGR/RRR", "..R/RRB"}},
    {"PreviousPutsBackWhatWasThere", 3, 2,
     {{0, 0, 3, 2, "000000"}, {0, 0, 2, 1, "11", Previous}, {1, 0, 1, 1, "2", Previous}, {2, 1, 1, 1, "3"}},
     {"RRR/RRR", "GGR/RRR", "RBR/RRR", "RRR/RRW"}},
    {"PreviousOnTheEmptyCanvas", 3, 2,
     {{0, 0, 3, 2, "111111", Previous}, {1, 0, 1, 1, "2"}},
     {"GGG/GGG", ".B./..."}},
    {"TransparentIndexKeepsWhatLiesBelow", 3, 2,
     {{0, 0, 3, 2, "000000"}, {0, 0, 3, 2, "121312", None, 1}},
     {"RRR/RRR", "RBR/WRB"}},
    {"TransparentOnEmptyCanvasAndBackgroundClearsAll", 3, 2,
     {{0, 0, 3, 2, "010101", Background, 0}, {2, 0, 1, 2, "22"}},
     {".G./G.G", "..B/..B"}},
    {"PreviousAfterTransparentFrame", 3, 1,
     {{0, 0, 3, 1, "012"}, {0, 0, 3, 1, "333", Previous, 3}, {0, 0, 1, 1, "3"}},
     {"RGB", "RGB", "WGB"}},
    {"LocalTableForItsFrameOnly", 3, 2,
     {{0, 0, 3, 2, "012301"}, {0, 1, 3, 1, "010", None, -1, true}, {0, 0, 1, 1, "1"}},
     {"RGB/WRG", "RGB/YCY", "GGB/YCY"}},
    {"ClippedAtTheScreenEdges", 2, 2,
     {{0, 0, 3, 3, "000000000"}, {1, 1, 2, 2, "1111", Background}, {5, 0, 1, 1, "2", Background}, {0, 0, 1, 1, "3"}},
     {"RR/RR", "RR/RG", "RR/R.", "WR/R."}},
    {"IndicesBeyondTheTableAreOpaqueBlack", 2, 1, {{0, 0, 2, 1, "07"}}, {"RK"}},
};

class Compositing : public ::testing::TestWithParam<TCompositeCase> {};

TEST_P(Compositing, EachFrameAsAViewerShowsIt) {
  const TCompositeCase& Case = GetParam();
  TGIFImage Image;
  Build(Image, Case.Width, Case.Height, Case.Frames);
  TCustomGIFRenderer Renderer(&Image);
  ASSERT_EQ(Renderer.FrameCount(), static_cast<int32_t>(Case.Screens.size()));
  for (int32_t I = 0; I < Renderer.FrameCount(); ++I) {
    std::unique_ptr<TBitmap> Frame = Renderer.RenderFrame(I);
    EXPECT_EQ(Frame->PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(Frame->AlphaFormat(), TAlphaFormat::afIgnored);
    EXPECT_EQ(Screen(*Frame), Case.Screens[static_cast<size_t>(I)]) << "frame " << I;
  }
  // Backwards, and each frame twice: replays give the same screens.
  for (int32_t I = Renderer.FrameCount() - 1; I >= 0; --I)
    for (int Twice = 0; Twice < 2; ++Twice)
      EXPECT_EQ(Screen(*Renderer.RenderFrame(I)), Case.Screens[static_cast<size_t>(I)]) << "again, frame " << I;
}

INSTANTIATE_TEST_SUITE_P(Models, Compositing, ::testing::ValuesIn(kComposites),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Renderer, NextFrameReusesTheCanvasAndGoingBackReplays) {
  TGIFImage Image;
  Build(Image, 2, 1, {{0, 0, 2, 1, "00"}, {1, 0, 1, 1, "1"}, {0, 0, 1, 1, "2", None, 2}});
  TCustomGIFRenderer Renderer(&Image);
  EXPECT_EQ(Screen(*Renderer.RenderFrame(1)), "RG");
  // Changed behind the renderer's back: the next frame is drawn over the
  // canvas as it stands, not replayed from frame 0 ...
  Image.Images()->FrameAt(0)->RowAt(0)[0] = 3;
  EXPECT_EQ(Screen(*Renderer.RenderFrame(2)), "RG");
  EXPECT_EQ(Renderer.CanvasFrame(), 2);
  // ... while going back, or a reset, replays.
  EXPECT_EQ(Screen(*Renderer.RenderFrame(0)), "WR");
  Renderer.RenderFrame(2);
  Image.Images()->FrameAt(1)->RowAt(0)[0] = 2;
  Renderer.Reset();
  EXPECT_EQ(Screen(*Renderer.RenderFrame(2)), "WB");
}

// Taking a frame hands over the canvas itself: the same picture as a
// rendering, and the next rendering composites from image 0 again.
TEST(Renderer, ATakenFrameIsTheRenderingAndTheNextRenderingReplays) {
  TGIFImage Image;
  Build(Image, 2, 1, {{0, 0, 2, 1, "00"}, {1, 0, 1, 1, "1"}, {0, 0, 1, 1, "2", None, 2}});
  TCustomGIFRenderer Renderer(&Image);
  for (int32_t I = 0; I < Renderer.FrameCount(); ++I) {
    TCustomGIFRenderer Fresh(&Image);
    const std::string Rendered = Screen(*Fresh.RenderFrame(I));
    std::unique_ptr<TBitmap> Taken = Renderer.TakeFrame(I);
    EXPECT_EQ(Taken->PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(Screen(*Taken), Rendered) << "frame " << I;
    EXPECT_EQ(Renderer.CanvasFrame(), -1);
  }
  const std::unique_ptr<TBitmap> Taken = Renderer.TakeFrame(1);
  Image.Images()->FrameAt(0)->RowAt(0)[0] = 3;
  EXPECT_EQ(Screen(*Renderer.RenderFrame(1)), "WG");
  EXPECT_EQ(Screen(*Taken), "RG");
}

// A graphic's last image asked for takes the canvas: the bitmap is the one
// FrameBitmap hands out, and the images asked for after it are too.
TEST(Renderer, TheLastFrameBitmapIsTheFrameBitmap) {
  TGIFImage Image;
  Build(Image, 2, 1, {{0, 0, 2, 1, "00"}, {1, 0, 1, 1, "1"}, {0, 0, 1, 1, "2", None, 2}});
  const auto Bytes = [](TBitmap& Bitmap) {
    std::string Result = std::to_string(static_cast<int>(Bitmap.PixelFormat()));
    const size_t Row = static_cast<size_t>(Bitmap.Width()) * (Bitmap.PixelFormat() == TPixelFormat::pf24bit ? 3 : 4);
    for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
      Result.append(reinterpret_cast<const char*>(Bitmap.ReadOnlyRowAddress(Y)), Row);
    return Result;
  };
  for (int32_t I = 0; I < Image.FrameCount(); ++I) {
    TGIFImage Fresh;
    Build(Fresh, 2, 1, {{0, 0, 2, 1, "00"}, {1, 0, 1, 1, "1"}, {0, 0, 1, 1, "2", None, 2}});
    EXPECT_EQ(Bytes(*Image.LastFrameBitmap(I)), Bytes(*Fresh.FrameBitmap(I))) << "image " << I;
    for (int32_t Next = I; Next < Image.FrameCount(); ++Next)
      EXPECT_EQ(Bytes(*Image.FrameBitmap(Next)), Bytes(*Fresh.FrameBitmap(Next))) << "image " << Next << " after " << I;
  }
}

TEST(Renderer, ScreenSizeFollowsTheHeader) {
  TGIFImage Image;
  Build(Image, 3, 2, {{0, 0, 3, 2, "012012"}});
  TCustomGIFRenderer Renderer(&Image);
  EXPECT_EQ(Screen(*Renderer.RenderFrame(0)), "RGB/RGB");
  Image.Header()->SetWidth(2);
  std::unique_ptr<TBitmap> Narrow = Renderer.RenderFrame(0);
  EXPECT_EQ(Narrow->Width(), 2);
  EXPECT_EQ(Screen(*Narrow), "RG/RG");
  // No screen: an empty bitmap. One larger than any bitmap: refused before
  // a canvas is made for it.
  Image.Header()->SetWidth(0);
  std::unique_ptr<TBitmap> Blank = Renderer.RenderFrame(0);
  EXPECT_TRUE(Blank->Empty());
  EXPECT_EQ(Blank->PixelFormat(), TPixelFormat::pf32bit);
  Image.Header()->SetWidth(65535);
  Image.Header()->SetHeight(65535);
  EXPECT_EQ(test::FailureOf([&] { Renderer.RenderFrame(0); }), test::Failure("EOutOfMemory", msg::kOutOfMemory));
}

TEST(Renderer, IndexOutOfRangeRaises) {
  TGIFImage Image;
  TCustomGIFRenderer Renderer(&Image);
  const std::string Invalid = test::Failure("GIFException", msg::kInvalidFrameIndex);
  EXPECT_EQ(test::FailureOf([&] { Renderer.RenderFrame(0); }), Invalid);
  Build(Image, 1, 1, {{0, 0, 1, 1, "0"}});
  for (int32_t Index : {-1, 1}) {
    EXPECT_EQ(test::FailureOf([&] { Renderer.RenderFrame(Index); }), Invalid);
    EXPECT_EQ(test::FailureOf([&] { Renderer.FrameDelay(Index); }), Invalid);
  }
  EXPECT_EQ(Screen(*Renderer.RenderFrame(0)), "R");
}

// ---------------------------------------------------------------------------
// Delays, loop count and the clock.

void AddLoop(TGIFImage& Image, int Loops) {
  if (Loops < 0) return;
  auto* Loop = TGIFExtension::Create<TGIFAppExtNSLoop>(Image.Images()->FrameAt(0));
  Loop->SetLoops(static_cast<uint16_t>(Loops));
}

TEST(Renderer, DelaysInMillisecondsAndAsBrowsersShowThem) {
  TGIFImage Image;
  Build(Image, 1, 1,
        {{0, 0, 1, 1, "0"}, {0, 0, 1, 1, "0", None, -1, false, 0}, {0, 0, 1, 1, "0", None, -1, false, 1},
         {0, 0, 1, 1, "0", None, -1, false, 2}, {0, 0, 1, 1, "0", None, -1, false, 6553}});
  TCustomGIFRenderer Renderer(&Image);
  const int32_t Delays[] = {0, 0, 10, 20, 65530}, Shown[] = {100, 100, 100, 20, 65530};
  for (int32_t I = 0; I < 5; ++I) {
    EXPECT_EQ(Renderer.FrameDelay(I), Delays[I]) << I;
    EXPECT_EQ(Renderer.DisplayDelay(I), Shown[I]) << I;
  }
}

TEST(Renderer, LoopCountAndPlays) {
  struct TCase {
    int Loops;  // -1: no looping block
    TGIFAnimationLoop Setting;
    int32_t LoopCount;
    int64_t Plays;  // 0: without end
  };
  const TCase Cases[] = {
      {-1, TGIFAnimationLoop::glEnabled, -1, 1},     {0, TGIFAnimationLoop::glEnabled, 0, 0},
      {3, TGIFAnimationLoop::glEnabled, 3, 4},       {3, TGIFAnimationLoop::glDisabled, 3, 1},
      {0, TGIFAnimationLoop::glDisabled, 0, 1},      {-1, TGIFAnimationLoop::glContinously, -1, 0},
      {3, TGIFAnimationLoop::glContinously, 3, 0},
  };
  for (const TCase& Case : Cases) {
    TGIFImage Image;
    Build(Image, 1, 1, {{0, 0, 1, 1, "0"}, {0, 0, 1, 1, "1"}});
    AddLoop(Image, Case.Loops);
    Image.SetAnimateLoop(Case.Setting);
    TCustomGIFRenderer Renderer(&Image);
    EXPECT_EQ(Renderer.LoopCount(), Case.LoopCount) << Case.Loops;
    EXPECT_EQ(Renderer.PlayCount(), Case.Plays) << Case.Loops << " " << static_cast<int>(Case.Setting);
  }
}

// Frames without pixels (an image of no size, the blocks the reader keeps
// after the last image) are no images of the animation: they take no time,
// and the disposal before them waits for the next image that draws.
TEST(Renderer, FramesWithoutPixelsAreNoImages) {
  TGIFImage Image;
  Build(Image, 2, 1,
        {{0, 0, 2, 1, "00", Background, -1, false, 10}, {0, 0, 0, 0, "", None, -1, false, 5},
         {1, 0, 1, 1, "1", None, -1, false, 20}});
  TGIFFrame* Tail = TGIFFrame::Create(&Image);
  TGIFExtension::Create<TGIFCommentExtension>(Tail);
  AddLoop(Image, 0);
  ASSERT_EQ(Image.Images()->Count(), 4);
  TCustomGIFRenderer Renderer(&Image);
  EXPECT_EQ(Renderer.FrameCount(), 2);
  EXPECT_EQ(Screen(*Renderer.RenderFrame(0)), "RR");
  EXPECT_EQ(Screen(*Renderer.RenderFrame(1)), ".G");
  EXPECT_EQ(Renderer.FrameDelay(1), 200);
  EXPECT_EQ(Renderer.LoopCount(), 0);
  // One play is 100 + 200 ms; the last image is shown until it ends.
  EXPECT_EQ(Renderer.PositionAt(299), (TGIFAnimationPosition{1, 0, 1, false}));
  EXPECT_EQ(Renderer.PositionAt(300), (TGIFAnimationPosition{0, 1, 100, false}));
  // A frame added to the model is found without a reset.
  AddFrame(Image, {0, 0, 1, 1, "2"});
  EXPECT_EQ(Renderer.FrameCount(), 3);
  EXPECT_EQ(Screen(*Renderer.RenderFrame(2)), "BG");
}

// Three frames shown 100, 20 and 500 ms, played twice.
void BuildClockModel(TGIFImage& Image) {
  Build(Image, 1, 1,
        {{0, 0, 1, 1, "0", None, -1, false, 0}, {0, 0, 1, 1, "1", None, -1, false, 2},
         {0, 0, 1, 1, "2", None, -1, false, 50}});
  AddLoop(Image, 1);
}

TEST(Renderer, PositionAtPlayTime) {
  TGIFImage Image;
  BuildClockModel(Image);
  TCustomGIFRenderer Renderer(&Image);
  struct TCase {
    int64_t Time;
    TGIFAnimationPosition Position;
  };
  const TCase Cases[] = {
      {-5, {0, 0, 100, false}},   {0, {0, 0, 100, false}},    {99, {0, 0, 1, false}},
      {100, {1, 0, 20, false}},   {119, {1, 0, 1, false}},    {120, {2, 0, 500, false}},
      {619, {2, 0, 1, false}},    {620, {0, 1, 100, false}},  {1239, {2, 1, 1, false}},
      {1240, {2, 1, 0, true}},    {1000000, {2, 1, 0, true}},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(Renderer.PositionAt(Case.Time), Case.Position) << Case.Time;
  Image.SetAnimateLoop(TGIFAnimationLoop::glContinously);
  EXPECT_EQ(Image.Renderer()->PositionAt(620 * 1000 + 130), (TGIFAnimationPosition{2, 1000, 490, false}));
}

TEST(Animation, TheClockRunsAtAnimationSpeed) {
  struct TCase {
    int32_t Speed;
    int64_t Elapsed;
    int64_t PlayTime;
    int32_t Frame;
    int64_t NextIn;  // real milliseconds
  };
  const TCase Cases[] = {
      {100, 110, 110, 1, 10}, {200, 50, 100, 1, 10}, {50, 100, 50, 0, 100}, {1000, 61, 610, 2, 1}, {0, 1000, 0, 0, -1},
  };
  for (const TCase& Case : Cases) {
    TGIFImage Image;
    BuildClockModel(Image);
    Image.SetAnimate(true);
    Image.SetAnimationSpeed(Case.Speed);
    Image.AdvanceAnimation(Case.Elapsed);
    EXPECT_EQ(Image.AnimationTime(), Case.PlayTime) << Case.Speed;
    EXPECT_EQ(Image.AnimationPosition().Frame, Case.Frame) << Case.Speed;
    EXPECT_EQ(Image.TimeToNextFrame(), Case.NextIn) << Case.Speed;
  }
}

TEST(Animation, HoldsStopsAndTheEnd) {
  TGIFImage Image;
  BuildClockModel(Image);
  Image.AdvanceAnimation(500);  // Animate off: the clock stands
  EXPECT_EQ(Image.AnimationTime(), 0);
  EXPECT_FALSE(Image.Drawing());

  Image.SetAnimate(true);
  Image.AdvanceAnimation(110);
  EXPECT_TRUE(Image.Drawing());
  Image.SuspendDraw();
  Image.SuspendDraw();
  EXPECT_FALSE(Image.Drawing());
  Image.AdvanceAnimation(500);
  Image.ResumeDraw();
  EXPECT_FALSE(Image.Drawing());
  EXPECT_EQ(Image.AnimationTime(), 110);
  Image.ResumeDraw();
  EXPECT_TRUE(Image.Drawing());

  // A new speed keeps the place the animation stands at.
  Image.SetAnimationSpeed(300);
  EXPECT_EQ(Image.AnimationTime(), 110);
  EXPECT_TRUE(Image.Drawing());
  Image.AdvanceAnimation(10);
  EXPECT_EQ(Image.AnimationTime(), 140);

  // Changes that affect drawing stop it and send the clock back.
  Image.SetAnimateLoop(TGIFAnimationLoop::glDisabled);
  EXPECT_EQ(Image.AnimationTime(), 0);
  EXPECT_FALSE(Image.Drawing());
  Image.AdvanceAnimation(100);
  Image.OptimizeColorMap();
  EXPECT_EQ(Image.AnimationTime(), 0);

  // Played once: the last frame stays and the animation no longer runs.
  Image.AdvanceAnimation(100000);
  EXPECT_EQ(Image.AnimationPosition(), (TGIFAnimationPosition{2, 0, 0, true}));
  EXPECT_FALSE(Image.Drawing());
  EXPECT_EQ(Image.TimeToNextFrame(), -1);
  Image.Clear();
  EXPECT_EQ(Image.AnimationTime(), 0);
}

// ---------------------------------------------------------------------------
// Drawing.

// What Draw puts onto a 24-bit bitmap of the screen's size filled with
// Behind, as letters.
std::string Drawn(TGIFImage& Image, TColor Behind) {
  TBitmap Target;
  Target.SetPixelFormat(TPixelFormat::pf24bit);
  Target.SetSize(Image.Width(), Image.Height());
  Target.Canvas()->Brush().Color = Behind;
  Target.Canvas()->FillRect({0, 0, Image.Width(), Image.Height()});
  Target.Canvas()->Draw(0, 0, &Image);
  std::string Result;
  for (int32_t Y = 0; Y < Target.Height(); ++Y) {
    if (Y > 0) Result += '/';
    for (int32_t X = 0; X < Target.Width(); ++X) {
      const TColor C = Target.Canvas()->Pixels(X, Y);
      const uint8_t BGRA[4] = {GetBValue(C), GetGValue(C), GetRValue(C), 255};
      Result += Letter(BGRA);
    }
  }
  return Result;
}

TEST(Animation, DrawShowsTheFrameTheClockStandsAt) {
  TGIFImage Image;
  // Frame 0 leaves its right pixel transparent; frame 1 draws there.
  Build(Image, 2, 1, {{0, 0, 2, 1, "03", None, 3, false, 10}, {1, 0, 1, 1, "1", None, -1, false, 10}});
  Image.SetDrawBackgroundColor(RGB(0, 0, 255));
  // Not animating: the whole-image bitmap of frame 0 over the background
  // colour.
  EXPECT_EQ(Drawn(Image, RGB(255, 255, 255)), "RB");

  Image.SetAnimate(true);
  EXPECT_EQ(Drawn(Image, RGB(255, 255, 255)), "RW");
  EXPECT_EQ(Drawn(Image, RGB(0, 0, 0)), "RK");
  Image.AdvanceAnimation(100);
  EXPECT_EQ(Drawn(Image, RGB(255, 255, 255)), "RG");
  // An opaque image shows its background colour behind transparent pixels
  // (and the change sent the clock back to frame 0).
  Image.SetTransparent(false);
  EXPECT_EQ(Drawn(Image, RGB(255, 255, 255)), "RB");
}

}  // namespace
}  // namespace henkan
