// The small base classes of the GIF model: an item that belongs to an image
// and an owning, ordered list of items.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <henkan/gif/gif_export.h>
#include <henkan/gif/gif_types.h>
#include <henkan/platform/streams.h>

namespace henkan {

class HENKAN_GIF_API TGIFItem : public TPersistent {
 public:
  explicit TGIFItem(TGIFImage* AImage) : FImage(AImage) {}
  TGIFItem(const TGIFItem&) = delete;
  TGIFItem& operator=(const TGIFItem&) = delete;
  std::string ClassName() const override { return "TGIFItem"; }

  // The oldest GIF version whose blocks the item needs.
  virtual TGIFVersion Version() const { return TGIFVersion::gv87a; }
  virtual void SaveToStream(TStream& Stream) = 0;
  // Reads the item as SaveToStream writes it.
  virtual void LoadFromStream(TStream& Stream) = 0;
  // Saves the item into a replacement of the file, as TGraphic::SaveToFile.
  void SaveToFile(const std::string& Filename);

  TGIFImage* Image() const { return FImage; }

 protected:
  // Routes a warning to the image, the item as sender.
  void Warning(TGIFSeverity Severity, const std::string& Msg);

  TGIFImage* FImage;
};

// An ordered list that owns its items.
class HENKAN_GIF_API TGIFList : public TPersistent {
 public:
  TGIFList() = default;
  TGIFList(const TGIFList&) = delete;
  TGIFList& operator=(const TGIFList&) = delete;
  ~TGIFList() override;
  std::string ClassName() const override { return "TGIFList"; }

  virtual void Warning(TGIFSeverity Severity, const std::string& Msg);
  virtual TGIFImage* Image() const = 0;
  // Saves every item in list order.
  virtual void SaveToStream(TStream& Stream);
  // Reads items, as many as stand at the stream's position.
  virtual void LoadFromStream(TStream& Stream) = 0;

  // Appends the item and answers its index; an item already in the list
  // keeps its place.
  int Add(std::unique_ptr<TGIFItem> Item);
  // Appends an item just made, which no list holds yet (without Add's
  // search: a file of many frames is read in linear time).
  int Append(std::unique_ptr<TGIFItem> Item);
  // Takes the item out of the list, then destroys it.
  void Delete(int Index);
  void Clear();
  // Takes the item out without destroying it: the caller receives it
  // (empty when the item is not in the list).
  std::unique_ptr<TGIFItem> Remove(TGIFItem* Item);
  void Insert(int Index, std::unique_ptr<TGIFItem> Item);
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  int IndexOf(const TGIFItem* Item) const;
  TGIFItem* First() const;
  TGIFItem* Last() const;

  int Count() const { return static_cast<int>(FItems.size()); }
  TGIFItem* Items(int Index) const;

 private:
  HENKAN_GIF_HIDDEN void CheckIndex(int Index) const;

  std::vector<std::unique_ptr<TGIFItem>> FItems;
};

}  // namespace henkan
