// The writer's side of libjpeg's callback interface: the error manager, the
// destination and source managers over streams and memory, the progress
// hook, and the guarded call that brings a failure raised inside the
// library back to C++.
//
// libjpeg is C: an exception must not travel through its frames. Every
// callback therefore catches what it raises, parks it in the failure trap
// and leaves the library by longjmp to the guarded call that entered it,
// which raises it again (libjpeg's documented way out of a fatal error).
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include <jpeglib.h>

#include <henkan/jpeg/jpeg.h>
#include <henkan/raster/orientation.h>

namespace henkan::jpeg_glue {

// Where a failure inside libjpeg is parked until the guarded call that
// entered the library raises it again. The library's client_data points here.
struct TFailureTrap {
  std::jmp_buf Jump;
  std::exception_ptr Failure;
};

// The progress record: libjpeg's fields, then the writer's own.
struct TProgress {
  jpeg_progress_mgr Pub;
  TJPEGImage* Instance;   // the target of the notifications; none: silent
  int32_t LastPercent;
  uint32_t LastTime;      // tick count of the last report; 0 before the first
  int32_t LastRow;        // the last row reported (progressive display)
};

// Everything one compression needs, zeroed before use; lives for one Compress.
struct TCompressContext {
  jpeg_error_mgr Err{};
  TProgress Progress{};
  jpeg_compress_struct Info{};
  TFailureTrap Trap{};
};

struct TDecompressContext {
  jpeg_error_mgr Err{};  // first: the warning hook finds the context from it
  jpeg_decompress_struct Info{};
  TFailureTrap Trap{};
  TJPEGDecodeDamage Damage{};  // the library's warnings about the data
  jpeg_progress_mgr Progress{};  // holds the scan limit's hook
};

// The tick count the progress hook throttles on (GetTickCount); tests put a
// clock of their own here to drive the throttle without waiting.
extern uint32_t (*ProgressTickCount)();

// Fills Err as the silent error manager: fatal errors become EJPEG with
// libjpeg's message code, warnings and traces are dropped.
jpeg_error_mgr* InstallErrorManager(jpeg_error_mgr& Err);

// Destination manager: the JPEG bytes go into Stream through a 4096-byte
// buffer; a short write is libjpeg's file-write failure (code 37).
inline constexpr size_t kOutputBufferSize = 4096;
void InstallStreamDestination(j_compress_ptr Info, TStream& Stream);

// Source manager over Size bytes at Data, which must outlive the decompressor.
void InstallMemorySource(j_decompress_ptr Info, const uint8_t* Data, size_t Size);

// Stops a decoding with EJPEG once the data starts a scan beyond
// kJPEGMaxScans: every scan of a progressive picture walks all its blocks,
// so a small file of many empty scans would otherwise cost without bound.
void InstallScanLimit(j_decompress_ptr Info, jpeg_progress_mgr& Progress);

// Installs the progress hook with Instance as its target.
void InstallProgressHook(j_common_ptr Info, TProgress& Progress, TJPEGImage* Instance);

// Raises the parked failure (the trap is emptied).
[[noreturn]] void RaiseTrapped(TFailureTrap& Trap);

// Runs Call, which enters libjpeg; a failure inside it arrives back here by
// longjmp and is raised again as the C++ exception it was. Call must hold no
// object with a destructor while it is inside the library.
template <class F>
void Guarded(TFailureTrap& Trap, F&& Call) {
  if (setjmp(Trap.Jump) == 0) {
    Call();
    return;
  }
  RaiseTrapped(Trap);
}

// Frees what the library holds for a compressor or decompressor (safe after
// a failed creation).
struct TCompressorGuard {
  j_common_ptr Info;
  ~TCompressorGuard() { jpeg_destroy(Info); }
};

// Creates the compressor (interface version 62) with the error manager and
// the trap installed.
void CreateCompressor(TCompressContext& C);
void CreateDecompressor(TDecompressContext& C);

// What a JPEG file's header says.
struct THeaderInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  bool Grayscale = false;
  // The first EXIF block's orientation (APP1), and the ICC profile its
  // APP2 chunks hold together (empty when there is none, or a chunk is
  // missing, repeated or numbered beyond their count, as libjpeg reads it).
  TExifOrientation Orientation = TExifOrientation::eoTopLeft;
  std::vector<uint8_t> IccProfile;
};
THeaderInfo ReadHeader(const uint8_t* Data, size_t Size);

struct TDecodeOptions {
  TJPEGScale Scale = TJPEGScale::jsFullSize;
  bool Grayscale = false;
  TJPEGPerformance Performance = TJPEGPerformance::jpBestQuality;
  bool Smoothing = true;
  // The picture as shown: converted to sRGB through its profile (a colour,
  // grey or CMYK one matching the decoded samples), then turned upright.
  const std::vector<uint8_t>* IccProfile = nullptr;
  bool ConvertToSRGB = false;
  TExifOrientation Orientation = TExifOrientation::eoTopLeft;
};

// What a decoding did besides decoding.
struct TDecodeResult {
  TJPEGDecodeDamage Damage;
  bool ColoursConverted = false;  // the profile was applied
};
// Decodes JPEG file bytes into a new 24-bit bitmap; what the library warned
// about on the way, and whether the colours were converted, go to Result. CMYK and YCCK data become red, green and
// blue as djpeg and Pillow turn them: each of the decoded cyan, magenta and
// yellow samples (Adobe's inverted form, which every CMYK file in use
// holds) times the black one, divided by 255 and rounded.
std::unique_ptr<TBitmap> Decode(const uint8_t* Data, size_t Size, const TDecodeOptions& Options,
                                TDecodeResult* Result = nullptr);

}  // namespace henkan::jpeg_glue
