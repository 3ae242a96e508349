/*
 * Stores clipboard items in process memory and directs callers to an installed clipboard when
 * there is one. Clipboard() loads one atomic pointer on each call and falls back to the in-process
 * store while it is null, so a replacement takes effect from the next call. The store guards its
 * list with one mutex and hands out copies.
 */
#include <henkan/platform/clipboard.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace henkan {

namespace {

// What the clipboard is without a desktop: the last items set, in this
// process only.
class TProcessClipboard : public TClipboard {
 public:
  std::vector<TClipboardFormat> Formats() override {
    std::lock_guard Guard(FLock);
    std::vector<TClipboardFormat> Names;
    for (const TClipboardItem& Item : FItems) Names.push_back(Item.Format);
    return Names;
  }
  std::optional<std::vector<uint8_t>> AsData(const TClipboardFormat& Format) override {
    std::lock_guard Guard(FLock);
    for (const TClipboardItem& Item : FItems)
      if (Item.Format == Format) return Item.Data;
    return std::nullopt;
  }
  // Replaces the whole list, so formats set earlier are gone unless they come again.
  void SetAsData(const TClipboardItems& Items) override {
    std::lock_guard Guard(FLock);
    FItems = Items;
  }

 private:
  std::mutex FLock;
  TClipboardItems FItems;
};

TProcessClipboard& ProcessClipboard() {
  static TProcessClipboard Instance;
  return Instance;
}

std::atomic<TClipboard*>& Installed() {
  static std::atomic<TClipboard*> Instance{nullptr};
  return Instance;
}

}  // namespace

bool HasClipboardItem(const TClipboardItems& Items, const TClipboardFormat& Format) {
  return std::any_of(Items.begin(), Items.end(), [&](const TClipboardItem& Item) { return Item.Format == Format; });
}

TClipboard::~TClipboard() = default;

bool TClipboard::HasFormat(const TClipboardFormat& Format) {
  const std::vector<TClipboardFormat> Held = Formats();
  return std::find(Held.begin(), Held.end(), Format) != Held.end();
}

TClipboard& Clipboard() {
  TClipboard* Platform = Installed().load();
  return Platform != nullptr ? *Platform : ProcessClipboard();
}

// Returns the pointer installed before, so that a caller can restore it; null brings back the
// in-process store.
TClipboard* SetClipboard(TClipboard* Value) { return Installed().exchange(Value); }

}  // namespace henkan
