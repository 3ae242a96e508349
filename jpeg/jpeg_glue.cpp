#include "jpeg_glue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <jerror.h>

#include "jpeg_messages.h"
#include <henkan/platform/format.h>
#include <henkan/platform/system.h>

namespace henkan::jpeg_glue {

uint32_t (*ProgressTickCount)() = &GetTickCount;

namespace {

TFailureTrap& TrapOf(j_common_ptr Info) { return *static_cast<TFailureTrap*>(Info->client_data); }

// Runs Body; what it raises is parked in the trap. True when it returned.
template <class F>
bool CatchInto(TFailureTrap& Trap, F&& Body) noexcept {
  try {
    Body();
    return true;
  } catch (...) {
    Trap.Failure = std::current_exception();
    return false;
  }
}

// Runs a callback body inside the library; a failure leaves the library.
template <class F>
void RunCallback(j_common_ptr Info, F&& Body) {
  TFailureTrap& Trap = TrapOf(Info);
  if (CatchInto(Trap, Body)) return;
  std::longjmp(Trap.Jump, 1);
}

// --- error manager ---------------------------------------------------------

void ErrorExit(j_common_ptr Info) {
  TFailureTrap& Trap = TrapOf(Info);
  const int Code = Info->err->msg_code;
  // libjpeg's own text, from its message table by its own formatter (ours
  // formats nothing, so that nothing is ever printed).
  char Text[JMSG_LENGTH_MAX];
  jpeg_error_mgr Standard;
  jpeg_std_error(&Standard);
  Standard.format_message(Info, Text);
  CatchInto(Trap, [Code, &Text] { throw EJPEG(Format(msg::kJPEGError, Code), Text); });
  std::longjmp(Trap.Jump, 1);
}

void EmitMessage(j_common_ptr, int) {}
// While decoding, warnings (level -1: data the library decodes past) are
// counted for the caller; traces stay dropped.
void EmitDecodeMessage(j_common_ptr Info, int Level) {
  if (Level >= 0) return;
  TJPEGDecodeDamage& Damage = reinterpret_cast<TDecompressContext*>(Info->err)->Damage;
  if (Damage.Warnings++ == 0) Damage.FirstCode = Info->err->msg_code;
}
void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char* Buffer) { Buffer[0] = '\0'; }

void ResetErrorManager(j_common_ptr Info) {
  Info->err->num_warnings = 0;
  Info->err->msg_code = 0;
}

// --- destination manager ---------------------------------------------------

struct TStreamDestination {
  jpeg_destination_mgr Pub;
  TStream* Stream;
  JOCTET* Buffer;
};

TStreamDestination& DestinationOf(j_compress_ptr Info) {
  return *reinterpret_cast<TStreamDestination*>(Info->dest);
}

// Writes Count buffered bytes; a stream that takes fewer is the library's
// file-write failure.
void FlushBuffer(j_compress_ptr Info, size_t Count) {
  TStreamDestination& D = DestinationOf(Info);
  int64_t Written = 0;
  RunCallback(reinterpret_cast<j_common_ptr>(Info),
              [&] { Written = D.Stream->Write(D.Buffer, static_cast<int64_t>(Count)); });
  if (Written != static_cast<int64_t>(Count)) ERREXIT(Info, JERR_FILE_WRITE);
}

void InitDestination(j_compress_ptr Info) {
  TStreamDestination& D = DestinationOf(Info);
  D.Buffer = static_cast<JOCTET*>(
      (*Info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(Info), JPOOL_IMAGE, kOutputBufferSize));
  D.Pub.next_output_byte = D.Buffer;
  D.Pub.free_in_buffer = kOutputBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr Info) {
  // The library calls this with the whole buffer full, whatever
  // free_in_buffer says.
  FlushBuffer(Info, kOutputBufferSize);
  TStreamDestination& D = DestinationOf(Info);
  D.Pub.next_output_byte = D.Buffer;
  D.Pub.free_in_buffer = kOutputBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr Info) {
  const size_t Count = kOutputBufferSize - DestinationOf(Info).Pub.free_in_buffer;
  if (Count > 0) FlushBuffer(Info, Count);
}

// --- source manager --------------------------------------------------------

const JOCTET kFakeEOI[] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr Info) {
  // The data ended early: what has been decoded stays, the rest of the
  // picture is left as the library fills it (its own stdio source does the
  // same).
  WARNMS(Info, JWRN_JPEG_EOF);
  Info->src->next_input_byte = kFakeEOI;
  Info->src->bytes_in_buffer = sizeof(kFakeEOI);
  return TRUE;
}

void SkipInputData(j_decompress_ptr Info, long Count) {
  if (Count <= 0) return;
  jpeg_source_mgr& Src = *Info->src;
  if (static_cast<unsigned long>(Count) > Src.bytes_in_buffer) {
    // Skipping past the end: the next read meets the end of the data.
    Src.next_input_byte += Src.bytes_in_buffer;
    Src.bytes_in_buffer = 0;
    return;
  }
  Src.next_input_byte += Count;
  Src.bytes_in_buffer -= static_cast<size_t>(Count);
}

void TermSource(j_decompress_ptr) {}

// --- progress hook ---------------------------------------------------------

void ProgressHook(j_common_ptr Info) {
  TProgress& P = *reinterpret_cast<TProgress*>(Info->progress);
  if (P.Instance == nullptr) return;
  const uint32_t Now = ProgressTickCount();
  if (Now - P.LastTime < 500) return;
  const uint32_t Previous = P.LastTime;
  P.LastTime = Now;
  if (Previous == 0) return;
  // A pass of no length has no fraction to report.
  if (P.Pub.pass_limit <= 0 || P.Pub.total_passes <= 0) return;
  const double Done = (static_cast<double>(P.Pub.pass_counter) / static_cast<double>(P.Pub.pass_limit) +
                       P.Pub.completed_passes) * 100.0 / P.Pub.total_passes;
  const int32_t Percent = static_cast<int32_t>(std::clamp(std::lround(Done), 0L, 100L));
  if (Percent == P.LastPercent) return;
  P.LastPercent = Percent;
  TJPEGImage* Image = P.Instance;
  RunCallback(Info, [Image, Percent] {
    Image->Progress(Image, TProgressStage::psRunning, static_cast<uint8_t>(Percent), false, TRect{}, std::string());
  });
}

void ScanLimitHook(j_common_ptr Info) {
  const int Scan = reinterpret_cast<j_decompress_ptr>(Info)->input_scan_number;
  if (Scan <= kJPEGMaxScans) return;
  RunCallback(Info, [Scan] { throw EJPEG(Format(msg::kJPEGTooManyScans, Scan, kJPEGMaxScans)); });
}

}  // namespace

// ---------------------------------------------------------------------------

jpeg_error_mgr* InstallErrorManager(jpeg_error_mgr& Err) {
  jpeg_std_error(&Err);
  Err.error_exit = ErrorExit;
  Err.emit_message = EmitMessage;
  Err.output_message = OutputMessage;
  Err.format_message = FormatMessage;
  Err.reset_error_mgr = ResetErrorManager;
  return &Err;
}

void RaiseTrapped(TFailureTrap& Trap) {
  std::exception_ptr Failure = std::exchange(Trap.Failure, nullptr);
  if (!Failure) throw EJPEG(Format(msg::kJPEGError, 0));
  std::rethrow_exception(Failure);
}

void CreateCompressor(TCompressContext& C) {
  C.Info.err = InstallErrorManager(C.Err);
  C.Info.client_data = &C.Trap;
  Guarded(C.Trap, [&] { jpeg_CreateCompress(&C.Info, 62, sizeof(jpeg_compress_struct)); });
}

void CreateDecompressor(TDecompressContext& C) {
  C.Info.err = InstallErrorManager(C.Err);
  C.Err.emit_message = EmitDecodeMessage;
  C.Info.client_data = &C.Trap;
  Guarded(C.Trap, [&] { jpeg_CreateDecompress(&C.Info, 62, sizeof(jpeg_decompress_struct)); });
}

void InstallStreamDestination(j_compress_ptr Info, TStream& Stream) {
  auto* D = static_cast<TStreamDestination*>(
      (*Info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(Info), JPOOL_PERMANENT, sizeof(TStreamDestination)));
  D->Pub.init_destination = InitDestination;
  D->Pub.empty_output_buffer = EmptyOutputBuffer;
  D->Pub.term_destination = TermDestination;
  D->Pub.next_output_byte = nullptr;
  D->Pub.free_in_buffer = 0;
  D->Stream = &Stream;
  D->Buffer = nullptr;
  Info->dest = &D->Pub;
}

void InstallMemorySource(j_decompress_ptr Info, const uint8_t* Data, size_t Size) {
  auto* Src = static_cast<jpeg_source_mgr*>(
      (*Info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(Info), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
  Src->init_source = InitSource;
  Src->fill_input_buffer = FillInputBuffer;
  Src->skip_input_data = SkipInputData;
  Src->resync_to_restart = jpeg_resync_to_restart;
  Src->term_source = TermSource;
  Src->next_input_byte = Data;
  Src->bytes_in_buffer = Size;
  Info->src = Src;
}

void InstallScanLimit(j_decompress_ptr Info, jpeg_progress_mgr& Progress) {
  Progress.progress_monitor = ScanLimitHook;
  Info->progress = &Progress;
}

void InstallProgressHook(j_common_ptr Info, TProgress& Progress, TJPEGImage* Instance) {
  Progress.Pub.progress_monitor = ProgressHook;
  Progress.Instance = Instance;
  Info->progress = &Progress.Pub;
}

}  // namespace henkan::jpeg_glue
