// Rules of the network dashboards that need no widget: reading the server's
// number labels, the colours they earn, and where the finance report goes.
#pragma once

#include <QtCore/QString>
#include <QtGui/QRgb>

namespace network_rules {

// A label's number with every "%" removed and "," read as "."; 0 when it
// still is no number.
double labelNumber(const QString& label);
// The red-list share: red above 15, grey otherwise.
QRgb redListColour(const QString& label);
// A margin without trailing zeros after its point, followed by "%".
QString marginText(const QString& margin);
// Green from 30 up, orange otherwise (also when unreadable).
QRgb marginColour(const QString& margin);

struct VerdictColours {
  QRgb fill;
  QRgb text;
  QRgb bar;
};
// By the verdict code compared exactly: SIFATLI green, KUZATUVDA orange with
// an amber bar, anything else red.
VerdictColours verdictColours(const QString& verdict);
// How much of the fail bar is filled: barPercent / 100 within 0..1.
double failBarFill(qint64 barPercent);

// "zarvek-moliya-<key>.csv"; in the key anything but letters, digits, "-",
// "_" and "." becomes "_", so the name never leaves its folder.
QString reportFileName(const QString& periodKey);
// The report's folder: USERPROFILE (its Downloads when that exists), else the
// desktop's download folder when it exists, else HOME/Downloads when it
// exists, else HOME, else the working folder. Empty variables count as unset.
QString reportFolder();
// Writes the text as UTF-8 (no byte-order mark) in place of any file of that
// name, through a temporary file that only replaces the old one once it is
// complete on disk. Gives the failure's text, or nothing when saved.
std::optional<QString> writeReport(const QString& path, const QString& text);

}  // namespace network_rules
