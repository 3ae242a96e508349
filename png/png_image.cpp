// The image object: its chunk list, blank creation, copying, saving, the
// graphic-base properties and the module's registration.
#include <henkan/png/png_image.h>

#include <cstring>
#include <mutex>
#include <new>

#include <henkan/platform/exceptions.h>
#include "png_animation.h"
#include "png_canvas.h"
#include "png_chunk_stream.h"
#include "png_memory.h"
#include "png_messages.h"

namespace henkan {

// ---------------------------------------------------------------------------
// The chunk list

TChunk* TPNGList::FindChunk(TChunkClass ChunkClass) const {
  // Chunks are tested in list order and the first match wins. InheritsFrom also accepts a derived
  // class, whereas Add and HasHeader compare the exact class. Empty slots are skipped.
  for (const auto& Chunk : fMemory)
    if (Chunk && Chunk->ClassType()->InheritsFrom(ChunkClass)) return Chunk.get();
  return nullptr;
}

int32_t TPNGList::IndexOfClass(TChunkClass ChunkClass) const {
  const TChunk* Chunk = FindChunk(ChunkClass);
  return Chunk != nullptr ? Chunk->Index() : -1;
}

void TPNGList::RemoveChunk(TChunk* Chunk) { RemoveItem(Chunk); }

TChunk* TPNGList::Add(TChunkClass ChunkClass) {
  const bool BeingCreated = fOwner->BeingCreated;
  // These four make up the skeleton of the picture, so they are accepted only while BeingCreated
  // is set, as CreateBlank does around its own calls.
  const bool Critical = ChunkClass == ChunkClassOf<TChunkIHDR>() || ChunkClass == ChunkClassOf<TChunkIDAT>() ||
                        ChunkClass == ChunkClassOf<TChunkPLTE>() || ChunkClass == ChunkClassOf<TChunkIEND>();
  // At most one of each of these may be in the list, even during creation. PixelInformation
  // therefore looks for an existing chunk before it adds one.
  const bool Single = ChunkClass == ChunkClassOf<TChunkgAMA>() || ChunkClass == ChunkClassOf<TChunktRNS>() ||
                      ChunkClass == ChunkClassOf<TChunkpHYs>();
  if (Critical && !BeingCreated) TPngImage::RaiseError<EPngError>(msg::kPngCriticalChunkAdd);
  if (Single && FindChunk(ChunkClass) != nullptr) TPngImage::RaiseError<EPngError>(msg::kPngCriticalChunkAdd);
  // The positions below are counted from IHDR and IEND, so a finished image must hold both. During
  // creation the check is off, because CreateBlank starts from an empty list.
  if (!BeingCreated && (FindChunk(ChunkClassOf<TChunkIEND>()) == nullptr || FindChunk(ChunkClassOf<TChunkIHDR>()) == nullptr))
    TPngImage::RaiseError<EPngError>(msg::kPngImageNotValid);

  // Where the chunk goes; -1 (absent) falls through to "nowhere".
  int64_t Position;
  if (ChunkClass == ChunkClassOf<TChunkgAMA>() || ChunkClass == ChunkClassOf<TChunkpHYs>() ||
      ChunkClass == ChunkClassOf<TChunkPLTE>()) {
    // Directly behind the header, ahead of whatever stood there. A gAMA added to IHDR, PLTE, IDAT,
    // IEND lands at index 1, before PLTE, as PNG requires.
    Position = IndexOfClass(ChunkClassOf<TChunkIHDR>()) + 1;
  } else if (ChunkClass == ChunkClassOf<TChunkIEND>()) {
    Position = Count();
  } else if (ChunkClass == ChunkClassOf<TChunkIHDR>()) {
    Position = 0;
  } else if (ChunkClass == ChunkClassOf<TChunktRNS>()) {
    // PNG wants tRNS after PLTE and before IDAT. In IHDR, PLTE, IDAT, IEND it gets index 2;
    // without PLTE it takes the index of IDAT and pushes the image data back by one.
    if (const int32_t Plte = IndexOfClass(ChunkClassOf<TChunkPLTE>()); Plte >= 0) Position = Plte + 1;
    else if (const int32_t Idat = IndexOfClass(ChunkClassOf<TChunkIDAT>()); Idat >= 0) Position = Idat;
    else Position = IndexOfClass(ChunkClassOf<TChunkIHDR>()) + 1;
  } else {
    // Everything else, IDAT and the text chunks included, takes the index of IEND, which thereby
    // stays last. If IEND is absent the -1 is refused below.
    Position = IndexOfClass(ChunkClassOf<TChunkIEND>());
  }

  std::unique_ptr<TChunk> Chunk = ChunkClass->Create(fOwner);
  // The plain pointer is taken before the move empties Chunk. If the insertion is refused, the
  // error leaves through here and nothing is returned.
  TChunk* Added = Chunk.get();
  // A chunk that has no place in this list is not kept.
  if (Position < 0 || !InsertItemAt(std::move(Chunk), static_cast<uint32_t>(Position)))
    TPngImage::RaiseError<EPngError>(msg::kPngImageNotValid);
  return Added;
}

// ---------------------------------------------------------------------------

void TPngCanvas::CreateHandle() {
  if (FImage->HasHeader()) SelectTarget(FImage->Header()->ImageHandleValue());
}

TPngImage::TPngImage()
    : fCanvas(std::make_unique<TPngCanvas>(this)), fChunkList(std::make_unique<TPNGList>(this)) {
  ResetGammaTables();
}

TPngImage::~TPngImage() {
  // Must run while fChunkList still exists, since it empties the list through that pointer.
  ClearChunkList();
  fChunkList.reset();
  fCanvas.reset();
}

std::unique_ptr<TPngImage> TPngImage::CreateBlank(uint32_t ColorType, uint32_t Bitdepth, int32_t cx, int32_t cy) {
  auto Image = std::make_unique<TPngImage>();
  const bool KnownType = ColorType == COLOR_GRAYSCALE || ColorType == COLOR_RGB || ColorType == COLOR_PALETTE ||
                         ColorType == COLOR_GRAYSCALEALPHA || ColorType == COLOR_RGBALPHA;
  const bool KnownDepth = Bitdepth == 1 || Bitdepth == 2 || Bitdepth == 4 || Bitdepth == 8 || Bitdepth == 16;
  // Besides the pairs PNG forbids, the alpha types below 8 bits have no
  // memory form and no row encoder; a size below 1 has no memory either.
  const bool Forbidden = (ColorType == COLOR_PALETTE && Bitdepth == 16) ||
                         ((ColorType == COLOR_RGB || ColorType == COLOR_GRAYSCALEALPHA || ColorType == COLOR_RGBALPHA) &&
                          Bitdepth < 8);
  if (!KnownType || !KnownDepth || Forbidden || cx < 1 || cy < 1) RaiseError<EPNGInvalidSpec>(msg::kPngInvalidSpec);
  // Two-bit images are kept with four bits per pixel. Only gray and palette types get this far
  // with such a depth, and a palette then has 1 << 4 = 16 entries instead of 4.
  if (Bitdepth == 2) Bitdepth = 4;

  Image->ResetGammaTables();
  Image->BeingCreated = true;
  TPNGList& List = Image->Chunks();
  // IEND goes in first because IDAT is placed by its index. The list grows as IEND; IHDR, IEND;
  // IHDR, PLTE, IEND for palette images; and finally IDAT just before IEND.
  List.Add<TChunkIEND>();
  TChunkIHDR* Header = List.Add<TChunkIHDR>();
  Header->SetColorType(static_cast<uint8_t>(ColorType));
  Header->SetBitDepth(static_cast<uint8_t>(Bitdepth));
  Header->SetWidth(static_cast<uint32_t>(cx));
  Header->SetHeight(static_cast<uint32_t>(cy));
  // Type, depth and size must be set before this call; saving later refuses pixel memory whose
  // form differs from the header.
  Header->PrepareImageMemory();
  // Gray memory keeps a palette only as its drawing ramp; PNG allows no
  // PLTE chunk in gray images.
  if (Header->HasPalette && ColorType == COLOR_PALETTE) List.Add<TChunkPLTE>()->SetCount(1 << Bitdepth);
  List.Add<TChunkIDAT>();
  Image->BeingCreated = false;
  return Image;
}

// Identity tables: each sample maps to itself. The image data chunk hands InverseGamma to its row
// encoders when saving.
void TPngImage::ResetGammaTables() {
  for (int I = 0; I < 256; ++I) {
    InverseGamma[I] = static_cast<uint8_t>(I);
    GammaTable[I] = static_cast<uint8_t>(I);
  }
}

// Drops the picture with its animation, but leaves the interlace method, compression level,
// filters and IDAT size limit as they are.
void TPngImage::ClearChunkList() {
  ResetGammaTables();
  fBitmapPixels.reset();
  fPixelsHandedOver = false;
  fAnimation.reset();
  fChunkList->SetCount(0);
}

bool TPngImage::HasHeader() const {
  const TChunk* First = fChunkList->Item(0);
  return First != nullptr && First->ClassType() == ChunkClassOf<TChunkIHDR>();
}

// Raises instead of returning null, so callers that tolerate an image without a header ask
// HasHeader first, as Width and Height do. The exact class test there makes the cast valid.
TChunkIHDR* TPngImage::Header() const {
  if (!HasHeader()) RaiseError<EPNGHeaderNotPresent>(msg::kPngHeaderNotPresent);
  return static_cast<TChunkIHDR*>(fChunkList->Item(0));
}

TCanvas* TPngImage::Canvas() { return fCanvas.get(); }

bool TPngImage::Empty() const { return fChunkList->Count() == 0; }
int32_t TPngImage::Width() const { return HasHeader() ? static_cast<int32_t>(Header()->Width()) : 0; }
int32_t TPngImage::Height() const { return HasHeader() ? static_cast<int32_t>(Header()->Height()) : 0; }
void TPngImage::SetWidth(int32_t Value) { Resize(Value, Height()); }
void TPngImage::SetHeight(int32_t Value) { Resize(Width(), Value); }
HPALETTE TPngImage::Palette() { return Header()->ImagePalette; }
void TPngImage::SetPalette(HPALETTE Value) { ReplacePalette(std::move(Value), true); }

// ---------------------------------------------------------------------------
// Copying

void TPngImage::Assign(const TPersistent* Source) try {
  if (Source == nullptr) {
    ClearChunkList();
  } else if (const auto* Png = dynamic_cast<const TPngImage*>(Source)) {
    AssignPngImage(*Png);
  } else if (const auto* Bitmap = dynamic_cast<const TBitmap*>(Source)) {
    // The raster is only read, so one shared with other bitmaps is not
    // copied for it.
    const uint32_t Color = static_cast<uint32_t>(ColorToRGB(Bitmap->TransparentColor()));
    AssignHandle(Bitmap->ReadOnlyHandle(), Bitmap->Transparent(), Color);
  } else {
    TGraphic::Assign(Source);
  }
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

void TPngImage::AssignPngImage(const TPngImage& Source) {
  // Without this test, self-assignment would clear the very chunks it is about to copy.
  if (&Source == this) return;
  SetInterlaceMethod(Source.fInterlaceMethod);
  SetMaxIdatSize(Source.fMaxIdatSize);
  fCompressionLevel = Source.fCompressionLevel;
  fFilters = Source.fFilters;
  ClearChunkList();
  const TPNGList& From = Source.Chunks();
  // The slots are made up front and filled by index, which keeps the source's order and bypasses
  // the rules of Add, so critical chunks can be copied too.
  fChunkList->SetCount(From.Count());
  for (uint32_t I = 0; I < From.Count(); ++I) {
    const TChunk* Original = From.Item(I);
    std::unique_ptr<TChunk> Copy = Original->ClassType()->Create(this);
    TChunk* Placed = Copy.get();
    // The chunk is in its slot before it takes over the contents, and those before it are already
    // filled. A later chunk can thus reach the copied header through its owner.
    fChunkList->SetItem(I, std::move(Copy));
    Placed->Assign(*Original);
  }
  // Has to follow ClearChunkList, which resets the table to identity.
  InverseGamma = Source.InverseGamma;
  // The copy plays the same animation.
  if (Source.fAnimation) fAnimation = std::make_unique<TPngAnimation>(*Source.fAnimation);
}

// ---------------------------------------------------------------------------
// Saving

void TPngImage::SaveToStream(TStream& Stream) try {
  // Without chunks there is no picture: a lone signature is no PNG file.
  if (Empty()) RaiseError<EPNGNoImageData>(msg::kPngNoImageData);
  // The signature precedes all chunks, which are then written in list order; the order Add
  // maintains is the order in the file.
  Stream.WriteBuffer(kPngSignature.data(), kPngSignature.size());
  for (uint32_t I = 0; I < fChunkList->Count(); ++I) fChunkList->Item(I)->SaveToStream(Stream);
} catch (const std::bad_alloc&) {
  RaiseOutOfResources();
}

// ---------------------------------------------------------------------------
// Row geometry

uint32_t TPngImage::PackedRowBytes(uint32_t Pixels, uint32_t ColorType, uint32_t BitDepth) {
  // Counted in 64 bits because the bit count can overflow 32 bits although the bytes fit:
  // 100,000,000 RGBA pixels of 16 bits are 6,400,000,000 bits but 800,000,000 bytes.
  uint64_t Bytes;
  switch (ColorType) {
    case COLOR_GRAYSCALE:
    case COLOR_PALETTE:
      // Partly used last bytes count whole: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes. The
      // types below have 8 or 16 bits per sample and need no rounding.
      Bytes = (uint64_t{Pixels} * BitDepth + 7) / 8;
      break;
    case COLOR_RGB:
      Bytes = uint64_t{Pixels} * BitDepth * 3 / 8;
      break;
    case COLOR_GRAYSCALEALPHA:
      Bytes = uint64_t{Pixels} * BitDepth * 2 / 8;
      break;
    case COLOR_RGBALPHA:
      Bytes = uint64_t{Pixels} * BitDepth * 4 / 8;
      break;
    default:
      return 0;
  }
  // Zero stands for a row too long for 32 bits as well as for an unknown type or no pixels. Saving
  // raises an error on a zero full row, and Adam7 skips such a pass.
  return Bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(Bytes);
}

void TPngImage::GetRowInfo(uint32_t& LineSize, uint32_t& Offset) const {
  LineSize = 0;
  Offset = 0;
  if (!HasHeader()) return;
  const TChunkIHDR* H = Header();
  const uint32_t Depth = H->BitDepth();
  LineSize = PackedRowBytes(H->Width(), H->ColorType(), Depth);
  // Offset is the distance in bytes to the same sample of the pixel on the left, which the row
  // filters need. It is 1 where pixels are smaller than a byte; 16-bit RGB gives 16 * 3 / 8 = 6,
  // 8-bit gray with alpha 8 / 4 = 2.
  switch (H->ColorType()) {
    case COLOR_GRAYSCALE: Offset = Depth == 16 ? 2 : 1; break;
    case COLOR_PALETTE: Offset = 1; break;
    case COLOR_RGB: Offset = Depth * 3 / 8; break;
    case COLOR_GRAYSCALEALPHA: Offset = Depth / 4; break;
    case COLOR_RGBALPHA: Offset = Depth / 2; break;
    default: Offset = 0;
  }
}

// ---------------------------------------------------------------------------
// Ancillary chunks

TChunkpHYs* TPngImage::PixelInformation() {
  // Asking for the information creates the chunk when there is none, which alters what is saved.
  // HasPixelInformation only looks.
  if (TChunkpHYs* Chunk = fChunkList->Find<TChunkpHYs>()) return Chunk;
  TChunkpHYs* Chunk = fChunkList->Add<TChunkpHYs>();
  Chunk->SetUnitType(TUnitType::utMeter);
  return Chunk;
}

bool TPngImage::HasPixelInformation() const { return fChunkList->Find<TChunkpHYs>() != nullptr; }

void TPngImage::AddtEXt(const std::string& Keyword, const std::string& Text) {
  // Each call adds another chunk before IEND, even for a keyword already present. Add raises an
  // error if the image has no header or end chunk.
  TChunktEXt* Chunk = fChunkList->Add<TChunktEXt>();
  Chunk->SetKeyword(Keyword);
  Chunk->SetText(Text);
}

void TPngImage::AddzTXt(const std::string& Keyword, const std::string& Text) {
  TChunkzTXt* Chunk = fChunkList->Add<TChunkzTXt>();
  Chunk->SetKeyword(Keyword);
  Chunk->SetText(Text);
}

}  // namespace henkan
