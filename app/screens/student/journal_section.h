// The "Jurnal" tab: the student's hourly journal of a day. The header with
// the written-hours counter and the day arrows stays above the pulled area;
// the composer writes the current hour's entry, today's entries are marked
// done with a tap, earlier days are read-only, and the mentor's note of the
// day closes the list. Offline the repository queues entries on the device.
#pragma once

#include <QtCore/QPointer>

#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

#include "core/models/journal_models.h"
#include "state/consumer_widget.h"
#include "widgets/form_fields.h"
#include "widgets/lazy_list.h"

class QVBoxLayout;

// The counter's two parts: countLabel split at "/", or the whole label and
// the number of journal hours when it has none.
struct JournalCount {
  QString written;
  QString of;
};
JournalCount journalCount(const QString& countLabel, qint64 hoursCount);

// What the composer shows for a day and the sending mark.
struct ComposerLook {
  bool open = false;  // false: the grey notice only
  QString prompt;
  bool fieldEnabled = false;
  bool buttonEnabled = false;
  bool buttonGrey = false;
  bool busy = false;
};
ComposerLook composerLook(bool canWriteNow, bool currentHourFilled, bool sending, const QString& currentHourLabel,
                          const QString& promptLabel);

// The date n days from a "YYYY-MM-DD" date; none when it does not parse.
std::optional<QString> shiftedJournalDate(const QString& date, int n);
// Entrance delay of the entry at position (from 1): 30 ms each, at most 240.
std::chrono::milliseconds journalEntryDelay(int position);
// Entries left and composer right from 840 px of tab width.
bool journalTwoPane(double tabWidth);

class JournalSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit JournalSection(QWidget* parent = nullptr);
  ~JournalSection() override;

  // "skeleton", "error", "single" or "twoPane".
  QString shownForm() const { return shown_; }
  bool sending() const { return sending_; }
  std::optional<QString> error() const { return error_; }
  QString draft() const { return draft_; }
  AppTextField* field() const { return field_; }
  QWidget* header() const { return header_; }

  void submit();
  void toggle(const JournalEntry& entry);
  void shiftDay(int n);

 protected:
  void build() override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<void> send(QString text);
  QCoro::Task<void> mark(JournalEntry entry);
  void relayout(bool force);
  void refreshBody();
  QWidget* composerBlock(const JournalDay& day);
  std::vector<LazyItem> feedItems(const JournalDay& day);

  state::AsyncValue<JournalDay> day_;
  std::optional<QString> shownDate_;  // the selection whose day is shown
  QString draft_;
  bool sending_ = false;
  std::optional<QString> error_;
  QVBoxLayout* lay_;
  QPointer<QWidget> content_;
  QPointer<QWidget> header_;
  QPointer<QWidget> headerSlot_;
  QPointer<LazyListView> feedList_;
  QPointer<LazyListView> composerList_;  // the same as feedList_ in one column
  QPointer<AppTextField> field_;
  QString shown_;
  bool narrowShown_ = false;
  bool refocus_ = false;
};
