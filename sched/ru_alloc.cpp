/*
 * The OFDMA RU allocator entry.  The round-robin and QoS result builders
 * call it on "WLAN_SCHED0" with the users of an OFDMA result.  It keeps
 * no RU tables and places no user: it answers that nothing was
 * allocated, and the builders fall back to a single-user result.
 */
#include "sched/ru_alloc.h"

namespace {
uint32_t g_calls;
}

uint32_t ru_alloc(sched_pdev_ctxt *ctx, const ru_input *in, sched_user_list *cands, ru_result *out)
{
    (void)ctx, (void)in, (void)cands;
    g_calls++;
    if (out != nullptr) {
        out->usable_bw_mask = 0;
        out->num_users = 0;
    }
    return RU_ALLOC_NONE;
}

uint32_t ru_alloc_call_count(void) { return g_calls; }
