// "Kontent · qadamlar": the step catalogue. Phase cards with their progress
// (a tap filters by phase), tabs by content state and a paged table of the
// 2000 steps; a row or "Qadam kiritish" opens the step in place of the list.
// The filter lives in stepFilterProvider and outlives the section; the open
// step belongs to the section and is gone when the desk shows another one.
#pragma once

#include <QtWidgets/QWidget>

#include <optional>

#include "core/formatting.h"
#include "core/models/authoring_models.h"
#include "state/consumer_widget.h"
#include "theme/app_context.h"
#include "widgets/focus_keeper.h"

class AppButton;
class LazyListView;
class Refreshable;
class SegmentedTabs;

namespace content_rules {
// The step "Qadam kiritish" opens: the first missing row of the page, else
// published + draft + 1 held to 1..totalSteps (2000 without a summary, and
// also when the summary's totalSteps is below 1).
qint64 nextEmptyStep(const StepPage* page, const ContentSummary* summary);
// A phase's colour by its code.
QColor phaseColor(const QString& code);
// Phase cards per row: 3 from the text-scaled 760, else 1.
int phaseColumns(const AppContextData& ctx, double width);
}  // namespace content_rules

class ContentSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit ContentSection(QWidget* parent = nullptr);

  std::optional<qint64> openStep() const { return openStep_; }
  void openForm(qint64 stepId);
  void closeForm();
  // "Qadam kiritish": the next empty step from what the providers hold.
  void openNextEmpty();

  LazyListView* list() const { return list_; }
  Refreshable* refresher() const { return refresh_; }
  SegmentedTabs* stateTabs() const { return tabs_; }
  AppButton* addButton() const { return add_; }
  QWidget* form() const { return form_; }

 protected:
  void build() override;

 private:
  void relist();

  // What the list was last made from: the same again (a refresh that brings
  // the same answer) keeps the rows as they stand.
  struct Listed {
    std::optional<ContentSummary> summary;
    std::optional<QString> summaryError;
    std::optional<StepPage> page;
    std::optional<QString> pageError;
    std::optional<QString> phase;
    bool operator==(const Listed&) const = default;
  };
  std::optional<Listed> listed_;

  Refreshable* refresh_;
  LazyListView* list_;
  SegmentedTabs* tabs_;
  AppButton* add_;
  QWidget* addRow_;
  QWidget* form_ = nullptr;
  std::optional<qint64> openStep_;
  AppFocus::Mark opener_;  // the row or button the form was opened from: it has the focus back when the form closes
  state::AsyncValue<ContentSummary> summary_;
  state::AsyncValue<StepPage> page_;
  StepFilter filter_;
};
