#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace vintrell::tds::detail {

/// TLS over memory buffers: the caller moves ciphertext between the session and whatever
/// carries it (PRELOGIN packets during the handshake, the socket afterwards).
/// TLS 1.2 is the ceiling: inside PRELOGIN packets a server speaks no later version.
class TlsSession
{
public:
    struct ClientSettings
    {
        QString hostName;         // checked against the certificate unless trustServerCertificate
        bool trustServerCertificate = false;
        QByteArray trustedCaPem;  // replaces the system store when not empty
    };
    struct ServerSettings
    {
        QByteArray certificatePem;
        QByteArray privateKeyPem;
    };

    /// Throws `TdsError` (Tls) when the settings cannot be applied.
    static std::unique_ptr<TlsSession> client(const ClientSettings &settings);
    static std::unique_ptr<TlsSession> server(const ServerSettings &settings);
    ~TlsSession();

    enum class Step { Done, NeedInput };
    /// Advances the handshake; outgoing bytes collect in `takeOutput`. Throws `TdsError` (Tls)
    /// on failure; a refused certificate says "certificate" and why.
    Step handshake();
    bool handshakeDone() const { return m_done; }

    /// Ciphertext that arrived from the peer (copied; `read` decrypts it later).
    void feed(const char *data, qsizetype size);
    /// Ciphertext to send to the peer.
    QByteArray takeOutput();
    /// Encrypts `plain`; the ciphertext goes to `takeOutput`.
    void write(const QByteArray &plain);
    /// Decrypts what was fed so far and appends it to `out`. Returns false when the peer closed.
    bool read(QByteArray &out);
    /// Decrypts what was fed so far and then `size` more bytes of ciphertext at `data`, taken
    /// from there without a copy of their own, and appends the plaintext to `out`. What the
    /// session does not take (bytes after the peer closed) is kept as if fed. Returns false
    /// when the peer closed.
    bool read(const char *data, qsizetype size, QByteArray &out);

    /// Where the session takes ciphertext from: bytes fed, then the caller's bytes of the
    /// current `read`.
    struct Source
    {
        QByteArray fed;
        qsizetype fedPos = 0;
        const char *window = nullptr;
        qsizetype windowSize = 0;
        size_t take(char *out, size_t size);
        qsizetype available() const { return fed.size() - fedPos + windowSize; }
    };

private:
    TlsSession() = default;
    [[noreturn]] void fail(const QString &what);
    SSL_CTX *m_ctx = nullptr;
    SSL *m_ssl = nullptr;
    BIO *m_in = nullptr;
    BIO *m_out = nullptr;
    Source m_source;
    bool m_done = false;
    bool m_client = true;
};

} // namespace vintrell::tds::detail
