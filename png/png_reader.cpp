// Reading a PNG stream into the chunk model and the pixel memory: the
// signature, every chunk with its CRC, the header checks, the palette and
// key, and the image data inflated, unfiltered and de-interlaced into the
// memory forms the writer uses. 2-bit gray becomes 4-bit gray, as the
// memory holds it.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "png/png_chunk_stream.h"
#include "png/png_filters.h"
#include "png/png_image.h"
#include "png/png_memory.h"
#include "png/png_messages.h"

namespace henkan {

namespace {

struct TPass {
  uint32_t RowStart, ColumnStart, RowStep, ColumnStep;
};
constexpr TPass kWholeImage = {0, 0, 1, 1};
constexpr TPass kAdam7[7] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                             {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

uint32_t PassCount(uint32_t Size, uint32_t Start, uint32_t Step) { return Size > Start ? (Size - Start + Step - 1) / Step : 0; }

bool IsCriticalName(const TChunkName& Name) { return (Name[0] & 0x20) == 0; }

[[noreturn]] void RaiseZlib(int Result) {
  const char* Text = Result >= Z_VERSION_ERROR && Result <= Z_NEED_DICT ? msg::kZlibResultTexts[Result - Z_VERSION_ERROR] : "";
  throw EPNGZLIBError(std::string(msg::kPngZLIBError) + Text);
}

// Inflates a whole zlib stream into exactly Expected bytes.
std::vector<uint8_t> InflateExactly(const std::vector<uint8_t>& Input, size_t Expected) {
  std::vector<uint8_t> Output(Expected);
  z_stream Z{};
  if (const int R = inflateInit(&Z); R != Z_OK) RaiseZlib(R);
  Z.next_in = const_cast<Bytef*>(Input.data());
  Z.avail_in = static_cast<uInt>(Input.size());
  Z.next_out = Output.data();
  Z.avail_out = static_cast<uInt>(Expected);
  const int Result = inflate(&Z, Z_FINISH);
  const size_t Produced = Expected - Z.avail_out;
  inflateEnd(&Z);
  // Trailing bytes after the rows are ignored, missing ones are not.
  if (Produced != Expected || (Result != Z_STREAM_END && Result != Z_BUF_ERROR && Result != Z_OK))
    RaiseZlib(Result == Z_STREAM_END || Result == Z_OK ? Z_BUF_ERROR : Result);
  return Output;
}

void Unfilter(uint8_t Type, uint8_t* Row, const uint8_t* Prev, uint32_t N, uint32_t D) {
  for (uint32_t I = 0; I < N; ++I) {
    const uint8_t Left = I >= D ? Row[I - D] : 0, Up = Prev[I], UpLeft = I >= D ? Prev[I - D] : 0;
    switch (Type) {
      case 0: break;
      case 1: Row[I] = static_cast<uint8_t>(Row[I] + Left); break;
      case 2: Row[I] = static_cast<uint8_t>(Row[I] + Up); break;
      case 3: Row[I] = static_cast<uint8_t>(Row[I] + ((unsigned{Left} + Up) >> 1)); break;
      case 4: Row[I] = static_cast<uint8_t>(Row[I] + PredictPaeth(Left, Up, UpLeft)); break;
      default: TPngImage::RaiseError<EPNGZLIBError>((std::string(msg::kPngZLIBError) + msg::kZlibResultTexts[3]).c_str());
    }
  }
}

// One decoded row of samples into the memory at the pass's columns.
struct TRowStore {
  TPngImage& Image;
  unsigned ColorType, FileDepth, StoredDepth;

  void Store(const uint8_t* Samples, uint32_t Y, const TPass& Pass, uint32_t Count) const {
    uint8_t* Row = Image.ImageRow(static_cast<int32_t>(Y));
    uint8_t* Alpha = Image.AlphaRow(static_cast<int32_t>(Y));
    uint8_t* Extra = Image.ExtraRow(static_cast<int32_t>(Y));
    const bool Wide = FileDepth == 16;
    const auto& GT = Image.GammaTable;
    for (uint32_t I = 0, X = Pass.ColumnStart; I < Count; ++I, X += Pass.ColumnStep) {
      switch (ColorType) {
        case COLOR_GRAYSCALE:
        case COLOR_PALETTE:
          if (Wide) {
            Row[X] = Samples[2 * I];
            Extra[X] = Samples[2 * I + 1];
          } else {
            const unsigned D = FileDepth, S = StoredDepth;
            unsigned V = (Samples[I * D / 8] >> (8 - D - (I * D) % 8)) & ((1u << D) - 1);
            if (ColorType == COLOR_GRAYSCALE && D == 2) V *= 5;  // 2-bit gray as 4-bit gray
            const unsigned Shift = 8 - S - (X * S) % 8;
            uint8_t& Byte = Row[X * S / 8];
            Byte = static_cast<uint8_t>((Byte & ~(((1u << S) - 1) << Shift)) | (V << Shift));
          }
          break;
        case COLOR_RGB:
        case COLOR_RGBALPHA: {
          const unsigned Channels = ColorType == COLOR_RGB ? 3 : 4, Step = Wide ? 2 : 1;
          const uint8_t* P = Samples + size_t{I} * Channels * Step;
          uint8_t* Out = Row + 3 * size_t{X};
          for (unsigned C = 0; C < 3; ++C) {
            Out[2 - C] = GT[P[C * Step]];
            if (Wide) Extra[3 * size_t{X} + 2 - C] = P[C * Step + 1];
          }
          if (Alpha != nullptr) Alpha[X] = P[3 * Step];
          break;
        }
        case COLOR_GRAYSCALEALPHA: {
          const unsigned Step = Wide ? 2 : 1;
          const uint8_t* P = Samples + size_t{I} * 2 * Step;
          Row[X] = P[0];
          if (Wide) Extra[X] = P[1];
          Alpha[X] = P[Step];
          break;
        }
        default:
          break;
      }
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

}  // namespace

void TPngImage::LoadFromStream(TStream& Stream) {
  ClearChunkList();
  fInterlaceMethod = TInterlaceMethod::imNone;
  uint8_t Signature[8];
  if (Stream.Read(Signature, 8) != 8 || std::memcmp(Signature, kPngSignature.data(), 8) != 0)
    RaiseError<EPNGInvalidFileHeader>(msg::kPngInvalidFileHeader);

  // Built aside and installed whole, so that a broken file leaves the image
  // empty.
  TPngImage& Self = *this;
  struct TClearOnFailure {
    TPngImage& Image;
    bool Done = false;
    ~TClearOnFailure() {
      if (!Done) Image.ClearChunkList();
    }
  } Guard{Self};

  std::vector<uint8_t> Compressed;
  bool SeenIdat = false, SeenEnd = false;
  unsigned FileDepth = 0;
  while (!SeenEnd) {
    uint8_t Head[8];
    if (Stream.Read(Head, 8) != 8) RaiseError<EPngUnexpectedEnd>(msg::kPngUnexpectedEnd);
    const uint32_t Length = GetBigEndian32(Head);
    TChunkName Name;
    std::memcpy(Name.data(), Head + 4, 4);
    if (Length > 0x7FFFFFFF) RaiseError<EPngInvalidCRC>(msg::kPngInvalidCRC);
    const bool First = fChunkList->Count() == 0;
    if (First && ChunkNameText(Name) != "IHDR") RaiseError<EPNGIHDRNotFirst>(msg::kPngIHDRNotFirst);

    std::unique_ptr<TChunk> Chunk = CreateChunkForName(this, Name);
    if (Chunk->ClassType() == ChunkClassOf<TChunk>() && IsCriticalName(Name))
      RaiseError<EPNGUnknownCriticalChunk>(msg::kPngUnknownCriticalChunk);
    Chunk->LoadFromStream(Stream, Name, static_cast<int32_t>(Length));
    const TChunkClass Class = Chunk->ClassType();

    if (Class == ChunkClassOf<TChunkIDAT>()) {
      // All IDAT chunks of the file are one object and one zlib stream.
      Compressed.insert(Compressed.end(), Chunk->Data(), Chunk->Data() + Chunk->DataSize());
      if (SeenIdat) continue;
      SeenIdat = true;
      Chunk->ResizeData(0);
    } else if (Class == ChunkClassOf<TChunkIHDR>()) {
      if (!First) RaiseError<EPngInvalidIHDR>(msg::kPngInvalidIHDR);
      auto* H = static_cast<TChunkIHDR*>(Chunk.get());
      if (Length != 13) RaiseError<EPngInvalidIHDR>(msg::kPngInvalidIHDR);
      const uint8_t* D = H->Data();
      const uint32_t Width = GetBigEndian32(D), Height = GetBigEndian32(D + 4);
      if (Width == 0 || Height == 0 || Width > 65535 || Height > 65535) RaiseError<EPNGSizeExceeds>(msg::kPngSizeExceeds);
      if (!ValidHeaderPair(D[9], D[8]) || D[11] != 0) RaiseError<EPngInvalidIHDR>(msg::kPngInvalidIHDR);
      if (D[10] != 0) RaiseError<EPNGUnknownCompression>(msg::kPngUnknownCompression);
      if (D[12] > 1) RaiseError<EPNGUnknownInterlace>(msg::kPngUnknownInterlace);
      FileDepth = D[8];
      H->IHDRData = {Width, Height, static_cast<uint8_t>(D[9] == COLOR_GRAYSCALE && D[8] == 2 ? 4 : D[8]), D[9],
                     D[10], D[11], D[12]};
      fInterlaceMethod = static_cast<TInterlaceMethod>(D[12]);
      fChunkList->AppendItem(std::move(Chunk));
      H->PrepareImageMemory();
      continue;
    } else if (Class == ChunkClassOf<TChunkPLTE>()) {
      TChunkIHDR* H = Header();
      // A palette is meaningless in gray images, and PNG forbids it there.
      if (H->ColorType() == COLOR_GRAYSCALE || H->ColorType() == COLOR_GRAYSCALEALPHA) continue;
      if (Length == 0 || Length % 3 != 0 || Length > 768) RaiseError<EPNGInvalidPalette>(msg::kPngInvalidPalette);
      if (H->HasPalette) {
        const uint32_t Count = Length / 3;
        std::vector<TPaletteEntry> Entries(1u << H->BitmapInfo.bmiHeader.biBitCount);
        for (uint32_t I = 0; I < Count && I < Entries.size(); ++I)
          Entries[I] = {GammaTable[Chunk->Data()[3 * I]], GammaTable[Chunk->Data()[3 * I + 1]], GammaTable[Chunk->Data()[3 * I + 2]], 0};
        ReplacePalette(CreatePalette(Entries), true);
        static_cast<TChunkPLTE*>(Chunk.get())->SetCount(static_cast<int32_t>(Count));
      }
    } else if (Class == ChunkClassOf<TChunktRNS>()) {
      auto* Trns = static_cast<TChunktRNS*>(Chunk.get());
      TChunkIHDR* H = Header();
      Trns->PaletteValues.fill(255);
      std::copy_n(Trns->Data(), std::min<uint32_t>(Length, 256), Trns->PaletteValues.begin());
      if (H->ColorType() == COLOR_GRAYSCALE && FileDepth == 2) Trns->PaletteValues[1] = static_cast<uint8_t>(Trns->PaletteValues[1] * 5);
      unsigned Partial = 0;
      for (uint32_t I = 0; I < std::min<uint32_t>(Length, 256); ++I) Partial += Trns->PaletteValues[I] != 255;
      Trns->fBitTransparency = H->ColorType() != COLOR_PALETTE || Partial == 1;
    } else if (Class == ChunkClassOf<TChunkpHYs>() && Length == 9) {
      auto* Phys = static_cast<TChunkpHYs*>(Chunk.get());
      Phys->SetPPUnitX(GetBigEndian32(Phys->Data()));
      Phys->SetPPUnitY(GetBigEndian32(Phys->Data() + 4));
      Phys->SetUnitType(Phys->Data()[8] == 1 ? TUnitType::utMeter : TUnitType::utUnknown);
    } else if (Class == ChunkClassOf<TChunktIME>() && Length == 7) {
      auto* Time = static_cast<TChunktIME*>(Chunk.get());
      const uint8_t* D = Time->Data();
      Time->SetYear(static_cast<uint16_t>((D[0] << 8) | D[1]));
      Time->SetMonth(D[2]), Time->SetDay(D[3]), Time->SetHour(D[4]), Time->SetMinute(D[5]), Time->SetSecond(D[6]);
    } else if (Class == ChunkClassOf<TChunktEXt>() || Class == ChunkClassOf<TChunkzTXt>()) {
      auto* Text = static_cast<TChunktEXt*>(Chunk.get());
      const char* D = reinterpret_cast<const char*>(Text->Data());
      const size_t Zero = std::find(D, D + Length, '\0') - D;
      Text->SetKeyword(std::string(D, Zero));
      if (Class == ChunkClassOf<TChunktEXt>()) {
        Text->SetText(Zero < Length ? std::string(D + Zero + 1, Length - Zero - 1) : std::string());
      } else if (Zero + 2 <= Length) {
        std::string Inflated;
        z_stream Z{};
        inflateInit(&Z);
        Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(D + Zero + 2));
        Z.avail_in = static_cast<uInt>(Length - Zero - 2);
        char Buffer[4096];
        int R = Z_OK;
        while (R == Z_OK) {
          Z.next_out = reinterpret_cast<Bytef*>(Buffer);
          Z.avail_out = sizeof Buffer;
          R = inflate(&Z, Z_NO_FLUSH);
          Inflated.append(Buffer, sizeof Buffer - Z.avail_out);
        }
        inflateEnd(&Z);
        if (R != Z_STREAM_END) RaiseZlib(R);
        Text->SetText(std::move(Inflated));
      }
    } else if (Class == ChunkClassOf<TChunkIEND>()) {
      SeenEnd = true;
    }
    fChunkList->AppendItem(std::move(Chunk));
  }
  if (!SeenIdat) RaiseError<EPNGMissingMultipleIDAT>(msg::kPngMissingMultipleIDAT);
  if (Compressed.empty()) RaiseError<EPNGNoImageData>(msg::kPngNoImageData);

  TChunkIHDR* H = Header();
  const uint32_t Width = H->Width(), Height = H->Height();
  const unsigned ColorType = H->ColorType();
  const unsigned Channels = ColorType == COLOR_RGB ? 3 : ColorType == COLOR_GRAYSCALEALPHA ? 2 : ColorType == COLOR_RGBALPHA ? 4 : 1;
  const uint32_t PixelBytes = std::max(1u, Channels * FileDepth / 8);
  std::vector<TPass> Passes;
  if (fInterlaceMethod == TInterlaceMethod::imAdam7) Passes.assign(std::begin(kAdam7), std::end(kAdam7));
  else Passes.push_back(kWholeImage);

  size_t Expected = 0;
  for (const TPass& P : Passes) {
    const uint64_t Columns = PassCount(Width, P.ColumnStart, P.ColumnStep), Rows = PassCount(Height, P.RowStart, P.RowStep);
    if (Columns == 0 || Rows == 0) continue;
    const uint64_t RowBytes = (Columns * Channels * FileDepth + 7) / 8;
    Expected += CheckedProduct(Rows, RowBytes + 1);
    if (Expected > kMaxPngBlock) RaiseOutOfMemory();
  }
  std::vector<uint8_t> Raw = InflateExactly(Compressed, Expected);
  Compressed = {};

  const TRowStore Storer{*this, ColorType, FileDepth, H->BitmapInfo.bmiHeader.biBitCount};
  size_t At = 0;
  for (const TPass& P : Passes) {
    const uint32_t Columns = PassCount(Width, P.ColumnStart, P.ColumnStep), Rows = PassCount(Height, P.RowStart, P.RowStep);
    if (Columns == 0 || Rows == 0) continue;
    const uint32_t RowBytes = static_cast<uint32_t>((uint64_t{Columns} * Channels * FileDepth + 7) / 8);
    std::vector<uint8_t> Zero(RowBytes, 0);
    const uint8_t* Prev = Zero.data();
    for (uint32_t R = 0; R < Rows; ++R) {
      uint8_t* Row = Raw.data() + At + 1;
      Unfilter(Raw[At], Row, Prev, RowBytes, PixelBytes);
      Storer.Store(Row, P.RowStart + R * P.RowStep, P, Columns);
      Prev = Row;
      At += size_t{RowBytes} + 1;
    }
  }
  Guard.Done = true;
}

}  // namespace henkan
