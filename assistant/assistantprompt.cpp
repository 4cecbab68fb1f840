#include "assistant/assistantprompt.h"

#include "core/secretscrubber.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace vintrell::assistant {

namespace {

using Text = AssistantContext::Text;

bool isBlank(const Text &text)
{
    return !text || text->trimmed().isEmpty();
}

// Every field but the tool becomes absent when blank and is scrubbed otherwise; the tool is
// always scrubbed, so a missing one becomes the empty text.
AssistantContext Scrub(const AssistantContext &context)
{
    const auto scrub = [](const Text &text) -> Text {
        return isBlank(text) ? Text() : Text(core::SecretScrubber::Scrub(*text));
    };
    return AssistantContext(core::SecretScrubber::Scrub(context.Tool().value_or(QString())),
                            scrub(context.Platform()), scrub(context.Dialect()), scrub(context.SignedInAs()),
                            scrub(context.Server()), scrub(context.Database()), scrub(context.Target()),
                            scrub(context.Selection()), scrub(context.Objects()), scrub(context.Differences()),
                            scrub(context.Statistics()), scrub(context.Rules()), scrub(context.Output()));
}

// One labelled header line, or nothing when the value is blank.
QString Line(const char *label, const Text &value)
{
    if (isBlank(value))
        return QString();
    return QString::fromLatin1(label) + QStringLiteral(": ") + value->trimmed() + u'\n';
}

// The text cut to the room: whole lines up to the last line break that leaves room for the
// notice, then the notice. The result is never longer than the room.
QString Fit(const QString &text, qsizetype room)
{
    if (text.size() <= room)
        return text;
    const QString notice = AssistantPrompt::TrimmedNotice();
    const qsizetype limit = std::max<qsizetype>(room - (notice.size() + 1), 0);
    // The text is longer than the room, so it is not empty and `end` is a valid position.
    const qsizetype end = std::min(limit, text.size() - 1);
    const qsizetype breakAt = text.lastIndexOf(u'\n', end);
    return (breakAt > 0 ? text.left(breakAt) + u'\n' : QString()) + notice;
}

} // namespace

QString AssistantPrompt::TrimmedNotice()
{
    return QStringLiteral("(the list is trimmed here, as it was too long; it keeps the selection and what it links "
                          "to; ask for a missing object rather than guess)");
}

QString AssistantPrompt::ContextBlock(const AssistantContext &context, const QString &task)
{
    const AssistantContext scrubbed = Scrub(context);

    QString header = QStringLiteral("CONTEXT\n");
    header += QStringLiteral("Tool: ") + scrubbed.Tool().value_or(QString()) + u'\n';
    header += Line("Platform", scrubbed.Platform());
    header += Line("Dialect", scrubbed.Dialect());
    header += Line("Signed in as", scrubbed.SignedInAs());
    if (!isBlank(scrubbed.Server()) || !isBlank(scrubbed.Database())) {
        // Written as scrubbed, not trimmed.
        QStringList parts;
        if (!isBlank(scrubbed.Server()))
            parts << QStringLiteral("server ") + *scrubbed.Server();
        if (!isBlank(scrubbed.Database()))
            parts << QStringLiteral("database ") + *scrubbed.Database();
        header += QStringLiteral("Connection: ") + parts.join(QStringLiteral(", ")) + u'\n';
    }
    header += Line("Target", scrubbed.Target());
    header += Line("Selection", scrubbed.Selection());

    const QString taskPart = QStringLiteral("Task: ") + core::SecretScrubber::Scrub(task).trimmed()
        + QStringLiteral("\nEND CONTEXT");

    std::vector<std::pair<QString, QString>> sections;
    for (const auto &[name, text] : {std::pair{"Objects", &scrubbed.Objects()},
                                     std::pair{"Differences", &scrubbed.Differences()},
                                     std::pair{"Statistics", &scrubbed.Statistics()},
                                     std::pair{"Rules", &scrubbed.Rules()}, std::pair{"Output", &scrubbed.Output()}})
        if (!isBlank(*text))
            sections.emplace_back(QString::fromLatin1(name), (*text)->trimmed());

    // Each later section keeps room for itself (at most SectionReserve), even when it is left
    // out in the end, so one huge early section cannot push out the short ones after it.
    QString written;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        qsizetype reserve = 0;
        for (std::size_t later = i + 1; later < sections.size(); ++later)
            reserve += std::min<qsizetype>(sections[later].first.size() + sections[later].second.size() + 3,
                                           SectionReserve);
        const auto &[name, text] = sections[i];
        const qsizetype room = Budget - header.size() - taskPart.size() - written.size() - reserve - name.size() - 3;
        if (text.size() <= room)
            written += name + QStringLiteral(":\n") + text + u'\n';
        else if (room > TrimmedNotice().size())
            written += name + QStringLiteral(":\n") + Fit(text, room) + u'\n';
    }

    QString block = header + written + taskPart;
    block.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return block;
}

} // namespace vintrell::assistant
