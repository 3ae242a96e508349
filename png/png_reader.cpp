// Reading a PNG stream into the chunk model and the pixel memory: the
// signature, every chunk with its CRC, the header checks, the palette and
// key, and the image data inflated, unfiltered and de-interlaced into the
// memory forms the writer uses. 2-bit gray becomes 4-bit gray, as the
// memory holds it.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/format.h"
#include "platform/packed_indices.h"
#include "png/png_chunk_stream.h"
#include "png/png_filters.h"
#include "png/png_image.h"
#include "png/png_memory.h"
#include "png/png_messages.h"
#include "png/png_unfilter.h"

namespace henkan {

namespace {

using TPass = TAdam7Pass;
// A non-interlaced image is one pass over every row and column.
constexpr TPass kWholeImage = {0, 0, 1, 1};

uint32_t PassCount(uint32_t Size, uint32_t Start, uint32_t Step) { return Size > Start ? (Size - Start + Step - 1) / Step : 0; }

bool IsCriticalName(const TChunkName& Name) { return (Name[0] & 0x20) == 0; }

[[noreturn]] void RaiseZlib(int Result) {
  const char* Text = Result >= Z_VERSION_ERROR && Result <= Z_NEED_DICT ? msg::kZlibResultTexts[Result - Z_VERSION_ERROR] : "";
  TPngImage::RaiseError<EPNGZLIBError>((std::string(msg::kPngZLIBError) + Text).c_str());
}

// A zlib stream reader that ends itself on every path.
class TInflater {
 public:
  TInflater(const uint8_t* Input, size_t Size) {
    if (const int R = inflateInit(&FStream); R != Z_OK) RaiseZlib(R);
    FStream.next_in = const_cast<Bytef*>(Input);
    FStream.avail_in = static_cast<uInt>(Size);
  }
  ~TInflater() { inflateEnd(&FStream); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // Inflates into Output[0, Size) and returns zlib's result.
  int Inflate(uint8_t* Output, size_t Size, int Flush) {
    FStream.next_out = Output;
    FStream.avail_out = static_cast<uInt>(Size);
    return inflate(&FStream, Flush);
  }
  size_t OutputLeft() const { return FStream.avail_out; }

 private:
  z_stream FStream{};
};

// The text of a zTXt chunk. A text is held in one string, so one that
// inflates beyond the largest block the writer handles is refused as the
// writer's own buffers are.
std::string InflateText(const uint8_t* Input, size_t Size) {
  TInflater Inflater(Input, Size);
  std::string Text;
  uint8_t Buffer[4096];
  int Result = Z_OK;
  while (Result == Z_OK) {
    Result = Inflater.Inflate(Buffer, sizeof Buffer, Z_NO_FLUSH);
    const size_t Produced = sizeof Buffer - Inflater.OutputLeft();
    if (Text.size() + Produced > kMaxPngBlock) RaiseOutOfMemory();
    Text.append(reinterpret_cast<const char*>(Buffer), Produced);
  }
  if (Result != Z_STREAM_END) RaiseZlib(Result);
  return Text;
}

constexpr uint8_t kLastFilterType = static_cast<uint8_t>(TFilter::pfPaeth);

// One decoded row of samples into the memory at the pass's columns. The
// colour type is chosen once a row; each form is one tight loop.
struct TRowStore {
  TPngImage& Image;
  unsigned ColorType, FileDepth, StoredDepth;

  void Store(const uint8_t* Samples, uint32_t Y, const TPass& Pass, uint32_t Count) const {
    uint8_t* Row = Image.ImageRow(static_cast<int32_t>(Y));
    uint8_t* Alpha = Image.AlphaRow(static_cast<int32_t>(Y));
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
      case COLOR_RGBALPHA: {
        const unsigned Channels = ColorType == COLOR_RGB ? 3 : 4;
        const auto& GT = Image.GammaTable;
        const size_t PixelBytes = size_t{Channels} * Step;
        const uint8_t* P = Samples;
        for (uint32_t I = 0, X = X0; I < Count; ++I, X += DX, P += PixelBytes) {
          uint8_t* Out = Row + 3 * size_t{X};
          Out[0] = GT[P[2 * Step]];
          Out[1] = GT[P[Step]];
          Out[2] = GT[P[0]];
          if (Alpha != nullptr) Alpha[X] = P[3 * Step];
        }
        if (Wide) {
          P = Samples;
          for (uint32_t I = 0, X = X0; I < Count; ++I, X += DX, P += PixelBytes) {
            uint8_t* Low = Extra + 3 * size_t{X};
            Low[0] = P[5], Low[1] = P[3], Low[2] = P[1];
          }
        }
        break;
      }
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

}  // namespace

// Reads one PNG stream into an image, in the order of the file: signature,
// chunks up to IEND (each framed, checked and taken into the model), then
// the joined image data inflated, unfiltered and stored row by row.
class TPngReader {
 public:
  TPngReader(TPngImage& Image, TStream& Stream) : FImage(Image), FStream(Stream) {}

  void Read() {
    ReadSignature();
    while (!FSeenEnd) TakeChunk(ReadChunk());
    CheckImageDataPresent();
    DecodeImageData();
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
    Chunk->LoadFromStream(FStream, Name, static_cast<int32_t>(Length));
    return Chunk;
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
    const uint64_t Budget = FImage.ReadOptions().MaxPixels;
    if (Budget != 0 && uint64_t{Width} * Height > Budget)
      TPngImage::RaiseError<EPNGSizeExceeds>(
          Format(msg::kPngPixelBudgetExceeded, Width, Height, static_cast<unsigned long long>(Budget)).c_str());
    if (!ValidHeaderPair(ColorType, Depth) || Filter != 0) TPngImage::RaiseError<EPngInvalidIHDR>(msg::kPngInvalidIHDR);
    if (Compression != 0) TPngImage::RaiseError<EPNGUnknownCompression>(msg::kPngUnknownCompression);
    if (Interlace > 1) TPngImage::RaiseError<EPNGUnknownInterlace>(msg::kPngUnknownInterlace);
    FFileDepth = Depth;
    // The memory holds 2-bit gray as 4-bit gray.
    const uint8_t StoredDepth = ColorType == COLOR_GRAYSCALE && Depth == 2 ? 4 : Depth;
    Header.IHDRData = {Width, Height, StoredDepth, ColorType, Compression, Filter, Interlace};
    FImage.SetInterlaceMethod(static_cast<TInterlaceMethod>(Interlace));
    FImage.Chunks().AppendItem(std::move(Chunk));
    Header.PrepareImageMemory();
  }

  // All IDAT chunks of a file are one object and one zlib stream: the
  // first stays in the list, emptied; the data of all is joined here.
  void TakeImageData(std::unique_ptr<TChunk> Chunk) {
    FCompressed.insert(FCompressed.end(), Chunk->Data(), Chunk->Data() + Chunk->DataSize());
    if (FSeenImageData) return;
    FSeenImageData = true;
    Chunk->ResizeData(0);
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
  // the deflated text (zTXt).
  static void TakeText(TChunktEXt& Text, bool Compressed) {
    const size_t Length = Text.DataSize();
    const char* D = reinterpret_cast<const char*>(Text.Data());
    const size_t Zero = std::find(D, D + Length, '\0') - D;
    Text.SetKeyword(std::string(D, Zero));
    if (!Compressed) {
      Text.SetText(Zero < Length ? std::string(D + Zero + 1, Length - Zero - 1) : std::string());
    } else if (Zero + 2 <= Length) {
      Text.SetText(InflateText(Text.Data() + Zero + 2, Length - Zero - 2));
    }
  }

  void CheckImageDataPresent() const {
    if (!FSeenImageData) TPngImage::RaiseError<EPNGMissingMultipleIDAT>(msg::kPngMissingMultipleIDAT);
    if (FCompressed.empty()) TPngImage::RaiseError<EPNGNoImageData>(msg::kPngNoImageData);
  }

  TDataLayout Layout() const {
    TDataLayout L;
    const unsigned ColorType = FImage.Header()->ColorType();
    L.Channels = ColorType == COLOR_RGB ? 3 : ColorType == COLOR_GRAYSCALEALPHA ? 2 : ColorType == COLOR_RGBALPHA ? 4 : 1;
    L.PixelBytes = std::max(1u, L.Channels * FFileDepth / 8);
    if (FImage.InterlaceMethod() == TInterlaceMethod::imAdam7) L.Passes.assign(std::begin(kAdam7Passes), std::end(kAdam7Passes));
    else L.Passes.push_back(kWholeImage);
    return L;
  }

  uint32_t RowBytes(const TDataLayout& L, uint32_t Columns) const {
    return static_cast<uint32_t>((uint64_t{Columns} * L.Channels * FFileDepth + 7) / 8);
  }

  // Every row of every pass with its filter byte; the sum is checked
  // before anything is allocated for it.
  size_t ExpectedDataSize(const TDataLayout& L, uint32_t Width, uint32_t Height) const {
    size_t Expected = 0;
    for (const TPass& P : L.Passes) {
      const uint32_t Columns = L.Columns(P, Width), Rows = L.Rows(P, Height);
      if (Columns == 0 || Rows == 0) continue;
      Expected += CheckedProduct(Rows, uint64_t{RowBytes(L, Columns)} + 1);
      if (Expected > kMaxPngBlock) RaiseOutOfMemory();
    }
    return Expected;
  }

  // The rows are inflated one at a time into two buffers (this row and
  // the one above), unfiltered and stored, so that the whole filtered data
  // never needs to be held. The sum of the rows was checked first.
  void DecodeImageData() {
    TChunkIHDR* H = FImage.Header();
    const uint32_t Width = H->Width(), Height = H->Height();
    const TDataLayout L = Layout();
    size_t Left = ExpectedDataSize(L, Width, Height);
    TInflater Inflater(FCompressed.data(), FCompressed.size());
    const TRowStore Storer{FImage, H->ColorType(), FFileDepth, H->BitmapInfo.bmiHeader.biBitCount};
    std::vector<uint8_t> Buffers;
    for (const TPass& P : L.Passes) {
      const uint32_t Columns = L.Columns(P, Width), Rows = L.Rows(P, Height);
      if (Columns == 0 || Rows == 0) continue;
      const uint32_t Bytes = RowBytes(L, Columns);
      // Each pass starts with a zero row above its first row.
      Buffers.assign(2 * (size_t{Bytes} + 1), 0);
      uint8_t* Current = Buffers.data();
      uint8_t* Above = Current + Bytes + 1;
      for (uint32_t R = 0; R < Rows; ++R) {
        Left -= size_t{Bytes} + 1;
        InflateRow(Inflater, Current, size_t{Bytes} + 1, Left == 0);
        const uint8_t Filter = Current[0];
        if (Filter > kLastFilterType) TPngImage::RaiseError<EPNGUnknownFilter>(msg::kPngUnknownFilter);
        UnfilterRow(Filter, Current + 1, Above + 1, Bytes, L.PixelBytes);
        Storer.Store(Current + 1, P.RowStart + R * P.RowStep, P, Columns);
        std::swap(Current, Above);
      }
    }
    FCompressed = {};
  }

  // Exactly Size bytes of the stream; the last row may end it. Bytes after
  // the last row are ignored, missing ones are not.
  static void InflateRow(TInflater& Inflater, uint8_t* Row, size_t Size, bool Last) {
    const int Result = Inflater.Inflate(Row, Size, Last ? Z_FINISH : Z_NO_FLUSH);
    if (Inflater.OutputLeft() != 0 || (Result != Z_STREAM_END && Result != Z_BUF_ERROR && Result != Z_OK))
      RaiseZlib(Result == Z_STREAM_END || Result == Z_OK ? Z_BUF_ERROR : Result);
  }

  TPngImage& FImage;
  TStream& FStream;
  std::vector<uint8_t> FCompressed;
  bool FSeenImageData = false;
  bool FSeenEnd = false;
  unsigned FFileDepth = 0;
};

void TPngImage::LoadFromStream(TStream& Stream) {
  ClearChunkList();
  fInterlaceMethod = TInterlaceMethod::imNone;
  // A broken file leaves the image empty.
  struct TClearOnFailure {
    TPngImage& Image;
    bool Done = false;
    ~TClearOnFailure() {
      if (!Done) Image.ClearChunkList();
    }
  } Guard{*this};
  TPngReader(*this, Stream).Read();
  Guard.Done = true;
}

}  // namespace henkan
