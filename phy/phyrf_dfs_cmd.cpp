/*
 * The detector commands of the WAL's DFS, the regulatory DFS tests and
 * the AFC power grant and the PAPRD calibration frame send hook of the
 * PHY/RF layer.
 *
 * The WAL sends the commands on "WLAN RT0" (radar signals 16 and 17) and
 * at vdev start; the AFC grant comes from the WLAN layer's command path.
 * Here the detector does no pulse analysis: the radar command hands the
 * WAL the oldest record pushed to it, else the oldest of the PHY's radar
 * report, which the air's radar fills and which raises signal 16.  The
 * pushed records are guarded by one mutex, since they come from any
 * thread.  A report's words are the hardware's: the command copies them
 * as they are, and the WAL checks the pdev index and the offset.
 */
#include "phy/phyrf_dfs.h"

#include "chips/int/phy.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_reset.h"

namespace {

constexpr uint32_t kRadarQueue = 8;
constexpr uint32_t kDfsFirstMhz = 5260;
constexpr uint32_t kDfsLastMhz = 5720;

kora_mutex_t g_lock; /* zero-filled: a free mutex */
phyrf_dfs_radar_rec g_queue[kRadarQueue];
uint32_t g_head, g_count;
phyrf_dfs_cmd_rec g_rec;
uint32_t g_band_domain_ok = 1;
phyrf_afc_grant g_afc;

/* Moves the oldest record of the PHY's radar report into out; 0 when the
 * report holds none. */
uint32_t report_take(const phyrf_phy_ctx *phy, phyrf_dfs_radar_rec *out)
{
    if (phy->regs == 0 || hwio_read(PHY_RADAR_REG(phy->regs, PHY_RADAR_COUNT_OFF)) == 0)
        return 0;
    uint32_t w[PHY_RADAR_REC_WORDS];
    for (uint32_t i = 0; i < PHY_RADAR_REC_WORDS; i++)
        w[i] = hwio_read(PHY_RADAR_REG(phy->regs, PHY_RADAR_REC_OFF + 4u * i));
    hwio_write(PHY_RADAR_REG(phy->regs, PHY_RADAR_POP_OFF), 1);
    out->pdev_idx = w[0];
    out->flags = w[1];
    out->detector_id = (uint8_t)(w[2] >> PHY_RADAR_DET_SHIFT);
    out->seg_id = (uint8_t)(w[2] >> PHY_RADAR_SEG_SHIFT);
    out->subchan_idx = (uint8_t)(w[2] >> PHY_RADAR_SUBCHAN_SHIFT);
    out->chirp = (uint8_t)(w[2] >> PHY_RADAR_CHIRP_SHIFT);
    out->freq_offset = (int32_t)w[3];
    return 1;
}

}  // namespace

uint32_t phyrf_dfs_cmd(phyrf_phy_ctx *phy, uint32_t kind, phyrf_dfs_radar_rec *out)
{
    if (phy == nullptr)
        return 0;
    if (kind == PHYRF_DFS_CMD_ENABLE) {
        g_rec.enables++;
        return 0;
    }
    if (kind != PHYRF_DFS_CMD_RADAR && kind != PHYRF_DFS_CMD_RADAR2)
        return 0;
    kora_mutex_lock(&g_lock);
    g_rec.radar_cmds++;
    uint32_t got = 0;
    if (g_count != 0 && out != nullptr) {
        *out = g_queue[g_head];
        g_head = (g_head + 1) % kRadarQueue;
        g_count--;
        got = 1;
    }
    kora_mutex_unlock(&g_lock);
    if (got == 0 && out != nullptr && kind == PHYRF_DFS_CMD_RADAR)
        got = report_take(phy, out);
    return got;
}

uint32_t phyrf_dfs_radar_push(const phyrf_dfs_radar_rec *rec)
{
    if (rec == nullptr)
        return 0;
    kora_mutex_lock(&g_lock);
    uint32_t taken = 0;
    if (g_count < kRadarQueue) {
        g_queue[(g_head + g_count) % kRadarQueue] = *rec;
        g_count++;
        taken = 1;
    }
    kora_mutex_unlock(&g_lock);
    return taken;
}

const phyrf_dfs_cmd_rec *phyrf_dfs_cmd_rec_get(void) { return &g_rec; }

void phyrf_dfs_cmd_reset(void)
{
    kora_mutex_lock(&g_lock);
    g_head = g_count = 0;
    g_rec = phyrf_dfs_cmd_rec{};
    kora_mutex_unlock(&g_lock);
}

uint32_t phyrf_regulatory_IsDfsChan(uint32_t mhz) { return mhz >= kDfsFirstMhz && mhz <= kDfsLastMhz ? 1u : 0u; }

uint32_t phyrf_regulatory_IsBandDomain(uint32_t band)
{
    (void)band;
    return g_band_domain_ok;
}

void phyrf_regulatory_band_domain_set(uint32_t ok) { g_band_domain_ok = ok != 0 ? 1u : 0u; }

int32_t phyrf_afc_power_update(phyrf_phy_ctx *phy, const uint32_t *words, uint32_t n_words)
{
    if (phy == nullptr || words == nullptr || n_words > PHYRF_AFC_WORDS)
        return -1;
    for (uint32_t i = 0; i < n_words; i++)
        g_afc.words[i] = words[i];
    g_afc.n_words = n_words;
    g_afc.updates++;
    return 0;
}

const phyrf_afc_grant *phyrf_afc_grant_get(void) { return &g_afc; }

/* ---- the PAPRD calibration frame's send hook ---------------------------------------------- */

static phyrf_paprd_send_rec g_paprd;

uint32_t phyrf_paprd_cal_frame_send(const phyrf_paprd_req *req, uint32_t cfg_word, void *desc, uint32_t count,
                                    uint32_t *count_p)
{
    (void)cfg_word, (void)count_p;
    g_paprd.calls++;
    if (req != nullptr)
        g_paprd.last = *req;
    g_paprd.desc = desc;
    g_paprd.count = count;
    if (req != nullptr)
        phyrf_mc_PaprdTxCompletion(req->completion, sizeof req->completion, req->chan_words[0], req->chan_words[1]);
    return 0;
}

const phyrf_paprd_send_rec *phyrf_paprd_send_rec_get(void) { return &g_paprd; }

void phyrf_paprd_send_rec_reset(void) { g_paprd = phyrf_paprd_send_rec{}; }

static phyrf_dfs_op_chan g_op_chan;

void phyrf_dfs_prog(phyrf_phy_ctx *phy, uint32_t mhz, uint32_t cfreq1, uint32_t cfreq2, uint32_t phy_mode,
                    uint32_t flags)
{
    if (phy == nullptr)
        return;
    wal_channel c{};
    c.mhz = (uint16_t)mhz;
    c.band_center_freq1 = (uint16_t)cfreq1;
    c.band_center_freq2 = (uint16_t)cfreq2;
    c.phy_mode = (uint8_t)phy_mode;
    phyrf_reset_SetDfsOperatingChan(&c, flags);
    g_op_chan.programs++;
    g_op_chan.mhz = mhz;
    g_op_chan.cfreq1 = cfreq1;
    g_op_chan.cfreq2 = cfreq2;
    g_op_chan.phy_mode = phy_mode;
    g_op_chan.flags = flags;
}

const phyrf_dfs_op_chan *phyrf_dfs_op_chan_get(void) { return &g_op_chan; }
