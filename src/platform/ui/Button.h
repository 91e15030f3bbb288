#pragma once

#include <QAbstractButton>
#include <QColor>

#include <memory>

class Image;

// A big, rounded button for small fingers: a coloured face, an optional picture above its title,
// and a thick ring when it has the keyboard focus. Space and Enter press it. Storyboards set its
// integer `tag`, its `color` and its `image` (an image asset name); the title is its accessible
// name unless the scene gives one.
class Button : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qint64 tag READ tag WRITE setTag)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QString image READ imageName WRITE setImageName)

public:
    explicit Button(QWidget* parent = nullptr);
    ~Button() override;

    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    QString imageName() const { return m_imageName; }
    void setImageName(const QString& name);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF faceRect() const;
    QSizeF pictureSize(const QSizeF& room) const;

    qint64 m_tag = 0;
    QColor m_color;
    QString m_imageName;
    std::shared_ptr<Image> m_image;
};
