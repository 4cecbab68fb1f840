#pragma once

#include "fakedata/bson/barray.h"
#include "fakedata/bson/bobject.h"
#include "fakedata/bson/bvalue.h"

#include <QtCore/QByteArray>

namespace vintrell::fakedata {

/// The document codec: little-endian BSON with the element kinds double, string, embedded
/// document, array, binary, boolean, UTC date-time, null, int32 and int64.
class Bson
{
public:
    /// Documents nested deeper than this (objects and lists together) are refused, so that a
    /// hostile document cannot exhaust the stack.
    static constexpr int MaxDepth = 100;

    /// Decodes one document from the start of bytes; bytes after it are ignored. Any length that
    /// runs past the input, an unknown element kind, a repeated member name or nesting deeper
    /// than MaxDepth fails with BsonError; nothing partial is returned.
    static BObjectPtr Load(const QByteArray &bytes);

    /// The encoded document. Fails with BsonError on a null text.
    static QByteArray Serialize(const BObject &document);
};

} // namespace vintrell::fakedata
