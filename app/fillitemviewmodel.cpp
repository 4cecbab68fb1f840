/*
 * Builds a list entry that owns its fill and description, both moved in from by-value parameters.
 */
#include "app/fillitemviewmodel.h"

namespace vintrell::app {

FillItemViewModel::FillItemViewModel(SavedFill saved, QString description, QObject *parent)
    : QObject(parent), m_saved(std::move(saved)), m_description(std::move(description))
{
}

} // namespace vintrell::app
