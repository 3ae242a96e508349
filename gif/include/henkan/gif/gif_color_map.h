// A GIF colour table of at most 256 red-green-blue entries: search, append,
// delete, conversions to and from platform colours and palettes, and the
// bytes the file carries. The global and local kinds live in gif_image.h.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <henkan/gif/gif_export.h>
#include <henkan/gif/gif_types.h>
#include <henkan/platform/colors.h>
#include <henkan/platform/dib.h>
#include <henkan/platform/palette.h>
#include <henkan/platform/streams.h>

namespace henkan {

#pragma pack(push, 1)
struct HENKAN_GIF_API TGIFColor {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  friend bool operator==(const TGIFColor&, const TGIFColor&) = default;
};
#pragma pack(pop)
static_assert(sizeof(TGIFColor) == 3);

using TColorMap = std::vector<TGIFColor>;

inline constexpr int kMaxColors = 256;

// The pixel count of one colour index, as the per-map optimisation sorts it.
struct HENKAN_GIF_API TColorUsage {
  int32_t Count = 0;
  int32_t Index = 0;
};
using TColorUsageArray = std::array<TColorUsage, kMaxColors>;
// Old index to new index.
using TColorRemap = std::array<uint8_t, kMaxColors>;

class HENKAN_GIF_API TGIFColorMap : public TPersistent {
 public:
  TGIFColorMap() = default;
  TGIFColorMap(const TGIFColorMap&) = delete;
  TGIFColorMap& operator=(const TGIFColorMap&) = delete;
  // Kinds call Release from their destructors: the owner hears of the
  // colours going while the kind still exists.
  ~TGIFColorMap() override = default;
  std::string ClassName() const override { return "TGIFColorMap"; }

  static TGIFColor Color2RGB(TColor Color);
  static TColor RGB2Color(TGIFColor Color);

  // Reports a warning to the owning image, the map as sender.
  virtual void Warning(TGIFSeverity Severity, const std::string& Msg) = 0;
  // Fills Usage[i] = (pixels using index i, i) for i below Count over every
  // frame that draws with this map.
  virtual void CountColorUsage(TColorUsageArray& Usage) = 0;
  // Rewrites those frames' pixels and transparent indices through Map.
  virtual void RemapPixels(const TColorRemap& Map) = 0;
  // Sorts the table by decreasing use and renumbers the pixels.
  virtual bool Optimize() = 0;
  // Tells the owner the colours changed (it drops its cached palette).
  virtual void Changed() = 0;

  void Clear();
  int32_t IndexOf(TColor Color) const;
  int32_t Add(TColor Color);
  int32_t AddUnique(TColor Color);
  void Delete(int32_t Index);
  TColor ColorAt(int32_t Index);
  void SetColorAt(int32_t Index, TColor Color);

  void Assign(const TPersistent* Source) override;
  void ImportColorMap(const TGIFColor* Map, int32_t ACount);
  // Pal points to ACount platform quads (blue, green, red, reserved).
  void ImportColorTable(const TRGBQuad* Pal, int32_t ACount);
  void ImportPalette(const HPALETTE& Palette);
  // The colour table of a device-independent raster.
  void ImportDIBColors(HBITMAP Handle);
  // A new palette of the map's colours (no-collapse entries); none for an
  // empty map.
  HPALETTE ExportPalette() const;

  // Count entries then zero entries up to a power of two; nothing when empty.
  void SaveToStream(TStream& Stream) const;
  void LoadFromStream(TStream& Stream, int32_t ACount);

  TGIFColor* Data() { return FColorMap.data(); }
  const TGIFColor* Data() const { return FColorMap.data(); }
  int32_t Count() const { return FCount; }
  bool Optimized() const { return FOptimized; }
  void SetOptimized(bool Value) { FOptimized = Value; }
  int BitsPerPixel() const;
  // Entries allocated in the storage (at least Count).
  int32_t Capacity() const { return static_cast<int32_t>(FColorMap.size()); }

 protected:
  // Makes room for Wanted entries by the growth rule.
  void Reserve(int32_t Wanted);
  // Number of colours in use, when a kind rewrites the table in place.
  void SetCount(int32_t Value) { FCount = Value; }

 private:
  TColorMap FColorMap;
  int32_t FCount = 0;
  bool FOptimized = false;
};

// The smallest n >= 1 with 2^n >= Count; 0 for no colours.
HENKAN_GIF_API int ColorBitsFor(int32_t Count);

}  // namespace henkan
