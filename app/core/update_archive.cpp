/*
 * Unpacks a zip into a folder through libarchive, which is loaded at run time, and removes the
 * folder again if anything goes wrong. unpackArchiveNow reads one entry at a time, checks its name
 * and link targets as text, puts the real root in front and streams the data to disk while
 * counting bytes against the limits. unpackArchive runs the same work on a thread and brings a
 * failure back to the awaiting coroutine as text. archiveLib() has to succeed before lib() or the
 * handle closers are used.
 */
#include "core/update_archive.h"

#include <QCoro/QCoroThread>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <QThread>

#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace {

// libarchive and what it brings (xml2, nettle, acl, bz2, lzma...) serve the
// updater's unpacking alone: opened on the first unpack, not mapped at every
// start with the module.
#define ZARVEK_ARCHIVE_FUNCTIONS(X) \
    X(archive_entry_copy_hardlink) \
    X(archive_entry_copy_pathname) \
    X(archive_entry_hardlink) \
    X(archive_entry_pathname) \
    X(archive_entry_pathname_utf8) \
    X(archive_entry_size) \
    X(archive_entry_size_is_set) \
    X(archive_entry_symlink) \
    X(archive_error_string) \
    X(archive_read_data_block) \
    X(archive_read_free) \
    X(archive_read_new) \
    X(archive_read_next_header) \
    X(archive_read_open_filename) \
    X(archive_read_support_format_zip) \
    X(archive_write_close) \
    X(archive_write_data_block) \
    X(archive_write_disk_new) \
    X(archive_write_disk_set_options) \
    X(archive_write_finish_entry) \
    X(archive_write_free) \
    X(archive_write_header)

// A table of function pointers, one slot per name in the list above. decltype takes each type from
// libarchive's header, so a call through a slot is checked by the compiler like a direct call.
struct ArchiveLib {
#define ZARVEK_ARCHIVE_SLOT(name) decltype(&::name) name = nullptr;
    ZARVEK_ARCHIVE_FUNCTIONS(ZARVEK_ARCHIVE_SLOT)
#undef ZARVEK_ARCHIVE_SLOT
    bool loaded = false;
};

// Null when the library or one of its functions cannot be found.
const ArchiveLib* archiveLib() {
    // A function-local static is set up once, even when threads meet here, and the outcome is
    // kept: after a failed load, later calls return null without trying again.
    static const ArchiveLib lib = [] {
        ArchiveLib l;
        // The number is the library's major version: on Linux this asks for libarchive.so.13.
        QLibrary file(QStringLiteral("archive"), 13);
        if (!file.load()) return l;  // stays loaded: the library is never unloaded
        bool all = true;
// One name that does not resolve turns "all" false for good, so a partly filled table is never
// handed out.
#define ZARVEK_ARCHIVE_RESOLVE(name) \
        l.name = reinterpret_cast<decltype(&::name)>(file.resolve(#name)); \
        all = all && l.name;
        ZARVEK_ARCHIVE_FUNCTIONS(ZARVEK_ARCHIVE_RESOLVE)
#undef ZARVEK_ARCHIVE_RESOLVE
        l.loaded = all;
        return l;
    }();
    return lib.loaded ? &lib : nullptr;
}

// Requires that archiveLib() has returned non-null, since the pointer is not tested here.
// unpackArchiveNow makes that test before its first use.
const ArchiveLib& lib() { return *archiveLib(); }

// Deleters for unique_ptr, so that a throw anywhere in the unpacking still frees both handles.
struct ReadCloser {
    void operator()(archive* a) const { lib().archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive* a) const { lib().archive_write_free(a); }
};

// Zips made on Windows may use backslashes; both count as separators here.
QStringList segmentsOf(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Empty parts are dropped, so "a//b/" gives "a" and "b" and doubled separators do not add to
    // the depth that isSafeLinkTarget counts.
    return n.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool looksAbsolute(const QString& name) {
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) return true;
    // "C:..." is a drive on Windows.
    return name.size() >= 2 && name.at(1) == QLatin1Char(':');
}

QString failText(archive* a) {
    // The library may have no text for an error, hence the fallback.
    const char* e = lib().archive_error_string(a);
    return QStringLiteral("Zip ochilmadi: ") + (e ? QString::fromUtf8(e) : QStringLiteral("noma'lum xato"));
}

QString entryName(archive_entry* e) {
    // The UTF-8 form comes first; when the library cannot give one, the raw bytes are read in the
    // local encoding. With neither, the name is empty and isSafeEntryName refuses it.
    if (const char* u = lib().archive_entry_pathname_utf8(e)) return QString::fromUtf8(u);
    if (const char* p = lib().archive_entry_pathname(e)) return QString::fromLocal8Bit(p);
    return {};
}

}  // namespace

bool isSafeEntryName(const QString& name) {
    if (name.isEmpty() || looksAbsolute(name)) return false;
    const QStringList parts = segmentsOf(name);
    if (parts.isEmpty()) return false;
    for (const QString& p : parts) {
        // Any ".." is refused, even in "a/../b", which would stay inside. Only whole parts count,
        // so "a..b" passes.
        if (p == QLatin1String("..")) return false;
    }
    return true;
}

bool isSafeLinkTarget(const QString& name, const QString& target) {
    if (target.isEmpty() || looksAbsolute(target)) return false;
    // Depth of the link's own folder below the root, then walk the target.
    int depth = int(segmentsOf(name).size()) - 1;
    // For the link "a/b/link" the depth starts at 2. The target "../../c" goes 1, 0, 1 and is
    // accepted; "../../../c" reaches -1 and is refused. The test comes at each step, so a path
    // that leaves the root and comes back in is refused too.
    for (const QString& p : segmentsOf(target)) {
        if (p == QLatin1String(".")) continue;
        if (p == QLatin1String("..")) {
            if (--depth < 0) return false;
        } else {
            ++depth;
        }
    }
    return true;
}

UnpackLimits UnpackLimits::forArchive(qint64 archiveBytes) {
    // The defaults are the 2 GiB cap, and only an archive under 512 MiB (2 GiB / 4) lowers it: 100
    // MiB may unpack to 400 MiB. Comparing with the quotient first keeps the multiplication from
    // overflowing. A negative size keeps the cap.
    UnpackLimits l;
    if (archiveBytes >= 0 && archiveBytes < kMaxTotalBytes / kMaxRatio)
        l.maxTotalBytes = std::max<qint64>(archiveBytes * kMaxRatio, 0);
    return l;
}

void unpackArchiveNow(const QString& archivePath, const QString& dest, const UnpackLimits& limits,
                      const std::atomic_bool* cancel) {
    try {
        if (!archiveLib()) throw UpdateError("Zip ochilmadi: arxiv kutubxonasi topilmadi");
        // Both handles live inside the try block, so they are freed before the handler below
        // removes dest.
        std::unique_ptr<archive, ReadCloser> in(lib().archive_read_new());
        lib().archive_read_support_format_zip(in.get());
        std::unique_ptr<archive, WriteCloser> out(lib().archive_write_disk_new());
        // The library's own guards as a second line behind the name checks (entries
        // get absolute paths below dest, so its absolute-path guard cannot be used).
        lib().archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                      ARCHIVE_EXTRACT_SECURE_NODOTDOT);
        // Comes before the canonical path is taken, which is empty for a folder that does not
        // exist. The handler removes dest whole, so anything already in it would go as well.
        if (!QDir().mkpath(dest)) throw UpdateError("Zip ochilmadi: papka yaratilmadi");
        const QByteArray path = QFile::encodeName(archivePath);
        if (lib().archive_read_open_filename(in.get(), path.constData(), 64 * 1024) != ARCHIVE_OK)
            throw UpdateError(failText(in.get()).toStdString());

        // Symlinks in dest's own path are resolved here, because the SECURE_SYMLINKS option
        // objects to links in the path it writes through.
        const QString root = QFileInfo(dest).canonicalFilePath();
        qint64 total = 0;
        int entries = 0;
        auto stopped = [cancel] { return cancel && cancel->load(); };
        for (;;) {
            if (stopped()) throw UpdateError("Zip ochilmadi: to'xtatildi");
            archive_entry* entry = nullptr;
            const int r = lib().archive_read_next_header(in.get(), &entry);
            if (r == ARCHIVE_EOF) break;
            // libarchive's failures are numbered below ARCHIVE_WARN, so a mere warning lets the
            // unpacking go on. ARCHIVE_EOF is positive and has to be tested apart.
            if (r < ARCHIVE_WARN) throw UpdateError(failText(in.get()).toStdString());
            // Folders and links count as entries too, which bounds archives of many empty items
            // that the byte limit would not stop.
            if (++entries > limits.maxEntries) throw UpdateError("Zip ochilmadi: fayllar soni chegaradan oshdi");
            // The size an entry claims is checked first; the bytes it really
            // gives are counted below, since a claim can lie.
            if (lib().archive_entry_size_is_set(entry) && lib().archive_entry_size(entry) > limits.maxTotalBytes - total)
                throw UpdateError("Zip ochilmadi: ochilgan hajm chegaradan oshdi");
            const QString name = entryName(entry);
            if (!isSafeEntryName(name))
                throw UpdateError(("Zip ochilmadi: xavfli nom " + name).toStdString());
            if (const char* link = lib().archive_entry_symlink(entry)) {
                if (!isSafeLinkTarget(name, QString::fromUtf8(link)))
                    throw UpdateError(("Zip ochilmadi: tashqariga havola " + name).toStdString());
            }
            // A hard link names another entry from the archive's root, not from its own folder. It
            // is therefore checked as an entry name and gets the root in front, unlike a symlink's
            // target, which stays as written.
            if (const char* hard = lib().archive_entry_hardlink(entry)) {
                const QString h = QString::fromUtf8(hard);
                if (!isSafeEntryName(h))
                    throw UpdateError(("Zip ochilmadi: tashqariga havola " + name).toStdString());
                lib().archive_entry_copy_hardlink(entry, QFile::encodeName(root + u'/' + h).constData());
            }
            lib().archive_entry_copy_pathname(entry, QFile::encodeName(root + u'/' + name).constData());
            if (lib().archive_write_header(out.get(), entry) < ARCHIVE_WARN)
                throw UpdateError(failText(out.get()).toStdString());
            // An entry without a stated size may still carry data, so it is read as well. Only a
            // stated size of 0 skips the loop.
            if (lib().archive_entry_size(entry) > 0 || lib().archive_entry_size_is_set(entry) == 0) {
                const void* buf = nullptr;
                size_t size = 0;
                la_int64_t offset = 0;
                for (;;) {
                    const int d = lib().archive_read_data_block(in.get(), &buf, &size, &offset);
                    if (d == ARCHIVE_EOF) break;
                    if (d < ARCHIVE_WARN) throw UpdateError(failText(in.get()).toStdString());
                    // Runs over all entries together and is tested before the block is written:
                    // with a limit of 400, entries of 300 and 150 bytes stop in the second one.
                    total += qint64(size);
                    if (total > limits.maxTotalBytes)
                        throw UpdateError("Zip ochilmadi: ochilgan hajm chegaradan oshdi");
                    if (stopped()) throw UpdateError("Zip ochilmadi: to'xtatildi");
                    if (lib().archive_write_data_block(out.get(), buf, size, offset) < ARCHIVE_WARN)
                        throw UpdateError(failText(out.get()).toStdString());
                }
            }
            if (lib().archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
                throw UpdateError(failText(out.get()).toStdString());
        }
        // Closing finishes work the library has put off, such as folder times, so an error can
        // first show here. Unlike the steps above, a warning also fails.
        if (lib().archive_write_close(out.get()) != ARCHIVE_OK) throw UpdateError(failText(out.get()).toStdString());
    } catch (...) {
        QDir(dest).removeRecursively();
        throw;
    }
}

QCoro::Task<void> unpackArchive(QString archivePath, QString dest, UnpackLimits limits,
                                std::shared_ptr<std::atomic_bool> cancel) {
    // The worker owns copies of everything it uses; the failure comes back as text.
    auto failure = std::make_shared<std::optional<std::string>>();
    // cancel and failure are shared pointers held by the thread's function too, so they stay valid
    // while it runs. Exceptions cannot cross a thread's edge, hence the catch of everything
    // inside.
    std::unique_ptr<QThread> worker(QThread::create([archivePath, dest, limits, cancel, failure] {
        try {
            unpackArchiveNow(archivePath, dest, limits, cancel.get());
        } catch (const std::exception& e) {
            *failure = e.what();
        } catch (...) {
            *failure = "Zip ochilmadi: noma'lum xato";
        }
    }));
    worker->start();
    auto finished = qCoro(worker.get()).waitForFinished();
    co_await std::move(finished);
    // The finished signal comes shortly before the thread has really ended, and destroying a
    // running QThread aborts the program. This wait closes that gap; after it *failure can be read
    // without a lock.
    worker->wait();
    if (*failure) throw UpdateError(**failure);
}
