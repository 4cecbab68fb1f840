#pragma once

#include "app/editor/generatorchoiceviewmodel.h"
#include "core/decimal.h"
#include "desktop/asynccommand.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtQml/QQmlListProperty>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vintrell::app {

/// Which editor the page shows under a column's generator choice.
enum class EditorKind : qint32 {
    None = 0,
    Numbers = 1,
    Dates = 2,
    List = 3,
    Pattern = 4,
    Query = 5,
    Csv = 6,
};

/// One column of the picked table: its role and generator in the latest plan, and the user's
/// own choice of generator with its limits and sources, as typed. Edits are reported to the
/// editor through the change callback; the editor reads `Settings` and plans again, then hands
/// the new plan's column back through `Apply`.
class FillColumnViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString typeText READ typeText CONSTANT)
    Q_PROPERTY(QQmlListProperty<vintrell::app::GeneratorChoiceViewModel> choices READ choiceList CONSTANT)
    Q_PROPERTY(vintrell::app::GeneratorChoiceViewModel *selectedChoice READ selectedChoice WRITE setSelectedChoiceObject NOTIFY selectedChoiceChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedChoiceChanged)
    Q_PROPERTY(int role READ roleValue NOTIFY roleChanged)
    Q_PROPERTY(QString generator READ generator NOTIFY generatorChanged)
    Q_PROPERTY(QString why READ why NOTIFY whyChanged)
    Q_PROPERTY(bool isChosen READ isChosen NOTIFY isChosenChanged)
    Q_PROPERTY(QString min READ min WRITE setMin NOTIFY minChanged)
    Q_PROPERTY(QString max READ max WRITE setMax NOTIFY maxChanged)
    Q_PROPERTY(QString from READ from WRITE setFrom NOTIFY fromChanged)
    Q_PROPERTY(QString to READ to WRITE setTo NOTIFY toChanged)
    Q_PROPERTY(QString values READ values WRITE setValues NOTIFY valuesChanged)
    Q_PROPERTY(QString pattern READ pattern WRITE setPattern NOTIFY patternChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString file READ file WRITE setFile NOTIFY fileChanged)
    Q_PROPERTY(QString fileColumn READ fileColumn WRITE setFileColumn NOTIFY fileColumnChanged)
    Q_PROPERTY(QVariant nullPercent READ nullPercentValue WRITE setNullPercentValue NOTIFY nullPercentChanged)
    Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)
    Q_PROPERTY(bool canChoose READ canChoose NOTIFY canChooseChanged)
    Q_PROPERTY(QString fixedText READ fixedText NOTIFY fixedTextChanged)
    Q_PROPERTY(bool canBeEmpty READ canBeEmpty NOTIFY canBeEmptyChanged)
    Q_PROPERTY(int kind READ kindValue NOTIFY kindChanged)
    Q_PROPERTY(bool showsNumbers READ showsNumbers NOTIFY showsNumbersChanged)
    Q_PROPERTY(bool showsDates READ showsDates NOTIFY showsDatesChanged)
    Q_PROPERTY(bool showsList READ showsList NOTIFY showsListChanged)
    Q_PROPERTY(bool showsPattern READ showsPattern NOTIFY showsPatternChanged)
    Q_PROPERTY(bool showsQuery READ showsQuery NOTIFY showsQueryChanged)
    Q_PROPERTY(bool showsCsv READ showsCsv NOTIFY showsCsvChanged)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *browseCommand READ browseCommand CONSTANT)

public:
    using ChangeCallback = std::function<void(FillColumnViewModel *)>;
    using BrowseCallback = std::function<QCoro::Task<>(FillColumnViewModel *)>;

    /// A row for the plan's column, loaded from the column's saved settings (or none). Nothing
    /// is reported while it is made.
    FillColumnViewModel(const engine::ColumnFill &column, std::optional<engine::ColumnSettings> saved,
                        ChangeCallback changed, BrowseCallback browse, QObject *parent = nullptr);

    const QString &name() const { return m_name; }
    /// The SQL type, with " null" when the column is nullable.
    const QString &typeText() const { return m_typeText; }
    const QList<GeneratorChoiceViewModel *> &choices() const { return m_choices; }
    /// `choices` for the views, which read it and never change it.
    QQmlListProperty<GeneratorChoiceViewModel> choiceList();

    GeneratorChoiceViewModel *selectedChoice() const { return m_selected; }
    /// Picking an entry (not while loading) empties the nine text fields, takes the entry's key
    /// as `generator` (the automatic entry keeps it until the next plan) and reports once.
    void setSelectedChoice(GeneratorChoiceViewModel *choice);
    /// The pick from the view: only an entry of this row's own list can be picked.
    void setSelectedChoiceObject(GeneratorChoiceViewModel *choice);
    /// The position of the picked entry in `choices`, -1 for none.
    int selectedIndex() const;
    void setSelectedIndex(int index);

    engine::ColumnRole role() const { return m_role; }
    int roleValue() const { return static_cast<int>(m_role); }
    const QString &generator() const { return m_generator; }
    const QString &why() const { return m_why; }
    bool isChosen() const { return m_chosen; }

    const QString &min() const { return m_min; }
    void setMin(const QString &text);
    const QString &max() const { return m_max; }
    void setMax(const QString &text);
    const QString &from() const { return m_from; }
    void setFrom(const QString &text);
    const QString &to() const { return m_to; }
    void setTo(const QString &text);
    const QString &values() const { return m_values; }
    void setValues(const QString &text);
    const QString &pattern() const { return m_pattern; }
    void setPattern(const QString &text);
    const QString &query() const { return m_query; }
    void setQuery(const QString &text);
    const QString &file() const { return m_file; }
    void setFile(const QString &text);
    const QString &fileColumn() const { return m_fileColumn; }
    void setFileColumn(const QString &text);

    /// The empty percentage the box shows. Setting it (not while loading) makes it the user's
    /// own while it has a value, as the share the fill takes (`FillOptionEdits::NullPercent`:
    /// rounded half to even, held within 0 and 100), and hands it back to the plan when emptied.
    const std::optional<core::Decimal> &nullPercent() const { return m_nullPercent; }
    void setNullPercent(std::optional<core::Decimal> percent);
    QVariant nullPercentValue() const;
    void setNullPercentValue(const QVariant &value);

    /// What in the typed numbers and dates can not be read; nothing when all can.
    const std::optional<QString> &problem() const { return m_problem; }
    QString problemText() const { return m_problem.value_or(QString()); }

    /// Generated, Default or Empty: the user may pick a generator.
    bool canChoose() const;
    /// "Identity", "Foreign key", "Set by SQL Server", or empty.
    QString fixedText() const;
    /// Nullable, and generated or a foreign key.
    bool canBeEmpty() const;
    EditorKind kind() const;
    int kindValue() const { return static_cast<int>(kind()); }
    bool showsNumbers() const { return kind() == EditorKind::Numbers; }
    bool showsDates() const { return kind() == EditorKind::Dates; }
    bool showsList() const { return kind() == EditorKind::List; }
    bool showsPattern() const { return kind() == EditorKind::Pattern; }
    bool showsQuery() const { return kind() == EditorKind::Query; }
    bool showsCsv() const { return kind() == EditorKind::Csv; }

    desktop::AsyncCommand *browseCommand() const { return m_browse; }

    /// Takes a new plan's column: role, generator, reason, the automatic entry's label and,
    /// unless the user set one, the plan's empty percentage. Reports nothing.
    void Apply(const engine::ColumnFill &column);
    /// The user's settings as they stand, or nothing when the column has none; also sets
    /// `problem`.
    std::optional<engine::ColumnSettings> Settings();
    /// Switches the row to the csv generator reading `path`, keeping the other texts; reports once.
    void UseFile(const QString &path);
    /// Runs the browse callback with this row.
    QCoro::Task<> BrowseAsync();

    /// The editor for a generator key (compared exactly); `None` for other keys and none.
    static EditorKind KindOf(const std::optional<QString> &key);
    /// One typed number in the user's culture, else the invariant one; empty or blank text gives
    /// nothing quietly, other unreadable text adds "The <words> is not a number." to `problems`.
    static std::optional<core::Decimal> Number(const QString &text, const QString &words, QStringList &problems);
    /// One typed date, exactly yyyy-mm-dd; unreadable text adds "The <words> is not a date
    /// written as yyyy-mm-dd." to `problems`.
    static std::optional<core::DateTime> Date(const QString &text, const QString &words, QStringList &problems);

signals:
    void selectedChoiceChanged();
    void roleChanged();
    void generatorChanged();
    void whyChanged();
    void isChosenChanged();
    void minChanged();
    void maxChanged();
    void fromChanged();
    void toChanged();
    void valuesChanged();
    void patternChanged();
    void queryChanged();
    void fileChanged();
    void fileColumnChanged();
    void nullPercentChanged();
    void problemChanged();
    void canChooseChanged();
    void fixedTextChanged();
    void canBeEmptyChanged();
    void kindChanged();
    void showsNumbersChanged();
    void showsDatesChanged();
    void showsListChanged();
    void showsPatternChanged();
    void showsQueryChanged();
    void showsCsvChanged();

private:
    void Load(const std::optional<engine::ColumnSettings> &saved);
    /// Reports the row to the editor, unless it is loading.
    void Changed();
    void setRole(engine::ColumnRole role);
    void setGenerator(const QString &generator);
    void setWhy(const QString &why);
    void setIsChosen(bool chosen);
    void setProblem(std::optional<QString> problem);
    void setText(QString &field, const QString &text, void (FillColumnViewModel::*changed)());
    void emitKind();

    QString m_name;
    QString m_typeText;
    bool m_nullable = false;
    QList<GeneratorChoiceViewModel *> m_choices;
    GeneratorChoiceViewModel *m_automatic = nullptr;
    GeneratorChoiceViewModel *m_selected = nullptr;
    engine::ColumnRole m_role = engine::ColumnRole::Value;
    QString m_generator;
    QString m_why;
    bool m_chosen = false;
    QString m_min, m_max, m_from, m_to, m_values, m_pattern, m_query, m_file, m_fileColumn;
    std::optional<core::Decimal> m_nullPercent;
    std::optional<QString> m_problem;
    // The catalogue label of the plan's generator, shown on the automatic entry.
    std::optional<QString> m_autoLabel;
    // The user set an empty percentage of their own; the plan's no longer replaces it.
    bool m_nullPercentChosen = false;
    // Set while the row is filled from code: no field reports a change then.
    bool m_loading = false;
    ChangeCallback m_changed;
    BrowseCallback m_browseCallback;
    desktop::AsyncCommand *m_browse = nullptr;
};

} // namespace vintrell::app
