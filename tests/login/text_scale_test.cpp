// The text scale from the environment reaches every text of the kit on the
// login page: a label's line height, the button's label, a field's typed text
// and a pill's label all grow by the clamped scale (0.85 .. 2.0), measured on
// the real widgets.
#include <QtCore/QElapsedTimer>
#include <QtGui/QFontMetricsF>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include "bare_container.h"
#include "router/router_view.h"
#include "screens/login/login_screen.h"
#include "state/provider_scope.h"
#include "theme/app_motion.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/form_fields.h"
#include "zarvek_app.h"

namespace {

struct Measures {
  double label, button, field, pill;
};

Measures measureAt(const char* scale, double* applied) {
  qputenv("ZARVEK_TEXT_SCALE", scale);
  HostMount mount(QSize(1100, 760), bareSetup());
  auto* app = dynamic_cast<ZarvekApp*>(mount.root());
  EXPECT_NE(app, nullptr);
  if (!app) return {};
  LoginScreen* login = nullptr;
  QElapsedTimer t;
  t.start();
  while (!login && t.elapsed() < 5000) {
    QTest::qWait(5);
    AppTicker::instance().advance(16);
    login = app->routerView() ? dynamic_cast<LoginScreen*>(app->routerView()->currentPage()) : nullptr;
  }
  qunsetenv("ZARVEK_TEXT_SCALE");
  EXPECT_NE(login, nullptr) << "no login page";
  if (!login) return {};
  *applied = app->textScale();
  // A pill as the desks' forms put them, inside the same page.
  auto* pills = new ChoicePills({{1, QStringLiteral("Naqd pul")}, {2, QStringLiteral("Karta")}}, 1, {}, true, login);
  pills->show();
  QApplication::processEvents();
  auto* label = login->findChild<FieldLabel*>();
  EXPECT_NE(label, nullptr);
  Measures m;
  m.label = label->text()->heightForWidth(2000);  // one line
  m.button = login->submitButton()->labelWidth();
  m.field = QFontMetricsF(login->phoneField()->lineEdit()->font()).height();
  // The pill is its label plus 14 on each side.
  m.pill = pills->pills().front()->sizeHint().width() - 28 - 10;
  return m;
}

TEST(TextScale, EveryKitTextFollowsTheClampedScale) {
  double base = 0;
  const Measures one = measureAt("1.0", &base);
  ASSERT_DOUBLE_EQ(base, 1.0);
  struct Row {
    const char* asked;
    double shown;
  };
  const Row rows[] = {{"0.5", 0.85}, {"1.0", 1.0}, {"1.5", 1.5}, {"3.0", 2.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.asked);
    double applied = 0;
    const Measures m = measureAt(row.asked, &applied);
    EXPECT_DOUBLE_EQ(applied, row.shown);
    // Heights round to whole pixels (5 %); widths of short labels also move
    // with the glyphs' hinting at each size (10 %).
    const auto near = [&](const char* what, double seen, double at1, double slack) {
      EXPECT_NEAR(seen / at1, row.shown, slack * row.shown) << what << ": " << seen << " against " << at1;
    };
    near("label line", m.label, one.label, 0.05);
    near("button label", m.button, one.button, 0.10);
    near("field text", m.field, one.field, 0.05);
    near("pill label", m.pill, one.pill, 0.10);
  }
}

TEST(TextScale, WhereTheScaleComesFrom) {
  struct Row {
    const char* name;
    const char* env;  // nullptr: unset
    double want;
  };
  const Row rows[] = {
      {"environment", "1.25", 1.25},
      {"not a number falls through", "big", 1.0},
      {"zero falls through", "0", 1.0},
  };
  for (const Row& row : rows) {
    if (row.env)
      qputenv("ZARVEK_TEXT_SCALE", row.env);
    else
      qunsetenv("ZARVEK_TEXT_SCALE");
    // Without GNOME's setting on this machine, what falls through reads 1.0.
    EXPECT_DOUBLE_EQ(systemTextScale(), row.want) << row.name;
  }
  qunsetenv("ZARVEK_TEXT_SCALE");
  EXPECT_DOUBLE_EQ(clampTextScale(0.5), 0.85);
  EXPECT_DOUBLE_EQ(clampTextScale(1.3), 1.3);
  EXPECT_DOUBLE_EQ(clampTextScale(3.0), 2.0);
}

}  // namespace
