/*
 * Starting the copy-engine layer with the platform's pipe table and service
 * map.
 *
 * The copy-engine layer registers its start routine in ce_start_hook; the
 * platform calls platform_ce on the platform thread when the WLAN mode is
 * set, after the tables hold the defaults or the host's configuration.  The
 * start must not fail: without a routine, or with a nonzero status, there
 * is no copy engine to talk to the host over, so the image stops.
 */
#include "platform/hostdata/platform_ce.h"
#include "platform/hostdata/platform_ce_internal.h"

#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"

plat_ce_start_fn ce_start_hook = nullptr;

namespace {

/* The start's outcome, kept where a crash dump finds it. */
struct ce_ctrl_rec {
    int status;
};
ce_ctrl_rec ce_ctrl;

/* The status a missing start routine leaves: the same stop as a failing one. */
constexpr int CE_START_NO_HOOK = -1;

#define PLAT_CE_READY_MASK 2u

}  // namespace

void platform_ce(const plat_ce_config *cfg, kora_signal_t *done_sig)
{
    static const plat_ce_config no_cfg = {};
    if (cfg == nullptr)
        cfg = &no_cfg;

    ce_ctrl.status = CE_START_NO_HOOK;
    if (ce_start_hook != nullptr)
        ce_ctrl.status = ce_start_hook(plat_ce_pipe_table(), plat_ce_svc_map_table(), cfg->addr[0], cfg->addr[1],
                                       cfg->count, 2, 0);
    A_ASSERT(ce_ctrl.status == 0);

    if (done_sig != nullptr)
        kora_signal_set(done_sig, PLAT_CE_READY_MASK);
}

void plat_ce_ring_defaults(plat_ce_ring_ent *tbl, plat_ce_ring_ent *soc_tbl)
{
    for (uint32_t i = 0; tbl != nullptr && i < PLAT_CE_RING_CNT; i++)
        tbl[i].w0 = i < 15 ? i : 16;
    for (uint32_t i = 0; soc_tbl != nullptr && i < PLAT_CE_RING_CNT; i++) {
        soc_tbl[i].w0 = PLAT_CE_RING_REG_BASE + 4 * i;
        soc_tbl[i].w2 = 0;
    }
}
