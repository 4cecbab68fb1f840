/*
 * Fills review templates from the "en" document: a review is one randomly drawn item with its
 * placeholder replaced, and a batch repeats that draw, so repeats can occur.
 */
#include "fakedata/datasets/rant.h"

namespace vintrell::fakedata::datasets {

Rant::Rant() : DataSet(QStringLiteral("en"), ResolveCategory<Rant>()) {}

QString Rant::Review(const QString &product)
{
    return GetRandomArrayItem(QStringLiteral("review")).replace(QStringLiteral("$product"), product);
}

QStringList Rant::Reviews(const QString &product, int lines)
{
    QStringList reviews;
    for (int i = 0; i < lines; ++i)
        reviews.append(Review(product));
    return reviews;
}

} // namespace vintrell::fakedata::datasets
