/*
 * Turns number labels and verdict codes into text, colours and fill shares, and finds, names and
 * writes the finance report. Both threshold colours read their label through labelNumber(), so an
 * unreadable one counts as 0. A report's path is made from reportFolder() and reportFileName(),
 * then handed to writeReport().
 */
#include "screens/super_admin/network_rules.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <optional>

#include "theme/app_colors.h"

namespace network_rules {

namespace {
constexpr QRgb kOrange = 0xFFD96D0A;
constexpr QRgb kAmber = 0xFFF2B818;

QString variable(const char* name) { return qEnvironmentVariable(name); }

bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// A home folder's Downloads when it exists, else the home folder.
QString downloadsIn(const QString& home) {
  const QString downloads = QDir(home).filePath(QStringLiteral("Downloads"));
  return isFolder(downloads) ? downloads : home;
}
}  // namespace

double labelNumber(const QString& label) {
  QString t = label;
  t.remove(QLatin1Char('%')).replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  // The space left over from "12,5 %" is dropped and the result is 12.5; "1,234.5" turns into
  // "1.234.5", which is no number, and gives 0.
  const double v = t.trimmed().toDouble(&ok);
  return ok ? v : 0;
}

QRgb redListColour(const QString& label) { return labelNumber(label) > 15 ? AppColors::danger : AppColors::mutedText; }

QString marginText(const QString& margin) {
  QString t = margin;
  // Only a label with a point loses zeros: "12.50" gives "12.5" and "12.00" gives "12", while
  // "100" must not shrink to "1".
  if (t.contains(QLatin1Char('.'))) t.remove(QRegularExpression(QStringLiteral("\\.?0+$")));
  return t + QLatin1Char('%');
}

QRgb marginColour(const QString& margin) { return labelNumber(margin) >= 30 ? AppColors::success : kOrange; }

VerdictColours verdictColours(const QString& verdict) {
  if (verdict == QLatin1String("SIFATLI")) return {0xFFE9F7F1, AppColors::success, AppColors::success};
  if (verdict == QLatin1String("KUZATUVDA")) return {0xFFFDEEDC, kOrange, kAmber};
  return {0xFFFCE9EA, AppColors::danger, AppColors::danger};
}

// 45 gives 0.45, 130 gives 1 and a negative value gives 0.
double failBarFill(qint64 barPercent) { return std::clamp(double(barPercent) / 100.0, 0.0, 1.0); }

QString reportFileName(const QString& periodKey) {
  QString key;
  key.reserve(periodKey.size());
  for (const QChar c : periodKey) {
    // Letters and digits go by Unicode, so non-Latin ones stay; "a/b" becomes "a_b".
    const bool keep = c.isLetter() || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('_') ||
                      c == QLatin1Char('.');
    key += keep ? c : QLatin1Char('_');
  }
  return QStringLiteral("zarvek-moliya-") + key + QStringLiteral(".csv");
}

QString reportFolder() {
  if (const QString profile = variable("USERPROFILE"); !profile.isEmpty()) return downloadsIn(profile);
  if (const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); isFolder(desktop))
    return desktop;
  if (const QString home = variable("HOME"); !home.isEmpty()) return downloadsIn(home);
  return QDir::currentPath();
}

std::optional<QString> writeReport(const QString& path, const QString& text) {
  const QString folder = QFileInfo(path).absolutePath();
  // mkpath() also succeeds when the folder is already there.
  if (!QDir().mkpath(folder)) return QStringLiteral("papka yaratilmadi: ") + folder;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  const QByteArray bytes = text.toUtf8();  // QString::toUtf8 writes no byte-order mark
  if (file.write(bytes) != bytes.size()) {
    // Read first, because cancelWriting() sets an error text of its own.
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  // Until this succeeds, an older file of that name keeps its content.
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}

}  // namespace network_rules
