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

/// How every token begins; a text without it holds no token.
inline constexpr QLatin1String TokenStart("#{");

/// One piece of a text taken apart at its tokens: the literal text before a token, then the
/// token (none in the last piece).
struct TokenPiece
{
    QString literal;
    QString token;    // "#{Name.last_name}", for messages; empty in the last piece
    bool own = false; // a one-part key: a list of the expanding data set's category
    QString category; // lower case; empty for a one-part key
    QString key;      // lower case; parts after the second are ignored
};

/// text taken apart at its tokens, left to right; the last piece holds the text after the last
/// token (all of it when there is none).
QList<TokenPiece> SplitAtTokens(const QString &text);

/// Fails the expansion of token, nested deeper than `MaxTokenDepth`.
[[noreturn]] void FailNestedTooDeep(const QString &token);

/// The element token draws from what its look-up found, or -1 (and no draw) for an empty list:
/// some locales keep a list that their own formats name but leave it empty (pt_BR
/// city_prefix), and a plain pick of it gives the empty text without a draw too. The draw is
/// that of `Randomizer::ArrayElement`. Nothing found, or a value that is not a list, fails with
/// SemblaException.
int DrawTokenElement(const QString &token, const BValuePtr &found, Randomizer &random);

/// The expansion loop of every expander: appends each piece's literal and, for its token, an
/// element of the list it names, expanded in turn. resolve(piece) gives the look-up of the
/// piece's token (anything with the `BValuePtr value` found); expandElement(found, index, depth)
/// appends element index of that list with its own tokens expanded one level deeper.
template <typename Piece, typename Resolve, typename ExpandElement>
void ExpandPieces(QString &out, const Piece *pieces, qsizetype count, int depth, Randomizer &random,
                  Resolve &&resolve, ExpandElement &&expandElement)
{
    for (qsizetype i = 0; i < count; ++i) {
        const Piece &piece = pieces[i];
        out += piece.literal;
        if (piece.token.isEmpty())
            break;
        if (depth >= MaxTokenDepth)
            FailNestedTooDeep(piece.token);
        const auto &found = resolve(piece);
        const int index = DrawTokenElement(piece.token, found.value, random);
        if (index >= 0)
            expandElement(found, index, depth + 1);
    }
}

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
    /// A piece with what its token's lookup gave.
    struct Piece : TokenPiece
    {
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
