#include <henkan/gif/gif_item.h>

#include <algorithm>

#include <henkan/gif/gif_image.h>
#include <henkan/platform/format.h>
#include <henkan/platform/platform_messages.h>

namespace henkan {

void TGIFItem::SaveToFile(const std::string& Filename) {
  // Replaced whole or not at all: a failure at any point of the save leaves
  // an earlier file of that name as it was.
  TReplacingFileStream Stream(Filename);
  SaveToStream(Stream);
  Stream.Commit();
}

void TGIFItem::Warning(TGIFSeverity Severity, const std::string& Msg) {
  if (FImage != nullptr) FImage->Warning(this, Severity, Msg);
}

// ---------------------------------------------------------------------------

TGIFList::~TGIFList() { Clear(); }

void TGIFList::Warning(TGIFSeverity Severity, const std::string& Msg) {
  if (TGIFImage* Owner = Image()) Owner->Warning(this, Severity, Msg);
}

void TGIFList::SaveToStream(TStream& Stream) {
  for (const auto& Item : FItems) Item->SaveToStream(Stream);
}

void TGIFList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format(msg::kListIndexError, Index));
}

int TGIFList::Add(std::unique_ptr<TGIFItem> Item) {
  const int Present = IndexOf(Item.get());
  if (Present >= 0) {
    // The list already owns it: the second owner must not free it.
    static_cast<void>(Item.release());
    return Present;
  }
  FItems.push_back(std::move(Item));
  return Count() - 1;
}

int TGIFList::Append(std::unique_ptr<TGIFItem> Item) {
  FItems.push_back(std::move(Item));
  return Count() - 1;
}

void TGIFList::Delete(int Index) {
  CheckIndex(Index);
  // Out of the list first: the item's destructor may look at the list.
  std::unique_ptr<TGIFItem> Item = std::move(FItems[static_cast<size_t>(Index)]);
  FItems.erase(FItems.begin() + Index);
  Item.reset();
}

void TGIFList::Clear() {
  // Item 0 first, as Delete(0) until empty would, but each taken out of a
  // list already emptied: an item's destructor that looks for itself in
  // the list (a frame does) finds nothing at once, and no erase moves the
  // rest, so that clearing many items costs linear time.
  std::vector<std::unique_ptr<TGIFItem>> Items;
  Items.swap(FItems);
  for (auto& Item : Items) Item.reset();
}

std::unique_ptr<TGIFItem> TGIFList::Remove(TGIFItem* Item) {
  const int Index = IndexOf(Item);
  if (Index < 0) return nullptr;
  std::unique_ptr<TGIFItem> Taken = std::move(FItems[static_cast<size_t>(Index)]);
  FItems.erase(FItems.begin() + Index);
  return Taken;
}

void TGIFList::Insert(int Index, std::unique_ptr<TGIFItem> Item) {
  if (Index < 0 || Index > Count()) throw EListError(Format(msg::kListIndexError, Index));
  if (IndexOf(Item.get()) >= 0) {
    static_cast<void>(Item.release());
    return;
  }
  FItems.insert(FItems.begin() + Index, std::move(Item));
}

void TGIFList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
}

void TGIFList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  std::unique_ptr<TGIFItem> Item = std::move(FItems[static_cast<size_t>(CurIndex)]);
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, std::move(Item));
}

int TGIFList::IndexOf(const TGIFItem* Item) const {
  if (Item == nullptr) return -1;
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].get() == Item) return static_cast<int>(I);
  return -1;
}

TGIFItem* TGIFList::Items(int Index) const {
  CheckIndex(Index);
  return FItems[static_cast<size_t>(Index)].get();
}

TGIFItem* TGIFList::First() const { return Items(0); }
TGIFItem* TGIFList::Last() const { return Items(Count() - 1); }

}  // namespace henkan
