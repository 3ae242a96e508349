// The form description: what a form resource says about a window and the
// controls on it, as plain data. The toolkit builds the window from it; the
// form class only names its handlers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <henkan/platform/colors.h>

namespace henkan {

enum class TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter,
};

enum class TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };

// A small set of border icons, as the resource lists them.
class TBorderIcons {
 public:
  TBorderIcons() = default;
  TBorderIcons(std::initializer_list<TBorderIcon> Icons) {
    for (TBorderIcon Icon : Icons) Include(Icon);
  }
  void Include(TBorderIcon Icon) { FBits |= Bit(Icon); }
  bool Contains(TBorderIcon Icon) const { return (FBits & Bit(Icon)) != 0; }
  friend bool operator==(const TBorderIcons&, const TBorderIcons&) = default;

 private:
  static uint8_t Bit(TBorderIcon Icon) { return static_cast<uint8_t>(1u << static_cast<unsigned>(Icon)); }
  uint8_t FBits = 0;
};

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

inline constexpr uint8_t ANSI_CHARSET = 0;
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t SHIFTJIS_CHARSET = 128;

struct TFontDescription {
  std::string Name = "Tahoma";
  // Negative: the character height in pixels at the design resolution;
  // positive: the cell height.
  int32_t Height = -11;
  uint8_t Charset = DEFAULT_CHARSET;
  TColor Color = clWindowText;
  std::vector<TFontStyle> Style;
};

// One control of a form. Sizes and positions are at the form's design
// resolution.
struct TComponentDescription {
  std::string Name;
  std::string ClassName;  // "TButton", "TRadioGroup", "TImage"
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::string Caption;
  std::vector<std::string> Items;  // the radio group's item texts
  int32_t ItemIndex = -1;          // -1: no item selected
  int32_t TabOrder = -1;           // -1: not in the tab order
  std::string OnClick;             // the handler's name in the form class
};

struct TFormDescription {
  std::string Name;
  std::string ClassName;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;
  std::string Caption;
  TBorderIcons BorderIcons{TBorderIcon::biSystemMenu, TBorderIcon::biMinimize, TBorderIcon::biMaximize};
  TColor Color = clBtnFace;
  TFontDescription Font;
  TPosition Position = TPosition::poDefaultPosOnly;
  int32_t PixelsPerInch = 96;
  int32_t TextHeight = 13;
  std::string OnCreate;  // the handler's name in the form class
  std::vector<TComponentDescription> Components;
};

}  // namespace henkan
