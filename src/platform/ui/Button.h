#pragma once

#include <QAbstractButton>
#include <QColor>

#include <memory>

class Image;
class QPainter;

// A big, rounded button for small fingers: a coloured face, an optional picture above its title,
// and a thick ring when it has the keyboard focus. Space and Enter press it. Storyboards set its
// integer `tag`, its `color` and its `image` (an image asset name); the title is its accessible
// name unless the scene gives one. A button can stand for something not here yet: it is drawn
// dimmed, with a small mark in its corner in the style sheet's `markColor`. A checkable button
// stands for a choice its screen has made (the song playing): checked, it wears a ring and a
// badge in the style sheet's `checkedColor`, and reads as checked; only the screen sets that,
// a press does not toggle it.
class Button : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qint64 tag READ tag WRITE setTag)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QString image READ imageName WRITE setImageName)
    Q_PROPERTY(QColor markColor READ markColor WRITE setMarkColor)
    Q_PROPERTY(QColor checkedColor READ checkedColor WRITE setCheckedColor)

public:
    explicit Button(QWidget* parent = nullptr);
    ~Button() override;

    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    QString imageName() const { return m_imageName; }
    void setImageName(const QString& name);

    QColor markColor() const { return m_markColor; }
    void setMarkColor(const QColor& color);

    QColor checkedColor() const { return m_checkedColor; }
    void setCheckedColor(const QColor& color);

    // Marks the button as standing for something not here yet, with `description` as its
    // accessible description until the mark is taken away; the scene's own description comes back
    // then. It stays enabled: a press still reaches its action, which says why nothing plays.
    void markNotHereYet(const QString& description);
    void clearNotHereYetMark();
    bool isMarkedNotHereYet() const { return m_notHereYet; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override;

private:
    QRectF faceRect() const;
    QSizeF pictureSize(const QSizeF& room) const;
    void paintNotHereYetMark(QPainter& painter, const QRectF& face) const;
    void paintCheckedMark(QPainter& painter, const QRectF& face) const;

    qint64 m_tag = 0;
    QColor m_color;
    QString m_imageName;
    std::shared_ptr<Image> m_image;
    QColor m_markColor;
    QColor m_checkedColor;
    bool m_notHereYet = false;
    QString m_sceneDescription;
};
