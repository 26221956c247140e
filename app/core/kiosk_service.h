// Kiosk hooks. This platform has no kiosk mode: entering answers false,
// leaving does nothing and the status is always both flags false. playVideo
// opens a lesson video with the system's default program, but only a web
// address (http, https) or a file inside the program's media folder.
#pragma once

#include "state/state.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>
#include <functional>
#include <memory>

struct KioskStatus {
    bool kioskActive = false;  // the screen is locked to the application
    bool lockTaskActive = false;  // the system's task lock is on
};

class KioskService {
public:
    // mediaDir: the offline store's media folder; empty: no local file is opened.
    explicit KioskService(QString mediaDir = {});
    virtual ~KioskService() = default;

    // Called by the student page when it starts.
    virtual QCoro::Task<bool> enterKiosk();
    // Called by the router on every authentication change while a non-student is signed in.
    virtual QCoro::Task<void> exitKiosk();
    virtual QCoro::Task<KioskStatus> status();
    // True when the system took the target; false for anything else.
    virtual QCoro::Task<bool> playVideo(QString target);

    // The target as the default program would get it; none when it is refused.
    std::optional<QUrl> videoUrl(const QString& target) const;
    // Where a taken target goes (default: QDesktopServices::openUrl); tests replace it.
    void setOpener(std::function<bool(const QUrl&)> opener) { opener_ = std::move(opener); }

private:
    QString mediaDir_;
    std::function<bool(const QUrl&)> opener_;
};

extern const state::Provider<std::shared_ptr<KioskService>> kioskServiceProvider;
