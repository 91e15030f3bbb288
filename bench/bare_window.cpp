// The baseline of the start-up benchmark: a bare Qt Widgets window of Kel's size with one label,
// which quits once that label has been painted for the first time. Prints the monotonic clock's
// reading in nanoseconds at that first frame (after the paint has been handled and flushed).
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {
class QuitAfterFirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("%lld\n",
                            static_cast<long long>(std::chrono::nanoseconds(now).count()));
                QCoreApplication::quit();
            });
        }
        return false;
    }
};
} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1024, 768);
    auto* label = new QLabel(QStringLiteral("Bare"), &window);
    label->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(&window))->addWidget(label);
    QuitAfterFirstPaint watcher;
    label->installEventFilter(&watcher);
    window.show();
    return QApplication::exec();
}
