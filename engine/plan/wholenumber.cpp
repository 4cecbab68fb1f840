/*
 * Parses text into a 32-bit integer digit by digit, returning nothing on failure.
 */
#include "engine/plan/wholenumber.h"

#include <limits>

namespace vintrell::engine {

std::optional<qint32> TryParseWhole(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Stops before a long run of digits can overflow the 64-bit value. 2^31 itself passes, as
        // -2147483648 needs it; without the minus sign the range test below rejects it.
        if (value > qint64(1) << 31)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        return std::nullopt;
    return qint32(value);
}

} // namespace vintrell::engine
