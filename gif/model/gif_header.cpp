/*
 * Keeps a GIF's logical screen descriptor and global colour table, and handles the single trailer
 * byte that closes the file. Saving takes the version from the whole image, derives the packed
 * fields from the colour map, then writes signature, descriptor and, if flagged, the table.
 * Reading the header is left to TGIFReader, while the trailer checks its own byte.
 */
#include <array>

#include <henkan/gif/gif_image.h>
#include "codec/gif_bytes.h"
#include "codec/gif_reader.h"
#include "gif_messages.h"

namespace henkan {

TGIFHeader::TGIFHeader(TGIFImage* GIFImage)
    : TGIFItem(GIFImage), FColorMap(std::make_unique<TGIFGlobalColorMap>(this)) {
  Clear();
}

TGIFHeader::~TGIFHeader() {
  // The map's farewell notification still reaches a living header.
  FColorMap.reset();
}

TGIFVersion TGIFHeader::Version() const {
  // Either condition alone calls for 89a, since the 87a format defines neither the sorted flag nor
  // the aspect ratio.
  return FColorMap->Optimized() || AspectRatio() != 0 ? TGIFVersion::gv89a : TGIFVersion::gv87a;
}

void TGIFHeader::Clear() {
  FColorMap->Clear();
  FLogicalScreenDescriptor = TLogicalScreenDescriptor{};
}

void TGIFHeader::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (const auto* Other = dynamic_cast<const TGIFHeader*>(Source)) {
    FColorMap->Assign(Other->ColorMap());
    FLogicalScreenDescriptor = Other->FLogicalScreenDescriptor;
    return;
  }
  if (const auto* Map = dynamic_cast<const TGIFColorMap*>(Source)) {
    // A bare colour map carries no screen data, so the size, background index and aspect ratio
    // return to their defaults.
    Clear();
    FColorMap->Assign(Map);
    return;
  }
  TGIFItem::Assign(Source);
}

void TGIFHeader::SetBackgroundColorIndex(uint8_t Value) {
  // An empty table gives no range to check, so any index is accepted. With 16 colours, index 16
  // draws a warning and becomes 0.
  if (FColorMap->Count() > 0 && Value >= FColorMap->Count()) {
    Warning(TGIFSeverity::gsWarning, msg::kInvalidColorIndex);
    Value = 0;
  }
  FLogicalScreenDescriptor.BackgroundColorIndex = Value;
  if (FImage != nullptr) FImage->Changed(this);
}

TColor TGIFHeader::BackgroundColor() const { return FColorMap->ColorAt(BackgroundColorIndex()); }

void TGIFHeader::SetBackgroundColor(TColor Value) {
  SetBackgroundColorIndex(static_cast<uint8_t>(FColorMap->AddUnique(Value)));
}

void TGIFHeader::Prepare() {
  const bool HasTable = FColorMap->Count() > 0;
  // The size field holds the bit depth less one: 8 bits per pixel give 7. A resolution of 7 gives
  // 0x70, so the byte is 0x77 before the flags.
  const auto SizeBits = static_cast<uint8_t>((FColorMap->BitsPerPixel() - 1) & kColorTableSizeMask);
  const auto Resolution = static_cast<uint8_t>((ColorResolution() & 0x07) << 4);
  uint8_t Packed = static_cast<uint8_t>(Resolution | SizeBits);
  if (HasTable) Packed |= kGlobalColorTableFlag;
  if (HasTable && FColorMap->Optimized()) Packed |= kGlobalColorTableSorted;
  FLogicalScreenDescriptor.PackedFields = Packed;
}

void TGIFHeader::SaveToStream(TStream& Stream) {
  const TGIFVersion FileVersion = FImage->Version();
  // An image without frames has no version; throwing here leaves the stream untouched.
  if (FileVersion == TGIFVersion::gvUnknown) throw GIFException(msg::kEmptyImage);
  const std::array<char, 6> Signature = FileVersion == TGIFVersion::gv89a
                                            ? std::array<char, 6>{'G', 'I', 'F', '8', '9', 'a'}
                                            : std::array<char, 6>{'G', 'I', 'F', '8', '7', 'a'};
  // Must precede the write, as the packed byte also decides below whether the table follows.
  Prepare();
  Stream.WriteBuffer(Signature.data(), Signature.size());
  const TLogicalScreenDescriptor& D = FLogicalScreenDescriptor;
  TGIFBlockBytes()
      .Word(D.ScreenWidth)
      .Word(D.ScreenHeight)
      .Byte(D.PackedFields)
      .Byte(D.BackgroundColorIndex)
      .Byte(D.AspectRatio)
      .WriteTo(Stream);
  if (D.PackedFields & kGlobalColorTableFlag) FColorMap->SaveToStream(Stream);
}

void TGIFTrailer::SaveToStream(TStream& Stream) {
  const uint8_t Trailer = kTrailer;
  Stream.WriteBuffer(&Trailer, 1);
}

void TGIFHeader::LoadFromStream(TStream& Stream) {
  TGIFReader Reader(Stream, FImage);
  Reader.ReadHeader(*this);
}

void TGIFTrailer::LoadFromStream(TStream& Stream) {
  uint8_t Byte = 0;
  Stream.ReadBuffer(&Byte, 1);
  if (Byte != kTrailer) throw GIFException(msg::kInvalidStream);
}

}  // namespace henkan
