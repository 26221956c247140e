// Client of the host's audio channel "uz.zarvek/audio": plays a downloaded
// recording or speaks a text. Failures become outcomes, never exceptions.
#pragma once

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "state/state.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

enum class AudioOutcome { played, unavailable, failed };

// "AudioOutcome.played", "AudioOutcome.unavailable", "AudioOutcome.failed".
QString toString(AudioOutcome outcome);

class AudioService {
public:
    explicit AudioService(engine::BinaryMessenger* messenger);
    AudioService();  // on the application's binding to the host
    ~AudioService();

    QCoro::Task<AudioOutcome> speak(QString text, std::optional<QString> audioUrl = std::nullopt,
                                    QString language = QStringLiteral("en-US"));
    QCoro::Task<> stop();

private:
    std::unique_ptr<engine::MethodChannel> channel_;
};

extern const state::Provider<std::shared_ptr<AudioService>> audioServiceProvider;
