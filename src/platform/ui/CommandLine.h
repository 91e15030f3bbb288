#pragma once

#include <QStringList>
#include <QUrl>

#include <variant>

// Kel's command line. Parsing either yields the options or says how the process must end
// (after --help or --version, or with the usage for a bad option).
struct CommandLine {
    QUrl contentURL;
    bool fullscreen = false;
    bool quitAfterFirstFrame = false;

    struct Exit {
        int code;
        QString text; // for standard output when the code is 0, standard error otherwise
    };

    static std::variant<CommandLine, Exit> parse(const QStringList& arguments,
                                                 const QString& version);
};
