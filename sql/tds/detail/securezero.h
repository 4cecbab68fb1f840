#pragma once

#include <QtCore/QByteArray>

namespace vintrell::tds::detail {

/// Overwrites `size` bytes at `data` with zeros; the compiler cannot drop the stores as dead.
void secureZero(void *data, qsizetype size);
/// Zeroes the bytes `bytes` holds in place, never a detached copy of them: every array sharing
/// that storage sees the zeros.
void secureZero(const QByteArray &bytes);

/// Sees each region just before `secureZero` wipes it, so that a test can check that every
/// buffer that held a secret was wiped. Null (the default) in the program.
using WipeObserver = void (*)(const char *data, qsizetype size);
void setWipeObserver(WipeObserver observer);

} // namespace vintrell::tds::detail
