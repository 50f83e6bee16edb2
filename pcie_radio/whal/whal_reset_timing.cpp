/*
 * The MAC's timing and memory set-up at a full reset (see
 * whal_reset_timing.h).
 */
#include "pcie_radio/whal/whal_reset_timing.h"

#include <cstring>

#include "chips/pcie/mac_timing.h"
#include "hw/hwio.h"

namespace {

struct io {
    uint32_t base;
    uint32_t rd(uint32_t off) const { return hwio_read(base + off); }
    void wr(uint32_t off, uint32_t v) const { hwio_write(base + off, v); }
    /* Bits lo..lo+width-1 of off set to v. */
    void field(uint32_t off, uint32_t lo, uint32_t width, uint32_t v) const
    {
        const uint32_t m = (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u) << lo;
        wr(off, (rd(off) & ~m) | ((v << lo) & m));
    }
    void set(uint32_t off, uint32_t bits) const { wr(off, rd(off) | bits); }
    void clear(uint32_t off, uint32_t bits) const { wr(off, rd(off) & ~bits); }
    void fill(uint32_t off, uint32_t bytes, uint8_t b) const
    {
        const uint32_t w = 0x01010101u * b;
        for (uint32_t i = 0; i < bytes; i += 4)
            wr(off + i, w);
    }
};

constexpr uint32_t k_mem_size[MAC_MEM_SIZE_ROWS][2] = {{0x60, 0x1CC},
                                                       {0x10, 0x1AE},
                                                       {0x20, 0x1AE},
                                                       {0x8, 0x1AE},
                                                       {0x9E, 0x9F},
                                                       {0x8, 0x1AE},
                                                       {0x2A, 0x1AE},
                                                       {0x8, 0x1CC},
                                                       {0x18, 0x1AE},
                                                       {0x4, 0x4}};
constexpr uint32_t k_mem_wait = 800u;

float fword(const whal_timing_params *r, uint32_t i)
{
    float f;
    memcpy(&f, &r->w[i], 4);
    return f;
}
uint32_t fbits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

/* Per-block count values: {register, value, width (0: the whole word)}. */
struct count_row {
    uint32_t reg, value, width;
};
constexpr count_row k_counts[] = {
    {MAC_CNT_F010, 20000, 16},
    {MAC_CNT_28018, 22000, 0},
    {MAC_CNT_1E014, 24000, 16},
    {MAC_CNT_300C, 26000, 16},
    {MAC_CNT_101C, 28000, 16},
    {MAC_CNT_2A2A4, 0x20000, 0},
    {MAC_CNT_64E4, 24000, 0},
    {MAC_CNT_15120, 26000, 16},
    {MAC_CNT_28080, 28000, 0},
    {MAC_CNT_C298, 30000, 16},
    {MAC_CNT_34000, 32000, 16},
};

/* The ramp words after 0xC9E8: three 9-bit levels each. */
constexpr uint16_t k_ramp[MAC_TIM_RAMP_WORDS][3] = {
    {57, 55, 54}, {52, 50, 48}, {46, 44, 43}, {41, 39, 37}, {35, 33, 32}};

}  // namespace

uint32_t whal_us_to_cycles(float us, float clock, uint32_t field_max)
{
    volatile float p = us * clock; /* rounded to single precision */
    const float v = p;
    if (v != v)
        return field_max;
    if (!(v > 0.0f))
        return 0;
    if (v >= static_cast<float>(field_max))
        return field_max;
    return static_cast<uint32_t>(v);
}

int32_t whal_timing_params_fill(uint32_t band, whal_timing_params *r)
{
    if (band > 2 || r == nullptr)
        return -1;
    const uint32_t b = band;
    if (r->w[0] == 0)
        r->w[0] = 160;
    const uint32_t sifs[3] = {10, 10, 16}, slot[3] = {20, 9, 9}, w7[3] = {2, 1, 1}, w8[3] = {19, 17, 17};
    const float w12[3] = {0.1f, 0.1f, 0.0f};
    r->w[1] = sifs[b];
    r->w[2] = slot[b];
    r->w[3] = sifs[b] + slot[b];
    r->w[4] = 92;
    r->w[5] = 5;
    r->w[6] = fbits(4.5f);
    r->w[7] = w7[b];
    r->w[8] = w8[b];
    r->w[9] = 2;
    r->w[10] = fbits(2.0f);
    r->w[11] = 3;
    r->w[12] = fbits(w12[b]);
    r->w[13] = 0;
    r->w[14] = 2;
    r->w[15] = 1;
    r->w[16] = 80;
    r->w[17] = 80;
    return 1;
}

int32_t whal_reset_ram_init(uint32_t block)
{
    const io m{block};
    m.wr(MAC_MEM_INIT_CTRL2, m.rd(MAC_MEM_INIT_CTRL2) & MAC_MEM_INIT_CTRL_DONE);
    m.wr(MAC_MEM_INIT_CTRL, m.rd(MAC_MEM_INIT_CTRL) & MAC_MEM_INIT_CTRL_DONE);
    m.wr(MAC_MEM_INIT_CTRL, (m.rd(MAC_MEM_INIT_CTRL) & MAC_MEM_INIT_CTRL_GO) | MAC_MEM_INIT_CTRL_DONE);
    for (uint32_t i = 0; i < MAC_MEM_SIZE_ROWS; i++) {
        m.wr(MAC_MEM_SIZE_A + 4 * i, k_mem_size[i][0]);
        m.wr(MAC_MEM_SIZE_B + 4 * i, k_mem_size[i][1]);
    }
    m.wr(MAC_MEM_INIT_WAIT, k_mem_wait);
    m.wr(MAC_MEM_INIT_START, MAC_MEM_INIT_ALL);
    for (uint32_t i = 0; i < WHAL_TIMING_POLL_READS; i++)
        if ((m.rd(MAC_MEM_INIT_ECHO) & MAC_MEM_INIT_ECHO_BITS) == MAC_MEM_INIT_ALL)
            break;
    m.wr(MAC_MEM_INIT_CTRL, (m.rd(MAC_MEM_INIT_CTRL) & MAC_MEM_INIT_CTRL_DONE) | MAC_MEM_INIT_CTRL_GO);
    m.wr(MAC_MEM_INIT_START, 0);
    m.wr(MAC_MEM_INIT_ECHO, MAC_MEM_INIT_ALL);
    for (uint32_t i = 0; i < WHAL_TIMING_POLL_READS; i++) {
        if ((m.rd(MAC_MEM_INIT_CTRL) & MAC_MEM_INIT_CTRL_DONE) != 0) {
            m.wr(MAC_MEM_INIT_WAIT, k_mem_wait);
            m.wr(MAC_MEM_INIT_CTRL, (m.rd(MAC_MEM_INIT_CTRL) & MAC_MEM_INIT_CTRL_GO) | MAC_MEM_INIT_CTRL_DONE);
            return 1;
        }
    }
    return -1;
}

void whal_reset_byte_tables_fill(uint32_t block)
{
    const io m{block};
    /* Each word four one-byte codes: the entry's index, spread. */
    for (uint32_t i = 0; i < MAC_TIM_BYTES0_N; i++)
        m.wr(MAC_TIM_BYTES0 + 4 * i, (i & 0xFFu) * 0x01010101u);
    for (uint32_t i = 0; i < MAC_TIM_BYTES1_N; i++)
        m.wr(MAC_TIM_BYTES1 + 4 * i, i * 0x01010101u);
}

int32_t whal_reset_timing_init(uint32_t block, uint32_t band, whal_timing_params *r)
{
    if (whal_timing_params_fill(band, r) < 0)
        return -1;
    if (whal_reset_ram_init(block) < 0)
        return -1;
    const io m{block};
    const uint32_t clk = r->w[0], sifs = r->w[1], pifs = r->w[3];
    const float fclk = static_cast<float>(clk), w6 = fword(r, 6), w10 = fword(r, 10), w12 = fword(r, 12);

    m.wr(MAC_TIM_GUARD, 0xC000DEADu);
    m.set(MAC_TIM_TICK, 1u << 31);
    m.set(MAC_TIM_TICK, 1u << 30);
    m.field(MAC_TIM_TICK, 0, 16, whal_us_to_cycles(w10, fclk, 0xFFFF));
    m.field(MAC_TIM_CLK, 22, 10, clk - 1);
    m.wr(MAC_TIM_C398, 1);

    m.wr(MAC_TIM_RAMP, 1u << 30 | 12u << 16 | 36u << 8 | 255u);
    for (uint32_t i = 0; i < MAC_TIM_RAMP_WORDS; i++)
        m.wr(MAC_TIM_RAMP + 4 + 4 * i,
             uint32_t{k_ramp[i][0]} | uint32_t{k_ramp[i][1]} << 9 | uint32_t{k_ramp[i][2]} << 18);
    m.wr(MAC_TIM_RAMP_LEVEL, 75u | 75u << 8);
    m.wr(MAC_TIM_RAMP_END, 0x3FFFFu);
    m.set(MAC_TIM_6470, 1u << 16);
    m.clear(MAC_TIM_RAMP, 1u << 31);

    m.fill(MAC_TIM_FILL_AA, 16, 0xAA);
    m.field(MAC_TIM_2C2E4, 0, 24, 0xFFFF);
    m.set(MAC_TIM_2C2E4, 1u << 25);
    m.field(MAC_TIM_SLOT, 0, 8, r->w[2]);
    m.field(MAC_TIM_SLOT, 8, 9, pifs);
    m.wr(MAC_TIM_2A02C, r->w[4]);
    m.wr(MAC_TIM_2C670, 0xFFFE);
    m.wr(MAC_TIM_2C66C, 0xFFFE);
    {
        const uint32_t c = whal_us_to_cycles(static_cast<float>(sifs) - w6, fclk, 0x7FFF);
        m.field(MAC_TIM_SIFS, 8, 15, c > r->w[17] ? c - r->w[17] : 0);
        m.field(MAC_TIM_SIFS, 0, 8, r->w[5] + r->w[15] + 1);
    }
    m.field(MAC_TIM_2A178, 0, 8, r->w[8]);
    m.field(MAC_TIM_SIFS_CYC, 0, 15, whal_us_to_cycles(static_cast<float>(sifs) - w12, fclk, 0x7FFF));
    for (uint32_t i = 0; i < MAC_TIM_QPAIRS_N; i++) {
        m.wr(MAC_TIM_QPAIRS + 8 * i, 0x1000000u);
        m.wr(MAC_TIM_QPAIRS + 8 * i + 4, 0x60000u);
    }
    m.wr(MAC_TIM_QPAIR_LAST, 0x1000000u);
    m.wr(MAC_TIM_QPAIR_LAST + 4, 0x60000u);
    m.wr(MAC_TIM_PIFS, pifs | r->w[11] * clk << 10 | 0x200u);
    m.wr(MAC_TIM_PIFS, (m.rd(MAC_TIM_PIFS) & ~(0x1FFu | 1u << 28 | 1u << 31)) | 5u);
    m.wr(MAC_TIM_2A158, 0x11111111u);
    m.wr(MAC_TIM_2A15C, 0x11111111u);
    m.wr(MAC_TIM_2A168, 17);
    m.field(MAC_TIM_2A174, 0, 12, pifs);
    m.field(MAC_TIM_2C628, 0, 12, pifs);
    m.field(MAC_TIM_2A17C, 20, 4, r->w[9]);
    m.set(MAC_TIM_2A140, 1u << 16);
    {
        const int64_t span = static_cast<int64_t>(pifs) - r->w[9] - sifs - 1;
        const int64_t c = 2 * static_cast<int64_t>(clk) * span;
        m.field(MAC_TIM_2A140, 0, 16, c < 0 ? 0u : c > 0xFFFF ? 0xFFFFu : static_cast<uint32_t>(c));
        m.set(MAC_TIM_2A140, 1u);
    }
    m.set(MAC_TIM_2C690, 1u << 19);
    {
        const uint64_t c = static_cast<uint64_t>(clk) * pifs;
        m.field(MAC_TIM_2C690, 0, 16, c > 0xFFFF ? 0xFFFFu : static_cast<uint32_t>(c));
    }
    for (int i = 0; i < 3; i++) {
        m.set(MAC_TIM_2C690, 1u << 18);
        m.set(MAC_TIM_2C690, 1u << 17);
    }
    m.wr(MAC_TIM_2C3F4, clk - 1);
    m.wr(MAC_TIM_2A2A8, 5000);

    m.field(MAC_TIM_CLKWORD, 16, 9, clk - 1);
    m.field(MAC_TIM_CLKWORD, 0, 8, 10);
    m.wr(MAC_TIM_54, 1);
    m.fill(MAC_TIM_FILL_EC, 12, 0xEC);
    m.wr(MAC_TIM_110, 1);
    m.wr(MAC_TIM_D4, 0x7F7F);

    m.wr(MAC_TIM_F024, (m.rd(MAC_TIM_F024) & ~(1u << 11 | 0x1Fu << 13)) | 1u << 12);
    m.set(MAC_TIM_F048, 1u << 28);
    m.wr(MAC_TIM_F058, 0x1F37);
    m.wr(MAC_TIM_F05C, 128);
    whal_reset_byte_tables_fill(block);
    for (uint32_t i = 0; i < MAC_TIM_DESC_N; i++) {
        const uint32_t e = MAC_TIM_DESC + 20 * i;
        const uint32_t group = i % 4 + 1;
        m.wr(e, 0x3F000000u | group << 11);
        m.wr(e + 4, group << 24 | 0x107E0u | i);
        m.wr(e + 8, (i & 1u) != 0 ? 0x200000u : 0u);
        m.wr(e + 12, 0x8000000u);
        m.wr(e + 16, i << 16 | (i + 1));
    }
    for (uint32_t i = 0; i < MAC_TIM_DESC_CLEARED; i++)
        m.wr(MAC_TIM_DESC + 20 * MAC_TIM_DESC_N + 4 * i, 0);
    m.set(MAC_TIM_F024, 1u << 27);
    m.field(MAC_TIM_F050, 25, 7, 1);
    m.wr(MAC_TIM_F038, 255);
    m.wr(MAC_TIM_11000, (m.rd(MAC_TIM_11000) & 1u << 16) | 255u);
    m.wr(MAC_TIM_F054, (m.rd(MAC_TIM_F054) & 0xFFu) | (band > 1 ? 40u : 100u) << 20);
    m.field(MAC_TIM_F06C, 0, 16, whal_us_to_cycles(static_cast<float>(pifs) - w6, fclk, 0xFFFF));
    if (clk == 240)
        m.field(MAC_TIM_F06C, 16, 16, 0x1E0);
    {
        const uint32_t c = whal_us_to_cycles(static_cast<float>(sifs) - w6 - w12, fclk, 0xFFFF);
        m.wr(MAC_TIM_F068, clk << 16 | c);
        m.field(MAC_TIM_F070, 0, 16, c > r->w[16] ? c - r->w[16] : 0);
    }
    if (band == 2) {
        m.field(MAC_TIM_F000, 24, 8, sifs + 96);
        m.field(MAC_TIM_F000, 16, 8, sifs + 6);
    } else {
        m.field(MAC_TIM_F000, 24, 8, sifs + 42);
        m.field(MAC_TIM_F000, 16, 8, sifs + 42);
    }
    m.field(MAC_TIM_F000, 8, 8, sifs + 22);
    m.field(MAC_TIM_F000, 0, 8, sifs + 22);
    m.set(MAC_TIM_1059C, 1u << 8 | 0xFu << 4);
    m.field(MAC_TIM_F008, 0, 8, 16);

    m.wr(MAC_TIM_4024, 511);
    m.wr(MAC_TIM_647C, 63);
    m.wr(MAC_TIM_60B0, 1);
    m.wr(MAC_TIM_6190, 1);
    m.wr(MAC_TIM_3004, 832);
    m.wr(MAC_TIM_305C, 768);
    m.wr(MAC_TIM_3058, 24);
    m.wr(MAC_TIM_3008, 255);
    m.field(MAC_TIM_30A8, 0, 8, 64);
    m.field(MAC_TIM_3088, 0, 8, 2);
    m.set(MAC_TIM_6470, 1u << 17);

    m.wr(MAC_TIM_27014, (m.rd(MAC_TIM_27014) & ~(0xFFu << 8 | 7u << 29)) | 1u << 24);
    m.wr(MAC_TIM_2801C, 0x7FFF);
    for (const count_row &c : k_counts) {
        if (c.width == 0)
            m.wr(c.reg, c.value);
        else
            m.field(c.reg, 0, c.width, c.value);
    }
    m.wr(MAC_TIM_15118,
         (m.rd(MAC_TIM_15118) & ~(1u << 2 | 7u << 4 | 1u << 18)) | (1u << 1 | 1u << 3 | 0x7Fu << 7 | 1u << 19));
    return 1;
}
