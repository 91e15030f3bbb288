// The baseline of the start-up and at-rest benchmarks: a bare Qt Widgets window of Kel's size
// with one label. Prints the monotonic clock's reading in nanoseconds once that label has been
// painted for the first time (after the paint has been handled and flushed), then quits, or with
// --stay-open goes on showing the window until it is closed or killed.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {
class FirstPaintReport : public QObject {
public:
    explicit FirstPaintReport(bool stayOpen)
        : m_stayOpen(stayOpen) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [stayOpen = m_stayOpen] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("%lld\n",
                            static_cast<long long>(std::chrono::nanoseconds(now).count()));
                std::fflush(stdout);
                if (!stayOpen)
                    QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    const bool m_stayOpen;
};
} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const bool stayOpen = argc == 2 && qstrcmp(argv[1], "--stay-open") == 0;
    if (argc > 2 || (argc == 2 && !stayOpen)) {
        std::fprintf(stderr, "usage: bare_window [--stay-open]\n");
        return 2;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1024, 768);
    auto* label = new QLabel(QStringLiteral("Bare"), &window);
    label->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(&window))->addWidget(label);
    FirstPaintReport report(stayOpen);
    label->installEventFilter(&report);
    window.show();
    return QApplication::exec();
}
