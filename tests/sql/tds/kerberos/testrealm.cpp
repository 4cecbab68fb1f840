/*
 * Builds a throwaway Kerberos realm by writing configuration files, running the Kerberos
 * command-line tools and starting a KDC on a loopback port. The constructor's order matters: the
 * files need the folder and port, and the environment must point at them before a tool runs,
 * because the child processes find the realm through inherited variables. Services and tickets are
 * added afterwards through run(), which throws when a tool fails. The variables belong to the
 * whole process, so two realms alive at once would redirect each other.
 */
#include "tests/sql/tds/kerberos/testrealm.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <cstdlib>

namespace vintrell::tds::testing {

namespace {

// The Kerberos tools live in sbin, which is not on every user's search path.
const QStringList toolFolders = {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                 QStringLiteral("/sbin"), QStringLiteral("/usr/bin"),
                                 QStringLiteral("/usr/local/bin")};

// The user's search path wins over the fixed folders. An empty result means not found, which run()
// and startKdc() turn into an error.
QString findTool(const QString &name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, toolFolders);
    return found;
}

// 18 bytes make exactly 24 Base64 characters with no padding. The alphabet has no line break, so a
// secret can be sent to a tool as one line.
QByteArray randomSecret()
{
    QByteArray bytes(18, '\0');
    for (char &byte : bytes)
        byte = char(QRandomGenerator::system()->generate() & 0xff);
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Port 0 lets the system choose. The probe closes on return, which frees the port for the KDC but
// does not reserve it.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw TestRealmError("No free loopback port for the KDC.");
    return probe.serverPort();
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Truncating matters when the configuration is written again for a new port: nothing of the
    // earlier text stays behind.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw TestRealmError(("Cannot write " + path).toStdString());
}

} // namespace

QString TestRealm::findKdc()
{
    return findTool(QStringLiteral("krb5kdc"));
}

TestRealm::TestRealm()
{
    if (!m_folder.isValid())
        throw TestRealmError("Cannot create a temporary folder for the realm.");
    m_password = randomSecret();
    m_port = freeLoopbackPort();
    writeConfiguration();

    setEnvironment("KRB5_CONFIG", QFile::encodeName(folder() + QStringLiteral("/krb5.conf")));
    setEnvironment("KRB5_KDC_PROFILE", QFile::encodeName(folder() + QStringLiteral("/kdc.conf")));
    // The FILE: prefix fixes the kind of cache, whatever the system's default is.
    setEnvironment("KRB5CCNAME", "FILE:" + QFile::encodeName(folder() + QStringLiteral("/ccache")));
    // The acceptor's replay cache stays in the realm's folder too.
    setEnvironment("KRB5RCACHEDIR", QFile::encodeName(folder()));

    // Every secret reaches the tools through stdin, never through their command lines.
    const QByteArray master = randomSecret();
    // The -s option stashes the master key in a file, so that the later tools and the KDC open the
    // database without asking for it. The password is sent twice because the tool wants it
    // confirmed.
    run(findTool(QStringLiteral("kdb5_util")),
        {QStringLiteral("create"), QStringLiteral("-s"), QStringLiteral("-r"), m_realm},
        master + '\n' + master + '\n');
    // kadmin.local opens the database directly, so it works before the KDC runs.
    run(findTool(QStringLiteral("kadmin.local")),
        {QStringLiteral("-r"), m_realm, QStringLiteral("-q"),
         QStringLiteral("addprinc %1").arg(m_user)},
        m_password + '\n' + m_password + '\n');

    // The database does not depend on the port, so a new attempt only needs a new port and fresh
    // configuration files.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startKdc())
            return;
        // Another program took the port between our probe and the KDC's start.
        m_port = freeLoopbackPort();
        writeConfiguration();
    }
    throw TestRealmError("The KDC did not start; see kdc.log in the realm's folder.");
}

TestRealm::~TestRealm()
{
    // The KDC has to be gone before m_folder, destroyed after this body, removes the files it
    // uses. It gets five seconds to end by itself before it is killed.
    if (m_kdc.state() != QProcess::NotRunning) {
        m_kdc.terminate();
        if (!m_kdc.waitForFinished(5000)) {
            m_kdc.kill();
            m_kdc.waitForFinished(5000);
        }
    }
    // A variable that was not set before is removed again, not left behind as an empty one.
    for (const auto &[name, value] : m_savedEnvironment) {
        if (value)
            ::setenv(name.constData(), value->constData(), 1);
        else
            ::unsetenv(name.constData());
    }
}

QString TestRealm::userPrincipal() const
{
    return m_user + QLatin1Char('@') + m_realm;
}

QString TestRealm::keytabPath() const
{
    return folder() + QStringLiteral("/service.keytab");
}

void TestRealm::addService(const QString &principal, bool intoKeytab)
{
    const QString kadmin = findTool(QStringLiteral("kadmin.local"));
    run(kadmin, {QStringLiteral("-r"), m_realm, QStringLiteral("-q"),
                 QStringLiteral("addprinc -randkey %1").arg(principal)});
    // Without this step the KDC still issues tickets for the service, but an acceptor reading the
    // keytab has no key to decrypt them.
    if (intoKeytab) {
        // ktadd gives the principal a new random key and adds it to the file, so the keys of
        // services added earlier stay.
        run(kadmin, {QStringLiteral("-r"), m_realm, QStringLiteral("-q"),
                     QStringLiteral("ktadd -k %1 %2").arg(keytabPath(), principal)});
    }
}

void TestRealm::signIn()
{
    // The ticket lands in the cache KRB5CCNAME names at this moment, so an earlier
    // useTicketCache() decides where it goes.
    run(findTool(QStringLiteral("kinit")), {userPrincipal()}, m_password + '\n');
}

void TestRealm::useTicketCache(const QString &name)
{
    // Only the variable changes: no file is created, and tickets in the previous cache are still
    // there after switching back.
    setEnvironment("KRB5CCNAME", "FILE:" + QFile::encodeName(folder() + QLatin1Char('/') + name));
}

QByteArray TestRealm::run(const QString &program, const QStringList &arguments,
                          const QByteArray &input)
{
    if (program.isEmpty())
        throw TestRealmError("A Kerberos tool is missing (kdb5_util, kadmin.local or kinit).");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        throw TestRealmError(("Cannot start " + program).toStdString());
    process.write(input);
    // A tool that asks for more input than it was given now sees the end of it instead of waiting
    // for the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        throw TestRealmError(("Timed out: " + program).toStdString());
    }
    const QByteArray output = process.readAll();
    // The exit code means something only after a normal exit, so a crash is checked for first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw TestRealmError(QStringLiteral("%1 %2 failed: %3")
                                 .arg(program, arguments.join(QLatin1Char(' ')),
                                      QString::fromLocal8Bit(output))
                                 .toStdString());
    }
    return output;
}

void TestRealm::writeConfiguration()
{
    const QByteArray dir = QFile::encodeName(folder());
    const QByteArray realm = m_realm.toLatin1();
    const QByteArray port = QByteArray::number(m_port);
    writeFile(folder() + QStringLiteral("/kdc.conf"),
              "[kdcdefaults]\n"
              " kdc_listen = 127.0.0.1:" + port + "\n"
              " kdc_tcp_listen = 127.0.0.1:" + port + "\n"
              "[realms]\n"
              " " + realm + " = {\n"
              "  database_name = " + dir + "/principal\n"
              "  key_stash_file = " + dir + "/stash\n"
              "  acl_file = " + dir + "/kadm5.acl\n"
              "  max_life = 1h\n"
              " }\n"
              "[logging]\n"
              " kdc = FILE:" + dir + "/kdc.log\n");
    // The DNS settings keep lookups off the network and host names as they were given, and
    // localhost is mapped to the realm by hand. The UDP limit of 1 makes clients try TCP first,
    // the same transport startKdc() probes.
    writeFile(folder() + QStringLiteral("/krb5.conf"),
              "[libdefaults]\n"
              " default_realm = " + realm + "\n"
              " dns_lookup_kdc = false\n"
              " dns_lookup_realm = false\n"
              " rdns = false\n"
              " udp_preference_limit = 1\n"
              "[realms]\n"
              " " + realm + " = {\n"
              "  kdc = 127.0.0.1:" + port + "\n"
              " }\n"
              "[domain_realm]\n"
              " localhost = " + realm + "\n");
}

bool TestRealm::startKdc()
{
    const QString kdc = findKdc();
    if (kdc.isEmpty())
        throw TestRealmError("krb5kdc is not installed.");
    m_kdc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_kdc.setStandardOutputFile(QProcess::nullDevice());
    // The -n option keeps the KDC in the foreground; otherwise m_kdc would follow a parent process
    // that exits at once.
    m_kdc.start(kdc, {QStringLiteral("-n")});
    if (!m_kdc.waitForStarted(10000))
        return false;
    // An accepted connection shows that the KDC is listening. waitForFinished() serves both as the
    // pause between tries and as the check for an early exit, such as when the port is taken. At
    // 100 ms and 50 ms a round, the loop gives up after about 15 seconds at most.
    for (int i = 0; i < 100; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(100)) {
            probe.abort();
            return true;
        }
        if (m_kdc.waitForFinished(50))
            return false;
    }
    // Ended here because the constructor may start the same QProcess again, which needs it not to
    // be running.
    m_kdc.kill();
    m_kdc.waitForFinished(5000);
    return false;
}

void TestRealm::setEnvironment(const char *name, const QByteArray &value)
{
    // Only the first change saves the old value. KRB5CCNAME is set by the constructor and again by
    // useTicketCache(); saving it twice would make the destructor restore the realm's own path.
    if (!m_savedEnvironment.count(name)) {
        const char *old = ::getenv(name);
        m_savedEnvironment[name] = old ? std::optional<QByteArray>(old) : std::nullopt;
    }
    ::setenv(name, value.constData(), 1);
}

} // namespace vintrell::tds::testing
