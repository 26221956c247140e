// The data of a full ladder: 2000 step records of about 10 KB and 50 000
// asset records, always the same, and the database file holding them.
#pragma once

#include "docdb/database.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace full_store {

// Makes repeatable test data from one seeded number sequence. word and sentence draw from next,
// stepRecord builds its JSON out of them, and data() fills Data once, on first use, so later calls
// to write reuse the same records. The sequence is shared by the whole program, so a draw made
// before the first data() call gives other text.
constexpr int kSteps = 2000;
constexpr int kAssets = 50000;

inline quint32 g_seed = 12345;
// Linear congruential step: unsigned arithmetic wraps at 2^32, which serves as the modulus. The
// low 8 bits of such a sequence repeat within 256 calls, so they are shifted out, leaving a result
// from 0 to 2^24 - 1.
inline quint32 next() {
    g_seed = g_seed * 1103515245u + 12345u;
    return g_seed >> 8;
}

// Joins two to four syllables. The 14 below must match the length of syl, and fromUtf8 is needed
// because one entry is not plain ASCII.
inline QString word() {
    static const char* syl[] = {"ka", "to", "ber", "shi", "o‘", "lar", "mi", "dan", "za", "qo", "ning", "ru", "yo", "gi"};
    QString w;
    const int n = 2 + next() % 3;
    for (int i = 0; i < n; ++i)
        w += QString::fromUtf8(syl[next() % 14]);
    return w;
}

inline QString sentence(int words) {
    QStringList out;
    for (int i = 0; i < words; ++i)
        out << word();
    return out.join(QLatin1Char(' '));
}

// Braced initialisers evaluate left to right, so a word is drawn before its translation; options
// are drawn before their prompt. Adding, removing or moving a draw changes the text of everything
// drawn after it.
inline QJsonObject stepRecord(int id) {
    QJsonArray vocab;
    for (int i = 0; i < 40; ++i)
        vocab.append(QJsonObject{{"id", QStringLiteral("w%1-%2").arg(id).arg(i)},
                                 {"word", word()},
                                 {"translation", sentence(3)},
                                 {"audioUrl", QStringLiteral("https://cdn.example/audio/%1/%2.mp3").arg(id).arg(i)}});
    QJsonArray questions;
    for (int i = 0; i < 12; ++i) {
        QJsonArray options;
        for (int j = 0; j < 4; ++j)
            options.append(QJsonObject{{"id", QStringLiteral("o%1").arg(j)}, {"text", sentence(2)}});
        questions.append(QJsonObject{{"id", QStringLiteral("q%1-%2").arg(id).arg(i)},
                                     {"prompt", sentence(6)},
                                     {"options", options},
                                     {"answerLang", "uz"}});
    }
    return QJsonObject{{"id", id},
                       {"title", QStringLiteral("Qadam %1").arg(id)},
                       {"description", sentence(40)},
                       {"video", QJsonObject{{"id", QStringLiteral("v%1").arg(id)},
                                             {"url", QStringLiteral("https://cdn.example/video/%1.mp4").arg(id)},
                                             {"requiredWatches", 3}}},
                       {"vocab", vocab},
                       {"questions", questions}};
}

inline QJsonObject assetRecord(int i) {
    // Steps count from 1 and take assets in turn: asset 0 goes to step 1, 1999 to step 2000 and
    // 2000 to step 1 again, which gives each step 25 of the 50 000.
    const int step = 1 + i % kSteps;
    return QJsonObject{{"kind", i % 25 == 0 ? "VIDEO" : "AUDIO"},
                       {"stepId", step},
                       {"url", QStringLiteral("https://cdn.example/audio/%1/%2.mp3").arg(step).arg(i)},
                       {"path", QStringLiteral("/home/student/.local/share/zarvek/zarvek_offline/media/a%1.mp3").arg(i)}};
}

// The remainder by 13 keeps correctCount within 0 to 12, never above totalQuestions. The number is
// padded to 12 digits, so 7 ends the clientId in 000000000007.
inline QJsonObject queueItem(int i) {
    return QJsonObject{{"type", "practice"},
                       {"clientId", QStringLiteral("5f0c2a4e-1b2d-4c3e-8f4a-%1").arg(i, 12, 10, QLatin1Char('0'))},
                       {"stepId", 1 + i % kSteps},
                       {"totalQuestions", 12},
                       {"correctCount", i % 13}};
}

struct Data {
    std::vector<std::pair<QString, QJsonObject>> steps, assets;
    Data() {
        for (int i = 1; i <= kSteps; ++i)
            steps.push_back({QString::number(i), stepRecord(i)});
        // Asset records draw nothing from the sequence. Padding to six digits makes text order
        // match number order: asset-000009 sorts before asset-000010.
        for (int i = 0; i < kAssets; ++i)
            assets.push_back({QStringLiteral("asset-%1").arg(i, 6, 10, QLatin1Char('0')), assetRecord(i)});
    }
};

inline const Data& data() {
    static const Data d;
    return d;
}

// Writes the full store into a new database file at path, in one transaction.
inline void write(const QString& path) {
    auto db = docdb::Database::open(path);
    docdb::Transaction t;
    for (const auto& [k, v] : data().steps)
        t.put(QStringLiteral("content"), k, v);
    for (const auto& [k, v] : data().assets)
        t.put(QStringLiteral("assets"), k, v);
    db->commit(t);
}

}  // namespace full_store
