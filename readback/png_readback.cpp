// PNG through libpng.
//
// libpng reports a fatal error through its error function, which must not
// return; ours jumps back to the frame that entered the library. The jump
// skips destructors, so each step that enters the library runs through
// Guarded and holds no object with one; TPngReader, which owns the
// library's records, and every buffer live in the callers.
#include <csetjmp>
#include <cstring>
#include <new>

#include <png.h>

#include "format_decoders.h"

namespace henkan::readback {
namespace {

struct TPngSession {
  std::span<const uint8_t> Bytes;
  size_t Position = 0;
  std::jmp_buf Jump;
  std::string* Problem;
  std::vector<std::string>* Warnings;
};

void ReadFromMemory(png_structp Png, png_bytep Data, png_size_t Count) {
  auto* Session = static_cast<TPngSession*>(png_get_io_ptr(Png));
  if (Session->Bytes.size() - Session->Position < Count) png_error(Png, "the file ends early");
  std::memcpy(Data, Session->Bytes.data() + Session->Position, Count);
  Session->Position += Count;
}

[[noreturn]] void JumpOnError(png_structp Png, png_const_charp Message) {
  auto* Session = static_cast<TPngSession*>(png_get_error_ptr(Png));
  try {
    *Session->Problem = Message;
  } catch (...) {
    // Out of memory: the jump still reports the failure.
  }
  std::longjmp(Session->Jump, 1);
}

void RecordWarning(png_structp Png, png_const_charp Message) {
  auto* Session = static_cast<TPngSession*>(png_get_error_ptr(Png));
  try {
    Session->Warnings->push_back(Message);
  } catch (...) {
  }
}

// The library's read and info records over one session.
class TPngReader {
 public:
  explicit TPngReader(TPngSession& Session) : FSession(Session) {
    FPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Session, JumpOnError, RecordWarning);
    if (FPng != nullptr) FInfo = png_create_info_struct(FPng);
    if (FInfo == nullptr) *Session.Problem = "libpng cannot start";
  }
  ~TPngReader() { png_destroy_read_struct(&FPng, &FInfo, nullptr); }
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;

  bool Ready() const { return FInfo != nullptr; }
  png_structp Png() const { return FPng; }
  png_infop Info() const { return FInfo; }
  TPngSession& Session() const { return FSession; }

 private:
  TPngSession& FSession;
  png_structp FPng = nullptr;
  png_infop FInfo = nullptr;
};

// Every check on: a wrong CRC, even in an ancillary chunk, is an error.
void StartReading(const TPngReader& R) {
  png_set_crc_action(R.Png(), PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_read_fn(R.Png(), &R.Session(), ReadFromMemory);
  png_read_info(R.Png(), R.Info());
}

// To 8-bit red, green, blue, alpha whatever the colour type: palette and
// low depths expanded, tRNS turned into alpha, opaque alpha added where the
// file has none.
void AskForRgba(const TPngReader& R) {
  png_set_expand(R.Png());
  png_set_strip_16(R.Png());
  png_set_gray_to_rgb(R.Png());
  png_set_add_alpha(R.Png(), 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(R.Png());
  png_read_update_info(R.Png(), R.Info());
}

uint8_t To8Bits(png_uint_16 Sample, int BitDepth) {
  if (BitDepth == 16) return static_cast<uint8_t>(Sample >> 8);
  if (BitDepth == 8) return static_cast<uint8_t>(Sample);
  return static_cast<uint8_t>(Sample * 255 / ((1 << BitDepth) - 1));
}

std::vector<TRgb> PaletteOf(const TPngReader& R) {
  png_colorp Entries = nullptr;
  int Count = 0;
  std::vector<TRgb> Palette;
  if (png_get_PLTE(R.Png(), R.Info(), &Entries, &Count) == 0) return Palette;
  for (int I = 0; I < Count; ++I) Palette.push_back({Entries[I].red, Entries[I].green, Entries[I].blue});
  return Palette;
}

// The tRNS colour: the key of a grey or colour file, or the first palette
// entry tRNS makes fully clear.
void ReadTransparency(const TPngReader& R, TFacts& Facts) {
  png_bytep Alpha = nullptr;
  int AlphaCount = 0;
  png_color_16p Key = nullptr;
  if (png_get_tRNS(R.Png(), R.Info(), &Alpha, &AlphaCount, &Key) == 0) return;
  const int Depth = png_get_bit_depth(R.Png(), R.Info());
  switch (png_get_color_type(R.Png(), R.Info())) {
    case PNG_COLOR_TYPE_RGB:
      Facts.TransparentColour = TRgb{To8Bits(Key->red, Depth), To8Bits(Key->green, Depth), To8Bits(Key->blue, Depth)};
      return;
    case PNG_COLOR_TYPE_GRAY: {
      const uint8_t Grey = To8Bits(Key->gray, Depth);
      Facts.TransparentColour = TRgb{Grey, Grey, Grey};
      return;
    }
    case PNG_COLOR_TYPE_PALETTE:
      for (int I = 0; I < AlphaCount && size_t(I) < Facts.Palette.size(); ++I) {
        if (Alpha[I] != 0) continue;
        Facts.TransparentIndex = I;
        Facts.TransparentColour = Facts.Palette[size_t(I)];
        return;
      }
      return;
    default:
      return;
  }
}

// Runs Call, which enters the library; false when the library gave up
// (Problem says why). Call must hold no object with a destructor.
template <class F>
bool Guarded(const TPngReader& R, F&& Call) {
  if (setjmp(R.Session().Jump) != 0) return false;
  Call();
  return true;
}

bool ReadRowsOneByOne(const TPngReader& R, int32_t Height, uint8_t* Row, TRowSink& Sink) {
  return Guarded(R, [&] {
    for (int32_t Y = 0; Y < Height; ++Y) {
      png_read_row(R.Png(), Row, nullptr);
      Sink.Row(Y, Row);
    }
    png_read_end(R.Png(), nullptr);
  });
}

// Interlaced rows are complete only after the last pass: the picture is
// gathered whole, Height rows of RowBytes. False with the problem said when
// it cannot be held or read.
bool ReadWholePicture(const TPngReader& R, size_t RowBytes, size_t Height, std::vector<uint8_t>& Picture) {
  const std::optional<size_t> Size = detail::PictureBytes(RowBytes, Height, 1);
  std::vector<png_bytep> Rows;
  try {
    if (Size) {
      Picture.assign(*Size, 0);
      Rows.resize(Height);
    }
  } catch (const std::bad_alloc&) {
    Picture.clear();
  }
  if (!Size || Picture.size() != *Size) {
    *R.Session().Problem = "the picture is too large to hold";
    return false;
  }
  for (size_t Y = 0; Y < Height; ++Y) Rows[Y] = Picture.data() + Y * RowBytes;
  return Guarded(R, [&] {
    png_read_image(R.Png(), Rows.data());
    png_read_end(R.Png(), nullptr);
  });
}

bool ReadInterlacedRows(const TPngReader& R, const TFacts& Facts, TRowSink& Sink) {
  const size_t RowBytes = size_t(Facts.Width) * 4;
  std::vector<uint8_t> Picture;
  if (!ReadWholePicture(R, RowBytes, size_t(Facts.Height), Picture)) return false;
  for (int32_t Y = 0; Y < Facts.Height; ++Y) Sink.Row(Y, Picture.data() + size_t(Y) * RowBytes);
  return true;
}

void NoteBytesAfterEnd(const TPngSession& Session, std::vector<std::string>& Warnings) {
  if (Session.Position != Session.Bytes.size()) Warnings.push_back("bytes after IEND");
}

}  // namespace

TFacts detail::DecodePngRows(std::span<const uint8_t> Bytes, TRowSink& Sink) {
  TFacts Facts;
  Facts.Format = TFormat::Png;
  TPngSession Session{Bytes, 0, {}, &Facts.Problem, &Facts.Warnings};
  TPngReader Reader(Session);
  if (!Reader.Ready() || !Guarded(Reader, [&] { StartReading(Reader); })) return Facts;
  Facts.Width = static_cast<int32_t>(png_get_image_width(Reader.Png(), Reader.Info()));
  Facts.Height = static_cast<int32_t>(png_get_image_height(Reader.Png(), Reader.Info()));
  Facts.Palette = PaletteOf(Reader);
  ReadTransparency(Reader, Facts);
  // After the transparency: the expansion takes tRNS out of the info record.
  if (!Guarded(Reader, [&] { AskForRgba(Reader); })) return Facts;
  if (png_get_rowbytes(Reader.Png(), Reader.Info()) != size_t(Facts.Width) * 4) {
    Facts.Problem = "libpng does not give four samples a pixel";
    return Facts;
  }
  if (!Sink.Start(Facts.Width, Facts.Height, Facts.Problem)) return Facts;
  bool Read = false;
  if (png_get_interlace_type(Reader.Png(), Reader.Info()) == PNG_INTERLACE_NONE) {
    std::vector<uint8_t> Row(size_t(Facts.Width) * 4);
    Read = ReadRowsOneByOne(Reader, Facts.Height, Row.data(), Sink);
  } else {
    Read = ReadInterlacedRows(Reader, Facts, Sink);
  }
  if (Read) NoteBytesAfterEnd(Session, Facts.Warnings);
  return Facts;
}

// ---------------------------------------------------------------------------
// The samples as stored.

namespace {

void ReadStoredTrns(const TPngReader& R, TPngSamples& Out) {
  png_bytep Alpha = nullptr;
  int AlphaCount = 0;
  png_color_16p Key = nullptr;
  if (png_get_tRNS(R.Png(), R.Info(), &Alpha, &AlphaCount, &Key) == 0) return;
  const auto Pair = [&](png_uint_16 V) {
    Out.Trns.push_back(static_cast<uint8_t>(V >> 8));
    Out.Trns.push_back(static_cast<uint8_t>(V));
  };
  if (Out.ColorType == PNG_COLOR_TYPE_PALETTE) {
    Out.Trns.assign(Alpha, Alpha + AlphaCount);
  } else if (Out.ColorType == PNG_COLOR_TYPE_GRAY) {
    Pair(Key->gray);
  } else {
    Pair(Key->red), Pair(Key->green), Pair(Key->blue);
  }
}

void CopyStoredHeader(const TPngReader& R, TPngSamples& Out) {
  Out.Width = png_get_image_width(R.Png(), R.Info());
  Out.Height = png_get_image_height(R.Png(), R.Info());
  Out.BitDepth = png_get_bit_depth(R.Png(), R.Info());
  Out.ColorType = png_get_color_type(R.Png(), R.Info());
  Out.Interlace = png_get_interlace_type(R.Png(), R.Info());
  Out.Channels = png_get_channels(R.Png(), R.Info());
}

// A packed row (below 8 bits, big-endian at 16) as one value a sample.
void UnpackRow(const uint8_t* Row, size_t Count, int Depth, std::vector<uint16_t>& Samples) {
  for (size_t I = 0; I < Count; ++I) {
    if (Depth == 16) {
      Samples.push_back(static_cast<uint16_t>(Row[2 * I] << 8 | Row[2 * I + 1]));
    } else if (Depth == 8) {
      Samples.push_back(Row[I]);
    } else {
      const size_t Bit = I * size_t(Depth);
      Samples.push_back(static_cast<uint16_t>((Row[Bit / 8] >> (8 - Depth - Bit % 8)) & ((1u << Depth) - 1)));
    }
  }
}

}  // namespace

TPngSamples ReadPngSamples(std::span<const uint8_t> Bytes) {
  TPngSamples Out;
  TPngSession Session{Bytes, 0, {}, &Out.Problem, &Out.Warnings};
  TPngReader Reader(Session);
  if (!Reader.Ready() || !Guarded(Reader, [&] { StartReading(Reader); })) return Out;
  CopyStoredHeader(Reader, Out);
  Out.Palette = PaletteOf(Reader);
  ReadStoredTrns(Reader, Out);
  const auto AllPasses = [&] {
    png_set_interlace_handling(Reader.Png());
    png_read_update_info(Reader.Png(), Reader.Info());
  };
  if (!Guarded(Reader, AllPasses)) return Out;
  const size_t RowBytes = png_get_rowbytes(Reader.Png(), Reader.Info());
  std::vector<uint8_t> Picture;
  if (!ReadWholePicture(Reader, RowBytes, Out.Height, Picture)) return Out;
  const size_t PerRow = size_t{Out.Width} * size_t(Out.Channels);
  Out.Samples.reserve(PerRow * Out.Height);
  for (size_t Y = 0; Y < Out.Height; ++Y) UnpackRow(Picture.data() + Y * RowBytes, PerRow, Out.BitDepth, Out.Samples);
  NoteBytesAfterEnd(Session, Out.Warnings);
  return Out;
}

}  // namespace henkan::readback
