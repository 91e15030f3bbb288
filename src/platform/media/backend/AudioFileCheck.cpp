#include "platform/media/backend/AudioFileCheck.h"

#include "platform/media/backend/MpegAudioInfo.h"

#include <QFile>
#include <QFileInfo>

#include <gst/gst.h>

#include <atomic>

namespace {
using Clock = std::chrono::steady_clock;
using Problem = std::optional<AudioFileProblem>;
using Kind = AudioFileProblem::Kind;

AudioFileProblem makeError(Kind kind, const QString& description) {
    return AudioFileProblem{kind, description};
}

// A frame or two of difference is normal; more than this is missing audio.
constexpr double allowedShortfallSeconds = 0.2;
constexpr double allowedShortfallFraction = 0.01;

// The length the file's own header declares, if it declares one.
std::optional<double> declaredDuration(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 tagLength = MpegAudioInfo::id3v2TagLength(file.read(10));
    if (!file.seek(tagLength))
        return std::nullopt;
    return MpegAudioInfo::declaredDuration(file.read(64));
}

bool isAudio(GstPad* pad) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const bool audio =
        caps && !gst_caps_is_empty(caps) &&
        g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/");
    if (caps)
        gst_caps_unref(caps);
    return audio;
}

// What the streams of one pipeline have shown so far; written on GStreamer's streaming threads.
struct StreamCount {
    std::atomic<int> audioStreams{0};
    std::atomic<qint64> audioNanoseconds{0};
    std::atomic<bool> everyBufferTimed{true};
};

GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* count = static_cast<StreamCount*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (GST_BUFFER_DURATION_IS_VALID(buffer))
        count->audioNanoseconds += static_cast<qint64>(GST_BUFFER_DURATION(buffer));
    else
        count->everyBufferTimed = false;
    return GST_PAD_PROBE_OK;
}

// A pipeline of a file source and one "bin" element (decodebin or parsebin) whose every stream
// ends in a sink that takes buffers as fast as they come. Set to the NULL state, which stops its
// threads, before it goes.
class ProbePipeline {
public:
    ProbePipeline(const QString& path, const char* binFactory, bool countAudioBuffers)
        : m_pipeline(gst_pipeline_new(nullptr))
        , m_countAudioBuffers(countAudioBuffers) {
        GstElement* source = gst_element_factory_make("filesrc", nullptr);
        GstElement* bin = gst_element_factory_make(binFactory, nullptr);
        if (!source || !bin) {
            if (source)
                gst_object_unref(source);
            if (bin)
                gst_object_unref(bin);
            m_missingElement = true;
            return;
        }
        g_object_set(source, "location", QFile::encodeName(path).constData(), nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline), source, bin, nullptr);
        gst_element_link(source, bin);
        g_signal_connect(bin, "pad-added", G_CALLBACK(&ProbePipeline::onPadAdded), this);
    }

    ~ProbePipeline() {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }

    ProbePipeline(const ProbePipeline&) = delete;
    ProbePipeline& operator=(const ProbePipeline&) = delete;

    bool isComplete() const { return !m_missingElement; }
    const StreamCount& count() const { return m_count; }

    // Sets the state and waits for `until` (or an error) up to the deadline: none when it came,
    // else the error.
    Problem run(GstState state, GstMessageType until, Clock::time_point deadline) {
        if (gst_element_set_state(m_pipeline, state) == GST_STATE_CHANGE_FAILURE)
            return firstError(deadline);
        return waitFor(until, deadline);
    }

private:
    static void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
        static_cast<ProbePipeline*>(data)->addSink(pad);
    }

    void addSink(GstPad* pad) {
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        if (!sink)
            return;
        g_object_set(sink, "sync", FALSE, nullptr);
        gst_bin_add(GST_BIN(m_pipeline), sink);
        gst_element_sync_state_with_parent(sink);
        // Counted from its first buffer: the probe goes on before the stream is linked.
        if (isAudio(pad)) {
            ++m_count.audioStreams;
            if (m_countAudioBuffers)
                gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &m_count, nullptr);
        }
        GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
        gst_pad_link(pad, sinkPad);
        gst_object_unref(sinkPad);
    }

    Problem waitFor(GstMessageType until, Clock::time_point deadline) {
        GstBus* bus = gst_element_get_bus(m_pipeline);
        Problem outcome =
            makeError(Kind::TimedOut, QStringLiteral("The file took too long to read."));
        const auto types = static_cast<GstMessageType>(until | GST_MESSAGE_ERROR);
        // A limit already passed gives up even when the answer is in: how fast this machine ran
        // the check so far must not decide whether the limit held.
        GstMessage* message = Clock::now() < deadline
                                  ? gst_bus_timed_pop_filtered(bus, remaining(deadline), types)
                                  : nullptr;
        if (message) {
            outcome = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR ? Problem(errorOf(message))
                                                                     : std::nullopt;
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        return outcome;
    }

    // A state change failed at once: the error message that says why, if there is one.
    Problem firstError(Clock::time_point deadline) {
        const Problem error = waitFor(GST_MESSAGE_ERROR, deadline);
        return error.value_or(
            makeError(Kind::NotAudio, QStringLiteral("The file cannot be played.")));
    }

    static AudioFileProblem errorOf(GstMessage* message) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = QString::fromUtf8(error ? error->message : "");
        if (error)
            g_error_free(error);
        return makeError(Kind::NotAudio, text);
    }

    static GstClockTime remaining(Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        return left.count() > 0 ? static_cast<GstClockTime>(left.count()) : 0;
    }

    GstElement* m_pipeline;
    const bool m_countAudioBuffers;
    bool m_missingElement = false;
    StreamCount m_count;
};

Problem checkGStreamer() {
    GError* error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error))
        return std::nullopt;
    const QString text = QString::fromUtf8(error ? error->message : "");
    if (error)
        g_error_free(error);
    return makeError(Kind::NotAudio, QStringLiteral("GStreamer: ") + text);
}

AudioFileProblem missingPlugins() {
    return makeError(Kind::NotAudio,
                     QStringLiteral("GStreamer's base plug-ins are not installed."));
}

// Decoding starts: the file's type is known and a decoder gives audio.
Problem checkDecodingStarts(const QString& path, Clock::time_point deadline) {
    ProbePipeline pipeline(path, "decodebin", false);
    if (!pipeline.isComplete())
        return missingPlugins();
    if (auto error = pipeline.run(GST_STATE_PAUSED, GST_MESSAGE_ASYNC_DONE, deadline))
        return error;
    if (pipeline.count().audioStreams == 0)
        return makeError(Kind::NotAudio, QStringLiteral("The file holds no audio."));
    return std::nullopt;
}

// The audio frames, parsed to the end of the file without decoding, fill the declared length.
Problem checkDeclaredLength(const QString& path, double declared, Clock::time_point deadline) {
    ProbePipeline pipeline(path, "parsebin", true);
    if (!pipeline.isComplete())
        return missingPlugins();
    if (auto error = pipeline.run(GST_STATE_PLAYING, GST_MESSAGE_EOS, deadline))
        return error;
    const StreamCount& count = pipeline.count();
    if (!count.everyBufferTimed)
        return std::nullopt;
    const double found = static_cast<double>(count.audioNanoseconds.load()) / GST_SECOND;
    if (found + allowedShortfallSeconds + allowedShortfallFraction * declared >= declared)
        return std::nullopt;
    return makeError(Kind::Incomplete,
                     QStringLiteral("The file holds %1 s of the %2 s of audio it declares.")
                         .arg(found, 0, 'f', 2)
                         .arg(declared, 0, 'f', 2));
}
} // namespace

Problem AudioFileCheck::check(const QString& path, std::chrono::milliseconds timeLimit) {
    const QFileInfo file(path);
    // Only regular files: opening a pipe or a device could block beyond any time limit.
    if (path.isEmpty() || !file.isFile() || !file.isReadable())
        return makeError(Kind::FileUnreadable,
                         QStringLiteral("There is no readable file at %1.").arg(path));
    if (auto error = checkGStreamer())
        return error;
    // Counted from here: the first start of GStreamer builds its plug-in registry, seconds on a
    // slow or busy machine, which says nothing of the file.
    const Clock::time_point deadline = Clock::now() + timeLimit;
    if (auto error = checkDecodingStarts(path, deadline))
        return error;
    if (const auto declared = declaredDuration(path))
        return checkDeclaredLength(path, *declared, deadline);
    return std::nullopt;
}
