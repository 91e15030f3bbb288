/*
 * Feeds small Designer files, put together from strings, to SceneReader and inspects the widget
 * tree or the error that comes out. The helpers nest: propertyElement(), size() and spacer() give
 * the inner markup, widget(), item() and column() wrap it, and scene() closes it into a whole
 * file. Tests of files that must load go through read(); the faults test uses SceneReader itself
 * because it needs errorString(). Inner widgets are found again by the names written into the
 * markup, so a name there and in the lookup must change together.
 */
#include "platform/ui/SceneReader.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QtTest>

namespace {
// A Designer file whose top widget `Scene` holds `body` (properties, widgets, a layout), with the
// given <customwidgets> after it.
QByteArray scene(const QString& body, const QString& customWidgets = QString()) {
    // Both texts go in through one arg() call, which fills %1 and %2 in a single pass. With
    // chained calls, a %2 inside body would be taken for a place to fill.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n"
                          " <class>Scene</class>\n <widget class=\"QWidget\" name=\"Scene\">\n%1\n"
                          " </widget>\n%2 <resources/>\n <connections/>\n</ui>\n")
        .arg(body, customWidgets)
        .toUtf8();
}

// stdset="0" is how a Designer file marks a property as dynamic, one its class need not declare.
// value is markup, a typed element and not bare text, and goes in unescaped, so the caller has to
// escape it.
QString propertyElement(const QString& name, const QString& value, bool dynamic = false) {
    return QStringLiteral("<property name=\"%1\"%2>%3</property>")
        .arg(name, dynamic ? QStringLiteral(" stdset=\"0\"") : QString(), value);
}

// contents lands directly inside the widget element, so properties, child widgets and a layout can
// be joined in one string.
QString widget(const QString& className, const QString& name, const QString& contents) {
    return QStringLiteral("<widget class=\"%1\" name=\"%2\">%3</widget>")
        .arg(className, name, contents);
}

// attributes follows the name with nothing between, so a non-empty one must start with a space, as
// the stretch lists do. The layout is always named _column, which a lookup and the expected layout
// errors count on.
QString column(const QString& attributes, const QString& contents) {
    return QStringLiteral("<layout class=\"QVBoxLayout\" name=\"_column\"%1>%2</layout>")
        .arg(attributes, contents);
}

// attributes needs its leading space here too; only the grid test passes any, for the cells.
QString item(const QString& contents, const QString& attributes = QString()) {
    return QStringLiteral("<item%1>%2</item>").arg(attributes, contents);
}

// Chained arg() calls work here, since a number brings in no new place to fill.
QString size(int width, int height) {
    return QStringLiteral("<size><width>%1</width><height>%2</height></size>")
        .arg(width)
        .arg(height);
}

// An empty sizeType leaves that property out, so a test can see what the reader falls back on.
// sizeHint carries stdset="0" because Designer writes it that way for spacers.
QString spacer(const QString& name, const QString& orientation, const QString& sizeType,
               const QString& hint) {
    return QStringLiteral("<spacer name=\"%1\">%2%3%4</spacer>")
        .arg(name,
             propertyElement(QStringLiteral("orientation"),
                             QStringLiteral("<enum>%1</enum>").arg(orientation)),
             sizeType.isEmpty() ? QString()
                                : propertyElement(QStringLiteral("sizeType"),
                                                  QStringLiteral("<enum>%1</enum>").arg(sizeType)),
             propertyElement(QStringLiteral("sizeHint"), hint, true));
}

// Returns the built tree after the reader itself is gone, so the widgets must stand on their own.
// On failure the reason goes to the log, and the null result stops the calling test at its
// QVERIFY.
std::unique_ptr<QWidget> read(const QByteArray& contents) {
    SceneReader reader(contents);
    std::unique_ptr<QWidget> top = reader.read();
    if (!top)
        qWarning("%s", qPrintable(reader.errorString()));
    return top;
}
} // namespace

class SceneReaderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void convertsEachTypeOfValue_data();
    void convertsEachTypeOfValue();
    void topWidgetTakesOnlyTheSizeOfItsGeometry();
    void boxLayoutTakesMarginsSpacingStretchesAndSpacers();
    void gridLayoutPutsItemsInTheirCells();
    void plainWidgetInALayoutHasNoMarginsOfItsOwn();
    void scrollViewShowsItsContent();
    void faultsFailTheFileNamingWidgetPropertyAndLine_data();
    void faultsFailTheFileNamingWidgetPropertyAndLine();
};

// Each row pairs the XML of one property with the QVariant that property() must return for it;
// className is the class that carries the property.
void SceneReaderTest::convertsEachTypeOfValue_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QVariant>("expected");
    const QString label = QStringLiteral("QLabel");
    const QString button = QStringLiteral("Button");
    // The escaped ampersand and angle bracket must come back as the plain characters.
    QTest::newRow("string, markup and all")
        << label
        << propertyElement(QStringLiteral("text"),
                           QStringLiteral("<string>Tom &amp; Jerry's &lt;3</string>"))
        << QByteArray("text") << QVariant(QStringLiteral("Tom & Jerry's <3"));
    QTest::newRow("number") << button
                            << propertyElement(QStringLiteral("tag"),
                                               QStringLiteral("<number>-7</number>"))
                            << QByteArray("tag") << QVariant(qint64(-7));
    QTest::newRow("double") << QStringLiteral("ScrollView")
                            << propertyElement(QStringLiteral("contentWidthPerVisibleHeight"),
                                               QStringLiteral("<double>1.25</double>"))
                            << QByteArray("contentWidthPerVisibleHeight") << QVariant(qreal(1.25));
    QTest::newRow("bool") << label
                          << propertyElement(QStringLiteral("wordWrap"),
                                             QStringLiteral("<bool>true</bool>"))
                          << QByteArray("wordWrap") << QVariant(true);
    QTest::newRow("enum") << label
                          << propertyElement(QStringLiteral("focusPolicy"),
                                             QStringLiteral("<enum>Qt::ClickFocus</enum>"))
                          << QByteArray("focusPolicy") << QVariant::fromValue(Qt::ClickFocus);
    // The keys of a set are joined with | and each carries its own scope; the expected value is
    // their bits combined.
    QTest::newRow("set") << label
                         << propertyElement(
                                QStringLiteral("alignment"),
                                QStringLiteral("<set>Qt::AlignHCenter|Qt::AlignTop</set>"))
                         << QByteArray("alignment")
                         << QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignTop));
    // Qt gives AlignLeading the same bits as AlignLeft, so the expected value can be written with
    // the more usual name.
    QTest::newRow("set with a synonym")
        << label
        << propertyElement(QStringLiteral("alignment"),
                           QStringLiteral("<set>Qt::AlignLeading|Qt::AlignBottom</set>"))
        << QByteArray("alignment")
        << QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignBottom));
    QTest::newRow("size") << label << propertyElement(QStringLiteral("minimumSize"), size(180, 20))
                          << QByteArray("minimumSize") << QVariant(QSize(180, 20));
    // An inner widget keeps its x and y, unlike the top widget. No layout manages sample here, so
    // nothing moves it afterwards.
    QTest::newRow("rect of an inner widget")
        << label
        << propertyElement(
               QStringLiteral("geometry"),
               QStringLiteral(
                   "<rect><x>10</x><y>20</y><width>30</width><height>40</height></rect>"))
        << QByteArray("geometry") << QVariant(QRect(10, 20, 30, 40));
    QTest::newRow("color")
        << button
        << propertyElement(
               QStringLiteral("color"),
               QStringLiteral("<color><red>42</red><green>157</green><blue>111</blue></color>"))
        << QByteArray("color") << QVariant(QColor(42, 157, 111));
    // The stretches are set apart because the constructor does not take them. Horizontal 2 and
    // vertical 3 differ, so a mix-up of the two shows.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    policy.setHorizontalStretch(2);
    policy.setVerticalStretch(3);
    QTest::newRow("sizepolicy")
        << label
        << propertyElement(
               QStringLiteral("sizePolicy"),
               QStringLiteral("<sizepolicy hsizetype=\"Maximum\" vsizetype=\"Expanding\">"
                              "<horstretch>2</horstretch><verstretch>3</verstretch></sizepolicy>"))
        << QByteArray("sizePolicy") << QVariant::fromValue(policy);
    // property() answers for dynamic properties as it does for declared ones, so these rows need
    // no separate check.
    QTest::newRow("dynamic string")
        << button
        << propertyElement(QStringLiteral("segue"), QStringLiteral("<string>Music</string>"), true)
        << QByteArray("segue") << QVariant(QStringLiteral("Music"));
    QTest::newRow("dynamic bool") << button
                                  << propertyElement(QStringLiteral("unwind"),
                                                     QStringLiteral("<bool>true</bool>"), true)
                                  << QByteArray("unwind") << QVariant(true);
    QTest::newRow("style sheet")
        << label
        << propertyElement(QStringLiteral("styleSheet"),
                           QStringLiteral("<string notr=\"true\">color: red;</string>"))
        << QByteArray("styleSheet") << QVariant(QStringLiteral("color: red;"));
}

void SceneReaderTest::convertsEachTypeOfValue() {
    QFETCH(QString, className);
    QFETCH(QString, xml);
    QFETCH(QByteArray, name);
    QFETCH(QVariant, expected);
    const auto top = read(scene(widget(className, QStringLiteral("sample"), xml)));
    QVERIFY(top);
    // Looked up as a plain QWidget, so that a widget of the wrong class fails on the class name
    // below, with both names in the message.
    auto* sample = top->findChild<QWidget*>(QStringLiteral("sample"));
    QVERIFY(sample);
    QCOMPARE(QString::fromLatin1(sample->metaObject()->className()), className);
    // The file has no layout here, yet the child must still belong to the top widget, which is
    // what deletes it.
    QCOMPARE(sample->parentWidget(), top.get());
    // For a name neither declared nor set, property() gives an invalid QVariant, so a dropped
    // dynamic property fails here.
    QCOMPARE(sample->property(name.constData()), expected);
}

void SceneReaderTest::topWidgetTakesOnlyTheSizeOfItsGeometry() {
    const auto top = read(scene(propertyElement(
        QStringLiteral("geometry"),
        QStringLiteral("<rect><x>10</x><y>20</y><width>1024</width><height>768</height></rect>"))));
    QVERIFY(top);
    QCOMPARE(top->objectName(), QStringLiteral("Scene"));
    // The file's 10 and 20 must not arrive: the position stays at 0, 0 and only 1024 by 768 is
    // taken over.
    QCOMPARE(top->geometry(), QRect(0, 0, 1024, 768));
}

void SceneReaderTest::boxLayoutTakesMarginsSpacingStretchesAndSpacers() {
    const QString number = QStringLiteral("<number>%1</number>");
    // The column holds three items, a label, a row and a spacer, and the stretch list gives them
    // 0, 3 and 1 in that order. Margins 1 to 4 and spacing 5 all differ, so a value that lands in
    // the wrong place is noticed.
    const auto top = read(scene(column(
        QStringLiteral(" stretch=\"0,3,1\""),
        propertyElement(QStringLiteral("spacing"), number.arg(5)) +
            propertyElement(QStringLiteral("leftMargin"), number.arg(1)) +
            propertyElement(QStringLiteral("topMargin"), number.arg(2)) +
            propertyElement(QStringLiteral("rightMargin"), number.arg(3)) +
            propertyElement(QStringLiteral("bottomMargin"), number.arg(4)) +
            item(widget(QStringLiteral("QLabel"), QStringLiteral("_title"), QString())) +
            item(QStringLiteral("<layout class=\"QHBoxLayout\" name=\"_row\">%1%2</layout>")
                     .arg(item(spacer(QStringLiteral("_gap"), QStringLiteral("Qt::Horizontal"),
                                      QString(), size(40, 20))),
                          item(widget(QStringLiteral("Button"), QStringLiteral("_go"),
                                      QString())))) +
            item(spacer(QStringLiteral("_fixed"), QStringLiteral("Qt::Vertical"),
                        QStringLiteral("QSizePolicy::Fixed"), size(20, 12))))));
    QVERIFY(top);
    auto* layout = qobject_cast<QVBoxLayout*>(top->layout());
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QStringLiteral("_column"));
    QCOMPARE(layout->contentsMargins(), QMargins(1, 2, 3, 4));
    QCOMPARE(layout->spacing(), 5);
    QCOMPARE(layout->count(), 3);
    QCOMPARE(layout->itemAt(0)->widget(), top->findChild<QLabel*>(QStringLiteral("_title")));
    // Stretches go by item position, with layouts and spacers counted, so the spacer at index 2
    // gets the 1.
    QCOMPARE(layout->stretch(0), 0);
    QCOMPARE(layout->stretch(1), 3);
    QCOMPARE(layout->stretch(2), 1);

    auto* row = qobject_cast<QHBoxLayout*>(layout->itemAt(1)->layout());
    QVERIFY(row);
    QCOMPARE(row->objectName(), QStringLiteral("_row"));
    // A layout placed directly in another has no margins unless it sets them; the style's margins
    // are for a layout that sits on a widget.
    QCOMPARE(row->contentsMargins(), QMargins(0, 0, 0, 0));
    // A QSpacerItem is no QObject, so it cannot be found by name, only by its place in the layout.
    QSpacerItem* gap = row->itemAt(0)->spacerItem();
    QVERIFY(gap);
    QCOMPARE(gap->sizeHint(), QSize(40, 20));
    // With no sizeType in the file, the spacer is Expanding along its orientation and Minimum
    // across it.
    QCOMPARE(gap->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(gap->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    auto* go = qobject_cast<Button*>(row->itemAt(1)->widget());
    QVERIFY(go);
    // A widget cannot be the child of a layout, so one in a nested row belongs to the widget that
    // holds the outermost layout.
    QCOMPARE(go->parentWidget(), top.get());

    QSpacerItem* fixed = layout->itemAt(2)->spacerItem();
    QVERIFY(fixed);
    QCOMPARE(fixed->sizeHint(), QSize(20, 12));
    // An explicit sizeType governs only the direction of the orientation; across it the policy
    // stays Minimum.
    QCOMPARE(fixed->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(fixed->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

void SceneReaderTest::gridLayoutPutsItemsInTheirCells() {
    const QString cell = QStringLiteral(" row=\"%1\" column=\"%2\"");
    const auto top = read(
        scene(QStringLiteral("<layout class=\"QGridLayout\" name=\"_grid\">%1%2%3</layout>")
                  .arg(item(widget(QStringLiteral("Button"), QStringLiteral("_a"), QString()),
                            cell.arg(0).arg(0)),
                       item(widget(QStringLiteral("Button"), QStringLiteral("_b"), QString()),
                            cell.arg(1).arg(3)),
                       item(widget(QStringLiteral("QLabel"), QStringLiteral("_wide"), QString()),
                            cell.arg(2).arg(1) + QStringLiteral(" colspan=\"2\"")))));
    QVERIFY(top);
    auto* grid = qobject_cast<QGridLayout*>(top->layout());
    QVERIFY(grid);
    // The file does not state the grid's size; it follows from the cells in use. Row 2 of _wide
    // makes three rows, column 3 of _b makes four columns.
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->columnCount(), 4);
    // Packs a cell into a QRect for a single comparison: x is the column, y the row, width the
    // column span and height the row span. The -1 start values match none of the expected cells,
    // so they cannot pass for a result.
    const auto at = [&](const QString& name) {
        const int index = grid->indexOf(top->findChild<QWidget*>(name));
        int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        return QRect(column, row, columnSpan, rowSpan);
    };
    QCOMPARE(at(QStringLiteral("_a")), QRect(0, 0, 1, 1));
    QCOMPARE(at(QStringLiteral("_b")), QRect(3, 1, 1, 1));
    // Column 1, row 2, two columns wide. The rowspan is not given and counts as 1, as both spans
    // do for _a and _b.
    QCOMPARE(at(QStringLiteral("_wide")), QRect(1, 2, 2, 1));
}

// Designer keeps a layout drawn inside another as a plain widget holding it: no margins of its own
// unless the file says so. A container's page, or a widget of another class, has the style's.
void SceneReaderTest::plainWidgetInALayoutHasNoMarginsOfItsOwn() {
    // Three widgets get a layout of this name, so the checks below go through each widget's
    // layout() instead of looking the name up.
    const QString inner =
        QStringLiteral("<layout class=\"QVBoxLayout\" name=\"_innerColumn\">%1</layout>");
    const QString text = item(widget(QStringLiteral("QLabel"), QString(), QString()));
    const QString page =
        widget(QStringLiteral("QWidget"), QStringLiteral("_page"), inner.arg(text));
    // _box and _page are both plain widgets lying in a layout. They differ in what holds them:
    // _box is in the scene's own column, _page in a TurningBox, which the custom widget entry
    // declares a container.
    const auto top = read(
        scene(column(QString(),
                     item(widget(QStringLiteral("QWidget"), QStringLiteral("_box"),
                                 inner.arg(propertyElement(QStringLiteral("topMargin"),
                                                           QStringLiteral("<number>6</number>")) +
                                           text))) +
                         item(widget(QStringLiteral("TurningBox"), QStringLiteral("_turning"),
                                     inner.arg(item(page))))),
              QStringLiteral("<customwidgets><customwidget><class>TurningBox</class>"
                             "<extends>QWidget</extends><container>1</container></customwidget>"
                             "</customwidgets>")));
    QVERIFY(top);
    // The style decides these margins, so they are measured on empty layouts instead of written as
    // numbers. Window and child are measured apart because a style may give a top-level window
    // other margins than a widget inside one.
    QWidget window;
    QWidget child(&window);
    const QMargins childMargins = (new QVBoxLayout(&child))->contentsMargins();
    const QMargins windowMargins = (new QVBoxLayout(&window))->contentsMargins();
    // If the style gave a child no margins, the comparisons below could not tell the style's
    // margins from zero ones, so the test stops here instead.
    QVERIFY(childMargins != QMargins());

    // top has no parent, so its layout is measured against the window's margins.
    QCOMPARE(top->layout()->contentsMargins(), windowMargins);
    QWidget* box = top->findChild<QWidget*>(QStringLiteral("_box"));
    QVERIFY(box && box->layout());
    // The file sets only the top margin, 6; the other three are 0 and not the style's values.
    QCOMPARE(box->layout()->contentsMargins(), QMargins(0, 6, 0, 0));
    QWidget* turning = top->findChild<QWidget*>(QStringLiteral("_turning"));
    QVERIFY(turning && turning->layout());
    QCOMPARE(turning->layout()->contentsMargins(), childMargins);
    QWidget* pageWidget = top->findChild<QWidget*>(QStringLiteral("_page"));
    QVERIFY(pageWidget && pageWidget->layout());
    QCOMPARE(pageWidget->layout()->contentsMargins(), childMargins);
}

void SceneReaderTest::scrollViewShowsItsContent() {
    // _content is written straight inside the ScrollView element, with no layout between them, and
    // the reader has to hand it over as the content to scroll.
    const auto top = read(scene(column(
        QString(), item(widget(QStringLiteral("ScrollView"), QStringLiteral("_scroll"),
                               propertyElement(QStringLiteral("widgetResizable"),
                                               QStringLiteral("<bool>true</bool>")) +
                                   widget(QStringLiteral("QWidget"), QStringLiteral("_content"),
                                          column(QString(), item(widget(QStringLiteral("QLabel"),
                                                                        QStringLiteral("_text"),
                                                                        QString())))))))));
    QVERIFY(top);
    auto* scroll = top->findChild<ScrollView*>(QStringLiteral("_scroll"));
    QVERIFY(scroll);
    QVERIFY(scroll->widgetResizable());
    // widget() tells content handed to the scroll view from a mere child of it, and is checked for
    // null before it is used below.
    QVERIFY(scroll->widget());
    QCOMPARE(scroll->widget()->objectName(), QStringLiteral("_content"));
    // The search starts at the content, so the label has to lie inside it.
    QVERIFY(scroll->widget()->findChild<QLabel*>(QStringLiteral("_text")));
}

// error is the start of the message, not the whole: the line number at the end is checked by
// pattern in the test itself. The rows go from class names and property values to layouts and
// spacers, then to faults of the file as a whole.
void SceneReaderTest::faultsFailTheFileNamingWidgetPropertyAndLine_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("error");
    const QString label = QStringLiteral("QLabel");
    // Puts xml into a scene whose one inner widget is the label _title, the widget that the text
    // in where names.
    const auto labelWith = [&](const QString& xml) {
        return scene(widget(label, QStringLiteral("_title"), xml));
    };
    const QString where = QStringLiteral("widget '_title' (QLabel), property ");
    QTest::newRow("unknown widget class")
        << scene(column(QString(), item(widget(QStringLiteral("FadingView"),
                                               QStringLiteral("_fancy"), QString()))))
        << QStringLiteral("unknown view class 'FadingView' of widget '_fancy'");
    QTest::newRow("unknown layout class")
        << scene(QStringLiteral("<layout class=\"QFormLayout\" name=\"_form\"/>"))
        << QStringLiteral("unknown layout class 'QFormLayout' of layout '_form'");
    QTest::newRow("property the class does not have")
        << labelWith(
               propertyElement(QStringLiteral("colour"), QStringLiteral("<string>red</string>")))
        << QStringLiteral("widget '_title' (QLabel) has no property 'colour'");
    // AlignCenter is a valid key, so one bad key has to fail the whole set, and the message quotes
    // the set in full.
    QTest::newRow("enum key the property does not have")
        << labelWith(propertyElement(QStringLiteral("alignment"),
                                     QStringLiteral("<set>Qt::AlignCenter|Qt::AlignMiddle</set>")))
        << where +
               QStringLiteral(
                   "'alignment': \"Qt::AlignCenter|Qt::AlignMiddle\" is no value of Qt::Alignment");
    // A dynamic property has no declared enum to look the key up in, so the value is refused
    // rather than kept as text.
    QTest::newRow("enum for a dynamic property")
        << labelWith(propertyElement(QStringLiteral("role"),
                                     QStringLiteral("<enum>Qt::Horizontal</enum>"), true))
        << where + QStringLiteral("'role' is not a property of enumerated values");
    QTest::newRow("bad number") << labelWith(
                                       propertyElement(QStringLiteral("indent"),
                                                       QStringLiteral("<number>twelve</number>")))
                                << where +
                                       QStringLiteral("'indent': \"twelve\" is not a whole number");
    // A decimal comma is refused, rather than the number being cut off at 1.
    QTest::newRow("bad double")
        << scene(widget(QStringLiteral("ScrollView"), QStringLiteral("_scroll"),
                        propertyElement(QStringLiteral("contentWidthPerVisibleHeight"),
                                        QStringLiteral("<double>1,5</double>"))))
        << QStringLiteral("widget '_scroll' (ScrollView), property 'contentWidthPerVisibleHeight': "
                          "\"1,5\" is not a number");
    QTest::newRow("bad bool") << labelWith(propertyElement(QStringLiteral("wordWrap"),
                                                           QStringLiteral("<bool>yes</bool>")))
                              << where + QStringLiteral(
                                             "'wordWrap': \"yes\" is neither true nor false");
    // The string itself can be read; it fails because minimumSize holds a QSize.
    QTest::newRow("value of the wrong type")
        << labelWith(propertyElement(QStringLiteral("minimumSize"),
                                     QStringLiteral("<string>big</string>")))
        << where + QStringLiteral("'minimumSize': a QString does not go into a QSize");
    // A value of a type the reader does not handle fails the file instead of being skipped.
    QTest::newRow("value of a type not read")
        << labelWith(propertyElement(QStringLiteral("font"),
                                     QStringLiteral("<font><bold>true</bold></font>")))
        << where + QStringLiteral("'font': values of type <font> are not read");
    QTest::newRow("size without its height")
        << labelWith(propertyElement(QStringLiteral("minimumSize"),
                                     QStringLiteral("<size><width>3</width></size>")))
        << where + QStringLiteral("'minimumSize': the <size> has no <height>");
    // The vertical policy is a valid name, so the message must single out Huge.
    QTest::newRow("unknown size policy")
        << labelWith(propertyElement(
               QStringLiteral("sizePolicy"),
               QStringLiteral("<sizepolicy hsizetype=\"Huge\" vsizetype=\"Fixed\"/>")))
        << where + QStringLiteral("'sizePolicy': \"Huge\" is no value of QSizePolicy::Policy");
    // One item and two stretches: the surplus is an error and is not quietly dropped.
    QTest::newRow("more stretches than items")
        << scene(column(QStringLiteral(" stretch=\"1,2\""),
                        item(widget(label, QStringLiteral("_a"), QString()))))
        << QStringLiteral(
               "layout '_column' (QVBoxLayout): stretch \"1,2\" gives 2 stretches for 1");
    QTest::newRow("stretch that is no number")
        << scene(column(QStringLiteral(" stretch=\"x\""),
                        item(widget(label, QStringLiteral("_a"), QString()))))
        << QStringLiteral(
               "layout '_column' (QVBoxLayout): stretch \"x\" is not a list of stretches");
    // item() is called without cell attributes here, and the reader must refuse the item instead
    // of picking a cell for it.
    QTest::newRow("grid item without its cell")
        << scene(QStringLiteral("<layout class=\"QGridLayout\" name=\"_grid\">%1</layout>")
                     .arg(item(widget(label, QStringLiteral("_a"), QString()))))
        << QStringLiteral("layout '_grid' (QGridLayout): an item has no row and column");
    QTest::newRow("spacer property it does not have")
        << scene(column(QString(),
                        item(QStringLiteral("<spacer name=\"_gap\">%1</spacer>")
                                 .arg(propertyElement(QStringLiteral("width"),
                                                      QStringLiteral("<number>3</number>"))))))
        << QStringLiteral("spacer '_gap' has no property 'width'");
    // The name is well scoped but no key of Qt::Orientation, so the spacer fails instead of taking
    // a default direction.
    QTest::newRow("spacer orientation not an orientation")
        << scene(
               column(QString(), item(spacer(QStringLiteral("_gap"), QStringLiteral("Qt::Sideways"),
                                             QString(), size(1, 1)))))
        << QStringLiteral("spacer '_gap', property 'orientation': \"Qt::Sideways\" is no value of "
                          "Qt::Orientation");
    QTest::newRow("element not read")
        << labelWith(QStringLiteral("<attribute name=\"title\"><string>Tab</string></attribute>"))
        << QStringLiteral("widget '_title' (QLabel): element <attribute> is not read");
    // Written out by hand because scene() puts in an empty connections element. The files that
    // load show that the empty element is accepted; an entry inside it is what fails.
    QTest::newRow("signal connections")
        << QByteArray("<ui version=\"4.0\"><widget class=\"QWidget\" name=\"Scene\"/><connections>"
                      "<connection><sender>a</sender></connection></connections></ui>")
        << QStringLiteral("the file connects signals, which the storyboard does itself");
    // The widget is never closed, so the end tag of the root does not match. The expected text
    // stops at the colon and leaves the details after it open.
    QTest::newRow("malformed file")
        << QByteArray("<ui version=\"4.0\">\n<widget class=\"QWidget\" name=\"Scene\">\n</ui>\n")
        << QStringLiteral("not a well-formed file: ");
    // This is well-formed XML, so it gets past the parser and fails on its root element.
    QTest::newRow("not a Designer file")
        << QByteArray("<html></html>")
        << QStringLiteral("not a Designer file: its root element is <html>, not <ui>");
    QTest::newRow("no top widget") << QByteArray("<ui version=\"4.0\"><class>Scene</class></ui>")
                                   << QStringLiteral("the file has no top widget");
}

void SceneReaderTest::faultsFailTheFileNamingWidgetPropertyAndLine() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, error);
    SceneReader reader(contents);
    // A fault anywhere yields no tree at all, not the part built so far.
    QVERIFY(!reader.read());
    QVERIFY2(reader.errorString().startsWith(error), qPrintable(reader.errorString()));
    QVERIFY2(QRegularExpression(QStringLiteral(" \\(line [1-9][0-9]*\\)$"))
                 .match(reader.errorString())
                 .hasMatch(),
             qPrintable(reader.errorString()));
    // The message must fit on one line. The $ above also matches before a closing line break, so
    // the pattern alone would let one through.
    QVERIFY(!reader.errorString().contains(QLatin1Char('\n')));
}

// Sets up the QApplication that widgets need before the tests run. The moc file included after it
// holds the meta-object code for the Q_OBJECT class declared in this source file.
QTEST_MAIN(SceneReaderTest)
#include "SceneReaderTest.moc"
