// JPEG through libjpeg's decompressor.
//
// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the frame that entered the library. A C++
// exception may not unwind through the library's C frames, and the jump
// skips destructors, so the functions that enter the library hold no object
// with one; what they learn goes into the caller's records.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <vector>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

#include "format_decoders.h"

namespace henkan::readback {
namespace {

struct TJpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Problem[JMSG_LENGTH_MAX];
  std::vector<std::string>* Warnings;
};

TJpegErrors& ErrorsOf(j_common_ptr Info) { return *reinterpret_cast<TJpegErrors*>(Info->err); }

[[noreturn]] void JumpOnError(j_common_ptr Info) {
  (*Info->err->format_message)(Info, ErrorsOf(Info).Problem);
  std::longjmp(ErrorsOf(Info).Jump, 1);
}

// Level -1 is a warning: corrupt data the library works around. Higher
// levels are trace output.
void RecordWarning(j_common_ptr Info, int Level) {
  if (Level >= 0) return;
  Info->err->num_warnings++;
  char Text[JMSG_LENGTH_MAX];
  (*Info->err->format_message)(Info, Text);
  try {
    ErrorsOf(Info).Warnings->push_back(Text);
  } catch (...) {
    // Out of memory while recording; num_warnings still marks the damage.
  }
}

void CreateDecompressor(jpeg_decompress_struct& Info, TJpegErrors& Errors, std::vector<std::string>& Warnings) {
  Info.err = jpeg_std_error(&Errors.Manager);
  Errors.Manager.error_exit = JumpOnError;
  Errors.Manager.emit_message = RecordWarning;
  Errors.Problem[0] = '\0';
  Errors.Warnings = &Warnings;
  jpeg_create_decompress(&Info);
}

void ReadHeader(jpeg_decompress_struct& Info, std::span<const uint8_t> Bytes) {
  jpeg_mem_src(&Info, Bytes.data(), static_cast<unsigned long>(Bytes.size()));
  jpeg_read_header(&Info, TRUE);
}

void ReadScanlines(jpeg_decompress_struct& Info, TRowSink& Sink) {
  JSAMPARRAY Row =
      (*Info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&Info), JPOOL_IMAGE, Info.output_width * 4, 1);
  while (Info.output_scanline < Info.output_height) {
    const auto Y = static_cast<int32_t>(Info.output_scanline);
    jpeg_read_scanlines(&Info, Row, 1);
    Sink.Row(Y, Row[0]);
  }
}

// Enters the library: no destructor may live in this frame. False when the
// library gave up or the sink refused.
bool DecodeInto(std::span<const uint8_t> Bytes, TRowSink& Sink, TFacts& Facts, TJpegErrors& Errors) {
  jpeg_decompress_struct Info{};
  if (setjmp(Errors.Jump) != 0) {
    jpeg_destroy_decompress(&Info);
    Facts.Problem = Errors.Problem;
    return false;
  }
  CreateDecompressor(Info, Errors, Facts.Warnings);
  ReadHeader(Info, Bytes);
  // libjpeg-turbo's extended colour space: red, green, blue, then 0xFF.
  Info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&Info);
  Facts.Width = static_cast<int32_t>(Info.output_width);
  Facts.Height = static_cast<int32_t>(Info.output_height);
  const bool Accepted = Sink.Start(Facts.Width, Facts.Height, Facts.Problem);
  if (Accepted) {
    ReadScanlines(Info, Sink);
    jpeg_finish_decompress(&Info);
  }
  jpeg_destroy_decompress(&Info);
  return Accepted;
}

// Enters the library: no destructor may live in this frame.
bool ReadStructureInto(std::span<const uint8_t> Bytes, TJpegStructure& Structure, TJpegErrors& Errors,
                       std::vector<std::string>& Warnings) {
  jpeg_decompress_struct Info{};
  if (setjmp(Errors.Jump) != 0) {
    jpeg_destroy_decompress(&Info);
    return false;
  }
  CreateDecompressor(Info, Errors, Warnings);
  ReadHeader(Info, Bytes);
  Structure.Width = static_cast<int32_t>(Info.image_width);
  Structure.Height = static_cast<int32_t>(Info.image_height);
  Structure.Components = Info.num_components;
  Structure.Progressive = Info.progressive_mode != 0;
  Structure.Jfif = Info.saw_JFIF_marker != 0;
  if (Structure.Jfif) {
    Structure.DensityUnit = Info.density_unit;
    Structure.XDensity = Info.X_density;
    Structure.YDensity = Info.Y_density;
  }
  if (Info.quant_tbl_ptrs[0] != nullptr) Structure.LuminanceQuant0 = Info.quant_tbl_ptrs[0]->quantval[0];
  jpeg_destroy_decompress(&Info);
  return true;
}

}  // namespace

TFacts detail::DecodeJpegRows(std::span<const uint8_t> Bytes, TRowSink& Sink) {
  TFacts Facts;
  Facts.Format = TFormat::Jpeg;
  TJpegErrors Errors;
  DecodeInto(Bytes, Sink, Facts, Errors);
  return Facts;
}

TJpegStructure ReadJpegStructure(std::span<const uint8_t> Bytes) {
  TJpegStructure Structure;
  TJpegErrors Errors;
  std::vector<std::string> Warnings;
  if (!ReadStructureInto(Bytes, Structure, Errors, Warnings)) Structure.Problem = Errors.Problem;
  return Structure;
}

}  // namespace henkan::readback
