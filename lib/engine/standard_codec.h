// The standard method codec: a tagged binary format for EncodableValue and the
// method-call and reply envelopes built on it.
//
// Value encoding (little-endian), one tag byte then the payload:
//   0 null | 1 true | 2 false | 3 int32 (4 bytes) | 4 int64 (8 bytes)
//   6 double (aligned to 8 from the message start, 8 bytes)
//   7 string (size, UTF-8 bytes) | 8 uint8 list (size, bytes)
//   9 int32 list (size, aligned to 4, elements) | 10 int64 list (size, aligned to 8)
//   11 float64 list (size, aligned to 8) | 12 list (size, values) | 13 map (size, key value pairs)
// Sizes: one byte below 254; 254 then uint16; 255 then uint32.
// A method call is the method name (string value) followed by the argument value.
// A reply is 0 then the result value (success), or 1 then code (string),
// message (string or null) and details (error); an empty reply means the method
// is not implemented.
//
// Decoding never reads past the input: a truncated or malformed message, an
// unknown tag, trailing bytes, or a size beyond the input is reported as an error.
#pragma once

#include "encodable_value.h"

#include <QByteArray>
#include <optional>
#include <string>

namespace engine {

struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

struct MethodReply {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    EncodableValue value;  // the result on success, the details on error
    std::string errorCode;
    std::string errorMessage;

    bool isSuccess() const { return kind == Kind::Success; }
    static MethodReply success(EncodableValue v) { return {Kind::Success, std::move(v), {}, {}}; }
    static MethodReply error(std::string code, std::string message, EncodableValue details = {}) {
        return {Kind::Error, std::move(details), std::move(code), std::move(message)};
    }
    static MethodReply notImplemented() { return {}; }
};

namespace codec {

QByteArray encodeValue(const EncodableValue& value);
// Whole message must be exactly one value.
std::optional<EncodableValue> decodeValue(const QByteArray& message, std::string* error = nullptr);

QByteArray encodeMethodCall(const MethodCall& call);
std::optional<MethodCall> decodeMethodCall(const QByteArray& message, std::string* error = nullptr);

QByteArray encodeSuccess(const EncodableValue& result);
QByteArray encodeError(const std::string& code, const std::string& message,
                       const EncodableValue& details = {});
// Empty input reads as not implemented; a malformed one as an error with code "decode-error".
MethodReply decodeReply(const QByteArray& reply);

}  // namespace codec
}  // namespace engine
