// Unpacking of a release archive (zip) for the self-updater. An archive that
// could write outside its folder — an entry named absolutely, a ".." step, a
// link leading out — is refused whole, so nothing of it is kept.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <atomic>
#include <memory>
#include <stdexcept>

// A failure of the updater other than the network; what() is the log text.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether an entry name stays inside the folder it is unpacked into.
bool isSafeEntryName(const QString& name);
// Whether a link entry named name pointing at target stays inside the folder.
bool isSafeLinkTarget(const QString& name, const QString& target);

// What an archive may unpack to: a zip bomb stops at these, not at the disk's end.
struct UnpackLimits {
    static constexpr qint64 kMaxRatio = 4;
    static constexpr qint64 kMaxTotalBytes = 2LL * 1024 * 1024 * 1024;
    static constexpr int kMaxEntries = 20'000;
    qint64 maxTotalBytes = kMaxTotalBytes;  // of all entries together
    int maxEntries = kMaxEntries;
    // 4x the archive's own size, never over 2 GiB.
    static UnpackLimits forArchive(qint64 archiveBytes);
};

// Unpacks archive into dest, which must not exist yet, on the calling thread.
// Permissions (the executable bit) are kept. Throws UpdateError("Zip ochilmadi:
// ...") and removes dest on any failure, on passing a limit, and when cancel
// turns true.
void unpackArchiveNow(const QString& archive, const QString& dest, const UnpackLimits& limits,
                      const std::atomic_bool* cancel = nullptr);

// The same on a worker thread, so the window keeps drawing. Setting *cancel
// (e.g. when the owner goes) stops the worker at the next block.
QCoro::Task<void> unpackArchive(QString archive, QString dest, UnpackLimits limits,
                                std::shared_ptr<std::atomic_bool> cancel);
