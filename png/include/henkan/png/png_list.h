// The chunk list of a PNG image and the plain pointer list beneath it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include <henkan/png/png_chunks.h>
#include <henkan/png/png_export.h>

namespace henkan {

class TPngImage;

// An ordered list of items. T is a plain pointer (the list only refers to
// its items) or a std::unique_ptr (the list owns them and frees them when
// they leave it).
template <class T>
class TPNGPointerList {
 public:
  using TPointer = decltype(std::to_address(std::declval<const T&>()));

  explicit TPNGPointerList(TPngImage* AOwner) : fOwner(AOwner) {}
  TPNGPointerList(const TPNGPointerList&) = delete;
  TPNGPointerList& operator=(const TPNGPointerList&) = delete;
  virtual ~TPNGPointerList() = default;

  TPngImage* Owner() const { return fOwner; }
  uint32_t Count() const { return static_cast<uint32_t>(fMemory.size()); }
  // 0 frees the array; otherwise it holds exactly Value entries.
  void SetCount(uint32_t Value) {
    fMemory.resize(Value);
    if (Value == 0) fMemory.shrink_to_fit();
  }

  // None for an index outside 0..Count-1.
  TPointer Item(uint32_t Index) const { return Index < Count() ? std::to_address(fMemory[Index]) : nullptr; }
  // Ignored for an index outside 0..Count-1.
  void SetItem(uint32_t Index, T Value) {
    if (Index < Count()) fMemory[Index] = std::move(Value);
  }

  void AppendItem(T Value) { fMemory.push_back(std::move(Value)); }
  // Stores Value at Position, moving the entries from there up one place;
  // an empty list takes it as its only entry. Any other position leaves the
  // list unchanged and returns false.
  bool InsertItemAt(T Value, uint32_t Position) {
    if (fMemory.empty()) Position = 0;
    else if (Position >= Count()) return false;
    fMemory.insert(fMemory.begin() + Position, std::move(Value));
    return true;
  }
  // Takes out the last entry equal to Value and returns it; none when
  // absent. The array keeps its room.
  T RemoveItem(TPointer Value) {
    for (size_t I = fMemory.size(); I-- > 0;) {
      if (std::to_address(fMemory[I]) != Value) continue;
      T Taken = std::move(fMemory[I]);
      fMemory.erase(fMemory.begin() + static_cast<std::ptrdiff_t>(I));
      return Taken;
    }
    return T{};
  }

 protected:
  TPngImage* fOwner;
  std::vector<T> fMemory;
};

// The chunks of an image, in file order. The list owns them.
class HENKAN_PNG_API TPNGList : public TPNGPointerList<std::unique_ptr<TChunk>> {
 public:
  using TPNGPointerList::TPNGPointerList;

  // The first chunk that is a ChunkClass or of a class derived from it.
  TChunk* FindChunk(TChunkClass ChunkClass) const;
  TChunk* ItemFromClass(TChunkClass ChunkClass) const { return FindChunk(ChunkClass); }
  template <class T>
  T* Find() const {
    return static_cast<T*>(FindChunk(ChunkClassOf<T>()));
  }

  // Takes the chunk out of the list and frees it.
  void RemoveChunk(TChunk* Chunk);

  // Creates a chunk of ChunkClass and places it where its type belongs:
  // gAMA, pHYs and PLTE behind IHDR, tRNS behind PLTE or before IDAT,
  // every other ancillary chunk before IEND. Critical chunks are taken only
  // while the image is being created.
  TChunk* Add(TChunkClass ChunkClass);
  template <class T>
  T* Add() {
    return static_cast<T*>(Add(ChunkClassOf<T>()));
  }

 private:
  HENKAN_PNG_HIDDEN int32_t IndexOfClass(TChunkClass ChunkClass) const;
};

}  // namespace henkan
