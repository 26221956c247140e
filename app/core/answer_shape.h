// Calls whose answer the caller does not read succeed on any success status,
// whatever the body looks like; only ApiException (and transport failures,
// mapped by guardNetwork) reach the caller.
#pragma once

#include "core/api_client.h"
#include "core/json_fields.h"

#include <QJsonObject>
#include <QCoro/QCoroTask>

namespace data_detail {

// Runs the call inside guardNetwork and hands back its object, or an empty
// object when the successful answer was no JSON object.
inline QCoro::Task<QJsonObject> anyShape(QCoro::Task<QJsonObject> call) {
    try {
        co_return co_await guardNetwork(std::move(call));
    } catch (const FormatError&) {
        co_return QJsonObject{};
    }
}

}  // namespace data_detail
