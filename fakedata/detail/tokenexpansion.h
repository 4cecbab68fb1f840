#pragma once

#include "fakedata/bson/bvalue.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

namespace vintrell::fakedata {
class Randomizer;
}

namespace vintrell::fakedata::detail {

/// The list a token names: (category, key) -> the value found, or null.
using TokenListLookup = std::function<BValuePtr(const QString &category, const QString &key)>;

/// How deeply chosen elements may hold further tokens. Locale lists that name each other in a
/// cycle fail here instead of exhausting the stack.
constexpr int MaxTokenDepth = 32;

/// Where a token stands in a text: its "#" and one past its closing brace; -1 when none.
struct TokenMatch
{
    qsizetype start = -1;
    qsizetype end = -1;
};

/// The next token of value from position from: a hash sign, an opening brace, the shortest run
/// without a line break, a closing brace (the expression \#{(.*?)\}).
TokenMatch NextToken(const QString &value, qsizetype from);

/// Expands "#{key}" and "#{category.key}" tokens, keeping each text it has taken apart and the
/// list each of its tokens named, so that the formats of a locale are scanned and looked up
/// once, not on every value. Neither draws, so the draws are those of the plain expansion.
/// Every call must pass the same ownCategory and a lookup that gives the same lists, as long
/// as `Database::Generation` stays the same; `Clear` when they change. Used by one thread at a
/// time.
class TokenExpander
{
public:
    /// value with every token replaced, left to right, by a random element of the named list,
    /// itself expanded first. A one-part key names a list of ownCategory. Keys are lower-cased;
    /// parts after the second are ignored. A missing list, a value that is not a list, or
    /// nesting deeper than `MaxTokenDepth` fails with SemblaException.
    QString Expand(const QString &value, const QString &ownCategory, const TokenListLookup &lookup,
                   Randomizer &random);
    /// Forgets the texts taken apart.
    void Clear();

    /// How many texts are kept at most; past it the kept ones are dropped and scanning starts
    /// again, so that expanding many one-off texts cannot grow the memory without bound.
    static constexpr qsizetype MaxKeptTexts = 1024;

private:
    /// What a token's lookup gave, and the `Database::Generation` it was made in.
    struct Found
    {
        bool known = false;
        quint64 generation = 0;
        BValuePtr value;
        std::shared_ptr<const QStringList> texts; // of value, when it is a list of texts
    };
    /// One piece of a text: the literal text before a token, then the token (absent in the
    /// last piece).
    struct Piece
    {
        QString literal;
        QString token;    // "#{Name.last_name}", for messages; empty when there is no token
        bool own = false; // a one-part key: a list of the expanding data set's category
        QString category;
        QString key;
        std::shared_ptr<Found> found; // shared by the copies of the piece
    };
    using Pieces = QList<Piece>;

    void expandInto(QString &out, const QString &value, const QString &ownCategory,
                    const TokenListLookup &lookup, Randomizer &random, int depth);
    Pieces piecesOf(const QString &value);

    QHash<QString, Pieces> m_pieces;
};

/// `TokenExpander::Expand` with nothing kept between calls.
QString ExpandTokens(const QString &value, const QString &ownCategory, const TokenListLookup &lookup,
                     Randomizer &random);

} // namespace vintrell::fakedata::detail
