#pragma once

#include <QtGlobal>

#include <functional>

// Uniform random whole numbers, drawn on the main thread.
class Random {
public:
    using Source = std::function<quint32(quint32 upperBound)>;

    // A whole number from 0 to `upperBound` - 1, each equally likely; 0 when the bound is 0.
    static quint32 uniform(quint32 upperBound);

    // Tests replace the source to choose the draws; empty restores the system's. A static, as the
    // gates that draw are made inside screens the storyboard builds, so no caller can hand one in.
    static void setSource(Source source);
};
