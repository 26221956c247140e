/*
 * Checks the binary codec for values, method calls and replies from both sides: what is encoded
 * must decode to the same value and type, and what is damaged must be refused with a reason. Round
 * trips alone would miss a mistake made alike in encoding and decoding, so some messages are also
 * compared with bytes written out by hand. Those bytes show the layout the tests share: a tag,
 * then a size where one is needed, padding before wider numbers, then the data. Random damage to
 * valid messages covers what the tables do not.
 */
#include "engine/standard_codec.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <random>

using namespace engine;

namespace {

// Takes ints so that tables can mix numbers, characters and values above 127 without casts; each
// is cut to one byte, so keep them within 0 to 255.
QByteArray bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (int x : b) out.append(char(uint8_t(x)));
    return out;
}

std::string hex(const QByteArray& b) { return b.toHex(' ').toStdString(); }

// Puts the awkward cases together: keys of several types in one map, a null value, and a double
// and an int32 list that need padding at uneven places inside a list. It also serves as a starting
// message for the random test.
EncodableMap nestedMap() {
    EncodableMap inner{{EncodableValue("k"), EncodableValue(int32_t(1))}, {EncodableValue(int32_t(7)), EncodableValue()}};
    EncodableList list{EncodableValue(true), EncodableValue(2.5), EncodableValue(inner),
                       EncodableValue(std::vector<int32_t>{1, -2})};
    return {{EncodableValue("list"), EncodableValue(list)},
            {EncodableValue("map"), EncodableValue(inner)},
            {EncodableValue(int64_t(1) << 40), EncodableValue("big key")}};
}

}  // namespace

TEST(Codec, RoundTripKeepsEveryTypeDistinct) {
    struct Row {
        const char* name;
        EncodableValue value;
    };
    // The string lengths sit on both sides of each change of size form. 253 is the last that fits
    // in a single byte, because 254 and 255 there announce a two-byte or four-byte size.
    const std::vector<Row> rows = {
        {"null", EncodableValue()},
        {"true", EncodableValue(true)},
        {"false", EncodableValue(false)},
        {"int32 zero", EncodableValue(int32_t(0))},
        {"int32 min", EncodableValue(std::numeric_limits<int32_t>::min())},
        {"int32 max", EncodableValue(std::numeric_limits<int32_t>::max())},
        {"int64 small value stays int64", EncodableValue(int64_t(5))},
        {"int64 min", EncodableValue(std::numeric_limits<int64_t>::min())},
        {"double", EncodableValue(3.25)},
        {"double negative zero", EncodableValue(-0.0)},
        {"double infinity", EncodableValue(std::numeric_limits<double>::infinity())},
        {"empty string", EncodableValue("")},
        {"utf-8 string", EncodableValue("Oʻzbekcha — so'm")},
        {"string of 253 bytes (one-byte size)", EncodableValue(std::string(253, 'a'))},
        {"string of 254 bytes (two-byte size)", EncodableValue(std::string(254, 'b'))},
        {"string of 65535 bytes", EncodableValue(std::string(65535, 'c'))},
        {"string of 65536 bytes (four-byte size)", EncodableValue(std::string(65536, 'd'))},
        {"uint8 list", EncodableValue(std::vector<uint8_t>{0, 1, 255})},
        {"empty uint8 list", EncodableValue(std::vector<uint8_t>{})},
        {"int32 list", EncodableValue(std::vector<int32_t>{1, -1, 1 << 30})},
        {"int64 list", EncodableValue(std::vector<int64_t>{int64_t(1) << 50, -3})},
        {"float64 list", EncodableValue(std::vector<double>{0.5, -1e300})},
        {"empty float64 list", EncodableValue(std::vector<double>{})},
        {"list of mixed values", EncodableValue(EncodableList{EncodableValue(), EncodableValue("x"), EncodableValue(1.0)})},
        {"empty list", EncodableValue(EncodableList{})},
        {"empty map", EncodableValue(EncodableMap{})},
        {"nested maps and lists", EncodableValue(nestedMap())},
        {"list of 300 values", EncodableValue(EncodableList(300, EncodableValue(int32_t(3))))},
    };
    for (const auto& row : rows) {
        const QByteArray encoded = codec::encodeValue(row.value);
        std::string error;
        auto decoded = codec::decodeValue(encoded, &error);
        ASSERT_TRUE(decoded.has_value()) << row.name << ": " << error;
        // index() tells which type is held. An int64 of 5 must not come back as an int32, even
        // though the number is the same.
        EXPECT_EQ(decoded->index(), row.value.index()) << row.name;
        EXPECT_TRUE(*decoded == row.value) << row.name;
        // A double inside a list or after a prefix is still aligned and read back.
        EncodableList wrapped{EncodableValue("pad"), row.value, EncodableValue(int32_t(9))};
        // Padding depends on where a value stands. A double alone has its tag at byte 0 and needs
        // 7 bytes of padding to reach byte 8; here the list tag, the count and "pad" take 7 bytes,
        // so its tag is at byte 7 and no padding follows. The number after the value shows that
        // reading stopped exactly at its end.
        auto w = codec::decodeValue(codec::encodeValue(EncodableValue(wrapped)), &error);
        ASSERT_TRUE(w.has_value()) << row.name << " (wrapped): " << error;
        EXPECT_TRUE(*w == EncodableValue(wrapped)) << row.name << " (wrapped)";
    }
    // -0.0 == 0.0 compares equal; the sign must survive too.
    auto negZero = codec::decodeValue(codec::encodeValue(EncodableValue(-0.0)));
    EXPECT_TRUE(std::signbit(*negZero->getIf<double>()));
}

// The other end of a channel reads these bytes, so a change that keeps the round trips working can
// still break it. Numbers and sizes go out with the low byte first.
TEST(Codec, WireBytesAreTheStandardLayout) {
    struct Row {
        const char* name;
        EncodableValue value;
        QByteArray wire;
    };
    const std::vector<Row> rows = {
        {"null", EncodableValue(), bytes({0})},
        {"true", EncodableValue(true), bytes({1})},
        {"int32 little-endian", EncodableValue(int32_t(0x01020304)), bytes({3, 4, 3, 2, 1})},
        {"int64", EncodableValue(int64_t(-1)), bytes({4, 255, 255, 255, 255, 255, 255, 255, 255})},
        {"double padded to 8", EncodableValue(1.0), bytes({6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
        {"string", EncodableValue("ab"), bytes({7, 2, 'a', 'b'})},
        {"int32 list padded to 4", EncodableValue(std::vector<int32_t>{1}), bytes({9, 1, 0, 0, 1, 0, 0, 0})},
        {"map", EncodableValue(EncodableMap{{EncodableValue("a"), EncodableValue(false)}}), bytes({13, 1, 7, 1, 'a', 2})},
    };
    for (const auto& row : rows) EXPECT_EQ(hex(codec::encodeValue(row.value)), hex(row.wire)) << row.name;

    QByteArray s254 = codec::encodeValue(EncodableValue(std::string(254, 'x')));
    // Tag 7, then the marker 254, then the length 254 as two bytes, 254 and 0. The marker and the
    // low byte of the length just happen to be equal.
    EXPECT_EQ(hex(s254.left(4)), hex(bytes({7, 254, 254, 0}))) << "two-byte size";
    QByteArray s65536 = codec::encodeValue(EncodableValue(std::string(65536, 'x')));
    // After the marker 255 come four bytes, 0 0 1 0, which is 65536.
    EXPECT_EQ(hex(s65536.left(6)), hex(bytes({7, 255, 0, 0, 1, 0}))) << "four-byte size";
}

TEST(Codec, MalformedMessagesAreErrors) {
    struct Row {
        const char* name;
        QByteArray wire;
    };
    // A count has to be checked against the bytes that are left before it is believed: a list
    // claiming 200 values with one byte remaining cannot be right, as a value takes at least one
    // byte. A complete value with bytes after it is refused as well, so {0, 0} is an error though
    // {0} is null.
    const std::vector<Row> rows = {
        {"empty message", QByteArray()},
        {"unknown tag 5", bytes({5})},
        {"unknown tag 14", bytes({14})},
        {"unknown tag 255", bytes({255})},
        {"truncated int32", bytes({3, 1, 2})},
        {"truncated int64", bytes({4, 1, 2, 3, 4})},
        {"double without padding room", bytes({6, 0, 0})},
        {"truncated double", bytes({6, 0, 0, 0, 0, 0, 0, 0, 1, 2})},
        {"string longer than the message", bytes({7, 5, 'a'})},
        {"missing size byte", bytes({7})},
        {"truncated two-byte size", bytes({7, 254, 1})},
        {"huge four-byte size", bytes({7, 255, 255, 255, 255, 255})},
        {"uint8 list beyond the message", bytes({8, 3, 1})},
        {"int32 list beyond the message", bytes({9, 2, 0, 0, 1, 0, 0, 0})},
        {"int64 list of 2^32-1 elements", bytes({10, 255, 255, 255, 255, 255, 0, 0})},
        {"float64 list beyond the message", bytes({11, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"list claims more values than bytes", bytes({12, 200, 0})},
        {"list with truncated element", bytes({12, 2, 0, 3})},
        {"map with key but no value", bytes({13, 1, 0})},
        {"map of 2^32-1 entries", bytes({13, 255, 255, 255, 255, 255})},
        {"trailing bytes", bytes({0, 0})},
        {"trailing bytes after list", bytes({12, 0, 1})},
    };
    for (const auto& row : rows) {
        // Declared anew for each row, so that text from an earlier failure cannot satisfy the
        // check below.
        std::string error;
        EXPECT_FALSE(codec::decodeValue(row.wire, &error).has_value()) << row.name;
        EXPECT_FALSE(error.empty()) << row.name << ": no error text";
    }
}

TEST(Codec, DeepNestingIsRefusedNotRecursedInto) {
    QByteArray deep;
    // Each pair is a list holding one value, so about 200 KB nests 100000 levels. A decoder
    // calling itself for each of them without a limit could use up the stack.
    for (int i = 0; i < 100000; ++i) deep.append(bytes({12, 1}));
    deep.append(char(0));
    std::string error;
    EXPECT_FALSE(codec::decodeValue(deep, &error).has_value());
    // The message itself is valid, with a null at the bottom, so the reason has to be the depth
    // and not some other error.
    EXPECT_NE(error.find("nesting"), std::string::npos) << error;

    QByteArray fine;
    // The limit itself is not fixed by this test, just that 50 levels are accepted and 100000 are
    // not.
    for (int i = 0; i < 50; ++i) fine.append(bytes({12, 1}));
    fine.append(char(0));
    EXPECT_TRUE(codec::decodeValue(fine).has_value()) << "50 levels";
}

TEST(Codec, GarbageNeverCrashesAndWhatDecodesRoundTrips) {
    // A fixed seed gives the same inputs in each run, so a failure can be repeated.
    std::mt19937 rng(20261216);
    // One message of each kind, because damage close to a valid message gets further into a
    // decoder than noise does.
    std::vector<QByteArray> seeds = {
        codec::encodeValue(EncodableValue(nestedMap())),
        codec::encodeMethodCall({"listen", EncodableValue(nestedMap())}),
        codec::encodeError("E", "m", EncodableValue(std::vector<double>{1, 2})),
        codec::encodeSuccess(EncodableValue(std::vector<int64_t>{1, 2, 3})),
    };
    int decoded = 0;
    for (int i = 0; i < 20000; ++i) {
        QByteArray in = seeds[size_t(i) % seeds.size()];
        switch (rng() % 4) {
        case 0:  // truncate
            // The added 1 allows any length from 0 to the full size, so now and then a message is
            // empty or stays whole.
            in.truncate(qsizetype(rng() % (size_t(in.size()) + 1)));
            break;
        case 1:  // flip bytes
            for (int k = 0, n = 1 + int(rng() % 4); k < n && !in.isEmpty(); ++k)
                in[qsizetype(rng() % size_t(in.size()))] = char(rng());
            break;
        case 2: {  // pure noise
            in.resize(qsizetype(rng() % 64));
            for (auto& c : in) c = char(rng());
            break;
        }
        default:  // insert a byte
            in.insert(qsizetype(rng() % (size_t(in.size()) + 1)), char(rng()));
        }
        if (auto v = codec::decodeValue(in)) {
            ++decoded;
            // Compared as bytes: a NaN decoded from noise is not equal to itself.
            const QByteArray once = codec::encodeValue(*v);
            // The two encodings are compared with each other and not with the input, since the
            // rule is that encoding settles after one pass, not that damaged input is reproduced.
            auto again = codec::decodeValue(once);
            ASSERT_TRUE(again && codec::encodeValue(*again) == once) << "round trip of " << hex(in);
        }
        (void)codec::decodeMethodCall(in);
        // A reply decoder has no failure return: bad input comes back as an error reply. Just an
        // empty message means that the method is not implemented.
        MethodReply r = codec::decodeReply(in);
        if (in.isEmpty()) { EXPECT_EQ(r.kind, MethodReply::Kind::NotImplemented); }
    }
    // Without this the test would also pass if all inputs were refused and no round trip took
    // place.
    EXPECT_GT(decoded, 0);
}

TEST(Codec, Envelopes) {
    auto call = codec::decodeMethodCall(codec::encodeMethodCall({"speak", EncodableValue(EncodableMap{
        {EncodableValue("text"), EncodableValue("salom")}, {EncodableValue("rate"), EncodableValue(0.85)}})}));
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->method, "speak");
    ASSERT_NE(call->arguments.find("rate"), nullptr);
    EXPECT_EQ(*call->arguments.find("rate")->getIf<double>(), 0.85);
    EXPECT_EQ(*call->arguments.find("text")->getIf<std::string>(), "salom");

    // A call without arguments still carries a null after its name, which is why the name alone is
    // refused below.
    auto noArgs = codec::decodeMethodCall(codec::encodeMethodCall({"stop", {}}));
    ASSERT_TRUE(noArgs.has_value());
    EXPECT_TRUE(noArgs->arguments.isNull());

    std::string error;
    // The bytes are a complete int32 followed by a null, so both values are readable and the type
    // of the first is the sole reason to refuse.
    EXPECT_FALSE(codec::decodeMethodCall(bytes({3, 1, 0, 0, 0, 0}), &error).has_value()) << "name not a string";
    EXPECT_FALSE(codec::decodeMethodCall(bytes({7, 1, 'a'}), &error).has_value()) << "no argument value";
    EXPECT_FALSE(codec::decodeMethodCall(bytes({7, 1, 'a', 0, 0}), &error).has_value()) << "trailing bytes";

    struct Row {
        const char* name;
        QByteArray wire;
        MethodReply::Kind kind;
        std::string code;
        std::string message;
        EncodableValue value;
    };
    // The first byte chooses the form: 0 is followed by one value, 1 by code, message and details.
    // All three must be there, so an error that stops after a null message is itself a decode
    // error.
    const std::vector<Row> rows = {
        {"empty is not implemented", QByteArray(), MethodReply::Kind::NotImplemented, "", "", {}},
        {"success true", codec::encodeSuccess(EncodableValue(true)), MethodReply::Kind::Success, "", "", EncodableValue(true)},
        {"success null", codec::encodeSuccess({}), MethodReply::Kind::Success, "", "", {}},
        {"error with details", codec::encodeError("BAD", "yomon", EncodableValue(int32_t(3))), MethodReply::Kind::Error, "BAD", "yomon", EncodableValue(int32_t(3))},
        {"error with null message", codec::encodeError("BAD", ""), MethodReply::Kind::Error, "BAD", "", {}},
        {"unknown envelope", bytes({2, 0}), MethodReply::Kind::Error, "decode-error", "", {}},
        {"success without value", bytes({0}), MethodReply::Kind::Error, "decode-error", "", {}},
        {"success with trailing bytes", bytes({0, 1, 1}), MethodReply::Kind::Error, "decode-error", "", {}},
        {"error code not a string", bytes({1, 3, 0, 0, 0, 0, 0, 0}), MethodReply::Kind::Error, "decode-error", "", {}},
        {"error message a number", bytes({1, 7, 1, 'E', 1, 0}), MethodReply::Kind::Error, "decode-error", "", {}},
        {"error without details", bytes({1, 7, 1, 'E', 0}), MethodReply::Kind::Error, "decode-error", "", {}},
    };
    for (const auto& row : rows) {
        MethodReply r = codec::decodeReply(row.wire);
        EXPECT_EQ(int(r.kind), int(row.kind)) << row.name;
        EXPECT_EQ(r.errorCode, row.code) << row.name;
        // For a reply that cannot be decoded the wording is left open and only some text is
        // required, so the empty message in those rows is not an expected value.
        if (row.code != "decode-error") {
            EXPECT_EQ(r.errorMessage, row.message) << row.name;
            EXPECT_TRUE(r.value == row.value) << row.name;
        } else {
            EXPECT_FALSE(r.errorMessage.empty()) << row.name << ": decode error says why";
        }
    }
}
