// The enumerations, file records and warning callback shared by every class
// of the GIF model.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <henkan/gif/gif_export.h>
#include <henkan/platform/object.h>

namespace henkan {

enum class TGIFVersion { gvUnknown, gv87a, gv89a };
enum class TGIFSeverity { gsInfo, gsWarning, gsError };
enum class TGIFAnimationLoop { glDisabled, glEnabled, glContinously };
enum class TGIFDithering { gdDisabled, gdEnabled, gdAuto };
enum class TGIFOptimizeOption { ooCrop, ooMerge, ooCleanup, ooColorMap };
// A set of TGIFOptimizeOption, one bit per value.
using TGIFOptimizeOptions = uint8_t;
inline constexpr TGIFOptimizeOptions OptimizeOptionBit(TGIFOptimizeOption Option) {
  return static_cast<TGIFOptimizeOptions>(1u << static_cast<unsigned>(Option));
}
// How a frame's area is treated before the next frame is drawn.
enum class TDisposalMethod { dmNone, dmNoDisposal, dmBackground, dmPrevious };

// Receives every warning of the model: Sender is the object that complains.
using TGIFWarning = std::function<void(TObject* Sender, TGIFSeverity Severity, const std::string& Msg)>;

// The records below hold the fields of the file's blocks in the file's
// order; the writer and the reader put them into bytes and take them out
// one by one, little-endian as the format stores them.
struct HENKAN_GIF_API TLogicalScreenDescriptor {
  uint16_t ScreenWidth = 0;
  uint16_t ScreenHeight = 0;
  uint8_t PackedFields = 0;
  uint8_t BackgroundColorIndex = 0;
  uint8_t AspectRatio = 0;
};

struct HENKAN_GIF_API TImageDescriptor {
  uint8_t Separator = 0x2C;
  uint16_t Left = 0;
  uint16_t Top = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t PackedFields = 0;
};

// Bits of the packed bytes.
inline constexpr uint8_t kGlobalColorTableFlag = 0x80;
inline constexpr uint8_t kColorResolutionMask = 0x70;
inline constexpr uint8_t kGlobalColorTableSorted = 0x08;
inline constexpr uint8_t kColorTableSizeMask = 0x07;
inline constexpr uint8_t kLocalColorTableFlag = 0x80;
inline constexpr uint8_t kInterlacedFlag = 0x40;
inline constexpr uint8_t kLocalColorTableSorted = 0x20;
inline constexpr uint8_t kDescriptorReservedBit4 = 0x10;

inline constexpr uint8_t kExtensionIntroducer = 0x21;
inline constexpr uint8_t kImageSeparator = 0x2C;
inline constexpr uint8_t kTrailer = 0x3B;
inline constexpr uint8_t kBlockTerminator = 0x00;

class TGIFImage;
class TGIFFrame;
class TGIFHeader;
class TGIFColorMap;
class TGIFExtension;
class TGIFGraphicControlExtension;

}  // namespace henkan
