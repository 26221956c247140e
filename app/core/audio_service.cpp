/*
 * Sends speech requests over a method channel and folds each reply into one of three outcomes. The
 * channel is created once, in the constructor, and only if there is a messenger; without it
 * speaking yields unavailable and stopping does nothing. Both calls suspend until the host
 * replies, and error replies are logged rather than thrown.
 */
#include "core/audio_service.h"

#include "core/host_binding.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAudio, "zarvek.audio")

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodReply;

namespace {
constexpr const char* kChannel = "uz.zarvek/audio";
constexpr double kSpeechRate = 0.85;
}  // namespace

const state::Provider<std::shared_ptr<AudioService>> audioServiceProvider{
    [](state::Ref&) { return std::make_shared<AudioService>(); }};

QString toString(AudioOutcome outcome) {
    switch (outcome) {
    case AudioOutcome::played: return QStringLiteral("AudioOutcome.played");
    case AudioOutcome::unavailable: return QStringLiteral("AudioOutcome.unavailable");
    case AudioOutcome::failed: return QStringLiteral("AudioOutcome.failed");
    }
    return {};
}

AudioService::AudioService(engine::BinaryMessenger* messenger) {
    if (messenger) channel_ = std::make_unique<engine::MethodChannel>(*messenger, kChannel);
}

AudioService::AudioService() : AudioService(host_binding::messenger()) {}

AudioService::~AudioService() = default;

QCoro::Task<AudioOutcome> AudioService::speak(QString text, std::optional<QString> audioUrl, QString language) {
    const bool noFile = !audioUrl || audioUrl->isEmpty();
    // Blank text alone is no obstacle: a non-empty address is enough to go on, and so is text
    // without an address.
    if (text.trimmed().isEmpty() && noFile) co_return AudioOutcome::unavailable;
    if (!channel_) co_return AudioOutcome::unavailable;
    EncodableMap args{
        {EncodableValue("text"), EncodableValue(text.toStdString())},
        {EncodableValue("audioUrl"), audioUrl ? EncodableValue(audioUrl->toStdString()) : EncodableValue()},
        {EncodableValue("rate"), EncodableValue(kSpeechRate)},
        {EncodableValue("language"), EncodableValue(language.toStdString())},
    };
    auto pending = channel_->call("speak", EncodableValue(std::move(args)));
    const MethodReply reply = co_await std::move(pending);
    switch (reply.kind) {
    case MethodReply::Kind::Success: {
        // Only a success reply holding the boolean true counts as played; false or a value of
        // another type means the host had nothing to play.
        const auto* b = reply.value.getIf<bool>();
        co_return b && *b ? AudioOutcome::played : AudioOutcome::unavailable;
    }
    case MethodReply::Kind::Error:
        qCDebug(lcAudio).noquote() << "Talaffuz chiqmadi: " + QString::fromStdString(reply.errorMessage);
        co_return AudioOutcome::failed;
    case MethodReply::Kind::NotImplemented:
        co_return AudioOutcome::unavailable;
    }
    co_return AudioOutcome::unavailable;
}

QCoro::Task<> AudioService::stop() {
    if (!channel_) co_return;
    auto pending = channel_->call("stop");
    const MethodReply reply = co_await std::move(pending);
    // Only an error is logged; a host that does not implement the call is passed over silently.
    if (reply.kind == MethodReply::Kind::Error)
        qCDebug(lcAudio).noquote() << "Ovozni to'xtatib bo'lmadi: " + QString::fromStdString(reply.errorMessage);
}
