#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Styles a scene's view with a style sheet whose lengths in px (type sizes, rings, bars) grow
// with the view: as written up to a 1024×768 view, then in proportion to the view's shorter
// side, so that on a 4K window the text is as large a part of the screen as it is on a small
// one. A sheet written for the smallest window is never shrunk. The sheet is applied when the
// view is first polished (shown, or asked its size), at the size it has then, and again only
// when the scale moves by a step, not at every pixel of a resize. Owned by the view, as its
// child; main thread only.
class ScaledStyleSheet : public QObject {
public:
    // Gives `view` the sheet, at its scale, and keeps it at the scale of the view's size.
    static void install(QWidget* view, QString styleSheet);

    // The scale for a view of this size: 1 up to 1024×768, in steps of an eighth above.
    static qreal scaleForSize(int width, int height);
    // The sheet with every length in px multiplied by `scale`, rounded to whole pixels.
    static QString scaled(const QString& styleSheet, qreal scale);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScaledStyleSheet(QWidget* view, QString styleSheet);
    void applyForSize(int width, int height);

    QWidget* m_view;
    QString m_styleSheet;
    qreal m_scale = 0; // none applied yet
};
