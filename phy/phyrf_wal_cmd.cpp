/*
 * The PHY layer's command entry for the WAL (see the header): each
 * command is recorded and the memory-DPD ones reach the PAPRD object.
 */
#include "phy/phyrf_wal_cmd.h"
#include "phy/phyrf_wal_cmd_testing.h"

#include <cstring>

#include "phy/hca_HwComponent_api.h"
#include "phy/hca_MemUtils.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_dfs.h"
#include "platform/cmnos/cmnos_thread.h"

/* The PAPRD selector's kinds of the memory-DPD processing (0x1123B) and
 * its completion (0x1125D). */
#define WAL_CMD_KIND_PROCESS_MEM_DPD 19u
#define WAL_CMD_KIND_MEM_DPD_DONE 3u

static phyrf_wal_cmd_rec g_phyrf_wal_cmds;

int32_t phyrf_wal_cmd(uint32_t phy_id, uint32_t cmd, void *args)
{
    phyrf_wal_cmd_call *c = &g_phyrf_wal_cmds.last[g_phyrf_wal_cmds.calls % PHYRF_WAL_CMD_KEEP];
    c->phy_id = phy_id;
    c->cmd = cmd;
    c->args = args;
    c->thread_id = cmnos_thread_get_current_id();
    g_phyrf_wal_cmds.calls++;
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(phy_id);
    if (phy == nullptr)
        return 0;
    if (cmd == PHYRF_WAL_CMD_MEM_DPD_POST)
        (void)hcaTrxCmdSel_11200(hcaPtrWord(phy), WAL_CMD_KIND_PROCESS_MEM_DPD);
    else if (cmd == PHYRF_WAL_CMD_PAPRD_CONTINUE)
        (void)hcaTrxCmdSel_11200(hcaPtrWord(phy), WAL_CMD_KIND_MEM_DPD_DONE);
    else if (cmd == PHYRF_WAL_CMD_CAL_FRAME_SEND && args != nullptr) {
        const phyrf_wal_cal_frame_args *a = static_cast<const phyrf_wal_cal_frame_args *>(args);
        (void)phyrf_paprd_cal_frame_send(a->req, a->cfg_word, a->desc, a->count, a->count_p);
    }
    return 0;
}

phyrf_wal_cmd_rec *phyrf_wal_cmd_rec_get(void) { return &g_phyrf_wal_cmds; }

void phyrf_wal_cmd_rec_reset(void) { memset(&g_phyrf_wal_cmds, 0, sizeof(g_phyrf_wal_cmds)); }
