/*
 * Keeps one column's row in step with two sources: what the user types and what the latest plan
 * says. Construction loads the saved settings and then applies the plan's column. After that a
 * user's edit goes through a setter to Changed, which rebuilds the settings and calls the editor's
 * callback, and a new plan comes back through Apply. The two directions share m_loading: while it
 * is set, setters still store and signal to the views but report nothing to the editor. The
 * visible limit editors are not stored; they are worked out from role, picked entry and planned
 * generator.
 */
#include "app/editor/fillcolumnviewmodel.h"

#include "app/editor/generatorchoiceviewmodel.h"
#include "app/editor/typedvalue.h"
#include "core/error.h"
#include "core/textutil.h"
#include "engine/plan/filloptionedits.h"
#include "engine/plan/generators.h"

#include <QtCore/QLocale>


namespace vintrell::app {

using engine::ColumnRole;

namespace {

// Text of spaces alone counts as not given, whatever trim says. Otherwise trim decides about the
// outer spaces: " a " comes back as "a" with it and unchanged without it.
std::optional<QString> unlessBlank(const QString &text, bool trim)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return trim ? text.trimmed() : text;
}

} // namespace

FillColumnViewModel::FillColumnViewModel(const engine::ColumnFill &column, std::optional<engine::ColumnSettings> saved,
                                         ChangeCallback changed, BrowseCallback browse, QObject *parent)
    : QObject(parent),
      m_name(column.Column().Name()),
      m_typeText(column.Column().Type() + (column.Column().Nullable() ? QStringLiteral(" null") : QString())),
      m_nullable(column.Column().Nullable()),
      m_min(QStringLiteral("")), m_max(QStringLiteral("")), m_from(QStringLiteral("")), m_to(QStringLiteral("")),
      m_values(QStringLiteral("")), m_pattern(QStringLiteral("")), m_query(QStringLiteral("")),
      m_file(QStringLiteral("")), m_fileColumn(QStringLiteral("")),
      m_changed(std::move(changed)),
      m_browseCallback(std::move(browse))
{
    // Added first, so the automatic entry is index 0 for selectedIndex. The parent given to the
    // entries makes the row own them, and they live as long as it does.
    m_automatic = new GeneratorChoiceViewModel(this);
    m_choices << m_automatic;
    for (const engine::GeneratorInfo &info : engine::Generators::All()) {
        // These two keys are offered for every column type; the other generators must fit the
        // type. This list is also what Load searches, so a saved key left out here can not be
        // picked there.
        const bool own = info.Key() == u"default" || info.Key() == u"empty";
        if (own || engine::Generators::Fits(info.Key(), column.Type()))
            m_choices << new GeneratorChoiceViewModel(info.Key(), info.Label(), info.Group(), this);
    }
    m_browse = new desktop::AsyncCommand([this](core::CancellationToken) { return BrowseAsync(); }, {}, this);

    // Load must come before Apply. Apply looks at the picked entry and at m_nullPercentChosen,
    // both set by Load, and in the other order Load would wipe the plan's empty percentage
    // whenever none was saved. The flag spans both calls, so the callback is not run for a row
    // still being made.
    m_loading = true;
    Load(saved);
    Apply(column);
    m_loading = false;
}

QQmlListProperty<GeneratorChoiceViewModel> FillColumnViewModel::choiceList()
{
    // Read-only: the view walks the entries, the row alone makes them.
    return QQmlListProperty<GeneratorChoiceViewModel>(
        this, &m_choices,
        [](QQmlListProperty<GeneratorChoiceViewModel> *list) {
            return static_cast<const QList<GeneratorChoiceViewModel *> *>(list->data)->size();
        },
        [](QQmlListProperty<GeneratorChoiceViewModel> *list, qsizetype index) {
            return static_cast<const QList<GeneratorChoiceViewModel *> *>(list->data)->at(index);
        });
}

// A pick made while loading changes the entry and signals it, but leaves texts and generator
// alone. Load relies on that because it sets the texts itself, and UseFile because it keeps them.
void FillColumnViewModel::setSelectedChoice(GeneratorChoiceViewModel *choice)
{
    if (m_selected == choice)
        return;
    m_selected = choice;
    if (!m_loading) {
        // With the flag set, the nine setters below still signal their views, but none of them
        // calls Changed. Without it the editor could be told up to nine times, with the row half
        // emptied. The empty percentage is not among the cleared fields and survives a new pick.
        m_loading = true;
        setFileColumn(QStringLiteral(""));
        setFile(QStringLiteral(""));
        setQuery(QStringLiteral(""));
        setPattern(QStringLiteral(""));
        setValues(QStringLiteral(""));
        setTo(QStringLiteral(""));
        setFrom(QStringLiteral(""));
        setMax(QStringLiteral(""));
        setMin(QStringLiteral(""));
        // Taken over at once, so the row names the new generator before the next plan arrives. An
        // entry without a key leaves the old generator standing until Apply brings the planned
        // one.
        if (choice && choice->key())
            setGenerator(*choice->key());
        m_loading = false;
        Changed();
    }
    emit selectedChoiceChanged();
    emitKind();
}

void FillColumnViewModel::setSelectedChoiceObject(GeneratorChoiceViewModel *choice)
{
    // Only an entry of this row's own list can be picked.
    if (choice && !m_choices.contains(choice))
        return;
    setSelectedChoice(choice);
}

int FillColumnViewModel::selectedIndex() const
{
    return m_choices.indexOf(m_selected);
}

void FillColumnViewModel::setSelectedIndex(int index)
{
    // An index outside the list, such as -1 from a view with nothing selected, becomes no pick.
    // Settings then names no generator, and Apply treats the row as automatic.
    setSelectedChoice(index >= 0 && index < m_choices.size() ? m_choices[index] : nullptr);
}

// Shared by the nine text setters; field is the member itself, taken by reference, and changed is
// its signal. Equal text stops here, so a view writing back what it was just told causes no new
// report.
void FillColumnViewModel::setText(QString &field, const QString &text, void (FillColumnViewModel::*changed)())
{
    if (field == text)
        return;
    field = text;
    // Comes before the signal, so isChosen and problem already match the new text when the view
    // hears of it.
    Changed();
    emit(this->*changed)();
}

void FillColumnViewModel::setMin(const QString &text) { setText(m_min, text, &FillColumnViewModel::minChanged); }
void FillColumnViewModel::setMax(const QString &text) { setText(m_max, text, &FillColumnViewModel::maxChanged); }
void FillColumnViewModel::setFrom(const QString &text) { setText(m_from, text, &FillColumnViewModel::fromChanged); }
void FillColumnViewModel::setTo(const QString &text) { setText(m_to, text, &FillColumnViewModel::toChanged); }
void FillColumnViewModel::setValues(const QString &text) { setText(m_values, text, &FillColumnViewModel::valuesChanged); }
void FillColumnViewModel::setPattern(const QString &text) { setText(m_pattern, text, &FillColumnViewModel::patternChanged); }
void FillColumnViewModel::setQuery(const QString &text) { setText(m_query, text, &FillColumnViewModel::queryChanged); }
void FillColumnViewModel::setFile(const QString &text) { setText(m_file, text, &FillColumnViewModel::fileChanged); }
void FillColumnViewModel::setFileColumn(const QString &text)
{
    setText(m_fileColumn, text, &FillColumnViewModel::fileColumnChanged);
}

// Serves both the user and the plan, told apart by m_loading. A user's 150 is stored as 100 and
// 12.5 as 12, while a percentage set during loading is stored as it comes.
void FillColumnViewModel::setNullPercent(std::optional<core::Decimal> percent)
{
    // What the user gives becomes the share the fill takes, which the box then shows.
    if (percent && !m_loading)
        percent = core::Decimal(engine::FillOptionEdits::NullPercent(*percent));
    if (m_nullPercent == percent)
        return;
    m_nullPercent = percent;
    if (!m_loading) {
        // An emptied box clears the flag, so the next Apply fills in the plan's percentage again.
        // During loading the flag is left alone; otherwise a percentage from the plan would pass
        // for the user's own and be saved with the settings.
        m_nullPercentChosen = m_nullPercent.has_value();
        Changed();
    }
    emit nullPercentChanged();
}

QVariant FillColumnViewModel::nullPercentValue() const
{
    return TypedValue::ToVariant(m_nullPercent);
}

void FillColumnViewModel::setNullPercentValue(const QVariant &value)
{
    // A value that can not be read is dropped and the percentage stays as it was.
    if (const auto percent = TypedValue::FromVariant(value))
        setNullPercent(*percent);
}

void FillColumnViewModel::setRole(ColumnRole role)
{
    if (m_role == role)
        return;
    // canChoose, fixedText, canBeEmpty and the editor kind are computed from the role on demand,
    // so their signals have to be sent from here. They go out even where the computed result stays
    // the same.
    m_role = role;
    emit roleChanged();
    emit canChooseChanged();
    emit fixedTextChanged();
    emit canBeEmptyChanged();
    emitKind();
}

void FillColumnViewModel::setGenerator(const QString &generator)
{
    if (m_generator == generator)
        return;
    m_generator = generator;
    emit generatorChanged();
    // An automatic column takes its kind from the planned generator, so a new generator can swap
    // the editor shown.
    emitKind();
}

void FillColumnViewModel::setWhy(const QString &why)
{
    if (m_why == why)
        return;
    m_why = why;
    emit whyChanged();
}

void FillColumnViewModel::setIsChosen(bool chosen)
{
    if (m_chosen == chosen)
        return;
    m_chosen = chosen;
    emit isChosenChanged();
}

void FillColumnViewModel::setProblem(std::optional<QString> problem)
{
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    emit problemChanged();
}

// The shows flags are all answers about kind(), so they are signalled together with it. Whatever
// changes an input of kind (role, generator or picked entry) has to call this, or the page keeps
// showing the old editor.
void FillColumnViewModel::emitKind()
{
    emit kindChanged();
    emit showsNumbersChanged();
    emit showsDatesChanged();
    emit showsListChanged();
    emit showsPatternChanged();
    emit showsQueryChanged();
    emit showsCsvChanged();
}

bool FillColumnViewModel::canChoose() const
{
    return m_role == ColumnRole::Value || m_role == ColumnRole::Default || m_role == ColumnRole::Empty;
}

QString FillColumnViewModel::fixedText() const
{
    switch (m_role) {
    case ColumnRole::Identity:
        return QStringLiteral("Identity");
    case ColumnRole::ForeignKey:
        return QStringLiteral("Foreign key");
    case ColumnRole::Server:
        return QStringLiteral("Set by SQL Server");
    default:
        return QStringLiteral("");
    }
}

bool FillColumnViewModel::canBeEmpty() const
{
    // m_nullable is fixed for the row, so only a role change can alter this. Default and Empty
    // columns give false even when nullable.
    return m_nullable && (m_role == ColumnRole::Value || m_role == ColumnRole::ForeignKey);
}

EditorKind FillColumnViewModel::kind() const
{
    // The user's own key wins over the planned generator, but only where the role allows a choice:
    // on a foreign key column a picked entry is passed over and the kind is None.
    if (canChoose() && m_selected && m_selected->key())
        return KindOf(m_selected->key());
    if (m_role != ColumnRole::Value)
        return EditorKind::None;
    // An automatic column shows the limits of a planned number or date generator; the list,
    // pattern, query and file editors belong to the user's own choice only.
    const EditorKind planned = KindOf(m_generator);
    return planned == EditorKind::Numbers || planned == EditorKind::Dates ? planned : EditorKind::None;
}

// Fills every editable field, with empty text where nothing was saved. It expects m_loading to be
// set; otherwise the setters would report each field, and the pick would clear texts.
void FillColumnViewModel::Load(const std::optional<engine::ColumnSettings> &saved)
{
    GeneratorChoiceViewModel *picked = m_automatic;
    if (saved && saved->Generator()) {
        // A saved key that does not fit the column is not among the choices: automatic then,
        // while the saved fill keeps the key until the user changes this column.
        for (GeneratorChoiceViewModel *choice : std::as_const(m_choices)) {
            // Case is ignored here, while KindOf compares exactly. A saved "CSV" picks the "csv"
            // entry, and from then on the entry's own spelling is used.
            if (choice->key() && core::EqualsOrdinalIgnoreCase(*choice->key(), *saved->Generator())) {
                picked = choice;
                break;
            }
        }
    }
    setSelectedChoice(picked);
    // Numbers are written in the same default locale that Number tries first, and dates in the
    // yyyy-mm-dd form that Date expects, so loaded text can be read back by Settings.
    const QLocale locale;
    const auto number = [&](const engine::OptionalDecimal &value) {
        return value ? value->ToString(locale) : QStringLiteral("");
    };
    const auto date = [](const engine::OptionalDateTime &value) {
        return value ? value->ToString(u"yyyy-MM-dd") : QStringLiteral("");
    };
    const auto text = [](const engine::OptionalText &value) { return value.value_or(QStringLiteral("")); };
    setMin(number(saved ? saved->Min() : std::nullopt));
    setMax(number(saved ? saved->Max() : std::nullopt));
    setFrom(date(saved ? saved->From() : std::nullopt));
    setTo(date(saved ? saved->To() : std::nullopt));
    QStringList values;
    if (saved)
        values = QStringList(saved->Values().begin(), saved->Values().end());
    // One value per line, the form that Settings splits again.
    setValues(values.join(u'\n'));
    setPattern(text(saved ? saved->Pattern() : std::nullopt));
    setQuery(text(saved ? saved->Query() : std::nullopt));
    setFile(text(saved ? saved->File() : std::nullopt));
    setFileColumn(text(saved ? saved->FileColumn() : std::nullopt));
    const std::optional<qint32> percent = saved ? saved->NullPercent() : std::nullopt;
    // Set directly, since setNullPercent leaves the flag alone while loading. With no saved
    // percentage the box is emptied here and Apply then puts in the plan's.
    m_nullPercentChosen = percent.has_value();
    setNullPercent(percent ? std::optional<core::Decimal>(core::Decimal(*percent)) : std::nullopt);
    setIsChosen(saved.has_value());
}

void FillColumnViewModel::Apply(const engine::ColumnFill &column)
{
    // The earlier state is put back at the end instead of plain false, because the constructor
    // calls this with loading already on.
    const bool wasLoading = std::exchange(m_loading, true);
    setRole(column.Role());
    setGenerator(column.Generator());
    setWhy(column.Why());
    // The plan's generator is an automatic choice only while the user has named none. With a named
    // entry the label is therefore not taken from the plan, and the automatic entry reads just
    // "Automatic".
    const bool automatic = !m_selected || m_selected == m_automatic;
    if (automatic && canChoose()) {
        if (const engine::GeneratorInfo *info = engine::Generators::ByKey(column.Generator()))
            m_autoLabel = info->Label();
    }
    const bool named = m_selected && m_selected->key();
    m_automatic->setLabel(named || !m_autoLabel ? QStringLiteral("Automatic")
                                                : QStringLiteral("Automatic: ") + *m_autoLabel);
    if (!m_nullPercentChosen)
        setNullPercent(core::Decimal(column.Rule().NullPercent()));
    m_loading = wasLoading;
}

// Reads every field, whichever editor is showing. Text that can not be read leaves its limit unset
// and adds a sentence to problem, so a row holding nothing but a bad number returns no settings
// and still shows a problem.
std::optional<engine::ColumnSettings> FillColumnViewModel::Settings()
{
    QStringList problems;
    engine::ColumnSettings::Fields fields;
    if (m_selected && m_selected->key())
        fields.Generator = m_selected->key();
    fields.Min = Number(m_min, QStringLiteral("smallest number"), problems);
    fields.Max = Number(m_max, QStringLiteral("largest number"), problems);
    fields.From = Date(m_from, QStringLiteral("earliest date"), problems);
    fields.To = Date(m_to, QStringLiteral("latest date"), problems);
    std::vector<QString> values;
    // Lines are trimmed and blank ones dropped: " red ", an empty line and "blue" give the two
    // values "red" and "blue".
    for (const QString &piece : m_values.split(u'\n')) {
        const QString value = piece.trimmed();
        if (!value.isEmpty())
            values.push_back(value);
    }
    // Noted before the vector is moved into the fields, since its content can not be relied on
    // afterwards.
    const bool hasValues = !values.empty();
    fields.Values = engine::TextList(std::move(values));
    // Pattern and query keep their outer spaces as typed; the file path and its column name below
    // lose them.
    fields.Pattern = unlessBlank(m_pattern, false);
    fields.Query = unlessBlank(m_query, false);
    fields.File = unlessBlank(m_file, true);
    fields.FileColumn = unlessBlank(m_fileColumn, true);
    // A percentage that came from the plan is shown but not returned. If it were, an untouched
    // automatic column would count as chosen and hold on to an old plan's figure.
    if (m_nullPercentChosen && m_nullPercent)
        fields.NullPercent = engine::FillOptionEdits::NullPercent(*m_nullPercent);
    setProblem(problems.isEmpty() ? std::nullopt : std::optional<QString>(problems.join(u' ')));

    const bool empty = !fields.Generator && !fields.Min && !fields.Max && !fields.From && !fields.To && !hasValues
                       && !fields.Pattern && !fields.Query && !fields.File && !fields.FileColumn && !fields.NullPercent;
    if (empty)
        return std::nullopt;
    return engine::ColumnSettings(std::move(fields));
}

void FillColumnViewModel::Changed()
{
    if (m_loading)
        return;
    // Settings also refreshes problem, so both are up to date before the callback runs and the
    // editor looks at the row.
    setIsChosen(Settings().has_value());
    if (m_changed)
        m_changed(this);
}

void FillColumnViewModel::UseFile(const QString &path)
{
    // Keeps the pick below from emptying the other texts, fileColumn among them, and holds back
    // reports until the single Changed at the end.
    m_loading = true;
    if (!m_selected || m_selected->key() != u"csv") {
        // Starts as the current pick, so if the list has no csv entry the selection stays
        // unchanged.
        GeneratorChoiceViewModel *csv = m_selected;
        for (GeneratorChoiceViewModel *choice : std::as_const(m_choices)) {
            if (choice->key() == u"csv") {
                csv = choice;
                break;
            }
        }
        setSelectedChoice(csv);
    }
    // Needed because a pick made while loading does not take over the entry's key.
    setGenerator(QStringLiteral("csv"));
    setFile(path);
    m_loading = false;
    Changed();
}

QCoro::Task<> FillColumnViewModel::BrowseAsync()
{
    // A copy: the row may be dropped while the picker is open, and the callback with it.
    BrowseCallback browse = m_browseCallback;
    if (!browse)
        co_return;
    // Made and awaited in separate statements, for the g++ 12 reason given in withpasswords_p.h.
    // Nothing after the wait touches the row, which may be gone by then.
    QCoro::Task<> browsing = browse(this);
    co_await browsing;
}

// Keys without limits or a source to edit, "default" and "empty" among them, fall through to None.
EditorKind FillColumnViewModel::KindOf(const std::optional<QString> &key)
{
    if (!key)
        return EditorKind::None;
    if (*key == u"amount" || *key == u"decimal" || *key == u"integer")
        return EditorKind::Numbers;
    if (*key == u"date" || *key == u"date-time")
        return EditorKind::Dates;
    if (*key == u"list")
        return EditorKind::List;
    if (*key == u"pattern")
        return EditorKind::Pattern;
    if (*key == u"sql")
        return EditorKind::Query;
    if (*key == u"csv")
        return EditorKind::Csv;
    return EditorKind::None;
}

std::optional<core::Decimal> FillColumnViewModel::Number(const QString &text, const QString &words, QStringList &problems)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The user's locale goes first, so text that both locales can read is taken the user's way;
    // the invariant form is the fallback.
    if (auto value = TypedValue::ReadNumber(trimmed, QLocale()))
        return value;
    if (auto value = TypedValue::ReadNumber(trimmed, QLocale::c()))
        return value;
    problems << QStringLiteral("The ") + words + QStringLiteral(" is not a number.");
    return std::nullopt;
}

std::optional<core::DateTime> FillColumnViewModel::Date(const QString &text, const QString &words, QStringList &problems)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // No locale is involved, unlike in Number: a date has one written form for all users.
    if (auto value = TypedValue::ReadDate(trimmed))
        return value;
    problems << QStringLiteral("The ") + words + QStringLiteral(" is not a date written as yyyy-mm-dd.");
    return std::nullopt;
}

} // namespace vintrell::app
