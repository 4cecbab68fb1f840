#include "fakedata/tokenizer.h"

#include "fakedata/datasettemplates.h"

#include "core/textutil.h"
#include "fakedata/errors.h"
#include "fakedata/semblaexception.h"

#include <algorithm>
#include <vector>

namespace vintrell::fakedata {

namespace {

struct MustashCall
{
    QString callText;
    QString name;
    QStringList arguments;
};

MustashCall ParseMustashText(const QString &str, qsizetype start, qsizetype end)
{
    MustashCall call;
    call.callText = str.mid(start + 2, end - start - 2);
    call.callText.remove(QStringLiteral("}}"));
    call.callText.remove(QStringLiteral("{{"));
    const qsizetype open = call.callText.indexOf(u'(');
    if (open < 0) {
        // A name without parentheses is taken as it stands, blanks included.
        call.name = core::ToUpperInvariant(call.callText);
        return call;
    }
    call.name = core::ToUpperInvariant(call.callText.left(open).trimmed());
    const qsizetype close = call.callText.indexOf(u')', open + 1);
    if (close < 0) {
        throw core::ArgumentError(
            QStringLiteral("str"),
            QStringLiteral("The method call '%1' is missing a terminating ')' character.").arg(call.callText));
    }
    // GetArgumentsString: split at every ",", drop empty pieces, trim the rest.
    const QString argumentText = call.callText.mid(open + 1, close - open - 1);
    for (const QString &piece : argumentText.split(u',', Qt::SkipEmptyParts))
        call.arguments << piece.trimmed();
    return call;
}

const MustashMethod *FindMustashMethod(const QList<MustashMethod> &group, qsizetype argumentCount)
{
    QList<const MustashMethod *> ordered;
    for (const MustashMethod &m : group)
        ordered << &m;
    std::stable_sort(ordered.begin(), ordered.end(), [argumentCount](const MustashMethod *a, const MustashMethod *b) {
        return a->OptionalArgs - argumentCount < b->OptionalArgs - argumentCount;
    });
    for (const MustashMethod *m : ordered) {
        const qsizetype parameters = m->Method.Parameters.size();
        if (parameters >= argumentCount && m->OptionalArgs + argumentCount >= parameters)
            return m;
    }
    return nullptr;
}

QList<std::any> ConvertStringArgumentsToObjects(const MustashMethod &method, const QStringList &arguments)
{
    const QString list = arguments.join(u',');
    QList<std::any> values;
    const auto &parameters = method.Method.Parameters;
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        if (i >= arguments.size()) {
            values << parameters[i].Default;
            continue;
        }
        try {
            values << parameters[i].Convert(arguments[i]);
        } catch (const OverflowError &) {
            throw ArgumentOutOfRangeError(
                QStringLiteral("str"),
                QStringLiteral("One of the arguments for %1 is out of supported range. Argument list: %2")
                    .arg(method.Name, list));
        } catch (const FormatError &) {
            throw core::ArgumentError(
                QStringLiteral("str"),
                QStringLiteral("One of the arguments for %1 cannot be converted to target type. Argument list: %2")
                    .arg(method.Name, list));
        } catch (const std::exception &) {
            throw core::ArgumentError(
                QStringLiteral("str"),
                QStringLiteral("Cannot parse arguments for %1. Argument list: %2").arg(method.Name, list));
        }
    }
    return values;
}

/// A call of the process-wide registry that was resolved before: the text between its braces as
/// it stood, its name, the chosen method and the converted arguments. Resolving depends only on
/// that text and the registry, which never changes once built.
struct ResolvedCall
{
    QString slice;
    QString name;
    const MustashMethod *method = nullptr;
    QList<std::any> values;
};

/// How many resolved calls a thread keeps; past it the oldest half is dropped. Templates repeat
/// a handful of calls, so a short list searched in order is enough.
constexpr std::size_t MaxResolvedCalls = 64;

/// Per thread, so it needs no lock.
std::vector<ResolvedCall> &resolvedCalls()
{
    thread_local std::vector<ResolvedCall> calls;
    return calls;
}

const ResolvedCall *findResolved(QStringView slice)
{
    for (const ResolvedCall &call : resolvedCalls()) {
        if (call.slice.size() == slice.size() && QStringView(call.slice) == slice)
            return &call;
    }
    return nullptr;
}

void keepResolved(ResolvedCall call)
{
    std::vector<ResolvedCall> &calls = resolvedCalls();
    if (calls.size() >= MaxResolvedCalls)
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(MaxResolvedCalls / 2));
    calls.push_back(std::move(call));
}

/// The first target whose class is exactly the declaring class, or null.
void *findTarget(const QList<TemplateTarget> &dataSets, const std::type_index &declaring)
{
    for (const TemplateTarget &t : dataSets) {
        if (t.Type == declaring && t.Object)
            return t.Object;
    }
    return nullptr;
}

[[noreturn]] void throwMissingDataSet(const QString &name)
{
    throw core::ArgumentError(
        QStringLiteral("dataSets"),
        QStringLiteral("Can't parse %1 because the dataset was not provided in the dataSets parameter.").arg(name));
}

} // namespace

const TemplateRegistry &Tokenizer::MustashMethods()
{
    // Built once, under the language's one-time initialisation, then only read. Every template
    // source adds its methods here, in the order of the hub's sources: the randomizer, then the
    // data sets (hacker, phone_number, name, lorem, image, finance, address, date, company,
    // internet, commerce, system, database, rant, vehicle, music) as each is built.
    static const TemplateRegistry registry = [] {
        TemplateRegistry r;
        RegisterRandomizerTemplates(r);
        RegisterDataSetTemplates(r);
        return r;
    }();
    return registry;
}

QString Tokenizer::Parse(const QString &str, const QList<TemplateTarget> &dataSets)
{
    return Parse(str, dataSets, MustashMethods());
}

QString Tokenizer::Parse(const QString &str, const QList<TemplateTarget> &dataSets, const TemplateRegistry &registry)
{
    // Only the process-wide registry lives as long as the kept calls that point into it.
    const bool keepCalls = &registry == &MustashMethods();
    QString text = str;
    // Calls are evaluated one at a time from the left; a result holding another call is
    // expanded too. A loop, not recursion, so no template can exhaust the stack. The text
    // before a replaced call holds neither "{{" nor "}}", so the next search starts where the
    // result may have made one with the last character before it.
    qsizetype from = 0;
    for (int calls = 0;; ++calls) {
        const qsizetype start = text.indexOf(QLatin1String("{{"), from);
        const qsizetype end = text.indexOf(QLatin1String("}}"), from);
        if (start < 0 && end < 0)
            return text;
        if (end < 0) {
            throw ArgumentOutOfRangeError(
                QStringLiteral("str"),
                QStringLiteral("The template '%1' has a '{{' without a closing '}}' after it.").arg(text));
        }
        if (start < 0 || end < start + 2) {
            throw ArgumentOutOfRangeError(
                QStringLiteral("str"),
                QStringLiteral("The template '%1' has a '}}' without an opening '{{' before it.").arg(text));
        }
        if (calls >= MaxCalls) {
            throw SemblaException(
                QStringLiteral("The template keeps producing new calls; it was stopped after %1 calls.").arg(MaxCalls));
        }

        const QStringView slice = QStringView(text).mid(start + 2, end - start - 2);
        const MustashMethod *method = nullptr;
        QList<std::any> values;
        void *target = nullptr;
        if (const ResolvedCall *resolved = keepCalls ? findResolved(slice) : nullptr) {
            target = findTarget(dataSets, resolved->method->Method.DeclaringType);
            if (!target)
                throwMissingDataSet(resolved->name);
            method = resolved->method;
            values = resolved->values;
        } else {
            const MustashCall call = ParseMustashText(text, start, end);
            const QList<MustashMethod> *group = registry.Find(call.name);
            if (!group || group->isEmpty()) {
                throw core::ArgumentError(QStringLiteral("str"),
                                          QStringLiteral("Unknown method %1 can't be found.").arg(call.name));
            }
            // FindDataSetWithMethod: the first target whose class is exactly the declaring class.
            target = findTarget(dataSets, group->first().Method.DeclaringType);
            if (!target)
                throwMissingDataSet(call.name);
            method = FindMustashMethod(*group, call.arguments.size());
            if (!method) {
                throw core::ArgumentError(QStringLiteral("str"),
                                          QStringLiteral("Cannot find a method '%1' that could accept %2 arguments")
                                              .arg(call.name)
                                              .arg(call.arguments.size()));
            }
            values = ConvertStringArgumentsToObjects(*method, call.arguments);
            // Every method of a group is declared by the same class, so a kept call finds its
            // target through the chosen method as the group's first entry would.
            if (keepCalls && method->Method.DeclaringType == group->first().Method.DeclaringType)
                keepResolved(ResolvedCall{slice.toString(), call.name, method, values});
        }

        // The call may parse templates itself on this thread, which changes the kept calls:
        // nothing of them is used past this point.
        const TemplateArgs args(std::move(values));
        const QString result = method->Method.Invoke(target, args);
        text.replace(start, end + 2 - start, result);
        from = start > 0 ? start - 1 : 0;
    }
}

} // namespace vintrell::fakedata
