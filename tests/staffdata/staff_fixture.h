// One local server for the whole program (started by main), a fresh client
// per test, and the request log to see what went over the wire.
#pragma once

#include "data_test_support.h"
#include "local_server.h"

#include <QJsonDocument>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

LocalServer& theServer();

class StaffDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        theServer().reset();
        client = std::make_unique<ApiClient>(store);
        client->setBaseUrl(theServer().apiBase());
    }
    void as(const DemoUser& user) {
        signIn(*client, user);
        theServer().clearLog();
    }
    LocalServer& server() { return theServer(); }
    // A canned answer for the next requests to method and path.
    void answer(const QString& method, const QString& path, const QJsonValue& body, int status = 200) {
        server().fault(QJsonObject{{"method", method}, {"path", path}, {"kind", "answer"}, {"status", status}, {"body", body}});
    }
    void answerRaw(const QString& method, const QString& path, const QString& raw, const QString& contentType) {
        server().fault(QJsonObject{{"method", method}, {"path", path}, {"kind", "answer"}, {"status", 200},
                                   {"rawBody", raw}, {"contentType", contentType}});
    }

    MemorySessionStore store;
    std::unique_ptr<ApiClient> client;
};

inline QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
