/*
 * The coex engine's attach, owner thread, deferred calls and managers (see
 * wal_coex_main.h).
 *
 * The attach runs once per WAL soc on "WLAN BE"; later attaches reuse the
 * blocks and set them back to their defaults.  The managers and every
 * deferred call run on the owner thread; a call entered on another WLAN
 * thread is posted there as message 11 with its 16-byte record, which the
 * dispatcher runs by id (an id it does not know is dropped).
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_coex_main"

#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"

#include <cstring>

#include "chips/int/coex.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "wal/wal_coex.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm_cmn.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_bt.h"
#include "wlan/coex/wal_coex_cal.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_le.h"
#include "wlan/coex/wal_coex_sched_ops.h"
#include "wlan/coex/wlan_coex_main.h"

#define WAL_COEX_BASE_INTVL_US 30000u
#define WAL_COEX_OCS_WLAN_US 46000u
#define WAL_COEX_BT_PRIO_DEFAULT 127u
#define WAL_COEX_U16_DEFAULT 50848u
#define WAL_COEX_BYTE_DEFAULT 208u
#define WAL_COEX_FORCED_INTVL_US 100000u
#define WAL_COEX_AGGR_LIM_NONE_US 4000u
#define WAL_COEX_LE_TIMER_US 4000u
#define WAL_COEX_CFG_MASK_HI 0xFFFF0000u
#define WAL_COEX_ANT_ISOLATION_SPLIT 0x11223343u
#define WAL_COEX_CFG_REG_VALUE 120u
#define WAL_COEX_STIMULI 14u
#define WAL_COEX_WLAN_THREADS_LAST 11u
#define WAL_COEX_FW_MODE_FTM 1u
#define WAL_COEX_MUX_BMH 0xFF000000u
#define WAL_COEX_MUX_LMH 0xFF000003u
#define WAL_COEX_MUX_MCIM 0xFF000004u
#define WAL_COEX_MUX_PMH 0xFF000005u
#define WAL_COEX_MUX_SMH 0xFF000006u
#define WAL_COEX_DHCP_US 2000000u
#define WAL_COEX_MAC_ACTIVE 2u
#define WAL_COEX_MCI_IFACE 0x10u
#define WAL_COEX_MUX_PARENT 0u
#define WAL_COEX_MCI_POLL_LIMIT 100u
#define WAL_COEX_MCI_POLL_DELAY 10u
#define WAL_COEX_TRAFFIC_US 1000000u
#define WAL_COEX_WGHT_FLOOR 108u

namespace {

// Null until the first attach and again after wal_coex_engine_forget. The attach obtains the five
// blocks together, so much of the code below tests g_dev alone and then uses g_ivl and g_wght
// without a test of their own; keep the blocks' lifetimes tied.
wal_coex_dev *g_dev;
wal_coex_intvl_state *g_ivl;
wal_coex_wght_block *g_wght;
wal_coex_policy_block *g_policy;
wal_coex_bt_dbg *g_dbg;
wal_coex_err_acc g_err[WAL_COEX_ERR_ACCS];
wal_channel g_start_chan;
// Written by wal_coex_bt_slot_guard on the thread that runs the guard and read through the two
// getters near it. The count is the published value, the thread id goes with it.
uint32_t g_slot_guard_runs;
uint32_t g_slot_guard_thread = 0xFFFFFFFFu;

// Allocates from the soc arena when p is null and otherwise takes the block p already has, then
// zeroes it either way. The caller must store the result back, and anything that is not to start
// at zero, timers included, has to be set after this call.
template <typename T>
T *block(T *p)
{
    if (p == nullptr)
        p = (T *)cmnos_allocram_soc_arena(sizeof(T));
    memset((void *)p, 0, sizeof(T));
    return p;
}

// Mask for WAL_COEX_MNGR with the coex MAC's bit set: MAC 0 gives 1, MAC 1 gives 2. A status byte
// of 32 or more gives 0, because such a shift is undefined in C++, and with a zero mask the
// manager visits no MAC.
uint32_t mac_bit(void)
{
    const uint32_t m = wal_coex_mac();
    return m < 32 ? 1u << m : 0u;
}

// Ends the running interval on both sides, the timer and the hardware. The stimulus code does this
// before it kicks the scheduler or runs a system update, so that the old interval is down when a
// new one is chosen.
void stop_interval(void)
{
    wal_coex_timer_cancel();
    whal_coex_intvl_stop();
}

/* Stimuli 4 and 5: the intervals that went by (1 when the current length
 * is 0: a policy exit zeroes it). */
uint32_t intervals_passed(void)
{
    // The zero test also guards the division below. A period of 100000 with a current length of
    // 30000 counts as 3 intervals; a period no longer than the current length counts as 1.
    if (g_ivl->cur_len == 0 || g_ivl->period <= g_ivl->cur_len)
        return 1;
    return g_ivl->period / g_ivl->cur_len;
}

// Tells BT the policy state, the grant (1 from stimulus 9, 0 from stimulus 10) and two times in
// ms, but stays silent while the A2DP count equals its high count. With t1_us 46000 and t2_us
// 100000 the times sent are 54 and 46; the low byte of each goes out.
void policy_ind_check(uint32_t grant)
{
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (bt == nullptr || bt->count[WAL_COEX_PROF_A2DP] == bt->high[WAL_COEX_PROF_A2DP])
        return;
    wal_mci_send_coex_policy_ind(g_dev->coex_policy_state,
                                 grant,
                                 ((g_ivl->t2_us - g_ivl->t1_us) / 1000u) & 0xFFu,
                                 (g_ivl->t1_us / 1000u) & 0xFFu);
}

// In the two OCS states the interval keeps running and the caller's result comes back unchanged.
// Otherwise the interval is stopped, the update runs, and result 3 asks for a schedule. The policy
// state is read again for that request, so it reflects what the update left behind.
uint32_t sys_update_unless_ocs(uint32_t s, wal_coex_mac_state *ms, uint32_t prev)
{
    if (g_dev->coex_policy_state == WAL_COEX_POLICY_OCS || g_dev->coex_policy_state == WAL_COEX_POLICY_CRIT_OCS)
        return prev;
    stop_interval();
    const uint32_t r = COEX_SYSTEM_UPDATE(ms, s);
    if (r == 3)
        wal_coex_sched_req(ms, g_dev->coex_policy_state == WAL_COEX_POLICY_OCS_DELAYED ? 5u : 1u);
    return r;
}

// The counterpart of sys_update_unless_ocs: it acts in plain OCS and passes prev through in other
// states. Critical OCS is handled by neither of the two.
uint32_t sys_update_in_ocs(wal_coex_mac_state *ms, uint32_t prev)
{
    if (g_dev->coex_policy_state != WAL_COEX_POLICY_OCS)
        return prev;
    stop_interval();
    const uint32_t r = COEX_SYSTEM_UPDATE(ms, 14);
    if (r == 3)
        wal_coex_sched_req(ms, 1);
    return r;
}

// Work done ahead of the system update for stimuli 1 and 2. LE entries that are due are restarted
// whatever the reason. Reason 51 then leaves the policy and returns, so soft abort is not enabled
// on that path; the caller still runs its system update afterwards.
void stimulus2_prefix(uint32_t r)
{
    if (r == 52) {
        wal_coex_le_restart_due();
    } else if (r != 4 && r != 57) {
        wal_coex_le_restart_due();
        if (r == 51) {
            wal_coex_policy_exit();
            return;
        }
    } else {
        wal_coex_le_restart_due();
    }
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    // The interval timer is left alone in OCS_DELAYED, without a BT block, or while the A2DP count
    // equals its high count.
    if (g_dev->coex_policy_state != WAL_COEX_POLICY_OCS_DELAYED && bt != nullptr &&
        bt->count[WAL_COEX_PROF_A2DP] != bt->high[WAL_COEX_PROF_A2DP])
        wal_coex_timer_cancel();
    g_dev->soft_abort = 1;
    whal_coex_soft_abort_enable(1);
    WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "En Soft Abort %d", (uint32_t)g_dev->soft_abort);
}

/* The stimulus action on the coex MAC; returns the system-update result. */
uint32_t stimulus_action(uint32_t s, uint32_t reason, wal_coex_mac_state *ms, uint32_t res)
{
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    const uint8_t ps = g_dev->coex_policy_state;
    switch (s) {
    case 1:
        // Stimulus 1 does this extra work and then falls into case 2. s is still 1 there, so
        // COEX_SYSTEM_UPDATE can tell the two apart.
        if (wal_coex_bt_query(3, 0, 0) > 1) {
            g_wght->intvl_req[0] = 0;
            wal_coex_weight_group_apply(g_wght->cur_group, 1);
        }
        wal_coex_le_restart_marked();
        [[fallthrough]];
    case 2:
        stimulus2_prefix(reason);
        res = COEX_SYSTEM_UPDATE(ms, s);
        wal_coex_apply_update_result(ms, res);
        return res;
    case 3:
        if (ps == 4 || ps == 5 || ps == 7 || ps == 8 || ps == 10 || bt == nullptr || bt->psp_enable == 0)
            return res;
        // The scheduler is entered here from interval state 1; in another state the request is
        // recorded as an error and nothing is scheduled.
        if (g_ivl->btsm_state != 1) {
            wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_INTVL_REQ);
            return res;
        }
        // The part of the period outside the WLAN share, held at 0 so that the unsigned
        // subtraction cannot wrap: a period of 100000 with a share of 46000 passes 54000, and a
        // share of 100000 or more passes 0.
        WAL_COEX_SCHEDULER(ms, 2, g_ivl->period > g_ivl->wlan_share ? g_ivl->period - g_ivl->wlan_share : 0u);
        return res;
    case 4: {
        if (wal_coex_mac() != 0)
            return res;
        // Taken before the schedule request below, while period and cur_len still describe the
        // interval that has just ended.
        const uint32_t n = intervals_passed();
        // An interval that ended is credited to the side that held it: state 1 to bt_count, state
        // 2 to wlan_count. Other states credit neither, and state 4 asks the scheduler with 1
        // instead of 0.
        if (g_ivl->btsm_state == 1) {
            g_ivl->bt_count = (uint16_t)(g_ivl->bt_count + n);
            wal_coex_sched_req(ms, 0);
        } else if (g_ivl->btsm_state == 2) {
            g_ivl->wlan_count = (uint16_t)(g_ivl->wlan_count + n);
            wal_coex_sched_req(ms, 0);
        } else {
            wal_coex_sched_req(ms, g_ivl->btsm_state == 4 ? 1u : 0u);
        }
        // btsm_state is read afresh here, after the schedule request, so the test sees the state
        // as it stands now and not the one the branches above were chosen by.
        if (g_ivl->btsm_state != 4)
            g_dev->intvl_end_cnt++;
        return res;
    }
    case 5:
        // Ends a state 1 interval early. State 2 has nothing of the kind to end and is ignored
        // without an error, unlike the remaining states, which are recorded as one.
        if (wal_coex_mac() != 0 || g_ivl->btsm_state == 2)
            return res;
        if (g_ivl->btsm_state != 1) {
            wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_INTVL_REQ);
            return res;
        }
        stop_interval();
        g_ivl->bt_count = (uint16_t)(g_ivl->bt_count + intervals_passed());
        wal_coex_scheduler_kick(ms);
        g_dev->intvl_end_cnt++;
        return res;
    case 8:
        stop_interval();
        wal_coex_scheduler_kick(ms);
        return res;
    case 9:
        // The positive answer; case 10 is the negative one. The result fields and reason bit 1 are
        // set before the kick, so the scheduler run finds the answer in place. Outside these two
        // policies there is no step waiting for it, and just the weight block's request flags
        // change.
        if (ps == WAL_COEX_POLICY_PSP_SYNC || ps == WAL_COEX_POLICY_DYN_OCS) {
            stop_interval();
            g_dev->dyn_ocs_step = 1;
            g_ivl->syncocs_result = 1;
            g_dev->reason_bits &= (uint8_t)~2u;
            wal_coex_scheduler_kick(ms);
        } else {
            g_wght->intvl_req[0] = 0;
            g_wght->psp_wait = 0;
        }
        policy_ind_check(1);
        return res;
    case 10:
        if (ps == WAL_COEX_POLICY_PSP_SYNC) {
            stop_interval();
            g_ivl->syncocs_result = 2;
            g_dev->reason_bits |= 2u;
            wal_coex_scheduler_kick(ms);
        } else if (ps == WAL_COEX_POLICY_DYN_OCS) {
            stop_interval();
            g_dev->dyn_ocs_step = 2;
            g_dev->reason_bits |= 2u;
            wal_coex_scheduler_kick(ms);
            // The counter alternates the priorities sent. From 0, the first negative answer makes
            // it 1 and sends 220 and 220; the second makes it 2, which is set back to 0, and sends
            // 14 and 107; the third is like the first again.
            g_ivl->dyn_ocs_cnt++;
            if (g_ivl->dyn_ocs_cnt == 1) {
                wal_coex_send_group_prio(5, 220, 45, 220);
            } else {
                g_ivl->dyn_ocs_cnt = 0;
                wal_coex_send_group_prio(5, 14, 45, 107);
            }
        } else {
            g_wght->intvl_req[0] = 1;
        }
        policy_ind_check(0);
        return res;
    case 11:
    case 13: wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_STIMULUS); return res;
    case 12: return sys_update_unless_ocs(12, ms, res);
    // The order matters: in OCS the first call does the update, and the second looks at the policy
    // state anew. If the first update left the policy in OCS or critical OCS, the second returns
    // its result as it is; if it moved to another state, a second update runs there. Outside OCS
    // the first call passes res through.
    case 14: res = sys_update_in_ocs(ms, res); return sys_update_unless_ocs(14, ms, res);
    default: return res;
    }
}

// Sends the 12-byte WLAN summary to BT when it differs from the last one sent, and for reasons 1
// and 27 even when it is the same. last_summary is updated together with the send, so the next
// comparison is against what was handed over.
void send_summary(uint32_t reason)
{
    wal_mci_gpm_ctx *g = wal_mci_gpm_ctx_get();
    if (g == nullptr)
        return;
    uint8_t rec[12];
    wal_coex_wlan_summary_build(rec);
    if (memcmp(rec, g->last_summary, sizeof(rec)) != 0 || reason == 1 || reason == 27) {
        memcpy(g->last_summary, rec, sizeof(rec));
        wal_mci_send_conn_status(rec);
    }
    // Condenses the summary into three bits: bit 1 is bit 1 of rec[0], bit 0 is set when rec[0]
    // has bit 0 or 2, and bit 2 when rec[1] has bit 0 or 2. For example rec[0] = 6 and rec[1] = 1
    // give 2 + 1 + 4 = 7.
    const uint32_t digest = (rec[0] & 2u) + ((rec[0] & 5u) != 0 ? 1u : 0u) + ((rec[1] & 5u) != 0 ? 4u : 0u);
    if (digest != g_dev->wlan_summary_digest)
        g_dev->wlan_summary_digest = (uint8_t)digest;
}

void cfg_mgr_cb(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    // arg is the MAC index given to plat_timer_init in the attach. There is one timer per MAC, but
    // the callback acts for MAC 0 alone.
    const uint32_t mac = arg;
    if (mac != 0 || wal_soc_get_num_macs() == 0 || g_dev == nullptr)
        return;
    WAL_COEX_CONFIG_MGR(wal_soc_get_pdev(0), 1);
    g_dev->cfg_mgr_pending[0] = 0;
}

/* The MAC coex layer's five interrupt services on the inputs of the
 * interrupt multiplexer: BMH, LMH, MCIM, PMH and SMH (not in factory-test
 * attach, firmware mode 1).  The multiplexer's parent takes the summary
 * as an edge, so each service runs re-armed: what came in for a group
 * whose service already ran in this pass raises the line again. */
void dsr_bmh(void *) { whal_coex_service_rearmed(whal_coex_bmh_isr); }
void dsr_lmh(void *) { whal_coex_service_rearmed(whal_coex_lmh_isr); }
void dsr_mcim(void *) { whal_coex_service_rearmed(whal_coex_mcim_isr); }
void dsr_pmh(void *) { whal_coex_service_rearmed(whal_coex_pmh_isr); }
void dsr_smh(void *) { whal_coex_service_rearmed(whal_coex_smh_isr); }

void dhcp_expiry(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    COEX_DHCP_TMR_EXPIRED();
}

/* The traffic marker lapses when no traffic event renews it. */
void traffic_expiry(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    if (g_dev == nullptr || g_dev->traffic_vdev >= WAL_COEX_VDEV_RECS)
        return;
    // Both marker flags go before the reassessment, so that it sees the vdev without its traffic.
    // A record whose mac_id is not a real MAC, as after the attach, is reassessed on MAC 0.
    wal_coex_vdev_rec &r = g_dev->vdev[g_dev->traffic_vdev];
    r.flags &= (uint16_t) ~(WAL_COEX_VF_TRAFFIC | WAL_COEX_VF_TRAFFIC2);
    wal_coex_reassess_wlanstate(r.mac_id < WAL_COEX_NUM_MACS ? r.mac_id : 0u);
}

void intvl_expiry(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    // Cleared before the manager runs. Clearing it afterwards would wipe out a mark made by a
    // timer armed during that run.
    if (g_dev != nullptr)
        g_dev->intvl_timer_armed = 0;
    WAL_COEX_MNGR(4, 17, mac_bit());
}

}  // namespace

void wal_coex_intr_attach(void)
{
    cmnos_intmux_dsr_attach(WAL_COEX_MUX_BMH, dsr_bmh, nullptr);
    cmnos_intmux_dsr_attach(WAL_COEX_MUX_LMH, dsr_lmh, nullptr);
    cmnos_intmux_dsr_attach(WAL_COEX_MUX_MCIM, dsr_mcim, nullptr);
    cmnos_intmux_dsr_attach(WAL_COEX_MUX_PMH, dsr_pmh, nullptr);
    if (platform_get_fw_mode() != WAL_COEX_FW_MODE_FTM)
        cmnos_intmux_dsr_attach(WAL_COEX_MUX_SMH, dsr_smh, nullptr);
}

// Runs the five services once by direct call, through the same re-arming wrappers the interrupts
// use. SMH is included whatever the firmware mode, unlike in wal_coex_intr_attach.
void wal_coex_intr_poll(void)
{
    dsr_bmh(nullptr);
    dsr_lmh(nullptr);
    dsr_mcim(nullptr);
    dsr_pmh(nullptr);
    dsr_smh(nullptr);
}

/* ---- records ---------------------------------------------------------------------------- */

wal_coex_dev *wal_coex_dev_get(void) { return g_dev; }
wal_coex_intvl_state *wal_coex_intvl_get(void) { return g_ivl; }
wal_coex_wght_block *wal_coex_wght_get(void) { return g_wght; }
wal_coex_policy_block *wal_coex_policy_get(void) { return g_policy; }
wal_coex_bt_dbg *wal_coex_bt_dbg_get(void) { return g_dbg; }

uint32_t wal_coex_mac(void) { return whal_coex_get_status_byte(); }

// Null before the attach and for a MAC index out of range, so callers have to test the result.
wal_coex_mac_state *wal_coex_mac_state_get(uint32_t mac)
{
    return g_dev != nullptr && mac < WAL_COEX_NUM_MACS ? &g_dev->mac[mac] : nullptr;
}

// Bits pile up by OR in the accumulator until wal_coex_err_take reads them; an unknown accumulator
// is ignored.
void wal_coex_err_set(uint32_t acc, uint32_t bits)
{
    if (acc < WAL_COEX_ERR_ACCS)
        g_err[acc].error |= bits;
}

void wal_coex_warn_set(uint32_t acc, uint32_t bits)
{
    if (acc < WAL_COEX_ERR_ACCS)
        g_err[acc].warn |= bits;
}

// Reads and clears in one go: a second call straight after the first returns 0. warn picks the
// warning word, 0 the error word, and the other word keeps its bits.
uint32_t wal_coex_err_take(uint32_t acc, uint32_t warn)
{
    if (acc >= WAL_COEX_ERR_ACCS)
        return 0;
    uint32_t *w = warn ? &g_err[acc].warn : &g_err[acc].error;
    const uint32_t v = *w;
    *w = 0;
    return v;
}

/* ---- attach ----------------------------------------------------------------------------- */

/* The interval state's defaults; the BT block's are in wal_coex_bt_attach. */
static void wal_coex_intvl_defaults(void);

// Brings the engine to its defaults. The blocks are zeroed first, since that wipes the timers and
// fields set further down, and attached is set near the end, after the timers, callbacks and
// message handler are in place. Hardware start is separate, in wal_coex_mci_start, which needs
// this to have run.
void wal_coex_attach(wal_soc *soc, const wal_channel *chan)
{
    // Without a channel the start channel of an earlier attach is kept.
    if (chan != nullptr)
        g_start_chan = *chan;
    // This is the overload without parameters, another function, and not a recursion.
    wal_coex_attach();
    g_dev = block(g_dev);
    g_ivl = block(g_ivl);
    g_wght = block(g_wght);
    g_policy = block(g_policy);
    g_dbg = block(g_dbg);
    memset(g_err, 0, sizeof(g_err));
    wal_coex_intvl_defaults();
    g_dev->soc = soc;
    g_dev->coex_policy_state = WAL_COEX_POLICY_NONE;
    g_dev->last_policy = WAL_COEX_POLICY_NONE;
    g_dev->le_timer_us = WAL_COEX_LE_TIMER_US;
    g_dev->recovery_period_ms = 100u;
    for (uint32_t m = 0; m < WAL_COEX_NUM_MACS; m++) {
        g_dev->mac[m].mac_id = (uint8_t)m;
        // MAC 0 starts on band 0 for a 2.4 GHz channel or no channel, and on band 1 for other
        // channels; the remaining MACs start on band 1. The managers choose their path by this
        // field.
        g_dev->mac[m].band = m == 0 && chan != nullptr && chan->band != WAL_CHAN_BAND_2G ? 1u : (m == 0 ? 0u : 1u);
        g_dev->aggr_lim[m] = WAL_COEX_AGGR_LIM_NONE_US;
        /* A MAC the soc has is active until its first power event. */
        g_dev->mac[m].activity = m < wal_soc_get_num_macs() ? WAL_COEX_MAC_ACTIVE : 0u;
        g_dev->mac[m].power_state = g_dev->mac[m].activity;
        plat_timer_init(&g_dev->cfg_mgr_timer[m], cfg_mgr_cb, m);
        wal_coex_set_param(WAL_COEX_PARAM_MAC_SUSPEND, m, 0);
    }
    g_dev->cfg_mgr_mask = WAL_COEX_CFG_MASK_HI;
    memset(g_dev->cfg_mgr_bytes, 0xFF, sizeof(g_dev->cfg_mgr_bytes));
    plat_timer_init(&g_dev->intvl_timer, intvl_expiry, 0);
    wal_coex_policy_timers_init();
    wal_coex_tput_mon_init();
    wal_coex_tput_mon_power_register();
    wal_coex_sched_forget();
    plat_timer_init(&g_dev->recovery_timer, COEX_MCI_TIMER_HANDLER, 0);
    plat_timer_init(&g_policy->adv_rx_timer, WAL_COEX_LE_ADV_RX, 0);
    g_dev->dhcp_vdev = WAL_COEX_ID_NONE;
    g_dev->traffic_vdev = WAL_COEX_ID_NONE;
    g_dev->dhcp_period_us = WAL_COEX_DHCP_US;
    g_dev->traffic_period_us = WAL_COEX_TRAFFIC_US;
    g_dev->num_chains = 1;
    plat_timer_init(&g_dev->dhcp_timer, dhcp_expiry, 0);
    plat_timer_init(&g_dev->traffic_timer, traffic_expiry, 0);
    // After zeroing, the records would all name MAC 0, so they are marked here as having no MAC.
    for (uint32_t v = 0; v < WAL_COEX_VDEV_RECS; v++)
        g_dev->vdev[v].mac_id = WAL_COEX_MAC_NONE;
    g_wght->last_group = 0xFFu;
    g_wght->conn_floor = g_wght->scan_floor = WAL_COEX_WGHT_FLOOR;
    g_policy->forced_policy = WAL_COEX_POLICY_NONE;
    wal_coex_sleep_attach();
    wal_coex_cal_attach();
    wal_coex_bt_attach();
    wal_mci_gpm_ctx_alloc();
    wal_mci_caps_init();
    whal_mci_cb_install(wal_mci_handshake_cb, wal_mci_send_bt_cfg);
    whal_mci_state *st = whal_mci_state_get();
    if (st != nullptr)
        st->cbs.gpm_rx = wal_coex_gpm_rx_cb;
    // The id must be the one wal_coex_post_deferred uses for kind 1, or posted calls would not
    // reach the dispatcher.
    cmnos_thread_msg_data_handler_set(WAL_COEX_DEFERRED_MSG, wal_coex_deferred_dispatch, nullptr);
    wal_coex_intr_attach();
    g_dev->coex_enabled = (uint8_t)wlan_coex_enabled();
    /* The factory-test image runs the factory test's free run. */
    wal_coex_asd_reset();
    g_dev->ftm_mode = platform_get_fw_mode() == WAL_COEX_FW_MODE_FTM ? 1u : 0u;
    if (g_dev->ftm_mode != 0)
        wal_coex_ftm_init();
    g_dev->attached = 1;
    wlan_coex_ops_install(g_dev);
}

// Has to run after the interval block is zeroed, as it fills in just the fields whose default is
// not 0. Both interval lengths start at the same 30000 us.
static void wal_coex_intvl_defaults(void)
{
    if (g_ivl == nullptr)
        return;
    g_ivl->base_intvl_us = g_ivl->intvl2_us = WAL_COEX_BASE_INTVL_US;
    g_ivl->ocs_wlan_us = WAL_COEX_OCS_WLAN_US;
    g_ivl->bt_prio = WAL_COEX_BT_PRIO_DEFAULT;
    g_ivl->u16_default = WAL_COEX_U16_DEFAULT;
    g_ivl->byte_default = WAL_COEX_BYTE_DEFAULT;
    g_ivl->forced_intvl_us = WAL_COEX_FORCED_INTVL_US;
}

// Brings up the MCI link in a fixed order: configuration and band, then the interrupt line, then
// power-up, and the summary interrupt last. It does nothing without a channel, before the attach,
// or when there is no MCI state.
void wal_coex_mci_start(const wal_channel *chan)
{
    if (g_dev == nullptr || chan == nullptr || whal_mci_state_get() == nullptr)
        return;
    whal_mci_config({nullptr, nullptr, WAL_COEX_MCI_IFACE, WAL_COEX_MCI_POLL_LIMIT, WAL_COEX_MCI_POLL_DELAY});
    whal_coex_band_init(chan->band == WAL_CHAN_BAND_2G ? 0u : 1u);
    /* The multiplexer's parent takes the summary's line; without the
     * interrupt controller (no interrupt module in this run) there is
     * nothing to register with. */
    cmnos_intr_line_set(WAL_COEX_MUX_PARENT, (uint16_t)COEX_SUM_INTR_LINE);
    // The line number is set above even when no controller exists; the registration alone depends
    // on the controller.
    if (cmnos_intr_ctrl_handle_get() != nullptr)
        (void)cmnos_intr_register(WAL_COEX_MUX_PARENT);
    _whal_mci_powerup();
    /* Only now does the summary raise its line for what BT answered, so
     * the handshake's sends and the services on "WLAN RT0" never overlap. */
    whal_coex_sum_intr_enable();
}

// Drops the pointers without freeing the blocks. The next attach therefore finds null pointers and
// allocates anew instead of reusing. The policy part is told first, while the engine's pointers
// still stand.
void wal_coex_engine_forget(void)
{
    wlan_coex_policy_forget();
    g_dev = nullptr;
    g_ivl = nullptr;
    g_wght = nullptr;
    g_policy = nullptr;
    g_dbg = nullptr;
    wal_coex_bt_forget();
    wal_coex_cal_forget();
    wal_mci_gpm_ctx_forget();
}

void wal_coex_cxc_power_down_hook(void)
{
    // Despite its name, the log-enable value acts as the coex on/off switch here, as it does in
    // WAL_COEX_CONFIG_MGR, where it is read into "enabled".
    if (g_dev == nullptr || !g_dev->attached || whal_coex_log_enable_get() == 0)
        return;
    whal_mci_access_step(1);
    whal_coex_cxc_power_down();
}

// These stay at 0 until an attach brings a channel, and wal_coex_engine_forget does not reset
// them.
uint32_t wal_coex_start_mhz(void) { return g_start_chan.mhz; }
uint32_t wal_coex_start_band(void) { return g_start_chan.band; }

/* ---- owner thread and deferred calls ---------------------------------------------------- */

cmnos_thread_blk *wal_coex_owner_thread(uint32_t mac)
{
    (void)mac;
    // An owner exists when the coex MAC is 0 and the soc has a MAC. For wal_coex_defer a null
    // result means that the call runs in place, on the thread that entered it.
    if (wal_coex_mac() != 0 || wal_soc_get_num_macs() == 0)
        return nullptr;
    wal_pdev *p = wal_soc_get_pdev(0);
    return p != nullptr ? p->owner : nullptr;
}

// Returns 1 when the message was posted and 0 when nothing was sent: no thread, no record, a
// length beyond the record, or no room reserved. The length limit keeps the copy from reading past
// rec.
uint32_t wal_coex_post_deferred(cmnos_thread_blk *thread, const wal_coex_deferred_call *rec, uint32_t length,
                                uint32_t kind)
{
    if (thread == nullptr || rec == nullptr || length > sizeof(*rec))
        return 0;
    const uint32_t id = kind == 1 ? WAL_COEX_DEFERRED_MSG : WLAN_COEX_DEFERRED_MSG;
    // Reserve, fill, then post: the receiver is told of the message after its bytes are in place.
    // As the record is copied, the caller's may live on the stack.
    void *p = cmnos_thread_msg_reserve(thread, id, length);
    if (p == nullptr)
        return 0;
    memcpy(p, rec, length);
    cmnos_thread_msg_post(thread);
    return 1;
}

// True means the call was handed to the owner and the caller must return at once; false means the
// caller does the work itself. A function that defers itself is entered twice: first on the
// foreign thread, where this returns true, then from the dispatcher on the owner, where it returns
// false.
bool wal_coex_defer(uint32_t id, uint32_t a1, uint32_t a2, uint32_t a3)
{
    cmnos_thread_blk *owner = wal_coex_owner_thread(wal_coex_mac());
    const uint32_t me = cmnos_thread_get_current_id();
    // Three cases run in place: no owner, a current thread beyond the WLAN threads, and a caller
    // that is already on the owner. Without the last test a deferred call would post itself again
    // and again.
    if (owner == nullptr || me > WAL_COEX_WLAN_THREADS_LAST || owner->thread_id == me)
        return false;
    const wal_coex_deferred_call rec = {id, {a1, a2, a3}};
    wal_coex_post_deferred(owner, &rec, sizeof(rec), 1);
    return true;
}

void wal_coex_deferred_dispatch(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    // A payload shorter than a full record is dropped. The copy below also means that the payload
    // needs no particular alignment.
    if (payload == nullptr || length < sizeof(wal_coex_deferred_call))
        return;
    wal_coex_deferred_call c;
    memcpy(&c, payload, sizeof(c));
    switch (c.id) {
    case WAL_COEX_DC_BT_STATUS:
    case WAL_COEX_DC_BT_STATUS2:
        // Status calls act when bit 7 of the third argument is set, by resetting the BT state;
        // other status values have no effect here.
        if ((c.arg[2] & 0x80u) != 0)
            wal_coex_bt_state_reset();
        break;
    case WAL_COEX_DC_INTVL_EXPIRY: intvl_expiry(nullptr, 0); break;
    case WAL_COEX_DC_SLOT_GUARD: wal_coex_bt_slot_guard(c.arg[0]); break;
    case WAL_COEX_DC_TIMER_ARM: wal_coex_timer_arm_periodic(c.arg[0], c.arg[1]); break;
    case WAL_COEX_DC_CTS2S_SEQ: wal_coex_cts2s_seq_expiry(); break;
    case WAL_COEX_DC_CRIT_TOGGLE: wal_coex_crit_ocs_toggle(); break;
    case WAL_COEX_DC_SYNCOCS: WAL_COEX_SYNCOCS_TIMER(); break;
    case WAL_COEX_DC_OCS_HOLD: wal_coex_ocs_hold_step(c.arg[0]); break;
    case WAL_COEX_DC_TIMER_CANCEL: wal_coex_timer_cancel(); break;
    case WAL_COEX_DC_CAL_TIMER: wal_coex_cal_timer(); break;
    default: break;
    }
}

void wal_coex_bt_slot_guard(uint32_t arg)
{
    if (wal_coex_defer(WAL_COEX_DC_SLOT_GUARD, arg, 0, 0))
        return;
    // The thread id is stored before the count goes up with release order, so a reader that sees
    // the new count through the acquire load also sees the thread that made it. Swapping the two
    // would break that.
    g_slot_guard_thread = cmnos_thread_get_current_id();
    wal_coex_slot_guard_run(arg);
    __atomic_add_fetch(&g_slot_guard_runs, 1u, __ATOMIC_RELEASE);
}

uint32_t wal_coex_slot_guard_runs(void) { return __atomic_load_n(&g_slot_guard_runs, __ATOMIC_ACQUIRE); }
uint32_t wal_coex_slot_guard_thread(void) { return g_slot_guard_thread; }

/* ---- managers --------------------------------------------------------------------------- */

void WAL_COEX_CONFIG_MGR(wal_pdev *pdev, uint32_t stimulus)
{
    if (g_dev == nullptr)
        return;
    const uint32_t coex_mac = wal_coex_mac();
    // 255 stands in the log line for no pdev or a MAC without a state.
    uint32_t band = 255;
    if (pdev != nullptr) {
        const wal_coex_mac_state *ms = wal_coex_mac_state_get(pdev->mac_id);
        band = ms != nullptr ? ms->band : 255u;
        wal_coex_cfg_state *c = &g_dev->cfg_state;
        // The state bits are rebuilt from the inputs on each call, cleared first so that an input
        // that has gone takes its bit with it. This one is set when either of the two low input
        // bits is set.
        c->state &= ~WAL_COEX_CFG_INPUT3;
        if ((c->input & 3u) != 0)
            c->state |= WAL_COEX_CFG_INPUT3;
        const bool enabled = whal_coex_log_enable_get() != 0;
        // With the attach defaults, one chain against zero in num_chains2, this branch is taken on
        // coex MAC 0 once the soc has a MAC. The on bit then follows the enable switch whatever
        // the band; the other branch also asks for band 0 on both the pdev and the coex
        // configuration.
        if (coex_mac == 0 && wal_soc_get_num_macs() >= 1 &&
            (g_dev->num_chains > g_dev->num_chains2 || g_dev->ant_isolation <= WAL_COEX_ANT_ISOLATION_SPLIT)) {
            c->state = (c->state & ~WAL_COEX_CFG_ON_CHAINS) | (enabled ? WAL_COEX_CFG_ON_CHAINS : 0u);
            c->state = (c->state & ~WAL_COEX_CFG_INPUT0) | ((c->input & 1u) != 0 ? WAL_COEX_CFG_INPUT0 : 0u);
        } else {
            const bool on =
                band == 0 && enabled && whal_coex_cfg_get() != nullptr && whal_coex_cfg_get()->coex_band == 0;
            c->state = (c->state & ~(WAL_COEX_CFG_ON_CHAINS | WAL_COEX_CFG_INPUT0)) | (on ? 1u : 0u);
        }
        // These two stimuli also set up the MCI interface, by the band of MAC 0 and not of the
        // pdev passed in. On band 0 a status query to BT follows; otherwise the interface is
        // written with 0 and then 1.
        if (stimulus == 1 || stimulus == 4) {
            const wal_coex_mac_state *m0 = wal_coex_mac_state_get(0);
            if (m0 != nullptr && m0->band == 0) {
                whal_coex_mci_iface_set(WAL_COEX_CFG_REG_VALUE);
                wal_mci_send_status_query(1, 4);
            } else {
                whal_coex_mci_iface_set(0);
                whal_coex_mci_iface_set(1);
            }
        }
        // Comes last so that the manager runs on the new configuration state. Stimuli 2 and 3
        // update the state without starting a manager run. The shift is guarded as in mac_bit.
        if (stimulus != 2 && stimulus != 3 && enabled)
            WAL_COEX_MNGR(2, 16, coex_mac < 32 ? 1u << coex_mac : 0u);
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_CONFIG_MGR: state(0x%x) stimulus(%u) band(%u)",
             g_dev->cfg_state.state,
             stimulus,
             band);
}

void WAL_COEX_MNGR(uint32_t stimulus, uint32_t reason, uint32_t mac_bm)
{
    if (g_dev == nullptr)
        return;
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    const uint32_t coex_mac = wal_coex_mac();
    // Recorded before the enable check, so the last reason stays current even while coex is off.
    if (bt != nullptr)
        bt->last_reason = (uint8_t)reason;
    if (!g_dev->coex_enabled)
        return;
    COEX_MON_BT_PS_PROF_IND();
    uint32_t res = 0;
    // The loop indexes g_dev->mac, so the soc's count is cut to the size of that array.
    uint32_t nmacs = wal_soc_get_num_macs();
    if (nmacs > WAL_COEX_NUM_MACS)
        nmacs = WAL_COEX_NUM_MACS;
    for (uint32_t n = 0; n < nmacs; n++) {
        if ((mac_bm & (1u << n)) == 0)
            continue;
        wal_coex_mac_state *ms = &g_dev->mac[n];
        // The stimulus action runs on the coex MAC alone; the band-dependent steps below run for
        // each MAC named in mac_bm. If the coex MAC is not in the mask, the stimulus has no action
        // at all.
        if (n == coex_mac) {
            if (stimulus < 1 || stimulus > WAL_COEX_STIMULI)
                wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_STIMULUS);
            else
                res = stimulus_action(stimulus, reason, ms, res);
        }
        // Stimuli 13 and 11 have their work here, for a MAC on band 0 and whether or not it is the
        // coex MAC: 13 restarts the schedule, 11 runs a system update and applies its result.
        if (ms->band == 0) {
            if (stimulus == 13) {
                stop_interval();
                wal_coex_scheduler_kick(ms);
            } else if (stimulus == 11) {
                res = COEX_SYSTEM_UPDATE(ms, 11);
                wal_coex_apply_update_result(ms, res);
            }
        } else if (ms->band == 1 || ms->band == 2) {
            // Result 0 takes the policy-exit path of wal_coex_apply_update_result, so a run that
            // covers a MAC on band 1 or 2 leaves the policy.
            wal_coex_apply_update_result(ms, 0);
            if (ms->band == 1 || ms->band == 2)
                wal_coex_apply_update_result(ms, 0);
        }
    }
    if (stimulus != 1 && stimulus != 2)
        wal_coex_err_set(WAL_COEX_ACC_MNGR, WAL_COEX_ERR_STIMULUS);
    else if (stimulus == 2 || reason == 1 || reason == 27)
        send_summary(reason);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_MNGR: Error(0x%x) mac_bm(%u) Stimulus(%u) Reason(%u) BTSMState(0x%x) SysUpdateResult(%u) "
             "UwbSystemUpdateResult(%u) ConfigMngr(0x%x)",
             wal_coex_err_take(WAL_COEX_ACC_MNGR, 0),
             mac_bm,
             stimulus,
             reason,
             g_ivl != nullptr ? (uint32_t)g_ivl->btsm_state : 0u,
             res & 0xFFu,
             0u,
             g_dev->cfg_state.state);
}

void wal_coex_apply_update_result(wal_coex_mac_state *ms, uint32_t result)
{
    if (g_dev == nullptr)
        return;
    // Result 3 keeps coex going with a scheduler kick, 4 and 7 leave things as they are, and the
    // rest end in a policy exit. Results 0 to 2 also release the sleep holds, and 0 and 2 drop bit
    // 0 of active_reasons, which 1 keeps.
    switch (result) {
    case 0:
    case 2:
        g_dev->active_reasons &= ~1u;
        g_wght->active = g_dev->active_reasons != 0;
        [[fallthrough]];
    case 1:
        g_wght->active = 0;
        g_wght->psp_wait = 0;
        g_ivl->sleep = 0;
        wal_coex_sleep_release_all();
        wal_coex_policy_exit();
        return;
    case 3:
        // The aggregation limit is in the hardware before the scheduler starts the next interval.
        wal_coex_aggr_lim_apply(ms);
        wal_coex_scheduler_kick(ms);
        return;
    case 4:
    case 7: return;
    default: wal_coex_policy_exit(); return;
    }
}

void wal_coex_aggr_lim_apply(wal_coex_mac_state *ms)
{
    if (g_dev == nullptr || ms == nullptr || ms->mac_id >= WAL_COEX_NUM_MACS)
        return;
    whal_coex_aggr_lim_set(ms->mac_id, g_dev->aggr_lim[ms->mac_id]);
}

// Takes the engine back to no policy: timers first, then the exit of the policy in force, then the
// shared interval and weight state, and the WLAN activity register last. It may be called with no
// policy set; the LE stop and the concurrency notice are then skipped, while the rest is reset
// again.
void wal_coex_policy_exit(void)
{
    if (g_dev == nullptr)
        return;
    wal_coex_timer_cancel();
    if (g_dev->wsi_enabled)
        WAL_COEX_WSI_TMR(0);
    // Kept in a local because g_dev->coex_policy_state is set to none further down and the exit
    // routines run in between; the later tests need the policy that was in force on entry.
    const uint8_t ps = g_dev->coex_policy_state;
    if (ps == WAL_COEX_POLICY_OCS)
        COEX_EXIT_OCS(0, 0);
    else if (ps == WAL_COEX_POLICY_CRIT_OCS)
        COEX_EXIT_CRITICAL_OCS();
    else if (ps == WAL_COEX_POLICY_DYN_OCS)
        wal_coex_exit_dyn_ocs();
    // The ops table is zeroed by the attach, so an entry is tested before it is called.
    if (g_dev->ops.psp_get_state != nullptr && g_dev->ops.psp_get_state() != 0)
        WAL_COEX_EXIT_PSP(0);
    cmnos_timer_disarm(&g_dev->crit_toggle_timer);
    cmnos_timer_disarm(&g_dev->syncocs_timer);
    wal_coex_ocs_hold_stop();
    wal_coex_cts2s_seq_reset();
    if (ps != WAL_COEX_POLICY_NONE)
        wal_coex_le_stop_all();
    if (g_dev->ops.concurrency_notify != nullptr && (ps == 4 || ps == 7 || ps == 8 || ps == 10))
        g_dev->ops.concurrency_notify(0);
    g_dev->coex_policy_state = WAL_COEX_POLICY_NONE;
    g_dev->last_policy = WAL_COEX_POLICY_NONE;
    whal_coex_intvl_stop();
    g_ivl->btsm_state = 0;
    g_wght->intvl_req[0] = g_wght->intvl_req[1] = 0;
    // A length of 0 marks that no interval is running; intervals_passed then counts 1 instead of
    // dividing by it.
    g_ivl->cur_len = 0;
    g_ivl->t1_us = g_ivl->t2_us = 0;
    g_wght->req_word = 0;
    wal_coex_weight_group_apply(0, 2);
    g_dev->reason_bits = 0;
    g_wght->reason = 0;
    wal_coex_wlan_act_reg_update();
}

// Fills 12 bytes, which the caller must provide. They are zeroed first, so unused bytes compare
// equal in send_summary, and without an engine the record stays zero.
void wal_coex_wlan_summary_build(uint8_t *rec)
{
    memset(rec, 0, 12);
    if (g_dev == nullptr)
        return;
    uint8_t f5 = 0, f2 = 0;
    for (uint32_t i = 0; i < g_dev->num_vdev_recs && i < WAL_COEX_VDEV_RECS; i++) {
        const wal_coex_vdev_rec &v = g_dev->vdev[i];
        // Opmodes 0 and 2 count as soon as the record is valid; opmode 1 needs conn 2 and at least
        // one peer as well.
        const bool q = v.valid && (v.opmode == 0 || v.opmode == 2 || (v.opmode == 1 && v.conn == 2 && v.num_peers));
        if (!q)
            continue;
        if (v.band == 0) {
            f2 |= 1u;
            rec[11] = 1;
        } else if (v.band == 1) {
            f5 |= 1u;
        }
    }
    for (const wal_coex_mac_state &m : g_dev->mac) {
        // Bit 0 of wlan_state becomes bit 2 of the summary byte and bit 2 becomes bit 1, so a
        // wlan_state of 5 adds 6. With a counted vdev on the same band the byte ends up as 7.
        uint8_t add = (uint8_t)(((m.wlan_state & 1u) ? 4u : 0u) | ((m.wlan_state & 4u) ? 2u : 0u));
        if (m.band == 1)
            f5 |= add;
        else if (m.band == 0)
            f2 |= add;
    }
    // Band 1 goes to bytes 0 and 2, band 0 to bytes 1 and 3. send_summary builds its digest from
    // bytes 0 and 1, so a change of this order has to be made there too.
    rec[0] = rec[2] = f5;
    rec[1] = rec[3] = f2;
    rec[4] = g_dev->forced_link != 0 ? 1u : 0u;
}
