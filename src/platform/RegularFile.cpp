#include "RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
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

// What sits at path, without following a link: nothing, or our own regular file.
std::optional<RegularFileCheck> problemOfOwnEntry(const struct stat &info)
{
    if (S_ISLNK(info.st_mode))
        return RegularFileCheck {RegularFileProblem::notOwn, QStringLiteral("a link")};
    if (!S_ISREG(info.st_mode))
        return RegularFileCheck {RegularFileProblem::notRegular, QStringLiteral("not a regular file")};
    if (info.st_uid != ::geteuid())
        return RegularFileCheck {RegularFileProblem::notOwn, QStringLiteral("another user's file")};
    return std::nullopt;
}

enum class Entry { anyRegularFile, ownFileOnly };

// Opens without waiting on a FIFO (O_NONBLOCK), checks what was opened, then
// reads blocking. An own file is not followed through a link (O_NOFOLLOW).
std::optional<RegularFileCheck> openChecked(QFile &file, const QString &path, qint64 maxBytes,
                                            QIODevice::OpenMode extraMode, Entry entry)
{
    file.close();
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (entry == Entry::ownFileOnly ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP && entry == Entry::ownFileOnly)
            return RegularFileCheck {RegularFileProblem::notOwn, QStringLiteral("a link")};
        return problemOfErrno(error);
    }
    struct stat info {};
    std::optional<RegularFileCheck> problem;
    if (::fstat(fd, &info) != 0)
        problem = problemOfErrno(errno);
    else if (entry == Entry::ownFileOnly)
        problem = problemOfOwnEntry(info);
    if (!problem)
        problem = problemOfStat(info, maxBytes);
    if (problem) {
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

} // namespace

std::optional<RegularFileCheck> openRegularFile(QFile &file, const QString &path, qint64 maxBytes,
                                                QIODevice::OpenMode extraMode)
{
    return openChecked(file, path, maxBytes, extraMode, Entry::anyRegularFile);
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

std::optional<RegularFileCheck> openOwnFile(QFile &file, const QString &path, qint64 maxBytes)
{
    return openChecked(file, path, maxBytes, {}, Entry::ownFileOnly);
}

std::optional<RegularFileCheck> writeOwnFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(target.constData(), &info) == 0) {
        if (std::optional<RegularFileCheck> problem = problemOfOwnEntry(info))
            return problem;
    } else if (errno != ENOENT) {
        return problemOfErrno(errno);
    }
    const qsizetype slash = target.lastIndexOf('/');
    QByteArray temporary = target.left(slash + 1) + '.' + target.mid(slash + 1) + QByteArrayLiteral(".XXXXXX");
    // A fresh name no file or link holds, made by us, mode 0600.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return problemOfErrno(errno);
    int error = 0;
    for (qsizetype written = 0; written < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n > 0)
            written += n;
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? EIO : errno;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    if (error == 0 && std::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return RegularFileCheck {RegularFileProblem::unreadable, QString::fromLocal8Bit(std::strerror(error))};
    }
    return std::nullopt;
}

} // namespace jukora::platform
