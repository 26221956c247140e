/*
 * Builds the student's profile page from one MeProfile value and a set of cards, several of which
 * watch a provider of their own, so a payment or download change redraws that card and not the
 * page. relayout picks a form (skeleton, error or one of the three arrangements) and item turns
 * the arrangement's names into widgets. The free functions turn the models into row texts, notices
 * and layout choices without touching a widget. A resize rebuilds the page only when the form's
 * name changes, while build and setProfile force it.
 */
#include "screens/student/profile_tab.h"

#include <QtCore/QTimeZone>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/auth_controller.h"
#include "core/finance_providers.h"
#include "core/formatting.h"
#include "core/kiosk_service.h"
#include "core/offline_service.h"
#include "core/offline_service_provider.h"
#include "core/progress_repository.h"
#include "core/user_role.h"
#include "screens/student/steps_section.h"
#include "screens/student/student_notifications.h"
#include "screens/student/tab_parts.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_motion.h"
#include "theme/app_responsive.h"
#include "widgets/app_button.h"
#include "widgets/app_fx.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/focus_ring.h"
#include "widgets/lazy_list.h"
#include "widgets/money_widgets.h"
#include "widgets/motion.h"
#include "widgets/nav_chrome.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/retire.h"

namespace {

// For a package whose status is neither TAYYOR nor ESKIRGAN.
constexpr QRgb kAmber = 0xFFB35A05;

QColor rgba(QRgb c) { return QColor::fromRgba(c); }

AppTextStyle ts(double size, int weight, QRgb colour, bool tabular = false) { return tabText(size, weight, colour, tabular); }

// Space, no-break space and narrow no-break space: the separators paymentSumText skips between
// groups of digits.
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F); }

// A white card with a 1-px frame (ink for a blocked month).
class ProfileCard : public QWidget {
 public:
  explicit ProfileCard(QRgb frame = AppColors::line) : frame_(frame) {
    col_ = new QVBoxLayout(this);
    col_->setContentsMargins(18, 16, 18, 16);
    col_->setSpacing(0);
  }
  QVBoxLayout* column() const { return col_; }
  // The column has no spacing, so the 12 below the title sits in the row's own margins; whatever
  // else goes into a card brings its own gap too.
  void addTitle(const QString& title, QWidget* trailing = nullptr) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 12);
    auto* t = new AppText(title, ts(15, 800, AppColors::ink).display());
    row->addWidget(t, 1);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
    col_->addLayout(row);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(rgba(frame_), 1));
    p.setBrush(rgba(AppColors::white));
    // The pen is centred on the path, so the half-pixel inset keeps the 1-px frame inside the
    // widget and on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  }

 private:
  QRgb frame_;
  QVBoxLayout* col_;
};

// Label left, value right in bold figures, two lines at most each, 10 below.
QWidget* valueRow(const QString& label, const QString& value, QWidget* valueWidget = nullptr) {
  auto* w = new QWidget;
  // The label is part of the object name, which lets a single row be found by its text.
  w->setObjectName(QStringLiteral("profileRow:") + label);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 10);
  auto* a = new AppText(label, ts(13, 600, AppColors::mutedText));
  a->setMaxLines(2);
  l->addWidget(a, 1);
  // A given valueWidget takes the place of the value text, which is then ignored. It keeps its own
  // width, while a text shares the row equally with the label.
  if (valueWidget) {
    l->addWidget(valueWidget, 0, Qt::AlignRight | Qt::AlignVCenter);
  } else {
    auto* b = new AppText(value, ts(13, 800, AppColors::ink, true));
    b->setObjectName(QStringLiteral("rowValue"));
    b->setMaxLines(2);
    b->setAlignment(Qt::AlignRight);
    l->addWidget(b, 1);
  }
  return w;
}

// The deep brand card: initials, name, branch or role, Team Lead badge.
class ProfileHeader : public BrandHeroCard {
 public:
  explicit ProfileHeader(const MeProfile& p)
      : initials_(stepsInitials(p.fullName)), lead_(p.student && p.student->isTeamLead), fx_(new AppFx(this)) {
    setObjectName(QStringLiteral("profileHeader"));
    // The widget takes ownership of the effect; fx_ is kept only so that resizeEvent can reach it.
    setGraphicsEffect(fx_);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 22, 18, 20);
    col->setSpacing(6);
    // Leaves room for the initials circle that paintEvent draws: 68 for its diameter and 6 below
    // it. The column's top margin of 22 is also the circle's top, so these numbers must change
    // together.
    col->addSpacing(68 + 6);
    auto* name = new AppText(p.fullName, ts(19, 800, AppColors::white).display());
    name->setAlignment(Qt::AlignHCenter);
    name->setObjectName(QStringLiteral("profileName"));
    col->addWidget(name);
    auto* sub = new AppText(profileSubtitle(p), ts(13, 600, 0xD9FFFFFF));
    sub->setAlignment(Qt::AlignHCenter);
    sub->setObjectName(QStringLiteral("profileSubtitle"));
    col->addWidget(sub);
    if (lead_) {
      auto* badge = new AppText(QStringLiteral("Team Lead"), ts(12, 800, AppColors::white));
      badge->setObjectName(QStringLiteral("teamLeadBadge"));
      badge->setAlignment(Qt::AlignHCenter);
      col->addSpacing(4);
      col->addWidget(badge);
    }
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    BrandHeroCard::resizeEvent(e);
    // The shadow is given an explicit rectangle, so it has to be set again for each new size.
    fx_->setShadow(QRectF(rect()), 22, rgba(AppColors::raisedCardShadow), QPointF(0, 12), 32);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintCard(p);
    const QRectF circle(width() / 2.0 - 34, 22, 68, 68);
    p.setBrush(QColor(255, 255, 255, 46));
    p.drawEllipse(circle);
    p.setPen(rgba(AppColors::white));
    // The initials are painted and are not an AppText, so the text scale has to be passed in by
    // hand.
    p.setFont(AppFonts::font(ts(24, 800, AppColors::white).display(), AppContext::of(this).textScale));
    p.drawText(circle, Qt::AlignCenter, initials_);
    if (lead_) {
      // The badge's verified-user glyph left of its text.
      const auto* badge = findChild<QWidget*>(QStringLiteral("teamLeadBadge"));
      if (badge) {
        const QRect r = badge->geometry();
        // The badge label fills the column and centres its text, so the glyph's place comes from
        // the measured text width. For a 70-px text the box starts 35 + 20 = 55 left of the
        // centre, is 18 wide and ends 2 px before the text.
        const double tw = QFontMetricsF(AppFonts::font(ts(12, 800, AppColors::white))).horizontalAdvance(QStringLiteral("Team Lead"));
        p.setFont(AppIcons::font(16));
        p.drawText(QRectF(r.center().x() - tw / 2 - 20, r.top(), 18, r.height()), Qt::AlignCenter,
                   QString(QChar(AppIcons::verifiedUser)));
      }
    }
  }

 private:
  QString initials_;
  bool lead_;
  AppFx* fx_;
};

// The row of three figures. While the progress loads, three skeletons with the same stretch hold
// the places, so the columns keep their widths when the figures arrive.
class StatTiles : public state::ConsumerWidget {
 public:
  StatTiles() {
    setObjectName(QStringLiteral("statTiles"));
    lay_ = new QHBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(10);
  }

 protected:
  void build() override {
    const state::AsyncValue<MyProgress> v = watch(myProgressProvider);
    // The old tiles must go before new ones are added, or each build would append three more to
    // the row.
    AppRetire::clear(lay_);
    if (v.isLoading()) {
      for (int i = 0; i < 3; ++i) lay_->addWidget(new SkeletonCard(86), 1);
      return;
    }
    // A failed load and a progress without stats look the same: a dash for the percentage, step 1
    // and "0/0" exams, with the percentage in the success colour.
    const std::optional<ProgressStats> st = v.hasValue() ? v.value().stats : std::nullopt;
    const QRgb pctColour = st && st->isRedList ? AppColors::danger : AppColors::success;
    lay_->addWidget(tile(QStringLiteral("Foiz"), st ? st->percentLabel : QStringLiteral("—"), pctColour), 1);
    lay_->addWidget(tile(QStringLiteral("Qadam"), QString::number(st ? st->currentStep : 1), AppColors::brand), 1);
    lay_->addWidget(tile(QStringLiteral("EXAM o'tdi"), st ? st->examLabel : QStringLiteral("0/0"), AppColors::ink), 1);
  }

 private:
  static QWidget* tile(const QString& caption, const QString& value, QRgb colour) {
    auto* card = new ProfileCard;
    card->setObjectName(QStringLiteral("statTile:") + caption);
    card->column()->setContentsMargins(14, 14, 14, 14);
    auto* v = new AppText(value, ts(20, 800, colour, true).display());
    v->setObjectName(QStringLiteral("tileValue"));
    card->column()->addWidget(v);
    card->column()->addSpacing(4);
    card->column()->addWidget(new AppText(caption, ts(12, 600, AppColors::mutedText)));
    return card;
  }
  QHBoxLayout* lay_;
};

// Replaces its one child on every build.
class SwapHolder : public state::ConsumerWidget {
 protected:
  SwapHolder() {
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
  }
  // Puts next in place of the current child. A null next empties the holder and hides it, which a
  // GapBelow around it notices and hides as well, so no empty gap stays behind.
  void swap(QWidget* next) {
    if (child_) {
      lay_->removeWidget(child_);
      // Hidden at once so that it is not painted beside its successor, but deleted later, because
      // one of its own handlers may still be running.
      child_->hide();
      child_->deleteLater();
    }
    child_ = next;
    if (child_) lay_->addWidget(child_);
    // An earlier null may have hidden the holder; this also brings it back when a card arrives
    // after that.
    setVisible(child_ != nullptr);
    updateGeometry();
  }

 private:
  QVBoxLayout* lay_;
  QWidget* child_ = nullptr;
};

class PaymentCard : public SwapHolder {
 public:
  PaymentCard() { setObjectName(QStringLiteral("paymentCard")); }

 protected:
  void build() override {
    const state::AsyncValue<MyPaymentState> v = watch(myPaymentProvider);
    // A refresh does not count as loading here: the card on screen stays until the new state is
    // in, and the skeleton is for a load with nothing to refresh.
    if (v.isLoading() && !v.isRefreshing()) return swap(new SkeletonCard(150));
    if (!v.hasValue()) return swap(nullptr);  // a failure leaves the card out
    const MyPaymentState& s = v.value();
    auto* card = new ProfileCard(s.isBlocked ? AppColors::ink : AppColors::line);
    card->addTitle(QStringLiteral("To'lov holati"), new PaymentStatusChip(s.statusKind, paymentChipLabel(s)));
    for (const auto& [label, value] : paymentRows(s)) card->column()->addWidget(valueRow(label, value));
    auto* next = new AppText(s.nextPaymentLabel, ts(13, 800, AppColors::brand));
    next->setObjectName(QStringLiteral("nextPayment"));
    card->column()->addWidget(next);
    // The notice exists only for a blocked month, so an ordinary card goes straight from the next
    // payment to the note.
    if (const auto notice = paymentBlockNotice(s)) {
      card->column()->addSpacing(8);
      card->column()->addWidget(new NoticeBox(*notice, NoticeTone::danger));
    }
    card->column()->addSpacing(6);
    card->column()->addWidget(new AppText(s.note, ts(11.5, 500, AppColors::faintText)));
    swap(card);
  }
};

// A 6-px rounded bar; indeterminate, a third of the width sweeps across it.
class ProgressBar : public QWidget {
 public:
  ProgressBar(double fraction, bool indeterminate) : fraction_(fraction), indeterminate_(indeterminate) {
    setObjectName(QStringLiteral("downloadBar"));
    setFixedHeight(6);
    // The values are also set as properties, so they can be read through QObject without access to
    // this class, which is local to the file.
    setProperty("fraction", fraction);
    setProperty("indeterminate", indeterminate);
    if (indeterminate_) {
      // Made for an indeterminate bar only. The other methods test sweep_ for null and so do
      // nothing for a bar with a known fraction.
      sweep_ = new AppAnimation(this, 0);
      sweep_->onFrame = [this] { update(); };
    }
  }
  bool indeterminate() const { return indeterminate_; }
  // Where the sweep is, 0..1 (0 when the bar is determinate).
  double sweep() const { return sweep_ ? sweep_->value() : 0; }

 protected:
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    // The sweep runs only while the bar is shown and hideEvent stops it, so a hidden page does not
    // keep asking for repaints.
    if (sweep_) sweep_->repeat(1400);
  }
  void hideEvent(QHideEvent* e) override {
    QWidget::hideEvent(e);
    if (sweep_) sweep_->stop();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(AppColors::brandTint));
    p.drawRoundedRect(QRectF(rect()), 3, 3);
    p.setBrush(rgba(AppColors::brand));
    if (indeterminate_) {
      const double w = width() / 3.0;
      // Moves the segment from just outside the left edge to just outside the right one. At width
      // 300 the segment is 100 wide, and x runs from -100 at sweep 0 through 100 at 0.5 to 300 at
      // 1.
      const double x = -w + sweep() * (width() + w);
      p.setClipRect(rect());
      p.drawRoundedRect(QRectF(x, 0, w, height()), 3, 3);
      return;
    }
    // The clamp keeps a fraction outside 0..1 from drawing a negative width or running past the
    // track.
    p.drawRoundedRect(QRectF(0, 0, width() * std::clamp(fraction_, 0.0, 1.0), height()), 3, 3);
  }

 private:
  double fraction_;
  bool indeterminate_;
  AppAnimation* sweep_ = nullptr;
};

// One package with its status on the right. OfflineContentCard gives a tap action to ESKIRGAN rows
// alone; the other rows get an empty function.
class PackageRow : public TapControl {
 public:
  PackageRow(const OfflinePackageRow& row, bool divider, std::function<void()> onTap)
      : TapControl(std::move(onTap)), divider_(divider) {
    setObjectName(QStringLiteral("packageRow:") + row.status);
    if (tappable()) setCursor(Qt::PointingHandCursor);
    // The row is announced as one button, so title and status are joined into a single accessible
    // name.
    AppA11y::markButton(this, row.title + QStringLiteral(", ") + row.statusLabel);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 8, 0, 8);
    auto* t = new AppText(row.title, ts(13, 800, AppColors::ink));
    // Both labels let the mouse through; otherwise a press on the text would land on the label and
    // not on the row.
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->addWidget(t, 1);
    const QRgb c = row.status == QLatin1String("TAYYOR")     ? AppColors::success
                   : row.status == QLatin1String("ESKIRGAN") ? AppColors::danger
                                                              : kAmber;
    auto* s = new AppText(row.statusLabel, ts(12, 800, c));
    s->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->addWidget(s);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (divider_) p.fillRect(QRect(0, height() - 1, width(), 1), rgba(AppColors::line));
    focusRing().paint(p, QRectF(rect()), 8, false);
  }

 private:
  bool divider_;
};

// Joins two sources: the package rows come from a watched provider, while progress and the pending
// count are read from the service, whose changed signal asks for the next build.
class OfflineContentCard : public SwapHolder {
 public:
  OfflineContentCard() { setObjectName(QStringLiteral("offlineCard")); }
  // Qt would drop the connection only in the QObject destructor, after this class's members are
  // gone; disconnecting here means the handler cannot run in between.
  ~OfflineContentCard() override { disconnect(changed_); }

 protected:
  void build() override {
    const state::AsyncValue<QList<OfflinePackageRow>> v = watch(offlinePackagesProvider);
    std::shared_ptr<OfflineService> service = watch(offlineServiceProvider);
    // Connected on the first build alone, since each further connect would add another handler for
    // the same signal.
    if (isFirstBuild() && service) {
      // Starts from the service's present state, so the end of a refresh that was already running
      // when the card appeared is noticed too.
      downloading_ = service->refreshing();
      // The handler is stored in the service's own connection, where a shared_ptr would keep the
      // service alive through itself.
      std::weak_ptr<OfflineService> weak = service;
      changed_ = connect(service.get(), &OfflineService::changed, this, [this, weak] {
        // A refresh that ended has told the server what is downloaded now.
        const auto s = weak.lock();
        const bool downloading = s && s->refreshing();
        // Acts only on the step from running to stopped. Signals during a refresh leave the
        // provider alone and just redraw the card, and a service that is gone counts as stopped.
        if (downloading_ && !downloading) container().invalidate(offlinePackagesProvider);
        downloading_ = downloading;
        markNeedsBuild();
      });
    }
    const QList<OfflinePackageRow> rows = v.hasValue() ? v.value() : QList<OfflinePackageRow>{};
    const std::optional<DownloadProgress> progress = service ? service->progress() : std::nullopt;
    // Loading and failure are passed on only when there is no value, so rows already at hand take
    // precedence over either.
    const OfflineCardLook look = offlineCardLook(v.isLoading() && !v.hasValue(), !v.hasValue() && v.hasError(), rows,
                                                 progress, service ? service->pendingCount() : 0);
    auto* card = new ProfileCard;
    card->addTitle(QStringLiteral("Yuklab olingan kontent"));
    auto* col = card->column();
    if (look.loading) {
      col->addWidget(new SkeletonParagraph(2));
    } else if (look.message) {
      auto* m = new AppText(*look.message, ts(13, 600, AppColors::mutedText));
      m->setObjectName(QStringLiteral("offlineMessage"));
      col->addWidget(m);
    } else {
      std::weak_ptr<OfflineService> weak = service;
      for (int i = 0; i < rows.size(); ++i) {
        std::function<void()> tap;
        // Only an ESKIRGAN row can be tapped, and the tap calls ensureFresh(true). The action
        // holds the service weakly, so a tap after the service is gone does nothing.
        if (rows[i].status == QLatin1String("ESKIRGAN"))
          tap = [weak] {
            if (auto s = weak.lock())
              runDetached([](std::shared_ptr<OfflineService> s) -> QCoro::Task<void> {
                // The service comes in as a parameter, which the coroutine frame keeps. A capture
                // would live in the temporary lambda, which is destroyed as soon as the call that
                // starts the coroutine is over.
                auto fresh = s->ensureFresh(true);
                co_await std::move(fresh);
              }(s), "offline.ensureFresh");
          };
        col->addWidget(new PackageRow(rows[i], i + 1 < rows.size(), std::move(tap)));
      }
    }
    // The progress and pending lines are added under whichever body was chosen above. A download
    // with no rows yet therefore shows its bar directly below the title.
    if (look.progressText) {
      col->addSpacing(10);
      auto* row = new QHBoxLayout;
      // The cast comes before the division, so 3 of 4 gives 0.75 and not 0. A total of 0 skips the
      // division; offlineCardLook makes the bar indeterminate in that case.
      const double fraction = progress && progress->total > 0 ? double(progress->done) / progress->total : 0;
      row->addWidget(new ProgressBar(fraction, look.indeterminate), 1, Qt::AlignVCenter);
      auto* t = new AppText(*look.progressText, ts(12, 700, AppColors::mutedText, true));
      t->setObjectName(QStringLiteral("progressText"));
      row->addWidget(t);
      col->addLayout(row);
    }
    if (look.pendingText) {
      col->addSpacing(10);
      auto* t = new AppText(*look.pendingText, ts(12, 800, AppColors::brand));
      t->setObjectName(QStringLiteral("pendingText"));
      col->addWidget(t);
    }
    swap(card);
  }

 private:
  QMetaObject::Connection changed_;
  bool downloading_ = false;  // a package refresh ran at the last change
};

QWidget* infoCard(const MeProfile& p) {
  auto* card = new ProfileCard;
  card->setObjectName(QStringLiteral("infoCard"));
  card->addTitle(QStringLiteral("Hisob ma'lumotlari"));
  for (const auto& [label, value] : profileInfoRows(p)) {
    // The row is recognised by its label text, so this string and the one in profileInfoRows must
    // stay the same, or the status falls back to plain text without a chip.
    if (label == QLatin1String("Holat")) {
      auto* chip = new StatusChip(p.student && p.student->isBlocked ? StatusChipKind::bloklangan : StatusChipKind::ochiq);
      card->column()->addWidget(valueRow(label, value, chip));
    } else {
      card->column()->addWidget(valueRow(label, value));
    }
  }
  return card;
}

// "Bildirishnomalar" with the unread count; the whole row opens the page.
class NotificationsRow : public state::ConsumerWidget {
 public:
  explicit NotificationsRow(std::function<void()> onOpen)
      : onOpen_(std::move(onOpen)), ring_(std::make_unique<FocusRingPainter>(this)) {
    setObjectName(QStringLiteral("notificationsRow"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The row has no child widgets or layout, since paintEvent draws all of it, so its height has
    // to be set here.
    setFixedHeight(60);
    AppA11y::markButton(this, QStringLiteral("Bildirishnomalar"));
  }
  qint64 count() const { return count_; }
  // Empty below 1, the same bound paintEvent uses before it draws the pill.
  QString pillText() const { return count_ >= 1 ? QString::number(count_) : QString(); }

 protected:
  void build() override {
    const state::AsyncValue<qint64> v = watch(unreadNotificationsProvider);
    // While a load runs without a value, or after a failure, the last count stays, so the pill
    // does not vanish and come back.
    if (v.hasValue()) count_ = v.value();
    setProperty("pill", pillText());
    update();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = pressed_ ? 0.96 : 1.0;
    // Scales around the middle of the row: the origin moves to the centre, is scaled and moves
    // back. At width 400 a pressed row runs from 8 to 392.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(s, s);
    p.translate(-width() / 2.0, -height() / 2.0);
    p.setPen(QPen(rgba(AppColors::line), 1));
    p.setBrush(rgba(AppColors::white));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    p.setFont(AppIcons::font(22));
    p.setPen(rgba(AppColors::brand));
    p.drawText(QRectF(16, 0, 24, height()), Qt::AlignCenter, QString(QChar(AppIcons::notifications)));
    p.setFont(AppFonts::font(ts(14, 800, AppColors::ink), AppContext::of(this).textScale));
    p.setPen(rgba(AppColors::ink));
    p.drawText(QRectF(52, 0, width() - 120, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Bildirishnomalar"));
    // right is the edge still free, moving left as parts are placed. At width 360 the chevron
    // takes 320 to 344, and the pill, after a gap of 6, ends at 314.
    double right = width() - 16;
    p.setFont(AppIcons::font(22));
    p.setPen(rgba(AppColors::faintText));
    p.drawText(QRectF(right - 24, 0, 24, height()), Qt::AlignCenter, QString(QChar(AppIcons::chevronRight)));
    right -= 30;
    if (count_ >= 1) {
      const QFont f = AppFonts::font(ts(12, 800, AppColors::white, true));
      // An 8-px digit plus 14 makes 22, so the minimum of 24 applies; a 21-px number gives 35.
      const double w = std::max(24.0, QFontMetricsF(f).horizontalAdvance(pillText()) + 14);
      const QRectF pill(right - w, height() / 2.0 - 11, w, 22);
      p.setPen(Qt::NoPen);
      p.setBrush(rgba(AppColors::brand));
      p.drawRoundedRect(pill, 11, 11);
      p.setFont(f);
      p.setPen(rgba(AppColors::white));
      p.drawText(pill, Qt::AlignCenter, pillText());
    }
    // The focus ring is drawn without the press scaling and so stays at the full size of the row.
    p.resetTransform();
    ring_->paint(p, QRectF(rect()), 18, false);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const bool was = pressed_;
    pressed_ = false;
    update();
    // A release outside the row cancels the tap. onOpen_ comes last, after the pressed look is
    // cleared, so nothing here touches the row once the callback has run.
    if (was && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onOpen_) onOpen_();
  }
  void keyPressEvent(QKeyEvent* e) override {
    // Auto-repeat is left out, so holding the key down opens the page once.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && !e->isAutoRepeat()) {
      if (onOpen_) onOpen_();
      return;
    }
    state::ConsumerWidget::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent*) override { ring_->setFocused(true); }
  void focusOutEvent(QFocusEvent*) override { ring_->setFocused(false); }

 private:
  std::function<void()> onOpen_;
  qint64 count_ = 0;
  bool pressed_ = false;
  std::unique_ptr<FocusRingPainter> ring_;
};

// Asks the kiosk for its status once; draws nothing.
class GeminiRow : public state::ConsumerWidget {
 public:
  // Takes part in the tree as a widget of zero size, so the layout code has to leave no gap for
  // it.
  GeminiRow() {
    setObjectName(QStringLiteral("geminiRow"));
    setFixedSize(0, 0);
  }
  KioskStatus status() const { return status_; }

 protected:
  void build() override {
    if (!isFirstBuild()) return;
    // read does not subscribe the row to the provider, unlike the watch calls of the cards;
    // without a kiosk service the default status stays.
    if (auto kiosk = read(kioskServiceProvider)) runDetached(ask(kiosk), "kiosk.status");
  }

 private:
  QCoro::Task<void> ask(std::shared_ptr<KioskService> kiosk) {
    // The row may be deleted before the kiosk answers, and the status is then dropped. The service
    // itself is held by the coroutine's parameter until the call is over.
    QPointer<GeminiRow> self(this);
    auto call = kiosk->status();
    const KioskStatus s = co_await std::move(call);
    if (self) self->status_ = s;
  }
  KioskStatus status_;
};

// A part with the gap below it; both go when the part's card hides itself
// (a payment card whose load failed takes no space).
class GapBelow : public QWidget {
 public:
  GapBelow(QWidget* part, int gap) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, gap);
    l->setSpacing(0);
    l->addWidget(part);
    auto* fade = qobject_cast<FadeUp*>(part);
    // A FadeUp stays visible when the card inside it hides, so the filter has to sit on that card
    // and not on the wrapper.
    watched_ = fade && fade->child() ? fade->child() : part;
    watched_->installEventFilter(this);
    // A part hidden before the filter was installed sends no further event, so its state is read
    // here. isHidden() is also true for a new widget not yet shown; the attribute tells a
    // deliberate hide from that.
    if (watched_->testAttribute(Qt::WA_WState_ExplicitShowHide) && watched_->isHidden()) hide();
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // These events follow a show or hide of the part itself. Plain Hide events also arrive when an
    // ancestor disappears, and would wrongly take the gap away along with the page.
    if (o == watched_ && (e->type() == QEvent::HideToParent || e->type() == QEvent::ShowToParent))
      setVisible(e->type() == QEvent::ShowToParent);
    return false;
  }

 private:
  QWidget* watched_;
};

// Stacks the parts with gaps[i] below parts[i] and nothing below the last, so gaps needs one entry
// fewer than parts. No part may be null, since GapBelow uses its part at once.
QWidget* column(const std::vector<QWidget*>& parts, const std::vector<int>& gaps) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i + 1 < parts.size()) l->addWidget(new GapBelow(parts[i], gaps[i]));
    else l->addWidget(parts[i]);
  }
  return w;
}

QWidget* gap(int h) {
  auto* w = new QWidget;
  w->setFixedHeight(h);
  return w;
}

// The place in the entrance order, from 0 for the header to 5 for notifications. A name not in the
// list, such as signOut, gets 6 and follows them all.
int fadeIndex(const QString& name) {
  static const QStringList order{"header", "tiles", "payment", "offline", "info", "notifications"};
  const int i = int(order.indexOf(name));
  return i < 0 ? 6 : i;
}

}  // namespace

// Takes the number at the start of the label and passes it to formatMoney. "450 000 so'm" collects
// 450000, skipping the space inside and stopping at the s; "1 250.50" collects 1250.50. A second
// dot ends the number. A label that does not begin with a digit, even one with a leading space, is
// returned unchanged.
QString paymentSumText(const QString& amountLabel) {
  QString run;
  bool dot = false;
  qsizetype i = 0;
  for (; i < amountLabel.size(); ++i) {
    const QChar c = amountLabel.at(i);
    // isDigit() also accepts digits of other scripts; the bound of 128 keeps the number to 0-9.
    if (c.isDigit() && c.unicode() < 128) run.append(c);
    else if (isBlank(c) && !run.isEmpty()) continue;
    else if (c == QLatin1Char('.') && !dot && !run.isEmpty()) {
      dot = true;
      run.append(c);
    } else
      break;
  }
  if (run.isEmpty()) return amountLabel;
  return formatMoney(run);
}

// Blocked wins over paid: a month that is both shows its own statusLabel and not the active text.
QString paymentChipLabel(const MyPaymentState& s) {
  return s.isPaid && !s.isBlocked ? QStringLiteral("Faol · to'langan") : s.statusLabel;
}

// Gives the rows in display order, three or four of them. The method label is lowered because it
// follows the sum in the middle of a line.
std::vector<std::pair<QString, QString>> paymentRows(const MyPaymentState& s) {
  std::vector<std::pair<QString, QString>> out;
  out.emplace_back(s.period.monthTitle + QStringLiteral(" oyi (oldindan)"),
                   s.isPaid ? paymentSumText(s.amountLabel) + QStringLiteral(" so'm · ") + s.methodLabel.toLower()
                            : QStringLiteral("Kiritilmagan"));
  out.emplace_back(QStringLiteral("Oylik to'lov"), moneySom(s.monthlyFee));
  // Needs both the flag and an amount. The days are optional, and 12 of them add " · 12 kun" after
  // the sum.
  if (s.isProrated && s.expectedAmount) {
    QString v = moneySom(*s.expectedAmount);
    if (s.proratedDays) v += QStringLiteral(" · ") + QString::number(*s.proratedDays) + QStringLiteral(" kun");
    out.emplace_back(QStringLiteral("Birinchi oy (qisman)"), v);
  }
  out.emplace_back(QStringLiteral("Muddat"), s.dueLabel);
  return out;
}

std::optional<QString> paymentBlockNotice(const MyPaymentState& s) {
  if (!s.isBlocked) return std::nullopt;
  // A block without a reason gets the text for a payment not entered, so the notice does not begin
  // with the bare separator.
  return s.blockReason.value_or(QStringLiteral("To'lov kiritilmagan")) + QStringLiteral(" · adminga murojaat qiling");
}

QString profileDate(const QDateTime& at) {
  static const char* const months[] = {"yanvar", "fevral", "mart",    "aprel",   "may",    "iyun",
                                       "iyul",   "avgust", "sentabr", "oktabr",  "noyabr", "dekabr"};
  // A fixed shift of five hours from UTC, independent of the device's own zone. 20:30 UTC on 31
  // March becomes 01:30 on 1 April and is shown as "1-aprel" and the year.
  const QDateTime t = at.toUTC().addSecs(5 * 3600);
  const QDate d = t.date();
  // Must stand before the table lookup: an invalid date has month 0 and would read months[-1].
  if (!d.isValid()) return QString();
  return QStringLiteral("%1-%2 %3").arg(d.day()).arg(QLatin1String(months[d.month() - 1])).arg(d.year());
}

QString profileSubtitle(const MeProfile& p) { return p.branch ? p.branch->name : user_role::label(p.role); }

// Rows follow the parts the profile has: with neither student nor branch, only Telefon and Holat
// remain.
std::vector<std::pair<QString, QString>> profileInfoRows(const MeProfile& p) {
  std::vector<std::pair<QString, QString>> out;
  out.emplace_back(QStringLiteral("Telefon"), p.phone.isEmpty() ? QStringLiteral("—") : p.phone);
  if (p.student) {
    out.emplace_back(QStringLiteral("Sinf"),
                     p.student->grade ? QString::number(*p.student->grade) + QStringLiteral("-sinf") : QStringLiteral("—"));
    out.emplace_back(QStringLiteral("Kelgan sana"), profileDate(p.student->enrolledAt));
  }
  if (p.branch) {
    out.emplace_back(QStringLiteral("Tuman"), p.branch->district);
    out.emplace_back(QStringLiteral("Oylik to'lov"), moneySom(p.branch->monthlyFee));
  }
  // A profile without a student counts as ochiq, by the same condition infoCard uses for its chip,
  // so text and chip agree.
  out.emplace_back(QStringLiteral("Holat"), chipText(p.student && p.student->isBlocked ? StatusChipKind::bloklangan
                                                                                       : StatusChipKind::ochiq));
  return out;
}

// Names the groups of items for each form. relayout reads the groups by index, so their number and
// order are fixed per form: one for column, two for twoPane, three for grid. Each name must be one
// that item knows.
ProfileArrangement profileArrangement(bool compact, double listWidth) {
  if (compact)
    return {QStringLiteral("column"),
            {{"header", "tiles", "payment", "offline", "info", "notifications", "gemini", "signOut"}}};
  // The width is what remains inside the page padding: 840 gives two panes and 839 the grid.
  // compact is tested first and wins at any width.
  if (listWidth >= 840)
    return {QStringLiteral("twoPane"),
            {{"header", "tiles", "notifications", "gemini", "signOut"}, {"payment", "info", "offline"}}};
  // Notifications and gemini share one name here, so the invisible gemini row does not take up a
  // card of the grid.
  return {QStringLiteral("grid"), {{"header", "tiles"}, {"payment", "info", "offline", "notifications+gemini"}, {"signOut"}}};
}

OfflineCardLook offlineCardLook(bool loading, bool failed, const QList<OfflinePackageRow>& rows,
                                const std::optional<DownloadProgress>& progress, int pending) {
  // At most one of loading and message gets set, and neither means that the rows are shown. An
  // empty list with a download under way falls in that last case, so the card does not claim that
  // nothing is loaded. Progress and pending texts are filled independently of this choice.
  OfflineCardLook look;
  if (loading)
    look.loading = true;
  else if (failed)
    look.message = QStringLiteral("Paket holati noma'lum");
  else if (rows.isEmpty() && !progress)
    look.message = QStringLiteral("Hali yuklanmagan");
  if (progress) {
    // With a total of 0 there is no fraction to draw, so the bar sweeps; the text still carries
    // the label and percent().
    look.indeterminate = progress->total == 0;
    look.progressText = progress->label + QStringLiteral(" · ") + QString::number(progress->percent()) + QLatin1Char('%');
  }
  if (pending > 0) look.pendingText = QString::number(pending) + QStringLiteral(" yozuv kutmoqda");
  return look;
}

// ---------------------------------------------------------------- tab

ProfileTab::ProfileTab(state::AsyncValue<MeProfile> profile, std::function<void()> onOpenNotifications, QWidget* parent)
    : state::ConsumerWidget(parent), profile_(std::move(profile)), onOpen_(std::move(onOpenNotifications)) {
  setObjectName(QStringLiteral("ProfileTab"));
  lay_ = new QVBoxLayout(this);
  lay_->setContentsMargins(0, 0, 0, 0);
}

ProfileTab::~ProfileTab() = default;

// Before the first build the value is just stored for build() to use. Later the rebuild is forced,
// because new data often leaves the form's name as it was.
void ProfileTab::setProfile(const state::AsyncValue<MeProfile>& profile) {
  profile_ = profile;
  if (buildCount() > 0) relayout(true);
}

void ProfileTab::build() { relayout(true); }

void ProfileTab::resizeEvent(QResizeEvent* e) {
  state::ConsumerWidget::resizeEvent(e);
  // Unforced, so a resize that stays within one form keeps the cards and whatever state they hold.
  if (buildCount() > 0) relayout(false);
}

// Makes a new widget for one name, wrapped in its entrance; the two gemini names return before
// that wrapping, and an unknown name gives nullptr. The profile value is read first, so this may
// be called only while profile_ has one, which relayout checks before it picks an arrangement.
QWidget* ProfileTab::item(const QString& name) {
  const MeProfile& p = profile_.value();
  QWidget* w = nullptr;
  if (name == QLatin1String("header")) w = new HeroWithNotificationBell(new ProfileHeader(p));
  else if (name == QLatin1String("tiles")) w = new StatTiles;
  else if (name == QLatin1String("payment")) w = new PaymentCard;
  else if (name == QLatin1String("offline")) w = new OfflineContentCard;
  else if (name == QLatin1String("info")) w = infoCard(p);
  else if (name == QLatin1String("notifications")) w = new NotificationsRow(onOpen_);
  else if (name == QLatin1String("gemini")) return new GeminiRow;
  else if (name == QLatin1String("notifications+gemini"))
    return column({item(QStringLiteral("notifications")), new GeminiRow}, {0});
  else if (name == QLatin1String("signOut")) {
    QPointer<ProfileTab> self(this);
    AppButton::Options o;
    o.label = QStringLiteral("Chiqish");
    o.kind = AppButtonKind::soft;
    o.expand = true;
    o.icon = AppIcons::logout;
    o.onPressed = [self] {
      if (!self) return;
      AuthController& auth = self->read(authControllerProvider.notifier());
      // The logout runs detached from the button's handler, which returns at once. The controller
      // is looked up at the press and not when the button is built.
      runDetached(auth.logout(), "logout");
    };
    auto* b = new AppButton(o);
    b->setObjectName(QStringLiteral("signOutButton"));
    w = b;
  }
  if (!w) return nullptr;
  const int i = fadeIndex(name);
  return new FadeUp(w, FadeUp::stagger(i), i == 0 ? 10 : 8);
}

// Works out the form's name first and creates widgets only after that, so an unforced call that
// finds the same form costs no rebuild.
void ProfileTab::relayout(bool force) {
  QString form;
  ProfileArrangement arr;
  // The skeleton needs neither a value nor an error. A reload that still holds the old profile
  // goes on to show it, and an error counts only when there is no value.
  if (profile_.isLoading() && !profile_.hasValue() && !profile_.hasError()) {
    form = QStringLiteral("skeleton");
  } else if (!profile_.hasValue()) {
    form = QStringLiteral("error");
  } else {
    // The same padding the list is given below, so the choice rests on the width the cards really
    // get. With 22 on each side, a tab 884 wide leaves 840 and is the first to get two panes.
    const QMarginsF pad = appPadding(this, false, 10);
    arr = profileArrangement(AppContext::of(this).isCompact(), width() - pad.left() - pad.right());
    form = arr.form;
  }
  if (!force && form == shown_) return;
  shown_ = form;
  QWidget* next = nullptr;
  QPointer<ProfileTab> self(this);
  if (form == QLatin1String("skeleton")) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    const QMarginsF pad = appPadding(this, false, 10);
    l->setContentsMargins(int(pad.left()), int(pad.top()), int(pad.right()), 0);
    auto* box = new ProfileCard;
    // Holds the header's place, with a circle as large as the one for the initials.
    box->setFixedHeight(190);
    Skeleton::Options c;
    c.circle = true;
    c.width = 68;
    c.height = 68;
    box->column()->addWidget(new Skeleton(c), 0, Qt::AlignCenter);
    l->addWidget(box);
    l->addSpacing(18);
    auto* card = new ProfileCard;
    card->column()->addWidget(new SkeletonParagraph(5));
    l->addWidget(card);
    // Takes the spare height, so the two placeholder cards stay at the top and are not spread out.
    l->addStretch(1);
    next = w;
  } else if (form == QLatin1String("error")) {
    StateView::Options o;
    o.icon = AppIcons::errorOutline;
    o.title = QStringLiteral("Ma'lumot olinmadi");
    o.message = profile_.errorText();
    o.tone = StateTone::danger;
    o.actionLabel = QStringLiteral("Qayta urinish");
    // The tab does not watch this provider itself, so the result of the retry has to come in
    // through setProfile.
    o.onAction = [self] {
      if (self) self->container().invalidate(studentMeProvider);
    };
    next = new StateView(o);
  } else {
    std::vector<LazyItem> items;
    // Built as plain columns: every card is a small widget of its own.
    auto build = [self](const std::vector<QString>& names) -> QWidget* {
      std::vector<QWidget*> parts;
      std::vector<int> gaps;
      for (size_t i = 0; i < names.size(); ++i) {
        parts.push_back(self->item(names[i]));
        // Gaps are 18, except between notifications and gemini: gemini has no height, and a second
        // 18 would double the space. The left pane so gets 18, 18, 0 and 18.
        if (i + 1 < names.size())
          gaps.push_back(names[i] == QLatin1String("notifications") && names[i + 1] == QLatin1String("gemini") ? 0 : 18);
      }
      return column(parts, gaps);
    };
    if (arr.form == QLatin1String("column")) {
      items.push_back(LazyItem::adopt(build(arr.groups[0])));
    } else if (arr.form == QLatin1String("twoPane")) {
      items.push_back(LazyItem::adopt(new AppTwoPane(build(arr.groups[0]), build(arr.groups[1]), 22)));
    } else {
      // Payment, info, offline and the notifications column in a grid of
      // cards of at least 300 px, 18 apart.
      std::vector<std::function<QWidget*()>> cards;
      // The grid gets functions and not finished widgets, so each captures the name by value and
      // checks the tab before calling item. Two columns need 300 + 18 + 300 = 618.
      for (const QString& n : arr.groups[1])
        cards.push_back([self, n]() -> QWidget* { return self ? self->item(n) : new QWidget; });
      items.push_back(LazyItem::adopt(build(arr.groups[0])));
      // The grid is a list item of its own, outside column() and its GapBelow wrappers, so the
      // space above and below it has to be items too.
      items.push_back(LazyItem::widget([] { return gap(18); }));
      items.push_back(LazyItem(std::make_shared<CardGrid>(std::move(cards), 300, 18)));
      items.push_back(LazyItem::widget([] { return gap(18); }));
      items.push_back(LazyItem::adopt(build(arr.groups[2])));
    }
    auto* list = new LazyListView(std::move(items), appPadding(this, false, 10));
    list->setObjectName(QStringLiteral("profileList"));
    next = list;
  }
  // The old content leaves only after the new one is complete, and its deletion is deferred, so a
  // button inside it whose handler is still running is not destroyed under that handler.
  if (content_) {
    lay_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  content_ = next;
  lay_->addWidget(content_);
}
