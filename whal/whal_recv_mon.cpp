/*
 * Receive status upload and monitor DMA settings.
 *
 * The WAL's receive ring set-up calls these on the pdev's owning thread
 * with the upload configuration record it built; the record's codes are
 * spread over the receive DMA block's upload registers (MAC 0 at
 * 0xE5921xxx, the other MAC 0x3000 higher).  Nothing here fails: every
 * field is cut to its register width.
 */
#include "whal/whal_recv_mon.h"

#include <cstdint>

#include "hw/hwio.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"

#define WHAL_RECV_MON_LOG_MODULE 12u
#define WHAL_RECV_MON_LOG_INFO 2u

#define WHAL_RXDMA_BASE 0xE5921000u
#define WHAL_RXDMA_MAC_STEP 0x3000u

namespace {

// Offset 0x134 becomes 0xE5921134 on MAC 0 and 0xE5924134 on the other MAC.
uint32_t rxdma(const whal_dev *dev, uint32_t ofs)
{
    return WHAL_RXDMA_BASE + (dev->mac_id != 0 ? WHAL_RXDMA_MAC_STEP : 0u) + ofs;
}

// Bits of value outside mask are dropped, so an oversized value cannot spill into neighbouring
// fields.
void set_bits(uint32_t addr, uint32_t mask, uint32_t value)
{
    hwio_write(addr, (hwio_read(addr) & ~mask) | (value & mask));
}

}  // namespace

// Writes the low three bits of code into each 3-bit group that groups selects: groups 5, bits 9,
// code 3 gives 0xC3. A group counts if it starts below bits, so the last one may reach past that
// limit. The cap of 11 keeps the shift at 30 or less.
uint32_t whal_recv_code_fill(uint32_t groups, uint32_t bits, uint32_t code)
{
    uint32_t w = 0;
    for (uint32_t i = 0; 3u * i < bits && i < 11; ++i)
        if ((groups >> i) & 1u)
            w |= (code & 7u) << (3u * i);
    return w;
}

// The flag words are runs of 3-bit groups, and category n asks whether bit n is set in one of
// them. Each mask row is the first shifted left by n; flag1 = 0x10 therefore matches category 1
// alone.
bool whal_recv_cfg_has_category(const whal_rxmon_upload_cfg *cfg, uint32_t category)
{
    static const uint32_t kMasks[3][4] = {
        {0x9249u, 0x9249249u, 0x9249249u, 0x1249249u},
        {0x12492u, 0x12492492u, 0x12492492u, 0x2492492u},
        {0x24924u, 0x24924924u, 0x24924924u, 0x4924924u},
    };
    if (cfg == nullptr || category > 2)
        return false;
    const uint32_t *m = kMasks[category];
    return (cfg->flag1 & m[0]) != 0 || (cfg->flag0 & m[1]) != 0 || (cfg->flags2 & m[2]) != 0 ||
           (cfg->flags3 & m[3]) != 0;
}

// Mode selects one of two register sets, 0x130-0x14C or 0x0F0-0x10C. The group words are written
// first, then the two words derived from tlv_flags and the categories in use.
void whal_recv_rxpeer_upload_cfg(whal_dev *dev, uint32_t mode, const whal_rxmon_upload_cfg *cfg)
{
    if (dev == nullptr || cfg == nullptr)
        return;
    WLAN_LOG(WHAL_RECV_MON_LOG_MODULE,
             WHAL_RECV_MON_LOG_INFO,
             "RXPEER Status ring upload cfg: %lx, flag0: %lx, flag1: %lx, flags2: %lx, flags3: %lx, flags4: %lx, "
             "tlv_flags: %lx\n",
             (uint32_t)(uintptr_t)cfg,
             cfg->flag0,
             cfg->flag1,
             cfg->flags2,
             cfg->flags3,
             cfg->flags4,
             cfg->tlv_flags);
    // Bits 18-26 of flags3 move down to bits 0-8. With flags4 zero, flags3 bit 24, now bit 6, is
    // repeated in bits 9 and 12; otherwise flags4 supplies the bits from 9 up.
    uint32_t h;
    if (cfg->flags4 == 0)
        h = (cfg->flags3 >> 18) | (((cfg->flags3 >> 24) & 1u) != 0 ? 0x1200u : 0u);
    else
        h = (cfg->flags3 >> 18) | (cfg->flags4 << 9);

    if (mode != 0) {
        hwio_write(rxdma(dev, 0x134), cfg->flag0);
        hwio_write(rxdma(dev, 0x138), cfg->flag1);
        hwio_write(rxdma(dev, 0x13C), cfg->flags2);
        hwio_write(rxdma(dev, 0x140), cfg->flags3);
        hwio_write(rxdma(dev, 0x130), h);
        // Both bits are inverted: cfg bits 4 and 5 clear write 3.
        set_bits(rxdma(dev, 0x144), 3u, ((cfg->cfg >> 4) & 1u ? 0u : 1u) | ((cfg->cfg >> 5) & 1u ? 0u : 2u));
        const uint32_t sel = (cfg->cfg >> 11) & 3u;
        // Selections 1, 2 and 3 give 64, 128 and 256; 0 is treated like 2, where the plain shift
        // would give 32.
        set_bits(rxdma(dev, 0x000), 0x1FFu, sel == 0 ? 128u : 32u << sel);
        const uint32_t b26 = (cfg->flags3 >> 26) & 1u, b25 = (cfg->flags3 >> 25) & 1u;
        // Repeats flags3 bits 25 and 26 in the next two groups, as h did for bit 24. It must
        // follow the write of h, which it modifies: flags3 0x05000000 with flags4 zero goes from
        // 0x1340 to 0x5B40.
        set_bits(rxdma(dev, 0x130), 0x6D80u, b26 << 8 | b26 << 11 | b26 << 14 | b25 << 7 | b25 << 10 | b25 << 13);
    } else {
        hwio_write(rxdma(dev, 0x0F4), cfg->flag0);
        hwio_write(rxdma(dev, 0x0F8), cfg->flag1);
        hwio_write(rxdma(dev, 0x0FC), cfg->flags2);
        hwio_write(rxdma(dev, 0x100), cfg->flags3);
        hwio_write(rxdma(dev, 0x0F0), h);
    }

    const bool c0 = whal_recv_cfg_has_category(cfg, 0);
    const bool c1 = whal_recv_cfg_has_category(cfg, 1);
    const bool c2 = whal_recv_cfg_has_category(cfg, 2);
    const uint32_t sel8 = cfg->tlv_flags & 0xFFu;
    // The low byte of tlv_flags is placed once per category in use, at bit 0, 11 or 22.
    uint32_t t = c0 ? sel8 : 0u;
    if (c1)
        t |= sel8 << 11;
    if (c2)
        t = (t & ~(0xFFu << 22)) | sel8 << 22;
    // Two bits per category: 3, 12 and 48, so categories 0 and 2 give 51.
    uint32_t c = c0 && c1 ? 15u : c1 ? 12u : c0 ? 3u : 0u;
    if (c2)
        c |= 48u;
    // Each of tlv_flags bits 9-12 places a copy of c, at bits 1, 7, 13 and 19. With c = 3,
    // tlv_flags 0x600 gives 0x186. The copies end at bit 24, leaving bit 25 free for the writes
    // below.
    uint32_t u = (cfg->tlv_flags >> 8) & 1u;
    for (uint32_t k = 0; k < 4; ++k)
        if ((cfg->tlv_flags >> (9 + k)) & 1u)
            u |= c << (6u * k + 1u);
    if (mode != 0) {
        hwio_write(rxdma(dev, 0x14C), u | ((cfg->tlv_flags >> 13) & 1u) << 25);
        hwio_write(rxdma(dev, 0x148), t);
    } else {
        hwio_write(rxdma(dev, 0x10C), u | 0x2000000u);
        hwio_write(rxdma(dev, 0x108), t | 16u);
    }
}

void whal_recv_rxmon_enable(whal_dev *dev, uint32_t on)
{
    if (dev == nullptr)
        return;
    const uint32_t b = on != 0 ? 1u : 0u;
    // This register is shared by the MACs, so the latest call decides its bit for both.
    set_bits(0xE5962008u, 1u, b);
    set_bits(dev->mac_id == 0 ? 0xE5960010u : 0xE5960088u, 0xFFu << 14, 16u << 14);
    const uint32_t mon = dev->mac_id == 0 ? 0xE5963580u : 0xE5965080u;
    set_bits(mon, 1u, b);
    // Bits 1 and 4 follow bit 0 as read back, not the argument: they are set only if the enable
    // was accepted.
    const uint32_t v = hwio_read(mon) & 1u;
    set_bits(mon, 0x12u, v << 1 | v << 4);
}

void whal_recv_rxmon_kick(whal_dev *dev)
{
    if (dev == nullptr)
        return;
    // The shared bit is set before the MAC's own; neither is cleared here.
    set_bits(0xE5944078u, 1u, 1u);
    set_bits(dev->mac_id == 0 ? 0xE5945538u : 0xE5946738u, 2u, 2u);
}
