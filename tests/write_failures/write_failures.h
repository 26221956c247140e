// One table of write actions per role, each answered twice by the local
// server: a success status whose body lacks a key the client needs (the
// server has carried the write out) and a connection dropped before any
// answer. After each the page must be usable, say what happened, keep what was
// typed (a create form clears instead once a success status says the record
// exists), and reload what the write changed (it may have been done after the
// drop too: the request had gone out).
#pragma once

// Rows leave the hooks they do not need out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "local_server.h"
#include "program_harness.h"
#include "widgets/snack_bar.h"

namespace write_failures {

enum class Answer { withoutKey, dropped };

inline const char* nameOf(Answer a) { return a == Answer::withoutKey ? "success status, a key missing" : "connection dropped"; }

// What a write whose connection dropped after it went out reads as on every page.
inline const QString kDroppedText =
    QStringLiteral("Server javobi kelmadi — saqlangan bo'lishi mumkin, qayta urinishdan oldin ro'yxatni tekshiring");
// What a write whose success head came with a cut or unreadable body reads as.
inline const QString kIncompleteText =
    QStringLiteral("Saqlandi, lekin server javobi to'liq kelmadi — ro'yxatni tekshiring");
inline QString missingText(const QString& key) { return QStringLiteral("Noto'g'ri format: \"%1\" yo'q").arg(key); }
inline const QString kNotObjectText = QStringLiteral("Server javobi obyekt emas");

template <class P>
struct WriteCase {
  const char* name;
  QString method;
  std::function<QString(P&)> path;  // resolved when the case runs
  // The key taken out of the success answer; "" for writes whose answer has
  // no required key: the answer is then a list, not an object.
  QString key;
  std::function<void(P&)> start;              // types, opens, presses
  std::function<bool(P&)> idle;               // nothing busy: the controls work
  std::function<QString(P&)> message;         // what the page tells now
  QString okText;                             // set when such an answer goes through (as a success)
  std::function<bool(P&)> kept;               // what was typed is still there
  QStringList reloads;                        // GET paths fetched again after a success status
  std::function<void(P&)> after;              // closes what the case left open
  // Offline-capable writes keep a dropped write for later instead of failing.
  QString droppedText = kDroppedText;
  // A create form: after the success status the record exists, and the form
  // is cleared as after a success (kept is then for the dropped answer only).
  std::function<bool(P&)> cleared;
};

inline void hideSnacks(QWidget* root) {
  for (SnackBarHost* host : root->findChildren<SnackBarHost*>()) host->hideNotice();
}
inline QString snackText(QWidget* root) {
  for (SnackBarHost* host : root->findChildren<SnackBarHost*>())
    if (host->showing()) return host->text();
  return QString();
}

// The window a case's snack bars live in.
inline QWidget* rootWidget(ProgramHarness& p) { return p.window.get(); }

inline int countOf(LocalServer& server, const QString& method, const QString& path) {
  return int(server.logOf(method, path).size());
}

template <class P>
void runCases(LocalServer& server, P& p, const std::vector<WriteCase<P>>& cases) {
  for (const WriteCase<P>& c : cases) {
    // Dropped first: it leaves the server as it was for the second answer.
    for (Answer a : {Answer::dropped, Answer::withoutKey}) {
      SCOPED_TRACE(std::string(c.name) + " — " + nameOf(a));
      const QString path = c.path(p);
      hideSnacks(rootWidget(p));
      turns(5);
      server.clearLog();
      if (a == Answer::dropped) {
        server.fault({{"method", c.method}, {"path", path}, {"kind", "close"}, {"times", 1}});
      } else {
        server.fault({{"method", c.method}, {"path", path}, {"kind", "withoutKey"}, {"key", c.key}, {"times", 1}});
      }
      c.start(p);
      const QString expected = a == Answer::dropped ? c.droppedText
                               : !c.okText.isEmpty() ? c.okText
                               : !c.key.isEmpty()    ? missingText(c.key)
                                                     : kNotObjectText;
      // Settled once seen: asking again could meet the reload the failure starts.
      bool settled = false;
      waitUntil([&] {
        return settled = settled || (countOf(server, c.method, path) > 0 && c.idle(p) && c.message(p) == expected);
      }, 3000);
      EXPECT_TRUE(settled) << c.method.toStdString() << " " << path.toStdString() << " sent "
                           << countOf(server, c.method, path) << " time(s); idle " << c.idle(p) << "; shows \""
                           << c.message(p).toStdString() << "\", expected \"" << expected.toStdString() << "\"";
      EXPECT_EQ(countOf(server, c.method, path), 1) << "sent once";
      const bool failed = expected != c.okText;
      if (c.cleared && a == Answer::withoutKey) {
        EXPECT_TRUE(c.cleared(p)) << "the record exists: the form is cleared";
      } else if (c.kept && failed) {
        EXPECT_TRUE(c.kept(p)) << "the typed input is kept";
      }
      if (a == Answer::withoutKey) {
        for (const QString& get : c.reloads) {
          EXPECT_TRUE(waitUntil([&] { return countOf(server, QStringLiteral("GET"), get) > 0; }, 3000))
              << get.toStdString() << " is fetched again";
        }
      }
      turns(5);
      if (c.after) c.after(p);
      server.control("DELETE", "/faults");
      turns(5);
    }
  }
}

}  // namespace write_failures
