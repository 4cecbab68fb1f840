/*
 * Runs the accepting side of a GSSAPI handshake. The constructor takes an accept-only credential
 * from a keytab; step() is then called once per client token and hands back each answer, until
 * GSSAPI stops asking for another round. The handles are kept in void pointers, so that the header
 * needs no GSSAPI types, and are cast back at each use. A GSSAPI error in either place ends in
 * fail(), which puts both status codes into one exception text.
 */
#include "tests/sql/tds/kerberos/kerberosacceptor.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>

namespace vintrell::tds::testing {

namespace {

QString statusText(OM_uint32 code, int type)
{
    QString text;
    // One code can have several messages. GSSAPI advances this value on each call and sets it to
    // zero after the last, so it must start at zero and outlive each round.
    OM_uint32 messageContext = 0;
    do {
        OM_uint32 minor = 0;
        gss_buffer_desc buffer = GSS_C_EMPTY_BUFFER;
        if (GSS_ERROR(gss_display_status(&minor, code, type, GSS_C_NO_OID, &messageContext,
                                         &buffer)))
            break;
        if (!text.isEmpty())
            text += QStringLiteral("; ");
        text += QString::fromUtf8(static_cast<const char *>(buffer.value),
                                  qsizetype(buffer.length));
        gss_release_buffer(&minor, &buffer);
    } while (messageContext != 0);
    return text;
}

[[noreturn]] void fail(const char *what, OM_uint32 major, OM_uint32 minor)
{
    QString text = QStringLiteral("%1 failed: %2").arg(QLatin1String(what),
                                                      statusText(major, GSS_C_GSS_CODE));
    if (minor != 0)
        text += QStringLiteral(" (%1)").arg(statusText(minor, GSS_C_MECH_CODE));
    // simplified() folds line breaks and runs of spaces, which keeps the message on one line.
    throw KerberosAcceptorError(text.simplified().toStdString());
}

QString displayName(gss_name_t name)
{
    OM_uint32 minor = 0;
    gss_buffer_desc buffer = GSS_C_EMPTY_BUFFER;
    if (GSS_ERROR(gss_display_name(&minor, name, &buffer, nullptr)))
        return QString();
    QString text = QString::fromUtf8(static_cast<const char *>(buffer.value),
                                     qsizetype(buffer.length));
    gss_release_buffer(&minor, &buffer);
    return text;
}

} // namespace

KerberosAcceptor::KerberosAcceptor(const QString &keytabPath)
{
    const QByteArray keytab = keytabPath.toLocal8Bit();
    // The store only points at these bytes, so keytab and element must live until the call
    // returns.
    gss_key_value_element_desc element{"keytab", keytab.constData()};
    gss_key_value_set_desc store{1, &element};
    OM_uint32 minor = 0;
    gss_cred_id_t credential = GSS_C_NO_CREDENTIAL;
    const OM_uint32 major = gss_acquire_cred_from(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE,
                                                  GSS_C_NO_OID_SET, GSS_C_ACCEPT, &store,
                                                  &credential, nullptr, nullptr);
    if (GSS_ERROR(major))
        fail("Taking the service keys", major, minor);
    m_credential = credential;
}

KerberosAcceptor::~KerberosAcceptor()
{
    OM_uint32 minor = 0;
    if (m_context) {
        auto context = static_cast<gss_ctx_id_t>(m_context);
        gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    }
    if (m_credential) {
        auto credential = static_cast<gss_cred_id_t>(m_credential);
        gss_release_cred(&minor, &credential);
    }
}

QByteArray KerberosAcceptor::step(const QByteArray &clientToken)
{
    if (m_complete)
        throw KerberosAcceptorError("The context is already complete.");
    QByteArray input = clientToken;
    gss_buffer_desc inputBuffer{std::size_t(input.size()), input.data()};
    gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
    gss_name_t client = GSS_C_NO_NAME;
    auto context = static_cast<gss_ctx_id_t>(m_context);
    OM_uint32 minor = 0;
    const OM_uint32 major = gss_accept_sec_context(
        &minor, &context, static_cast<gss_cred_id_t>(m_credential), &inputBuffer,
        GSS_C_NO_CHANNEL_BINDINGS, &client, nullptr, &output, nullptr, nullptr, nullptr);
    // Stored before the status is checked: the call may create or clear the handle, and the
    // destructor must see the current one even when this step throws.
    m_context = context;

    QByteArray answer(static_cast<const char *>(output.value), qsizetype(output.length));
    // A separate minor code, so that the releases do not overwrite the one fail() reports.
    OM_uint32 releaseMinor = 0;
    gss_release_buffer(&releaseMinor, &output);
    if (GSS_ERROR(major)) {
        // Released here because fail() does not return.
        gss_release_name(&releaseMinor, &client);
        fail("Accepting the client's context", major, minor);
    }
    if (!(major & GSS_S_CONTINUE_NEEDED)) {
        m_complete = true;
        m_clientPrincipal = displayName(client);
        gss_name_t target = GSS_C_NO_NAME;
        // A failed inquiry leaves the service name empty, but the context still counts as
        // complete.
        if (!GSS_ERROR(gss_inquire_context(&releaseMinor, context, nullptr, &target, nullptr,
                                           nullptr, nullptr, nullptr, nullptr))) {
            m_servicePrincipal = displayName(target);
            gss_release_name(&releaseMinor, &target);
        }
    }
    gss_release_name(&releaseMinor, &client);
    return answer;
}

} // namespace vintrell::tds::testing
