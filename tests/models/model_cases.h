// Shared pieces of the model tables: JSON literals and a table of answers
// that must fail to parse, each naming the key its message must mention.
#pragma once

#include "core/json_fields.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

inline QJsonObject obj(const char* text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        ADD_FAILURE() << "bad JSON literal in test: " << text;
        return {};
    }
    return doc.object();
}

struct BadAnswer {
    const char* name;
    std::function<void(const QJsonObject&)> parse;
    const char* json;
    const char* key;  // the key the message must name
};

template <class T>
std::function<void(const QJsonObject&)> parserOf() {
    return [](const QJsonObject& o) { (void)T::fromJson(o); };
}

inline void expectAllFail(const std::vector<BadAnswer>& rows) {
    for (const BadAnswer& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.parse(obj(row.json));
            ADD_FAILURE() << row.name << ": parsed, expected a format failure naming \"" << row.key << "\"";
        } catch (const FormatError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("\"%1\"").arg(QLatin1String(row.key))))
                << row.name << ": expected the message to name \"" << row.key << "\", saw: " << e.what();
        }
    }
}

// Qt strings in gtest messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
