#pragma once

#include <QtCore/QString>

namespace vintrell::assistant {

/// The system text sent whole with every question: who the assistant is, its rules, the shape of
/// its answers and what each tool of the family expects.
const QString &SystemPrompt();

} // namespace vintrell::assistant
