// The in-memory form of one store: its records as UTF-8 texts in key order.
// Records read from the file stay where the file's bytes were loaded (one
// buffer per database) and are referred to by position; records written during
// the run own one small block each. Keys compare in the order QString gives
// them (UTF-16 code units), so key order is the same as the text order of the
// keys seen by callers.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <vector>

namespace docdb::index {

// Bytes that may be read past the end of any record text: the SIMD JSON
// parser reads whole blocks.
inline constexpr qsizetype kPadding = 64;

// One record: its key and, unless it stands for a deletion, its stored value.
class Slot {
public:
    Slot() = default;
    // A record inside the loaded file: the key's bytes, and the value starting
    // gap bytes after the key's end.
    static Slot inFile(const char* key, qsizetype keyLen, qsizetype valueLen);
    // A record with a block of its own.
    static Slot owned(QByteArrayView key, QByteArrayView value);
    ~Slot();
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&& other) noexcept;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    QByteArrayView key() const { return {m_key, qsizetype(m_keyLen & ~kOwned)}; }
    // The value text; gap is the store's distance from key to value in its file lines.
    QByteArrayView value(qsizetype gap) const {
        return {m_key + (m_keyLen & ~kOwned) + ((m_keyLen & kOwned) ? 0 : gap), qsizetype(m_valueLen)};
    }
    bool isOwned() const { return m_keyLen & kOwned; }

private:
    static constexpr quint32 kOwned = 0x8000'0000u;
    const char* m_key = nullptr;
    quint32 m_keyLen = 0;
    quint32 m_valueLen = 0;
};

// Whether key a comes before key b in QString order; both are valid UTF-8.
bool keyLess(QByteArrayView a, QByteArrayView b);

// The largest key and value a slot can hold.
inline constexpr qsizetype kMaxKeyBytes = 0x7FFF'FFFF;
inline constexpr qsizetype kMaxValueBytes = 0xFFFF'FFFF;

struct Store {
    QByteArray name;      // UTF-8
    qsizetype gap = 0;    // bytes between a key's end and its value in this store's file lines
    std::vector<Slot> entries;  // strictly ascending by key

    explicit Store(const QString& storeName);
    // The slot of key, or nullptr.
    const Slot* find(QByteArrayView key) const;
    // Puts slot in place of the record with its key; true when one was there.
    bool put(Slot slot);
    // Removes the record of key; true when one was there.
    bool remove(QByteArrayView key);
    QByteArrayView value(const Slot& slot) const { return slot.value(gap); }
};

}  // namespace docdb::index
