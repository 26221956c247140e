// The step and student states that the server sends as status words and the
// status chips show.
#pragma once

#include <QString>

enum class QadamHolati { qulf, ochiq, teacherTasdiqladi, examTalab, examQulfi, otdi, yiqildi };
enum class OquvchiHolati { ochiq, examTalab, examQulfi, qizilRoyxat, bloklangan };

// "QadamHolati.ochiq", "OquvchiHolati.qizilRoyxat" and so on.
QString toString(QadamHolati h);
QString toString(OquvchiHolati h);

// Status words are compared as they stand; any other word is the default state.
OquvchiHolati oquvchiHolatiFrom(const QString& word);
