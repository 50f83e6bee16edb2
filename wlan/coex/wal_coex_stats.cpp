/*
 * The coex statistics dump and the WLAN throughput monitor (see
 * wal_coex_sched_ops.h).
 *
 * The dump reads the coex arbiter's 16-bit concurrency counters, clears
 * them (all ones to CXC 0x1DC) and logs them, and logs the coex MAC's PDG
 * values.  The monitor samples each MAC's CCA counters and busy counters
 * every period, classifies WLAN's load as light (1) or heavy (3) and raises
 * coex stimulus 2, reason 57, when the class changes.  Counter differences
 * are taken in signed 64-bit arithmetic and clamped at 0, so a counter
 * that wraps or resets between two samples never makes a percentage
 * overflow.  Coex owner thread.
 */
#undef FW_SRC_NAME
// Logs and clears the coex counters on request, and turns periodic busy samples into a load class
// for a MAC. Power events reach wal_coex_tput_mon_power, which starts or stops the MAC's timer
// through wal_coex_tput_mon_enable; the timer then runs the tick with the MAC index as its
// argument. The first tick after an enable stores a baseline, and later ticks difference against
// the sample before them. wal_coex_tput_mon_init must run first, because it resets the records in
// g_mon and binds the timers.
#define FW_SRC_NAME "wal_coex_stats"

#include <cstring>

#include "chips/int/coex.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_pdev_hw.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm_cmn.h"
#include "whal/whal_coex.h"
#include "whal/whal_coex_reg.h"
#include "wlan/coex/wal_coex_bt.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/coex/wal_coex_sched_ops.h"

#define WAL_COEX_CONC_CLEAR_ALL 0xFFFFFFFFu
#define WAL_COEX_OBSS_STUCK_BIT 6u
#define WAL_COEX_OBSS_ON 0x1u
#define WAL_COEX_HEAVY_HOLD_US 71999u
#define WAL_COEX_CONG_MAX_PCT 100u

namespace {

/* The concurrency counters in the dump's order: register offset and half
 * (0 bits 0-15, 1 bits 16-31). */
struct conc_ctr {
    uint16_t off;
    uint8_t hi;
};
// The position here is the index into v[] in the dump, and the log calls label v[0] to v[23] by
// position, so an entry cannot move without its label. One register may serve two entries: 0x670
// gives its low half to v[6] and its high half to v[15].
constexpr conc_ctr k_conc[24] = {
    {0x6B4, 0}, {0x6B4, 1}, {0x6C4, 0}, {0x6C0, 0}, {0x6BC, 0}, {0x6B8, 0}, {0x670, 0}, {0x66C, 0},
    {0x6B0, 1}, {0x6B0, 0}, {0x6A4, 1}, {0x6A4, 0}, {0x698, 0}, {0x68C, 1}, {0x68C, 0}, {0x670, 1},
    {0x668, 1}, {0x668, 0}, {0x650, 0}, {0x65C, 0}, {0x644, 0}, {0x638, 0}, {0x62C, 1}, {0x62C, 0},
};

/* The default thresholds, and those of BT audio with differing link counts
 * and of voice links (percent). */
constexpr uint32_t k_thr_default[4] = {13, 19, 22, 28};
constexpr uint32_t k_thr_audio[4] = {15, 21, 25, 31};
constexpr uint32_t k_thr_voice[4] = {3, 9, 12, 18};

wal_coex_tput_mon g_mon[WAL_COEX_NUM_MACS];
uint32_t g_pdg[WAL_COEX_NUM_MACS][2];

uint32_t now_us(void) { return (uint32_t)plat_get_time_us(); }

/* b - a as a signed 64-bit difference clamped at 0. */
int64_t delta(uint32_t a, uint32_t b)
{
    // Widening first keeps the sign, so going from 0xFFFFFFF0 to 0x10 comes out negative and
    // returns 0, not the wrapped difference of 32.
    const int64_t d = (int64_t)b - (int64_t)a;
    return d > 0 ? d : 0;
}

uint32_t pct(int64_t num, int64_t den)
{
    if (num <= 0 || den <= 0)
        return 0;
    const int64_t p = num * 100 / den;
    return p > 0xFFFFFFFFll ? 0xFFFFFFFFu : (uint32_t)p;
}

void tick_cb(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    wal_coex_tput_mon_tick(arg);
}

// Picks the four limits from BT's current links. LE audio with a nonzero count that differs from
// its high count wins over voice; with neither, or without a BT device, the defaults apply.
void thresholds(wal_coex_tput_mon *m)
{
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    const uint32_t *t = k_thr_default;
    if (bt != nullptr) {
        const bool audio_differs = bt->count[WAL_COEX_PROF_LE_AUDIO] != bt->high[WAL_COEX_PROF_LE_AUDIO];
        if (bt->count[WAL_COEX_PROF_LE_AUDIO] != 0 && audio_differs) {
            t = k_thr_audio;
            // Clearing the flag ends the heavy hold in next_state within the same tick, as the
            // tick chooses thresholds before the class.
            m->flags &= (uint8_t)~WAL_COEX_TPUT_AUDIO_PENDING;
        } else if (bt->voice.active != 0) {
            // Differing audio gets here only with a count of 0 and a nonzero high count. The query
            // runs only in that case, and a value below 50 then keeps the defaults although voice
            // is active.
            t = audio_differs && wal_coex_bt_query(2, 13, 0) < 50 ? k_thr_default : k_thr_voice;
        }
    }
    memcpy(m->thr, t, sizeof(m->thr));
}

/* The next state from the load (percent) as the thresholds and holds say. */
uint32_t next_state(const wal_coex_tput_mon *m, uint32_t total, uint32_t cong)
{
    const wal_coex_dev *d = wal_coex_dev_get();
    const wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    const bool sleep_hold = d != nullptr && d->bt_crit != 0;
    const bool heavy_hold =
        (m->flags & WAL_COEX_TPUT_AUDIO_PENDING) != 0 && ivl != nullptr && ivl->base_intvl_us <= WAL_COEX_HEAVY_HOLD_US;
    // Congestion over 100 percent cannot be a share of real time, so the class stays as it was,
    // whatever the holds say.
    if (cong > WAL_COEX_CONG_MAX_PCT)
        return m->state;
    const uint64_t both = (uint64_t)total + cong;
    // thr[0] and thr[1] bound the WLAN load, thr[2] and thr[3] the load plus congestion. With the
    // defaults, a total of 15 and congestion of 10 sum to 25, inside both bands, so the previous
    // class is kept; either hold turns that into heavy.
    if (total > m->thr[0]) {
        if (total <= m->thr[1] && both > m->thr[2] && both <= m->thr[3] && !sleep_hold && !heavy_hold)
            return m->state;
        return WAL_COEX_TPUT_HEAVY;
    }
    // With the defaults, 10 and 10 sum to 20 and give light, while 10 and 15 sum to 25 and give
    // heavy. The sleep hold skips this branch and the audio hold answers heavy in it.
    if (both <= m->thr[2] && !sleep_hold)
        return heavy_hold ? WAL_COEX_TPUT_HEAVY : WAL_COEX_TPUT_LIGHT;
    return WAL_COEX_TPUT_HEAVY;
}

}  // namespace

/* ---- statistics dump --------------------------------------------------------------------------- */

void wal_coex_stats_dump(uint32_t mask)
{
    const uint32_t mac = wal_coex_mac();
    if (mac >= WAL_COEX_NUM_MACS) {
        WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "COEX_STATS_BT: Invalid mac ID %d", mac);
        return;
    }
    if ((mask & WAL_COEX_STATS_PDG) != 0) {
        // The words are packed bytes: 0x04030201 in the first logs Ant 1, Bw 2, Pwr 3 and Mcs 4.
        const uint32_t a = g_pdg[mac][0], b = g_pdg[mac][1];
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_STATS_PDG_CNTRS: COEX STATS PDG CNTRS Ant %d Mcs %d Pwr %d Bw %d TxWin %d RxWin %d",
                 a & 0xFFu,
                 a >> 24,
                 a >> 16 & 0xFFu,
                 a >> 8 & 0xFFu,
                 b & 0xFFu,
                 b >> 8 & 0xFFu);
    }
    if ((mask & WAL_COEX_STATS_CONC) == 0)
        return;
    uint32_t v[24];
    for (uint32_t i = 0; i < 24; i++) {
        const uint32_t w = hwio_read(CXC_BASE + k_conc[i].off);
        v[i] = k_conc[i].hi ? w >> 16 : w & 0xFFFFu;
    }
    // The clear follows the whole loop; done earlier, it would wipe registers that are still to be
    // read into v[].
    hwio_write(CXC_CONC_CLEAR, WAL_COEX_CONC_CLEAR_ALL);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_STATS_CONC_CNTRS: bt_tx_req %u bt_rx_req %u bt_rx_wl_rx %u bt_tx_wl_rx %u bt_rx_wl_tx %u "
             "bt_tx_wl_tx %u resp_tx_start %u fes_end %u",
             v[0],
             v[1],
             v[2],
             v[3],
             v[4],
             v[5],
             v[6],
             v[7]);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_STATS_CONC_CNTRS: nack_schd_bt %u nack_current_bt %u nack_other_wlan_tx %u nack_lcmh %u "
             "resp_conc_wlan_tx %u resp_alt %u resp_default %u resp_tx_end %u",
             v[8],
             v[9],
             v[10],
             v[11],
             v[12],
             v[13],
             v[14],
             v[15]);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_STATS_CONC_CNTRS: fes_tx_end %u fes_tx_start %u tx_flush %u tbtt %u wl_in_tx_abort %u "
             "wl_tx_auto_resp_req %u wl_tx_req_ack %u wl_tx_req %u",
             v[16],
             v[17],
             v[18],
             v[19],
             v[20],
             v[21],
             v[22],
             v[23]);
}

void wal_coex_pdg_set(uint32_t mac, uint32_t word_a, uint32_t word_b)
{
    if (mac < WAL_COEX_NUM_MACS) {
        g_pdg[mac][0] = word_a;
        g_pdg[mac][1] = word_b;
    }
}

/* ---- throughput monitor ---------------------------------------------------------------------- */

wal_coex_tput_mon *wal_coex_tput_mon_get(uint32_t mac) { return mac < WAL_COEX_NUM_MACS ? &g_mon[mac] : nullptr; }

void wal_coex_tput_mon_init(void)
{
    for (uint32_t m = 0; m < WAL_COEX_NUM_MACS; m++) {
        wal_coex_tput_mon &t = g_mon[m];
        t = wal_coex_tput_mon{};
        t.period_us = WAL_COEX_TPUT_PERIOD_US;
        plat_timer_init(&t.timer, tick_cb, m);
        t.mac = (uint8_t)m;
        // Starting at heavy means that a first light result already counts as a change and raises
        // the stimulus, while a first heavy one does not.
        t.state = t.prev_state = WAL_COEX_TPUT_HEAVY;
        memcpy(t.thr, k_thr_default, sizeof(t.thr));
    }
}

// Starts or stops one MAC's sampling timer. Without a BT device, or with a link_kind other than 2,
// the call changes nothing in either direction.
void wal_coex_tput_mon_enable(uint32_t enable, uint32_t mac)
{
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    wal_coex_tput_mon *t = wal_coex_tput_mon_get(mac);
    if (t == nullptr || bt == nullptr || bt->link_kind != 2)
        return;
    cmnos_timer_disarm(&t->timer);
    if (enable != 0) {
        // Phase 0 makes the next tick take a new baseline; otherwise its difference would span the
        // time the monitor was off.
        t->phase = 0;
        (void)wal_coex_timer_start(&t->timer, t->period_us, 1);
    } else {
        wal_coex_mac_state *ms = wal_coex_mac_state_get(mac);
        if (ms != nullptr)
            ms->coex_pwr_state = 0;
    }
    t->enabled = (uint8_t)(enable != 0);
}

void COEX_WIFI_TPUT_SET_STATS_TMR(uint32_t period_us)
{
    const uint32_t mac = wal_coex_mac();
    wal_coex_tput_mon *t = wal_coex_tput_mon_get(mac);
    if (t == nullptr || wal_soc_get_num_macs() == 0 || period_us == 0)
        return;
    t->period_us = period_us;
    (void)wal_coex_timer_start(&t->timer, period_us, 1);
    t->enabled = 1;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_WIFI_TPUT_SET_STATS_TMR: monitor_period_us(%u) stats_timer_flag(%u)",
             period_us,
             (uint32_t)t->enabled);
}

// Accepts a wake to state 2 and a sleep to state 1 or 3; other pairs, and a state equal to the
// stored one, return with nothing stored or reported. A nonzero vote mode leaves the monitor
// alone, but the change is still passed on.
void wal_coex_tput_mon_power(uint32_t event, uint32_t mac, uint32_t new_state)
{
    wal_coex_mac_state *ms = wal_coex_mac_state_get(mac);
    if ((event != WAL_COEX_PWR_SLEEP && event != WAL_COEX_PWR_WAKE) || ms == nullptr)
        return;
    wal_coex_power_rec r{mac, new_state, event, 0};
    if (new_state == ms->power_state)
        return;
    const bool mode = *wal_coex_vote_mode() != 0;
    if (event == WAL_COEX_PWR_WAKE && new_state == 2) {
        // Asked before the new state is stored, so the answer describes the time before this wake.
        // The sleep branch stores first, so its question is asked with this MAC's new state in
        // place.
        r.all_asleep = wal_coex_all_macs_asleep();
        ms->power_state = 2;
        if (!mode)
            wal_coex_tput_mon_enable(1, mac);
    } else if (event == WAL_COEX_PWR_SLEEP && (new_state == 1 || new_state == 3)) {
        ms->power_state = new_state;
        r.all_asleep = wal_coex_all_macs_asleep();
        if (!mode)
            wal_coex_tput_mon_enable(0, mac);
    } else {
        return;
    }
    WAL_COEX_POWER_CHANGE(&r);
}

void wal_coex_pdev_power_evt(void *obj, void *evt, void *arg)
{
    (void)arg;
    const wal_pdev *p = (const wal_pdev *)obj;
    const wal_pdev_event *e = (const wal_pdev_event *)evt;
    if (p == nullptr || e == nullptr)
        return;
    uint32_t state;
    memcpy(&state, e->payload + 4, sizeof(state));
    const uint32_t ev = e->event_id == WAL_PDEV_EVT_POWER_DOWN ? WAL_COEX_PWR_SLEEP
                        : e->event_id == WAL_PDEV_EVT_POWER_UP ? WAL_COEX_PWR_WAKE
                                                               : 0u;
    wal_coex_tput_mon_power(ev, p->mac_id, state);
}

void wal_coex_tput_mon_power_register(void)
{
    const uint32_t n = wal_soc_get_num_macs();
    for (uint32_t m = 0; m < n && m < WAL_COEX_NUM_MACS; m++) {
        wal_pdev *p = wal_soc_get_pdev(m);
        if (p != nullptr)
            (void)wal_pdev_register_event_handler(
                p, wal_coex_pdev_power_evt, nullptr, WAL_PDEV_EVT_POWER_DOWN | WAL_PDEV_EVT_POWER_UP);
    }
}

// The output is zeroed first, so a MAC without a pdev or a failed counter read leaves zeros and
// not stale values.
void wal_coex_tput_mon_sample(uint32_t mac, wal_coex_cca_sample *out)
{
    if (out == nullptr)
        return;
    *out = wal_coex_cca_sample{};
    uint32_t w[16] = {};
    wal_pdev *p = mac < wal_soc_get_num_macs() ? wal_soc_get_pdev(mac) : nullptr;
    if (p != nullptr && wal_pdev_get_cca_counters_ext(p, w) == 0) {
        out->tx_frame = w[WAL_CU_TX];
        out->rx_frame = w[WAL_CU_RX];
        out->cca_busy = w[WAL_CU_BUSY];
        out->my_rx = w[WAL_CU_MY_RX];
        out->cycle = w[WAL_CU_CYCLE];
        out->wlan_busy = w[WAL_CU_VIRT_CCA];
    }
    if (mac > 1 || (hwio_read(CXC_OBSS_CTRL) & WAL_COEX_OBSS_ON) == 0)
        return;
    const uint32_t obss = hwio_read(mac == 0 ? CXC_OBSS_MAC0 : CXC_OBSS_MAC1);
    // All ones is still handed back to the caller after bit 6 is set, because the tick counts two
    // such samples in a row as stuck.
    if (obss == 0xFFFFFFFFu)
        whal_coex_reg_set(CXC_OBSS_CTRL, whal_coex_bit(WAL_COEX_OBSS_STUCK_BIT));
    out->obss = obss;
}

void wal_coex_tput_mon_tick(uint32_t mac)
{
    wal_coex_tput_mon *t = wal_coex_tput_mon_get(mac);
    if (t == nullptr || mac != wal_coex_mac() || wal_soc_get_num_macs() == 0)
        return;
    thresholds(t);
    const uint32_t now = now_us();
    const uint32_t tx = hwio_read(CXC_TX_BUSY), rx = hwio_read(CXC_RX_BUSY);
    if (t->phase == 0) {
        t->t0_us = now;
        t->tx0 = tx;
        t->rx0 = rx;
        wal_coex_tput_mon_sample(mac, &t->s0);
        t->phase = 1;
        return;
    }
    wal_coex_cca_sample s1;
    wal_coex_tput_mon_sample(mac, &s1);
    // Busy time that reception does not explain. Differences of 30000 busy, 5000 rx_frame and 5000
    // my_rx leave 20000, which over 100000 cycles is 20 percent; a negative remainder becomes 0 in
    // pct.
    const int64_t cong_raw =
        delta(t->s0.cca_busy, s1.cca_busy) - delta(t->s0.rx_frame, s1.rx_frame) - delta(t->s0.my_rx, s1.my_rx);
    // The added 1 keeps the divisor positive when the cycle counter stood still. A remainder of 5
    // then gives 500 percent, and next_state answers that by keeping the old class.
    const int64_t cycles = delta(t->s0.cycle, s1.cycle) + 1;
    const uint32_t cong = pct(cong_raw, cycles);
    const int64_t wifi_raw =
        delta(t->s0.wlan_busy, s1.wlan_busy) - delta(t->s0.rx_frame, s1.rx_frame) - delta(t->s0.my_rx, s1.my_rx);
    const uint32_t cong_wifi = pct(wifi_raw, cycles);
    if (t->s0.obss == 0xFFFFFFFFu && s1.obss == 0xFFFFFFFFu)
        t->stuck++;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_WIFI_TPUT_MON_CONG congestion_raw %u curr_bt_tx_cca_med_usage_cnt_raw %u delta_bt_tx_discount %u "
             "congestion_percent %u congestion_percent_wifi %u stuck %u",
             (uint32_t)(cong_raw > 0 ? cong_raw : 0),
             0u,
             0u,
             cong,
             cong_wifi,
             t->stuck);
    const int64_t period = t->period_us != 0 ? t->period_us : WAL_COEX_TPUT_PERIOD_US;
    const uint32_t txp = pct(delta(t->tx0, tx), period), rxp = pct(delta(t->rx0, rx), period);
    const uint32_t total = txp + rxp;
    t->last_total = total;
    t->last_cong = cong;
    const uint32_t prev = t->state;
    const uint32_t st = next_state(t, total, cong);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_WIFI_TPUT_MON_CCA: [mac|prv_wifi_state|curr_wifi_state](0x%03x) "
             "[tx_percentage|rx_percentage](0x%02x) cca_busy_usec(%u) my_rx_frame_usec(%u) rx_Frame_usec(%u) "
             "cycle_cnt(%u) tx_frame_usec(%u) congestion_percent (%u) ccaObssUsec(%u)",
             mac * 256u + (prev & 0xFu) * 16u + (st & 0xFu),
             (txp & 0xFFu) * 256u + (rxp & 0xFFu),
             s1.cca_busy,
             s1.my_rx,
             s1.rx_frame,
             s1.cycle,
             s1.tx_frame,
             cong,
             s1.obss);
    t->s0 = s1;
    t->t0_us = now;
    t->tx0 = tx;
    t->rx0 = rx;
    t->prev_state = prev;
    t->state = st;
    // Raised last, after the new class and baseline are stored, so that work started by the
    // stimulus finds the current state.
    if (st != prev)
        WAL_COEX_MNGR(2, 57, mac < 32 ? 1u << mac : 0u);
}

// Tries a classification without storing anything, using the thresholds chosen last. A MAC out of
// range gives 0, which is neither class.
uint32_t wal_coex_tput_mon_classify(uint32_t mac, uint32_t total_pct, uint32_t cong_pct)
{
    wal_coex_tput_mon *t = wal_coex_tput_mon_get(mac);
    return t != nullptr ? next_state(t, total_pct, cong_pct) : 0u;
}
