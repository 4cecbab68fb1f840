#pragma once

// The text form shared by the assistant's records: "Type { Field = value, ... }", with an absent
// value written as nothing and a list as its item count, so a record never prints a whole
// conversation into a log line.

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

namespace vintrell::assistant::detail {

class RecordText
{
public:
    explicit RecordText(const char *typeName);

    RecordText &add(const char *name, const QString &text);
    RecordText &add(const char *name, const std::optional<QString> &text);
    RecordText &add(const char *name, bool flag);
    RecordText &add(const char *name, qint32 number);
    template<class T>
    RecordText &add(const char *name, const std::shared_ptr<const std::vector<T>> &list)
    {
        return list ? add(name, listText(list->size())) : add(name, std::optional<QString>());
    }

    /// The finished text, closed by " }".
    QString finish() const;

private:
    static QString listText(std::size_t count);
    QString m_text;
    bool m_first = true;
};

} // namespace vintrell::assistant::detail
