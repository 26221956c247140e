// The one line a screen shows for a failed action, whatever failed: an
// ApiException's message as it stands, the text of a malformed answer, or a
// general line for anything else. Actions catch every failure through this,
// so no busy mark outlives a failure and none ends silently in the log.
#pragma once

#include <QString>
#include <exception>

QString failureText(const std::exception& e);
QString failureText(std::exception_ptr failure);
