#include "RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jukora::platform {

namespace {

RegularFileCheck problemOfErrno(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return {RegularFileProblem::missing, QString::fromLocal8Bit(std::strerror(error))};
    return {RegularFileProblem::unreadable, QString::fromLocal8Bit(std::strerror(error))};
}

std::optional<RegularFileCheck> problemOfStat(const struct stat &info, qint64 maxBytes)
{
    if (!S_ISREG(info.st_mode))
        return RegularFileCheck {RegularFileProblem::notRegular, QStringLiteral("not a regular file")};
    if (qint64(info.st_size) > maxBytes)
        return RegularFileCheck {RegularFileProblem::tooLarge,
                                 QStringLiteral("larger than %1 MB").arg(maxBytes >> 20)};
    return std::nullopt;
}

} // namespace

std::optional<RegularFileCheck> openRegularFile(QFile &file, const QString &path, qint64 maxBytes,
                                                QIODevice::OpenMode extraMode)
{
    file.close();
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return problemOfErrno(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return problemOfErrno(error);
    }
    if (std::optional<RegularFileCheck> problem = problemOfStat(info, maxBytes)) {
        ::close(fd);
        return problem;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly | extraMode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return RegularFileCheck {RegularFileProblem::unreadable, file.errorString()};
    }
    return std::nullopt;
}

std::optional<RegularFileCheck> checkRegularFile(const QString &path, qint64 maxBytes)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return problemOfErrno(errno);
    if (std::optional<RegularFileCheck> problem = problemOfStat(info, maxBytes))
        return problem;
    if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
        return problemOfErrno(errno);
    return std::nullopt;
}

} // namespace jukora::platform
