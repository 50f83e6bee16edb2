/*
 * The transceiver TPC answers of this build: the targets from the board-data
 * context's rate power tables, and per PHY a CTL limit and a non-HT offset
 * per chain.
 */
#include "phy/tpc/phyrf_tpc_trx.h"

#include "phy/ctl/phyrf_tpc_setup.h"
#include "phy/phyrf_ctx.h"

namespace {

// Keeps per-PHY CTL limits, non-HT offsets and a GLUT index in one static table, and answers power
// queries from it and from the rate power tables. The setters fill a PHY's entry; the CTL and
// non-HT queries then adjust the caller's power array in place, while target and information
// queries read phyrf_tpc_RateTarget and use the PHY only as a validity check. Each query also
// bumps its own counter, even when it then refuses its arguments.
struct trx_tpc {
    int16_t ctl[PHYRF_TPC_CHAINS];
    int16_t nonht[PHYRF_TPC_CHAINS];
    uint8_t glut;
};
trx_tpc g_trx[PHYRF_MAX_PHYS];
uint32_t g_sent_target, g_sent_ctl, g_sent_info, g_sent_nonht;
bool g_laid;

void lay(void)
{
    if (g_laid)
        return;
    for (trx_tpc &t : g_trx) {
        t = trx_tpc{};
        // Zeroed storage would act as a limit of 0 and pull every positive power down to it, so
        // the limits need this explicit fill.
        for (int16_t &c : t.ctl)
            c = PHYRF_TPC_NO_LIMIT;
    }
    g_laid = true;
}

trx_tpc *of(const phyrf_phy_ctx *phy)
{
    lay();
    return phy != nullptr && phy->phy_id < PHYRF_MAX_PHYS ? &g_trx[phy->phy_id] : nullptr;
}

uint32_t bounded(uint32_t n) { return n < PHYRF_TPC_CHAINS ? n : PHYRF_TPC_CHAINS; }

}  // namespace

void phyrf_tpc_trx_target(phyrf_phy_ctx *phy, uint32_t rtIdx, uint32_t rcFlags, uint32_t txMode, int16_t *out,
                          uint32_t n)
{
    (void)txMode;
    g_sent_target++;
    const trx_tpc *t = of(phy);
    if (out == nullptr)
        return;
    // With n = 6 only entries 0 to 3 are written; the rest keep the caller's values.
    for (uint32_t c = 0; c < bounded(n); c++)
        out[c] =
            t != nullptr && rtIdx < PHYRF_TPC_TRX_RATES ? (int16_t)phyrf_tpc_RateTarget(rtIdx, rcFlags, c) : int16_t{0};
}

void phyrf_tpc_trx_ctl(phyrf_phy_ctx *phy, uint32_t rtIdx, uint32_t rcFlags, int16_t *io, uint32_t n, uint8_t *glut)
{
    (void)rtIdx, (void)rcFlags;
    g_sent_ctl++;
    const trx_tpc *t = of(phy);
    if (t == nullptr || io == nullptr)
        return;
    // A limit of 60 turns 72 into 60 and leaves 50 alone.
    for (uint32_t c = 0; c < bounded(n); c++)
        if (t->ctl[c] < io[c])
            io[c] = t->ctl[c];
    if (glut != nullptr)
        *glut = t->glut;
}

void phyrf_tpc_trx_nonht(phyrf_phy_ctx *phy, uint32_t rtIdx, int16_t *io, uint32_t n)
{
    (void)rtIdx;
    g_sent_nonht++;
    const trx_tpc *t = of(phy);
    if (t == nullptr || io == nullptr)
        return;
    // An offset of 6 turns 80 into 74; an offset of -4 leaves 80.
    for (uint32_t c = 0; c < bounded(n); c++)
        if (t->nonht[c] > 0)
            io[c] = static_cast<int16_t>(io[c] - t->nonht[c]);
}

int16_t phyrf_tpc_trx_info(phyrf_phy_ctx *phy, uint32_t rtIdx, uint32_t index, int16_t entry, uint32_t flag)
{
    (void)flag;
    g_sent_info++;
    const trx_tpc *t = of(phy);
    if (t == nullptr || rtIdx >= PHYRF_TPC_TRX_RATES || index >= PHYRF_TPC_CHAINS)
        return entry;
    /* The chain's power for a packet on that chain alone. */
    return (int16_t)phyrf_tpc_RateTarget(rtIdx, 1u, index);
}

uint32_t phyrf_tpc_trx_sent(uint32_t cmd)
{
    switch (cmd) {
    case PHYRF_TPC_TRX_CMD_TARGET: return g_sent_target;
    case PHYRF_TPC_TRX_CMD_CTL: return g_sent_ctl;
    case PHYRF_TPC_TRX_CMD_INFO: return g_sent_info;
    // The non-HT query has no command number, so any other value reads its count.
    default: return g_sent_nonht;
    }
}

void phyrf_tpc_trx_set_ctl(uint32_t phy_id, const int16_t limit[PHYRF_TPC_CHAINS], uint8_t glut)
{
    // Defaults must be laid before storing, or the first later query would lay them over these
    // limits.
    lay();
    if (phy_id >= PHYRF_MAX_PHYS || limit == nullptr)
        return;
    for (uint32_t c = 0; c < PHYRF_TPC_CHAINS; c++)
        g_trx[phy_id].ctl[c] = limit[c];
    g_trx[phy_id].glut = glut;
}

void phyrf_tpc_trx_set_nonht(uint32_t phy_id, const int16_t offset[PHYRF_TPC_CHAINS])
{
    lay();
    if (phy_id >= PHYRF_MAX_PHYS || offset == nullptr)
        return;
    for (uint32_t c = 0; c < PHYRF_TPC_CHAINS; c++)
        g_trx[phy_id].nonht[c] = offset[c];
}

void phyrf_tpc_trx_reset(void)
{
    // Cleared first, since lay() returns at once while it is set and the old entries would
    // survive.
    g_laid = false;
    lay();
    g_sent_target = g_sent_ctl = g_sent_info = g_sent_nonht = 0;
}
