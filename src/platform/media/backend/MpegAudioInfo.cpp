/*
 * Works out from raw bytes where the audio of an mp3 file begins and how long it claims to last.
 * AudioFileCheck passes the first ten bytes to id3v2TagLength, seeks past the length it returns,
 * and gives the bytes found there to declaredDuration. Bytes that do not fit the format yield 0 or
 * none.
 */
#include "platform/media/backend/MpegAudioInfo.h"

#include <array>

namespace MpegAudioInfo {

namespace {
// The index must be in range, so callers check the size first. The cast keeps bytes from 0x80 up
// from turning negative where char is signed.
quint8 byteAt(const QByteArray& bytes, qsizetype index) {
    return static_cast<quint8>(bytes.at(index));
}

quint32 bigEndian32(const QByteArray& bytes, qsizetype index) {
    return quint32(byteAt(bytes, index)) << 24 | quint32(byteAt(bytes, index + 1)) << 16 |
           quint32(byteAt(bytes, index + 2)) << 8 | quint32(byteAt(bytes, index + 3));
}

// The version field of a frame header.
enum Version { Mpeg25 = 0, Reserved = 1, Mpeg2 = 2, Mpeg1 = 3 };
constexpr int layerIII = 1;
constexpr quint32 framesFieldPresent = 0x1;
} // namespace

qint64 id3v2TagLength(const QByteArray& head) {
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    // The size is "synchsafe": four bytes of seven bits each.
    qint64 body = 0;
    for (qsizetype index = 6; index < 10; ++index) {
        // A set top bit breaks the seven-bit rule, so the bytes are not taken for a tag.
        if (byteAt(head, index) & 0x80)
            return 0;
        // The bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, and 267 with the header.
        body = body << 7 | byteAt(head, index);
    }
    const bool hasFooter = byteAt(head, 5) & 0x10;
    return 10 + body + (hasFooter ? 10 : 0);
}

std::optional<double> declaredDuration(const QByteArray& frame) {
    // A frame header opens with eleven set bits: the whole first byte and the top three of the
    // second.
    if (frame.size() < 4 || byteAt(frame, 0) != 0xFF || (byteAt(frame, 1) & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (byteAt(frame, 1) >> 3) & 0x3;
    const int layer = (byteAt(frame, 1) >> 1) & 0x3;
    const int rateIndex = (byteAt(frame, 2) >> 2) & 0x3;
    if (version == Reserved || layer != layerIII || rateIndex == 3)
        return std::nullopt;

    constexpr std::array<int, 3> mpeg1Rates = {44100, 48000, 32000};
    // The lower versions halve or quarter the MPEG-1 rates: 44100 becomes 22050 or 11025.
    const int rateShift = version == Mpeg1 ? 0 : version == Mpeg2 ? 1 : 2;
    const int sampleRate = mpeg1Rates[static_cast<std::size_t>(rateIndex)] >> rateShift;
    const bool mono = ((byteAt(frame, 3) >> 6) & 0x3) == 0x3;
    // The tag sits where the audio data would begin: after the header and the side information.
    const int sideInformation = version == Mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const int samplesPerFrame = version == Mpeg1 ? 1152 : 576;
    // For MPEG-1 stereo this is 36, so 48 bytes are needed to reach the end of the frame count.
    const qsizetype tag = 4 + sideInformation;
    if (frame.size() < tag + 12)
        return std::nullopt;

    const QByteArray name = frame.mid(tag, 4);
    if (name != "Xing" && name != "Info")
        return std::nullopt;
    if (!(bigEndian32(frame, tag + 4) & framesFieldPresent))
        return std::nullopt;
    const quint32 frames = bigEndian32(frame, tag + 8);
    if (frames == 0)
        return std::nullopt;
    // 1000 frames of 1152 samples at 44100 Hz give about 26.12 seconds.
    return static_cast<double>(frames) * samplesPerFrame / sampleRate;
}

} // namespace MpegAudioInfo
