/*
 * Protection-domain restart client (wlsx_pd_user) on "/dev/prd".
 *
 * Init group 1 opens the driver on the main thread under this domain's
 * name "WLSX_PD"; the platform later passes its requests through the thin
 * wrappers below from the platform thread (the info read at platform start,
 * the M3 region and dump requests, the hardware-init notification).  The
 * open must not fail: without the driver the root domain could neither
 * restart nor dump this domain, so a refusal stops it at once.
 *
 * The wrappers do not check the handle: the handle is set before any of
 * their callers exists, and the kernel refuses a bad one by itself.
 */
#include "core/prd/wlsx_pd_user.h"

#include "core/err/err.h"
#include "core/startup/init_fns.h"
#include "kora/kora.h"

int32_t wlsx_pd_handle = -1;

void wlsx_pd_user_init(void)
{
    static const char name[] = WLSX_PD_NAME;
    static_assert(sizeof(name) == 8, "the driver takes the name's length with its terminator");
    uint32_t args[2] = {(uint32_t)(uintptr_t)name, (uint32_t)sizeof(name)};
    int h = kora_kvi_open("/dev/prd", args, 2);
    wlsx_pd_handle = h;
    if (h < 0)
        ERR_FATAL("user-pd product kvi init failed", h, 0, 0);
}

static int wlsx_pd_invoke(uint32_t method, const uint32_t *args, uint32_t nargs)
{
    return kora_kvi_handle_invoke(wlsx_pd_handle, method, args, nargs);
}

int wlsx_pd_user_get_info(wlsx_pd_info *info)
{
    uint32_t args[2] = {(uint32_t)kora_process_get_id(), (uint32_t)(uintptr_t)info};
    return wlsx_pd_invoke(WLSX_PD_KVI_GET_INFO, args, 2);
}

/* The driver takes a 32-bit address: the region lies below 4 GiB. */
int wlsx_pd_user_region_req(uint64_t addr, uint32_t w1, uint32_t w2, uint32_t w3)
{
    uint32_t args[4] = {(uint32_t)addr, w1, w2, w3};
    return wlsx_pd_invoke(WLSX_PD_KVI_REGION_REQ, args, 4);
}

int wlsx_pd_user_dump_req(uint64_t addr, uint32_t w1, uint32_t w2, uint32_t w3)
{
    uint32_t args[4] = {(uint32_t)addr, w1, w2, w3};
    return wlsx_pd_invoke(WLSX_PD_KVI_DUMP_REQ, args, 4);
}

int wlsx_pd_user_notify(void)
{
    return wlsx_pd_invoke(WLSX_PD_KVI_NOTIFY, nullptr, 0);
}

int wlsx_pd_user_set_word(uint32_t word)
{
    uint32_t args[2] = {(uint32_t)kora_process_get_id(), word};
    return wlsx_pd_invoke(WLSX_PD_KVI_SET_WORD, args, 2);
}

int wlsx_pd_user_restart_req(void)
{
    return wlsx_pd_invoke(WLSX_PD_KVI_RESTART_REQ, nullptr, 0);
}

int wlsx_pd_user_word_req(uint32_t word)
{
    return wlsx_pd_invoke(WLSX_PD_KVI_WORD_REQ, &word, 1);
}

int wlsx_pd_user_word_ack(uint32_t word)
{
    return wlsx_pd_invoke(WLSX_PD_KVI_WORD_ACK, &word, 1);
}

int wlsx_pd_user_done(void)
{
    return wlsx_pd_invoke(WLSX_PD_KVI_DONE, nullptr, 0);
}
