/*
 * "/dev/procinfo": the root domain's process-information driver, as the
 * image's procinfo client reaches it through KVI.
 *
 * The real driver keeps named values per protection domain for the root
 * domain's tools; this stand-in keeps three names in memory, records each
 * call and answers as procinfo.h describes.  Operation or type above 2, a
 * null data address or a short argument list get KORA_EINVAL; other
 * methods KORA_ENOTSUP.  Any thread calls; g_lock guards the state.
 */
#include "rootpd/procinfo.h"

#include <cstring>
#include <mutex>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

constexpr uint32_t k_name_max = 64;

std::mutex g_lock;
/* Never destroyed: image threads may still call in while the process exits. */
rootpd_procinfo_state &g_state = *new rootpd_procinfo_state;
int g_open_result = 0;
int g_result = 0;

char *as_ptr(uint32_t a) { return reinterpret_cast<char *>(static_cast<uintptr_t>(a)); }

int procinfo_open(void **ctx, const uint32_t *, uint32_t)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_open_result < 0)
        return g_open_result;
    g_state.opens++;
    *ctx = nullptr;
    return KORA_EOK;
}

int procinfo_invoke(void *, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    if (method != ROOTPD_PROCINFO_METHOD)
        return KORA_ENOTSUP;
    if (nargs < 4 || args[0] > 2 || args[1] > 2 || args[2] == 0)
        return KORA_EINVAL;
    uint32_t op = args[0], type = args[1], len = args[3];
    std::lock_guard<std::mutex> g(g_lock);
    rootpd_procinfo_call c{op, type, args[2], len, {}};
    if (op != 0)
        c.text.assign(as_ptr(args[2]), strnlen(as_ptr(args[2]), len < k_name_max ? len : k_name_max));
    g_state.calls.push_back(c);
    if (g_result != 0)
        return g_result;
    if (op == 1) {
        g_state.names[type] = c.text;
    } else if (op == 0 && len > 0) {
        const std::string &n = g_state.names[type];
        size_t k = n.size() < len - 1 ? n.size() : len - 1;
        std::memcpy(as_ptr(args[2]), n.data(), k);
        as_ptr(args[2])[k] = '\0';
    }
    return KORA_EOK;
}

void procinfo_close(void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_state.closes++;
}

}  // namespace

/* Nothing here waits: the caller stays the image's thread in the
 * virtual clock's settle. */
const rootpd_driver rootpd_procinfo = {"/dev/procinfo", procinfo_open, procinfo_invoke, procinfo_close, true};

rootpd_procinfo_state rootpd_procinfo_state_get(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_state;
}

void rootpd_procinfo_reset(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_state = {};
    g_open_result = 0;
    g_result = 0;
}

void rootpd_procinfo_set_open_result(int r)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_open_result = r;
}

void rootpd_procinfo_set_result(int r)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_result = r;
}

void rootpd_procinfo_set_name(uint32_t type, const std::string &name)
{
    if (type > 2)
        return;
    std::lock_guard<std::mutex> g(g_lock);
    g_state.names[type] = name.substr(0, k_name_max - 1);
}
