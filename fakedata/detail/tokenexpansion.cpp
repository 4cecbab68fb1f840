#include "fakedata/detail/tokenexpansion.h"

#include "core/textutil.h"
#include "fakedata/barray.h"
#include "fakedata/randomizer.h"
#include "fakedata/semblaexception.h"

namespace vintrell::fakedata::detail {

namespace {

struct TokenMatch
{
    qsizetype start = -1;
    qsizetype end = -1; // one past the closing brace
    QString key;
};

/// The next match of \#{(.*?)\} from position from: a hash sign, an opening brace, the shortest
/// run without a line break, a closing brace.
TokenMatch nextToken(const QString &value, qsizetype from)
{
    for (qsizetype p = value.indexOf(QStringLiteral("#{"), from); p >= 0; p = value.indexOf(QStringLiteral("#{"), p + 1)) {
        qsizetype q = p + 2;
        while (q < value.size() && value[q] != u'}' && value[q] != u'\n')
            ++q;
        if (q < value.size() && value[q] == u'}')
            return TokenMatch{p, q + 1, value.mid(p + 2, q - p - 2)};
    }
    return {};
}

QString expand(const QString &value, const QString &ownCategory, const TokenListLookup &lookup, Randomizer &random,
               int depth)
{
    QString out;
    qsizetype position = 0;
    for (;;) {
        const TokenMatch match = nextToken(value, position);
        if (match.start < 0) {
            out += QStringView(value).mid(position);
            return out;
        }
        out += QStringView(value).mid(position, match.start - position);
        const QString token = value.mid(match.start, match.end - match.start);
        if (depth >= MaxTokenDepth) {
            throw SemblaException(QStringLiteral("The token %1 nests more than %2 levels deep; the locale lists name "
                                                 "each other in a cycle.")
                                      .arg(token)
                                      .arg(MaxTokenDepth));
        }

        const QStringList parts = core::ToLowerInvariant(match.key).split(u'.');
        const BValuePtr found = parts.size() == 1 ? lookup(ownCategory, parts[0]) : lookup(parts[0], parts[1]);
        if (!found) {
            throw SemblaException(
                QStringLiteral("The token %1 names no list in the locale data.").arg(token));
        }
        if (found->ValueType() != BValueType::Array) {
            throw SemblaException(QStringLiteral("The token %1 names a value that is not a list.").arg(token));
        }
        // An empty list gives the empty text without a draw, as a plain pick of it does: some
        // locales keep a list that their own formats name but leave it empty (pt_BR city_prefix).
        const auto &list = static_cast<const BArray &>(*found);
        if (list.Count() > 0) {
            const QString element = random.ArrayElement(list)->StringValue();
            out += expand(element, ownCategory, lookup, random, depth + 1);
        }
        position = match.end;
    }
}

} // namespace

QString ExpandTokens(const QString &value, const QString &ownCategory, const TokenListLookup &lookup,
                     Randomizer &random)
{
    return expand(value, ownCategory, lookup, random, 0);
}

} // namespace vintrell::fakedata::detail
