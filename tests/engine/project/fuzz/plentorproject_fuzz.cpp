// Fuzzes the project file reader from raw bytes: every input must give a project or a
// PlentorProjectException, and every accepted input must come back unchanged from ToJson and
// Parse. Built with clang++ and libFuzzer from the project file's sources alone.
#include "engine/project/plentorproject.h"
#include "fakedata/database.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace vintrell::fakedata {

// The fuzzer does not embed the locale documents; these names stand for them.
bool Database::LocaleResourceExists(const QString &locale)
{
    return locale == u"en" || locale == u"de" || locale == u"en_GB";
}

} // namespace vintrell::fakedata

using namespace vintrell::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = QStringLiteral("/fuzz/project/fill.plentor.json");
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    std::optional<PlentorProject> project;
    try {
        project.emplace(PlentorProject::Parse(text, path));
    } catch (const PlentorProjectException &) {
        return 0;
    }
    // Anything else thrown above ends the run as a finding.
    const QString written = PlentorProject::ToJson(path, project->Target(), project->Options());
    const PlentorProject back = PlentorProject::Parse(written, path);
    const QString again = PlentorProject::ToJson(path, back.Target(), back.Options());
    if (!(back.Target() == project->Target()) || again != written) {
        std::fprintf(stderr, "The settings changed on the way through ToJson and Parse:\n%s\n%s\n",
                     written.toUtf8().constData(), again.toUtf8().constData());
        std::abort();
    }
    return 0;
}
