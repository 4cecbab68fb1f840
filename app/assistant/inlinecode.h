#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickTextDocument>


namespace vintrell::app {

/// Shows a line of prose with its inline code (text between backticks) in the monospace font on
/// a shaded background, without HTML: the text goes into a plain-text `TextEdit`'s document with
/// the backticks dropped, and the code ranges get character formats. While an answer streams,
/// only the text after the last paired backtick is cut again and only the text after the first
/// change is replaced, so a piece costs its own length and the edit lays out again just the
/// last paragraph instead of the whole growing block.
class InlineCode : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The `textDocument` of the read-only `TextEdit` that shows the text.
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    /// The prose to show; nothing counts as empty.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// The shade behind code; bind it to the theme so it follows a change of theme.
    Q_PROPERTY(QColor codeBackground READ codeBackground WRITE setCodeBackground NOTIFY codeBackgroundChanged)
    /// The monospace family of code.
    Q_PROPERTY(QString monoFamily READ monoFamily WRITE setMonoFamily NOTIFY monoFamilyChanged)

public:
    /// A code range of the shown text, in UTF-16 units.
    struct Range
    {
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const Range &) const = default;
    };

    explicit InlineCode(QObject *parent = nullptr);

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    const QString &text() const { return m_text; }
    void setText(const QString &text);
    const QColor &codeBackground() const { return m_codeBackground; }
    void setCodeBackground(const QColor &color);
    const QString &monoFamily() const { return m_monoFamily; }
    void setMonoFamily(const QString &family);

    /// What the document shows and the code ranges in it.
    const QString &shownText() const { return m_shown; }
    const std::vector<Range> &codeRanges() const { return m_ranges; }

signals:
    void documentChanged();
    void textChanged();
    void codeBackgroundChanged();
    void monoFamilyChanged();

private:
    QTextDocument *textDocument() const;
    void render();
    void reformat();

    QPointer<QQuickTextDocument> m_document;
    QString m_text;
    QColor m_codeBackground;
    QString m_monoFamily;
    // What was last written into the document, so the next change replaces only its tail.
    QString m_shown;
    std::vector<Range> m_ranges;
    // The text that `m_shown` was made from, and the point in it where cutting can start again
    // (the backticks before it pair up), with the shown length and code ranges before it.
    QString m_rendered;
    qsizetype m_stable = 0;
    qsizetype m_stableShown = 0;
    qsizetype m_stableRanges = 0;
};

} // namespace vintrell::app
