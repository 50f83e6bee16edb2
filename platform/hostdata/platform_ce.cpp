/*
 * The copy-engine pipe table and the service-to-pipe map.
 *
 * The platform thread calls plat_ce_defaults_set() when it starts, before
 * any WLAN thread exists; the WLAN thread inits then read the pipe flags to
 * bind each pipe's signal row to "WLAN_HIF", "WLAN RT0" or "WLAN BE".  Every
 * writer runs on the platform thread, so no lock is taken.
 *
 * This file holds the tables, the defaults, the per-record writers and the
 * flag rule; platform_ce_cfg.cpp replaces them from the host's request and
 * platform_ce_start.cpp starts the copy-engine layer with them.
 */
#include "platform/hostdata/platform_ce.h"
#include "platform/hostdata/platform_ce_internal.h"

#include <cstring>

#include "platform/log/wlan_log.h"

#define PLAT_CE_LOG_MODULE 0

namespace {

plat_ce_pipe_cfg g_ce_pipe_cfg[PLAT_CE_PIPES];
plat_ce_svc_map g_ce_svc_map[PLAT_CE_SVC_MAP_CNT];
/* Per pipe: the flag value its services asked for and the attribute word. */
uint32_t g_ce_pipe_flag_val[PLAT_CE_PIPES];
uint32_t g_ce_pipe_attr[PLAT_CE_PIPES];

struct ce_pipe_geom {
    uint32_t dir, nentries, nbytes_max;
};

/* Default geometry; pipes 7, 10 and 11 are unused and stay zero. */
const ce_pipe_geom g_ce_default_geom[PLAT_CE_PIPES] = {
    {PLAT_CE_DIR_H2T, 32, 2048},   {PLAT_CE_DIR_T2H, 32, 2048}, {PLAT_CE_DIR_T2H, 64, 2048},
    {PLAT_CE_DIR_H2T, 32, 2048},   {PLAT_CE_DIR_H2T, 256, 256}, {PLAT_CE_DIR_T2H, 32, 2048},
    {PLAT_CE_DIR_BOTH, 32, 65535}, {0, 0, 0},                   {PLAT_CE_DIR_BOTH, 32, 65535},
    {PLAT_CE_DIR_T2H, 32, 2048},   {0, 0, 0},                   {0, 0, 0},
};

void ce_standard(uint32_t pipe)
{
    g_ce_pipe_flag_val[pipe] = PLAT_CE_FLAG_HIF;
    g_ce_pipe_attr[pipe] = 0;
}

/* Returns false when the service leaves its pipe's flags alone. */
bool ce_flag_rule(uint32_t service_id, uint32_t dir, uint32_t pipe)
{
    uint32_t hi = service_id >> 8;
    uint32_t lo = service_id & 0xFF;

    switch (hi) {
    case 0:
        if (lo == 0)
            return false;
        if (lo == 1)
            ce_standard(pipe);
        return true;
    case 1:
        if (lo == 1 || lo == 2 || lo == 3 || lo == 4 || lo == 7 || lo == 8) {
            ce_standard(pipe);
        } else if (lo == 0) {
            /* The data service's host-to-target pipe (the host's transmit
             * frames) is served by the real-time thread. */
            if (dir == PLAT_CE_DIR_T2H) {
                ce_standard(pipe);
            } else {
                g_ce_pipe_flag_val[pipe] = PLAT_CE_FLAG_RT0;
                g_ce_pipe_attr[pipe] = 1;
            }
        }
        return true;
    case 3:
        if (lo == 0 || lo == 1)
            ce_standard(pipe);
        return true;
    case 5:
    case 6:
    case 0xFE:
        if (lo == 0)
            ce_standard(pipe);
        return true;
    default:
        return true;
    }
}

const plat_ce_svc_map g_ce_default_svc_map[] = {
    {0x104, 2, 3}, {0x104, 1, 2}, {0x102, 2, 3}, {0x102, 1, 2}, {0x101, 2, 3},
    {0x101, 1, 2}, {0x103, 2, 3}, {0x103, 1, 2}, {0x100, 2, 3}, {0x100, 1, 2},
    {0x001, 2, 0}, {0x001, 1, 1}, {0xFE00, 2, 0}, {0xFE00, 1, 1}, {0x300, 2, 4},
    {0x300, 1, 1}, {0x600, 1, 5}, {0x107, 1, 9}, {0x108, 1, 9},
};

}  // namespace

void plat_set_one_ce_pipe_cfg(uint32_t pipe, uint32_t dir, uint32_t nentries, uint32_t nbytes_max,
                              uint32_t flags, uint32_t attr)
{
    if (pipe >= PLAT_CE_PIPES)
        return;
    g_ce_pipe_cfg[pipe] = {pipe, dir, nentries, nbytes_max, flags, 0};
    g_ce_pipe_attr[pipe] = attr;
}

void plat_set_one_ce_service_map_cfg(uint32_t idx, uint32_t service_id, uint32_t dir, uint32_t pipe)
{
    if (idx >= PLAT_CE_SVC_MAP_CNT) {
        WLAN_LOG(PLAT_CE_LOG_MODULE, 4, "plat_set_one_ce_service_map_cfg: ERROR - idx %d > PIPE_TO_CE_MAP_CNT %d",
                 idx, PLAT_CE_SVC_MAP_CNT);
        return;
    }
    g_ce_svc_map[idx] = {service_id, dir, pipe};
}

void plat_ce_service_flags_apply(uint32_t service_id, uint32_t dir, uint32_t pipe)
{
    if (pipe >= PLAT_CE_PIPES)
        return;
    if (!ce_flag_rule(service_id, dir, pipe))
        return;
    g_ce_pipe_cfg[pipe].flags |= g_ce_pipe_flag_val[pipe];
}

void plat_ce_fixed_pipes_set(void)
{
    plat_set_one_ce_pipe_cfg(6, PLAT_CE_DIR_BOTH, 32, 65535, 0, g_ce_pipe_attr[6]);
    plat_set_one_ce_pipe_cfg(8, PLAT_CE_DIR_BOTH, 32, 65535, 0, g_ce_pipe_attr[8]);
    g_ce_pipe_cfg[6].flags |= PLAT_CE_FLAG_BE;
    g_ce_pipe_cfg[8].flags |= PLAT_CE_FLAG_BE | PLAT_CE_FLAG_RT0 | PLAT_CE_FLAG_HIF;
}

void plat_set_ce_svc_h2t_pipe3(uint32_t idx, uint32_t service_id)
{
    plat_set_one_ce_service_map_cfg(idx, service_id, PLAT_CE_DIR_H2T, 3);
}

void plat_set_ce_svc_t2h_pipe2(uint32_t idx, uint32_t service_id)
{
    plat_set_one_ce_service_map_cfg(idx, service_id, PLAT_CE_DIR_T2H, 2);
}

void plat_set_ce_svc_pipe0(uint32_t idx, uint32_t service_id, uint32_t dir)
{
    plat_set_one_ce_service_map_cfg(idx, service_id, dir, 0);
}

void plat_set_ce_svc_t2h_pipe1(uint32_t idx, uint32_t service_id)
{
    plat_set_one_ce_service_map_cfg(idx, service_id, PLAT_CE_DIR_T2H, 1);
}

void plat_ce_tables_clear(void)
{
    memset(g_ce_pipe_cfg, 0, sizeof(g_ce_pipe_cfg));
    memset(g_ce_svc_map, 0, sizeof(g_ce_svc_map));
    memset(g_ce_pipe_flag_val, 0, sizeof(g_ce_pipe_flag_val));
    memset(g_ce_pipe_attr, 0, sizeof(g_ce_pipe_attr));
}

const plat_ce_pipe_cfg *plat_ce_pipe_table(void) { return g_ce_pipe_cfg; }

const plat_ce_svc_map *plat_ce_svc_map_table(void) { return g_ce_svc_map; }

void plat_ce_defaults_set(void)
{
    plat_ce_tables_clear();

    uint32_t n = sizeof(g_ce_default_svc_map) / sizeof(g_ce_default_svc_map[0]);
    for (uint32_t i = 0; i < n; i++) {
        const plat_ce_svc_map &s = g_ce_default_svc_map[i];
        plat_ce_service_flags_apply(s.service_id, s.dir, s.pipe);
        plat_set_one_ce_service_map_cfg(i, s.service_id, s.dir, s.pipe);
    }
    /* The pipe records take the services' final flag values, not their OR. */
    for (uint32_t p = 0; p < PLAT_CE_PIPES; p++) {
        const ce_pipe_geom &g = g_ce_default_geom[p];
        if (g.dir == 0)
            continue;
        plat_set_one_ce_pipe_cfg(p, g.dir, g.nentries, g.nbytes_max, g_ce_pipe_flag_val[p], g_ce_pipe_attr[p]);
    }
    plat_ce_fixed_pipes_set();
}

const plat_ce_pipe_cfg *plat_ce_pipe_cfg_get(uint32_t pipe)
{
    return pipe < PLAT_CE_PIPES ? &g_ce_pipe_cfg[pipe] : nullptr;
}

const plat_ce_svc_map *plat_ce_svc_map_get(uint32_t idx)
{
    return idx < PLAT_CE_SVC_MAP_CNT ? &g_ce_svc_map[idx] : nullptr;
}

uint32_t plat_ce_pipe_attr_get(uint32_t pipe)
{
    return pipe < PLAT_CE_PIPES ? g_ce_pipe_attr[pipe] : 0;
}

uint32_t plat_ce_pipe_flag_val_get(uint32_t pipe)
{
    return pipe < PLAT_CE_PIPES ? g_ce_pipe_flag_val[pipe] : 0;
}

/* The host-interface mode word (platform_ce.h). */
uint32_t plat_hif_mode;
