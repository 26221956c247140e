/*
 * Keeps a store's records in one sorted vector, searched by halving. A slot either points into the
 * loaded file or owns a block, and the top bit of its key length tells which. In a file line the
 * value lies gap bytes after the key, while in an owned block it follows directly, so values are
 * read through the store that holds the slot.
 */
#include "docdb/store_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace docdb::index {

// The buffer behind key must outlive the slot, and keyLen must stay within kMaxKeyBytes or it
// would set the ownership bit.
Slot Slot::inFile(const char* key, qsizetype keyLen, qsizetype valueLen) {
    Slot s;
    s.m_key = key;
    s.m_keyLen = quint32(keyLen);
    s.m_valueLen = quint32(valueLen);
    return s;
}

Slot Slot::owned(QByteArrayView key, QByteArrayView value) {
    char* block = static_cast<char*>(std::malloc(size_t(key.size() + value.size() + kPadding)));
    if (!block)
        throw std::bad_alloc();
    if (!key.isEmpty())
        std::memcpy(block, key.data(), size_t(key.size()));
    if (!value.isEmpty())
        std::memcpy(block + key.size(), value.data(), size_t(value.size()));
    // Readers may run kPadding bytes past the value, so those bytes are allocated and zeroed.
    std::memset(block + key.size() + value.size(), 0, size_t(kPadding));
    Slot s;
    s.m_key = block;
    s.m_keyLen = quint32(key.size()) | kOwned;
    s.m_valueLen = quint32(value.size());
    return s;
}

Slot::~Slot() {
    if (isOwned())
        std::free(const_cast<char*>(m_key));
}

Slot::Slot(Slot&& other) noexcept : m_key(other.m_key), m_keyLen(other.m_keyLen), m_valueLen(other.m_valueLen) {
    // Clearing the length also clears the ownership bit, so the block is not freed twice.
    other.m_key = nullptr;
    other.m_keyLen = 0;
    other.m_valueLen = 0;
}

Slot& Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        if (isOwned())
            std::free(const_cast<char*>(m_key));
        m_key = other.m_key;
        m_keyLen = other.m_keyLen;
        m_valueLen = other.m_valueLen;
        other.m_key = nullptr;
        other.m_keyLen = 0;
        other.m_valueLen = 0;
    }
    return *this;
}

namespace {

// UTF-8 byte order is code point order; UTF-16 puts the characters above
// U+FFFF (lead bytes F0..F4, surrogate pairs) before U+E000..U+FFFF (lead
// bytes EE, EF). Raising those two lead bytes above F4 gives UTF-16 order.
inline unsigned rank(unsigned char c) {
    return (c == 0xEE || c == 0xEF) ? c + 0x10u : c;
}

}  // namespace

bool keyLess(QByteArrayView a, QByteArrayView b) {
    const qsizetype n = std::min(a.size(), b.size());
    const auto* p = reinterpret_cast<const unsigned char*>(a.data());
    const auto* q = reinterpret_cast<const unsigned char*>(b.data());
    if (n > 0) {
        const int c = std::memcmp(p, q, size_t(n));
        // memcmp only finds out whether the bytes differ; its sign would be wrong for U+E000 (EE,
        // rank FE) against U+10000 (F0), which comes first in UTF-16.
        if (c != 0) {
            qsizetype i = 0;
            while (p[i] == q[i])
                ++i;
            // Equal before i, so both bytes start a character or both continue
            // one of the same length; only lead bytes need the remapping.
            return rank(p[i]) < rank(q[i]);
        }
    }
    return a.size() < b.size();
}

// For the name ab the gap is 11 + 2 + 10 = 23, for the main store 10. This fits only lines with no
// escapes in the name and, for the main store, no store field.
Store::Store(const QString& storeName) : name(storeName.toUtf8()) {
    // {"key":"K","store":"S","value":V}: after K come `","store":"` S `","value":`.
    gap = name.isEmpty() ? qsizetype(sizeof("\",\"value\":") - 1)
                         : qsizetype(sizeof("\",\"store\":\"") - 1) + name.size() + qsizetype(sizeof("\",\"value\":") - 1);
}

namespace {

auto lowerBound(const std::vector<Slot>& entries, QByteArrayView key) {
    return std::lower_bound(entries.begin(), entries.end(), key,
                            [](const Slot& s, QByteArrayView k) { return keyLess(s.key(), k); });
}

}  // namespace

// The pointer holds only until the next put or remove, which may move the entries.
const Slot* Store::find(QByteArrayView key) const {
    const auto it = lowerBound(entries, key);
    if (it == entries.end() || it->key() != key)
        return nullptr;
    return &*it;
}

bool Store::put(Slot slot) {
    const auto it = lowerBound(entries, slot.key());
    const auto pos = entries.begin() + (it - entries.cbegin());
    // Assigning over the old slot frees its block if it owned one, and the order stays intact
    // because the keys are equal.
    if (pos != entries.end() && pos->key() == slot.key()) {
        *pos = std::move(slot);
        return true;
    }
    entries.insert(pos, std::move(slot));
    return false;
}

bool Store::remove(QByteArrayView key) {
    const auto it = lowerBound(entries, key);
    if (it == entries.end() || it->key() != key)
        return false;
    entries.erase(entries.begin() + (it - entries.cbegin()));
    return true;
}

}  // namespace docdb::index
