// The money pages in the real program: the branch-admin desk's program
// (the shared program harness, signed in as the demo branch admin), opened
// on "To'lovlar va blok", with the drivers the money tests share.
#pragma once

#include "../branch_desk/desk_program.h"
#include "core/finance_providers.h"
#include "screens/branch_admin/expenses_section.h"
#include "screens/branch_admin/payments_section.h"
#include "theme/app_haptics.h"

namespace finance_test {

using namespace desk_test;

struct FinanceProgram : Program {
  explicit FinanceProgram(QSize size) : Program(size) {
    desk()->select(int(desk_test::payments));  // the desk opens on its dashboard
    turns(10);
  }
  PaymentsSection* payments() { return section<PaymentsSection>(); }
  ExpensesSection* expenses() { return section<ExpensesSection>(); }
};

// The actions cell of a student's row; the list is scrolled to it.
inline QWidget* rowActions(PaymentsSection* s, const QString& studentId) {
  const QString name = QStringLiteral("actions:") + studentId;
  if (QWidget* shown = findVisible<QWidget>(s->list(), name)) return shown;
  return findInList(s->list(), name);
}

inline std::optional<PaymentsPage> pageOf(Program& p) {
  const state::AsyncValue<PaymentsPage> v = p.container().read(paymentsPageProvider);
  if (const PaymentsPage* page = v.valueOrNull()) return *page;
  return std::nullopt;
}

inline bool pageLoaded(Program& p) {
  const state::AsyncValue<PaymentsPage> v = p.container().read(paymentsPageProvider);
  return v.hasValue() && !v.isLoading();
}

class FinanceE2E : public DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    AppHaptics::clearRecorded();
  }
};

}  // namespace finance_test
