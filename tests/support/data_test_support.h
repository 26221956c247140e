// Helpers of the repository tests: a session store in memory, waiting for a
// call in test code, telling its outcome apart, and signing in a demo user.
#pragma once

#include "core/api_client.h"
#include "core/json_fields.h"
#include "core/session_store.h"
#include "await_task.h"

#include <QCoro/QCoroTask>
#include <optional>

class MemorySessionStore : public SessionStore {
public:
    QCoro::Task<void> save(AuthSession s) override;
    QCoro::Task<void> clear() override;
    QCoro::Task<std::optional<AuthSession>> read() override;
    std::optional<AuthSession> stored;
};

// What one call ended with.
struct Outcome {
    bool ok = false;
    bool formatError = false;
    std::optional<int> apiStatus;  // set for an ApiException
    QString message;
};

template <class T>
Outcome outcomeOf(QCoro::Task<T> task) {
    Outcome o;
    try {
        awaitTask(std::move(task));
        o.ok = true;
    } catch (const ApiException& e) {
        o.apiStatus = e.statusCode();
        o.message = e.message();
    } catch (const FormatError& e) {
        o.formatError = true;
        o.message = e.message();
    }
    return o;
}

// Demo accounts of the local server.
struct DemoUser {
    const char* phone;
    const char* password;
};
inline constexpr DemoUser kSuperAdmin{"+998900000001", "super123"};
inline constexpr DemoUser kBranchAdmin{"+998900000002", "admin123"};       // Chilonzor
inline constexpr DemoUser kTeacher{"+998900000003", "teacher123"};         // Chilonzor
inline constexpr DemoUser kMentor{"+998900000004", "mentor123"};           // Chilonzor
inline constexpr DemoUser kStudent{"+998900000005", "student123"};         // Chilonzor, s-1
inline constexpr DemoUser kBranchAdmin2{"+998900000012", "admin123"};      // Yunusobod
inline constexpr DemoUser kTeacher2{"+998900000013", "teacher123"};        // Yunusobod

// Signs the client in as the user; throws on failure.
void signIn(ApiClient& client, const DemoUser& user);
