#pragma once

#include "assistant/sseevent.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringDecoder>

#include <optional>

namespace vintrell::assistant {

/// Turns the bytes of a server-sent event stream into events as they arrive: bytes in, events
/// out, and a final flush at the end of the body. It may be cut anywhere (inside a UTF-8
/// sequence, between a carriage return and its line feed) and gives the same events however
/// the bytes are cut. The stream is UTF-8 unless a byte-order mark names another encoding;
/// invalid sequences become U+FFFD. Holds only the current line and the current event.
class SseParser
{
public:
    /// The most text (UTF-16 units) one event may hold in its pending line and data lines.
    static constexpr qsizetype EventLimit = 8 * 1024 * 1024;

    /// Reads the next bytes and appends every event they complete to `events`. Returns false
    /// once an event has grown past `EventLimit`; the parser then reads nothing more.
    bool Feed(QByteArrayView bytes, QList<SseEvent> &events);
    /// The body has ended: reads an unfinished last line and appends the last event, when it
    /// has data. Returns false when an event had grown past `EventLimit`.
    bool Finish(QList<SseEvent> &events);
    /// Whether an event grew past `EventLimit`.
    bool Overflowed() const { return m_overflowed; }

private:
    void start(QByteArray head);
    void decode(QByteArrayView bytes, bool last);
    void scan(QList<SseEvent> &events);
    void line(QStringView text, QList<SseEvent> &events);
    void dispatch(QList<SseEvent> &events);
    void checkLimit(qsizetype pendingLine);

    // The first bytes, held while they may still be the start of a UTF-16 or UTF-32 mark.
    QByteArray m_head;
    std::optional<QStringDecoder> m_decoder;
    QStringConverter::Encoding m_encoding = QStringConverter::Utf8;
    // The bytes of a character cut off at the end of the last piece, kept for the next one: the
    // decoder only ever sees whole characters, so an invalid sequence is replaced the same way
    // wherever the pieces end.
    QByteArray m_carry;
    bool m_markChecked = false;
    // Decoded text not yet split into lines; m_scanned units of it hold no line end.
    QString m_text;
    qsizetype m_scanned = 0;
    // The last line ended with a carriage return: a line feed right after it belongs to it.
    bool m_afterCr = false;

    std::optional<QString> m_name;
    QString m_data;
    bool m_hasData = false;
    bool m_overflowed = false;
    bool m_finished = false;
};

} // namespace vintrell::assistant
