/*
 * Maps locations to page factories and keeps a stack whose front entry is the base page, with
 * pushed pages above it; the constructor seeds the front, so the stack is never empty. go()
 * applies the redirect and replaces the front, while pushPage() adds an entry and suspends until
 * finish() leaves a result in its Waiter. Stack changes come before changed() is emitted, because
 * the view reads the stack from that signal.
 */
#include "router/router.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QMetaObject>

Q_LOGGING_CATEGORY(lcRouter, "zarvek.navigation", QtDebugMsg)

namespace router {

// What a pusher awaits: the result pop() leaves and the coroutine to resume.
struct Waiter {
    std::coroutine_handle<> handle;
    QVariant result;
    bool done = false;
};

namespace {
// Awaits a Waiter through a pointer, so the awaiter is never a copy of it.
struct WaiterAwaiter {
    Waiter* w;
    // True when the page was popped during changed(), before the pusher got to its co_await; it
    // then goes on without suspending.
    bool await_ready() const noexcept { return w->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { w->handle = h; }
    QVariant await_resume() const noexcept { return w->result; }
};
}  // namespace

namespace {
QWidget* defaultNotFound(const QString& location) {
    auto* l = new QLabel(QStringLiteral("Page not found: %1").arg(location));
    l->setTextFormat(Qt::PlainText);  // the location comes from outside
    l->setAlignment(Qt::AlignCenter);
    return l;
}
}  // namespace

Router::Router(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    // A redirect loop at start falls back to the unredirected initial location.
    const QString start = resolve(options_.initialLocation).value_or(options_.initialLocation);
    stack_.push_back({start, factoryFor(pathOf(start)), {}, nullptr});
}

Router::~Router() {
    for (auto& e : stack_) {
        if (e.waiter) {
            // Resumed directly with an invalid result: a queued call with this router as context
            // would be dropped along with it.
            e.waiter->done = true;
            if (e.waiter->handle) e.waiter->handle.resume();
        }
    }
}

QString Router::pathOf(const QString& location) {
    QString p = location;
    // "/a?x=1#top" gives "/a", and "?x=1" leaves nothing, which counts as "/".
    const int q = p.indexOf(QLatin1Char('?'));
    if (q >= 0) p.truncate(q);
    const int h = p.indexOf(QLatin1Char('#'));
    if (h >= 0) p.truncate(h);
    return p.isEmpty() ? QStringLiteral("/") : p;
}

// nullopt when the redirects loop past the limit.
std::optional<QString> Router::resolve(const QString& location) const {
    QString current = location;
    if (!options_.redirect) return current;
    for (int hops = 0;; ++hops) {
        const auto next = options_.redirect(pathOf(current));
        // Only the path decides whether to move on: at "/login?x=1" an answer of "/login" means
        // stay, and the query is kept.
        if (!next || *next == current || pathOf(*next) == pathOf(current)) return current;
        // With a limit of 5, five redirects are followed and a sixth gives nullopt.
        if (hops >= options_.redirectLimit) {
            qCWarning(lcRouter) << "redirect limit reached at" << location;
            return std::nullopt;
        }
        current = *next;
    }
}

PageFactory Router::factoryFor(const QString& path) const {
    // The first route with the path wins.
    for (const auto& r : options_.routes)
        if (r.path == path) return r.page;
    if (options_.notFound) return options_.notFound;
    return [path] { return defaultNotFound(path); };
}

void Router::go(const QString& location) {
    const auto target = resolve(location);
    if (!target) {
        // A redirect loop: the not-found page for what was asked.
        const PageFactory nf = options_.notFound ? options_.notFound : PageFactory([location] { return defaultNotFound(location); });
        while (stack_.size() > 1) {
            finish(stack_.back(), {});
            stack_.pop_back();
        }
        // The fresh entry has a null page, which makes the view call the factory.
        stack_.front() = {location, nf, {}, nullptr};
        emit changed();
        return;
    }
    replaceBase(*target);
}

// Starts from the location already redirected, not from the one first asked for.
void Router::refresh() { go(location()); }

void Router::replaceBase(const QString& location) {
    // The whole location is compared, so "/a?x=1" to "/a?x=2" makes a new page. Pushed pages stay
    // as well when it is equal.
    if (location == stack_.front().location) return;  // same place: the page is kept
    qCDebug(lcRouter) << "go" << location;
    while (stack_.size() > 1) {
        finish(stack_.back(), {});
        stack_.pop_back();
    }
    stack_.front() = {location, factoryFor(pathOf(location)), {}, nullptr};
    emit changed();
}

QCoro::Task<QVariant> Router::pushPage(PageFactory page) {
    // The coroutine frame owns the Waiter, and the stack entry only points to it.
    auto waiter = std::make_shared<Waiter>();
    // A pushed entry repeats the location below it, so push() does not record its own.
    stack_.push_back({stack_.back().location, std::move(page), {}, waiter.get()});
    emit changed();
    QVariant result = co_await WaiterAwaiter{waiter.get()};
    co_return result;
}

QCoro::Task<QVariant> Router::push(const QString& location) { return pushPage(factoryFor(pathOf(location))); }

bool Router::pop(const QVariant& result) {
    if (stack_.size() < 2) return false;
    Entry e = stack_.back();
    stack_.pop_back();
    // The view syncs before the pusher is resumed.
    emit changed();
    finish(e, result);
    return true;
}

void Router::finish(Entry& e, const QVariant& result) {
    Waiter* w = e.waiter;
    // Cleared first, so an entry is answered at most once.
    e.waiter = nullptr;
    if (!w) return;
    w->result = result;
    w->done = true;
    // Resumed on the next turn, not inside pop().
    if (w->handle) QMetaObject::invokeMethod(this, [h = w->handle] { h.resume(); }, Qt::QueuedConnection);
}

}  // namespace router
