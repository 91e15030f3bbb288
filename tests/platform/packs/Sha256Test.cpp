/*
 * Checks the SHA-256 hash against digests known in advance, then against itself: a buffer fed in
 * pieces has to give the same digest as the same buffer fed whole. Expected digests are lower-case
 * hexadecimal text, compared byte for byte with hexResult().
 */
#include "platform/packs/network/Sha256.h"

#include <QtTest>

class Sha256Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void knownDigests_data();
    void knownDigests();
    void piecesGiveTheDigestOfTheWhole();
};

void Sha256Test::knownDigests_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("empty")
        << QByteArray()
        << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray(
                                "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the padding needs a block of its own.
    QTest::newRow("two blocks")
        << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
        << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

void Sha256Test::knownDigests() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, digest);
    Sha256 hash;
    hash.addData(data);
    QCOMPARE(hash.hexResult(), digest);
    // The hash starts over after a result.
    hash.addData(data);
    QCOMPARE(hash.hexResult(), digest);
}

void Sha256Test::piecesGiveTheDigestOfTheWhole() {
    QByteArray data(1'000'003, Qt::Uninitialized);
    // The cast keeps the low 8 bits. With i * 31 alone the bytes would repeat every 256; i / 7
    // stretches that to 1,792.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31 + i / 7);
    Sha256 whole;
    whole.addData(data);
    Sha256 pieces;
    // 65,521 is 1,023 blocks of 64 bytes and 49 more, so pieces end inside a block and the rest
    // must carry over. The sixteenth and last piece has 17,188 bytes.
    for (qsizetype at = 0; at < data.size(); at += 65'521)
        pieces.addData(
            QByteArrayView(data.constData() + at, std::min<qsizetype>(65'521, data.size() - at)));
    QCOMPARE(pieces.hexResult(), whole.hexResult());
}

QTEST_GUILESS_MAIN(Sha256Test)
#include "Sha256Test.moc"
