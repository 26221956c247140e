// Request bodies whose keys go out in the order they were put in; a
// QJsonObject would send them sorted. Built as a QJsonObject is:
//   JsonBody{{"phone", phone}, {"password", password}, {"deviceLabel", label}}
// Bodies and lists nest; every value is written as QJsonDocument::Compact
// writes it (the same numbers, escapes and UTF-8), so only the order differs.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <utility>

class JsonBody;
class JsonList;

// One JSON value, kept as its compact text.
class JsonText {
public:
    JsonText() : text_("null") {}
    JsonText(std::nullptr_t) : text_("null") {}
    // bool only: a pointer or a number never turns into a flag.
    template <class T>
        requires std::same_as<T, bool>
    JsonText(T flag) : text_(flag ? "true" : "false") {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    JsonText(T n) : text_(QByteArray::number(n)) {}
    // An enum is no JSON value; say which number or text is meant.
    template <class T>
        requires std::is_enum_v<T>
    JsonText(T) = delete;
    JsonText(double d);
    JsonText(const QString& s);
    JsonText(const char* utf8) : JsonText(QString::fromUtf8(utf8)) {}
    JsonText(const QStringList& items);
    JsonText(const JsonBody& body);
    JsonText(const JsonList& list);
    // Objects inside come out with their keys sorted, as Qt writes them.
    JsonText(const QJsonValue& v);
    JsonText(const QJsonObject& o);
    JsonText(const QJsonArray& a);

    const QByteArray& text() const { return text_; }

private:
    QByteArray text_;
};

class JsonBody {
public:
    JsonBody() = default;
    JsonBody(std::initializer_list<std::pair<QString, JsonText>> fields);

    // Puts key at the end, or gives it the new value where it stands.
    JsonBody& insert(const QString& key, const JsonText& value);
    bool contains(const QString& key) const;
    bool isEmpty() const { return fields_.isEmpty(); }
    QByteArray toJson() const;

private:
    QList<std::pair<QString, QByteArray>> fields_;
};

class JsonList {
public:
    JsonList() = default;
    JsonList(std::initializer_list<JsonText> items);

    JsonList& append(const JsonText& value);
    bool isEmpty() const { return items_.isEmpty(); }
    QByteArray toJson() const;

private:
    QList<QByteArray> items_;
};
