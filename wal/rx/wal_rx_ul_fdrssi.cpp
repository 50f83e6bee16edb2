/*
 * Uplink FDRSSI and MU-MIMO EVM reports.  See wal_rx_ul_fdrssi.h.
 *
 * Each pass takes one completed element of ring 11 at a time, works on the
 * report in its buffer and gives the buffer back to the baseband at once,
 * so at most one report is off the ring; a descriptor the report completed
 * goes to the trigger completion after its buffer went back.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_rx_ul_fdrssi"

#include "wal/wal_rx_ul_fdrssi.h"

#include <cmath>
#include <cstring>

#include "chips/int/phy.h"
#include "phy/phyrf_pcss.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_rx_ul_trig.h"
#include "wal/wal_rx_user.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_send_selfgen.h"

#define FDR_LOG_MODULE 0x49
#define FDR_LOG_INFO 3

namespace {

constexpr uint32_t k_ring = PHY_PCSS_RING_UL_REPORT;
constexpr uint32_t k_bufs = PHY_UL_RPT_BUFS;
constexpr uint32_t k_no_fdrssi = 1u << 4; /* the descriptor's option byte */
constexpr uint32_t k_bw_no_evm = 4;       /* 320 MHz: no stream EVM */
constexpr uint32_t k_user_word_off = 4;   /* the user entry's word per bandwidth */
constexpr uint32_t k_user_pwr_off = 26;   /* the user entry's per-chain power bytes */
constexpr uint32_t k_nss_shift = 4, k_nss_mask = 7;
constexpr uint32_t k_sig_steps = 100;
constexpr int32_t k_sig_ref_base = 12;
constexpr uint32_t k_evm_bits = 24;
constexpr uint32_t k_evm_db4_per_bit = 12;
constexpr uint32_t k_evm_m_min = 128, k_evm_m_max = 255;

struct pdev_state {
    wal_rx_ul_fdrssi_stats st;
    uint8_t *buf[k_bufs];
    uint64_t bus[k_bufs];
    uint8_t mode;
    uint8_t busy;
};
pdev_state g_state[WAL_SOC_MAX_PDEVS];

pdev_state *state_of(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS ? &g_state[pdev->mac_id] : nullptr;
}

/* The signal-power steps, 0.25 dB apart from 1992 down, the last ten
 * 10 to 1; built once. */
uint16_t g_sig_steps[k_sig_steps];
float g_log_m[k_evm_m_max - k_evm_m_min + 1]; /* 40 x log10(m / 256) */
bool g_tables;

void tables_build()
{
    if (g_tables)
        return;
    constexpr uint32_t tail = 10;
    for (uint32_t i = 0; i < k_sig_steps; i++) {
        if (i >= k_sig_steps - tail)
            g_sig_steps[i] = (uint16_t)(k_sig_steps - i);
        else
            g_sig_steps[i] = (uint16_t)std::lround(1992.0 * std::pow(10.0, -0.025 * (double)i));
    }
    for (uint32_t m = k_evm_m_min; m <= k_evm_m_max; m++)
        g_log_m[m - k_evm_m_min] = (float)(40.0 * std::log10((double)m / 256.0));
    g_tables = true;
}

uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

/* The lent buffer at bus address a, or -1. */
int32_t buf_of(const pdev_state *s, uint64_t a)
{
    for (uint32_t i = 0; i < k_bufs; i++)
        if (s->buf[i] != nullptr && s->bus[i] == a)
            return (int32_t)i;
    return -1;
}

int32_t float_round(float v) { return (int32_t)std::lround(v); }

/* The descriptor's word for bandwidth code bw of user u (0 without one). */
uint32_t user_word(const wal_tx_selfgen_desc *d, uint32_t u, uint32_t bw)
{
    const uint8_t *e = u < WAL_SELFGEN_REC_USERS ? d->user_buf[u] : nullptr;
    if (e == nullptr || bw >= WAL_SELFGEN_BWS)
        return 0;
    return (uint32_t)e[k_user_word_off + 4 * bw] | e[k_user_word_off + 4 * bw + 1] << 8;
}

void fdrssi(wal_pdev *pdev, wal_rx_ul_fdrssi_stats *st, const uint8_t *r, wal_tx_selfgen_desc *d, uint32_t users,
            uint32_t bw)
{
    const uint32_t word = rd32(r + PHY_UL_RPT_EVM_WORD_OFF);
    const bool su = (word & PHY_UL_RPT_SU) != 0;
    uint32_t *table = su ? st->su_power : st->mu_power;
    const int32_t ref = r[PHY_UL_RPT_PWR_REF_OFF];
    const uint32_t mask = pdev->rx_chainmask;
    for (uint32_t u = 0; u < WAL_UL_RPT_USERS && u < users; u++) {
        const uint8_t *c = r + PHY_UL_RPT_FDRSSI_OFF + 4 * u;
        uint32_t active = 0;
        for (uint32_t k = 0; k < WAL_UL_RPT_CHAINS; k++)
            active += c[k] != 0 ? 1u : 0u;
        if (active == 0) {
            table[u] = 0;
            continue;
        }
        uint8_t *e = u < WAL_SELFGEN_REC_USERS ? d->user_buf[u] : nullptr;
        uint32_t w = 0;
        for (uint32_t k = 0; k < WAL_UL_RPT_CHAINS; k++) {
            const int8_t p = wal_ul_power_calc(pdev, ref, bw, c[k], mask, !su && active <= 1 ? 1u : 0u);
            w |= (uint32_t)(uint8_t)p << (8 * k);
            if (e != nullptr)
                e[k_user_pwr_off + k] = (uint8_t)p;
        }
        table[u] = w;
    }
}

void evm(wal_rx_ul_fdrssi_stats *stats, const uint8_t *r, const wal_tx_selfgen_desc *d, uint32_t users, uint32_t bw)
{
    const uint32_t word = rd32(r + PHY_UL_RPT_EVM_WORD_OFF);
    const uint32_t sig = word & PHY_UL_RPT_SIG_PWR_MASK;
    if (sig == 0 || bw >= k_bw_no_evm)
        return;
    const bool su = (word & PHY_UL_RPT_SU) != 0;
    const int32_t S = wal_rx_ul_evm_sig_ref(sig);
    static const uint8_t k_pilots[k_bw_no_evm] = {8, 16, 16, 32};
    const uint32_t P = k_pilots[bw];
    uint32_t at = 0; /* raw EVM words read */
    for (uint32_t u = 0; u < WAL_UL_RPT_USERS && u < users; u++) {
        uint32_t nss = (user_word(d, u, bw) >> k_nss_shift & k_nss_mask) + 1u;
        if (nss > WAL_UL_EVM_STREAMS)
            nss = WAL_UL_EVM_STREAMS;
        for (uint32_t st = 0; st < nss; st++) {
            float mean = 0.0f;
            for (uint32_t p = 0; p < P; p++) {
                if (at >= PHY_UL_RPT_EVM_WORDS) {
                    stats->evm_cut++;
                    return;
                }
                const uint32_t raw = rd32(r + PHY_UL_RPT_EVM_OFF + 4 * at++);
                const uint32_t db4 = wal_rx_ul_evm_sig_pwr_db4(raw);
                const int32_t evm_db4 = float_round((float)((int32_t)db4 - S) * 0.25f);
                mean += (float)evm_db4 / (float)P;
            }
            if (!su)
                stats->mu_evm[u][st] = (int8_t)(int32_t)mean;
        }
    }
}

/* Works on the report in buffer i; the descriptor to complete, or null. */
wal_tx_selfgen_desc *report(wal_pdev *pdev, pdev_state *s, uint32_t i)
{
    const uint8_t *r = s->buf[i];
    const uint32_t head = (uint32_t)r[PHY_UL_RPT_DESC_OFF] | r[PHY_UL_RPT_DESC_OFF + 1] << 8;
    s->st.history[s->st.history_next] = rd32(r);
    s->st.history_next = (s->st.history_next + 1) % WAL_UL_RPT_HISTORY;
    if (!(head & PHY_UL_RPT_DESC_TRIG)) {
        s->st.no_trig++;
        return nullptr;
    }
    wal_tx_selfgen_desc *d = wal_tx_selfgen_desc_by_index(pdev, head & PHY_UL_RPT_DESC_INDEX_MASK);
    if (d == nullptr) {
        s->st.no_desc++;
        return nullptr;
    }
    /* Descriptors the transmit path posted since join the pending list
     * first, so that the mark finds this one. */
    wal_rx_ul_trig_ring_handler(pdev);
    wal_rx_ul_trig_mark(pdev, d, UL_TRIG_F_FDRSSI_RX);
    return wal_rx_ul_report_apply(pdev, &s->st, r, PHY_UL_RPT_BYTES, d, wal_rx_ul_trig_bw(pdev, d)) ? d : nullptr;
}

}  // namespace

uint32_t wal_rx_ul_report_apply(wal_pdev *pdev, wal_rx_ul_fdrssi_stats *st, const uint8_t *r, uint32_t len,
                                wal_tx_selfgen_desc *d, uint32_t bw)
{
    if (pdev == nullptr || st == nullptr || r == nullptr || d == nullptr || len < PHY_UL_RPT_BYTES)
        return 0;
    tables_build();
    const uint32_t check = r[PHY_UL_RPT_CHECK_OFF], users = r[PHY_UL_RPT_USERS_OFF];
    if ((d->id & 0xFFu) != check) {
        WLAN_LOG(
            FDR_LOG_MODULE,
            FDR_LOG_INFO,
            "FDRSSI Skip: Alloc count check failed - Alloc cnt : %x Alloc cnt from uCode : %x, num_ul_user = %u \n",
            d->id & 0xFFu,
            check,
            users);
        st->check_fail++;
        return 0;
    }
    if (users == 0) {
        st->no_users++;
        return 0;
    }
    if (users > d->num_users) {
        cmnos_error_trace_record();
        st->too_many_users++;
        return 0;
    }
    if (d->seq_byte & k_no_fdrssi) {
        st->no_fdrssi_opt++;
        return 0;
    }
    fdrssi(pdev, st, r, d, users, bw);
    evm(st, r, d, users, bw);
    st->processed++;
    return 1;
}

wal_rx_ul_fdrssi_stats *wal_rx_ul_fdrssi_stats_get(const wal_pdev *pdev)
{
    pdev_state *s = state_of(pdev);
    return s != nullptr ? &s->st : nullptr;
}

void wal_rx_ul_fdrssi_mode_set(wal_pdev *pdev, uint32_t on)
{
    pdev_state *s = state_of(pdev);
    if (s == nullptr)
        return;
    const bool was = s->mode != 0;
    s->mode = on ? 1u : 0u;
    if (on && !was)
        wal_rx_ul_report_bufs_post(pdev);
}

uint32_t wal_rx_ul_fdrssi_mode(const wal_pdev *pdev)
{
    const pdev_state *s = state_of(pdev);
    return s != nullptr ? s->mode : 0u;
}

uint64_t wal_rx_ul_report_buf_bus(const wal_pdev *pdev, uint32_t i)
{
    const pdev_state *s = state_of(pdev);
    return s != nullptr && i < k_bufs && s->buf[i] != nullptr ? s->bus[i] : 0u;
}

void wal_rx_ul_report_bufs_post(wal_pdev *pdev)
{
    pdev_state *s = state_of(pdev);
    if (s == nullptr || pdev->phy == nullptr)
        return;
    uint64_t elems[k_bufs];
    uint32_t n = 0;
    for (uint32_t i = 0; i < k_bufs; i++) {
        if (s->buf[i] == nullptr) {
            auto *b = static_cast<uint8_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, PHY_UL_RPT_BYTES, 8));
            uint64_t bus = 0;
            if (b == nullptr || !platform_virt_to_phys_ok((uint32_t)(uintptr_t)b, &bus))
                continue;
            memset(b, 0, PHY_UL_RPT_BYTES);
            s->buf[i] = b;
            s->bus[i] = bus;
        }
        elems[n++] = s->bus[i] | PHY_PCSS_ELEM_HANDED;
    }
    if (n == 0)
        return;
    hcaBbCmd_pcssIf_1104(pdev->phy, k_ring, elems, n);
    s->st.posts += n;
    /* Ring 11's interrupt raises signal 11 of "WLAN BE" (the thread table
     * binds it) once the interrupt controller takes it: registered once
     * with each controller, by the first pdev that lends its buffers. */
    static const void *registered_with = nullptr;
    const void *ctrl = cmnos_intr_ctrl_handle_get();
    if (ctrl != nullptr && ctrl != registered_with && cmnos_intr_attach(PHYRF_PCSS_UL_RPT_IRQ, nullptr) == 0)
        registered_with = ctrl;
    (void)cmnos_intr_enable(PHYRF_PCSS_UL_RPT_IRQ);
}

void wal_rx_ul_fdrssi_process(wal_pdev *pdev)
{
    pdev_state *s = state_of(pdev);
    if (s == nullptr || pdev->phy == nullptr || s->busy)
        return;
    s->busy = 1;
    tables_build();
    for (;;) {
        uint32_t count = 1;
        uint64_t *e = hcaBbCmd_pcssIf_1107(pdev->phy, k_ring, &count);
        if (e == nullptr || count == 0)
            break;
        const uint64_t a = *e & PHY_PCSS_ELEM_ADDR_MASK & ~PHY_PCSS_ELEM_HANDED;
        *e = 0;
        const int32_t i = a != 0 ? buf_of(s, a) : -1;
        wal_tx_selfgen_desc *done = nullptr;
        if (i < 0) {
            /* Not one of ours: nothing is read, and the slot goes back
             * empty. */
            s->st.bad_elems++;
        } else {
            s->st.reports++;
            done = report(pdev, s, (uint32_t)i);
            *e = s->bus[i] | PHY_PCSS_ELEM_HANDED;
        }
        hcaBbCmd_pcssIf_1109(pdev->phy, k_ring, 1);
        if (done != nullptr)
            wal_rx_uplink_ppdu_done(pdev, nullptr, done);
    }
    s->busy = 0;
}

uint32_t wal_rx_ul_fdrssi_sig(void *arg)
{
    (void)arg;
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++)
        if (wal_pdev *p = wal_soc_get_pdev(i))
            wal_rx_ul_fdrssi_process(p);
    return CMNOS_SIG_RES_CONTINUE;
}

int32_t wal_rx_ul_evm_sig_ref(uint32_t sig_pwr)
{
    tables_build();
    /* The first step at or below the value, by binary search over the
     * descending steps; values below the last step take the last. */
    uint32_t lo = 0, hi = k_sig_steps - 1;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (g_sig_steps[mid] <= sig_pwr)
            hi = mid;
        else
            lo = mid + 1;
    }
    return (int32_t)lo - k_sig_ref_base;
}

uint32_t wal_rx_ul_evm_sig_pwr_db4(uint32_t raw)
{
    tables_build();
    uint32_t n = 0;
    for (uint32_t v = raw; v > 1; v >>= 1)
        n++;
    uint32_t m = n >= 7 ? raw >> (n - 7) : raw << (7 - n);
    if (m < k_evm_m_min)
        m = k_evm_m_min;
    if (m > k_evm_m_max)
        m = k_evm_m_max;
    const int32_t l = float_round(g_log_m[m - k_evm_m_min]);
    const uint32_t bits = n <= k_evm_bits ? k_evm_bits - n : 0u;
    return (uint32_t)(l < 0 ? -l : l) + k_evm_db4_per_bit * bits;
}

void wal_rx_ul_fdrssi_reset(void)
{
    for (pdev_state &s : g_state) {
        s.st = wal_rx_ul_fdrssi_stats{};
        s.mode = 0;
        s.busy = 0;
    }
}
