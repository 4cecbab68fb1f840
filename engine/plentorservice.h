#pragma once

// The fill engine's front door for one target: preview the first rows of a planned table, fill
// the database, write a fill script, take a copy-only backup before a fill, and the two checks
// that refuse a fill before anything is opened (the language and the plan).

#include "core/cancellation.h"
#include "core/datetime.h"
#include "core/datetimeoffset.h"
#include "engine/fill/fillresults.h"
#include "engine/fill/fillrunner.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"
#include "sql/databaseschema.h"
#include "sql/sqlservice.h"
#include "sql/sqltarget.h"

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace vintrell::engine {

/// The engine's front over one SQL service. It keeps no state besides the service and the hook
/// of a script's first bytes, so one object may serve several calls in turn. Each asynchronous entry opens its own connection through the
/// service and closes it before it returns or fails, however it ends; it runs on the thread that
/// awaits it, but for the writing of a fill script, which has a thread of its own. An entry
/// copies what it needs of the object before its first suspension, so the object may go before
/// the task ends.
class PlentorService
{
public:
    /// Called on a fill script's writing thread, with the temporary file's path and the write's
    /// token, once the first bytes of the script were handed to that file and before the rest is
    /// written; the writing goes on when it returns. Unset by default. It gives a test the moment
    /// the file is being written, to look at the folder then or to hold the writing there while
    /// it acts (until the token is cancelled, when it waits for the write to stop).
    using ScriptStarted = std::function<void(const QString &temporaryPath, const core::CancellationToken &token)>;

    explicit PlentorService(std::shared_ptr<sql::ISqlService> sql, ScriptStarted scriptStarted = {});

    /// The SQL service the front was made over; the fill editor reads the schema with it.
    const std::shared_ptr<sql::ISqlService> &Sql() const { return m_sql; }

    /// The first `rows` rows of the planned table `table` (a full name, found ignoring case), as
    /// the plan would make them after the rows of the tables planned before it. Reads the
    /// database and writes nothing; neither reads the schema again nor refuses a plan with
    /// problems. A null value shows as a null text.
    QCoro::Task<FillPreview> PreviewAsync(sql::SqlTarget target, FillPlan plan, FillOptions options, QString table,
                                          qint32 rows, core::DateTime reference, core::CancellationToken token);

    /// Reads the schema afresh, checks the language, plans, refuses, then fills inside one
    /// transaction. `progress` (may be empty) goes to the fill runner unchanged. Once the commit
    /// has begun, cancellation no longer changes the outcome: the summary comes back.
    QCoro::Task<FillSummary> FillAsync(sql::SqlTarget target, FillOptions options, core::DateTime reference,
                                       FillRunner::Progress progress, core::CancellationToken token);

    /// Writes the fill script to `path`, made absolute against the current folder, through a
    /// new temporary file beside it that is synced and moved over the target only when whole;
    /// the summary's `Script` is that absolute path. No file is touched before the database has
    /// been read and its connection closed; a failure or a cancellation leaves the old file. The
    /// rows are made and written on a thread of its own, which checks the token before every
    /// line, so the awaiting thread's event loop goes on meanwhile.
    QCoro::Task<FillSummary> WriteScriptAsync(sql::SqlTarget target, FillOptions options, QString path,
                                              core::DateTime reference, core::DateTimeOffset made,
                                              core::CancellationToken token);

    /// A copy-only backup of the target's database; the text names the backup file. `schema` is
    /// the one the caller last read of the target; an Azure SQL database is refused before any
    /// connection is opened.
    QCoro::Task<QString> BackUpAsync(sql::SqlTarget target, sql::DatabaseSchema schema, core::DateTimeOffset stamp,
                                     core::CancellationToken token);

    /// Stops every fill script being written in the process and waits until their threads are
    /// done, at most `bound`: each leaves the old file and removes its temporary file. True when
    /// every one ended in time. For the end of the program: the rows are made from data of the
    /// fake-data library that goes once `main` returns.
    static bool StopScripts(std::chrono::milliseconds bound);

    /// Returns when the plan can be filled; otherwise throws `PlentorException` with its
    /// problems, or the reasons there is nothing to fill.
    static void Refuse(const FillPlan &plan);
    /// Returns when the fake-data library has data for `options.Locale` (exact letter case);
    /// otherwise throws `PlentorException`.
    static void Locale(const FillOptions &options);

private:
    std::shared_ptr<sql::ISqlService> m_sql;
    ScriptStarted m_scriptStarted;
};

} // namespace vintrell::engine
