// kel-pack --tag TAG --version VERSION --out DIR FILE...
// Publishes FILEs as VERSION of the content pack TAG under DIR, then points DIR/TAG/manifest.json
// at it.

#include "PackPublisher.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Turns the command line into one PackPublisher call and its outcome into an exit status. Parsing
// comes first, then the check for required options, and only then is the publisher built from the
// three values and given the positional arguments. Errors go to stderr and the success line to
// stdout.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kel-pack"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Publishes files as a version of a Kel content pack: DIR/TAG/VERSION/ "
                       "holds the files, DIR/TAG/manifest.json names that version."));
    parser.addHelpOption();
    // The third argument, the value name, is what makes the option take a value; without it the
    // option would be a plain switch.
    const QCommandLineOption tag(QStringLiteral("tag"), QStringLiteral("The pack's tag."),
                                 QStringLiteral("TAG"));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("The version to publish."),
                                     QStringLiteral("VERSION"));
    const QCommandLineOption out(QStringLiteral("out"),
                                 QStringLiteral("The published folder (the content URL)."),
                                 QStringLiteral("DIR"));
    parser.addOptions({tag, version, out});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The pack's files."),
                                 QStringLiteral("FILE..."));
    // Ends the process itself for --help or an unknown option, so the code below sees only a
    // parsed command line.
    parser.process(application);

    // Tests presence only: an empty value or a missing FILE still reaches publish().
    if (!parser.isSet(tag) || !parser.isSet(version) || !parser.isSet(out)) {
        std::fprintf(stderr, "kel-pack: --tag, --version and --out are required\n\n%s",
                     qPrintable(parser.helpText()));
        return 2;
    }
    const PackPublisher publisher(parser.value(out), parser.value(tag), parser.value(version));
    // A filled optional is the failure case, holding the reason.
    if (const auto problem = publisher.publish(parser.positionalArguments())) {
        std::fprintf(stderr, "kel-pack: %s\n", qPrintable(*problem));
        return 1;
    }
    // Also printed when identical files were already published; the cast matches %lld whatever
    // integer type size() returns.
    std::printf("kel-pack: published version %s of %s (%lld files)\n",
                qPrintable(parser.value(version)), qPrintable(parser.value(tag)),
                static_cast<long long>(parser.positionalArguments().size()));
    return 0;
}
