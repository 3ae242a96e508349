// GIF through giflib: DGifSlurp reads every block (interlaced frames come
// back in display order); the picture is the first frame on the logical
// screen.
#include <algorithm>
#include <cstring>

#include <gif_lib.h>

#include "format_decoders.h"

namespace henkan::readback {
namespace {

// A reading position in the caller's bytes, which are not copied. giflib holds a pointer to this
// struct, so it must outlive the open file.
struct TMemorySource {
  std::span<const uint8_t> Bytes;
  size_t Position = 0;
};

int ReadFromMemory(GifFileType* File, GifByteType* Buffer, int Count) {
  auto* Source = static_cast<TMemorySource*>(File->UserData);
  // Position never passes the end, so the subtraction cannot wrap. With 10 bytes, Position 8 and
  // Count 5, only 2 are given; giflib takes the short count as a failed read. A negative Count
  // reads nothing.
  const size_t Taken = std::min(Source->Bytes.size() - Source->Position, static_cast<size_t>(std::max(Count, 0)));
  std::memcpy(Buffer, Source->Bytes.data() + Source->Position, Taken);
  Source->Position += Taken;
  return static_cast<int>(Taken);
}

std::string GifProblem(int Code) {
  // giflib answers null for a code it does not know; the number is then reported instead.
  const char* Text = GifErrorString(Code);
  return Text != nullptr ? Text : "giflib error " + std::to_string(Code);
}

std::vector<TRgb> ColoursOf(const ColorMapObject* Map) {
  std::vector<TRgb> Colours;
  // No map gives an empty list, which DecodeGifRows takes as the sign to use the global table.
  if (Map == nullptr) return Colours;
  for (int I = 0; I < Map->ColorCount; ++I) Colours.push_back({Map->Colors[I].Red, Map->Colors[I].Green, Map->Colors[I].Blue});
  return Colours;
}

// The extension blocks before a frame; giflib lists a block's further
// sub-blocks as continuation records, joined here to the block they belong to.
std::vector<TGifExtension> ExtensionsOf(const SavedImage& Saved) {
  std::vector<TGifExtension> Extensions;
  for (int E = 0; E < Saved.ExtensionBlockCount; ++E) {
    const ExtensionBlock& Block = Saved.ExtensionBlocks[E];
    const uint8_t* Bytes = Block.Bytes;
    // A 300-byte comment arrives as a record of 255 bytes and a continuation of 45, and leaves
    // here as one extension of 300. A continuation with nothing before it is dropped.
    if (Block.Function != CONTINUE_EXT_FUNC_CODE) {
      Extensions.push_back({Block.Function, std::vector<uint8_t>(Bytes, Bytes + Block.ByteCount)});
    } else if (!Extensions.empty()) {
      Extensions.back().Bytes.insert(Extensions.back().Bytes.end(), Bytes, Bytes + Block.ByteCount);
    }
  }
  return Extensions;
}

// Copies all it needs, since closing the file frees the saved images.
TGifFrame FrameOf(const SavedImage& Saved) {
  TGifFrame Frame;
  Frame.Left = Saved.ImageDesc.Left;
  Frame.Top = Saved.ImageDesc.Top;
  Frame.Width = Saved.ImageDesc.Width;
  Frame.Height = Saved.ImageDesc.Height;
  Frame.Interlace = Saved.ImageDesc.Interlace;
  Frame.LocalColours = ColoursOf(Saved.ImageDesc.ColorMap);
  // One byte for each pixel, row after row without padding; ComposeRow relies on this layout.
  Frame.Indices.assign(Saved.RasterBits, Saved.RasterBits + size_t(Frame.Width) * size_t(Frame.Height));
  Frame.Extensions = ExtensionsOf(Saved);
  return Frame;
}

void CopyStructure(const GifFileType& File, TGifStructure& Structure) {
  Structure.ScreenWidth = File.SWidth;
  Structure.ScreenHeight = File.SHeight;
  Structure.BackgroundIndex = File.SBackGroundColor;
  Structure.GlobalColours = ColoursOf(File.SColorMap);
  Structure.GlobalSorted = File.SColorMap != nullptr && File.SColorMap->SortFlag;
  for (int I = 0; I < File.ImageCount; ++I) Structure.Frames.push_back(FrameOf(File.SavedImages[I]));
}

// The transparent index of the frame's graphic control extensions; the last
// one decides, as a reader applies them in turn.
std::optional<int> TransparentIndexOf(const TGifFrame& Frame) {
  std::optional<int> Index;
  for (const TGifExtension& E : Frame.Extensions) {
    GraphicsControlBlock Control;
    if (E.Function != GRAPHICS_EXT_FUNC_CODE) continue;
    // giflib refuses a control block that is not 4 bytes long; it is passed over and an index
    // found earlier stands.
    if (DGifExtensionToGCB(E.Bytes.size(), E.Bytes.data(), &Control) != GIF_OK) continue;
    // giflib gives -1 for no transparency, so a later block without it clears the index of an
    // earlier one.
    Index = Control.TransparentColor >= 0 ? std::optional<int>(Control.TransparentColor) : std::nullopt;
  }
  return Index;
}

// Needs at least one frame, which DecodeGifRows makes sure of. What it finds are warnings only:
// the picture is still decoded.
void CheckFirstFrame(const TGifStructure& Gif, const std::vector<TRgb>& Table, TFacts& Facts) {
  const TGifFrame& Frame = Gif.Frames.front();
  if (Frame.Left != 0 || Frame.Top != 0 || Frame.Width != Gif.ScreenWidth || Frame.Height != Gif.ScreenHeight)
    Facts.Warnings.push_back("the first frame does not cover the screen");
  const bool Beyond = std::any_of(Frame.Indices.begin(), Frame.Indices.end(),
                                  [&](uint8_t Index) { return Index >= Table.size(); });
  if (Beyond) Facts.Warnings.push_back("a pixel index beyond the colour table");
}

// One screen row: the frame's pixels where it lies, clear black elsewhere;
// the transparent index keeps its table colour with alpha 0.
void ComposeRow(const TGifFrame& Frame, const TFacts& Facts, int32_t Y, std::vector<uint8_t>& Row) {
  std::fill(Row.begin(), Row.end(), 0);
  // Rows above or below the frame stay clear. This must come before the index pointer is formed,
  // which would otherwise point outside the frame's pixels.
  if (Y < Frame.Top || Y >= Frame.Top + Frame.Height) return;
  // With Top 2 and Width 10, screen row 5 starts at index 30.
  const uint8_t* Indices = &Frame.Indices[size_t(Y - Frame.Top) * size_t(Frame.Width)];
  // A frame may reach past the screen: with Left 90 and Width 20 on a screen 100 wide, columns 90
  // to 99 are drawn and the other ten dropped.
  const int32_t Right = std::min<int32_t>(Frame.Left + Frame.Width, Facts.Width);
  for (int32_t X = Frame.Left; X < Right; ++X) {
    const uint8_t Index = Indices[X - Frame.Left];
    uint8_t* Pixel = &Row[size_t(X) * 4];
    const TRgb C = Index < Facts.Palette.size() ? Facts.Palette[Index] : TRgb{};
    Pixel[0] = C.R, Pixel[1] = C.G, Pixel[2] = C.B;
    // An unset TransparentIndex equals no index, so the whole frame is then opaque. An index
    // beyond the palette is opaque too, in the default colour.
    Pixel[3] = Facts.TransparentIndex == Index ? 0 : 255;
  }
}

}  // namespace

TGifStructure ReadGifStructure(std::span<const uint8_t> Bytes) {
  TGifStructure Structure;
  TMemorySource Source{Bytes};
  int Error = 0;
  GifFileType* File = DGifOpen(&Source, ReadFromMemory, &Error);
  if (File == nullptr) {
    Structure.Problem = GifProblem(Error);
    return Structure;
  }
  // The error text and the structure are both taken before the file is closed. When the slurp
  // fails no frame is kept, not even those giflib had already read.
  if (DGifSlurp(File) != GIF_OK) Structure.Problem = GifProblem(File->Error);
  else CopyStructure(*File, Structure);
  DGifCloseFile(File, &Error);
  // giflib stops at the trailer; bytes after it are a writer's fault too.
  if (Structure.Problem.empty() && Source.Position != Bytes.size()) Structure.Warnings.push_back("bytes after the trailer");
  return Structure;
}

TFacts detail::DecodeGifRows(std::span<const uint8_t> Bytes, TRowSink& Sink) {
  TFacts Facts;
  Facts.Format = TFormat::Gif;
  TGifStructure Gif = ReadGifStructure(Bytes);
  Facts.Problem = Gif.Problem;
  Facts.Warnings = Gif.Warnings;
  if (!Facts.Decoded()) return Facts;
  if (Gif.Frames.empty()) {
    Facts.Problem = "the GIF holds no image";
    return Facts;
  }
  const TGifFrame& Frame = Gif.Frames.front();
  Facts.Width = Gif.ScreenWidth;
  Facts.Height = Gif.ScreenHeight;
  // A local table replaces the global one entirely; the two are never merged.
  Facts.Palette = Frame.LocalColours.empty() ? Gif.GlobalColours : Frame.LocalColours;
  const std::optional<int> Transparent = TransparentIndexOf(Frame);
  // A transparent index without a palette entry is ignored: index 7 with a 4-colour table leaves
  // no pixel of the frame transparent.
  if (Transparent && size_t(*Transparent) < Facts.Palette.size()) {
    Facts.TransparentIndex = Transparent;
    Facts.TransparentColour = Facts.Palette[size_t(*Transparent)];
  }
  CheckFirstFrame(Gif, Facts.Palette, Facts);
  // The sink may refuse the size, giving its reason in Problem; no row is sent then, but the facts
  // and warnings gathered so far are returned.
  if (!Sink.Start(Facts.Width, Facts.Height, Facts.Problem)) return Facts;
  std::vector<uint8_t> Row(size_t(Facts.Width) * 4);
  for (int32_t Y = 0; Y < Facts.Height; ++Y) {
    // The same buffer serves every row, so the bytes given to the sink hold only until the next
    // pass.
    ComposeRow(Frame, Facts, Y, Row);
    Sink.Row(Y, Row.data());
  }
  return Facts;
}

}  // namespace henkan::readback
