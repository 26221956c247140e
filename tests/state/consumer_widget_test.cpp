/*
 * Checks when a ConsumerWidget rebuilds and when its watches end, inside a ProviderScope that
 * carries the Container. A provider change only queues a build, so the tests change state first
 * and then call endTurn to let it run. Probe and Fragile record what their builds saw, which turns
 * build timing into plain counts. The later tests take away the widget, the container or the
 * scope, or make a build throw.
 */
#include "state/consumer_widget.h"
#include "state/provider_scope.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

using namespace state;

namespace {

void endTurn() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

const StateProvider<int> valueProvider{[](Ref&) { return 0; }};
// Shared by the whole program, so a test that checks it sets it to 0 first.
int g_autoDisposed = 0;
const Provider<int> autoProvider{[](Ref& ref) {
        ref.onDispose([] { ++g_autoDisposed; });
        return 1;
    },
    Lifetime::AutoDispose};

class Probe : public ConsumerWidget {
public:
    QLabel* label = new QLabel(this);
    std::vector<int> seen;
    // Read by each build; clearing it changes nothing until something else causes a build.
    bool watchAuto = true;

protected:
    void build() override {
        const int v = watch(valueProvider);
        if (watchAuto) watch(autoProvider);
        seen.push_back(v);
        label->setText(QString::number(v));
    }
};

}  // namespace

TEST(ConsumerWidget, RebuildsOncePerTurnForManyChanges) {
    ProviderScope scope(std::make_unique<Container>());
    auto* probe = new Probe;
    scope.setChild(probe);
    scope.show();
    ASSERT_EQ(probe->buildCount(), 1) << "first build on show";
    auto& values = scope.container().read(valueProvider.notifier());
    values.setState(1);
    values.setState(2);
    values.setState(3);
    EXPECT_EQ(probe->buildCount(), 1) << "nothing until the turn ends";
    endTurn();
    EXPECT_EQ(probe->buildCount(), 2);
    // The builds saw 0 and then 3; the values 1 and 2 were overwritten before the queued build
    // ran.
    EXPECT_EQ(probe->seen.back(), 3);
    EXPECT_EQ(probe->label->text(), "3");
    endTurn();
    EXPECT_EQ(probe->buildCount(), 2) << "no further build without a change";
}

TEST(ConsumerWidget, WatchEndsWithTheWidgetAndNothingTouchesItAfterward) {
    g_autoDisposed = 0;
    ProviderScope scope(std::make_unique<Container>());
    QPointer<Probe> probe = new Probe;
    scope.setChild(probe);
    scope.show();
    endTurn();
    EXPECT_TRUE(scope.container().contains(autoProvider));
    // A change schedules a build, then the widget goes before the turn ends.
    scope.container().read(valueProvider.notifier()).setState(5);
    // Deletes the probe at once, while its build is still queued; the QPointer shows this before
    // the turn ends.
    scope.setChild(nullptr);
    EXPECT_TRUE(probe.isNull());
    endTurn();
    scope.container().read(valueProvider.notifier()).setState(6);
    endTurn();
    EXPECT_FALSE(scope.container().contains(autoProvider)) << "its last watcher left";
    EXPECT_EQ(g_autoDisposed, 1);
}

TEST(ConsumerWidget, DroppedWatchReleasesTheProviderAfterTheNextBuild) {
    ProviderScope scope(std::make_unique<Container>());
    auto* probe = new Probe;
    scope.setChild(probe);
    scope.show();
    probe->watchAuto = false;
    // autoProvider has not changed, so it takes a change of valueProvider to cause the build that
    // skips it.
    scope.container().read(valueProvider.notifier()).setState(1);
    endTurn();  // the build without autoProvider
    endTurn();  // the dispose check
    EXPECT_FALSE(scope.container().contains(autoProvider));
}

TEST(ConsumerWidget, OutlivingItsContainerIsSafe) {
    auto container = std::make_unique<Container>();
    // This scope only borrows the container, which lets the test destroy the container first.
    auto* scope = new ProviderScope(*container);
    auto* probe = new Probe;
    scope->setChild(probe);
    scope->show();
    container->read(valueProvider.notifier()).setState(1);  // a build is pending
    container.reset();
    delete scope;  // the widget closes nothing on the gone container
    endTurn();
    SUCCEED();
}

TEST(ConsumerWidget, WithoutScopeBuildFailsClearly) {
    Probe probe;
    // No ProviderScope is among the probe's parents, and a direct call passes the exception on to
    // its caller.
    EXPECT_THROW(probe.ensureBuilt(), std::logic_error);
}

namespace {
const StateProvider<bool> failProvider{[](Ref&) { return false; }};
class Fragile : public ConsumerWidget {
public:
    // Builds that got past the throw: 1 on show, still 1 after the failure, 2 after recovery.
    int good = 0;

protected:
    void build() override {
        // The watch is registered before the throw, so setting the flag back to false can still
        // trigger a build.
        if (watch(failProvider)) throw std::runtime_error("broken");
        ++good;
    }
};
}  // namespace

TEST(ConsumerWidget, FailingBuildFromTheEventLoopIsLoggedAndRecovers) {
    ProviderScope scope(std::make_unique<Container>());
    auto* w = new Fragile;
    scope.setChild(w);
    scope.show();
    auto& flag = scope.container().read(failProvider.notifier());
    flag.setState(true);
    endTurn();  // the failing build does not escape the event loop
    flag.setState(false);
    endTurn();
    EXPECT_EQ(w->good, 2) << "still watching after the failure";
}
