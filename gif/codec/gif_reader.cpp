// Reading a GIF file into the model the writer saves, top to bottom: the
// header with the logical screen and the global table, then frame by frame
// the extensions and the graphic block they belong to (an image with its
// descriptor, local table and LZW data, or a plain-text block), up to the
// trailer.
//
// Damage is read as browsers and giflib read it: what was decoded is kept
// (missing pixels are index 0), the file ends where its blocks end, and
// each such place is reported through the image's Warning (gsWarning).
// Only a stream that is no GIF, or one that holds no image, raises.
#include "gif_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <henkan/gif/gif_image.h>
#include <henkan/platform/format.h>
#include <henkan/platform/platform_messages.h>
#include "gif_bytes.h"
#include "lzw_decoder.h"
#include "model/gif_messages.h"

namespace henkan {

namespace {

using TEnd = TGIFSource::TEnd;

constexpr int64_t kMaxEdge = 65535;
constexpr size_t kScreenDescriptorSize = 7;
// The image descriptor after its separator.
constexpr size_t kImageDescriptorSize = 9;
// The image data is decoded in pieces of about this many bytes of codes.
constexpr size_t kCodePiece = size_t{64} << 10;

// Entries of a colour table whose size field (the packed byte's low three
// bits) is Bits.
int32_t TableEntries(uint8_t Packed) { return int32_t{2} << (Packed & kColorTableSizeMask); }

[[noreturn]] void RaiseTooLarge(int64_t Width, int64_t Height, uint64_t MaxPixels) {
  throw GIFException(Format(msg::kImageTooLarge, static_cast<int>(Width), static_cast<int>(Height),
                            static_cast<unsigned long long>(MaxPixels)));
}

void CheckBudget(int64_t Width, int64_t Height, const TReadOptions& Options) {
  if (!WithinPixelBudget(static_cast<uint64_t>(Width), static_cast<uint64_t>(Height), Options))
    RaiseTooLarge(Width, Height, Options.MaxPixels);
}

// Reads a table of Count entries; a table the stream cuts short keeps the
// entries it has, the others black. Answers whether it was whole.
bool ReadColorTable(TGIFSource& Source, TGIFColorMap& Map, int32_t Count) {
  if (Source.Ensure(static_cast<size_t>(Count) * 3)) {
    Map.LoadFromStream(Source, Count);
    return true;
  }
  TGIFColor Table[kMaxColors] = {};
  const int64_t Got = Source.Read(Table, int64_t{Count} * 3);
  if (Got >= 3) Map.ImportColorMap(Table, static_cast<int32_t>(Got / 3));
  return false;
}

// Skips data sub-blocks up to their terminator; false when the file ends.
bool SkipSubBlocks(TGIFSource& Source) {
  uint8_t Data[255];
  for (;;) {
    const int Size = Source.ReadByte();
    if (Size < 0) return false;
    if (Size == 0) return true;
    if (Source.Read(Data, Size) != Size) return false;
  }
}

// Passes over the local table the packed byte announces; false when the
// file ends first.
bool SkipColorTable(TGIFSource& Source, uint8_t Packed) {
  uint8_t Table[kMaxColors * 3];
  const int64_t Bytes = int64_t{TableEntries(Packed)} * 3;
  return Source.Read(Table, Bytes) == Bytes;
}

// The image row that the file's Index-th row is, for an interlaced image of
// Height rows: every 8th row from 0, every 8th from 4, every 4th from 2,
// every 2nd from 1. Its inverse: the file's index of row Y.
int32_t FileRowOf(int32_t Y, int32_t Height) {
  const int32_t Pass0 = (Height + 7) / 8, Pass1 = (Height + 3) / 8, Pass2 = (Height + 1) / 4;
  if (Y % 8 == 0) return Y / 8;
  if (Y % 8 == 4) return Pass0 + Y / 8;
  if (Y % 4 == 2) return Pass0 + Pass1 + Y / 4;
  return Pass0 + Pass1 + Pass2 + Y / 2;
}

// Puts the rows of an interlaced image, which the file holds pass by pass,
// in their places, where they lie: each cycle of the reordering moves its
// rows along once, through one row of room.
void Deinterlace(uint8_t* Rows, int32_t Width, int32_t Height) {
  const size_t RowBytes = static_cast<size_t>(Width);
  std::vector<uint8_t> Held(RowBytes);
  std::vector<bool> Placed(static_cast<size_t>(Height));
  const auto Row = [&](int32_t Y) { return Rows + static_cast<size_t>(Y) * RowBytes; };
  for (int32_t Start = 0; Start < Height; ++Start) {
    if (Placed[static_cast<size_t>(Start)] || FileRowOf(Start, Height) == Start) continue;
    std::memcpy(Held.data(), Row(Start), RowBytes);
    int32_t Y = Start;
    for (int32_t From = FileRowOf(Y, Height); From != Start; Y = From, From = FileRowOf(Y, Height)) {
      std::memcpy(Row(Y), Row(From), RowBytes);
      Placed[static_cast<size_t>(Y)] = true;
    }
    std::memcpy(Row(Y), Held.data(), RowBytes);
    Placed[static_cast<size_t>(Y)] = true;
  }
}

}  // namespace

TGIFReader::TGIFReader(TStream& Stream, TGIFImage* Image)
    : FSource(Stream), FImage(Image), FOptions(Image != nullptr ? Image->ReadOptions() : TReadOptions{}) {
  // A frame read on its own into an image that shows pictures already is
  // no first image: the screen stays.
  if (Image == nullptr) return;
  for (int I = 0; I < Image->Images()->Count() && !FScreenSet; ++I) FScreenSet = !Image->Images()->FrameAt(I)->Empty();
}

void TGIFReader::Warn(TObject* Sender, const std::string& Msg) {
  if (FImage != nullptr) FImage->Warning(Sender, TGIFSeverity::gsWarning, Msg);
}

// ---------------------------------------------------------------------------
// The whole file.

void TGIFReader::ReadFile(TGIFImage& Image) {
  ReadHeader(*Image.Header());
  ReadFrames(*Image.Images());
  Finish();
}

// ---------------------------------------------------------------------------
// Signature, logical screen and global table.

void TGIFReader::ReadHeader(TGIFHeader& Header) {
  uint8_t Signature[6];
  if (FSource.Read(Signature, sizeof(Signature)) != sizeof(Signature) || std::memcmp(Signature, "GIF", 3) != 0)
    throw GIFException(msg::kBadSignature);
  // giflib reads any version; the two there are read alike.
  if (std::memcmp(Signature + 3, "87a", 3) != 0 && std::memcmp(Signature + 3, "89a", 3) != 0) {
    std::string Version(reinterpret_cast<const char*>(Signature + 3), 3);
    for (char& C : Version)
      if (static_cast<unsigned char>(C) < 0x20 || static_cast<unsigned char>(C) >= 0x7F) C = '?';
    Warn(&Header, Format(msg::kBadVersion, Version.c_str()));
  }

  // Cut short before its first image, a file holds no image.
  uint8_t D[kScreenDescriptorSize];
  if (FSource.Read(D, sizeof(D)) != sizeof(D)) throw GIFException(msg::kNoImageData);
  const uint16_t ScreenWidth = LittleEndian16(D);
  const uint16_t ScreenHeight = LittleEndian16(D + 2);
  CheckBudget(ScreenWidth, ScreenHeight, FOptions);
  Header.Clear();
  TLogicalScreenDescriptor& Screen = Header.FLogicalScreenDescriptor;
  Screen.ScreenWidth = ScreenWidth;
  Screen.ScreenHeight = ScreenHeight;
  Screen.PackedFields = D[4];
  // As stored: a viewer takes the background from the table when it can.
  Screen.BackgroundColorIndex = D[5];
  Screen.AspectRatio = D[6];
  if (D[4] & kGlobalColorTableFlag) {
    if (!ReadColorTable(FSource, *Header.ColorMap(), TableEntries(D[4]))) throw GIFException(msg::kNoImageData);
    Header.ColorMap()->SetOptimized((D[4] & kGlobalColorTableSorted) != 0);
  }
}

// ---------------------------------------------------------------------------
// The frames.

void TGIFReader::ReadFrames(TGIFImageList& Frames) {
  while (!FSource.Ended()) {
    if (FImageCount >= kMaxGIFImages) {
      Warn(&Frames, Format(msg::kTooManyImages, kMaxGIFImages));
      FSource.SetEnd(TEnd::Limit);
      break;
    }
    TGIFFrame* Frame = TGIFFrame::Create(Frames.Image());
    ReadFrame(*Frame);
    // Blocks after the last image stand in a frame without pixels, so that
    // they save again where they were; a frame that read nothing goes.
    if (Frame->Extensions()->Count() == 0 && Frame->Width() == 0 && Frame->Height() == 0 && Frame->Empty())
      Frames.Delete(Frames.IndexOf(Frame));
  }
  switch (FSource.End()) {
    case TEnd::EndOfData: Warn(&Frames, msg::kMissingTrailer); break;
    case TEnd::Truncated: Warn(&Frames, msg::kOutOfData); break;
    default:
      break;
  }
  // Images of no pixels save as nothing (the writer passes over an empty
  // frame), so they do not count.
  if (FPixelImageCount == 0) throw GIFException(msg::kNoImageData);
}

void TGIFReader::ReadFrame(TGIFFrame& Frame) {
  // A graphic control extension governs the one graphic block after it: a
  // plain-text block takes it, and the frame ends there without pixels.
  if (ReadFrameExtensions(Frame) || FSource.Ended()) return;
  const int Block = FSource.ReadByte();
  switch (Block) {
    case kImageSeparator: ReadImage(Frame); return;
    case kTrailer: FSource.SetEnd(TEnd::Trailer); return;
    case -1: FSource.SetEnd(TEnd::EndOfData); return;
    default:
      // Browsers take a byte that starts no block for the end of the file.
      Warn(&Frame, Format(msg::kBadBlock, Block));
      FSource.SetEnd(TEnd::UnknownBlock);
      return;
  }
}

// ---------------------------------------------------------------------------
// Extensions.

void TGIFReader::ReadExtensions(TGIFExtensionList& Extensions) { ReadFrameExtensions(*Extensions.FFrame); }

bool TGIFReader::ReadFrameExtensions(TGIFFrame& Frame) {
  while (!FSource.Ended() && FSource.Ensure(1)) {
    if (FSource.PeekByte() != kExtensionIntroducer) return false;
    FSource.ReadByte();
    if (ReadExtension(Frame)) return true;
  }
  return false;
}

// One extension block: its bytes gathered first (the file may end inside
// it), then read through the registry by the class its form calls for.
bool TGIFReader::ReadExtension(TGIFFrame& Frame) {
  const int Label = FSource.ReadByte();
  if (Label < 0) {
    FSource.SetEnd(TEnd::Truncated);
    return false;
  }
  const bool PlainText = Label == kPlainTextLabel;
  FBlock.SetSize(0);
  const uint8_t Head[2] = {kExtensionIntroducer, static_cast<uint8_t>(Label)};
  FBlock.Write(Head, sizeof(Head));
  // Past the bounds the block is still read through, but not kept.
  bool Keep = FExtensionCount < kMaxGIFExtensions;
  uint8_t Data[256];
  for (;;) {
    const int Size = FSource.ReadByte();
    if (Size < 0) {
      FSource.SetEnd(TEnd::Truncated);
      return false;
    }
    Data[0] = static_cast<uint8_t>(Size);
    if (Size == 0) break;
    if (FSource.Read(Data + 1, Size) != Size) {
      FSource.SetEnd(TEnd::Truncated);
      return false;
    }
    FExtensionBytes += static_cast<uint64_t>(Size);
    Keep = Keep && FExtensionBytes <= kMaxGIFExtensionBytes;
    if (Keep) FBlock.Write(Data, Size + 1);
  }
  if (!Keep) {
    if (!FExtensionLimitReported) Warn(Frame.Extensions(), msg::kTooManyExtensions);
    FExtensionLimitReported = true;
    return PlainText;
  }
  FBlock.Write(Data, 1);
  ++FExtensionCount;
  FBlock.SetPosition(0);
  const TGIFExtension::TExtensionFactory Factory = TGIFExtension::FindExtension(FBlock);
  Factory(&Frame)->LoadFromStream(FBlock);
  return PlainText;
}

// ---------------------------------------------------------------------------
// Images.

void TGIFReader::ReadImage(TGIFFrame& Frame) {
  uint8_t D[kImageDescriptorSize];
  if (FSource.Read(D, sizeof(D)) != sizeof(D)) {
    FSource.SetEnd(TEnd::Truncated);
    return;
  }
  const uint16_t Left = LittleEndian16(D), Top = LittleEndian16(D + 2);
  const uint16_t Width = LittleEndian16(D + 4), Height = LittleEndian16(D + 6);
  const uint8_t Packed = D[8];

  // An image beyond the 16-bit screen cannot stand in the model (browsers
  // clip it); it is passed over.
  if (int64_t{Left} + Width > kMaxEdge || int64_t{Top} + Height > kMaxEdge) {
    Warn(&Frame, msg::kImageOutsideRange);
    const bool Whole = (!(Packed & kLocalColorTableFlag) || SkipColorTable(FSource, Packed)) &&
                       FSource.ReadByte() >= 0 && SkipSubBlocks(FSource);
    if (!Whole) FSource.SetEnd(TEnd::Truncated);
    return;
  }
  if (!WithinBudget(Frame, Left, Top, Width, Height)) return;

  const uint64_t Pixels = uint64_t{Width} * Height;
  FPixelCount += Pixels;
  ++FImageCount;
  if (Pixels != 0) ++FPixelImageCount;
  else Warn(&Frame, msg::kZeroSizeImage);

  TImageDescriptor& Descriptor = Frame.FImageDescriptor;
  Descriptor.Left = Left;
  Descriptor.Top = Top;
  Descriptor.Width = Width;
  Descriptor.Height = Height;
  Descriptor.PackedFields = Packed;
  // An image of no pixels saves as nothing: it leaves the screen alone.
  if (Pixels != 0) PlaceOnScreen(Frame, Left + Width, Top + Height);

  bool Whole = true;
  if ((Packed & kLocalColorTableFlag) && Pixels == 0) {
    // An image of no pixels saves as nothing, so its table is not kept:
    // it would widen the codes of the frames drawn with the global table.
    Whole = SkipColorTable(FSource, Packed);
  } else if (Packed & kLocalColorTableFlag) {
    Whole = ReadColorTable(FSource, *Frame.ColorMap(), TableEntries(Packed));
    // A table the file cut before its first entry holds nothing to sort.
    Frame.ColorMap()->SetOptimized((Packed & kLocalColorTableSorted) != 0 && Frame.ColorMap()->Count() > 0);
  }

  if (Pixels != 0) {
    Frame.FData.reset(new (std::nothrow) uint8_t[static_cast<size_t>(Pixels)]);
    if (!Frame.FData) throw EOutOfMemory(msg::kOutOfMemory);
    Frame.FDataSize = static_cast<int64_t>(Pixels);
  }
  const int MinCodeSize = Whole ? FSource.ReadByte() : -1;
  if (MinCodeSize < 0) Whole = false;
  const bool Decodable = MinCodeSize >= TLZWDecoder::kMinCodeSizeLow && MinCodeSize <= TLZWDecoder::kMinCodeSizeHigh;
  if (Pixels != 0 && Decodable) {
    Whole = DecodePixels(Frame, MinCodeSize) && Whole;
  } else {
    if (MinCodeSize >= 0 && !SkipSubBlocks(FSource)) Whole = false;
    if (Pixels != 0) {
      std::memset(Frame.FData.get(), 0, static_cast<size_t>(Pixels));
      // A file cut before the code size has already said so.
      if (MinCodeSize >= 0) Warn(&Frame, Format(msg::kBadLZWCodeSize, MinCodeSize));
      else Warn(&Frame, msg::kPixelDataEndedEarly);
    }
  }
  if (!Whole) FSource.SetEnd(TEnd::Truncated);
}

// The budget, before anything is allocated: the image, the screen the
// first image grows, and all images together. Raises for a picture over
// the budget; answers false (with a warning, ending the load) when the
// images together would exceed theirs.
bool TGIFReader::WithinBudget(TGIFFrame& Frame, uint16_t Left, uint16_t Top, uint16_t Width, uint16_t Height) {
  CheckBudget(Width, Height, FOptions);
  const TGIFImage& Image = *Frame.Image();
  const uint64_t Pixels = uint64_t{Width} * Height;
  if (!FScreenSet && Pixels != 0)
    CheckBudget(std::max<int32_t>(Image.Width(), Left + Width), std::max<int32_t>(Image.Height(), Top + Height),
                FOptions);
  if (WithinPixelBudget(FPixelCount + Pixels, 1, FOptions, kMaxGIFPixelBudgets)) return true;
  Warn(FImage, Format(msg::kTooManyPixels, static_cast<unsigned long long>(PixelBudget(FOptions, kMaxGIFPixelBudgets))));
  FSource.SetEnd(TEnd::Limit);
  return false;
}

// As browsers show a GIF: the first image grows a screen too small for it
// (a screen of 0 by 0 silently), later images are clipped to the screen.
void TGIFReader::PlaceOnScreen(TGIFFrame& Frame, int32_t Right, int32_t Bottom) {
  TGIFHeader& Header = *Frame.Image()->Header();
  const bool Beyond = Right > Header.Width() || Bottom > Header.Height();
  const bool First = !FScreenSet;
  FScreenSet = true;
  if (!Beyond) return;
  if (First) {
    const bool Grown =
        (Right > Header.Width() && Header.Width() > 0) || (Bottom > Header.Height() && Header.Height() > 0);
    Header.SetWidth(static_cast<uint16_t>(std::max<int32_t>(Header.Width(), Right)));
    Header.SetHeight(static_cast<uint16_t>(std::max<int32_t>(Header.Height(), Bottom)));
    if (!Grown) return;
  }
  Warn(&Frame, msg::kImageExceedsScreen);
}

// The data sub-blocks decoded as they are read, in pieces of a few of
// them: the file's codes are never held whole. Answers whether the
// sub-blocks ended at their terminator; codes past the last pixel are read
// through and ignored.
bool TGIFReader::DecodePixels(TGIFFrame& Frame, int MinCodeSize) {
  const size_t Pixels = static_cast<size_t>(Frame.FDataSize);
  uint8_t* const Data = Frame.FData.get();
  TLZWDecoder& Decoder = *FDecoder;
  Decoder.Start(MinCodeSize, Data, Pixels);
  bool Wanted = true;
  bool Whole = true;
  FCodes.clear();
  for (;;) {
    const int Size = FSource.ReadByte();
    if (Size <= 0) {
      Whole = Size == 0;
      break;
    }
    const size_t At = FCodes.size();
    FCodes.resize(At + static_cast<size_t>(Size));
    const int64_t Got = FSource.Read(FCodes.data() + At, Size);
    if (Got != Size) {
      FCodes.resize(At + static_cast<size_t>(std::max<int64_t>(Got, 0)));
      Whole = false;
      break;
    }
    if (FCodes.size() >= kCodePiece) {
      Wanted = Wanted && Decoder.Feed(FCodes.data(), FCodes.size());
      FCodes.clear();
    }
  }
  if (Wanted) Decoder.Feed(FCodes.data(), FCodes.size());
  const TLZWDecodeResult Result = Decoder.Finish();
  if (Frame.Interlaced()) Deinterlace(Data, Frame.Width(), Frame.Height());

  if (Result.BadCode) Warn(&Frame, msg::kBadLZWCode);
  else if (Result.EndedEarly) Warn(&Frame, msg::kPixelDataEndedEarly);
  if (Result.TableFull) Warn(&Frame, msg::kLZWTableFull);

  // Indices beyond the table can only come from a code size wider than the
  // table; they stay as read (as giflib keeps them), with a warning.
  const int32_t Entries = Frame.ActiveColorMap()->Count();
  if ((int64_t{1} << MinCodeSize) > Entries) {
    const uint8_t Highest = *std::max_element(Data, Data + Pixels);
    if (Highest >= Entries) Warn(&Frame, msg::kIndexBeyondTable);
  }
  return Whole;
}

}  // namespace henkan
