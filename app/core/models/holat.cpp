/*
 * Turns the two state enums into qualified names and reads the server's upper-case words into a
 * student state. The directions do not mirror each other: toString gives
 * "OquvchiHolati.examTalab", while oquvchiHolatiFrom expects "EXAM_TALAB".
 */
#include "core/models/holat.h"

QString toString(QadamHolati h) {
    // Used when h holds a number outside the enumerators. The switch has no default label, so a
    // compiler can warn about a new state without a case.
    const char* name = "qulf";
    switch (h) {
    case QadamHolati::qulf: name = "qulf"; break;
    case QadamHolati::ochiq: name = "ochiq"; break;
    case QadamHolati::teacherTasdiqladi: name = "teacherTasdiqladi"; break;
    case QadamHolati::examTalab: name = "examTalab"; break;
    case QadamHolati::examQulfi: name = "examQulfi"; break;
    case QadamHolati::otdi: name = "otdi"; break;
    case QadamHolati::yiqildi: name = "yiqildi"; break;
    }
    return QStringLiteral("QadamHolati.") + QLatin1String(name);
}

QString toString(OquvchiHolati h) {
    const char* name = "ochiq";
    switch (h) {
    case OquvchiHolati::ochiq: name = "ochiq"; break;
    case OquvchiHolati::examTalab: name = "examTalab"; break;
    case OquvchiHolati::examQulfi: name = "examQulfi"; break;
    case OquvchiHolati::qizilRoyxat: name = "qizilRoyxat"; break;
    case OquvchiHolati::bloklangan: name = "bloklangan"; break;
    }
    return QStringLiteral("OquvchiHolati.") + QLatin1String(name);
}

OquvchiHolati oquvchiHolatiFrom(const QString& word) {
    if (word == QLatin1String("EXAM_TALAB")) return OquvchiHolati::examTalab;
    if (word == QLatin1String("EXAM_QULFI")) return OquvchiHolati::examQulfi;
    if (word == QLatin1String("QIZIL_ROYXAT")) return OquvchiHolati::qizilRoyxat;
    if (word == QLatin1String("BLOKLANGAN")) return OquvchiHolati::bloklangan;
    // Unknown words end here without an error, and so does "exam_talab", because the comparison is
    // case-sensitive.
    return OquvchiHolati::ochiq;
}
