#pragma once

#include <QString>

#include <functional>

// The application's console lines: plain (`text`) or debug (`"text"`), one per line on standard
// output, flushed at once. Tests swap the sink to read the lines back.
class Console {
public:
    using Sink = std::function<void(const QString& line)>;

    static void print(const QString& text);
    static void printDebug(const QString& text);

    // Replaces where lines go; an empty sink restores standard output. A static, as the lines are
    // the process's own output, written from screens the storyboard builds with nothing to hand in.
    static void setSink(Sink sink);

private:
    static void write(const QString& line);
};
