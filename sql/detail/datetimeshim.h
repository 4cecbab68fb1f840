#pragma once

// Stand-in for the shared date-time type until core/datetime.h is merged: the catalog only needs
// to hold a date-time as 100-ns ticks from 0001-01-01 with its kind, compare it and show it.

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <optional>

namespace vintrell::sql {

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

/// A date-time as 100-ns ticks since 0001-01-01 00:00:00 with its kind; equality uses the ticks
/// alone.
class DateTime
{
public:
    constexpr DateTime() = default;
    constexpr explicit DateTime(qint64 ticks, DateTimeKind kind = DateTimeKind::Unspecified)
        : m_ticks(ticks), m_kind(kind)
    {
    }

    constexpr qint64 ticks() const { return m_ticks; }
    constexpr DateTimeKind kind() const { return m_kind; }

    /// "yyyy-MM-ddTHH:mm:ss.fffffff".
    QString toString() const;
    /// Reads "yyyy-MM-dd", "yyyy-MM-ddTHH:mm:ss" or that with up to seven fraction digits;
    /// nothing when the text is not such a date-time.
    static std::optional<DateTime> parse(const QString &text);

    friend constexpr bool operator==(const DateTime &a, const DateTime &b)
    {
        return a.m_ticks == b.m_ticks;
    }

private:
    qint64 m_ticks = 0;
    DateTimeKind m_kind = DateTimeKind::Unspecified;
};

} // namespace vintrell::sql
