/*
 * Gives a test an observer that ignores what it observes and a separate record of its end, which
 * outlives it. The record holds null until the destructor stores the thread it runs on.
 */
#include "support/ScreenStandIn.h"

std::pair<std::shared_ptr<ScreenStandIn>, ScreenStandIn::DestroyedOn> ScreenStandIn::make() {
    auto destroyedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
    return {std::make_shared<ScreenStandIn>(destroyedOn), destroyedOn};
}

ScreenStandIn::ScreenStandIn(DestroyedOn destroyedOn)
    : m_destroyedOn(std::move(destroyedOn)) {}

ScreenStandIn::~ScreenStandIn() {
    m_destroyedOn->store(QThread::currentThread());
}

void ScreenStandIn::observeValueForKeyPath(const std::optional<QString>&,
                                           const std::shared_ptr<Progress>&, const QVariantMap&,
                                           void*) {}
