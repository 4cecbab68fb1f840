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
        const QByteArray head = std::exchange(m_head, {});
        m_decoder.emplace(QStringConverter::encodingForData(head).value_or(QStringConverter::Utf8));
        decode(head);
    } else {
        decode(bytes);
    }
    scan(events);
    return !m_overflowed;
}

bool SseParser::Finish(QList<SseEvent> &events)
{
    if (m_overflowed || m_finished)
        return !m_overflowed;
    if (!m_decoder) {
        const QByteArray head = std::exchange(m_head, {});
        m_decoder.emplace(QStringConverter::encodingForData(head).value_or(QStringConverter::Utf8));
        decode(head);
    }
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

void SseParser::decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    m_text.append((*m_decoder)(bytes));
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
    if (text.front() == u':')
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
        checkLimit(0);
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
