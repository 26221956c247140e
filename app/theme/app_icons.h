// Material icons (rounded set, or the filled set when the build could not
// fetch it), drawn by code point; the names below are the ones the kit uses.
#pragma once

#include <QtGui/QFont>

namespace AppIcons {

inline constexpr char16_t add = 0xe145;
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t arrowForward = 0xe5c8;
inline constexpr char16_t book = 0xe865;
inline constexpr char16_t calendarToday = 0xe935;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t checklist = 0xe6b1;
inline constexpr char16_t chevronLeft = 0xe5cb;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t clock = 0xe192;  // access_time
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t delete_ = 0xe872;
inline constexpr char16_t download = 0xf090;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t error = 0xe000;
inline constexpr char16_t errorOutline = 0xe001;
inline constexpr char16_t graphicEq = 0xe1b8;
inline constexpr char16_t home = 0xe88a;
inline constexpr char16_t hourglass = 0xe88b;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t logout = 0xe9ba;
inline constexpr char16_t menu = 0xe5d2;
inline constexpr char16_t mic = 0xe029;
inline constexpr char16_t micOff = 0xe02b;
inline constexpr char16_t notifications = 0xe7f4;
inline constexpr char16_t notificationsNone = 0xe7f5;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t playArrow = 0xe037;
inline constexpr char16_t psychology = 0xea4a;  // a thinking head
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t schedule = 0xe8b5;
inline constexpr char16_t school = 0xe80c;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t recordVoiceOver = 0xe91f;  // a speaking voice
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t shield = 0xe9e0;
inline constexpr char16_t stairs = 0xf1a9;
inline constexpr char16_t trendingUp = 0xe8e5;
inline constexpr char16_t trophy = 0xea65;  // emoji_events
inline constexpr char16_t verifiedUser = 0xe8e8;
inline constexpr char16_t volumeUp = 0xe050;
inline constexpr char16_t warning = 0xe002;

// The loaded icon family ("Material Icons Round" or "Material Icons").
QString family();
// The icon font at a pixel size (icons are square glyphs of that size).
QFont font(double pixelSize);

}  // namespace AppIcons
