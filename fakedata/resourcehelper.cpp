#include "fakedata/resourcehelper.h"

#include "fakedata/bson/bson.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

// The resources are compiled into a static library; this pulls in their registration even when
// the linker would otherwise see no reference to the generated object.
static void initLocaleResources()
{
    Q_INIT_RESOURCE(fakedata_locales);
}

namespace vintrell::fakedata {

namespace {

const QString &resourceFolder()
{
    static const QString folder = QStringLiteral(":/fakedata");
    return folder;
}

const QStringList &embeddedNames()
{
    static const QStringList names = [] {
        initLocaleResources();
        return QDir(resourceFolder()).entryList(QDir::Files, QDir::Name);
    }();
    return names;
}

} // namespace

QStringList ResourceHelper::ResourceNames()
{
    return embeddedNames();
}

bool ResourceHelper::ResourceExists(const QString &name)
{
    return embeddedNames().contains(name);
}

QByteArray ResourceHelper::ReadResource(const QString &name)
{
    // Only a name from the list reaches the resource system, so no outside text can pick
    // another path.
    const qsizetype index = embeddedNames().indexOf(name);
    if (index < 0)
        throw core::Error(QStringLiteral("The resource '%1' does not exist.").arg(name));
    QFile file(resourceFolder() + QLatin1Char('/') + embeddedNames().at(index));
    if (!file.open(QIODevice::ReadOnly))
        throw core::Error(QStringLiteral("The resource '%1' cannot be opened.").arg(name));
    return file.readAll();
}

BValuePtr ResourceHelper::ReadBValueResource(const QString &name)
{
    return Bson::Load(ReadResource(name));
}

BObjectPtr ResourceHelper::ReadBObjectResource(const QString &name)
{
    return Bson::Load(ReadResource(name));
}

} // namespace vintrell::fakedata
