#pragma once

#include <QWidget>

// A container that lays its children out one above the other, and side by side once it is wide
// enough for that: at least `sideBySideWidth` wide and `sideBySideAspect` times as wide as high.
// The box layout the storyboard gives it only turns, and takes the stretch factors of
// `sideBySideStretch` ("1,1") while side by side, its own from the storyboard otherwise; its
// spacing and the children's size policies do the rest. So a scene with a picture and its words
// shows the words under the picture on a small or square window, and beside it on a wide one, where
// the picture would otherwise leave empty bands at its sides. Main thread only.
class TurningBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int sideBySideWidth READ sideBySideWidth WRITE setSideBySideWidth)
    Q_PROPERTY(qreal sideBySideAspect READ sideBySideAspect WRITE setSideBySideAspect)
    Q_PROPERTY(QString sideBySideStretch READ sideBySideStretch WRITE setSideBySideStretch)

public:
    explicit TurningBox(QWidget* parent = nullptr);

    int sideBySideWidth() const { return m_sideBySideWidth; }
    void setSideBySideWidth(int width);
    qreal sideBySideAspect() const { return m_sideBySideAspect; }
    void setSideBySideAspect(qreal aspect);

    QString sideBySideStretch() const { return m_sideBySideStretch; }
    void setSideBySideStretch(const QString& stretch);

    bool isSideBySide() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void turn();

    int m_sideBySideWidth = 1200;
    qreal m_sideBySideAspect = 1.5;
    QString m_sideBySideStretch;
    QList<int> m_stackedStretch; // the storyboard's, kept while side by side
};
