#pragma once

#include "app/savedfill.h"

#include <QtCore/QByteArray>

namespace vintrell::app {

/// The shape of "plentor-desktop.json", both ways. Reading is strict: plain JSON without
/// comments or trailing commas, keys matched exactly, unknown keys skipped, and any value of the
/// wrong JSON type fails with `core::JsonReadError`. A key missing from an object that is
/// there reads as the zero value of its type; only a missing or null "options" gives the default
/// fill settings, and only a missing or null "fill" the default dialog choices. Writing puts down
/// every value that is not null, in the format's key order, escaped as the desktop store files are.
class FillStoreJsonContext
{
public:
    /// The list a file holds: entries that are null or have no "target" are left out, the others
    /// keep their file order. Table and column names that differ only in case keep the later one.
    static FillList Read(const QByteArray &text);
    /// The text of a list, in the order given.
    static QByteArray Write(const FillList &list);
};

} // namespace vintrell::app
