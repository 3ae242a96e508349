// TColor, the signed 32-bit colour of the whole system, and the platform's
// system colours.
#pragma once

#include <cstdint>

#include <henkan/platform/platform_export.h>

namespace henkan {

// 0x00BBGGRR plain RGB; negative values are system colours; 0x02BBGGRR is
// palette-relative RGB.
using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor SystemColor(int Number) { return static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(Number)); }
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clBtnFace = SystemColor(15);

inline constexpr uint8_t GetRValue(TColor C) { return static_cast<uint8_t>(C); }
inline constexpr uint8_t GetGValue(TColor C) { return static_cast<uint8_t>(C >> 8); }
inline constexpr uint8_t GetBValue(TColor C) { return static_cast<uint8_t>(C >> 16); }
inline constexpr TColor RGB(uint8_t R, uint8_t G, uint8_t B) { return R | (G << 8) | (B << 16); }

// The current RGB of system colour Number (0 to 30): the classic light
// desktop scheme.
HENKAN_PLATFORM_API TColor GetSysColor(int Number);

// Resolves system colours; every other value is returned unchanged.
inline TColor ColorToRGB(TColor Color) { return Color < 0 ? GetSysColor(Color & 0xFF) : Color; }

}  // namespace henkan
