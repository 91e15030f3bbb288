#include "platform/ui/ProgressView.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int steps = 10000;
}

ProgressView::ProgressView(QWidget* parent)
    : QProgressBar(parent) {
    setRange(0, steps);
    setValue(0);
    setTextVisible(false);
}

void ProgressView::setProgress(float progress) {
    m_progress = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    setValue(int(std::lround(m_progress * steps)));
}
