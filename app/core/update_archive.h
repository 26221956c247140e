// Unpacking of a release archive (zip) for the self-updater. An archive that
// could write outside its folder — an entry named absolutely, a ".." step, a
// link leading out — is refused whole, so nothing of it is kept.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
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

// Unpacks archive into dest, which must not exist yet. Permissions (the
// executable bit) are kept. Throws UpdateError("Zip ochilmadi: ...") and
// removes dest on any failure. Yields to the event loop between entries.
QCoro::Task<void> unpackArchive(QString archive, QString dest);
