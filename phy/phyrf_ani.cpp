/*
 * Adaptive noise immunity.  The pdev attach enables it on "WLAN BE" unless
 * the firmware runs the factory test (mode 1).  Each PHY has its own
 * switch and the host's setting beside it: the host's pdev parameter (and
 * the factory test's ANI command, which sets it) turns ANI on and off with
 * phyrf_ani_EnableAni; every other enabling request, such as the settings
 * profile that follows a channel change's receive restart, is honoured
 * only while that setting allows it.  In the factory test's mode ANI moves
 * only once the factory test turned it on.  It keeps the host's periods,
 * setting byte and OFDM level per PHY, and the control loop: each poll
 * weighs the PHY errors per millisecond of listen time (MAC cycle minus
 * transmit time) and steps the OFDM level between its bounds, up after a
 * noisy poll, down after quiet ones with a hold-off that doubles when a
 * step down is followed by noise.  The level is kept per channel (10
 * entries) and restored on return.  PHY/RF thread only.
 */
#include "phy/phyrf_ani.h"

#include "phy/dbg/phyrf_debug_stats.h"
#include "phy/phyrf_modules.h"

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

/* Per PHY: the switch, the host's "off" and the factory test's "on". */
struct phyrf_ani_switch {
    uint8_t on;
    uint8_t hostOff;
    uint8_t ftmOn;
};
static phyrf_ani_switch phyrf_ani_sw[PHYRF_MAX_PHYS];
#define ANI_FW_MODE_FTM 1u

static phyrf_ani_switch *switch_of(const phyrf_phy_ctx *phy)
{
    return phy != nullptr && phy->phy_id < PHYRF_MAX_PHYS ? &phyrf_ani_sw[phy->phy_id] : nullptr;
}
static uint32_t is_on(const phyrf_phy_ctx *phy)
{
    const phyrf_ani_switch *s = switch_of(phy);
    return s != nullptr ? s->on : 0u;
}
struct phyrf_ani_loop;
static cmnos_timer phyrf_ani_timer[PHYRF_MAX_PHYS];
static bool phyrf_ani_timer_set[PHYRF_MAX_PHYS];

/* The poll timer lives on the calling WLAN thread's list (the PHY/RF
 * thread's); a caller without a timer list arms nothing. */
static bool on_timer_thread(void) { return cmnos_thread_has_timers(cmnos_thread_get_current()); }

static void phyrf_ani_poll_timer(cmnos_timer *timer, uint32_t phy_id)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(phy_id);
    const phyrf_ani_loop *l = phyrf_ani_loop_get(phy_id);
    if (phy == nullptr || l == nullptr || is_on(phy) == 0)
        return;
    cmnos_timer_arm(timer, phyrf_ani_poll_us(l->pollPeriod), 0);
    (void)phyrf_ani_Poll(phy);
    phyrf_debug_PktlogAniStats();
}

#define ANI_LOG_MODULE 3u
#define ANI_LOG_LEVEL 4u

/* The PHY's poll timer, set up on first use on the calling thread's list;
 * null off a timer thread or for a PHY this image does not have. */
static cmnos_timer *poll_timer(const phyrf_phy_ctx *phy)
{
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS || !on_timer_thread())
        return nullptr;
    cmnos_timer *t = &phyrf_ani_timer[phy->phy_id];
    if (!phyrf_ani_timer_set[phy->phy_id]) {
        plat_timer_init(t, phyrf_ani_poll_timer, phy->phy_id);
        phyrf_ani_timer_set[phy->phy_id] = true;
    }
    return t;
}

void phyrf_ani_StartTimer(phyrf_phy_ctx *phy)
{
    cmnos_timer *t = poll_timer(phy);
    if (t == nullptr)
        return;
    if (cmnos_timer_is_armed(t))
        (void)cmnos_timer_disarm(t);
    cmnos_timer_arm(t, phyrf_ani_poll_us(phyrf_ani_loop_get(phy->phy_id)->pollPeriod), 0);
}

void phyrf_ani_StopTimer(phyrf_phy_ctx *phy)
{
    cmnos_timer *t = poll_timer(phy);
    if (t != nullptr && cmnos_timer_is_armed(t))
        (void)cmnos_timer_disarm(t);
}

static void ani_hw(phyrf_phy_ctx *phy, uint32_t id)
{
    uint32_t w = hcaPtrWord(phy);
    (void)hcaBbSend(id, &w, 1);
}

void phyrf_ani_HwOn(phyrf_phy_ctx *phy) { ani_hw(phy, 0x10D); }
void phyrf_ani_HwOff(phyrf_phy_ctx *phy) { ani_hw(phy, 0x10E); }

/* A change of state configures the loop, switches the hardware and
 * restores the channel's level; every enabling call (re-)arms the poll
 * timer.  In the factory test's mode nothing moves until the factory test
 * turned ANI on; an enabling request while the host has ANI off is
 * refused.  A PHY this image does not have changes nothing. */
void phyrf_ani_Enable(phyrf_phy_ctx *phy, uint32_t on)
{
    phyrf_ani_switch *s = switch_of(phy);
    if (s == nullptr)
        return;
    WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_DUMP_PHYID%d ANI ENABLE=%d", phy->phy_id, on != 0 ? 1u : 0u);
    if (platform_get_fw_mode() == ANI_FW_MODE_FTM && s->ftmOn == 0)
        return;
    if (on != 0 && s->hostOff != 0) {
        WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_DUMP_PHYID%d HOST DISABLED=%d", phy->phy_id, 1u);
        return;
    }
    const uint32_t was = s->on;
    s->on = on != 0 ? 1u : 0u;
    if (on != 0) {
        if (was == 0) {
            WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_DUMP_PHYID%d ENABLED=%d", phy->phy_id, 1u);
            phyrf_ani_Configure(phy);
            phyrf_ani_HwOn(phy);
            phyrf_ani_RestoreLevel(phy, phyrf_cs_state_get()->cur_chan.mhz);
        }
        phyrf_ani_StartTimer(phy);
        return;
    }
    WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_DUMP_PHYID%d DISABLED=%d", phy->phy_id, 0u);
    if (was != 0)
        phyrf_ani_HwOff(phy);
    phyrf_ani_StopTimer(phy);
}

/* The host's (and the factory test's) switch: it is recorded before an
 * enable and after a disable, so that each passes the guards above. */
void phyrf_ani_EnableAni(phyrf_phy_ctx *phy, uint32_t on)
{
    phyrf_ani_switch *s = switch_of(phy);
    if (s == nullptr)
        return;
    if (on != 0) {
        s->hostOff = 0;
        s->ftmOn = 1;
        phyrf_ani_Enable(phy, 1);
        return;
    }
    phyrf_ani_Enable(phy, 0);
    s->hostOff = 1;
    s->ftmOn = 0;
}

void phyrf_ani_ChannelChange(phyrf_phy_ctx *phy, uint32_t resetCause)
{
    if (switch_of(phy) == nullptr)
        return;
    WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_LOG PHY%d ANI_RESET", phy->phy_id);
    WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_CHANNEL_CHANGE - resetCause=%x ", resetCause);
    phyrf_ani_Enable(phy, is_on(phy));
}

uint32_t phyrf_ani_enabled(const phyrf_phy_ctx *phy) { return is_on(phy); }

/* The loop's compiled periods: polls of 100 ms listening 99 ms. */
#define ANI_POLL_MS 100u
#define ANI_LISTEN_MS 99u
static phyrf_ani_settings phyrf_ani_set[PHYRF_MAX_PHYS] = {{ANI_LISTEN_MS, ANI_POLL_MS, 0}};

static phyrf_ani_settings *ani_settings_of(const phyrf_phy_ctx *phy)
{
    return phy != nullptr && phy->phy_id < PHYRF_MAX_PHYS ? &phyrf_ani_set[phy->phy_id] : nullptr;
}

/* The loop takes the host's periods from its next poll on (a period past
 * 16 bits is held at the largest). */
void phyrf_ani_set_listen_period(phyrf_phy_ctx *phy, uint32_t period)
{
    phyrf_ani_settings *a = ani_settings_of(phy);
    if (a == nullptr)
        return;
    a->listen_period = period;
    phyrf_ani_loop_get(phy->phy_id)->listenPeriod = (uint16_t)(period > 0xFFFFu ? 0xFFFFu : period);
    WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_LOG PHYID%d SetAniListenPeriod %d", phy->phy_id, period);
}

void phyrf_ani_set_poll_period(phyrf_phy_ctx *phy, uint32_t period)
{
    phyrf_ani_settings *a = ani_settings_of(phy);
    if (a == nullptr)
        return;
    a->poll_period = period;
    phyrf_ani_loop_get(phy->phy_id)->pollPeriod = (uint16_t)(period > 0xFFFFu ? 0xFFFFu : period);
    WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_LOG PHYID%d SetAniPollPeriod %d", phy->phy_id, period);
}

void phyrf_ani_set_cfg(phyrf_phy_ctx *phy, uint8_t cfg)
{
    if (phyrf_ani_settings *a = ani_settings_of(phy))
        a->cfg = cfg;
}

const phyrf_ani_settings *phyrf_ani_settings_get(phyrf_phy_ctx *phy) { return ani_settings_of(phy); }

/* The loop's current level (dl_ofdm), in two's complement. */
uint32_t phyrf_ani_GetOfdmLevel(phyrf_phy_ctx *phy)
{
    const phyrf_ani_loop *l = phy != nullptr ? phyrf_ani_loop_get(phy->phy_id) : nullptr;
    return l != nullptr ? (uint32_t)l->dlOfdm : 0u;
}

void phyrf_ani_SetOfdmLevel(phyrf_phy_ctx *phy, uint32_t level)
{
    if (phyrf_ani_loop *l = phy != nullptr ? phyrf_ani_loop_get(phy->phy_id) : nullptr)
        l->dlOfdm = (int32_t)level;
}

/* The module's initialisation, run by the PHY/RF start-up: the loop's
 * levels, periods and hold-offs from their defaults. */
void phyrf_ani_loop_reset(void);
void phyrf_ani_Init(void) { phyrf_ani_loop_reset(); }

static phyrf_ani_hw phyrf_ani_hw_rec[PHYRF_MAX_PHYS];
uint32_t phyrf_ani_option_word;

phyrf_ani_hw *phyrf_ani_hw_get(uint32_t phy_id)
{
    return phy_id < PHYRF_MAX_PHYS ? &phyrf_ani_hw_rec[phy_id] : nullptr;
}

void phyrf_ani_hw_reset(uint32_t maxGain)
{
    constexpr uint32_t k_threshold = 20, k_saturation = 2, k_holdoff = 2, k_holdoff_max = 10, k_gain_span = 10;
    constexpr uint8_t k_max_ed_cca = 0x7F;
    phyrf_ani_option_word = 0;
    for (phyrf_ani_hw &r : phyrf_ani_hw_rec) {
        r = phyrf_ani_hw{};
        r.maxEdCca = k_max_ed_cca;
        r.sdThreshold = k_threshold;
        r.sdSaturation = k_saturation;
        r.sdHoldoffStart = k_holdoff;
        r.sdHoldoff = k_holdoff;
        r.sdHoldoffMax = k_holdoff_max;
        r.gainCeil = maxGain;
        r.gainFloor = maxGain > k_gain_span ? maxGain - k_gain_span : 0u;
        r.gainLimit = maxGain > r.gainFloor ? maxGain - 1u : maxGain;
    }
}

/* ---- the control loop ------------------------------------------------------------------ */

namespace {

constexpr int32_t k_dl_min = -5, k_dl_max = 15, k_error_threshold = 5;
constexpr uint32_t k_holdoff_start = 1, k_holdoff_max = 10, k_quiet_sat = 2;
constexpr uint16_t k_poll_ms = ANI_POLL_MS, k_listen_ms = ANI_LISTEN_MS;
constexpr uint32_t k_restore_age_ms = 300000;
constexpr uint32_t k_cycle_khz = 1000;
/* The error registers the loop reads, in the order of its counts. */
constexpr uint32_t k_err_regs[PHYRF_ANI_ERR_REGS] = {0, 1, 34, 35, 36, 22, 7, 39};
enum { ERR_OFDM, ERR_CCK, ERR_CCK1, ERR_CCK2, ERR_CCK7, ERR_LSIG, ERR_SIZING1, ERR_STRONG };

phyrf_ani_loop g_loop[PHYRF_MAX_PHYS];
phyrf_ani_mac_read_fn g_mac_reader;

phyrf_ani_loop *loop_of(const phyrf_phy_ctx *phy)
{
    return phy != nullptr && phy->phy_id < PHYRF_MAX_PHYS ? &g_loop[phy->phy_id] : nullptr;
}

void apply_level(phyrf_phy_ctx *phy, phyrf_ani_loop *l)
{
    (void)hcaBbCmdSel_ani_10A(hcaPtrWord(phy), (uint32_t)l->dlOfdm, 0);
}

uint32_t ms_delta(uint32_t now, uint32_t before)
{
    const uint32_t d = now - before;
    return d == 0xFFFFFFFFu ? 0u : d / k_cycle_khz;
}

/* One decided poll into the factory statistics. */
void ftm_count(phyrf_ani_loop *l, int32_t rate)
{
    phyrf_ani_ftm_stats &f = l->ftm;
    if (f.polls == 0)
        f.dlMinSeen = f.dlMaxSeen = l->dlOfdm;
    f.polls++;
    f.listenMs += l->listenMs;
    f.ofdm += l->errCount[ERR_OFDM];
    f.lsig += l->errCount[ERR_LSIG];
    f.cck += l->errCount[ERR_CCK];
    f.rate += (uint32_t)rate;
    f.dlSum += l->dlOfdm;
    if (l->dlOfdm < f.dlMinSeen)
        f.dlMinSeen = l->dlOfdm;
    if (l->dlOfdm > f.dlMaxSeen)
        f.dlMaxSeen = l->dlOfdm;
    WLAN_LOG(ANI_LOG_MODULE,
             ANI_LOG_LEVEL,
             "ANI_FTM : listen_time=%d error_threshold=%d ofdmPhyErrCount=%d cckPhyErrCount=%d lsigPhyErrCount=%d "
             "ofdm_phy_err_rate=%d dl_ofdm=%d min=%d max=%d",
             l->listenMs,
             l->errorThreshold,
             l->errCount[ERR_OFDM],
             l->errCount[ERR_CCK],
             l->errCount[ERR_LSIG],
             rate,
             l->dlOfdm,
             f.dlMinSeen,
             f.dlMaxSeen);
}

void step(phyrf_phy_ctx *phy, phyrf_ani_loop *l, int32_t rate)
{
    const uint32_t id = phy->phy_id;
    if (l->errorThreshold > rate) {
        WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_DUMP_PHYID%d ERROR RATE < %d PERCENT", id, l->errorThreshold);
        l->quiet = l->quiet + 1 < l->quietSat ? l->quiet + 1 : l->quietSat;
        l->quietTotal++;
        if (l->lastDown != 0) {
            l->holdoff = l->holdoffStart;
            l->lastDown = 0;
        }
        if (l->quietTotal > l->holdoff && l->quiet >= l->quietSat) {
            WLAN_LOG(ANI_LOG_MODULE,
                     ANI_LOG_LEVEL,
                     "ANI_DUMP_PHYID%d CONSECUTIVE LESS ERROR, DECREMENTING DESENSE LEVEL",
                     id);
            if (l->dlOfdm > l->dlMin) {
                WLAN_LOG(ANI_LOG_MODULE,
                         ANI_LOG_LEVEL,
                         "ANI_DUMP_PHYID%d pAniAFStruct->dl_ofdm=%d pAniParam->dl_min=%d",
                         id,
                         l->dlOfdm,
                         l->dlMin);
                l->dlOfdm--;
                apply_level(phy, l);
            }
            l->lastDown = 1;
            l->quiet = 0;
            l->quietTotal = 0;
        }
        return;
    }
    WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_DUMP_PHYID%d ERROR RATE > %d PERCENT", id, l->errorThreshold);
    WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_DUMP_PHYID%d CONSECUTIVE ERROR, INCREMENTING DESENSE LEVEL", id);
    if (l->dlMax > l->dlOfdm) {
        WLAN_LOG(ANI_LOG_MODULE,
                 ANI_LOG_LEVEL,
                 "ANI_DUMP_PHYID%d pAniAFStruct->dl_ofdm=%d pAniParam->dl_max[phyId]=%d",
                 id,
                 l->dlOfdm,
                 l->dlMax);
        l->dlOfdm++;
        apply_level(phy, l);
    }
    l->quiet = 0;
    l->quietTotal = 0;
    if (l->lastDown != 0) {
        l->holdoff = 2 * l->holdoff < l->holdoffMax ? 2 * l->holdoff : l->holdoffMax;
        l->lastDown = 0;
    }
}

}  // namespace

phyrf_ani_loop *phyrf_ani_loop_get(uint32_t phy_id) { return phy_id < PHYRF_MAX_PHYS ? &g_loop[phy_id] : nullptr; }

void phyrf_ani_loop_reset(void)
{
    /* Forgets the poll timers with the thread lists they were on. */
    for (uint32_t i = 0; i < PHYRF_MAX_PHYS; i++) {
        phyrf_ani_timer[i] = cmnos_timer{};
        phyrf_ani_timer_set[i] = false;
    }
    /* Neither the host nor the factory test has set ANI yet. */
    for (phyrf_ani_switch &w : phyrf_ani_sw) {
        w.hostOff = 0;
        w.ftmOn = 0;
    }
    for (phyrf_ani_settings &a : phyrf_ani_set) {
        a.listen_period = k_listen_ms;
        a.poll_period = k_poll_ms;
    }
    for (phyrf_ani_loop &l : g_loop) {
        l = phyrf_ani_loop{};
        for (phyrf_ani_chan_state &c : l.chan)
            c.level = k_dl_min;
        l.mode = PHYRF_ANI_MODE_NORMAL;
        l.restoreGate = 1;
        l.dlOfdm = k_dl_min;
        l.dlMin = k_dl_min;
        l.dlMax = k_dl_max;
        l.errorThreshold = k_error_threshold;
        l.quietSat = k_quiet_sat;
        l.holdoffStart = k_holdoff_start;
        l.holdoff = k_holdoff_start;
        l.holdoffMax = k_holdoff_max;
        l.pollPeriod = k_poll_ms;
        l.listenPeriod = k_listen_ms;
    }
}

void phyrf_ani_set_mac_reader(phyrf_ani_mac_read_fn fn) { g_mac_reader = fn; }

void phyrf_ani_Configure(phyrf_phy_ctx *phy)
{
    phyrf_ani_loop *l = loop_of(phy);
    if (l == nullptr)
        return;
    WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_API_PHYID%d API: ANI CONFIGURE", phy->phy_id);
    l->listenMs = l->cycleMs = l->txMs = l->rxMs = 0;
    for (uint32_t &c : l->errCount)
        c = 0;
    l->rate = 0;
    phyrf_ani_mac_counters now = l->prev;
    if (g_mac_reader != nullptr && g_mac_reader(phy, &now) == 0)
        l->prev = now;
    l->quietSat = k_quiet_sat;
    if (l->mode == PHYRF_ANI_MODE_STATIC) {
        l->dlMax = k_dl_max;
        l->dlMin = k_dl_min;
        l->dlOfdm = k_dl_min;
        l->errorThreshold = k_error_threshold;
    }
    l->quiet = l->quietTotal = 0;
    l->lastDown = 0;
    l->holdoff = l->holdoffStart;
    l->holdoffMax = k_holdoff_max;
    if (phyrf_ani_hw *hw = phyrf_ani_hw_get(phy->phy_id)) {
        hw->sdQuiet = hw->sdQuietTotal = hw->sdFailures = hw->sdTimeMs = 0;
        hw->sdHoldoff = hw->sdHoldoffStart;
        hw->sdLastUp = 0;
    }
    /* The error registers' bases: the next poll counts from here. */
    for (uint32_t i = 0; i < PHYRF_ANI_ERR_REGS; i++) {
        uint32_t a[2] = {hcaPtrWord(phy), k_err_regs[i]};
        const uint32_t v = hcaBbSend(0x10F, a, 2);
        l->errCache[i] = v != HCA_CMD_UNKNOWN ? v : 0u;
    }
    WLAN_LOG(ANI_LOG_MODULE,
             ANI_LOG_LEVEL,
             "ANI_DUMP_PHYID%d DL_OFDM %d  DL_MIN %d DL_MAX %d",
             phy->phy_id,
             l->dlOfdm,
             l->dlMin,
             l->dlMax);
}

uint64_t phyrf_ani_poll_us(uint32_t ms) { return (uint64_t)(ms != 0 ? ms : 1u) * 1000u; }

int32_t phyrf_ani_Poll(phyrf_phy_ctx *phy)
{
    phyrf_ani_loop *l = loop_of(phy);
    if (l == nullptr || is_on(phy) == 0)
        return -1;
    phyrf_ani_mac_counters now = l->prev;
    if (g_mac_reader == nullptr || g_mac_reader(phy, &now) != 0)
        now = l->prev;
    const uint32_t cycle = ms_delta(now.cycle, l->prev.cycle), tx = ms_delta(now.tx, l->prev.tx),
                   rx = ms_delta(now.rx, l->prev.rx);
    const int32_t listen = (int32_t)(cycle - tx);
    WLAN_LOG(ANI_LOG_MODULE,
             ANI_LOG_LEVEL,
             "YMV_ANI cyclecount=%d txframecnt=%d rxframecnt=%d listen_time=%d",
             cycle,
             tx,
             rx,
             listen);
    l->prev = now;
    if (listen > 0) {
        l->cycleMs += cycle;
        l->txMs += tx;
        l->rxMs += rx;
        l->listenMs += (uint32_t)listen;
    }
    uint32_t delta[PHYRF_ANI_ERR_REGS];
    uint32_t negative = 0;
    for (uint32_t i = 0; i < PHYRF_ANI_ERR_REGS; i++) {
        uint32_t a[2] = {hcaPtrWord(phy), k_err_regs[i]};
        const uint32_t v = hcaBbSend(0x10F, a, 2);
        delta[i] = v - l->errCache[i];
        if ((int32_t)delta[i] < 0)
            negative++;
        l->errCache[i] = v;
    }
    if (negative == 0)
        for (uint32_t i = 0; i < ERR_STRONG; i++)
            l->errCount[i] += delta[i];
    WLAN_LOG(ANI_LOG_MODULE,
             ANI_LOG_LEVEL,
             "YMV_ANI retflag is %d, pAniParam->ofdmPhyErrCount=%d, cckPhyErrCount = %d, cck1PhyErrCount = %d, "
             "cck2PhyErrCount = %d, cck7PhyErrCount = %d, lsigPhyErrCount : %d,sizing1 : %d Strong_detect_fail : %d",
             negative,
             l->errCount[ERR_OFDM],
             l->errCount[ERR_CCK],
             l->errCount[ERR_CCK1],
             l->errCount[ERR_CCK2],
             l->errCount[ERR_CCK7],
             l->errCount[ERR_LSIG],
             l->errCount[ERR_SIZING1],
             delta[ERR_STRONG]);
    if (listen <= 0 || negative != 0)
        return -1;
    /* The strong-detect work-around: its check runs once more than
     * 100 ms of listen time have gathered their failures. */
    if (phyrf_ani_hw *hw = phyrf_ani_hw_get(phy->phy_id)) {
        constexpr uint32_t k_sd_window_ms = 100;
        if (hw->sdTimeMs > k_sd_window_ms) {
            uint32_t w = hcaPtrWord(phy);
            (void)hcaBbSend(0x112, &w, 1);
        } else {
            hw->sdFailures += delta[ERR_STRONG];
            hw->sdTimeMs += (uint32_t)listen;
        }
    }
    if (l->listenMs <= l->listenPeriod)
        return -1;
    const uint32_t *e = l->errCount;
    const uint64_t cck_rest = (uint64_t)e[ERR_CCK] - e[ERR_CCK1] - e[ERR_CCK7];
    const uint64_t weighted = (uint64_t)e[ERR_OFDM] * 19 + (uint64_t)e[ERR_LSIG] * 36 + (uint64_t)e[ERR_CCK1] * 164 +
                              (uint64_t)e[ERR_CCK7] * 20 +
                              (e[ERR_CCK] >= e[ERR_CCK1] + e[ERR_CCK7] ? cck_rest * 120 : 0);
    const uint64_t r64 = weighted / l->listenMs / 10;
    const int32_t rate = r64 > 0x7FFFFFFFu ? 0x7FFFFFFF : (int32_t)r64;
    const uint32_t mhz = phyrf_cs_state_get()->cur_chan.mhz;
    WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "YMV_ANI phy_err_rate=%d mhz=%d", rate, mhz);
    WLAN_LOG(ANI_LOG_MODULE,
             ANI_LOG_LEVEL,
             "ANI_LOG PHY%d POLL %dms LISTEN %dms: OFDM %d LSIG %d ",
             phy->phy_id,
             l->cycleMs,
             l->listenMs,
             e[ERR_OFDM],
             e[ERR_LSIG]);
    l->rate = (uint8_t)(rate > 0xFF ? 0xFF : rate);
    if (l->mode != PHYRF_ANI_MODE_STATIC)
        step(phy, l, rate);
    if (l->ftm.ftmRunning != 0)
        ftm_count(l, rate);
    for (uint32_t &c : l->errCount)
        c = 0;
    l->listenMs = 0;
    l->cycleMs = l->txMs = l->rxMs = 0;
    phyrf_ani_chan_state *s = phyrf_ani_SearchAniState(phy, mhz);
    s->level = l->dlOfdm;
    s->lastMs = (uint32_t)cmnos_time_ms();
    return rate;
}

phyrf_ani_chan_state *phyrf_ani_SearchAniState(phyrf_phy_ctx *phy, uint32_t mhz)
{
    phyrf_ani_loop *l = loop_of(phy);
    if (l == nullptr)
        return nullptr;
    if (l->mode == PHYRF_ANI_MODE_STATIC)
        return &l->chan[0];
    for (uint32_t i = 0; i < PHYRF_ANI_STATES; i++) {
        if (l->chan[i].prevMhz == mhz)
            return &l->chan[i];
        if (l->chan[i].prevMhz == 0) {
            l->chan[i].prevMhz = (uint16_t)mhz;
            l->lastReplaced = (uint16_t)i;
            return &l->chan[i];
        }
    }
    l->lastReplaced = l->lastReplaced < PHYRF_ANI_STATES - 1 ? (uint16_t)(l->lastReplaced + 1) : 0;
    phyrf_ani_chan_state *s = &l->chan[l->lastReplaced];
    s->level = k_dl_min;
    s->lastMs = 0;
    s->prevMhz = (uint16_t)mhz;
    return s;
}

void phyrf_ani_RestoreLevel(phyrf_phy_ctx *phy, uint32_t mhz)
{
    phyrf_ani_loop *l = loop_of(phy);
    if (l == nullptr)
        return;
    WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_DUMP_PHYID%d RESTORE DL", phy->phy_id);
    phyrf_ani_chan_state *s = phyrf_ani_SearchAniState(phy, mhz);
    /* The entry keeps the low 32 bits of the time: the age wraps with it. */
    const uint32_t age = (uint32_t)cmnos_time_ms() - s->lastMs;
    if (!(l->restoreGate != 0 && age > k_restore_age_ms))
        l->dlOfdm = s->level;
    s->level = l->dlOfdm;
    s->lastMs = (uint32_t)cmnos_time_ms();
    apply_level(phy, l);
}

void phyrf_ani_SetStaticLevel(phyrf_phy_ctx *phy, uint32_t level)
{
    phyrf_ani_loop *l = loop_of(phy);
    if (l == nullptr)
        return;
    if (level == PHYRF_ANI_LEVEL_NORMAL) {
        l->mode = PHYRF_ANI_MODE_NORMAL;
        l->restoreGate = 1;
        for (phyrf_ani_chan_state &c : l->chan)
            c.level = l->dlMin;
        return;
    }
    l->mode = PHYRF_ANI_MODE_STATIC;
    l->restoreGate = 0;
    l->dlOfdm = (int32_t)level;
    apply_level(phy, l);
    for (phyrf_ani_chan_state &c : l->chan)
        c.level = l->dlOfdm;
}

uint32_t phyrf_ani_FtmTimer(phyrf_phy_ctx *phy, uint32_t pollMs, uint32_t enable)
{
    phyrf_ani_loop *l = loop_of(phy);
    if (l == nullptr)
        return 1;
    if (is_on(phy) == 0) {
        WLAN_LOG(ANI_LOG_MODULE,
                 ANI_LOG_LEVEL,
                 "ANI_FTM: FTM ANI Flow is Not proper, Expected Value TRUE, ActualValue=%d ",
                 0u);
        return 1;
    }
    const uint16_t poll = (uint16_t)(pollMs > 0xFFFFu ? 0xFFFFu : pollMs);
    l->pollPeriod = poll;
    /* 90 % of the period, in 64 bits so that long periods do not wrap. */
    l->listenPeriod = (uint16_t)(((uint64_t)poll * 471861u) >> 19);
    WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_FTM: PollPeriod=%d, ListenPeriod=%d", l->pollPeriod, l->listenPeriod);
    cmnos_timer *t = phy->phy_id < PHYRF_MAX_PHYS && on_timer_thread() ? &phyrf_ani_timer[phy->phy_id] : nullptr;
    if (t != nullptr && !phyrf_ani_timer_set[phy->phy_id]) {
        WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_FTM: Initialize FTM Timer ");
        plat_timer_init(t, phyrf_ani_poll_timer, phy->phy_id);
        phyrf_ani_timer_set[phy->phy_id] = true;
    }
    if (t != nullptr && cmnos_timer_is_armed(t))
        (void)cmnos_timer_disarm(t);
    if (enable == 0) {
        l->ftm.ftmRunning = 0;
        l->restoreGate = 0;
        WLAN_LOG(ANI_LOG_MODULE,
                 ANI_LOG_LEVEL,
                 "ANI_FTM: Disable ANI TIMER: g_ani_ftm_running=%d, pAniIniStruct->ani_trigger[%d]=%d",
                 0u,
                 phy->phy_id,
                 0u);
        l->dlOfdm = k_dl_min;
        phyrf_ani_SearchAniState(phy, phyrf_cs_state_get()->cur_chan.mhz)->level = k_dl_min;
        return 3;
    }
    l->ftm = phyrf_ani_ftm_stats{};
    if (t != nullptr)
        cmnos_timer_arm(t, phyrf_ani_poll_us(l->pollPeriod), 0);
    l->ftm.ftmRunning = 1;
    l->restoreGate = 1;
    WLAN_LOG(ANI_LOG_MODULE,
             ANI_LOG_LEVEL,
             "ANI_FTM: Enable ANI TIMER: g_ani_ftm_running=%d, pAniIniStruct->ani_trigger[%d]=%d",
             1u,
             phy->phy_id,
             1u);
    return 2;
}

const phyrf_ani_ftm_stats *phyrf_ani_ftm_stats_get(const phyrf_phy_ctx *phy)
{
    const phyrf_ani_loop *l = loop_of(phy);
    return l != nullptr ? &l->ftm : nullptr;
}

void phyrf_ani_ftm_stats_restart(phyrf_phy_ctx *phy)
{
    if (phyrf_ani_loop *l = loop_of(phy)) {
        const uint8_t running = l->ftm.ftmRunning;
        l->ftm = phyrf_ani_ftm_stats{};
        l->ftm.ftmRunning = running;
    }
}

int32_t phyrf_ani_EtsiDlMax(int32_t maxNf)
{
    constexpr int32_t k_etsi_ref = -82, k_etsi_default = 14;
    if ((maxNf & 0xFF) == 0)
        return k_etsi_default;
    return (int8_t)(k_etsi_ref - maxNf);
}
