/*
 * Transmit monitor configuration.
 *
 * whalProgTxMonUploadCfg translates the host's TLV selection through four
 * single-bit tables into the five upload registers of the PMAC bank
 * (written only when non-zero), programs the swap and compaction bits of
 * the common bank, the word-mask fields when compaction is on, and the
 * three per-class control registers.  whal_tx_mon_enable switches the
 * monitor; off waits for the PMAC's idle bit (100 polls of 50 us), then
 * requests it (20 polls of 5 us) and counts a forced stop, and clears the
 * enable bit in every outcome.
 */
#include "whal/whal_tx_mon.h"

#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/log/wlan_log.h"

#define WHAL_TX_MON_LOG_MODULE 12u
#define WHAL_TX_MON_LOG_INFO 2u

namespace {

uint32_t g_forced_stops[2];

/* dnCtrl0 from word 1 bits 0 to 7. */
const uint32_t k_dn0[8] = {1u << 0, 1u << 6, 1u << 16, 1u << 24, 1u << 25, 1u << 26, 1u << 27, 1u << 28};
/* Identity tables: bit i of the selection is bit i of the register. */
struct ident_table {
    uint32_t t[32];
    constexpr ident_table() : t()
    {
        for (uint32_t i = 0; i < 32; i++)
            t[i] = 1u << i;
    }
};
constexpr ident_table k_ident;

uint32_t bank(const whal_dev *dev) { return dev->pmac_id == 1 ? WHAL_TX_MON_PMAC1 : WHAL_TX_MON_PMAC0; }

uint32_t field(uint32_t w, uint32_t shift, uint32_t width) { return (w >> shift) & ((1u << width) - 1u); }

void set_bit(uint32_t reg, uint32_t bit, uint32_t on) { hwio_write_masked(reg, 1u << bit, (on & 1u) << bit); }

/* Length code to fields A (bits 1-2) and B (bits 4-5); false leaves both. */
bool len_fields(uint32_t code, uint32_t *a, uint32_t *b)
{
    switch (code) {
    case 0:
        *a = 0;
        *b = 0;
        return true;
    case 1:
        *a = 0;
        *b = 1;
        return true;
    case 2:
        *a = 1;
        *b = 1;
        return true;
    case 4:
        *a = 2;
        *b = 1;
        return true;
    case 7:
        *a = 3;
        *b = 2;
        return true;
    default: return false;
    }
}

}  // namespace

uint32_t whal_tx_mon_bits_low(uint32_t init, uint32_t bits, uint32_t n, const uint32_t *table)
{
    for (uint32_t i = 0; i < n && i < 32; i++)
        if (bits & (1u << i))
            init |= table[i];
    return init;
}

uint32_t whal_tx_mon_bits_high(uint32_t first, uint32_t bits, const uint32_t *table)
{
    uint32_t v = 0;
    for (uint32_t i = first; i < 32; i++)
        if (bits & (1u << i))
            v |= table[i];
    return v;
}

void whalProgTxMonUploadCfg(const whal_dev *dev, const whal_tx_mon_upload_cfg *cfg)
{
    const uint32_t *w = cfg->w;
    const uint32_t w0 = w[0];
    WLAN_LOG(WHAL_TX_MON_LOG_MODULE,
             WHAL_TX_MON_LOG_INFO,
             "TX_MON whalProgTxMonUploadCfg function cfgLenMgmt: %lx, cfgLenCtrl: %lx, cfgLenData: %lx, pktSwap: "
             "%lx, stSwap: %lx, ptEF: %lx, ptMsMp: %lx\n",
             field(w0, 0, 3),
             field(w0, 3, 3),
             field(w0, 6, 3),
             field(w0, 9, 1),
             field(w0, 10, 1),
             field(w0, 11, 3),
             field(w0, 14, 3));
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t d = field(w0, 17 + k, 1), ms = field(w0, 20 + k, 1), ss = field(w0, 23 + k, 1),
                       me = field(w0, 26 + k, 1), se = field(w0, 29 + k, 1);
        if (k == 0)
            WLAN_LOG(WHAL_TX_MON_LOG_MODULE,
                     WHAL_TX_MON_LOG_INFO,
                     "TX_MON whalProgTxMonUploadCfg function MGMT dma: %lx, mpdu_start: %lx, msdu_start: %lx, "
                     "mpdu_end: %lx, msdu_end: %lx\n",
                     d,
                     ms,
                     ss,
                     me,
                     se);
        else if (k == 1)
            WLAN_LOG(WHAL_TX_MON_LOG_MODULE,
                     WHAL_TX_MON_LOG_INFO,
                     "TX_MON whalProgTxMonUploadCfg function CTRL dma: %lx, mpdu_start: %lx, msdu_start: %lx, "
                     "mpdu_end: %lx, msdu_end: %lx\n",
                     d,
                     ms,
                     ss,
                     me,
                     se);
        else
            WLAN_LOG(WHAL_TX_MON_LOG_MODULE,
                     WHAL_TX_MON_LOG_INFO,
                     "TX_MON whalProgTxMonUploadCfg function DATA dma: %lx, mpdu_start: %lx, msdu_start: %lx, "
                     "mpdu_end: %lx, msdu_end: %lx\n",
                     d,
                     ms,
                     ss,
                     me,
                     se);
    }

    const uint32_t dn0 = whal_tx_mon_bits_low(0, w[1] & 0xFFu, 8, k_dn0);
    const uint32_t dn3 = whal_tx_mon_bits_high(8, w[1], k_ident.t) >> 8;
    const uint32_t up0 = whal_tx_mon_bits_low(0, w[2] & 0x3FFFFFFFu, 30, k_ident.t);
    const uint32_t up1 = whal_tx_mon_bits_low(0, w[3] & 0x7FFFFFFu, 27, k_ident.t) << 2 | w[2] >> 30;
    const uint32_t up2 = whal_tx_mon_bits_low(0, w[4] & 0x3FFFFFu, 22, k_ident.t) << 5 | w[3] >> 27;
    WLAN_LOG(WHAL_TX_MON_LOG_MODULE,
             WHAL_TX_MON_LOG_INFO,
             "TX_MON whalProgTxMonUploadCfg function dnCtrl0: %lx, dnCtrl3:%lx, upCtrl0: %lx, upCtrl1: %lx, "
             "upCtrl2: %lx\n",
             dn0,
             dn3,
             up0,
             up1,
             up2);

    if (field(w0, 9, 1))
        set_bit(WHAL_TX_MON_CMN + 0x34, 1, 1);
    if (field(w0, 10, 1))
        set_bit(WHAL_TX_MON_CMN + 0x34, 0, 1);
    const uint32_t compaction = field(w[7], 28, 1);
    WLAN_LOG(WHAL_TX_MON_LOG_MODULE,
             WHAL_TX_MON_LOG_INFO,
             "TX_MON whalProgTxMonUploadCfg function pkt_tlv_sel->word_mask_compaction_enable: %d\n",
             compaction);
    set_bit(WHAL_TX_MON_CMN + 0x04, 7, compaction);

    const uint32_t b = bank(dev);
    if (compaction) {
        hwio_write(b + 0x34, field(w[9], 10, 16));
        hwio_write(b + 0x38, field(w[7], 17, 11));
        hwio_write(b + 0x3C, field(w[10], 0, 16));
        hwio_write(b + 0x40, field(w[8], 0, 12));
        hwio_write(b + 0x44, field(w[8], 12, 12));
        hwio_write(b + 0x48, field(w[5], 0, 8));
        hwio_write(b + 0x4C, field(w[5], 24, 8));
        hwio_write(b + 0x50, field(w[7], 0, 8));
        hwio_write(b + 0x54, field(w[7], 8, 8));
        hwio_write(b + 0x58, w[6]);
    }
    const uint32_t up[5][2] = {{0x18, dn0}, {0x24, dn3}, {0x28, up0}, {0x2C, up1}, {0x30, up2}};
    for (const auto &u : up)
        if (u[1] != 0)
            hwio_write(b + u[0], u[1]);

    const uint32_t cls_reg[3] = {b + 0x10, b + 0x08, b + 0x00};
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t r = cls_reg[k];
        set_bit(r, 0, field(w0, 11 + k, 1));
        set_bit(r, 3, field(w0, 17 + k, 1));
        set_bit(r, 6, field(w0, 20 + k, 1));
        set_bit(r, 7, field(w0, 23 + k, 1));
        set_bit(r, 9, field(w0, 26 + k, 1));
        set_bit(r, 8, field(w0, 29 + k, 1));
        uint32_t fa = 0, fb = 0;
        if (len_fields(field(w0, 3 * k, 3), &fa, &fb))
            hwio_write_masked(r, 0x36u, fa << 1 | fb << 4);
    }
}

void whal_tx_mon_cfg(const whal_dev *dev, uint32_t mode)
{
    const uint32_t regs = (uint32_t)dev->regs;
    if (mode == 1) {
        hwio_write_masked(regs + 0xF030, 0x3F9E0u, 0x3F9E0u);
        WLAN_LOG(WHAL_TX_MON_LOG_MODULE,
                 WHAL_TX_MON_LOG_INFO,
                 "TX_MON TXPCU setting MISC_MODE : [%x]",
                 hwio_read(regs + 0xF030));
        hwio_write_masked(regs + 0xF058, 0xE2030000u, 0xE2030000u);
        WLAN_LOG(WHAL_TX_MON_LOG_MODULE,
                 WHAL_TX_MON_LOG_INFO,
                 "TX_MON TXPCU setting MISC_MODE_EXT1 : [%x]",
                 hwio_read(regs + 0xF058));
        return;
    }
    set_bit(regs + 0x9290, 16, 1);
    kora_busywait_us(1);
    set_bit(regs + 0x9290, 16, 0);
    kora_busywait_us(1);
}

void whal_tx_mon_enable(const whal_dev *dev, uint32_t on)
{
    on = on ? 1u : 0u;
    const uint32_t pmac = dev->pmac_id == 1 ? 1u : 0u;
    const uint32_t status = WHAL_TX_MON_CMN + 0x28;
    if (on) {
        set_bit(WHAL_TX_MON_CMN + 0x08, 0, 1);
        set_bit(WHAL_TX_MON_CMN + 0x04, 6, 1);
        whal_tx_mon_cfg(dev, 1);
    } else {
        const uint32_t idle_bit = 1u << (5 + pmac);
        const uint32_t both = (1u << 4) | idle_bit;
        for (uint32_t i = 0; i < 100; i++) {
            if ((hwio_read(status) & both) == both)
                break;
            kora_busywait_us(50);
        }
        if (!(hwio_read(status) & idle_bit)) {
            set_bit(status, pmac, 1);
            for (uint32_t i = 0; i < 20; i++) {
                if (hwio_read(status) & idle_bit) {
                    set_bit(status, pmac, 0);
                    g_forced_stops[pmac]++;
                    break;
                }
                kora_busywait_us(5);
            }
        }
        set_bit(WHAL_TX_MON_CMN + 0x04, 6, 0);
    }
    const uint32_t b = bank(dev);
    hwio_write(WHAL_TX_MON_CMN + 0x1C, on ? 8u : 0u);
    for (uint32_t bit : {4u, 0u, 1u, 2u})
        set_bit(b + 0x7C, bit, on);
    set_bit(b + 0x7C, 8, 0);
    set_bit(b + 0x90, 22, on);
    hwio_write(b + 0x8C, 0xA00Fu | on << 25);
}

uint32_t whal_tx_mon_forced_stops(uint32_t pmac) { return pmac < 2 ? g_forced_stops[pmac] : 0; }
