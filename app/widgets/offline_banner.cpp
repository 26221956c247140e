/*
 * Paints a one-line status strip that tells the user whether records are still waiting to sync,
 * and folds to zero height when there is nothing to report. build() reads the connectivity state
 * and the offline service, lets lookFor() pick text, icon and colours, and stores the result in
 * look_. sizeHint() and paintEvent() then work from look_ alone, so a change of state reaches the
 * screen only through another build().
 */
#include "widgets/offline_banner.h"

#include "core/connectivity_service.h"
#include "core/offline_service_provider.h"
#include "theme/app_colors.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
// Material icon code points the kit does not name.
constexpr char16_t kCloudOff = 0xe2c1;
constexpr char16_t kSync = 0xe627;
constexpr char16_t kCloudUpload = 0xe2c3;

constexpr QRgb kOfflineInk = 0xFFB35A05;
constexpr QRgb kOfflineWash = 0xFFFFF7EC;

constexpr double kPadH = 22;
constexpr double kPadV = 6;
constexpr double kIcon = 16;
constexpr double kGap = 10;

// Shared by sizeHint() and paintEvent(), so the height reserved matches the font drawn.
AppTextStyle bannerStyle() {
    AppTextStyle s = AppTheme::light().text.labelSmall.ui();
    s.size = 11;
    s.letterSpacing = 0.2;
    return s;
}
}  // namespace

// The order of the tests is the priority: offline hides syncing, and syncing hides the pending
// count. Offline with pending 3 gives the text with "3", while 0 or less drops the count; online,
// idle and 0 gives no look.
std::optional<OfflineBanner::Look> OfflineBanner::lookFor(bool online, bool syncing, int pending) {
    if (!online) {
        const QString text = pending < 1 ? QStringLiteral("OFLAYN REJIM")
                                         : QStringLiteral("OFLAYN REJIM · %1 yozuv kutmoqda").arg(pending);
        return Look{text, kCloudOff, QColor::fromRgba(kOfflineInk), QColor::fromRgba(kOfflineWash)};
    }
    if (syncing)
        return Look{QStringLiteral("Sinxronlanmoqda…"), kSync, QColor::fromRgba(AppColors::brand),
                    QColor::fromRgba(AppColors::brandWash)};
    if (pending > 0)
        return Look{QStringLiteral("%1 yozuv sinxronlanishi kutilmoqda").arg(pending), kCloudUpload,
                    QColor::fromRgba(AppColors::brand), QColor::fromRgba(AppColors::brandWash)};
    return std::nullopt;
}

OfflineBanner::OfflineBanner(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("OfflineBanner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

OfflineBanner::~OfflineBanner() { disconnect(serviceChanged_); }

void OfflineBanner::build() {
    auto service = watch(offlineServiceProvider);
    const NetState net = watch(connectivityProvider);
    // Connected on the first build only; connecting on each rebuild would stack up duplicate calls
    // to markNeedsBuild().
    if (isFirstBuild() && service)
        serviceChanged_ = connect(service.get(), &OfflineService::changed, this, [this] { markNeedsBuild(); });
    // Both sources must agree before the banner counts as online; a service without a connectivity
    // object counts as offline.
    const bool online = net == NetState::online && service->connectivity() && service->connectivity()->isOnline();
    // Taken before look_ is replaced, so that a rebuild with the same text is not announced again.
    // Going hidden is not announced either.
    const auto before = text();
    look_ = lookFor(online, service->syncing(), service->pendingCount());
    setAccessibleName(text());
    if (before != text() && look_) {
        // Announced as a live region: the new text is read out.
        QAccessibleEvent ev(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&ev);
    }
    updateGeometry();
    // The vertical policy is Fixed, so the height is set anew here; without a look it becomes 0
    // and the strip takes no room.
    setFixedHeight(sizeHint().height());
    update();
}

QSize OfflineBanner::sizeHint() const {
    if (!look_) return {0, 0};
    const QFontMetricsF fm(AppFonts::font(bannerStyle()));
    // The taller of icon and text decides: a font 13 high still gives 16 + 2 * 6 = 28.
    const double line = std::max(kIcon, fm.height());
    return {0, int(std::ceil(line + 2 * kPadV))};
}

void OfflineBanner::paintEvent(QPaintEvent*) {
    if (!look_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), look_->background);
    const QRectF inner = QRectF(rect()).adjusted(kPadH, kPadV, -kPadH, -kPadV);
    const QRectF iconBox(inner.left(), inner.center().y() - kIcon / 2, kIcon, kIcon);
    p.setPen(look_->foreground);
    p.setFont(AppIcons::font(kIcon));
    p.drawText(iconBox, Qt::AlignCenter, QString(QChar(look_->icon)));
    const QFont font = AppFonts::font(bannerStyle());
    p.setFont(font);
    // At width 360 the icon spans 22 to 38, so the text starts at 48 and has 290 left before the
    // right padding. The floor of 0 keeps a very narrow widget from yielding a negative width.
    const QRectF textBox(iconBox.right() + kGap, inner.top(), std::max(0.0, inner.right() - iconBox.right() - kGap),
                         inner.height());
    const QString shown = QFontMetricsF(font).elidedText(look_->text, Qt::ElideRight, textBox.width());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, shown);
}
