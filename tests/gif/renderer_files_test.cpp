// Animations other programs wrote (ImageMagick, GraphicsMagick, gifsicle,
// Pillow), with each disposal, transparency, local tables, offsets and
// interlace: every composited image matches ImageMagick's -coalesce and
// Chromium's image decoder, and the delays and loop count are the file's.
// Each file is composited twice: from a model filled from giflib's reading
// of it, so that the compositing is held to the references whatever our
// own reader does, and from the model our reader loads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <henkan/gif/gif_image.h>
#include <henkan/gif/gif_renderer.h>
#include <henkan/readback/readback.h>
#include "tests/support/test_files.h"

namespace henkan {
namespace {

// What a case's file must hold, so that it tests what it says.
enum TFeature : unsigned {
  // Set by FeaturesOf when at least one frame has a left or top other than 0; a file whose frames
  // all start at the screen's corner would not test placement.
  kOffsets = 1 << 0,
  kLocalTables = 1 << 1,
  kInterlace = 1 << 2,
  // Bit 0 of the first byte of a frame's graphic control block. It says that a transparent index
  // is declared, not that a pixel uses it.
  kTransparency = 1 << 3,
  // The three disposal flags stand for the values 1, 2 and 3 in that same byte. Value 0, no
  // disposal specified, sets no flag, so a case cannot demand it.
  kKeep = 1 << 4,
  kBackground = 1 << 5,
  kPrevious = 1 << 6,
  kLoopBlock = 1 << 7,
};

// One animation to generate and check. Name becomes the last part of the test's name, so it has to
// be unique within the table and hold only characters googletest accepts there.
struct TToolCase {
  const char* Name;
  // A bash script writing the GIF to "$1" ("$2" is a folder for its
  // intermediate files).
  const char* Script;
  // A lower bound and not an exact description: the test masks the file's features with these
  // before comparing. ImageMagickTransparency, for example, passes -dispose None but does not list
  // kKeep, and still passes.
  unsigned Features;
  // ImageMagick keeps a first frame whose disposal is restore-to-previous,
  // where browsers go back to the empty screen before it.
  bool ImageMagickAgrees = true;
};
// googletest finds this by argument-dependent lookup when it prints a parameter; without it the
// struct would be shown as a dump of its bytes.
void PrintTo(const TToolCase& Case, std::ostream* Out) { *Out << Case.Name; }

// The scripts run under bash with the output path as "$1", and both are quoted so that a temporary
// folder with spaces in its path works. When adding a case, list in its flags whatever the tool
// might silently optimise away, since only listed features are checked for.
const TToolCase kToolCases[] = {
    {"ImageMagickOffsetsKeep",
     "/usr/bin/convert -loop 0 -delay 20 -dispose None -size 24x18 gradient:red-blue -page +4+3 -size 10x8 xc:lime "
     "-page +12+9 -size 12x9 pattern:checkerboard \"$1\"",
     kOffsets | kLocalTables | kKeep | kLoopBlock},
    {"ImageMagickBackground",
     "/usr/bin/convert -delay 20 -dispose Background -size 24x18 gradient:red-blue -page +4+3 -size 10x8 xc:lime "
     "-page +12+9 -size 12x9 pattern:checkerboard -dispose None -page +0+0 -size 5x5 xc:white \"$1\"",
     kOffsets | kBackground},
    {"ImageMagickPreviousFromTheFirstFrame",
     "/usr/bin/convert -delay 7 -dispose Previous -size 24x18 gradient:yellow-navy -page +2+2 -size 9x9 xc:red "
     "-page +13+5 -size 9x9 xc:blue -dispose None -page +0+0 -size 6x6 xc:white \"$1\"",
     kOffsets | kPrevious, false},
    {"ImageMagickPrevious",
     "/usr/bin/convert -delay 7 -dispose None -size 24x18 gradient:yellow-navy -dispose Previous -page +2+2 "
     "-size 9x9 xc:red -page +13+5 -size 9x9 xc:blue -dispose None -page +0+0 -size 6x6 xc:white \"$1\"",
     kOffsets | kPrevious},
    {"ImageMagickTransparency",
     "/usr/bin/convert -loop 3 -delay 5 -dispose None -size 24x18 xc:none -fill red -draw 'circle 12,9 12,2' "
     "\\( -size 24x18 xc:none -fill blue -draw 'rectangle 3,3 10,14' \\) "
     "\\( -size 24x18 xc:none -fill green -draw 'rectangle 8,1 20,6' \\) \"$1\"",
     kTransparency | kLocalTables | kLoopBlock},
    {"ImageMagickInterlacedLocalTables",
     "/usr/bin/convert -interlace GIF -delay 0 -size 30x20 gradient:red-blue "
     "\\( -size 30x20 gradient:green-yellow -rotate 90 -resize 30x20! \\) "
     "\\( -size 16x10 gradient:magenta-lime -set page +3+4 \\) \"$1\"",
     kInterlace | kLocalTables | kOffsets},
    {"GraphicsMagickBackground",
     "gm convert -delay 15 -dispose 2 -size 24x18 gradient:red-blue -page +5+4 -size 10x8 xc:lime -dispose 1 "
     "-page +12+9 -size 12x9 xc:yellow -page +1+1 -size 4x4 xc:black \"$1\"",
     kOffsets | kBackground | kKeep},
    {"GraphicsMagickPrevious",
     "gm convert -delay 3 -size 24x18 gradient:orange-purple -dispose 3 -page +6+6 -size 10x8 xc:cyan -dispose 1 "
     "-page +2+10 -size 8x8 xc:red -page +0+0 -size 3x3 xc:white \"$1\"",
     kOffsets | kPrevious | kKeep},
    {"GifsicleOptimized",
     "for i in 0 1 2; do /usr/bin/convert -size 32x24 gradient:white-black -fill red "
     "-draw \"rectangle $((4 + 6 * i)),$((4 + 3 * i)) $((12 + 7 * i)),$((12 + 4 * i))\" \"$2/f$i.gif\"; done; "
     "gifsicle -O2 --loopcount=2 -d 12 \"$2/f0.gif\" \"$2/f1.gif\" \"$2/f2.gif\" -o \"$1\"",
     kOffsets | kTransparency | kLoopBlock},
    {"GifsicleDisposalsInterlaced",
     "/usr/bin/convert -size 32x24 gradient:white-black -fill red -draw 'rectangle 4,4 12,12' \"$2/f0.gif\"; "
     "/usr/bin/convert -size 10x8 gradient:lime-magenta \"$2/f1.gif\"; "
     "/usr/bin/convert \"$2/f0.gif\" -crop 12x10+3+3 +repage \"$2/f2.gif\"; "
     "gifsicle -i -d 4 -D background \"$2/f0.gif\" -D previous --position 5,3 \"$2/f1.gif\" "
     "-D none --position 20,12 \"$2/f2.gif\" -o \"$1\"",
     kOffsets | kInterlace | kBackground | kPrevious},
    {"PillowLocalTablesEachDisposal",
     "/usr/bin/python3 - \"$1\" <<'EOF'\n"
     "import sys\n"
     "from PIL import Image, ImageDraw\n"
     "frames = []\n"
     "for i, (bg, fg) in enumerate([((200, 30, 30), (250, 250, 0)), ((20, 40, 220), (0, 250, 250)),\n"
     "                              ((10, 160, 40), (250, 0, 250)), ((90, 90, 90), (255, 255, 255))]):\n"
     "    im = Image.new('RGB', (28, 20), bg)\n"
     "    ImageDraw.Draw(im).rectangle([3 + 5 * i, 2 + 3 * i, 10 + 5 * i, 9 + 3 * i], fill=fg)\n"
     "    for x in range(28):\n"
     "        im.putpixel((x, 19), (x * 9, 255 - x * 9, i * 60))\n"
     "    frames.append(im.convert('P', palette=Image.ADAPTIVE, colors=16 + 8 * i))\n"
     "frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=[30, 0, 10, 250], loop=2,\n"
     "               disposal=[0, 1, 2, 3], optimize=False)\n"
     "EOF",
     kLocalTables | kKeep | kBackground | kPrevious | kLoopBlock},
    {"PillowTransparentBackground",
     "/usr/bin/python3 - \"$1\" <<'EOF'\n"
     "import sys\n"
     "from PIL import Image, ImageDraw\n"
     "frames = []\n"
     "for i in range(4):\n"
     "    im = Image.new('RGBA', (26, 22), (0, 0, 0, 0))\n"
     "    d = ImageDraw.Draw(im)\n"
     "    d.ellipse([2 + 4 * i, 2 + 2 * i, 14 + 4 * i, 14 + 2 * i], fill=(255, 40 * i, 0, 255))\n"
     "    d.rectangle([0, 18, 25, 21], fill=(0, 0, 255 - 50 * i, 255))\n"
     "    frames.append(im)\n"
     "frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=100, loop=0, disposal=2)\n"
     "EOF",
     kOffsets | kTransparency | kLocalTables | kBackground | kLoopBlock},
};

// ---------------------------------------------------------------------------
// The file as giflib reads it, into the model.

constexpr int kGraphicControlLabel = 0xF9;
// The label is shared by application extensions in general, so it takes IsLoopBlock's look at the
// identifier to know a looping block.
constexpr int kApplicationLabel = 0xFF;

// Bytes holds the sub-blocks joined without their length bytes: 11 of identifier, then a 1, then
// two of count, hence at least 14. The size is tested first, which keeps memcmp and the reads in
// LoopsOf inside the vector.
bool IsLoopBlock(const readback::TGifExtension& E) {
  return E.Function == kApplicationLabel && E.Bytes.size() >= 14 &&
         std::memcmp(E.Bytes.data(), "NETSCAPE2.0", 11) == 0 && E.Bytes[11] == 1;
}

// The count is stored low byte first: bytes 44 and 1 give 44 + 256 = 300. Call it only on an
// extension IsLoopBlock has accepted, as it reads bytes 12 and 13 unchecked.
int LoopsOf(const readback::TGifExtension& E) { return E.Bytes[12] | (E.Bytes[13] << 8); }

// Keeps the order of the file, because the frames' pixels refer to colours by position.
void AddColours(TGIFColorMap& Map, const std::vector<readback::TRgb>& Colours) {
  for (const readback::TRgb& C : Colours) Map.Add(RGB(C.R, C.G, C.B));
}

// Carries over just the two kinds of extension that affect playback, timing and disposal on one
// side and looping on the other. Comments and other extensions are dropped, which the comparisons
// with the references do not notice.
void AddExtensions(TGIFFrame& Frame, const readback::TGifFrame& Source) {
  for (const readback::TGifExtension& E : Source.Extensions) {
    // The size test guards the four reads below; a graphic control block of another length is
    // skipped, as FeaturesOf skips it too.
    if (E.Function == kGraphicControlLabel && E.Bytes.size() == 4) {
      // The block's bytes as they stand, without the index checks of the
      // setters (which may grow a table).
      const uint8_t Block[8] = {0x21, 0xF9, 4, E.Bytes[0], E.Bytes[1], E.Bytes[2], E.Bytes[3], 0};
      TMemoryStream Stream;
      Stream.WriteBuffer(Block, sizeof Block);
      // Rewound so that the extension loads from the 0x21 that introduces the block.
      Stream.SetPosition(0);
      TGIFExtension::Create<TGIFGraphicControlExtension>(&Frame)->LoadFromStream(Stream);
    } else if (IsLoopBlock(E)) {
      // The cast loses nothing: two bytes give at most 65535.
      TGIFExtension::Create<TGIFAppExtNSLoop>(&Frame)->SetLoops(static_cast<uint16_t>(LoopsOf(E)));
    }
  }
}

// Fills an empty Image from giflib's reading without touching our reader. A failure with this
// model therefore points at the compositing, while one that shows only with the loaded model
// points at the reader.
void ModelOf(const readback::TGifStructure& Gif, TGIFImage& Image) {
  AddColours(*Image.GlobalColorMap(), Gif.GlobalColours);
  for (const readback::TGifFrame& Source : Gif.Frames) {
    TGIFFrame* Frame = TGIFFrame::Create(&Image);
    Frame->SetBounds(Source.Left, Source.Top, Source.Width, Source.Height);
    Frame->SetInterlaced(Source.Interlace);
    AddColours(*Frame->ColorMap(), Source.LocalColours);
    // SetBounds must have run by now, since the copy relies on Data() having room for Width x
    // Height indices. An empty source is skipped because its data() may be null, which memcpy does
    // not allow even for zero bytes.
    if (!Source.Indices.empty()) std::memcpy(Frame->Data(), Source.Indices.data(), Source.Indices.size());
    AddExtensions(*Frame, Source);
  }
  // Set after the frames, so that the file's own screen size stands even if adding frames has
  // changed the image's size.
  Image.Header()->SetWidth(static_cast<uint16_t>(Gif.ScreenWidth));
  Image.Header()->SetHeight(static_cast<uint16_t>(Gif.ScreenHeight));
}

// Collects the flags over the whole file, so two features may come from different frames. The test
// uses it to make sure the installed tool really wrote what the case is about.
unsigned FeaturesOf(const readback::TGifStructure& Gif) {
  unsigned Features = 0;
  for (const readback::TGifFrame& F : Gif.Frames) {
    if (F.Left != 0 || F.Top != 0) Features |= kOffsets;
    if (!F.LocalColours.empty()) Features |= kLocalTables;
    if (F.Interlace) Features |= kInterlace;
    for (const readback::TGifExtension& E : F.Extensions) {
      if (IsLoopBlock(E)) Features |= kLoopBlock;
      if (E.Function != kGraphicControlLabel || E.Bytes.size() != 4) continue;
      if (E.Bytes[0] & 1) Features |= kTransparency;
      // Disposal sits in bits 2 to 4. A first byte of 0x09 has bit 0 set, giving kTransparency,
      // and (9 >> 2) & 7 = 2, giving kBackground.
      const int Disposal = (E.Bytes[0] >> 2) & 7;
      if (Disposal == 1) Features |= kKeep;
      if (Disposal == 2) Features |= kBackground;
      if (Disposal == 3) Features |= kPrevious;
    }
  }
  return Features;
}

// The first looping block in file order decides. A stored 0 is returned as 0 and stays distinct
// from -1, which means that no frame carries such a block.
int ExpectedLoopCount(const readback::TGifStructure& Gif) {
  for (const readback::TGifFrame& F : Gif.Frames)
    for (const readback::TGifExtension& E : F.Extensions)
      if (IsLoopBlock(E)) return LoopsOf(E);
  return -1;
}

// ---------------------------------------------------------------------------
// ImageMagick's view.

// Every coalesced frame, RGBA, one after the other.
std::string Coalesced(const std::string& Path) {
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one. After a failed run the caller's size check stops the test.
  std::string Out, Err;
  EXPECT_EQ(test::RunCommand({"/usr/bin/convert", Path, "-coalesce", "-depth", "8", "rgba:-"}, &Out, &Err), 0) << Err;
  return Out;
}

// The delay of every frame in hundredths.
std::vector<int> DelaysOf(const std::string& Path) {
  std::string Out;
  EXPECT_EQ(test::RunCommand({"/usr/bin/identify", "-format", "%T\n", Path}, &Out), 0);
  std::vector<int> Delays;
  // Takes only text that ends in a newline: "7\n12\n" gives 7 and 12. A line that does not start
  // with a number makes stoi throw, which fails the test.
  for (size_t Start = 0, End; (End = Out.find('\n', Start)) != std::string::npos; Start = End + 1)
    Delays.push_back(std::stoi(Out.substr(Start, End - Start)));
  return Delays;
}

// Pixels where our frame and ImageMagick's differ: alpha everywhere, the
// colour only where it shows (ImageMagick keeps any colour under alpha 0).
std::string Differences(TBitmap& Ours, const uint8_t* Theirs) {
  // Counts the differing pixels but describes only the first, which keeps a failure message to one
  // line however large the difference.
  int Count = 0;
  std::string First;
  for (int32_t Y = 0; Y < Ours.Height(); ++Y) {
    const uint8_t* Row = Ours.ReadOnlyRowAddress(Y);
    for (int32_t X = 0; X < Ours.Width(); ++X) {
      const uint8_t* O = Row + 4 * X;
      const uint8_t* T = Theirs + 4 * (static_cast<size_t>(Y) * Ours.Width() + X);
      // Our rows are blue, green, red, alpha and theirs red, green, blue, alpha, so O[2] is held
      // against T[0] and O[0] against T[2]. Alpha is compared first: two pixels of alpha 0 match
      // whatever colours they carry.
      const bool Same = O[3] == T[3] && (T[3] == 0 || (O[2] == T[0] && O[1] == T[1] && O[0] == T[2]));
      if (Same) continue;
      if (Count++ == 0) {
        char Text[128];
        std::snprintf(Text, sizeof Text, " first at (%d, %d): ours %d,%d,%d,%d theirs %d,%d,%d,%d", X, Y, O[2], O[1],
                      O[0], O[3], T[0], T[1], T[2], T[3]);
        First = Text;
      }
    }
  }
  // An empty answer means the frames match, which is what the callers compare with.
  return Count == 0 ? "" : std::to_string(Count) + " pixels differ," + First;
}

// A browser's view: Chromium's image decoder hands out each frame
// composited as the page shows it.
std::string Chromium() {
  // A variable that is set but empty counts as unset, so the name is then looked up as "chromium".
  const char* Named = std::getenv("HENKAN_CHROMIUM");
  return Named && *Named ? Named : "chromium";
}

// The bytes as a JavaScript array literal.
std::string ArrayLiteral(const std::vector<uint8_t>& Bytes) {
  std::string Text = "[";
  // The comma after the last number is harmless: JavaScript ignores one trailing comma, so
  // [71,73,] has two elements.
  for (uint8_t B : Bytes) Text += std::to_string(B) + ",";
  return Text + "]";
}

// Every frame as Chromium composites it, RGBA, one after the other.
std::string BrowserFrames(const std::vector<uint8_t>& Gif, const test::TTempDir& Dir) {
  const std::string Page = Dir.File("frames.html");
  // The script writes each channel as exactly two hex digits, padding with a zero, because the
  // parsing below cuts the text into pairs. Errors are caught and written into the same element,
  // so they reach the caller as text instead of looking like a page that is not ready.
  const std::string Script =
      "<pre id=\"frames\"></pre><script>(async () => {"
      "const bytes = new Uint8Array(" + ArrayLiteral(Gif) + ");"
      "const decoder = new ImageDecoder({data: bytes, type: 'image/gif'});"
      "await decoder.tracks.ready; let hex = '';"
      "for (let i = 0; i < decoder.tracks.selectedTrack.frameCount; i++) {"
      "  const frame = (await decoder.decode({frameIndex: i})).image;"
      "  const canvas = new OffscreenCanvas(frame.displayWidth, frame.displayHeight);"
      "  const context = canvas.getContext('2d'); context.drawImage(frame, 0, 0);"
      "  for (const v of context.getImageData(0, 0, canvas.width, canvas.height).data)"
      "    hex += v.toString(16).padStart(2, '0');"
      "}"
      "document.getElementById('frames').textContent = hex;"
      "})().catch(e => { document.getElementById('frames').textContent = 'error ' + e; });</script>";
  test::WriteFileBytes(Page, std::vector<uint8_t>(Script.begin(), Script.end()));
  std::vector<std::string> Args = {Chromium(), "--headless", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--user-data-dir=" + Dir.File("profile"), "--virtual-time-budget=10000",
                                   "--dump-dom", "file://" + Page};
  // The sandbox will not start as root; users' runs keep it.
  if (geteuid() == 0) Args.insert(Args.begin() + 1, "--no-sandbox");
  // The decoder works outside the page's virtual time, so on a busy
  // machine the page may be dumped before it has finished: a few tries.
  std::string Hex;
  // Only an empty element is tried again. Pixels or an error message end the loop, and so does a
  // dump without the element, which returns at once with the start of what the browser printed.
  for (int Try = 0; Try < 5 && Hex.empty(); ++Try) {
    std::string Dom, Log;
    EXPECT_EQ(test::RunCommand(Args, &Dom, &Log), 0) << Log;
    const std::string Open = "<pre id=\"frames\">";
    const size_t Start = Dom.find(Open);
    const size_t End = Start == std::string::npos ? Start : Dom.find("</pre>", Start);
    if (End == std::string::npos) return "no frames: " + Dom.substr(0, 500);
    Hex = Dom.substr(Start + Open.size(), End - Start - Open.size());
  }
  // The page's error, or nothing at all, is answered as it stands.
  if (Hex.empty() || Hex.find_first_not_of("0123456789abcdef") != std::string::npos) return Hex;
  std::string Pixels;
  // Each pair becomes one byte, "ff" giving 255, so the text shrinks to half its length and is
  // laid out like ImageMagick's output, four bytes a pixel.
  for (size_t I = 0; I + 1 < Hex.size(); I += 2) Pixels += static_cast<char>(std::stoi(Hex.substr(I, 2), nullptr, 16));
  return Pixels;
}

// What the other programs make of one file.
struct TReferences {
  // The logical screen's size. Each composited frame must have it, whatever the size of the
  // frame's own image.
  int32_t Width = 0, Height = 0;
  std::string ImageMagick;  // coalesced RGBA frames, empty where it differs from browsers
  std::string Chromium;     // the same as the browser composites them
  std::vector<int> Delays;  // hundredths, ImageMagick's reading
  int LoopCount = -1;       // giflib's reading of the looping block
};

// Every frame the renderer composites, held to the references.
void ExpectFrames(TCustomGIFRenderer& Renderer, const TReferences& Reference, const char* Model) {
  const size_t FrameBytes = static_cast<size_t>(Reference.Width) * static_cast<size_t>(Reference.Height) * 4;
  // Must come before the loop, which indexes Delays by frame. The pixel offsets also depend on
  // this count, together with the sizes the caller has checked against giflib's number of frames.
  ASSERT_EQ(static_cast<size_t>(Renderer.FrameCount()), Reference.Delays.size()) << Model;
  for (int32_t I = 0; I < Renderer.FrameCount(); ++I) {
    std::unique_ptr<TBitmap> Ours = Renderer.RenderFrame(I);
    ASSERT_EQ(Ours->Width(), Reference.Width) << Model;
    ASSERT_EQ(Ours->Height(), Reference.Height) << Model;
    const size_t At = FrameBytes * static_cast<size_t>(I);
    // Left empty by the caller for a case where ImageMagick is known to differ; Chromium alone
    // then judges the pixels.
    if (!Reference.ImageMagick.empty()) {
      EXPECT_EQ(Differences(*Ours, reinterpret_cast<const uint8_t*>(Reference.ImageMagick.data()) + At), "")
          << Model << ", ImageMagick, frame " << I;
    }
    EXPECT_EQ(Differences(*Ours, reinterpret_cast<const uint8_t*>(Reference.Chromium.data()) + At), "")
        << Model << ", Chromium, frame " << I;
    // Hundredths become thousandths: 7 is expected as 70. A delay of 0 is expected as 0, with no
    // minimum applied.
    EXPECT_EQ(Renderer.FrameDelay(I), Reference.Delays[static_cast<size_t>(I)] * 10) << Model << ", frame " << I;
  }
  EXPECT_EQ(Renderer.LoopCount(), Reference.LoopCount) << Model;
}

class ToolAnimations : public ::testing::TestWithParam<TToolCase> {};

TEST_P(ToolAnimations, CompositeAsImageMagickAndChromium) {
  const TToolCase& Case = GetParam();
  test::TTempDir Dir;
  const std::string Path = Dir.File("anim.gif");
  std::string Err;
  // The word after the script becomes "$0", so the path arrives as "$1" and the folder as "$2".
  ASSERT_EQ(test::RunCommand({"bash", "-c", Case.Script, "fixture", Path, Dir.Path()}, nullptr, &Err), 0) << Err;
  const std::vector<uint8_t> Bytes = test::ReadFileBytes(Path);
  const readback::TGifStructure Gif = readback::ReadGifStructure(Bytes);
  ASSERT_EQ(Gif.Problem, "");
  ASSERT_EQ(FeaturesOf(Gif) & Case.Features, Case.Features) << "the tool wrote a file without what the case tests";

  // The values follow the order of the members. ImageMagick's frames start empty and are filled
  // below only if the case says that it agrees.
  TReferences Reference{Gif.ScreenWidth, Gif.ScreenHeight, "", BrowserFrames(Bytes, Dir), DelaysOf(Path),
                        ExpectedLoopCount(Gif)};
  const size_t AllBytes = static_cast<size_t>(Gif.ScreenWidth) * Gif.ScreenHeight * 4 * Gif.Frames.size();
  // Stops before any pointer is moved into the text. It also catches an error answered in place of
  // pixels, whose first 200 characters are then shown.
  ASSERT_EQ(Reference.Chromium.size(), AllBytes) << Reference.Chromium.substr(0, 200);
  if (Case.ImageMagickAgrees) {
    Reference.ImageMagick = Coalesced(Path);
    ASSERT_EQ(Reference.ImageMagick.size(), AllBytes);
  }

  TGIFImage Image;
  ModelOf(Gif, Image);
  TCustomGIFRenderer Renderer(&Image);
  // An ASSERT that fails inside returns only from ExpectFrames, so the second model is still
  // checked and the report shows whether one or both are wrong.
  ExpectFrames(Renderer, Reference, "giflib's model");

  TGIFImage Read;
  TMemoryStream Stream;
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  // Without the rewind the reader would start where the write stopped, behind the file's
  // signature.
  Stream.SetPosition(0);
  Read.LoadFromStream(Stream);
  TCustomGIFRenderer ReadRenderer(&Read);
  ExpectFrames(ReadRenderer, Reference, "our reader's model");
}

INSTANTIATE_TEST_SUITE_P(Files, ToolAnimations, ::testing::ValuesIn(kToolCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------
// Files built byte by byte, where the screen and the control blocks are
// unusual: what our reader loads composites as Chromium composites it.
// (A control block before a plain-text block and none after it is left
// out: the format gives it to the plain text, and so does our reader,
// where Chromium, which draws no plain text, passes it on to the image.)

// "GIF89a", a screen and four greys in the global table.
std::vector<uint8_t> GreyScreen(int Width, int Height) {
  std::vector<uint8_t> Out = {'G', 'I', 'F', '8', '9', 'a', static_cast<uint8_t>(Width), 0, static_cast<uint8_t>(Height),
                              0, 0x91, 0, 0};
  for (uint8_t Grey : {0x00, 0x55, 0xAA, 0xFF}) Out.insert(Out.end(), 3, Grey);
  return Out;
}

// An image of 2-bit literal codes, Pixels one digit each, at the widths a
// decoder reads them with.
void PutLiteralImage(std::vector<uint8_t>& Out, int Left, int Top, int Width, int Height, const std::string& Pixels) {
  Out.insert(Out.end(), {0x2C, static_cast<uint8_t>(Left), 0, static_cast<uint8_t>(Top), 0, static_cast<uint8_t>(Width),
                         0, static_cast<uint8_t>(Height), 0, 0, 2});
  std::vector<int> Codes = {4};
  for (char C : Pixels) Codes.push_back(C - '0');
  Codes.push_back(5);
  std::vector<uint8_t> Packed;
  uint32_t Bits = 0;
  int Count = 0, CodeWidth = 3, Next = 6;
  for (size_t I = 0; I < Codes.size(); ++I) {
    Bits |= static_cast<uint32_t>(Codes[I]) << Count;
    for (Count += CodeWidth; Count >= 8; Count -= 8, Bits >>= 8) Packed.push_back(static_cast<uint8_t>(Bits));
    if (I >= 2 && ++Next == 1 << CodeWidth && CodeWidth < 12) ++CodeWidth;
  }
  if (Count > 0) Packed.push_back(static_cast<uint8_t>(Bits));
  Out.push_back(static_cast<uint8_t>(Packed.size()));
  Out.insert(Out.end(), Packed.begin(), Packed.end());
  Out.push_back(0);
}

std::vector<uint8_t> operator+(std::vector<uint8_t> A, const std::vector<uint8_t>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// Transparent index 1, delay 7.
const std::vector<uint8_t> kTransparentControl = {0x21, 0xF9, 0x04, 0x01, 0x07, 0x00, 0x01, 0x00};
const std::vector<uint8_t> kOpaqueControl = {0x21, 0xF9, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00};
const std::vector<uint8_t> kPlainTextBlock = {0x21, 0x01, 0x0C, 0, 0, 0, 0, 2, 0, 1, 0, 1, 1, 1, 0, 0x02, 'h', 'i', 0};

struct THandMadeCase {
  const char* Name;
  std::vector<uint8_t> (*Make)();
};

const THandMadeCase kHandMadeCases[] = {
    {"FirstImageLargerThanTheScreen",
     [] {
       auto F = GreyScreen(2, 1);
       PutLiteralImage(F, 0, 0, 3, 2, "123321");
       PutLiteralImage(F, 1, 1, 1, 1, "0");
       return F + std::vector<uint8_t>{0x3B};
     }},
    {"FirstImageOffsetBeyondTheScreen",
     [] {
       auto F = GreyScreen(3, 2);
       PutLiteralImage(F, 1, 1, 3, 2, "321123");
       return F + std::vector<uint8_t>{0x3B};
     }},
    {"LaterImagesClipped",
     [] {
       auto F = GreyScreen(3, 3);
       PutLiteralImage(F, 0, 0, 3, 3, "111111111");
       PutLiteralImage(F, 2, 1, 3, 3, "223322333");
       F = F + kTransparentControl;
       PutLiteralImage(F, 1, 2, 4, 2, "31301313");
       return F + std::vector<uint8_t>{0x3B};
     }},
    {"ControlPlainTextControlImage",
     [] {
       auto F = GreyScreen(2, 1) + kOpaqueControl + kPlainTextBlock + kTransparentControl;
       PutLiteralImage(F, 0, 0, 2, 1, "12");
       return F + std::vector<uint8_t>{0x3B};
     }},
};
void PrintTo(const THandMadeCase& Case, std::ostream* Out) { *Out << Case.Name; }

class HandMadeFiles : public ::testing::TestWithParam<THandMadeCase> {};

TEST_P(HandMadeFiles, CompositeAsChromium) {
  test::TTempDir Dir;
  const std::vector<uint8_t> Bytes = GetParam().Make();
  TGIFImage Image;
  TMemoryStream Stream;
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Stream.SetPosition(0);
  Image.LoadFromStream(Stream);
  TCustomGIFRenderer Renderer(&Image);
  const std::string Theirs = BrowserFrames(Bytes, Dir);
  const size_t FrameBytes = static_cast<size_t>(Image.Width()) * static_cast<size_t>(Image.Height()) * 4;
  // As many frames, of the screen's size.
  ASSERT_EQ(Theirs.size(), FrameBytes * static_cast<size_t>(Renderer.FrameCount())) << Theirs.substr(0, 200);
  for (int32_t I = 0; I < Renderer.FrameCount(); ++I)
    EXPECT_EQ(Differences(*Renderer.RenderFrame(I),
                          reinterpret_cast<const uint8_t*>(Theirs.data()) + FrameBytes * static_cast<size_t>(I)),
              "")
        << "frame " << I;
}

INSTANTIATE_TEST_SUITE_P(Files, HandMadeFiles, ::testing::ValuesIn(kHandMadeCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace henkan
