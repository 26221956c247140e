/*
 * Loads a whole file into one contiguous read-only buffer and supplies the steps that make a file
 * replacement durable. Reading prefers a memory mapping and falls back to a heap copy; either way
 * the buffer has a single owner, and moving it hands over the bytes without changing their
 * address. To replace a file durably, sync the new file, rename it over the old one, then sync the
 * folder.
 */
#include "docdb/file_ops.h"

#include <QFile>

#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <utility>

namespace docdb::fileops {

FileBytes FileBytes::read(QFile& file, qsizetype padding, QString* error) {
    FileBytes out;
    const qint64 size = file.size();
#ifndef Q_OS_WIN
    // An empty file takes the copy path below, because mmap rejects a length of zero; the result
    // is still ok, with size 0.
    if (size > 0) {
        const long page = sysconf(_SC_PAGESIZE);
        const qsizetype mapSize = qsizetype(size);
        int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
        flags |= MAP_POPULATE;  // the pages are mapped at once, not one fault at a time
#endif
        void* map = ::mmap(nullptr, size_t(mapSize), PROT_READ, flags, file.handle(), 0);
        if (map != MAP_FAILED) {
            out.m_map = map;
            out.m_mapSize = mapSize;
            out.m_data = static_cast<const char*>(map);
            out.m_size = mapSize;
            // The rest of the last page reads as zeros.
            out.m_readable = (mapSize + page - 1) / page * page;
            out.m_ok = true;
            return out;
        }
    }
#endif
    // Reserving the padding up front lets the zeros be written past the array's size later without
    // a reallocation.
    out.m_copy.reserve(qsizetype(size) + padding);
    out.m_copy.resize(qsizetype(size));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(out.m_copy.data() + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    // A short read alone is not a failure: if the file ended early without an error, the bytes
    // obtained become the content.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return FileBytes();
    }
    out.m_copy.resize(qsizetype(got));
    std::memset(out.m_copy.data() + got, 0, size_t(padding));
    out.m_data = out.m_copy.constData();
    out.m_size = out.m_copy.size();
    out.m_readable = out.m_size + padding;
    out.m_ok = true;
    return out;
}

// Pointers taken from data() dangle after this.
void FileBytes::release() {
#ifndef Q_OS_WIN
    if (m_map)
        ::munmap(m_map, size_t(m_mapSize));
#endif
    m_map = nullptr;
    m_copy = QByteArray();
    m_data = "";
    m_size = m_readable = m_mapSize = 0;
}

FileBytes::~FileBytes() {
    release();
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : m_copy(std::move(other.m_copy)), m_data(other.m_data), m_size(other.m_size), m_readable(other.m_readable),
      m_map(other.m_map), m_mapSize(other.m_mapSize), m_ok(other.m_ok) {
    // Clearing the source's mapping keeps its destructor from unmapping pages the new owner uses.
    other.m_map = nullptr;
    other.m_data = "";
    other.m_size = other.m_readable = other.m_mapSize = 0;
    other.m_ok = false;
}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this != &other) {
        release();
        m_copy = std::move(other.m_copy);
        m_data = other.m_data;
        m_size = other.m_size;
        m_readable = other.m_readable;
        m_map = other.m_map;
        m_mapSize = other.m_mapSize;
        m_ok = other.m_ok;
        other.m_map = nullptr;
        other.m_data = "";
        other.m_size = other.m_readable = other.m_mapSize = 0;
        other.m_ok = false;
    }
    return *this;
}

bool syncFile(QFile& file) {
    // Qt's own buffer must reach the system first, or the sync would miss those bytes.
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#elif defined(Q_OS_LINUX)
    // The data and the size, not the times.
    return ::fdatasync(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

bool syncFolder(const QString& folder) {
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    return true;
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

bool replaceFile(const QString& from, const QString& to, QString* error) {
#ifdef Q_OS_WIN
    const bool ok = MoveFileExW(reinterpret_cast<LPCWSTR>(from.utf16()), reinterpret_cast<LPCWSTR>(to.utf16()),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok && error)
        *error = QStringLiteral("MoveFileEx failed (%1)").arg(GetLastError());
    return ok;
#else
    // Both paths must lie on the same file system, since rename cannot move data across two. An
    // existing mapping of the replaced file keeps showing the old content.
    const bool ok = ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    if (!ok && error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return ok;
#endif
}

}  // namespace docdb::fileops
