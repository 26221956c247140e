/*
 * Checks that a view controller loads an application module, runs its entry from the event loop
 * and exposes the engine and view, or leaves both null when loading fails. The module puts up a
 * label named testRoot and sends its arguments on "test/args", which the first test receives on
 * the host side. Events are pumped by hand, so a test can look at the state between construction
 * and the first frame. The remaining tests cover path resolution, plugin registrars and
 * destruction before the entry has run.
 */
#include "engine/method_channel.h"
#include "engine/view_controller.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace engine;

namespace {

template <class F> bool pump(F done, int rounds = 2000) {
    for (int i = 0; i < rounds && !done(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return done();
}

}  // namespace

TEST(ViewController, RunsTheModuleAndCallsBackAfterItsFirstFrame) {
    EngineProject project;
    project.appModulePath = ENGINE_TEST_MODULE;
    // An argument with a space and an empty one show that the list arrives item by item, neither
    // split nor trimmed.
    project.entryArguments = {"a b", "c", ""};
    ViewController controller(400, 300, project);
    ASSERT_NE(controller.engine(), nullptr);
    ASSERT_NE(controller.view(), nullptr);
    EXPECT_EQ(controller.view()->size(), QSize(400, 300));

    std::optional<EncodableValue> args;
    // The handler is set before the first pump. The entry runs only once events are processed, so
    // its message cannot arrive too early.
    MethodChannel channel(controller.engine()->messenger(), "test/args");
    channel.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> r) {
        args = call.arguments;
        r->success();
    });
    int frames = 0;
    QWidget* rootAtFrame = nullptr;
    // The label is looked up inside the callback, which records whether the root was already in
    // the view at that frame and not merely some time later.
    controller.engine()->setNextFrameCallback([&] {
        ++frames;
        rootAtFrame = controller.view()->findChild<QLabel*>("testRoot");
    });
    EXPECT_EQ(controller.view()->findChild<QLabel*>("testRoot"), nullptr) << "entry ran inside the constructor";
    // Waiting for both keeps the test independent of whether the frame or the arguments come
    // first.
    ASSERT_TRUE(pump([&] { return frames == 1 && args.has_value(); }));
    ASSERT_NE(rootAtFrame, nullptr) << "frame came before runApp's root";
    EXPECT_EQ(rootAtFrame->geometry(), QRect(0, 0, 400, 300)) << "root laid out over the view";
    EXPECT_TRUE(*args == EncodableValue(EncodableList{EncodableValue("a b"), EncodableValue("c"), EncodableValue("")}));

    // The callback runs once; another frame needs another callback.
    controller.forceRedraw();
    pump([&] { return controller.engine()->framesRendered() >= 2; });
    EXPECT_EQ(frames, 1);
    EXPECT_FALSE(controller.view()->isVisible()) << "the engine never shows the view itself";
}

TEST(ViewController, NoEngineWhenTheModuleCannotBeLoaded) {
    QTemporaryDir dir;
    QFile junk(dir.filePath("app.so"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    struct Row {
        const char* name;
        std::string path;
        std::string entry;
    };
    // The rows fail at different stages: no file at the path, a file that is not a library, and a
    // library that loads but lacks the named entry.
    const std::vector<Row> rows = {
        {"missing file", dir.filePath("none/app.so").toStdString(), ""},
        {"not a library", junk.fileName().toStdString(), ""},
        {"no such entry", ENGINE_TEST_MODULE, "no_such_entry"},
    };
    for (const auto& row : rows) {
        EngineProject project;
        project.appModulePath = row.path;
        project.entryPoint = row.entry;
        ViewController controller(100, 100, project);
        // A failed load is reported through null pointers, so a host has to check engine() before
        // using it.
        EXPECT_EQ(controller.engine(), nullptr) << row.name;
        EXPECT_EQ(controller.view(), nullptr) << row.name;
    }
}

TEST(ViewController, RelativePathsResolveBesideTheExecutable) {
    EngineProject project("data");
    // The constructor only joins names and keeps the paths relative. resolve() puts the
    // executable's directory in front and returns an absolute path unchanged.
    EXPECT_EQ(project.appModulePath, "data/app.so");
    EXPECT_EQ(project.icuDataPath, "data/icudtl.dat");
    EXPECT_EQ(EngineProject::resolve(project.appModulePath),
              QCoreApplication::applicationDirPath() + "/data/app.so");
    EXPECT_EQ(EngineProject::resolve("/abs/x.so"), "/abs/x.so");
}

TEST(ViewController, RegistrarPerPluginOnTheHostEnd) {
    EngineProject project;
    project.appModulePath = ENGINE_TEST_MODULE;
    auto controller = std::make_unique<ViewController>(10, 10, project);
    ASSERT_NE(controller->engine(), nullptr);
    PluginRegistrar* a = controller->engine()->registrarForPlugin("A");
    // Asking again with the same name must return the same registrar, while another name gets its
    // own.
    EXPECT_EQ(a, controller->engine()->registrarForPlugin("A"));
    EXPECT_NE(a, controller->engine()->registrarForPlugin("B"));
    EXPECT_EQ(a->pluginName(), "A");
    EXPECT_EQ(&a->messenger(), &controller->engine()->messenger());
    // Destroyed before its entry ran: nothing queued may run afterwards.
    controller.reset();
    // No value is checked here. An entry still queued for the destroyed engine could only show
    // itself as a crash during these rounds.
    pump([] { return false; }, 20);
}
