/*
 * The quiesce engines and the DMAC-common initialisation (see
 * whal_dmcmn.h).  A write to a bit or a field keeps the register's other
 * bits; "the low half" of a time-out register is its bits 0-15.
 */
#include "whal/whal_dmcmn.h"

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "platform/platform_init.h"

namespace {

struct chan_vals {
    uint16_t w0, w1, w2;
};

const chan_vals k_dmcmn_table[WHAL_QUIESCE_DMCMN_CHANNELS] = {
    {8, 45, 8},
    {0, 0, 0},
    {21, 40, 11},
    {0, 0, 0},
    {48, 50, 24},
    {0, 0, 0},
    {8, 16, 4},
    {0, 0, 0},
    {8, 16, 4},
    {0, 0, 0},
    {22, 48, 11},
    {0, 0, 0},
};
const chan_vals k_mac_table[WHAL_QUIESCE_MAC_CHANNELS] = {
    {16, 89, 8},
    {8, 81, 8},
    {48, 121, 48},
    {16, 89, 8},
    {180, 361, 90},
    {8, 9, 4},
    {80, 170, 40},
};
constexpr uint32_t WHAL_QUIESCE_DMCMN_TOTAL = 176;
constexpr uint32_t WHAL_QUIESCE_MAC_TOTAL = 704;
constexpr uint32_t WHAL_QUIESCE_DMCMN_REQ_ALL = 1023;
constexpr uint32_t WHAL_QUIESCE_MAC_REQ_ALL = 127;
constexpr uint32_t WHAL_QUIESCE_ARM[] = {0x1C8u, 0x116Cu, 0x1170u};
constexpr uint32_t CTRL_START = QUIESCE_CTRL_START, CTRL_DONE = QUIESCE_CTRL_DONE, CTRL_LOAD = QUIESCE_CTRL_LOAD;

/* The DMAC-common channel set-up's values. */
constexpr uint32_t WHAL_DMCMN_CH_CFG = DMAC_DMCMN_CH_CFG;
constexpr uint32_t WHAL_DMCMN_CH_CFG2 = LREO_DMCMN_CH_CFG2;
constexpr uint32_t WHAL_DMCMN_GO = RXMON_DMCMN_GO;

/* The channel set-up's byte set and word, kept as the engine was given
 * them. */
uint8_t g_dmcmn_ch_bytes[4];
uint32_t g_dmcmn_ch_word;

void set_bits(uint32_t addr, uint32_t bits) { hwio_write_masked(addr, bits, bits); }
void clear_bits(uint32_t addr, uint32_t bits) { hwio_write_masked(addr, bits, 0); }

void put_field(uint32_t addr, uint32_t shift, uint32_t width, uint32_t value)
{
    const uint32_t mask = (width == 32 ? 0xFFFFFFFFu : (1u << width) - 1u) << shift;
    hwio_write_masked(addr, mask, (value << shift) & mask);
}

void low_half(uint32_t addr, uint32_t value) { put_field(addr, 0, 16, value); }
void both_halves(uint32_t addr, uint32_t value) { hwio_write(addr, (value & 0xFFFFu) | value << 16); }

void dmcmn_channel_setup(void)
{
    const uint8_t bytes[4] = {4, 4, 0, 0};
    for (uint32_t i = 0; i < 4; i++)
        g_dmcmn_ch_bytes[i] = bytes[i];
    g_dmcmn_ch_word = 4;
    for (uint32_t i = 0; i < 4; i++)
        put_field(WHAL_DMCMN_CH_CFG, 6 * i, 6, g_dmcmn_ch_bytes[i]);
    set_bits(WHAL_DMCMN_CH_CFG2, 1u << 1);
    set_bits(WHAL_DMCMN_CH_CFG2, 1u << 0);
    put_field(WHAL_DMCMN_CH_CFG2, 14, 6, 0);
    put_field(WHAL_DMCMN_CH_CFG2, 26, 6, 0);
    put_field(WHAL_DMCMN_CH_CFG2, 20, 6, g_dmcmn_ch_word);
    put_field(WHAL_DMCMN_CH_CFG2, 8, 6, g_dmcmn_ch_word);
    put_field(WHAL_DMCMN_CH_CFG2, 2, 6, g_dmcmn_ch_word);
}

void load_channel(uint32_t base, uint32_t i, const chan_vals &v)
{
    hwio_write(base + WHAL_QUIESCE_W0 + 4 * i, v.w0);
    hwio_write(base + WHAL_QUIESCE_W1 + 4 * i, v.w1);
    hwio_write(base + WHAL_QUIESCE_W2 + 4 * i, v.w2);
}

void arm(uint32_t base)
{
    for (uint32_t off : WHAL_QUIESCE_ARM)
        hwio_write(base + off, 1);
}

/* Up to WHAL_QUIESCE_POLLS reads until the register reads non-zero; the
 * run goes on either way. */
void wait_ready(uint32_t addr)
{
    for (uint32_t i = 0; i < WHAL_QUIESCE_POLLS; i++)
        if (hwio_read(addr) != 0)
            return;
}

/* Up to WHAL_QUIESCE_POLLS reads of the control register for its done
 * bit; the done bit is acknowledged with the start bit cleared. */
bool wait_done(uint32_t base)
{
    const uint32_t ctrl = base + WHAL_QUIESCE_CTRL;
    for (uint32_t i = 0; i < WHAL_QUIESCE_POLLS; i++) {
        if ((hwio_read(ctrl) & CTRL_DONE) == 0)
            continue;
        clear_bits(ctrl, CTRL_START);
        set_bits(ctrl, CTRL_DONE);
        (void)hwio_read(ctrl);
        return true;
    }
    return false;
}

/* Requests, waits for ready, starts and waits for done. */
int32_t run(uint32_t base, uint32_t req_ofs, uint32_t ready_ofs, uint32_t req_all)
{
    hwio_write(base + req_ofs, req_all);
    arm(base);
    wait_ready(base + ready_ofs);
    set_bits(base + WHAL_QUIESCE_CTRL, CTRL_START);
    hwio_write(base + req_ofs, 0);
    hwio_write(base + ready_ofs, req_all);
    return wait_done(base) ? 1 : -1;
}

/* The DMAC instances' limit registers (firmware mode 1). */
constexpr uint32_t WHAL_DMAC_INST[2] = {RXDMA_MAC_BASE(0), RXDMA_MAC_BASE(1)};

struct limit {
    uint32_t off;
    uint32_t value;
};
const limit k_limits[] = {
    {0x084, 0x3FFFF},    {0x088, 4095},       {0x08C, 4095},       {0x090, 0x3FFFFFFF}, {0x094, 0x3FFFFFFF},
    {0x098, 0x3FFFFFFF}, {0x09C, 63},         {0x0A0, 4095},       {0x0A4, 4095},       {0x0A8, 4095},
    {0x0AC, 3},          {0x0B0, 0x3FFFFFFF}, {0x0B4, 0x3FFFFFFF}, {0x0B8, 0x3FFFFFFF}, {0x0BC, 63},
    {0x0C0, 4095},       {0x0C4, 4095},       {0x0C8, 4095},       {0x0CC, 3},          {0x0D4, 63},
};

void dmac_limits_write(void)
{
    hwio_write(WHAL_DMAC_INST[0] + 0x010, 0x036DB6DBu);
    hwio_write(WHAL_DMAC_INST[0] + 0x0D8, 0);
    for (uint32_t inst : WHAL_DMAC_INST)
        for (const limit &l : k_limits)
            hwio_write(inst + l.off, l.value);
}

/* The time-out fields of the DMAC-common and DMAC bring-up writes. */
const uint32_t k_low_24000[] = {
    DMAC_DMCMN_TIMEOUT, DMAC_PM_TIMER(0), TXMON_TIMEOUT0, TXMON_TIMEOUT1, TXMON_TIMEOUT2, LREO_TIMEOUT0, LREO_TIMEOUT1};
const uint32_t k_both_24000[] = {LREO_TIMEOUT2, LREO_TIMEOUT3, LREO_TIMEOUT4};

uint32_t dmcmn_timeouts_write(void)
{
    for (uint32_t pass = 0; pass < 2; pass++) {
        low_half(CMAC_DMCMN_TIMEOUT0, 26000);
        low_half(CMAC_DMCMN_TIMEOUT1, 26000);
    }
    low_half(RXDMA_RING_THRESHOLD_REG, 26000);
    low_half(RXDMA_RING_TIMEOUT_REG, 26000);
    for (uint32_t a : k_low_24000)
        low_half(a, 24000);
    for (uint32_t a : k_both_24000)
        both_halves(a, 24000);
    hwio_write(LREO_HANG_THRESH, 20480);
    hwio_write(LREO_B_TIMEOUT0, 28000);
    hwio_write(LREO_B_TIMEOUT1, 22000);
    low_half(DMCMN_HANG_THRESH, 32000);
    put_field(DMAC_REG_10018, 0, 8, 50);
    put_field(DMAC_REG_10018, 8, 10, 75);
    hwio_write_masked(LREO_REG_70BC, 0x1FFFEu, 0);
    set_bits(LREO_REG_70BC, 40);
    low_half(LREO_REG_7020, 0xC7FF);
    put_field(LREO_REG_7020, 16, 16, 0xC7FF);
    return hwio_read(LREO_REG_7020);
}

}  // namespace

void whal_quiesce_table_load(uint32_t base, uint32_t kind, uint32_t mask)
{
    if (kind == 1) {
        for (uint32_t i = 0; i < WHAL_QUIESCE_MAC_CHANNELS; i++)
            load_channel(base, i, k_mac_table[i]);
        hwio_write(base + WHAL_QUIESCE_TOTAL, WHAL_QUIESCE_MAC_TOTAL);
        return;
    }
    if (kind != 0)
        return;
    dmcmn_channel_setup();
    for (uint32_t i = 0; i < WHAL_QUIESCE_DMCMN_CHANNELS; i++)
        load_channel(base, i, (mask >> i) & 1u ? k_dmcmn_table[i] : chan_vals{0, 0, 0});
    hwio_write(base + WHAL_QUIESCE_TOTAL, WHAL_QUIESCE_DMCMN_TOTAL);
}

int32_t whal_dmcmn_quiesce(uint32_t mask)
{
    const uint32_t b = WHAL_DMCMN_QUIESCE_BASE;
    set_bits(b + WHAL_QUIESCE_CTRL, CTRL_LOAD);
    clear_bits(b + WHAL_QUIESCE_CTRL, CTRL_START);
    set_bits(b + WHAL_QUIESCE_CTRL, CTRL_DONE);
    whal_quiesce_table_load(b, 0, mask);
    set_bits(WHAL_DMCMN_GO, 1u << 0);
    set_bits(WHAL_DMCMN_GO, 1u << 1);
    return run(b, WHAL_QUIESCE_DMCMN_REQ, WHAL_QUIESCE_DMCMN_READY, WHAL_QUIESCE_DMCMN_REQ_ALL);
}

int32_t whal_mac_quiesce(uintptr_t regs)
{
    const uint32_t b = (uint32_t)regs + WHAL_MAC_QUIESCE_OFS;
    set_bits(b + WHAL_QUIESCE_CTRL, CTRL_LOAD);
    clear_bits(b + WHAL_QUIESCE_MAC_ARM, 1u << 0);
    clear_bits(b + WHAL_QUIESCE_CTRL, CTRL_START);
    set_bits(b + WHAL_QUIESCE_CTRL, CTRL_DONE);
    whal_quiesce_table_load(b, 1, 0);
    return run(b, WHAL_QUIESCE_MAC_REQ, WHAL_QUIESCE_MAC_READY, WHAL_QUIESCE_MAC_REQ_ALL);
}

int32_t whal_dmcmn_init(void)
{
    if (whal_dmcmn_quiesce(0xFFF) == -1)
        return -1;
    set_bits(RXDMA_DMCMN_CFG, 1u << 18);
    clear_bits(RXDMA_RING_CFG_REG, 0x7Fu);
    set_bits(RXDMA_RING_CFG_REG, 0xFF80u);
    if (platform_get_fw_mode() == 1)
        dmac_limits_write();
    return (int32_t)dmcmn_timeouts_write();
}

void whal_dmcmn_set_clock(uint32_t clock_mhz)
{
    const uint32_t v = clock_mhz <= 319 ? 159u : clock_mhz <= 383 ? 319u : 383u;
    put_field(WHAL_DMCMN_CLOCK_REG, 0, 10, v);
}
