#include "cli/report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace henkan {
namespace {

// A decoding failure of the written file; it becomes the report's problem
// field, so a broken file is reported rather than ending the run.
struct EDecode : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<uint8_t> ReadWholeFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) throw EDecode("cannot read the output");
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------------------
// The loaded raster as rows of blue, green, red (and a fourth byte for
// 32-bit rasters). 24-bit and 32-bit rasters are read in place, so a report
// costs no copy of the picture; other formats are converted once.

class TReferenceRows {
 public:
  explicit TReferenceRows(TBitmap& Loaded) : FSource(&Loaded) {
    const TPixelFormat Format = Loaded.PixelFormat();
    if (Format == TPixelFormat::pf32bit) {
      FStep = 4;
    } else if (Format != TPixelFormat::pf24bit) {
      FCopy = std::make_unique<TBitmap>();
      FCopy->Assign(&Loaded);
      FCopy->SetPixelFormat(TPixelFormat::pf24bit);
      FSource = FCopy.get();
    }
  }
  int32_t Width() const { return FSource->Width(); }
  int32_t Height() const { return FSource->Height(); }
  const uint8_t* Row(int32_t Y) { return FSource->RowAddress(Y); }
  int Step() const { return FStep; }

 private:
  TBitmap* FSource;
  std::unique_ptr<TBitmap> FCopy;
  int FStep = 3;
};

// Adds the squared differences of one row of red, green, blue samples
// against the reference row.
uint64_t RowSquaredError(const uint8_t* Rgb, const uint8_t* Bgr, int Step, int32_t Width) {
  uint64_t Sum = 0;
  for (int32_t X = 0; X < Width; ++X, Rgb += 3, Bgr += Step) {
    const int DR = Rgb[0] - Bgr[2], DG = Rgb[1] - Bgr[1], DB = Rgb[2] - Bgr[0];
    Sum += static_cast<uint64_t>(DR * DR + DG * DG + DB * DB);
  }
  return Sum;
}

// Sums the error of decoded rows as they arrive, in any order.
class TErrorSum {
 public:
  explicit TErrorSum(TReferenceRows& Reference) : FReference(Reference) {}
  void AddRow(int32_t Y, const uint8_t* Rgb) {
    FSum += RowSquaredError(Rgb, FReference.Row(Y), FReference.Step(), FReference.Width());
  }
  double Psnr() const {
    return PsnrFromSquaredError(FSum, 3ull * FReference.Width() * static_cast<uint64_t>(FReference.Height()));
  }

 private:
  TReferenceRows& FReference;
  uint64_t FSum = 0;
};

void RequireSize(TReferenceRows& Reference, int32_t Width, int32_t Height) {
  if (Width != Reference.Width() || Height != Reference.Height())
    throw EDecode("the file's size differs from the raster's");
}

// ---------------------------------------------------------------------------
// JPEG: through libjpeg's decompressor. libjpeg reports fatal errors by
// calling error_exit, which must not return; it jumps back here, because a
// C++ exception may not unwind through the library's C frames.

struct TJpegErrorJump {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  int Code;
};

// Warnings (a file cut short, a damaged marker) are what a report is for:
// they are recorded, not printed, and the file counts as damaged.
void RecordJpegMessage(j_common_ptr Info, int Level) {
  if (Level < 0) Info->err->num_warnings++;
  if (Level < 0) reinterpret_cast<TJpegErrorJump*>(Info->err)->Code = Info->err->msg_code;
}

void JumpOnJpegError(j_common_ptr Info) {
  auto* Error = reinterpret_cast<TJpegErrorJump*>(Info->err);
  Error->Code = Info->err->msg_code;
  std::longjmp(Error->Jump, 1);
}

struct TJpegDecodeResult {
  int ErrorCode = 0;    // libjpeg's message code when it failed
  int WarningCode = 0;  // the last warning's code; the data is damaged
  int32_t Width = 0, Height = 0;
  bool SizeMatches = true;
};

// No object with a destructor lives in this frame: longjmp skips them.
void DecodeJpegInto(const std::vector<uint8_t>& File, TErrorSum& Sum, TReferenceRows& Reference,
                    TJpegDecodeResult& Result) {
  jpeg_decompress_struct Info;
  TJpegErrorJump Error;
  Info.err = jpeg_std_error(&Error.Manager);
  Error.Manager.error_exit = JumpOnJpegError;
  Error.Manager.emit_message = RecordJpegMessage;
  Error.Code = 0;
  if (setjmp(Error.Jump)) {
    jpeg_destroy_decompress(&Info);
    Result.ErrorCode = Error.Code;
    return;
  }
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, File.data(), static_cast<unsigned long>(File.size()));
  jpeg_read_header(&Info, TRUE);
  Info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&Info);
  Result.Width = static_cast<int32_t>(Info.output_width);
  Result.Height = static_cast<int32_t>(Info.output_height);
  Result.SizeMatches = Result.Width == Reference.Width() && Result.Height == Reference.Height() &&
                       Info.output_components == 3;
  if (Result.SizeMatches) {
    JSAMPARRAY Row =
        (*Info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&Info), JPOOL_IMAGE, Info.output_width * 3, 1);
    while (Info.output_scanline < Info.output_height) {
      const auto Y = static_cast<int32_t>(Info.output_scanline);
      jpeg_read_scanlines(&Info, Row, 1);
      Sum.AddRow(Y, Row[0]);
    }
    jpeg_finish_decompress(&Info);
  }
  if (Error.Manager.num_warnings > 0) Result.WarningCode = Error.Code;
  jpeg_destroy_decompress(&Info);
}

void MeasureJpeg(TConversionReport& Report, TReferenceRows& Reference, const std::string& Path) {
  const std::vector<uint8_t> File = ReadWholeFile(Path);
  TErrorSum Sum(Reference);
  TJpegDecodeResult Result;
  DecodeJpegInto(File, Sum, Reference, Result);
  if (Result.ErrorCode != 0) throw EDecode("libjpeg error " + std::to_string(Result.ErrorCode));
  Report.Width = Result.Width;
  Report.Height = Result.Height;
  if (!Result.SizeMatches) throw EDecode("the file's size differs from the raster's");
  if (Result.WarningCode != 0) throw EDecode("libjpeg warning " + std::to_string(Result.WarningCode));
  Report.Psnr = Sum.Psnr();
}

// ---------------------------------------------------------------------------
// A little-endian, bounds-checked reader over the bytes of a file.

class TByteReader {
 public:
  explicit TByteReader(const std::vector<uint8_t>& Bytes) : FBytes(Bytes) {}
  bool AtEnd() const { return FAt >= FBytes.size(); }
  uint8_t Byte() {
    Need(1);
    return FBytes[FAt++];
  }
  uint16_t Word() {
    const uint8_t Low = Byte();
    return static_cast<uint16_t>(Low | Byte() << 8);
  }
  uint32_t BigEndian32() {
    Need(4);
    const uint8_t* P = &FBytes[FAt];
    FAt += 4;
    return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3];
  }
  const uint8_t* Take(size_t Count) {
    Need(Count);
    const uint8_t* P = FBytes.data() + FAt;
    FAt += Count;
    return P;
  }

 private:
  void Need(size_t Count) const {
    if (FBytes.size() - FAt < Count) throw EDecode("the file ends early");
  }
  const std::vector<uint8_t>& FBytes;
  size_t FAt = 0;
};

// ---------------------------------------------------------------------------
// GIF: the first frame's indices and its colour table, decoded from the
// file's blocks and LZW data.

struct TRgb {
  uint8_t R = 0, G = 0, B = 0;
};

struct TGifFrame {
  int32_t ScreenWidth = 0, ScreenHeight = 0;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  std::vector<TRgb> Table;
  std::vector<uint8_t> Indices;
  std::optional<int> TransparentIndex;
};

std::vector<TRgb> ReadGifTable(TByteReader& In, uint8_t Packed) {
  std::vector<TRgb> Table(size_t{2} << (Packed & 7));
  for (TRgb& C : Table) {
    const uint8_t* P = In.Take(3);
    C = {P[0], P[1], P[2]};
  }
  return Table;
}

// The concatenated data sub-blocks up to the zero-length terminator.
std::vector<uint8_t> ReadSubBlocks(TByteReader& In) {
  std::vector<uint8_t> Data;
  for (uint8_t Size = In.Byte(); Size != 0; Size = In.Byte()) {
    const uint8_t* P = In.Take(Size);
    Data.insert(Data.end(), P, P + Size);
  }
  return Data;
}

// Variable-length LZW as GIF uses it: codes packed from the low bit, the
// code size growing when the table fills a power of two, up to 12 bits,
// after which the table stays as it is until a clear code.
std::vector<uint8_t> DecodeLzw(const std::vector<uint8_t>& Data, int MinCodeSize, size_t PixelCount) {
  if (MinCodeSize < 2 || MinCodeSize > 8) throw EDecode("bad LZW minimum code size");
  const int Clear = 1 << MinCodeSize, EndOfData = Clear + 1;
  std::array<uint16_t, 4096> Prefix{};
  std::array<uint8_t, 4096> Suffix{};
  std::array<uint8_t, 4097> Stack{};
  for (int I = 0; I < Clear; ++I) Suffix[I] = static_cast<uint8_t>(I);

  std::vector<uint8_t> Out;
  Out.reserve(PixelCount);
  int CodeSize = MinCodeSize + 1, Next = EndOfData + 1, Previous = -1;
  uint8_t FirstOfPrevious = 0;
  uint32_t Bits = 0;
  int BitCount = 0;
  size_t At = 0;
  while (Out.size() < PixelCount) {
    while (BitCount < CodeSize && At < Data.size()) {
      Bits |= uint32_t(Data[At++]) << BitCount;
      BitCount += 8;
    }
    if (BitCount < CodeSize) break;
    int Code = static_cast<int>(Bits & ((1u << CodeSize) - 1));
    Bits >>= CodeSize;
    BitCount -= CodeSize;

    if (Code == Clear) {
      CodeSize = MinCodeSize + 1;
      Next = EndOfData + 1;
      Previous = -1;
      continue;
    }
    if (Code == EndOfData) break;
    if (Previous < 0) {
      if (Code > Clear) throw EDecode("LZW data starts with an undefined code");
      Out.push_back(static_cast<uint8_t>(Code));
      Previous = Code;
      FirstOfPrevious = static_cast<uint8_t>(Code);
      continue;
    }
    if (Code > Next || (Code == Next && Next >= 4096)) throw EDecode("LZW code beyond the table");
    const int Incoming = Code;
    size_t Depth = 0;
    if (Code == Next) {
      Stack[Depth++] = FirstOfPrevious;
      Code = Previous;
    }
    while (Code > EndOfData) {
      Stack[Depth++] = Suffix[Code];
      Code = Prefix[Code];
    }
    if (Code >= Clear) throw EDecode("LZW chain through a control code");
    FirstOfPrevious = static_cast<uint8_t>(Code);
    Stack[Depth++] = FirstOfPrevious;
    if (Next < 4096) {
      Prefix[Next] = static_cast<uint16_t>(Previous);
      Suffix[Next] = FirstOfPrevious;
      ++Next;
      if (Next == (1 << CodeSize) && CodeSize < 12) ++CodeSize;
    }
    while (Depth > 0) Out.push_back(Stack[--Depth]);
    Previous = Incoming;
  }
  if (Out.size() < PixelCount) throw EDecode("the LZW data ends before the last pixel");
  Out.resize(PixelCount);
  return Out;
}

void ReadGifExtension(TByteReader& In, TGifFrame& Frame) {
  const uint8_t Label = In.Byte();
  const std::vector<uint8_t> Body = ReadSubBlocks(In);
  // The graphic control extension that precedes the first image decides
  // its transparency.
  if (Label == 0xF9 && Body.size() >= 4 && Frame.Indices.empty()) {
    if (Body[0] & 0x01) Frame.TransparentIndex = Body[3];
    else Frame.TransparentIndex.reset();
  }
}

void ReadGifImage(TByteReader& In, TGifFrame& Frame) {
  Frame.Left = In.Word();
  Frame.Top = In.Word();
  Frame.Width = In.Word();
  Frame.Height = In.Word();
  const uint8_t Packed = In.Byte();
  Frame.Interlaced = (Packed & 0x40) != 0;
  if (Packed & 0x80) Frame.Table = ReadGifTable(In, Packed);
  const int MinCodeSize = In.Byte();
  const std::vector<uint8_t> Data = ReadSubBlocks(In);
  Frame.Indices = DecodeLzw(Data, MinCodeSize, size_t(Frame.Width) * size_t(Frame.Height));
}

TGifFrame ReadGifFirstFrame(const std::vector<uint8_t>& File) {
  TByteReader In(File);
  const uint8_t* Signature = In.Take(6);
  if (std::memcmp(Signature, "GIF87a", 6) != 0 && std::memcmp(Signature, "GIF89a", 6) != 0)
    throw EDecode("no GIF signature");
  TGifFrame Frame;
  Frame.ScreenWidth = In.Word();
  Frame.ScreenHeight = In.Word();
  const uint8_t Packed = In.Byte();
  In.Take(2);  // background index, aspect ratio
  if (Packed & 0x80) Frame.Table = ReadGifTable(In, Packed);
  for (;;) {
    const uint8_t Introducer = In.Byte();
    if (Introducer == 0x21) {
      ReadGifExtension(In, Frame);
    } else if (Introducer == 0x2C) {
      ReadGifImage(In, Frame);
      return Frame;
    } else {
      throw EDecode(Introducer == 0x3B ? "the GIF holds no image" : "unknown GIF block");
    }
  }
}

// Interlaced GIF rows arrive in four passes: every 8th from 0, every 8th
// from 4, every 4th from 2, every 2nd from 1.
std::vector<int32_t> GifRowOrder(int32_t Height, bool Interlaced) {
  std::vector<int32_t> Order;
  Order.reserve(size_t(Height));
  if (!Interlaced) {
    for (int32_t Y = 0; Y < Height; ++Y) Order.push_back(Y);
    return Order;
  }
  constexpr int32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int Pass = 0; Pass < 4; ++Pass)
    for (int32_t Y = kStart[Pass]; Y < Height; Y += kStep[Pass]) Order.push_back(Y);
  return Order;
}

void MeasureGif(TConversionReport& Report, TReferenceRows& Reference, const std::string& Path) {
  const TGifFrame Frame = ReadGifFirstFrame(ReadWholeFile(Path));
  Report.Width = Frame.ScreenWidth;
  Report.Height = Frame.ScreenHeight;
  Report.TableEntries = static_cast<int>(Frame.Table.size());
  if (Frame.TransparentIndex && size_t(*Frame.TransparentIndex) < Frame.Table.size()) {
    const TRgb C = Frame.Table[size_t(*Frame.TransparentIndex)];
    Report.Transparent = TColor(C.R | C.G << 8 | C.B << 16);
    Report.TransparentIndex = Frame.TransparentIndex;
  }

  std::array<bool, 256> Used{};
  for (uint8_t Index : Frame.Indices) Used[Index] = true;
  std::vector<uint32_t> Distinct;
  for (size_t I = 0; I < Used.size(); ++I) {
    if (!Used[I]) continue;
    if (I >= Frame.Table.size()) throw EDecode("a pixel index beyond the colour table");
    const TRgb C = Frame.Table[I];
    Distinct.push_back(uint32_t(C.R) << 16 | uint32_t(C.G) << 8 | C.B);
  }
  std::sort(Distinct.begin(), Distinct.end());
  Report.Colours = static_cast<int>(std::unique(Distinct.begin(), Distinct.end()) - Distinct.begin());

  RequireSize(Reference, Frame.ScreenWidth, Frame.ScreenHeight);
  if (Frame.Left != 0 || Frame.Top != 0 || Frame.Width != Frame.ScreenWidth || Frame.Height != Frame.ScreenHeight)
    throw EDecode("the first frame does not cover the picture");
  TErrorSum Sum(Reference);
  std::vector<uint8_t> Rgb(size_t(Frame.Width) * 3);
  const std::vector<int32_t> Order = GifRowOrder(Frame.Height, Frame.Interlaced);
  for (size_t Stored = 0; Stored < Order.size(); ++Stored) {
    const uint8_t* Indices = &Frame.Indices[Stored * size_t(Frame.Width)];
    for (int32_t X = 0; X < Frame.Width; ++X) {
      const TRgb C = Frame.Table[Indices[X]];
      Rgb[3 * size_t(X)] = C.R;
      Rgb[3 * size_t(X) + 1] = C.G;
      Rgb[3 * size_t(X) + 2] = C.B;
    }
    Sum.AddRow(Order[Stored], Rgb.data());
  }
  Report.Psnr = Sum.Psnr();
}

// ---------------------------------------------------------------------------
// PNG: chunks checked by their CRC, IDAT inflated as it is read and each row
// unfiltered and compared as soon as it is complete, so that no second copy
// of the picture is held. 8-bit samples, no interlacing: what a PNG writer
// of a 24-bit or 32-bit raster produces.

uint8_t Paeth(uint8_t A, uint8_t B, uint8_t C) {
  const int P = A + B - C, PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
  if (PA <= PB && PA <= PC) return A;
  return PB <= PC ? B : C;
}

void Unfilter(uint8_t Type, uint8_t* Row, const uint8_t* Prior, size_t Size, size_t Step) {
  for (size_t I = 0; I < Size; ++I) {
    const uint8_t Left = I >= Step ? Row[I - Step] : 0, Up = Prior[I];
    const uint8_t UpLeft = I >= Step ? Prior[I - Step] : 0;
    switch (Type) {
      case 0: break;
      case 1: Row[I] = static_cast<uint8_t>(Row[I] + Left); break;
      case 2: Row[I] = static_cast<uint8_t>(Row[I] + Up); break;
      case 3: Row[I] = static_cast<uint8_t>(Row[I] + (Left + Up) / 2); break;
      case 4: Row[I] = static_cast<uint8_t>(Row[I] + Paeth(Left, Up, UpLeft)); break;
      default: throw EDecode("unknown PNG filter type " + std::to_string(Type));
    }
  }
}

struct TPngHeader {
  int32_t Width = 0, Height = 0;
  uint8_t BitDepth = 0, ColorType = 0, Interlace = 0;
  size_t Channels() const {
    switch (ColorType) {
      case 0: return 1;
      case 2: return 3;
      case 3: return 1;
      case 4: return 2;
      case 6: return 4;
      default: throw EDecode("unknown PNG colour type");
    }
  }
};

// Turns one unfiltered row into red, green, blue samples.
void PngRowToRgb(const TPngHeader& Header, const std::vector<TRgb>& Palette, const uint8_t* Row, uint8_t* Rgb) {
  const size_t Channels = Header.Channels();
  for (int32_t X = 0; X < Header.Width; ++X, Row += Channels, Rgb += 3) {
    if (Header.ColorType == 3) {
      if (*Row >= Palette.size()) throw EDecode("a PNG index beyond the palette");
      const TRgb C = Palette[*Row];
      Rgb[0] = C.R, Rgb[1] = C.G, Rgb[2] = C.B;
    } else if (Channels <= 2) {
      Rgb[0] = Rgb[1] = Rgb[2] = Row[0];
    } else {
      Rgb[0] = Row[0], Rgb[1] = Row[1], Rgb[2] = Row[2];
    }
  }
}

// Inflates the IDAT data handed to it and compares each completed row.
class TPngRowSink {
 public:
  TPngRowSink(const TPngHeader& Header, const std::vector<TRgb>& Palette, TErrorSum& Sum)
      : FHeader(Header), FPalette(Palette), FSum(Sum), FStride(size_t(Header.Width) * Header.Channels()),
        FRow(FStride + 1), FPrior(FStride + 1), FRgb(size_t(Header.Width) * 3) {
    if (inflateInit(&FStream) != Z_OK) throw EDecode("zlib cannot start");
  }
  ~TPngRowSink() { inflateEnd(&FStream); }
  TPngRowSink(const TPngRowSink&) = delete;
  TPngRowSink& operator=(const TPngRowSink&) = delete;

  void Feed(const uint8_t* Data, size_t Size) {
    FStream.next_in = const_cast<Bytef*>(Data);
    FStream.avail_in = static_cast<uInt>(Size);
    while (FStream.avail_in > 0 && !FEnded) {
      // After the last row only the stream's end (its checksum) may follow.
      const bool AllRows = FRowsDone == FHeader.Height;
      uint8_t Beyond[64];
      FStream.next_out = AllRows ? Beyond : FRow.data() + FFill;
      FStream.avail_out = static_cast<uInt>(AllRows ? sizeof Beyond : FRow.size() - FFill);
      const uInt Room = FStream.avail_out;
      const int Status = inflate(&FStream, Z_NO_FLUSH);
      if (Status != Z_OK && Status != Z_STREAM_END) throw EDecode("the zlib stream is damaged");
      FEnded = Status == Z_STREAM_END;
      if (AllRows) {
        if (FStream.avail_out != Room) throw EDecode("image data beyond the last row");
        continue;
      }
      FFill = FRow.size() - FStream.avail_out;
      if (FFill == FRow.size()) CompleteRow();
    }
  }
  bool Complete() const { return FEnded && FRowsDone == FHeader.Height; }

 private:
  void CompleteRow() {
    Unfilter(FRow[0], FRow.data() + 1, FPrior.data() + 1, FStride, std::max<size_t>(1, FHeader.Channels()));
    PngRowToRgb(FHeader, FPalette, FRow.data() + 1, FRgb.data());
    FSum.AddRow(FRowsDone++, FRgb.data());
    std::swap(FRow, FPrior);
    FFill = 0;
  }

  const TPngHeader& FHeader;
  const std::vector<TRgb>& FPalette;
  TErrorSum& FSum;
  size_t FStride;
  std::vector<uint8_t> FRow, FPrior, FRgb;
  z_stream FStream{};
  size_t FFill = 0;
  int32_t FRowsDone = 0;
  bool FEnded = false;
};

TPngHeader ReadPngHeader(const uint8_t* Data, uint32_t Length) {
  if (Length != 13) throw EDecode("IHDR is not 13 bytes");
  TPngHeader Header;
  Header.Width = static_cast<int32_t>(uint32_t(Data[0]) << 24 | uint32_t(Data[1]) << 16 | Data[2] << 8 | Data[3]);
  Header.Height = static_cast<int32_t>(uint32_t(Data[4]) << 24 | uint32_t(Data[5]) << 16 | Data[6] << 8 | Data[7]);
  Header.BitDepth = Data[8];
  Header.ColorType = Data[9];
  Header.Interlace = Data[12];
  Header.Channels();
  return Header;
}

std::optional<TColor> PngTransparentColour(const TPngHeader& Header, const std::vector<TRgb>& Palette,
                                           const uint8_t* Data, uint32_t Length) {
  if (Header.ColorType == 2 && Length == 6) return TColor(Data[1] | Data[3] << 8 | Data[5] << 16);
  if (Header.ColorType == 0 && Length == 2) return TColor(Data[1] * 0x010101);
  if (Header.ColorType == 3)
    for (uint32_t I = 0; I < Length && I < Palette.size(); ++I)
      if (Data[I] == 0) return TColor(Palette[I].R | Palette[I].G << 8 | Palette[I].B << 16);
  return std::nullopt;
}

void MeasurePng(TConversionReport& Report, TReferenceRows& Reference, const std::string& Path) {
  const std::vector<uint8_t> File = ReadWholeFile(Path);
  TByteReader In(File);
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(In.Take(8), kSignature, 8) != 0) throw EDecode("no PNG signature");
  TPngHeader Header;
  std::vector<TRgb> Palette;
  TErrorSum Sum(Reference);
  std::unique_ptr<TPngRowSink> Sink;
  for (bool Ended = false; !Ended;) {
    const uint32_t Length = In.BigEndian32();
    const uint8_t* Type = In.Take(4);
    const uint8_t* Data = In.Take(Length);
    const uint32_t Crc = In.BigEndian32();
    if (crc32(crc32(0, Type, 4), Data, Length) != Crc) throw EDecode("CRC mismatch in " + std::string(Type, Type + 4));
    const std::string Name(reinterpret_cast<const char*>(Type), 4);
    if (Name == "IHDR") {
      Header = ReadPngHeader(Data, Length);
      Report.Width = Header.Width;
      Report.Height = Header.Height;
    } else if (Name == "PLTE") {
      for (uint32_t I = 0; I + 2 < Length; I += 3) Palette.push_back({Data[I], Data[I + 1], Data[I + 2]});
    } else if (Name == "tRNS") {
      Report.Transparent = PngTransparentColour(Header, Palette, Data, Length);
    } else if (Name == "IDAT") {
      if (!Sink) {
        RequireSize(Reference, Header.Width, Header.Height);
        if (Header.BitDepth != 8 || Header.Interlace != 0)
          throw EDecode("only 8-bit, non-interlaced PNG is compared");
        Sink = std::make_unique<TPngRowSink>(Header, Palette, Sum);
      }
      Sink->Feed(Data, Length);
    } else if (Name == "IEND") {
      Ended = true;
    }
  }
  if (!Sink || !Sink->Complete()) throw EDecode("the image data ends before the last row");
  Report.Psnr = Sum.Psnr();
}

std::string HexColour(TColor C) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "#%02X%02X%02X", C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
  return Text;
}

}  // namespace

// A 32-bit raster loaded with alpha defined holds colours already multiplied
// by alpha: the picture composited over black.
std::string ReportReference(const TBitmap& Loaded) {
  const bool Premultiplied =
      Loaded.PixelFormat() == TPixelFormat::pf32bit && Loaded.AlphaFormat() != TAlphaFormat::afIgnored;
  return Premultiplied ? "premultiplied" : "loaded";
}

double PsnrFromSquaredError(uint64_t SquaredError, uint64_t Samples) {
  if (SquaredError == 0 || Samples == 0) return INFINITY;
  const double Mse = static_cast<double>(SquaredError) / static_cast<double>(Samples);
  return 10.0 * std::log10(255.0 * 255.0 / Mse);
}

TConversionReport BuildReport(TBitmap& Loaded, const std::string& Reference, const std::string& Format,
                              const std::string& OutputPath, uint64_t Bytes, double Milliseconds) {
  TConversionReport Report;
  Report.Format = Format;
  Report.Bytes = Bytes;
  Report.Milliseconds = Milliseconds;
  Report.Reference = Reference;
  TReferenceRows Rows(Loaded);
  try {
    if (Format == "jpeg") MeasureJpeg(Report, Rows, OutputPath);
    else if (Format == "gif") MeasureGif(Report, Rows, OutputPath);
    else if (Format == "png") MeasurePng(Report, Rows, OutputPath);
    else throw EDecode("no decoder for " + Format);
  } catch (const EDecode& E) {
    Report.Psnr.reset();
    Report.Problem = E.what();
  }
  return Report;
}

std::string FormatReport(const TConversionReport& R) {
  char Number[64];
  std::string Line = "format=" + R.Format;
  Line += "\tdimensions=" + std::to_string(R.Width) + "x" + std::to_string(R.Height);
  Line += "\tbytes=" + std::to_string(R.Bytes);
  const double Pixels = double(R.Width) * double(R.Height);
  std::snprintf(Number, sizeof Number, "%.3f", Pixels > 0 ? double(R.Bytes) * 8.0 / Pixels : 0.0);
  Line += std::string("\tbpp=") + Number;
  std::snprintf(Number, sizeof Number, "%.1f", R.Milliseconds);
  Line += std::string("\tms=") + Number;
  if (R.Colours) Line += "\tcolours=" + std::to_string(*R.Colours);
  if (R.TableEntries) Line += "\ttable=" + std::to_string(*R.TableEntries);
  if (R.Format != "jpeg") Line += "\ttransparent=" + (R.Transparent ? HexColour(*R.Transparent) : "none");
  if (R.TransparentIndex) Line += "\ttransparent_index=" + std::to_string(*R.TransparentIndex);
  if (!R.Psnr) {
    Line += "\tpsnr=n/a";
  } else if (std::isinf(*R.Psnr)) {
    Line += "\tpsnr=inf";
  } else {
    std::snprintf(Number, sizeof Number, "%.2f", *R.Psnr);
    Line += std::string("\tpsnr=") + Number;
  }
  Line += "\treference=" + R.Reference;
  if (!R.Problem.empty()) Line += "\tproblem=" + R.Problem;
  return Line;
}

}  // namespace henkan
