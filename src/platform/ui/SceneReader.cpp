/*
 * Builds a tree of Qt widgets, layouts and spacers from the XML of a Designer file, in a forward
 * pass that follows the nesting of the elements: reading a widget leads to its layout, the layout
 * to its items, and an item back to a widget. A short scan beforehand collects the container
 * classes, which the file lists after the widgets. The methods share one XML stream: each is
 * called on an element's start and, when all goes well, leaves the stream at that element's end.
 * The first failure stops the stream, so the loops over child elements run out, and the caller
 * gets null instead of a partial tree.
 */
#include "platform/ui/SceneReader.h"

#include "platform/ui/ViewClassRegistry.h"

#include <QBoxLayout>
#include <QColor>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPushButton>
#include <QRect>
#include <QScrollArea>
#include <QSize>
#include <QSizePolicy>
#include <QSpacerItem>

#include <array>
#include <functional>
#include <optional>

namespace {
// In the order in which setContentsMargins() takes its arguments: readLayout() uses a name's index
// here as the index into its array of margins.
const QStringList marginProperties = {QStringLiteral("leftMargin"), QStringLiteral("topMargin"),
                                      QStringLiteral("rightMargin"),
                                      QStringLiteral("bottomMargin")};

// Qt's own widget classes a scene may name beside the registry's.
QWidget* createQtWidget(QStringView className, QWidget* parent) {
    // The names match exactly, and a class in neither this list nor the registry makes the read
    // fail in readWidget().
    if (className == u"QWidget")
        return new QWidget(parent);
    if (className == u"QLabel")
        return new QLabel(parent);
    if (className == u"QPushButton")
        return new QPushButton(parent);
    return nullptr;
}

QWidget* createWidget(const QString& className, QWidget* parent) {
    // The registry is asked first, so a view class registered under the name of a Qt class takes
    // its place.
    if (QWidget* view = ViewClassRegistry::create(className, parent))
        return view;
    return createQtWidget(className, parent);
}

// A layout of the owner widget, or one to be nested in another layout when there is no owner.
template <class L> std::unique_ptr<QLayout> makeLayout(QWidget* owner) {
    // A layout made with an owner is at once that widget's layout and its child, so the returned
    // pointer must be released, not left to delete it. Without an owner it belongs to the pointer
    // until another layout takes it.
    return owner ? std::make_unique<L>(owner) : std::make_unique<L>();
}

std::unique_ptr<QLayout> createLayout(QStringView className, QWidget* owner) {
    // Only box and grid layouts are made here, and readLayoutItem() relies on it: it casts
    // whatever is not a grid to QBoxLayout. Another kind of layout needs a branch there too.
    if (className == u"QVBoxLayout")
        return makeLayout<QVBoxLayout>(owner);
    if (className == u"QHBoxLayout")
        return makeLayout<QHBoxLayout>(owner);
    if (className == u"QGridLayout")
        return makeLayout<QGridLayout>(owner);
    return nullptr;
}

// The classes the file's <customwidgets> declare as containers; they come after the widgets.
QSet<QString> containerClasses(const QByteArray& contents) {
    // Uses a stream of its own, so the main pass still starts at the top. A <container> holding 1
    // marks the class named by the latest <class> before it, so the order of the two matters. A
    // malformed file just ends the loop early; the main pass meets the same error and reports it.
    QSet<QString> containers;
    QXmlStreamReader xml(contents);
    QString className;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"class")
            className = xml.readElementText();
        else if (xml.name() == u"container" && xml.readElementText().trimmed() == u"1")
            containers << className;
    }
    return containers;
}
} // namespace

SceneReader::SceneReader(QByteArray contents)
    : m_contents(std::move(contents)) {}

std::unique_ptr<QWidget> SceneReader::read() {
    // Must come before the widgets are read: readWidget() looks parents up in this set to tell
    // which plain widgets merely carry a layout.
    m_containerClasses = containerClasses(m_contents);
    m_xml.clear();
    m_xml.addData(m_contents);
    std::unique_ptr<QWidget> top;
    if (m_xml.readNextStartElement()) {
        if (m_xml.name() == u"ui")
            top = readUi();
        else
            fail(QStringLiteral("not a Designer file: its root element is <%1>, not <ui>")
                     .arg(m_xml.name()));
    }
    // Reached by a well-formed <ui> without a <widget>. An earlier error is left alone, as it says
    // more about the cause.
    if (!m_xml.hasError() && !top)
        fail(QStringLiteral("the file has no top widget"));
    // Errors raised by fail() carry their line number already; the stream's own errors get it
    // here.
    if (m_xml.error() == QXmlStreamReader::CustomError)
        m_error = m_xml.errorString();
    else if (m_xml.hasError())
        m_error = QStringLiteral("not a well-formed file: %1 (line %2)")
                      .arg(m_xml.errorString())
                      .arg(m_xml.lineNumber());
    // After an error `top` may hold a half-built tree. Returning null lets the pointer delete it,
    // along with the children and layouts already attached to it.
    if (m_xml.hasError())
        return nullptr;
    return top;
}

std::unique_ptr<QWidget> SceneReader::readUi() {
    std::unique_ptr<QWidget> top;
    while (m_xml.readNextStartElement()) {
        const QString element = m_xml.name().toString();
        // Only the first <widget> is the top one. A second falls through to the last branch and
        // fails as an element that is not read.
        if (element == u"widget" && !top)
            top.reset(readWidget(nullptr));
        else if (element == u"class" || element == u"customwidgets" || element == u"resources")
            m_xml.skipCurrentElement(); // the registry knows the classes; scenes hold no resources
        else if (element == u"connections" && m_xml.readNextStartElement())
            fail(QStringLiteral("the file connects signals, which the storyboard does itself"));
        else if (element != u"connections")
            fail(QStringLiteral("element <%1> of the file is not read").arg(element));
    }
    return top;
}

QWidget* SceneReader::readWidget(QWidget* parent) {
    const QString className = m_xml.attributes().value(QLatin1String("class")).toString();
    const QString name = m_xml.attributes().value(QLatin1String("name")).toString();
    // With a parent, the widget belongs to it from here on, so a later failure needs no cleanup of
    // its own. Only the top widget, read with a null parent, is left for readUi() to own.
    QWidget* widget = createWidget(className, parent);
    if (!widget) {
        fail(QStringLiteral("unknown view class '%1' of widget '%2'").arg(className, name));
        return nullptr;
    }
    // Named before its children are read, so that the messages built by describe() can tell which
    // widget they mean.
    widget->setObjectName(name);
    // A plain QWidget inside a parent that is neither a scroll area nor a declared container is
    // taken to exist only to hold a layout, and that layout starts with margins of 0 instead of
    // the style's. The flag speaks of the widget read last, so readLayout() copies it before it
    // reads any item.
    m_readingLayoutWidget =
        className == u"QWidget" && parent && !qobject_cast<QScrollArea*>(parent) &&
        !m_containerClasses.contains(QString::fromLatin1(parent->metaObject()->className()));
    readWidgetChildren(widget);
    return widget;
}

void SceneReader::readWidgetChildren(QWidget* widget) {
    while (m_xml.readNextStartElement()) {
        const QString element = m_xml.name().toString();
        if (element == u"property") {
            applyProperty(widget);
        } else if (element == u"widget") {
            QWidget* child = readWidget(widget);
            // The child was made with the scroll area as its parent, but the area scrolls only the
            // widget given to setWidget(). That call deletes the one set before, so of several
            // children the last remains.
            if (auto* scrollArea = qobject_cast<QScrollArea*>(widget); child && scrollArea)
                scrollArea->setWidget(child);
        } else if (element == u"layout" && !widget->layout()) {
            // The layout became the widget's own when it was made; releasing the pointer keeps it
            // from being deleted here. It is null after an unknown class, which release() allows.
            readLayout(widget, false).release(); // the widget's own
        } else {
            fail(QStringLiteral("%1: element <%2> is not read").arg(describe(widget), element));
        }
    }
}

std::unique_ptr<QLayout> SceneReader::readLayout(QWidget* owner, bool nested) {
    // Copied at once, because reading a widget among the items overwrites the member. The
    // attributes are copied for a like reason: the stream offers only those of its current
    // element, and the stretches are needed after the items.
    const bool layoutWidget = m_readingLayoutWidget;
    const QXmlStreamAttributes attributes = m_xml.attributes();
    const QString className = attributes.value(QLatin1String("class")).toString();
    const QString name = attributes.value(QLatin1String("name")).toString();
    std::unique_ptr<QLayout> layout = createLayout(className, nested ? nullptr : owner);
    if (!layout) {
        fail(QStringLiteral("unknown layout class '%1' of layout '%2'").arg(className, name));
        return nullptr;
    }
    layout->setObjectName(name);

    // The sides the file leaves out keep these starting values: 0 for a layout widget, otherwise
    // what the layout reports by default. In a layout widget, a lone leftMargin of 12 gives 12, 0,
    // 0, 0.
    std::array<int, 4> margins{0, 0, 0, 0};
    if (!layoutWidget)
        layout->getContentsMargins(&margins[0], &margins[1], &margins[2], &margins[3]);
    bool itemsBegun = false;
    while (m_xml.readNextStartElement()) {
        const QString element = m_xml.name().toString();
        const qsizetype margin =
            marginProperties.indexOf(m_xml.attributes().value(QLatin1String("name")).toString());
        // Properties are accepted only before the first item, because the margins gathered from
        // them are set once, when that item arrives.
        if (element == u"property" && itemsBegun) {
            fail(QStringLiteral("%1: its properties come after its items")
                     .arg(describe(layout.get())));
        } else if (element == u"property" && margin >= 0) {
            margins[margin] = readNumberProperty(describe(layout.get()));
        } else if (element == u"property") {
            applyProperty(layout.get());
        } else if (element == u"item") {
            if (!itemsBegun)
                layout->setContentsMargins(margins[0], margins[1], margins[2], margins[3]);
            itemsBegun = true;
            readLayoutItem(layout.get(), owner);
        } else {
            fail(QStringLiteral("%1: element <%2> is not read")
                     .arg(describe(layout.get()), element));
        }
    }
    // A layout without items never reached the branch that sets the margins, so they are set here.
    if (!itemsBegun)
        layout->setContentsMargins(margins[0], margins[1], margins[2], margins[3]);
    // Stretches are checked against the number of items, rows or columns, which is known only once
    // all the items are in.
    if (!m_xml.hasError())
        setStretches(layout.get(), attributes);
    // Cleared so that a layout read next, before another widget sets the flag, does not count as a
    // layout widget's.
    m_readingLayoutWidget = false;
    return layout;
}

void SceneReader::readLayoutItem(QLayout* layout, QWidget* owner) {
    auto* grid = qobject_cast<QGridLayout*>(layout);
    const QXmlStreamAttributes attributes = m_xml.attributes();
    const auto cell = [&](QLatin1String attribute, int fallback) {
        return attributes.hasAttribute(attribute) ? attributes.value(attribute).toInt() : fallback;
    };
    // A missing row or column becomes -1, which a grid refuses below; a missing span means one
    // cell. So row 1, column 0 and a colspan of 2 place the item at (1, 0), one row high and two
    // columns wide. Box layouts ignore all four and append in file order.
    const int row = cell(QLatin1String("row"), -1);
    const int column = cell(QLatin1String("column"), -1);
    const int rowSpan = cell(QLatin1String("rowspan"), 1);
    const int columnSpan = cell(QLatin1String("colspan"), 1);
    if (grid && (row < 0 || column < 0 || rowSpan < 1 || columnSpan < 1)) {
        fail(QStringLiteral("%1: an item has no row and column").arg(describe(layout)));
        return;
    }
    while (m_xml.readNextStartElement()) {
        const QString element = m_xml.name().toString();
        if (element == u"widget") {
            // The widget's parent is the widget that owns the outermost layout, also inside nested
            // layouts, since a layout cannot be the parent of a widget.
            if (QWidget* widget = readWidget(owner); widget && grid)
                grid->addWidget(widget, row, column, rowSpan, columnSpan);
            else if (widget)
                layout->addWidget(widget);
        } else if (element == u"layout") {
            // Read as nested, so it is made without a parent: the owner already has its layout.
            // The addLayout() calls below then take it over.
            std::unique_ptr<QLayout> nested = readLayout(owner, true);
            if (nested && grid)
                grid->addLayout(nested.release(), row, column, rowSpan, columnSpan);
            else if (nested)
                static_cast<QBoxLayout*>(layout)->addLayout(nested.release());
        } else if (element == u"spacer") {
            // Null only after an error; otherwise the layout takes ownership of the spacer.
            if (QSpacerItem* spacer = readSpacer(); spacer && grid)
                grid->addItem(spacer, row, column, rowSpan, columnSpan);
            else if (spacer)
                layout->addItem(spacer);
        } else {
            fail(QStringLiteral("%1: element <%2> is not read").arg(describe(layout), element));
        }
    }
}

QSpacerItem* SceneReader::readSpacer() {
    const QString description =
        QStringLiteral("spacer '%1'").arg(m_xml.attributes().value(QLatin1String("name")));
    // The properties may come in any order, so they are gathered first and the spacer is made at
    // the end. One that names none of them is horizontal, expanding and 0×0.
    QSize size(0, 0);
    auto policy = QSizePolicy::Expanding;
    auto orientation = Qt::Horizontal;
    while (m_xml.readNextStartElement()) {
        const QString property = m_xml.attributes().value(QLatin1String("name")).toString();
        const QString where = QStringLiteral("%1, property '%2'").arg(description, property);
        if (m_xml.name() != u"property")
            fail(QStringLiteral("%1: element <%2> is not read").arg(description, m_xml.name()));
        else if (property == u"sizeHint")
            size = readSize(where);
        else if (property == u"sizeType")
            policy = QSizePolicy::Policy(
                readEnumProperty(QMetaEnum::fromType<QSizePolicy::Policy>(), where));
        else if (property == u"orientation")
            orientation =
                Qt::Orientation(readEnumProperty(QMetaEnum::fromType<Qt::Orientation>(), where));
        else
            fail(QStringLiteral("%1 has no property '%2'").arg(description, property));
    }
    if (m_xml.hasError())
        return nullptr;
    // The size type applies along the spacer's orientation, and the other direction stays at
    // Minimum. A vertical spacer of 20×40 with the type Expanding is 20 wide with the policy
    // Minimum, and 40 high with Expanding.
    return orientation == Qt::Vertical
               ? new QSpacerItem(size.width(), size.height(), QSizePolicy::Minimum, policy)
               : new QSpacerItem(size.width(), size.height(), policy, QSizePolicy::Minimum);
}

void SceneReader::setStretches(QLayout* layout, const QXmlStreamAttributes& attributes) {
    using Setter = std::function<void(int, int)>;
    // Applies a list such as "1,0,2" entry by entry: for a box of three items, stretch 1 goes to
    // item 0, 0 to item 1 and 2 to item 2. A list whose length differs from the count fails before
    // any stretch is set; a layout without the attribute is left as it is.
    const auto apply = [&](QLatin1String attribute, int count, const Setter& set) {
        if (!attributes.hasAttribute(attribute))
            return;
        const QString list = attributes.value(attribute).toString();
        const QStringList stretches = list.split(u',');
        if (stretches.size() != count) {
            fail(QStringLiteral("%1: %2 \"%3\" gives %4 stretches for %5")
                     .arg(describe(layout), attribute, list)
                     .arg(stretches.size())
                     .arg(count));
            return;
        }
        for (int i = 0; i < count; ++i) {
            bool ok = false;
            const int stretch = stretches[i].trimmed().toInt(&ok);
            if (!ok || stretch < 0) {
                fail(QStringLiteral("%1: %2 \"%3\" is not a list of stretches")
                         .arg(describe(layout), attribute, list));
                return;
            }
            set(i, stretch);
        }
    };
    if (auto* box = qobject_cast<QBoxLayout*>(layout))
        apply(QLatin1String("stretch"), box->count(),
              [box](int i, int s) { box->setStretch(i, s); });
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        apply(QLatin1String("rowstretch"), grid->rowCount(),
              [grid](int i, int s) { grid->setRowStretch(i, s); });
        apply(QLatin1String("columnstretch"), grid->columnCount(),
              [grid](int i, int s) { grid->setColumnStretch(i, s); });
    }
}

void SceneReader::applyProperty(QObject* object) {
    const QString name = m_xml.attributes().value(QLatin1String("name")).toString();
    // The file marks with stdset="0" a property that the class need not declare. Without the mark,
    // an undeclared name fails, which catches misspelt properties.
    const bool dynamic = m_xml.attributes().value(QLatin1String("stdset")) == u"0";
    const QByteArray key = name.toUtf8();
    const int index = object->metaObject()->indexOfProperty(key.constData());
    if (index < 0 && !dynamic) {
        fail(QStringLiteral("%1 has no property '%2'").arg(describe(object), name));
        return;
    }
    // Stays invalid for an undeclared property. readValue() then has no enumeration to look names
    // up in, so such a property cannot hold an <enum> or a <set>.
    const QMetaProperty target =
        index >= 0 ? object->metaObject()->property(index) : QMetaProperty();
    const QString where = QStringLiteral("%1, property '%2'").arg(describe(object), name);
    const QVariant value = readValue(target, where);
    if (m_xml.hasError())
        return;
    auto* widget = qobject_cast<QWidget*>(object);
    // Only the size of the top widget's geometry is used; widgets with a parent take the whole
    // rectangle through setProperty().
    if (widget && !widget->parent() && name == u"geometry" && value.typeId() == QMetaType::QRect) {
        widget->resize(value.toRect().size()); // the top widget is placed by its window
        return;
    }
    // setProperty() also returns false when it stores a dynamic property, so false means a value
    // of the wrong type only where the class declares the property.
    if (!object->setProperty(key.constData(), value) && index >= 0)
        fail(QStringLiteral("%1: a %2 does not go into a %3")
                 .arg(where, QString::fromLatin1(value.typeName()),
                      QString::fromLatin1(target.typeName())));
}

QVariant SceneReader::readValue(const QMetaProperty& target, const QString& where) {
    // Called on the <property> element: this steps to the value inside it. An element with no
    // child, even one that holds bare text, has no value.
    if (!m_xml.readNextStartElement()) {
        if (!m_xml.hasError())
            fail(QStringLiteral("%1 has no value").arg(where));
        return {};
    }
    const QString type = m_xml.name().toString();
    QVariant value;
    if (type == u"string") {
        value = m_xml.readElementText();
    } else if (type == u"number") {
        value = readNumber(where);
    } else if (type == u"double") {
        bool ok = false;
        const QString text = m_xml.readElementText();
        value = text.trimmed().toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("%1: \"%2\" is not a number").arg(where, text));
    } else if (type == u"bool") {
        const QString text = m_xml.readElementText().trimmed();
        if (text != u"true" && text != u"false")
            fail(QStringLiteral("%1: \"%2\" is neither true nor false").arg(where, text));
        value = text == u"true";
    } else if (type == u"enum" || type == u"set") {
        // The file gives enumerated values by name, and only the declared property knows the
        // enumeration that turns the names into numbers.
        if (!target.isValid() || !target.isEnumType())
            fail(QStringLiteral("%1 is not a property of enumerated values").arg(where));
        else
            value = readEnum(target.enumerator(), where);
    } else if (type == u"size" || type == u"rect" || type == u"color" || type == u"sizepolicy") {
        // A type added to this condition needs its own branch in readCompound(), where whatever is
        // not a size, rect or color is read as a size policy.
        value = readCompound(type, where);
    } else {
        fail(QStringLiteral("%1: values of type <%2> are not read").arg(where, type));
    }
    // This does two things: it refuses a second value, and, when there is none, it moves the
    // stream to the end of the <property>, where the callers' loops expect it.
    if (!m_xml.hasError() && m_xml.readNextStartElement())
        fail(QStringLiteral("%1 has more than one value").arg(where));
    return value;
}

// The counterpart of readValue() for spacers. A QSpacerItem is no QObject and has no declared
// properties to ask, so the caller passes the enumeration itself.
int SceneReader::readEnumProperty(const QMetaEnum& enumeration, const QString& where) {
    if (!m_xml.readNextStartElement()) {
        fail(QStringLiteral("%1 has no value").arg(where));
        return 0;
    }
    const int value = readEnum(enumeration, where);
    if (!m_xml.hasError() && m_xml.readNextStartElement())
        fail(QStringLiteral("%1 has more than one value").arg(where));
    return value;
}

int SceneReader::readEnum(const QMetaEnum& enumeration, const QString& where) {
    const QString type = m_xml.name().toString();
    if (type != u"enum" && type != u"set") {
        fail(QStringLiteral("%1: a <%2> is no enumerated value").arg(where, type));
        return 0;
    }
    const QString keys = m_xml.readElementText().trimmed();
    bool ok = false;
    const QByteArray latin = keys.toLatin1();
    // A <set> may join several names with "|", whose values are combined:
    // "Qt::AlignLeft|Qt::AlignVCenter" is 0x01 | 0x80, so 0x81. An <enum> must be a single name.
    // When a name is unknown the result is meaningless, but the error raised below keeps it from
    // being used.
    const int value = type == u"set" ? enumeration.keysToValue(latin.constData(), &ok)
                                     : enumeration.keyToValue(latin.constData(), &ok);
    if (!ok)
        fail(QStringLiteral("%1: \"%2\" is no value of %3::%4")
                 .arg(where, keys, QString::fromLatin1(enumeration.scope()),
                      QString::fromLatin1(enumeration.name())));
    return value;
}

QVariant SceneReader::readCompound(const QString& type, const QString& where) {
    // Taken before the children are read, since alpha and the size types are attributes of this
    // element and the stream is about to move past it.
    const QXmlStreamAttributes attributes = m_xml.attributes();
    // Each child is a whole number filed under its element name; a repeated name replaces the
    // earlier number.
    QHash<QString, int> parts;
    while (m_xml.readNextStartElement())
        parts.insert(m_xml.name().toString(), readNumber(where));
    // Removes the part it returns, so that what is left at the end is unknown to this type. A part
    // without a fallback is required: when it is missing the read fails, and the 0 returned is
    // never applied.
    const auto take = [&](const QString& name, std::optional<int> fallback = std::nullopt) {
        if (parts.contains(name))
            return parts.take(name);
        if (!fallback)
            fail(QStringLiteral("%1: the <%2> has no <%3>").arg(where, type, name));
        return fallback.value_or(0);
    };
    QVariant value;
    if (type == u"size") {
        // Each part but the last is taken in a statement of its own, because C++ does not fix the
        // order in which a call's arguments are evaluated. With several parts missing, the message
        // thus always names the first.
        const int width = take(QStringLiteral("width"));
        value = QSize(width, take(QStringLiteral("height")));
    } else if (type == u"rect") {
        const int x = take(QStringLiteral("x"));
        const int y = take(QStringLiteral("y"));
        const int width = take(QStringLiteral("width"));
        value = QRect(x, y, width, take(QStringLiteral("height")));
    } else if (type == u"color") {
        const int red = take(QStringLiteral("red"));
        const int green = take(QStringLiteral("green"));
        QColor color(red, green, take(QStringLiteral("blue")));
        if (attributes.hasAttribute(QLatin1String("alpha")))
            color.setAlpha(attributes.value(QLatin1String("alpha")).toInt());
        value = color;
    } else {
        // A new QSizePolicy is Fixed both ways, and a direction whose attribute is missing stays
        // so.
        QSizePolicy policy;
        policy.setHorizontalStretch(take(QStringLiteral("horstretch"), 0));
        policy.setVerticalStretch(take(QStringLiteral("verstretch"), 0));
        if (attributes.hasAttribute(QLatin1String("hsizetype")))
            policy.setHorizontalPolicy(
                sizePolicyNamed(attributes.value(QLatin1String("hsizetype")), where));
        if (attributes.hasAttribute(QLatin1String("vsizetype")))
            policy.setVerticalPolicy(
                sizePolicyNamed(attributes.value(QLatin1String("vsizetype")), where));
        value = QVariant::fromValue(policy);
    }
    if (!parts.isEmpty())
        fail(QStringLiteral("%1: the <%2> has an unknown <%3>")
                 .arg(where, type, parts.keys().first()));
    return value;
}

QSizePolicy::Policy SceneReader::sizePolicyNamed(QStringView name, const QString& where) {
    const QMetaEnum policies = QMetaEnum::fromType<QSizePolicy::Policy>();
    bool ok = false;
    const int policy = policies.keyToValue(name.toLatin1().constData(), &ok);
    if (!ok)
        fail(QStringLiteral("%1: \"%2\" is no value of QSizePolicy::Policy").arg(where, name));
    // Preferred is only a valid value to return; the error already raised makes the whole read
    // fail.
    return ok ? QSizePolicy::Policy(policy) : QSizePolicy::Preferred;
}

int SceneReader::readNumber(const QString& where) {
    bool ok = false;
    const QString text = m_xml.readElementText();
    // Surrounding spaces are allowed, but a fraction such as "1.5" or a number too large for an
    // int is refused, not rounded or cut.
    const int number = text.trimmed().toInt(&ok);
    if (!ok && !m_xml.hasError())
        fail(QStringLiteral("%1: \"%2\" is not a whole number").arg(where, text));
    return number;
}

QSize SceneReader::readSize(const QString& where) {
    // No property is passed, as a spacer has none to offer; the check of the type below then
    // refuses every value but a <size>.
    const QVariant value = readValue(QMetaProperty(), where);
    if (!m_xml.hasError() && value.typeId() != QMetaType::QSize)
        fail(QStringLiteral("%1 is not a <size>").arg(where));
    return value.toSize();
}

// Reads a layout's margins, which applyProperty() cannot set: QLayout declares no property for a
// single side.
int SceneReader::readNumberProperty(const QString& description) {
    const QString where = QStringLiteral("%1, property '%2'")
                              .arg(description, m_xml.attributes().value(QLatin1String("name")));
    const QVariant value = readValue(QMetaProperty(), where);
    if (!m_xml.hasError() && value.typeId() != QMetaType::Int)
        fail(QStringLiteral("%1 is not a <number>").arg(where));
    return value.toInt();
}

void SceneReader::fail(const QString& why) {
    // Only the first error is kept, since later ones are often its consequences. Raising it makes
    // every further readNextStartElement() return false, which is why callers can go on after a
    // failure without testing each result.
    if (!m_xml.hasError())
        m_xml.raiseError(QStringLiteral("%1 (line %2)").arg(why).arg(m_xml.lineNumber()));
}

QString SceneReader::describe(const QObject* object) {
    // Whatever is not a widget is called a layout, which holds as long as only these two kinds are
    // passed in; spacers build their own description.
    const bool isWidget = object->isWidgetType();
    return QStringLiteral("%1 '%2' (%3)")
        .arg(isWidget ? QStringLiteral("widget") : QStringLiteral("layout"), object->objectName(),
             QString::fromLatin1(object->metaObject()->className()));
}
