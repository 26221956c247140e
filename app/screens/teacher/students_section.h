// "O'quvchilarim": the desk owner's students, best percent first (the server
// scopes the list by the session, so the mentor desk shows the same section).
// Read only: a pull-to-refresh list over teacherStudentsProvider.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "core/models/people_models.h"
#include "widgets/panels.h"
#include "screens/teacher/swap_section.h"

class LazyListView;
class QVBoxLayout;

// The percent as shown: trailing zeros after a "." and then the "." cut, "%"
// appended ("75.0" → "75%", "7.50" → "7.5%", "100" → "100%").
QString studentPercentText(const QString& percent);
// The chip of a student status word; anything unknown is "OCHIQ".
StatusChipKind studentStatusChip(const QString& status);
// Returned students on the red list (stats present and flagged).
int redListCount(const QList<StudentRow>& rows);

class TeacherStudentsSection : public SwapSection {
  Q_OBJECT
 public:
  explicit TeacherStudentsSection(QWidget* parent = nullptr);

 protected:
  void build() override;

 private:
  void relayout(bool force) override;
  state::AsyncValue<Paged<StudentRow>> page_;
  int shownForm_ = -1;
  // The data body shown (the list and its header), and the rows in it: new
  // rows go into the same list, so a refresh keeps its place and its pull.
  QPointer<LazyListView> list_;
  QPointer<QWidget> header_;
  QList<StudentRow> shownRows_;
  qint64 shownTotal_ = -1;
};
