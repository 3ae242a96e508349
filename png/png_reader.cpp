// Reading a PNG stream into the chunk model and the pixel memory: the
// signature, every chunk with its CRC, the header checks, the palette and
// key, and the image data inflated, unfiltered and de-interlaced into the
// memory forms the writer uses. 2-bit gray becomes 4-bit gray, as the
// memory holds it.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include <henkan/platform/format.h>
#include <henkan/platform/packed_indices.h>
#include "png_animation.h"
#include "png_chunk_stream.h"
#include "png_filters.h"
#include <henkan/png/png_image.h>
#include "png_memory.h"
#include "png_messages.h"
#include "png_pixel_rows.h"
#include "png_read_limits.h"
#include "png_unfilter.h"

namespace henkan {

namespace {

using TPass = TAdam7Pass;
// A non-interlaced image is one pass over every row and column.
constexpr TPass kWholeImage = {0, 0, 1, 1};

uint32_t PassCount(uint32_t Size, uint32_t Start, uint32_t Step) { return Size > Start ? (Size - Start + Step - 1) / Step : 0; }

bool IsCriticalName(const TChunkName& Name) { return (Name[0] & 0x20) == 0; }

const char* ZlibResultText(int Result);

[[noreturn]] void RaiseZlib(int Result) {
  TPngImage::RaiseError<EPNGZLIBError>((std::string(msg::kPngZLIBError) + ZlibResultText(Result)).c_str());
}

// The image data ended, or its stream did, before the picture's last row.
[[noreturn]] void RaiseImageDataShort() { TPngImage::RaiseError<EPngUnexpectedEnd>(msg::kPngImageDataShort); }

// A zlib stream reader that ends itself on every path. Its input may be
// given at once or in pieces, as the chunks holding it are read.
class TInflater {
 public:
  TInflater() {
    if (const int R = inflateInit(&FStream); R != Z_OK) RaiseZlib(R);
  }
  TInflater(const uint8_t* Input, size_t Size) : TInflater() { SetInput(Input, Size); }
  ~TInflater() { inflateEnd(&FStream); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // Size is at most a chunk's length, below 2^31.
  void SetInput(const uint8_t* Input, size_t Size) {
    FStream.next_in = const_cast<Bytef*>(Input);
    FStream.avail_in = static_cast<uInt>(Size);
  }
  // Inflates into Output[0, Size) and returns zlib's result.
  int Inflate(uint8_t* Output, size_t Size, int Flush) {
    FStream.next_out = Output;
    FStream.avail_out = static_cast<uInt>(Size);
    return inflate(&FStream, Flush);
  }
  size_t OutputLeft() const { return FStream.avail_out; }
  size_t InputLeft() const { return FStream.avail_in; }
  // Whether the fault just reported is one zlib finds only with room for
  // output: a match reaching back before the data, found as it is copied.
  bool FaultNeedsRoom() const {
    return FStream.msg != nullptr && std::strcmp(FStream.msg, "invalid distance too far back") == 0;
  }

 private:
  z_stream FStream{};
};

// A compressed ancillary chunk's data inflated no further than Limit
// bytes: into Text when one is given, else only counted. Produced is at
// most Limit + 1, which says the data reaches beyond the limit.
struct TBoundedInflate {
  enum class TOutcome { Whole, BeyondLimit, Damaged } Outcome = TOutcome::Whole;
  int Result = Z_OK;
  uint64_t Produced = 0;
};

TBoundedInflate InflateBounded(const uint8_t* Input, size_t Size, uint64_t Limit, std::string* Text) {
  TInflater Inflater(Input, Size);
  TBoundedInflate Out;
  uint8_t Buffer[16 * 1024];
  int Result = Z_OK;
  while (Result == Z_OK) {
    const uint64_t Room = std::min<uint64_t>(sizeof Buffer, Limit + 1 - Out.Produced);
    Result = Inflater.Inflate(Buffer, static_cast<size_t>(Room), Z_NO_FLUSH);
    const size_t Made = static_cast<size_t>(Room) - Inflater.OutputLeft();
    Out.Produced += Made;
    if (Out.Produced > Limit) {
      Out.Outcome = TBoundedInflate::TOutcome::BeyondLimit;
      return Out;
    }
    if (Text != nullptr) Text->append(reinterpret_cast<const char*>(Buffer), Made);
  }
  if (Result != Z_STREAM_END) {
    Out.Outcome = TBoundedInflate::TOutcome::Damaged;
    Out.Result = Result;
  }
  return Out;
}

const char* ZlibResultText(int Result) {
  return Result >= Z_VERSION_ERROR && Result <= Z_NEED_DICT ? msg::kZlibResultTexts[Result - Z_VERSION_ERROR] : "";
}

// A chunk type as a message shows it: letters as they are, any other byte
// as '?', so that a damaged name prints safely.
std::string PrintableName(const TChunkName& Name) {
  std::string Text(4, '?');
  for (size_t I = 0; I < 4; ++I)
    if ((Name[I] >= 'A' && Name[I] <= 'Z') || (Name[I] >= 'a' && Name[I] <= 'z')) Text[I] = static_cast<char>(Name[I]);
  return Text;
}

constexpr uint8_t kLastFilterType = static_cast<uint8_t>(TFilter::pfPaeth);

// One decoded row of samples into the memory at the pass's columns. The
// colour type is chosen once a row; each form is one tight loop.
// A load for a bitmap (ReadOptions().ForBitmap) of 8-bit RGB or RGBA
// stores into the raster the bitmap takes instead: 24-bit blue, green,
// red when opaque, 32-bit straight blue, green, red, alpha with an alpha
// channel or a colour key.
enum class TBitmapForm { bfBgr, bfBgra, bfKeyedBgra };

struct TBitmapTarget {
  TRaster* Raster = nullptr;
  TBitmapForm Form = TBitmapForm::bfBgr;
  // The key's red, green and blue samples (bfKeyedBgra).
  uint8_t Key[3] = {};
};

struct TRowStore {
  TPngImage& Image;
  unsigned ColorType, FileDepth, StoredDepth;
  TBitmapTarget Bitmap;

  void Store(const uint8_t* Samples, uint32_t Y, const TPass& Pass, uint32_t Count) const {
    if (Bitmap.Raster != nullptr) return StoreToBitmap(Samples, Y, Pass, Count);
    uint8_t* Row = Image.ImageRow(static_cast<int32_t>(Y));
    uint8_t* Alpha = Image.AlphaChannelRow(static_cast<int32_t>(Y));
    uint8_t* Extra = Image.ExtraRow(static_cast<int32_t>(Y));
    const bool Wide = FileDepth == 16;
    const unsigned Step = Wide ? 2 : 1;
    const uint32_t X0 = Pass.ColumnStart, DX = Pass.ColumnStep;
    switch (ColorType) {
      case COLOR_GRAYSCALE:
      case COLOR_PALETTE:
        if (Wide) {
          for (uint32_t I = 0, X = X0; I < Count; ++I, X += DX) {
            Row[X] = Samples[2 * I];
            Extra[X] = Samples[2 * I + 1];
          }
        } else if (FileDepth == 8) {
          for (uint32_t I = 0, X = X0; I < Count; ++I, X += DX) Row[X] = Samples[I];
        } else {
          StorePacked(Samples, Row, Pass, Count);
        }
        break;
      case COLOR_RGB:
      case COLOR_RGBALPHA:
        StoreColor(Samples, Row, Alpha, Extra, Pass, Count);
        break;
      case COLOR_GRAYSCALEALPHA: {
        const uint8_t* P = Samples;
        for (uint32_t I = 0, X = X0; I < Count; ++I, X += DX, P += 2 * Step) {
          Row[X] = P[0];
          if (Wide) Extra[X] = P[1];
          Alpha[X] = P[Step];
        }
        break;
      }
      default:
        break;
    }
  }

  void StoreToBitmap(const uint8_t* Samples, uint32_t Y, const TPass& Pass, uint32_t Count) const {
    uint8_t* Out = Bitmap.Raster->Row(static_cast<int32_t>(Y));
    const bool WholeRow = Pass.ColumnStep == 1;
    const uint32_t X0 = Pass.ColumnStart, DX = Pass.ColumnStep;
    const uint8_t* P = Samples;
    switch (Bitmap.Form) {
      case TBitmapForm::bfBgr:
        if (WholeRow) return RgbToBgr(Samples, Out, Count);
        return StoreColorOf<1, false>(Samples, Out, nullptr, nullptr, Pass, Count);
      case TBitmapForm::bfBgra:
        if (WholeRow) return RgbaToBgra(Samples, Out, Count);
        for (uint32_t I = 0, X = X0; I < Count; ++I, X += DX, P += 4) {
          uint8_t* Q = Out + 4 * size_t{X};
          Q[0] = P[2], Q[1] = P[1], Q[2] = P[0], Q[3] = P[3];
        }
        return;
      case TBitmapForm::bfKeyedBgra:
        for (uint32_t I = 0, X = X0; I < Count; ++I, X += DX, P += 3) {
          uint8_t* Q = Out + 4 * size_t{X};
          Q[0] = P[2], Q[1] = P[1], Q[2] = P[0];
          Q[3] = P[0] == Bitmap.Key[0] && P[1] == Bitmap.Key[1] && P[2] == Bitmap.Key[2] ? 0 : 255;
        }
        return;
    }
  }

  // Red, green, blue (and alpha) samples as the memory holds them: blue,
  // green, red in the section, alpha in its plane, the low bytes of 16-bit
  // samples in theirs. A load starts from the identity gamma table
  // (ClearChunkList), so the samples are stored as they are.
  void StoreColor(const uint8_t* Samples, uint8_t* Row, uint8_t* Alpha, uint8_t* Extra, const TPass& Pass,
                  uint32_t Count) const {
    // Whole rows of 8-bit samples, the common case, go through the
    // shuffles of png_pixel_rows.
    if (FileDepth == 8 && Pass.ColumnStep == 1) {
      if (Alpha != nullptr) RgbaToBgrAlpha(Samples, Row, Alpha, Count);
      else RgbToBgr(Samples, Row, Count);
      return;
    }
    if (FileDepth == 8)
      return Alpha != nullptr ? StoreColorOf<1, true>(Samples, Row, Alpha, Extra, Pass, Count)
                              : StoreColorOf<1, false>(Samples, Row, Alpha, Extra, Pass, Count);
    Alpha != nullptr ? StoreColorOf<2, true>(Samples, Row, Alpha, Extra, Pass, Count)
                     : StoreColorOf<2, false>(Samples, Row, Alpha, Extra, Pass, Count);
  }

  // Step is the bytes of one sample, so that each form is its own loop.
  template <size_t Step, bool WithAlpha>
  static void StoreColorOf(const uint8_t* Samples, uint8_t* Row, uint8_t* Alpha, uint8_t* Extra, const TPass& Pass,
                           uint32_t Count) {
    constexpr size_t PixelBytes = (WithAlpha ? 4 : 3) * Step;
    const uint32_t X0 = Pass.ColumnStart, DX = Pass.ColumnStep;
    const uint8_t* P = Samples;
    for (uint32_t I = 0, X = X0; I < Count; ++I, X += DX, P += PixelBytes) {
      uint8_t* Out = Row + 3 * size_t{X};
      Out[0] = P[2 * Step], Out[1] = P[Step], Out[2] = P[0];
      if constexpr (WithAlpha) Alpha[X] = P[3 * Step];
    }
    if constexpr (Step == 2) {
      P = Samples;
      for (uint32_t I = 0, X = X0; I < Count; ++I, X += DX, P += PixelBytes) {
        uint8_t* Low = Extra + 3 * size_t{X};
        Low[0] = P[5], Low[1] = P[3], Low[2] = P[1];
      }
    }
  }

  // Gray and palette samples below 8 bits, repacked at the memory's depth
  // (2-bit gray becomes 4-bit gray).
  void StorePacked(const uint8_t* Samples, uint8_t* Row, const TPass& Pass, uint32_t Count) const {
    const unsigned D = FileDepth, S = StoredDepth;
    const bool Widen = ColorType == COLOR_GRAYSCALE && D == 2;
    for (uint32_t I = 0, X = Pass.ColumnStart; I < Count; ++I, X += Pass.ColumnStep) {
      const unsigned V = PackedIndexAt(Samples, I, D);
      SetPackedIndex(Row, X, S, Widen ? V * 5 : V);
    }
  }
};

bool ValidHeaderPair(unsigned ColorType, unsigned Depth) {
  switch (ColorType) {
    case COLOR_GRAYSCALE: return Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8 || Depth == 16;
    case COLOR_PALETTE: return Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8;
    case COLOR_RGB:
    case COLOR_GRAYSCALEALPHA:
    case COLOR_RGBALPHA: return Depth == 8 || Depth == 16;
    default: return false;
  }
}

// The image data's layout: the passes that hold rows and the bytes of one
// complete pixel, which the filters look back by.
struct TDataLayout {
  std::vector<TPass> Passes;
  unsigned Channels = 1;
  uint32_t PixelBytes = 1;

  uint32_t Columns(const TPass& P, uint32_t Width) const { return PassCount(Width, P.ColumnStart, P.ColumnStep); }
  uint32_t Rows(const TPass& P, uint32_t Height) const { return PassCount(Height, P.RowStart, P.RowStep); }
};

// The image data as its chunks arrive: one zlib stream over all IDAT
// chunks, inflated into a batch of rows (about kBatchBytes) at a time,
// each row unfiltered in place from the one before it and stored, so that
// neither the compressed nor the filtered data is ever held whole. zlib
// copies what it inflates into its window once a call; a call per batch
// instead of per row saves most of that copy.
//
// It fails as inflating the joined data of all chunks a row at a time
// would: a row's bytes, the last row's perhaps ending the stream, bytes
// after the last row ignored, missing ones not. A fault zlib reports is
// the fault of the row being inflated when it is found, and the rows
// before it are stored first (their filters checked); one found just
// where a row ends belongs to that row unless it is one zlib finds only
// with room for output (a match reaching back before the data), which
// belongs to the next. And a full row is taken only once zlib has gone
// past it: an output byte after it, a stop for want of room or the
// stream's end; where the input given so far ends at a row's end, the row
// waits for more input, since zlib goes on reading block ends and the
// checksum after a full row and may find a fault there.
class TImageDataDecoder {
 public:
  // PaletteEntries: the entries of the PLTE chunk of a palette picture,
  // against which its indices are counted.
  // Bitmap: the raster rows go to instead of the memory, if any.
  TImageDataDecoder(TPngImage& Image, unsigned FileDepth, uint32_t PaletteEntries, const TBitmapTarget& Bitmap)
      : FImage(Image),
        FFileDepth(FileDepth),
        FPaletteEntries(PaletteEntries),
        FLayout(MakeLayout(Image, FileDepth)),
        FStore{Image, Image.Header()->ColorType(), FileDepth, Image.Header()->BitmapInfo.bmiHeader.biBitCount, Bitmap} {
    const TChunkIHDR* H = Image.Header();
    size_t Widest = 0, Batch = 0, Expected = 0;
    // Every row of every pass with its filter byte; the sum is checked
    // before anything is allocated for it.
    for (const TPass& P : FLayout.Passes) {
      const uint32_t Columns = FLayout.Columns(P, H->Width()), Rows = FLayout.Rows(P, H->Height());
      if (Columns == 0 || Rows == 0) continue;
      const size_t Bytes = size_t{RowBytes(Columns)} + 1;
      Expected += CheckedProduct(Rows, Bytes);
      if (Expected > kMaxPngBlock) RaiseOutOfMemory();
      Widest = std::max(Widest, Bytes);
      Batch = std::max(Batch, BatchRows(Bytes, Rows) * Bytes);
      FRowsLeft += Rows;
    }
    FBatch = AllocateUninitialized(Batch);
    FAbove = AllocateUninitialized(Widest);
    FPass = static_cast<size_t>(-1);
    StartNextPass();
  }

  // The next bytes of the stream.
  void Take(const uint8_t* Data, size_t Size) {
    FInflater.SetInput(Data, Size);
    while (FRowsLeft != 0 && InflateBatch()) {
    }
    if (FRowsLeft == 0) InspectTail();
  }

  // The stream has no more bytes: the full rows still waiting are taken,
  // and rows still missing end the stream too early. A stream that holds
  // every row but lacks its end (the checksum) is taken, as browsers take
  // it.
  void Finish() {
    if (FRowsLeft == 0) return;
    TakeRowsBefore(static_cast<uint32_t>(FFilled / FRowSize));
    if (FRowsLeft != 0) RaiseImageDataShort();
  }

  // Whether anything followed the last row: more inflated bytes, bytes
  // after the stream's end, or damage there (libpng reads past all three
  // with a warning).
  bool DataAfterImage() const { return FDataAfterImage; }
  // Pixels of a palette picture whose index lies beyond its PLTE entries.
  uint64_t IndicesBeyondPalette() const { return FBeyondPalette; }

 private:
  static constexpr size_t kBatchBytes = 128 * 1024;

  static size_t BatchRows(size_t RowSize, uint32_t Rows) {
    return std::clamp<size_t>(kBatchBytes / RowSize, 1, Rows);
  }

  static TDataLayout MakeLayout(const TPngImage& Image, unsigned FileDepth) {
    TDataLayout L;
    const unsigned ColorType = Image.Header()->ColorType();
    L.Channels = ColorType == COLOR_RGB ? 3 : ColorType == COLOR_GRAYSCALEALPHA ? 2 : ColorType == COLOR_RGBALPHA ? 4 : 1;
    L.PixelBytes = std::max(1u, L.Channels * FileDepth / 8);
    if (Image.InterlaceMethod() == TInterlaceMethod::imAdam7)
      L.Passes.assign(std::begin(kAdam7Passes), std::end(kAdam7Passes));
    else
      L.Passes.push_back(kWholeImage);
    return L;
  }

  uint32_t RowBytes(uint32_t Columns) const {
    return static_cast<uint32_t>((uint64_t{Columns} * FLayout.Channels * FFileDepth + 7) / 8);
  }

  // Moves to the next pass that has rows; each starts with a zero row
  // above its first.
  void StartNextPass() {
    const TChunkIHDR* H = FImage.Header();
    while (++FPass < FLayout.Passes.size()) {
      const TPass& P = FLayout.Passes[FPass];
      FColumns = FLayout.Columns(P, H->Width());
      FRows = FLayout.Rows(P, H->Height());
      if (FColumns == 0 || FRows == 0) continue;
      FBytes = RowBytes(FColumns);
      FRowSize = size_t{FBytes} + 1;
      FBatchStart = 0;
      FBatchRows = static_cast<uint32_t>(BatchRows(FRowSize, FRows));
      std::fill_n(FAbove.get(), FRowSize, uint8_t{0});
      return;
    }
  }

  // The batch after a finished one: the last row stays as the row above.
  void NextBatch() {
    std::memcpy(FAbove.get(), FBatch.get() + (FBatchRows - 1) * FRowSize, FRowSize);
    FBatchStart += FBatchRows;
    FFilled = 0;
    FTaken = 0;
    if (FBatchStart == FRows) return StartNextPass();
    FBatchRows = static_cast<uint32_t>(BatchRows(FRowSize, FRows - FBatchStart));
  }

  static bool Failed(int Result) { return Result != Z_OK && Result != Z_BUF_ERROR && Result != Z_STREAM_END; }

  // What the stream holds after the last row. Only whether there is
  // anything is wanted, so the first byte of it ends the look: a tail that
  // would inflate to gigabytes costs no more than one that is a byte.
  void InspectTail() {
    while (FInflater.InputLeft() != 0 && !FDataAfterImage) {
      if (FStreamEnded) {
        FDataAfterImage = true;
        return;
      }
      uint8_t Scratch[256];
      const int Result = FInflater.Inflate(Scratch, sizeof Scratch, Z_NO_FLUSH);
      if (FInflater.OutputLeft() != sizeof Scratch || Failed(Result)) FDataAfterImage = true;
      if (Result == Z_STREAM_END) FStreamEnded = true;
      else if (Result != Z_OK) return;
    }
  }

  // One inflate call into the batch and the rows it finished; true when
  // the batch was done and the next may follow from the same input.
  bool InflateBatch() {
    const size_t Capacity = FBatchRows * FRowSize;
    const int Result = FInflater.Inflate(FBatch.get() + FFilled, Capacity - FFilled, Z_NO_FLUSH);
    FFilled = Capacity - FInflater.OutputLeft();
    if (Failed(Result)) {
      TakeRowsBefore(FaultRow());
      RaiseZlib(Result);
    }
    if (Result == Z_STREAM_END) FStreamEnded = true;
    const uint32_t Full = static_cast<uint32_t>(FFilled / FRowSize);
    const bool Past = Result == Z_STREAM_END || FInflater.InputLeft() != 0 || FFilled % FRowSize != 0;
    TakeRowsBefore(Past || Full == 0 ? Full : Full - 1);
    if (FTaken == FBatchRows) {
      NextBatch();
      return true;
    }
    // An ended stream gives no more bytes; otherwise the input ran out.
    if (Result == Z_STREAM_END) RaiseImageDataShort();
    return false;
  }

  // The row of the batch a fault zlib just reported belongs to.
  uint32_t FaultRow() const {
    const uint32_t Row = static_cast<uint32_t>(FFilled / FRowSize);
    const bool AtRowEnd = FFilled != 0 && FFilled % FRowSize == 0;
    return AtRowEnd && !FInflater.FaultNeedsRoom() ? Row - 1 : Row;
  }

  void TakeRowsBefore(uint32_t End) {
    for (; FTaken < End; ++FTaken) TakeRow(FTaken);
  }

  void TakeRow(uint32_t I) {
    uint8_t* Row = FBatch.get() + I * FRowSize;
    const uint8_t* Above = I == 0 ? FAbove.get() : Row - FRowSize;
    const uint8_t Filter = Row[0];
    if (Filter > kLastFilterType) TPngImage::RaiseError<EPNGUnknownFilter>(msg::kPngUnknownFilter);
    UnfilterRow(Filter, Row + 1, Above + 1, FBytes, FLayout.PixelBytes);
    const TPass& P = FLayout.Passes[FPass];
    FStore.Store(Row + 1, P.RowStart + (FBatchStart + I) * P.RowStep, P, FColumns);
    if (FPaletteEntries < (1u << FFileDepth) && FStore.ColorType == COLOR_PALETTE) CountBeyondPalette(Row + 1);
    --FRowsLeft;
  }

  void CountBeyondPalette(const uint8_t* Samples) {
    uint64_t Beyond = 0;
    if (FFileDepth == 8) {
      for (uint32_t X = 0; X < FColumns; ++X) Beyond += Samples[X] >= FPaletteEntries;
    } else {
      for (uint32_t X = 0; X < FColumns; ++X) Beyond += PackedIndexAt(Samples, X, FFileDepth) >= FPaletteEntries;
    }
    FBeyondPalette += Beyond;
  }

  TPngImage& FImage;
  unsigned FFileDepth;
  uint32_t FPaletteEntries;
  TDataLayout FLayout;
  TRowStore FStore;
  TInflater FInflater;
  // Rows of the current pass: FBatchRows of them from FBatchStart, with
  // their filter bytes; FFilled bytes inflated, FTaken rows stored.
  std::unique_ptr<uint8_t[]> FBatch;
  std::unique_ptr<uint8_t[]> FAbove;
  size_t FPass = 0;
  uint32_t FColumns = 0, FRows = 0, FBytes = 0, FBatchStart = 0, FBatchRows = 0, FTaken = 0;
  size_t FRowSize = 1, FFilled = 0;
  uint64_t FRowsLeft = 0;
  uint64_t FBeyondPalette = 0;
  bool FStreamEnded = false;
  bool FDataAfterImage = false;
};

}  // namespace

// Reads one PNG stream into an image, in the order of the file: signature,
// then chunks up to IEND, each framed, checked and taken into the model,
// the image data decoded as its chunks arrive. A fault in the image data
// is raised only once every chunk has been read and checked, so that a
// broken file fails as it did when the data was decoded after the last
// chunk: a bad chunk anywhere, a missing or empty image data, then the
// first fault of the data.
class TPngReader {
 public:
  TPngReader(TPngImage& Image, TStream& Stream) : FImage(Image), FStream(Stream) {}

  void Read() {
    ReadSignature();
    while (!FSeenEnd)
      if (std::unique_ptr<TChunk> Chunk = ReadChunk()) TakeChunk(std::move(Chunk));
    CheckImageDataPresent();
    if (FDataFault) std::rethrow_exception(FDataFault);
    FDecoder->Finish();
    WarnOfImageData();
  }

 private:
  void ReadSignature() {
    uint8_t Signature[8];
    if (FStream.Read(Signature, 8) != 8 || std::memcmp(Signature, kPngSignature.data(), 8) != 0)
      TPngImage::RaiseError<EPNGInvalidFileHeader>(msg::kPngInvalidFileHeader);
  }

  // Length, type, data and CRC of the next chunk, as an object of the
  // class registered for its type.
  std::unique_ptr<TChunk> ReadChunk() {
    uint8_t Head[8];
    if (FStream.Read(Head, 8) != 8) TPngImage::RaiseError<EPngUnexpectedEnd>(msg::kPngUnexpectedEnd);
    const uint32_t Length = GetBigEndian32(Head);
    TChunkName Name;
    std::memcpy(Name.data(), Head + 4, 4);
    // PNG lengths stop at 2^31 - 1; a longer one cannot be followed by its
    // data in any stream this reader takes, as a too long one below that
    // limit is not.
    if (Length > 0x7FFFFFFF) TPngImage::RaiseError<EPngUnexpectedEnd>(msg::kPngUnexpectedEnd);
    if (FImage.Chunks().Count() == 0 && ChunkNameText(Name) != "IHDR")
      TPngImage::RaiseError<EPNGIHDRNotFirst>(msg::kPngIHDRNotFirst);

    std::unique_ptr<TChunk> Chunk = CreateChunkForName(&FImage, Name);
    if (Chunk->ClassType() == ChunkClassOf<TChunk>() && IsCriticalName(Name))
      TPngImage::RaiseError<EPNGUnknownCriticalChunk>(msg::kPngUnknownCriticalChunk);
    if (Chunk->ClassType() == ChunkClassOf<TChunkIDAT>()) {
      CheckPalettePresent();
      ReadImageData(Name, Length);
      return Chunk;
    }
    try {
      Chunk->LoadFromStream(FStream, Name, static_cast<int32_t>(Length));
    } catch (const EPngInvalidCRC&) {
      // A damaged ancillary chunk is only lost information; a critical
      // one leaves the picture unknown.
      if (IsCriticalName(Name)) throw;
      Warn(Format(msg::kPngAncillaryCrcDropped, PrintableName(Name).c_str()));
      return nullptr;
    }
    if (!IsCriticalName(Name) && !CompressedDataFits(*Chunk)) return nullptr;
    return Chunk;
  }

  // Image data of a palette picture has no colours without a palette
  // before it; libpng refuses such a file, and so does this reader.
  void CheckPalettePresent() const {
    if (FImage.Header()->ColorType() == COLOR_PALETTE && FImage.Chunks().Find<TChunkPLTE>() == nullptr)
      TPngImage::RaiseError<EPNGInvalidPalette>(msg::kPngMissingPalette);
  }

  // Where the compressed data of a zTXt, iTXt or iCCP chunk starts, or
  // none for another chunk or an uncompressed iTXt; Text: whether it is a
  // text the chunk object keeps (zTXt).
  static const uint8_t* CompressedDataOf(const TChunk& Chunk, bool& Text) {
    const uint8_t* D = Chunk.Data();
    const uint8_t* End = D + Chunk.DataSize();
    const std::string Type = Chunk.Name();
    const uint8_t* Zero = std::find(D, End, uint8_t{0});
    Text = Type == "zTXt";
    // Keyword (or profile name), 0, the compression method byte.
    if (Type == "zTXt" || Type == "iCCP") return End - Zero >= 2 ? Zero + 2 : nullptr;
    if (Type != "iTXt" || End - Zero < 3 || Zero[1] == 0) return nullptr;
    // Keyword, 0, compression flag and method, language, 0, translated
    // keyword, 0, then the text.
    const uint8_t* Language = std::find(Zero + 3, End, uint8_t{0});
    const uint8_t* Translated = Language == End ? End : std::find(Language + 1, End, uint8_t{0});
    return Translated == End ? nullptr : Translated + 1;
  }

  // Inflates a compressed chunk within its own bound and what is left of
  // the file's; false when it is dropped (beyond a bound, or damaged), with
  // a warning. The bytes inflated count against the file's bound either
  // way, so that many chunks dropped cost no more than a few kept.
  bool CompressedDataFits(TChunk& Chunk) {
    bool Text = false;
    const uint8_t* Start = CompressedDataOf(Chunk, Text);
    if (Start == nullptr) return true;
    const std::string Name = PrintableName(Chunk.RawName());
    const uint64_t Left = kMaxInflatedChunksTotal - FInflatedBytes;
    if (Left == 0) {
      Warn(Format(msg::kPngChunksInflateTooFar, static_cast<unsigned>(kMaxInflatedChunksTotal >> 20), Name.c_str()));
      return false;
    }
    const uint64_t Limit = std::min(kMaxInflatedChunkBytes, Left);
    std::string Inflated;
    const size_t Size = static_cast<size_t>(Chunk.Data() + Chunk.DataSize() - Start);
    const TBoundedInflate R = InflateBounded(Start, Size, Limit, Text ? &Inflated : nullptr);
    FInflatedBytes += std::min(R.Produced, Left);
    switch (R.Outcome) {
      case TBoundedInflate::TOutcome::BeyondLimit:
        if (Limit < kMaxInflatedChunkBytes)
          Warn(Format(msg::kPngChunksInflateTooFar, static_cast<unsigned>(kMaxInflatedChunksTotal >> 20), Name.c_str()));
        else
          Warn(Format(msg::kPngChunkInflatesTooFar, Name.c_str(), static_cast<unsigned>(kMaxInflatedChunkBytes >> 20)));
        return false;
      case TBoundedInflate::TOutcome::Damaged:
        // A profile stays for the colour management to judge: one it
        // cannot open still means the picture asked for a profile, not
        // for its gAMA.
        if (Chunk.Name() == "iCCP") return true;
        Warn(Format(msg::kPngChunkNotInflated, Name.c_str(), ZlibResultText(R.Result)));
        return false;
      case TBoundedInflate::TOutcome::Whole:
        break;
    }
    if (Text) FInflatedText = std::move(Inflated);
    return true;
  }

  // Kept for ReadWarnings and handed to the image's read warning route.
  void Warn(std::string Message) {
    FImage.ReadWarning(Message);
    FImage.fReadWarnings.push_back(std::move(Message));
  }

  void WarnOfImageData() {
    if (FDecoder->IndicesBeyondPalette() != 0) {
      const TChunkPLTE* Plte = FImage.Chunks().Find<TChunkPLTE>();
      Warn(Format(msg::kPngIndicesBeyondPalette, static_cast<unsigned long long>(FDecoder->IndicesBeyondPalette()),
                  static_cast<unsigned>(Plte != nullptr ? Plte->Count() : 0)));
    }
    if (FDecoder->DataAfterImage()) Warn(msg::kPngDataAfterImage);
  }

  // The data of an IDAT chunk goes to the decoder in blocks as it is read,
  // and only its CRC is kept; the chunk object stays empty. The length is
  // only a claim until the bytes have arrived, as for any chunk.
  void ReadImageData(const TChunkName& Name, uint32_t Length) {
    TChunkCrcReader Crc(Name);
    if (Length != 0 && !FBlock) FBlock = AllocateUninitialized(kImageDataBlock);
    for (uint32_t Done = 0; Done < Length;) {
      const uint32_t Step = std::min(Length - Done, kImageDataBlock);
      if (FStream.Read(FBlock.get(), Step) != Step) TPngImage::RaiseError<EPngUnexpectedEnd>(msg::kPngUnexpectedEnd);
      Crc.Add(FBlock.get(), Step);
      TakeImageBytes(FBlock.get(), Step);
      Done += Step;
    }
    uint8_t CrcBytes[4];
    if (FStream.Read(CrcBytes, 4) != 4) TPngImage::RaiseError<EPngUnexpectedEnd>(msg::kPngUnexpectedEnd);
    if (GetBigEndian32(CrcBytes) != Crc.Value()) TPngImage::RaiseError<EPngInvalidCRC>(msg::kPngInvalidCRC);
  }

  // A fault of the data is kept for the end; the data after it is not
  // decoded.
  void TakeImageBytes(const uint8_t* Data, uint32_t Size) {
    FImageDataBytes += Size;
    if (FDataFault) return;
    try {
      if (!FDecoder) FDecoder = std::make_unique<TImageDataDecoder>(FImage, FFileDepth, PaletteEntries(), BitmapTarget());
      FDecoder->Take(Data, Size);
    } catch (...) {
      FDataFault = std::current_exception();
    }
  }

  // Takes a chunk's meaning into the model and appends it to the list,
  // except for what the model keeps elsewhere.
  void TakeChunk(std::unique_ptr<TChunk> Chunk) {
    const TChunkClass Class = Chunk->ClassType();
    if (Class == ChunkClassOf<TChunkIHDR>()) return TakeHeader(std::move(Chunk));
    if (Class == ChunkClassOf<TChunkIDAT>()) return TakeImageData(std::move(Chunk));
    if (Class == ChunkClassOf<TChunkPLTE>()) {
      // A palette is meaningless in gray images, and PNG forbids it there.
      const uint8_t ColorType = FImage.Header()->ColorType();
      if (ColorType == COLOR_GRAYSCALE || ColorType == COLOR_GRAYSCALEALPHA) return;
      TakePalette(static_cast<TChunkPLTE&>(*Chunk));
    } else if (Class == ChunkClassOf<TChunktRNS>()) {
      // Transparency after the image data comes too late for it: libpng
      // drops it with a warning, and so does this reader.
      if (FSeenImageData) return Warn(Format(msg::kPngChunkAfterImageData, "tRNS"));
      TakeTransparency(static_cast<TChunktRNS&>(*Chunk));
    } else if (Class == ChunkClassOf<TChunkpHYs>()) {
      TakePixelInformation(static_cast<TChunkpHYs&>(*Chunk));
    } else if (Class == ChunkClassOf<TChunktIME>()) {
      TakeTime(static_cast<TChunktIME&>(*Chunk));
    } else if (Class == ChunkClassOf<TChunktEXt>() || Class == ChunkClassOf<TChunkzTXt>()) {
      TakeText(static_cast<TChunktEXt&>(*Chunk), Class == ChunkClassOf<TChunkzTXt>());
    } else if (Class == ChunkClassOf<TChunkIEND>()) {
      FSeenEnd = true;
    }
    FImage.Chunks().AppendItem(std::move(Chunk));
  }

  void TakeHeader(std::unique_ptr<TChunk> Chunk) {
    if (FImage.Chunks().Count() != 0 || Chunk->DataSize() != 13)
      TPngImage::RaiseError<EPngInvalidIHDR>(msg::kPngInvalidIHDR);
    auto& Header = static_cast<TChunkIHDR&>(*Chunk);
    const uint8_t* D = Header.Data();
    const uint32_t Width = GetBigEndian32(D), Height = GetBigEndian32(D + 4);
    const uint8_t Depth = D[8], ColorType = D[9], Compression = D[10], Filter = D[11], Interlace = D[12];
    if (Width == 0 || Height == 0 || Width > 65535 || Height > 65535)
      TPngImage::RaiseError<EPNGSizeExceeds>(msg::kPngSizeExceeds);
    if (!WithinPixelBudget(Width, Height, FImage.ReadOptions()))
      TPngImage::RaiseError<EPNGSizeExceeds>(Format(msg::kPngPixelBudgetExceeded, Width, Height,
                                                    static_cast<unsigned long long>(FImage.ReadOptions().MaxPixels))
                                                 .c_str());
    if (!ValidHeaderPair(ColorType, Depth) || Filter != 0) TPngImage::RaiseError<EPngInvalidIHDR>(msg::kPngInvalidIHDR);
    if (Compression != 0) TPngImage::RaiseError<EPNGUnknownCompression>(msg::kPngUnknownCompression);
    if (Interlace > 1) TPngImage::RaiseError<EPNGUnknownInterlace>(msg::kPngUnknownInterlace);
    FFileDepth = Depth;
    // 8-bit colour wanted only as a bitmap goes straight into its raster;
    // the image makes no memory of its own.
    FForBitmap = FImage.ReadOptions().ForBitmap && Depth == 8 && (ColorType == COLOR_RGB || ColorType == COLOR_RGBALPHA);
    // The memory holds 2-bit gray as 4-bit gray.
    const uint8_t StoredDepth = ColorType == COLOR_GRAYSCALE && Depth == 2 ? 4 : Depth;
    Header.IHDRData = {Width, Height, StoredDepth, ColorType, Compression, Filter, Interlace};
    FImage.SetInterlaceMethod(static_cast<TInterlaceMethod>(Interlace));
    FImage.Chunks().AppendItem(std::move(Chunk));
    if (FForBitmap) return;
    // Samples of 8 bits and more are each written whole; smaller ones are
    // merged into bytes that must start at zero.
    if (TChunkIHDR::StoredBitsPerPixel(ColorType, StoredDepth) >= 8)
      Header.PrepareImageMemoryToFill();
    else
      Header.PrepareImageMemory();
  }

  // All IDAT chunks of a file are one object and one zlib stream: the
  // first stays in the list, empty (its data went to the decoder).
  void TakeImageData(std::unique_ptr<TChunk> Chunk) {
    if (FSeenImageData) return;
    FSeenImageData = true;
    FImage.Chunks().AppendItem(std::move(Chunk));
  }

  void TakePalette(TChunkPLTE& Plte) {
    const uint32_t Length = Plte.DataSize();
    if (Length == 0 || Length % 3 != 0 || Length > 768) TPngImage::RaiseError<EPNGInvalidPalette>(msg::kPngInvalidPalette);
    TChunkIHDR* H = FImage.Header();
    if (!H->HasPalette) return;
    const uint32_t Count = Length / 3;
    const auto& GT = FImage.GammaTable;
    const uint8_t* D = Plte.Data();
    std::vector<TPaletteEntry> Entries(size_t{1} << H->BitmapInfo.bmiHeader.biBitCount);
    for (uint32_t I = 0; I < Count && I < Entries.size(); ++I)
      Entries[I] = {GT[D[3 * I]], GT[D[3 * I + 1]], GT[D[3 * I + 2]], 0};
    FImage.ReplacePalette(CreatePalette(Entries), true);
    Plte.SetCount(static_cast<int32_t>(Count));
  }

  // Entries beyond the chunk's data are opaque; a palette key is a bit key
  // only when exactly one entry is not opaque.
  void TakeTransparency(TChunktRNS& Trns) {
    const uint32_t Covered = std::min<uint32_t>(Trns.DataSize(), 256);
    const uint8_t ColorType = FImage.Header()->ColorType();
    Trns.PaletteValues.fill(255);
    std::copy_n(Trns.Data(), Covered, Trns.PaletteValues.begin());
    // 2-bit gray is held as 4-bit gray; its key counts in 2 bits, as
    // libpng masks it.
    if (ColorType == COLOR_GRAYSCALE && FFileDepth == 2) {
      Trns.PaletteValues[0] = 0;
      Trns.PaletteValues[1] = static_cast<uint8_t>((Trns.PaletteValues[1] & 3) * 5);
    }
    const auto NotOpaque = std::count_if(Trns.PaletteValues.begin(), Trns.PaletteValues.begin() + Covered,
                                         [](uint8_t V) { return V != 255; });
    Trns.fBitTransparency = ColorType != COLOR_PALETTE || NotOpaque == 1;
  }

  static void TakePixelInformation(TChunkpHYs& Phys) {
    if (Phys.DataSize() != 9) return;
    Phys.SetPPUnitX(GetBigEndian32(Phys.Data()));
    Phys.SetPPUnitY(GetBigEndian32(Phys.Data() + 4));
    Phys.SetUnitType(Phys.Data()[8] == 1 ? TUnitType::utMeter : TUnitType::utUnknown);
  }

  static void TakeTime(TChunktIME& Time) {
    if (Time.DataSize() != 7) return;
    const uint8_t* D = Time.Data();
    Time.SetYear(static_cast<uint16_t>((D[0] << 8) | D[1]));
    Time.SetMonth(D[2]);
    Time.SetDay(D[3]);
    Time.SetHour(D[4]);
    Time.SetMinute(D[5]);
    Time.SetSecond(D[6]);
  }

  // Keyword, 0, then the text (tEXt) or the compression method byte and
  // the deflated text (zTXt), inflated as its bounds were checked.
  void TakeText(TChunktEXt& Text, bool Compressed) {
    const size_t Length = Text.DataSize();
    const char* D = reinterpret_cast<const char*>(Text.Data());
    const size_t Zero = std::find(D, D + Length, '\0') - D;
    Text.SetKeyword(std::string(D, Zero));
    if (!Compressed) {
      Text.SetText(Zero < Length ? std::string(D + Zero + 1, Length - Zero - 1) : std::string());
    } else {
      Text.SetText(std::move(FInflatedText));
      FInflatedText.clear();
    }
  }

  // Under ForBitmap, the raster the bitmap will take, made as the image
  // data starts (the tRNS chunk that decides its form comes before).
  TBitmapTarget BitmapTarget() {
    if (!FForBitmap) return {};
    TBitmapTarget Target;
    const TChunkIHDR* H = FImage.Header();
    const bool Keyed = H->ColorType() == COLOR_RGB && FImage.HasAlpha();
    Target.Form = H->ColorType() == COLOR_RGBALPHA ? TBitmapForm::bfBgra
                  : Keyed                          ? TBitmapForm::bfKeyedBgra
                                                   : TBitmapForm::bfBgr;
    if (Keyed) {
      // An 8-bit sample matches the key's low byte, as the image's own
      // conversion matches it.
      const TChunktRNS* Trns = FImage.Chunks().Find<TChunktRNS>();
      for (int C = 0; C < 3; ++C) Target.Key[C] = Trns->PaletteValues[2 * C + 1];
    }
    TBitmapInfoHeader Info;
    Info.biWidth = static_cast<int32_t>(H->Width());
    Info.biHeight = static_cast<int32_t>(H->Height());
    Info.biBitCount = Target.Form == TBitmapForm::bfBgr ? 24 : 32;
    std::unique_ptr<TRaster> Raster = CreateDIBSectionToFill(Info, nullptr, {});
    if (!Raster) RaiseOutOfMemory();
    // Every pixel is written as its row arrives; the padding after them
    // never is.
    const size_t Used = size_t{H->Width()} * (Info.biBitCount / 8);
    if (Raster->Stride() != Used)
      for (int32_t Y = 0; Y < Raster->Height(); ++Y) std::memset(Raster->Row(Y) + Used, 0, Raster->Stride() - Used);
    Target.Raster = Raster.get();
    FImage.fBitmapPixels = std::move(Raster);
    return Target;
  }

  uint32_t PaletteEntries() const {
    const TChunkPLTE* Plte = FImage.Chunks().Find<TChunkPLTE>();
    return Plte != nullptr ? static_cast<uint32_t>(Plte->Count()) : 256;
  }

  void CheckImageDataPresent() const {
    if (!FSeenImageData) TPngImage::RaiseError<EPNGMissingMultipleIDAT>(msg::kPngMissingMultipleIDAT);
    if (FImageDataBytes == 0) TPngImage::RaiseError<EPNGNoImageData>(msg::kPngNoImageData);
  }

  // Blocks of IDAT data as read, before the decoder takes them.
  static constexpr uint32_t kImageDataBlock = 64 * 1024;

  TPngImage& FImage;
  TStream& FStream;
  std::unique_ptr<uint8_t[]> FBlock;
  std::unique_ptr<TImageDataDecoder> FDecoder;
  std::exception_ptr FDataFault;
  uint64_t FImageDataBytes = 0;
  // Bytes the compressed ancillary chunks inflated to so far, and the
  // text of the zTXt chunk just read.
  uint64_t FInflatedBytes = 0;
  std::string FInflatedText;
  bool FSeenImageData = false;
  bool FSeenEnd = false;
  unsigned FFileDepth = 0;
  bool FForBitmap = false;
};

void TPngImage::LoadFromStream(TStream& Stream) {
  ClearChunkList();
  fReadWarnings.clear();
  fInterlaceMethod = TInterlaceMethod::imNone;
  // A broken file leaves the image empty.
  struct TClearOnFailure {
    TPngImage& Image;
    bool Done = false;
    ~TClearOnFailure() {
      if (!Done) {
        Image.ClearChunkList();
        Image.fReadWarnings.clear();
      }
    }
  } Guard{*this};
  TPngReader(*this, Stream).Read();
  std::vector<std::string> AnimationWarnings;
  fAnimation = TPngAnimation::Of(*this, AnimationWarnings);
  for (std::string& Warning : AnimationWarnings) {
    ReadWarning(Warning);
    fReadWarnings.push_back(std::move(Warning));
  }
  Guard.Done = true;
}

}  // namespace henkan
