/*
 * Converts the program's arguments from the system's encoding to UTF-8 by way of UTF-16, and ties
 * the C++ streams to the C ones once a console is allocated.
 */
#include "utils.h"

#include "platform/process_platform.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdio>
#include <iostream>

namespace {
constexpr qsizetype kMaxArgumentUnits = 32767;
}

std::string Utf16ToUtf8(const char16_t* text) {
    if (!text) return {};
    // Stops at the terminating zero or at the limit, so longer text is cut there.
    qsizetype length = 0;
    while (length < kMaxArgumentUnits && text[length]) ++length;
    if (length == 0) return {};
    QStringEncoder encoder(QStringEncoder::Utf8);
    const QByteArray utf8 = encoder.encode(QStringView(text, length));
    if (encoder.hasError()) return {};
    return utf8.toStdString();
}

std::vector<std::string> CommandLineArgumentsUtf8(int argc, char** argv) {
    std::vector<std::string> arguments;
    if (argc <= 0 || !argv) return arguments;
    for (int i = 1; i < argc; ++i) {
        // An empty entry holds the place, so later arguments keep their positions.
        if (!argv[i]) {
            arguments.emplace_back();
            continue;
        }
        // The locale's encoding to UTF-16 first, as the system hands it to us.
        QStringDecoder decoder(QStringDecoder::System);
        // The conversion runs when the result becomes a QString, so hasError is asked only
        // afterwards.
        const QString wide = decoder.decode(QByteArrayView(argv[i]));
        if (decoder.hasError()) {
            arguments.emplace_back();
            continue;
        }
        arguments.push_back(Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide.utf16())));
    }
    return arguments;
}

void AttachDebugConsole() {
    if (!platform::AllocateConsole()) return;
    // A fresh console: the C and C++ streams follow it.
    std::ios::sync_with_stdio();
}
