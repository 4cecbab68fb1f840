#pragma once

// Windows integrated sign-in from Linux and macOS: the GSSAPI of MIT Kerberos, loaded when the
// first integrated sign-in needs it, so that the application starts and works without Kerberos
// installed. Only the initiator side lives here; the SQL Server is the acceptor.

#include "core/error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vintrell::tds::detail {

/// The C bindings of GSSAPI (RFC 2744), declared here for the few calls we make, so that the
/// build needs no Kerberos headers and the program links no Kerberos library.
namespace gss {

using OM_uint32 = std::uint32_t;

// Apple's GSS headers pack these structures on its older targets; the layout must match the
// library that we load.
#if defined(__APPLE__) && (defined(__i386__) || defined(__x86_64__))
#pragma pack(push, 2)
#endif
struct OidDesc
{
    OM_uint32 length;
    void *elements;
};
struct BufferDesc
{
    std::size_t length;
    void *value;
};
#if defined(__APPLE__) && (defined(__i386__) || defined(__x86_64__))
#pragma pack(pop)
#endif

using Oid = OidDesc *;
using Buffer = BufferDesc *;
using Name = struct NameStruct *;
using Context = struct ContextStruct *;
using Credential = struct CredentialStruct *;
using ChannelBindings = struct ChannelBindingsStruct *;

constexpr OM_uint32 Complete = 0;
constexpr OM_uint32 ContinueNeeded = 1u << 0;
constexpr OM_uint32 NoCredentials = 7u << 16;
constexpr OM_uint32 DefectiveToken = 9u << 16;
constexpr OM_uint32 Failure = 13u << 16;
/// The calling-error and routine-error bits of a major status; any of them set is a failure.
constexpr OM_uint32 ErrorMask = 0xffffu << 16;

constexpr OM_uint32 MutualFlag = 2;
constexpr OM_uint32 ReplayFlag = 4;
constexpr OM_uint32 SequenceFlag = 8;

constexpr int GssCode = 1;
constexpr int MechCode = 2;

} // namespace gss

/// A failure of integrated sign-in: the library is missing, or a GSSAPI call failed (then
/// `majorStatus()` and `minorStatus()` hold the codes that the message spells out).
class GssApiError : public core::Error
{
public:
    explicit GssApiError(QString message, gss::OM_uint32 major = 0, gss::OM_uint32 minor = 0);
    gss::OM_uint32 majorStatus() const noexcept { return m_major; }
    gss::OM_uint32 minorStatus() const noexcept { return m_minor; }
    /// The routine error of the major status (for example `gss::NoCredentials`).
    gss::OM_uint32 routineError() const noexcept { return m_major & (0xffu << 16); }
    QString typeName() const override;

private:
    gss::OM_uint32 m_major;
    gss::OM_uint32 m_minor;
};

/// The GSSAPI library, loaded at run time. Immutable once loaded; shared by every context.
class GssApi
{
public:
    /// The library that is looked for when the caller names none.
    static const char *defaultLibraryName();

    /// Loads `libraryName` (once per name for the life of the process) and resolves the calls
    /// we make. Throws `GssApiError` with a complete sentence when the library or a call is
    /// missing.
    static std::shared_ptr<const GssApi> load(const QString &libraryName = QString());

    /// The major and minor status as text, for instance "Unspecified GSS failure; Server not
    /// found in Kerberos database".
    QString describeStatus(gss::OM_uint32 major, gss::OM_uint32 minor) const;

    using ImportName = gss::OM_uint32 (*)(gss::OM_uint32 *, gss::Buffer, gss::Oid, gss::Name *);
    using InitSecContext = gss::OM_uint32 (*)(gss::OM_uint32 *, gss::Credential, gss::Context *,
                                              gss::Name, gss::Oid, gss::OM_uint32, gss::OM_uint32,
                                              gss::ChannelBindings, gss::Buffer, gss::Oid *,
                                              gss::Buffer, gss::OM_uint32 *, gss::OM_uint32 *);
    using DeleteSecContext = gss::OM_uint32 (*)(gss::OM_uint32 *, gss::Context *, gss::Buffer);
    using ReleaseBuffer = gss::OM_uint32 (*)(gss::OM_uint32 *, gss::Buffer);
    using ReleaseName = gss::OM_uint32 (*)(gss::OM_uint32 *, gss::Name *);
    using DisplayStatus = gss::OM_uint32 (*)(gss::OM_uint32 *, gss::OM_uint32, int, gss::Oid,
                                             gss::OM_uint32 *, gss::Buffer);

    ImportName importName = nullptr;
    InitSecContext initSecContext = nullptr;
    DeleteSecContext deleteSecContext = nullptr;
    ReleaseBuffer releaseBuffer = nullptr;
    ReleaseName releaseName = nullptr;
    DisplayStatus displayStatus = nullptr;

private:
    GssApi() = default;
};

/// The security mechanism a context negotiates. SQL Server expects SPNEGO wrapping Kerberos.
enum class GssMechanism { Spnego, Kerberos };

/// One client side of a security context with a server: `step` turns each answer of the server
/// into the next token to send, until `isComplete`. The context lives as long as this object.
/// Tokens are never logged: they carry the ticket that lets the server act as the user.
class GssClientContext
{
public:
    /// A context with `servicePrincipal` (see `servicePrincipalFor`), signing in with the
    /// ticket in the user's default credential cache. Throws `GssApiError` when the name is
    /// refused and `core::ArgumentError` when it is blank.
    GssClientContext(std::shared_ptr<const GssApi> api, QString servicePrincipal,
                     GssMechanism mechanism = GssMechanism::Spnego);
    ~GssClientContext();
    GssClientContext(const GssClientContext &) = delete;
    GssClientContext &operator=(const GssClientContext &) = delete;

    /// The service name of SQL Server on `host` and `port`: "MSSQLSvc/<host>:<port>".
    static QString servicePrincipalFor(const QString &host, quint16 port);

    /// Takes the server's last token (empty before the first call) and returns the next token
    /// for the server, empty when there is nothing more to send. Throws `GssApiError` on any
    /// failure, after which the context is unusable.
    QByteArray step(const QByteArray &serverToken);

    /// True once the server has been authenticated and nothing more is to be exchanged.
    bool isComplete() const noexcept { return m_complete; }
    const QString &servicePrincipal() const noexcept { return m_servicePrincipal; }

private:
    [[noreturn]] void fail(const QString &what, gss::OM_uint32 major, gss::OM_uint32 minor);

    std::shared_ptr<const GssApi> m_api;
    QString m_servicePrincipal;
    GssMechanism m_mechanism;
    gss::Name m_target = nullptr;
    gss::Context m_context = nullptr;
    bool m_complete = false;
    bool m_failed = false;
};

} // namespace vintrell::tds::detail
