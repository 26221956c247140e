// The few file operations Qt does not offer: pushing data to the disk and
// replacing a file by another in one step.
#pragma once

#include <QString>

class QFile;

namespace docdb::fileops {

// Flushes the file's data to the disk (fsync; _commit on Windows).
bool syncFile(QFile& file);
// Makes a rename in the folder durable (fsync of the folder; nothing to do on
// Windows, where the rename itself is written through).
bool syncFolder(const QString& folder);
// Moves from over to, replacing to if it exists, atomically.
bool replaceFile(const QString& from, const QString& to, QString* error);

}  // namespace docdb::fileops
