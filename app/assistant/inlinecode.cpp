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

    QString shown;
    shown.reserve(m_text.size());
    std::vector<Range> ranges;
    for (const assistant::AssistantSpan &span : assistant::AssistantBlocks::Spans(m_text)) {
        if (span.IsCode())
            ranges.push_back(Range{shown.size(), span.Text().size()});
        shown.append(span.Text());
    }

    // Keep what did not change: the common start of the old and the new text, cut back to the
    // first code range that differs (a range that closes or opens changes formats, not only text).
    const qsizetype common = std::mismatch(m_shown.cbegin(), m_shown.cbegin() + std::min(m_shown.size(), shown.size()),
                                           shown.cbegin())
                                 .first
        - m_shown.cbegin();
    qsizetype keep = common;
    for (std::size_t i = 0; i < std::max(ranges.size(), m_ranges.size()); ++i) {
        const bool same = i < ranges.size() && i < m_ranges.size() && ranges[i] == m_ranges[i];
        const qsizetype start = std::min(i < ranges.size() ? ranges[i].start : keep, i < m_ranges.size() ? m_ranges[i].start : keep);
        if (start >= keep)
            break;
        if (!same) {
            keep = start;
            break;
        }
    }

    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.setPosition(int(keep));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.insertText(shown.mid(keep), QTextCharFormat());
    const QTextCharFormat format = codeFormat(m_monoFamily, m_codeBackground);
    for (const Range &range : ranges) {
        if (range.start + range.length <= keep)
            continue;
        const qsizetype from = std::max(range.start, keep);
        cursor.setPosition(int(from));
        cursor.setPosition(int(range.start + range.length), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    cursor.endEditBlock();

    m_shown = std::move(shown);
    m_ranges = std::move(ranges);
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
