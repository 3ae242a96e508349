// The image data: every row of the pixel memory in PNG sample order,
// filtered, deflated in one zlib stream and cut into IDAT chunks.
#include <algorithm>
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
  // A bit count of 0 marks a pair without a stored form and fails here. The bitmap's size must
  // equal the header's exactly, and a separate alpha plane is demanded just for the two alpha
  // colour types.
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

  // Where the progress goes, when a handler listens: the share of the
  // filtered rows' bytes deflate has taken, in whole percent.
  TPngImage* Listener = nullptr;
  uint64_t TotalBytes = 0;
  int ShownPercent = 0;

  // Filter byte, then the filtered row.
  void WriteRow(uint32_t RowBytes, uint32_t RowOffset) {
    const uint8_t Filter = ChooseRowFilter(Filters, RowBytes, RowOffset, Buffers);
    Deflate.DeflateToIdat(&Filter, 1);
    Deflate.DeflateToIdat(Buffers[FilterBuffer(static_cast<TFilter>(Filter))], RowBytes);
    if (Listener != nullptr) ReportTaken();
  }

  void ReportTaken() {
    const int Percent = static_cast<int>(std::min<uint64_t>(Deflate.TakenBytes() * 100 / TotalBytes, 100));
    if (Percent == ShownPercent) return;
    ShownPercent = Percent;
    Listener->Progress(Listener, TProgressStage::psRunning, static_cast<uint8_t>(Percent), false, TRect{},
                       std::string());
  }
};

namespace {

// The bytes of all filtered rows (a filter byte each) the image's data
// holds, interlaced or not.
uint64_t FilteredBytes(const TChunkIHDR& H, TInterlaceMethod Interlace, uint32_t RowBytes) {
  if (Interlace != TInterlaceMethod::imAdam7) return uint64_t{H.Height()} * (uint64_t{RowBytes} + 1);
  uint64_t Total = 0;
  for (const TAdam7Pass& Pass : kAdam7Passes) {
    const uint32_t Columns =
        H.Width() > Pass.ColumnStart ? (H.Width() - Pass.ColumnStart + Pass.ColumnStep - 1) / Pass.ColumnStep : 0;
    const uint32_t Rows = H.Height() > Pass.RowStart ? (H.Height() - Pass.RowStart + Pass.RowStep - 1) / Pass.RowStep : 0;
    const uint32_t PassBytes = TPngImage::PackedRowBytes(Columns, H.ColorType(), H.BitDepth());
    if (PassBytes != 0) Total += uint64_t{Rows} * (uint64_t{PassBytes} + 1);
  }
  return Total;
}

}  // namespace

TChunkIDAT::TChunkIDAT(TPngImage* Owner) : TChunk(Owner, &ClassInfo) {}
TChunkIDAT::~TChunkIDAT() = default;

// Row_Bytes must be set before this runs. Buffers are sized for a full-width row, so the shorter
// Adam7 rows fit too. The zeroed previous row serves as the row above the first one, and filters
// that are not enabled get no buffer.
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
  Encoder.TotalBytes = FilteredBytes(*Header, fOwner->InterlaceMethod(), Row_Bytes);
  // Reported only to a listener: a save nobody watches pays nothing.
  if (fOwner->OnProgress() && Encoder.TotalBytes != 0) Encoder.Listener = fOwner;
  struct TEnding {
    TPngImage* Listener;
    bool Done = false;
    ~TEnding() {
      if (!Listener) return;
      // A listener's failure at the end must not end the process mid-unwinding.
      try {
        Listener->Progress(Listener, TProgressStage::psEnding, Done ? 100 : 0, false, TRect{}, std::string());
      } catch (...) {
      }
    }
  } Ending{Encoder.Listener};
  if (Encoder.Listener) Encoder.Listener->Progress(Encoder.Listener, TProgressStage::psStarting, 0, false, TRect{}, std::string());
  if (fOwner->InterlaceMethod() == TInterlaceMethod::imAdam7) EncodeRowsAdam7(Encoder);
  else EncodeRowsNonInterlaced(Encoder);
  Encoder.Deflate.EndIdatDeflate();
  Ending.Done = true;
}

void TChunkIDAT::EncodeRowsNonInterlaced(TEncoder& Encoder) {
  Encoder.Context.Pixels = {0, 1, static_cast<uint32_t>(ImageWidth)};
  for (int32_t Y = 0; Y < ImageHeight; ++Y) {
    Encoder.Encode(fOwner->ImageRow(Y), Encoder.Buffers[kRawRowBuffer], fOwner->AlphaChannelRow(Y), Encoder.Context);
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
                     fOwner->AlphaChannelRow(static_cast<int32_t>(Y)), Encoder.Context);
      Encoder.WriteRow(PassBytes, Offset);
    }
  }
  Encoder.Deflate.FinishIdatStream();
}

}  // namespace henkan
