#include "core/action_guard.h"

#include "core/api_exception.h"
#include "core/json_fields.h"

ActionFailure actionFailure(std::exception_ptr failure) {
    ActionFailure out{failureText(failure)};
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        out.status = e.statusCode();
        out.unknown = e.outcomeUnknown();
    } catch (const FormatError&) {
        // Error statuses and dropped connections end as ApiException; a format
        // failure is read from the body of a 2xx.
        out.answered = true;
    } catch (...) {
        // Unknown failures come after the answer too (a model's own check).
        out.answered = true;
    }
    return out;
}
