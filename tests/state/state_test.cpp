/*
 * Exercises Container with each kind of provider: creation on read, disposal, families, overrides,
 * listening and watching, then asynchronous results. Provider bodies count their runs in globals,
 * which the tests reset before counting. Changes reach listeners synchronously, whereas
 * auto-dispose waits for endTurn. The future tests hold each run of gatedProvider at its own Gate,
 * so a test picks the order in which runs finish and reads the outcome right after release, with
 * no event loop turn.
 */
#include "gate.h"
#include "state/state.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace state;

namespace {

// One turn of the event loop: queued calls (auto-dispose checks) run.
void endTurn() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Both counted providers add to these two counters. The provider bodies sit at namespace scope and
// cannot capture a test's locals, hence globals.
int g_built = 0;
int g_disposed = 0;

const Provider<int> countedProvider{[](Ref& ref) {
    ++g_built;
    ref.onDispose([] { ++g_disposed; });
    return 42;
}};
const Provider<int> countedAutoProvider{[](Ref& ref) {
        ++g_built;
        ref.onDispose([] { ++g_disposed; });
        return 7;
    },
    Lifetime::AutoDispose};

}  // namespace

TEST(Container, CreatesOnFirstReadAndKeepsIt) {
    g_built = 0;
    Container c;
    // Asking whether a provider is there must not create it, so the build count stays at 0.
    EXPECT_FALSE(c.contains(countedProvider));
    EXPECT_EQ(g_built, 0);
    EXPECT_EQ(c.read(countedProvider), 42);
    EXPECT_EQ(c.read(countedProvider), 42);
    EXPECT_EQ(g_built, 1);
    EXPECT_TRUE(c.contains(countedProvider));
    // A second container has its own value.
    Container other;
    other.read(countedProvider);
    EXPECT_EQ(g_built, 2);
}

TEST(Container, KeepAliveVersusAutoDisposeAtEndOfTurn) {
    struct Row {
        const char* name;
        const Provider<int>* provider;
        bool keptAfterTurn;
    };
    const Row rows[] = {
        {"keep-alive stays after its last listener", &countedProvider, true},
        {"auto-dispose goes at the end of the turn", &countedAutoProvider, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row's container is already destroyed here, so nothing it did on its way out
        // is counted for this row.
        g_built = g_disposed = 0;
        Container c;
        QObject owner;
        // The callback does nothing; it is the open subscription that keeps the provider in use.
        auto sub = c.listen(*row.provider, &owner, [](const auto&, const auto&) {});
        endTurn();
        EXPECT_TRUE(c.contains(*row.provider)) << "listened: kept";
        // Closing only queues the dispose check, which is why the provider can still be found
        // until endTurn.
        sub.close();
        EXPECT_TRUE(c.contains(*row.provider)) << "still there in the same turn";
        endTurn();
        EXPECT_EQ(c.contains(*row.provider), row.keptAfterTurn);
        EXPECT_EQ(g_disposed, row.keptAfterTurn ? 0 : 1);
    }
}

TEST(Container, AutoDisposeReadOnceGoesAndListenerOwnerEndsSubscription) {
    g_built = g_disposed = 0;
    Container c;
    // A plain read leaves no listener behind, so the value lives only to the end of this turn.
    EXPECT_EQ(c.read(countedAutoProvider), 7);
    endTurn();
    EXPECT_FALSE(c.contains(countedAutoProvider));
    EXPECT_EQ(g_disposed, 1);

    auto* owner = new QObject;
    // The returned subscription is dropped, yet listening goes on: it ends with owner, which is on
    // the heap so the test can delete it.
    c.listen(countedAutoProvider, owner, [](const auto&, const auto&) {});
    endTurn();
    EXPECT_TRUE(c.contains(countedAutoProvider));
    delete owner;
    endTurn();
    EXPECT_FALSE(c.contains(countedAutoProvider));
}

namespace {
int g_familyBuilt = 0;
// The body runs once per distinct argument in a container: reading 1, 1 and 2 gives two builds.
const ProviderFamily<QString, int> labelFamily{[](Ref&, const int& n) {
    ++g_familyBuilt;
    return QStringLiteral("item %1").arg(n);
}};
}  // namespace

TEST(Container, FamilyIsKeyedByValue) {
    g_familyBuilt = 0;
    Container c;
    EXPECT_EQ(c.read(labelFamily(1)), "item 1");
    EXPECT_EQ(c.read(labelFamily(1)), "item 1");
    EXPECT_EQ(g_familyBuilt, 1) << "same argument, same provider";
    // Separate calls with equal arguments must give equal keys, or each read would build a new
    // entry.
    EXPECT_EQ(labelFamily(1).key(), labelFamily(1).key());
    EXPECT_EQ(c.read(labelFamily(2)), "item 2");
    EXPECT_EQ(g_familyBuilt, 2);
}

namespace {
const Provider<QString> nameProvider{[](Ref&) { return QStringLiteral("real"); }};
// Reaches the name through watch, so an override of nameProvider shows here although this provider
// is not overridden.
const Provider<QString> greetingProvider{[](Ref& ref) { return "hello " + ref.watch(nameProvider); }};
const StateProvider<int> pageProvider{[](Ref&) { return 1; }};
const FutureProvider<int> answerProvider{[](Ref&) -> QCoro::Task<int> { co_return 1; }};

class Counter : public Notifier<int> {
public:
    int build() override { return 0; }
    // Going through setState is what notifies listeners; the next value is worked out from the
    // current one.
    void increment() { setState(state() + 1); }
};
const NotifierProvider<Counter> counterProvider;
}  // namespace

TEST(Container, OverridesAtTheRoot) {
    Container c({nameProvider.overrideWithValue(QStringLiteral("fake")), pageProvider.overrideWithValue(9),
                 answerProvider.overrideWithValue(5)});
    EXPECT_EQ(c.read(greetingProvider), "hello fake") << "dependents see the override";
    EXPECT_EQ(c.read(pageProvider), 9);
    auto a = c.read(answerProvider);
    // An overridden future has its value on the first read, without a loading phase or a turn of
    // the event loop.
    ASSERT_TRUE(a.hasValue());
    EXPECT_EQ(a.value(), 5);
    Container plain;
    EXPECT_EQ(plain.read(greetingProvider), "hello real");
}

TEST(Container, NotifierAndStateNotifyListenersWithPreviousAndNext) {
    Container c;
    QObject owner;
    std::vector<std::pair<int, int>> seen;
    c.listen(counterProvider, &owner, [&](const std::optional<int>& prev, const int& next) {
        // -1 would mark a missing previous value. Listening has already built the counter at 0, so
        // the first pair is (0, 1).
        seen.emplace_back(prev.value_or(-1), next);
    });
    EXPECT_TRUE(seen.empty()) << "not fired for the current value";
    c.read(counterProvider.notifier()).increment();
    c.read(counterProvider.notifier()).increment();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(0, 1));
    EXPECT_EQ(seen[1], std::make_pair(1, 2));
    EXPECT_EQ(c.read(counterProvider), 2);

    std::vector<int> pages;
    c.listen(pageProvider, &owner, [&](const auto&, const int& next) { pages.push_back(next); }, true);
    c.read(pageProvider.notifier()).setState(3);
    EXPECT_EQ(pages, (std::vector<int>{1, 3})) << "fireImmediately gives the current value first";
}

namespace {
const Provider<int> doubledProvider{[](Ref& ref) { return ref.watch(pageProvider) * 2; }};
// The return type is spelled out because a body that only throws would otherwise be deduced as
// void.
const Provider<int> failingProvider{[](Ref&) -> int { throw std::runtime_error("no value"); }};
}  // namespace

TEST(Container, WatchRebuildsAndBodyErrorsBecomeProviderErrors) {
    Container c;
    EXPECT_EQ(c.read(doubledProvider), 2);
    c.read(pageProvider.notifier()).setState(5);
    // Nobody listens to doubledProvider yet, so this read must notice that its input changed: 5 *
    // 2 = 10, not the earlier 2.
    EXPECT_EQ(c.read(doubledProvider), 10);

    // A listened dependent is rebuilt at once, so its listener sees the change.
    QObject owner;
    int last = 0;
    c.listen(doubledProvider, &owner, [&](const auto&, const int& next) { last = next; });
    c.read(pageProvider.notifier()).setState(6);
    // Neither a read nor endTurn comes before this check, so setState itself must have rebuilt the
    // dependent: 6 * 2 = 12.
    EXPECT_EQ(last, 12);

    EXPECT_THROW(c.read(failingProvider), std::runtime_error);
}

// ---- futures

namespace {
struct Runs {
    // Held by pointer so that a Gate keeps its address when the vector grows; suspended runs still
    // refer to it.
    std::vector<std::unique_ptr<Gate>> gates;
    std::vector<int> pages;
    // Called once as a run starts, so run n waits at gates[n - 1].
    Gate* next() {
        gates.push_back(std::make_unique<Gate>());
        return gates.back().get();
    }
    void releaseAll() {
        for (auto& g : gates)
            if (!g->open) g->release();
    }
};
// Points at the fixture's runs during a FutureProviderTest and is null otherwise, so gatedProvider
// can only be read within that fixture.
Runs* g_runs = nullptr;

// Answers 10 × page + the run's number, once its gate opens.
const FutureProvider<int> gatedProvider{[](Ref& ref) -> QCoro::Task<int> {
    // Watched before the first suspension and kept in a local: the run finishes with the page it
    // started with, even if the page changes meanwhile.
    const int page = ref.watch(pageProvider);
    Gate* gate = g_runs->next();
    const int run = int(g_runs->gates.size());
    co_await gate->wait();
    // Checked after the gate, so the failure arrives as the late result of a run that was loading.
    if (page < 0) throw std::runtime_error("bad page");
    // Tells page and run apart: page 1 in run 1 gives 11, page 1 in run 2 gives 12, page 2 in run
    // 2 gives 22.
    co_return 10 * page + run;
}};
}  // namespace

class FutureProviderTest : public ::testing::Test {
protected:
    void SetUp() override { g_runs = &runs; }
    // The test's Container was local to the test body and is gone by now; runs still held at a
    // gate finish here without it.
    void TearDown() override {
        runs.releaseAll();  // no coroutine left waiting
        g_runs = nullptr;
    }
    Runs runs;
};

TEST_F(FutureProviderTest, InvalidateKeepsThePreviousValueWhileRefreshing) {
    Container c;
    auto v = c.read(gatedProvider);
    EXPECT_TRUE(v.isLoading());
    EXPECT_FALSE(v.hasValue());
    EXPECT_FALSE(v.isRefreshing());
    // Resumes the coroutine inside this call, so the result is there for the next read.
    runs.gates[0]->release();
    v = c.read(gatedProvider);
    ASSERT_TRUE(v.hasValue());
    EXPECT_FALSE(v.isLoading());
    EXPECT_EQ(v.value(), 11);

    c.invalidate(gatedProvider);
    // Without a listener, it is this read that starts run 2.
    v = c.read(gatedProvider);
    EXPECT_TRUE(v.isLoading());
    EXPECT_TRUE(v.isRefreshing());
    ASSERT_TRUE(v.hasValue()) << "the previous value stays";
    EXPECT_EQ(v.value(), 11);
    ASSERT_EQ(runs.gates.size(), 2u);
    runs.gates[1]->release();
    v = c.read(gatedProvider);
    EXPECT_FALSE(v.isLoading());
    EXPECT_EQ(v.value(), 12);
}

TEST_F(FutureProviderTest, WatchedInputChangeShowsLoadingWithoutThePreviousValue) {
    Container c;
    c.read(gatedProvider);
    runs.gates[0]->release();
    ASSERT_EQ(c.read(gatedProvider).value(), 11);

    // Unlike invalidate, a changed input drops the old value: 11 belonged to page 1 and must not
    // show while page 2 loads.
    c.read(pageProvider.notifier()).setState(2);
    auto v = c.read(gatedProvider);
    EXPECT_TRUE(v.isLoading());
    EXPECT_FALSE(v.isRefreshing());
    EXPECT_FALSE(v.hasValue());
    runs.gates[1]->release();
    EXPECT_EQ(c.read(gatedProvider).value(), 22);
}

TEST_F(FutureProviderTest, StaleResultOfASupersededRunIsDropped) {
    Container c;
    QObject owner;
    std::vector<int> delivered;
    c.listen(gatedProvider, &owner, [&](const auto&, const AsyncValue<int>& next) {
        // A refreshing state can carry the previous value, so only settled results are collected.
        if (next.hasValue() && !next.isLoading()) delivered.push_back(next.value());
    });
    c.invalidate(gatedProvider);  // run 2 starts at once (listened)
    ASSERT_EQ(runs.gates.size(), 2u);
    runs.gates[1]->release();
    EXPECT_EQ(c.read(gatedProvider).value(), 12);
    runs.gates[0]->release();  // the first run ends late
    EXPECT_EQ(c.read(gatedProvider).value(), 12);
    // Run 1 would have given 11; its late end neither replaces 12 nor reaches the listener.
    EXPECT_EQ(delivered, std::vector<int>{12});
}

TEST_F(FutureProviderTest, ErrorCarriesTheExceptionAndItsText) {
    Container c({pageProvider.overrideWithValue(-1)});
    c.read(gatedProvider);
    runs.gates[0]->release();
    auto v = c.read(gatedProvider);
    EXPECT_FALSE(v.isLoading());
    EXPECT_TRUE(v.hasError());
    EXPECT_FALSE(v.hasValue());
    EXPECT_EQ(v.errorText(), "bad page");
    // The stored exception keeps its original type, not just its text.
    EXPECT_THROW(std::rethrow_exception(v.error()), std::runtime_error);
    // After invalidate the error stays on show while refreshing.
    c.invalidate(gatedProvider);
    v = c.read(gatedProvider);
    EXPECT_TRUE(v.isRefreshing());
    EXPECT_TRUE(v.hasError());
}

namespace {
// The caller drops the task, so out and error must outlive the coroutine, which writes to one of
// them when it ends.
QCoro::Task<void> awaitInto(Container& c, int* out, QString* error) {
    try {
        *out = co_await c.readFuture(gatedProvider);
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
    }
}
const FutureProvider<int> chainedProvider{[](Ref& ref) -> QCoro::Task<int> {
    // Watching the future as well as awaiting it makes a new run of gatedProvider rerun this body.
    const int base = co_await ref.watchFuture(gatedProvider);
    co_return base + 1000;
}};
}  // namespace

TEST_F(FutureProviderTest, ReadFutureAndWatchFutureAwaitTheResult) {
    Container c;
    int got = 0;
    QString error;
    // Runs up to its await before returning, which starts run 1; the chained read below joins that
    // same run, so one gate serves both.
    awaitInto(c, &got, &error);
    EXPECT_EQ(got, 0);
    auto chained = c.read(chainedProvider);
    EXPECT_TRUE(chained.isLoading());
    runs.gates[0]->release();
    EXPECT_EQ(got, 11);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(c.read(chainedProvider).value(), 1011);
    // A new run of the awaited provider reruns the dependent.
    c.read(pageProvider.notifier()).setState(3);
    EXPECT_TRUE(c.read(chainedProvider).isLoading());
    ASSERT_EQ(runs.gates.size(), 2u);
    runs.gates[1]->release();
    // Page 3 in run 2 gives 32, plus 1000.
    EXPECT_EQ(c.read(chainedProvider).value(), 1032);
}

TEST_F(FutureProviderTest, AwaitingCoroutineEndsWhenTheContainerGoes) {
    // Declared outside the container's block because the coroutine writes to them while the
    // container is being destroyed.
    int got = 0;
    QString error;
    {
        Container c;
        awaitInto(c, &got, &error);
    }
    EXPECT_EQ(got, 0);
    // No gate was opened, so it is the container's end that resumed the waiting coroutine, with an
    // exception instead of a value.
    EXPECT_FALSE(error.isEmpty());
}
