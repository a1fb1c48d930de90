#include "HomeDirectory.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace jukora::platform {

namespace {
QString g_override;
}

QString realHomeDirectory()
{
    if (!g_override.isEmpty())
        return g_override;

    // Read once: track paths are resolved against the home folder thousands
    // of times per redraw, and it does not move while the program runs.
    static const QString home = [] {
        const QString fromEnvironment = qEnvironmentVariable("HOME");
        if (!fromEnvironment.isEmpty())
            return QDir::cleanPath(fromEnvironment);
        long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
        if (bufferSize <= 0)
            bufferSize = 16384;
        std::vector<char> buffer(static_cast<size_t>(bufferSize));
        passwd entry {};
        passwd *result = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result
            && result->pw_dir && *result->pw_dir) {
            return QString::fromLocal8Bit(result->pw_dir);
        }
        return QDir::homePath();
    }();
    return home;
}

void setHomeDirectoryOverride(const QString &path)
{
    g_override = path;
}

} // namespace jukora::platform
