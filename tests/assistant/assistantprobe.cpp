// Runs one key operation of the assistant in a process of its own, for the tests whose secret
// store must talk to a keyring of their own (the store keeps one bus connection per process).
// "assistantprobe <folder> set <provider> <key>" or "assistantprobe <folder> has <provider>";
// prints "ok", "true", "false", or "failed", the failure's type and message, then the inner
// failure's type.
#include "assistant/assistantsecrets.h"

#include <cstdio>
#include <cstring>
#include <memory>

using namespace vintrell;

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    const auto provider = assistant::AssistantSettings::Parse(QString::fromLocal8Bit(argv[3]));
    if (!provider)
        return 2;
    const assistant::AssistantSecrets secrets(std::make_shared<core::OsSecretStore>(QString::fromLocal8Bit(argv[1])));
    try {
        if (std::strcmp(argv[2], "set") == 0 && argc > 4) {
            secrets.Set(*provider, QString::fromLocal8Bit(argv[4]));
            say(QStringLiteral("ok"));
        } else if (std::strcmp(argv[2], "has") == 0) {
            say(secrets.Has(*provider) ? QStringLiteral("true") : QStringLiteral("false"));
        } else {
            return 2;
        }
    } catch (const std::exception &error) {
        say(QStringLiteral("failed"));
        say(core::typeNameOf(error));
        say(core::messageOf(error));
        const auto inner = core::innerOf(error);
        try {
            if (inner)
                std::rethrow_exception(inner);
            say(QStringLiteral("(no inner failure)"));
        } catch (const std::exception &cause) {
            say(core::typeNameOf(cause));
        }
    }
    return 0;
}
