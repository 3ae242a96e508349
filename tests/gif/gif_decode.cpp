/*
 * Reads GIF bytes back with giflib, a decoder independent of the classes under test, and builds
 * and saves images for the tests. DecodeGif lets giflib pull the bytes through ReadFromMemory,
 * slurps the whole file and copies what it finds into plain vectors, because closing the file
 * frees giflib's own data. SaveBytes produces the bytes that DecodeGif accepts, so AddFrame,
 * SaveBytes and DecodeGif in that order make a round trip.
 */
#include "tests/gif/gif_decode.h"

#include <gif_lib.h>

#include <cstring>

namespace henkan::test {

namespace {

struct TSource {
  const std::vector<uint8_t>* Bytes;
  size_t Position = 0;
};

// giflib's read callback: UserData is the pointer given to DGifOpen. At the end it returns fewer
// bytes than asked, say 10 for 12, which giflib takes as a read error, so truncated input fails
// instead of running past the vector.
int ReadFromMemory(GifFileType* File, GifByteType* Buffer, int Count) {
  auto* Source = static_cast<TSource*>(File->UserData);
  const size_t Left = Source->Bytes->size() - Source->Position;
  const size_t Taken = std::min(Left, static_cast<size_t>(Count));
  std::memcpy(Buffer, Source->Bytes->data() + Source->Position, Taken);
  Source->Position += Taken;
  return static_cast<int>(Taken);
}

// A null map gives an empty list, as for a frame without local colours. The count is that of the
// stored table, padding included: 3 colours saved in a table of 4 come back as 4.
std::vector<TGIFColor> Colors(const ColorMapObject* Map) {
  std::vector<TGIFColor> Result;
  if (Map == nullptr) return Result;
  for (int I = 0; I < Map->ColorCount; ++I)
    Result.push_back({Map->Colors[I].Red, Map->Colors[I].Green, Map->Colors[I].Blue});
  return Result;
}

}  // namespace

TDecodedGif DecodeGif(const std::vector<uint8_t>& Bytes) {
  TDecodedGif Result;
  // giflib keeps a pointer to this local, so it has to live until the file is closed.
  TSource Source{&Bytes};
  int Error = 0;
  GifFileType* File = DGifOpen(&Source, ReadFromMemory, &Error);
  if (File == nullptr) {
    Result.Error = GifErrorString(Error);
    return Result;
  }
  if (DGifSlurp(File) != GIF_OK) {
    // The error must be read before the close, which frees File.
    Result.Error = GifErrorString(File->Error);
    DGifCloseFile(File, &Error);
    return Result;
  }
  Result.Width = File->SWidth;
  Result.Height = File->SHeight;
  Result.BackgroundIndex = File->SBackGroundColor;
  Result.GlobalColors = Colors(File->SColorMap);
  Result.GlobalSorted = File->SColorMap != nullptr && File->SColorMap->SortFlag;
  for (int I = 0; I < File->ImageCount; ++I) {
    const SavedImage& Saved = File->SavedImages[I];
    TDecodedFrame Frame;
    Frame.Left = Saved.ImageDesc.Left;
    Frame.Top = Saved.ImageDesc.Top;
    Frame.Width = Saved.ImageDesc.Width;
    Frame.Height = Saved.ImageDesc.Height;
    Frame.Interlace = Saved.ImageDesc.Interlace;
    Frame.LocalColors = Colors(Saved.ImageDesc.ColorMap);
    // One byte per pixel, row by row; the cast makes the product a size_t before it can overflow
    // an int.
    Frame.Pixels.assign(Saved.RasterBits, Saved.RasterBits + static_cast<size_t>(Frame.Width) * Frame.Height);
    for (int E = 0; E < Saved.ExtensionBlockCount; ++E) {
      const ExtensionBlock& Block = Saved.ExtensionBlocks[E];
      TDecodedExtension Extension{Block.Function, {}};
      // giflib hands over the further sub-blocks of an extension as continuation records. They are
      // joined to the extension before them, so a comment cut into 255 and 45 bytes comes back as
      // 300, without length bytes.
      if (Block.Function != CONTINUE_EXT_FUNC_CODE) {
        Extension.Bytes.assign(Block.Bytes, Block.Bytes + Block.ByteCount);
        Frame.Extensions.push_back(Extension);
      } else if (!Frame.Extensions.empty()) {
        Frame.Extensions.back().Bytes.insert(Frame.Extensions.back().Bytes.end(), Block.Bytes,
                                             Block.Bytes + Block.ByteCount);
      }
    }
    Result.Frames.push_back(std::move(Frame));
  }
  DGifCloseFile(File, &Error);
  Result.Ok = true;
  return Result;
}

std::vector<uint8_t> SaveBytes(TGIFImage& Image) {
  TMemoryStream Stream;
  Image.SaveToStream(Stream);
  return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

// Pixels must hold at least Width * Height indices, row by row without padding. The size is set
// before RowAt is used, and without Colors the frame's own map stays empty.
TGIFFrame* AddFrame(TGIFImage& Image, int Width, int Height, const std::vector<uint8_t>& Pixels,
                    const std::vector<TColor>& Colors) {
  TGIFFrame* Frame = TGIFFrame::Create(&Image);
  Frame->SetWidth(Width);
  Frame->SetHeight(Height);
  for (TColor Color : Colors) Frame->ColorMap()->Add(Color);
  for (int Y = 0; Y < Height; ++Y)
    std::memcpy(Frame->RowAt(Y), Pixels.data() + static_cast<size_t>(Y) * Width, static_cast<size_t>(Width));
  return Frame;
}

}  // namespace henkan::test
