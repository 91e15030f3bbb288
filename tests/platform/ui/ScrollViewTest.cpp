#include "platform/ui/ScrollView.h"

#include <QScrollBar>
#include <QtTest>

namespace {
class CountingScrollView : public ScrollView {
public:
    void layoutSubviews() override {
        ScrollView::layoutSubviews();
        ++passes;
        offsetsSeen.push_back(contentOffset());
    }
    int passes = 0;
    std::vector<QPoint> offsetsSeen;
};
} // namespace

class ScrollViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void layoutPassOnEveryScrollAndResize();
    void contentOffsetJumpsOrScrolls_data();
    void contentOffsetJumpsOrScrolls();

private:
    std::unique_ptr<CountingScrollView> m_view;
};

void ScrollViewTest::init() {
    m_view = std::make_unique<CountingScrollView>();
    auto* content = new QWidget;
    content->setMinimumSize(300, 2000);
    m_view->setWidget(content);
    m_view->resize(400, 500);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void ScrollViewTest::cleanup() {
    m_view.reset();
}

void ScrollViewTest::layoutPassOnEveryScrollAndResize() {
    int before = m_view->passes;
    m_view->verticalScrollBar()->setValue(120); // as the wheel or the scroll bar does
    QCOMPARE(m_view->passes, before + 1);
    QCOMPARE(m_view->offsetsSeen.back(), QPoint(0, 120)); // the pass sees the new position

    before = m_view->passes;
    m_view->setContentOffset(QPoint(0, 300), false);
    QCOMPARE(m_view->passes, before + 1);

    before = m_view->passes;
    m_view->resize(400, 650);
    QTRY_VERIFY(m_view->passes > before);

    before = m_view->passes;
    m_view->setContentOffset(QPoint(0, 300), false); // no move, no pass needed
    QCOMPARE(m_view->passes, before);
}

void ScrollViewTest::contentOffsetJumpsOrScrolls_data() {
    QTest::addColumn<bool>("animated");
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<QPoint>("reached");
    QTest::newRow("jump to the top") << false << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("jump down") << false << QPoint(0, 700) << QPoint(0, 700);
    QTest::newRow("held inside the content") << false << QPoint(0, 99999) << QPoint(0, 1500);
    QTest::newRow("scroll to the top") << true << QPoint(0, 0) << QPoint(0, 0);
}

void ScrollViewTest::contentOffsetJumpsOrScrolls() {
    QFETCH(bool, animated);
    QFETCH(QPoint, target);
    QFETCH(QPoint, reached);
    m_view->setContentOffset(QPoint(0, 900), false);
    const int before = m_view->passes;
    m_view->setContentOffset(target, animated);
    if (!animated) {
        QCOMPARE(m_view->contentOffset(), reached); // at once
        return;
    }
    QVERIFY(m_view->contentOffset() != reached);
    QTRY_COMPARE_WITH_TIMEOUT(m_view->contentOffset(), reached, 5000);
    QVERIFY(m_view->passes > before + 1); // a pass at each step of the way
}

QTEST_MAIN(ScrollViewTest)
#include "ScrollViewTest.moc"
