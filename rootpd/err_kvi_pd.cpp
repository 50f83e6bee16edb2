/*
 * "/dev/err_kvi_pd": the root domain's error driver, as the image's error
 * client reaches it through KVI.
 *
 * Open takes four words {coredump, coredump.err, buffer, buffer length}.
 * The real driver keeps the addresses and reads the crash record after the
 * domain fails; this stand-in names the record (0xFA0 bytes at the first
 * word) as the one exit records carry, so a stopped image's record reaches
 * the host and the tests.  Methods: 0x103 {type 0..4, runner address},
 * 0x104 {eight exception words}, 0x105 {one byte}; each is recorded and
 * answered 0.  Short argument lists get KORA_EINVAL, other methods
 * KORA_ENOTSUP.
 *
 * Called from any image thread (registration, the error thread) and from
 * tests; g_lock guards the recorded state and is never held while a runner
 * runs, since a runner ends the domain.
 */
#include "rootpd/err_kvi_pd.h"

#include <mutex>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

constexpr uint32_t k_max_type = 4;

/* The driver's state is never destroyed: image threads may still call in
 * while the process exits. */
std::mutex &g_lock = *new std::mutex;
rootpd_err_state &g_state = *new rootpd_err_state;
int g_open_result = KORA_EOK;

int err_open(void **ctx, const uint32_t *args, uint32_t nargs)
{
    if (nargs < 4 || args == nullptr || args[0] == 0)
        return KORA_EINVAL;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_open_result < 0)
            return g_open_result;
        g_state.opens++;
        for (int i = 0; i < 4; i++)
            g_state.open_args[i] = args[i];
    }
    kora_sim::set_exit_dump(reinterpret_cast<const void *>(static_cast<uintptr_t>(args[0])),
                            ERR_KVI_PD_COREDUMP_SIZE);
    *ctx = nullptr;
    kora_sim::trace("err_kvi_pd: coredump at 0x%08x, err at 0x%08x, buffer 0x%08x (%u bytes)",
                    args[0], args[1], args[2], args[3]);
    return KORA_EOK;
}

int err_invoke(void *, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    std::lock_guard<std::mutex> g(g_lock);
    switch (method) {
    case ERR_KVI_PD_CB_RUNNER:
        if (nargs < 2 || args[0] > k_max_type)
            return KORA_EINVAL;
        g_state.runners.emplace_back(args[0], args[1]);
        return KORA_EOK;
    case ERR_KVI_PD_EXCEPTION:
        if (nargs < 8)
            return KORA_EINVAL;
        g_state.have_exception = true;
        for (int i = 0; i < 8; i++)
            g_state.exception[i] = args[i];
        return KORA_EOK;
    case ERR_KVI_PD_NOTIFY:
        if (nargs < 1)
            return KORA_EINVAL;
        g_state.notifies.push_back(static_cast<uint8_t>(args[0]));
        return KORA_EOK;
    default:
        return KORA_ENOTSUP;
    }
}

void err_close(void *) {}

}  // namespace

/* Nothing here waits: the caller stays the image's thread in the
 * virtual clock's settle. */
const rootpd_driver rootpd_err_kvi_pd = {"/dev/err_kvi_pd", err_open, err_invoke, err_close, true};

rootpd_err_state rootpd_err_state_get(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_state;
}

void rootpd_err_reset(void)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_state = rootpd_err_state{};
        g_open_result = KORA_EOK;
    }
    kora_sim::set_exit_dump(nullptr, 0);
}

void rootpd_err_set_open_result(int r)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_open_result = r;
}

void rootpd_err_run_type0(void)
{
    uint32_t runner = 0;
    {
        std::lock_guard<std::mutex> g(g_lock);
        for (const auto &[type, addr] : g_state.runners)
            if (type == 0)
                runner = addr;
    }
    if (runner == 0)
        return;
    /* A runner takes no argument: it knows its type's argument itself. */
    reinterpret_cast<void (*)(void)>(static_cast<uintptr_t>(runner))();
}
