/*
 * The device's WMI commands.
 *
 * The WLAN start-up calls wlan_pdev_wmi_register once, on the platform
 * thread, before any WLAN thread runs: it links the WMI init table, the
 * one-entry multiple-parameter table (0x1d01f) and the 79-command device
 * table into the dispatch list and announces the services that the
 * service-ready events will report.  The WMI init table runs in execution
 * mode 0, the other two in mode 1, so every command is handled in place on
 * "WLAN RT0", which owns the device records: no lock is taken.
 *
 * Every entry of the device table has the one handler
 * wlan_pdev_wmi_dispatch, which splits the id into group and index and
 * runs the command's work.  A device command names a MAC by a one-based
 * pdev id or every MAC by 0; an id naming no device is refused with an
 * error trace and a log record (wlan_pdev_id_range), so the device table is
 * never read past its end.  The command's fields come from the host: a
 * short fixed part reads as zeros past its end (wmi_tlv_view), array
 * counts are bounded by what the parser found, and a command that cannot
 * be served is logged and answered with nothing.
 *
 * The regulatory CTL parameters (0x4001) go to the PHY layer, the CTL
 * block fragments (0x4015) to the WAL device's PHY, the channel
 * set (0x4002) to the first device's WAL channel change, the OFDM ANI
 * level (0x4018) and the DPD status (0x4043) are read from the device's
 * PHY, and the CCK ANI query (0x4019) is refused with an answer.  The
 * host's suspend with option 1 suspends the WAL device and the resume
 * wakes it.  The host's debug-log flush (0x16008) goes to the binary log.
 * The preferred channel list (0x401d) orders the scan scheduler's device
 * frequencies by the host's weights.  The 0x403a schedule table is kept
 * here; no offload module is told of it.  The packet-log commands
 * (0x4004, 0x4005, 0x4036) go to the packet log; an accepted enable is
 * answered with the decode-information event (0x402a).  The TPC
 * statistics request (0x4041) is answered with the pdev's four TPC
 * statistics events (0x4024).  The FIPS test (0x4017) runs the host's data
 * through the MAC's AES engine and answers with the result (0x400a).
 * The BSS channel information request (0x402d) answers each addressed
 * device's channel statistics (the WAL's 64-bit totals of the MAC's busy,
 * cycle, transmit, receive and own-BSS receive counters) in event 0x4019.
 *
 * What the dispatcher does not do: the registered commands whose work
 * lies in modules this image does not carry (quiet periods, LRO, the extended FIPS test, the host ring reader's service routine, action frames, per-chain and power-range
 * reports, the baseband and RF identification, the 0x403a collection of
 * active WAL vdevs (word 2 = 0), the WAL device feature of 0x404c,
 * rate-to-power tables, MLO link load, radar capture,
 * the platform word of 0x4049 with pdev id 0 and access-category limits)
 * are accepted and change nothing.  Smart antenna (0x4012, 0x4013) acts
 * only where the WAL device supports it, which no device of this image
 * does.
 */
#include "wlan/wlan_dev_wmi.h"

#include "wlan/frames/wlan_dsm_filter.h"

#include "wal/wal_direct_dma.h"

#include <cstring>

#include "hostif/hif/hif.h"
#include "hostif/hif/hif_ce.h"
#include "hostif/pktlog/pktlog.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_mc_paprd.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "wal/wal_channel_change.h"
#include "wal/wal_coex.h"
#include "wal/wal_dev.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_ctl.h"
#include "wal/wal_pdev_hw.h"
#include "wal/wal_pdev_suspend.h"
#include "wal/wal_rx_offload.h"
#include "wal/wal_soc.h"
#include "wal/wal_thermal.h"
#include "wal/wal_tx.h"
#include "wlan/scan/wlan_dcs.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_fips.h"
#include "wlan/wlan_dev_init.h"
#include "wlan/wlan_featureset_support.h"
#include "wlan/wlan_stats.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_wmi_ctrl_path_stats.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define WLAN_DEV_WMI_LOG_MODULE 6u
#define WLAN_DEV_WMI_LOG_INFO 3u
#define WLAN_DEV_WMI_LOG_ERR 5u

/* Mode and reason of the device reset once a pushed CTL block is loaded. */
#define WLAN_DEV_CTL_RESET_MODE 6u
#define WLAN_DEV_CTL_RESET_REASON 2u
/* The PHY's push state of a block that became the CTL data. */
#define WLAN_DEV_CTL_BLOB_LOADED 2u

/* Mode and reason of the device reset the host asks for (0x4016). */
#define WLAN_DEV_HOST_RESET_MODE 7u
#define WLAN_DEV_HOST_RESET_REASON 2u

/* Request and reason the host's suspend (option 1) hands the WAL device. */
#define WLAN_DEV_HOST_SUSPEND_REQ 1u
#define WLAN_DEV_HOST_SUSPEND_REASON 0u

/* The host suspend state of a WAL device the host has woken. */
#define WLAN_WAL_HOST_AWAKE 255u

/* The CTL command's flags: bit 16 turns the 5 GHz sub-band feature on
 * (0xF5 marks it in the record); bits 4-7 go to WAL device parameter 50. */
#define WLAN_CTL_SUBBAND_FLAG (1u << 16)
#define WLAN_CTL_SUBBAND_MARK 0xF5u
#define WLAN_CTL_WAL_PARAM 50u
#define WLAN_CTL_WAL_PARAM_BITS 0xF0u

/* The channel set's mode word: phy mode, and the host's radar-detection
 * bit, which becomes the WAL channel's flag bit 2. */
#define WLAN_CHAN_SET_PHY_MODE_MASK 0x3Fu
#define WLAN_CHAN_SET_DFS_BIT (1u << 10)
#define WLAN_CHAN_SET_DFS_FLAG 0x4u

/* Event class of the device commands' answers. */
#define WLAN_DEV_WMI_EVT_CLASS 3u

/* ---- tables ---------------------------------------------------------------------------- */

static const wmi_dispatch_entry wlan_wmi_init_entries[] = {
    {wlan_wmi_init_cmd_hdlr, WMI_INIT_CMDID, 0, 0},
};

static wmi_dispatch_tbl wlan_wmi_init_tbl = {
    nullptr, 0, 0, 1, wlan_wmi_init_entries, WMI_EXEC_MODE_INLINE0,
};

static const wmi_dispatch_entry wlan_multi_param_entries[] = {
    {dispatch_wlan_set_multiple_pdev_vdev_cmd, WMI_SET_MULTIPLE_PDEV_VDEV_PARAM_CMDID, 0, 0},
};

static wmi_dispatch_tbl wlan_multi_param_tbl = {
    nullptr,
    0,
    0,
    1,
    wlan_multi_param_entries,
    WMI_EXEC_MODE_INLINE,
};

#define E(id)                                                                                                          \
    {                                                                                                                  \
        wlan_pdev_wmi_dispatch, (id), 0, 0                                                                             \
    }
static const wmi_dispatch_entry wlan_pdev_wmi_entries[WLAN_PDEV_WMI_CMDS] = {
    E(0x4001),
    E(0x4002),
    E(0x4003),
    E(0x16001),
    E(0x400a),
    E(0x4004),
    E(0x4005),
    E(0x4036),
    E(0x4006),
    E(0x4009),
    E(0x400b),
    E(0x11001),
    E(0x11002),
    E(0x400c),
    E(0x4007),
    E(0x4008),
    E(0x400d),
    E(0x1d00b),
    E(0x16004),
    E(0x16005),
    E(0x16006),
    E(0x4010),
    E(0x1d00d),
    E(0x1d010),
    E(0x401d),
    E(0x401e),
    E(0x401f),
    E(0x4020),
    E(0x4014),
    E(WMI_PDEV_SET_CTL_TABLE_CMDID),
    E(0x4016),
    E(0x401a),
    E(0x401b),
    E(0x4017),
    E(0x404b),
    E(0x404c),
    E(0x4012),
    E(0x4013),
    E(0x16008),
    E(0x4026),
    E(0x5022),
    E(0x402a),
    {wlan_pdev_wmi_dispatch, WMI_PDEV_DCS_CMDID, WMI_PDEV_DCS_MIN_LEN, 0},
    E(0x4028),
    E(0x4034),
    E(0x1d019),
    E(0x4035),
    E(0x1600e),
    E(0x1d01a),
    E(0x4038),
    E(0x402d),
    E(0x1d01d),
    E(0x4019),
    E(0x4018),
    E(0x1d014),
    E(0x4039),
    E(0x403a),
    E(0x403b),
    E(0x403c),
    E(0x403d),
    E(0x403e),
    E(0x403f),
    E(0x4040),
    E(0x4041),
    E(0x4029),
    E(0x1600f),
    E(0x4042),
    E(0x4043),
    E(0x4046),
    E(0x4049),
    E(0x4048),
    E(0x1d020),
    E(0x404d),
    E(0x16012),
    E(0x404f),
    E(0x1e005),
    E(0x4051),
    E(0x4053),
    E(0x32006),
};
#undef E

static wmi_dispatch_tbl wlan_pdev_wmi_tbl = {
    nullptr,
    0,
    0,
    WLAN_PDEV_WMI_CMDS,
    wlan_pdev_wmi_entries,
    WMI_EXEC_MODE_INLINE,
};

/* Written on "WLAN RT0" only; read by tests after the command. */
static volatile uint32_t wlan_wmi_init_cmds;

static void dpd_status_from_phy(uint32_t phy_id, uint32_t status);

void wlan_pdev_wmi_register(wlan_ctx *dev)
{
    wmi_register_dispatch_table(&wlan_wmi_init_tbl);
    wmi_register_dispatch_table(&wlan_multi_param_tbl);
    wmi_register_dispatch_table(&wlan_pdev_wmi_tbl);
    phyrf_mc_SetDpdStatusSink(dpd_status_from_phy);
    static const uint32_t services[] = {77, 120, 220, 235, 322, 330};
    for (uint32_t svc : services)
        wlan_wmi_service_set(dev, svc);
}

/* Counts the command and hands the parsed TLVs to the init processing. */
void wlan_wmi_init_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx;
    wlan_wmi_init_cmds = wlan_wmi_init_cmds + 1;
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_INFO, "wlan_wmi_init_cmd_hdlr: cmd 0x%x len %d", cmd_id,
             len);
    wlan_dev_init_cmd_process(tlvs);
}

uint32_t wlan_wmi_init_cmd_count(void)
{
    return wlan_wmi_init_cmds;
}

wmi_dispatch_tbl *wlan_wmi_init_tbl_get(void)
{
    return &wlan_wmi_init_tbl;
}

wmi_dispatch_tbl *wlan_pdev_wmi_tbl_get(void) { return &wlan_pdev_wmi_tbl; }

wmi_dispatch_tbl *wlan_multi_param_tbl_get(void) { return &wlan_multi_param_tbl; }

/* ---- shared helpers ------------------------------------------------------------------------ */

bool wlan_pdev_id_range(const wlan_ctx *dev, uint32_t pdev_id, uint32_t *first, uint32_t *end)
{
    uint32_t count = 0;
    if (dev != nullptr)
        while (count < WLAN_NUM_MACS && dev->pdevs[count] != nullptr)
            count++;
    if (pdev_id == 0 && count != 0) {
        *first = 0;
        *end = count;
        return true;
    }
    if (pdev_id >= 1 && pdev_id <= count) {
        *first = pdev_id - 1;
        *end = pdev_id;
        return true;
    }
    cmnos_error_trace_record();
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
             WLAN_DEV_WMI_LOG_ERR,
             "wlan_pdev_wmi: pdev_id %d names no device (%d)",
             pdev_id,
             count);
    return false;
}

wmi_evt_buf *wlan_dev_wmi_event_alloc(uint32_t len) { return wmi_event_alloc(WLAN_DEV_WMI_EVT_CLASS, len); }

/* The command's fixed part. */
static wmi_tlv_view fixed_of(const wmi_parsed_ent *tlvs) { return wmi_tlv_view_of(tlvs); }

static uint32_t fixed_word(const wmi_parsed_ent *tlvs, uint32_t word)
{
    return wmi_tlv_view_word(fixed_of(tlvs), word * 4u);
}

/* Sends a one-structure event {tag, words...}. */
static void send_words(uint32_t event_id, uint32_t tag, const uint32_t *words, uint32_t n)
{
    const uint32_t len = 4u + 4u * n;
    wmi_evt_buf *e = wlan_dev_wmi_event_alloc(len);
    if (e == nullptr) {
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_ERR, "wlan_pdev_wmi: event 0x%x alloc failed", event_id);
        return;
    }
    wmi_le32_put(e->payload, tag << 16 | (4u * n));
    for (uint32_t i = 0; i < n; i++)
        wmi_le32_put(e->payload + 4 + 4 * i, words[i]);
    wmi_event_send(e, event_id, len);
}

static wal_pdev *wal_of(const wlan_ctx *dev, uint32_t idx)
{
    const wlan_pdev *pd = idx < WLAN_NUM_MACS ? dev->pdevs[idx] : nullptr;
    return pd != nullptr ? pd->wal_dev : nullptr;
}

/* ---- the commands ---------------------------------------------------------------------------- */

/* 0x400b: GreenAP for the addressed device(s). */
static void greenap_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    const uint32_t pdev_id = fixed_word(tlvs, 1);
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, pdev_id, &first, &end))
        return;
    (void)wlan_pdev_greenap_host_set(dev, pdev_id, fixed_word(tlvs, 2));
}

/* 0x11001: suspend.  The tick timer stops and stops counting; the suspend
 * option is kept in each addressed device record and, as the host's
 * suspend state, in its WAL device (the transmit monitor skips a device
 * the host suspended with option 1); option 1 also marks the MAC
 * suspended for coexistence (parameter 27) and suspends the WAL device,
 * which holds its traffic and puts its PHY in low power.  The chip state
 * becomes suspended and the host interface is told (with the flag set for
 * option 1), so the host hears HTC's suspend completion. */
static uint32_t wlan_dev_suspended;

static void suspend_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, fixed_word(tlvs, 1), &first, &end))
        return;
    (void)cmnos_timer_disarm(&dev->tick_timer);
    dev->tick_state = 2;
    wlan_dev_suspended = 1;
    /* The binary log uploads nothing while the host sleeps. */
    wlan_log_suspend[0] = 1;
    const uint32_t opt = fixed_word(tlvs, 2);
    for (uint32_t i = first; i < end; i++) {
        dev->pdevs[i]->suspend_opt = (uint8_t)opt;
        wal_pdev *wp = wal_of(dev, i);
        if (wp == nullptr)
            continue;
        wp->host_suspend_state = (uint8_t)opt;
        if (opt == 1) {
            wal_coex_set_param(WAL_COEX_PARAM_MAC_SUSPEND, dev->pdevs[i]->mac_id, 1);
            (void)wal_pdev_suspend_req(wp, 0, WLAN_DEV_HOST_SUSPEND_REQ, WLAN_DEV_HOST_SUSPEND_REASON);
        }
    }
    wal_soc_chip_state_set(WAL_SOC_CHIP_SUSPENDED);
    hif_pm_notify(hif_ce_ctx_get(), 1, opt == 1 ? 1u : 0u);
}

/* 0x11002: resume, answered with 0x11001 {pdev id}.  The host interface
 * resumes first; a device suspended with option 1 has its WAL device marked
 * awake and resumed, and its MAC no longer suspended for coexistence. */
static void resume_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    const uint32_t pdev_id = fixed_word(tlvs, 1);
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, pdev_id, &first, &end))
        return;
    hif_pm_notify(hif_ce_ctx_get(), 0, 0);
    for (uint32_t i = first; i < end; i++) {
        wlan_pdev *pd = dev->pdevs[i];
        if (pd->suspend_opt != 1)
            continue;
        if (end - first > 1)
            WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                     WLAN_DEV_WMI_LOG_ERR,
                     "wlan_pdev_resume_cmd: NOT expected to receive during wifi on");
        else
            WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                     WLAN_DEV_WMI_LOG_ERR,
                     "wlan_pdev_resume_cmd: NOT expected to receive during wifi on, mac id=%d",
                     pd->mac_id);
        if (wal_pdev *wp = wal_of(dev, i)) {
            wp->host_suspend_state = WLAN_WAL_HOST_AWAKE;
            (void)wal_pdev_resume_req(wp, WLAN_DEV_HOST_SUSPEND_REQ);
        }
        wal_coex_set_param(WAL_COEX_PARAM_MAC_SUSPEND, pd->mac_id, 0);
        pd->suspend_opt = 0;
    }
    dev->tick_state = 0;
    wlan_dev_suspended = 0;
    wal_soc_chip_state_set(WAL_SOC_CHIP_RUNNING);
    /* The log's uploads and flush timer go on. */
    wlan_log_resume();
    const uint32_t w[] = {pdev_id};
    send_words(WMI_PDEV_RESUME_EVENTID, WMI_PDEV_RESUME_TAG, w, 1);
}

/* 0x400c: the pdev response with each device's current channel. */
static void pdev_resp_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    const uint32_t pdev_id = fixed_word(tlvs, 1);
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, pdev_id, &first, &end))
        return;
    wlan_pdev_info_rec recs[WLAN_MAX_PDEVS];
    memset(recs, 0, sizeof(recs));
    for (uint32_t i = 0; i < WLAN_NUM_MACS && i < WLAN_MAX_PDEVS; i++) {
        const wal_pdev *wp = wal_of(dev, i);
        if (wp == nullptr)
            continue;
        recs[i].val = wp->cur_chan.mhz;
        recs[i].w8 = wp->cur_chan.flags;
    }
    dev->own_info = recs[0];
    wlan_wmi_send_pdev_resp_event(recs, pdev_id);
}

/* 0x400d: the device's address (two words: bytes 0-3, then 4-5). */
static void base_mac_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    const uint32_t pdev_id = fixed_word(tlvs, 1);
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, pdev_id, &first, &end))
        return;
    const uint32_t lo = fixed_word(tlvs, 2), hi = fixed_word(tlvs, 3);
    const uint8_t mac[6] = {
        (uint8_t)lo, (uint8_t)(lo >> 8), (uint8_t)(lo >> 16), (uint8_t)(lo >> 24), (uint8_t)hi, (uint8_t)(hi >> 8)};
    if (pdev_id == 0) {
        memcpy(dev->base_mac, mac, 6);
        if (wal_soc *soc = wal_soc_get())
            memcpy(soc->base_mac, mac, 6);
    }
    for (uint32_t i = first; i < end; i++)
        if (wal_pdev *wp = wal_of(dev, i))
            memcpy(wp->base_mac, mac, 6);
}

/* 0x1d00b: the device's tick timer, rearmed with a period in seconds. */
static void dev_timer_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    (void)cmnos_timer_disarm(&dev->tick_timer);
    uint32_t s = fixed_word(tlvs, 1);
    if (s == 0)
        return;
    if (s > WLAN_DEV_TIMER_MAX_S)
        s = WLAN_DEV_TIMER_MAX_S;
    cmnos_timer_arm(&dev->tick_timer, (uint64_t)s * 1000000u, 1);
}

/* 0x4010: the chip's temperature now, as the WAL thermal module reads it
 * from the PHY (the hottest transmitting chain), of the addressed device or
 * of the first; no reading goes as 0. */
static void temperature_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    const uint32_t pdev_id = fixed_word(tlvs, 1);
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, pdev_id, &first, &end))
        return;
    uint32_t t = (uint32_t)wal_thermal_get_chain_temp(wal_of(dev, first));
    if ((t & 0xFFFFu) == WLAN_PDEV_TEMP_NONE)
        t = 0;
    const uint32_t w[] = {t, pdev_id};
    send_words(WMI_PDEV_TEMPERATURE_EVENTID, WMI_PDEV_TEMPERATURE_TAG, w, 2);
}

/* 0x4001: the regulatory CTL parameters {pdev id, regulatory word, words
 * 3-4, CTL value (word 5), flags (word 6), word 7, sub-band limits (words
 * 8-12)}.  The 8-byte CTL record goes to the PHY layer with the
 * regulatory word, which the device context keeps; a non-zero flags low
 * byte first sets WAL device parameter 50 to its CTL bits on the
 * addressed device(s).  A pdev id naming no device leaves only the PHY
 * layer's record. */
static void ctl_params_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    const uint32_t pdev_id = fixed_word(tlvs, 1), reg_word = fixed_word(tlvs, 2), flags = fixed_word(tlvs, 6);
    uint8_t rec[PHYRF_CTL_RECORD_BYTES];
    memset(rec, 0, sizeof(rec));
    rec[0] = (uint8_t)flags;
    rec[1] = (uint8_t)fixed_word(tlvs, 5);
    if (flags & WLAN_CTL_SUBBAND_FLAG) {
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_INFO, "####5G CTL Subband feature enable ####");
        phyrf_regulatory_SetSubbandFeature();
        rec[2] = WLAN_CTL_SUBBAND_MARK;
        for (uint32_t i = 0; i < 5; i++)
            rec[3 + i] = (uint8_t)fixed_word(tlvs, 8 + i);
    }
    dev->ctl_regdmn = reg_word;
    uint32_t first = 0, end = 0;
    const bool addressed = wlan_pdev_id_range(dev, pdev_id, &first, &end);
    if (addressed && (flags & 0xFFu) != 0)
        for (uint32_t i = first; i < end; i++)
            if (wal_pdev *wp = wal_of(dev, i))
                wal_pdev_set_param(wp, WLAN_CTL_WAL_PARAM, flags & WLAN_CTL_WAL_PARAM_BITS);
    phyrf_regulatory_SetCtlParams(reg_word, rec);
}

/* 0x4015: one fragment of a CTL block {pdev id}, then the fragment's
 * bytes (its header and data).  The fragment goes to the addressed
 * device's WAL device (the first of them for pdev id 0); once the PHY
 * reports the block loaded, the device resets so that the next channel
 * set-up computes its limits from it. */
static void ctl_table_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    const uint32_t pdev_id = fixed_word(tlvs, 1);
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
             WLAN_DEV_WMI_LOG_INFO,
             "CTL_WMI: WMI_PDEV_SET_CTL_TABLE_CMDID - pdev_id=%d \n",
             pdev_id);
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_INFO, "CTL_WMI: mac_id=%d \n", pdev_id - 1u);
    uint32_t first = 0, end = 0;
    if (!wlan_pdev_id_range(dev, pdev_id, &first, &end))
        return;
    wal_pdev *wp = wal_of(dev, first);
    const wmi_parsed_ent *arr = &tlvs[1];
    if (wp == nullptr || arr->value == nullptr)
        return;
    const uint32_t state = wal_pdev_ctl_blob_push(wp, static_cast<const uint8_t *>(arr->value), arr->count);
    if (state != WLAN_DEV_CTL_BLOB_LOADED)
        return;
    (void)_wal_dev_reset(wp, WLAN_DEV_CTL_RESET_MODE, WLAN_DEV_CTL_RESET_REASON);
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_INFO, "CTL_BLOB:: ctl blob loaded ctlBlobload %d", state);
}

/* 0x4002: the channel set.  The host's channel goes to the first device's
 * WAL channel change with the device's current chain masks: frequency,
 * band-centre frequencies, phy mode (word 4 bits 0-5) and, with word 4 bit
 * 10, the radar-detection flag.  The WAL channel record carries no power,
 * so the power bytes of words 5 and 6 are not handed on. */
static void chan_set_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    wal_pdev *wp = wal_of(dev, 0);
    const uint32_t mhz = fixed_word(tlvs, 1), mode = fixed_word(tlvs, 4);
    if (wp == nullptr || mhz == 0 || mhz > 0xFFFFu) {
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_ERR, "wlan_pdev_set_channel: mhz %d refused", mhz);
        return;
    }
    wal_channel c;
    memset(&c, 0, sizeof(c));
    c.mhz = (uint16_t)mhz;
    c.band_center_freq1 = (uint16_t)fixed_word(tlvs, 2);
    c.band_center_freq2 = (uint16_t)fixed_word(tlvs, 3);
    c.band = (uint8_t)(mhz < WAL_CHAN_5G_FIRST_MHZ ? WAL_CHAN_BAND_2G : WAL_CHAN_BAND_5G);
    c.phy_mode = (uint8_t)(mode & WLAN_CHAN_SET_PHY_MODE_MASK);
    c.flags = (mode & WLAN_CHAN_SET_DFS_BIT) != 0 ? WLAN_CHAN_SET_DFS_FLAG : 0u;
    uint32_t tx = 0, rx = 0;
    wal_get_hw_chainmask(wp, &tx, &rx);
    wal_chan_change_req req;
    memset(&req, 0, sizeof(req));
    req.chan = &c;
    req.chainmask_valid = (tx | rx) != 0 ? 1u : 0u;
    req.tx_chainmask = (uint16_t)tx;
    req.rx_chainmask = (uint16_t)rx;
    req.selfgen_chainmask = tx;
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
             WLAN_DEV_WMI_LOG_INFO,
             "wlan_pdev_set_channel: mhz %d cf1 %d cf2 %d phy_mode %d flags 0x%x",
             c.mhz,
             c.band_center_freq1,
             c.band_center_freq2,
             c.phy_mode,
             c.flags);
    (void)wal_channel_change(wp, &req, 0);
}

/* 0x4018 (OFDM) and 0x4019 (CCK): the ANI level of the addressed device
 * (the first for pdev id 0).  The PHY keeps no CCK level: the CCK query is
 * refused and answered without a level.  A device without a PHY answers
 * without the valid bit. */
static void ani_level_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs, bool ofdm)
{
    const uint32_t pdev_id = fixed_word(tlvs, 1);
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, pdev_id, &first, &end))
        return;
    uint32_t level = 0, valid = 0;
    if (ofdm) {
        const wal_pdev *wp = wal_of(dev, first);
        valid = wp != nullptr && wp->phy != nullptr ? 1u : 0u;
        level = valid != 0 ? phyrf_ani_GetOfdmLevel(wp->phy) : 0u;
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                 WLAN_DEV_WMI_LOG_INFO,
                 "ANI - OFDM_level=%d, pdev_id = %d, pdev_valid = %d",
                 level,
                 pdev_id,
                 valid);
    } else {
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                 WLAN_DEV_WMI_LOG_ERR,
                 "phyrf_ani_GetCckLevel : CCK feature not yet enabled for Quessa architecture ");
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                 WLAN_DEV_WMI_LOG_INFO,
                 "ANI - CCK_level=%d, pdev_id = %d, pdev_valid = %d",
                 level,
                 pdev_id,
                 valid);
    }
    const uint32_t w[] = {level, pdev_id | (valid != 0 ? WLAN_ANI_LEVEL_VALID : 0u)};
    send_words(ofdm ? WMI_PDEV_ANI_OFDM_LEVEL_EVENTID : WMI_PDEV_ANI_CCK_LEVEL_EVENTID,
               ofdm ? WMI_PDEV_ANI_OFDM_LEVEL_TAG : WMI_PDEV_ANI_CCK_LEVEL_TAG,
               w,
               2);
}

/* 0x401e: the hardware mode index, answered with its status. */
static uint32_t wlan_cfg_hw_mode_idx;

static void set_hw_mode_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    (void)dev;
    const uint32_t idx = fixed_word(tlvs, 2);
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_INFO, "wlan_pdev_set_hw_mode: HW_Mode_Idx = 0x%x", idx);
    uint32_t status = 1;
    if (idx <= WLAN_HW_MODE_IDX_MAX) {
        wlan_cfg_hw_mode_idx = idx;
        status = 0;
        WLAN_LOG(
            WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_INFO, "wlan_pdev_set_hw_mode: DBSMGR_Ret_Status = 0x%x", status);
    }
    wmi_evt_buf *e = wlan_dev_wmi_event_alloc(20);
    if (e == nullptr) {
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                 WLAN_DEV_WMI_LOG_ERR,
                 "wlan_pdev_set_hw_mode_resp_event: WMI Event Alloc Failed!!!");
        return;
    }
    uint8_t *p = e->payload;
    wmi_le32_put(p, WMI_PDEV_SET_HW_MODE_RESP_TAG << 16 | 16u);
    wmi_le32_put(p + 4, 0);
    wmi_le32_put(p + 8, status);
    wmi_le32_put(p + 12, idx);
    wmi_le32_put(p + 16, 0);
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
             WLAN_DEV_WMI_LOG_INFO,
             "wlan_pdev_set_hw_mode_resp_event: status=0x%x, cfg_hw_mode_idx=0x%x",
             status,
             wlan_cfg_hw_mode_idx);
    wmi_event_send(e, WMI_PDEV_SET_HW_MODE_RESP_EVENTID, 20);
}

/* 0x401f: the MAC configuration, answered at once with status 0. */
static void mac_config_cmd(void)
{
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_INFO, "WMI_PDEV_SET_MAC_CONFIG_RESP_EVENT: status=0x%x", 0u);
    const uint32_t w[] = {0, 0};
    send_words(WMI_PDEV_SET_MAC_CONFIG_RESP_EVENTID, WMI_PDEV_SET_MAC_CONFIG_RESP_TAG, w, 2);
}

/* 0x403b-0x4040, 0x4042: WAL device parameters of the first device. */
static void pair_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs, uint32_t wal_id, bool pair)
{
    if (fixed_word(tlvs, 1) != 1)
        return;
    wal_pdev *wp = wal_of(dev, 0);
    if (wp == nullptr)
        return;
    wal_pdev_set_param(wp, wal_id, fixed_word(tlvs, 2));
    if (pair)
        wal_pdev_set_param(wp, wal_id + 1, fixed_word(tlvs, 3));
}

/* 0x4046: calibration status of each addressed device. */
static void cal_status_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    const uint32_t pdev_id = fixed_word(tlvs, 1);
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
             WLAN_DEV_WMI_LOG_INFO,
             "ANI_WMI: WMI_PDEV_GET_HALPHY_CAL_STATUS_CMDID - pdev_id=%d \n",
             pdev_id);
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, pdev_id, &first, &end))
        return;
    for (uint32_t i = first; i < end; i++) {
        const wal_pdev *wp = wal_of(dev, i);
        const uint32_t status = phyrf_ani_enabled(wp != nullptr ? wp->phy : nullptr);
        const uint32_t w[] = {pdev_id, 0x100u, status << 8};
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                 WLAN_DEV_WMI_LOG_INFO,
                 "ANI_WMI: WMI_PDEV_GET_HALPHY_CAL_STATUS_EVENTID ev->pdev_id=%ld cal_bmap=%ld cal_status=%ld",
                 w[0],
                 w[1],
                 w[2]);
        send_words(WMI_PDEV_CAL_STATUS_EVENTID, WMI_PDEV_CAL_STATUS_TAG, w, 3);
    }
}

uint8_t g_wlan_bss_chan_info_enable = 1;

/* 0x402d {pdev id}: each addressed device's channel statistics, brought up
 * to the MAC's counters (with the device record's), in event 0x4019.  A device whose counters cannot
 * be read reports the totals as they stand. */
static void bss_chan_info_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    const uint32_t pdev_id = fixed_word(tlvs, 1);
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_INFO, "BSS_CHAN_INFO_CMD_RCVD mac_id:%d", pdev_id - 1u);
    uint32_t first, end;
    if (g_wlan_bss_chan_info_enable == 0 || !wlan_pdev_id_range(dev, pdev_id, &first, &end))
        return;
    for (uint32_t i = first; i < end; i++) {
        wal_pdev *wp = wal_of(dev, i);
        if (wp == nullptr)
            continue;
        /* One read of the MAC's counters brings the WAL totals and the
         * device's channel statistics up together. */
        (void)wlan_pdev_chan_stats_update(dev->pdevs[i]);
        uint32_t w[WMI_PDEV_BSS_CHAN_INFO_WORDS];
        w[0] = wp->cur_chan.mhz;
        w[1] = (uint32_t)phyrf_reset_BbResetCmd555_k1(wp->phy, 1);
        for (uint32_t c = 0; c < WAL_CHAN_STATS_COUNTERS; c++) {
            w[2 + 2 * c] = (uint32_t)wp->chan_stats.total[c];
            w[3 + 2 * c] = (uint32_t)(wp->chan_stats.total[c] >> 32);
        }
        w[WMI_PDEV_BSS_CHAN_INFO_WORDS - 1] = wp->mac_id + 1u;
        send_words(WMI_PDEV_BSS_CHAN_INFO_EVENTID, WMI_PDEV_BSS_CHAN_INFO_TAG, w, WMI_PDEV_BSS_CHAN_INFO_WORDS);
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_INFO, "BSS_CHAN_INFO_EVENT_SENT mac_id:%d", wp->mac_id);
    }
}

void wmi_send_pdev_dpd_status_event(uint32_t pdev_id, uint32_t dpd_status)
{
    const uint32_t w[] = {pdev_id & 0xFFu, dpd_status == 1 ? 1u : 0u};
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
             WLAN_DEV_WMI_LOG_INFO,
             "WMI: WMI_PDEV_GET_DPD_STATUS_EVENTID pdev_id %ld ev->dpd_status %ld",
             w[0],
             w[1]);
    send_words(WMI_PDEV_DPD_STATUS_EVENTID, WMI_PDEV_DPD_STATUS_TAG, w, 2);
}

/* The PHY's DPD status as the calibration reports it: the host numbers
 * the pdevs from 1, and this image has one PHY per pdev. */
static void dpd_status_from_phy(uint32_t phy_id, uint32_t status)
{
    wmi_send_pdev_dpd_status_event(phy_id + 1u, status);
}

/* 0x4043: the DPD status of the addressed device (the first for pdev id
 * 0): status 1 once the PHY's DPD tables are trained. */
static void dpd_status_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    const uint32_t pdev_id = fixed_word(tlvs, 1);
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, pdev_id, &first, &end))
        return;
    const wal_pdev *wp = wal_of(dev, first);
    wmi_send_pdev_dpd_status_event(pdev_id, wp != nullptr && wp->phy != nullptr ? phyrf_mc_DpdStatus(wp->phy) : 0u);
}

/* 0x1d014: a mode word and, for mode 0, two parameters and the time. */
static void wlan_pdev_misc_cmd_1d014(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    dev->mode_1d014 = fixed_word(tlvs, 1);
    if (dev->mode_1d014 != 0)
        return;
    dev->param_1d014[0] = fixed_word(tlvs, 2);
    dev->param_1d014[1] = fixed_word(tlvs, 3);
    dev->time_1d014 = cmnos_time_us();
}

/* 0x1d01d: the ANI level of each frequency (at most WLAN_CHAN_ANI_MAX). */
static void chan_ani_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    const uint32_t pdev_id = fixed_word(tlvs, 1);
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, pdev_id, &first, &end))
        return;
    const wmi_parsed_ent *arr = &tlvs[1];
    uint32_t n = arr->value != nullptr ? arr->count : 0u;
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
             WLAN_DEV_WMI_LOG_INFO,
             "wlan_pdev_handle_get_channel_ani_cmd max_channel_limit %d, received_count %d",
             WLAN_CHAN_ANI_MAX,
             n);
    if (n > WLAN_CHAN_ANI_MAX)
        n = WLAN_CHAN_ANI_MAX;
    const uint32_t len = 8u + 4u + 12u * n;
    wmi_evt_buf *e = wlan_dev_wmi_event_alloc(len);
    if (e == nullptr) {
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                 WLAN_DEV_WMI_LOG_ERR,
                 "wlan_pdev_handle_get_channel_ani_cmd memory allocation failed, %d",
                 len);
        return;
    }
    uint8_t *p = e->payload;
    wmi_le32_put(p, WMI_PDEV_CHAN_ANI_TAG << 16 | 4u);
    wmi_le32_put(p + 4, pdev_id);
    wmi_le32_put(p + 8, WMI_TLV_TAG_ARRAY_STRUC << 16 | (12u * n));
    const uint8_t *freqs = static_cast<const uint8_t *>(arr->value);
    wal_pdev *wp = wal_of(dev, first);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t f = wmi_le32_get(freqs + 4 * i);
        uint32_t ani = WLAN_CHAN_ANI_UNSUPPORTED;
        if (f < 3000u || (f >= 4900u && f <= 5920u)) {
            ani = phyrf_ani_GetOfdmLevel(wp != nullptr ? wp->phy : nullptr);
            WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                     WLAN_DEV_WMI_LOG_INFO,
                     "wlan_pdev_handle_get_channel_ani_cmd freq:%d, mac_id:%d, ani:%d",
                     f,
                     first,
                     ani);
        } else {
            WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                     WLAN_DEV_WMI_LOG_INFO,
                     "wlan_pdev_handle_get_channel_ani_cmd unsupported freq:%d",
                     f);
        }
        uint8_t *r = p + 12 + 12 * i;
        wmi_le32_put(r, WMI_PDEV_CHAN_ANI_REC_TAG << 16 | 8u);
        wmi_le32_put(r + 4, f);
        wmi_le32_put(r + 8, ani);
    }
    wmi_event_send(e, WMI_PDEV_CHAN_ANI_EVENTID, len);
}

/* 0x1e005: the state of a GPIO (0: this image drives none). */
static void gpio_state_cmd(const wmi_parsed_ent *tlvs)
{
    const uint32_t gpio = fixed_word(tlvs, 1);
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
             WLAN_DEV_WMI_LOG_INFO,
             "WMI_GPIO_STATE_REQ_CMDID: Requested GPIO state for gpio_num = %x ",
             gpio);
    const uint32_t w[] = {gpio, 0};
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
             WLAN_DEV_WMI_LOG_INFO,
             "WMI_GPIO_STATE_RES_EVENTID: GPIO num = %x  GPIO state  = %x ",
             gpio,
             0u);
    send_words(WMI_GPIO_STATE_RES_EVENTID, WMI_GPIO_STATE_RES_TAG, w, 2);
}

/* 0x32006: the soc's packet classification bitmap. */
static uint32_t wlan_soc_pkt_classify;

static void classify_cmd(const wmi_parsed_ent *tlvs)
{
    const uint32_t bitmap = fixed_word(tlvs, 1);
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
             WLAN_DEV_WMI_LOG_INFO,
             "WMI_SOC_TX_PACKET_CUSTOM_CLASSIFY_CMDID   packet_bitmap : %d ",
             bitmap);
    if (bitmap != 0)
        wlan_soc_pkt_classify = bitmap;
}

/* 0x4021 {enable, period ms}: the DCS module, per device from index 1
 * when the period is 0, else once, for the first device. */
static void dcs_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    const uint32_t w1 = fixed_word(tlvs, 1), w2 = fixed_word(tlvs, 2);
    if (w2 != 0) {
        wlan_dcs_wmi_cmd(dev, 1, w1, w2);
        return;
    }
    for (uint32_t i = 1; i <= WLAN_NUM_MACS && dev->pdevs[i - 1] != nullptr; i++)
        wlan_dcs_wmi_cmd(dev, i, w1, w2);
}

/* 0x4009: the DSCP-to-TID map, handed to the WAL transmit path of each
 * addressed device.  A TID above 7 has no queue there: the whole map is
 * refused with a log before any device takes it. */
static void dscp_tid_map_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, fixed_word(tlvs, 1), &first, &end))
        return;
    for (uint32_t d = 0; d < WLAN_DSCP_VALUES; d++) {
        const uint32_t tid = fixed_word(tlvs, 2 + d);
        if (tid > WLAN_DSCP_TID_MAX) {
            WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                     WLAN_DEV_WMI_LOG_ERR,
                     "wlan_pdev_dscp_tid_map: dscp %d tid %d refused",
                     d,
                     tid);
            return;
        }
    }
    const wmi_tlv_view fx = fixed_of(tlvs);
    for (uint32_t i = first; i < end; i++)
        if (wal_pdev *wp = wal_of(dev, i))
            wal_tx_set_dscp_tid_map(wp, nullptr, fx.p + 4, fx.len - 4u);
}

/* 0x4048, 0x4049 (pdev id 1): one vdev parameter on each vdev of the id
 * array.  Every id is checked first: an array longer than the vdev table
 * or an id naming no vdev refuses the whole command, so no vdev gets the
 * parameter while another does not. */
static void vdev_list_param_cmd(wlan_ctx *dev, uint32_t cmd_id, const wmi_parsed_ent *tlvs)
{
    const uint32_t pdev_id = fixed_word(tlvs, 1);
    if (cmd_id == WMI_PDEV_VDEV_LIST_PARAM_EXT_CMDID && pdev_id == 0)
        return;
    const wmi_parsed_ent *arr = &tlvs[1];
    const uint32_t n = arr->value != nullptr ? arr->count : 0u;
    if (pdev_id != 1 || n > WLAN_MAX_VDEVS) {
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                 WLAN_DEV_WMI_LOG_ERR,
                 "wlan_pdev_vdev_list_param: pdev_id %d num_vdevs %d refused",
                 pdev_id,
                 n);
        return;
    }
    const uint8_t *ids = static_cast<const uint8_t *>(arr->value);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t id = wmi_le32_get(ids + 4 * i);
        const wlan_vdev *v = id < WLAN_MAX_VDEVS ? wlan_vdev_find_vdev(dev, id) : nullptr;
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE)) {
            WLAN_LOG(
                WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_ERR, "wlan_pdev_vdev_list_param: vdev_id %d refused", id);
            return;
        }
    }
    const uint32_t param = fixed_word(tlvs, 2), value = fixed_word(tlvs, 3);
    for (uint32_t i = 0; i < n; i++)
        wlan_vdev_set_param(wlan_vdev_find_vdev(dev, wmi_le32_get(ids + 4 * i)), param, value);
}

/* 0x404d: the feature bitmap array follows {pdev id}.  Its words are read
 * byte by byte (little-endian on the wire), as many as the records read. */
static void feature_set_cmd(const wmi_parsed_ent *tlvs)
{
    const wmi_parsed_ent *arr = &tlvs[1];
    if (arr->value == nullptr) {
        wlan_send_supported_feature_set_event(nullptr, 0);
        return;
    }
    uint32_t w[WLAN_FEATURESET_BITMAP_WORDS] = {};
    const uint32_t n = arr->count < WLAN_FEATURESET_BITMAP_WORDS ? arr->count : WLAN_FEATURESET_BITMAP_WORDS;
    const uint8_t *p = static_cast<const uint8_t *>(arr->value);
    for (uint32_t i = 0; i < n; i++)
        w[i] = wmi_le32_get(p + 4 * i);
    wlan_send_supported_feature_set_event(w, n);
}

/* 0x403a with word 2 = 1: the device's schedule table.  An entry with a
 * period of 0 has no next time and is skipped with a log. */
static wlan_dev_sched_tbl wlan_dev_sched[WLAN_NUM_MACS];

const wlan_dev_sched_tbl *wlan_dev_sched_tbl_get(uint32_t mac_id)
{
    return mac_id < WLAN_NUM_MACS ? &wlan_dev_sched[mac_id] : nullptr;
}

#define SCHED_ENT_LEN 32u

static void sched_table_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, fixed_word(tlvs, 1), &first, &end) || fixed_word(tlvs, 2) != 1)
        return;
    const wmi_parsed_ent *arr = &tlvs[1];
    const uint32_t n = arr->value != nullptr ? arr->count : 0u;
    const uint8_t *p = static_cast<const uint8_t *>(arr->value);
    const uint64_t now = cmnos_time_us();
    for (uint32_t d = first; d < end; d++) {
        wlan_dev_sched_tbl *t = &wlan_dev_sched[d];
        t->count = 0;
        for (uint32_t i = 0; i < n && t->count < WLAN_DEV_SCHED_ENTRIES; i++) {
            const uint8_t *e = p + i * SCHED_ENT_LEN;
            const uint32_t period_tu = wmi_le32_get(e + 20);
            if (period_tu == 0) {
                WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_ERR, "wlan_pdev_sched_table: entry %d period 0", i);
                continue;
            }
            wlan_dev_sched_ent *s = &t->ent[t->count++];
            const uint32_t lo = wmi_le32_get(e + 4), hi = wmi_le32_get(e + 8);
            const uint8_t mac[6] = {(uint8_t)lo,
                                    (uint8_t)(lo >> 8),
                                    (uint8_t)(lo >> 16),
                                    (uint8_t)(lo >> 24),
                                    (uint8_t)hi,
                                    (uint8_t)(hi >> 8)};
            memcpy(s->mac, mac, 6);
            s->words[0] = wmi_le32_get(e + 12);
            s->words[1] = wmi_le32_get(e + 16);
            s->period_tu = period_tu;
            s->start_us = (uint64_t)wmi_le32_get(e + 24) | (uint64_t)wmi_le32_get(e + 28) << 32;
            const uint64_t period_us = (uint64_t)period_tu * 1024u;
            if (s->start_us >= now) {
                s->next_us = s->start_us;
            } else {
                const uint64_t k = (now - s->start_us + period_us - 1) / period_us;
                s->next_us = s->start_us + k * period_us;
            }
        }
    }
}

/* 0x4034: the host's direct-DMA ring of a module of the addressed
 * device(s): {pdev id, base (two words), element count, tail address, head
 * address (two words each), module id, buffers per event, event time-out}.
 * Each high address word gives its low 16 bits.  The WAL checks the ring
 * (module, element count, the ring and both index words in host memory),
 * starts its reader and prepares the capture rings; the host is answered
 * with the outcome in event 0x401b {pdev id, module id, status}: 0 ready,
 * 14 a module id above 3, 17 a module without context or ring, 22 a ring
 * refused or a preparation already waiting, 15 capture rings that lacked
 * buffers, -1 a reader that could not start.  A preparation that waits for
 * the host's buffers answers when the capture rings are fed. */
static wlan_dev_host_ring wlan_dev_rings[WLAN_NUM_MACS];

const wlan_dev_host_ring *wlan_dev_host_ring_get(uint32_t mac_id)
{
    return mac_id < WLAN_NUM_MACS ? &wlan_dev_rings[mac_id] : nullptr;
}

namespace {

/* Who the answer of a preparation goes to, per device and module slot. */
struct host_ring_answer {
    uint32_t pdev_id;
    uint32_t module_id;
};
host_ring_answer g_ring_answers[WLAN_NUM_MACS][DDMA_SLOTS];

void host_ring_answer_send(uint32_t pdev_id, uint32_t module_id, int status)
{
    const uint32_t w[3] = {pdev_id, module_id, (uint32_t)status};
    send_words(WMI_PDEV_DMA_RING_CFG_RSP_EVENTID, WMI_TLV_TAG_DMA_RING_CFG_RSP, w, 3);
}

void host_ring_prepared(void *arg, int status)
{
    const auto *a = static_cast<const host_ring_answer *>(arg);
    host_ring_answer_send(a->pdev_id, a->module_id, status);
}

uint32_t module_slot(uint32_t module) { return module == DDMA_MODULE_WIFIRADAR ? 2u : module; }

}  // namespace

static void host_ring_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    const uint32_t pdev_id = fixed_word(tlvs, 1);
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, pdev_id, &first, &end))
        return;
    ddma_host_cfg c{};
    c.pdev_id = pdev_id;
    c.base = (uint64_t)fixed_word(tlvs, 2) | (uint64_t)(fixed_word(tlvs, 3) & 0xFFFFu) << 32;
    c.elems = fixed_word(tlvs, 4);
    c.tail_addr = (uint64_t)fixed_word(tlvs, 5) | (uint64_t)(fixed_word(tlvs, 6) & 0xFFFFu) << 32;
    c.head_addr = (uint64_t)fixed_word(tlvs, 7) | (uint64_t)(fixed_word(tlvs, 8) & 0xFFFFu) << 32;
    c.module_id = fixed_word(tlvs, 9);
    c.buffers_per_event = fixed_word(tlvs, 10);
    c.timeout_ms = fixed_word(tlvs, 11);
    for (uint32_t i = first; i < end; i++) {
        wal_pdev *wal = wal_of(dev, i);
        if (c.module_id > DDMA_MODULE_WIFIRADAR || wal == nullptr) {
            host_ring_answer_send(pdev_id, c.module_id, wal == nullptr ? DDMA_NO_RING : DDMA_EINVAL_MODULE);
            continue;
        }
        host_ring_answer *a = &g_ring_answers[i][module_slot(c.module_id) % DDMA_SLOTS];
        *a = {pdev_id, c.module_id};
        const int status = wal_direct_dma_host_cfg(wal, &c, host_ring_prepared, a);
        if (status != DDMA_IN_PROGRESS) {
            host_ring_answer_send(pdev_id, c.module_id, status);
            continue;
        }
        wlan_dev_rings[i] = {c.base, c.elems, c.tail_addr, c.head_addr, 1};
    }
}

/* 0x401d: the preferred channel list. */
static wlan_dev_pcl wlan_pcl;

const wlan_dev_pcl *wlan_dev_pcl_get(void) { return &wlan_pcl; }

bool wlan_dev_set_pcl(wlan_ctx *dev, const uint8_t *weights, uint32_t count)
{
    if (dev == nullptr || weights == nullptr || count == 0)
        return false;
    uint16_t supp[WLAN_PCL_MAX_CHANS];
    const wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
    const uint32_t supp_cnt = sch != nullptr ? wlan_scan_sch_get_chan_freqs(sch, 0, supp, WLAN_PCL_MAX_CHANS) : 0u;
    if (count != supp_cnt) {
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                 WLAN_DEV_WMI_LOG_ERR,
                 "wlan_dev_set_pcl not match pcl_cnt=%d,supp_chan_cnt=%d",
                 count,
                 supp_cnt);
        return false;
    }
    /* A weight outside the categories would leave its channel unplaced:
     * the whole list is refused before any of it changes. */
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t w = wmi_le32_get(weights + 4 * i);
        if (w >= WLAN_PCL_CATEGORIES) {
            WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                     WLAN_DEV_WMI_LOG_ERR,
                     "wlan_dev_set_pcl: chan %d weight %d refused",
                     supp[i],
                     w);
            return false;
        }
    }
    memset(&wlan_pcl, 0, sizeof(wlan_pcl));
    uint32_t idx = 0;
    for (uint32_t cat = 0; cat < WLAN_PCL_CATEGORIES && idx < count; cat++) {
        wlan_pcl.cat_start[cat] = (uint16_t)idx;
        for (uint32_t i = 0; i < count; i++)
            if (wmi_le32_get(weights + 4 * i) == cat)
                wlan_pcl.freq[idx++] = supp[i];
        wlan_pcl.cat_count[cat] = (uint16_t)(idx - wlan_pcl.cat_start[cat]);
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                 WLAN_DEV_WMI_LOG_INFO,
                 "wlan_dev_set_pcl: cur_category %d: num_chans_in_category %d -> cur_idx %d",
                 cat,
                 wlan_pcl.cat_count[cat],
                 idx);
    }
    wlan_pcl.num_chans = (uint16_t)idx;
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_INFO, "wlan_dev_set_pcl: num_chans=%d", idx);
    return true;
}

/* 0x401d {pdev id} + one weight word per supported channel. */
static void set_pcl_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, fixed_word(tlvs, 1), &first, &end))
        return;
    const wmi_parsed_ent *arr = &tlvs[1];
    if (arr->value == nullptr || arr->count == 0)
        return;
    (void)wlan_dev_set_pcl(dev, static_cast<const uint8_t *>(arr->value), arr->count);
}

/* 0x16008: the host asks for the binary log's flush.  Its request has no
 * reason of its own: it is flush reason 0, which answers every request
 * with a flush-complete event of reason 0 (deferred to the end of a flush
 * in progress). */
static void debug_log_flush_cmd(void)
{
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE, WLAN_DEV_WMI_LOG_INFO, "wlan_pdev_wmi: debug log flush requested by the host");
    wlan_log_flush(WLAN_LOG_FLUSH_REASON_HOST);
}

/* ---- dispatch ---------------------------------------------------------------------------------- */

/* Number of WMI pdev ids the packet log accepts: 0 (every device) and
 * one per device. */
static uint32_t pktlog_pdev_ids(const wlan_ctx *dev)
{
    uint32_t count = 0;
    while (count < WLAN_NUM_MACS && dev->pdevs[count] != nullptr)
        count++;
    return count + 1u;
}

/* The decode information after an enable: one 92-byte TLV {header, pdev
 * id, the packet log's record from byte 8}. */
static void pktlog_decode_info_event(uint32_t pdev_id)
{
    wmi_evt_buf *e = wlan_dev_wmi_event_alloc(PKTLOG_DECODE_INFO_BYTES);
    if (e == nullptr) {
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                 WLAN_DEV_WMI_LOG_ERR,
                 "wlan_pdev_wmi: event 0x%x alloc failed",
                 WMI_PDEV_PKTLOG_DECODE_INFO_EVENTID);
        return;
    }
    pktlog_decode_info_fill(e->payload);
    wmi_le32_put(e->payload, WMI_PDEV_PKTLOG_DECODE_INFO_TAG << 16 | (PKTLOG_DECODE_INFO_BYTES - 4u));
    wmi_le32_put(e->payload + 4, pdev_id);
    WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
             WLAN_DEV_WMI_LOG_INFO,
             "DEBUG_PKTLOG: pktlog_decode_info_event pdev_id %u event %p",
             pdev_id,
             (uint32_t)(uintptr_t)e);
    wmi_event_send(e, WMI_PDEV_PKTLOG_DECODE_INFO_EVENTID, PKTLOG_DECODE_INFO_BYTES);
}

/* 0x4004 {pdev id, event list, enable}, 0x4005 {pdev id} and 0x4036
 * {pdev id, enable, filter type, MAC count} + the addresses' bytes. */
static void pktlog_cmd(wlan_ctx *dev, uint32_t idx, const wmi_parsed_ent *tlvs)
{
    uint32_t cmd[5];
    for (uint32_t i = 0; i < 5; i++)
        cmd[i] = fixed_word(tlvs, i);
    if (idx == 0x04) {
        wal_soc_get()->dbg_toggle ^= WAL_SOC_DBG_TOGGLE_PKTLOG_ENABLE;
        if (_pktlog_enable(cmd, pktlog_pdev_ids(dev)) != PKTLOG_OK) {
            cmnos_error_trace_record();
            return;
        }
        pktlog_decode_info_event(cmd[1]);
        return;
    }
    if (idx == 0x05) {
        _pktlog_disable(cmd[1]);
        return;
    }
    const wmi_parsed_ent *arr = &tlvs[1];
    uint32_t mac[2] = {0, 0};
    const bool have = arr->value != nullptr && arr->count >= 8u;
    if (have) {
        const uint8_t *b = static_cast<const uint8_t *>(arr->value);
        mac[0] = wmi_le32_get(b);
        mac[1] = wmi_le32_get(b + 4);
    }
    if (pktlog_filter_set(cmd, have ? mac : nullptr, pktlog_pdev_ids(dev)) != PKTLOG_OK)
        cmnos_error_trace_record();
}

/* Packet routing (0x4029): {pdev id, operation, routing-type bitmap,
 * destination ring (5 bits), metadata type (2 bits), value (16 bits)}.
 * Routing is per pdev: pdev id 0 (the soc) and ids that name no device
 * are refused. */
static void pkt_routing_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    const uint32_t pdev_id = fixed_word(tlvs, 1);
    if (pdev_id == 0) {
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                 WLAN_DEV_WMI_LOG_ERR,
                 "WMI_PDEV_UPDATE_PKT_ROUTING_CMDID SOC level command not valid\n");
        return;
    }
    uint32_t first, end;
    if (!wlan_pdev_id_range(dev, pdev_id, &first, &end))
        return;
    (void)wal_rx_offload_cfg(first,
                             fixed_word(tlvs, 3),
                             fixed_word(tlvs, 2),
                             fixed_word(tlvs, 4) & 0x1Fu,
                             fixed_word(tlvs, 5) & 0x3u,
                             fixed_word(tlvs, 6) & 0xFFFFu);
}

static void dispatch_pdev_grp(wlan_ctx *dev, uint32_t cmd_id, wmi_parsed_ent *tlvs)
{
    const uint32_t idx = cmd_id & 0xFFu;
    if (cmd_id >= WMI_PDEV_PAIR_SET_FIRST_CMDID && cmd_id <= WMI_PDEV_PAIR_SET_LAST_CMDID) {
        pair_cmd(dev, tlvs, 100u + 2u * (cmd_id - WMI_PDEV_PAIR_SET_FIRST_CMDID), true);
        return;
    }
    switch (cmd_id) {
    case WMI_PDEV_PKTLOG_ENABLE_CMDID:
    case WMI_PDEV_PKTLOG_DISABLE_CMDID:
    case WMI_PDEV_PKTLOG_FILTER_CMDID: pktlog_cmd(dev, idx, tlvs); return;
    case WMI_PDEV_SET_PARAM_CMDID: {
        /* The whole pdev id is checked: its low byte alone could name a
         * device the host did not. */
        uint32_t first, end;
        const uint32_t pdev_id = fixed_word(tlvs, 1);
        if (wlan_pdev_id_range(dev, pdev_id, &first, &end))
            wlan_pdev_set_param(dev, (uint8_t)pdev_id, fixed_word(tlvs, 2), fixed_word(tlvs, 3));
        return;
    }
    case WMI_PDEV_SET_WMM_PARAMS_CMDID:
        WLAN_LOG(WLAN_DEV_WMI_LOG_MODULE,
                 WLAN_DEV_WMI_LOG_INFO,
                 "WMI_PDEV_SET_WMM_PARAMS_CMDID DEPRECATED - use VDEV level command instead");
        return;
    case WMI_PDEV_GREEN_AP_PS_ENABLE_CMDID: greenap_cmd(dev, tlvs); return;
    case WMI_PDEV_GET_INFO_CMDID: pdev_resp_cmd(dev, tlvs); return;
    case WMI_PDEV_SET_BASE_MACADDR_CMDID: base_mac_cmd(dev, tlvs); return;
    case WMI_PDEV_GET_TEMPERATURE_CMDID: temperature_cmd(dev, tlvs); return;
    case WMI_PDEV_SET_CTL_PARAMS_CMDID: ctl_params_cmd(dev, tlvs); return;
    case WMI_PDEV_SET_CHANNEL_CMDID: chan_set_cmd(dev, tlvs); return;
    case WMI_PDEV_GET_ANI_OFDM_CONFIG_CMDID: ani_level_cmd(dev, tlvs, true); return;
    case WMI_PDEV_GET_ANI_CCK_CONFIG_CMDID: ani_level_cmd(dev, tlvs, false); return;
    case WMI_PDEV_SET_CTL_TABLE_CMDID: ctl_table_cmd(dev, tlvs); return;
    case WMI_PDEV_RESET_CMDID:
        /* The host's device reset: the default WAL device, mode 7. */
        (void)_wal_dev_reset(dev->default_wal_dev, WLAN_DEV_HOST_RESET_MODE, WLAN_DEV_HOST_RESET_REASON);
        return;
    case WMI_PDEV_SET_PCL_CMDID: set_pcl_cmd(dev, tlvs); return;
    case WMI_PDEV_FIPS_CMDID: wlan_pdev_fips_cmd(dev, tlvs); return;
    case WMI_PDEV_BSSID_DISALLOW_LIST_CMDID: wlan_bssid_disallow_list_cmd(dev, tlvs); return;
    case WMI_PDEV_SET_HW_MODE_CMDID: set_hw_mode_cmd(dev, tlvs); return;
    case WMI_PDEV_SET_MAC_CONFIG_CMDID: mac_config_cmd(); return;
    case WMI_PDEV_DCS_CMDID: dcs_cmd(dev, tlvs); return;
    case WMI_PDEV_MULTIPLE_VDEV_RESTART_REQUEST_CMDID: wlan_pdev_multiple_vdev_restart_cmd(dev, tlvs); return;
    case WMI_PDEV_UPDATE_PKT_ROUTING_CMDID: pkt_routing_cmd(dev, tlvs); return;
    case WMI_PDEV_PERIODIC_VDEV_REQ_CMDID:
        (void)wlan_pdev_periodic_vdev_req(
            dev, fixed_word(tlvs, 1), fixed_word(tlvs, 2), fixed_word(tlvs, 3), fixed_word(tlvs, 4));
        return;
    case WMI_PDEV_SET_DEV_PARAM_121_CMDID: pair_cmd(dev, tlvs, 121u, false); return;
    case WMI_PDEV_SCHED_TABLE_CMDID: sched_table_cmd(dev, tlvs); return;
    case WMI_PDEV_HOST_RING_READER_CMDID: host_ring_cmd(dev, tlvs); return;
    case WMI_PDEV_SET_DSCP_TID_MAP_CMDID: dscp_tid_map_cmd(dev, tlvs); return;
    case WMI_PDEV_VDEV_LIST_PARAM_CMDID:
    case WMI_PDEV_VDEV_LIST_PARAM_EXT_CMDID: vdev_list_param_cmd(dev, cmd_id, tlvs); return;
    case WMI_PDEV_GET_HALPHY_CAL_STATUS_CMDID: cal_status_cmd(dev, tlvs); return;
    case WMI_PDEV_BSS_CHAN_INFO_REQUEST_CMDID: bss_chan_info_cmd(dev, tlvs); return;
    case WMI_PDEV_GET_DPD_STATUS_CMDID: dpd_status_cmd(dev, tlvs); return;
    /* The four TPC statistics events of the pdev id. */
    case WMI_PDEV_GET_TPC_STATS_CMDID: wlan_wmi_send_tpc_stats(nullptr, fixed_word(tlvs, 1)); return;
    case WMI_PDEV_GET_SUPPORTED_FEATURE_SET_CMDID: feature_set_cmd(tlvs); return;
    default: return;
    }
}

void wlan_pdev_wmi_dispatch(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)len;
    wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr || tlvs == nullptr)
        return;
    const uint32_t group = cmd_id >> 8, idx = cmd_id & 0xFFu;
    switch (group) {
    case WMI_PDEV_SET_PARAM_CMDID >> 8:
        if (idx >= 1 && idx <= 0x53)
            dispatch_pdev_grp(dev, cmd_id, tlvs);
        return;
    case WMI_PDEV_SUSPEND_CMDID >> 8:
        if (cmd_id == WMI_PDEV_SUSPEND_CMDID)
            suspend_cmd(dev, tlvs);
        else if (cmd_id == WMI_PDEV_RESUME_CMDID)
            resume_cmd(dev, tlvs);
        return;
    case WMI_REQUEST_STATS_CMDID >> 8:
        if (cmd_id == WMI_DEBUG_LOG_FLUSH_CMDID)
            debug_log_flush_cmd();
        else if (cmd_id == WMI_REQUEST_STATS_CMDID || cmd_id == WMI_REQUEST_LINK_STATS_CMDID)
            wlan_stats_wmi_cmd(dev, cmd_id, tlvs);
        else if (cmd_id == WMI_REQUEST_CTRL_PATH_STATS_CMDID || cmd_id == WMI_REQUEST_PHY_STATS_CMDID)
            wlan_ctrl_path_stats_wmi_cmd(dev, cmd_id, tlvs);
        return;
    case WMI_PDEV_DEV_TIMER_CMDID >> 8:
        switch (cmd_id) {
        case WMI_PDEV_DEV_TIMER_CMDID: dev_timer_cmd(dev, tlvs); return;
        case WMI_PDEV_MODE_PARAMS_CMDID: wlan_pdev_misc_cmd_1d014(dev, tlvs); return;
        case WMI_PDEV_WORD_QUERY_CMDID: {
            const uint32_t w[] = {fixed_word(tlvs, 1), 0};
            send_words(WMI_PDEV_WORD_QUERY_RESP_EVENTID, WMI_PDEV_WORD_QUERY_RESP_TAG, w, 2);
            return;
        }
        case WMI_PDEV_GET_CHANNEL_ANI_CMDID: chan_ani_cmd(dev, tlvs); return;
        default: return;
        }
    case WMI_GPIO_STATE_REQ_CMDID >> 8:
        if (cmd_id == WMI_GPIO_STATE_REQ_CMDID)
            gpio_state_cmd(tlvs);
        return;
    case WMI_SOC_TX_PACKET_CUSTOM_CLASSIFY_CMDID >> 8:
        if (cmd_id == WMI_SOC_TX_PACKET_CUSTOM_CLASSIFY_CMDID)
            classify_cmd(tlvs);
        return;
    default: return;
    }
}

uint32_t wlan_dev_wmi_suspended(void) { return wlan_dev_suspended; }
uint32_t wlan_dev_wmi_cfg_hw_mode(void) { return wlan_cfg_hw_mode_idx; }
uint32_t wlan_dev_wmi_pkt_classify(void) { return wlan_soc_pkt_classify; }
