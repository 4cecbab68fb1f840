#include "app/assistant/inlinecode.h"

#include "assistant/assistantblocks.h"

#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtQuick/QQuickTextDocument>

#include <algorithm>

namespace vintrell::app {

namespace {

QTextCharFormat codeFormat(const QString &family, const QColor &background)
{
    QTextCharFormat format;
    if (!family.isEmpty())
        format.setFontFamilies({family});
    format.setBackground(background.isValid() ? background : QColor(Qt::transparent));
    return format;
}

} // namespace

InlineCode::InlineCode(QObject *parent)
    : QObject(parent)
{
}

QTextDocument *InlineCode::textDocument() const
{
    return m_document ? m_document->textDocument() : nullptr;
}

void InlineCode::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    m_document = document;
    // A new document starts empty as far as this object knows: write it whole.
    m_shown.clear();
    m_ranges.clear();
    m_rendered.clear();
    m_stable = 0;
    m_stableShown = 0;
    m_stableRanges = 0;
    if (QTextDocument *doc = textDocument())
        doc->clear();
    render();
    emit documentChanged();
}

void InlineCode::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    render();
    emit textChanged();
}

void InlineCode::setCodeBackground(const QColor &color)
{
    if (m_codeBackground == color)
        return;
    m_codeBackground = color;
    reformat();
    emit codeBackgroundChanged();
}

void InlineCode::setMonoFamily(const QString &family)
{
    if (m_monoFamily == family)
        return;
    m_monoFamily = family;
    reformat();
    emit monoFamilyChanged();
}

void InlineCode::render()
{
    QTextDocument *doc = textDocument();
    if (!doc)
        return;

    // A text that only grew is cut again from the last point where the backticks before it
    // pair up: what lies before that point cannot change, so a streamed answer costs its new
    // text, not the whole.
    const bool grew = m_text.size() >= m_rendered.size() && QStringView(m_text).startsWith(m_rendered);
    if (!grew) {
        m_stable = 0;
        m_stableShown = 0;
        m_stableRanges = 0;
    }
    QString shown;
    std::vector<Range> ranges;
    for (const assistant::AssistantSpan &span : assistant::AssistantBlocks::Spans(m_text.mid(m_stable))) {
        if (span.IsCode())
            ranges.push_back(Range{m_stableShown + shown.size(), span.Text().size()});
        shown.append(span.Text());
    }

    // Keep what did not change: the common start of the old and the new text, cut back to the
    // first code range that differs (a range that closes or opens changes formats, not only text).
    const QStringView before = QStringView(m_shown).mid(m_stableShown);
    const qsizetype common = m_stableShown
        + (std::mismatch(before.cbegin(), before.cbegin() + std::min(before.size(), shown.size()), shown.cbegin()).first
           - before.cbegin());
    const std::size_t firstRange = std::size_t(m_stableRanges);
    qsizetype keep = common;
    for (std::size_t i = 0; i < std::max(ranges.size(), m_ranges.size() - firstRange); ++i) {
        const Range *now = i < ranges.size() ? &ranges[i] : nullptr;
        const Range *was = firstRange + i < m_ranges.size() ? &m_ranges[firstRange + i] : nullptr;
        const qsizetype start = std::min(now ? now->start : keep, was ? was->start : keep);
        if (start >= keep)
            break;
        if (!now || !was || !(*now == *was)) {
            keep = start;
            break;
        }
    }

    m_shown.truncate(m_stableShown);
    m_shown.append(shown);
    m_ranges.resize(firstRange);
    m_ranges.insert(m_ranges.end(), ranges.begin(), ranges.end());

    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.setPosition(int(keep));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.insertText(m_shown.mid(keep), QTextCharFormat());
    const QTextCharFormat format = codeFormat(m_monoFamily, m_codeBackground);
    for (std::size_t i = firstRange; i < m_ranges.size(); ++i) {
        const Range &range = m_ranges[i];
        if (range.start + range.length <= keep)
            continue;
        cursor.setPosition(int(std::max(range.start, keep)));
        cursor.setPosition(int(range.start + range.length), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    cursor.endEditBlock();

    // The next restart point: the end when the backticks pair up, else the lone last one,
    // after which everything is shown as it is.
    qsizetype ticks = 0;
    qsizetype last = -1;
    for (qsizetype at = m_stable; at < m_text.size(); ++at) {
        if (m_text.at(at) == u'`') {
            ++ticks;
            last = at;
        }
    }
    if (ticks % 2 == 0) {
        m_stable = m_text.size();
        m_stableShown = m_shown.size();
    } else {
        m_stableShown = m_shown.size() - (m_text.size() - last);
        m_stable = last;
    }
    m_stableRanges = qsizetype(m_ranges.size());
    m_rendered = m_text;
}

void InlineCode::reformat()
{
    QTextDocument *doc = textDocument();
    if (!doc || m_ranges.empty())
        return;
    const QTextCharFormat format = codeFormat(m_monoFamily, m_codeBackground);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const Range &range : m_ranges) {
        cursor.setPosition(int(range.start));
        cursor.setPosition(int(range.start + range.length), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    cursor.endEditBlock();
}

} // namespace vintrell::app
