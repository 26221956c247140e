/*
 * Chooses the text by the failure's dynamic type; the exception_ptr overload unwraps the failure
 * and hands it to the other one.
 */
#include "core/failure_text.h"

#include "core/api_exception.h"
#include "core/json_fields.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFailure, "zarvek.failure", QtDebugMsg)

namespace {
const QString kUnexpected = QStringLiteral("Kutilmagan xatolik — qaytadan urinib ko'ring");
}

QString failureText(const std::exception& e) {
    // Returns ahead of the debug line, so a server failure is not logged here.
    if (auto* api = dynamic_cast<const ApiException*>(&e)) return api->message();
    qCDebug(lcFailure) << "action failed:" << e.what();
    // Format failures carry an Uzbek text of their own; anything else may not.
    if (auto* format = dynamic_cast<const FormatError*>(&e)) return format->message();
    return kUnexpected;
}

QString failureText(std::exception_ptr failure) {
    try {
        // Rethrowing a null pointer is undefined, so null falls through to the general line.
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return failureText(e);
    } catch (...) {
        qCDebug(lcFailure) << "action failed";
    }
    return kUnexpected;
}
