#pragma once

#include <QString>

#include <memory>

// A lock on the folder of an installed version (flock on the folder itself, so it holds across
// processes and between requests of one process alike). A request that serves a version keeps a
// shared hold on its folder for as long as it lives; a version is removed only under an exclusive
// hold, which cannot be had while any request holds it. Letting the last shared hold go asks the
// download thread to tidy the tag (PackWorker::tidy). Usable and let go on any thread.
class PackVersionHold {
public:
    enum class Kind { Shared, Exclusive };

    // A hold on the folder, or none when it is not there, has been moved away meanwhile, or is
    // held the other way. Never waits.
    static std::unique_ptr<PackVersionHold> take(const QString& versionDirectory, Kind kind);

    ~PackVersionHold();
    PackVersionHold(const PackVersionHold&) = delete;
    PackVersionHold& operator=(const PackVersionHold&) = delete;

    const QString& directory() const { return m_directory; }

private:
    PackVersionHold(QString directory, Kind kind, int descriptor);

    QString m_directory;
    Kind m_kind;
    int m_descriptor;
};
