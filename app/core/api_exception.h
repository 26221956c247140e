// The one error of the data path: the HTTP status of an error answer (0 when
// no usable answer came) and the message screens show as it stands.
// What an answer says about a write: a success head means it was done, however
// the body came (a cut or unreadable body is a FormatError, never this); an
// error head means it was not; a write sent with no head back is unknown.
#pragma once

#include <QString>
#include <exception>
#include <string>

class ApiException : public std::exception {
public:
    ApiException(int statusCode, QString message, bool outcomeUnknown = false)
        : statusCode_(statusCode), message_(std::move(message)), what_(message_.toStdString()),
          outcomeUnknown_(outcomeUnknown) {}

    int statusCode() const { return statusCode_; }
    // A write went out and no answer head came back: the server may have
    // carried it out or not.
    bool outcomeUnknown() const { return outcomeUnknown_; }
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int statusCode_;
    QString message_;
    std::string what_;
    bool outcomeUnknown_ = false;
};
