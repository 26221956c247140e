#include "engine/standard_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray in(reinterpret_cast<const char*>(data), qsizetype(size));
    if (auto v = engine::codec::decodeValue(in)) {
        // What decodes must survive another round trip unchanged.
        auto again = engine::codec::decodeValue(engine::codec::encodeValue(*v));
        if (!again || !(*again == *v)) __builtin_trap();
    }
    (void)engine::codec::decodeMethodCall(in);
    (void)engine::codec::decodeReply(in);
    return 0;
}
