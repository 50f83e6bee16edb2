/*
 * The host's DFS dump and simulated-radar command (see phyrf_dfs_config.h).
 * The print and summary switches are the radar intake's debug switches; a
 * simulated radar goes to the WAL through the detector's report hook, as a
 * detection does.  Runs on the WMI command thread.
 */
#include "phy/dfs/phyrf_dfs_config.h"

#include "phy/dfs/phyrf_dfs_internal.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"

#define DFS_DUMP_LOG_MODULE 3u
#define DFS_DUMP_LOG_LEVEL 4u
#define DFS_DUMP_LOG(...) WLAN_LOG(DFS_DUMP_LOG_MODULE, DFS_DUMP_LOG_LEVEL, __VA_ARGS__)
/* The detection mode of a simulated radar in the report record. */
#define DFS_DUMP_DET_MODE_BANG 2u

namespace {

phyrf_dfs_dbg_flags g_flags;
uint8_t g_ext_bangradar;

void toggle(uint32_t bit, bool on)
{
    const uint32_t s = phyrf_dfs_debug_get();
    phyrf_dfs_debug_set(on ? s | bit : s & ~bit);
}

void subcommand(uint32_t sub)
{
    switch (sub) {
    case 0:
        g_flags.flag_a = g_flags.flag_b = 0;
        DFS_DUMP_LOG("DFS_DUMPS set 0x8000 \n");
        break;
    case 1:
        g_flags.flag_a = 1;
        g_flags.flag_b = 0;
        DFS_DUMP_LOG("DFS_DUMPS set 0x8001 \n");
        break;
    case 2:
        g_flags.test_mode = 1;
        DFS_DUMP_LOG("DFS_DUMPS set g_dfs_test_mode \n");
        break;
    case 3:
        g_flags.test_mode = 0;
        DFS_DUMP_LOG("DFS_DUMPS clear g_dfs_test_mode \n");
        break;
    case 4:
        toggle(DFS_DBG_SUMMARY_IND, true);
        DFS_DUMP_LOG("DFS_DUMPS Send Radar summary pulse to host \n");
        break;
    case 5:
        toggle(DFS_DBG_SUMMARY_IND, false);
        DFS_DUMP_LOG("DFS_DUMPS stop Sending Radar summary pulse to host \n");
        break;
    case 6:
        toggle(DFS_DBG_SUMMARY_DUMP, true);
        DFS_DUMP_LOG("DFS_DUMPS Print all the pulse information\n");
        break;
    case 7:
        toggle(DFS_DBG_SUMMARY_DUMP, false);
        DFS_DUMP_LOG("DFS_DUMPS Stop printing pulse information\n");
        break;
    default: {
        const bool on = (phyrf_dfs_debug_get() & DFS_DBG_RAW_DUMP) == 0;
        toggle(DFS_DBG_RAW_DUMP, on);
        DFS_DUMP_LOG("DFS_DUMPS RAW_FFT Data Dump set to %d\n", on ? 1u : 0u);
        break;
    }
    }
}

void bang_radar(phyrf_phy_ctx *phy, uint32_t cmd, uint32_t detector, const phyrf_dfs_chan_rec *c)
{
    int32_t offset = (int32_t)(int8_t)(uint8_t)(cmd >> 3);
    if (g_ext_bangradar != 0) {
        const uint32_t nine = ((cmd >> 3) & 0xFFu) | ((cmd >> 13) & 1u) << 8;
        offset = (nine & 0x100u) != 0 ? (int32_t)nine - 0x200 : (int32_t)nine;
    }
    const uint32_t chirp = (cmd >> 2) & 1u;
    const uint32_t seg = chirp != 0 && c->seg2_freq != 0 ? 1u : 0u;
    const uint32_t freq = seg != 0 ? c->seg2_freq : (c->cf1 != 0 ? c->cf1 : c->freq);
    DFS_DUMP_LOG(
        "DFS_DUMPS dfs_ic->ic_curchan->ic_vhtop_ch_freq_seg2: %d, dfs_ic->ic_curchan->ic_vhtop_ch_freq_seg1: %d",
        c->seg2_freq,
        c->cf1);
    DFS_DUMP_LOG("DFS_DUMPS Freq offset %d Chirp = %d ", offset, chirp);
    DFS_DUMP_LOG("DFS_DUMPS cmd received frm host %d Chan Freq : %d Segment ID: %d Detector ID: %d Freq Offset: %d ",
                 cmd,
                 freq,
                 seg,
                 detector,
                 offset);
    const uint32_t width = (c->flags & (DFS_CHREC_F_160 | DFS_CHREC_F_8080)) != 0 ? 160u
                           : (c->flags & DFS_CHREC_F_80) != 0                     ? 80u
                           : (c->flags & DFS_CHREC_F_20) != 0                     ? 20u
                                                                                  : 40u;
    const uint32_t rec[DFS_RADAR_REC_WORDS] = {phy != nullptr ? phy->phy_id : 0u,
                                               DFS_DUMP_DET_MODE_BANG,
                                               c->freq,
                                               0,
                                               width,
                                               detector,
                                               (uint32_t)cmnos_time_us(),
                                               seg,
                                               chirp,
                                               (uint32_t)offset,
                                               0};
    dfs_int::report_record(rec);
    DFS_DUMP_LOG(
        "DFS_DUMPS BangRadar : Event Sent cmd %d Chan Freq : %d Segment ID: %d Detector ID: %d Freq Offset: %d ",
        cmd,
        freq,
        seg,
        detector,
        offset);
    g_flags.bang_count++;
}

}  // namespace

const phyrf_dfs_dbg_flags *phyrf_dfs_dbg_flags_get(void) { return &g_flags; }

void phyrf_dfs_ext_bangradar_set(uint8_t on) { g_ext_bangradar = on != 0 ? 1u : 0u; }

void phyrf_dfs_dumps_reset(void)
{
    g_flags = phyrf_dfs_dbg_flags{};
    g_ext_bangradar = 0;
}

uint32_t phyrf_dfs_Dumps(phyrf_phy_ctx *phy, uint32_t cmd)
{
    DFS_DUMP_LOG("DFS_DUMPS cmd received frm host %d bang radar support %d", cmd, g_ext_bangradar);
    const uint32_t detector = (cmd >> 11) & 0x3u;
    const phyrf_dfs_inst *inst = phyrf_dfs_inst_get(detector);
    const bool sub = ((cmd >> 8) & 0xFFu) == DFS_DUMP_SUBCMD && (cmd & 0xFFu) <= DFS_DUMP_SUBCMD_MAX;
    /* A radar needs the instance's channel; a sub-command the instance. */
    if (inst == nullptr || (!sub && inst->ic_curchan == nullptr)) {
        DFS_DUMP_LOG("DFS_DUMPS : dfs structure is NULL");
        return 0;
    }
    if (sub) {
        subcommand(cmd & 0xFFu);
        return 1;
    }
    bang_radar(phy, cmd, detector, inst->ic_curchan);
    return 1;
}
