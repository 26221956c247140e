// The secure store over the plugin's channel, end to end: the app's SecureStore
// calls through a real message pipe into the plugin, which keeps the values in
// the desktop's key ring. Run twice by ctest: inside a private D-Bus session
// with an unlocked gnome-keyring, and with no session bus at all.
#include "core/host_binding.h"
#include "core/secure_store.h"
#include "engine/method_channel.h"
#include "secure_storage/secure_storage.h"
#include "secure_storage/secure_storage_plugin.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// An unset variable equals neither mode, so a plain run outside ctest skips both fixtures instead
// of failing on a desktop that lacks the expected state.
bool keyRingMode(const char* mode) { return qEnvironmentVariable("ZARVEK_TEST_KEY_RING") == QLatin1String(mode); }

// A service name of this run's own, so parallel runs never share entries.
QString testService(const char* name) {
    // The process id separates runs and the name separates tests within a run. The round-trip test
    // relies on this, because it expects an empty store before its first write.
    return QStringLiteral("uz.zarvek.test.%1.%2").arg(QCoreApplication::applicationPid()).arg(name);
}

template <class T>
T await(QCoro::Task<T>&& task) {
    // Spins an event loop until the task ends, so it is meant for calls that are expected to
    // succeed. Calls expected to fail go through throwsStoreError instead.
    return QCoro::waitFor(std::move(task));
}

// Whether awaiting the task threw KeyValueStoreError. (QCoro's waitFor never
// returns when the task throws, so the error is caught inside a coroutine.)
QCoro::Task<bool> caught(QCoro::Task<void> task) {
    try {
        // The task is a by-value parameter, so it lives in this coroutine's frame and stays alive
        // while the await is suspended. Just KeyValueStoreError is turned into a result; another
        // exception type would still leave the coroutine.
        co_await std::move(task);
    } catch (const KeyValueStoreError&) {
        co_return true;
    }
    co_return false;
}
bool throwsStoreError(QCoro::Task<void>&& task) { return QCoro::waitFor(caught(std::move(task))); }

// Builds the expected map inside one call, whose parentheses keep the commas of the brace list
// from splitting the arguments of EXPECT_EQ. A repeated key would keep its last value.
QHash<QString, QString> hashOf(std::initializer_list<std::pair<QString, QString>> entries) {
    QHash<QString, QString> h;
    for (const auto& [k, v] : entries) h.insert(k, v);
    return h;
}

class KeyRing : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the key ring is not touched in
        // the wrong session.
        if (!keyRingMode("present")) GTEST_SKIP() << "run by the key-ring test";
    }
};

// Each block builds a new pipe, plugin and store under the same service name, so state can pass
// from one block to the next only through what was stored outside them.
TEST_F(KeyRing, SaveAndRestoreAcrossPluginInstances) {
    const QString service = testService("roundtrip");
    // The letters outside ASCII check that the text encoding survives the channel and the key ring
    // in both directions.
    const QString token = QString::fromUtf8("eyJ.token-ü-ʻ");
    {
        engine::MessagePipe pipe;
        // The plugin and the store are declared after the pipe, so they are destroyed before the
        // pipe whose ends they were given.
        SecureStoragePlugin plugin(pipe.hostEnd(), service);
        SecureStore store(&pipe.appEnd());

        EXPECT_EQ(await(store.read("zarvek.accessToken")), std::nullopt);
        EXPECT_TRUE(await(store.readAll()).isEmpty());
        await(store.write("zarvek.accessToken", "first"));
        // The second write to the same key must replace the first value. The readAll below
        // therefore expects two entries, not three.
        await(store.write("zarvek.accessToken", token));
        await(store.write("zarvek.userName", "Ali"));
        EXPECT_EQ(await(store.read("zarvek.accessToken")), token);
        EXPECT_EQ(await(store.readAll()), hashOf({{"zarvek.accessToken", token}, {"zarvek.userName", "Ali"}}));
    }
    {
        // A new run of the program: nothing is cached, it all comes from the key ring.
        engine::MessagePipe pipe;
        SecureStoragePlugin plugin(pipe.hostEnd(), service);
        SecureStore store(&pipe.appEnd());
        EXPECT_EQ(await(store.read("zarvek.accessToken")), token);
        EXPECT_EQ(await(store.readAll()), hashOf({{"zarvek.accessToken", token}, {"zarvek.userName", "Ali"}}));

        await(store.remove("zarvek.userName"));
        // Removing a key that was never stored has to succeed quietly; if it threw, this await
        // would not return.
        await(store.remove("zarvek.neverWritten"));
        EXPECT_EQ(await(store.read("zarvek.userName")), std::nullopt);
        EXPECT_EQ(await(store.readAll()), hashOf({{"zarvek.accessToken", token}}));
    }
    {
        engine::MessagePipe pipe;
        SecureStoragePlugin plugin(pipe.hostEnd(), service);
        SecureStore store(&pipe.appEnd());
        EXPECT_EQ(await(store.readAll()), hashOf({{"zarvek.accessToken", token}}));
        // The reads that follow check the removal in this instance, and the next block repeats
        // them with a new one, so a removal that was not persisted would show there.
        await(store.removeAll());
        EXPECT_TRUE(await(store.readAll()).isEmpty());
        EXPECT_EQ(await(store.read("zarvek.accessToken")), std::nullopt);
    }
    {
        engine::MessagePipe pipe;
        SecureStoragePlugin plugin(pipe.hostEnd(), service);
        SecureStore store(&pipe.appEnd());
        EXPECT_TRUE(await(store.readAll()).isEmpty());
        EXPECT_EQ(await(store.read("zarvek.accessToken")), std::nullopt);
    }
}

TEST_F(KeyRing, CallsSentTogetherAllLand) {
    // Several writes in flight at once must all reach the index.
    engine::MessagePipe pipe;
    SecureStoragePlugin plugin(pipe.hostEnd(), testService("together"));
    SecureStore store(&pipe.appEnd());
    std::vector<QCoro::Task<void>> writes;
    QHash<QString, QString> expected;
    for (int i = 0; i < 8; ++i) {
        const QString key = QStringLiteral("zarvek.k%1").arg(i);
        expected.insert(key, QString::number(i * i));
        // A QCoro task starts running when it is created, so all eight writes are under way before
        // the first one is awaited. The values are the squares 0 to 49, all different, so a value
        // stored under the wrong key would show up.
        writes.push_back(store.write(key, QString::number(i * i)));
    }
    for (auto& w : writes) await(std::move(w));
    EXPECT_EQ(await(store.readAll()), expected);
    // Leaves no entries of this run behind in the user's key ring.
    await(store.removeAll());
    EXPECT_TRUE(await(store.readAll()).isEmpty());
}

TEST_F(KeyRing, ChannelContract) {
    engine::MessagePipe pipe;
    SecureStoragePlugin plugin(pipe.hostEnd(), testService("contract"));
    // Talks to the channel directly instead of through SecureStore, so that malformed arguments
    // and unknown methods can be sent.
    engine::MethodChannel channel(pipe.appEnd(), kSecureStorageChannel);
    using Kind = engine::MethodReply::Kind;
    struct Row {
        const char* name;
        std::string method;
        engine::EncodableValue args;
        Kind kind;
    };
    // Bad arguments must give an error reply, while a missing key or an empty store is a success.
    // A caller can thus tell "nothing stored" from "call refused".
    const std::vector<Row> rows = {
        {"unknown method", "list", {}, Kind::NotImplemented},
        {"read without arguments", "read", {}, Kind::Error},
        {"read with a number key", "read", engine::EncodableMap{{"key", int32_t(5)}}, Kind::Error},
        {"write without value", "write", engine::EncodableMap{{"key", "zarvek.a"}}, Kind::Error},
        {"delete without key", "delete", engine::EncodableMap{}, Kind::Error},
        {"read of a missing key", "read", engine::EncodableMap{{"key", "zarvek.none"}}, Kind::Success},
        {"deleteAll of nothing", "deleteAll", {}, Kind::Success},
    };
    for (const Row& row : rows) {
        const engine::MethodReply reply = await(channel.call(row.method, row.args));
        // The kinds are compared as integers so that a failure prints readable numbers.
        EXPECT_EQ(int(reply.kind), int(row.kind)) << "row: " << row.name << " (" << reply.errorCode << ")";
        if (reply.kind == Kind::Success && row.method == "read") {
            // A missing key is reported as a null value inside a successful reply.
            EXPECT_TRUE(reply.value.isNull()) << row.name;
        }
    }
}

TEST_F(KeyRing, RegistersOnItsChannel) {
    struct Registrar : engine::PluginRegistrar {
        explicit Registrar(engine::BinaryMessenger& m) : m_(m) {}
        const std::string& pluginName() const override { return name_; }
        engine::BinaryMessenger& messenger() override { return m_; }
        engine::BinaryMessenger& m_;
        // pluginName returns a reference, so the name has to be a member that lives as long as the
        // registrar.
        std::string name_ = kSecureStoragePluginName;
    };
    engine::MessagePipe pipe;
    Registrar registrar(pipe.hostEnd());
    SecureStoragePluginRegisterWithRegistrar(&registrar);
    // The binding holds a pointer to an end of this local pipe. It is cleared before the test ends
    // so that later tests do not reach a destroyed pipe.
    host_binding::setMessenger(&pipe.appEnd());
    SecureStore store;  // through the application's binding
    await(store.write("zarvek.registered", "yes"));
    EXPECT_EQ(await(store.read("zarvek.registered")), QStringLiteral("yes"));
    // The registration takes no service name of this run, unlike the other tests, so just the one
    // key written here is removed.
    await(store.remove("zarvek.registered"));
    host_binding::setMessenger(nullptr);
    // The registered plugin outlives this pipe; its handler goes with the pipe's ends.
    pipe.hostEnd().setMessageHandler(kSecureStorageChannel, {});
}

// Debug lines of the plugin's category, collected while the guard lives.
class LogCapture {
public:
    LogCapture() {
        // The list is static and outlives each guard, so lines from an earlier capture are dropped
        // first.
        lines().clear();
        // Qt takes a plain function pointer here, so the lambda cannot capture anything and
        // reaches the list through the static lines(). Messages of other categories are swallowed
        // while the guard lives.
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
            if (ctx.category && QByteArray(ctx.category) == "zarvek.secure_storage") lines().append(msg);
        });
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }

private:
    QtMessageHandler previous_;
};

class NoKeyRing : public ::testing::Test {
protected:
    void SetUp() override {
        if (!keyRingMode("absent")) GTEST_SKIP() << "run by the no-key-ring test";
    }
};

TEST_F(NoKeyRing, ReadsAbsentWritesFailLogOnce) {
    // Installed before the plugin is built, so that a line logged during construction would be
    // counted too.
    LogCapture log;
    engine::MessagePipe pipe;
    SecureStoragePlugin plugin(pipe.hostEnd(), testService("none"));
    SecureStore store(&pipe.appEnd());

    EXPECT_EQ(await(store.read("zarvek.accessToken")), std::nullopt);
    // Reads degrade to "nothing stored" without a key ring, but a write must report its failure,
    // or the caller would believe the value was kept.
    EXPECT_TRUE(throwsStoreError(store.write("zarvek.accessToken", "secret-token-value")));
    EXPECT_TRUE(await(store.readAll()).isEmpty());
    EXPECT_TRUE(throwsStoreError(store.write("zarvek.userName", "Ali")));
    EXPECT_EQ(await(store.read("zarvek.accessToken")), std::nullopt);

    // Said once, with the reason, and never the value.
    ASSERT_EQ(LogCapture::lines().size(), 1) << LogCapture::lines().join('\n').toStdString();
    EXPECT_TRUE(LogCapture::lines().first().contains("key ring unavailable"));
    EXPECT_FALSE(LogCapture::lines().first().contains("secret-token-value"));
}

// Uses no fixture, so it runs in both ctest sessions; no key ring is involved.
TEST(SecureStoreWithoutHost, NothingAnswersTheChannel) {
    // No messenger bound, then a messenger whose other end has no plugin.
    host_binding::setMessenger(nullptr);
    SecureStore unbound;
    EXPECT_EQ(await(unbound.read("zarvek.accessToken")), std::nullopt);
    EXPECT_TRUE(await(unbound.readAll()).isEmpty());
    EXPECT_TRUE(throwsStoreError(unbound.write("zarvek.accessToken", "x")));

    engine::MessagePipe pipe;
    SecureStore lonely(&pipe.appEnd());
    EXPECT_EQ(await(lonely.read("zarvek.accessToken")), std::nullopt);
    EXPECT_TRUE(throwsStoreError(lonely.write("zarvek.accessToken", "x")));
    // Removal fails loudly like a write, since a silent success would suggest that the stored
    // values are gone.
    EXPECT_TRUE(throwsStoreError(lonely.removeAll()));
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before a test waits on a task, because the waits run Qt's event loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
