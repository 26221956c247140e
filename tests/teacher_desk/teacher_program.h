// The teacher desk in the real program (the shared program harness), signed
// in as the demo teacher, with the drivers the desk's tests share.
#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "local_server.h"
#include "program_harness.h"
#include "screens/teacher/queue_section.h"
#include "screens/teacher/teacher_screen.h"
#include "theme/app_haptics.h"
#include "widgets/app_button.h"
#include "widgets/snack_bar.h"

namespace teacher_test {

inline LocalServer*& server() {
  static LocalServer* s = nullptr;
  return s;
}

struct Program : ProgramHarness {
  explicit Program(QSize size) : ProgramHarness(*server(), size) {}
  TeacherScreen* desk() { return pageAs<TeacherScreen>(); }
  TeacherQueueSection* queue() { return desk() ? desk()->findChild<TeacherQueueSection*>() : nullptr; }

  // Signs in and waits for the queue's first row (`firstRow`, a student id).
  void signIn(const QString& firstRow = QStringLiteral("s-2")) {
    typeCredentials("900000003", "teacher123");
    ASSERT_TRUE(waitUntil([&] { return desk() != nullptr; })) << "the teacher desk never came";
    ASSERT_TRUE(waitUntil([&] { return findButton("approve:" + firstRow) != nullptr; })) << "the queue never loaded";
    turns(30);
  }
  AppButton* findButton(const QString& name) { return find<AppButton>(name); }
  SnackBarHost* snack() { return SnackBarHost::find(queue()); }
};

inline int queueFetches() { return int(server()->logOf("GET", "/progress/queue").size()); }

// The server keeps the next request of method and path for ms before it answers.
inline void hold(const QString& method, const QString& path, int ms, int times = 1) {
  server()->fault({{"method", method}, {"path", path}, {"kind", "delay"}, {"delayMs", ms}, {"times", times}});
}

class TeacherDesk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server() = new LocalServer;
    ASSERT_TRUE(server()->start()) << "zarvek-server did not start";
  }
  static void TearDownTestSuite() {
    delete server();
    server() = nullptr;
  }
  void SetUp() override {
    server()->reset();
    AppHaptics::clearRecorded();
  }
};

}  // namespace teacher_test
