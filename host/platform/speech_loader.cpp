// The program's own host channels: each is registered on the messenger at
// window creation, but the speech and audio libraries behind them are opened
// only when the first message reaches either channel (data/speech.so).
#include "speech_module.h"

#include "channels/host_channels.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QLoggingCategory>
#include <map>

Q_LOGGING_CATEGORY(lcSpeechLoader, "zarvek.host.speech.loader")

namespace {

constexpr const char* kSpeechChannel = "uz.zarvek/stt";
constexpr const char* kAudioChannel = "uz.zarvek/audio";

// The module's end of the host messenger: what it sends goes straight to the
// engine; the handlers it installs are kept here, behind the ones installed at
// window creation, so no handler is replaced while it runs.
class ModuleMessenger : public engine::BinaryMessenger {
public:
    void send(const std::string& channel, const QByteArray& message, engine::BinaryReply reply) override {
        if (host) host->send(channel, message, std::move(reply));
    }
    void setMessageHandler(const std::string& channel, engine::BinaryMessageHandler handler) override {
        if (handler) handlers[channel] = std::move(handler);
        else handlers.erase(channel);
    }
    std::weak_ptr<const void> lifetime() const override { return host ? host->lifetime() : std::weak_ptr<const void>{}; }

    engine::BinaryMessenger* host = nullptr;
    std::map<std::string, engine::BinaryMessageHandler> handlers;
};

struct LoaderState {
    ModuleMessenger messenger;
    int channels = 0;
    bool attempted = false;
    bool registered = false;
    ZarvekSpeechRegisterFn reg = nullptr;
    ZarvekSpeechUnregisterFn unregister = nullptr;
};

LoaderState& loader() {
    static LoaderState s;
    return s;
}

void Load() {
    auto& s = loader();
    if (s.attempted) {
        if (s.reg && !s.registered) {  // a window created again after the first went
            s.registered = true;
            s.reg(&s.messenger, s.channels);
        }
        return;
    }
    s.attempted = true;
    // Never unloaded: its objects live until process exit, as when it was linked in.
    auto* lib = new QLibrary(QCoreApplication::applicationDirPath() + QStringLiteral("/data/speech.so"));
    if (!lib->load()) {
        qCWarning(lcSpeechLoader) << "speech module not loaded:" << lib->errorString();
        return;
    }
    auto reg = reinterpret_cast<ZarvekSpeechRegisterFn>(lib->resolve(kSpeechModuleRegister));
    auto unreg = reinterpret_cast<ZarvekSpeechUnregisterFn>(lib->resolve(kSpeechModuleUnregister));
    if (!reg || !unreg) {
        qCWarning(lcSpeechLoader) << "speech module lacks its entry points";
        return;
    }
    s.reg = reg;
    s.unregister = unreg;
    s.registered = true;
    reg(&s.messenger, s.channels);
}

void InstallLazyHandler(engine::BinaryMessenger& host, const std::string& channel, int bit) {
    auto& s = loader();
    s.messenger.host = &host;
    s.channels |= bit;
    host.setMessageHandler(channel, [channel](const QByteArray& message, engine::BinaryReply reply) {
        Load();
        auto& handlers = loader().messenger.handlers;
        const auto it = handlers.find(channel);
        if (it == handlers.end()) {
            if (reply) reply(QByteArray());  // not implemented: the module is missing
            return;
        }
        auto handler = it->second;  // a copy: the call may unregister it
        handler(message, std::move(reply));
    });
}

}  // namespace

void RegisterAudioChannel(engine::BinaryMessenger& hostMessenger) {
    InstallLazyHandler(hostMessenger, kAudioChannel, kSpeechModuleAudio);
}

void RegisterSpeechChannel(engine::BinaryMessenger& hostMessenger) {
    InstallLazyHandler(hostMessenger, kSpeechChannel, kSpeechModuleSpeech);
}

void UnregisterHostChannels() {
    auto& s = loader();
    if (s.registered) s.unregister();
    s.registered = false;
    if (s.messenger.host) {
        if (s.channels & kSpeechModuleAudio) s.messenger.host->setMessageHandler(kAudioChannel, {});
        if (s.channels & kSpeechModuleSpeech) s.messenger.host->setMessageHandler(kSpeechChannel, {});
    }
    s.messenger.host = nullptr;
    s.channels = 0;
}
