/*
 * Converts between EncodableValue trees and bytes, and wraps them as method calls and replies.
 * Writer appends to one growing buffer and Reader moves a cursor over the input, both recursing
 * through lists and maps. Padding is counted from the start of the message, envelope byte
 * included, so a whole message has to go through a single Writer or Reader. Reader keeps its first
 * error, and the decode functions check for it once at the end, together with the demand that no
 * bytes are left over.
 */
#include "engine/standard_codec.h"

#include <cstring>
#include <limits>

namespace engine::codec {
namespace {

// These numbers are the wire format and must not be renumbered. Tag 5 is unassigned and is refused
// like any other unknown tag.
enum Tag : uint8_t {
    kNull = 0, kTrue = 1, kFalse = 2, kInt32 = 3, kInt64 = 4, kFloat64 = 6, kString = 7,
    kUint8List = 8, kInt32List = 9, kInt64List = 10, kFloat64List = 11, kList = 12, kMap = 13,
};

// Deeper nesting than this is refused, so garbage cannot exhaust the stack.
constexpr int kMaxDepth = 128;

// Padding depends on what is already in out. For encodeSuccess of a double, the envelope byte and
// the tag fill bytes 0 and 1, six zeros follow, and the number occupies bytes 8 to 15.
class Writer {
public:
    QByteArray out;

    void byte(uint8_t b) { out.append(char(b)); }
    void raw(const void* p, size_t n) { out.append(static_cast<const char*>(p), qsizetype(n)); }
    template <class T> void scalar(T v) { raw(&v, sizeof v); }  // host is little-endian
    void align(size_t a) {
        while (size_t(out.size()) % a) byte(0);
    }
    // Picks the shortest form: 253 is the single byte 253, 254 becomes 254 254 0, 300 becomes 254
    // 44 1, and 65536 becomes 255 0 0 1 0.
    void size(size_t n) {
        if (n < 254) {
            byte(uint8_t(n));
        } else if (n <= 0xffff) {
            byte(254);
            scalar(uint16_t(n));
        } else {
            byte(255);
            scalar(uint32_t(n));
        }
    }
    // The padding comes after the size and is written even for an empty list, because Reader skips
    // it before looking at the count. Two int32 elements at the start of a message take 12 bytes:
    // tag, size, two zeros and eight bytes of data.
    template <class T> void typedList(uint8_t tag, const std::vector<T>& v) {
        byte(tag);
        size(v.size());
        if (sizeof(T) > 1) align(sizeof(T));
        if (!v.empty()) raw(v.data(), v.size() * sizeof(T));
    }

    void value(const EncodableValue& v) {
        // A new variant alternative needs its own branch here and a matching case in
        // Reader::value, since a type that matches no branch writes nothing.
        std::visit(
            [this](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    byte(kNull);
                } else if constexpr (std::is_same_v<T, bool>) {
                    byte(x ? kTrue : kFalse);
                } else if constexpr (std::is_same_v<T, int32_t>) {
                    byte(kInt32);
                    scalar(x);
                } else if constexpr (std::is_same_v<T, int64_t>) {
                    byte(kInt64);
                    scalar(x);
                } else if constexpr (std::is_same_v<T, double>) {
                    byte(kFloat64);
                    align(8);
                    scalar(x);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    byte(kString);
                    // The size counts bytes, not characters.
                    size(x.size());
                    raw(x.data(), x.size());
                } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
                    typedList(kUint8List, x);
                } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
                    typedList(kInt32List, x);
                } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
                    typedList(kInt64List, x);
                } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                    typedList(kFloat64List, x);
                } else if constexpr (std::is_same_v<T, EncodableList>) {
                    byte(kList);
                    size(x.size());
                    for (const auto& e : x) value(e);
                } else if constexpr (std::is_same_v<T, EncodableMap>) {
                    byte(kMap);
                    size(x.size());
                    for (const auto& [k, e] : x) {
                        value(k);
                        value(e);
                    }
                }
            },
            static_cast<const EncodableVariant&>(v));
    }
};

// Points into the caller's byte array, which must stay alive and unchanged while the reader is
// used. pos_ never passes size_, so remaining() cannot wrap around; each advance is checked
// against it first.
class Reader {
public:
    explicit Reader(const QByteArray& in) : data_(reinterpret_cast<const uint8_t*>(in.constData())), size_(size_t(in.size())) {}

    std::string error;

    bool atEnd() const { return pos_ == size_; }
    size_t remaining() const { return size_ - pos_; }
    bool failed() const { return !error.empty(); }

    // Returns false so that callers can fail and return in one statement. Only the first error is
    // kept, with the position at which it was noticed.
    bool fail(const char* what) {
        if (error.empty()) error = std::string(what) + " at byte " + std::to_string(pos_);
        return false;
    }

    bool byte(uint8_t& b) {
        if (remaining() < 1) return fail("truncated message");
        b = data_[pos_++];
        return true;
    }
    bool raw(void* p, size_t n) {
        if (remaining() < n) return fail("truncated message");
        // An empty vector may pass a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (n) std::memcpy(p, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    template <class T> bool scalar(T& v) { return raw(&v, sizeof v); }
    bool align(size_t a) {
        // The outer modulo turns a full step into none: with a = 8, position 2 gives 6 and
        // position 8 gives 0. The skipped bytes are not inspected.
        size_t pad = (a - pos_ % a) % a;
        if (remaining() < pad) return fail("truncated message");
        pos_ += pad;
        return true;
    }
    // A longer form holding a small number is accepted, so 254 5 0 reads as 5.
    bool size(size_t& n) {
        uint8_t b = 0;
        if (!byte(b)) return false;
        if (b < 254) {
            n = b;
        } else if (b == 254) {
            uint16_t s = 0;
            if (!scalar(s)) return false;
            n = s;
        } else {
            uint32_t s = 0;
            if (!scalar(s)) return false;
            n = s;
        }
        return true;
    }
    template <class T> bool typedList(std::vector<T>& v) {
        size_t n = 0;
        if (!size(n)) return false;
        if (sizeof(T) > 1 && !align(sizeof(T))) return false;
        // Dividing avoids an overflow in n * sizeof(T), and checking before resize keeps a false
        // count from allocating memory. With 20 bytes left, 20 / 8 allows two doubles and a count
        // of three is refused.
        if (n > remaining() / sizeof(T)) return fail("list size beyond the message");
        v.resize(n);
        return raw(v.data(), n * sizeof(T));
    }

    // out is assigned only on success. The outermost value has depth 0, so a value inside 128
    // nested lists is still read and one inside 129 is refused.
    bool value(EncodableValue& out, int depth = 0) {
        if (depth > kMaxDepth) return fail("nesting too deep");
        uint8_t tag = 0;
        if (!byte(tag)) return false;
        switch (tag) {
        case kNull: out = EncodableValue(); return true;
        case kTrue: out = EncodableValue(true); return true;
        case kFalse: out = EncodableValue(false); return true;
        case kInt32: {
            int32_t v = 0;
            if (!scalar(v)) return false;
            out = EncodableValue(v);
            return true;
        }
        case kInt64: {
            int64_t v = 0;
            if (!scalar(v)) return false;
            out = EncodableValue(v);
            return true;
        }
        case kFloat64: {
            double v = 0;
            if (!align(8) || !scalar(v)) return false;
            out = EncodableValue(v);
            return true;
        }
        case kString: {
            size_t n = 0;
            if (!size(n)) return false;
            // Checked before the string is built, since its constructor reads n bytes straight
            // from the input.
            if (n > remaining()) return fail("string size beyond the message");
            std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
            pos_ += n;
            out = EncodableValue(std::move(s));
            return true;
        }
        case kUint8List: { std::vector<uint8_t> v; if (!typedList(v)) return false; out = EncodableValue(std::move(v)); return true; }
        case kInt32List: { std::vector<int32_t> v; if (!typedList(v)) return false; out = EncodableValue(std::move(v)); return true; }
        case kInt64List: { std::vector<int64_t> v; if (!typedList(v)) return false; out = EncodableValue(std::move(v)); return true; }
        case kFloat64List: { std::vector<double> v; if (!typedList(v)) return false; out = EncodableValue(std::move(v)); return true; }
        case kList: {
            size_t n = 0;
            if (!size(n)) return false;
            // Every element takes at least one byte: refuse before allocating.
            if (n > remaining()) return fail("list size beyond the message");
            EncodableList list;
            list.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                EncodableValue e;
                if (!value(e, depth + 1)) return false;
                list.push_back(std::move(e));
            }
            out = EncodableValue(std::move(list));
            return true;
        }
        case kMap: {
            size_t n = 0;
            if (!size(n)) return false;
            // A pair needs at least two bytes, one tag for the key and one for the value, so 5
            // remaining bytes allow at most 2 pairs.
            if (n > remaining() / 2) return fail("map size beyond the message");
            EncodableMap map;
            for (size_t i = 0; i < n; ++i) {
                EncodableValue k, e;
                if (!value(k, depth + 1) || !value(e, depth + 1)) return false;
                // When a key occurs twice, the later value replaces the earlier one.
                map.insert_or_assign(std::move(k), std::move(e));
            }
            out = EncodableValue(std::move(map));
            return true;
        }
        default:
            // byte() has already moved past the tag; stepping back makes the error name the tag's
            // own position.
            --pos_;
            return fail("unknown type tag");
        }
    }

    bool end() { return atEnd() || fail("trailing bytes"); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Common last step of decoding. Leftover bytes are looked for only if nothing failed earlier, so
// they cannot hide the real error; on failure the partly filled value is dropped.
template <class T> std::optional<T> finish(Reader& r, T&& v, std::string* error) {
    if (r.failed() || !r.end()) {
        if (error) *error = r.error;
        return std::nullopt;
    }
    return std::move(v);
}

}  // namespace

QByteArray encodeValue(const EncodableValue& value) {
    Writer w;
    w.value(value);
    return w.out;
}

std::optional<EncodableValue> decodeValue(const QByteArray& message, std::string* error) {
    Reader r(message);
    EncodableValue v;
    // The result can be ignored because finish() asks the reader whether it failed.
    r.value(v);
    return finish(r, std::move(v), error);
}

QByteArray encodeMethodCall(const MethodCall& call) {
    Writer w;
    // Both values share one writer, so the name's length shifts the padding of the arguments. A
    // one-letter name takes 3 bytes, a double's tag the fourth, and four zeros bring the number to
    // byte 8.
    w.value(EncodableValue(call.method));
    w.value(call.arguments);
    return w.out;
}

std::optional<MethodCall> decodeMethodCall(const QByteArray& message, std::string* error) {
    Reader r(message);
    EncodableValue name;
    MethodCall call;
    if (r.value(name)) {
        if (const auto* s = name.getIf<std::string>())
            call.method = *s;
        else
            r.fail("method name is not a string");
    }
    // The argument value is required: a message that ends after the name is truncated, and a call
    // without arguments carries an explicit null.
    if (!r.failed()) r.value(call.arguments);
    return finish(r, std::move(call), error);
}

QByteArray encodeSuccess(const EncodableValue& result) {
    Writer w;
    // This byte keeps a null result apart from "not implemented": the former is the two bytes 0 0,
    // the latter an empty reply.
    w.byte(0);
    w.value(result);
    return w.out;
}

QByteArray encodeError(const std::string& code, const std::string& message, const EncodableValue& details) {
    Writer w;
    w.byte(1);
    w.value(EncodableValue(code));
    // An empty message travels as null, and decodeReply turns null back into an empty string.
    w.value(message.empty() ? EncodableValue() : EncodableValue(message));
    w.value(details);
    return w.out;
}

MethodReply decodeReply(const QByteArray& reply) {
    if (reply.isEmpty()) return MethodReply::notImplemented();
    Reader r(reply);
    uint8_t kind = 0;
    // Cannot fail, as the empty reply was handled above.
    r.byte(kind);
    MethodReply out;
    if (kind == 0) {
        EncodableValue v;
        if (r.value(v)) out = MethodReply::success(std::move(v));
    } else if (kind == 1) {
        EncodableValue code, message, details;
        // Reading stops at the first value that fails. The type checks below run after all three
        // are read, so their errors give the position behind the details.
        if (r.value(code) && r.value(message) && r.value(details)) {
            const auto* c = code.getIf<std::string>();
            const auto* m = message.getIf<std::string>();
            if (!c)
                r.fail("error code is not a string");
            else if (!m && !message.isNull())
                r.fail("error message is neither a string nor null");
            else
                out = MethodReply::error(*c, m ? *m : std::string(), std::move(details));
        }
    } else {
        r.fail("unknown reply envelope");
    }
    // Overrides a reply already built in out, so a valid result followed by extra bytes still
    // becomes a decode error.
    if (r.failed() || !r.end()) return MethodReply::error("decode-error", r.error);
    return out;
}

}  // namespace engine::codec
