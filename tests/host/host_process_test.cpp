// The real program, started as a child process on the offscreen platform from
// a copy in a temporary folder, with the test module as its data/app.so.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Starts the real program as a child process and checks what it reports and how it ends.
// runProgram builds a fresh folder with the program and, depending on Module, its data/app.so,
// then waits for the process and returns a ProgramRun. The test module is seen only through
// standard output: lines that begin with REPORT are kept, and line() finds the text after a key.
// The exit code, the crash flag and the error text come from the process itself.
struct ProgramRun {
    int exitCode = -1;
    bool crashed = false;
    QStringList reports;
    QString stderrText;

    // The space after the key is part of the match, so a key does not match a longer one that
    // begins with it. The first match wins, and an empty result can mean that there was no such
    // report.
    QString line(const QString& key) const {
        for (const QString& r : reports) {
            if (r.startsWith(key + " ")) return r.mid(key.size() + 1);
        }
        return {};
    }
};

// Missing leaves the data folder empty; NotALibrary puts a short text file where the library
// belongs.
enum class Module { Test, Missing, NotALibrary };

ProgramRun runProgram(Module module, const QStringList& arguments, const QString& mode = {},
                      const QString& scaleFactor = {}) {
    // Declared before the process and so destroyed after it: the folder is removed only once the
    // process object is gone.
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString program = dir.filePath("zarvek");
    EXPECT_TRUE(QFile::copy(HOST_PROGRAM, program));
    // The copy has to be executable, or the start fails.
    QFile::setPermissions(program, QFile::permissions(HOST_PROGRAM));
    QDir(dir.path()).mkpath("data");
    if (module == Module::Test) {
        EXPECT_TRUE(QFile::copy(HOST_TEST_MODULE, dir.filePath("data/app.so")));
    }
    if (module == Module::NotALibrary) {
        // Closed at the end of this block, so the bytes are on disk before the program starts.
        QFile f(dir.filePath("data/app.so"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ELF? no");
    }

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (!mode.isEmpty()) env.insert("HOST_TEST_MODE", mode);
    // A factor inherited from the machine running the tests would change the physical sizes, so
    // only the one asked for is set.
    env.remove("QT_SCALE_FACTOR");
    if (!scaleFactor.isEmpty()) env.insert("QT_SCALE_FACTOR", scaleFactor);
    p.setProcessEnvironment(env);
    // Started from elsewhere: the data folder is found beside the program, not in the working folder.
    p.setWorkingDirectory(QDir::tempPath());
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForStarted());
    // Waits at most one minute, so a program that never closes cannot hold up the tests for good.
    if (!p.waitForFinished(60000)) p.kill();

    ProgramRun run;
    run.crashed = p.exitStatus() != QProcess::NormalExit;
    run.exitCode = p.exitCode();
    run.stderrText = QString::fromUtf8(p.readAllStandardError());
    // The prefix with its space is 7 characters long: from REPORT ARGS [] the entry ARGS [] is
    // kept, and line("ARGS") then gives []. Other output is dropped.
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        if (l.startsWith("REPORT ")) run.reports << l.mid(7);
    }
    return run;
}

// A JSON array keeps empty arguments and spaces inside an argument apart. Text that is not an
// array gives an empty list.
QStringList jsonList(const QString& text) {
    QStringList out;
    for (const auto& v : QJsonDocument::fromJson(text.toUtf8()).array()) out << v.toString();
    return out;
}

}  // namespace

TEST(HostProgram, ShowsTheWindowAfterTheFirstFrameAndExitsZeroWhenClosed) {
    ProgramRun run = runProgram(Module::Test, {});
    ASSERT_FALSE(run.crashed) << run.stderrText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    EXPECT_EQ(run.line("VISIBLE_AT_ENTRY"), "0") << "the window must stay hidden until the first frame";
    EXPECT_EQ(run.line("VISIBLE_AFTER_RUNAPP"), "0") << "shown before the frame was rendered";
    EXPECT_EQ(run.line("SHOWN").toStdString(), "title=Zarvek akademiyasi frame=10,10 1360x860 min=320x360 rootFillsClient=1 icon=1")
        << run.reports.join(" | ").toStdString();
    EXPECT_EQ(jsonList(run.line("ARGS")), QStringList()) << "no arguments";
}

// Sizes are logical pixels; Qt multiplies by the screen's scale for the
// physical window, as 120 and 144 DPI would.
TEST(HostProgram, ScreenScaleMultipliesTheLogicalGeometry) {
    struct Row {
        const char* scale;
        const char* expected;
    };
    // 1360 * 1.25 = 1700 and 860 * 1.25 = 1075; the origin 10 * 1.25 = 12.5 is expected as 13. The
    // logical frame in SHOWN must stay the same at the three scales.
    for (const Row& row : {Row{"1", "1 physical=1360x860 origin=10,10"}, Row{"1.25", "1.25 physical=1700x1075 origin=13,13"},
                           Row{"1.5", "1.5 physical=2040x1290 origin=15,15"}}) {
        ProgramRun run = runProgram(Module::Test, {}, {}, row.scale);
        EXPECT_EQ(run.exitCode, 0) << row.scale << ": " << run.stderrText.toStdString();
        EXPECT_EQ(run.line("SCALE").toStdString(), row.expected) << "scale " << row.scale;
        EXPECT_TRUE(run.line("SHOWN").startsWith("title=Zarvek akademiyasi frame=10,10 1360x860 min=320x360"))
            << "scale " << row.scale << ": " << run.line("SHOWN").toStdString();
    }
}

TEST(HostProgram, HandsTheArgumentsAfterTheProgramNameToTheModule) {
    struct Row {
        const char* name;
        QStringList arguments;
        QStringList expected;
    };
    // QApplication takes options such as -style out of the argument list it is given, so the
    // second row fails if the module gets the list after that.
    const std::vector<Row> rows = {
        {"quoted argument stays one", {"a b", "c"}, {"a b", "c"}},
        {"Qt's own options are kept, as given", {"-style", "fusion", "x"}, {"-style", "fusion", "x"}},
        {"empty and non-ASCII", {"", "so'm — Oʻ"}, {"", "so'm — Oʻ"}},
    };
    for (const auto& row : rows) {
        ProgramRun run = runProgram(Module::Test, row.arguments);
        EXPECT_EQ(run.exitCode, 0) << row.name << ": " << run.stderrText.toStdString();
        EXPECT_EQ(jsonList(run.line("ARGS")), row.expected) << row.name << ": seen " << run.line("ARGS").toStdString();
    }
}

TEST(HostProgram, ExitsOneWithoutAWindowWhenTheModuleCannotBeLoaded) {
    struct Row {
        const char* name;
        Module module;
    };
    for (const Row& row : {Row{"data/app.so missing", Module::Missing}, Row{"data/app.so not a library", Module::NotALibrary}}) {
        ProgramRun run = runProgram(row.module, {"x"});
        EXPECT_FALSE(run.crashed) << row.name;
        EXPECT_EQ(run.exitCode, 1) << row.name << ": " << run.stderrText.toStdString();
        // No report means that no module code ran far enough to print one.
        EXPECT_TRUE(run.reports.isEmpty()) << row.name;
    }
}

TEST(HostProgram, ModuleExitEndsTheProgramWithItsCodeAndNoWindow) {
    ProgramRun run = runProgram(Module::Test, {}, "exit");
    EXPECT_FALSE(run.crashed);
    // 7 differs from 0 for a normal close and 1 for a failed load, so it can be told apart as the
    // module's own code.
    EXPECT_EQ(run.exitCode, 7) << run.stderrText.toStdString();
    EXPECT_TRUE(run.line("SHOWN").isEmpty());
}
