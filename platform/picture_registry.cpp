/*
 * One process-wide list of formats is kept behind a mutex and searched by normalised extension.
 * Registering an extension again replaces its entry, and lookups return copies, so no caller holds
 * a reference into the list.
 */
#include <henkan/platform/picture_registry.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace henkan {

namespace {

// Both ".JPG" and "jpg" become "jpg"; one leading dot at most is dropped.
std::string Normalised(std::string Extension) {
  if (!Extension.empty() && Extension.front() == '.') Extension.erase(0, 1);
  std::transform(Extension.begin(), Extension.end(), Extension.begin(),
                 [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  return Extension;
}

struct TRegistry {
  std::mutex Lock;
  std::vector<TFileFormat> Formats;
};

// Built at its first use, so modules can register from static initialisers in any order.
TRegistry& Registry() {
  static TRegistry Instance;
  return Instance;
}

}  // namespace

void RegisterFileFormat(TFileFormat Format) {
  TRegistry& R = Registry();
  std::lock_guard Guard(R.Lock);
  // The key is taken before Format is moved into the list.
  const std::string Key = Normalised(Format.Extension);
  auto It = std::find_if(R.Formats.begin(), R.Formats.end(),
                         [&](const TFileFormat& F) { return Normalised(F.Extension) == Key; });
  if (It != R.Formats.end()) *It = std::move(Format);
  else R.Formats.push_back(std::move(Format));
}

std::optional<TFileFormat> FindFileFormat(const std::string& Extension) {
  TRegistry& R = Registry();
  std::lock_guard Guard(R.Lock);
  const std::string Key = Normalised(Extension);
  for (const TFileFormat& F : R.Formats)
    if (Normalised(F.Extension) == Key) return F;
  return std::nullopt;
}

std::vector<TFileFormat> RegisteredFileFormats() {
  TRegistry& R = Registry();
  std::lock_guard Guard(R.Lock);
  return R.Formats;
}

}  // namespace henkan
