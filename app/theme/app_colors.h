// The kit's fixed palette, as 0xAARRGGBB constants. Components use these
// names instead of repeating raw numbers.
#pragma once

#include <QtGui/QRgb>

namespace AppColors {

// Light surfaces.
inline constexpr QRgb brand = 0xFF5B0EC7;
inline constexpr QRgb brandDark = 0xFF4A0BA3;
inline constexpr QRgb brandDeep = 0xFF38077E;
inline constexpr QRgb brandTint = 0xFFEFE6FD;
inline constexpr QRgb brandWash = 0xFFF7F2FE;
inline constexpr QRgb accent = 0xFFF28118;
inline constexpr QRgb accentHover = 0xFFD96D0A;
inline constexpr QRgb success = 0xFF1FA971;
inline constexpr QRgb danger = 0xFFE5484D;
inline constexpr QRgb blue = 0xFF2E90FA;
inline constexpr QRgb ink = 0xFF1C1633;
inline constexpr QRgb mutedText = 0xFF6E6788;
inline constexpr QRgb faintText = 0xFF7E779B;
inline constexpr QRgb page = 0xFFF6F4FB;
inline constexpr QRgb line = 0xFFE7E2F2;
// Same value as white, but named for its role: a card's background uses this one, a colour that
// must stay white uses the other.
inline constexpr QRgb surface = 0xFFFFFFFF;
inline constexpr QRgb white = 0xFFFFFFFF;

// Dark surfaces.
inline constexpr QRgb darkPage = 0xFF17102B;
inline constexpr QRgb darkSurface = 0xFF221741;
inline constexpr QRgb darkLine = 0xFF372A5E;
inline constexpr QRgb darkText = 0xFFF1EDFB;
inline constexpr QRgb darkMuted = 0xFF9A8FC4;
inline constexpr QRgb lilac = 0xFFC9A8F5;
inline constexpr QRgb darkBrand = 0xFF6D1FE0;

// Shadows and overlays.
inline constexpr QRgb raisedCardShadow = 0x245B0EC7;
// Alpha 0x4D is 77 of 255, about 30%. QColor's constructor from a QRgb ignores alpha;
// QColor::fromRgba() keeps it.
inline constexpr QRgb primaryGlow = 0x4D5B0EC7;
inline constexpr QRgb accentGlow = 0x4DF28118;
// Ink at 20% (0x33 is 51 of 255); tabBarShadow and sheetBarrier use the same ink at about 8% and
// 45%.
inline constexpr QRgb stepStripShadow = 0x331C1633;
inline constexpr QRgb tabBarShadow = 0x141C1633;
inline constexpr QRgb sheetBarrier = 0x731C1633;
inline constexpr QRgb dialogBarrier = 0x8A000000;

}  // namespace AppColors
