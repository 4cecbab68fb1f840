#include "assistant/sseparser.h"

namespace vintrell::assistant {

namespace {

bool mayStartWideMark(char first)
{
    // FE FF, FF FE (UTF-16), FF FE 00 00 and 00 00 FE FF (UTF-32). A UTF-8 mark needs no
    // waiting: the UTF-8 decoder drops it itself.
    const auto byte = static_cast<unsigned char>(first);
    return byte == 0x00 || byte == 0xFE || byte == 0xFF;
}

// How many bytes at the end of `bytes` begin a character that is not complete yet.
qsizetype unfinished(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    const qsizetype size = bytes.size();
    switch (encoding) {
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE: {
        qsizetype keep = size % 2;
        // A high surrogate waits for its low half.
        if (size - keep >= 2) {
            const qsizetype at = size - keep - 2;
            const auto unit = encoding == QStringConverter::Utf16LE
                ? quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8))
                : quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
            if (unit >= 0xD800 && unit <= 0xDBFF)
                keep += 2;
        }
        return keep;
    }
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
        return size % 4;
    default:
        break;
    }
    // UTF-8: find the last lead byte among the last three and see whether its sequence is whole.
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, size); ++back) {
        const auto byte = quint8(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

QStringView withoutLeadingSpace(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    return text.sliced(start);
}

} // namespace

bool SseParser::Feed(QByteArrayView bytes, QList<SseEvent> &events)
{
    if (m_overflowed || m_finished)
        return !m_overflowed;
    if (!m_decoder) {
        m_head.append(bytes.data(), bytes.size());
        if (m_head.isEmpty() || (mayStartWideMark(m_head[0]) && m_head.size() < 4))
            return true;
        start(std::exchange(m_head, {}));
    } else {
        decode(bytes, false);
    }
    scan(events);
    return !m_overflowed;
}

bool SseParser::Finish(QList<SseEvent> &events)
{
    if (m_overflowed || m_finished)
        return !m_overflowed;
    if (!m_decoder)
        start(std::exchange(m_head, {}));
    // What is left of a cut character is decoded as it is (into replacement characters).
    decode({}, true);
    scan(events);
    m_finished = true;
    if (m_overflowed)
        return false;
    // A last line without its line end is still a line.
    if (!m_text.isEmpty())
        line(m_text, events);
    m_text.clear();
    if (!m_overflowed && m_hasData)
        dispatch(events);
    return !m_overflowed;
}

void SseParser::start(QByteArray head)
{
    m_encoding = QStringConverter::encodingForData(head).value_or(QStringConverter::Utf8);
    // Stateless: every chunk holds whole characters (see `unfinished`), and a decoder that kept
    // state across chunks would replace an invalid sequence at a chunk's end differently. The
    // byte-order mark is dropped here, once, not at the start of every chunk.
    m_decoder.emplace(m_encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    decode(head, false);
}

void SseParser::decode(QByteArrayView bytes, bool last)
{
    QByteArrayView whole = bytes;
    if (!m_carry.isEmpty()) {
        m_carry.append(bytes.data(), bytes.size());
        whole = m_carry;
    }
    const qsizetype keep = last ? 0 : unfinished(whole, m_encoding);
    if (whole.size() > keep) {
        QString text = (*m_decoder)(whole.first(whole.size() - keep));
        if (!m_markChecked && !text.isEmpty()) {
            m_markChecked = true;
            if (text.front() == QChar::ByteOrderMark)
                text.remove(0, 1);
        }
        m_text.append(text);
    }
    m_carry = whole.last(keep).toByteArray();
}

void SseParser::scan(QList<SseEvent> &events)
{
    const char16_t *text = reinterpret_cast<const char16_t *>(m_text.constData());
    const qsizetype size = m_text.size();
    qsizetype start = 0;
    qsizetype at = m_scanned;
    if (m_afterCr && at < size) {
        m_afterCr = false;
        if (text[at] == u'\n')
            start = ++at;
    }
    for (; at < size; ++at) {
        const char16_t c = text[at];
        if (c != u'\n' && c != u'\r')
            continue;
        line(QStringView(text + start, at - start), events);
        if (m_overflowed)
            return;
        if (c == u'\r') {
            if (at + 1 < size) {
                if (text[at + 1] == u'\n')
                    ++at;
            } else {
                m_afterCr = true;
            }
        }
        start = at + 1;
    }
    if (start > 0)
        m_text.remove(0, start);
    m_scanned = m_text.size();
    checkLimit(m_text.size());
}

void SseParser::line(QStringView text, QList<SseEvent> &events)
{
    if (text.isEmpty()) {
        if (m_hasData)
            dispatch(events);
        m_name.reset();
        m_data.clear();
        m_hasData = false;
        return;
    }
    // The same measure as for a pending line, so the outcome never depends on where pieces end.
    checkLimit(text.size());
    if (m_overflowed || text.front() == u':')
        return;
    if (text.startsWith(u"event:")) {
        m_name = text.sliced(6).trimmed().toString();
        return;
    }
    if (text.startsWith(u"data:")) {
        if (m_hasData)
            m_data.append(u'\n');
        m_data.append(withoutLeadingSpace(text.sliced(5)));
        m_hasData = true;
    }
}

void SseParser::dispatch(QList<SseEvent> &events)
{
    events.append(SseEvent(std::move(m_name), std::move(m_data)));
    m_name.reset();
    m_data = QString();
    m_hasData = false;
}

void SseParser::checkLimit(qsizetype pendingLine)
{
    // The pending line counts too: a line that never ends must not grow without limit either.
    if (m_data.size() + pendingLine > EventLimit)
        m_overflowed = true;
}

} // namespace vintrell::assistant
