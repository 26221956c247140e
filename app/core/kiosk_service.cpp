/*
 * Decides whether a video target may be opened and hands it to the opener. playVideo passes the
 * target through videoUrl, which gives a web address, a resolved local file or nothing, and calls
 * the opener only when there is a result. The provider supplies the media folder that bounds local
 * files. The kiosk calls themselves answer at once with fixed results.
 */
#include "core/kiosk_service.h"

#include "core/offline_store_provider.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUrl>

Q_LOGGING_CATEGORY(lcKiosk, "zarvek.kiosk", QtDebugMsg)

namespace {
// The offline store's media folder by the store's own rule, for a program
// whose store could not be opened.
QString defaultMediaDir() {
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An empty result makes videoUrl refuse local files, while web addresses still work.
    if (support.isEmpty()) return {};
    return QDir(support).filePath(QStringLiteral("zarvek_offline/media"));
}
}  // namespace

KioskService::KioskService(QString mediaDir)
    : mediaDir_(std::move(mediaDir)), opener_([](const QUrl& u) { return QDesktopServices::openUrl(u); }) {}

QCoro::Task<bool> KioskService::enterKiosk() { co_return false; }

QCoro::Task<void> KioskService::exitKiosk() { co_return; }

QCoro::Task<KioskStatus> KioskService::status() { co_return KioskStatus{}; }

std::optional<QUrl> KioskService::videoUrl(const QString& target) const {
    const QString t = target.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Strict mode makes a malformed address invalid instead of repairing it. A target that fails
    // the web test goes on to the local file test.
    const QUrl web(t, QUrl::StrictMode);
    const QString scheme = web.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && web.isValid() && !web.host().isEmpty())
        return web;
    // A local file: only an existing file inside the media folder, links resolved.
    if (mediaDir_.isEmpty()) return std::nullopt;
    // The canonical path is empty when the folder does not exist, and then no file can lie inside
    // it.
    const QString media = QFileInfo(mediaDir_).canonicalFilePath();
    const QFileInfo file(t);
    if (media.isEmpty() || !file.isAbsolute() || !file.isFile()) return std::nullopt;
    const QString real = file.canonicalFilePath();
    // The added slash keeps out neighbours with the same beginning: for /a/media, the file
    // /a/media2/x.mp4 is refused.
    if (real.isEmpty() || !real.startsWith(media + QLatin1Char('/'))) return std::nullopt;
    return QUrl::fromLocalFile(real);
}

QCoro::Task<bool> KioskService::playVideo(QString target) {
    const auto url = videoUrl(target);
    if (!url) {
        qCDebug(lcKiosk) << "video target refused";
        co_return false;
    }
    bool opened = false;
    try {
        // An unset opener counts as not opened, and so does one that throws, so its exceptions do
        // not reach the caller.
        opened = opener_ && opener_(*url);
    } catch (...) {
        opened = false;
    }
    co_return opened;
}

const state::Provider<std::shared_ptr<KioskService>> kioskServiceProvider{[](state::Ref& ref) {
    auto store = ref.read(offlineStoreProvider);
    return std::make_shared<KioskService>(store ? store->mediaDir() : defaultMediaDir());
}};
