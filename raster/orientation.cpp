/*
 * Finds the orientation tag in a TIFF block and turns a picture to match it. The tag search walks
 * the first image directory through a small integer reader and falls back to upright wherever the
 * structure is not as expected. Turning takes over the stored raster, makes a second one with its
 * sides swapped where needed, and copies row by row: the shown places of a row's first two pixels
 * fix a byte step that the rest of the row follows.
 */
#include <henkan/raster/orientation.h>

#include <cstring>

#include <henkan/platform/exceptions.h>

namespace henkan {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

// Reads the TIFF structure's integers in its own byte order.
struct TTiffReader {
  const uint8_t* Data;
  size_t Size;
  bool BigEndian;

  // Written as a subtraction so that a huge At cannot make At + Count wrap round. U16 and U32
  // check nothing themselves, so callers ask this first.
  bool Has(size_t At, size_t Count) const { return At <= Size && Count <= Size - At; }
  uint16_t U16(size_t At) const {
    return BigEndian ? static_cast<uint16_t>(Data[At] << 8 | Data[At + 1])
                     : static_cast<uint16_t>(Data[At + 1] << 8 | Data[At]);
  }
  uint32_t U32(size_t At) const {
    return BigEndian ? uint32_t{U16(At)} << 16 | U16(At + 2) : uint32_t{U16(At + 2)} << 16 | U16(At);
  }
};

}  // namespace

TExifOrientation ExifOrientationOfTiff(const uint8_t* Data, size_t Size) {
  constexpr TExifOrientation Upright = TExifOrientation::eoTopLeft;
  if (Data == nullptr || Size < 8) return Upright;
  TTiffReader Tiff{Data, Size, false};
  if (std::memcmp(Data, "MM", 2) == 0) Tiff.BigEndian = true;
  else if (std::memcmp(Data, "II", 2) != 0) return Upright;
  if (Tiff.U16(2) != 42) return Upright;
  const size_t Directory = Tiff.U32(4);
  if (!Tiff.Has(Directory, 2)) return Upright;
  const size_t Entries = Tiff.U16(Directory);
  for (size_t I = 0; I < Entries; ++I) {
    // A two-byte count precedes the 12-byte entries: with Directory 8, entry 0 is at 10 and entry
    // 1 at 22.
    const size_t Entry = Directory + 2 + 12 * I;
    if (!Tiff.Has(Entry, 12)) return Upright;
    if (Tiff.U16(Entry) != kOrientationTag) continue;
    if (Tiff.U16(Entry + 2) != kShortType || Tiff.U32(Entry + 4) != 1) return Upright;
    // A single SHORT fills the first two bytes of the four-byte value field in either byte order.
    // Read as U32, the big-endian bytes 00 06 00 00 would give 0x60000 instead of 6.
    const uint16_t Value = Tiff.U16(Entry + 8);
    // The range is checked before the cast because Place has no default case: another value would
    // leave its results unset.
    return Value >= 1 && Value <= 8 ? static_cast<TExifOrientation>(Value) : Upright;
  }
  return Upright;
}

namespace {

// Where the stored pixel (X, Y) of a Width × Height picture is shown.
struct TTurn {
  TExifOrientation Orientation;
  int32_t Width, Height;

  // For a picture 3 wide and 2 high under eoRightTop, stored (0, 0) goes to (1, 0) and stored (2,
  // 0) to (1, 2), inside a shown picture 2 wide and 3 high.
  void Place(int32_t X, int32_t Y, int32_t& ShownX, int32_t& ShownY) const {
    switch (Orientation) {
      case TExifOrientation::eoTopLeft: ShownX = X, ShownY = Y; break;
      case TExifOrientation::eoTopRight: ShownX = Width - 1 - X, ShownY = Y; break;
      case TExifOrientation::eoBottomRight: ShownX = Width - 1 - X, ShownY = Height - 1 - Y; break;
      case TExifOrientation::eoBottomLeft: ShownX = X, ShownY = Height - 1 - Y; break;
      case TExifOrientation::eoLeftTop: ShownX = Y, ShownY = X; break;
      case TExifOrientation::eoRightTop: ShownX = Height - 1 - Y, ShownY = X; break;
      case TExifOrientation::eoRightBottom: ShownX = Height - 1 - Y, ShownY = Width - 1 - X; break;
      case TExifOrientation::eoLeftBottom: ShownX = Y, ShownY = Width - 1 - X; break;
    }
  }
};

template <size_t Bytes>
void CopyTurned(const TRaster& From, TRaster& To, const TTurn& Turn) {
  // Each stored row is a straight line in the shown picture: its first
  // pixel's place and the step between its pixels, in bytes.
  for (int32_t Y = 0; Y < Turn.Height; ++Y) {
    int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    Turn.Place(0, Y, X0, Y0);
    const uint8_t* Source = From.Row(Y);
    // There is no second pixel to measure a step to; Place(1, Y) would name a spot outside the
    // picture, such as column -1 for eoTopRight.
    if (Turn.Width == 1) {
      std::memcpy(To.Row(Y0) + Bytes * size_t(X0), Source, Bytes);
      continue;
    }
    Turn.Place(1, Y, X1, Y1);
    uint8_t* Target = To.Row(Y0) + Bytes * size_t(X0);
    // Signed, since the line may run backwards: -3 bytes for a 24-bit eoTopRight. For the
    // orientations that swap axes it is the distance between neighbouring rows, taken from Row's
    // addresses, so it holds whichever way the rows lie in memory.
    const ptrdiff_t Step = (To.Row(Y1) + Bytes * size_t(X1)) - Target;
    for (int32_t X = 0; X < Turn.Width; ++X, Source += Bytes, Target += Step) std::memcpy(Target, Source, Bytes);
  }
}

}  // namespace

std::unique_ptr<TRaster> TurnRaster(std::unique_ptr<TRaster> Stored, TExifOrientation Orientation) {
  if (!Stored || Orientation == TExifOrientation::eoTopLeft) return Stored;
  const unsigned Bits = Stored->BitCount();
  if (Bits != 24 && Bits != 32) return Stored;
  const TTurn Turn{Orientation, Stored->Width(), Stored->Height()};
  if (Turn.Width == 0 || Turn.Height == 0) return Stored;
  TBitmapInfoHeader Header = Stored->Header();
  Header.biWidth = SwapsAxes(Orientation) ? Turn.Height : Turn.Width;
  Header.biHeight = SwapsAxes(Orientation) ? Turn.Width : Turn.Height;
  // Every pixel is written below; the padding after each row is cleared.
  std::unique_ptr<TRaster> Shown = CreateDIBSectionToFill(Header, Stored->Masks(), {});
  if (!Shown) RaiseOutOfResources();
  const size_t Used = size_t(Header.biWidth) * (Bits / 8);
  // Three 24-bit pixels use 9 bytes of a 12-byte stride, so 3 are cleared here.
  for (int32_t Y = 0; Y < Header.biHeight; ++Y) std::memset(Shown->Row(Y) + Used, 0, Shown->Stride() - Used);
  if (Bits == 24) CopyTurned<3>(*Stored, *Shown, Turn);
  else CopyTurned<4>(*Stored, *Shown, Turn);
  return Shown;
}

}  // namespace henkan
