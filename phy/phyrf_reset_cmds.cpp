/*
 * The reset path's fixed-kind wrappers of the baseband selectors and the
 * DFS operating channel (see phyrf_reset.h).  Each wrapper sends its one
 * command frame; the callers run on the thread that owns the PHY.
 */
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"

#include "phy/hca_HwComponent_api.h"
#include "platform/platform_init.h"

#define RESET_CMD_DFS_FLAGS 0x104u
#define RESET_REG_NO_ACCESS 0x80u
#define RESET_REG_AWAKE 0x01u

namespace {

phyrf_reset_ext g_ext;
uint32_t g_dfs_prog_flags;
uint16_t g_dfs_op_freq;
uint32_t g_dfs_op_mode = MODE_UNKNOWN;

uint32_t w(const phyrf_phy_ctx *phy) { return hcaPtrWord(phy); }

}  // namespace

phyrf_reset_ext *phyrf_reset_ext_get(void) { return &g_ext; }

uint32_t phyrf_reset_BbDfsCmd1509(phyrf_phy_ctx *phy, uint32_t enable)
{
    if (enable == 0)
        return 0;
    const uint32_t dfs = (phyrf_cs_state_get()->cur_chan.flags & RESET_CMD_DFS_FLAGS) != 0 ? 1u : 0u;
    return hcaBbCmd_dfs_1509(w(phy), dfs);
}


uint32_t phyrf_reset_BbResetCmd55F_k1(phyrf_phy_ctx *phy)
{
    if ((g_ext.reg_access & (RESET_REG_NO_ACCESS | RESET_REG_AWAKE)) == RESET_REG_NO_ACCESS)
        return 0;
    return hcaBbCmdSel_reset_55F(w(phy), 1, 1);
}

uint32_t phyrf_reset_BbResetCmd501_k7(phyrf_phy_ctx *phy, uint32_t p1) { return hcaBbCmdSel_reset_501(w(phy), p1, 7); }
uint32_t phyrf_reset_BbResetCmd501_k9(phyrf_phy_ctx *phy, uint32_t p1) { return hcaBbCmdSel_reset_501(w(phy), p1, 9); }

uint32_t phyrf_reset_BbResetCmd54E_k1(phyrf_phy_ctx *phy, uint32_t p1, uint32_t p2)
{
    return hcaBbCmd_reset_54E(w(phy), p1, p2, 1);
}

void phyrf_reset_SetDfsOperatingChan(const wal_channel *chan, uint32_t flags)
{
    if (chan == nullptr)
        return;
    g_dfs_op_mode = chan->phy_mode;
    g_dfs_op_freq = chan->band_center_freq1;
    g_dfs_prog_flags |= PHYRF_DFS_PROG_SET;
    if ((flags & PHYRF_DFS_OP_F_UPDATE) == 0)
        return;
    const wal_channel &cur = phyrf_cs_state_get()->cur_chan;
    const bool change = chan->phy_mode != MODE_UNKNOWN && (cur.flags & PHYRF_RESET_F_HOME) != 0 &&
                        cur.phy_mode != chan->phy_mode && cur.mhz >= 4801 && cur.mhz <= 5920 &&
                        platform_get_fw_mode() == 0;
    g_dfs_prog_flags = change ? (g_dfs_prog_flags | PHYRF_DFS_PROG_MODE_CHANGE) : (g_dfs_prog_flags & ~PHYRF_DFS_PROG_MODE_CHANGE);
    g_dfs_prog_flags &= ~PHYRF_DFS_PROG_SET;
}

uint32_t phyrf_reset_DfsProgFlags(void) { return g_dfs_prog_flags; }

void phyrf_reset_DfsOperatingChan(uint16_t *freq, uint32_t *mode)
{
    if (freq != nullptr)
        *freq = g_dfs_op_freq;
    if (mode != nullptr)
        *mode = g_dfs_op_mode;
}

void phyrf_reset_cmds_reset(void)
{
    g_ext = phyrf_reset_ext{};
    g_dfs_prog_flags = 0;
    g_dfs_op_freq = 0;
    g_dfs_op_mode = MODE_UNKNOWN;
}
