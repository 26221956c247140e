// The one error of the data path: the HTTP status of an error answer (0 when
// no usable answer came) and the message screens show as it stands.
#pragma once

#include <QString>
#include <exception>
#include <string>

class ApiException : public std::exception {
public:
    ApiException(int statusCode, QString message)
        : statusCode_(statusCode), message_(std::move(message)), what_(message_.toStdString()) {}

    int statusCode() const { return statusCode_; }
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int statusCode_;
    QString message_;
    std::string what_;
};
