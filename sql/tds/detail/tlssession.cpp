/*
 * Runs TLS through OpenSSL without touching a socket. Ciphertext enters through a custom BIO that
 * reads the session's own source, and leaves through a memory BIO that the caller empties. The
 * caller alternates handshake steps with moving bytes both ways until the handshake is done, and
 * only then writes and reads plaintext. Failures are collected from OpenSSL's error queue and
 * thrown as `TdsError`.
 */
#include "sql/tds/detail/tlssession.h"

#include "sql/tds/error.h"

#include <QtNetwork/QHostAddress>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstring>

namespace vintrell::tds::detail {

namespace {

// Taking the errors also removes them from the thread's queue, so they cannot turn up in the text
// of a later failure.
QString opensslErrors()
{
    QStringList parts;
    while (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        parts << QString::fromLatin1(buf);
    }
    return parts.join(QStringLiteral("; "));
}

[[noreturn]] void tlsFailure(const QString &message)
{
    throw TdsError(TdsError::Kind::Tls, message);
}

// The session's input: reads from a `TlsSession::Source`, and asks to be retried (as an
// empty memory buffer does) when it holds nothing, so the session waits for more.
int sourceRead(BIO *bio, char *out, size_t size, size_t *taken)
{
    // A retry flag left by an earlier empty read would make this read look unfinished as well.
    BIO_clear_retry_flags(bio);
    auto *source = static_cast<TlsSession::Source *>(BIO_get_data(bio));
    *taken = source->take(out, size);
    if (*taken > 0)
        return 1;
    // The flag is what makes `SSL_get_error` answer WANT_READ; a bare 0 would be taken as the end
    // of the stream.
    BIO_set_retry_read(bio);
    return 0;
}

long sourceControl(BIO *bio, int cmd, long, void *)
{
    switch (cmd) {
    case BIO_CTRL_PENDING:
        return long(static_cast<TlsSession::Source *>(BIO_get_data(bio))->available());
    // There is nothing to flush on an input, but 0 would report a failure.
    case BIO_CTRL_FLUSH:
        return 1;
    default:
        return 0;
    }
}

int sourceCreate(BIO *bio)
{
    // OpenSSL refuses to read from a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD *sourceMethod()
{
    // Built once, on first use, and kept for the life of the process, since every session's input
    // BIO points to it.
    static BIO_METHOD *const method = [] {
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vintrell tds source");
        BIO_meth_set_read_ex(m, sourceRead);
        BIO_meth_set_ctrl(m, sourceControl);
        BIO_meth_set_create(m, sourceCreate);
        return m;
    }();
    return method;
}

void attachBios(SSL *ssl, TlsSession::Source *source, BIO *&in, BIO *&out)
{
    in = BIO_new(sourceMethod());
    // The BIO keeps a bare pointer into the session, so the session must stay at its address while
    // the SSL object lives; the factories hand it out by `unique_ptr`.
    BIO_set_data(in, source);
    out = BIO_new(BIO_s_mem());
    // An empty output buffer then reads as "try again" rather than as end of file.
    BIO_set_mem_eof_return(out, -1);
    SSL_set_bio(ssl, in, out); // the SSL object owns both now
}

} // namespace

std::unique_ptr<TlsSession> TlsSession::client(const ClientSettings &settings)
{
    std::unique_ptr<TlsSession> s(new TlsSession);
    s->m_ctx = SSL_CTX_new(TLS_client_method());
    if (!s->m_ctx)
        tlsFailure(QStringLiteral("The secure channel could not be set up: %1").arg(opensslErrors()));
    // With the same floor and ceiling, the client speaks exactly TLS 1.2.
    SSL_CTX_set_min_proto_version(s->m_ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(s->m_ctx, TLS1_2_VERSION);
    if (settings.trustServerCertificate) {
        SSL_CTX_set_verify(s->m_ctx, SSL_VERIFY_NONE, nullptr);
    } else {
        SSL_CTX_set_verify(s->m_ctx, SSL_VERIFY_PEER, nullptr);
        if (settings.trustedCaPem.isEmpty()) {
            SSL_CTX_set_default_verify_paths(s->m_ctx);
        } else {
            X509_STORE *store = SSL_CTX_get_cert_store(s->m_ctx);
            BIO *bio = BIO_new_mem_buf(settings.trustedCaPem.constData(), int(settings.trustedCaPem.size()));
            int added = 0;
            // The PEM text may hold several certificates, read one by one until none is left. The
            // store takes its own reference, so each is freed here.
            while (X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
                added += X509_STORE_add_cert(store, cert);
                X509_free(cert);
            }
            BIO_free(bio);
            // The read that ends the loop leaves an error in the queue, which would otherwise be
            // blamed for a later failure.
            ERR_clear_error();
            if (added == 0)
                tlsFailure(QStringLiteral("The trusted CA certificate could not be read."));
        }
    }
    s->m_ssl = SSL_new(s->m_ctx);
    attachBios(s->m_ssl, &s->m_source, s->m_in, s->m_out);
    SSL_set_connect_state(s->m_ssl);
    if (!settings.trustServerCertificate) {
        const QByteArray host = settings.hostName.toUtf8();
        QHostAddress address;
        // A numeric address is matched against the certificate's IP entries. It gets no server
        // name extension, which carries DNS names only.
        if (address.setAddress(settings.hostName)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s->m_ssl), host.constData());
        } else {
            SSL_set_tlsext_host_name(s->m_ssl, host.constData());
            SSL_set1_host(s->m_ssl, host.constData());
        }
    }
    return s;
}

std::unique_ptr<TlsSession> TlsSession::server(const ServerSettings &settings)
{
    std::unique_ptr<TlsSession> s(new TlsSession);
    // Keeps `fail` from reporting a server-side error as a refused certificate.
    s->m_client = false;
    s->m_ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_max_proto_version(s->m_ctx, TLS1_2_VERSION);
    BIO *certBio = BIO_new_mem_buf(settings.certificatePem.constData(), int(settings.certificatePem.size()));
    X509 *cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO *keyBio = BIO_new_mem_buf(settings.privateKeyPem.constData(), int(settings.privateKeyPem.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    // The context holds references of its own, so both objects are freed below whether this worked
    // or not; freeing null does nothing.
    const bool ok = cert && key && SSL_CTX_use_certificate(s->m_ctx, cert) == 1
                    && SSL_CTX_use_PrivateKey(s->m_ctx, key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok)
        tlsFailure(QStringLiteral("The server certificate could not be loaded: %1").arg(opensslErrors()));
    s->m_ssl = SSL_new(s->m_ctx);
    attachBios(s->m_ssl, &s->m_source, s->m_in, s->m_out);
    SSL_set_accept_state(s->m_ssl);
    return s;
}

TlsSession::~TlsSession()
{
    // Either pointer may be null when a factory threw halfway. Freeing the SSL object frees both
    // BIOs, while the source they read from still exists.
    if (m_ssl)
        SSL_free(m_ssl);
    if (m_ctx)
        SSL_CTX_free(m_ctx);
}

void TlsSession::fail(const QString &what)
{
    const long verify = SSL_get_verify_result(m_ssl);
    if (m_client && verify != X509_V_OK) {
        // This message does not use the queue, so its entries are dropped here.
        ERR_clear_error();
        tlsFailure(QStringLiteral("The server's certificate was refused: %1.")
                       .arg(QString::fromLatin1(X509_verify_cert_error_string(verify))));
    }
    const QString detail = opensslErrors();
    tlsFailure(detail.isEmpty() ? what : what + QStringLiteral(": ") + detail);
}

TlsSession::Step TlsSession::handshake()
{
    if (m_done)
        return Step::Done;
    const int rc = SSL_do_handshake(m_ssl);
    if (rc == 1) {
        m_done = true;
        return Step::Done;
    }
    const int err = SSL_get_error(m_ssl, rc);
    // The session may have produced bytes of its own before it ran out of input. They must be sent
    // first, or both sides wait for each other; `Done` can leave bytes to send too.
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE)
        return Step::NeedInput;
    fail(QStringLiteral("The secure channel could not be set up"));
}

// Fed bytes arrived before the window's, so they go first. With 3 fed bytes unread, a window of 10
// and a `size` of 5, it takes 3 from `fed` and 2 from the window, which keeps 8.
size_t TlsSession::Source::take(char *out, size_t size)
{
    size_t taken = 0;
    if (fedPos < fed.size()) {
        taken = qMin(size, size_t(fed.size() - fedPos));
        std::memcpy(out, fed.constData() + fedPos, taken);
        fedPos += qsizetype(taken);
        if (fedPos == fed.size()) {
            fed.resize(0); // keeps its capacity
            fedPos = 0;
        }
    }
    if (taken < size && windowSize > 0) {
        const size_t part = qMin(size - taken, size_t(windowSize));
        std::memcpy(out + taken, window, part);
        window += part;
        windowSize -= qsizetype(part);
        taken += part;
    }
    return taken;
}

void TlsSession::feed(const char *data, qsizetype size)
{
    if (size <= 0)
        return;
    // The part already read is cut off before appending, so the buffer does not grow with
    // everything ever received.
    if (m_source.fedPos > 0) {
        m_source.fed.remove(0, m_source.fedPos);
        m_source.fedPos = 0;
    }
    m_source.fed.append(data, size);
}

QByteArray TlsSession::takeOutput()
{
    QByteArray out;
    const size_t pending = BIO_ctrl_pending(m_out);
    if (pending > 0) {
        out.resize(qsizetype(pending));
        const int n = BIO_read(m_out, out.data(), int(pending));
        out.resize(n > 0 ? n : 0);
    }
    return out;
}

void TlsSession::write(const QByteArray &plain)
{
    qsizetype pos = 0;
    while (pos < plain.size()) {
        // Pieces of at most 1 MiB keep the length within an `int`: 2.5 MiB goes out in three
        // calls. The memory BIO grows as needed, so a write does not wait for the peer.
        const int n = SSL_write(m_ssl, plain.constData() + pos, int(qMin<qsizetype>(plain.size() - pos, 1 << 20)));
        if (n <= 0)
            fail(QStringLiteral("The secure channel failed while sending"));
        pos += n;
    }
}

bool TlsSession::read(QByteArray &out)
{
    // Decrypted straight into `out`, a record at a time: no copy through a buffer of its own.
    constexpr qsizetype Record = 16384;
    for (;;) {
        const qsizetype at = out.size();
        // At least doubling the capacity spares a reallocation for every record. With 100000 bytes
        // held and a capacity of 110000, only 10000 are free, so it reserves 220000 rather than
        // 116384.
        if (out.capacity() - at < Record)
            out.reserve(qMax(at + Record, 2 * out.capacity()));
        out.resize(at + Record);
        const int n = SSL_read(m_ssl, out.data() + at, int(Record));
        // Cuts the unused room off again; when nothing was read, `out` is back to its earlier
        // length.
        out.resize(at + qMax(n, 0));
        if (n > 0)
            continue;
        const int err = SSL_get_error(m_ssl, n);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE)
            return true;
        // The peer closed the channel in an orderly way; plaintext decrypted before that stays in
        // `out`.
        if (err == SSL_ERROR_ZERO_RETURN)
            return false;
        fail(QStringLiteral("The secure channel failed while receiving"));
    }
}

bool TlsSession::read(const char *data, qsizetype size, QByteArray &out)
{
    m_source.window = data;
    m_source.windowSize = size;
    // Whatever way the reading ends, bytes it left are kept and the caller's are let go.
    struct Keep
    {
        TlsSession *session;
        ~Keep()
        {
            // The destructor also runs when `read` throws. The window is cleared before its rest
            // is fed, or those bytes would be there twice, and the rest is copied because the
            // caller's memory is borrowed for this call only.
            Source &s = session->m_source;
            const char *rest = s.window;
            const qsizetype restSize = s.windowSize;
            s.window = nullptr;
            s.windowSize = 0;
            if (restSize > 0)
                session->feed(rest, restSize);
        }
    } keep{this};
    return read(out);
}

} // namespace vintrell::tds::detail
