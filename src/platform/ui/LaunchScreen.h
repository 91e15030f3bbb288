#pragma once

#include <QWidget>

class QSvgRenderer;

// The image shown while launching finishes: the bundle's launch image, scaled to fit and centred
// on the story's sky colour. Tells when it has been painted, so the launch hold starts only once
// the child can see it.
class LaunchScreen : public QWidget {
    Q_OBJECT

public:
    explicit LaunchScreen(const QString& imagePath, QWidget* parent = nullptr);

    bool hasBeenPainted() const { return m_painted; }

    // Shows the window and processes events until this screen has been painted (at most a few
    // seconds, for displays that never expose the window).
    void waitUntilPainted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer* m_renderer;
    bool m_painted = false;
};
