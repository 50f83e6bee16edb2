/*
 * The PHY layer's command entry for the WAL (see the header): commands
 * are recorded, no calibration runs.
 */
#include "phy/phyrf_wal_cmd.h"
#include "phy/phyrf_wal_cmd_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_thread.h"

static phyrf_wal_cmd_rec g_phyrf_wal_cmds;

int32_t phyrf_wal_cmd(uint32_t phy_id, uint32_t cmd, void *args)
{
    phyrf_wal_cmd_call *c = &g_phyrf_wal_cmds.last[g_phyrf_wal_cmds.calls % PHYRF_WAL_CMD_KEEP];
    c->phy_id = phy_id;
    c->cmd = cmd;
    c->args = args;
    c->thread_id = cmnos_thread_get_current_id();
    g_phyrf_wal_cmds.calls++;
    return 0;
}

phyrf_wal_cmd_rec *phyrf_wal_cmd_rec_get(void) { return &g_phyrf_wal_cmds; }

void phyrf_wal_cmd_rec_reset(void) { memset(&g_phyrf_wal_cmds, 0, sizeof(g_phyrf_wal_cmds)); }
