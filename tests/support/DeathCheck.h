#pragma once

#include <QString>

// Checks that something stops the application. The current test function (and data row) runs
// again in a child process of this test executable, where `inChild()` is true and it does the
// fatal thing; the parent expects the child to stop abnormally and to have printed the message.
class DeathCheck {
public:
    static bool inChild();
    // Records a test failure unless the child died printing `message`.
    static void expectDeath(const QString& message);
};
