// The chunk base class, the small ancillary chunks and the chunk class
// registry.
#include <algorithm>
#include <cstring>
#include <vector>

#include "png_chunk_stream.h"
#include "png_deflate.h"
#include <henkan/png/png_image.h>
#include "png_memory.h"
#include "png_messages.h"

namespace henkan {

namespace {

// One instantiation per chunk class gives every ClassInfo record a factory of the same signature,
// so CreateChunkForName can build a chunk without knowing its C++ type.
template <class T>
std::unique_ptr<TChunk> CreateChunkOf(TPngImage* Owner) {
  return std::make_unique<T>(Owner);
}

// Raises the class mismatch of Assign unless Source is of Class itself.
void CheckSameClass(const TChunk& Source, TChunkClass Class) {
  if (Source.ClassType() != Class) TPngImage::RaiseError<EPngError>(msg::kPngIncompatibleChunk);
}

}  // namespace

// Each record holds the class name, its parent's record and its factory. The name is more than a
// label: ChunkTypeName cuts the chunk type out of it, so renaming a class here changes which
// chunks it is matched to.
const TChunkClassInfo TChunk::ClassInfo{"TChunk", nullptr, &CreateChunkOf<TChunk>};
const TChunkClassInfo TChunkIEND::ClassInfo{"TChunkIEND", &TChunk::ClassInfo, &CreateChunkOf<TChunkIEND>};
const TChunkClassInfo TChunkIHDR::ClassInfo{"TChunkIHDR", &TChunk::ClassInfo, &CreateChunkOf<TChunkIHDR>};
const TChunkClassInfo TChunkPLTE::ClassInfo{"TChunkPLTE", &TChunk::ClassInfo, &CreateChunkOf<TChunkPLTE>};
const TChunkClassInfo TChunkIDAT::ClassInfo{"TChunkIDAT", &TChunk::ClassInfo, &CreateChunkOf<TChunkIDAT>};
const TChunkClassInfo TChunktRNS::ClassInfo{"TChunktRNS", &TChunk::ClassInfo, &CreateChunkOf<TChunktRNS>};
const TChunkClassInfo TChunkgAMA::ClassInfo{"TChunkgAMA", &TChunk::ClassInfo, &CreateChunkOf<TChunkgAMA>};
const TChunkClassInfo TChunkpHYs::ClassInfo{"TChunkpHYs", &TChunk::ClassInfo, &CreateChunkOf<TChunkpHYs>};
const TChunkClassInfo TChunktIME::ClassInfo{"TChunktIME", &TChunk::ClassInfo, &CreateChunkOf<TChunktIME>};
const TChunkClassInfo TChunktEXt::ClassInfo{"TChunktEXt", &TChunk::ClassInfo, &CreateChunkOf<TChunktEXt>};
// The parent is the tEXt record, not TChunk, so InheritsFrom also finds a zTXt chunk to be a tEXt
// one.
const TChunkClassInfo TChunkzTXt::ClassInfo{"TChunkzTXt", &TChunktEXt::ClassInfo, &CreateChunkOf<TChunkzTXt>};

// Drops the six characters of "TChunk": "TChunkIHDR" gives "IHDR". "TChunk" itself is exactly six
// long and gives an empty string, so the base class matches no four-letter type.
std::string TChunkClassInfo::ChunkTypeName() const {
  const std::string Name = ClassName;
  return Name.size() > 6 ? Name.substr(6) : std::string();
}

// The walk starts at the class itself, so a class counts as inheriting from itself; a null
// Ancestor gives false.
bool TChunkClassInfo::InheritsFrom(const TChunkClassInfo* Ancestor) const {
  for (const TChunkClassInfo* C = this; C != nullptr; C = C->Parent)
    if (C == Ancestor) return true;
  return false;
}

// ---------------------------------------------------------------------------

TChunk::TChunk(TPngImage* Owner, TChunkClass Class) : fData(AllocateZeroed(1)), fOwner(Owner) {
  // The base class has an empty type name, so nothing is copied here and the name has to come from
  // SetName, LoadFromStream or Assign.
  const std::string Type = Class->ChunkTypeName();
  if (Type.size() == 4) std::memcpy(fName.data(), Type.data(), 4);
}

TChunk::~TChunk() = default;

void TChunk::Assign(const TChunk& Source) {
  fName = Source.fName;
  ResizeData(Source.fDataSize);
  if (fDataSize > 0) std::memcpy(fData.get(), Source.fData.get(), fDataSize);
}

// Keeps the bytes common to both sizes and always moves to a new buffer, so pointers taken from
// fData before the call are dead. One byte beyond fDataSize is allocated, which leaves a valid
// buffer even for size 0. The sum is made in size_t so that adding 1 does not wrap in 32 bits.
void TChunk::ResizeData(uint32_t NewSize) {
  const size_t Bytes = size_t{NewSize} + 1;
  std::unique_ptr<uint8_t[]> Buffer = AllocateZeroed(Bytes);
  std::memcpy(Buffer.get(), fData.get(), std::min(NewSize, fDataSize));
  fData = std::move(Buffer);
  fDataSize = NewSize;
}

// Expects the stream just behind the chunk type and leaves it behind the CRC. The old data stays
// until the new data and CRC bytes have all been read, but fName is replaced before that, and a
// CRC mismatch is raised with the new data already in place.
bool TChunk::LoadFromStream(TStream& Stream, const TChunkName& ChunkName, int32_t Size) {
  // No stream holds the data of a negative (over 2^31 - 1) length.
  if (Size < 0) TPngImage::RaiseError<EPngUnexpectedEnd>(msg::kPngUnexpectedEnd);
  fName = ChunkName;
  // The length is only a claim until the bytes have arrived: read in
  // blocks, so that a damaged length ends at the stream's end instead of
  // reserving gigabytes first.
  constexpr uint32_t kBlock = 1u << 20;
  std::vector<uint8_t> Bytes;
  for (uint32_t Done = 0; Done < static_cast<uint32_t>(Size);) {
    // A Size of 2,500,000 is read in steps of 1,048,576, 1,048,576 and 402,848 bytes.
    const uint32_t Step = std::min(static_cast<uint32_t>(Size) - Done, kBlock);
    Bytes.resize(size_t{Done} + Step);
    if (Stream.Read(Bytes.data() + Done, Step) != Step) TPngImage::RaiseError<EPngUnexpectedEnd>(msg::kPngUnexpectedEnd);
    Done += Step;
  }
  uint8_t CrcBytes[4];
  if (Stream.Read(CrcBytes, 4) != 4) TPngImage::RaiseError<EPngUnexpectedEnd>(msg::kPngUnexpectedEnd);
  ResizeData(static_cast<uint32_t>(Size));
  if (Size > 0) std::memcpy(fData.get(), Bytes.data(), Bytes.size());
  // The CRC covers the chunk type and the data but not the length field.
  if (GetBigEndian32(CrcBytes) != ChunkCrcWide(fName, fData.get(), fDataSize))
    TPngImage::RaiseError<EPngInvalidCRC>(msg::kPngInvalidCRC);
  return true;
}

// Writes the bytes as held. Classes that keep their values in fields override this to pack the
// fields into fData first, then call SaveData.
void TChunk::SaveToStream(TStream& Stream) { SaveData(Stream); }

void TChunk::SaveData(TStream& Stream) {
  WriteChunk(Stream, fName, fData.get(), fDataSize);
}

// Finds the chunk by identity, not by name; a chunk not yet appended to its owner's list gives -1.
int32_t TChunk::Index() const {
  if (fOwner == nullptr) return -1;
  const TPNGList& List = fOwner->Chunks();
  for (uint32_t I = 0; I < List.Count(); ++I)
    if (List.Item(I) == this) return static_cast<int32_t>(I);
  return -1;
}

// Only the first chunk counts as the header, and only if it is exactly a TChunkIHDR, which is what
// makes the static_cast valid.
TChunkIHDR* TChunk::Header() const {
  if (fOwner == nullptr) return nullptr;
  TChunk* First = fOwner->Chunks().Item(0);
  return First != nullptr && First->ClassType() == &TChunkIHDR::ClassInfo ? static_cast<TChunkIHDR*>(First)
                                                                          : nullptr;
}

// ---------------------------------------------------------------------------

TChunkgAMA::TChunkgAMA(TPngImage* Owner) : TChunk(Owner, &ClassInfo) { SetGamma(1); }

void TChunkgAMA::Assign(const TChunk& Source) {
  CheckSameClass(Source, &ClassInfo);
  SetGamma(const_cast<TChunkgAMA&>(static_cast<const TChunkgAMA&>(Source)).Gamma());
}

uint32_t TChunkgAMA::Gamma() {
  if (fDataSize == 4) return GetBigEndian32(fData.get());
  ResizeData(4);
  return 1;
}

// The value lives in fData itself, big-endian, so it needs no packing before a save.
void TChunkgAMA::SetGamma(uint32_t Value) {
  if (fDataSize != 4) ResizeData(4);
  PutBigEndian32(fData.get(), Value);
}

void TChunkpHYs::Assign(const TChunk& Source) {
  TChunk::Assign(Source);
  // SaveToStream rebuilds the data from these fields, so copying the bytes alone would be lost at
  // the next save.
  if (const auto* S = dynamic_cast<const TChunkpHYs*>(&Source)) {
    fPPUnitX = S->fPPUnitX;
    fPPUnitY = S->fPPUnitY;
    fUnit = S->fUnit;
  }
}

// Nine bytes: X at 0, Y at 4, the unit at 8. An X of 2835 is stored as 00 00 0B 13.
void TChunkpHYs::SaveToStream(TStream& Stream) {
  ResizeData(9);
  PutBigEndian32(fData.get(), fPPUnitX);
  PutBigEndian32(fData.get() + 4, fPPUnitY);
  fData[8] = static_cast<uint8_t>(fUnit);
  SaveData(Stream);
}

void TChunktIME::Assign(const TChunk& Source) {
  TChunk::Assign(Source);
  if (const auto* S = dynamic_cast<const TChunktIME*>(&Source)) {
    fYear = S->fYear;
    fMonth = S->fMonth;
    fDay = S->fDay;
    fHour = S->fHour;
    fMinute = S->fMinute;
    fSecond = S->fSecond;
  }
}

void TChunktIME::SaveToStream(TStream& Stream) {
  ResizeData(7);
  // The year takes two bytes, high byte first: 2024 becomes 07 E8.
  PutBigEndian16(fData.get(), fYear);
  fData[2] = fMonth;
  fData[3] = fDay;
  fData[4] = fHour;
  fData[5] = fMinute;
  fData[6] = fSecond;
  SaveData(Stream);
}

void TChunktEXt::Assign(const TChunk& Source) {
  TChunk::Assign(Source);
  if (const auto* S = dynamic_cast<const TChunktEXt*>(&Source)) {
    fKeyword = S->fKeyword;
    fText = S->fText;
  }
}

void TChunktEXt::SaveToStream(TStream& Stream) {
  // Keyword, a zero separator, then the text without a terminator, as the chunk's length ends it:
  // "Title" and "Cat" make 5 + 1 + 3 = 9 bytes. The sum is 64-bit so that the limit is checked
  // before narrowing.
  const uint64_t Size = uint64_t{fKeyword.size()} + 1 + fText.size();
  if (Size > 0x7FFFFFFF) RaiseOutOfMemory();
  ResizeData(static_cast<uint32_t>(Size));
  std::memcpy(fData.get(), fKeyword.data(), fKeyword.size());
  fData[fKeyword.size()] = 0;
  std::memcpy(fData.get() + fKeyword.size() + 1, fText.data(), fText.size());
  SaveData(Stream);
}

void TChunkzTXt::SaveToStream(TStream& Stream) {
  // An empty text is replaced by one space in the field itself, so the chunk's text stays a space
  // after saving.
  if (fText.empty()) fText.assign(1, ' ');
  std::vector<uint8_t> Compressed;
  std::string Message;
  const int Level = fOwner != nullptr ? fOwner->CompressionLevel() : Z_DEFAULT_COMPRESSION;
  // Text that cannot be compressed is left out of the file.
  if (!DeflateBuffer(reinterpret_cast<const uint8_t*>(fText.data()), fText.size(), Level, Compressed, Message))
    return;
  // The 2 stands for the zero separator and the compression method byte, whose value 0 means
  // deflate.
  const uint64_t Size = uint64_t{fKeyword.size()} + 2 + Compressed.size();
  if (Size > 0x7FFFFFFF) RaiseOutOfMemory();
  ResizeData(static_cast<uint32_t>(Size));
  std::memcpy(fData.get(), fKeyword.data(), fKeyword.size());
  fData[fKeyword.size()] = 0;
  fData[fKeyword.size() + 1] = 0;
  std::memcpy(fData.get() + fKeyword.size() + 2, Compressed.data(), Compressed.size());
  SaveData(Stream);
}

// ---------------------------------------------------------------------------

namespace {

std::unique_ptr<TPNGPointerList<TChunkClass>> StandardChunkClasses() {
  auto List = std::make_unique<TPNGPointerList<TChunkClass>>(nullptr);
  for (TChunkClass Standard : {&TChunkIEND::ClassInfo, &TChunkIHDR::ClassInfo, &TChunkIDAT::ClassInfo,
                               &TChunkPLTE::ClassInfo, &TChunkgAMA::ClassInfo, &TChunktRNS::ClassInfo,
                               &TChunkpHYs::ClassInfo, &TChunktIME::ClassInfo, &TChunktEXt::ClassInfo,
                               &TChunkzTXt::ClassInfo})
    List->AppendItem(Standard);
  return List;
}

// Made with the standard classes on first use (a thread-safe static), so
// that no start-up has to fill it before readers run on several threads.
std::unique_ptr<TPNGPointerList<TChunkClass>>& ChunkClassList() {
  // The language guards only this first construction; registering and resetting take no lock here,
  // so do both while no other thread looks up classes.
  static std::unique_ptr<TPNGPointerList<TChunkClass>> List = StandardChunkClasses();
  return List;
}

TPNGPointerList<TChunkClass>& RegisteredChunkClasses() { return *ChunkClassList(); }

}  // namespace

// The class goes behind the standard ones and lookup stops at the first match, so it cannot
// replace a standard class of the same chunk type.
void RegisterChunkClass(TChunkClass ChunkClass) { RegisteredChunkClasses().AppendItem(ChunkClass); }

// Puts a fresh standard list in place of the old one, so added classes are forgotten but lookups
// keep working.
void FreeChunkClassRegistry() { ChunkClassList() = StandardChunkClasses(); }

std::unique_ptr<TChunk> CreateChunkForName(TPngImage* Owner, const TChunkName& Name) {
  // A type that no class claims becomes a plain TChunk, which carries its bytes unread and writes
  // them back as they were. The comparison is case-sensitive.
  TChunkClass Class = &TChunk::ClassInfo;
  const auto& List = RegisteredChunkClasses();
  const std::string Wanted = ChunkNameText(Name);
  for (uint32_t I = 0; I < List.Count(); ++I) {
    if (List.Item(I)->ChunkTypeName() == Wanted) {
      Class = List.Item(I);
      break;
    }
  }
  std::unique_ptr<TChunk> Chunk = Class->Create(Owner);
  // Needed for the plain TChunk, whose constructor sets no name.
  Chunk->SetName(Name);
  return Chunk;
}

}  // namespace henkan
