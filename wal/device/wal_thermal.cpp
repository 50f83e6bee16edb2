/*
 * Thermal throttling (see wal_thermal.h).
 *
 * Who drives it: the pdev attach creates the MAC's context and sends the
 * thermal init (message 82 kind 0) to the MAC's thermal thread ("WLAN
 * RT0" for MAC 0).  The host's configuration arrives on "WLAN BE"
 * (wal_thermal_cmd), which stores it and hands over by message: kind 3
 * resumes transmit, then kind 1 or 2 arms or stops the duty-cycle timer.
 * Timer, level changes and statistics run on the thermal thread (messages
 * 82, 85 and 86 do nothing elsewhere); suspend and resume of the pdev's
 * scheduling run on "WLAN_SCHED0" (messages 83 and 84).
 *
 * The temperature is the chip's: at the end of each on phase the timer
 * takes the hottest transmitting chain's reading from the PHY (the
 * transceiver's average of the platform's sensors) into the last
 * temperature, which the level selection and the statistics event use; a
 * chip without a reading keeps the last one.  The host's thermal unit test
 * can override the level selection's temperature per MAC.
 *
 * Every field of the host's command is untrusted: a pdev id outside 1 to
 * the soc's pdev count and a zero period are refused, percentages are held
 * at 100, at most five levels are read, and the on and off times are
 * computed in 64 bits.  A thread without a timer list holds no timer: the
 * armed flag and the duration are still kept.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_thermal"

#include "wal/wal_thermal.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "types/le_bytes.h"
#include "wal/wal_chain_mgmt.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"

#define TT_LOG_MODULE 5u
#define TT_LOG_INFO 3u
#define TLOG(fmt, ...) WLAN_LOG(TT_LOG_MODULE, TT_LOG_INFO, fmt, ##__VA_ARGS__)

// Bounds the table of contexts. A pdev whose mac_id is 3 or more gets a context but no table
// entry, so its timer callback finds nothing and returns.
#define WAL_THERMAL_MACS 3u

// Bit 0 lets the timer callback run the duty cycle. Bit 2 (value 4) makes suspend and resume
// change the transmit chain mask instead of stopping the scheduler. The thermal thread works from
// a copy, opt_work, so a new value here takes effect when that copy is next refreshed.
uint8_t wal_thermal_opt = 1;
uint32_t wal_thermal_dbg;

// These tie the numbers in wal_thermal.h to the WMI definitions; if either side changes alone, the
// build stops.
static_assert(WAL_THERMAL_WMI_CMDID == WMI_THERM_THROT_SET_CONF_CMDID, "one command id");
static_assert(WAL_THERMAL_STATS_EVENTID == WMI_THERM_THROT_STATS_EVENTID, "one event id");
static_assert(WAL_THERMAL_TAG_CMD == WMI_TLV_TAG_THERM_THROT_CONF, "one tag");
static_assert(WAL_THERMAL_TAG_STATS == WMI_TLV_TAG_THERM_THROT_STATS, "one tag");
static_assert(WAL_THERMAL_TAG_STATS_LEVEL == WMI_TLV_TAG_THERM_THROT_LEVEL_STATS, "one tag");

namespace {

// Indexed by mac_id. The timer callback receives a MAC id rather than a pointer and needs this
// table to get back to its context.
wal_thermal_ctx *g_ctxs[WAL_THERMAL_MACS];

constexpr uint32_t SCHED_SUSPEND_MASK = 0xE00Fu;
// At a level with 0 percent off there is no off phase, so the timer merely looks at the
// temperature again after this time.
constexpr uint32_t ZERO_OFF_RECHECK_MS = 1000;
constexpr uint32_t MIN_DC_PER_EVENT = 20;
constexpr uint32_t PPDU_WRAP = 30;
// Five 32-bit words after the 4-byte header: pdev id, enable, period, dc_per_event and level
// count.
constexpr uint32_t CMD_FIXED_BYTES = 20;
// Five 32-bit words as well; with each element's own 4-byte header the stride in the array is 24
// bytes.
constexpr uint32_t CMD_LEVEL_BYTES = 20;

using le::rd32;

// Gives null both for a null pdev and for a pdev without a context, so callers cover the two cases
// with one test.
wal_thermal_ctx *ctx_of(const wal_pdev *pdev) { return pdev != nullptr ? pdev->thermal_ctx : nullptr; }

/* The MAC's thermal thread: the hardware configuration's third thread,
 * "WLAN RT0" when the pdev names none. */
cmnos_thread_blk *thermal_thread(const wal_pdev *pdev)
{
    // A configured name that matches no thread also falls through to RT0.
    if (pdev->hw_cfg != nullptr && pdev->hw_cfg->intr_thread != nullptr) {
        if (cmnos_thread_blk *b = cmnos_thread_find_by_name(pdev->hw_cfg->intr_thread))
            return b;
    }
    return cmnos_thread_get_by_id(WLAN_THREAD_ID_RT0);
}

bool on_thermal_thread(const wal_pdev *pdev)
{
    const cmnos_thread_blk *t = thermal_thread(pdev);
    return t != nullptr && cmnos_thread_get_current_id() == t->thread_id;
}

// The message is dropped when the thread does not exist. The pdev's address travels in a 32-bit
// word, which pdev_of turns back into a pointer in the handler.
void post(cmnos_thread_blk *t, uint32_t id, uint32_t word, wal_pdev *pdev)
{
    if (t != nullptr)
        cmnos_thread_msg_send(t, id, 0, word, (uint32_t)(uintptr_t)pdev, 0);
}

void post_kind(wal_pdev *pdev, uint32_t kind) { post(thermal_thread(pdev), WAL_THERMAL_MSG_ID, kind, pdev); }

wal_pdev *pdev_of(uint32_t p2) { return (wal_pdev *)(uintptr_t)p2; }

// Disarms the timer if it is on a list and clears the armed flag in either case. The flag matters
// by itself: wal_thermal_temp_change returns at once when it is 0, so an expiry that still comes
// through has no effect.
void timer_stop(wal_thermal_ctx *t)
{
    cmnos_thread_blk *blk = thermal_thread(t->pdev);
    if (cmnos_thread_has_timers(blk) && t->tt_timer.next != CMNOS_TIMER_NOT_LISTED)
        cmnos_timer_disarm_on(blk, &t->tt_timer);
    t->timer_armed = 0;
}

/* Takes the MAC's temperature sample, the hottest transmitting chain's
 * reading through the PHY, into the last temperature; a chip that has no
 * reading leaves the last temperature as it was. */
void take_sample(wal_thermal_ctx *t)
{
    const int32_t sample = wal_thermal_get_chain_temp(t->pdev);
    if (sample != WAL_THERMAL_NO_TEMP)
        t->temp = sample;
}

/* The temperature the level selection sees: the per-MAC override when the
 * host's thermal unit test set one, else a fresh sample. */
int32_t current_temp(wal_thermal_ctx *t)
{
    // With the override set no sample is taken here, so the last temperature keeps its real
    // reading.
    if (t->test_temp_enable)
        return t->test_temp;
    take_sample(t);
    return wal_thermal_last_temp(t->pdev);
}

}  // namespace

// The off share is rounded down before it is subtracted, so the on time is rounded up: dc 3 at 99
// percent gives 3 - 297/100 = 1 ms. For a non-zero dc the result is 0 only at 100 percent, which
// matters because arming with 0 ms normally leaves the timer stopped.
uint32_t wal_thermal_on_ms(uint32_t dc, uint32_t dcoffpercent)
{
    const uint64_t pct = dcoffpercent > 100 ? 100 : dcoffpercent;
    return (uint32_t)((uint64_t)dc - ((uint64_t)dc * pct) / 100u);
}

// Adding 99 before the division rounds up: dc 3 at 1 percent gives 102/100 = 1 ms, not 0. As both
// times round up, their sum can exceed dc by 1 ms: dc 101 at 50 percent gives 51 and 51.
uint32_t wal_thermal_off_ms(uint32_t dc, uint32_t dcoffpercent)
{
    const uint64_t pct = dcoffpercent > 100 ? 100 : dcoffpercent;
    return (uint32_t)(((uint64_t)dc * pct + 99u) / 100u);
}

// Fills in the defaults and enters the context in the table, but does not set pdev->thermal_ctx.
// The caller has to store the returned pointer there, since the message handlers find the context
// through the pdev.
wal_thermal_ctx *wal_thermal_ctx_create(wal_pdev *pdev)
{
    wal_thermal_ctx *t = (wal_thermal_ctx *)wal_alloc_soc_mem(sizeof(*t));
    memset(t, 0, sizeof(*t));
    t->pdev = pdev;
    // Stands in as the temperature until the first valid reading replaces it.
    t->temp = 25;
    t->first_delay = 1000;
    t->init_word = 4;
    t->tx_on = 1;
    // With -1 the timer callback posts no statistics until a host command sets another value.
    t->cfg.dc_per_event = -1;
    cmnos_timer_init(&t->tt_timer);
    cmnos_timer_setfn(&t->tt_timer, wal_thermal_temp_change, pdev->mac_id);
    if (pdev->mac_id < WAL_THERMAL_MACS)
        g_ctxs[pdev->mac_id] = t;
    return t;
}

wal_thermal_ctx *wal_thermal_ctx_get(uint32_t mac_id) { return mac_id < WAL_THERMAL_MACS ? g_ctxs[mac_id] : nullptr; }

void wal_thermal_init_request(wal_pdev *pdev)
{
    if (pdev != nullptr && pdev->thermal_ctx != nullptr)
        post_kind(pdev, WAL_THERMAL_KIND_INIT);
}

// Returns 1 for a refused command and 0 for an accepted one. All refusals come before the first
// write to the context, so a refused command leaves the running configuration as it was. The timer
// itself is not touched here; that is left to the thermal thread through the two messages at the
// end.
uint32_t wal_thermal_cmd(const wmi_parsed_ent *tlvs, uint32_t ntlvs)
{
    if (tlvs == nullptr || ntlvs == 0 || tlvs[0].value == nullptr)
        return 1;
    const uint8_t *hdr = (const uint8_t *)tlvs[0].value;
    // The low 16 bits of the header word hold the length of the part behind it.
    if ((rd32(hdr) & 0xFFFFu) < CMD_FIXED_BYTES) {
        TLOG("TT_DBG WMI command refused: fixed part %d bytes", rd32(hdr) & 0xFFFFu);
        return 1;
    }
    const uint8_t *f = hdr + 4;
    const uint32_t pdev_id = rd32(f), enable = rd32(f + 4), dc = rd32(f + 8);
    // Read as signed so that -1, which turns the statistics events off, can be told from a count.
    int32_t dc_per_event = (int32_t)rd32(f + 12);
    uint32_t n = rd32(f + 16);
    wal_soc *soc = wal_soc_get();
    const uint32_t num_pdevs = soc != nullptr ? soc->num_pdevs : 0;
    // The host counts pdevs from 1 and the soc from 0, so id 1 is pdev 0; id 0 would wrap in the
    // subtraction below.
    if (pdev_id == 0 || pdev_id > num_pdevs || pdev_id > WAL_SOC_MAX_PDEVS) {
        TLOG("TT_DBG WMI command refused: pdev_id %d of %d", pdev_id, num_pdevs);
        return 1;
    }
    wal_pdev *pdev = wal_soc_get_pdev(pdev_id - 1);
    wal_thermal_ctx *t = ctx_of(pdev);
    if (t == nullptr)
        return 1;
    // A period of 0 would make both the on and the off time 0, and arming with 0 ms normally
    // leaves the timer stopped. The test comes before enable is looked at, so a disabling command
    // needs a non-zero period too.
    if (dc == 0) {
        TLOG("TT_DBG WMI command refused: dc 0 pdev_id %d", pdev_id);
        return 1;
    }
    /* The levels the array holds: the parser's element count, each element
     * a level record behind its own header. */
    uint32_t avail = 0;
    const uint8_t *arr = nullptr;
    if (ntlvs > 1 && tlvs[1].value != nullptr) {
        arr = (const uint8_t *)tlvs[1].value;
        avail = tlvs[1].count;
    }
    // After both limits n is at most five and at most the number of elements received. With no
    // array avail is 0, so the loop below cannot run on a null arr.
    if (n > WAL_THERMAL_LEVELS_MAX)
        n = WAL_THERMAL_LEVELS_MAX;
    if (n > avail)
        n = avail;
    t->cfg.pdev_id = pdev_id;
    t->cfg.enable = enable;
    t->cfg.dc = dc;
    t->cfg.num_levels = n;
    // The per-level put_red_25db value is applied only while this is set, that is with a full set
    // of five levels.
    t->five_levels = n == WAL_THERMAL_LEVELS_MAX ? 1u : 0u;
    TLOG("TT_DBG WMI command pdev_id = %d enable = %d tt_level = %d dc_per_event = %d  dc = %d \n",
         pdev_id,
         enable,
         n,
         dc_per_event,
         dc);
    // Without levels the old table stays in place but is not used: with num_levels 0 the timer
    // callback neither selects a level nor re-arms the timer.
    if (n != 0) {
        // Keeps events at least 20 passes apart where they are sent by count: 0 or 5 becomes 20,
        // 50 stays, and -1 passes through as off.
        if (dc_per_event != -1 && dc_per_event < (int32_t)MIN_DC_PER_EVENT)
            dc_per_event = MIN_DC_PER_EVENT;
        for (uint32_t i = 0; i < n; i++) {
            // Each record starts behind its own header, so level 2 is read at offset 2 * 24 + 4 =
            // 52.
            const uint8_t *l = arr + i * (4 + CMD_LEVEL_BYTES) + 4;
            wal_thermal_level lv;
            lv.lw = (int32_t)rd32(l);
            lv.hw = (int32_t)rd32(l + 4);
            lv.dcoffpercent = rd32(l + 8) > 100 ? 100u : rd32(l + 8);
            lv.prio = rd32(l + 12);
            lv.put_red_25db = rd32(l + 16);
            TLOG("TT_DBG WMI command throt_levels = %d lw = %d  hw = %d dcoffpercent = %d prio = %d\n",
                 i,
                 lv.lw,
                 lv.hw,
                 lv.dcoffpercent,
                 lv.prio);
            // A fifth level with a zero limit counts as not given. The set becomes a four-level
            // one: num_levels drops to 4, so level selection stops at index 3, and five_levels is
            // cleared, so no power reduction is applied.
            if (i == WAL_THERMAL_LEVELS_MAX - 1 && (lv.lw == 0 || lv.hw == 0)) {
                t->levels[i].lw = 255;
                t->levels[i].hw = 255;
                t->cfg.num_levels = WAL_THERMAL_LEVELS_MAX - 1;
                t->five_levels = 0;
                break;
            }
            t->levels[i] = lv;
        }
        if (t->five_levels) {
            for (uint32_t i = 0; i < t->cfg.num_levels; i++)
                TLOG("TT_DBG WMI command throt_levels = %d  put_red_25db = %d\n", i, t->levels[i].put_red_25db);
        }
    }
    t->cfg.dc_per_event = dc_per_event;
    memset(t->level_stats, 0, sizeof(t->level_stats));
    // Must go ahead of the kind 1 or 2 message. Stopping the timer does not resume transmit, so a
    // command that arrives during an off phase would otherwise leave the pdev suspended with no
    // expiry to end it.
    post_kind(pdev, WAL_THERMAL_KIND_RESUME);
    // Starting from the present temperature means that the first event waits for a change or for
    // the pass count.
    t->last_reported_temp = (int16_t)t->temp;
    t->cur_level = 0;
    post_kind(pdev, enable ? WAL_THERMAL_KIND_ENABLE : WAL_THERMAL_KIND_DISABLE);
    if (wal_thermal_dbg)
        TLOG("initialize wmi service and thermal init timers thrd_id = %d", cmnos_thread_get_current_id());
    return 0;
}

// p1 carries the kind and p2 the pdev. A message handled on another thread is dropped, which keeps
// the timer's arming and stopping on the thread that owns its list.
void wal_thermal_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    wal_pdev *pdev = pdev_of(p2);
    wal_thermal_ctx *t = ctx_of(pdev);
    if (t == nullptr || !on_thermal_thread(pdev))
        return;
    switch ((uint32_t)p1) {
    case WAL_THERMAL_KIND_INIT:
        // Initialisation only registers for the power events and sets defaults; the timer starts
        // with a later enable message.
        wal_pdev_register_event_handler(
            pdev, wal_thermal_pdev_evt_hdlr, nullptr, WAL_PDEV_EVT_POWER_DOWN | WAL_PDEV_EVT_POWER_UP);
        t->temp = 25;
        t->first_delay = 1000;
        t->init_word = 4;
        t->timer_armed = 0;
        t->opt_work = wal_thermal_opt;
        t->init_done = 1;
        break;
    // The first expiry comes after first_delay, 1000 ms, with transmit running until then.
    case WAL_THERMAL_KIND_ENABLE: wal_thermal_timer_arm(t->first_delay, pdev); break;
    case WAL_THERMAL_KIND_DISABLE: timer_stop(t); break;
    case WAL_THERMAL_KIND_RESUME: wal_thermal_resume_dispatch(pdev); break;
    case WAL_THERMAL_KIND_SUSPEND: wal_thermal_suspend_dispatch(pdev); break;
    case WAL_THERMAL_KIND_PPDU_TEMP: wal_thermal_ppdu_temp(pdev); break;
    default: break;
    }
}

// The counter runs from 0 to 29 and wraps; it does not gate the sample, which is taken on each
// call.
void wal_thermal_ppdu_temp(wal_pdev *pdev)
{
    wal_thermal_ctx *t = ctx_of(pdev);
    if (t == nullptr)
        return;
    if (++t->ppdu_count >= PPDU_WRAP)
        t->ppdu_count = 0;
    take_sample(t);
    if (wal_thermal_dbg)
        TLOG("PPDU completion Temperature Calculation Per Mac thrd_id = %d", cmnos_thread_get_current_id());
}

// Turns power events into enable and disable messages instead of touching the timer, because the
// event may be delivered on a thread other than the thermal one. Other combinations of event and
// state are ignored.
void wal_thermal_pdev_evt_hdlr(void *obj, void *evt, void *arg)
{
    (void)arg;
    wal_pdev *pdev = (wal_pdev *)obj;
    if (ctx_of(pdev) == nullptr || evt == nullptr)
        return;
    const wal_pdev_event *e = (const wal_pdev_event *)evt;
    uint32_t state;
    // The state is the second 32-bit word of the payload; copying it makes no demand on the
    // payload's alignment.
    memcpy(&state, e->payload + 4, 4);
    if (e->event_id == WAL_PDEV_EVT_POWER_UP && state == 2)
        post_kind(pdev, WAL_THERMAL_KIND_ENABLE);
    else if (e->event_id == WAL_PDEV_EVT_POWER_DOWN && (state == 1 || state == 3))
        post_kind(pdev, WAL_THERMAL_KIND_DISABLE);
}

// Stops the timer first, so a new duration replaces a pending one. With 0 ms and rearm clear the
// timer is left stopped; rearm lets one zero-length arming through and is used up by it.
void wal_thermal_timer_arm(uint32_t ms, wal_pdev *pdev)
{
    wal_thermal_ctx *t = ctx_of(pdev);
    if (t == nullptr)
        return;
    timer_stop(t);
    TLOG("WAL_TT_TIMER thrd_id = %d, time=%dmsec", cmnos_thread_get_current_id(), ms);
    if (ms == 0 && t->rearm == 0)
        return;
    t->rearm = 0;
    t->timer_armed = 1;
    t->armed_ms = ms;
    t->arm_count++;
    cmnos_thread_blk *blk = thermal_thread(pdev);
    // The duration is widened before it becomes microseconds, as 32 bits would overflow above
    // 4294967 ms.
    if (cmnos_thread_has_timers(blk) && blk->timers.us_to_ticks != nullptr)
        cmnos_timer_arm_on(blk, &t->tt_timer, (uint64_t)ms * 1000u, 0);
}

// Records that transmit is off and passes the work on by message. The timer callback reads tx_on
// at its next expiry to tell an off phase from an on phase, so tx_on follows the request and not
// its completion.
void wal_thermal_suspend_dispatch(wal_pdev *pdev)
{
    wal_thermal_ctx *t = ctx_of(pdev);
    if (t == nullptr)
        return;
    t->tx_on = 0;
    // On another thread the copy is left alone and the last one decides which way is taken.
    if (on_thermal_thread(pdev))
        t->opt_work = wal_thermal_opt;
    // In this mode the scheduler keeps running and the thermal thread reduces the transmit chains;
    // word 0 asks for fewer chains, word 1 in the resume path for more.
    if (t->opt_work & 4u) {
        post(thermal_thread(pdev), WAL_THERMAL_CHAIN_MSG_ID, 0, pdev);
        return;
    }
    post(cmnos_thread_get_by_id(WLAN_THREAD_ID_SCHED0), WAL_THERMAL_SUSPEND_MSG_ID, 0, pdev);
    TLOG("WAL_TT_SCHED_SUSPEND_DISPATCH thrd_id = %d pdev_id = %d", cmnos_thread_get_current_id(), pdev->mac_id);
}

// The counterpart of the suspend dispatch, with the same choice between chain mask and scheduler.
// It is also sent for each accepted host command, so it may run when nothing is suspended.
void wal_thermal_resume_dispatch(wal_pdev *pdev)
{
    wal_thermal_ctx *t = ctx_of(pdev);
    if (t == nullptr)
        return;
    t->tx_on = 1;
    if (on_thermal_thread(pdev))
        t->opt_work = wal_thermal_opt;
    if (t->opt_work & 4u) {
        post(thermal_thread(pdev), WAL_THERMAL_CHAIN_MSG_ID, 1, pdev);
        return;
    }
    post(cmnos_thread_get_by_id(WLAN_THREAD_ID_SCHED0), WAL_THERMAL_RESUME_MSG_ID, 0, pdev);
    TLOG("WAL_TT_SCHED_RESUME_DISPATCH thrd_id = %d pdev_id = %d", cmnos_thread_get_current_id(), pdev->mac_id);
}

// Notes the start of the off phase on whichever thread it runs, but suspends the scheduler only on
// SCHED0.
void thermal_suspend_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p3;
    wal_pdev *pdev = pdev_of(p2);
    wal_thermal_ctx *t = ctx_of(pdev);
    if (t == nullptr)
        return;
    t->suspend_us = cmnos_time_us();
    t->resume_us = 0;
    TLOG("WAL_TT_SCHED_SUSPEND_HNDLR thrd_id = %d pdev_id = %d", cmnos_thread_get_current_id(), pdev->mac_id);
    if (cmnos_thread_get_current_id() == WLAN_THREAD_ID_SCHED0)
        (void)sched_algo_pdev_suspend(pdev, SCHED_SUSPEND_MASK);
}

void thermal_resume_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p3;
    wal_pdev *pdev = pdev_of(p2);
    wal_thermal_ctx *t = ctx_of(pdev);
    if (t == nullptr)
        return;
    const uint64_t now = cmnos_time_us();
    // The logged difference is the real length of the off phase. A resume without a suspend before
    // it finds suspend_us at 0 and logs 0.
    TLOG("WAL_TT_SCHED_RESUME_HNDLR thrd_id = %d pdev_id = %d time_diff %dusec",
         cmnos_thread_get_current_id(),
         pdev->mac_id,
         (uint32_t)(t->suspend_us != 0 ? now - t->suspend_us : 0));
    t->suspend_us = 0;
    t->resume_us = now;
    if (cmnos_thread_get_current_id() == WLAN_THREAD_ID_SCHED0)
        (void)sched_algo_pdev_resume(pdev);
}

void wal_thermal_stats_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p3;
    wal_pdev *pdev = pdev_of(p2);
    if (ctx_of(pdev) != nullptr && on_thermal_thread(pdev))
        wal_thermal_stats_event(pdev);
}

// p1 is 1 to restore and 0 to reduce. Only the masks 15 (four chains) and 255 (eight chains) are
// exchanged; any other mask, or one already as wanted, leaves the hardware untouched. The receive
// mask is written back as it was read.
void wal_thermal_chain_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    wal_pdev *pdev = pdev_of(p2);
    if (ctx_of(pdev) == nullptr || !on_thermal_thread(pdev))
        return;
    uint32_t tx = 0, rx = 0;
    wal_get_hw_chainmask(pdev, &tx, &rx);
    uint32_t next = tx;
    if (p1 == 1 && tx == 15)
        next = 255;
    else if (p1 == 0 && tx == 255)
        next = 15;
    if (next == tx)
        return;
    wal_set_hw_chainmask(pdev, wal_get_shifted_rf_chainmask(pdev, next, 0), rx);
}

int32_t wal_thermal_last_temp(wal_pdev *pdev)
{
    wal_thermal_ctx *t = ctx_of(pdev);
    if (t == nullptr)
        return 0;
    if (wal_thermal_dbg)
        TLOG("WAL_TT_LAST_TEMP_UPDATE temp = %d", t->temp);
    return t->temp;
}

// The override stays in force until a call with enable 0; a MAC without a context is ignored.
void wal_thermal_test_temp_set(uint32_t mac_id, uint32_t enable, int32_t temp)
{
    if (wal_thermal_ctx *t = wal_thermal_ctx_get(mac_id)) {
        t->test_temp_enable = enable;
        t->test_temp = temp;
    }
}

// Moves at most one level per call, however far the temperature has gone. The gap between a
// level's hw and the next one's lw gives hysteresis: with hw 80 at level 0 and lw 75 at level 1,
// 85 moves up to level 1, 78 stays there and 74 moves back. At 120 level 0 still goes to 1 first.
// Without a context or levels no step is taken.
uint32_t wal_thermal_next_level(int32_t temp, uint32_t cur_level, wal_pdev *pdev)
{
    wal_thermal_ctx *t = ctx_of(pdev);
    if (t == nullptr)
        return cur_level;
    const uint32_t n = t->cfg.num_levels;
    uint32_t level = cur_level < WAL_THERMAL_LEVELS_MAX ? cur_level : 0;
    if (n == 0)
        return level;
    // A level beyond the configured set is brought back to the last one, so the limits read below
    // belong to that set.
    if (level >= n)
        level = n - 1;
    const uint32_t start = level;
    // Both comparisons are strict, so a temperature equal to lw or hw keeps the level.
    if (t->levels[level].lw > temp && level != 0) {
        level--;
        TLOG("WAL_THERMAL_NEW_LAVEL req_level = %d, next_level %d cur_temp = %d lw=%lu hw = %lu ",
             start,
             level,
             temp,
             (uint32_t)t->levels[start].lw,
             (uint32_t)t->levels[start].hw);
    }
    // Tests the limits of the starting level, not of the one just stepped to, so with lw not above
    // hw at most one of the two steps happens.
    if (temp > t->levels[start].hw && start < n - 1) {
        const uint32_t from = level;
        level++;
        TLOG("WAL_THERMAL_NEW_LAVEL req_level = %d, next_level %d cur_temp = %d lw=%lu hw = %lu ",
             from,
             level,
             temp,
             (uint32_t)t->levels[start].lw,
             (uint32_t)t->levels[start].hw);
    }
    if (level != start && t->five_levels == 1)
        phyrf_bdf_EnablePwrSaveReduction(t->levels[level].put_red_25db, 1);
    // Column 0 counts the passes that entered the level, column 1 those that stayed in it.
    t->level_stats[level][level != start ? 0 : 1]++;
    TLOG("WAL_THERMAL_NEW_LAVEL req_level = %d, next_level %d", start, level);
    return level;
}

// Alternates the two phases of the duty cycle, each expiry ending one and arming the timer for the
// next. With dc 100 and 30 percent off, the end of an on phase picks the level, suspends transmit
// and arms 30 ms; the next expiry resumes it and arms 70 ms. Levels change only at the end of an
// on phase, except at 100 percent off.
void wal_thermal_temp_change(cmnos_timer *timer, uint32_t mac_id)
{
    (void)timer;
    wal_thermal_ctx *t = wal_thermal_ctx_get(mac_id);
    if (t == nullptr || t->timer_armed == 0)
        return;
    wal_pdev *pdev = t->pdev;
    t->timer_armed = 0;
    // If bit 0 is clear or there are no levels, nothing re-arms the timer and the cycle rests
    // until another enable message.
    if ((t->opt_work & 1u) != 0 && t->cfg.num_levels != 0) {
        const uint32_t dc = t->cfg.dc;
        const wal_thermal_level *cur = &t->levels[t->cur_level < t->cfg.num_levels ? t->cur_level : 0];
        // At 100 percent there is no on phase: its length would be 0 and the timer would stay
        // stopped. Transmit then remains off and each expiry goes to the level selection instead.
        if (t->tx_on == 0 && cur->dcoffpercent <= 99) {
            TLOG("TempChange from tx_on=%d to dcoffpercent=%d", 0, cur->dcoffpercent);
            wal_thermal_resume_dispatch(pdev);
            wal_thermal_timer_arm(wal_thermal_on_ms(dc, cur->dcoffpercent), pdev);
        } else {
            const int32_t temp = current_temp(t);
            if (wal_thermal_dbg)
                TLOG("TempChange from temp=%d cur_level = %d ", temp, t->cur_level);
            t->cur_level = wal_thermal_next_level(temp, t->cur_level, pdev);
            const wal_thermal_level *nl = &t->levels[t->cur_level];
            TLOG("TempChange from new_level =%d dcoffpercent = %d", t->cur_level, nl->dcoffpercent);
            // An off time of 0 would not arm the timer, so this case uses a fixed delay and leaves
            // transmit alone.
            if (nl->dcoffpercent == 0) {
                wal_thermal_timer_arm(ZERO_OFF_RECHECK_MS, pdev);
            } else {
                wal_thermal_suspend_dispatch(pdev);
                wal_thermal_timer_arm(wal_thermal_off_ms(dc, nl->dcoffpercent), pdev);
            }
            // Counts level selections. An event goes out when the count reaches dc_per_event, or
            // earlier when the temperature differs from the last one reported; only the first case
            // restarts the count.
            if (t->cfg.dc_per_event != -1) {
                t->stats_count++;
                const bool reached = t->cfg.dc_per_event > 0 && t->stats_count >= (uint32_t)t->cfg.dc_per_event;
                if (reached || temp != t->last_reported_temp) {
                    TLOG("TempChange from temp1=%d to temp2=%d", t->last_reported_temp, temp);
                    if (reached)
                        t->stats_count = 0;
                    t->last_reported_temp = (int16_t)temp;
                    post(thermal_thread(pdev), WAL_THERMAL_STATS_MSG_ID, 0, pdev);
                }
            }
        }
    }
    t->opt_work = wal_thermal_opt;
}

// Returns the hottest valid reading among the transmitting chains. With a transmit mask of 3 and
// readings 61, 255 and 70, chain 1 has no reading and chain 2 does not transmit, so the result is
// 61. A null pdev has its own return value, apart from the no-reading one.
int32_t wal_thermal_get_chain_temp(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return WAL_THERMAL_NO_PDEV;
    uint16_t tx = 0, rx = 0;
    if (pdev->phy == nullptr)
        return WAL_THERMAL_NO_TEMP;
    phyrf_reset_GetCurChanParams(pdev->phy, &tx, &rx);
    const uint32_t chains = (uint32_t)__builtin_popcount(tx);
    TLOG("pdev_id(%d),tx_chainmask(%d), rx_chainmask(%d), num_chains(%d)", pdev->mac_id, tx, rx, chains);
    if (chains > PHYRF_BDF_TRX_CHAINS)
        return WAL_THERMAL_NO_TEMP;
    uint32_t temps[PHYRF_BDF_TRX_CHAINS];
    // Marks each entry as no reading beforehand, so one the PHY does not fill is skipped below.
    for (uint32_t &v : temps)
        v = 255;
    whal_lock(pdev->mac_id);
    phyrf_bdf_ReadTrxArray(pdev->phy, temps, PHYRF_BDF_TRX_CHAINS);
    whal_unlock(pdev->mac_id);
    wal_thermal_ctx *t = ctx_of(pdev);
    // Keeps the raw words, including chains that do not transmit and the 255 markers.
    if (t != nullptr)
        memcpy(t->chain_temp, temps, sizeof(t->chain_temp));
    if (wal_thermal_dbg)
        TLOG("WAL_THERM_TEMP_PER_CHAIN temp_per_chain(0-3) : %d, %d, %d, %d", temps[0], temps[1], temps[2], temps[3]);
    /* Each chain's entry is the transceiver's signed 16-bit temperature:
     * a chip below zero reads negative, 255 and above is no reading, and
     * nothing at or below the no-reading marker counts. */
    int32_t best = WAL_THERMAL_NO_TEMP;
    for (uint32_t c = 0; c < PHYRF_BDF_TRX_CHAINS; c++) {
        // The low 16 bits are taken as signed: 0xFFFB becomes -5 rather than 65531, which would be
        // dropped as no reading.
        const int32_t v = (int16_t)(uint16_t)temps[c];
        if ((tx & (1u << c)) == 0 || v > 254 || v <= WAL_THERMAL_NO_TEMP)
            continue;
        if (v > best)
            best = v;
    }
    return best;
}

// Sends the fixed part, then an array header and one 12-byte record per level, each with its own
// header. With four levels that is 24 + 48 = 72 bytes. The length fields leave out their own
// 4-byte header, hence 16 and 8.
void wal_thermal_stats_event(wal_pdev *pdev)
{
    wal_thermal_ctx *t = ctx_of(pdev);
    if (t == nullptr)
        return;
    const uint32_t n = t->cfg.num_levels;
    const uint32_t len = 4 + 16 + 4 + n * (4 + 8);
    wmi_evt_buf *evt = wmi_event_alloc(2, len);
    // The event is dropped without a retry; the level counters are not cleared by sending, so a
    // later event still carries the totals.
    if (evt == nullptr)
        return;
    uint8_t *p = evt->payload;
    auto put = [&](uint32_t off, uint32_t v) { memcpy(p + off, &v, 4); };
    put(0, (WAL_THERMAL_TAG_STATS << 16) | 16u);
    put(4, t->cfg.pdev_id);
    put(8, t->cur_level);
    put(12, (uint32_t)t->temp);
    put(16, n);
    put(20, (0x12u << 16) | (n * 12u));
    for (uint32_t i = 0; i < n; i++) {
        put(24 + 12 * i, (WAL_THERMAL_TAG_STATS_LEVEL << 16) | 8u);
        put(28 + 12 * i, t->level_stats[i][0]);
        put(32 + 12 * i, t->level_stats[i][1]);
    }
    TLOG("Thermal Dispatch Stats Event to WMI HOST thrd_id = %d cur_level = %d cur_temp = %d",
         cmnos_thread_get_current_id(),
         t->cur_level,
         t->temp);
    wmi_event_send(evt, WAL_THERMAL_STATS_EVENTID, len);
}
