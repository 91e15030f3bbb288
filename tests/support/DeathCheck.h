#pragma once

#include <QString>

// Checks that something stops the application. The test function runs itself again in a child
// process (this test executable, asked for that one function), where `inChild()` is true and it
// does the fatal thing; the parent expects the child to stop abnormally and to have printed the
// message.
class DeathCheck {
public:
    static bool inChild();
    // Records a test failure unless the child running `testFunction` died printing `message`.
    static void expectDeath(const char* testFunction, const QString& message);
};
