/*
 * Produces the text used in diagnostics, namely padded timestamps, a normalised version, and
 * descriptions of the system, processor and Qt, and also limits how many log files a folder keeps.
 * The time functions share one zero-padding helper, so their fields have constant width for
 * ordinary dates. The descriptive functions fall back step by step to a less specific text instead
 * of reporting an error. No state is kept between calls; only the pruning function changes
 * anything on disk.
 */
#include "core/detail/diagnosticformat.h"

#include <QtCore/QFile>
#include <QtCore/QSysInfo>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/utsname.h>
#endif

namespace vintrell::core::detail {

namespace {

QString digits(int value, int width)
{
    // Pads but does not cut: 7 at width 3 gives "007", while a value wider than the field stays
    // whole.
    return QString::number(value).rightJustified(width, u'0');
}

QString dateText(const QDate &date, const QString &separator)
{
    return digits(date.year(), 4) + separator + digits(date.month(), 2) + separator + digits(date.day(), 2);
}

QString osReleasePrettyName()
{
    // The first file wins. The second is read when the first cannot be opened or holds no usable
    // name.
    for (const char *candidate : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(candidate));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (!line.startsWith(QStringLiteral("PRETTY_NAME=")))
                continue;
            QString value = line.mid(12);
            // Quotes are removed only as a matching pair. The size test keeps a lone quote
            // character from counting as both ends.
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            if (!value.trimmed().isEmpty())
                return value;
        }
    }
    return QString();
}

} // namespace

QString lineEnding()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

// Has no colons or spaces, so it can be part of a file name, and runs from year to milliseconds so
// that text order follows time order: 20240305-140709-042.
QString fileTime(const QDateTime &time)
{
    const QTime t = time.time();
    return dateText(time.date(), QString()) + u'-' + digits(t.hour(), 2) + digits(t.minute(), 2)
        + digits(t.second(), 2) + u'-' + digits(t.msec(), 3);
}

QString entryTime(const QDateTime &time)
{
    const QTime t = time.time();
    return dateText(time.date(), QStringLiteral("-")) + u' ' + digits(t.hour(), 2) + u':'
        + digits(t.minute(), 2) + u':' + digits(t.second(), 2) + u'.' + digits(t.msec(), 3);
}

QString startedTime(const QDateTime &localTime)
{
    const QTime t = localTime.time();
    const int offset = localTime.offsetFromUtc();
    // The offset is split by magnitude and its sign is written separately, because the hour alone
    // would lose it: -1800 seconds gives 30 minutes and "-00:30".
    const int minutes = std::abs(offset) / 60;
    return dateText(localTime.date(), QStringLiteral("-")) + u' ' + digits(t.hour(), 2) + u':'
        + digits(t.minute(), 2) + u':' + digits(t.second(), 2) + u' ' + (offset < 0 ? u'-' : u'+')
        + digits(minutes / 60, 2) + u':' + digits(minutes % 60, 2);
}

QString threePartVersion(const QString &version)
{
    const QStringList parts = version.trimmed().split(u'.');
    if (version.trimmed().isEmpty())
        return QStringLiteral("unknown");
    QStringList numbers;
    for (int i = 0; i < 3; ++i) {
        if (i >= parts.size()) {
            numbers << QStringLiteral("0");
            continue;
        }
        bool ok = false;
        // Going through a number also drops leading zeros, so "02" becomes "2".
        const uint value = parts.at(i).toUInt(&ok);
        if (!ok)
            return QStringLiteral("unknown");
        numbers << QString::number(value);
    }
    return numbers.join(u'.');
}

QString systemDescription()
{
#if defined(Q_OS_LINUX)
    const QString pretty = osReleasePrettyName();
    if (!pretty.isEmpty())
        return pretty;
#endif
#if defined(Q_OS_UNIX)
    utsname names{};
    // Reached on Linux only when no release name was found, and on other Unix systems at once.
    if (uname(&names) == 0)
        return QString::fromLocal8Bit(names.sysname) + u' ' + QString::fromLocal8Bit(names.release)
            + u' ' + QString::fromLocal8Bit(names.version);
#endif
    return QSysInfo::prettyProductName();
}

QString architectureName()
{
    const QString arch = QSysInfo::currentCpuArchitecture();
    static const std::pair<const char *, const char *> kNames[] = {
        {"x86_64", "X64"}, {"i386", "X86"},     {"arm64", "Arm64"},       {"arm", "Arm"},
        {"wasm", "Wasm"},  {"s390x", "S390x"}, {"loongarch64", "LoongArch64"}, {"power64", "Ppc64le"},
        {"riscv64", "RiscV64"},
    };
    for (const auto &[qt, common] : kNames) {
        if (arch == QLatin1String(qt))
            return QString::fromLatin1(common);
    }
    // Must come before the fallback below, since front() needs a non-empty string. That fallback
    // capitalises an unlisted name, so "mips" becomes "Mips".
    if (arch.isEmpty())
        return QStringLiteral("Unknown");
    return arch.front().toUpper() + arch.mid(1);
}

QString runtimeDescription()
{
    // QT_VERSION_STR is fixed at compile time, so this names the Qt the program was built against,
    // even if another is loaded at run time.
    return QStringLiteral("Qt " QT_VERSION_STR);
}

// Compares one UTF-16 unit at a time, independent of locale. Mappings that change the length are
// not applied, so "ß" and "SS" differ.
bool equalsIgnoringCase(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).toUpper() != b.at(i).toUpper())
            return false;
    }
    return true;
}

// Keeps the newest `keep` matching files and deletes the others. Deleting starts only after the
// listing has ended, so the directory is not changed while being iterated. Returns false when the
// folder cannot be opened; a file that fails to delete does not affect the result.
bool prune(const QString &folder, const QString &prefix, int keep)
{
    namespace fs = std::filesystem;
    struct Entry
    {
        fs::path path;
        QString name;
        fs::file_time_type written;
    };
    std::vector<Entry> entries;
    std::error_code error;
    fs::directory_iterator it(fs::path(folder.toStdU16String()), error);
    if (error)
        return false;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return false;
        const fs::directory_entry &entry = *it;
        std::error_code entryError;
        if (!entry.is_regular_file(entryError))
            continue;
        const QString name = QString::fromStdU16String(entry.path().filename().u16string());
        // The length test stops prefix and suffix from sharing characters: with prefix "app.log",
        // the file "app.log" itself is not a match.
        if (name.size() < prefix.size() + 4 || !name.startsWith(prefix) || !name.endsWith(QStringLiteral(".log")))
            continue;
        const auto written = entry.last_write_time(entryError);
        // A file without a readable time cannot be ranked, so it is neither counted nor deleted.
        if (entryError)
            continue;
        entries.push_back({entry.path(), name, written});
    }
    // Newest first. Equal times are settled by name in descending order, so the choice does not
    // depend on the order of the listing.
    std::sort(entries.begin(), entries.end(), [](const Entry &x, const Entry &y) {
        if (x.written != y.written)
            return x.written > y.written;
        return QString::compare(x.name, y.name, Qt::CaseSensitive) > 0;
    });
    // A negative keep counts as 0 and removes every collected file. With keep = 2 and five
    // entries, indexes 2 to 4 go.
    for (size_t i = size_t(std::max(keep, 0)); i < entries.size(); ++i) {
        std::error_code removeError;
        fs::remove(entries[i].path, removeError); // one that cannot go stays; the rest still go
    }
    return true;
}

} // namespace vintrell::core::detail
