#include "engine/values/rowmaker.h"

#include "core/textutil.h"
#include "engine/plan/generatorkeys.h"
#include "engine/plan/indexfilter.h"
#include "engine/plentorexception.h"
#include "engine/values/fillseeds.h"
#include "engine/values/fillstate.h"
#include "engine/values/fillvalues.h"
#include "fakedata/person.h"
#include "fakedata/randomizer.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>

namespace vintrell::engine {

namespace {

// The remakes of one row's clashing unique columns, and the rows in a row that may fail so.
constexpr qint32 MaxRemakes = 40;
constexpr qint32 MaxFailures = 50;
// From this remake on, a single-column unique text gets the attempt number written into it.
constexpr qint32 DistinctFrom = 21;

bool isUserContent(const QString &key)
{
    return key == GeneratorKeys::List || key == GeneratorKeys::Pattern || key == GeneratorKeys::Sql
        || key == GeneratorKeys::Csv;
}

bool isWholeKind(ValueKind kind)
{
    return kind == ValueKind::Byte || kind == ValueKind::Int16 || kind == ValueKind::Int32 || kind == ValueKind::Int64;
}

bool isFloatKind(ValueKind kind)
{
    return kind == ValueKind::Single || kind == ValueKind::Double;
}

qint64 wholeOf(const FillValue &value)
{
    return std::visit([](const auto &v) -> qint64 {
        if constexpr (std::is_integral_v<std::decay_t<decltype(v)>>)
            return qint64(v);
        else
            return 0;
    }, value);
}

double doubleOf(const FillValue &value)
{
    if (const auto *f = std::get_if<float>(&value))
        return *f;
    if (const auto *d = std::get_if<double>(&value))
        return *d;
    if (const auto *m = std::get_if<core::Decimal>(&value))
        return m->ToDouble();
    return double(wholeOf(value));
}

// The value before `value` in a column of `type`, as `RowMaker::Step` goes after it; the value
// itself when there is none.
FillValue StepBack(const FillValue &value, const FillType &type)
{
    try {
        if (const auto *v = std::get_if<core::DateTime>(&value))
            return type.Family() == FillFamily::Date ? v->AddDays(-1) : v->AddSeconds(-1);
        if (const auto *v = std::get_if<core::DateTimeOffset>(&value))
            return core::DateTimeOffset(v->ClockDateTime().AddSeconds(-1), v->Offset());
        if (const auto *v = std::get_if<core::TimeSpan>(&value))
            return core::TimeSpan(v->Ticks() - core::TimeSpan::TicksPerSecond);
        if (const auto *v = std::get_if<float>(&value))
            return *v - 1.0f;
        if (const auto *v = std::get_if<double>(&value))
            return *v - 1.0;
        const core::Decimal step = type.Family() == FillFamily::Decimal ? FillType::Pow10(-type.Scale()) : core::Decimal(1);
        return FillValues::Decimal(value) - step;
    } catch (const core::Error &) {
        return value;
    }
}

} // namespace

/// One planned key: the positions of its written columns with their places in the key.
struct RowMaker::Key
{
    KeyFill fill;
    std::vector<int> positions;  ///< written key columns, in key order
    std::vector<int> places;     ///< each one's place in the key (and the parent tuple)
    bool required = false;
    qint32 nullShare = 0;
    const ParentPool *pool = nullptr;
    std::optional<std::vector<qsizetype>> queue;
    size_t taken = 0;
    /// What the table's check constraints let each written key column hold; a key whose columns
    /// have none picks from the whole pool.
    std::vector<ColumnLimits> limits;
    bool limited = false;
    /// The pool's rows that keep the limits, of its first `scanned` rows.
    std::vector<qsizetype> passing;
    qsizetype scanned = 0;
};

struct RowMaker::Unique
{
    std::vector<int> positions; ///< -1 for a column that is not written (always NULL here)
    std::vector<ColumnForm> forms;
    std::vector<bool> nullsOutside; ///< a NULL there puts the row outside the index's filter
    QSet<QString> *keys = nullptr;
    bool single = false;
};

struct RowMaker::FedPool
{
    ParentPool *pool = nullptr;
    std::vector<int> positions;
};

RowMaker::RowContext::RowContext(const RowMaker &maker, qint32 row) : m_maker(maker), m_row(row) { }

RowMaker::RowContext::~RowContext() = default;

fakedata::Person *RowMaker::RowContext::Person()
{
    if (!m_maker.m_sharedPerson)
        return nullptr;
    if (!m_person) {
        const qint32 seed = FillSeeds::Person(m_maker.m_tableSeed, m_row, m_attempt);
        if (m_maker.m_rowPerson)
            m_maker.m_rowPerson->Reseed(seed);
        else
            m_maker.m_rowPerson = std::make_unique<fakedata::Person>(m_maker.m_language, seed, m_maker.m_reference);
        m_person = m_maker.m_rowPerson.get();
    }
    return m_person;
}

void RowMaker::RowContext::Next()
{
    ++m_attempt;
    m_person = nullptr;
}

RowMaker::RowMaker(TableFill table, const FillOptions &options, FillState &state, core::DateTime reference)
    : m_table(std::move(table)), m_fullName(m_table.FullName()), m_state(state), m_language(options.Locale()), m_reference(reference),
      m_tableSeed(FillSeeds::Table(options.Seed(), m_table.FullName()))
{
    const QString fullName = m_table.FullName();
    m_columns = m_table.Written();
    for (const ColumnFill &column : m_columns)
        m_forms.push_back(ColumnForm::Of(column));
    m_keyRandom = std::make_unique<fakedata::Randomizer>(FillSeeds::Keys(m_tableSeed));

    int personColumns = 0;
    for (const ColumnFill &column : m_columns) {
        const bool person = column.Role() == ColumnRole::Value && ColumnMaker::IsPersonGenerator(column.Generator());
        m_person.push_back(person);
        personColumns += person ? 1 : 0;
    }
    m_sharedPerson = personColumns > 1;

    const TableSettings *settings = options.Tables().find(fullName);
    const NameMap<ColumnSettings> chosen = settings ? settings->Columns() : NameMap<ColumnSettings>();
    const ColumnMaker::Owner owner{m_table, &m_state, m_language, m_reference, m_tableSeed, chosen};
    for (const ColumnFill &column : m_columns)
        m_makers.push_back(column.Role() == ColumnRole::Value ? std::make_unique<ColumnMaker>(owner, column) : nullptr);
    for (int i = 0; i < int(m_columns.size()); ++i)
        if (m_columns[size_t(i)].Role() == ColumnRole::Value && m_columns[size_t(i)].Generator() == GeneratorKeys::Sequence)
            m_sequences.push_back(i);
    // What a column may hold, as the table's check constraints and the user's own limits on a
    // column they chose say.
    const auto limitsOf = [&](int position) {
        const ColumnFill &column = m_columns[size_t(position)];
        return ColumnLimits::Of(m_table.Table(), column, column.Chosen() ? chosen.find(column.Name()) : nullptr);
    };

    const QString prefix = fullName + QLatin1Char('|');
    for (auto &[name, pool] : m_state.ParentRows) {
        if (name.size() <= prefix.size() || !core::EqualsOrdinalIgnoreCase(QStringView(name).left(prefix.size()), prefix))
            continue;
        FedPool fed{&pool, {}};
        for (const QString &column : name.mid(prefix.size()).split(QLatin1Char(',')))
            fed.positions.push_back(Position(column));
        if (std::ranges::find(fed.positions, -1) == fed.positions.end())
            m_fedPools.push_back(std::move(fed));
    }

    for (const KeyFill &fill : m_table.Keys()) {
        Key key;
        key.fill = fill;
        const TextList &columns = fill.Columns();
        // Only the written key columns are set: one left to its default or computed by the
        // server is SQL Server's, and a key with none written is left alone.
        for (int place = 0; place < int(columns.size()); ++place) {
            const int position = Position(columns[size_t(place)]);
            if (position < 0)
                continue;
            key.positions.push_back(position);
            key.places.push_back(place);
            key.required = key.required || !m_columns[size_t(position)].Column().Nullable();
            key.limits.push_back(limitsOf(position));
            key.limited = key.limited || !key.limits.back().IsEmpty();
        }
        if (!key.positions.empty())
            key.nullShare = m_columns[size_t(key.positions.front())].Rule().NullPercent();
        const auto found = m_state.ParentRows.find(FillState::PoolName(fill.Parent(), fill.ParentColumns()));
        key.pool = found == m_state.ParentRows.end() ? nullptr : &found->second;
        m_keys.push_back(std::move(key));
    }

    for (const UniqueFill &fill : m_table.Uniques()) {
        Unique unique;
        const sql::IndexInfo *index = nullptr;
        for (const sql::IndexInfo &candidate : m_table.Table().Indexes()) {
            if (core::EqualsOrdinalIgnoreCase(candidate.Name(), fill.Name())) {
                index = &candidate;
                break;
            }
        }
        for (const QString &name : fill.Columns()) {
            const int position = Position(name);
            unique.positions.push_back(position);
            unique.forms.push_back(position < 0 ? ColumnForm() : m_forms[size_t(position)]);
            unique.nullsOutside.push_back(index && index->Filter() && IndexFilter::LeavesOutNulls(*index->Filter(), name));
        }
        unique.keys = &m_state.UniqueKeys[fullName + QLatin1Char('|') + fill.Name()];
        unique.single = fill.Columns().size() == 1;
        m_uniques.push_back(std::move(unique));
    }
    m_rowKeys.resize(m_uniques.size());

    for (const OrderFill &order : m_table.Orders()) {
        const int lower = Position(order.Lower());
        const int upper = Position(order.Upper());
        if (lower < 0 || upper < 0)
            continue;
        m_orders.emplace_back(lower, upper);
        m_orderStrict.push_back(order.Strict());
        m_orderNames.push_back(order.Name());
        m_orderLimits.emplace_back(limitsOf(lower), limitsOf(upper));
    }
}

RowMaker::~RowMaker() = default;

int RowMaker::Position(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (core::EqualsOrdinalIgnoreCase(m_columns[i].Name(), name))
            return int(i);
    return -1;
}

RowMaker::RowSequence RowMaker::Rows(std::optional<qint32> limit)
{
    return RowSequence(*this, limit ? std::min(*limit, m_table.Rows()) : m_table.Rows());
}

const FillRow *RowMaker::RowSequence::Next()
{
    RowMaker &maker = *m_maker;
    const auto note = [&maker](const QString &why) {
        const QLocale locale;
        maker.m_notes << QStringLiteral("%1 got %2 of %3 rows, as %4.")
                             .arg(maker.m_table.FullName(), core::FormatN0(maker.m_made, locale),
                                  core::FormatN0(maker.m_table.Rows(), locale), why);
    };
    while (!m_done && maker.m_made < m_target) {
        std::optional<QString> reason;
        const bool made = maker.MakeRow(m_rowNumber, m_row, reason);
        if (made) {
            m_failures = 0;
            ++maker.m_made;
            ++m_rowNumber;
            return &m_row;
        }
        if (reason) {
            note(*reason);
            m_done = true;
        } else if (++m_failures < MaxFailures) {
            ++m_rowNumber;
        } else {
            note(QStringLiteral("its unique values ran out"));
            m_done = true;
        }
    }
    m_done = true;
    return nullptr;
}

bool RowMaker::RowSequence::NextInto(FillRow &row)
{
    if (!Next())
        return false;
    row.swap(m_row);
    return true;
}

std::optional<QString> RowMaker::NextIdentity(int position, FillRow &row)
{
    const ColumnFill &column = m_columns[size_t(position)];
    if (!m_identity || m_identity->position != position) {
        // Looked up once per table: only this maker moves the table's identity while it lives,
        // and the map's entries stay where they are.
        const QString &fullName = m_fullName;
        auto next = m_state.NextIdentity.find(fullName);
        if (next == m_state.NextIdentity.end())
            next = m_state.NextIdentity.emplace(fullName, FillState::Whole(column.Column().IdentitySeed(), 1)).first;
        auto step = m_state.IdentityStep.find(fullName);
        if (step == m_state.IdentityStep.end())
            step = m_state.IdentityStep.emplace(fullName, FillState::Whole(column.Column().IdentityIncrement(), 1)).first;
        IdentityCursor cursor{.position = position,
                              .next = &next->second,
                              .step = step->second,
                              .exhausted = m_state.Exhausted.contains(fullName),
                              .min = column.Type().MinValue(),
                              .max = column.Type().MaxValue(),
                              .whole = std::nullopt};
        // Whole bounds within 64 bits compare as integers, exactly as the decimals would.
        try {
            if (core::Decimal::Truncate(cursor.min) == cursor.min && core::Decimal::Truncate(cursor.max) == cursor.max)
                cursor.whole = std::pair<qint64, qint64>(cursor.min.ToInt64(), cursor.max.ToInt64());
        } catch (const core::Error &) {
        }
        m_identity = cursor;
    }
    IdentityCursor &identity = *m_identity;
    // A converted identity would be clamped to the type and repeat its last value: the table
    // ends where the type (or the 64-bit range) has no value left.
    const qint64 next = *identity.next;
    const bool inside = identity.whole ? next >= identity.whole->first && next <= identity.whole->second
                                       : !(core::Decimal(static_cast<long long>(next)) < identity.min
                                           || core::Decimal(static_cast<long long>(next)) > identity.max);
    if (identity.exhausted || !inside)
        return QStringLiteral("its identity column %1 has no values left").arg(column.Name());
    row[size_t(position)] = FillValues::Convert(next, m_forms[size_t(position)], column.Name());
    if (__builtin_add_overflow(next, identity.step, identity.next)) {
        m_state.Exhausted.insert(m_fullName);
        identity.exhausted = true;
    }
    return std::nullopt;
}

bool RowMaker::MakeRow(qint32 rowNumber, FillRow &row, std::optional<QString> &reason)
{
    const fakedata::Randomizer::Hold hold;
    RowContext context(*this, rowNumber);
    row.assign(m_columns.size(), FillValue());
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const ColumnRole role = m_columns[i].Role();
        if (role == ColumnRole::Identity) {
            reason = NextIdentity(int(i), row);
            if (reason)
                return false;
        } else if (role == ColumnRole::Value) {
            row[i] = m_makers[i]->Make(engine::RowContext{m_person[i] ? context.Person() : nullptr});
        }
    }
    // A numbered column past the last number it may hold makes NULL and is named in the state.
    for (const int i : m_sequences) {
        if (isNull(row[size_t(i)]) && m_state.Exhausted.contains(m_fullName + QLatin1Char('|') + m_columns[size_t(i)].Name())) {
            reason = QStringLiteral("its numbered column %1 has no values left").arg(m_columns[size_t(i)].Name());
            return false;
        }
    }
    for (int k = 0; k < int(m_keys.size()); ++k) {
        if (m_keys[size_t(k)].fill.LeftEmpty())
            continue;
        reason = PickParent(k, row);
        if (reason)
            return false;
    }
    reason = KeepOrder(row);
    if (reason)
        return false;
    for (qint32 attempt = 1;; ++attempt) {
        const std::vector<int> clashes = Clashes(row);
        if (clashes.empty()) {
            Keep(row);
            return true;
        }
        if (attempt > MaxRemakes)
            return false;
        reason = MakeAgain(clashes, row, context, attempt);
        if (reason)
            return false;
    }
}

std::vector<int> RowMaker::Clashes(const FillRow &row)
{
    std::vector<int> clashes;
    for (size_t u = 0; u < m_uniques.size(); ++u) {
        const Unique &unique = m_uniques[u];
        m_scratch.clear();
        bool filteredOut = false;
        for (size_t i = 0; i < unique.positions.size(); ++i) {
            const int position = unique.positions[i];
            m_scratch.push_back(position < 0 ? FillValue() : row[size_t(position)]);
            // A NULL that the index's filter leaves out ("WHERE c IS NOT NULL", "WHERE c > 0")
            // puts the row outside the index: it clashes with nothing and leaves no key. Any
            // other NULL is inside, and the index counts it equal to every other NULL there.
            filteredOut = filteredOut || (position >= 0 && unique.nullsOutside[i] && isNull(m_scratch.back()));
        }
        if (filteredOut) {
            m_rowKeys[u].clear();
            continue;
        }
        // Every key is kept, also after a clash: `Keep` adds them once no set clashes.
        m_rowKeys[u] = FillValues::Key(m_scratch, unique.forms);
        if (unique.keys->contains(m_rowKeys[u]))
            clashes.push_back(int(u));
    }
    return clashes;
}

std::optional<QString> RowMaker::MakeAgain(const std::vector<int> &clashes, FillRow &row, RowContext &context,
                                           qint32 attempt)
{
    std::vector<int> positions;
    const auto add = [&positions](int position) {
        if (position >= 0 && std::ranges::find(positions, position) == positions.end())
            positions.push_back(position);
    };
    bool single = false;
    for (const int u : clashes) {
        single = single || m_uniques[size_t(u)].single;
        for (const int position : m_uniques[size_t(u)].positions)
            add(position);
    }
    // The person's fields are remade together, so a row never mixes two people.
    if (m_sharedPerson && std::ranges::any_of(positions, [this](int p) { return bool(m_person[size_t(p)]); }))
        for (int p = 0; p < int(m_columns.size()); ++p)
            if (m_person[size_t(p)])
                add(p);
    context.Next();
    for (const int p : positions) {
        const ColumnFill &column = m_columns[size_t(p)];
        if (column.Role() != ColumnRole::Value || column.Generator() == GeneratorKeys::Sequence)
            continue;
        const auto make = [&] { return m_makers[size_t(p)]->Make(engine::RowContext{m_person[size_t(p)] ? context.Person() : nullptr}); };
        FillValue value = make();
        // A clash is of a value (the planner keeps a share of NULLs only where the index's
        // filter leaves them out), so the row keeps its draw of holding one: remakes must not
        // move the column's share of NULLs.
        if (!isNull(row[size_t(p)]) && column.Rule().NullPercent() > 0)
            for (int draw = 0; draw < MaxRemakes && isNull(value); ++draw)
                value = make();
        if (attempt >= DistinctFrom && single && !isUserContent(column.Generator()))
            if (const auto *text = std::get_if<QString>(&value))
                value = FillValues::Convert(Distinct(*text, attempt), m_forms[size_t(p)], column.Name());
        row[size_t(p)] = std::move(value);
    }
    for (int k = 0; k < int(m_keys.size()); ++k) {
        const Key &key = m_keys[size_t(k)];
        if (key.fill.LeftEmpty() || std::ranges::none_of(key.positions, [&positions](int p) {
                return std::ranges::find(positions, p) != positions.end();
            }))
            continue;
        std::optional<QString> reason = PickParent(k, row);
        if (reason)
            return reason;
    }
    return KeepOrder(row);
}

QString RowMaker::Distinct(const QString &text, qint32 n)
{
    const qsizetype at = text.indexOf(QLatin1Char('@'), 1);
    QString result = text;
    if (at > 0)
        return result.insert(at, QString::number(n));
    return result + QString::number(n);
}

std::optional<QString> RowMaker::PickParent(int index, FillRow &row)
{
    Key &key = m_keys[size_t(index)];
    if (key.positions.empty())
        return std::nullopt;
    if (!key.required && key.nullShare > 0) {
        const int draw = m_keyRandom->Number(1, 100);
        if (key.nullShare >= draw) {
            Set(key, nullptr, -1, row);
            return std::nullopt;
        }
    }
    static const ParentPool none;
    const ParentPool &pool = key.pool ? *key.pool : none;
    // A key whose columns are held by check constraints points only at parent rows that keep
    // them; SQL Server would refuse any other.
    const auto outside = [&key] {
        return QStringLiteral("%1 has no rows for %2 to point to within its check constraints").arg(key.fill.Parent(), key.fill.Name());
    };
    if (key.fill.OnePerParent()) {
        std::vector<qsizetype> &queue = Unused(index, pool);
        if (key.taken < queue.size()) {
            Set(key, &pool, queue[key.taken++], row);
            return std::nullopt;
        }
        if (key.required && key.limited && key.taken == 0 && !pool.IsEmpty())
            return outside();
        if (key.required)
            return QStringLiteral("every row of %1 is used once by %2").arg(key.fill.Parent(), key.fill.Name());
    } else if (!pool.IsEmpty() && !key.limited) {
        Set(key, &pool, m_keyRandom->Number(0, int(pool.Count() - 1)), row);
        return std::nullopt;
    } else if (const std::vector<qsizetype> &passing = Passing(key, pool); !passing.empty()) {
        Set(key, &pool, passing[size_t(m_keyRandom->Number(0, int(passing.size() - 1)))], row);
        return std::nullopt;
    } else if (key.fill.IsSelf()) {
        if (key.required) {
            SetSelf(key, row);
            for (size_t j = 0; j < key.positions.size(); ++j)
                if (!key.limits[j].Keeps(row[size_t(key.positions[j])]))
                    return outside();
            return std::nullopt;
        }
    } else if (key.required) {
        if (key.limited && !pool.IsEmpty())
            return outside();
        return QStringLiteral("%1 has no rows for %2 to point to").arg(key.fill.Parent(), key.fill.Name());
    }
    Set(key, nullptr, -1, row);
    return std::nullopt;
}

std::vector<qsizetype> &RowMaker::Unused(int index, const ParentPool &pool)
{
    Key &key = m_keys[size_t(index)];
    if (!key.queue) {
        // The parent rows there are now, in a shuffled order kept for the rest of the table:
        // rows added to the pool later never enter it.
        std::vector<qsizetype> rows(size_t(pool.Count()));
        for (qsizetype i = 0; i < pool.Count(); ++i)
            rows[size_t(i)] = i;
        key.queue.emplace();
        key.queue->reserve(rows.size());
        for (const qsizetype row : m_keyRandom->Shuffle(rows))
            if (!key.limited || Passes(key, pool, row))
                key.queue->push_back(row);
    }
    return *key.queue;
}

bool RowMaker::Passes(const Key &key, const ParentPool &pool, qsizetype tuple) const
{
    for (size_t j = 0; j < key.positions.size(); ++j) {
        const int position = key.positions[j];
        const int place = key.places[j];
        if (place >= pool.Width() || key.limits[j].IsEmpty())
            continue;
        try {
            const FillValue value = FillValues::Convert(pool.Row(tuple)[size_t(place)], m_forms[size_t(position)],
                                                        m_columns[size_t(position)].Name());
            if (!key.limits[j].Keeps(value))
                return false;
        } catch (const PlentorException &) {
            return false; // a parent value the column can not take is never picked
        }
    }
    return true;
}

const std::vector<qsizetype> &RowMaker::Passing(Key &key, const ParentPool &pool) const
{
    // The pool may grow while the table is made (a key into its own table): only rows added
    // since the last look are tested.
    for (; key.scanned < pool.Count(); ++key.scanned)
        if (key.limited && Passes(key, pool, key.scanned))
            key.passing.push_back(key.scanned);
    return key.passing;
}

void RowMaker::Set(const Key &key, const ParentPool *pool, qsizetype tuple, FillRow &row) const
{
    for (size_t j = 0; j < key.positions.size(); ++j) {
        const int position = key.positions[j];
        const int place = key.places[j];
        row[size_t(position)] = pool && place < pool->Width()
                                    ? FillValues::Convert(pool->Row(tuple)[size_t(place)], m_forms[size_t(position)],
                                                          m_columns[size_t(position)].Name())
                                    : FillValue();
    }
}

void RowMaker::SetSelf(const Key &key, FillRow &row) const
{
    // The row points at itself: its own values of the parent columns, as made so far.
    for (size_t j = 0; j < key.positions.size(); ++j) {
        const int position = key.positions[j];
        const TextList &parents = key.fill.ParentColumns();
        const size_t place = size_t(key.places[j]);
        const int parent = place < parents.size() ? Position(parents[place]) : -1;
        row[size_t(position)] = parent < 0 ? FillValue()
                                           : FillValues::Convert(row[size_t(parent)], m_forms[size_t(position)],
                                                                 m_columns[size_t(position)].Name());
    }
}

std::optional<std::strong_ordering> RowMaker::Compare(const FillValue &a, const FillValue &b)
{
    const ValueKind ka = kindOf(a);
    const ValueKind kb = kindOf(b);
    const auto number = [](ValueKind k) { return isWholeKind(k) || isFloatKind(k) || k == ValueKind::Decimal; };
    if (number(ka) && number(kb)) {
        if (isWholeKind(ka) && isWholeKind(kb))
            return wholeOf(a) <=> wholeOf(b);
        if (isFloatKind(ka) || isFloatKind(kb)) {
            const double x = doubleOf(a);
            const double y = doubleOf(b);
            if (std::isnan(x) || std::isnan(y))
                return std::nullopt;
            return x < y ? std::strong_ordering::less : x > y ? std::strong_ordering::greater : std::strong_ordering::equal;
        }
        const auto decimal = [](const FillValue &v) {
            const auto *d = std::get_if<core::Decimal>(&v);
            return d ? *d : core::Decimal(static_cast<long long>(wholeOf(v)));
        };
        return decimal(a) <=> decimal(b);
    }
    if (ka != kb)
        return std::nullopt;
    if (const auto *x = std::get_if<core::DateTime>(&a))
        return x->Ticks() <=> std::get<core::DateTime>(b).Ticks();
    if (const auto *x = std::get_if<core::DateTimeOffset>(&a))
        return x->UtcTicks() <=> std::get<core::DateTimeOffset>(b).UtcTicks();
    if (const auto *x = std::get_if<core::TimeSpan>(&a))
        return x->Ticks() <=> std::get<core::TimeSpan>(b).Ticks();
    return std::nullopt;
}

std::optional<QString> RowMaker::KeepOrder(FillRow &row) const
{
    for (size_t o = 0; o < m_orders.size(); ++o) {
        const auto [l, u] = m_orders[o];
        FillValue &lower = row[size_t(l)];
        FillValue &upper = row[size_t(u)];
        if (isNull(lower) || isNull(upper))
            continue;
        std::optional<std::strong_ordering> order = Compare(lower, upper);
        if (!order)
            continue;
        const auto &[lowerLimits, upperLimits] = m_orderLimits[o];
        const auto convert = [this](const FillValue &value, int position) {
            return FillValues::Convert(value, m_forms[size_t(position)], m_columns[size_t(position)].Name());
        };
        const auto cannot = [&] {
            return QStringLiteral("its columns %1 and %2 can not keep the order of %3")
                .arg(m_columns[size_t(l)].Name(), m_columns[size_t(u)].Name(), m_orderNames[o]);
        };
        if (*order == std::strong_ordering::greater) {
            std::swap(lower, upper);
            // Columns of different kinds (int and bigint) each take the other's value in their
            // own kind.
            if (kindOf(lower) != kindOf(upper)) {
                lower = convert(lower, l);
                upper = convert(upper, u);
            }
            // Swapped, a value may leave what its column may hold (the two columns' checks
            // differ): both take the one of them that both columns may hold.
            if (!lowerLimits.Keeps(lower) || !upperLimits.Keeps(upper)) {
                const FillValue first = convert(lower, u), second = convert(upper, l);
                if (lowerLimits.Keeps(lower) && upperLimits.Keeps(first)) {
                    upper = first;
                } else if (upperLimits.Keeps(upper) && lowerLimits.Keeps(second)) {
                    lower = second;
                } else {
                    return cannot();
                }
                order = Compare(lower, upper);
                if (!order || *order == std::strong_ordering::greater)
                    return cannot();
            }
        }
        if (m_orderStrict[o] && *order == std::strong_ordering::equal) {
            // The upper value one step on; when that is past what its column may hold (its
            // type's end, a check constraint, the user's limit), the lower value one step back.
            const FillValue up = convert(Step(upper, m_columns[size_t(u)].Type()), u);
            if (Compare(lower, up) == std::strong_ordering::less && upperLimits.Keeps(up)) {
                upper = up;
                continue;
            }
            const FillValue down = convert(StepBack(lower, m_columns[size_t(l)].Type()), l);
            if (Compare(down, upper) == std::strong_ordering::less && lowerLimits.Keeps(down)) {
                lower = down;
                continue;
            }
            return cannot();
        }
    }
    return std::nullopt;
}

FillValue RowMaker::Step(const FillValue &value, const FillType &type)
{
    try {
        if (const auto *v = std::get_if<core::DateTime>(&value))
            return type.Family() == FillFamily::Date ? v->AddDays(1) : v->AddSeconds(1);
        if (const auto *v = std::get_if<core::DateTimeOffset>(&value))
            return core::DateTimeOffset(v->ClockDateTime().AddSeconds(1), v->Offset());
        if (const auto *v = std::get_if<core::TimeSpan>(&value))
            return core::TimeSpan(v->Ticks() + core::TimeSpan::TicksPerSecond);
        if (const auto *v = std::get_if<float>(&value))
            return *v + 1.0f;
        if (const auto *v = std::get_if<double>(&value))
            return *v + 1.0;
        const core::Decimal step = type.Family() == FillFamily::Decimal ? FillType::Pow10(-type.Scale()) : core::Decimal(1);
        return FillValues::Decimal(value) + step;
    } catch (const core::Error &) {
        // Nothing follows the largest value of its kind: it stays, and SQL Server's check
        // decides.
        return value;
    }
}

void RowMaker::Keep(const FillRow &row)
{
    for (size_t u = 0; u < m_uniques.size(); ++u)
        if (!m_rowKeys[u].isEmpty()) // empty: the row is outside a filtered index
            m_uniques[u].keys->insert(m_rowKeys[u]);
    for (FedPool &fed : m_fedPools) {
        if (fed.pool->Count() >= FillState::MaxRows)
            continue;
        m_scratch.clear();
        for (const int position : fed.positions)
            m_scratch.push_back(row[size_t(position)]);
        if (std::ranges::none_of(m_scratch, isNull))
            fed.pool->Add(m_scratch);
    }
}

} // namespace vintrell::engine
