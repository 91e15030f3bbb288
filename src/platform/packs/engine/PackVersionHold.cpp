#include "platform/packs/engine/PackVersionHold.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Whether the path still names the folder the descriptor was opened on: a remover renames a
// folder away under its exclusive hold, and a shared hold taken just after that holds the moved
// folder, not the version.
bool stillAtItsPath(int descriptor, const QString& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0 &&
           ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}
} // namespace

std::unique_ptr<PackVersionHold> PackVersionHold::take(const QString& versionDirectory, Kind kind,
                                                       std::function<void()> whenLetGo) {
    const int descriptor =
        ::open(QFile::encodeName(versionDirectory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    const int operation = (kind == Kind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (::flock(descriptor, operation) != 0 || !stillAtItsPath(descriptor, versionDirectory)) {
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<PackVersionHold>(
        new PackVersionHold(versionDirectory, descriptor, std::move(whenLetGo)));
}

PackVersionHold::PackVersionHold(QString directory, int descriptor, std::function<void()> whenLetGo)
    : m_directory(std::move(directory))
    , m_descriptor(descriptor)
    , m_whenLetGo(std::move(whenLetGo)) {}

PackVersionHold::~PackVersionHold() {
    ::close(m_descriptor);
    if (m_whenLetGo)
        m_whenLetGo();
}
