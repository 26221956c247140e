/*
 * Drives a Router together with the RouterView that displays it, checking which location and page
 * result from redirects, unknown paths, pushes and pops. Page builders return widgets tagged with
 * an object name, so a test recognises a page by that name. Tests that need queued work finished
 * run one turn of the event loop by hand, since no event loop is running around them.
 */
#include "router/router.h"
#include "router/router_view.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include "support/handler_lifetimes.h"

using router::Router;
using router::RouterView;

namespace {

void endTurn() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Deferred deletions are requested by type because processEvents() does not deliver them when
    // no event loop is running. Without this line, a page released with deleteLater() would still
    // exist when a test looks for it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The widget is a line edit so that a test can type into a page and later tell from the text
// whether it was rebuilt.
QWidget* named(const QString& name) {
    auto* w = new QLineEdit;
    w->setObjectName(name);
    return w;
}

Router::Options baseOptions() {
    Router::Options o;
    o.routes = {{"/", [] { return named("home"); }},
                {"/a", [] { return named("a"); }},
                {"/b", [] { return named("b"); }},
                {"/detail", [] { return named("detail"); }}};
    return o;
}

}  // namespace

TEST(Router, RedirectsFollowChainsUpToTheLimit) {
    struct Row {
        const char* name;
        // A null function stands for a router without redirects.
        std::function<std::optional<QString>(const QString&)> redirect;
        QString go;
        // In the endless loop row this stays the requested "/a", although the page shown is the
        // not-found one.
        QString expectedLocation;
        QString expectedPage;
    };
    const Row rows[] = {
        {"no redirect", nullptr, "/a", "/a", "a"},
        {"one hop", [](const QString& l) { return l == "/a" ? std::optional<QString>("/b") : std::nullopt; }, "/a", "/b", "b"},
        {"redirect to itself stays",
         [](const QString& l) { return std::optional<QString>(l); }, "/a", "/a", "a"},
        {"chain of five within limit",
         [](const QString& l) -> std::optional<QString> {
             // /x1 -> /x2 -> ... -> /x5 -> /b
             if (!l.startsWith("/x")) return std::nullopt;
             // Skipping the two characters of "/x" leaves the number: "/x1" gives 1 and leads to
             // "/x2", while "/x5" gives 5 and leads to "/b", the fifth hop.
             const int n = l.mid(2).toInt();
             return n >= 5 ? QString("/b") : QString("/x%1").arg(n + 1);
         },
         "/x1", "/b", "b"},
        {"endless loop ends on the not-found page",
         [](const QString& l) { return std::optional<QString>(l == "/a" ? "/b" : "/a"); }, "/a", "/a",
         "notFound"},
        {"unknown location shows the not-found page", nullptr, "/nowhere", "/nowhere", "notFound"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto o = baseOptions();
        o.redirect = row.redirect;
        o.notFound = [] { return named("notFound"); };
        o.initialLocation = "/";
        Router r(std::move(o));
        RouterView view(&r);
        r.go(row.go);
        EXPECT_EQ(r.location(), row.expectedLocation);
        ASSERT_NE(view.currentPage(), nullptr);
        EXPECT_EQ(view.currentPage()->objectName(), row.expectedPage);
    }
}

TEST(Router, DefaultNotFoundPageNamesTheLocation) {
    Router r(baseOptions());
    RouterView view(&r);
    r.go("/missing");
    auto* label = qobject_cast<QLabel*>(view.currentPage());
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains("/missing"));
}

TEST(Router, RedirectLandingOnTheCurrentLocationKeepsThePage) {
    bool toB = false;
    auto o = baseOptions();
    // Captures toB by reference, so flipping it later changes the answer of a router that already
    // exists. Returning nullopt at the target is what ends the chain.
    o.redirect = [&](const QString& l) -> std::optional<QString> {
        if (toB && l != "/b") return QString("/b");
        if (!toB && l != "/a") return QString("/a");
        return std::nullopt;
    };
    Router r(std::move(o));
    RouterView view(&r);
    view.show();
    EXPECT_EQ(r.location(), "/a") << "initial location redirected";
    // QPointer turns null when the widget is destroyed, which lets the test check both survival
    // and deletion.
    QPointer<QWidget> page = view.currentPage();
    auto* edit = qobject_cast<QLineEdit*>(page.data());
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "typed");

    int changes = 0;
    QObject::connect(&r, &Router::changed, [&] { ++changes; });
    r.refresh();
    r.refresh();
    endTurn();
    EXPECT_EQ(changes, 0);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(view.currentPage(), page.data());
    // A rebuilt page would be a fresh, empty line edit, so the typed text proves the widget was
    // kept.
    EXPECT_EQ(edit->text(), "typed");

    toB = true;
    r.refresh();
    endTurn();
    EXPECT_EQ(r.location(), "/b");
    EXPECT_EQ(view.currentPage()->objectName(), "b");
    EXPECT_TRUE(page.isNull()) << "the old page went";
}

namespace {
// Starts at once and runs to the co_await, so callers see the push without turning the event loop.
// The result is stored before the flag, so done means the result is ready. The referenced objects
// must outlive the suspended coroutine.
QCoro::Task<void> pushAndRecord(Router& r, QVariant* out, bool* done) {
    *out = co_await r.push("/detail");
    *done = true;
}
}  // namespace

TEST(Router, PushedPageAnswersItsPopResult) {
    Router r(baseOptions());
    RouterView view(&r);
    view.show();
    QPointer<QWidget> base = view.currentPage();
    QVariant result;
    bool done = false;
    pushAndRecord(r, &result, &done);
    EXPECT_EQ(r.pushedCount(), 1);
    EXPECT_EQ(view.currentPage()->objectName(), "detail");
    EXPECT_FALSE(done);
    EXPECT_TRUE(r.pop(QVariant(42)));
    endTurn();
    EXPECT_TRUE(done);
    EXPECT_EQ(result.toInt(), 42);
    EXPECT_EQ(view.currentPage(), base.data()) << "the page below is the same object";
    EXPECT_FALSE(r.pop()) << "nothing left to pop";
}

TEST(Router, GoDropsPushedPagesWithAnEmptyResult) {
    Router r(baseOptions());
    RouterView view(&r);
    // Starts as a valid value, so an invalid one afterwards shows that the coroutine really
    // overwrote it.
    QVariant result(1);
    bool done = false;
    pushAndRecord(r, &result, &done);
    r.go("/a");
    endTurn();
    EXPECT_TRUE(done);
    EXPECT_FALSE(result.isValid());
    EXPECT_EQ(r.pushedCount(), 0);
    EXPECT_EQ(view.currentPage()->objectName(), "a");
}

TEST(Router, PendingPushEndsWhenTheRouterGoes) {
    // Declared outside the router's scope because the coroutine writes to both variables while the
    // router is being destroyed.
    QVariant result(1);
    bool done = false;
    {
        Router r(baseOptions());
        pushAndRecord(r, &result, &done);
    }
    EXPECT_TRUE(done);
    EXPECT_FALSE(result.isValid());
}

int main(int argc, char** argv) {
    // Created before the tests run, because widgets need an application object.
    WatchedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
