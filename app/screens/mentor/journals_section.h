// "Rivojlanish xulosalari": one day of the mentor's students with their
// journal summaries; one development note per student and day. Each student
// has one draft editor, made on first use and kept by the section across
// reloads and days (cards are rebuilt around it), so typed text, caret and
// focus survive. A section at least 840 wide (window not compact) writes in a
// detail pane beside the list and keeps showing the last board it received.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "core/models/journal_models.h"
#include "state/consumer_widget.h"

class LazyListView;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class Refreshable;

// The next-day arrow is allowed unless the board's day is today.
bool journalNextDayAllowed(const MentorJournalBoard& board);
// The YYYY-MM-DD day n days from `date`; none when `date` is not such a day.
std::optional<QString> shiftedJournalDay(const QString& date, int n);
// The quote box: the student's quote, else "Jurnal bo'sh" (with the gap).
QString journalQuoteText(const MentorJournalRow& row);
// Surrounding white space removed, Unicode spaces and the byte-order mark too.
QString trimmedNote(const QString& text);
// List and detail side by side: not a compact window and at least 840 wide.
bool journalTwoPaneCapable(bool compactWindow, double sectionWidth);

// A student's draft: plain multi-line text of at most maxLength characters,
// typed or pasted (what goes past the limit is refused).
class NoteEditor : public QPlainTextEdit {
  Q_OBJECT
 public:
  static constexpr int maxLength = 1000;
  explicit NoteEditor(const QString& studentId, QWidget* parent = nullptr);
  const QString& studentId() const { return studentId_; }
  void setLines(int lines);

 private:
  void clip(int position, int added);
  QString studentId_;
  bool clipping_ = false;
};

class MentorJournalsSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit MentorJournalsSection(QWidget* parent = nullptr);
  ~MentorJournalsSection() override;

  const std::optional<QString>& selectedId() const { return selectedId_; }
  const std::set<QString>& openComposers() const { return openComposers_; }
  const std::optional<QString>& sendingId() const { return sendingId_; }
  const std::optional<QString>& error() const { return error_; }
  bool twoPaneShown() const { return twoPane_; }
  // The student's draft editor, none before its first use.
  NoteEditor* editor(const QString& studentId) const;
  int editorsCreated() const { return editorsCreated_; }
  LazyListView* list() const { return list_; }
  LazyListView* paneList() const { return paneList_; }

  // The card button of a row on the board of `date`.
  void primary(const MentorJournalRow& row, const QString& date, bool twoPaneCapable);
  void send(const MentorJournalRow& row, const QString& date);
  void shiftDay(const QString& date, int n);
  void closePane(const QString& studentId);
  // Hands the student's editor to a card (making it on first use).
  NoteEditor* adoptEditor(const QString& studentId, QWidget* into);
  // Takes an editor back from a card that goes.
  void returnEditor(NoteEditor* editor);

 protected:
  void build() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QCoro::Task<void> sendNote(MentorJournalRow row, QString date);
  void relayout();
  void fillSingle(bool twoPaneCapable);
  void fillPane(const MentorJournalBoard& board, const MentorJournalRow& selected);
  QWidget* header(const MentorJournalBoard& board);
  void noteFocus();

  // Editors not in a card wait here, outside the window, so that hundreds of
  // them stay out of its focus chain.
  std::unique_ptr<QWidget> parking_;
  state::AsyncValue<MentorJournalBoard> board_;
  // The result the list was last built from.
  std::optional<state::AsyncValue<MentorJournalBoard>> listed_;
  std::optional<MentorJournalBoard> lastBoard_;
  std::map<QString, QPointer<NoteEditor>> drafts_;
  std::set<QString> openComposers_;
  std::optional<QString> sendingId_;
  std::optional<QString> error_;
  std::optional<QString> selectedId_;
  std::optional<QString> focusWanted_;
  int editorsCreated_ = 0;
  bool twoPane_ = false;
  QString shownKey_;

  QStackedLayout* stack_;
  Refreshable* single_;
  LazyListView* list_;
  QWidget* pane_;
  QVBoxLayout* paneTop_;
  QWidget* paneTopContent_ = nullptr;
  LazyListView* paneList_;
  QScrollArea* detail_;
};
