// Every test program starts OpenSSL without its exit handler.
//
// OpenSSL frees each thread's own state (error queue, random generators) when that thread ends,
// through a thread-exit hook that its exit handler removes. Qt ends some of its threads only as
// the process's statics go (an HTTP client's worker thread, when the client belongs to an
// application object that is itself a static), which can be after that handler has run: the
// thread's state is then lost, and LeakSanitizer reports OpenSSL allocations in a program whose
// own code freed everything. Without the handler the hook stays, every thread frees its own
// state, and what OpenSSL keeps for the process stays reachable until the end.
#include <openssl/crypto.h>

namespace {

const bool openSslWithoutExitHandler = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

} // namespace
