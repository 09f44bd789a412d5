#pragma once
// An application that tells on stderr every event that took longer than a threshold to
// deliver, with its receiver (class, object name and the same for its parent) and its depth
// (events delivered inside another one are deeper): where a stall of the UI thread went.
// On with KIV_SLOW_EVENTS_MS=<ms>.

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QEvent>

#include <cstdio>
#include <time.h>

namespace kiv::bench {

class SlowEventsApplication : public QApplication {
public:
    SlowEventsApplication(int& argc, char** argv)
        : QApplication(argc, argv), m_threshold(qEnvironmentVariableIntValue("KIV_SLOW_EVENTS_MS"))
    {
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_threshold <= 0)
            return QApplication::notify(receiver, event);
        // Named before delivery: the receiver may be gone after it (deleteLater, a finished job).
        const QByteArray who = nameOf(receiver);
        const QByteArray parent = nameOf(receiver ? receiver->parent() : nullptr);
        QElapsedTimer timer;
        timer.start();
        const int type = int(event->type());
        ++t_depth;
        const bool done = QApplication::notify(receiver, event);
        --t_depth;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (ms >= m_threshold) {
            // Stamped on the clock of the stall meter's lines, at the event's end.
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            std::fprintf(stderr, "slow event at %.6f: %.1f ms depth %d type %d %s in %s\n",
                         double(ts.tv_sec) + double(ts.tv_nsec) / 1e9, ms, t_depth, type, who.constData(),
                         parent.constData());
        }
        return done;
    }

private:
    static QByteArray nameOf(const QObject* object)
    {
        if (!object)
            return QByteArrayLiteral("-");
        QByteArray name = object->metaObject()->className();
        if (!object->objectName().isEmpty())
            name += '/' + object->objectName().toUtf8();
        return name;
    }

    int m_threshold;
    // Per thread: events are delivered on the database's and other threads too.
    static inline thread_local int t_depth = 0;
};

}  // namespace kiv::bench
