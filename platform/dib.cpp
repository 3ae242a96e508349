/*
 * Creates rasters and converts pixels between their formats. Each raster comes from TRaster::Make,
 * which checks the header, fixes stride, masks and table, then allocates or borrows the pixel
 * block. Conversion describes both sides as a TLayout; ConvertRows copies or repacks rows directly
 * where the layouts allow it and otherwise unpacks each row to 32-bit words and packs it again.
 * GetDIBits, SetDIBits and CopyRaster differ mainly in how they map row numbers to addresses. A
 * header that is refused gives null, 0 or false.
 */
#include <henkan/platform/dib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <henkan/platform/packed_indices.h>
#include <henkan/platform/pixel_memory.h>
#include <henkan/platform/pixel_rows.h>

namespace henkan {

// Bytes per row, rounded up to a multiple of 4. Ten 1-bit pixels give (10 + 31) / 32 = 1 unit, so
// 4 bytes. The result 0 marks arguments out of range, and Make refuses it before dividing by it.
uint64_t DIBStride(int64_t Width, unsigned BitCount) {
  if (Width < 0 || BitCount == 0 || BitCount > 64) return 0;
  const uint64_t Bits = static_cast<uint64_t>(Width) * BitCount;
  return ((Bits + 31) / 32) * 4;
}

// The device-dependent counterpart rounds to 2 bytes: ten 1-bit pixels take 2 bytes here against 4
// in DIBStride. CloneRaster has to move rows one by one because of this difference.
uint64_t DDBStride(int64_t Width, unsigned BitCount) {
  if (Width < 0 || BitCount == 0 || BitCount > 64) return 0;
  const uint64_t Bits = static_cast<uint64_t>(Width) * BitCount;
  return ((Bits + 15) / 16) * 2;
}

namespace {

// Pixel memory: zeroed, or of undefined content that the caller fills whole.
uint8_t* AllocatePixels(TPixelAllocator& Allocator, size_t Bytes, TPixelMemory Memory) {
  return static_cast<uint8_t*>(Allocator.Allocate(Bytes, Memory == TPixelMemory::pmZeroed));
}

}  // namespace

// A borrowed block stays with its owner. The null test covers a raster that Make drops after a
// failed allocation.
TRaster::~TRaster() {
  if (FOwnsBits && FBits != nullptr) FAllocator->Free(FBits, BitsSize());
}

// A DIB section reports its signed height, negative for top-down rows, and its pixel address. A
// device-dependent raster reports Height() and no address, and its dsBmih and dsBitfields keep
// their defaults.
TDIBSection TRaster::Description() const {
  TDIBSection D;
  D.dsBm.bmWidth = Width();
  D.dsBm.bmHeight = FDIBSection ? FHeader.biHeight : Height();
  D.dsBm.bmWidthBytes = static_cast<int32_t>(FStride);
  D.dsBm.bmPlanes = 1;
  D.dsBm.bmBitsPixel = FHeader.biBitCount;
  D.dsBm.bmBits = FDIBSection ? FBits : nullptr;
  if (FDIBSection) {
    D.dsBmih = FHeader;
    std::memcpy(D.dsBitfields, FMasks, sizeof FMasks);
    D.dshSection = nullptr;
  }
  return D;
}

// Returns null for a header it can't represent or when the allocation fails. A null Borrowed means
// that the raster allocates and owns its pixels; Memory matters in that case alone.
std::unique_ptr<TRaster> TRaster::Make(const TBitmapInfoHeader& Header, const uint32_t* Masks,
                                       std::span<const TRGBQuad> Colors, uint8_t* Borrowed, bool DIB,
                                       TPixelMemory Memory) {
  const unsigned Bits = Header.biBitCount;
  if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 16 && Bits != 24 && Bits != 32) return nullptr;
  if (Header.biCompression != BI_RGB && Header.biCompression != BI_BITFIELDS) return nullptr;
  if (Header.biCompression == BI_BITFIELDS && Bits != 16 && Bits != 32) return nullptr;
  // INT32_MIN is refused along with 0 because its magnitude doesn't fit in the int32_t that
  // heights use.
  if (Header.biWidth <= 0 || Header.biHeight == 0 || Header.biHeight == INT32_MIN) return nullptr;
  const uint64_t Stride = DIB ? DIBStride(Header.biWidth, Bits) : DDBStride(Header.biWidth, Bits);
  const uint64_t Rows = static_cast<uint64_t>(Header.biHeight < 0 ? -int64_t{Header.biHeight} : Header.biHeight);
  // Dividing the limit by the stride avoids computing Stride * Rows before it is known to fit. The
  // product is used further down for the image size and the allocation.
  if (Stride == 0 || Rows > kMaxRasterBytes / Stride) return nullptr;

  std::unique_ptr<TRaster> Raster(new TRaster);
  Raster->FHeader = Header;
  Raster->FHeader.biSize = 40;
  Raster->FHeader.biPlanes = 1;
  Raster->FDIBSection = DIB;
  Raster->FStride = static_cast<size_t>(Stride);
  // As the display drivers do, the description reports the real size.
  Raster->FHeader.biSizeImage = static_cast<uint32_t>(Stride * Rows);
  if (Header.biCompression == BI_BITFIELDS) {
    // A bit-field header without masks gets 5-6-5 for 16 bits and 8-8-8 for 32 bits.
    const uint32_t* Source = Masks != nullptr ? Masks : (Bits == 16 ? kMasks565 : kMasks888);
    std::memcpy(Raster->FMasks, Source, sizeof Raster->FMasks);
  }
  const size_t TableSize = Raster->ColorTableSize();
  // Surplus colours are cut off; with too few, the remaining entries keep their initial values.
  std::copy_n(Colors.begin(), std::min(Colors.size(), TableSize), Raster->FColors.begin());
  if (Borrowed != nullptr) {
    Raster->FBits = Borrowed;
    Raster->FOwnsBits = false;
  } else {
    Raster->FAllocator = &PixelAllocator();
    Raster->FBits = AllocatePixels(*Raster->FAllocator, static_cast<size_t>(Stride * Rows), Memory);
    if (Raster->FBits == nullptr) return nullptr;
  }
  return Raster;
}

std::unique_ptr<TRaster> CreateDIBSection(const TBitmapInfoHeader& Header, const uint32_t* Masks,
                                          std::span<const TRGBQuad> Colors) {
  return TRaster::Make(Header, Masks, Colors, nullptr, true);
}

std::unique_ptr<TRaster> CreateDIBSectionToFill(const TBitmapInfoHeader& Header, const uint32_t* Masks,
                                                std::span<const TRGBQuad> Colors) {
  return TRaster::Make(Header, Masks, Colors, nullptr, true, TPixelMemory::pmToFill);
}

// The caller keeps ownership of Bits, which must outlive the raster and cover stride times rows.
// Null is refused here because Make would take it as a request to allocate.
std::unique_ptr<TRaster> CreateDIBSectionOver(const TBitmapInfoHeader& Header, std::span<const TRGBQuad> Colors,
                                              uint8_t* Bits) {
  if (Bits == nullptr) return nullptr;
  return TRaster::Make(Header, nullptr, Colors, Bits, true);
}

std::unique_ptr<TRaster> CreateCompatibleBitmap(int32_t Width, int32_t Height) {
  TBitmapInfoHeader Header;
  Header.biWidth = Width;
  Header.biHeight = Height;
  Header.biBitCount = 32;
  return TRaster::Make(Header, nullptr, {}, nullptr, false);
}

std::unique_ptr<TRaster> CreateMonochromeBitmap(int32_t Width, int32_t Height) {
  TBitmapInfoHeader Header;
  Header.biWidth = Width;
  Header.biHeight = Height;
  Header.biBitCount = 1;
  static constexpr TRGBQuad kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  return TRaster::Make(Header, nullptr, kBlackWhite, nullptr, false);
}

// ---------------------------------------------------------------------------
// Pixel formats. A row is unpacked to 32-bit blue, green, red, 0 words and
// packed back; the common true-colour pairs take direct paths.

namespace {

// One channel's bit field within a pixel. Expand and Narrow scale between 0..Max and 0..255, with
// half the divisor added to round to nearest. For a 5-bit field, Max is 31: the value 16 expands
// to (4080 + 15) / 31 = 132, and 132 narrows to (4092 + 127) / 255 = 16.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;
  uint8_t Expand(uint32_t Pixel) const {
    if (Max == 0) return 0;
    const uint32_t V = (Pixel & Mask) >> Shift;
    return static_cast<uint8_t>((V * 255 + Max / 2) / Max);
  }
  uint32_t Narrow(uint8_t Value) const {
    return ((static_cast<uint32_t>(Value) * Max + 127) / 255 << Shift) & Mask;
  }
};

// The mask 0x07E0 gives Shift 5 and Max 63. An empty mask returns early, since its 32 trailing
// zeros would make the shift below undefined; with Max 0 the channel then reads and writes as 0.
TChannel MakeChannel(uint32_t Mask) {
  TChannel C;
  C.Mask = Mask;
  if (Mask == 0) return C;
  C.Shift = std::countr_zero(Mask);
  C.Max = Mask >> C.Shift;
  return C;
}

// Describes how to read and write the pixels of one side of a conversion. Colors is borrowed, so
// the table must outlive the layout; it stays null above 8 bits.
struct TLayout {
  unsigned Bits = 0;
  const TRGBQuad* Colors = nullptr;
  size_t ColorCount = 0;
  TChannel Red, Green, Blue;
  bool PlainTrueColor = false;  // 24 bits, or 32 bits with the standard masks
};

// For up to 8 bits, Colors must hold 1 << Bits entries, because pixel values index it directly.
// Masks is read just for BI_BITFIELDS and may be null otherwise; plain 16-bit pixels are then
// 5-5-5.
TLayout MakeLayout(unsigned Bits, uint32_t Compression, const uint32_t* Masks, const TRGBQuad* Colors) {
  TLayout L;
  L.Bits = Bits;
  if (Bits <= 8) {
    L.Colors = Colors;
    L.ColorCount = size_t{1} << Bits;
    return L;
  }
  const uint32_t* M = Masks;
  if (Compression != BI_BITFIELDS) M = Bits == 16 ? kMasks555 : kMasks888;
  L.Red = MakeChannel(M[0]);
  L.Green = MakeChannel(M[1]);
  L.Blue = MakeChannel(M[2]);
  L.PlainTrueColor = Bits == 24 || (Bits == 32 && M[0] == 0xFF0000 && M[1] == 0xFF00 && M[2] == 0xFF);
  return L;
}

TLayout LayoutOf(const TRaster& R) {
  return MakeLayout(R.BitCount(), R.Header().biCompression, R.Masks(), R.ColorTable().data());
}

// Blue ends up in the low byte and red in bits 16 to 23. The reserved byte is left out, so the top
// byte is 0.
inline uint32_t Quad(const TRGBQuad& Q) { return Q.rgbBlue | (Q.rgbGreen << 8) | (Q.rgbRed << 16); }

// Writes Width words to Out. Row must point at the first pixel to read, which lets GetPixel pass
// the address of a single pixel when pixels are whole bytes.
void UnpackRow(const TLayout& L, const uint8_t* Row, int32_t Width, uint32_t* Out) {
  switch (L.Bits) {
    case 1:
      for (int32_t X = 0; X < Width; ++X) Out[X] = Quad(L.Colors[PackedIndexAt(Row, X, 1)]);
      return;
    case 4:
      for (int32_t X = 0; X < Width; ++X) Out[X] = Quad(L.Colors[PackedIndexAt(Row, X, 4)]);
      return;
    case 8:
      for (int32_t X = 0; X < Width; ++X) Out[X] = Quad(L.Colors[Row[X]]);
      return;
    case 24:
      for (int32_t X = 0; X < Width; ++X, Row += 3) Out[X] = Row[0] | (Row[1] << 8) | (Row[2] << 16);
      return;
    default: break;
  }
  for (int32_t X = 0; X < Width; ++X) {
    uint32_t P;
    if (L.Bits == 16) {
      P = Row[2 * X] | (Row[2 * X + 1] << 8);
    } else {
      std::memcpy(&P, Row + 4 * X, 4);
      // The fourth byte is masked off so that the words keep a zero top byte, which the cache in
      // TNearest relies on.
      if (L.PlainTrueColor) {
        Out[X] = P & 0xFFFFFF;
        continue;
      }
    }
    Out[X] = L.Blue.Expand(P) | (L.Green.Expand(P) << 8) | (L.Red.Expand(P) << 16);
  }
}

// The table entry nearest to a 0x00RRGGBB colour (the first of equals).
uint8_t NearestEntry(const TLayout& L, uint32_t Colour) {
  // Distance is the sum of squared channel differences, at most 3 * 255 * 255 = 195075, so int
  // can't overflow. An exact match ends the scan, as nothing later can be nearer.
  int Best = 0, BestDistance = INT32_MAX;
  const int B = Colour & 0xFF, G = (Colour >> 8) & 0xFF, R = (Colour >> 16) & 0xFF;
  for (size_t I = 0; I < L.ColorCount; ++I) {
    const TRGBQuad& Q = L.Colors[I];
    const int DB = Q.rgbBlue - B, DG = Q.rgbGreen - G, DR = Q.rgbRed - R;
    const int D = DB * DB + DG * DG + DR * DR;
    if (D < BestDistance) {
      BestDistance = D;
      Best = static_cast<int>(I);
      if (D == 0) break;
    }
  }
  return static_cast<uint8_t>(Best);
}

// Nearest-entry search with a small direct-mapped cache, for whole rows:
// pictures repeat colours, and the table scan is 256 steps. The cache is
// 20 KB, worth building only for many pixels.
class TNearest {
 public:
  // The fill value can't equal a colour, whose top byte is 0, so an untouched slot never counts as
  // a hit. The layout is held by reference and must outlive this object.
  explicit TNearest(const TLayout& L) : FLayout(L) { FKeys.fill(0xFFFFFFFF); }
  uint8_t Index(uint32_t Colour) {
    // The product wraps to 32 bits and its upper 12 bits select one of the 4096 slots. Colours
    // sharing a slot evict each other, which costs a new search but doesn't change the result.
    const size_t Slot = (Colour * 2654435761u) >> 20;
    if (FKeys[Slot] == Colour) return FValues[Slot];
    const uint8_t Best = NearestEntry(FLayout, Colour);
    FKeys[Slot] = Colour;
    FValues[Slot] = Best;
    return Best;
  }

 private:
  const TLayout& FLayout;
  std::array<uint32_t, 4096> FKeys;
  std::array<uint8_t, 4096> FValues{};
};

// Nearest must be non-null for targets of up to 8 bits; the other depths don't use it, so callers
// pass null there.
void PackRow(const TLayout& L, const uint32_t* In, int32_t Width, uint8_t* Row, TNearest* Nearest) {
  switch (L.Bits) {
    case 1:
    case 4: {
      // The bits behind the last pixel are left 0.
      std::memset(Row, 0, (static_cast<size_t>(Width) * L.Bits + 7) / 8);
      for (int32_t X = 0; X < Width; ++X) SetPackedIndex(Row, X, L.Bits, Nearest->Index(In[X]));
      return;
    }
    case 8:
      for (int32_t X = 0; X < Width; ++X) Row[X] = Nearest->Index(In[X]);
      return;
    case 24:
      for (int32_t X = 0; X < Width; ++X, Row += 3) {
        Row[0] = static_cast<uint8_t>(In[X]);
        Row[1] = static_cast<uint8_t>(In[X] >> 8);
        Row[2] = static_cast<uint8_t>(In[X] >> 16);
      }
      return;
    default: break;
  }
  for (int32_t X = 0; X < Width; ++X) {
    const uint32_t C = In[X];
    if (L.Bits == 32 && L.PlainTrueColor) {
      std::memcpy(Row + 4 * X, &C, 4);
      continue;
    }
    // Bits outside the three masks come out as 0. With a red mask of 0xF800, pure red narrows to
    // 31 and is stored as 0xF800.
    const uint32_t P = L.Blue.Narrow(static_cast<uint8_t>(C)) | L.Green.Narrow(static_cast<uint8_t>(C >> 8)) |
                       L.Red.Narrow(static_cast<uint8_t>(C >> 16));
    if (L.Bits == 16) {
      Row[2 * X] = static_cast<uint8_t>(P);
      Row[2 * X + 1] = static_cast<uint8_t>(P >> 8);
    } else {
      std::memcpy(Row + 4 * X, &P, 4);
    }
  }
}

// Row-by-row conversion between two layouts; RowIn(y) and RowOut(y) give
// the addresses of image row y (0 = top).
template <class In, class Out>
void ConvertRows(const TLayout& From, const TLayout& To, int32_t Width, int32_t Rows, In RowIn, Out RowOut) {
  // Same true-colour layout, or the same indexed layout with one table:
  // the bytes are the pixels.
  const bool SameTable = From.Bits <= 8 && From.Bits == To.Bits && From.Colors != nullptr && To.Colors != nullptr &&
                         std::equal(From.Colors, From.Colors + From.ColorCount, To.Colors);
  // The byte count rounds up to include a partly used last byte: three 4-bit pixels are 12 bits,
  // so 2 bytes. For 32-bit pixels the fourth byte is carried over unchanged, while the 24-to-32
  // path below sets it to 0.
  if ((From.Bits == To.Bits && From.PlainTrueColor && To.PlainTrueColor) || SameTable) {
    const size_t Bytes = (static_cast<size_t>(Width) * From.Bits + 7) / 8;
    for (int32_t Y = 0; Y < Rows; ++Y) std::memcpy(RowOut(Y), RowIn(Y), Bytes);
    return;
  }
  if (From.Bits == 32 && From.PlainTrueColor && To.Bits == 24) {
    for (int32_t Y = 0; Y < Rows; ++Y) DropFourthBytes(RowIn(Y), RowOut(Y), Width);
    return;
  }
  if (From.Bits == 24 && To.Bits == 32 && To.PlainTrueColor) {
    for (int32_t Y = 0; Y < Rows; ++Y) {
      const uint8_t* S = RowIn(Y);
      uint8_t* D = RowOut(Y);
      for (int32_t X = 0; X < Width; ++X, S += 3, D += 4) {
        D[0] = S[0];
        D[1] = S[1];
        D[2] = S[2];
        D[3] = 0;
      }
    }
    return;
  }
  std::vector<uint32_t> Line(static_cast<size_t>(Width));
  std::unique_ptr<TNearest> Nearest;
  // Built once for the whole call, so colours found in one row are already cached for the next.
  // Other targets skip building it.
  if (To.Bits <= 8) Nearest = std::make_unique<TNearest>(To);
  for (int32_t Y = 0; Y < Rows; ++Y) {
    UnpackRow(From, RowIn(Y), Width, Line.data());
    PackRow(To, Line.data(), Width, RowOut(Y), Nearest.get());
  }
}

// Palette entries store red first and table entries blue first, so the channels are placed by
// name. Table needs room for 1 << Bits entries.
void FixedTable(unsigned Bits, TRGBQuad* Table) {
  std::span<const TPaletteEntry> Entries;
  static constexpr TPaletteEntry kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  if (Bits == 1) Entries = kBlackWhite;
  else if (Bits == 4) Entries = SystemPalette16();
  else Entries = HalftonePalette256();
  for (size_t I = 0; I < Entries.size(); ++I) Table[I] = {Entries[I].peBlue, Entries[I].peGreen, Entries[I].peRed, 0};
}

}  // namespace

// Copies scan lines out in the format that Info asks for and returns their number, or 0 for an
// unsupported depth or another width. With Bits null it copies no pixels: it returns the full
// height, with the colour table already filled in for indexed depths.
int GetDIBits(const TRaster& Source, int32_t StartScan, int32_t NumScans, void* Bits, TBitmapInfo& Info) {
  TBitmapInfoHeader& H = Info.bmiHeader;
  const unsigned ToBits = H.biBitCount;
  if (ToBits != 1 && ToBits != 4 && ToBits != 8 && ToBits != 16 && ToBits != 24 && ToBits != 32) return 0;
  if (ToBits <= 8) {
    // The table has to be in place before the conversion, because the target layout points into
    // Info and PackRow searches it for the nearest colours.
    if (Source.BitCount() == ToBits) std::copy(Source.ColorTable().begin(), Source.ColorTable().end(), Info.bmiColors.begin());
    else FixedTable(ToBits, Info.bmiColors.data());
  }
  if (Bits == nullptr) return Source.Height();
  if (H.biWidth != Source.Width()) return 0;
  const int32_t Height = Source.Height();
  StartScan = std::clamp(StartScan, 0, Height);
  // The request is trimmed to the image: with height 10, StartScan 8 and NumScans 5, two lines are
  // copied, image rows 1 and 0.
  NumScans = std::clamp(NumScans, 0, Height - StartScan);
  const size_t Stride = static_cast<size_t>(DIBStride(H.biWidth, ToBits));
  // A negative height asks for top-down output. The lowest scan line then goes to the last of the
  // NumScans buffer rows instead of the first.
  const bool ToTopDown = H.biHeight < 0;
  const TLayout From = LayoutOf(Source);
  const TLayout To = MakeLayout(ToBits, H.biCompression, Info.bmiMasks, Info.bmiColors.data());
  auto* Out = static_cast<uint8_t*>(Bits);
  // Scan lines count from the bottom of the image.
  ConvertRows(
      From, To, H.biWidth, NumScans,
      [&](int32_t I) { return Source.Row(Height - 1 - (StartScan + I)); },
      [&](int32_t I) { return Out + Stride * static_cast<size_t>(ToTopDown ? NumScans - 1 - I : I); });
  return NumScans;
}

// The reverse of GetDIBits: the buffer is the source and the raster the target. Indexed source
// pixels take their colours from Info, while an indexed target keeps its own table and receives
// the nearest entries.
int SetDIBits(TRaster& Target, int32_t StartScan, int32_t NumScans, const void* Bits, const TBitmapInfo& Info) {
  const TBitmapInfoHeader& H = Info.bmiHeader;
  const unsigned FromBits = H.biBitCount;
  if (FromBits != 1 && FromBits != 4 && FromBits != 8 && FromBits != 16 && FromBits != 24 && FromBits != 32) return 0;
  if (Bits == nullptr || H.biWidth != Target.Width()) return 0;
  const int32_t Height = Target.Height();
  StartScan = std::clamp(StartScan, 0, Height);
  NumScans = std::clamp(NumScans, 0, Height - StartScan);
  const size_t Stride = static_cast<size_t>(DIBStride(H.biWidth, FromBits));
  const bool FromTopDown = H.biHeight < 0;
  const TLayout From = MakeLayout(FromBits, H.biCompression, Info.bmiMasks, Info.bmiColors.data());
  const TLayout To = LayoutOf(Target);
  const auto* In = static_cast<const uint8_t*>(Bits);
  ConvertRows(
      From, To, H.biWidth, NumScans,
      [&](int32_t I) { return In + Stride * static_cast<size_t>(FromTopDown ? NumScans - 1 - I : I); },
      [&](int32_t I) { return Target.Row(Height - 1 - (StartScan + I)); });
  return NumScans;
}

// With AsDIBSection false the copy keeps the source's kind, so a DIB section never becomes
// device-dependent here. The copy owns its pixels even when the source borrows them. Returns null
// if the new raster can't be made.
std::unique_ptr<TRaster> CloneRaster(const TRaster& Source, bool AsDIBSection) {
  // A copy of the same kind has the same stride and is overwritten whole;
  // only a wider one keeps padding of its own to clear.
  const bool DIB = AsDIBSection || Source.FDIBSection;
  std::unique_ptr<TRaster> Copy =
      TRaster::Make(Source.FHeader, Source.FMasks, Source.FColors, nullptr, DIB,
                    DIB != Source.FDIBSection ? TPixelMemory::pmZeroed : TPixelMemory::pmToFill);
  if (!Copy) return Copy;
  if (Copy->FStride == Source.FStride) {
    std::memcpy(Copy->FBits, Source.FBits, Source.BitsSize());
    return Copy;
  }
  // A device-dependent raster turned device-independent: the rows move to
  // the wider stride.
  for (int32_t Y = 0; Y < Source.Height(); ++Y) std::memcpy(Copy->Row(Y), Source.Row(Y), Source.FStride);
  return Copy;
}

// Accepts an owned, bottom-up 32-bit DIB section and a plain 24-bit header of the same size. In
// other cases it returns false before touching a pixel, so the caller can still convert by
// copying.
bool NarrowTo24BitsInPlace(TRaster& Raster, const TBitmapInfoHeader& Header) {
  const TBitmapInfoHeader& Old = Raster.FHeader;
  if (!Raster.FDIBSection || !Raster.FOwnsBits || Raster.FBits == nullptr || Old.biBitCount != 32 ||
      (Old.biCompression != BI_RGB && Old.biCompression != BI_BITFIELDS) || Old.biHeight <= 0)
    return false;
  if (Header.biBitCount != 24 || Header.biCompression != BI_RGB || Header.biWidth != Old.biWidth ||
      Header.biHeight != Old.biHeight)
    return false;
  const size_t Width = static_cast<size_t>(Old.biWidth), Rows = static_cast<size_t>(Old.biHeight);
  // At width 5 the stride falls from 20 to 16 bytes, so row 1 moves from offset 20 to 16.
  const size_t OldStride = Raster.FStride, Stride = static_cast<size_t>(DIBStride(Old.biWidth, 24));

  // Each pixel moves to an address at or below its own, and every byte is
  // read before anything is written over it: the rows are walked from the
  // start of the block upwards. Colour masks other than the plain ones are
  // unpacked a row at a time first, as the copy into a new raster does.
  const TLayout From = LayoutOf(Raster), To = MakeLayout(24, BI_RGB, nullptr, nullptr);
  std::vector<uint32_t> Line(From.PlainTrueColor ? 0 : Width);
  uint8_t* Bits = Raster.FBits;
  for (size_t Y = 0; Y < Rows; ++Y) {
    const uint8_t* S = Bits + OldStride * Y;
    uint8_t* D = Bits + Stride * Y;
    if (From.PlainTrueColor) {
      DropFourthBytes(S, D, static_cast<int32_t>(Width));
    } else {
      UnpackRow(From, S, static_cast<int32_t>(Width), Line.data());
      PackRow(To, Line.data(), static_cast<int32_t>(Width), D, nullptr);
    }
    std::memset(D + 3 * Width, 0, Stride - 3 * Width);  // padding, as a new section has it
  }
  // Shrink's result replaces the old address. Header and masks must change with the block, because
  // LayoutOf derives the pixel format from them at the next access.
  Raster.FBits = static_cast<uint8_t*>(Raster.FAllocator->Shrink(Bits, OldStride * Rows, Stride * Rows));
  Raster.FHeader = Header;
  Raster.FHeader.biSize = 40;
  Raster.FHeader.biPlanes = 1;
  Raster.FHeader.biSizeImage = static_cast<uint32_t>(Stride * Rows);
  Raster.FStride = Stride;
  std::fill(std::begin(Raster.FMasks), std::end(Raster.FMasks), 0u);
  return true;
}

// A 1-bit source stays 1-bit, with its colours matched to black or white; other depths become
// 32-bit. Returns null if the raster can't be created.
std::unique_ptr<TRaster> MakeDeviceDependent(const TRaster& Source) {
  std::unique_ptr<TRaster> Copy = Source.BitCount() == 1 ? CreateMonochromeBitmap(Source.Width(), Source.Height())
                                                         : CreateCompatibleBitmap(Source.Width(), Source.Height());
  if (Copy) CopyRaster(Source, *Copy);
  return Copy;
}

// Copies the overlapping top-left area without scaling; target pixels beyond it stay as they were.
void CopyRaster(const TRaster& Source, TRaster& Target) {
  const int32_t Width = std::min(Source.Width(), Target.Width());
  const int32_t Rows = std::min(Source.Height(), Target.Height());
  if (Width <= 0 || Rows <= 0) return;
  ConvertRows(LayoutOf(Source), LayoutOf(Target), Width, Rows, [&](int32_t Y) { return Source.Row(Y); },
              [&](int32_t Y) { return Target.Row(Y); });
}

void FillRasterRect(TRaster& Target, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, TColor Color) {
  // Right and Bottom are exclusive. Clipping comes first so that the loops can address rows and
  // pixels without further checks: Left -5 and Right 10 fill columns 0 to 9.
  Left = std::max(Left, 0);
  Top = std::max(Top, 0);
  Right = std::min(Right, Target.Width());
  Bottom = std::min(Bottom, Target.Height());
  if (Left >= Right || Top >= Bottom) return;
  const TLayout L = LayoutOf(Target);
  const uint32_t C = GetBValue(Color) | (GetGValue(Color) << 8) | (GetRValue(Color) << 16);
  if (L.Bits <= 8) {
    // One colour is one entry: searched once, then stored as bits. A span of
    // whole rows is the first row's bytes again.
    const uint8_t Index = NearestEntry(L, C);
    for (int32_t X = Left; X < Right; ++X) SetPackedIndex(Target.Row(Top), X, L.Bits, Index);
    // Copying starts at the row's first byte, so it is allowed just when the span reaches both
    // edges; otherwise it would overwrite pixels beside the rectangle.
    const bool WholeRows = Left == 0 && Right == Target.Width();
    const size_t RowBytes = (static_cast<size_t>(Right) * L.Bits + 7) / 8;
    for (int32_t Y = Top + 1; Y < Bottom; ++Y) {
      if (WholeRows) {
        std::memcpy(Target.Row(Y), Target.Row(Top), RowBytes);
        continue;
      }
      for (int32_t X = Left; X < Right; ++X) SetPackedIndex(Target.Row(Y), X, L.Bits, Index);
    }
    return;
  }
  // The span packed once, copied into every row.
  const size_t PixelBytes = L.Bits / 8, Span = static_cast<size_t>(Right - Left);
  const std::vector<uint32_t> Colors(Span, C);
  std::vector<uint8_t> Packed(Span * PixelBytes);
  PackRow(L, Colors.data(), static_cast<int32_t>(Span), Packed.data(), nullptr);
  for (int32_t Y = Top; Y < Bottom; ++Y)
    std::memcpy(Target.Row(Y) + static_cast<size_t>(Left) * PixelBytes, Packed.data(), Packed.size());
}

void FillRaster(TRaster& Target, TColor Color) {
  FillRasterRect(Target, 0, 0, Target.Width(), Target.Height(), Color);
}

TColor GetPixel(const TRaster& Raster, int32_t X, int32_t Y) {
  // A position outside the raster gives 0xFFFFFFFF, which no pixel yields, since RGB leaves the
  // top byte 0.
  if (X < 0 || Y < 0 || X >= Raster.Width() || Y >= Raster.Height()) return static_cast<TColor>(0xFFFFFFFF);
  const TLayout L = LayoutOf(Raster);
  const uint8_t* Row = Raster.Row(Y);
  uint32_t C;
  if (L.Bits <= 8) {
    C = Quad(L.Colors[PackedIndexAt(Row, X, L.Bits)]);
  } else {
    // Pixels above 8 bits are whole bytes, so one can be unpacked as a row of width 1: X = 3 at 24
    // bits starts at byte 9.
    const size_t Offset = static_cast<size_t>(X) * (L.Bits / 8);
    UnpackRow(L, Row + Offset, 1, &C);
  }
  return RGB(static_cast<uint8_t>(C >> 16), static_cast<uint8_t>(C >> 8), static_cast<uint8_t>(C));
}

// Positions outside are ignored. An indexed raster stores the nearest table entry, so GetPixel may
// then return a different colour than the one set.
void SetPixel(TRaster& Raster, int32_t X, int32_t Y, TColor Color) {
  if (X < 0 || Y < 0 || X >= Raster.Width() || Y >= Raster.Height()) return;
  const TLayout L = LayoutOf(Raster);
  uint8_t* Row = Raster.Row(Y);
  const uint32_t C = GetBValue(Color) | (GetGValue(Color) << 8) | (GetRValue(Color) << 16);
  if (L.Bits <= 8) {
    SetPackedIndex(Row, X, L.Bits, NearestEntry(L, C));
    return;
  }
  PackRow(L, &C, 1, Row + static_cast<size_t>(X) * (L.Bits / 8), nullptr);
}

}  // namespace henkan
