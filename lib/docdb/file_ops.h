// The few file operations Qt does not offer: pushing data to the disk and
// replacing a file by another in one step.
#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace docdb::fileops {

// The bytes of a file as it was when read. Mapped read-only where the system
// allows it (the pages are the system's file cache, not a copy); on Windows,
// which refuses to replace a mapped file, read into memory.
class FileBytes {
public:
    FileBytes() = default;
    // Empty when the file cannot be read; error then says why.
    static FileBytes read(QFile& file, qsizetype padding, QString* error);
    ~FileBytes();
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    const char* data() const { return m_data; }
    qsizetype size() const { return m_size; }
    // How many bytes from data() may be read (what lies past size() is not the file's).
    qsizetype readable() const { return m_readable; }
    bool ok() const { return m_ok; }

private:
    void release();
    QByteArray m_copy;
    const char* m_data = "";
    qsizetype m_size = 0;
    qsizetype m_readable = 0;
    void* m_map = nullptr;
    qsizetype m_mapSize = 0;
    bool m_ok = false;
};

// Flushes the file's data to the disk (fsync; _commit on Windows).
bool syncFile(QFile& file);
// Makes a rename in the folder durable (fsync of the folder; nothing to do on
// Windows, where the rename itself is written through).
bool syncFolder(const QString& folder);
// Moves from over to, replacing to if it exists, atomically.
bool replaceFile(const QString& from, const QString& to, QString* error);

}  // namespace docdb::fileops
