// The ordered body writer: every value comes out byte for byte as
// QJsonDocument::Compact writes it, and keys keep the order they were put in.
#include "core/json_body.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <limits>

namespace {

// What Qt writes for v, taken out of a one-element array.
QByteArray qtText(const QJsonValue& v) {
    // The value is wrapped in an array because a QJsonDocument holds only an array or an object at
    // its top. Cutting one byte from each end removes the brackets: "[true]" is 6 bytes, and the 4
    // from index 1 are "true".
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

// Builds a text from single UTF-16 units without checking that surrogates pair up, so broken text
// can be tested as well.
QString utf16(std::initializer_list<char16_t> units) {
    QString s;
    for (char16_t u : units) s.append(QChar(u));
    return s;
}

TEST(JsonBody, ValuesAreWrittenAsQtWritesThem) {
    // All 32 characters below U+0020 in one text, those with a short escape and those without.
    QString controls;
    for (char16_t u = 0; u < 0x20; ++u) controls.append(QChar(u));
    struct Row {
        const char* name;
        QJsonValue qt;   // the value as Qt holds it
        // Built from the plain C++ value, so that JsonText's own conversion is tested and not the
        // one from QJsonValue.
        JsonText ours;   // the same value through the writer's own constructor
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // No row spells out the expected bytes; Qt's output is the measure, even for values JSON
    // cannot express, such as infinity. In "two high surrogates then a low" the first unit stands
    // alone and the other two form U+1F600. The whole doubles lie around 2^53, 2^63 and 2^64,
    // where exact whole numbers and the 64-bit integer ranges end.
    const Row rows[] = {
        {"plain text", "Kirish", QString("Kirish")},
        {"empty text", "", QString("")},
        {"quote and backslash", "a\"b\\c", QString("a\"b\\c")},
        {"slash stays", "a/b</c>", QString("a/b</c>")},
        {"every control character", controls, controls},
        {"delete stays raw", QString(QChar(0x7f)), QString(QChar(0x7f))},
        {"Uzbek apostrophes and a dash", "O‘zbek tiliʼ — ko'p", QString("O‘zbek tiliʼ — ko'p")},
        {"two-byte, three-byte, four-byte", "ñ€😀", QString("ñ€😀")},
        {"a lone high surrogate", utf16({u'a', 0xd83d, u'b'}), utf16({u'a', 0xd83d, u'b'})},
        {"a lone low surrogate", utf16({0xde00, u'x'}), utf16({0xde00, u'x'})},
        {"a high surrogate at the end", utf16({u'x', 0xdbff}), utf16({u'x', 0xdbff})},
        {"two high surrogates then a low", utf16({0xd83d, 0xd83d, 0xde00}), utf16({0xd83d, 0xd83d, 0xde00})},
        {"a noncharacter", QString(QChar(0xfffe)), QString(QChar(0xfffe))},
        {"zero", qint64(0), qint64(0)},
        {"an int", 450000, 450000},
        {"a negative int", -7, -7},
        {"int64 max", std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
        {"int64 min", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()},
        {"a half", 0.5, 0.5},
        {"a whole double", 3.0, 3.0},
        {"negative zero", -0.0, -0.0},
        {"0.1 + 0.2", 0.1 + 0.2, 0.1 + 0.2},
        {"a tiny double", 1e-7, 1e-7},
        {"a whole double of six digits", 450000.0, 450000.0},
        {"a whole double of 16 digits", 1e15, 1e15},
        {"2^53", 9007199254740992.0, 9007199254740992.0},
        {"a whole double just past 2^53", 1e16, 1e16},
        {"a whole double past 2^53", 1e17, 1e17},
        {"a whole double of many digits past 2^53", 123456789012345680.0, 123456789012345680.0},
        {"2^63", 9223372036854775808.0, 9223372036854775808.0},
        {"a large whole double", 1e19, 1e19},
        {"a whole double past 2^64", 1e21, 1e21},
        {"2^64", 18446744073709551616.0, 18446744073709551616.0},
        {"a huge double", 1.5e300, 1.5e300},
        {"a negative fraction", -12.375, -12.375},
        {"not a number", nan, nan},
        {"infinity", inf, inf},
        {"minus infinity", -inf, -inf},
        {"true", true, true},
        {"false", false, false},
        {"null", QJsonValue(QJsonValue::Null), nullptr},
        {"a list of texts", QJsonArray{"nok", "gilos\n"}, QStringList{"nok", "gilos\n"}},
        {"an empty list of texts", QJsonArray{}, QStringList{}},
        {"an empty body", QJsonObject{}, JsonBody{}},
        {"an empty list", QJsonArray{}, JsonList{}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.ours.text(), qtText(r.qt)) << r.name;
        // Checks the second way in: a value that is already a QJsonValue must give the same bytes
        // as the one built directly.
        EXPECT_EQ(JsonText(r.qt).text(), qtText(r.qt)) << r.name << " (from the Qt value)";
    }
}

TEST(JsonBody, KeysKeepTheirOrderAndNest) {
    // QJsonObject sorts its keys, so the order written here is lost at once: nested comes first
    // and watchCount last, and inside nested "a" comes before "b".
    const QJsonObject stored{{"type", "video"}, {"stepId", 12}, {"watchCount", 2}, {"nested", QJsonObject{{"b", 1}, {"a", 2}}}};
    struct Row {
        const char* name;
        JsonBody body;
        QByteArray want;
    };
    // The expected bytes are written out by hand, since Qt would sort the keys and could not serve
    // as the measure. In the last row the second insert of "a" replaces 1 with 3 in first place,
    // and "c", a new key, goes to the end.
    const Row rows[] = {
        {"the order given, not sorted",
         {{"phone", QString("+998900000005")}, {"password", "p\"w"}, {"deviceLabel", "Windows .exe"}},
         R"({"phone":"+998900000005","password":"p\"w","deviceLabel":"Windows .exe"})"},
        {"an escaped key", {{"a\"b\n", 1}}, R"({"a\"b\n":1})"},
        {"bodies and lists nest",
         {{"deviceId", "d"},
          {"journal", JsonList{JsonBody{{"text", "x"}, {"hour", 9}, {"isDone", false}}, JsonList{}, nullptr}},
          {"z", JsonBody{}}},
         R"({"deviceId":"d","journal":[{"text":"x","hour":9,"isDone":false},[],null],"z":{}})"},
        {"a stored object inside keeps Qt's sorted form", {{"item", stored}},
         R"({"item":{"nested":{"a":2,"b":1},"stepId":12,"type":"video","watchCount":2}})"},
        {"insert of a key already there keeps its place",
         JsonBody{{"a", 1}, {"b", 2}}.insert("a", 3).insert("c", JsonText(QJsonValue(QJsonValue::Null))),
         R"({"a":3,"b":2,"c":null})"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.body.toJson(), r.want) << r.name;
    // The same keys and values as Qt would send, read back.
    const JsonBody sample{{"b", 1}, {"a", JsonList{1.5, "x"}}, {"c", JsonBody{{"d", true}}}};
    // Comparing parsed objects leaves key order aside, so this checks that the output is valid
    // JSON with the same content, whatever the order of its bytes.
    EXPECT_EQ(QJsonDocument::fromJson(sample.toJson()).object(),
              (QJsonObject{{"a", QJsonArray{1.5, "x"}}, {"b", 1}, {"c", QJsonObject{{"d", true}}}}));
}

}  // namespace
