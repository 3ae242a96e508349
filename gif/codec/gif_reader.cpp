// Reading a GIF file into the model the writer saves: the header with the
// logical screen and the global table, then frame by frame the extensions
// and the image (descriptor, local table, LZW data), up to the trailer.
//
// Damage is read as browsers and giflib read it: what was decoded is kept
// (missing pixels are index 0), the file ends where its blocks end, and
// each such place is reported through the image's Warning (gsWarning).
// Only a stream that is no GIF, or one that holds no image, raises.
#include "gif_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gif_bytes.h"
#include <henkan/gif/gif_image.h>
#include "model/gif_messages.h"
#include "lzw_decoder.h"
#include <henkan/platform/format.h>
#include <henkan/platform/platform_messages.h>

namespace henkan {

namespace {

constexpr int64_t kMaxEdge = 65535;
constexpr size_t kScreenDescriptorSize = 7;
// The image descriptor after its separator.
constexpr size_t kImageDescriptorSize = 9;

// Entries of a colour table whose size field (the packed byte's low three
// bits) is Bits.
int32_t TableEntries(uint8_t Packed) { return int32_t{2} << (Packed & kColorTableSizeMask); }

[[noreturn]] void RaiseTooLarge(int64_t Width, int64_t Height, uint64_t MaxPixels) {
  throw GIFException(Format(msg::kImageTooLarge, static_cast<int>(Width), static_cast<int>(Height),
                            static_cast<unsigned long long>(MaxPixels)));
}

void CheckBudget(int64_t Width, int64_t Height, const TReadOptions& Options) {
  if (Options.MaxPixels != 0 && static_cast<uint64_t>(Width) * static_cast<uint64_t>(Height) > Options.MaxPixels)
    RaiseTooLarge(Width, Height, Options.MaxPixels);
}

// Reads a table of Count entries; a table the stream cuts short keeps the
// entries it has, the others black. Answers whether it was whole.
bool ReadColorTable(TGIFReader& Reader, TGIFColorMap& Map, int32_t Count) {
  if (Reader.Ensure(static_cast<size_t>(Count) * 3)) {
    Map.LoadFromStream(Reader, Count);
    return true;
  }
  TGIFColor Table[kMaxColors] = {};
  const int64_t Got = Reader.Read(Table, int64_t{Count} * 3);
  if (Got >= 3) Map.ImportColorMap(Table, static_cast<int32_t>(Got / 3));
  return false;
}

// Rows of an interlaced image in the order the file holds them: every 8th
// row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
void Deinterlace(const uint8_t* FileOrder, uint8_t* Rows, int32_t Width, int32_t Height) {
  static constexpr int32_t kStart[4] = {0, 4, 2, 1};
  static constexpr int32_t kStep[4] = {8, 8, 4, 2};
  const size_t RowBytes = static_cast<size_t>(Width);
  for (int Pass = 0; Pass < 4; ++Pass)
    for (int32_t Y = kStart[Pass]; Y < Height; Y += kStep[Pass], FileOrder += RowBytes)
      std::memcpy(Rows + static_cast<size_t>(Y) * RowBytes, FileOrder, RowBytes);
}

}  // namespace

// ---------------------------------------------------------------------------

TGIFReader::TGIFReader(TStream& Stream, const TReadOptions& Options)
    : TGIFStream(Stream), FOptions(Options), FBuffer(std::make_unique_for_overwrite<uint8_t[]>(kBufferSize)) {}

TGIFReader::~TGIFReader() {
  try {
    Finish();
  } catch (...) {
    // A source that cannot seek keeps its position; that is all Finish does.
  }
}

bool TGIFReader::Refill() {
  if (FSourceDone) return false;
  // Unread bytes move to the front; the rest of the buffer fills.
  const size_t Kept = FEnd - FPosition;
  std::memmove(FBuffer.get(), FBuffer.get() + FPosition, Kept);
  FPosition = 0;
  FEnd = Kept;
  const int64_t Got = Stream().Read(FBuffer.get() + Kept, static_cast<int64_t>(kBufferSize - Kept));
  if (Got <= 0) {
    FSourceDone = true;
    return Kept > 0;
  }
  FTaken += Got;
  FEnd += static_cast<size_t>(Got);
  return true;
}

bool TGIFReader::Ensure(size_t Count) {
  while (FEnd - FPosition < Count)
    if (Count > kBufferSize || !Refill()) return FEnd - FPosition >= Count;
  return true;
}

int64_t TGIFReader::Read(void* Buffer, int64_t Count) {
  auto* Out = static_cast<uint8_t*>(Buffer);
  int64_t Done = 0;
  while (Done < Count) {
    if (FPosition == FEnd && !Refill()) break;
    const size_t Piece = std::min(static_cast<size_t>(Count - Done), FEnd - FPosition);
    std::memcpy(Out + Done, FBuffer.get() + FPosition, Piece);
    FPosition += Piece;
    Done += static_cast<int64_t>(Piece);
  }
  return Done;
}

void TGIFReader::Finish() {
  if (FFinished) return;
  FFinished = true;
  const size_t Ahead = FEnd - FPosition;
  FPosition = FEnd;
  if (Ahead != 0) Stream().Seek(-static_cast<int64_t>(Ahead), TSeekOrigin::soCurrent);
}

TGIFReader& ReaderFor(TStream& Stream, TGIFImage* Image, std::unique_ptr<TGIFReader>& Own) {
  if (auto* Reader = dynamic_cast<TGIFReader*>(&Stream)) return *Reader;
  Own = std::make_unique<TGIFReader>(Stream, Image != nullptr ? Image->ReadOptions() : TReadOptions{});
  return *Own;
}

// ---------------------------------------------------------------------------
// The whole image.

void TGIFImage::LoadFromStream(TStream& Stream) {
  ClearContent();
  // A stream that is no GIF leaves the image empty.
  struct TClearOnFailure {
    TGIFImage& Image;
    bool Done = false;
    ~TClearOnFailure() {
      if (!Done) Image.ClearContent();
    }
  } Guard{*this};
  TGIFReader Reader(Stream, FReadOptions);
  FHeader->LoadFromStream(Reader);
  FImages->LoadFromStream(Reader);
  Reader.Finish();
  Guard.Done = true;
  Changed(this);
  SetModified(false);
}

// ---------------------------------------------------------------------------
// Signature, logical screen and global table.

void TGIFHeader::LoadFromStream(TStream& Stream) {
  std::unique_ptr<TGIFReader> Own;
  TGIFReader& Reader = ReaderFor(Stream, FImage, Own);
  uint8_t Signature[6];
  if (Reader.Read(Signature, sizeof(Signature)) != sizeof(Signature) || std::memcmp(Signature, "GIF", 3) != 0)
    throw GIFException(msg::kBadSignature);
  // giflib reads any version; the two there are read alike.
  if (std::memcmp(Signature + 3, "87a", 3) != 0 && std::memcmp(Signature + 3, "89a", 3) != 0) {
    std::string Version(reinterpret_cast<const char*>(Signature + 3), 3);
    for (char& C : Version)
      if (static_cast<unsigned char>(C) < 0x20 || static_cast<unsigned char>(C) >= 0x7F) C = '?';
    Warning(TGIFSeverity::gsWarning, Format(msg::kBadVersion, Version.c_str()));
  }

  // Cut short before its first image, a file holds no image.
  uint8_t D[kScreenDescriptorSize];
  if (Reader.Read(D, sizeof(D)) != sizeof(D)) throw GIFException(msg::kNoImageData);
  const uint16_t ScreenWidth = LittleEndian16(D);
  const uint16_t ScreenHeight = LittleEndian16(D + 2);
  CheckBudget(ScreenWidth, ScreenHeight, Reader.Options());
  Clear();
  FLogicalScreenDescriptor.ScreenWidth = ScreenWidth;
  FLogicalScreenDescriptor.ScreenHeight = ScreenHeight;
  FLogicalScreenDescriptor.PackedFields = D[4];
  // As stored: a viewer takes the background from the table when it can.
  FLogicalScreenDescriptor.BackgroundColorIndex = D[5];
  FLogicalScreenDescriptor.AspectRatio = D[6];
  if (D[4] & kGlobalColorTableFlag) {
    if (!ReadColorTable(Reader, *FColorMap, TableEntries(D[4]))) throw GIFException(msg::kNoImageData);
    FColorMap->SetOptimized((D[4] & kGlobalColorTableSorted) != 0);
  }
}

// ---------------------------------------------------------------------------
// The frames.

void TGIFImageList::LoadFromStream(TStream& Stream) {
  std::unique_ptr<TGIFReader> Own;
  TGIFReader& Reader = ReaderFor(Stream, FImage, Own);
  while (!Reader.Ended()) {
    if (Reader.ImageCount >= kMaxGIFImages) {
      Warning(TGIFSeverity::gsWarning, Format(msg::kTooManyImages, kMaxGIFImages));
      Reader.SetEnd(TGIFReader::TEnd::Limit);
      break;
    }
    TGIFFrame* Frame = TGIFFrame::Create(FImage);
    Frame->LoadFromStream(Reader);
    // Blocks after the last image stand in a frame without pixels, so that
    // they save again where they were; a frame that read nothing goes.
    if (Frame->Extensions()->Count() == 0 && Frame->Width() == 0 && Frame->Height() == 0 && Frame->Empty())
      Delete(IndexOf(Frame));
  }
  switch (Reader.End()) {
    case TGIFReader::TEnd::EndOfData:
      Warning(TGIFSeverity::gsWarning, msg::kMissingTrailer);
      break;
    case TGIFReader::TEnd::Truncated:
      Warning(TGIFSeverity::gsWarning, msg::kOutOfData);
      break;
    default:
      break;
  }
  // Images of no pixels save as nothing (the writer passes over an empty
  // frame), so they do not count.
  if (Reader.PixelImageCount == 0) throw GIFException(msg::kNoImageData);
}

void TGIFExtensionList::LoadFromStream(TStream& Stream) {
  std::unique_ptr<TGIFReader> Own;
  TGIFReader& Reader = ReaderFor(Stream, Image(), Own);
  while (!Reader.Ended() && Reader.Ensure(1)) {
    if (Reader.PeekByte() != kExtensionIntroducer) return;
    Reader.ReadByte();
    ReadExtension(Reader);
  }
}

// One extension block: its bytes gathered first (the file may end inside
// it), then read through the registry by the class its form calls for.
void TGIFExtensionList::ReadExtension(TGIFReader& Reader) {
  const int Label = Reader.ReadByte();
  if (Label < 0) {
    Reader.SetEnd(TGIFReader::TEnd::Truncated);
    return;
  }
  TMemoryStream& Block = Reader.Block;
  Block.SetSize(0);
  const uint8_t Head[2] = {kExtensionIntroducer, static_cast<uint8_t>(Label)};
  Block.Write(Head, sizeof(Head));
  // Past the bounds the block is still read through, but not kept.
  bool Keep = Reader.ExtensionCount < kMaxGIFExtensions;
  uint8_t Data[256];
  for (;;) {
    const int Size = Reader.ReadByte();
    if (Size < 0) {
      Reader.SetEnd(TGIFReader::TEnd::Truncated);
      return;
    }
    Data[0] = static_cast<uint8_t>(Size);
    if (Size == 0) break;
    if (Reader.Read(Data + 1, Size) != Size) {
      Reader.SetEnd(TGIFReader::TEnd::Truncated);
      return;
    }
    Reader.ExtensionBytes += static_cast<uint64_t>(Size);
    Keep = Keep && Reader.ExtensionBytes <= kMaxGIFExtensionBytes;
    if (Keep) Block.Write(Data, Size + 1);
  }
  if (!Keep) {
    if (!Reader.ExtensionLimitReported) Warning(TGIFSeverity::gsWarning, msg::kTooManyExtensions);
    Reader.ExtensionLimitReported = true;
    return;
  }
  Block.Write(Data, 1);
  ++Reader.ExtensionCount;
  Block.SetPosition(0);
  const TGIFExtension::TExtensionFactory Factory = TGIFExtension::FindExtension(Block);
  Factory(FFrame)->LoadFromStream(Block);
}

void TGIFFrame::LoadFromStream(TStream& Stream) {
  std::unique_ptr<TGIFReader> Own;
  TGIFReader& Reader = ReaderFor(Stream, FImage, Own);
  FExtensions->LoadFromStream(Reader);
  if (Reader.Ended()) return;
  const int Block = Reader.ReadByte();
  switch (Block) {
    case kImageSeparator:
      ReadImage(Reader);
      return;
    case kTrailer:
      Reader.SetEnd(TGIFReader::TEnd::Trailer);
      return;
    case -1:
      Reader.SetEnd(TGIFReader::TEnd::EndOfData);
      return;
    default:
      // Browsers take a byte that starts no block for the end of the file.
      Warning(TGIFSeverity::gsWarning, Format(msg::kBadBlock, Block));
      Reader.SetEnd(TGIFReader::TEnd::UnknownBlock);
      return;
  }
}

namespace {

// Skips data sub-blocks up to their terminator; false when the file ends.
bool SkipSubBlocks(TGIFReader& Reader) {
  uint8_t Data[255];
  for (;;) {
    const int Size = Reader.ReadByte();
    if (Size < 0) return false;
    if (Size == 0) return true;
    if (Reader.Read(Data, Size) != Size) return false;
  }
}

// Passes over the local table the packed byte announces; false when the
// file ends first.
bool SkipColorTable(TGIFReader& Reader, uint8_t Packed) {
  uint8_t Table[kMaxColors * 3];
  const int64_t Bytes = int64_t{TableEntries(Packed)} * 3;
  return Reader.Read(Table, Bytes) == Bytes;
}

// Joins the data sub-blocks into Codes; false when the file ends first
// (Codes then holds what there was).
bool ReadSubBlocks(TGIFReader& Reader, std::vector<uint8_t>& Codes) {
  Codes.clear();
  for (;;) {
    const int Size = Reader.ReadByte();
    if (Size < 0) return false;
    if (Size == 0) return true;
    const size_t At = Codes.size();
    Codes.resize(At + static_cast<size_t>(Size));
    const int64_t Got = Reader.Read(Codes.data() + At, Size);
    if (Got != Size) {
      Codes.resize(At + static_cast<size_t>(std::max<int64_t>(Got, 0)));
      return false;
    }
  }
}

}  // namespace

void TGIFFrame::ReadImage(TGIFReader& Reader) {
  uint8_t D[kImageDescriptorSize];
  if (Reader.Read(D, sizeof(D)) != sizeof(D)) {
    Reader.SetEnd(TGIFReader::TEnd::Truncated);
    return;
  }
  const uint16_t ALeft = LittleEndian16(D), ATop = LittleEndian16(D + 2), AWidth = LittleEndian16(D + 4), AHeight = LittleEndian16(D + 6);
  const uint8_t Packed = D[8];

  // An image beyond the 16-bit screen cannot stand in the model (browsers
  // clip it); it is passed over.
  if (int64_t{ALeft} + AWidth > kMaxEdge || int64_t{ATop} + AHeight > kMaxEdge) {
    Warning(TGIFSeverity::gsWarning, msg::kImageOutsideRange);
    const bool Whole = (!(Packed & kLocalColorTableFlag) || SkipColorTable(Reader, Packed)) &&
                       Reader.ReadByte() >= 0 && SkipSubBlocks(Reader);
    if (!Whole) Reader.SetEnd(TGIFReader::TEnd::Truncated);
    return;
  }

  // The budget, before anything is allocated: the image, and the screen it
  // grows to hold it.
  const TReadOptions& Options = Reader.Options();
  CheckBudget(AWidth, AHeight, Options);
  const int32_t Right = ALeft + AWidth, Bottom = ATop + AHeight;
  const int32_t ScreenWidth = std::max<int32_t>(FImage->Width(), Right);
  const int32_t ScreenHeight = std::max<int32_t>(FImage->Height(), Bottom);
  CheckBudget(ScreenWidth, ScreenHeight, Options);
  const uint64_t Pixels = uint64_t{AWidth} * AHeight;
  if (Options.MaxPixels != 0 && Reader.PixelCount + Pixels > kMaxGIFPixelBudgets * Options.MaxPixels) {
    FImage->Warning(FImage, TGIFSeverity::gsWarning,
                    Format(msg::kTooManyPixels, static_cast<unsigned long long>(kMaxGIFPixelBudgets * Options.MaxPixels)));
    Reader.SetEnd(TGIFReader::TEnd::Limit);
    return;
  }
  Reader.PixelCount += Pixels;
  ++Reader.ImageCount;
  if (Pixels != 0) ++Reader.PixelImageCount;
  else Warning(TGIFSeverity::gsWarning, msg::kZeroSizeImage);

  FImageDescriptor.Left = ALeft;
  FImageDescriptor.Top = ATop;
  FImageDescriptor.Width = AWidth;
  FImageDescriptor.Height = AHeight;
  FImageDescriptor.PackedFields = Packed;
  // The screen holds every frame, as the bounds routine keeps it; a screen
  // that was not 0 by 0 grows with a warning.
  const bool Grew = (ScreenWidth > FImage->Width() && FImage->Width() > 0) ||
                    (ScreenHeight > FImage->Height() && FImage->Height() > 0);
  FImage->FHeader->SetWidth(static_cast<uint16_t>(ScreenWidth));
  FImage->FHeader->SetHeight(static_cast<uint16_t>(ScreenHeight));
  if (Grew) Warning(TGIFSeverity::gsWarning, msg::kImageExceedsScreen);

  bool Whole = true;
  if ((Packed & kLocalColorTableFlag) && Pixels == 0) {
    // An image of no pixels saves as nothing, so its table is not kept:
    // it would widen the codes of the frames drawn with the global table.
    Whole = SkipColorTable(Reader, Packed);
  } else if (Packed & kLocalColorTableFlag) {
    Whole = ReadColorTable(Reader, *FColorMap, TableEntries(Packed));
    // A table the file cut before its first entry holds nothing to sort.
    FColorMap->SetOptimized((Packed & kLocalColorTableSorted) != 0 && FColorMap->Count() > 0);
  }

  if (Pixels != 0) {
    FData.reset(new (std::nothrow) uint8_t[static_cast<size_t>(Pixels)]);
    if (!FData) throw EOutOfMemory(msg::kOutOfMemory);
    FDataSize = static_cast<int64_t>(Pixels);
  }
  const int MinCodeSize = Whole ? Reader.ReadByte() : -1;
  if (MinCodeSize < 0 || !ReadSubBlocks(Reader, Reader.Codes)) {
    Whole = false;
    if (MinCodeSize < 0) Reader.Codes.clear();
  }
  if (Pixels != 0) DecodePixels(Reader, MinCodeSize);
  if (!Whole) Reader.SetEnd(TGIFReader::TEnd::Truncated);
}

void TGIFFrame::DecodePixels(TGIFReader& Reader, int MinCodeSize) {
  const size_t Pixels = static_cast<size_t>(FDataSize);
  if (MinCodeSize < TLZWDecoder::kMinCodeSizeLow || MinCodeSize > TLZWDecoder::kMinCodeSizeHigh) {
    std::memset(FData.get(), 0, Pixels);
    // A file cut before the code size has already said so.
    if (MinCodeSize >= 0) Warning(TGIFSeverity::gsWarning, Format(msg::kBadLZWCodeSize, MinCodeSize));
    else Warning(TGIFSeverity::gsWarning, msg::kPixelDataEndedEarly);
    return;
  }
  uint8_t* Target = FData.get();
  if (Interlaced()) {
    if (Reader.RowsSize < Pixels) {
      Reader.Rows.reset(new (std::nothrow) uint8_t[Pixels]);
      if (!Reader.Rows) throw EOutOfMemory(msg::kOutOfMemory);
      Reader.RowsSize = Pixels;
    }
    Target = Reader.Rows.get();
  }
  TLZWDecoder Decoder;
  const TLZWDecodeResult Result =
      Decoder.Decode(Reader.Codes.data(), Reader.Codes.size(), MinCodeSize, Target, Pixels);
  if (Interlaced()) Deinterlace(Target, FData.get(), Width(), Height());

  if (Result.BadCode) Warning(TGIFSeverity::gsWarning, msg::kBadLZWCode);
  else if (Result.EndedEarly) Warning(TGIFSeverity::gsWarning, msg::kPixelDataEndedEarly);
  if (Result.TableFull) Warning(TGIFSeverity::gsWarning, msg::kLZWTableFull);

  // Indices beyond the table can only come from a code size wider than the
  // table; they stay as read (as giflib keeps them), with a warning.
  const int32_t Entries = ActiveColorMap()->Count();
  if ((int32_t{1} << MinCodeSize) > Entries) {
    const uint8_t* Pixel = FData.get();
    const uint8_t Highest = *std::max_element(Pixel, Pixel + Pixels);
    if (Highest >= Entries) Warning(TGIFSeverity::gsWarning, msg::kIndexBeyondTable);
  }
}

void TGIFTrailer::LoadFromStream(TStream& Stream) {
  uint8_t Byte = 0;
  Stream.ReadBuffer(&Byte, 1);
  if (Byte != kTrailer) throw GIFException(msg::kInvalidStream);
}

}  // namespace henkan
