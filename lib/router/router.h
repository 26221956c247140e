// Decides which page is shown from a location: a flat route table (path ->
// page factory), a redirect consulted on every navigation and on refresh(),
// and a stack of pages pushed above the location's page.
//
//   router::Router::Options o;
//   o.routes = {{"/", [] { return new Splash; }}, {"/login", [] { return new Login; }}};
//   o.redirect = [](const QString& loc) -> std::optional<QString> {
//       return signedIn() ? std::nullopt : std::optional<QString>("/login");
//   };
//   o.redirectLimit = 5;
//   o.initialLocation = "/";
//   auto* r = new router::Router(std::move(o));
//   r->refreshOn(counter, &Counter::changed);   // re-runs the redirect
//   auto* view = new router::RouterView(r);     // shows r's current page
//   QVariant picked = co_await r->pushPage([] { return new Picker; });  // Picker calls r->pop(value)
//
// Pages are created by the view on demand and owned by it. A redirect (or go)
// that lands on the current location changes nothing: the page is kept.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace router {

using PageFactory = std::function<QWidget*()>;

struct Route {
    QString path;  // matched exactly against the location's path part
    PageFactory page;
};

// Given the location's path, a new location, or nullopt to stay.
using Redirect = std::function<std::optional<QString>(const QString& location)>;

class Router : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::vector<Route> routes;
        Redirect redirect;
        int redirectLimit = 5;
        QString initialLocation = QStringLiteral("/");
        PageFactory notFound;  // default: a plain "Page not found" label
    };

    explicit Router(Options options, QObject* parent = nullptr);
    ~Router() override;  // pending pushes answer an empty result

    // The location of the base page (after redirects).
    QString location() const { return stack_.front().location; }
    // Pages above the base page.
    int pushedCount() const { return int(stack_.size()) - 1; }
    bool canPop() const { return stack_.size() > 1; }

    // Goes to a location (redirect applied); pushed pages are dropped.
    void go(const QString& location);
    // Runs the redirect again for the current location.
    void refresh();
    // Connects a signal as refresh trigger.
    template <class Sender, class Signal> void refreshOn(Sender* sender, Signal signal) {
        connect(sender, signal, this, &Router::refresh);
    }

    // Pushes a page above the current one; answers what pop() gives (an
    // invalid QVariant when popped without a value or dropped by go()).
    QCoro::Task<QVariant> pushPage(PageFactory page);
    // Pushes a route's page by location (no redirect).
    QCoro::Task<QVariant> push(const QString& location);
    // Removes the top pushed page with its result; false when nothing is pushed.
    bool pop(const QVariant& result = {});

    // Used by the view.
    struct Entry {
        QString location;
        PageFactory make;
        QPointer<QWidget> page;
        struct Waiter* waiter = nullptr;
    };
    std::vector<Entry>& stack() { return stack_; }
    static QString pathOf(const QString& location);

signals:
    // The stack or the base location changed; the view syncs.
    void changed();

private:
    std::optional<QString> resolve(const QString& location) const;
    PageFactory factoryFor(const QString& path) const;
    void replaceBase(const QString& location);
    void finish(Entry& e, const QVariant& result);

    Options options_;
    std::vector<Entry> stack_;
};

}  // namespace router
