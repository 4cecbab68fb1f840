#pragma once

#include "fakedata/dataset.h"

namespace vintrell::fakedata::datasets {

/// Music genres; always reads the "en" document.
class Music : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Music";

    Music();

    QString Genre();
};

} // namespace vintrell::fakedata::datasets
