#pragma once

#include "app/editor/filllistmodels.h"
#include "app/editor/filloptionsviewmodel.h"
#include "app/editor/fillrunsviewmodel.h"
#include "app/editor/filltableviewmodel.h"
#include "app/editor/previewviewmodel.h"
#include "app/savedfill.h"
#include "core/cancellation.h"
#include "desktop/asynccommand.h"
#include "desktop/command.h"
#include "engine/fill/fillresults.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillplanner.h"
#include "engine/values/languagesample.h"
#include "sql/databaseschema.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vintrell::app {

class FillChoicesViewModel;
class FillColumnViewModel;
class PlentorServices;

/// What one fill run gave: the engine's summary and, when one was taken first, the backup's path.
struct FillDone
{
    engine::FillSummary Summary;
    std::optional<QString> Backup;
    bool operator==(const FillDone &other) const = default;
};

/// How the last fill attempt of an editor ended, kept as a value so that a caller can tell rows
/// that went in from rows that did not, whatever the read after it did to the error line.
struct FillOutcome
{
    enum class Kind {
        None,        ///< no fill was tried yet, or one is running
        NotAccepted, ///< the user did not confirm it
        NoPassword,  ///< the user gave no password
        Filled,      ///< the rows went in; `Text` is the result text
        Failed,      ///< the fill failed and was rolled back; `Text` is the error line
        Cancelled,   ///< the fill was cancelled; nothing was changed
    };
    Kind Outcome = Kind::None;
    QString Text;
    /// The read after a successful fill failed; the error line holds why.
    bool ReadAfterFailed = false;
    bool operator==(const FillOutcome &other) const = default;
};

/// The fill editor: one saved fill, the schema of its database's last successful read, and the
/// plan made from the two. Every edit builds new fill settings, saves the fill at once and plans
/// again on the spot, so that the rows and texts always show the plan of the settings as they
/// are. Lives on the UI thread. Its parts hold what their views show: `options` the options
/// row, `runs` the commands with their busy state and lines; the editor runs the work behind
/// them.
class FillViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY detailChanged)
    Q_PROPERTY(vintrell::app::FillOptionsViewModel *options READ options CONSTANT)
    Q_PROPERTY(vintrell::app::FillRunsViewModel *runs READ runs CONSTANT)
    Q_PROPERTY(vintrell::app::FillRowListModel *tables READ tableModel CONSTANT)
    Q_PROPERTY(vintrell::app::FillTableFilterModel *shownTables READ shownTableModel CONSTANT)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(vintrell::app::FillTableViewModel *selectedTable READ selectedTable WRITE setSelectedTableObject NOTIFY selectedTableChanged)
    Q_PROPERTY(bool showsPickHint READ showsPickHint NOTIFY showsPickHintChanged)
    Q_PROPERTY(QVariant allTicked READ allTickedValue WRITE setAllTickedValue NOTIFY allTickedChanged)
    Q_PROPERTY(QString summary READ summaryText NOTIFY summaryChanged)
    Q_PROPERTY(QStringList problems READ problems NOTIFY problemsChanged)
    Q_PROPERTY(bool hasProblems READ hasProblems NOTIFY hasProblemsChanged)
    Q_PROPERTY(vintrell::app::PreviewViewModel *preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(int detailTab READ detailTab WRITE setDetailTab NOTIFY detailTabChanged)
    Q_PROPERTY(vintrell::desktop::Command *resetColumnsCommand READ resetColumnsCommand CONSTANT)

public:
    /// Keeps `services` (which must outlive the editor) and shows `fill`; reads, saves and plans
    /// nothing yet: the caller runs `readCommand` next.
    FillViewModel(PlentorServices *services, SavedFill fill, QObject *parent = nullptr);
    ~FillViewModel() override;

    const SavedFill &fill() const { return m_fill; }
    void setFill(SavedFill fill);
    /// The database's name.
    QString title() const;
    /// The server and how the fill signs in.
    QString detail() const;

    /// The seed, the data language and the three switches; each edit saves and plans again.
    FillOptionsViewModel *options() const { return m_options; }
    /// The commands, whether a run is running, and the progress, error and message lines.
    FillRunsViewModel *runs() const { return m_runs; }

    /// One row per table of the last read (ordered by name ignoring case), then the saved tables
    /// the database lacks.
    const QList<FillTableViewModel *> &tables() const { return m_tables; }
    /// `tables` as a list model (role `table`); a read resets it, nothing else does.
    FillRowListModel *tableModel() const;
    /// The rows that pass the name filter, in the order of `tables`.
    QList<FillTableViewModel *> shownTables() const;
    /// `shownTables` as a filter over `tableModel`: typing a filter inserts and removes rows
    /// of it and leaves the rows themselves as they are.
    FillTableFilterModel *shownTableModel() const;
    const QString &filter() const { return m_filter; }
    void setFilter(const QString &filter);
    FillTableViewModel *selectedTable() const { return m_selectedTable; }
    void setSelectedTable(FillTableViewModel *table);
    /// The pick from the view: only a row of this editor's list can be picked.
    void setSelectedTableObject(FillTableViewModel *table);
    bool showsPickHint() const { return !m_tables.isEmpty() && !m_selectedTable; }

    /// The tick-all box over the shown rows: true when all are ticked, false when none is (or no
    /// row is shown), nothing when mixed.
    std::optional<bool> allTicked() const;
    /// From mixed it ticks all; otherwise true ticks all and false or nothing clears all. One
    /// save and one plan for all shown rows; hidden rows are not touched.
    void setAllTicked(std::optional<bool> value);
    QVariant allTickedValue() const;
    void setAllTickedValue(const QVariant &value);

    /// The plan line; nothing while there is no plan.
    const std::optional<QString> &summary() const { return m_summary; }
    QString summaryText() const { return m_summary.value_or(QString()); }
    const QStringList &problems() const { return m_problems; }
    bool hasProblems() const { return !m_problems.isEmpty(); }

    /// The preview of the picked table; gone with the next plan or pick.
    PreviewViewModel *preview() const { return m_preview; }
    int detailTab() const { return m_detailTab; }
    void setDetailTab(int tab);
    /// What the frame and the assistant read of `runs`.
    const std::optional<QString> &error() const { return m_runs->error(); }
    const std::optional<QString> &message() const { return m_runs->message(); }
    /// Some read (or other run) of this editor is running.
    bool isBusy() const { return m_runs->isBusy(); }
    bool isFilling() const { return m_runs->isFilling(); }
    /// How the last fill attempt ended; reset when the fill command starts.
    const FillOutcome &LastFill() const { return m_lastFill; }

    /// The schema of the last successful read, or nothing.
    const std::optional<sql::DatabaseSchema> &Schema() const { return m_schema; }
    /// The plan made last, or nothing (before the first plan, and after a plan that failed).
    const std::optional<engine::FillPlan> &Plan() const { return m_plan; }

    /// The commands of `runs` that the frame and the assistant run.
    desktop::AsyncCommand *readCommand() const { return m_runs->readCommand(); }
    desktop::Command *readCancelCommand() const { return m_runs->readCancelCommand(); }
    desktop::AsyncCommand *previewCommand() const { return m_runs->previewCommand(); }
    desktop::AsyncCommand *saveScriptCommand() const { return m_runs->saveScriptCommand(); }
    desktop::AsyncCommand *fillCommand() const { return m_runs->fillCommand(); }
    desktop::Command *resetColumnsCommand() const { return m_resetColumnsCommand; }

    /// Builds the table rows from the schema, keeps the picked table by name and plans.
    void ShowTables();
    /// Plans the current settings over the schema and pushes the plan into the rows and texts.
    void PlanAgain(bool rebuildColumns);
    /// Drops the picked table's column settings and shows the plan's own choices.
    void ResetColumns();
    /// Whether the plan holds the picked table, so that it can be previewed while nothing runs.
    bool CanPreview() const;
    /// Whether the plan can be filled, so that the script can be written or the fill run while
    /// nothing runs.
    bool CanWrite() const;
    bool CanResetColumns() const;

    /// Reads the target's schema after asking for any missing password, then shows it.
    QCoro::Task<> ReadAsync(core::CancellationToken token);
    /// The first 50 rows the fill would add to the picked table, shown on the preview tab.
    QCoro::Task<> PreviewAsync(core::CancellationToken token);
    /// Writes the fill script to a file the user picks.
    QCoro::Task<> SaveScriptAsync(core::CancellationToken token);
    /// Asks, then fills the database with the settings the question described.
    QCoro::Task<> FillAsync(core::CancellationToken token);
    /// Opens the last written script with the system's program for it.
    QCoro::Task<> OpenScriptAsync();

    /// `name` with every character a file name may not hold (and the nine that other systems
    /// forbid) replaced by "_".
    static QString SafeName(const QString &name);

signals:
    void titleChanged();
    void detailChanged();
    void filterChanged();
    void selectedTableChanged();
    void showsPickHintChanged();
    void allTickedChanged();
    void summaryChanged();
    void problemsChanged();
    void hasProblemsChanged();
    void detailTabChanged();
    void previewChanged();
    /// The plan was made again (after every edit and read).
    void planned();

private:
    /// Runs `work` once every SQL-login password of the target is known, and once more when SQL
    /// Server refuses the password during it, after asking again with the refusal as the reason.
    /// Nothing when the user gives no password.
    template<class T>
    static QCoro::Task<std::optional<T>> WithPasswordsAsync(PlentorServices *services, sql::SqlTarget target,
                                                            std::function<QCoro::Task<T>()> work);

    void setPreview(PreviewViewModel *preview);
    QCoro::Task<> RunFillAsync(FillChoicesViewModel *choices, engine::FillOptions options, sql::DatabaseSchema schema,
                               core::CancellationToken token);
    /// Re-evaluates whether each command can run.
    void RefreshCommands();
    void OnTableChanged(FillTableViewModel *table);
    void OnColumnChanged(FillColumnViewModel *column);
    QCoro::Task<> BrowseAsync(FillColumnViewModel *column);
    void Change(engine::FillOptions options);
    void Save();
    void ApplyFilter();
    void ShowColumns(bool rebuild);
    void TickAll(bool tick);
    void setTables(QList<FillTableViewModel *> tables);
    void setSummary(std::optional<QString> summary);
    void setProblems(QStringList problems);

    PlentorServices *m_services;
    SavedFill m_fill;
    FillOptionsViewModel *m_options = nullptr;
    FillRunsViewModel *m_runs = nullptr;
    QList<FillTableViewModel *> m_tables;
    QString m_filter;
    FillRowListModel *m_tableModel = nullptr;
    FillTableFilterModel *m_shownTableModel = nullptr;
    QPointer<FillTableViewModel> m_selectedTable;
    std::optional<QString> m_summary;
    QStringList m_problems;
    int m_detailTab = 0;
    QPointer<PreviewViewModel> m_preview;
    FillOutcome m_lastFill;

    std::optional<sql::DatabaseSchema> m_schema;
    std::optional<engine::FillPlan> m_plan;
    // Plans again after each edit, working out afresh only the tables the edit reaches.
    engine::FillReplanner m_planner{&engine::HoldsLanguage};
    // Only the newest read may show what it read.
    quint64 m_newestRead = 0;

    desktop::Command *m_resetColumnsCommand = nullptr;
};

} // namespace vintrell::app
