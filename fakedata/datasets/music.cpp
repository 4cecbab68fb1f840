/*
 * Draws from the "genre" list, with the locale fixed to "en" on construction.
 */
#include "fakedata/datasets/music.h"

namespace vintrell::fakedata::datasets {

Music::Music() : DataSet(QStringLiteral("en"), ResolveCategory<Music>()) {}

QString Music::Genre() { return GetRandomArrayItem(QStringLiteral("genre")); }

} // namespace vintrell::fakedata::datasets
