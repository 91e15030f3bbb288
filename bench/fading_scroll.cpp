// The fading scroll view's cost: a conservation page's content in a view of 2732×2048 pixels (a
// large tablet's screen) over the pages' background, rendered frame by frame while it scrolls, with
// the fade (FadingScrollView) and without it (the plain ScrollView), alternately in one process.
// The main bundle is the folder given. Prints the median frame of each, in milliseconds, and the
// median of the rounds' ratios (fade over plain).
#include "platform/foundation/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "screens/info/FadingScrollView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr QSize screen(2732, 2048);
constexpr int framesPerRound = 60;
constexpr int scrollStep = 37; // points per frame: a brisk finger

[[noreturn]] void fail(const char* reason) {
    std::fprintf(stderr, "fading_scroll: %s\n", reason);
    std::exit(1);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A page as the scenes lay it out: the content image in the view, centred, over the background.
class Page {
public:
    explicit Page(ScrollView* view)
        : m_view(view) {
        QFile style(Bundle::mainBundle().bundlePath() +
                    QStringLiteral("/storyboards/Storyboard.qss"));
        if (!style.open(QIODevice::ReadOnly))
            fail("the bundle has no Storyboard.qss");
        m_page.setObjectName(QStringLiteral("ExtinctionViewController"));
        m_page.setStyleSheet(QString::fromUtf8(style.readAll()));
        auto* layout = new QVBoxLayout(&m_page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        view->setContentWidthPerVisibleHeight(1.0);
        auto* content = new QWidget;
        auto* contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(0, 0, 0, 0);
        auto* image = new ImageView;
        image->setImageName(QStringLiteral("Extinction Content"));
        if (!image->image())
            fail("the bundle has no \"Extinction Content\"");
        contentLayout->addWidget(image);
        view->setWidget(content);
        m_page.resize(screen);
        m_page.show();
    }

    // The mean time of a frame over one round of scrolling, in milliseconds.
    double round() {
        const int range = m_view->verticalScrollBar()->maximum();
        if (range < scrollStep * 4)
            fail("the page does not scroll");
        QElapsedTimer clock;
        clock.start();
        for (int frame = 0; frame < framesPerRound; ++frame) {
            m_position = (m_position + scrollStep) % (2 * range);
            const int y = m_position < range ? m_position : 2 * range - m_position;
            m_view->setContentOffset(QPoint(0, y), false);
            m_view->repaint();
        }
        return double(clock.nsecsElapsed()) / 1e6 / framesPerRound;
    }

private:
    QWidget m_page;
    ScrollView* m_view;
    int m_position = 0;
};
} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2)
        fail("usage: fading_scroll <main bundle folder> [rounds]");
    if (const auto problem = Bundle::loadMainBundle(QString::fromLocal8Bit(argv[1])))
        fail(qPrintable(problem->localizedDescription()));
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;

    Page plain(new ScrollView);
    Page fading(new FadingScrollView);
    QCoreApplication::processEvents();
    plain.round(); // warm the caches of both
    fading.round();

    std::vector<double> plainFrames, fadingFrames, ratios;
    for (int round = 0; round < rounds; ++round) {
        const double plainFrame = plain.round();
        const double fadingFrame = fading.round();
        plainFrames.push_back(plainFrame);
        fadingFrames.push_back(fadingFrame);
        ratios.push_back(fadingFrame / plainFrame);
    }
    std::printf("%.3f %.3f %.3f\n", median(ratios), median(fadingFrames), median(plainFrames));
    return 0;
}
