/*
 * Installation of HIF and of the pipe configuration (sources hif_install,
 * pipe_install, genpipe, cepipe; see hif_ce.h), at WLAN start on the
 * platform thread, after the platform memory set-up set the host-interface
 * type.
 *
 * The pipe-to-service association keeps its rows in the platform's
 * copy-engine service map: a service and direction already listed gets
 * the new pipe, else the first free row takes it.
 */
#include <cstring>

#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/hif/hif_ce.h"

hif_pipecfg_ops_t hif_pipecfg_ops;

void hif_ce_ops_fill(hif_ce_ops_t *t);

namespace {

int service_pipe(uint32_t service_id, uint32_t dir)
{
    for (const plat_ce_svc_entry &e : plat_ce_cfg.map)
        if (e.service_id == service_id && e.dir == dir)
            return (int)e.pipe;
    return -1;
}

void configure_all(hif_inst *h)
{
    for (uint32_t pipe = 0; pipe < HIF_PIPES; pipe++) {
        const plat_ce_pipe_row &row = plat_ce_cfg.pipe[pipe];
        if (row.nentries == 0 || row.dir == 0)
            continue;
        _HIF_CE_pipe_config_int(h, pipe, row.dir & 3u, nullptr, nullptr);
    }
}

uint32_t pipe_dir(uint32_t pipe) { return pipe < HIF_PIPES ? plat_ce_cfg.pipe[pipe].dir : 0; }
uint32_t pipe_entries(uint32_t pipe) { return pipe < HIF_PIPES ? plat_ce_cfg.pipe[pipe].nentries : 0; }

}  // namespace

void hif_module_install(void)
{
    if (plat_host_if_type != HIF_PLAT_TYPE_CE)
        cmnos_assert_fail("hif_install", "hif_module_install", 70);
    hif_ce_ops_fill(&hif_ce_ops);
}

void pipecfg_module_install(void)
{
    if (plat_host_if_type != HIF_PLAT_TYPE_CE)
        cmnos_assert_fail("pipe_install", "pipecfg_module_install", 56);
    hif_pipecfg_ops = {
        _pipe_service_assoc, service_pipe, configure_all, pipe_dir, pipe_entries, nullptr, _CE_pipe_default_get};
}

void _pipe_service_assoc(uint32_t service_id, uint32_t dir, uint32_t pipe)
{
    if (pipe > 8)
        cmnos_assert_fail("genpipe", "_pipe_service_assoc", 79);
    uint32_t free_row = PIPE_TO_CE_MAP_CNT;
    for (uint32_t i = 0; i < PIPE_TO_CE_MAP_CNT; i++) {
        plat_ce_svc_entry &e = plat_ce_cfg.map[i];
        if (e.service_id == service_id && e.dir == dir) {
            e.pipe = pipe;
            return;
        }
        if (e.service_id == 0 && free_row == PIPE_TO_CE_MAP_CNT)
            free_row = i;
    }
    if (free_row < PIPE_TO_CE_MAP_CNT)
        plat_set_one_ce_service_map_cfg(free_row, service_id, dir, pipe);
}

uint32_t _CE_pipe_default_get(void) { cmnos_assert_fail("cepipe", "_CE_pipe_default_get", 70); }
