// The host's two channels on a real message pipe, driven from the
// application's end through the real codec, with the manual clock behind the
// 50 ms poll and the listen deadline.
#pragma once

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "host_channels.h"
#include "host_channels_testing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>
#include <string>
#include <vector>

namespace speech_test {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodReply;

// One call from the host as the application's end received it. atMs is the manual clock's reading
// at delivery, so a test subtracts its own start reading to get the delay.
struct HostCall {
    std::string method;
    EncodableValue arguments;
    uint64_t atMs;
};

inline EncodableValue map(std::initializer_list<std::pair<const char*, EncodableValue>> entries) {
    EncodableMap m;
    for (const auto& [k, v] : entries) m.emplace(EncodableValue(k), v);
    return EncodableValue(std::move(m));
}

inline std::string textOf(const EncodableValue& args, const char* key) {
    const auto* v = args.find(key);
    const auto* s = v ? v->getIf<std::string>() : nullptr;
    return s ? *s : std::string("<none>");
}

class HostHarness {
public:
    explicit HostHarness(bool withSpeech = true) {
        // The manual clock goes in before the channels are registered, so nothing the host does
        // from registration on is timed by another clock.
        host_channels_testing::setClock(&clock);
        engine::BinaryMessenger& host = hostEnd();
        RegisterAudioChannel(host);
        if (withSpeech) RegisterSpeechChannel(host);
        stt = std::make_unique<engine::MethodChannel>(pipe.appEnd(), "uz.zarvek/stt");
        audio = std::make_unique<engine::MethodChannel>(pipe.appEnd(), "uz.zarvek/audio");
        // Only calls on the speech channel are recorded. The time is taken here, at delivery, and
        // not when the host decided to send.
        stt->setMethodCallHandler([this](const engine::MethodCall& c, std::unique_ptr<engine::MethodResult> r) {
            calls.push_back({c.method, c.arguments, clock.tickCountMs()});
            r->success();
        });
    }
    ~HostHarness() {
        // The host lets go of its channels first, while the clock and the pipe still exist; both
        // are members and die after this body.
        UnregisterHostChannels();
        host_channels_testing::setClock(nullptr);
    }

    engine::BinaryMessenger& hostEnd() { return pipe.hostEnd(); }
    engine::BinaryMessenger& appEnd() { return pipe.appEnd(); }

    // Handling one event can post another, so a single pass may leave work behind. Five passes are
    // a fixed bound, not a wait until the queue is empty.
    static void spin() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    static MethodReply call(engine::MethodChannel& ch, const std::string& method, const EncodableValue& args = {}) {
        bool got = false;
        // This stands as the result if the guard below runs out, so a lost reply shows up as a
        // failed check and not as a hang.
        MethodReply reply = MethodReply::error("no-reply", "no reply arrived");
        ch.invokeMethod(method, args, [&](const MethodReply& r) {
            reply = r;
            got = true;
        });
        // The guard runs on real time. The manual clock stands still during a call, so no listen
        // deadline draws nearer however long the answer takes.
        QElapsedTimer guard;
        guard.start();
        while (!got && guard.elapsed() < 60000) QCoreApplication::processEvents();
        spin();  // calls the host sent while answering arrive too
        return reply;
    }
    MethodReply speech(const std::string& method, const EncodableValue& args = {}) { return call(*stt, method, args); }
    MethodReply audioCall(const std::string& method, const EncodableValue& args = {}) { return call(*audio, method, args); }

    // Advances in 100 ms steps (two polls each), delivering each step's calls in order.
    void advance(uint64_t ms) {
        // The last step is cut to what is left: advance(250) moves 100, 100 and 50. Because
        // delivery follows each step, atMs falls on the end of a step.
        for (uint64_t done = 0; done < ms; done += 100) {
            clock.advance(std::min<uint64_t>(100, ms - done));
            spin();
        }
    }

    engine::MessagePipe pipe;
    speech::ManualClock clock;
    std::unique_ptr<engine::MethodChannel> stt;
    std::unique_ptr<engine::MethodChannel> audio;
    std::vector<HostCall> calls;
};

}  // namespace speech_test
