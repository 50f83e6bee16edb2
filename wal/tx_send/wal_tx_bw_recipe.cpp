/*
 * The bandwidth a PPDU actually went out at, and what follows from it.
 *
 * The status processing of a pdev (the transmit interrupt side) hands the
 * bandwidth status TLV of each FES (0xED, with the PPDU's 0x49 when it has
 * one) to tx_send_bw_status_handoff, which builds the status and runs the
 * sequence's bandwidth update: the code goes into the sequence (unless the
 * schedule keeps its own) and, when the pdev enables it, into the 6 GHz
 * bandwidth recipe.  The recipe watches for transmissions that repeatedly
 * go out narrower than queued, the mark of interference on a secondary
 * channel: 25 of them at one level over at least 300 ms restrict the MAC's
 * maximum bandwidth to that level and turn DPD off for ETSI; four
 * consecutive wider ones lift the restriction again.
 *
 * The recipe state of a pdev is written only from its status processing,
 * one call at a time; the sequence's bandwidth word is stored atomically,
 * because the TAC thread reads it.  A status is outside input: a code
 * above 4, a TLV of another tag or one too short for the fields read gets
 * a refusal, never a read past the TLV.
 *
 * The same update marks the start of a trigger PPDU: the first user's
 * access category of a trigger schedule switches to its MU-EDCA
 * parameters on the uplink-response vdev, at most once per FES and, while
 * switches are held back, not again within 19 ms of the last.
 *
 * The pdev's channel segment record is kept here as well: the vdev start
 * derives it from the channel the pdev starts on.
 */
#include "wal/wal_tx_bw_recipe.h"

#include <cstring>

#include "chips/int/tx_status_tlv.h"
#include "phy/phyrf_dfs.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_cmd.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_tx_halphy.h"
#include "wal/wal_tx_isr.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_xmit_bw.h"

#define TX_BW_LOG_MODULE 5u
#define TX_BW_LOG_INFO 3u
#define TX_BW_LOG_ERR 1u
#define TX_BW_KEEP_A 6u /* sequence bandwidths the update leaves alone */
#define TX_BW_KEEP_B 7u
#define TX_BW_ED_CODE_WORD 3u /* payload byte 15: bits 24-26 of payload word 3 */
#define TX_BW_ED_CODE_SHIFT 24u
#define TX_BW_ED_CODE_MASK 0x7u
#define TX_BW_ED_PAYLOAD_BYTES 16u
#define TX_BW_49_WORD 2u
#define TX_BW_49_PAYLOAD_BYTES 12u
#define TX_BW_49_RATE_MASK 0xFu
#define TX_BW_49_LEN_SHIFT 5u
#define TX_BW_49_LEN_MASK 0xFFFu
#define TX_BW_TLV_LEN_SHIFT 10u
#define TX_BW_TLV_LEN_MASK 0xFFFu
#define TX_BW_MODE_LIMIT 64u

/* PHY mode sets of the channel segments: bit n stands for PHY mode n. */
#define TX_SEG_SET_20 0x8121093Full
#define TX_SEG_SET_40 0x1024212C0ull
#define TX_SEG_SET_80 0x4842400ull

struct tx_bw_pdev {
    tx_6g_bw_recipe_cfg cfg;
    tx_6g_bw_recipe_state st;
    wal_pdev_chan_segs segs;
    uint32_t ready;
};
static tx_bw_pdev g_bw[WAL_SOC_MAX_PDEVS];
static tx_seq_trig_edca_state g_trig_edca[WAL_SOC_MAX_PDEVS];

static tx_bw_pdev *bw_of(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    tx_bw_pdev *b = &g_bw[pdev->mac_id];
    if (b->ready == 0)
        tx_6g_bw_recipe_reset(pdev);
    return b;
}

void tx_6g_bw_recipe_reset(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    tx_bw_pdev *b = &g_bw[pdev->mac_id];
    memset(&b->cfg, 0, sizeof(b->cfg));
    memset(&b->st, 0, sizeof(b->st));
    b->cfg.count_threshold = TX_BW_RECIPE_THRESHOLD;
    b->cfg.window_us = TX_BW_RECIPE_WINDOW_US;
    b->st.restricted_level = TX_BW_RECIPE_NO_LIMIT;
    b->ready = 1;
    g_trig_edca[pdev->mac_id] = tx_seq_trig_edca_state{};
}

tx_6g_bw_recipe_cfg *tx_6g_bw_recipe_cfg_get(const wal_pdev *pdev)
{
    tx_bw_pdev *b = bw_of(pdev);
    return b != nullptr ? &b->cfg : nullptr;
}

tx_6g_bw_recipe_state *tx_6g_bw_recipe_state_get(const wal_pdev *pdev)
{
    tx_bw_pdev *b = bw_of(pdev);
    return b != nullptr ? &b->st : nullptr;
}

uint32_t tx_6g_bw_recipe_enabled(const wal_pdev *pdev)
{
    const tx_bw_pdev *b = bw_of(pdev);
    if (b == nullptr)
        return 0;
    const tx_6g_bw_recipe_cfg &c = b->cfg;
    return (c.pdev_flags & TX_BW_RECIPE_PDEV_ENABLE) != 0 ||
                   ((c.tx_features & TX_BW_RECIPE_FEAT_ENABLE) != 0 && (c.reg_flags & TX_BW_RECIPE_REG_ENABLE) != 0)
               ? 1u
               : 0u;
}

/* ---- the recipe ------------------------------------------------------------------------------ */

static void clear_level(tx_6g_bw_recipe_state *s, uint32_t l)
{
    s->num_intereference_at_sec[l] = 0;
    s->first_intf_us[l] = 0;
}

/* Whether the mode word lets a new level take effect. */
static bool may_apply(const tx_6g_bw_recipe_cfg &c)
{
    const bool force = (c.mode_word & TX_BW_RECIPE_MODE_FORCE) != 0;
    const bool reg = (c.mode_word & TX_BW_RECIPE_MODE_REG) != 0;
    if (force && reg)
        return false;
    if (reg && phyrf_regulatory_IsBandDomain(WAL_CHAN_BAND_5G) == 0)
        return false;
    return true;
}

static void apply_level(wal_pdev *pdev, tx_bw_pdev *b, uint32_t level)
{
    b->st.restricted_level = level;
    if (b->cfg.tx_features & TX_BW_RECIPE_FEAT_PROGRAM)
        whal_set_max_tx_bw(pdev->whal, level);
}

static void log_state(wal_pdev *pdev, const tx_bw_pdev *b, uint32_t q, uint32_t t)
{
    if (b->cfg.debug == 0)
        return;
    const uint32_t restricted = pdev->whal != nullptr ? whal_is_max_bw_restricted(pdev->whal->mac_id) : 0u;
    WLAN_LOG(TX_BW_LOG_MODULE,
             TX_BW_LOG_INFO,
             "6G FCC: BW recipe state: max_bw_restricted - %d, max_queued_bw - %d, current_transmitted_bw - %d, "
             "resp_bw - %d",
             restricted,
             q,
             t,
             b->st.restricted_level);
    for (uint32_t l = 0; l < TX_BW_RECIPE_LEVELS; l++)
        WLAN_LOG(TX_BW_LOG_MODULE,
                 TX_BW_LOG_INFO,
                 "6G FCC: BW recipe state: num_intereference_at_sec[%d] : %d",
                 l,
                 b->st.num_intereference_at_sec[l]);
}

void tx_6g_bw_recipe_update_at(wal_pdev *pdev, uint32_t max_queued_bw, uint32_t transmitted_bw, uint64_t now_us)
{
    tx_bw_pdev *b = bw_of(pdev);
    if (b == nullptr)
        return;
    tx_6g_bw_recipe_state *s = &b->st;
    const uint32_t q = max_queued_bw < TX_BW_CODE_MAX ? max_queued_bw : TX_BW_CODE_MAX;
    const uint32_t t = transmitted_bw;
    if (s->restricted_level == TX_BW_RECIPE_NO_LIMIT) {
        if (t >= q) {
            const uint32_t top = t - 1u < TX_BW_RECIPE_LEVELS - 1u ? t - 1u : TX_BW_RECIPE_LEVELS - 1u;
            for (uint32_t l = 0; t != 0 && l <= top; l++)
                clear_level(s, l);
            return;
        }
        for (uint32_t l = 0; l < t; l++)
            clear_level(s, l);
        for (uint32_t l = t; l < q; l++) {
            if (s->num_intereference_at_sec[l] == 0)
                s->first_intf_us[l] = now_us;
            s->num_intereference_at_sec[l]++;
        }
        uint32_t chosen = TX_BW_RECIPE_NO_LIMIT;
        for (uint32_t l = 0; l < TX_BW_RECIPE_LEVELS; l++) {
            /* unsigned: the elapsed time is the same across a wrap */
            if (s->num_intereference_at_sec[l] >= b->cfg.count_threshold &&
                now_us - s->first_intf_us[l] >= b->cfg.window_us) {
                chosen = l;
                break;
            }
        }
        if (chosen == TX_BW_RECIPE_NO_LIMIT)
            return;
        if (s->dpd_disabled == 0) {
            s->dpd_disabled = 1;
            if (b->cfg.debug != 0)
                WLAN_LOG(TX_BW_LOG_MODULE, TX_BW_LOG_INFO, "tx bw dropping, disable dpd for ETSI");
        }
        if (may_apply(b->cfg))
            apply_level(pdev, b, chosen);
    } else if (s->restricted_level < t) {
        if (++s->recovery > TX_BW_RECIPE_RECOVER_AFTER) {
            s->dpd_disabled = 0;
            s->recovery = 0;
            if (b->cfg.debug != 0)
                WLAN_LOG(TX_BW_LOG_MODULE, TX_BW_LOG_INFO, "tx bw recover, enable dpd for ETSI");
            if (may_apply(b->cfg)) {
                apply_level(pdev, b, TX_BW_RECIPE_NO_LIMIT);
                for (uint32_t l = 0; l < TX_BW_RECIPE_LEVELS; l++)
                    clear_level(s, l);
            }
        }
    } else {
        s->recovery = 0;
    }
    log_state(pdev, b, q, t);
}

void tx_6g_bw_recipe_update(wal_pdev *pdev, uint32_t max_queued_bw, uint32_t transmitted_bw)
{
    tx_6g_bw_recipe_update_at(pdev, max_queued_bw, transmitted_bw, cmnos_time_us());
}

/* ---- the sequence's bandwidth update and the hand-off ------------------------------------------ */

int32_t tx_send_user_index_find(const uint8_t *table, uint32_t count, uint8_t id)
{
    if (table == nullptr || count == 0)
        return -1;
    for (uint32_t i = 0; i < count; i++)
        if (table[i] == id)
            return (int32_t)i;
    cmnos_error_trace_record();
    return (int32_t)count - 1;
}

/* The bandwidth codes the schedule command allows, in increasing order. */
static uint32_t bw_list(const sched_cmd *cmd, uint8_t *out)
{
    uint32_t n = 0;
    for (uint32_t code = 0; code <= TX_BW_CODE_MAX; code++)
        if (cmd->bw_mask & (1u << code))
            out[n++] = (uint8_t)code;
    return n;
}

int32_t tx_seq_bw_status_update(wal_pdev *pdev, tx_send_hwq *txq, seq_ctrl *seq, tx_bw_status st)
{
    if (pdev == nullptr || pdev->cur_chan.mhz == 0)
        return 0;
    /* The HALPHY queue's FES carries the DPD packet, not a data PPDU: its
     * status is the PHY's DPD start (word 0 its time). */
    if (txq != nullptr && txq->txqid == TX_BW_HALPHY_TXQ) {
        wal_tx_halphy_dpd_start_evt(pdev, st.word);
        return 0;
    }
    tx_bw_pdev *b = bw_of(pdev);
    const uint32_t code = st.bw;
    if (code > TX_BW_CODE_MAX) {
        cmnos_error_trace_record();
        b->st.bad_codes++;
        WLAN_LOG(TX_BW_LOG_MODULE, TX_BW_LOG_ERR, "tx_seq_bw_status_update: bad bw %d", code);
        return TX_BW_E_BAD_CODE;
    }
    if (seq == nullptr)
        return 0;
    if (seq->state.bw_update_pending & 1u) {
        __atomic_and_fetch(&seq->state.bw_update_pending, ~1u, __ATOMIC_SEQ_CST);
        const sched_cmd *cmd = seq->sched_cmd;
        const uint32_t cur = __atomic_load_n(&seq->bw, __ATOMIC_SEQ_CST);
        const bool keep = cur == TX_BW_KEEP_A || cur == TX_BW_KEEP_B ||
                          (cmd != nullptr &&
                           (cmd->sched_seq_type == TX_BW_SCHED_TYPE_A || cmd->sched_seq_type == TX_BW_SCHED_TYPE_B ||
                            (cmd->cmd_flags & TX_BW_SCHED_FLAG_KEEP) != 0));
        if (!keep)
            __atomic_store_n(&seq->bw, code, __ATOMIC_SEQ_CST);
        if (cmd != nullptr) {
            uint8_t list[TX_BW_CODE_MAX + 1];
            const int32_t pos = tx_send_user_index_find(list, bw_list(cmd, list), (uint8_t)code);
            seq->bw_value = (uint8_t)(pos < 0 ? 0 : pos);
        }
    }
    if (tx_6g_bw_recipe_enabled(pdev))
        tx_6g_bw_recipe_update(pdev, seq->max_queued_bw, code);
    tx_seq_trigger_ppdu_start_event_isr(pdev, seq);
    return 0;
}

static uint32_t tlv_tag(const uint32_t *tlv) { return (tlv[0] >> TX_TLV_HDR_TAG_SHIFT) & TX_TLV_HDR_TAG_MASK; }
static uint32_t tlv_len(const uint32_t *tlv) { return (tlv[0] >> TX_BW_TLV_LEN_SHIFT) & TX_BW_TLV_LEN_MASK; }

int32_t tx_send_bw_status_handoff(wal_pdev *pdev, tx_send_hwq *txq, seq_ctrl *seq, const uint32_t *tlv_ed,
                                  const uint32_t *tlv_49, const uint32_t *tlv_4a)
{
    if (tlv_ed == nullptr || tlv_tag(tlv_ed) != TX_TLV_PPDU_TX_START || tlv_len(tlv_ed) < TX_BW_ED_PAYLOAD_BYTES)
        return -1;
    if (tlv_49 != nullptr && (tlv_tag(tlv_49) != TX_TLV_SKIP_49 || tlv_len(tlv_49) < TX_BW_49_PAYLOAD_BYTES))
        return -1;
    if (tlv_4a != nullptr && tlv_tag(tlv_4a) != TX_TLV_SKIP_4A)
        return -1;
    const uint32_t *pl = tlv_ed + TX_STATUS_PAYLOAD_WORD;
    tx_bw_status st{};
    st.status = pl;
    st.bw = (uint8_t)((pl[TX_BW_ED_CODE_WORD] >> TX_BW_ED_CODE_SHIFT) & TX_BW_ED_CODE_MASK);
    st.word = pl[0];
    st.half = (uint16_t)(pl[2] & 0xFFFFu);
    if (tlv_49 != nullptr) {
        const uint32_t w = tlv_49[TX_STATUS_PAYLOAD_WORD + TX_BW_49_WORD];
        st.duration = whal_legacy_ppdu_duration(w & TX_BW_49_RATE_MASK, (w >> TX_BW_49_LEN_SHIFT) & TX_BW_49_LEN_MASK);
    }
    return tx_seq_bw_status_update(pdev, txq, seq, st);
}

/* ---- the MU-EDCA switch at a trigger PPDU's start ------------------------------------------------ */

#define TX_TRIG_SCHED_TYPE_A 15u /* the trigger schedules whose start switches */
#define TX_TRIG_SCHED_TYPE_B 16u
#define TX_TRIG_CUR_MODE1 0x1u /* status context: the FES start named the queue with mode 1 */
#define TX_TRIG_CUR_DONE 0x2u  /* status context: this FES's start was taken */
#define TX_TRIG_HOLD_MS 19u    /* a held switch waits at most this long since the last */

/* The vdev MU-EDCA block's update bit of each access category. */
static constexpr uint8_t k_trig_ac_update[4] = {0x08, 0x10, 0x04, 0x02};

tx_seq_trig_edca_state *tx_seq_trig_edca_state_get(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS ? &g_trig_edca[pdev->mac_id] : nullptr;
}

void tx_seq_trigger_ppdu_start_event_isr(wal_pdev *pdev, seq_ctrl *seq)
{
    tx_seq_trigger_ppdu_start_event_isr_at(pdev, seq, cmnos_time_ms());
}

void tx_seq_trigger_ppdu_start_event_isr_at(wal_pdev *pdev, seq_ctrl *seq, uint64_t now_ms)
{
    tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
    tx_seq_trig_edca_state *ts = tx_seq_trig_edca_state_get(pdev);
    if (x == nullptr || ts == nullptr || seq == nullptr || seq->sched_cmd == nullptr)
        return;
    if ((x->cur.flags & (TX_TRIG_CUR_MODE1 | TX_TRIG_CUR_DONE)) != TX_TRIG_CUR_MODE1)
        return;
    const uint32_t type = seq->sched_cmd->sched_seq_type;
    if (type != TX_TRIG_SCHED_TYPE_A && type != TX_TRIG_SCHED_TYPE_B)
        return;
    x->cur.flags |= TX_TRIG_CUR_DONE;
    wal_wmm_param_block *wb = wal_tx_wmm_block_get(pdev);
    if (wb == nullptr)
        return;
    const wal_tid *first = seq->num_users != 0 && seq->users != nullptr ? seq->users[0] : nullptr;
    uint32_t ac = first != nullptr ? WAL_TID_AC(first) : 0u;
    if (ac >= 4)
        ac = 0;
    kora_mutex_lock(&wb->lock);
    wal_vdev *vdev = wal_tx_ul_resp_vdev_get(pdev);
    wal_vdev_mu_edca *me = wal_vdev_mu_edca_get(vdev);
    if (me != nullptr && (vdev->flags & WAL_VDEV_FLAG_UP) != 0 && (me->mu_flags & WAL_MU_EDCA_ENABLE) != 0 &&
        wal_tx_ul_mu_get(pdev) != 0 && tx_send_vdev_ul_resp_enabled(pdev, vdev) != 0) {
        if (me->edca_mode[ac] == 1) {
            /* Already switched: keep the block's flags and take changed
             * parameters the host left waiting for this category. */
            const uint8_t flags = me->mu_flags;
            __atomic_store_n(&ts->param[ac], flags, __ATOMIC_SEQ_CST);
            if (flags & k_trig_ac_update[ac]) {
                (void)update_wmm_param_core(vdev, ac);
                ts->reapplied++;
            }
        } else if (wb->mu_edca_count[ac] == 0 || now_ms - ts->last_switch_ms[ac] > TX_TRIG_HOLD_MS) {
            me->edca_mode[ac] = 1;
            (void)update_wmm_param_core(vdev, ac);
            ts->last_switch_ms[ac] = now_ms;
            __atomic_store_n(&ts->switched[ac], (uint8_t)1, __ATOMIC_SEQ_CST);
            wb->mu_edca_count[ac] = 0;
            ts->switches++;
        } else {
            wb->mu_edca_count[ac]--;
            ts->held++;
            WLAN_LOG(TX_BW_LOG_MODULE,
                     TX_BW_LOG_INFO,
                     "tx_seq_trigger_ppdu_start_event_isr: can not switch to MUEDCA %d %d",
                     pdev->mac_id,
                     wb->mu_edca_count[ac]);
        }
    }
    kora_mutex_unlock(&wb->lock);
}

/* ---- channel segments ------------------------------------------------------------------------------ */

static bool seg_in(uint64_t set, uint32_t mode) { return mode < TX_BW_MODE_LIMIT && ((set >> mode) & 1u) != 0; }

/* c moved by step toward the primary. */
static uint16_t toward(uint32_t c, uint32_t primary, uint32_t step)
{
    return (uint16_t)(c > primary ? c - step : c + step);
}

void wal_pdev_chan_segments_update(wal_pdev *pdev, const wal_channel *chan)
{
    tx_bw_pdev *b = bw_of(pdev);
    if (b == nullptr)
        return;
    const wal_channel *c = chan != nullptr ? chan : &pdev->cur_chan;
    if (c->mhz == 0)
        return;
    wal_pdev_chan_segs *s = &b->segs;
    if (memcmp(&s->chan, c, sizeof(*c)) == 0) {
        if (s->primary == 0)
            cmnos_error_trace_record();
        return;
    }
    s->chan = *c;
    s->flags = WAL_CHAN_SEG_F_CHANGED;
    s->primary = c->mhz;
    s->cf1 = c->band_center_freq1;
    s->centre40 = s->centre80 = s->centre160 = 0;
    const uint32_t mode = c->phy_mode;
    const uint32_t p = c->mhz, cf1 = c->band_center_freq1, cf2 = c->band_center_freq2;
    if (seg_in(TX_SEG_SET_20, mode) && mode < 32u)
        return;
    if (seg_in(TX_SEG_SET_40, mode)) {
        s->centre40 = (uint16_t)cf1;
        return;
    }
    if (seg_in(TX_SEG_SET_80, mode)) {
        s->centre80 = (uint16_t)cf1;
        s->centre40 = toward(cf1, p, 20);
        return;
    }
    s->centre160 = (uint16_t)cf1;
    uint32_t c80 = toward(cf1, p, 40);
    if (cf2 != 0) {
        /* two segments: the one nearer the primary */
        const uint32_t d1 = cf1 > p ? cf1 - p : p - cf1;
        const uint32_t d2 = cf2 > p ? cf2 - p : p - cf2;
        c80 = d2 < d1 ? cf2 : cf1;
        if (cf2 > cf1)
            s->flags |= WAL_CHAN_SEG_F_CF2_ABOVE;
    }
    s->centre80 = (uint16_t)c80;
    s->centre40 = toward(c80, p, 20);
}

const wal_pdev_chan_segs *wal_pdev_chan_segments_get(const wal_pdev *pdev)
{
    const tx_bw_pdev *b = bw_of(pdev);
    return b != nullptr ? &b->segs : nullptr;
}
