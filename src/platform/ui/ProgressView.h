#pragma once

#include <QProgressBar>

// A bar that shows a fraction from 0 to 1, set without animation. Assistive technologies read its
// value as a text made from a format in which "%p" stands for the percentage shown ("45 %" unless
// a screen sets its own).
class ProgressView : public QProgressBar {
    Q_OBJECT

public:
    explicit ProgressView(QWidget* parent = nullptr);

    // Values outside 0…1 are held at the nearer end.
    void setProgress(float progress);
    float progress() const { return m_progress; }

    void setValueTextFormat(const QString& format) { setFormat(format); }

private:
    float m_progress = 0.0f;
};
