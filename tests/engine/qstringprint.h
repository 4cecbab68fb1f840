#pragma once

// Lets GoogleTest print texts as text in failure messages.

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
