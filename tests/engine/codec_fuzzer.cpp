#include "engine/standard_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray in(reinterpret_cast<const char*>(data), qsizetype(size));
    if (auto v = engine::codec::decodeValue(in)) {
        // What decodes must survive another round trip unchanged (compared as
        // bytes: NaN is not equal to itself).
        const QByteArray once = engine::codec::encodeValue(*v);
        auto again = engine::codec::decodeValue(once);
        if (!again || engine::codec::encodeValue(*again) != once) __builtin_trap();
    }
    (void)engine::codec::decodeMethodCall(in);
    (void)engine::codec::decodeReply(in);
    return 0;
}
