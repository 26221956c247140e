// Reads that look into the stored text without building the record (the
// finder and the field pass) give what the general reading of the whole
// record gives, on texts this program writes and on odd ones written by hand.
#include "docdb/database.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

// records() builds whole objects and serves as the measure; find() and fields() must give the same
// answer from it, for matches, misses and oddly written values alike.
TEST(DocdbRead, FieldReadsAgreeWithWholeRecords) {
    struct Row {
        const char* name;
        // Pasted into the file unchanged. Going through put would write the value anew and lose
        // the repeated keys, escapes and number forms under test.
        const char* value;  // as it stands in the file
    };
    const Row rows[] = {
        {"plain", R"({"kind":"VIDEO","stepId":3,"path":"/m/v.mp4"})"},
        {"other kind", R"({"kind":"AUDIO","stepId":3})"},
        {"field missing", R"({"stepId":4})"},
        {"null field", R"({"kind":null,"stepId":null})"},
        {"repeated key, the last counts", R"({"kind":"AUDIO","kind":"VIDEO","stepId":1,"stepId":2})"},
        {"escaped key", R"({"\u006bind":"VIDEO","st\u0065pId":5})"},
        {"escaped text", R"({"kind":"VI\u0044EO","path":"a\"b\\c\u00e9"})"},
        {"integral fraction", R"({"kind":"VIDEO","stepId":7.0})"},
        {"fraction", R"({"kind":"VIDEO","stepId":2.5})"},
        {"large integer", R"({"kind":"VIDEO","stepId":12345678901234567890})"},
        {"exponent", R"({"kind":"VIDEO","stepId":1e2})"},
        {"lone surrogate", R"({"kind":"VIDEO","path":"\ud800"})"},
        {"number out of range elsewhere", R"({"kind":"VIDEO","x":1e400})"},
        {"wrapped", R"({"@":{"@kind":"VIDEO"}})"},
        {"nested", R"({"kind":{"a":1},"stepId":[1],"path":true})"},
        {"boolean kind", R"({"kind":true})"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.db"));
    {
        QByteArray file = "{\"version\":1,\"jsonlines\":1}\n";
        int i = 0;
        // Numbering from 10 keeps all keys at two digits (k10 to k25), so key order equals row
        // order. The loop at the end needs that to pair whole[i] with rows[i].
        for (const Row& row : rows)
            file += "{\"key\":\"k" + QByteArray::number(10 + i++) + "\",\"store\":\"assets\",\"value\":" + row.value + "}\n";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    auto db = docdb::Database::open(path);
    const QString store = QStringLiteral("assets");
    const QList<docdb::Record> whole = db->records(store);
    // All rows must be readable as records, or the comparisons below would pair the wrong ones.
    ASSERT_EQ(whole.size(), qsizetype(std::size(rows)));

    // Undefined stands for a missing field: value() returns it when "kind" is absent, so find()
    // has to return those records and keep them apart from the ones where "kind" is null. No row
    // has 7 as its kind, so that search must come back empty.
    const QJsonValue wanted[] = {QStringLiteral("VIDEO"), QStringLiteral("AUDIO"), QJsonValue(QJsonValue::Null),
                                 QJsonValue(true), QJsonValue(7), QJsonValue(QJsonValue::Undefined)};
    for (const QJsonValue& want : wanted) {
        SCOPED_TRACE(QJsonDocument(QJsonArray{want}).toJson(QJsonDocument::Compact).toStdString());
        QList<docdb::Record> expected;
        for (const docdb::Record& r : whole)
            if (r.second.value(QStringLiteral("kind")) == want)
                expected.push_back(r);
        EXPECT_EQ(db->find(store, QStringLiteral("kind"), want), expected);
    }
    const QStringList names{QStringLiteral("kind"), QStringLiteral("stepId"), QStringLiteral("path")};
    const QList<docdb::Record> picked = db->fields(store, names);
    ASSERT_EQ(picked.size(), whole.size());
    for (qsizetype i = 0; i < whole.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        QJsonObject expected;
        // A field that is null is kept as null, one that is absent is left out. The "wrapped" row
        // has none of the names once its "@" layer is off, and must still appear, with an empty
        // object.
        for (const QString& n : names)
            if (whole[i].second.contains(n))
                expected.insert(n, whole[i].second.value(n));
        EXPECT_EQ(picked[i].first, whole[i].first);
        EXPECT_EQ(picked[i].second, expected);
    }
}
