#pragma once

#include "fakedata/randomizer.h"

#include <QtCore/QString>

namespace vintrell::fakedata::testing {

/// "#" a digit, "?" an upper-case letter, "*" a coin and then either, appended character by
/// character: the loop that `Randomizer::Replace` once was, kept as the reference of the roads
/// that write the symbols in place.
inline QString ReplacedByCopy(Randomizer &r, const QString &format)
{
    QString result;
    for (QChar c : format) {
        if (c == u'*')
            c = r.Number(0, 1) == 1 ? u'?' : u'#';
        if (c == u'#')
            result.append(QChar(u'0' + r.Number(0, 9)));
        else if (c == u'?')
            result.append(QChar(u'A' + r.Number(0, 25)));
        else
            result.append(c);
    }
    return result;
}

} // namespace vintrell::fakedata::testing
