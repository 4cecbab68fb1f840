#pragma once

#include "fakedata/bson/bobject.h"
#include "fakedata/bson/bvalue.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace vintrell::fakedata {

/// Reads the library's embedded resources (the locale documents) by their full names, such as
/// "Sembla.data.en.locale.bson". A name is only ever matched against the names the executable
/// carries; it never becomes part of a file path.
class ResourceHelper
{
public:
    /// The names of all embedded resources of the library, in name order.
    static QStringList ResourceNames();
    /// True when a resource of exactly that name exists.
    static bool ResourceExists(const QString &name);
    /// The whole resource, copied; fails with core::Error when there is none.
    static QByteArray ReadResource(const QString &name);
    /// The resource decoded as one document (Bson::Load).
    static BValuePtr ReadBValueResource(const QString &name);
    /// The same, typed as an object.
    static BObjectPtr ReadBObjectResource(const QString &name);
};

} // namespace vintrell::fakedata
