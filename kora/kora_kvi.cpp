/*
 * K10 KVI: the image's calls into the root domain's drivers and the kernel.
 *
 * The image opens a root-domain driver by name and invokes numbered methods
 * on the handle; the kernel's generic handle 4 offers a few methods of its
 * own (copies across the domain boundary, error-runner registration), and
 * drivers may hand out handles on signal objects.  Any thread calls; a call
 * may block in the driver (a signal wait) for as long as the driver says.
 *
 * On the target the kernel carries each invocation into the root domain;
 * here the driver is a function table of rootpd/ in this process, reached
 * through rootpd_find, and both domains share one address space, so the
 * copy methods are memmove.  The kernel checks a copy's addresses against
 * the caller's mappings; the stand-in can only refuse null and wrapping
 * ranges, and tests make copies fail through set_kvi_copy_fail.  A caller
 * of another domain is stood for by a domain handle (copies only).
 *
 * Locking: g_lock guards the handle table only.  An invocation holds its own
 * reference to the handle's entry and runs without the lock, so a close on
 * another thread never pulls a driver context from under a running method:
 * the driver's close runs when the last reference goes.
 */
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "kora/kora_wait.h"
#include "rootpd/rootpd.h"

namespace {

constexpr int k_first_handle = 8;
constexpr uint32_t k_err_types = 4;
constexpr uint32_t k_generic_open = 2; /* open a driver by name on the generic handle */

struct entry {
    const rootpd_driver *drv = nullptr; /* nullptr: a signal or domain handle */
    void *ctx = nullptr;
    kora_signal_t *sig = nullptr;
    bool domain = false; /* a caller of another domain: copies only */
    ~entry()
    {
        if (drv != nullptr && drv->close != nullptr)
            drv->close(ctx);
    }
};

/* Never destroyed: image threads (the timer worker, the router's reader)
 * keep invoking their drivers while the process exits, and the drivers'
 * own close runs would come after the stand-ins are gone. */
std::mutex &g_lock = *new std::mutex;
std::map<int, std::shared_ptr<entry>> &g_handles = *new std::map<int, std::shared_ptr<entry>>;
int g_next_handle = k_first_handle;
uint32_t g_err_runner[k_err_types + 1]; /* by type; under g_lock */
std::atomic<uint32_t> g_copy_fail{0};    /* a copy method made to fail; 0 none */

int add_handle(std::shared_ptr<entry> e)
{
    std::lock_guard<std::mutex> g(g_lock);
    int h = g_next_handle++;
    g_handles[h] = std::move(e);
    return h;
}

std::shared_ptr<entry> find_handle(int h)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_handles.find(h);
    return it == g_handles.end() ? nullptr : it->second;
}

void *as_ptr(uint32_t a) { return reinterpret_cast<void *>(static_cast<uintptr_t>(a)); }

/* Methods 82 and 83: {destination, source, length}.  A refused copy
 * touches neither side, as the kernel's mapping check would. */
int copy_across(uint32_t method, const uint32_t *args, uint32_t nargs)
{
    if (nargs < 3)
        return KORA_EINVAL;
    if (g_copy_fail.load() == method)
        return KORA_EFAILED;
    uint32_t dst = args[0], src = args[1], len = args[2];
    if (len == 0)
        return KORA_EOK;
    if (dst == 0 || src == 0 || dst + len < dst || src + len < src)
        return KORA_EINVAL;
    std::memmove(as_ptr(dst), as_ptr(src), len);
    return KORA_EOK;
}

/* Method 0x8a: {address of the record {runner, 0}, 1, 1, type}. */
int register_err_runner(const uint32_t *args, uint32_t nargs)
{
    if (nargs < 4 || args[0] == 0 || args[3] < 1 || args[3] > k_err_types)
        return KORA_EINVAL;
    uint32_t runner;
    std::memcpy(&runner, as_ptr(args[0]), sizeof(runner));
    std::lock_guard<std::mutex> g(g_lock);
    g_err_runner[args[3]] = runner;
    kora_sim::trace("error runner of type %u: 0x%08x", args[3], runner);
    return KORA_EOK;
}

int open_by_name(const uint32_t *args, uint32_t nargs);

int invoke_generic(uint32_t method, const uint32_t *args, uint32_t nargs)
{
    switch (method) {
    case k_generic_open:
        return open_by_name(args, nargs);
    case KORA_KVI_COPY_FROM_CALLER:
    case KORA_KVI_COPY_TO_CALLER:
        return copy_across(method, args, nargs);
    case KORA_KVI_ERR_RUNNER_REGISTER:
        return register_err_runner(args, nargs);
    default:
        return KORA_ENOTSUP;
    }
}

int invoke_signal(kora_signal_t *sig, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    switch (method) {
    case KORA_KVI_SIG_CLEAR:
        return nargs < 1 ? KORA_EINVAL : kora_signal_clear(sig, args[0]);
    case KORA_KVI_SIG_WAIT:
        return nargs < 1 ? KORA_EINVAL : static_cast<int>(kora_signal_wait(sig, args[0]));
    case KORA_KVI_SIG_POLL:
        return static_cast<int>(kora_signal_get(sig));
    default:
        return KORA_ENOTSUP;
    }
}

/* Method 2: {device name, the driver's open words...}.  Drivers that hand
 * out handles (signal handles, say) take out pointers among those words. */
int open_by_name(const uint32_t *args, uint32_t nargs)
{
    if (nargs < 1 || args[0] == 0)
        return KORA_EINVAL;
    return kora_kvi_open(static_cast<const char *>(as_ptr(args[0])), args + 1, nargs - 1);
}

}  // namespace

int kora_kvi_open(const char *dev, const uint32_t *args, uint32_t nargs)
{
    if (dev == nullptr || nargs > KORA_KVI_MAX_ARGS || (nargs > 0 && args == nullptr))
        return KORA_EINVAL;
    const rootpd_driver *drv = rootpd_find(dev);
    if (drv == nullptr || drv->open == nullptr) {
        kora_sim::trace("open \"%s\": no such driver", dev);
        return KORA_ENOTFOUND;
    }
    auto e = std::make_shared<entry>();
    int rc = drv->open(&e->ctx, args, nargs);
    if (rc < 0) {
        kora_sim::trace("open \"%s\": %d", dev, rc);
        return rc;
    }
    /* A device that answers with handle 0 gives the caller nothing to use. */
    if (rc == ROOTPD_OPEN_HANDLE_ZERO) {
        kora_sim::trace("open \"%s\": handle 0", dev);
        return 0;
    }
    e->drv = drv;
    int h = add_handle(std::move(e));
    kora_sim::trace("open \"%s\": handle %d", dev, h);
    return h;
}

int kora_kvi_handle_invoke(int handle, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    if (nargs > KORA_KVI_MAX_ARGS || (nargs > 0 && args == nullptr))
        return KORA_EINVAL;
    if (handle == KORA_KVI_GENERIC_HANDLE)
        return invoke_generic(method, args, nargs);
    /* The calling domain's own handle serves the copies across the domain
     * boundary; here both domains share one address space. */
    if (handle == KORA_KVI_CALLER_HANDLE &&
        (method == KORA_KVI_COPY_FROM_CALLER || method == KORA_KVI_COPY_TO_CALLER))
        return copy_across(method, args, nargs);
    std::shared_ptr<entry> e = find_handle(handle);
    if (e == nullptr)
        return KORA_EINVAL;
    if (e->domain)
        return method == KORA_KVI_COPY_FROM_CALLER || method == KORA_KVI_COPY_TO_CALLER
                   ? copy_across(method, args, nargs)
                   : KORA_ENOTSUP;
    if (e->drv == nullptr)
        return invoke_signal(e->sig, method, args, nargs);
    if (e->drv->invoke == nullptr)
        return KORA_ENOTSUP;
    /* The method runs in the root domain: the caller waits outside the
     * image until it returns, unless the driver's method runs as the
     * caller's own (then the caller's count never drops and rises around
     * the call, where a settle could see the image quiet). */
    if (e->drv->runs_inside)
        return e->drv->invoke(e->ctx, method, args, nargs);
    kora_wait::outside_scope outside;
    return e->drv->invoke(e->ctx, method, args, nargs);
}

int kora_kvi_close(int handle)
{
    std::shared_ptr<entry> e;
    {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = g_handles.find(handle);
        if (it == g_handles.end())
            return KORA_EINVAL;
        e = std::move(it->second);
        g_handles.erase(it);
    }
    /* The driver's close runs here, outside the lock, unless a method is
     * still running on the handle; then when that method returns. */
    return KORA_EOK;
}

namespace kora_sim {

uint32_t err_runner(uint32_t type)
{
    if (type < 1 || type > k_err_types)
        return 0;
    std::lock_guard<std::mutex> g(g_lock);
    return g_err_runner[type];
}

int kvi_signal_handle(kora_signal_t *sig)
{
    if (sig == nullptr)
        return KORA_EINVAL;
    auto e = std::make_shared<entry>();
    e->sig = sig;
    return add_handle(std::move(e));
}

int kvi_domain_handle()
{
    auto e = std::make_shared<entry>();
    e->domain = true;
    return add_handle(std::move(e));
}

void set_kvi_copy_fail(uint32_t method) { g_copy_fail.store(method); }

}  // namespace kora_sim
