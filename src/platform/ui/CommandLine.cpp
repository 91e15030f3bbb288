/*
 * Turns the process arguments into either the options to run with or an exit code and text for the
 * caller to act on; nothing is printed and the process is not ended here. The checks run in a
 * fixed order and the first that applies decides: unknown options, stray arguments, the content
 * URL, then help, then version. Errors carry code 2 and end with the help text, while help and
 * version carry code 0.
 */
#include "platform/ui/CommandLine.h"

#include "platform/packs/engine/ContentURL.h"

#include <QCommandLineParser>
#include <QDir>

std::variant<CommandLine, CommandLine::Exit> CommandLine::parse(const QStringList& arguments,
                                                                const QString& version) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Kel, a musical story: four chapters, eight songs and four pages on the "
                       "natural world."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Shows Kel's version."));
    const QCommandLineOption contentURL(
        QStringLiteral("content-url"),
        QStringLiteral("Fetches content packs from URL (http, https, file or a folder) instead of "
                       "the built-in one. KEL_CONTENT_URL does the same."),
        QStringLiteral("URL"));
    const QCommandLineOption fullscreen(QStringLiteral("fullscreen"),
                                        QStringLiteral("Opens the window full screen."));
    const QCommandLineOption quitAfterFirstFrame(
        QStringLiteral("quit-after-first-frame"),
        QStringLiteral("Quits once the first scene has been painted (for smoke runs and "
                       "benchmarks)."));
    parser.addOptions({help, versionOption, contentURL, fullscreen, quitAfterFirstFrame});

    // QCommandLineParser::parse only reports a failure, where process() would print and quit by
    // itself. It takes the first argument as the program's name, so the list must start with that.
    if (!parser.parse(arguments))
        return Exit{2, parser.errorText() + QLatin1Char('\n') + parser.helpText()};
    if (!parser.positionalArguments().isEmpty())
        return Exit{2, QStringLiteral("Unexpected argument: ") +
                           parser.positionalArguments().first() + QLatin1Char('\n') +
                           parser.helpText()};
    // Without --content-url the URL stays empty, which tells the caller that none was given here.
    CommandLine options;
    if (parser.isSet(contentURL)) {
        const QString text = parser.value(contentURL);
        // A relative folder is resolved against the directory the process was started in. The raw
        // text is tested for emptiness as well, so an empty value is refused whatever URL it was
        // turned into.
        options.contentURL = ContentURL::fromUserInput(text, QDir::currentPath());
        if (text.isEmpty() || !ContentURL::isSupported(options.contentURL))
            return Exit{2, QStringLiteral("Not a content URL: '%1' (http:, https:, file: or a "
                                          "folder).\n")
                                   .arg(text) +
                               parser.helpText()};
    }
    // Reached only when the rest of the line is acceptable: `--help extra` has already returned
    // code 2 for `extra`. With both --help and --version, help wins.
    if (parser.isSet(help))
        return Exit{0, parser.helpText()};
    if (parser.isSet(versionOption))
        return Exit{0, QStringLiteral("Kel ") + version + QLatin1Char('\n')};

    options.fullscreen = parser.isSet(fullscreen);
    options.quitAfterFirstFrame = parser.isSet(quitAfterFirstFrame);
    return options;
}
