#pragma once

#include <QString>

#include <functional>
#include <memory>

// A lock on the folder of an installed version (flock on the folder itself, so it holds across
// processes and between requests of one process alike). A request that serves a version keeps a
// shared hold on its folder for as long as it lives; a version is removed only under an exclusive
// hold, which cannot be had while any request holds it. A shared hold, once let go, calls what its
// taker gave it (the worker tidies the tag then). Usable and let go on any thread.
class PackVersionHold {
public:
    enum class Kind { Shared, Exclusive };

    // A hold on the folder, or none when it is not there, has been moved away meanwhile, or is
    // held the other way. Never waits. `whenLetGo` is called, on the thread that lets it go, once
    // the hold is let go.
    static std::unique_ptr<PackVersionHold> take(const QString& versionDirectory, Kind kind,
                                                 std::function<void()> whenLetGo = {});

    ~PackVersionHold();
    PackVersionHold(const PackVersionHold&) = delete;
    PackVersionHold& operator=(const PackVersionHold&) = delete;

    const QString& directory() const { return m_directory; }

private:
    PackVersionHold(QString directory, int descriptor, std::function<void()> whenLetGo);

    QString m_directory;
    int m_descriptor;
    std::function<void()> m_whenLetGo;
};
