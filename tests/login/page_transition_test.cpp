// The router's page changes run the page transition: the page that comes in
// fades and rises for 280 ms, then is drawn as it is.
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsEffect>

#include <gtest/gtest.h>

#include "bare_container.h"
#include "router/router_view.h"
#include "screens/login/login_screen.h"
#include "state/provider_scope.h"
#include "theme/app_context.h"
#include "theme/app_motion.h"
#include "zarvek_app.h"

namespace {

TEST(PageTransition, TheLoginPageEntersWhenTheRouterShowsIt) {
  struct Row {
    const char* name;
    bool reduceMotion;
  };
  for (const Row row : {Row{"animated", false}, Row{"motion reduced", true}}) {
    SCOPED_TRACE(row.name);
    zarvek::StartSetup setup = bareSetup();
    setup.mounted = [&row](state::ProviderScope& scope) { AppScope::of(&scope)->setReduceMotion(row.reduceMotion); };
    HostMount mount(QSize(1000, 700), std::move(setup));
    auto* app = dynamic_cast<ZarvekApp*>(mount.root());
    ASSERT_NE(app, nullptr);
    LoginScreen* login = nullptr;
    // The clock stands still: the restore ends, the login page comes, and its entrance waits.
    for (int i = 0; i < 200 && !login; ++i) {
      QApplication::processEvents();
      login = app->routerView() ? dynamic_cast<LoginScreen*>(app->routerView()->currentPage()) : nullptr;
    }
    ASSERT_NE(login, nullptr);
    if (row.reduceMotion) {
      EXPECT_EQ(login->graphicsEffect(), nullptr) << "shown at once";
      continue;
    }
    ASSERT_NE(login->graphicsEffect(), nullptr) << "the entrance runs";
    AppTicker::instance().advance(140);
    EXPECT_NE(login->graphicsEffect(), nullptr) << "still entering half way";
    AppTicker::instance().advance(160);
    QApplication::processEvents();
    EXPECT_EQ(login->graphicsEffect(), nullptr) << "settled after 280 ms";
  }
}

}  // namespace
