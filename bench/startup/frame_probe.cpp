// Preloaded into a started program (LD_PRELOAD), it notes when the first frame
// of one page reaches the window, holds the program there, then notes its
// memory and ends it. Nothing of the program itself changes.
//
//   ZARVEK_PROBE_OUT   file the result line is written to
//   ZARVEK_PROBE_PAGE  object name of the page (a widget or any ancestor of a
//                      painted widget); empty: any widget of a shown window
//   ZARVEK_PROBE_HOLD_MS  time on the page before the memory is read (10000)
//
// The line: "<frame ns> <cpu ns> <peak KiB> <idle KiB>": the frame on
// CLOCK_MONOTONIC, taken once the paint that first touched the page has been
// flushed, and the process's CPU time (all threads) until then.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <malloc.h>
#include <ctime>

namespace {

qint64 clockNs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// VmHWM and VmRSS of this process, in KiB.
std::pair<qint64, qint64> residentKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    qint64 peak = 0, now = 0;
    if (!f.open(QIODevice::ReadOnly)) return {0, 0};
    for (const QByteArray& line : f.readAll().split('\n')) {
        auto value = [&](const char* key) { return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong(); };
        if (line.startsWith("VmHWM:")) peak = value("VmHWM:");
        if (line.startsWith("VmRSS:")) now = value("VmRSS:");
    }
    return {peak, now};
}

class Probe : public QObject {
public:
    Probe() : QObject(QCoreApplication::instance()) {
        page_ = qEnvironmentVariable("ZARVEK_PROBE_PAGE");
        out_ = qEnvironmentVariable("ZARVEK_PROBE_OUT");
        bool ok = false;
        hold_ = qEnvironmentVariableIntValue("ZARVEK_PROBE_HOLD_MS", &ok);
        if (!ok) hold_ = 10000;
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (seen_ || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        // A grab of a hidden window (the engine's first frame) is not on screen.
        if (!w->window()->isVisible() || !onPage(w)) return false;
        seen_ = true;
        QCoreApplication::instance()->removeEventFilter(this);
        // Runs once the current paint, and the flush that follows it, are done.
        QMetaObject::invokeMethod(this, [this] { painted(); }, Qt::QueuedConnection);
        return false;
    }

private:
    bool onPage(QWidget* w) const {
        if (page_.isEmpty()) return true;
        for (; w; w = w->parentWidget())
            if (w->objectName() == page_) return true;
        return false;
    }

    void painted() {
        const qint64 frame = clockNs(CLOCK_MONOTONIC), cpu = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        QTimer::singleShot(hold_, this, [this, frame, cpu] {
            if (qEnvironmentVariableIsSet("ZARVEK_PROBE_TRIM")) malloc_trim(0);
            const auto [peak, idle] = residentKiB();
            QFile f(out_);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(QByteArray::number(frame) + ' ' + QByteArray::number(cpu) + ' ' + QByteArray::number(peak) + ' ' + QByteArray::number(idle) + '\n');
            f.close();
            std::_Exit(0);
        });
    }

    QString page_, out_;
    int hold_ = 10000;
    bool seen_ = false;
};

void install() { new Probe; }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
