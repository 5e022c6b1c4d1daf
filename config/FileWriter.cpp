#include "FileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// In the user's language.
struct FileText {
    Q_DECLARE_TR_FUNCTIONS(FileText)
};

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of `bytes`, through short writes and signals; errno on failure.
bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

QString NotRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return FileText::tr("It is a folder, not a regular file");
    if (S_ISFIFO(mode))
        return FileText::tr("It is a pipe, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileText::tr("It is a device, not a regular file");
    if (S_ISSOCK(mode))
        return FileText::tr("It is a socket, not a regular file");
    return FileText::tr("It is not a regular file");
}

// Where the bytes go: the file a chain of symbolic links ends at (which may
// not exist yet), as a shell's redirection would write it.
QByteArray FinalTarget(QByteArray path, int* error)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link { };
        if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return path;
        QByteArray target(qsizetype(link.st_size > 0 ? link.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size()) {
            *error = n < 0 ? errno : ENAMETOOLONG;
            return {};
        }
        target.truncate(n);
        if (!target.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            target.prepend(slash < 0 ? QByteArray() : path.left(slash + 1));
        }
        path = target;
    }
    *error = ELOOP;
    return {};
}

void WriteStandardOutput(const QByteArray& bytes)
{
    // A pipe or a terminal has no sync; a file behind the redirection does.
    if (!WriteAll(STDOUT_FILENO, bytes) ||
        (::fsync(STDOUT_FILENO) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)) {
        const QString reason = SystemReason(errno);
        throw EWriteError(FileText::tr("Cannot write to standard output. %1").arg(reason), reason);
    }
}

} // namespace

void WriteFileWhole(const QString& path, const QByteArray& bytes)
{
    if (path == QLatin1String(StandardOutputName)) {
        WriteStandardOutput(bytes);
        return;
    }
    const QString shown = QDir::toNativeSeparators(QDir::current().absoluteFilePath(path));
    const auto createError = [&shown](const QString& reason) {
        return EFCreateError(
            FileText::tr("Cannot create file \"%1\". %2").arg(shown, reason), reason);
    };
    // The message callers have always shown for it; the reason says more.
    const auto writeError = [](int error) {
        return EWriteError(FileText::tr("Stream write error"), SystemReason(error));
    };

    int error = 0;
    const QByteArray target = FinalTarget(QFile::encodeName(path), &error);
    if (target.isEmpty())
        throw createError(SystemReason(error));
    // New files get what the umask leaves of 0666, as any other program's.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat existing { };
    if (::stat(target.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            throw createError(NotRegular(existing.st_mode));
        mode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        throw createError(SystemReason(errno));
    }

    // Beside the target, so that the rename stays on its file system.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder =
        slash < 0 ? QByteArray(".") : target.left(std::max<qsizetype>(slash, 1));
    QByteArray temporary = (slash < 0 ? QByteArray() : target.left(slash + 1)) + '.' +
        target.mid(slash + 1) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw createError(SystemReason(errno));
    const auto discard = [&] {
        ::close(fd);
        ::unlink(temporary.constData());
    };
    if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        const int why = errno;
        discard();
        throw writeError(why);
    }
    if (::close(fd) != 0) {
        const int why = errno;
        ::unlink(temporary.constData());
        throw writeError(why);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int why = errno;
        ::unlink(temporary.constData());
        throw createError(SystemReason(why));
    }
    // The rename itself lasts only once the folder is synced; the file is
    // whole either way.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}
