#include "platform/foundation/Random.h"

#include <QRandomGenerator>

#include <random>

namespace {
Random::Source replacedSource;
} // namespace

quint32 Random::uniform(quint32 upperBound) {
    if (replacedSource)
        return replacedSource(upperBound);
    if (upperBound < 2)
        return 0;
    // The distribution rejects the raw values that would favour the small numbers, so every
    // result is exactly as likely as the others.
    std::uniform_int_distribution<quint32> draw(0, upperBound - 1);
    return draw(*QRandomGenerator::system());
}

void Random::setSource(Source source) {
    replacedSource = std::move(source);
}
