// The image data: every row of the pixel memory in PNG sample order,
// filtered, deflated in one zlib stream and cut into IDAT chunks.
#include <cstring>

#include "png_deflate.h"
#include "png_filters.h"
#include <henkan/png/png_image.h>
#include "png_memory.h"
#include "png_messages.h"
#include "png_row_encoders.h"

namespace henkan {

namespace {

// The memory must have the form the header names, or the encoders would
// read past it.
bool MemoryMatchesHeader(const TChunkIHDR& H) {
  const unsigned Bits = TChunkIHDR::StoredBitsPerPixel(H.ColorType(), H.BitDepth());
  const TBitmapInfoHeader& Info = H.BitmapInfo.bmiHeader;
  const bool NeedsAlpha = H.ColorType() == COLOR_GRAYSCALEALPHA || H.ColorType() == COLOR_RGBALPHA;
  return Bits != 0 && H.ImageData && Info.biBitCount == Bits && Info.biWidth == static_cast<int32_t>(H.Width()) &&
         Info.biHeight == static_cast<int32_t>(H.Height()) && (!NeedsAlpha || H.ImageAlpha);
}

}  // namespace

struct TChunkIDAT::TEncoder {
  TIdatDeflateState Deflate;
  TRowEncoder Encode = nullptr;
  TRowEncodeContext Context{};
  TFilters Filters;
  TEncodeBuffers Buffers{};

  // Filter byte, then the filtered row.
  void WriteRow(uint32_t RowBytes, uint32_t RowOffset) {
    const uint8_t Filter = ChooseRowFilter(Filters, RowBytes, RowOffset, Buffers);
    Deflate.DeflateToIdat(&Filter, 1);
    Deflate.DeflateToIdat(Buffers[FilterBuffer(static_cast<TFilter>(Filter))], RowBytes);
  }
};

TChunkIDAT::TChunkIDAT(TPngImage* Owner) : TChunk(Owner, &ClassInfo) {}
TChunkIDAT::~TChunkIDAT() = default;

void TChunkIDAT::AllocateEncodeBuffers() {
  const TFilters Filters = fOwner->Filters();
  Encode_Buffer[kRawRowBuffer] = AllocateZeroed(Row_Bytes);
  Encode_Buffer[kPreviousRowBuffer] = AllocateZeroed(Row_Bytes);
  for (const TFilter F : {TFilter::pfSub, TFilter::pfUp, TFilter::pfAverage, TFilter::pfPaeth})
    if (Filters.Contains(F)) Encode_Buffer[FilterBuffer(F)] = AllocateZeroed(Row_Bytes);
}

void TChunkIDAT::FreeEncodeBuffers() {
  for (auto& Buffer : Encode_Buffer) Buffer.reset();
}

void TChunkIDAT::SaveToStream(TStream& Stream) {
  Header = fOwner->Header();
  ImageWidth = static_cast<int32_t>(Header->Width());
  ImageHeight = static_cast<int32_t>(Header->Height());
  fOwner->GetRowInfo(Row_Bytes, Offset);

  TEncoder Encoder;
  Encoder.Encode = RowEncoderFor(Header->ColorType(), Header->BitDepth());
  if (Encoder.Encode == nullptr || !MemoryMatchesHeader(*Header) || Row_Bytes == 0)
    TPngImage::RaiseError<EPNGInvalidSpec>(msg::kPngInvalidSpec);
  Encoder.Context.InverseGamma = fOwner->InverseGamma.data();
  Encoder.Context.BitDepth = Header->BitDepth();
  Encoder.Filters = fOwner->Filters();

  // The row buffers live for this save only, whatever happens in it.
  struct TRelease {
    TChunkIDAT* Chunk;
    ~TRelease() { Chunk->FreeEncodeBuffers(); }
  } Release{this};
  AllocateEncodeBuffers();
  for (size_t I = 0; I < Encode_Buffer.size(); ++I) Encoder.Buffers[I] = Encode_Buffer[I].get();

  Encoder.Deflate.StartIdatDeflate(Stream, fOwner->CompressionLevel(), static_cast<uint32_t>(fOwner->MaxIdatSize()));
  if (fOwner->InterlaceMethod() == TInterlaceMethod::imAdam7) EncodeRowsAdam7(Encoder);
  else EncodeRowsNonInterlaced(Encoder);
  Encoder.Deflate.EndIdatDeflate();
}

void TChunkIDAT::EncodeRowsNonInterlaced(TEncoder& Encoder) {
  Encoder.Context.Pixels = {0, 1, static_cast<uint32_t>(ImageWidth)};
  for (int32_t Y = 0; Y < ImageHeight; ++Y) {
    Encoder.Encode(fOwner->ImageRow(Y), Encoder.Buffers[kRawRowBuffer], fOwner->AlphaRow(Y), Encoder.Context);
    Encoder.WriteRow(Row_Bytes, Offset);
  }
  Encoder.Deflate.FinishIdatStream();
}

void TChunkIDAT::EncodeRowsAdam7(TEncoder& Encoder) {
  const uint32_t Width = static_cast<uint32_t>(ImageWidth);
  for (const TAdam7Pass& Pass : kAdam7Passes) {
    const uint32_t Columns = Width > Pass.ColumnStart ? (Width - Pass.ColumnStart + Pass.ColumnStep - 1) / Pass.ColumnStep : 0;
    const uint32_t PassBytes = TPngImage::PackedRowBytes(Columns, Header->ColorType(), Header->BitDepth());
    // Each pass starts over with a zero row above its first row.
    std::memset(Encoder.Buffers[kPreviousRowBuffer], 0, PassBytes);
    if (PassBytes == 0) continue;
    Encoder.Context.Pixels = {Pass.ColumnStart, Pass.ColumnStep, Columns};
    for (uint32_t Y = Pass.RowStart; Y < static_cast<uint32_t>(ImageHeight); Y += Pass.RowStep) {
      Encoder.Encode(fOwner->ImageRow(static_cast<int32_t>(Y)), Encoder.Buffers[kRawRowBuffer],
                     fOwner->AlphaRow(static_cast<int32_t>(Y)), Encoder.Context);
      Encoder.WriteRow(PassBytes, Offset);
    }
  }
  Encoder.Deflate.FinishIdatStream();
}

}  // namespace henkan
