/*
 * Turns a picture description into the bytes of a BMP file and reads the decoded result back. A
 * layout from TrueColorLayout or RunLengthLayout goes to BuildBmp, which writes the fields as
 * given without checking that they agree, so a caller can alter one in between to get a broken
 * file. Put16 and Put32 write the numeric header fields, low byte first. LoadBmp and PixelAt serve
 * the other end, decoding such bytes and fetching single pixels.
 */
#include "bmp_builder.h"

namespace henkan::test {

namespace {

void Put16(std::vector<uint8_t>& Out, uint32_t V) {
  Out.push_back(static_cast<uint8_t>(V));
  Out.push_back(static_cast<uint8_t>(V >> 8));
}
void Put32(std::vector<uint8_t>& Out, uint32_t V) {
  Put16(Out, V & 0xFFFF);
  Put16(Out, V >> 16);
}

// The codes of one row of indices: runs, and absolute runs when Literals.
void EncodeRow(std::vector<uint8_t>& Out, const std::vector<uint8_t>& Row, bool FourBit, bool Literals) {
  size_t I = 0;
  while (I < Row.size()) {
    size_t Run = 1;
    while (I + Run < Row.size() && Run < 255 && Row[I + Run] == Row[I]) ++Run;
    size_t End = I;
    // A literal group stops before the next equal pair, which is left to a run: at 8 bits, 1 2 3 4
    // 4 gives 0 3 1 2 3 0, then 2 4.
    if (Literals && Run == 1) {
      while (End < Row.size() && End - I < 255 && !(End + 1 < Row.size() && Row[End] == Row[End + 1])) ++End;
    }
    // An absolute count must be at least 3, because 0 followed by 0, 1 or 2 means end of line, end
    // of bitmap or delta. Shorter groups go out as runs: 5 6 7 7 becomes 1 5, 1 6, 2 7.
    if (End - I < 3) {
      Out.push_back(static_cast<uint8_t>(Run));
      // RLE4 alternates between the two nibbles over a run, so both carry the index.
      Out.push_back(static_cast<uint8_t>(FourBit ? Row[I] << 4 | Row[I] : Row[I]));
      I += Run;
      continue;
    }
    const size_t Count = End - I;
    Out.push_back(0);
    Out.push_back(static_cast<uint8_t>(Count));
    size_t Bytes = 0;
    for (size_t K = I; K < End; K += FourBit ? 2 : 1, ++Bytes) {
      if (!FourBit) Out.push_back(Row[K]);
      else Out.push_back(static_cast<uint8_t>(Row[K] << 4 | (K + 1 < End ? Row[K + 1] : 0)));
    }
    // Absolute data fills whole 16-bit words. Count is in pixels, even at 4 bits, and leaves this
    // pad byte out.
    if (Bytes & 1) Out.push_back(0);
    I = End;
  }
  Out.push_back(0);
  Out.push_back(0);
}

}  // namespace

TColor RunLengthColor(unsigned I) { return RGB(static_cast<uint8_t>(I), static_cast<uint8_t>(255 - I), static_cast<uint8_t>(I * 7 + 1)); }

TBmpLayout RunLengthLayout(int32_t Width, int32_t Height, uint16_t BitCount, int32_t PadTo, bool Literals,
                           const std::function<uint8_t(int32_t X, int32_t Y)>& Index, uint8_t PadIndex) {
  TBmpLayout S;
  S.Width = Width;
  S.Height = Height;
  S.BitCount = BitCount;
  S.Compression = BitCount == 4 ? BI_RLE4 : BI_RLE8;
  for (unsigned I = 0; I < (1u << BitCount); ++I) {
    const TColor C = RunLengthColor(I);
    S.Colors.push_back({GetBValue(C), GetGValue(C), GetRValue(C), 0});
  }
  // Rounds up to a multiple of PadTo, which must be above zero: Width 5 with PadTo 4 gives 8.
  const int32_t Padded = (Width + PadTo - 1) / PadTo * PadTo;
  // Rows are stored bottom first, while Index still receives Y counted from the top.
  for (int32_t Y = Height - 1; Y >= 0; --Y) {
    std::vector<uint8_t> Row(static_cast<size_t>(Padded), PadIndex);
    for (int32_t X = 0; X < Width; ++X) Row[static_cast<size_t>(X)] = Index(X, Y);
    EncodeRow(S.Pixels, Row, BitCount == 4, Literals);
  }
  S.Pixels.push_back(0);
  S.Pixels.push_back(1);
  return S;
}

size_t BmpStride(int32_t Width, unsigned BitCount) {
  // Rows fill whole 32-bit words: 3 pixels of 24 bits are 72 bits, so 3 words or 12 bytes.
  return ((static_cast<size_t>(Width) * BitCount + 31) / 32) * 4;
}

std::vector<uint8_t> BuildBmp(const TBmpLayout& S) {
  std::vector<uint8_t> Body;
  Put32(Body, S.HeaderSize);
  if (S.HeaderSize == 12) {
    Put16(Body, static_cast<uint32_t>(S.Width));
    Put16(Body, static_cast<uint32_t>(S.Height));
    Put16(Body, S.Planes);
    Put16(Body, S.BitCount);
  } else {
    Put32(Body, static_cast<uint32_t>(S.Width));
    Put32(Body, static_cast<uint32_t>(S.Height));
    Put16(Body, S.Planes);
    Put16(Body, S.BitCount);
    Put32(Body, S.Compression);
    Put32(Body, static_cast<uint32_t>(S.Pixels.size()));
    Put32(Body, static_cast<uint32_t>(S.XPelsPerMeter));
    Put32(Body, static_cast<uint32_t>(S.YPelsPerMeter));
    Put32(Body, S.ColorsUsed);
    Put32(Body, 0);
    // Longer headers: the masks at bytes 40 to 51 (alpha at 52 when given), then zeros.
    for (size_t I = 0; Body.size() < S.HeaderSize; ++I) {
      if (Body.size() + 4 <= S.HeaderSize && I < 4 && S.HeaderSize > 40 && I < S.Masks.size()) Put32(Body, S.Masks[I]);
      else Body.push_back(0);
    }
    // A 40-byte header has no room for masks, so they follow it, ahead of the colour table.
    if (S.HeaderSize == 40 && S.Compression == BI_BITFIELDS)
      for (uint32_t M : S.Masks) Put32(Body, M);
  }
  for (const TRGBQuad& Q : S.Colors) {
    Body.push_back(Q.rgbBlue);
    Body.push_back(Q.rgbGreen);
    Body.push_back(Q.rgbRed);
    // The core header's table has three bytes an entry, the others four.
    if (S.HeaderSize != 12) Body.push_back(Q.rgbReserved);
  }
  Body.insert(Body.end(), S.Gap, 0xEE);
  // Taken before the pixels are appended, so that Body ends where they begin; 14 is the file
  // header's size. A PixelOffset of 0 or more changes this field alone and moves no bytes.
  const uint32_t Offset = S.PixelOffset >= 0 ? static_cast<uint32_t>(S.PixelOffset)
                                             : static_cast<uint32_t>(14 + Body.size());
  Body.insert(Body.end(), S.Pixels.begin(), S.Pixels.end());

  std::vector<uint8_t> File = {'B', 'M'};
  Put32(File, static_cast<uint32_t>(14 + Body.size()));
  Put32(File, 0);
  Put32(File, Offset);
  File.insert(File.end(), Body.begin(), Body.end());
  return File;
}

std::vector<uint8_t> NoiseBmp(int32_t Width, int32_t Height, uint32_t Seed) {
  return BuildBmp(TrueColorLayout(Width, Height, 24, [Seed](int32_t X, int32_t Y) {
    uint32_t H = static_cast<uint32_t>(X) * 374761393u + static_cast<uint32_t>(Y) * 668265263u + Seed * 2246822519u;
    H = (H ^ (H >> 13)) * 1274126177u;
    return (H ^ (H >> 16)) & 0xFFFFFF;
  }));
}

void LoadBmp(TBitmap& Bitmap, const std::vector<uint8_t>& Bytes) {
  TMemoryStream Stream;
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  // Writing leaves the position at the end, so loading needs a rewind.
  Stream.SetPosition(0);
  Bitmap.LoadFromStream(Stream);
}

uint32_t PixelAt(TBitmap& Bitmap, int32_t X, int32_t Y) {
  const uint8_t* Row = Bitmap.RowAddress(Y);
  if (Bitmap.PixelFormat() == TPixelFormat::pf32bit) {
    const uint8_t* P = Row + 4 * X;
    // Bytes are stored blue first. Alpha is widened to unsigned before the shift, as 255 << 24
    // does not fit a signed int.
    return P[0] | (P[1] << 8) | (P[2] << 16) | (static_cast<uint32_t>(P[3]) << 24);
  }
  const uint8_t* P = Row + 3 * X;
  return P[0] | (P[1] << 8) | (P[2] << 16);
}

}  // namespace henkan::test
