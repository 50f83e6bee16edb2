/*
 * The host's copy-engine configuration: the pipe and service lists of the
 * firmware service's WLAN configuration request replace the defaults.
 *
 * The firmware service calls plat_ce_wlan_cfg_apply from its request
 * callback on the platform thread, after its state check and once it has
 * both lists; it answers any refusal with its invalid-request error.  The
 * lists come from the host and are not trusted: every record is checked
 * before the first table word is written, so a refused request leaves the
 * previous pipe table, service map and per-pipe words whole (pipes 6 and 8
 * included, which the WLAN threads always serve).
 */
#include "platform/hostdata/platform_ce.h"
#include "platform/hostdata/platform_ce_internal.h"

#include "platform/log/wlan_log.h"

#define PLAT_CE_LOG_MODULE 0

namespace {

bool ce_pow2(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

bool ce_svc_ok(const plat_ce_svc_map &s)
{
    return s.pipe < PLAT_CE_PIPES && s.dir <= PLAT_CE_DIR_BOTH;
}

/* A pipe the host leaves unused comes with no entries; one it uses needs a
 * ring the copy-engine layer can index. */
bool ce_pipe_ok(const plat_ce_pipe_req &p)
{
    if (p.pipe >= PLAT_CE_PIPES || p.dir > PLAT_CE_DIR_H2H)
        return false;
    if (p.nbytes_max > PLAT_CE_NBYTES_MAX)
        return false;
    /* A used pipe with a 0-byte maximum would stop the image in ce_init. */
    return p.nentries == 0 || (ce_pow2(p.nentries) && p.nentries <= PLAT_CE_NENTRIES_MAX && p.nbytes_max >= 1);
}

int ce_cfg_check(const plat_ce_pipe_req *pipes, uint32_t npipes, const plat_ce_svc_map *svc, uint32_t nsvc)
{
    if (nsvc > PLAT_CE_CFG_SVC_MAX) {
        WLAN_LOG(PLAT_CE_LOG_MODULE, 4, "wlfw_handle_wlan_cfg_req: svc_cfg_len - %d", nsvc);
        return PLAT_CE_CFG_ECOUNT;
    }
    if (npipes > PLAT_CE_PIPES)
        return PLAT_CE_CFG_ECOUNT;
    if ((svc == nullptr && nsvc != 0) || (pipes == nullptr && npipes != 0))
        return PLAT_CE_CFG_ECOUNT;
    for (uint32_t i = 0; i < nsvc; i++) {
        if (!ce_svc_ok(svc[i]))
            return PLAT_CE_CFG_EBADSVC;
    }
    for (uint32_t i = 0; i < npipes; i++) {
        if (!ce_pipe_ok(pipes[i]))
            return PLAT_CE_CFG_EBADPIPE;
    }
    return PLAT_CE_CFG_OK;
}

}  // namespace

int plat_ce_wlan_cfg_apply(const plat_ce_pipe_req *pipes, uint32_t npipes, const plat_ce_svc_map *svc,
                           uint32_t nsvc)
{
    int rc = ce_cfg_check(pipes, npipes, svc, nsvc);
    if (rc != PLAT_CE_CFG_OK)
        return rc;

    plat_ce_tables_clear();
    for (uint32_t i = 0; i < nsvc; i++) {
        plat_ce_service_flags_apply(svc[i].service_id, svc[i].dir, svc[i].pipe);
        plat_set_one_ce_service_map_cfg(i, svc[i].service_id, svc[i].dir, svc[i].pipe);
    }
    for (uint32_t i = 0; i < npipes; i++) {
        const plat_ce_pipe_req &p = pipes[i];
        plat_set_one_ce_pipe_cfg(p.pipe, p.dir, p.nentries, p.nbytes_max, p.flags | plat_ce_pipe_flag_val_get(p.pipe),
                                 plat_ce_pipe_attr_get(p.pipe));
    }
    plat_ce_fixed_pipes_set();
    return PLAT_CE_CFG_OK;
}
