#pragma once

#include "PeakMemory.h"

#include <sys/resource.h>

#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace ondrel::test {

// While it lives, no thread can be created in this process: the address space is limited to
// what is in use now plus a little, too little for a new thread's stack (8 MiB by default).
// The C library keeps the stacks of ended threads for new ones, which need no new memory: those
// are taken first, by threads that wait here until the end.
// AddressSanitizer reserves memory of its own at every thread start and ends the process when it
// cannot, so a test using this skips under it.
class NoNewThreads {
public:
    NoNewThreads()
    {
        const qint64 inUseKiB = processStatusKiB("VmSize");
        if (inUseKiB < 0 || getrlimit(RLIMIT_AS, &m_previous) != 0)
            return;
        rlimit limited = m_previous;
        limited.rlim_cur = rlim_t(inUseKiB + 2048) * 1024;
        if (limited.rlim_cur >= m_previous.rlim_cur || setrlimit(RLIMIT_AS, &limited) != 0)
            return;
        m_limited = true;
        // A few dozen kept stacks at most: more means that the limit does not hold.
        for (int held = 0; held < 64; ++held) {
            try {
                m_holders.emplace_back([this] {
                    std::unique_lock lock(m_mutex);
                    m_end.wait(lock, [this] { return m_ended; });
                });
            } catch (const std::system_error &) {
                m_active = true;
                return;
            }
        }
    }
    ~NoNewThreads()
    {
        if (m_limited)
            setrlimit(RLIMIT_AS, &m_previous);
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_end.notify_all();
        for (std::thread &holder : m_holders)
            holder.join();
    }
    NoNewThreads(const NoNewThreads &) = delete;
    NoNewThreads &operator=(const NoNewThreads &) = delete;

    bool isActive() const { return m_active; }

private:
    rlimit m_previous{};
    bool m_limited = false;
    bool m_active = false;
    std::mutex m_mutex;
    std::condition_variable m_end;
    bool m_ended = false;
    std::list<std::thread> m_holders;
};

} // namespace ondrel::test

#if defined(__SANITIZE_ADDRESS__)
#define ONDREL_SKIP_WITHOUT_THREAD_LIMIT()                                                                           \
    QSKIP("AddressSanitizer ends the process when a thread cannot be created")
#else
#define ONDREL_SKIP_WITHOUT_THREAD_LIMIT() (void)0
#endif
