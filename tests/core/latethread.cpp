// A program whose one thread uses OpenSSL and ends only as the statics go, the way Qt's HTTP
// worker thread ends when its client belongs to a static application. The tests run it under
// LeakSanitizer: it must exit without a report.
#include <openssl/err.h>
#include <openssl/rand.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class LateThread
{
public:
    // Lets the thread use OpenSSL and waits until it has: its random generators and an error
    // with text now belong to that thread.
    void Start()
    {
        m_thread = std::thread([this] {
            unsigned char bytes[16];
            RAND_bytes(bytes, sizeof bytes);
            ERR_raise_data(ERR_LIB_SSL, ERR_R_INTERNAL_ERROR, "left on the thread %d", 1);
            std::unique_lock lock(m_mutex);
            m_used = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_end; });
        });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_used; });
    }

    ~LateThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_end = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_used = false;
    bool m_end = false;
    std::thread m_thread;
};

// A static made before OpenSSL starts: it is destroyed after any exit handler OpenSSL registers.
LateThread late;

} // namespace

int main()
{
    late.Start();
    return 0;
}
