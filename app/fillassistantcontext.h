#pragma once

#include "assistant/assistantrecords.h"
#include "sql/sqltarget.h"

#include <QtCore/QString>

#include <optional>

namespace vintrell::app {

/// The context the assistant sends with every question: what the user is looking at in the main
/// window. Without a fill on show it holds only the tool and who is signed in.
class FillAssistantContext
{
public:
    using Text = std::optional<QString>;

    /// The fill editor's lines about the fill on show, as the fill actions write them.
    struct EditorLines
    {
        Text Selection;  ///< the selected table's line, or none
        Text Objects;    ///< the selected table's schema text and column lines, or none
        Text Statistics; ///< the plan's text
        Text Rules;      ///< the fill settings' text
    };

    /// "Azure SQL" when the server text as stored ends with the Azure SQL endpoint suffix, letter
    /// case ignored; "SQL Server" otherwise. Nothing is trimmed and no port is stripped, so a
    /// server written with ",1433" after the suffix is "SQL Server".
    static QString Platform(const QString &server);

    /// The context with no fill on show. A null `signedInAs` means nobody is signed in.
    static assistant::AssistantContext Without(const QString &signedInAs);
    /// The context of a fill on show for `target`.
    static assistant::AssistantContext With(const sql::SqlTarget &target, const QString &signedInAs,
                                            EditorLines lines);
};

} // namespace vintrell::app
