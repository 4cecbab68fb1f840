#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>
#include <unordered_set>

namespace vintrell::sql::detail {

/// The texts one schema read has kept, so that equal texts share one buffer. A catalog repeats
/// the same few texts on thousands of rows (column names, type names, collations, schema names),
/// and each row arrives as a text of its own: kept, they would cost an allocation and its pages
/// per row. A shared text is the same value; only its buffer is not new. Lives as long as the
/// read; the model keeps the buffers it uses.
class TextPool
{
public:
    /// The text kept equal to `text`, kept now when there is none. An empty text is given back
    /// as it is, so that a null text stays null and an empty one stays empty.
    QString share(QString text)
    {
        if (text.isEmpty())
            return text;
        const auto found = m_texts.find(text);
        if (found != m_texts.end())
            return *found;
        m_texts.insert(text);
        return text;
    }

    std::optional<QString> share(std::optional<QString> text)
    {
        if (text)
            *text = share(std::move(*text));
        return text;
    }

    /// How many different texts are kept.
    std::size_t size() const { return m_texts.size(); }

private:
    struct Hash
    {
        std::size_t operator()(const QString &text) const { return qHash(text); }
    };
    std::unordered_set<QString, Hash> m_texts;
};

} // namespace vintrell::sql::detail
