/*
 * Reads UTF-8 JSON into a tree of `JsonValue`, each value carrying the line and column where it
 * starts, and throws `JsonReadError` at the first thing that breaks the grammar. `Read` and
 * `ReadPlain` run the same `Parser`; the plain mode refuses the comments, trailing commas and
 * malformed UTF-8 that the other accepts. The parser moves a single offset forward through the
 * bytes: `readValue` picks a reader by the first byte, and containers call it again for their
 * contents. A stack of open containers runs alongside, from which the path in an error is built.
 */
#include "core/jsonreader.h"

#include <QtCore/QStringBuilder>
#include <QtCore/QStringDecoder>

namespace vintrell::core {

// `atStart` marks text whose very first token cannot begin a value, which lets a caller tell
// something that is not JSON from JSON with a mistake in it. Text that is empty or all white space
// fails without the mark.
JsonReadError::JsonReadError(QString message, int line, int column, QString path, bool atStart)
    : core::Error(std::move(message)), m_line(line), m_column(column), m_path(std::move(path)), m_atStart(atStart)
{
}

namespace {

/// The characters of one raw stretch of a string, every one kept. `QString::fromUtf8` drops a
/// U+FEFF at the start of what it decodes, and a stretch starts at the opening quotation mark or
/// right after an escape, where U+FEFF is part of a name like any other character. Stateless:
/// a sequence cut at the stretch's end becomes U+FFFD here, as in `fromUtf8`, and never joins
/// the bytes after the escape that follows.
QString decodeStretch(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

/// A recursive-descent reader over UTF-8 bytes. Lines advance only in white space and comments
/// (a raw line feed inside a string is refused), so the current line is always the line of the
/// token being read.
class Parser
{
public:
    Parser(QByteArrayView text, bool plain) : m_text(text), m_plain(plain)
    {
        if (m_text.startsWith("\xEF\xBB\xBF"))
            m_pos = m_lineStart = 3;
        m_bodyStart = m_pos;
    }

    // Exactly one value is allowed: whatever remains after it, other than white space and
    // comments, is an error. Thus "1 2" fails at the 2, with the path "$".
    JsonValue readDocument()
    {
        skipSpace();
        JsonValue root = readValue(0);
        skipSpace();
        if (m_pos < m_text.size())
            fail(QStringLiteral("Only white space and comments may follow the value, not %1.").arg(describe(m_pos)),
                 m_pos);
        return root;
    }

private:
    // One container that is still open, with the member or element being read in it; the frames
    // from outermost to innermost give the path.
    struct Frame
    {
        bool isArray = false;
        // Kept apart from `name` because "" is a valid property name; false means that no name has
        // been read in this object yet.
        bool hasName = false;
        QString name;
        qsizetype index = 0;
    };

    struct Position
    {
        int line;
        int column;
    };

    // Lines and columns count from 1, and columns count bytes, so a two-byte character takes two.
    // With the line starting at offset 10, offset 14 is column 5. The offset must lie on the
    // current line, because only that line's start is remembered.
    Position positionOf(qsizetype offset) const
    {
        return {m_line, static_cast<int>(offset - m_lineStart + 1)};
    }

    // Put together only when an error needs it. An object at property "a" holding an array at
    // index 2 gives "$.a[2]"; an object whose first name is not read yet adds nothing.
    QString path() const
    {
        QString result = QStringLiteral("$");
        for (const Frame &frame : m_frames) {
            if (frame.isArray)
                result = JsonReader::AppendIndex(result, frame.index);
            else if (frame.hasName)
                result = JsonReader::AppendName(result, frame.name);
        }
        return result;
    }

    // `offset` must be on the current line, as for `positionOf`; errors about a token that began
    // on an earlier line have to save their position first.
    [[noreturn]] void fail(const QString &message, qsizetype offset, bool atStart = false) const
    {
        const Position where = positionOf(offset);
        throw JsonReadError(message, where.line, where.column, path(), atStart);
    }

    // Visible ASCII is shown as itself; the space, control characters and parts of multi-byte
    // characters are shown as a number, a line feed as "byte 0x0a".
    QString describe(qsizetype offset) const
    {
        if (offset >= m_text.size())
            return QStringLiteral("the end of the text");
        const auto byte = static_cast<unsigned char>(m_text[offset]);
        if (byte >= 0x21 && byte < 0x7F)
            return QStringLiteral("'%1'").arg(QChar(byte));
        return QStringLiteral("byte 0x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // Must not be called at the end of the text; callers test `atEnd()` first or know that a byte
    // is there.
    char peek() const { return m_text[m_pos]; }

    void skipSpace()
    {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\r') {
                ++m_pos;
            } else if (c == '\n') {
                // Only the line feed counts as a line end, so CR LF is one line and a lone CR is
                // none.
                newLineAt(m_pos);
                ++m_pos;
            } else if (c == '/') {
                if (m_plain)
                    fail(QStringLiteral("Plain JSON holds no comments."), m_pos);
                skipComment();
            } else {
                return;
            }
        }
    }

    // Takes the offset of the line feed itself and leaves `m_pos` alone; the caller steps over the
    // byte.
    void newLineAt(qsizetype offset)
    {
        ++m_line;
        m_lineStart = offset + 1;
    }

    void skipComment()
    {
        const qsizetype start = m_pos;
        // Saved now because a block comment may move the current line on before its missing end is
        // noticed.
        const Position where = positionOf(start);
        const char next = start + 1 < m_text.size() ? m_text[start + 1] : '\0';
        if (next == '/') {
            m_pos += 2;
            while (!atEnd() && peek() != '\n')
                ++m_pos;
            // Stops in front of the line feed, so that `skipSpace` meets it and counts the line.
            return;
        }
        if (next != '*')
            fail(QStringLiteral("'/' starts neither a comment nor a value."), start);
        m_pos += 2;
        while (!atEnd()) {
            if (peek() == '*' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '/') {
                m_pos += 2;
                return;
            }
            if (peek() == '\n')
                newLineAt(m_pos);
            ++m_pos;
        }
        // Thrown directly rather than through `fail`, which would work out the column from the
        // line reached by now instead of the one where the comment opened.
        throw JsonReadError(QStringLiteral("A comment is not closed."), where.line, where.column, path());
    }

    static bool isDelimiter(char c)
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ']' || c == '}' || c == '/';
    }

    bool delimited() const { return atEnd() || isDelimiter(peek()); }

    // `depth` is the number of containers around this value: 0 for the root, whose own contents
    // are read at 1.
    JsonValue readValue(int depth)
    {
        const qsizetype start = m_pos;
        // Taken before reading, because an object or array may end on a later line than it starts.
        const Position where = positionOf(start);
        JsonValue value;
        if (atEnd())
            fail(QStringLiteral("The text ends where a value should be."), start);
        switch (peek()) {
        case '{':
            value = readObject(depth + 1);
            break;
        case '[':
            value = readArray(depth + 1);
            break;
        case '"':
            value = JsonValue::String(readString());
            break;
        case 't':
        case 'f':
        case 'n':
            value = readLiteral();
            break;
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
                value = readNumber();
                break;
            }
            // Only white space stands before the first token: the text is not JSON at all.
            fail(QStringLiteral("%1 cannot begin a value.").arg(describe(start)), start,
                 depth == 0 && onlySpaceBefore(start));
        }
        value.setPosition(where.line, where.column);
        return value;
    }

    // Looks at the raw bytes because `skipSpace` passes over comments too: a bad token after a
    // comment is not reported as the start of the text.
    bool onlySpaceBefore(qsizetype offset) const
    {
        for (qsizetype i = m_bodyStart; i < offset; ++i) {
            const char c = m_text[i];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                return false;
        }
        return true;
    }

    void enter(int depth, bool isArray)
    {
        // Tested before the frame is pushed and the contents are read, which bounds the recursion,
        // and with it the stack used, for deeply nested text. The error's path is that of the
        // enclosing container.
        if (depth > JsonReader::MaxDepth)
            fail(QStringLiteral("Values nest deeper than %1 levels.").arg(JsonReader::MaxDepth), m_pos);
        Frame frame;
        frame.isArray = isArray;
        m_frames.push_back(frame);
    }

    /// Steps over a comma: whether `bracket` closes the container right after it, the trailing
    /// comma a hand-edited file may hold.
    bool closesAfterComma(char bracket)
    {
        // On true, `m_pos` stands on the bracket, which the caller steps over just as it does
        // without a trailing comma. On false, which includes the end of the text, the caller's
        // loop goes round again and reports what is wrong there.
        ++m_pos;
        skipSpace();
        if (atEnd() || peek() != bracket)
            return false;
        if (m_plain)
            fail(QStringLiteral("Plain JSON has no comma before '%1'.").arg(QLatin1Char(bracket)), m_pos);
        return true;
    }

    JsonValue readObject(int depth)
    {
        enter(depth, false);
        ++m_pos;
        JsonValue object = JsonValue::Object();
        skipSpace();
        if (!atEnd() && peek() == '}') {
            ++m_pos;
            m_frames.pop_back();
            return object;
        }
        for (;;) {
            if (atEnd())
                fail(QStringLiteral("The text ends inside an object."), m_pos);
            if (peek() != '"')
                fail(QStringLiteral("A property name in double quotes is expected, not %1.").arg(describe(m_pos)), m_pos);
            QString name = readString();
            // Put in the frame before the colon and the value are read, so errors in either name
            // this property in their path.
            m_frames.back().hasName = true;
            m_frames.back().name = name;
            skipSpace();
            if (atEnd() || peek() != ':')
                fail(QStringLiteral("':' is expected after a property name, not %1.").arg(describe(m_pos)), m_pos);
            ++m_pos;
            skipSpace();
            JsonValue member = readValue(depth);
            object.append(std::move(name), std::move(member));
            skipSpace();
            if (atEnd())
                fail(QStringLiteral("The text ends inside an object."), m_pos);
            if (peek() == ',') {
                if (closesAfterComma('}'))
                    break;
                continue;
            }
            if (peek() == '}')
                break;
            fail(QStringLiteral("',' or '}' is expected after a property value, not %1.").arg(describe(m_pos)), m_pos);
        }
        // Reached with `m_pos` on the closing brace, with or without a comma before it. The frame
        // goes last, so errors inside the object still have it in their path.
        ++m_pos;
        m_frames.pop_back();
        return object;
    }

    JsonValue readArray(int depth)
    {
        enter(depth, true);
        ++m_pos;
        JsonValue array = JsonValue::Array();
        skipSpace();
        if (!atEnd() && peek() == ']') {
            ++m_pos;
            m_frames.pop_back();
            return array;
        }
        for (;;) {
            // The count of elements read so far is the index of the next one; it is set before
            // reading, so an error within the third element says [2].
            m_frames.back().index = static_cast<qsizetype>(array.elements().size());
            array.append(readValue(depth));
            skipSpace();
            if (atEnd())
                fail(QStringLiteral("The text ends inside an array."), m_pos);
            if (peek() == ',') {
                if (closesAfterComma(']'))
                    break;
                // A value must come next: in "[1,,2]" `readValue` meets the second comma and
                // refuses it.
                continue;
            }
            if (peek() == ']')
                break;
            fail(QStringLiteral("',' or ']' is expected after an array element, not %1.").arg(describe(m_pos)), m_pos);
        }
        ++m_pos;
        m_frames.pop_back();
        return array;
    }

    JsonValue readLiteral()
    {
        const qsizetype start = m_pos;
        // The number stands for the result: 1 for true, 0 for false, -1 for null.
        static constexpr std::pair<QByteArrayView, int> literals[] = {{"true", 1}, {"false", 0}, {"null", -1}};
        for (const auto &[word, meaning] : literals) {
            if (m_text.sliced(start).startsWith(word)) {
                m_pos += word.size();
                // A longer word such as "truex" is refused here; leaving the loop leads to the
                // failure below, since no other literal begins with the same letter.
                if (!delimited())
                    break;
                return meaning < 0 ? JsonValue() : JsonValue::Boolean(meaning == 1);
            }
        }
        fail(QStringLiteral("The literal is none of true, false and null."), start);
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    JsonValue readNumber()
    {
        const qsizetype start = m_pos;
        // Steps over a run of digits and tells whether there was at least one, which the grammar
        // demands after the point and in the exponent.
        const auto digits = [this] {
            const qsizetype first = m_pos;
            while (!atEnd() && isDigit(peek()))
                ++m_pos;
            return m_pos > first;
        };
        const auto invalid = [&] { fail(QStringLiteral("The number does not follow the JSON grammar."), start); };
        if (peek() == '-')
            ++m_pos;
        if (atEnd())
            invalid();
        // A leading zero stands alone: in "01" the 1 is left over, and the delimiter test at the
        // end refuses the number.
        if (peek() == '0')
            ++m_pos;
        else if (!digits())
            invalid();
        if (!atEnd() && peek() == '.') {
            ++m_pos;
            if (!digits())
                invalid();
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            ++m_pos;
            if (!atEnd() && (peek() == '+' || peek() == '-'))
                ++m_pos;
            if (!digits())
                invalid();
        }
        if (!delimited())
            invalid();
        // The digits are kept as text and not converted, so large or precise numbers lose nothing
        // here; whoever reads the value decides on type and range.
        return JsonValue::Number(QString::fromLatin1(m_text.sliced(start, m_pos - start)));
    }

    // Does its own bounds check, so an escape cut off by the end of the text gives -1 instead of a
    // read past it.
    int hexDigit(qsizetype offset) const
    {
        if (offset >= m_text.size())
            return -1;
        const char c = m_text[offset];
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    /// The four hex digits after "\u" at offset, or -1.
    int unicodeEscape(qsizetype offset) const
    {
        if (offset + 1 >= m_text.size() || m_text[offset] != '\\' || m_text[offset + 1] != 'u')
            return -1;
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(offset + 2 + i);
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    /// Reads a string token; every failure points at its opening quotation mark.
    QString readString()
    {
        const qsizetype start = m_pos;
        ++m_pos;
        QString result;
        qsizetype runStart = m_pos;
        // Adds the raw bytes since the last escape or the opening quotation mark. It must run
        // before an escape's character is added, or the text would come out in the wrong order.
        const auto flush = [&] {
            if (m_pos == runStart)
                return;
            const QByteArrayView stretch = m_text.sliced(runStart, m_pos - runStart);
            // Overlong forms, encoded surrogates and cut sequences: not UTF-8, so not plain JSON.
            if (m_plain && !stretch.isValidUtf8())
                fail(QStringLiteral("The string is not well-formed UTF-8."), start);
            result += decodeStretch(stretch);
        };
        for (;;) {
            if (atEnd())
                fail(QStringLiteral("The text ends inside a string."), start);
            // Read as unsigned because `char` may be signed, and the bytes of non-ASCII characters
            // would then be negative and pass for control characters.
            const auto byte = static_cast<unsigned char>(peek());
            // Comparing single bytes is enough: in UTF-8 the bytes of a multi-byte character are
            // all 0x80 or above, so none can look like a quotation mark or backslash.
            if (byte == '"') {
                flush();
                ++m_pos;
                return result;
            }
            // This also refuses a raw line feed, so a string cannot span lines and `start` stays
            // on the current line for `fail`.
            if (byte < 0x20)
                fail(QStringLiteral("A control character inside a string must be escaped."), start);
            if (byte != '\\') {
                ++m_pos;
                continue;
            }
            flush();
            if (m_pos + 1 >= m_text.size())
                fail(QStringLiteral("The text ends inside a string."), start);
            const char escape = m_text[m_pos + 1];
            switch (escape) {
            case '"': result += QLatin1Char('"'); break;
            case '\\': result += QLatin1Char('\\'); break;
            case '/': result += QLatin1Char('/'); break;
            case 'b': result += QLatin1Char('\b'); break;
            case 'f': result += QLatin1Char('\f'); break;
            case 'n': result += QLatin1Char('\n'); break;
            case 'r': result += QLatin1Char('\r'); break;
            case 't': result += QLatin1Char('\t'); break;
            case 'u': {
                const int unit = unicodeEscape(m_pos);
                if (unit < 0)
                    fail(QStringLiteral("A \\u escape needs four hexadecimal digits."), start);
                // A low half may only follow a high half, and that case is consumed together with
                // the high one below.
                if (QChar::isLowSurrogate(static_cast<char32_t>(unit)))
                    fail(QStringLiteral("A \\u escape holds half of a surrogate pair."), start);
                if (QChar::isHighSurrogate(static_cast<char32_t>(unit))) {
                    const int low = unicodeEscape(m_pos + 6);
                    if (low < 0 || !QChar::isLowSurrogate(static_cast<char32_t>(low)))
                        fail(QStringLiteral("A \\u escape holds half of a surrogate pair."), start);
                    result += QChar(static_cast<char16_t>(unit));
                    result += QChar(static_cast<char16_t>(low));
                    m_pos += 6;
                } else {
                    result += QChar(static_cast<char16_t>(unit));
                }
                // Covers the four digits; the step of 2 after the switch covers the backslash and
                // the letter, as for the short escapes.
                m_pos += 4;
                break;
            }
            default:
                fail(QStringLiteral("The string holds an unknown escape."), start);
            }
            m_pos += 2;
            // The next raw stretch begins after the escape, so the escape's own bytes are never
            // copied.
            runStart = m_pos;
        }
    }

    // A view, not a copy: the caller's bytes must stay in place while the parser runs.
    QByteArrayView m_text;
    // Plain JSON only: no comments, no trailing commas, strings in well-formed UTF-8.
    bool m_plain;
    qsizetype m_pos = 0;
    // Where the text begins after a byte order mark, so that `onlySpaceBefore` does not take the
    // mark for content.
    qsizetype m_bodyStart = 0;
    int m_line = 1;
    // Offset of the current line's first byte; it changes together with `m_line`, or columns would
    // be wrong.
    qsizetype m_lineStart = 0;
    std::vector<Frame> m_frames;
};

// True for names that would make a dotted path ambiguous or hard to read, the empty name included.
bool needsBrackets(const QString &name)
{
    if (name.isEmpty())
        return true;
    for (const QChar c : name) {
        switch (c.unicode()) {
        case u'.': case u' ': case u'\'': case u'/': case u'"': case u'[': case u']': case u'(':
        case u')': case u'\\': case u'\t': case u'\n': case u'\r': case u'\f': case u'\b':
        case 0x2028: case 0x2029:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

JsonValue JsonReader::Read(QByteArrayView utf8)
{
    return Parser(utf8, false).readDocument();
}

JsonValue JsonReader::ReadPlain(QByteArrayView utf8)
{
    return Parser(utf8, true).readDocument();
}

QString JsonReader::AppendName(const QString &path, const QString &name)
{
    // Under "$", the name "a" gives "$.a", "a.b" gives "$['a.b']" and the empty name "$['']". A
    // quotation mark inside the name is not escaped, so the path is meant for people to read, not
    // for parsing back.
    if (needsBrackets(name))
        return path % QStringLiteral("['") % name % QStringLiteral("']");
    return path % QLatin1Char('.') % name;
}

QString JsonReader::AppendIndex(const QString &path, qsizetype index)
{
    return path % QLatin1Char('[') % QString::number(index) % QLatin1Char(']');
}

} // namespace vintrell::core
