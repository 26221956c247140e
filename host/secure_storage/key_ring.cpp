/*
 * Keeps a text per service name in the desktop's key ring, talking to the Secret Service over the
 * session bus in coroutines. Each public call registers the D-Bus types, then hands a task to
 * guarded, which turns a thrown Failure into a Result. The task drives one Conversation, whose
 * deadline covers its messages and the time the user spends at a prompt. Reading and writing open
 * a transfer session before the secret moves; removing moves none and skips it.
 */
#include "key_ring.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceIface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionIface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemIface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kPromptIface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kPropsIface = QStringLiteral("org.freedesktop.DBus.Properties");
// The Secret Service answers with this path where no prompt is needed; it is also what ReadAlias
// gives for an alias that points nowhere.
const QString kNoPrompt = QStringLiteral("/");
// Attributes that find our item; "service" tells apart the runs of the tests.
const QString kAppAttr = QStringLiteral("application");
const QString kAppValue = QStringLiteral("uz.zarvek");

using Attributes = QMap<QString, QString>;

// The Secret Service's secret: (session, parameters, value, content type).
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The order of the fields makes the D-Bus signature (oayays). Changing it here or in the reader
// below breaks the exchange with the service.
QDBusArgument& operator<<(QDBusArgument& a, const Secret& s) {
    a.beginStructure();
    a << s.session << s.parameters << s.value << s.contentType;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Secret& s) {
    a.beginStructure();
    a >> s.session >> s.parameters >> s.value >> s.contentType;
    a.endStructure();
    return a;
}

}  // namespace

// Has to stand outside any namespace and ahead of the first use of Secret in a QVariant.
Q_DECLARE_METATYPE(Secret)

namespace key_ring {
namespace {

// Without this QtDBus can't marshal these types. The static runs the registration once, however
// many calls come in.
void registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<Secret>();
        qDBusRegisterMetaType<Attributes>();
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        return true;
    }();
    (void)done;
}

// Thrown inside this file only; each public call turns it into a failed Result.
struct Failure {
    QString why;
};

// An item must carry both attributes to match, and the same pair is written on creation, so a
// change here loses sight of items stored before.
Attributes attributesOf(const QString& service) { return {{kAppAttr, kAppValue}, {QStringLiteral("service"), service}}; }

// The await on a waiter resumes inside the waiter's own signal, so the waiter
// goes once that delivery is over, never on the way out of the coroutine.
struct LaterDelete {
    void operator()(QObject* o) const { o->deleteLater(); }
};

// Holds the prompt's Completed signal for one await. The slot is found by name,
// so this needs moc.
class PromptWaiter : public QObject {
    Q_OBJECT
public:
    // The flags hold the outcome, since finished carries no arguments and may fire before anyone
    // waits for it.
    bool done = false;
    bool dismissed = false;
Q_SIGNALS:
    void finished();
public Q_SLOTS:
    // Sets both flags before the signal, because the waiting coroutine resumes inside the emit and
    // reads them there.
    void completed(bool wasDismissed, const QDBusVariant&) {
        done = true;
        dismissed = wasDismissed;
        Q_EMIT finished();
    }
};

// One session-bus conversation, all of it under one deadline.
class Conversation {
public:
    // The clock starts here, not at the first message.
    explicit Conversation(std::chrono::milliseconds deadline)
        : bus_(QDBusConnection::sessionBus()), deadline_(deadline) {}

    // The strings are taken by value: the coroutine outlives the caller's temporaries, and a
    // reference could dangle after the first suspension.
    QCoro::Task<QDBusMessage> call(QString path, QString iface, QString method, QVariantList args) {
        if (!bus_.isConnected()) throw Failure{QStringLiteral("no session bus")};
        // Each message gets only what remains: of 5000 ms with 1200 spent, 3800. The floor of 1
        // covers a remainder that rounds down to 0.
        const int left = int(std::max<qint64>(1, deadline_.remainingTime()));
        if (deadline_.hasExpired()) throw Failure{QStringLiteral("no answer in time")};
        QDBusMessage msg = QDBusMessage::createMethodCall(kService, path, iface, method);
        msg.setArguments(args);
        QDBusPendingCall pending = bus_.asyncCall(msg, left);
        QDBusMessage reply = co_await pending;
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // Both error names mean that the time ran out, so they share one wording; other errors
            // keep the service's own name and text.
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
                throw Failure{QStringLiteral("no answer in time (%1)").arg(method)};
            throw Failure{QStringLiteral("%1: %2 %3").arg(method, reply.errorName(), reply.errorMessage())};
        }
        co_return reply;
    }

    // The key ring's transfer session; plain, since the bus is the user's own.
    QCoro::Task<QDBusObjectPath> openSession() {
        auto opening = call(kServicePath, kServiceIface, QStringLiteral("OpenSession"),
                            {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        const QDBusMessage reply = co_await opening;
        // The answer is (output, session path). The plain algorithm has no use for the output, so
        // only the second value is read.
        if (reply.arguments().size() < 2) throw Failure{QStringLiteral("OpenSession: short answer")};
        co_return reply.arguments().at(1).value<QDBusObjectPath>();
    }

    // Runs a prompt to its end; dismissed and out of time are failures.
    QCoro::Task<void> prompt(QString path) {
        if (path.isEmpty() || path == kNoPrompt) co_return;
        // On the heap with a deferred delete, also when a throw below leaves early; QtDBus drops
        // the signal connection once the waiter is destroyed.
        std::unique_ptr<PromptWaiter, LaterDelete> kept(new PromptWaiter);
        PromptWaiter& waiter = *kept;
        // Connected before Prompt is called: a prompt that completes at once would otherwise send
        // its signal unheard.
        if (!bus_.connect(kService, path, kPromptIface, QStringLiteral("Completed"), &waiter,
                          SLOT(completed(bool, QDBusVariant))))
            throw Failure{QStringLiteral("cannot follow the unlock prompt")};
        auto asking = call(path, kPromptIface, QStringLiteral("Prompt"), {QString()});
        co_await asking;
        // Completed may arrive while the Prompt call is still awaited. finished has then already
        // fired, and waiting for it again would use up the whole deadline.
        if (!waiter.done) {
            const auto left = std::chrono::milliseconds(std::max<qint64>(1, deadline_.remainingTime()));
            auto completion = qCoro(&waiter, &PromptWaiter::finished, left);
            // Resumes on the signal or on the timeout; done, not the awaited value, tells which.
            co_await completion;
        }
        bus_.disconnect(kService, path, kPromptIface, QStringLiteral("Completed"), &waiter,
                        SLOT(completed(bool, QDBusVariant)));
        if (!waiter.done) {
            // Takes the unseen dialog away; its answer no longer matters.
            QDBusMessage dismiss = QDBusMessage::createMethodCall(kService, path, kPromptIface, QStringLiteral("Dismiss"));
            // Not awaited, and given 2 seconds of its own because the shared deadline is already
            // spent.
            bus_.asyncCall(dismiss, 2000);
            throw Failure{QStringLiteral("the unlock prompt got no answer in time")};
        }
        if (waiter.dismissed) throw Failure{QStringLiteral("the unlock was cancelled")};
    }

    QCoro::Task<void> unlock(QList<QDBusObjectPath> objects) {
        if (objects.isEmpty()) co_return;
        auto unlocking = call(kServicePath, kServiceIface, QStringLiteral("Unlock"), {QVariant::fromValue(objects)});
        const QDBusMessage reply = co_await unlocking;
        if (reply.arguments().size() < 2) throw Failure{QStringLiteral("Unlock: short answer")};
        // The second value is the prompt's path. With "/" there the objects were unlocked without
        // asking and prompt returns at once.
        auto asking = prompt(reply.arguments().at(1).value<QDBusObjectPath>().path());
        co_await asking;
    }

    // Our items: (unlocked, locked).
    QCoro::Task<std::pair<QList<QDBusObjectPath>, QList<QDBusObjectPath>>> search(QString service) {
        auto searching = call(kServicePath, kServiceIface, QStringLiteral("SearchItems"),
                              {QVariant::fromValue(attributesOf(service))});
        const QDBusMessage reply = co_await searching;
        if (reply.arguments().size() < 2) throw Failure{QStringLiteral("SearchItems: short answer")};
        const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
        const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
        co_return std::make_pair(unlocked, locked);
    }

    QCoro::Task<QDBusObjectPath> defaultCollection() {
        auto reading = call(kServicePath, kServiceIface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
        const QDBusMessage reply = co_await reading;
        // value(0) on an empty answer yields an empty path, which the check below treats like a
        // missing collection.
        const QDBusObjectPath path = reply.arguments().value(0).value<QDBusObjectPath>();
        // Making one would ask for a new password; a run without one keeps its session in memory.
        if (path.path().isEmpty() || path.path() == kNoPrompt) throw Failure{QStringLiteral("the key ring has no default collection")};
        co_return path;
    }

    QCoro::Task<bool> isLocked(QString path, QString iface) {
        auto getting = call(path, kPropsIface, QStringLiteral("Get"), {iface, QStringLiteral("Locked")});
        const QDBusMessage reply = co_await getting;
        // The property comes wrapped in a variant. An answer without one reads as false, that is,
        // not locked.
        co_return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    }

private:
    QDBusConnection bus_;
    QDeadlineTimer deadline_;
};

// Turns the conversation's failures into a failed Result.
QCoro::Task<Result> guarded(QCoro::Task<Result> body) {
    try {
        // A QCoro task starts when called and keeps an exception until it is awaited, so even a
        // Failure thrown before its first suspension surfaces here, inside the try.
        Result r = co_await body;
        co_return r;
    } catch (const Failure& f) {
        Result r;
        r.outcome = Outcome::failed;
        r.error = f.why;
        co_return r;
    }
}

QCoro::Task<Result> readItem(QString service, std::chrono::milliseconds deadline) {
    Conversation c(deadline);
    auto opening = c.openSession();
    const QDBusObjectPath session = co_await opening;
    auto searching = c.search(service);
    const auto found = co_await searching;
    const QList<QDBusObjectPath>& unlocked = found.first;
    const QList<QDBusObjectPath>& locked = found.second;
    // Nothing stored is a result of its own, not a failure.
    if (unlocked.isEmpty() && locked.isEmpty()) co_return Result{Outcome::notFound, {}, {}};
    QDBusObjectPath item;
    if (!unlocked.isEmpty()) {
        // An unlocked match is preferred, as it spares the user a prompt; with several, the first
        // one counts.
        item = unlocked.first();
    } else {
        // One unlock for the one item, whatever the caller reads from it later.
        auto unlocking = c.unlock({locked.first()});
        co_await unlocking;
        // Reached only when the unlock went through, since a dismissed or late prompt throws.
        item = locked.first();
    }
    // The service encodes the secret for the session named here, so it has to be the one opened
    // above.
    auto getting = c.call(item.path(), kItemIface, QStringLiteral("GetSecret"), {QVariant::fromValue(session)});
    const QDBusMessage reply = co_await getting;
    const Secret secret = qdbus_cast<Secret>(reply.arguments().value(0));
    co_return Result{Outcome::ok, QString::fromUtf8(secret.value), {}};
}

QCoro::Task<Result> writeItem(QString service, QString value, std::chrono::milliseconds deadline) {
    Conversation c(deadline);
    auto opening = c.openSession();
    const QDBusObjectPath session = co_await opening;
    auto finding = c.defaultCollection();
    const QDBusObjectPath collection = co_await finding;
    auto checking = c.isLocked(collection.path(), kCollectionIface);
    const bool locked = co_await checking;
    if (locked) {
        auto unlocking = c.unlock({collection});
        co_await unlocking;
    }
    QVariantMap props;
    props.insert(QStringLiteral("org.freedesktop.Secret.Item.Label"), QStringLiteral("Zarvek akademiyasi"));
    props.insert(QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributesOf(service)));
    const Secret secret{session, {}, value.toUtf8(), QStringLiteral("text/plain; charset=utf8")};
    // The final true asks to replace an item with the same attributes, so writing twice leaves one
    // item, not two.
    auto creating = c.call(collection.path(), kCollectionIface, QStringLiteral("CreateItem"),
                           {props, QVariant::fromValue(secret), true});
    const QDBusMessage reply = co_await creating;
    // CreateItem answers (item, prompt). The item may not exist until that prompt is done, so
    // success waits for it.
    auto asking = c.prompt(reply.arguments().value(1).value<QDBusObjectPath>().path());
    co_await asking;
    co_return Result{Outcome::ok, {}, {}};
}

QCoro::Task<Result> removeItems(QString service, std::chrono::milliseconds deadline) {
    Conversation c(deadline);
    auto searching = c.search(service);
    const auto found = co_await searching;
    if (found.first.isEmpty() && found.second.isEmpty()) co_return Result{Outcome::notFound, {}, {}};
    // Only the locked matches are passed; with none, unlock returns without a message.
    auto unlocking = c.unlock(found.second);
    co_await unlocking;
    // Deletes each match, not just the first. A failure midway ends the loop with outcome failed,
    // and the items already deleted stay deleted.
    for (const QDBusObjectPath& item : found.first + found.second) {
        auto deleting = c.call(item.path(), kItemIface, QStringLiteral("Delete"), {});
        const QDBusMessage reply = co_await deleting;
        // Delete answers with the prompt alone, hence index 0 where Unlock and CreateItem have 1.
        auto asking = c.prompt(reply.arguments().value(0).value<QDBusObjectPath>().path());
        co_await asking;
    }
    co_return Result{Outcome::ok, {}, {}};
}

}  // namespace

QCoro::Task<Result> read(QString service, std::chrono::milliseconds deadline) {
    registerTypes();
    auto run = guarded(readItem(std::move(service), deadline));
    Result r = co_await run;
    co_return r;
}

QCoro::Task<Result> write(QString service, QString value, std::chrono::milliseconds deadline) {
    registerTypes();
    auto run = guarded(writeItem(std::move(service), std::move(value), deadline));
    Result r = co_await run;
    co_return r;
}

QCoro::Task<Result> remove(QString service, std::chrono::milliseconds deadline) {
    // Must come first: removeItems runs as soon as it is called, and its first message already
    // carries Attributes.
    registerTypes();
    auto run = guarded(removeItems(std::move(service), deadline));
    Result r = co_await run;
    co_return r;
}

}  // namespace key_ring

#include "key_ring.moc"
