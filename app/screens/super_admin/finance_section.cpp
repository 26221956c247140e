/*
 * Shows one finance result as figure cards and a branch table, and saves the matching CSV to disk.
 * build() stores the watched result in finance_, and relist() turns finance_, status_ and busy_
 * into the button's state and the list's items, so a change to one of them shows once relist()
 * runs. The button leads through download() to the coroutine runDownload(), which calls relist()
 * as it starts and again as it ends. The coroutine can outlive the section, so it works on its own
 * copies and touches members after a wait only when the section still exists.
 */
#include "screens/super_admin/finance_section.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include "core/admin_providers.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/offline_service.h"
#include "screens/branch_admin/desk_parts.h"
#include "screens/super_admin/admin_shared.h"
#include "screens/super_admin/network_rules.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_icons.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/layout_rows.h"
#include "widgets/lazy_list.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"

Q_LOGGING_CATEGORY(lcNetworkFinance, "zarvek.admin.finance", QtDebugMsg)

namespace {

constexpr char16_t kBankIcon = 0xe84f;  // Material "account_balance"

// The last download's outcome: a full-width box in the success or danger
// colours with bold 12.5-px text.
class StatusLine : public QWidget {
 public:
  // Fill and text colour come from one notice palette picked by the outcome. Both are fixed here,
  // so a new outcome needs a new StatusLine.
  StatusLine(const QString& text, bool saved) : saved_(saved) {
    setObjectName(QStringLiteral("reportStatus"));
    const ChipPalette pal = noticePalette(saved ? NoticeTone::success : NoticeTone::danger);
    fill_ = pal.background;
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(16, 12, 16, 12);
    auto* t = new AppText(text, desk::text(12.5, 700, pal.foreground.rgba()));
    t->setObjectName(QStringLiteral("statusText"));
    l->addWidget(t);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawRoundedRect(rect(), 12, 12);
  }

 private:
  bool saved_;
  QColor fill_;
};

// The download button's holder: the button's own size beside the header
// text, the full width under it in a compact window.
class DownloadHolder : public QWidget {
 public:
  // The holder becomes the button's Qt parent and deletes it in the end, while the section keeps a
  // plain pointer to it.
  explicit DownloadHolder(AppButton* button) : button_(button) { button_->setParent(this); }
  QSize sizeHint() const override {
    const QSize b = button_->sizeHint();
    return compact() ? QSize(QWIDGETSIZE_MAX, b.height()) : b;
  }

 protected:
  // No layout manages the button, so it follows the holder's size only through this call.
  void resizeEvent(QResizeEvent*) override { button_->setGeometry(rect()); }
  bool event(QEvent* e) override {
    // The button changes form first, because sizeHint() reads the button's own hint;
    // updateGeometry() then tells the parent layout that the hint has changed. A compact window
    // turns the button's compact form off and stretches it instead.
    if (e->type() == AppContext::eventType()) {
      button_->setCompact(!compact());
      button_->setExpand(compact());
      updateGeometry();
    }
    return QWidget::event(e);
  }

 private:
  bool compact() const { return AppContext::of(this).isCompact(); }
  AppButton* button_;
};

QWidget* kpi(const NetworkFinance& f) {
  auto* grid = new KpiGrid({new KpiCard(QStringLiteral("KIRIM (TO'LOVLAR)"), moneySom(f.income), f.incomeHint(),
                                        QColor::fromRgba(AppColors::success)),
                            new KpiCard(QStringLiteral("CHIQIM"), moneySom(f.expense), std::nullopt,
                                        QColor::fromRgba(AppColors::danger)),
                            new KpiCard(QStringLiteral("SOF FOYDA"), moneySom(f.profit), f.marginLabel())},
                           14, 1);
  grid->setObjectName(QStringLiteral("financeKpi"));
  return grid;
}

// The cells are builders that make their widget when the table asks for one, so each lambda holds
// its own copy of the row and none refers to f, which may be gone by then.
std::shared_ptr<TableCard> financeTable(const NetworkFinance& f) {
  if (f.items.isEmpty())
    return std::make_shared<TableCard>(std::nullopt, LazyItem::widget([] {
      return static_cast<QWidget*>(StateView::empty(kBankIcon, QStringLiteral("Filial yo'q")));
    }));
  std::vector<AppColumn> columns{
      {QStringLiteral("FILIAL"), 13},
      {QStringLiteral("KIRIM"), 10},
      {QStringLiteral("CHIQIM"), 10},
      {QStringLiteral("FOYDA"), 10},
      {QStringLiteral("MARJA"), 10, Qt::AlignRight},
  };
  const QColor grey = QColor::fromRgba(AppColors::mutedText);
  std::vector<AppDataRow> rows;
  for (const NetworkFinanceRow& r : f.items) {
    AppDataRow dr;
    dr.cells.push_back([r](const CellContext&) -> QWidget* { return new AdminCell(r.name, std::nullopt, 800); });
    dr.cells.push_back([r, grey](const CellContext&) -> QWidget* { return new AdminCell(moneySom(r.income), grey); });
    dr.cells.push_back([r, grey](const CellContext&) -> QWidget* { return new AdminCell(moneySom(r.expense), grey); });
    dr.cells.push_back([r](const CellContext&) -> QWidget* { return new AdminCell(moneySom(r.profit), std::nullopt, 800); });
    dr.cells.push_back([r](const CellContext&) -> QWidget* {
      // Text and colour are read from the same label: "32.50" shows as "32.5%" in green, "28" as
      // "28%" in orange.
      auto* t = new AppText(network_rules::marginText(r.margin),
                            desk::heading(13.5, 800, network_rules::marginColour(r.margin), true));
      t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      t->setObjectName(QStringLiteral("margin"));
      return t;
    });
    rows.push_back(std::move(dr));
  }
  return std::make_shared<TableCard>(std::nullopt, LazyItem(std::make_shared<AppDataTable>(columns, rows, 620)));
}

// The text of a download's failure: an ApiException's message as it is,
// anything else after "Fayl saqlanmadi: " (and logged).
QString failureText(std::exception_ptr failure) {
  // A stored exception shows its type only when thrown again. Handlers are tried in order, so the
  // ApiException one has to stay ahead of the general one; a type outside std::exception leaves by
  // the last return, with no detail to show.
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return e.message();
  } catch (const std::exception& e) {
    qCDebug(lcNetworkFinance) << "report failed:" << e.what();
    return QStringLiteral("Fayl saqlanmadi: ") + QString::fromUtf8(e.what());
  } catch (...) {
    qCDebug(lcNetworkFinance) << "report failed";
  }
  return QStringLiteral("Fayl saqlanmadi");
}

}  // namespace

NetworkFinanceSection::NetworkFinanceSection(QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(QStringLiteral("NetworkFinanceSection"));
  AppButton::Options bo;
  bo.label = QStringLiteral("Hisobot yuklash");
  bo.icon = AppIcons::download;
  bo.kind = AppButtonKind::soft;
  bo.compact = true;
  bo.onPressed = [this] { download(); };
  download_ = new AppButton(bo);
  download_->setObjectName(QStringLiteral("download"));
  headerText_ = new AppText(QString(), desk::text(13, 600, AppColors::mutedText));
  // The header is made once and kept, unlike the other rows, so the button and its busy state
  // carry over from one relist() to the next.
  header_ = new HeaderRow(headerText_, new DownloadHolder(download_));
  list_ = new LazyListView;
  Refreshable::Options ro;
  ro.providers = {RefreshProvider(networkFinanceProvider)};
  ro.child = list_;
  refresh_ = new Refreshable(ro, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(refresh_);
}

// Keeping the result in finance_ lets runDownload() call relist() on its own, without another
// watch.
void NetworkFinanceSection::build() {
  finance_ = watch(networkFinanceProvider);
  relist();
}

// Replaces the whole list with one of three outcomes: an error with a retry, the figures, or a
// placeholder while there is neither. The error is tested first and so wins over a value.
void NetworkFinanceSection::relist() {
  QPointer<NetworkFinanceSection> self(this);
  download_->setBusy(busy_);
  std::vector<LazyItem> items;
  if (finance_.hasError()) {
    const QString message = finance_.errorText();
    items.push_back(LazyItem::widget([self, message]() -> QWidget* {
      return StateView::error(message, [self] {
        if (self) self->container().invalidate(networkFinanceProvider);
      });
    }));
  } else if (const NetworkFinance* f = finance_.valueOrNull()) {
    // The builders below may run after finance_ has been replaced, so they capture this copy and
    // not the pointer f.
    const NetworkFinance data = *f;
    headerText_->setText(data.periodTitle + QStringLiteral(" · ") + data.formula);
    // The header joins the list only beside figures; with an error or a placeholder the download
    // button is not among the items.
    items.push_back(LazyItem::fadeUp(LazyItem::adopt(header_), {}, 10));
    // status_ outlasts a rebuild, so the last outcome stays above the figures until the next
    // download resets it.
    if (status_) {
      items.push_back(LazyItem::widget([] { return desk::gap(14); }));
      const QString text = *status_;
      const bool saved = statusKind_ == StatusKind::saved;
      items.push_back(LazyItem::widget([text, saved]() -> QWidget* { return new StatusLine(text, saved); }));
    }
    items.push_back(LazyItem::widget([] { return desk::gap(14); }));
    items.push_back(LazyItem::fadeUp(LazyItem::widget([data] { return kpi(data); }), FadeUp::stagger(1), 10));
    items.push_back(LazyItem::widget([] { return desk::gap(18); }));
    items.push_back(LazyItem::fadeUp(LazyItem(financeTable(data)), FadeUp::stagger(2), 10));
  } else {
    items.push_back(LazyItem::widget([] { return static_cast<QWidget*>(new SkeletonCard(300)); }));
  }
  list_->setChildren(std::move(items));
}

// Does nothing while a download runs or before there are figures, since the period on screen is
// needed for the comparison in runDownload().
void NetworkFinanceSection::download() {
  if (busy_) return;
  const NetworkFinance* f = finance_.valueOrNull();
  if (!f) return;
  runDetached(runDownload(*f), "network finance report");
}

// Takes the figures by value: a reference into finance_ could go stale during any co_await, when
// build() may store a new result.
QCoro::Task<void> NetworkFinanceSection::runDownload(NetworkFinance onScreen) {
  QPointer<NetworkFinanceSection> self(this);
  // The coroutine holds the container and the repository itself, because the requests and the
  // invalidate below can run after the section has gone.
  const state::KeptContainer kept = keepContainer();
  const std::shared_ptr<AdminRepository> repo = container().read(adminRepositoryProvider);
  // Set before the first co_await, so a second press already finds the download running; the old
  // status line goes at the same moment.
  busy_ = true;
  status_.reset();
  relist();
  std::optional<QString> status;
  bool saved = false;
  try {
    // The server names the period itself; a month may turn over between the
    // figures on screen and the report, so the key is read around the CSV.
    QCoro::Task<NetworkFinance> first = repo->networkFinance();
    const NetworkFinance before = co_await std::move(first);
    QCoro::Task<QString> report = repo->networkFinanceCsv();
    QString csv = co_await std::move(report);
    QCoro::Task<NetworkFinance> second = repo->networkFinance();
    const NetworkFinance after = co_await std::move(second);
    // If the key was "P1" before the CSV and "P2" after it, the text may belong to either period,
    // so it is fetched again and saved under "P2". Equal keys keep the first CSV.
    if (after.periodKey != before.periodKey) {
      QCoro::Task<QString> again = repo->networkFinanceCsv();
      csv = co_await std::move(again);
    }
    // Compared with the key on screen and not with the one read before the CSV: the figures may
    // have been loaded long ago, and then they need a reload even if the period held still during
    // the download.
    if (after.periodKey != onScreen.periodKey) kept.invalidate(networkFinanceProvider);
    const QString path = QDir(network_rules::reportFolder()).filePath(network_rules::reportFileName(after.periodKey));
    // A filled optional means failure here; an empty one means the file is in place.
    if (const std::optional<QString> error = network_rules::writeReport(path, csv)) {
      status = QStringLiteral("Fayl saqlanmadi: ") + *error;
    } else {
      saved = true;
      status = QStringLiteral("Hisobot saqlandi: ") + QDir::toNativeSeparators(path);
    }
  } catch (...) {
    // A failed request ends as status text instead of leaving the coroutine, so the busy mark
    // below is cleared in this case too.
    status = failureText(std::current_exception());
  }
  // The file stays written when the section has gone; only the line is skipped.
  if (!self) co_return;
  // Has to drop before relist(), which passes it on to the button.
  busy_ = false;
  status_ = std::move(status);
  statusKind_ = saved ? StatusKind::saved : StatusKind::failed;
  relist();
}
