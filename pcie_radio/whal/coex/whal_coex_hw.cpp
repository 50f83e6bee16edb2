/*
 * Coexistence block control of the PCIe-radio image (see whal_coex_hw.h).
 * The contexts are created once at the MAC layer's attach; every operation
 * checks for them first, so a call before the attach changes nothing.
 */
#include "pcie_radio/whal/coex/whal_coex_hw.h"

#include <cstring>

#include "chips/pcie/coex.h"
#include "pcie_radio/phyrf/phyrf_coex.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/whal/coex/whal_coex_io.h"
#include "pcie_radio/whal/coex/whal_hwsch_coex.h"
#include "pcie_radio/whal/coex/whal_mci.h"
#include "pcie_radio/whal/whal_beacon.h"
#include "pcie_radio/whal/whal_dev.h"

whal_coex_hw *g_whal_coex_hw;
whal_coex_state *g_whal_coex_state;
mws_ctx *g_mws_ctx;

void whal_coex_forget(void)
{
    g_whal_coex_hw = nullptr;
    g_whal_coex_state = nullptr;
    g_whal_mci_ctx = nullptr;
    g_mws_ctx = nullptr;
}

namespace {

/* Writes 0xA20060 with the bits of clear cleared and those of set set; every
 * write also clears bits 10, 11, 30 and 31. */
void ctrl_write(uint32_t clear, uint32_t set) { coex_rmw(COEX_CTRL, clear | COEX_CTRL_ALWAYS_CLEARED, set); }

void opt_bit(uint32_t bit, uint32_t on) { ctrl_write(1u << bit, on ? 1u << bit : 0); }

}  // namespace

void whal_coex_ctx_alloc(void)
{
    if (g_whal_coex_hw == nullptr) {
        g_whal_coex_hw = static_cast<whal_coex_hw *>(cmnos_allocram_default(sizeof(whal_coex_hw)));
        g_whal_coex_state = static_cast<whal_coex_state *>(cmnos_allocram_default(sizeof(whal_coex_state)));
    }
    if (g_whal_coex_hw == nullptr || g_whal_coex_state == nullptr) {
        g_whal_coex_hw = nullptr;
        g_whal_coex_state = nullptr;
        return;
    }
    whal_coex_hw *h = g_whal_coex_hw;
    memset(h, 0, sizeof *h);
    h->num_macs = 1;
    h->mci_opt = 1;
    h->sched_opt = 3;
    h->sched_coex_a = 0xFFFF;
    h->sched_coex_b = 0xFFFF;
    h->sched_coex_byte = 255;
    h->mac_coex_mask = 0xFFFF;
    h->wci2_drain_limit = WHAL_COEX_WCI2_DRAIN_LIMIT;
    for (whal_coex_tpc_band &b : h->tpc)
        b.limit = WHAL_COEX_TPC_NONE;
    whal_coex_state *s = g_whal_coex_state;
    memset(s, 0, sizeof *s);
    s->coex_mac = WHAL_COEX_MAC_NONE;
    s->cur_band = WHAL_COEX_BAND_NONE;
    s->dev = whal_default_dev();
}

void whal_coex_enable(uint32_t on, uint32_t cache)
{
    ctrl_write(COEX_CTRL_ENABLE, on ? COEX_CTRL_ENABLE : 0);
    if (cache && g_whal_coex_state != nullptr)
        g_whal_coex_state->enable = on ? 1 : 0;
}

uint32_t whal_coex_get_idle_word(void)
{
    if (coex_rd(COEX_CTRL) & COEX_CTRL_ENABLE)
        return 0;
    return g_whal_mci_ctx != nullptr ? g_whal_mci_ctx->in_blanking : 0;
}

void whal_coex_set_bit15(uint32_t value) { ctrl_write(1u << 15, value == 1 ? 1u << 15 : 0); }
void whal_coex_set_opt_bit6(uint32_t on) { opt_bit(6, on); }
void whal_coex_set_opt_bit5(uint32_t on) { opt_bit(5, on); }
void whal_coex_set_opt_bit3(uint32_t on) { opt_bit(3, on); }
void whal_coex_set_opt_bit1(uint32_t on) { opt_bit(1, on); }

void whal_coex_set_a20064(uint32_t value) { coex_rmw(COEX_CTRL2, 0xFu << 12 | 1u << 31, (value & 0xFu) << 12); }

/* Every write of 0xA20068 clears bits 20-23. */
void whal_coex_set_a20068(uint32_t value) { coex_rmw(COEX_CTRL3, 0xFFFu | 0xFu << 20, value & 0xFFFu); }

void whal_coex_set_a20070(uint32_t on)
{
    uint32_t v = 0;
    if (on) {
        const uint32_t n = g_whal_mci_ctx != nullptr ? g_whal_mci_ctx->sched_entries : 0;
        v = n == 0 ? 15u : (n - 1) & 63u;
    }
    coex_rmw(COEX_SCHED_CNT, 0x3Fu, v);
}

void whal_coex_set_band_fields(uint32_t a, uint32_t b)
{
    coex_field(COEX_BAND_FIELDS, 16, 23, a);
    coex_field(COEX_BAND_FIELDS, 8, 15, b);
}

void whal_coex_pulse_a20130(void)
{
    coex_rmw(COEX_BAND_FIELDS, 0, 1u << 1);
    coex_rmw(COEX_BAND_FIELDS, 1u << 1, 0);
}

void whal_coex_prio_regs(uint32_t on)
{
    for (uint32_t i = 0; i < COEX_PRIOS; i++)
        coex_rmw(COEX_PRIO0 + 4 * i, 0xFF000000u | 0xFFFFFFu, on ? COEX_PRIO_ON_VALUE : 0);
    coex_wr(COEX_PRIO_ON, on ? 255u : 0u);
    whal_coex_set_opt_bit5(on);
    whal_coex_set_opt_bit3(on);
    whal_coex_set_opt_bit1(on);
}

void whal_coex_set_weights(const uint32_t *words)
{
    coex_seq_begin();
    for (uint32_t i = 0; i < COEX_WEIGHTS; i++)
        coex_seq_masked(COEX_WEIGHT0 + 4 * i, words[i], 0xFFFFFFFFu);
    coex_seq_end();
}

namespace {

void tpc_band(whal_coex_tpc_band &b, uint32_t power, uint32_t set)
{
    b.entry[0] = static_cast<uint16_t>(power * 2);
    b.limit = WHAL_COEX_TPC_NONE;
    b.mask = static_cast<uint16_t>((b.mask & ~1u) | (set ? 1u : 0u));
    for (uint32_t m = 0; m < WHAL_COEX_MODULES; m++)
        if ((b.mask & (1u << m)) && b.entry[m] < b.limit)
            b.limit = b.entry[m];
}

}  // namespace

void whal_coex_tpc_set(uint32_t band, uint32_t power, uint32_t set)
{
    whal_coex_hw *h = g_whal_coex_hw;
    if (h == nullptr)
        return;
    if (band < WHAL_COEX_BANDS)
        tpc_band(h->tpc[band], power, set);
    else
        for (whal_coex_tpc_band &b : h->tpc)
            tpc_band(b, power, set);
    PCIE_LOG(0, 3, "WHAL_COEX_TPC: [update] set:%d, band:%d, module:%d", set, band, 0u);
    const uint32_t status = (h->tpc[0].mask & 0xFu) | (h->tpc[1].mask & 0xFu) << 4 | (h->tpc[2].mask & 0xFu) << 8;
    PCIE_LOG(0,
             3,
             "WHAL_COEX_TPC: [Set] 2G tpc=0x%x, 5G tpc=0x%x, 6G tpc=0x%x, status_6G_5G_2G=0x%x",
             h->tpc[0].limit,
             h->tpc[1].limit,
             h->tpc[2].limit,
             status);
}

void whal_coex_tpc_limit(int32_t *power, uint32_t mac)
{
    if (g_whal_coex_hw == nullptr || g_whal_coex_state == nullptr || power == nullptr || mac != 0)
        return;
    const uint32_t band = g_whal_coex_state->cur_band;
    if (band >= WHAL_COEX_BANDS)
        return;
    const whal_coex_tpc_band &b = g_whal_coex_hw->tpc[band];
    if (b.mask != 0 && *power > static_cast<int32_t>(b.limit))
        *power = b.limit;
}

uint32_t whal_coex_platform_flag(void)
{
    const whal_dev *d = whal_default_dev();
    uint32_t w;
    memcpy(&w, d, sizeof w);
    return (w >> 8) & 0xFFu;
}

void whal_mci_set_coex_band(uint8_t band)
{
    whal_coex_state *s = g_whal_coex_state;
    if (s == nullptr || s->wlan1_band == band)
        return;
    PCIE_LOG(0, 1, "BTCOEX_DBG_MCI_2: Coex Band setting. WLAN1(%d)\n", band);
    s->wlan1_band = band;
    whal_coex_refresh_band();
}

void whal_coex_refresh_band(void)
{
    whal_coex_state *s = g_whal_coex_state;
    if (s == nullptr)
        return;
    s->cur_band = whal_coex_platform_flag() != 0 ? WHAL_COEX_BAND_NONE : s->wlan1_band;
}

void whal_coex_set_wlan_mask(uint32_t mask, uint32_t arg)
{
    whal_coex_state *s = g_whal_coex_state;
    whal_mci_ctx *m = g_whal_mci_ctx;
    if (s == nullptr || m == nullptr || !(m->init_done || s->override_flag == 1))
        return;
    s->wlan_mask = mask;
    s->wlan_mask_copy = whal_coex_platform_flag() != 0 ? 0 : mask;
    whal_mci_power_update(arg);
}

void whal_coex_sync_bt_state(void)
{
    whal_mci_ctx *m = g_whal_mci_ctx;
    if (m == nullptr)
        return;
    const uint8_t awake = coex_rd(MCI_BT_AWAKE) & 1u;
    if (awake == m->bt_awake)
        return;
    m->bt_awake = awake;
    if (m->bt_state != nullptr)
        m->bt_state(awake);
}

void whal_coex_reset(void)
{
    coex_wr(COEX_RESET, COEX_RESET_VALUE);
    coex_wr(COEX_RESET, 0);
    whal_mci_ctx *m = g_whal_mci_ctx;
    if (m != nullptr) {
        m->blank_start = 0;
        m->blank_end = 0;
        m->blank_total = 0;
    }
    whal_mci_int_clear_all();
    if (g_whal_coex_state != nullptr)
        whal_coex_set_2c648(g_whal_coex_state->dev, 0);
    if (m != nullptr)
        m->in_blanking = 0;
}

void whal_coex_log_event(uint32_t value, uint32_t arg, uint32_t mac, uint32_t w0, uint32_t w1, uint32_t w2)
{
    whal_coex_hw *h = g_whal_coex_hw;
    /* MAC 0's log is the only one; the block's own events (MAC 255: no
     * particular MAC) go into it as well. */
    if (h == nullptr || (mac != 0 && mac != WHAL_COEX_MAC_NONE))
        return;
    if (h->evt_index >= WHAL_COEX_EVT_ENTRIES)
        h->evt_index = 0;
    whal_coex_evt &e = h->evt[h->evt_index];
    e.value = value;
    e.arg = arg;
    e.flag = 0;
    e.w[0] = w0;
    e.w[1] = w1;
    e.w[2] = w2;
    e.tsf = whal_read_global_tsf64(whal_default_dev());
    h->evt_index++;
}

void whal_coex_set_pin_words(uint32_t on)
{
    coex_wr(COEX_PIN0, on ? COEX_PIN_ON01 : COEX_PIN_OFF);
    coex_wr(COEX_PIN1, on ? COEX_PIN_ON01 : COEX_PIN_OFF);
    coex_wr(COEX_PIN2, on ? COEX_PIN_ON2 : COEX_PIN_OFF);
}

uint32_t whal_mci_set_coex_weight(uint32_t value)
{
    hca_radio_component *c = whal_coex_device(WHAL_COEX_MAC_NONE);
    if (c == nullptr)
        return 0;
    phyrf_coex_cmd(c, 0x10205u, value);
    return 1;
}

void whal_coex_set_mac0_word(uint32_t mac, uint32_t value)
{
    if (g_whal_coex_hw == nullptr || mac != 0 || mac >= g_whal_coex_hw->num_macs)
        return;
    hwio_write(whal_default_dev()->base + MAC_COEX_2A038, value);
}

void whal_coex_set_2a030(uint32_t mac)
{
    if (mac != 0)
        return;
    const uint32_t a = whal_default_dev()->base + MAC_COEX_2A030;
    hwio_write(a, (hwio_read(a) & 0x3F78u) | 0x80u);
}

void whal_coex_set_2c648(whal_dev *dev, uint32_t on)
{
    if (dev == nullptr || dev->base == 0)
        return;
    const uint32_t a = dev->base + MAC_COEX_BLANK;
    hwio_write(a, (hwio_read(a) & ~(0xFFFFF800u | 2u)) | (on ? 2u : 0u));
}

void whal_coex_set_cfg_bytes(uint32_t value24)
{
    if (g_whal_coex_hw == nullptr)
        return;
    for (uint32_t i = 0; i < 3; i++)
        g_whal_coex_hw->cfg[i] = static_cast<uint8_t>(value24 >> (8 * i));
}

hca_radio_component *whal_coex_device(uint32_t mac)
{
    if (mac != 0 && mac != WHAL_COEX_MAC_NONE)
        return nullptr;
    return hca_radio_component_get(mac, nullptr);
}

uint32_t whal_coex_radio_cmd(uint32_t mac, uint32_t value)
{
    hca_radio_component *c = whal_coex_device(mac);
    if (c == nullptr)
        return 0xFFFFFFFFu;
    return hca_radio_coex_cmd(c, value);
}

void whal_coex_mac_event(whal_dev *dev, uint32_t event, uint32_t value)
{
    if (g_whal_coex_hw == nullptr || g_whal_coex_state == nullptr || g_whal_coex_hw->mac_event_word == 0 || event == 1)
        return;
    const uint32_t mac = dev == whal_default_dev() ? g_whal_coex_state->coex_mac : WHAL_COEX_MAC_NONE;
    whal_mci_mac_power_event(mac, value);
}

void whal_coex_sched_cfg_init(uint32_t mac)
{
    whal_coex_hw *h = g_whal_coex_hw;
    if (h == nullptr || mac != 0)
        return;
    whal_dev *d = whal_default_dev();
    whal_hwsch_set_coex_cfg(d, h->sched_coex_a, h->sched_coex_b);
    whal_hwsch_set_coex_byte(d, h->sched_coex_byte);
    if (h->sched_opt & 2u)
        whal_hwsch_set_coex_prio(d, 1, 13);
    if (h->sched_opt & 1u)
        for (uint32_t sel : {25u, 31u, 69u})
            whal_hwsch_set_coex_prio(d, 1, sel);
    coex_rmw(COEX_SCHED_SEL, 0xFFFFu << 12, 1u << 6);
    coex_rmw(COEX_A211D4, 6u, 0);
    coex_wr(COEX_A20238, 3);
    coex_wr(COEX_A2023C, 3);
}

void whal_coex_mci_powerup_seq(void)
{
    whal_coex_hw *h = g_whal_coex_hw;
    if (h == nullptr)
        return;
    if (h->hooks[4] != nullptr)
        h->hooks[4](1, 0, 0, 1);
    _whal_mci_powerup();
    if (h->hooks[3] != nullptr)
        h->hooks[3](1, 0, 0, 1);
}
