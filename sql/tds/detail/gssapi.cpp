/*
 * Loads the Kerberos GSS-API library at run time and runs the client side of a sign-in through it.
 * GssApi::load looks up the needed functions and shares the resulting table between callers that
 * give the same library name. A GssClientContext holds that table, imports the server's principal
 * name when constructed, and then turns server tokens into client tokens in step. A context serves
 * one sign-in: once it has finished or failed, step throws. Library failures surface as
 * GssApiError, with the status codes put into words by describeStatus.
 */
#include "sql/tds/detail/gssapi.h"

#include <QtCore/QStringList>

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace vintrell::tds::detail {

namespace {

// Object identifiers in their DER content bytes (RFC 2743 section 3.1, RFC 4178, RFC 1964).
unsigned char spnegoOidBytes[] = {0x2b, 0x06, 0x01, 0x05, 0x05, 0x02};
unsigned char kerberosOidBytes[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x12, 0x01, 0x02, 0x02};
unsigned char kerberosPrincipalNameOidBytes[] = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                                 0x12, 0x01, 0x02, 0x02, 0x01};

// The descriptors point into the arrays rather than copying them; sizeof gives the exact length
// because the arrays have no terminating zero.
gss::OidDesc spnegoOid{sizeof spnegoOidBytes, spnegoOidBytes};
gss::OidDesc kerberosOid{sizeof kerberosOidBytes, kerberosOidBytes};
gss::OidDesc kerberosPrincipalNameOid{sizeof kerberosPrincipalNameOidBytes,
                                      kerberosPrincipalNameOidBytes};

const char *const installHint =
    "Install MIT Kerberos (on Debian and Ubuntu the package libgssapi-krb5-2) and try again.";

// Fills one function pointer of the table. It throws when the symbol is absent and leaves the
// handle open, so closing it is up to the caller.
template<typename Function>
void resolve(void *handle, const QString &libraryName, const char *symbol, Function &target)
{
    void *address = ::dlsym(handle, symbol);
    if (!address) {
        throw GssApiError(QStringLiteral("Windows integrated sign-in found the Kerberos library "
                                         "\"%1\", but it does not provide %2. %3")
                              .arg(libraryName, QLatin1String(symbol),
                                   QLatin1String(installHint)));
    }
    target = reinterpret_cast<Function>(address);
}

// Returns a reference to the map's slot, adding an empty one for a new name, so the caller must
// hold loadMutex. A load that throws leaves the slot empty, and the next call tries again.
std::shared_ptr<const GssApi> &cached(const QString &libraryName)
{
    // Loaded libraries stay for the life of the process: Kerberos keeps thread-specific data
    // and handlers that must not be unloaded under a running program.
    static std::map<QString, std::shared_ptr<const GssApi>> libraries;
    return libraries[libraryName];
}

std::mutex loadMutex;

} // namespace

GssApiError::GssApiError(QString message, gss::OM_uint32 major, gss::OM_uint32 minor)
    : core::Error(std::move(message)), m_major(major), m_minor(minor)
{
}

QString GssApiError::typeName() const
{
    return QStringLiteral("GssApiError");
}

const char *GssApi::defaultLibraryName()
{
#if defined(__APPLE__)
    return "libgssapi_krb5.2.2.dylib";
#else
    return "libgssapi_krb5.so.2";
#endif
}

std::shared_ptr<const GssApi> GssApi::load(const QString &libraryName)
{
    const QString name = libraryName.isEmpty() ? QString::fromLatin1(defaultLibraryName())
                                               : libraryName;
    // Held through the whole load, so that two threads asking for the same name do not both load
    // it and write the slot.
    std::lock_guard lock(loadMutex);
    auto &slot = cached(name);
    if (slot)
        return slot;

    ::dlerror();
    // RTLD_NOW makes unresolved functions fail here rather than in the middle of a sign-in;
    // RTLD_LOCAL keeps the library's symbols out of the lookup for libraries loaded later.
    void *handle = ::dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = ::dlerror();
        throw GssApiError(QStringLiteral("Windows integrated sign-in needs the Kerberos library "
                                         "\"%1\", which could not be loaded (%2). %3")
                              .arg(name, QString::fromLocal8Bit(reason ? reason : "not found"),
                                   QLatin1String(installHint)));
    }

    std::shared_ptr<GssApi> api(new GssApi);
    try {
        resolve(handle, name, "gss_import_name", api->importName);
        resolve(handle, name, "gss_init_sec_context", api->initSecContext);
        resolve(handle, name, "gss_delete_sec_context", api->deleteSecContext);
        resolve(handle, name, "gss_release_buffer", api->releaseBuffer);
        resolve(handle, name, "gss_release_name", api->releaseName);
        resolve(handle, name, "gss_display_status", api->displayStatus);
    } catch (...) {
        ::dlclose(handle);
        throw;
    }
    // Stored only after all six functions were resolved, so a cached table has no missing entry.
    slot = api;
    return slot;
}

QString GssApi::describeStatus(gss::OM_uint32 major, gss::OM_uint32 minor) const
{
    // One code can stand for several messages: the library leaves messageContext non-zero while
    // more remain, and passing it back fetches the next one.
    auto texts = [this](gss::OM_uint32 code, int type) {
        QStringList parts;
        gss::OM_uint32 messageContext = 0;
        // Bounded: a broken library must not keep us here.
        for (int i = 0; i < 8; ++i) {
            gss::OM_uint32 minorOfDisplay = 0;
            gss::BufferDesc text{0, nullptr};
            const gss::OM_uint32 result = displayStatus(&minorOfDisplay, code, type, nullptr,
                                                        &messageContext, &text);
            // A code the library cannot explain ends the loop with the parts gathered so far,
            // possibly none.
            if (result & gss::ErrorMask)
                break;
            // Some libraries count the terminating zero in the length.
            QString part = QString::fromUtf8(static_cast<const char *>(text.value),
                                             qsizetype(text.length));
            while (part.endsWith(QChar(0)))
                part.chop(1);
            part = part.simplified();
            if (!part.isEmpty())
                parts << part;
            releaseBuffer(&minorOfDisplay, &text);
            if (messageContext == 0)
                break;
        }
        return parts.join(QStringLiteral("; "));
    };
    QString description = texts(major, gss::GssCode);
    // A minor code of 0 adds no detail, so the major text stands alone; otherwise the result reads
    // "major text (minor text)".
    if (minor != 0) {
        const QString mechanism = texts(minor, gss::MechCode);
        if (!mechanism.isEmpty())
            description += QStringLiteral(" (%1)").arg(mechanism);
    }
    return description;
}

GssClientContext::GssClientContext(std::shared_ptr<const GssApi> api, QString servicePrincipal,
                                   GssMechanism mechanism)
    : m_api(std::move(api)), m_servicePrincipal(std::move(servicePrincipal)),
      m_mechanism(mechanism)
{
    if (m_servicePrincipal.trimmed().isEmpty()) {
        throw core::ArgumentError(QStringLiteral("servicePrincipal"),
                                  QStringLiteral("Windows integrated sign-in needs the service "
                                                 "name of the server."));
    }
    QByteArray name = m_servicePrincipal.toUtf8();
    gss::BufferDesc nameBuffer{std::size_t(name.size()), name.data()};
    gss::OM_uint32 minor = 0;
    // The name type makes the library read the text as a complete Kerberos principal, not as the
    // host-based "service@host" form.
    const gss::OM_uint32 major =
        m_api->importName(&minor, &nameBuffer, &kerberosPrincipalNameOid, &m_target);
    if (major & gss::ErrorMask) {
        throw GssApiError(QStringLiteral("Windows integrated sign-in cannot use the service "
                                         "name \"%1\": %2.")
                              .arg(m_servicePrincipal, m_api->describeStatus(major, minor)),
                          major, minor);
    }
}

// Also covers an exchange that failed or was given up halfway; m_api keeps the function table
// alive for these calls.
GssClientContext::~GssClientContext()
{
    gss::OM_uint32 minor = 0;
    if (m_context)
        m_api->deleteSecContext(&minor, &m_context, nullptr);
    if (m_target)
        m_api->releaseName(&minor, &m_target);
}

// Host " db1 " and port 1433 give "MSSQLSvc/db1:1433".
QString GssClientContext::servicePrincipalFor(const QString &host, quint16 port)
{
    return QStringLiteral("MSSQLSvc/%1:%2").arg(host.trimmed()).arg(port);
}

// Call it first with an empty token, send what it returns, and pass in each answer from the server
// until the exchange is complete. The last round may return an empty token, which means there is
// nothing more to send.
QByteArray GssClientContext::step(const QByteArray &serverToken)
{
    if (m_complete || m_failed) {
        throw GssApiError(QStringLiteral("Windows integrated sign-in to %1 has already %2; it "
                                         "cannot take another token.")
                              .arg(m_servicePrincipal, m_complete ? QStringLiteral("finished")
                                                                  : QStringLiteral("failed")));
    }
    // The first call starts the exchange; every later one needs the server's answer.
    if (m_context && serverToken.isEmpty()) {
        // Set before throwing, so the context cannot be continued after a missing answer.
        m_failed = true;
        throw GssApiError(QStringLiteral("Windows integrated sign-in to %1 failed: the server "
                                         "answered without a security token.")
                              .arg(m_servicePrincipal),
                          gss::DefectiveToken);
    }

    QByteArray input = serverToken;
    gss::BufferDesc inputBuffer{std::size_t(input.size()), input.data()};
    gss::BufferDesc output{0, nullptr};
    gss::OM_uint32 minor = 0;
    gss::OM_uint32 grantedFlags = 0;
    // The null credential selects the current user's default one. The library creates m_context on
    // the first call and updates it on later ones, so the same variable has to be passed each
    // round.
    const gss::OM_uint32 major = m_api->initSecContext(
        &minor, nullptr, &m_context, m_target,
        m_mechanism == GssMechanism::Spnego ? &spnegoOid : &kerberosOid,
        gss::MutualFlag | gss::ReplayFlag | gss::SequenceFlag, 0, nullptr,
        input.isEmpty() ? nullptr : &inputBuffer, nullptr, &output, &grantedFlags, nullptr);

    QByteArray token;
    // Copied first, because the buffer belongs to the library and is released just below, ahead of
    // every path that returns or throws.
    if (output.length > 0)
        token = QByteArray(static_cast<const char *>(output.value), qsizetype(output.length));
    // A separate variable, so that the release does not overwrite the minor code that the error
    // messages below report.
    gss::OM_uint32 releaseMinor = 0;
    m_api->releaseBuffer(&releaseMinor, &output);

    if (major & gss::ErrorMask) {
        QString what = m_api->describeStatus(major, minor);
        // The mask keeps bits 16 to 23, where GSS-API puts the routine error; other bits set in
        // the same status would defeat a plain comparison.
        if ((major & (0xffu << 16)) == gss::NoCredentials)
            what += QStringLiteral(". There is no Kerberos ticket for the current user: sign in "
                                   "to the domain (for example with kinit) and try again");
        fail(what, major, minor);
    }

    // The context is now neither complete nor failed and waits for the server's answer. The
    // granted flags are not judged until the final round.
    if (major & gss::ContinueNeeded) {
        if (token.isEmpty())
            fail(QStringLiteral("the Kerberos library asked for another round but gave no token "
                                "to send"),
                 major, minor);
        return token;
    }

    // The user's ticket alone proves nothing about the server: insist that the server proved
    // who it is, so that a look-alike server cannot take the sign-in.
    if (!(grantedFlags & gss::MutualFlag))
        fail(QStringLiteral("the server did not prove its identity"), major, minor);
    // Reached only after the mutual check. The token returned here can still hold bytes the server
    // needs.
    m_complete = true;
    return token;
}

// Does not return, which step relies on to stop after each call. The message adds its own full
// stop, so "what" should end without one.
void GssClientContext::fail(const QString &what, gss::OM_uint32 major, gss::OM_uint32 minor)
{
    m_failed = true;
    throw GssApiError(QStringLiteral("Windows integrated sign-in to %1 failed: %2.")
                          .arg(m_servicePrincipal, what),
                      major, minor);
}

} // namespace vintrell::tds::detail
