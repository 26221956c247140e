// The program's own host channels: each is registered on the messenger at
// window creation, but the speech and audio libraries behind them are opened
// only when the first message reaches either channel (data/speech.so). The
// opening and the module's one-time set-up run on a worker, so the window
// keeps painting; messages that arrive meanwhile wait and are then handled in
// their order on the GUI thread, as if the module had been there all along.
#include "speech_loader_testing.h"
#include "speech_module.h"

#include "channels/host_channels.h"
#include "engine/standard_codec.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QLoggingCategory>
#include <QThreadPool>
#include <deque>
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

struct Waiting {
    std::string channel;
    int needs = 0;  // the channel whose set-up it waits for, or none
    QByteArray message;
    engine::BinaryReply reply;
};

// What a worker hands back: the entry points once the module is open, and the
// channel whose set-up it ran.
struct Outcome {
    bool opened = false;
    ZarvekSpeechRegisterFn reg = nullptr;
    ZarvekSpeechUnregisterFn unregister = nullptr;
    ZarvekSpeechPrepareFn prepare = nullptr;
    int prepared = 0;
};

struct LoaderState {
    ModuleMessenger messenger;
    int channels = 0;
    QString path;  // empty: data/speech.so beside the program
    enum class Module { Closed, Open, Failed } module = Module::Closed;
    bool registered = false;
    bool working = false;   // a worker is opening the module or preparing a channel
    bool draining = false;  // the waiting messages are being handled
    int prepared = 0;       // channels whose one-time set-up has run
    std::deque<Waiting> waiting;
    ZarvekSpeechRegisterFn reg = nullptr;
    ZarvekSpeechUnregisterFn unregister = nullptr;
    ZarvekSpeechPrepareFn prepare = nullptr;
};

LoaderState& loader() {
    static LoaderState s;
    return s;
}

// Runs on the worker: nothing here touches the loader's state or the GUI.
Outcome Open(QLibrary* lib, ZarvekSpeechPrepareFn prepare, int bit) {
    Outcome o;
    if (lib) {
        if (!lib->load()) {
            qCWarning(lcSpeechLoader) << "speech module not loaded:" << lib->errorString();
            return o;
        }
        o.reg = reinterpret_cast<ZarvekSpeechRegisterFn>(lib->resolve(kSpeechModuleRegister));
        o.unregister = reinterpret_cast<ZarvekSpeechUnregisterFn>(lib->resolve(kSpeechModuleUnregister));
        if (!o.reg || !o.unregister) {
            qCWarning(lcSpeechLoader) << "speech module lacks its entry points";
            return o;
        }
        // Optional: a module without it does all its set-up on first use.
        prepare = reinterpret_cast<ZarvekSpeechPrepareFn>(lib->resolve(kSpeechModulePrepare));
    }
    o.opened = true;
    o.prepare = prepare;
    if (prepare && bit) prepare(bit);
    o.prepared = bit;
    return o;
}

void Drain();

void Finish(const Outcome& o, bool opening) {
    auto& s = loader();
    s.working = false;
    if (opening) {
        s.module = o.opened ? LoaderState::Module::Open : LoaderState::Module::Failed;
        s.reg = o.reg;
        s.unregister = o.unregister;
        s.prepare = o.prepare;
    }
    s.prepared |= o.prepared;
    Drain();
}

// Opens the module (once) and runs the set-up of the channel the next waiting
// message is for, off the GUI thread when there is an event loop to come back to.
void StartWork(int bit) {
    auto& s = loader();
    const bool opening = s.module == LoaderState::Module::Closed;
    // Never unloaded: its objects live until process exit, as when it was linked in.
    QLibrary* lib = nullptr;
    if (opening) {
        lib = new QLibrary(s.path.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/data/speech.so")
                                            : s.path);
    }
    const ZarvekSpeechPrepareFn prepare = s.prepare;
    s.working = true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        Finish(Open(lib, prepare, bit), opening);
        return;
    }
    // The global pool: the application waits for it before it goes, so the
    // worker never outlives the object it reports to.
    QThreadPool::globalInstance()->start([lib, prepare, bit, opening, app] {
        const Outcome o = Open(lib, prepare, bit);
        QMetaObject::invokeMethod(app, [o, opening] { Finish(o, opening); }, Qt::QueuedConnection);
    });
}

// Handles the waiting messages in their order; stops at the first one whose
// module or channel set-up is not ready and starts the work it needs.
void Drain() {
    auto& s = loader();
    if (s.working || s.draining) return;
    s.draining = true;
    while (!s.waiting.empty() && !s.working) {
        if (s.module == LoaderState::Module::Failed) {
            Waiting w = std::move(s.waiting.front());
            s.waiting.pop_front();
            if (w.reply) w.reply(QByteArray());  // not implemented: the module is missing
            continue;
        }
        const int needs = s.waiting.front().needs;
        if (s.module == LoaderState::Module::Closed || (s.prepare && (needs & ~s.prepared))) {
            StartWork(needs);  // may finish at once (no event loop), so the loop looks again
            continue;
        }
        if (!s.registered) {  // first use, or a window created again after the first went
            s.registered = true;
            s.reg(&s.messenger, s.channels);
        }
        Waiting w = std::move(s.waiting.front());
        s.waiting.pop_front();
        const auto it = s.messenger.handlers.find(w.channel);
        if (it == s.messenger.handlers.end()) {
            if (w.reply) w.reply(QByteArray());
            continue;
        }
        auto handler = it->second;  // a copy: the call may unregister it
        handler(w.message, std::move(w.reply));
    }
    s.draining = false;
}

// "stop" and "cancel" are answered without the engines, so they do not set one up.
int SetUpNeeded(const QByteArray& message, int bit) {
    const auto call = engine::codec::decodeMethodCall(message);
    return call && (call->method == "stop" || call->method == "cancel") ? 0 : bit;
}

void InstallLazyHandler(engine::BinaryMessenger& host, const std::string& channel, int bit) {
    auto& s = loader();
    s.messenger.host = &host;
    s.channels |= bit;
    host.setMessageHandler(channel, [channel, bit](const QByteArray& message, engine::BinaryReply reply) {
        loader().waiting.push_back({channel, SetUpNeeded(message, bit), message, std::move(reply)});
        Drain();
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
    // Their replies would go to the engine that is going away.
    s.waiting.clear();
    if (s.messenger.host) {
        if (s.channels & kSpeechModuleAudio) s.messenger.host->setMessageHandler(kAudioChannel, {});
        if (s.channels & kSpeechModuleSpeech) s.messenger.host->setMessageHandler(kSpeechChannel, {});
    }
    s.messenger.host = nullptr;
    s.channels = 0;
}

namespace speech_loader_testing {

void setModulePath(const QString& path) { loader().path = path; }

bool busy() { return loader().working || !loader().waiting.empty(); }

void forgetModule() {
    auto& s = loader();
    s.module = LoaderState::Module::Closed;
    s.prepared = 0;
    s.reg = nullptr;
    s.unregister = nullptr;
    s.prepare = nullptr;
}

}  // namespace speech_loader_testing
