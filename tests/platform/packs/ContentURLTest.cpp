/*
 * Pins down how typed text becomes a content URL, which URLs count as supported, and which of
 * three sources wins when several name one. The first two tests are table-driven: each row built
 * by a _data method goes through ContentURL::fromUserInput with the same base folder, /opt/kel.
 * The last test calls ContentURL::resolve against state shared by the whole process, the main
 * bundle and the KEL_CONTENT_URL variable, so its steps build on one another and must stay in
 * order.
 */
#include "platform/packs/engine/ContentURL.h"

#include "platform/foundation/Bundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class ContentURLTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsWhatTheUserTyped_data();
    void readsWhatTheUserTyped();
    void onlyFileAndHttpURLsCanServe_data();
    void onlyFileAndHttpURLsCanServe();
    void commandLineThenEnvironmentThenBundle();
};

void ContentURLTest::readsWhatTheUserTyped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QUrl>("url");
    QTest::newRow("https") << QStringLiteral("https://cdn.example.org/kel")
                           << QUrl(QStringLiteral("https://cdn.example.org/kel"));
    QTest::newRow("http with port") << QStringLiteral("http://127.0.0.1:8080/packs")
                                    << QUrl(QStringLiteral("http://127.0.0.1:8080/packs"));
    QTest::newRow("file URL") << QStringLiteral("file:///srv/packs")
                              << QUrl(QStringLiteral("file:///srv/packs"));
    QTest::newRow("absolute folder")
        << QStringLiteral("/srv/packs") << QUrl::fromLocalFile(QStringLiteral("/srv/packs"));
    // Joined to the base folder that the test passes in: /opt/kel plus packs gives /opt/kel/packs.
    QTest::newRow("relative folder")
        << QStringLiteral("packs") << QUrl::fromLocalFile(QStringLiteral("/opt/kel/packs"));
    // The expected URL has no dots left in it, so the joined path must also be cleaned:
    // /opt/kel/../packs becomes /opt/packs.
    QTest::newRow("parent folder")
        << QStringLiteral("../packs") << QUrl::fromLocalFile(QStringLiteral("/opt/packs"));
    // Read as a URL, this would have the scheme "c". The row requires a relative path instead, so
    // the whole text lands under the base folder.
    QTest::newRow("drive letter is a path")
        << QStringLiteral("C:/packs") << QUrl::fromLocalFile(QStringLiteral("/opt/kel/C:/packs"));
}

void ContentURLTest::readsWhatTheUserTyped() {
    QFETCH(QString, text);
    QFETCH(QUrl, url);
    QCOMPARE(ContentURL::fromUserInput(text, QStringLiteral("/opt/kel")), url);
}

void ContentURLTest::onlyFileAndHttpURLsCanServe_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("supported");
    QTest::newRow("https") << QStringLiteral("https://cdn.example.org/kel") << true;
    QTest::newRow("http with port") << QStringLiteral("http://127.0.0.1:8080/packs") << true;
    QTest::newRow("file URL") << QStringLiteral("file:///srv/packs") << true;
    QTest::newRow("relative folder") << QStringLiteral("packs") << true;
    // A scheme can't hold a slash, so the colon here belongs to a folder name and the text
    // resolves under /opt/kel.
    QTest::newRow("folder with a colon inside") << QStringLiteral("./packs:v2") << true;
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/packs") << false;
    QTest::newRow("mail address") << QStringLiteral("mailto:packs@example.org") << false;
    // Parses with the scheme http and the path "packs" but an empty host, so testing the scheme
    // alone would let it through.
    QTest::newRow("http without a host") << QStringLiteral("http:packs") << false;
    QTest::newRow("only a scheme") << QStringLiteral("https://") << false;
    // The space in the host, like the letter in the port of the next row, makes the QUrl invalid.
    QTest::newRow("malformed host") << QStringLiteral("http://exa mple.org/packs") << false;
    QTest::newRow("malformed port") << QStringLiteral("http://127.0.0.1:80x/packs") << false;
    // A file URL is not resolved against the base folder, so its path stays relative and names no
    // definite place.
    QTest::newRow("file URL with a relative path") << QStringLiteral("file:packs") << false;
}

void ContentURLTest::onlyFileAndHttpURLsCanServe() {
    QFETCH(QString, text);
    QFETCH(bool, supported);
    // The text goes through the same reading as real input, so a row covers both steps: "packs" is
    // supported only because it has become a file URL by then.
    const QUrl url = ContentURL::fromUserInput(text, QStringLiteral("/opt/kel"));
    QVERIFY2(ContentURL::isSupported(url) == supported, qPrintable(url.toDisplayString()));
}

void ContentURLTest::commandLineThenEnvironmentThenBundle() {
    QTemporaryDir bundle;
    QFile info(bundle.filePath(QStringLiteral("Info.json")));
    QVERIFY(info.open(QIODevice::WriteOnly));
    info.write(R"({"CFBundleVersion": "1.0", "KelContentURL": "packs"})");
    // Closed before loading, so that the buffered JSON is on disk when the bundle reads it.
    info.close();
    QCOMPARE(Bundle::loadMainBundle(bundle.path()), std::nullopt);

    // The variable may be set in the shell that runs the tests, and would then hide the bundle's
    // value.
    qunsetenv("KEL_CONTENT_URL");
    // An empty URL stands for no command line choice. The bundle's relative "packs" is resolved
    // against the bundle's own folder.
    QCOMPARE(ContentURL::resolve(QUrl()),
             QUrl::fromLocalFile(bundle.filePath(QStringLiteral("packs"))));
    // The bundle still holds its value, so this result shows the environment overriding it, not
    // merely filling a gap.
    qputenv("KEL_CONTENT_URL", "http://127.0.0.1:9/from-environment");
    QCOMPARE(ContentURL::resolve(QUrl()),
             QUrl(QStringLiteral("http://127.0.0.1:9/from-environment")));
    // Both the variable and the bundle's value are still in place, so the argument is seen to win
    // over the two.
    QCOMPARE(ContentURL::resolve(QUrl(QStringLiteral("https://cdn.example.org/from-command-line"))),
             QUrl(QStringLiteral("https://cdn.example.org/from-command-line")));
    qunsetenv("KEL_CONTENT_URL");
}

QTEST_GUILESS_MAIN(ContentURLTest)
#include "ContentURLTest.moc"
