#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class Progress;

// Options of a key-value observation: `New` puts the new value in the change record under
// "new"; `Initial` sends one notification during the registration itself.
enum KeyValueObservingOptions : int {
    KeyValueObservingOptionNew = 0x01,
    KeyValueObservingOptionInitial = 0x04,
};

// Receives key-value observation notifications. Notifications arrive on the thread that made the
// change (the initial one on the registering thread), so an implementation that touches the user
// interface must move that work to the main queue itself.
class KeyValueObserving {
public:
    virtual ~KeyValueObserving() = default;

    virtual void observeValueForKeyPath(const std::optional<QString>& keyPath,
                                        const std::shared_ptr<Progress>& object,
                                        const QVariantMap& change, void* context) = 0;
};
