/*
 * Compresses with zlib in two ways. DeflateBuffer turns a memory block into one complete stream in
 * a growing vector, and reports failure as false with a message. TIdatDeflateState keeps one
 * compressor running over many calls and reports failure by exception: StartIdatDeflate comes
 * first, then DeflateToIdat for the data, FinishIdatStream for the rest, and EndIdatDeflate to
 * release it. Its output gathers in a fixed buffer that leaves as an IDAT chunk when full.
 */
#include "png_deflate.h"

#include <algorithm>

#include "png_chunk_stream.h"
#include <henkan/png/png_exceptions.h>
#include "png_memory.h"
#include "png_messages.h"

namespace henkan {

namespace {

// The texts run from Z_VERSION_ERROR (-6) to Z_NEED_DICT (2), so Z_OK sits at index 6.
const char* ZlibResultText(int Result) {
  if (Result < Z_VERSION_ERROR || Result > Z_NEED_DICT) return "";
  return msg::kZlibResultTexts[Result - Z_VERSION_ERROR];
}

// zlib counts in 32 bits; larger blocks go in slices.
constexpr size_t kMaxZlibSlice = 1u << 30;

}  // namespace

bool DeflateBuffer(const uint8_t* Input, size_t InputSize, int Level, std::vector<uint8_t>& Output,
                   std::string& Message) {
  Output.clear();
  z_stream Z{};
  if (const int R = deflateInit(&Z, Level); R != Z_OK) {
    Message = Z.msg != nullptr ? Z.msg : ZlibResultText(R);
    return false;
  }
  // Sized from the first slice alone; the loop doubles it when fewer than 4096 bytes are free.
  Output.resize(deflateBound(&Z, static_cast<uLong>(std::min(InputSize, kMaxZlibSlice))) + 64);
  size_t Done = 0, Written = 0;
  int Result = Z_OK;
  while (Result != Z_STREAM_END) {
    const size_t Slice = std::min(InputSize - Done, kMaxZlibSlice);
    Z.next_in = const_cast<Bytef*>(Input + Done);
    Z.avail_in = static_cast<uInt>(Slice);
    if (Output.size() - Written < 4096) Output.resize(Output.size() * 2);
    Z.next_out = Output.data() + Written;
    Z.avail_out = static_cast<uInt>(std::min(Output.size() - Written, kMaxZlibSlice));
    const uInt OutBefore = Z.avail_out;
    // Once Z_FINISH is given, zlib wants it on each later call too. That holds here, as Done +
    // Slice still equals InputSize when the last slice is taken in parts.
    Result = deflate(&Z, Done + Slice == InputSize ? Z_FINISH : Z_NO_FLUSH);
    Done += Slice - Z.avail_in;
    Written += OutBefore - Z.avail_out;
    // Z_BUF_ERROR means a pass made no progress; the next one offers fresh room.
    if (Result != Z_OK && Result != Z_STREAM_END && Result != Z_BUF_ERROR) {
      Message = Z.msg != nullptr ? Z.msg : ZlibResultText(Result);
      deflateEnd(&Z);
      Output.clear();
      return false;
    }
  }
  deflateEnd(&Z);
  Output.resize(Written);
  return true;
}

void WriteIdatChunk(TStream& Stream, const uint8_t* Data, uint32_t Length) {
  WriteChunk(Stream, MakeChunkName("IDAT"), Data, Length);
}

void TIdatDeflateState::StartIdatDeflate(TStream& AStream, int Level, uint32_t BufferSize) {
  EndIdatDeflate();
  ZLIBStream = z_stream{};
  Data = AllocateZeroed(BufferSize);
  DataSize = BufferSize;
  Stream = &AStream;
  ZLIBStream.next_out = Data.get();
  ZLIBStream.avail_out = DataSize;
  const int Result = deflateInit(&ZLIBStream, Level);
  // A refused level or a lack of memory would leave deflate making no
  // progress; raise instead of writing an empty or endless stream.
  if (Result != Z_OK) RaiseZlibError(Result);
  // Set after deflateInit succeeds, so a failed start does not lead to deflateEnd.
  Started = true;
}

// Expects avail_out at 0, since the chunk takes all DataSize bytes.
void TIdatDeflateState::FlushFullBuffer() {
  WriteIdatChunk(*Stream, Data.get(), DataSize);
  ZLIBStream.next_out = Data.get();
  ZLIBStream.avail_out = DataSize;
}

void TIdatDeflateState::DeflateToIdat(const uint8_t* Buffer, uint32_t Length) {
  ZLIBStream.next_in = const_cast<Bytef*>(Buffer);
  ZLIBStream.avail_in = Length;
  // Input taken here may still be held inside zlib; FinishIdatStream brings it out.
  while (ZLIBStream.avail_in > 0) {
    const int Result = deflate(&ZLIBStream, Z_NO_FLUSH);
    if (Result != Z_OK && Result != Z_BUF_ERROR) RaiseZlibError(Result);
    if (ZLIBStream.avail_out == 0) FlushFullBuffer();
  }
}

void TIdatDeflateState::FinishIdatStream() {
  ZLIBStream.next_in = nullptr;
  ZLIBStream.avail_in = 0;
  for (;;) {
    const int Result = deflate(&ZLIBStream, Z_FINISH);
    if (Result == Z_STREAM_END) break;
    if (Result != Z_OK && Result != Z_BUF_ERROR) RaiseZlibError(Result);
    // Short of room: the buffer is full, so it leaves as a whole chunk.
    if (ZLIBStream.avail_out == 0) FlushFullBuffer();
  }
  const uint32_t Filled = DataSize - ZLIBStream.avail_out;
  // Nothing is left when the stream ends right after a flush, and no empty chunk is written.
  if (Filled > 0) WriteIdatChunk(*Stream, Data.get(), Filled);
  ZLIBStream.next_out = Data.get();
  ZLIBStream.avail_out = DataSize;
}

// May be called repeatedly: Started guards deflateEnd, and both StartIdatDeflate and the
// destructor come through here.
void TIdatDeflateState::EndIdatDeflate() {
  if (Started) deflateEnd(&ZLIBStream);
  Started = false;
  Data.reset();
  DataSize = 0;
}

void TIdatDeflateState::RaiseZlibError(int Result) {
  if (Result == Z_MEM_ERROR) throw EPNGOutMemory(msg::kPngOutMemory);
  throw EPNGZLIBError(std::string(msg::kPngZLIBError) + ZlibResultText(Result));
}

}  // namespace henkan
