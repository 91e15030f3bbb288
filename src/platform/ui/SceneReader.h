#pragma once

#include <QByteArray>
#include <QSet>
#include <QSizePolicy>
#include <QString>
#include <QXmlStreamReader>

#include <memory>

class QLayout;
class QMetaEnum;
class QMetaProperty;
class QObject;
class QSize;
class QSpacerItem;
class QVariant;
class QWidget;

// Builds a scene's widget tree from its Qt Designer file as Designer's own loader would, for the
// part of the format the storyboards use: Qt's plain widgets and the view classes of
// ViewClassRegistry; box and grid layouts with their margins, spacing, stretches and spacers;
// properties of the types string, number, double, bool, enum, set, size, rect, color and
// sizepolicy, set through the meta-object system (as dynamic properties where marked
// stdset="0"). Anything else in the file, a property the class does not have or a value that does
// not convert fails the whole file, with one line naming the widget, the property and the line.
// A reader reads one file, on the thread that is to own the widgets (the main thread).
class SceneReader {
public:
    explicit SceneReader(QByteArray contents);

    // The file's top widget, owned by the caller, or null (see errorString()).
    std::unique_ptr<QWidget> read();
    const QString& errorString() const { return m_error; }

private:
    std::unique_ptr<QWidget> readUi();
    // The widgets and nested layouts made are owned by their parents; a nested layout (no owner
    // of its own) by the caller until it is added to its layout.
    QWidget* readWidget(QWidget* parent);
    void readWidgetChildren(QWidget* widget);
    std::unique_ptr<QLayout> readLayout(QWidget* owner, bool nested);
    void readLayoutItem(QLayout* layout, QWidget* owner);
    QSpacerItem* readSpacer();
    void setStretches(QLayout* layout, const QXmlStreamAttributes& attributes);

    void applyProperty(QObject* object);
    // `target` is the property the value goes to, invalid for a dynamic one.
    QVariant readValue(const QMetaProperty& target, const QString& where);
    int readEnum(const QMetaEnum& enumeration, const QString& where);
    int readEnumProperty(const QMetaEnum& enumeration, const QString& where);
    QVariant readCompound(const QString& type, const QString& where);
    QSizePolicy::Policy sizePolicyNamed(QStringView name, const QString& where);
    int readNumber(const QString& where);
    QSize readSize(const QString& where);
    int readNumberProperty(const QString& description);

    // Stops the reading at the first fault; later ones are not reported.
    void fail(const QString& why);
    static QString describe(const QObject* object);

    QByteArray m_contents;
    QXmlStreamReader m_xml;
    QString m_error;
    QSet<QString> m_containerClasses; // custom classes the file declares as containers
    // Designer stores a layout drawn inside a plain widget (not a container's page) as a QWidget
    // holding it, whose layout has no margins but those the file gives. Set for the widget being
    // read, taken by the next layout.
    bool m_readingLayoutWidget = false;
};
