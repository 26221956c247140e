// The database on real files: open-time repair, the file format, compaction
// thresholds, crashes and failed writes.
#include "docdb/database.h"
#include "docdb/format.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <sys/wait.h>
#include <unistd.h>

using docdb::Database;
using docdb::FaultPoint;

namespace {

// This ends with its own newline, so tests that need another line end cut that off with chopped(1)
// and add theirs.
const QByteArray kHeader = "{\"version\":1,\"jsonlines\":1}\n";

// Joins the text by hand in the layout the database writes, so rec("a", 1) is
// {"key":"a","store":"s","value":{"v":1}}. The key is not escaped, so pass plain letters. No line
// end is added: callers append "\n", or leave it off to make an unfinished last line.
QByteArray rec(const char* key, int v) {
    return QByteArray("{\"key\":\"") + key + "\",\"store\":\"s\",\"value\":{\"v\":" + QByteArray::number(v) + "}}";
}

// A missing file and an empty one both give an empty result, so a caller that has to tell them
// apart must check existence itself.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves just this helper, and the
// calling test runs on. The file is closed when f goes out of scope, so the data is in place
// before a test opens the database.
void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

// "a=1,b=2" for the records of store "s" ({"v":n} each).
std::string dump(const Database& db) {
    std::string out;
    for (const auto& [key, value] : db.records(QStringLiteral("s"))) {
        if (!out.empty())
            out += ",";
        // The value goes out here as compact JSON, so a record reads a={"v":1}; the short form
        // comes from shortDump.
        out += key.toStdString() + "=" + QJsonDocument(value).toJson(QJsonDocument::Compact).toStdString();
    }
    return out;
}

// toInt() gives 0 when "v" is missing or not a number, so "a=0" does not prove that a zero was
// stored. Other fields of the value are not shown.
std::string shortDump(const Database& db) {
    std::string out;
    for (const auto& [key, value] : db.records(QStringLiteral("s"))) {
        if (!out.empty())
            out += ",";
        out += key.toStdString() + "=" + std::to_string(value.value(QStringLiteral("v")).toInt());
    }
    return out;
}

QJsonObject v(int n) {
    return QJsonObject{{QStringLiteral("v"), n}};
}

// Counts fault points without disturbing them. The hook keeps a pointer to this object, so a
// Counter has to outlive the database opened with its options and must not be moved; tests declare
// it before the database for that reason.
struct Counter {
    int compactions = 0;
    int appends = 0;
    docdb::Options options() {
        docdb::Options o;
        o.faultHook = [this](FaultPoint p) {
            if (p == FaultPoint::CompactionStarted)
                ++compactions;
            if (p == FaultPoint::Append)
                ++appends;
            // True lets the step go on. Returning false makes the step fail, which the crash and
            // failed-write tests below rely on.
            return true;
        };
        return o;
    }
};

// A fresh directory for one case, removed with the object. Declare it before the database so that
// the database closes its files first.
struct Folder {
    QTemporaryDir dir;
    QString db() const { return dir.filePath(QStringLiteral("x.db")); }
    // The name matters: open looks for a compaction file under it when the database itself is
    // missing, as the row "missing file beside a compaction file" shows.
    QString temp() const { return dir.filePath(QStringLiteral("~x.db")); }
};

}  // namespace

TEST(DocdbFormat, HeaderKeyIsTheDocumentedOne) {
    EXPECT_STREQ(docdb::kFormatKey, "jsonlines");
}

// An empty optional and an empty QByteArray mean different things here: {} creates no file,
// QByteArray() creates one of zero bytes. For rows that fail, the records and rewritten columns
// are not looked at.
struct OpenRow {
    const char* name;
    std::optional<QByteArray> file;  // none: no database file
    std::optional<QByteArray> temp;  // a compaction file beside it
    bool fails;
    const char* records;             // store "s" after open
    bool rewritten;                  // repaired by rewriting at open
};

// Each row goes through three steps: open and compare, add a record, then open again. The last
// step shows that a repair leaves a file which needs no further repair and accepts appends.
TEST(DocdbOpen, FilesOpenAsTheyShould) {
    const QByteArray r1 = rec("a", 1), r2 = rec("b", 2);
    // Lines that cannot be parsed are dropped and the file is rewritten, but valid JSON of the
    // wrong kind, such as a list, refuses the open. Position counts too: null as first line gives
    // an empty database, in the middle it is an error. One line of invalid UTF-8 is dropped, yet
    // together with a second bad line it is refused. In the last row seven writes of "a" leave 6
    // obsolete lines out of 8, more than 5 and more than a fifth, so open compacts.
    const OpenRow rows[] = {
        {"zero-byte file", QByteArray(), {}, false, "", false},
        {"no file at all", {}, {}, false, "", false},
        {"missing file beside a compaction file", {}, kHeader + r1 + "\n" + r2 + "\n", false, "a=1,b=2", false},
        {"clean file", kHeader + r1 + "\n" + r2 + "\n", {}, false, "a=1,b=2", false},
        {"clean file without final line end", kHeader + r1 + "\n" + r2, {}, false, "a=1,b=2", false},
        {"first line an object without version", "{}\n" + r1 + "\n", {}, false, "", true},
        {"first line not JSON", "{\"version\":1\n" + r1 + "\n", {}, false, "", true},
        {"first line a record", r1 + "\n" + r2 + "\n", {}, false, "", true},
        {"first line null", "null\n" + r1 + "\n", {}, false, "", true},
        {"first line a list", "[1]\n" + r1 + "\n", {}, true, "", false},
        {"first line a number", "5\n" + r1 + "\n", {}, true, "", false},
        {"invalid JSON in the middle", kHeader + r1 + "\n{\"key\":\"c\",\n" + r2 + "\n", {}, false, "a=1,b=2", true},
        {"bad number inside a value", kHeader + r1 + "\n{\"key\":\"c\",\"store\":\"s\",\"value\":{\"v\":01}}\n" + r2 + "\n",
         {}, false, "a=1,b=2", true},
        {"text after a value", kHeader + r1 + "\n{\"key\":\"c\",\"store\":\"s\",\"value\":{\"v\":1}} x}\n" + r2 + "\n",
         {}, false, "a=1,b=2", true},
        {"escaped key in a written-by-others line", kHeader + "{\"store\":\"s\",\"key\":\"\\u0061\",\"value\":{\"v\":1}}\n",
         {}, false, "a=1", false},
        {"empty line in the middle", kHeader + r1 + "\n\n" + r2 + "\n", {}, false, "a=1,b=2", true},
        {"{} in the middle ends reading", kHeader + r1 + "\n{}\n" + r2 + "\n", {}, false, "a=1", true},
        {"record without value", kHeader + r1 + "\n{\"key\":\"c\",\"store\":\"s\"}\n" + r2 + "\n", {}, false,
         "a=1,b=2", true},
        {"null in the middle", kHeader + r1 + "\nnull\n" + r2 + "\n", {}, true, "", false},
        {"list in the middle", kHeader + r1 + "\n[1]\n" + r2 + "\n", {}, true, "", false},
        {"deletion line", kHeader + r1 + "\n" + r2 + "\n{\"key\":\"a\",\"deleted\":true,\"store\":\"s\"}\n", {},
         false, "b=2", false},
        {"later header line", kHeader + r1 + "\n{\"version\":1}\n" + r2 + "\n", {}, false, "a=1,b=2", false},
        {"torn last line", kHeader + r1 + "\n" + r2 + "\n{\"key\":\"c\",\"sto", {}, false, "a=1,b=2", true},
        {"invalid UTF-8 inside a line", kHeader + r1 + "\n{\"key\":\"c\",\"store\":\"s\",\"value\":{\"v\":\"\xff\"}}\n" + r2 +
         "\n", {}, false, "a=1,b=2", true},
        {"invalid UTF-8 and a broken line", kHeader + r1 + "\n\xff\n{bad\n", {}, true, "", false},
        {"invalid UTF-8 and a record without value", kHeader + "\xfe\n{\"key\":\"c\"}\n", {}, true, "", false},
        {"CR LF line ends", kHeader.chopped(1) + "\r\n" + r1 + "\r\n" + r2 + "\r\n", {}, false, "a=1,b=2", false},
        {"CR line ends", kHeader.chopped(1) + "\r" + r1 + "\r" + r2 + "\r", {}, false, "a=1,b=2", false},
        {"more than 5 obsolete lines and a fifth of the file",
         kHeader + r1 + "\n" + rec("a", 2) + "\n" + rec("a", 3) + "\n" + rec("a", 4) + "\n" + rec("a", 5) + "\n" +
             rec("a", 6) + "\n" + rec("a", 7) + "\n",
         {}, false, "a=7", true},
    };
    for (const OpenRow& row : rows) {
        SCOPED_TRACE(row.name);
        Folder f;
        if (row.file)
            writeAll(f.db(), *row.file);
        if (row.temp)
            writeAll(f.temp(), *row.temp);
        // Taken after the files are set up and before the open, so it serves both checks: a
        // refused open must leave these bytes alone, and a changed file counts as rewritten.
        const QByteArray before = readAll(f.db());
        Counter c;
        if (row.fails) {
            EXPECT_THROW(Database::open(f.db(), c.options()), docdb::Error);
            EXPECT_EQ(readAll(f.db()), before) << "a failed open changed the file";
            continue;
        }
        {
            // The block closes this database before the second open below; while it is open,
            // another open of the same file throws.
            auto db = Database::open(f.db(), c.options());
            EXPECT_EQ(dump(*db).empty() ? std::string() : shortDump(*db), row.records);
            const QByteArray after = readAll(f.db());
            // The line end is cut from the header because files with CR or CR LF keep theirs. The
            // check comes before any put, so missing and zero-byte files must have received their
            // header during the open.
            EXPECT_TRUE(after.startsWith(kHeader.chopped(1))) << after.toStdString();
            EXPECT_FALSE(QFile::exists(f.temp()));
            // A rewrite shows either as a compaction or as changed bytes. Missing and zero-byte
            // files are left out of the byte comparison, since writing their first header changes
            // them without being a repair.
            const bool wasRewritten = c.compactions > 0 || (row.file && !row.file->isEmpty() && after != before);
            EXPECT_EQ(wasRewritten, row.rewritten);
            if (row.rewritten) {
                // After a rewrite there is the header and one line for each live record: with a
                // and b kept that is 3 lines, and nothing of the dropped lines remains.
                EXPECT_EQ(after.count('\n'), 1 + qsizetype(db->count(QStringLiteral("s"))));
            }
            db->put(QStringLiteral("s"), QStringLiteral("z"), v(9));
        }
        // Whatever was repaired, the file now reopens clean, with the new record.
        Counter again;
        // Read between the two opens, so it already holds the line for "z" and any change the
        // second open makes will show.
        const QByteArray file = readAll(f.db());
        auto db = Database::open(f.db(), again.options());
        EXPECT_EQ(again.compactions, 0);
        EXPECT_EQ(readAll(f.db()), file) << "a clean file was rewritten";
        EXPECT_EQ(db->get(QStringLiteral("s"), QStringLiteral("z")), v(9));
    }
}

// Five calls give four lines after the header, because removing a key that was never there writes
// nothing. The replaced and deleted lines of "k" stay in the file, as so few do not start a
// compaction.
TEST(DocdbFile, LinesAreWrittenInTheirFormat) {
    Folder f;
    {
        auto db = Database::open(f.db());
        db->put(QStringLiteral("s"), QStringLiteral("k"), QJsonObject{{QStringLiteral("t"), QStringLiteral("o‘zbek \"x\"")}});
        db->remove(QStringLiteral("s"), QStringLiteral("k"));
        db->remove(QStringLiteral("s"), QStringLiteral("never there"));
        // An empty store name is left out of the line altogether, and reading a line without
        // "store" puts the record back under the empty name.
        db->put(QString(), QStringLiteral("main"), v(1));
        // The quote, the line break and the control character must be escaped, in keys as in
        // values. A raw line break would split the record into two lines.
        db->put(QStringLiteral("s t"), QStringLiteral("a\"b\n\x01"), v(2));
    }
    const QByteArray expected = kHeader +
                                "{\"key\":\"k\",\"store\":\"s\",\"value\":{\"t\":\"o‘zbek \\\"x\\\"\"}}\n"
                                "{\"key\":\"k\",\"deleted\":true,\"store\":\"s\"}\n"
                                "{\"key\":\"main\",\"value\":{\"v\":1}}\n"
                                "{\"key\":\"a\\\"b\\n\\u0001\",\"store\":\"s t\",\"value\":{\"v\":2}}\n";
    EXPECT_EQ(readAll(f.db()).toStdString(), expected.toStdString());
    auto db = Database::open(f.db());
    EXPECT_EQ(db->get(QStringLiteral("s t"), QStringLiteral("a\"b\n\x01")), v(2));
    EXPECT_EQ(db->get(QString(), QStringLiteral("main")), v(1));
    EXPECT_FALSE(db->get(QStringLiteral("s"), QStringLiteral("k")));
}

// An object whose one key starts with "@" is stored inside another object with the key "@", and
// reading takes that layer off again. It applies at each level: in {"@":{"@":1}} the inner object
// becomes {"@":{"@":1}}, and the outer one, also having one such key, gets its own layer, which
// makes four nested "@" keys.
TEST(DocdbFile, AtKeysRoundTripAtAnyDepth) {
    struct Row {
        const char* name;
        const char* value;
        const char* written;  // expected on disk (compact), or nullptr
    };
    const Row rows[] = {
        {"top-level one-key @ object", R"({"@x":1})", R"({"@":{"@x":1}})"},
        {"the key @ itself", R"({"@":5})", R"({"@":{"@":5}})"},
        {"a wrapper-like object", R"({"@":{"@":1}})", R"({"@":{"@":{"@":{"@":1}}}})"},
        {"two keys are not wrapped", R"({"@a":1,"b":2})", R"({"@a":1,"b":2})"},
        {"deep in lists and objects", R"({"a":[1,{"@b":{"@c":[{"@d":null},{"e":"@"}]}}]})",
         R"({"a":[1,{"@":{"@b":{"@":{"@c":[{"@":{"@d":null}},{"e":"@"}]}}}}]})"},
        {"a string that looks like a key", R"({"s":"{\"@x\":1}"})", R"({"s":"{\"@x\":1}"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Folder f;
        const QJsonObject value = QJsonDocument::fromJson(row.value).object();
        // object() gives an empty object for text that does not parse, so a typing mistake in a
        // row stops here instead of passing as an empty round trip.
        ASSERT_FALSE(value.isEmpty());
        {
            auto db = Database::open(f.db());
            db->put(QStringLiteral("s"), QStringLiteral("k"), value);
        }
        const QByteArray file = readAll(f.db());
        // The closing brace and line end belong to the search text, so the written value has to
        // end there and cannot carry anything extra.
        EXPECT_TRUE(file.contains(QByteArray("\"value\":") + row.written + "}\n")) << file.toStdString();
        auto db = Database::open(f.db());
        EXPECT_EQ(db->get(QStringLiteral("s"), QStringLiteral("k")), value);
        // And through a compaction.
        ASSERT_TRUE(db->compact());
        // The old database must go first. In a plain assignment the new open would run while the
        // old object still holds the file, and would throw.
        db.reset();
        db = Database::open(f.db());
        EXPECT_EQ(db->get(QStringLiteral("s"), QStringLiteral("k")), value);
    }
}

// Compaction needs more than 5 obsolete lines and more than a fifth of all lines, header included.
// With 23 records and 6 replacements there are 1 + 23 + 6 = 30 lines, and 6 is exactly a fifth, so
// nothing happens. With 22 records there are 29 lines, a fifth is 5.8, and the sixth replacement
// starts it.
TEST(DocdbCompaction, Thresholds) {
    struct Row {
        const char* name;
        // k0 is written before the loop, so 0 and 1 both mean a single record.
        int distinct;   // records written once
        int replaced;   // then replacements of the first one
        bool compacts;
    };
    const Row rows[] = {
        {"five replaced records never", 0, 5, false},
        {"six obsolete in 30 lines (exactly a fifth)", 23, 6, false},
        {"six obsolete in 29 lines", 22, 6, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Folder f;
        Counter c;
        auto db = Database::open(f.db(), c.options());
        db->put(QStringLiteral("s"), QStringLiteral("k0"), v(0));
        for (int i = 1; i < row.distinct; ++i)
            db->put(QStringLiteral("s"), QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), v(i));
        for (int i = 1; i <= row.replaced; ++i)
            db->put(QStringLiteral("s"), QStringLiteral("k0"), v(100 + i));
        EXPECT_EQ(c.compactions > 0, row.compacts);
        const qint64 live = std::max(row.distinct, 1);
        if (row.compacts) {
            // These exact counts also fix the moment: had compaction run before the last
            // replacement, an obsolete line would be left over.
            EXPECT_EQ(db->lineCount(), 1 + live);
            EXPECT_EQ(db->obsoleteCount(), 0);
        } else {
            EXPECT_EQ(db->lineCount(), 1 + live + row.replaced);
            EXPECT_EQ(db->obsoleteCount(), row.replaced);
        }
        // The counter must agree with the file itself, both after plain appends and after a
        // rewrite.
        EXPECT_EQ(readAll(f.db()).count('\n'), db->lineCount());
        db.reset();
        db = Database::open(f.db());
        EXPECT_EQ(db->count(QStringLiteral("s")), live);
        EXPECT_EQ(db->get(QStringLiteral("s"), QStringLiteral("k0")), v(100 + row.replaced));
    }
}

TEST(DocdbCommit, ATransactionIsOneAppend) {
    Folder f;
    Counter c;
    auto db = Database::open(f.db(), c.options());
    // Ballast that keeps compaction away. With 110 records and 10 deletions the file has 121
    // lines; even if each deleted record counted for two obsolete lines, 20 is under a fifth
    // (24.2).
    for (int i = 0; i < 100; ++i)
        db->put(QStringLiteral("other"), QString::number(i), v(i));
    for (int i = 0; i < 10; ++i)
        db->put(QStringLiteral("s"), QString::number(i), v(i));
    const qint64 linesBefore = readAll(f.db()).count('\n');
    // Forget the appends of the single puts above, so that the commit is counted alone.
    c.appends = 0;

    docdb::Transaction gone;
    for (const QString& key : db->keys(QStringLiteral("s")))
        gone.remove(QStringLiteral("s"), key);
    gone.remove(QStringLiteral("s"), QStringLiteral("no such key"));
    db->commit(gone);
    EXPECT_EQ(c.appends, 1);
    EXPECT_EQ(c.compactions, 0);
    // Eleven removals were asked for, but the key that does not exist adds no line.
    EXPECT_EQ(readAll(f.db()).count('\n'), linesBefore + 10);
    EXPECT_EQ(db->count(QStringLiteral("s")), 0);

    docdb::Transaction nothing;
    // This key existed until the commit before, so the removal has nothing to delete and the
    // append step must not be reached at all.
    nothing.remove(QStringLiteral("s"), QStringLiteral("0"));
    db->commit(nothing);
    EXPECT_EQ(c.appends, 1) << "a deletion of nothing wrote a line";

    docdb::Transaction twice;  // only the final state of a record is written
    twice.put(QStringLiteral("s"), QStringLiteral("t"), v(1));
    twice.put(QStringLiteral("s"), QStringLiteral("t"), v(2));
    db->commit(twice);
    EXPECT_EQ(readAll(f.db()).count('\n'), linesBefore + 11);
    db.reset();
    db = Database::open(f.db());
    EXPECT_EQ(shortDump(*db), "t=2");
}

TEST(DocdbCommit, ACommitAfterAFailedAppendSurvives) {
    Folder f;
    bool failNext = false;
    docdb::Options o;
    // Fails one append and then switches itself off, so the next put goes through. It works on
    // failNext by reference, which is why the flag is declared outside the block of the database.
    o.faultHook = [&](FaultPoint p) {
        if (p != FaultPoint::Append || !failNext)
            return true;
        failNext = false;
        return false;
    };
    {
        auto db = Database::open(f.db(), o);
        db->put(QStringLiteral("s"), QStringLiteral("a"), v(1));
        failNext = true;
        db->put(QStringLiteral("s"), QStringLiteral("lost"), v(2));  // half written, then fails
        // A failed append does not throw from put; degraded() is how a caller learns of it.
        EXPECT_TRUE(db->degraded());
        EXPECT_EQ(db->get(QStringLiteral("s"), QStringLiteral("lost")), v(2)) << "the change left memory";
        db->put(QStringLiteral("s"), QStringLiteral("b"), v(3));
    }
    Counter c;
    auto db = Database::open(f.db(), c.options());
    // "lost" was visible in memory but never fully written, so it is gone after reopening, while
    // the later "b" must be readable.
    EXPECT_EQ(shortDump(*db), "a=1,b=3");
    EXPECT_EQ(c.compactions, 0) << "the torn line was still in the file";
}

TEST(DocdbCommit, ATornTailAtOpenIsNotGluedToTheNextLine) {
    Folder f;
    // A torn line that a failed repair left behind: the next append starts a new line.
    writeAll(f.db(), kHeader + rec("a", 1) + "\n{\"key\":\"c\",\"sto");
    {
        docdb::Options o;
        // Failing at the start of compaction stops the repair, yet the open itself succeeds and
        // leaves the torn line in place. If "b" were then appended directly behind it, both would
        // form one unreadable line and "b" would be lost at the next open.
        o.faultHook = [](FaultPoint p) { return p != FaultPoint::CompactionStarted; };
        auto db = Database::open(f.db(), o);
        db->put(QStringLiteral("s"), QStringLiteral("b"), v(2));
    }
    auto db = Database::open(f.db());
    EXPECT_EQ(shortDump(*db), "a=1,b=2");
}

// Each step is tried in two ways: the process ends there, or the step reports failure and the
// program goes on. In both cases the value 999, committed just before compaction starts, has to be
// found afterwards.
TEST(DocdbCompaction, NoCommittedRecordIsLostAtAnyStep) {
    struct Row {
        const char* name;
        FaultPoint point;
    };
    const Row rows[] = {
        {"temporary file created", FaultPoint::CompactionStarted},
        {"first batch written", FaultPoint::CompactionBatch},
        {"all lines written", FaultPoint::CompactionWritten},
        {"temporary file synced", FaultPoint::CompactionSynced},
        {"renamed over the database", FaultPoint::CompactionRenamed},
    };
    // Large values (5.4 MB in all) so the lines need more than one batch.
    const QString big(600'000, QLatin1Char('x'));
    auto bigValue = [&](int n) { return QJsonObject{{QStringLiteral("v"), n}, {QStringLiteral("pad"), big}}; };
    for (const bool kill : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (kill ? " (killed)" : " (failed)"));
            Folder f;
            {
                auto db = Database::open(f.db());
                for (int i = 0; i < 9; ++i)
                    db->put(QStringLiteral("s"), QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), bigValue(i));
                for (int i = 0; i < 5; ++i)
                    db->put(QStringLiteral("s"), QStringLiteral("k00"), bigValue(100 + i));
                // One short of the threshold on purpose. Opening this file must not compact; the
                // next put makes 6 obsolete lines out of 16 and does. With one more here,
                // compaction would start at the open, before 999 is written.
                ASSERT_EQ(db->obsoleteCount(), 5);
            }
            const FaultPoint point = row.point;
            docdb::Options o;
            // _exit ends the process without running destructors, so the files stay as they are at
            // this step. Its status 0 tells the parent that the point was reached, against 3 for a
            // run that went past it.
            o.faultHook = [point, kill](FaultPoint p) {
                if (p != point)
                    return true;
                if (kill)
                    _exit(0);
                return false;
            };
            if (kill) {
                // The parent has closed its database by now, so the child can open the file
                // itself. The child leaves through _exit on both paths and so never returns into
                // the test runner.
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    auto db = Database::open(f.db(), o);
                    // The sixth replacement is committed, then compaction starts.
                    db->put(QStringLiteral("s"), QStringLiteral("k00"), bigValue(999));
                    _exit(3);  // the fault point was never reached
                }
                int status = 0;
                // Waiting matters for more than the status: the child has to be gone, and its hold
                // on the file with it, before the parent opens the database below.
                ASSERT_EQ(waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFEXITED(status));
                EXPECT_EQ(WEXITSTATUS(status), 0);
            } else {
                auto db = Database::open(f.db(), o);
                db->put(QStringLiteral("s"), QStringLiteral("k00"), bigValue(999));
                EXPECT_EQ(db->count(QStringLiteral("s")), 9);
                // The hook keeps failing at its point, so a compaction tried again by this put
                // fails too, and the record must still reach the file.
                db->put(QStringLiteral("s"), QStringLiteral("after"), v(1));  // later writes go on
            }
            auto db = Database::open(f.db());
            EXPECT_EQ(db->count(QStringLiteral("s")), kill ? 9 : 10);
            EXPECT_EQ(db->get(QStringLiteral("s"), QStringLiteral("k00"))->value(QStringLiteral("v")).toInt(), 999);
            for (int i = 1; i < 9; ++i)
                EXPECT_EQ(db->get(QStringLiteral("s"), QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')))
                              ->value(QStringLiteral("v"))
                              .toInt(),
                          i);
            if (!kill) {
                EXPECT_EQ(db->get(QStringLiteral("s"), QStringLiteral("after")), v(1));
            }
        }
    }
}

TEST(DocdbLock, ASecondOpenOfTheSameFileFails) {
    Folder f;
    {
        auto first = Database::open(f.db());
        first->put(QStringLiteral("s"), QStringLiteral("a"), v(1));
        // The refusal holds within one process as well, and the first database has to stay usable
        // after it.
        EXPECT_THROW(Database::open(f.db()), docdb::Error);
        EXPECT_EQ(shortDump(*first), "a=1");
    }
    auto again = Database::open(f.db());
    EXPECT_EQ(shortDump(*again), "a=1");
}

TEST(DocdbRead, FinderAndKeyOrder) {
    Folder f;
    auto db = Database::open(f.db());
    const QString s = QStringLiteral("s");
    db->put(s, QStringLiteral("b"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("VIDEO")}});
    db->put(s, QStringLiteral("a"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("VIDEO")}});
    db->put(s, QStringLiteral("B"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("AUDIO")}});
    db->put(s, QStringLiteral("c"), QJsonObject{});
    // Keys are ordered by character code, not alphabetically by locale, so the capital "B" comes
    // before "a". They were put in a different order to show that insertion does not matter.
    const QStringList order{QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    EXPECT_EQ(db->keys(s), order);
    QStringList found;
    for (const auto& r : db->find(s, QStringLiteral("kind"), QStringLiteral("VIDEO")))
        found << r.first;
    EXPECT_EQ(found, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The comparison of text is case-sensitive.
    EXPECT_TRUE(db->find(s, QStringLiteral("kind"), QStringLiteral("video")).isEmpty());
    EXPECT_TRUE(db->records(QStringLiteral("none")).isEmpty());
}
