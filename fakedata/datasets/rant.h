#pragma once

#include "fakedata/dataset.h"

#include <QtCore/QStringList>

namespace vintrell::fakedata::datasets {

/// Product reviews; always reads the "en" document.
class Rant : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Rant";

    Rant();

    /// A review with every "$product" replaced by product.
    QString Review(const QString &product = QStringLiteral("product"));
    /// lines independent reviews; none for a count of 0 or less.
    QStringList Reviews(const QString &product = QStringLiteral("product"), int lines = 2);
};

} // namespace vintrell::fakedata::datasets
