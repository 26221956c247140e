// Randomly damaged copies of a real database file, and what the line-by-line
// reading rules keep of each: the reference the fast open is held against.
#pragma once

#include "docdb/database.h"
#include "docdb/line_codec.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QTemporaryDir>
#include <QUtf8StringView>
#include <cstring>
#include <map>
#include <random>

namespace damaged {

// A file with every kind of line the program writes: four stores, replaced and
// deleted records, "@" keys, keys outside the BMP and above U+E000 (whose
// order differs between UTF-8 and UTF-16), escapes and non-ASCII text.
inline QByteArray realFile(const QString& folder) {
    const QString path = folder + QStringLiteral("/source.db");
    {
        // The handle lives only inside this block, so it is destroyed before the file is read back
        // below.
        auto db = docdb::Database::open(path);
        for (int i = 1; i <= 30; ++i) {
            QJsonArray vocab;
            for (int j = 0; j < 4; ++j)
                vocab.append(QJsonObject{{"word", QStringLiteral("so‘z %1").arg(j)}, {"n", j * 1.5}});
            db->put(QStringLiteral("content"), QString::number(i),
                    QJsonObject{{"id", i}, {"title", QStringLiteral("Qadam \"%1\"\n").arg(i)}, {"vocab", vocab}});
        }
        for (int i = 0; i < 40; ++i)
            db->put(QStringLiteral("assets"), QStringLiteral("a%1").arg(i),
                    QJsonObject{{"kind", i % 3 ? "AUDIO" : "VIDEO"}, {"stepId", i % 7}, {"path", "/m/a.mp3"}});
        // U+1F600 is the pair D83D DE00 in UTF-16 and so sorts before U+E000 and U+FF01, but in
        // UTF-8 its first byte F0 puts it after their EE and EF. Code that sorts by the wrong
        // encoding gives a different record order.
        const QString odd[] = {QStringLiteral("\U0001F600"), QString(QChar(0xE000)), QString(QChar(0xFF01)),
                               QStringLiteral("é"), QStringLiteral("z"), QStringLiteral("tab\there")};
        for (const QString& k : odd)
            db->put(QStringLiteral("state_u1"), k, QJsonObject{{"@only", k}});
        // Each round rewrites all five keys and then deletes one, so a deleted key comes back in
        // the next round. Keys 0, 1, 3 and 4 remain with n = 2. Counted as reference() does, that
        // leaves 11 obsolete lines: 1, then 5, then 5.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 5; ++i)
                db->put(QStringLiteral("queue_u1"), QStringLiteral("practice:%1").arg(i), QJsonObject{{"n", round}});
            db->remove(QStringLiteral("queue_u1"), QStringLiteral("practice:%1").arg(round));
        }
        db->put(QStringLiteral("state_u1"), QStringLiteral("meta"),
                QJsonObject{{"deviceId", "d"}, {"x", QJsonArray{1, -2.5e-3, true, QJsonValue()}}});
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// One to three random kinds of damage.
inline QByteArray damage(QByteArray data, quint32 seed) {
    // The damage depends only on the data and the seed, so a failing seed can be replayed. Adding
    // or reordering draws changes what every existing seed produces.
    std::mt19937 rng(seed);
    auto pick = [&](qsizetype n) { return n <= 0 ? qsizetype(0) : qsizetype(rng() % quint32(n)); };
    // Steps back to the byte after the previous '\n', or to 0. A position on a '\n' belongs to the
    // line it ends.
    auto lineStart = [&](qsizetype at) {
        while (at > 0 && data[at - 1] != '\n')
            --at;
        return at;
    };
    const int kinds = 1 + int(rng() % 3);
    // Each kind works on the result of the one before, so sizes are read afresh. A cut at position
    // 0 empties the data and ends the loop, since there is no byte left to damage.
    for (int k = 0; k < kinds && !data.isEmpty(); ++k) {
        const qsizetype at = pick(data.size());
        switch (rng() % 10) {
        case 0:  // torn tail
            data.truncate(at);
            break;
        case 1: {  // a broken byte
            // The \x0 puts a real zero byte in the middle of the set, so its length has to come
            // from sizeof, less the terminator; strlen would stop early.
            static const char repl[] = "{}[]\",:\\x0 -eE.tn";
            data[at] = repl[pick(sizeof(repl) - 1)];
            break;
        }
        case 2: {  // bad UTF-8
            static const char* bad[] = {"\xff", "\xc3", "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "\x80"};
            data.insert(at, bad[pick(6)]);
            break;
        }
        case 3:  // truncated header
            // Takes 1 to 26 bytes off the front but never goes past the first line end. Without
            // any '\n', indexOf gives -1 and nothing is removed.
            data.remove(0, std::min<qsizetype>(data.indexOf('\n') + 1, 1 + pick(26)));
            break;
        case 4:  // a byte gone
            data.remove(at, 1);
            break;
        case 5: {  // a line cut in two or glued to the next
            if (rng() % 2)
                data.insert(at, '\n');
            else if (const qsizetype nl = data.indexOf('\n', at); nl >= 0)
                data.remove(nl, 1);
            break;
        }
        case 6: {  // a line repeated elsewhere
            // The copy goes in front of some line, so an old record can land after a newer one, or
            // after its deletion, and take effect again. A last line without '\n' gets one, or it
            // would run into the line it is put before.
            const qsizetype s = lineStart(at);
            const qsizetype e = data.indexOf('\n', s);
            const QByteArray line = data.mid(s, (e < 0 ? data.size() : e + 1) - s);
            data.insert(lineStart(pick(data.size())), line.endsWith('\n') ? line : line + '\n');
            break;
        }
        case 7: {  // other line ends
            static const char* ends[] = {"\r", "\r\n", "\n\n"};
            if (const qsizetype nl = data.indexOf('\n', at); nl >= 0)
                data.replace(nl, 1, ends[pick(3)]);
            break;
        }
        case 8: {  // an odd line
            // Among these are a number beyond the range of a double, a lone surrogate escape, a
            // repeated "value" member and an empty store name. The pick(9) below must match the
            // number of entries.
            static const char* lines[] = {"{}\n", "{\"version\":1}\n", "[1]\n", "null\n", "{\"key\":\"q\"}\n",
                                          "{\"key\":\"n\",\"store\":\"s\",\"value\":{\"v\":1e400}}\n",
                                          "{\"key\":\"u\",\"store\":\"s\",\"value\":{\"v\":\"\\ud800\"}}\n",
                                          "{\"store\":\"s\",\"key\":\"w\",\"value\":{\"a\":1},\"value\":{\"b\":2}}\n",
                                          "{\"key\":\"v\",\"store\":\"\",\"value\":{\"c\":3}}\n"};
            data.insert(lineStart(at), lines[pick(9)]);
            break;
        }
        default: {  // a digit or letter changed inside a value
            // The search text is 8 bytes long, so s + 9 also skips the first character of the
            // value. With s = 100 and 112 bytes in all, one of bytes 109 to 111 becomes a digit.
            const qsizetype s = data.indexOf("\"value\":", at);
            if (s >= 0 && s + 9 < data.size())
                data[s + 9 + pick(std::min<qsizetype>(8, data.size() - s - 9))] = char('0' + pick(10));
            break;
        }
        }
    }
    return data;
}

// What the line-by-line rules keep of a file.
struct Kept {
    bool fails = false;
    bool rewritten = false;  // repaired (or compacted) at open
    // Left empty when the open fails. Otherwise it gives both sides one form that can be compared
    // byte by byte.
    QByteArray compacted;    // the file after a compaction of what was kept
};

// Replays the lines in file order into maps, later ones overriding earlier ones, then writes the
// survivors as a fresh file. The validity of the whole file as UTF-8 picks the mode: a valid file
// skips lines that do not parse, while in an invalid one they fail the open.
inline Kept reference(const QByteArray& data) {
    Kept out;
    // QString keys sort by UTF-16 code units, and the order of these maps is the order of the
    // records written at the end.
    std::map<QString, std::map<QString, QByteArray>> stores;
    bool headerRead = false, damaged = false;
    qint64 lines = 0, obsolete = 0;
    const bool utf8 = QUtf8StringView(data).isValidUtf8();
    // One line; false to stop reading; throws 1 when the open fails.
    auto line = [&](QByteArrayView bytes, bool first, bool strict) {
        ++lines;
        const docdb::codec::Line l = docdb::codec::parseLine(bytes);
        if (l.kind == docdb::codec::Line::Invalid && strict)
            throw 1;
        if (first) {
            // Only a first line with a version sets headerRead. Any other first line either fails
            // the open or stops the reading with nothing kept.
            if (l.hasVersion)
                return headerRead = true;
            if (l.kind == docdb::codec::Line::NotObject && !l.isNull)
                throw 1;
            damaged = true;
            return false;
        }
        switch (l.kind) {
        case docdb::codec::Line::Invalid: damaged = true; return true;
        case docdb::codec::Line::NotObject: throw 1;
        case docdb::codec::Line::Header: return true;
        // Returning false ends the reading here but keeps the records already taken in, unlike the
        // throw for a line that is not an object.
        case docdb::codec::Line::Other: damaged = true; return false;
        case docdb::codec::Line::Record: break;
        }
        if (l.bad) {
            if (strict)
                throw 1;
            damaged = true;
            return true;
        }
        auto& s = stores[l.store];
        const auto it = s.find(l.key);
        // A replacement or a deletion counts as one obsolete line only if the key is present.
        // Deleting an unknown key changes nothing and is not counted.
        if (it != s.end()) {
            ++obsolete;
            if (l.deleted)
                s.erase(it);
            else
                it->second = l.valueText;
        } else if (!l.deleted) {
            s.emplace(l.key, l.valueText);
        }
        return true;
    };
    try {
        const char* p = data.constData();
        const qsizetype n = data.size();
        bool first = true;
        qsizetype pos = 0;
        while (pos < n) {
            qsizetype end = pos, next;
            // In a valid file "\r\n" is one line end, and empty lines still go to the parser and
            // count. In an invalid file '\r' and '\n' each end a piece, and the empty pieces this
            // leaves are dropped.
            if (utf8) {
                while (end < n && p[end] != '\n' && p[end] != '\r')
                    ++end;
                next = (end < n && p[end] == '\r' && end + 1 < n && p[end + 1] == '\n') ? end + 2 : end + 1;
            } else {
                while (end < n && p[end] != '\n' && p[end] != '\r')
                    ++end;
                next = end + 1;
                const QByteArrayView piece(p + pos, end - pos);
                if (piece.isEmpty() || !QUtf8StringView(piece.data(), piece.size()).isValidUtf8()) {
                    // A skipped piece does not use up the first-line check. If the header holds
                    // the bad bytes, the next good piece is tested as the header instead.
                    pos = next;
                    continue;
                }
            }
            const bool go = line(QByteArrayView(p + pos, end - pos), first, !utf8);
            first = false;
            pos = next;
            if (!go)
                break;
        }
    } catch (int) {
        out.fails = true;
        return out;
    }
    damaged = damaged || !utf8;
    if (damaged && !headerRead)
        stores.clear();
    // Both limits must be passed: 11 obsolete lines out of 50 exceed 5 and 20 percent, but 11 out
    // of 96 stay under 19.2. Damage alone is enough, provided the header was read.
    out.rewritten = headerRead && (damaged || (obsolete > 5 && double(obsolete) > 0.2 * double(lines)));
    docdb::codec::appendHeaderLine(out.compacted);
    for (const auto& [name, records] : stores)
        for (const auto& [key, text] : records)
            docdb::codec::appendRecordLine(out.compacted, name, key, &text);
    return out;
}

// The same seen through the database: opened, then compacted.
inline Kept opened(const QByteArray& data, const QString& folder) {
    Kept out;
    const QString path = folder + QStringLiteral("/copy.db");
    QFile::remove(path);
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
    }
    // Declared before the database because the hook holds a reference to it and runs while the
    // database is in use.
    int compactions = 0;
    docdb::Options o;
    o.faultHook = [&](docdb::FaultPoint p) {
        compactions += p == docdb::FaultPoint::CompactionStarted;
        return true;
    };
    try {
        auto db = docdb::Database::open(path, o);
        // Read before the explicit compact(), which would otherwise be counted as a rewrite done
        // by the open.
        out.rewritten = compactions > 0;
        db->compact();
    } catch (const docdb::Error&) {
        // An error from compact() lands here too, so fails covers both steps.
        out.fails = true;
        return out;
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    out.compacted = f.readAll();
    return out;
}

}  // namespace damaged
