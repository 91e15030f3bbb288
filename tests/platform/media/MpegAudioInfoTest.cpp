/*
 * Checks how the length of a leading ID3v2 tag and the duration an MPEG audio frame declares are
 * read from raw bytes. Both test functions take their rows from the `_data` function beside them,
 * so a new case is a new row. The duration rows build most of their input with `frame`, which lays
 * a tag behind four header bytes, and expect frames times samples per frame divided by the sample
 * rate, or no value where the bytes cannot be relied on.
 */
#include "platform/media/backend/MpegAudioInfo.h"

#include <QtTest>

namespace {
QByteArray bigEndian32(quint32 value) {
    // Most significant byte first: 384 is 0x180 and becomes 00 00 01 80.
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    // The length is given because the bytes may contain zeros, which would end a C string early.
    return QByteArray(bytes, 4);
}

// A frame that starts with the four header bytes and carries `tagName` with its flags and frame
// count `tagOffset` bytes into the frame.
QByteArray frame(const QByteArray& header, int tagOffset, const QByteArray& tagName, quint32 flags,
                 quint32 frames) {
    QByteArray bytes = header;
    // The offset counts from the first header byte, so it must not be smaller than the header.
    // With 36, 32 zeros follow the header, the tag name fills bytes 36 to 39, the flags 40 to 43
    // and the count 44 to 47.
    bytes.append(QByteArray(tagOffset - header.size(), '\0'));
    // The count is written whatever the flags say, so a reader that ignored the flags would still
    // find a number here.
    bytes.append(tagName).append(bigEndian32(flags)).append(bigEndian32(frames));
    bytes.append(QByteArray(64, '\0'));
    return bytes;
}

// Header bytes: MPEG-1 Layer III, 128 kb/s, 44.1 kHz, stereo or mono.
const QByteArray mpeg1Stereo = QByteArray::fromHex("fffb9000");
const QByteArray mpeg1Mono = QByteArray::fromHex("fffb90c0");
// MPEG-2 Layer III, 22.05 kHz, stereo; MPEG-2.5 Layer III, 11.025 kHz, mono.
const QByteArray mpeg2Stereo = QByteArray::fromHex("fff39000");
const QByteArray mpeg25Mono = QByteArray::fromHex("ffe390c0");
} // namespace

// Lets a row expect no duration at all, which is not the same as zero seconds.
Q_DECLARE_METATYPE(std::optional<double>)

class MpegAudioInfoTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void id3v2TagLength_data();
    void id3v2TagLength();
    void declaredDuration_data();
    void declaredDuration();
};

void MpegAudioInfoTest::id3v2TagLength_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("length");
    // Padded to ten bytes, so the answer is 0 for want of a tag and not for want of data.
    QTest::newRow("no tag: a frame header") << mpeg1Stereo + QByteArray(6, '\0') << qint64(0);
    QTest::newRow("empty tag") << QByteArray::fromHex("49443304000000000000") << qint64(10);
    QTest::newRow("10-byte body") << QByteArray::fromHex("4944330400000000000a") << qint64(20);
    // Seven bits a byte: 0x01 0x00 is 128, not 256.
    QTest::newRow("synchsafe size") << QByteArray::fromHex("49443303000000000100") << qint64(138);
    // Four size bytes of seven bits hold at most 2^28 - 1; with the ten header bytes that makes
    // 268435465.
    QTest::newRow("largest size") << QByteArray::fromHex("4944330400007f7f7f7f")
                                  << qint64(10 + (1 << 28) - 1);
    // Header, body and footer take ten bytes each.
    QTest::newRow("with a footer") << QByteArray::fromHex("4944330400100000000a") << qint64(30);
    QTest::newRow("size byte with its high bit set: not a tag")
        << QByteArray::fromHex("49443304000000000080") << qint64(0);
    QTest::newRow("too short to tell") << QByteArray("ID3\x04\x00", 5) << qint64(0);
    QTest::newRow("nothing") << QByteArray() << qint64(0);
}

void MpegAudioInfoTest::id3v2TagLength() {
    QFETCH(QByteArray, head);
    QFETCH(qint64, length);
    QCOMPARE(MpegAudioInfo::id3v2TagLength(head), length);
}

void MpegAudioInfoTest::declaredDuration_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<double>>("duration");
    // A value streamed into a row must have exactly the column's type, so a plain double would not
    // do.
    const auto seconds = [](double value) { return std::optional<double>(value); };
    const std::optional<double> none;

    QTest::newRow("MPEG-1 stereo Info: 1152 samples a frame")
        << frame(mpeg1Stereo, 36, "Info", 0xf, 384) << seconds(384.0 * 1152 / 44100);
    QTest::newRow("MPEG-1 stereo Xing")
        << frame(mpeg1Stereo, 36, "Xing", 0x1, 1000) << seconds(1000.0 * 1152 / 44100);
    QTest::newRow("MPEG-1 mono: the tag sits earlier")
        << frame(mpeg1Mono, 21, "Xing", 0x1, 1000) << seconds(1000.0 * 1152 / 44100);
    QTest::newRow("MPEG-2 stereo: 576 samples a frame, half the rate")
        << frame(mpeg2Stereo, 21, "Info", 0x1, 1000) << seconds(1000.0 * 576 / 22050);
    QTest::newRow("MPEG-2.5 mono: a quarter of the rate")
        << frame(mpeg25Mono, 13, "Xing", 0x1, 1000) << seconds(1000.0 * 576 / 11025);
    QTest::newRow("largest frame count")
        << frame(mpeg1Stereo, 36, "Info", 0x1, 0xffffffff) << seconds(4294967295.0 * 1152 / 44100);
    QTest::newRow("tag without its frame count")
        << frame(mpeg1Stereo, 36, "Xing", 0xe, 1000) << none;
    QTest::newRow("zero frames") << frame(mpeg1Stereo, 36, "Info", 0x1, 0) << none;
    QTest::newRow("stereo header, tag where a mono one would be")
        << frame(mpeg1Stereo, 21, "Xing", 0x1, 1000) << none;
    QTest::newRow("no tag: audio data")
        << frame(mpeg1Stereo, 36, "\x12\x34\x56\x78", 0x1, 1000) << none;
    QTest::newRow("Layer II") << frame(QByteArray::fromHex("fffd9000"), 36, "Xing", 0x1, 1000)
                              << none;
    QTest::newRow("reserved version")
        << frame(QByteArray::fromHex("ffeb9000"), 36, "Xing", 0x1, 1000) << none;
    QTest::newRow("reserved sample rate")
        << frame(QByteArray::fromHex("fffb9c00"), 36, "Xing", 0x1, 1000) << none;
    QTest::newRow("no frame sync: an ID3 tag")
        << QByteArray::fromHex("4944330400000000000a") << none;
    // The cut leaves two of the four count bytes, at 44 and 45.
    QTest::newRow("cut inside the tag")
        << frame(mpeg1Stereo, 36, "Info", 0x1, 384).left(46) << none;
    QTest::newRow("nothing") << QByteArray() << none;
}

void MpegAudioInfoTest::declaredDuration() {
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<double>, duration);
    const std::optional<double> declared = MpegAudioInfo::declaredDuration(bytes);
    // Compared first because a failing QCOMPARE leaves the function, so neither optional is read
    // below while it is empty.
    QCOMPARE(declared.has_value(), duration.has_value());
    if (duration)
        QCOMPARE(*declared, *duration);
}

QTEST_APPLESS_MAIN(MpegAudioInfoTest)
#include "MpegAudioInfoTest.moc"
