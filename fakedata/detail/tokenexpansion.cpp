/*
 * Replaces "#{key}" and "#{category.key}" tokens in a text with random elements of the lists they
 * name, and expands tokens inside those elements in turn. SplitAtTokens cuts a text with the help
 * of NextToken, and TokenExpander keeps the cut pieces by text, together with the list each token
 * led to. ExpandPieces walks the pieces and calls back into expandInto for an element drawn, one
 * level deeper. A change of Database::Generation makes the next use of a token look its list up
 * again.
 */
#include "fakedata/detail/tokenexpansion.h"

#include "core/textutil.h"
#include "fakedata/bson/barray.h"
#include "fakedata/database.h"
#include "fakedata/detail/listcache.h"
#include "fakedata/randomizer.h"
#include "fakedata/semblaexception.h"

namespace vintrell::fakedata::detail {

// An opening without a closing brace on the same line is passed over, and the search goes on one
// unit later. In "#{a", a line break and "#{b}" the first opening fails and the result is {4, 8}.
TokenMatch NextToken(const QString &value, qsizetype from)
{
    for (qsizetype p = value.indexOf(TokenStart, from); p >= 0; p = value.indexOf(TokenStart, p + 1)) {
        qsizetype q = p + 2;
        while (q < value.size() && value[q] != u'}' && value[q] != u'\n')
            ++q;
        if (q < value.size() && value[q] == u'}')
            return TokenMatch{p, q + 1};
    }
    return {};
}

QList<TokenPiece> SplitAtTokens(const QString &text)
{
    QList<TokenPiece> pieces;
    qsizetype position = 0;
    for (TokenMatch match = NextToken(text, 0); match.start >= 0; match = NextToken(text, position)) {
        TokenPiece piece;
        piece.literal = text.mid(position, match.start - position);
        piece.token = text.mid(match.start, match.end - match.start);
        // Takes off the two opening units and the closing brace: "#{Name.Last}" is 12 long, so 9
        // units are split, as "name.last". An empty key still gives one empty part, so parts[0]
        // exists.
        const QStringList parts =
            core::ToLowerInvariant(text.mid(match.start + 2, match.end - match.start - 3)).split(u'.');
        piece.own = parts.size() == 1;
        piece.category = piece.own ? QString() : parts[0];
        piece.key = piece.own ? parts[0] : parts[1];
        pieces.append(std::move(piece));
        position = match.end;
    }
    TokenPiece last;
    last.literal = text.mid(position);
    pieces.append(std::move(last));
    return pieces;
}

void FailNestedTooDeep(const QString &token)
{
    throw SemblaException(QStringLiteral("The token %1 nests more than %2 levels deep; the locale lists name "
                                         "each other in a cycle.")
                              .arg(token)
                              .arg(MaxTokenDepth));
}

int DrawTokenElement(const QString &token, const BValuePtr &found, Randomizer &random)
{
    if (!found)
        throw SemblaException(QStringLiteral("The token %1 names no list in the locale data.").arg(token));
    if (found->ValueType() != BValueType::Array)
        throw SemblaException(QStringLiteral("The token %1 names a value that is not a list.").arg(token));
    const auto &list = static_cast<const BArray &>(*found);
    if (list.Count() == 0)
        return -1;
    return random.Number(0, static_cast<int>(list.Count()) - 1);
}

QString TokenExpander::Expand(const QString &value, const QString &ownCategory, const TokenListLookup &lookup,
                              Randomizer &random)
{
    QString out;
    out.reserve(value.size() + 32);
    expandInto(out, value, ownCategory, lookup, random, 0);
    return out;
}

void TokenExpander::Clear()
{
    m_pieces.clear();
}

// Returned and kept pieces point to the same Found objects, so a look-up made through a returned
// copy is remembered for the next call.
TokenExpander::Pieces TokenExpander::piecesOf(const QString &value)
{
    const auto kept = m_pieces.constFind(value);
    if (kept != m_pieces.cend())
        return *kept;
    Pieces pieces;
    for (TokenPiece &split : SplitAtTokens(value)) {
        Piece piece;
        static_cast<TokenPiece &>(piece) = std::move(split);
        if (!piece.token.isEmpty())
            piece.found = std::make_shared<Found>();
        pieces.append(std::move(piece));
    }
    // Tested before the insert, so the hash never holds more than MaxKeptTexts texts.
    if (m_pieces.size() >= MaxKeptTexts)
        m_pieces.clear();
    m_pieces.insert(value, pieces);
    return pieces;
}

void TokenExpander::expandInto(QString &out, const QString &value, const QString &ownCategory,
                               const TokenListLookup &lookup, Randomizer &random, int depth)
{
    // Most elements (names, words) hold no token at all.
    if (value.indexOf(TokenStart) < 0) {
        // Such texts never enter the kept pieces, so plain names use up no room there.
        out += value;
        return;
    }
    // A copy shares the kept list: expanding an element below may drop or rehash the kept ones.
    const Pieces pieces = piecesOf(value);
    ExpandPieces(
        out, pieces.constData(), pieces.size(), depth, random,
        [&](const Piece &piece) -> const Found & {
            Found &slot = *piece.found;
            const quint64 generation = Database::Generation();
            if (!slot.known || slot.generation != generation) {
                slot.value = piece.own ? lookup(ownCategory, piece.key) : lookup(piece.category, piece.key);
                // Without a list, texts is null; DrawTokenElement then fails on slot.value before
                // an element is read.
                slot.texts = slot.value && slot.value->ValueType() == BValueType::Array
                                 ? ListTexts::Of(std::static_pointer_cast<BArray>(slot.value))
                                 : nullptr;
                // Marked as known only after the look-up has succeeded, so one that throws is
                // tried again on the next use.
                slot.generation = generation;
                slot.known = true;
            }
            return slot;
        },
        [&](const Found &slot, int index, int next) {
            // A copy: the expansion below may look the slot up again and replace what it holds.
            const QString element = slot.texts ? slot.texts->at(index)
                                               : (*(static_cast<const BArray &>(*slot.value).begin() + index))->StringValue();
            expandInto(out, element, ownCategory, lookup, random, next);
        });
}

QString ExpandTokens(const QString &value, const QString &ownCategory, const TokenListLookup &lookup,
                     Randomizer &random)
{
    // The expander lives for one call only, so callers are free to pass another category or lookup
    // each time.
    TokenExpander expander;
    return expander.Expand(value, ownCategory, lookup, random);
}

} // namespace vintrell::fakedata::detail
