// The chunk objects of a PNG image: one object per chunk, in file order.
// TChunk keeps the data of any chunk type as read; the classes below give
// the chunks this writer builds their meaning and their bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <henkan/platform/dib.h>
#include <henkan/platform/object.h>
#include <henkan/platform/palette.h>
#include <henkan/platform/streams.h>
#include <henkan/png/png_export.h>
#include <henkan/png/png_types.h>

namespace henkan {

class TPngImage;
class TChunk;
class TChunkIHDR;

// A chunk class reference: the class's name, its parent (for "is an
// instance of this class or of one derived from it") and its virtual
// constructor.
struct HENKAN_PNG_API TChunkClassInfo {
  const char* ClassName;  // "TChunkIHDR"
  const TChunkClassInfo* Parent;
  std::unique_ptr<TChunk> (*Create)(TPngImage* Owner);

  // The class name from its seventh character on: "IHDR" for TChunkIHDR,
  // empty for TChunk itself.
  std::string ChunkTypeName() const;
  bool InheritsFrom(const TChunkClassInfo* Ancestor) const;
};
using TChunkClass = const TChunkClassInfo*;

template <class T>
TChunkClass ChunkClassOf() {
  return &T::ClassInfo;
}

// Declares the class reference of a chunk class.
#define HENKAN_PNG_CHUNK_CLASS(Name)                               \
 public:                                                          \
  static const TChunkClassInfo ClassInfo;                         \
  TChunkClass ClassType() const override { return &ClassInfo; }   \
  std::string ClassName() const override { return #Name; }

// ---------------------------------------------------------------------------

// Any chunk: a name and a data buffer, written back unchanged.
class HENKAN_PNG_API TChunk : public TObject {
 public:
  static const TChunkClassInfo ClassInfo;
  virtual TChunkClass ClassType() const { return &ClassInfo; }
  std::string ClassName() const override { return "TChunk"; }

  explicit TChunk(TPngImage* Owner) : TChunk(Owner, &ClassInfo) {}
  TChunk(const TChunk&) = delete;
  TChunk& operator=(const TChunk&) = delete;
  ~TChunk() override;

  std::string ChunkTypeName() const { return ClassType()->ChunkTypeName(); }

  // Copies the name and the data of Source.
  virtual void Assign(const TChunk& Source);
  // Reads Size data bytes and the CRC that follows them; a CRC that does
  // not match raises EPngInvalidCRC.
  virtual bool LoadFromStream(TStream& Stream, const TChunkName& ChunkName, int32_t Size);
  virtual void SaveToStream(TStream& Stream);

  // Sets the data size, keeping the bytes up to the smaller size.
  void ResizeData(uint32_t NewSize);
  // Writes the chunk framing: length, type, data, CRC.
  void SaveData(TStream& Stream);

  // Position in the owner's chunk list, -1 when absent.
  int32_t Index() const;
  // The owner's first chunk when it is a header; none otherwise.
  TChunkIHDR* Header() const;
  uint8_t* Data() { return fData.get(); }
  const uint8_t* Data() const { return fData.get(); }
  uint32_t DataSize() const { return fDataSize; }
  TPngImage* Owner() const { return fOwner; }
  std::string Name() const { return ChunkNameText(fName); }
  const TChunkName& RawName() const { return fName; }
  void SetName(const TChunkName& Value) { fName = Value; }

 protected:
  TChunk(TPngImage* Owner, TChunkClass Class);

  // One byte longer than fDataSize, so that an empty chunk still has a
  // buffer.
  std::unique_ptr<uint8_t[]> fData;
  uint32_t fDataSize = 0;
  TPngImage* fOwner;
  TChunkName fName{};
};

// ---------------------------------------------------------------------------

class HENKAN_PNG_API TChunkIEND : public TChunk {
  HENKAN_PNG_CHUNK_CLASS(TChunkIEND)
  explicit TChunkIEND(TPngImage* Owner) : TChunk(Owner, &ClassInfo) {}
};

// The header chunk. It owns the pixel memory of the image: a bottom-up
// device-independent section in Windows row order with its palette, the
// alpha plane of colour types 4 and 6 and, at 16 bits, the plane of low
// sample bytes.
class HENKAN_PNG_API TChunkIHDR : public TChunk {
  HENKAN_PNG_CHUNK_CLASS(TChunkIHDR)
  explicit TChunkIHDR(TPngImage* Owner) : TChunk(Owner, &ClassInfo) {}
  ~TChunkIHDR() override;

  // Copies the header, rebuilds the memory and copies the pixels (the
  // low-byte plane stays zero). Source must be a header.
  void Assign(const TChunk& Source) override;
  void SaveToStream(TStream& Stream) override;

  // (Re)builds the pixel memory from IHDRData; every pixel becomes zero.
  void PrepareImageMemory();
  // The same for a caller that writes every pixel of every plane next
  // (the reader): only the row padding is zeroed.
  void PrepareImageMemoryToFill();
  void ReleaseImageMemory();
  // A palette of 2^BitDepth grays (256 at 16 bits) through the owner's
  // gamma table.
  HPALETTE CreateGrayPalette(unsigned BitDepth);
  // Up to 256 entries of Palette into the colour table; their number
  // becomes the used-colour count.
  void CopyPaletteToBitmapInfo(const HPALETTE& Palette);
  // Copies the colour table into the section, so that reading a pixel
  // through the canvas sees the colours the file will carry.
  void SyncSectionColors();

  TRaster* ImageHandleValue() const { return ImageHandle.get(); }
  uint32_t Width() const { return IHDRData.Width; }
  uint32_t Height() const { return IHDRData.Height; }
  uint8_t BitDepth() const { return IHDRData.BitDepth; }
  uint8_t ColorType() const { return IHDRData.ColorType; }
  uint8_t CompressionMethod() const { return IHDRData.CompressionMethod; }
  uint8_t FilterMethod() const { return IHDRData.FilterMethod; }
  uint8_t InterlaceMethod() const { return IHDRData.InterlaceMethod; }
  void SetWidth(uint32_t Value) { IHDRData.Width = Value; }
  void SetHeight(uint32_t Value) { IHDRData.Height = Value; }
  void SetBitDepth(uint8_t Value) { IHDRData.BitDepth = Value; }
  void SetColorType(uint8_t Value) { IHDRData.ColorType = Value; }
  void SetCompressionMethod(uint8_t Value) { IHDRData.CompressionMethod = Value; }
  void SetFilterMethod(uint8_t Value) { IHDRData.FilterMethod = Value; }
  void SetInterlaceMethod(uint8_t Value) { IHDRData.InterlaceMethod = Value; }

  // Bits of one stored pixel for a colour type and bit depth; 0 for the
  // pairs that have no memory form.
  static unsigned StoredBitsPerPixel(unsigned ColorType, unsigned BitDepth);
  // Bytes of ImageData (BytesPerRow × Height), or of one plane row set.
  size_t ImageDataSize() const { return static_cast<size_t>(BytesPerRow) * IHDRData.Height; }
  size_t AlphaSize() const { return static_cast<size_t>(IHDRData.Width) * IHDRData.Height; }

  // The pixel memory. The section draws on ImageData; the canvas of the
  // image is attached to the section.
  std::unique_ptr<TRaster> ImageHandle;
  HPALETTE ImagePalette;
  bool HasPalette = false;
  TMAXBITMAPINFO BitmapInfo;
  std::unique_ptr<uint8_t[]> ExtraImageData;
  std::unique_ptr<uint8_t[]> ImageData;
  std::unique_ptr<uint8_t[]> ImageAlpha;
  TIHDRData IHDRData;
  int32_t BytesPerRow = 0;

 private:
  HENKAN_PNG_HIDDEN void BuildImageMemory(bool Zeroed);
  HENKAN_PNG_HIDDEN void AttachCanvas();
  HENKAN_PNG_HIDDEN void DetachCanvas();
};

// The palette chunk: Count entries of the image palette.
class HENKAN_PNG_API TChunkPLTE : public TChunk {
  HENKAN_PNG_CHUNK_CLASS(TChunkPLTE)
  explicit TChunkPLTE(TPngImage* Owner) : TChunk(Owner, &ClassInfo) {}

  void Assign(const TChunk& Source) override;
  void SaveToStream(TStream& Stream) override;

  int32_t Count() const { return fCount; }
  void SetCount(int32_t Value) { fCount = Value; }
  // The header's colour-table entry Index as blue, green, red, 0.
  TRGBQuad EntryColor(int32_t Index) const;

 private:
  int32_t fCount = 0;
};

// One object stands for all IDAT chunks of a file: saving it filters and
// deflates the rows of the pixel memory into a run of IDAT chunks.
class HENKAN_PNG_API TChunkIDAT : public TChunk {
  HENKAN_PNG_CHUNK_CLASS(TChunkIDAT)
  explicit TChunkIDAT(TPngImage* Owner);
  ~TChunkIDAT() override;

  void SaveToStream(TStream& Stream) override;

 private:
  struct TEncoder;
  HENKAN_PNG_HIDDEN void EncodeRowsNonInterlaced(TEncoder& Encoder);
  HENKAN_PNG_HIDDEN void EncodeRowsAdam7(TEncoder& Encoder);
  HENKAN_PNG_HIDDEN void AllocateEncodeBuffers();
  HENKAN_PNG_HIDDEN void FreeEncodeBuffers();

  TChunkIHDR* Header = nullptr;
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  uint32_t Row_Bytes = 0;
  uint32_t Offset = 0;
  // At the positions of TEncodeBuffers (png_filters.h): the previous raw
  // row (then the current one, filter None's output), the four filters'
  // outputs at their types, the current raw row.
  std::array<std::unique_ptr<uint8_t[]>, 6> Encode_Buffer;
};

// Simple transparency: one gray value, one RGB colour or per-entry alpha
// of a palette.
class HENKAN_PNG_API TChunktRNS : public TChunk {
  HENKAN_PNG_CHUNK_CLASS(TChunktRNS)
  explicit TChunktRNS(TPngImage* Owner) : TChunk(Owner, &ClassInfo) {}

  void Assign(const TChunk& Source) override;
  void SaveToStream(TStream& Stream) override;

  bool BitTransparency() const { return fBitTransparency; }
  // The transparent colour as red + green × 256 + blue × 65536.
  uint32_t TransparentColor() const;
  void SetTransparentColor(uint32_t Value);

  // The chunk's data as it will be written (the first DataSize bytes).
  std::array<uint8_t, 256> PaletteValues{};

 private:
  friend class TPngImage;
  friend class TPngReader;
  bool fBitTransparency = false;
};

class HENKAN_PNG_API TChunkgAMA : public TChunk {
  HENKAN_PNG_CHUNK_CLASS(TChunkgAMA)
  explicit TChunkgAMA(TPngImage* Owner);

  void Assign(const TChunk& Source) override;
  // The 4 data bytes as a big-endian number.
  uint32_t Gamma();
  void SetGamma(uint32_t Value);
};

class HENKAN_PNG_API TChunkpHYs : public TChunk {
  HENKAN_PNG_CHUNK_CLASS(TChunkpHYs)
  explicit TChunkpHYs(TPngImage* Owner) : TChunk(Owner, &ClassInfo) {}

  void Assign(const TChunk& Source) override;
  void SaveToStream(TStream& Stream) override;

  uint32_t PPUnitX() const { return fPPUnitX; }
  uint32_t PPUnitY() const { return fPPUnitY; }
  TUnitType UnitType() const { return fUnit; }
  void SetPPUnitX(uint32_t Value) { fPPUnitX = Value; }
  void SetPPUnitY(uint32_t Value) { fPPUnitY = Value; }
  void SetUnitType(TUnitType Value) { fUnit = Value; }

 private:
  uint32_t fPPUnitX = 0;
  uint32_t fPPUnitY = 0;
  TUnitType fUnit = TUnitType::utUnknown;
};

class HENKAN_PNG_API TChunktIME : public TChunk {
  HENKAN_PNG_CHUNK_CLASS(TChunktIME)
  explicit TChunktIME(TPngImage* Owner) : TChunk(Owner, &ClassInfo) {}

  void Assign(const TChunk& Source) override;
  void SaveToStream(TStream& Stream) override;

  uint16_t Year() const { return fYear; }
  uint8_t Month() const { return fMonth; }
  uint8_t Day() const { return fDay; }
  uint8_t Hour() const { return fHour; }
  uint8_t Minute() const { return fMinute; }
  uint8_t Second() const { return fSecond; }
  void SetYear(uint16_t Value) { fYear = Value; }
  void SetMonth(uint8_t Value) { fMonth = Value; }
  void SetDay(uint8_t Value) { fDay = Value; }
  void SetHour(uint8_t Value) { fHour = Value; }
  void SetMinute(uint8_t Value) { fMinute = Value; }
  void SetSecond(uint8_t Value) { fSecond = Value; }

 private:
  uint16_t fYear = 0;
  uint8_t fMonth = 0, fDay = 0, fHour = 0, fMinute = 0, fSecond = 0;
};

// Latin-1 text: keyword, 0, text.
class HENKAN_PNG_API TChunktEXt : public TChunk {
  HENKAN_PNG_CHUNK_CLASS(TChunktEXt)
  explicit TChunktEXt(TPngImage* Owner) : TChunk(Owner, &ClassInfo) {}

  void Assign(const TChunk& Source) override;
  void SaveToStream(TStream& Stream) override;

  const std::string& Keyword() const { return fKeyword; }
  const std::string& Text() const { return fText; }
  void SetKeyword(std::string Value) { fKeyword = std::move(Value); }
  void SetText(std::string Value) { fText = std::move(Value); }

 protected:
  TChunktEXt(TPngImage* Owner, TChunkClass Class) : TChunk(Owner, Class) {}
  std::string fKeyword;
  std::string fText;
};

// Compressed text: keyword, 0, compression method 0, zlib stream.
class HENKAN_PNG_API TChunkzTXt : public TChunktEXt {
  HENKAN_PNG_CHUNK_CLASS(TChunkzTXt)
  explicit TChunkzTXt(TPngImage* Owner) : TChunktEXt(Owner, &ClassInfo) {}

  void SaveToStream(TStream& Stream) override;
};

// ---------------------------------------------------------------------------
// The chunk class registry: which class a chunk name read from a file
// becomes. It holds the standard classes from its first use; a class
// registered later for a name already there does not replace it.

HENKAN_PNG_API void RegisterChunkClass(TChunkClass ChunkClass);
// Drops the classes registered since: it holds the standard ones again.
HENKAN_PNG_API void FreeChunkClassRegistry();
// A chunk of the registered class whose type is Name (exact case), a raw
// TChunk when none is; its name is Name either way.
HENKAN_PNG_API std::unique_ptr<TChunk> CreateChunkForName(TPngImage* Owner, const TChunkName& Name);

}  // namespace henkan
