/*
 * Runs the question bank page: it shows one page of questions with a source filter, and sends
 * regenerate, add and delete requests. build() stores the watched page and filter, and relist()
 * replaces the list items when what they show has changed. The three requests are coroutines of
 * one shape: begin() marks the section busy and clears old notices, the request is awaited, and
 * finish() ends the busy state and keeps the message or error for relist() to show. The form, the
 * tabs and the regenerate row are made once in the constructor and adopted into each loaded list.
 */
#include "screens/super_admin/questions_section.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/action_guard.h"
#include "core/admin_providers.h"
#include "core/failure_text.h"
#include "core/api_exception.h"
#include "core/offline_service.h"
#include "screens/super_admin/admin_shared.h"
#include "theme/app_colors.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_responsive.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/form_fields.h"
#include "widgets/lazy_list.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"
#include "widgets/retire.h"

namespace {

constexpr char16_t kQuizIcon = 0xf04c;   // Material "quiz"
constexpr char16_t kRenewIcon = 0xe863;  // Material "autorenew"

QWidget* gap(int h) {
  auto* w = new QWidget;
  w->setFixedHeight(h);
  return w;
}

qint64 countOf(const QJsonValue& v) {
  // A missing key, a string or a non-finite number counts as 0. A fraction is cut off, so 3.9
  // becomes 3.
  if (!v.isDouble() || !std::isfinite(v.toDouble())) return 0;
  // A count past 2^53 is no count; the cast stays defined.
  return qint64(std::clamp(v.toDouble(), -9007199254740992.0, 9007199254740992.0));
}

AppTextField* field(const QString& hint, AppKeyboard keyboard, FieldValidator validator, const QString& name) {
  AppTextField::Options o;
  o.hint = hint;
  o.keyboardType = keyboard;
  // An empty validator is allowed; the distractors field passes one because it may be left blank.
  o.validator = std::move(validator);
  auto* f = new AppTextField(o);
  f->setObjectName(name);
  return f;
}

// The add form's four fields in question_rules::fieldColumns columns, 18
// across and 14 between rows.
class FieldGrid : public PlacedBox {
 public:
  explicit FieldGrid(std::vector<QWidget*> items) : items_(std::move(items)) {
    // The grid becomes the parent of its fields, while items_ keeps the order in which placeRows
    // receives them.
    for (QWidget* w : items_) w->setParent(this);
  }
  // The height depends on the width, so the hint picks a width of 900 and asks for the height that
  // goes with it.
  QSize sizeHint() const override { return {900, heightForWidth(900)}; }

 protected:
  int place(int width, bool apply) const override {
    // The column count is worked out again on each pass because it depends on the width: the four
    // fields fill one row at 4 columns, two rows at 2 and four rows at 1.
    const int n = question_rules::fieldColumns(AppContext::of(this), width);
    return DataTableLayout::placeRows(items_, n, width, 18, 14, false, 0, apply);
  }

 private:
  std::vector<QWidget*> items_;
};

ChipPalette sourcePalette(const QString& source) {
  if (source == QLatin1String("AVTO")) return {QColor::fromRgba(0xFFEFE6FD), QColor::fromRgba(0xFF5B0EC7)};
  // Any source other than AVTO lands here, so an unknown value still gets a readable pill.
  return {QColor::fromRgba(0xFFFDEEDC), QColor::fromRgba(0xFFD96D0A)};
}

std::shared_ptr<LazyBlock> questionTable(const QuestionPage& page, std::function<void(const QuestionRow&)> onRemove) {
  // The lambda owns copies of page and onRemove, so it can build the table after the caller's
  // variables have gone.
  return std::make_shared<LazyBlockBuilder>([page, onRemove]() -> std::shared_ptr<const LazyBlock> {
    if (page.items.isEmpty())
      return std::make_shared<TableCard>(std::nullopt, LazyItem::widget([] {
        return static_cast<QWidget*>(StateView::empty(kQuizIcon, QStringLiteral("Savol topilmadi")));
      }));
    std::vector<AppColumn> columns{
        {QStringLiteral("QADAM"), 6},
        {QStringLiteral("SAVOL"), 20, Qt::AlignLeft, false, true},
        {QStringLiteral("TUR"), 9},
        {QStringLiteral("TO'G'RI JAVOB"), 12, Qt::AlignLeft, false, true},
        {QStringLiteral("MANBA"), 8},
        {QStringLiteral("AMAL"), 8, Qt::AlignRight, true},
    };
    std::vector<AppDataRow> rows;
    for (const QuestionRow& r : page.items) {
      AppDataRow dr;
      dr.cells.push_back([r](const CellContext& c) -> QWidget* {
        AppTextStyle s = adminText(13.5, 700, AppColors::ink);
        s.family = AppFamily::sora;
        // In the table the QADAM heading names the number, so step 40 reads "40"; in a card the
        // cell says "Qadam 40" by itself.
        return new AppText(c.inCard ? QStringLiteral("Qadam %1").arg(r.stepId) : QString::number(r.stepId), s);
      });
      dr.cells.push_back([r](const CellContext&) -> QWidget* { return new AdminCell(r.prompt, std::nullopt, 600, 6); });
      dr.cells.push_back([r](const CellContext&) -> QWidget* {
        return new AdminCell(r.typeLabel, QColor::fromRgba(AppColors::mutedText), 600);
      });
      dr.cells.push_back([r](const CellContext&) -> QWidget* {
        return new AdminCell(r.correctAnswer, QColor::fromRgba(AppColors::success), 800);
      });
      dr.cells.push_back([r](const CellContext&) -> QWidget* {
        return leftCentred(new AdminPill(r.sourceLabel, sourcePalette(r.source), 10.5));
      });
      dr.cells.push_back([r, onRemove](const CellContext& c) -> QWidget* {
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("action:") + r.id);
        auto* l = new QHBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        // Editable rows get a delete button. The others get a plain note whose tooltip names the
        // vocabulary entry, or a general text when r.vocab is not set.
        if (r.editable) {
          AppButton::Options o;
          o.label = QStringLiteral("O'chirish");
          o.kind = AppButtonKind::ghost;
          o.compact = true;
          o.expand = c.inCard;
          o.onPressed = [onRemove, r] { onRemove(r); };
          // In the table the stretch pushes the button to the right edge. In a card the button
          // expands instead, so there is no spare width to give away.
          if (!c.inCard) l->addStretch();
          l->addWidget(new AppButton(o));
        } else {
          auto* t = new AppText(QStringLiteral("Lug'atdan"), adminText(12, 600, AppColors::faintText));
          t->setToolTip(question_rules::plainTooltip(r.vocab.value_or(QStringLiteral("Lug'at birligidan yasalgan"))));
          // The note does not expand, so the side of the stretch decides its place: before it in
          // the table, which puts it right, and after it in a card, which puts it left.
          if (!c.inCard) l->addStretch();
          l->addWidget(t, 0, Qt::AlignVCenter);
          if (c.inCard) l->addStretch();
        }
        return holder;
      });
      // Inactive questions stay in the list and are told apart by dimming.
      dr.dimmed = !r.isActive;
      dr.stillCells = !r.editable;  // a delete button answers the pointer
      rows.push_back(std::move(dr));
    }
    return std::make_shared<TableCard>(std::nullopt, LazyItem(std::make_shared<AppDataTable>(columns, rows, 820)));
  });
}

}  // namespace

// ---------------------------------------------------------------- rules

namespace question_rules {

std::optional<QString> stepError(const QString& text) {
  // No value means the text is valid; otherwise the error to show is returned. " 40 " passes after
  // trimming, while "0", "2001" and "4a" fail, and so does an empty text because toInt leaves ok
  // false. add() relies on this check when it parses the same text.
  bool ok = false;
  const int n = text.trimmed().toInt(&ok, 10);
  if (ok && n >= 1 && n <= 2000) return std::nullopt;
  return QStringLiteral("Qadam 1 dan 2000 gacha");
}

std::optional<QString> promptError(const QString& text) {
  // The length is taken after trimming, so "ab " counts as 2 and fails while "abc" passes.
  if (text.trimmed().size() >= 3) return std::nullopt;
  return QStringLiteral("Savol juda qisqa");
}

std::optional<QString> answerError(const QString& text) {
  if (!text.trimmed().isEmpty()) return std::nullopt;
  return QStringLiteral("Javob bo'sh bo'lmasin");
}

QStringList distractors(const QString& text) {
  QStringList out;
  // Blank parts are dropped, so "o'ttiz, , ellik," gives two entries, "o'ttiz" and "ellik". Order
  // and duplicates are kept, and an empty text gives an empty list.
  for (const QString& part : text.split(QLatin1Char(',')))
    if (const QString t = part.trimmed(); !t.isEmpty()) out.push_back(t);
  return out;
}

QString generationMessage(const QJsonObject& answer) {
  // With created 12 and skipped 30 this reads "Yangi: 12 · bor: 30"; a key missing from the answer
  // shows as 0.
  return QStringLiteral("Yangi: %1 · bor: %2").arg(countOf(answer.value("created"))).arg(countOf(answer.value("skipped")));
}

QString deleteMessage(const QJsonObject& answer) {
  const QJsonValue m = answer.value("message");
  // The server's own wording is used when it sends a string; a missing message or another type
  // falls back to the fixed text.
  return m.isString() ? m.toString() : QStringLiteral("Savol o'chirildi");
}

int fieldColumns(const AppContextData& ctx, double width) {
  // The wider limit has to be tested first, since a width that passes it also passes the second.
  // With limits of 860 and 520, a width of 600 gives 2 columns and 519 gives 1.
  if (width >= scaledWidth(ctx, 860)) return 4;
  if (width >= scaledWidth(ctx, 520)) return 2;
  return 1;
}

QString plainTooltip(const QString& text) {
  // A tooltip that looks like markup is drawn as rich text; escaped inside a
  // paragraph of its own it reads exactly as sent, line breaks included.
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace question_rules

// ---------------------------------------------------------------- section

QuestionsSection::QuestionsSection(QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(QStringLiteral("QuestionsSection"));
  AppButton::Options ro;
  ro.label = QStringLiteral("Savollarni yangilash");
  ro.icon = kRenewIcon;
  ro.onPressed = [this] { regenerate(); };
  regenerate_ = new AppButton(ro);
  regenerateRow_ = new FormFooter(regenerate_);

  // The inputs are kept as members because they are used long after this point: add() reads them,
  // follow() enables or disables them, and runAdd() clears three of them after a success.
  step_ = field(QStringLiteral("40"), AppKeyboard::number, &question_rules::stepError, QStringLiteral("step"));
  prompt_ = field(QStringLiteral("«forty» — o'zbekchasi?"), AppKeyboard::text, &question_rules::promptError,
                  QStringLiteral("prompt"));
  answer_ = field(QStringLiteral("qirq"), AppKeyboard::text, &question_rules::answerError, QStringLiteral("answer"));
  distractors_ = field(QStringLiteral("o'ttiz, ellik, o'n"), AppKeyboard::text, {}, QStringLiteral("distractors"));

  auto* body = new QWidget;
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(0);
  // A lasting holder for the type pills. follow() replaces the pills themselves, and the slot
  // keeps their place at the top of the form. It needs its layout now because follow() adds to it.
  pillSlot_ = new QWidget;
  new QVBoxLayout(pillSlot_);
  pillSlot_->layout()->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(pillSlot_);
  bl->addSpacing(14);
  bl->addWidget(new FieldGrid({new LabeledField(QStringLiteral("QADAM"), step_, true),
                               new LabeledField(QStringLiteral("SAVOL MATNI"), prompt_, true),
                               new LabeledField(QStringLiteral("TO'G'RI JAVOB"), answer_, true),
                               new LabeledField(QStringLiteral("CHALG'ITUVCHI VARIANTLAR"), distractors_, false,
                                                QStringLiteral("Vergul bilan"))}));
  bl->addSpacing(14);
  AppButton::Options ao;
  ao.label = QStringLiteral("Savol qo'shish");
  ao.onPressed = [this] { add(); };
  add_ = new AppButton(ao);
  bl->addWidget(new FormFooter(add_));
  PanelCard::Options po;
  po.eyebrow = QStringLiteral("MAXSUS SAVOL QO'SHISH");
  po.child = body;
  addCard_ = new PanelCard(po);

  // An invalid QVariant stands for "no source filter". The callback turns it into nullopt for the
  // filter, and build() turns nullopt back into an invalid QVariant to mark the tab.
  tabs_ = new SegmentedTabs({{QVariant(), QStringLiteral("Hammasi")},
                             {QStringLiteral("AVTO"), QStringLiteral("Avto")},
                             {QStringLiteral("MAXSUS"), QStringLiteral("Maxsus")}},
                            QVariant(), [this](const QVariant& v) {
                              container().read(questionFilterProvider.notifier())
                                  .source(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
                            });

  list_ = new LazyListView;
  Refreshable::Options rf;
  // A pull refetches the question page and leaves the chosen filter alone.
  rf.providers = {RefreshProvider(questionPageProvider)};
  rf.child = list_;
  refresh_ = new Refreshable(rf, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(refresh_);
  // Creates the first set of pills and applies the idle state. It has to come after the slot, the
  // four fields and both buttons exist, since it uses them without a null check.
  follow();
}

void QuestionsSection::build() {
  // Kept as a member because relist() and regenerate() also need the page when an action calls
  // them outside build().
  page_ = watch(questionPageProvider);
  filter_ = watch(questionFilterProvider);
  // The selected tab is set from the filter's state, so it also follows a change that did not come
  // from a click on the tabs.
  tabs_->setValue(filter_.source ? QVariant(*filter_.source) : QVariant());
  relist();
}

void QuestionsSection::setType(const QString& type) {
  // The type stays fixed while a request runs, in step with the pills, which follow() builds
  // disabled during that time.
  if (busy_) return;
  type_ = type;
  if (pills_) pills_->setValue(type);
}

void QuestionsSection::follow() {
  AppRetire::later(pills_);
  // The enabled flag is a constructor argument here, so a change of busy_ is shown by building a
  // new set. type_ carries the current choice over to it.
  pills_ = new ChoicePills({{QStringLiteral("EN_TO_UZ"), QStringLiteral("EN → UZ")},
                            {QStringLiteral("UZ_TO_EN"), QStringLiteral("UZ → EN")},
                            {QStringLiteral("LISTENING"), QStringLiteral("Tinglash")}},
                           type_, [this](const QVariant& v) { setType(v.toString()); }, !busy_);
  pills_->setObjectName(QStringLiteral("type"));
  pillSlot_->layout()->addWidget(pills_);
  // Fields and buttons take the same busy_ flag, so the form cannot be edited while its request is
  // under way. Callers set busy_ before they call follow().
  for (AppTextField* f : {step_, prompt_, answer_, distractors_}) f->setEnabledField(!busy_);
  regenerate_->setBusy(busy_);
  add_->setBusy(busy_);
}

void QuestionsSection::relist() {
  // A record of what the list is about to show: the page or its error, plus the last action's
  // notices. While a page is loading for the first time, both page parts stay empty.
  Listed now;
  if (page_.hasError()) now.pageError = page_.errorText();
  else if (const QuestionPage* p = page_.valueOrNull()) now.page = *p;
  now.error = error_;
  now.message = message_;
  // Nothing visible has changed, so the present items stay. For example, begin() changes neither
  // notice when none was shown, and the list is then left alone while the request runs.
  if (listed_ == now) return;
  listed_ = std::move(now);
  QPointer<QuestionsSection> self(this);
  std::vector<LazyItem> items;
  const QuestionPage* page = page_.valueOrNull();
  // An error replaces the whole page, form included, even if an older value is still held.
  if (page_.hasError()) {
    const QString message = page_.errorText();
    items.push_back(LazyItem::widget([self, message]() -> QWidget* {
      return StateView::error(message, [self] {
        if (self) self->container().invalidate(questionPageProvider);
      });
    }));
  } else if (!page) {
    // Neither an error nor a page: the first load is still under way.
    items.push_back(LazyItem::widget([] { return static_cast<QWidget*>(new SkeletonCard(320)); }));
  } else {
    const QuestionPage data = *page;
    // Adopted rather than built by a lambda, because the busy state is set on this one button
    // through regenerate_. The form card and the tabs are adopted below for the same reason:
    // members point into them.
    items.push_back(LazyItem::adopt(regenerateRow_));
    items.push_back(LazyItem::widget([] { return gap(14); }));
    items.push_back(LazyItem::fadeUp(LazyItem::widget([data]() -> QWidget* {
      return new KpiGrid(
          {new KpiCard(QStringLiteral("JAMI SAVOL"), QString::number(data.countTotal),
                       QStringLiteral("%1–%2 qadamlar").arg(data.fromStep).arg(data.toStep)),
           new KpiCard(QStringLiteral("AVTO (LUG'ATDAN)"), QString::number(data.countAvto),
                       QStringLiteral("EN→UZ · UZ→EN · tinglash"), QColor::fromRgba(0xFF5B0EC7)),
           new KpiCard(QStringLiteral("MAXSUS (QO'LDA)"), QString::number(data.countMaxsus),
                       QStringLiteral("Markaz qo'shgan savollar"), QColor::fromRgba(0xFFD96D0A))},
          14, 2);
    }), FadeUp::stagger(1), 8));
    items.push_back(LazyItem::widget([] { return gap(18); }));
    // The last action's outcome, each notice 14 px above what follows.
    auto notice = [&items](const std::optional<QString>& text, NoticeTone tone, const QString& name) {
      // No text adds neither a box nor a gap, so the form moves up when there is nothing to
      // report.
      if (!text) return;
      // The text is copied into the lambda because begin() clears error_ and message_ on the next
      // action.
      items.push_back(LazyItem::widget([t = *text, tone, name]() -> QWidget* {
        auto* n = new NoticeBox(t, tone);
        n->setObjectName(name);
        return n;
      }));
      items.push_back(LazyItem::widget([] { return gap(14); }));
    };
    notice(error_, NoticeTone::danger, QStringLiteral("error"));
    notice(message_, NoticeTone::success, QStringLiteral("message"));
    items.push_back(LazyItem::fadeUp(LazyItem::adopt(addCard_), FadeUp::stagger(2), 8));
    items.push_back(LazyItem::widget([] { return gap(18); }));
    items.push_back(LazyItem::fadeUp(LazyItem::adopt(tabs_), FadeUp::stagger(3), 8));
    items.push_back(LazyItem::widget([] { return gap(14); }));
    // The table keeps this callback, so it goes through the guarded pointer rather than a bare
    // this.
    auto onRemove = [self](const QuestionRow& row) {
      if (self) self->remove(row);
    };
    items.push_back(LazyItem::fadeUp(LazyItem(questionTable(data, onRemove)), FadeUp::stagger(4), 8));
    items.push_back(LazyItem::widget([] { return gap(14); }));
    // A page change is sent to the filter, which holds the page number beside the source, and not
    // to the list directly.
    auto onPage = [self](qint64 n) {
      if (self) self->container().read(questionFilterProvider.notifier()).page(n);
    };
    items.push_back(LazyItem::widget([data, onPage]() -> QWidget* {
      return new Pager(data.page, data.pageCount(), data.total, onPage, QStringLiteral("savol"));
    }));
  }
  list_->setChildren(std::move(items));
}

// ---------------------------------------------------------------- actions

void QuestionsSection::regenerate() {
  if (busy_) return;
  const QuestionPage* page = page_.valueOrNull();
  // The range is the one the loaded page reports. Without a page it is 1 to 2000, the same limits
  // stepError() accepts. A QCoro task starts running at once, so begin() has set busy_ before this
  // call returns and a second press stops at the check above.
  runDetached(runRegenerate(page ? page->fromStep : 1, page ? page->toStep : 2000), "questions regenerate");
}

void QuestionsSection::add() {
  if (busy_) return;
  if (!validateAll(addCard_)) return;  // the fields show why; nothing is sent
  NewQuestion q;
  // No ok flag is needed: validateAll() has just passed this text through stepError(), which trims
  // and parses it the same way.
  q.stepId = step_->text().trimmed().toInt(nullptr, 10);
  q.type = type_;
  q.prompt = prompt_->text().trimmed();
  q.correctAnswer = answer_->text().trimmed();
  q.distractors = question_rules::distractors(distractors_->text());
  runDetached(runAdd(std::move(q)), "question add");
}

// The id goes into the coroutine by value, because row is a reference that need not last until the
// answer arrives.
void QuestionsSection::remove(const QuestionRow& row) { runDetached(runRemove(row.id), "question delete"); }

void QuestionsSection::begin() {
  // Set before follow(), which reads it. The old notices are cleared before relist(), so the
  // outcome of an earlier action is not shown while a new one runs.
  busy_ = true;
  error_.reset();
  message_.reset();
  follow();
  relist();
}

void QuestionsSection::finish(std::optional<QString> message, std::optional<QString> error) {
  // The reverse of begin(), in the same order: the flag and the notices first, then the two
  // methods that display them. Passing an empty message or error removes that notice.
  busy_ = false;
  message_ = std::move(message);
  error_ = std::move(error);
  follow();
  relist();
}


QCoro::Task<void> QuestionsSection::runRegenerate(qint64 fromStep, qint64 toStep) {
  // The section may be deleted while the answer is awaited, so what is needed afterwards is held
  // in locals. self tells whether the section is still there, and kept and repo can be used
  // without it.
  QPointer<QuestionsSection> self(this);
  const state::KeptContainer kept = keepContainer();
  const std::shared_ptr<AdminRepository> repo = container().read(adminRepositoryProvider);
  begin();
  std::optional<QString> message, error;
  bool answered = false;
  try {
    QCoro::Task<QJsonObject> call = repo->generateQuestions(fromStep, toStep);
    const QJsonObject answer = co_await std::move(call);
    message = question_rules::generationMessage(answer);
  } catch (...) {
    // Called inside the handler, where the caught exception is still the current one; its text
    // becomes the error notice.
    const ActionFailure f = actionFailure();
    error = f.text;
    // Some failures leave open whether the server made the change. The page is then refetched
    // along with showing the error, so the list does not stay out of date.
    answered = f.mayBeDone();
  }
  // The bank changed for the desk's badge as well, even when this page has gone.
  if (message || answered) kept.invalidate(questionPageProvider);
  // After this resume, members may be touched only if the section still exists. The move comes
  // after the test of message above, which needs its value.
  if (self) finish(std::move(message), std::move(error));
}

QCoro::Task<void> QuestionsSection::runAdd(NewQuestion question) {
  QPointer<QuestionsSection> self(this);
  const state::KeptContainer kept = keepContainer();
  const std::shared_ptr<AdminRepository> repo = container().read(adminRepositoryProvider);
  begin();
  std::optional<QString> message, error;
  bool answered = false;
  try {
    QCoro::Task<void> call = repo->createQuestion(std::move(question));
    co_await std::move(call);
    message = QStringLiteral("Savol qo'shildi");
  } catch (...) {
    const ActionFailure f = actionFailure();
    error = f.text;
    answered = f.mayBeDone();
  }
  // Done before the check of self, so the refetch does not depend on the section being alive.
  if (message || answered) kept.invalidate(questionPageProvider);
  if (!self) co_return;
  // Cleared only after a success: when the request fails, the typed question stays in the form and
  // can be sent again.
  if (message) {
    // The step and the type stay for the next question.
    prompt_->setText(QString());
    answer_->setText(QString());
    distractors_->setText(QString());
  }
  finish(std::move(message), std::move(error));
}

QCoro::Task<void> QuestionsSection::runRemove(QString id) {
  QPointer<QuestionsSection> self(this);
  const state::KeptContainer kept = keepContainer();
  const std::shared_ptr<AdminRepository> repo = container().read(adminRepositoryProvider);
  begin();
  std::optional<QString> message, error;
  bool answered = false;
  try {
    QCoro::Task<QJsonObject> call = repo->deleteQuestion(id);
    const QJsonObject answer = co_await std::move(call);
    message = question_rules::deleteMessage(answer);
  } catch (...) {
    const ActionFailure f = actionFailure();
    error = f.text;
    answered = f.mayBeDone();
  }
  // After a definite failure neither condition holds, so the loaded page stays as it is and
  // finish() just adds the error notice.
  if (message || answered) kept.invalidate(questionPageProvider);
  if (self) finish(std::move(message), std::move(error));
}
