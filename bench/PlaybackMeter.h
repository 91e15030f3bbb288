/*
 * Turns a player's position into one printed line of figures. A timer polls the position; once the
 * warm-up has played, CPU time and the frame count are noted, and at the window's end their growth
 * is printed and the application quits. Callers report frames and the start of playback, and the
 * event loop must be running for the polling and the deadline to work.
 */
#pragma once
// What the playback benchmarks share: the window of playback they measure, read from the command
// line, and a meter that samples this process's CPU time over that window.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>

// Seconds of playback let go by before measuring (start-up and the player's own warm-up), then
// seconds measured.
struct PlaybackWindow {
    double warmupSeconds = 0;
    double measuredSeconds = 0;

    // PROGRAM SOURCE WARMUP_SECONDS MEASURED_SECONDS
    static PlaybackWindow fromArguments(int argc, char** argv, const char* usage) {
        if (argc != 4) {
            std::fprintf(stderr, "usage: %s WARMUP_SECONDS MEASURED_SECONDS\n", usage);
            std::exit(2);
        }
        return {std::atof(argv[2]), std::atof(argv[3])};
    }
};

class PlaybackMeter : public QObject {
public:
    static constexpr int giveUpAfterMilliseconds = 20000;

    PlaybackMeter(PlaybackWindow window, std::function<qint64()> position)
        : m_window(window)
        , m_position(std::move(position)) {
        // Counted from construction, not from the start of playback: 5 s of warm-up and 10 s
        // measured give 15000 + 20000 = 35000 ms.
        QTimer::singleShot(
            static_cast<int>((window.warmupSeconds + window.measuredSeconds) * 1000) +
                giveUpAfterMilliseconds,
            this, [] { fail("playback did not get through its window in time"); });
    }

    [[noreturn]] static void fail(const char* reason) {
        std::fprintf(stderr, "playback failed: %s\n", reason);
        std::fflush(stderr);
        std::_Exit(1);
    }

    void countFrame() { ++m_frames; }

    void playbackStarted() {
        // Players may report playing more than once; a second connection would run poll() twice
        // per tick.
        if (m_poll.isActive())
            return;
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        m_poll.start(20);
    }

private:
    // User plus system time of all the process's threads, decoding threads included.
    static double cpuSeconds() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
        };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

    static double peakResidentMiB() {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            // The kernel gives kB, so "VmHWM: 204800 kB" yields 200. The peak covers the whole
            // run, start-up included.
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
        return 0;
    }

    void poll() {
        const qint64 position = m_position();
        if (m_startPosition < 0 && position >= m_window.warmupSeconds * 1000) {
            m_startPosition = position;
            m_startCpu = cpuSeconds();
            m_startFrames = m_frames;
        } else if (m_startPosition >= 0 &&
                   position >= m_startPosition + m_window.measuredSeconds * 1000) {
            // Polls land a little late, so the distance really played is the divisor: begun at
            // 5012 and ended at 15030, it is 10.018 s, not 10.
            const double playbackSeconds = static_cast<double>(position - m_startPosition) / 1000.0;
            std::printf("%.3f %.1f %d\n", (cpuSeconds() - m_startCpu) / playbackSeconds,
                        peakResidentMiB(), m_frames - m_startFrames);
            std::fflush(stdout);
            m_poll.stop();
            QCoreApplication::quit();
        }
    }

    PlaybackWindow m_window;
    std::function<qint64()> m_position;
    QTimer m_poll;
    int m_frames = 0;
    // Negative until the warm-up is over, since 0 is a valid start.
    qint64 m_startPosition = -1;
    double m_startCpu = 0;
    int m_startFrames = 0;
};
