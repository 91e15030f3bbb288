#pragma once

#include <QUrl>

// Where content packs are published. In order: the URL given on the command line, the
// KEL_CONTENT_URL environment variable, then Info.json's `KelContentURL`, which may be relative to
// the main bundle's folder (the sample packs built with the application).
class ContentURL {
public:
    // The content URL; `fromCommandLine` is empty when the command line names none.
    static QUrl resolve(const QUrl& fromCommandLine);

    // Reads a URL as a user types it: text that starts with a scheme is a URL (an invalid one
    // when it is malformed), anything else a local path.
    static QUrl fromUserInput(const QString& text, const QString& relativeTo);

    // Whether content can be fetched from it: an http: or https: URL with a host, or a file: URL
    // with an absolute path.
    static bool isSupported(const QUrl& url);
};
