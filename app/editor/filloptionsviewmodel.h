#pragma once

#include "app/editor/localechoice.h"
#include "core/decimal.h"
#include "engine/plan/fillsettings.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace vintrell::app {

/// The fill's options as the editor's options row edits them: the seed, the data language and
/// the three switches. It holds what the row shows and hands every edit the user makes to the
/// editor through the change callback, which saves and plans again; it never saves or plans.
class FillOptionsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QVariant seed READ seedValue WRITE setSeedValue NOTIFY seedChanged)
    Q_PROPERTY(QVariantList locales READ localeList CONSTANT)
    Q_PROPERTY(int selectedLocaleIndex READ selectedLocaleIndex WRITE setSelectedLocaleIndex NOTIFY selectedLocaleChanged)
    Q_PROPERTY(bool emptyFirst READ emptyFirst WRITE setEmptyFirst NOTIFY emptyFirstChanged)
    Q_PROPERTY(bool fireTriggers READ fireTriggers WRITE setFireTriggers NOTIFY fireTriggersChanged)
    Q_PROPERTY(bool checkConstraints READ checkConstraints WRITE setCheckConstraints NOTIFY checkConstraintsChanged)

public:
    /// One edit: the settings it makes of the settings it is given.
    using Edit = std::function<engine::FillOptions(const engine::FillOptions &)>;
    using ChangeCallback = std::function<void(const Edit &)>;

    /// Shows the saved options and reports nothing while it is made. The languages are the 18 of
    /// `LocaleChoice::All`, and the saved one after them when it is none of those (compared
    /// exactly).
    FillOptionsViewModel(const engine::FillOptions &saved, ChangeCallback changed, QObject *parent = nullptr);

    /// The seed the fill takes, which the seed box shows. What the user gives becomes it
    /// (`FillOptionEdits::Seed`: nothing gives 1, a number is rounded half to even and held within
    /// 0 and 2147483647), and each change is reported.
    const std::optional<core::Decimal> &seed() const { return m_seed; }
    void setSeed(std::optional<core::Decimal> seed);
    QVariant seedValue() const;
    void setSeedValue(const QVariant &value);

    const QList<LocaleChoice> &locales() const { return m_locales; }
    QVariantList localeList() const;
    const std::optional<LocaleChoice> &selectedLocale() const { return m_selectedLocale; }
    /// A change to a language is reported; to none only kept.
    void setSelectedLocale(std::optional<LocaleChoice> locale);
    int selectedLocaleIndex() const;
    void setSelectedLocaleIndex(int index);

    bool emptyFirst() const { return m_emptyFirst; }
    void setEmptyFirst(bool value);
    bool fireTriggers() const { return m_fireTriggers; }
    void setFireTriggers(bool value);
    bool checkConstraints() const { return m_checkConstraints; }
    void setCheckConstraints(bool value);

signals:
    void seedChanged();
    void selectedLocaleChanged();
    void emptyFirstChanged();
    void fireTriggersChanged();
    void checkConstraintsChanged();

private:
    /// Reports `edit`, unless the row is being made.
    void Report(const Edit &edit);
    void setFlag(bool &flag, bool value, const Edit &edit, void (FillOptionsViewModel::*changed)());

    ChangeCallback m_changed;
    std::optional<core::Decimal> m_seed;
    QList<LocaleChoice> m_locales;
    std::optional<LocaleChoice> m_selectedLocale;
    bool m_emptyFirst = false;
    bool m_fireTriggers = false;
    bool m_checkConstraints = true;
    // Set only while the constructor runs: nothing is reported then.
    bool m_loading = false;
};

} // namespace vintrell::app
