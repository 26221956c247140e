// The swap script end to end on throwaway program folders: it waits for the
// program's process, swaps the folder, restarts the program and logs; a copy
// that fails restarts the old program, and after three failed swaps the
// pending update is gone. Also the real program with a pending update.
#include "updater_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Makes whole logs comparable: the time stamps differ from run to run, so they are cut off and the
// remaining text can be matched exactly. A line without a stamp is kept as it is, so unexpected
// output still shows up in a comparison. Blank lines are skipped.
QStringList logLines(const QString& path) {
    QStringList out;
    for (const QString& l : QString::fromUtf8(readFile(path)).split('\n', Qt::SkipEmptyParts)) {
        // "[2026-12-16 05:40:01] text": the time stamp, then the part of the line that matters.
        const qsizetype close = l.indexOf("] ");
        // The + 2 steps over the bracket and the space: in the example above close is 20 and the
        // text starts at 22.
        out << (l.startsWith('[') && close > 0 ? l.mid(close + 2) : l);
    }
    return out;
}

// A release "program" that notes its start in the marker file beside it.
QByteArray markerProgram(const QString& marker, const QByteArray& word) {
    // Appends rather than overwrites, so a second start would add a line instead of hiding behind
    // the first. The path stands in single quotes for the shell and so must not contain one
    // itself.
    return "#!/bin/sh\necho " + word + " >> '" + marker.toUtf8() + "'\n";
}

// Keeps the system environment, so the child still finds its tools and libraries, and then moves
// the home and XDG folders under root. That keeps the user's own settings and updates out of the
// test.
QProcessEnvironment childEnvironment(const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root + "/home");
    env.insert("XDG_DATA_HOME", root + "/home/.local/share");
    env.insert("XDG_CONFIG_HOME", root + "/home/.config");
    env.insert("XDG_CACHE_HOME", root + "/home/.cache");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The start-up tests search the child's standard error for log lines, so the debug output of
    // these categories has to be on.
    env.insert("QT_LOGGING_RULES", "zarvek.*.debug=true");
    env.insert("ZARVEK_API_BASE", "http://127.0.0.1:1/test/api");
    return env;
}

// Must agree with the XDG_DATA_HOME set in childEnvironment: the tests plant the pending update
// here before the child starts and looks for it.
QString childUpdates(const QString& root) { return root + "/home/.local/share/Zarvek/updates"; }

}  // namespace

TEST(SwapScript, WaitsForTheProcessThenSwapsTheFolderAndRestartsTheProgram) {
    Sandbox box;
    const QString marker = box.root.filePath("marker");
    writeFile(box.program(), markerProgram(marker, "old"), true);
    // A file the release does not have, to show later that the swap leaves such files in place.
    writeFile(box.prog() + "/keep.txt", "kept");

    QProcess program;  // stands for the running program the script waits for
    // The sleep only has to outlast the checks made while the script waits; the test ends it
    // itself.
    program.start("sleep", {"120"});
    ASSERT_TRUE(program.waitForStarted());
    const qint64 pid = program.processId();

    // The service gets the pid of the sleep, not of the test, because the test has to live on to
    // see the swap finish.
    auto service = makeService(box, "http://127.0.0.1:1/test/api", nullptr, /*realSpawn=*/true, pid);
    const QString pending = service->pendingDirFor("1.3.0");
    writeFile(pending + "/zarvek", markerProgram(marker, "new"), true);
    writeFile(pending + "/data/app.so", "release 1.3.0\n");
    writeFile(service->pendingManifestPath(), pendingJson("1.3.0", pending));

    // True means that a swap was started, not that it is done: the script is still waiting for the
    // process at this point.
    ASSERT_TRUE(awaitTask(service->applyPendingAtStartup()));
    // The first log line proves that the script is running. Without this wait, the checks for an
    // untouched folder could pass merely because the script had not begun.
    ASSERT_TRUE(waitUntil([&]() { return !logLines(service->swapLogPath()).isEmpty(); }));
    // While the process lives the script only waits.
    EXPECT_EQ(logLines(service->swapLogPath()), QStringList{"kutish: PID " + QString::number(pid)});
    EXPECT_EQ(readFile(box.program()), markerProgram(marker, "old"));
    EXPECT_FALSE(QFileInfo::exists(box.prog() + "/data"));

    program.kill();
    // Also reaps the killed child. Until then its pid would still exist as a zombie, and the
    // script is waiting for that pid to go.
    program.waitForFinished();
    // The start of the new program is the script's final effect, so once the marker is there the
    // log and the folders can be checked without further waiting.
    ASSERT_TRUE(waitUntil([&]() { return readFile(marker) == "new\n"; })) << readFile(service->swapLogPath()).toStdString();
    EXPECT_EQ(logLines(service->swapLogPath()),
              (QStringList{"kutish: PID " + QString::number(pid),
                           "jarayon tugadi, ko'chirish boshlandi", "tugadi, ilova qayta ochilmoqda"}));
    EXPECT_EQ(readFile(box.program()), markerProgram(marker, "new"));
    EXPECT_TRUE(QFileInfo(box.program()).isExecutable());
    EXPECT_EQ(readFile(box.prog() + "/data/app.so"), "release 1.3.0\n");
    EXPECT_EQ(readFile(box.prog() + "/keep.txt"), "kept") << "copied over, not replaced wholesale";
    EXPECT_FALSE(QFileInfo::exists(pending));
    EXPECT_FALSE(QFileInfo::exists(service->pendingManifestPath()));
    EXPECT_FALSE(QFileInfo::exists(box.prog() + ".zarvek-new"));
    EXPECT_FALSE(QFileInfo::exists(box.prog() + ".zarvek-old"));
}

// Root writes through any mode bits, so the copy is made to fail honestly with
// a file where the release needs a folder ("data" here, "data/app.so" there).
TEST(SwapScript, AFailingCopyRestartsTheOldProgramAndAfterThreeTriesTheUpdateIsDropped) {
    QTemporaryDir root;
    const QString prog = root.filePath("prog");
    const QString program = prog + "/zarvek";
    ASSERT_TRUE(QDir().mkpath(prog));
    // The probe plays the old program. Each run applies the pending update again, so every restart
    // by the script is also the next try.
    ASSERT_TRUE(QFile::copy(START_PROBE, program));
    QFile::setPermissions(program, QFile::permissions(START_PROBE));
    writeFile(prog + "/data", "a file where the release has a folder");

    const QString updates = childUpdates(root.path());
    const QString pending = updates + "/pending-1.3.0";
    writeFile(pending + "/data/app.so", "release 1.3.0\n");
    writeFile(updates + "/pending.json", pendingJson("1.3.0", pending));
    const QString probeLog = root.filePath("starts.log");

    QProcess first;
    QProcessEnvironment env = childEnvironment(root.path());
    // The restarted programs inherit this variable through the script, so all starts append to the
    // same file.
    env.insert("ZARVEK_PROBE_LOG", probeLog);
    first.setProcessEnvironment(env);
    first.start(program, {});
    // Covers the first start only. The later ones are launched by the script and are not children
    // of this test, so they are followed through the probe's log.
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);

    // Each start tries the swap; the script restarts the old program after the failed copy.
    const QByteArray expected = "start 1\nstart 1\nstart 1\nstart 0\n";
    // Compares with >= so that a surplus start ends the wait as well and is then reported by the
    // exact comparison below.
    ASSERT_TRUE(waitUntil([&]() { return readFile(probeLog).size() >= expected.size(); }, 60000))
        << readFile(probeLog).toStdString() << readFile(updates + "/swap.log").toStdString();
    // Three starts begin a swap and write 1. The fourth begins none and writes 0, so no script is
    // left to start the program again and the chain ends.
    EXPECT_EQ(readFile(probeLog), expected);
    EXPECT_FALSE(QFileInfo::exists(updates + "/pending.json"));
    EXPECT_FALSE(QFileInfo::exists(pending));
    EXPECT_TRUE(QFileInfo(prog + "/data").isFile()) << "the old program folder is untouched";
    EXPECT_FALSE(QFileInfo::exists(prog + ".zarvek-new"));
    const QStringList log = logLines(updates + "/swap.log");
    // The checks below index into the log, so it must hold at least one full round: waiting, copy
    // begun, error, restart.
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log[1], "jarayon tugadi, ko'chirish boshlandi");
    EXPECT_TRUE(log[log.size() - 2].startsWith("XATO: nusxalash ")) << log.join('|').toStdString();
    EXPECT_EQ(log.last(), "eski versiya qayta ochilmoqda");
}

namespace {

// A throwaway copy of the real program: zarvek and data/app.so.
void installProgram(const QString& prog) {
    // Creates prog along with data, since QFile::copy does not make folders. A failing ASSERT_TRUE
    // here leaves only this helper; the calling test records the failure but carries on.
    QDir().mkpath(prog + "/data");
    ASSERT_TRUE(QFile::copy(ZARVEK_PROGRAM, prog + "/zarvek"));
    QFile::setPermissions(prog + "/zarvek", QFile::permissions(ZARVEK_PROGRAM));
    ASSERT_TRUE(QFile::copy(ZARVEK_APP_MODULE, prog + "/data/app.so"));
}

}  // namespace

TEST(ProgramStartup, ANewerPendingUpdateEndsTheProgramWithZeroBeforeAnyWindowAndSwaps) {
    QTemporaryDir root;
    const QString prog = root.filePath("prog");
    installProgram(prog);
    const QString marker = root.filePath("marker");
    const QString updates = childUpdates(root.path());
    const QString pending = updates + "/pending-1.3.0";
    writeFile(pending + "/zarvek", markerProgram(marker, "new"), true);
    writeFile(updates + "/pending.json", pendingJson("1.3.0", pending));

    QProcess p;
    p.setProcessEnvironment(childEnvironment(root.path()));
    p.start(prog + "/zarvek", {});
    ASSERT_TRUE(p.waitForStarted());
    // Read while the program runs, because processId() returns 0 once it has ended; the log check
    // below needs it.
    const qint64 pid = p.processId();
    ASSERT_TRUE(p.waitForFinished(60000));
    // Read after the program has ended, so the text is complete and the checks for missing lines
    // mean something.
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("update swap started; ending before any window")) << err.toStdString();
    EXPECT_TRUE(err.contains("module asked to exit with 0")) << err.toStdString();
    EXPECT_FALSE(err.contains("running the root view")) << "no root view, so no frame";
    EXPECT_FALSE(err.contains("root view built"));

    ASSERT_TRUE(waitUntil([&]() { return readFile(marker) == "new\n"; }))
        << readFile(updates + "/swap.log").toStdString();
    EXPECT_EQ(logLines(updates + "/swap.log"),
              (QStringList{"kutish: PID " + QString::number(pid), "jarayon tugadi, ko'chirish boshlandi",
                           "tugadi, ilova qayta ochilmoqda"}));
    EXPECT_EQ(readFile(prog + "/zarvek"), markerProgram(marker, "new"));
    // This release brings no data/app.so, so the file found here is the installed one, kept by the
    // swap.
    EXPECT_TRUE(QFileInfo::exists(prog + "/data/app.so"));
    EXPECT_FALSE(QFileInfo::exists(updates + "/pending.json"));
}

TEST(ProgramStartup, AnOlderOrEqualPendingUpdateIsRemovedAndTheProgramStarts) {
    for (const char* version : {"1.2.1", "1.2.0"}) {
        SCOPED_TRACE(version);
        // Each version gets a folder of its own, so nothing from the first round can affect the
        // second.
        QTemporaryDir root;
        const QString prog = root.filePath("prog");
        installProgram(prog);
        const QString updates = childUpdates(root.path());
        const QString pending = updates + "/pending-" + version;
        writeFile(pending + "/zarvek", "old release", true);
        writeFile(updates + "/pending.json", pendingJson(version, pending));

        QProcess p;
        p.setProcessEnvironment(childEnvironment(root.path()));
        QString err;
        p.start(prog + "/zarvek", {});
        ASSERT_TRUE(p.waitForStarted());
        const bool built = waitUntil([&]() {
            // Each read empties the buffer, so the pieces are collected; the awaited text may
            // arrive split over two reads.
            err += QString::fromUtf8(p.readAllStandardError());
            // Also stops when the program has ended, so an early exit does not use up the whole
            // wait. That is why the text is checked once more afterwards.
            return err.contains("root view built") || p.state() == QProcess::NotRunning;
        });
        EXPECT_TRUE(built && err.contains("root view built")) << err.toStdString();
        EXPECT_EQ(p.state(), QProcess::Running) << "the program runs on";
        EXPECT_FALSE(QFileInfo::exists(updates + "/pending.json"));
        EXPECT_FALSE(QFileInfo::exists(updates + "/swap.sh")) << "no swap was started";
        // The program would run on, so it is ended before root goes out of scope and deletes the
        // folder it runs from.
        p.kill();
        p.waitForFinished();
    }
}
