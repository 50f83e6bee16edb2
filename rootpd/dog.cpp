/*
 * "/dev/dog": the root domain's hardware-watchdog driver, as the image's
 * virtual dog user reaches it through KVI.
 *
 * Open takes three words {domain name, its length with the terminator,
 * address of the disable-state byte}; the name is read bounded by the
 * length (and DOG_KVI_NAME_MAX), never past a terminator.  Methods: 0x100
 * and 0x102 take no words and answer 0; 0x103 {process id} answers the
 * configured ready result; 0x101 {word address} blocks until a request is
 * queued and writes it to the word.  Missing or null words get KORA_EINVAL,
 * other methods KORA_ENOTSUP.
 *
 * The real driver pings on the root domain's feeding period; here a request
 * comes only from a test (rootpd_dog_ping/notify), and a ping is held back
 * while the previous ping's report is outstanding, so queued pings become
 * passes one by one instead of merging in the monitor's signal.
 *
 * Called from the image's dog thread (which blocks in 0x101 for good) and
 * from tests; g_lock guards everything, g_cv wakes waiters of both kinds.
 */
#include "rootpd/dog.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

/* Never destroyed: the image's dog thread may still wait on g_cv while the
 * process exits, and destroying a condition variable with a waiter blocks
 * the exit for ever. */
std::mutex &g_lock = *new std::mutex;
std::condition_variable &g_cv = *new std::condition_variable;
rootpd_dog_state &g_state = *new rootpd_dog_state;
std::deque<uint32_t> &g_requests = *new std::deque<uint32_t>;
bool g_ping_outstanding = false;
int g_open_result = KORA_EOK;
int g_ready_result = KORA_EOK;
uint8_t g_disable_state = 0;

std::string read_name(uint32_t addr, uint32_t len)
{
    const char *p = reinterpret_cast<const char *>(static_cast<uintptr_t>(addr));
    uint32_t max = len < DOG_KVI_NAME_MAX ? len : DOG_KVI_NAME_MAX;
    return std::string(p, strnlen(p, max));
}

int dog_open(void **ctx, const uint32_t *args, uint32_t nargs)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_open_result < 0 || args == nullptr || nargs < 3 || args[0] == 0 || args[2] == 0) {
        g_state.failed_opens++;
        return g_open_result < 0 ? g_open_result : KORA_EINVAL;
    }
    g_state.opens++;
    g_state.name = read_name(args[0], args[1]);
    g_state.name_len = args[1];
    *reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(args[2])) = g_disable_state;
    *ctx = nullptr;
    kora_sim::trace("dog: opened by %s, disable state 0x%x", g_state.name.c_str(),
                    g_disable_state);
    return KORA_EOK;
}

bool request_ready()
{
    if (g_requests.empty())
        return false;
    return (g_requests.front() & DOG_KVI_REQ_PING) == 0 || !g_ping_outstanding;
}

/* Called with the lock held through lk; blocks until a request can go. */
int serve_wait(std::unique_lock<std::mutex> &lk, uint32_t word_addr)
{
    g_state.wait_calls++;
    g_cv.notify_all();
    g_cv.wait(lk, request_ready);
    uint32_t word = g_requests.front();
    g_requests.pop_front();
    if (word & DOG_KVI_REQ_PING)
        g_ping_outstanding = true;
    g_state.requests_served++;
    *reinterpret_cast<volatile uint32_t *>(static_cast<uintptr_t>(word_addr)) = word;
    return KORA_EOK;
}

int dog_invoke(void *, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    std::unique_lock<std::mutex> lk(g_lock);
    rootpd_dog_call call{method, {}};
    if (args != nullptr)
        call.words.assign(args, args + nargs);
    g_state.calls.push_back(std::move(call));
    switch (method) {
    case DOG_KVI_REGISTER:
        return KORA_EOK;
    case DOG_KVI_READY:
        if (args == nullptr || nargs < 1)
            return KORA_EINVAL;
        return g_ready_result;
    case DOG_KVI_WAIT:
        if (args == nullptr || nargs < 1 || args[0] == 0)
            return KORA_EINVAL;
        return serve_wait(lk, args[0]);
    case DOG_KVI_REPORT:
        g_state.reports++;
        g_ping_outstanding = false;
        g_cv.notify_all();
        return KORA_EOK;
    default:
        return KORA_ENOTSUP;
    }
}

void dog_close(void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_state.closes++;
}

}  // namespace

const rootpd_driver rootpd_dog = {"/dev/dog", dog_open, dog_invoke, dog_close};

rootpd_dog_state rootpd_dog_state_get(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_state;
}

void rootpd_dog_reset(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_state = rootpd_dog_state{};
    g_requests.clear();
    g_ping_outstanding = false;
    g_open_result = KORA_EOK;
    g_ready_result = KORA_EOK;
    g_disable_state = 0;
}

void rootpd_dog_set_open_result(int err)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_open_result = err;
}

void rootpd_dog_set_ready_result(int result)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_ready_result = result;
}

void rootpd_dog_set_disable_state(uint8_t state)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_disable_state = state;
}

void rootpd_dog_ping(uint32_t n)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (uint32_t i = 0; i < n; i++)
        g_requests.push_back(DOG_KVI_REQ_PING);
    g_cv.notify_all();
}

void rootpd_dog_notify(uint32_t word)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_requests.push_back(word);
    g_cv.notify_all();
}

bool rootpd_dog_wait_reports(uint32_t n, int timeout_ms)
{
    std::unique_lock<std::mutex> lk(g_lock);
    return g_cv.wait_for(lk, std::chrono::milliseconds(timeout_ms),
                         [n] { return g_state.reports >= n; });
}

bool rootpd_dog_wait_waiters(uint32_t n, int timeout_ms)
{
    std::unique_lock<std::mutex> lk(g_lock);
    return g_cv.wait_for(lk, std::chrono::milliseconds(timeout_ms),
                         [n] { return g_state.wait_calls >= n; });
}
