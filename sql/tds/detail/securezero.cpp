#include "sql/tds/detail/securezero.h"

#include <openssl/crypto.h>

#include <atomic>

namespace vintrell::tds::detail {

namespace {
std::atomic<WipeObserver> wipeObserver{nullptr};
}

void secureZero(void *data, qsizetype size)
{
    if (!data || size <= 0)
        return;
    if (const WipeObserver observer = wipeObserver.load(std::memory_order_acquire))
        observer(static_cast<const char *>(data), size);
    OPENSSL_cleanse(data, size_t(size));
}

void secureZero(const QByteArray &bytes)
{
    // constData never detaches: the storage wiped is the one the secret is in.
    secureZero(const_cast<char *>(bytes.constData()), bytes.size());
}

void setWipeObserver(WipeObserver observer)
{
    wipeObserver.store(observer, std::memory_order_release);
}

} // namespace vintrell::tds::detail
