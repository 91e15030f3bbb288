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
// dimmed, with a small mark in its corner in the style sheet's `markColor`. A button can also
// stand for what its screen has chosen (the song playing): it wears a ring and a badge in the
// style sheet's `chosenColor`, and its accessible description says what the choice is. A press
// never changes either mark: the screen sets them.
class Button : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qint64 tag READ tag WRITE setTag)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QString image READ imageName WRITE setImageName)
    Q_PROPERTY(QColor markColor READ markColor WRITE setMarkColor)
    Q_PROPERTY(QColor chosenColor READ chosenColor WRITE setChosenColor)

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

    QColor chosenColor() const { return m_chosenColor; }
    void setChosenColor(const QColor& color);

    // Marks the button as standing for something not here yet, with `description` as its
    // accessible description until the mark is taken away; the scene's own description comes back
    // then. It stays enabled: a press still reaches its action, which says why nothing plays.
    void markNotHereYet(const QString& description);
    void clearNotHereYetMark();
    bool isMarkedNotHereYet() const { return m_notHereYet; }

    // Marks the button as its screen's choice, with `description` as its accessible description
    // (while it is not marked as not here yet), or takes the mark away.
    void markChosen(const QString& description);
    void clearChosenMark();
    bool isMarkedChosen() const { return m_chosen; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF faceRect() const;
    // How much larger than drawn for the style sheet's own title size the marks and corners are.
    qreal markScale() const;
    // The picture's size in that room as drawn, and as the art itself asks for.
    QSizeF pictureSize(const QSizeF& room) const;
    QSizeF naturalPictureSize(const QSizeF& room) const;
    void paintNotHereYetMark(QPainter& painter, const QRectF& face) const;
    void paintChosenMark(QPainter& painter, const QRectF& face) const;
    void rememberSceneDescription();
    void showDescription();

    qint64 m_tag = 0;
    QColor m_color;
    QString m_imageName;
    std::shared_ptr<Image> m_image;
    QColor m_markColor;
    QColor m_chosenColor;
    bool m_notHereYet = false;
    QString m_notHereYetDescription;
    bool m_chosen = false;
    QString m_chosenDescription;
    QString m_sceneDescription;
};
