/*
 * WLAN hardware register initialisation: the clock, reset and power-control
 * start values of the radio subsystem, programmed once before any WLAN
 * layer touches the radio.
 *
 * The platform thread runs platform_hw_reg_init at its start (unless the
 * platform kind is 3), before the WLAN threads exist: nothing else touches
 * these registers meanwhile and no lock is taken.  It first tells the root
 * domain's restart driver, then walks the register sequence of
 * wlan_hw_reg_init on the WLSX window, then sets the four control words
 * outside the window and one last window register.
 *
 * The registers are byte offsets from the window base; every access is a
 * 32-bit hwio access, and every change is a read-modify-write of the named
 * field unless the sequence writes a whole value.  Nothing here may fail: each
 * wait for a status bit is a bounded spin on a read and gives up silently
 * at its bound, and the sequence goes on (a power domain that never reports
 * "on" still gets its enable bit).  The only timed wait is a 200 us
 * busy-wait.
 */
#include "platform/platform_hw_reg.h"

#include <initializer_list>

#include "chips/int/regs.h"
#include "core/prd/wlsx_pd_user.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/platform_image_slot.h"

namespace {

constexpr uint32_t k_wlsx_base = WLSX_BASE_ADDR;
/* The four control words: base - 0x7FFF, - 0x6FFF, - 0x5FFF and + 0x4001. */
constexpr uint32_t k_ctrl_base = 0xA102FFFFu;
constexpr uint32_t k_ctrl_value = 0x105u;
/* The last register, kept as its absolute address. */
constexpr uint32_t k_final_reg = SOC_CFG_REG_02F8;
constexpr uint32_t k_final_value = 8u;

constexpr uint32_t k_clk_poll_reads = 9999;
constexpr uint32_t k_pll_poll_reads = 1000;
constexpr uint32_t k_pd_poll_reads = 10000000;

/* Register access relative to the window base given to wlan_hw_reg_init. */
struct wlsx {
    uint32_t base;

    uint32_t rd(uint32_t off) const { return hwio_read(base + off); }
    void wr(uint32_t off, uint32_t v) const { hwio_write(base + off, v); }
    /* Bits lo..hi of the register become v. */
    void field(uint32_t off, uint32_t lo, uint32_t hi, uint32_t v) const
    {
        uint32_t mask = (hi - lo == 31) ? 0xFFFFFFFFu : (((1u << (hi - lo + 1)) - 1) << lo);
        wr(off, (rd(off) & ~mask) | ((v << lo) & mask));
    }
    void set(uint32_t off, uint32_t bit) const { wr(off, rd(off) | (1u << bit)); }
    void clr(uint32_t off, uint32_t bit) const { wr(off, rd(off) & ~(1u << bit)); }
    /* Reads until bit is set (want true) or clear, at most reads times;
     * true when it got there. */
    bool wait(uint32_t off, uint32_t bit, bool want, uint32_t reads) const
    {
        for (uint32_t i = 0; i < reads; i++) {
            if (((rd(off) >> bit) & 1u) == (want ? 1u : 0u))
                return true;
        }
        return false;
    }
};

/* Turns a clock on: its configuration and divider, then the update bit of
 * its command register, polled until the hardware takes it. */
void clk_enable(const wlsx &w, uint32_t cmd, uint32_t cfg, uint32_t div)
{
    w.wr(cfg, (w.rd(cfg) & 0x1Fu) | 0x100u);
    w.wr(cfg, (w.rd(cfg) & 0x700u) | (div & 0x1Fu));
    w.wr(cmd, (w.rd(cmd) & 0x80000012u) | 1u);
    for (uint32_t i = 0; i < k_clk_poll_reads; i++) {
        if ((w.rd(cmd) & 1u) == 0)
            break;
    }
}

/* A clock of the 0xB60000 block: source, divider, then its update bit
 * (no polling). */
void clk_set(const wlsx &w, uint32_t cfg, uint32_t cmd, uint32_t div)
{
    w.field(cfg, 8, 10, 1);
    w.field(cfg, 0, 4, div);
    w.set(cmd, 0);
}

/* Power domain switch: asks the domain on, waits for its "on" status and,
 * when given, for its collapse status (bit 31 of clamp) to clear; sets the
 * enable bit 11 whatever the waits gave.  1 both waits succeeded, 0 one
 * timed out, -1 both (nobody uses it: the sequence goes on either way). */
int power_domain_on(const wlsx &w, uint32_t ctrl, uint32_t clamp)
{
    w.field(ctrl, 0, 1, 0);
    int missed = w.wait(ctrl, 31, true, k_pd_poll_reads) ? 0 : 1;
    if (clamp != 0)
        missed += w.wait(clamp, 31, false, k_pd_poll_reads) ? 0 : 1;
    w.set(ctrl, 11);
    return 1 - missed;
}

/* The PLL's configuration words, its enable and reset bits, and the two
 * control bits of its output block. */
void pll_configure(const wlsx &w)
{
    w.wr(0xBBF000, 0x21F48);
    w.wr(0xBBF014, 0x8D22C000u);
    w.wr(0xBBF004, 0x438300);
    w.set(0xB901C4, 1);
    w.set(0xB901C4, 0);
    w.set(0xB90170, 2);
    w.set(0xB90170, 10);
}

/* The PLL's dividers, then its lock bit, the switch to the locked output
 * and the four ready bits of its outputs. */
void pll_lock_wait(const wlsx &w)
{
    w.field(0xB90090, 0, 15, 6160);
    w.field(0xB9008C, 0, 15, 5160);
    w.wait(0xB901C4, 31, true, k_pll_poll_reads);
    w.clr(0xB901C4, 1);
    w.set(0xB901C4, 2);
    w.wr(0xB90308, 31);
    for (uint32_t bit : {18u, 15u, 19u, 16u})
        w.wait(0xB90308, bit, true, k_pll_poll_reads);
}

/* The source fields of the clocks of the 0xB80000 block. */
void root_clk_sources_select(const wlsx &w)
{
    static const uint32_t rows[][3] = {
        {0xB800F8, 3, 0}, {0xB800EC, 3, 0}, {0xB80114, 3, 1}, {0xB800FC, 3, 1},
        {0xB800D0, 3, 0}, {0xB800E0, 3, 3}, {0xB80108, 3, 3}, {0xB80058, 8, 0},
        {0xB80078, 3, 3}, {0xB8006C, 3, 0}, {0xB80080, 3, 0},
    };
    for (const auto &r : rows)
        w.field(r[0], 0, r[1], r[2]);
}

/* The enable bit of each branch clock of the 0xB80000 block. */
void root_branch_clks_on(const wlsx &w)
{
    static const uint32_t regs[] = {
        0xB80100, 0xB800D4, 0xB80118, 0xB800F0, 0xB800F4, 0xB800DC, 0xB800E4, 0xB800E8,
        0xB800B4, 0xB8010C, 0xB80098, 0xB80094, 0xB80064, 0xB8007C, 0xB80060, 0xB8005C,
        0xB80084, 0xB8008C, 0xB80070, 0xB80068, 0xB80074, 0xB80088,
    };
    for (uint32_t r : regs)
        w.set(r, 0);
}

/* The source fields of the clocks of the 0xB60000 block. */
void cc_clk_sources_select(const wlsx &w)
{
    static const uint32_t rows[][3] = {
        {0xB601E0, 1, 1}, {0xB601FC, 3, 0}, {0xB601AC, 1, 0}, {0xB600A4, 3, 3},
        {0xB60090, 1, 0}, {0xB600AC, 3, 0}, {0xB600CC, 3, 0}, {0xB600EC, 3, 0},
        {0xB6009C, 3, 0}, {0xB600DC, 3, 3}, {0xB60058, 1, 0}, {0xB6015C, 1, 0},
    };
    for (const auto &r : rows)
        w.field(r[0], 0, r[1], r[2]);
}

/* Source, divider and update of the 0xB60000 block's clocks. */
void cc_clk_dividers_set(const wlsx &w)
{
    clk_set(w, 0xB60148, 0xB60144, 3);
    clk_set(w, 0xB60044, 0xB60040, 3);
    clk_set(w, 0xB60204, 0xB60200, 7);
    clk_set(w, 0xB6010C, 0xB60108, 1);
    clk_set(w, 0xB600B8, 0xB600B4, 1);
    clk_set(w, 0xB60060, 0xB6005C, 7);
    w.field(0xB6208C, 1, 2, 1);
    w.field(0xB62090, 1, 2, 1);
    clk_set(w, 0xB60198, 0xB60194, 3);
    w.wr(0xB61004, 0);
}

/* The enable bit of each branch clock of the 0xB60000 block, then its
 * always-on clocks. */
void cc_branch_clks_on(const wlsx &w)
{
    static const uint32_t regs[] = {
        0xB60278, 0xB60280, 0xB6028C, 0xB60288, 0xB60284,
        0xB60248, 0xB60258, 0xB60240, 0xB60234, 0xB6023C, 0xB60238, 0xB60244,
        0xB601D4, 0xB601F4, 0xB601E8, 0xB601E4, 0xB601EC, 0xB601F0, 0xB601DC, 0xB601F8,
        0xB601B8, 0xB601B0, 0xB60190,
        0xB600A8, 0xB600D4, 0xB600B0, 0xB6007C, 0xB600FC, 0xB60104, 0xB60098, 0xB60094,
        0xB6008C, 0xB600E8, 0xB600E4, 0xB60100, 0xB60080, 0xB60078, 0xB60088, 0xB600A0,
        0xB600F8, 0xB600F4, 0xB600D8,
        0xB60168, 0xB6016C, 0xB60160, 0xB60140,
    };
    for (uint32_t r : regs)
        w.set(r, 0);
    for (uint32_t r : {0xB60250u, 0xB60254u, 0xB60124u, 0xB60174u, 0xB60170u})
        w.wr(r, 1);
    w.set(0xB60218, 0);
}

/* Releases the PLL's output block and the resets behind it, with the
 * settling wait between. */
void pll_outputs_release(const wlsx &w)
{
    w.wr(0xB90170, 0);
    w.set(0xB9009C, 0);
    cmnos_delay_us(200);
    w.wr(0xB900D0, w.rd(0xB900D0) | 0xB3F);
    w.wr(0xB900C0, 0xFFF);
    w.wr(0xB90014, 0);
}

/* The power controller's timers and the wake and sleep times of the five
 * power domains. */
void power_domain_timers_set(const wlsx &w)
{
    static const uint32_t pd_regs[] = {0xB6012C, 0xB6017C, 0xB601C0, 0xB60220, 0xB60264};
    static const uint32_t pd_regs_back[] = {0xB601C0, 0xB6017C, 0xB6012C, 0xB60220, 0xB60264};
    w.field(0xB500C4, 0, 19, 537);
    w.field(0xB500C8, 0, 19, 500000);
    w.field(0xB500CC, 0, 9, 79);
    w.clr(0xB500CC, 12);
    w.set(0xB500CC, 12);
    w.set(0xB500D4, 8);
    for (uint32_t r : pd_regs)
        w.field(r, 12, 15, 6);
    w.wr(0xA40020, 2);
    w.wr(0xA40024, 1);
    for (uint32_t r : pd_regs_back)
        w.field(r, 12, 15, 3);
    w.set(0xB61030, 0);
    w.field(0xB61030, 1, 4, 7);
    w.set(0xB682DC, 4);
}

/* Switches the power domains on, then opens the memory retention and
 * clamp registers of what they power. */
void power_domains_on(const wlsx &w)
{
    w.set(0xB601C0, 11);
    /* a: two domains switched on together, enabled after both waits. */
    w.field(0xB60220, 0, 1, 0);
    w.wait(0xB60220, 31, true, k_pd_poll_reads);
    w.field(0xB60264, 0, 1, 0);
    w.wait(0xB60264, 31, true, k_pd_poll_reads);
    w.set(0xB60220, 11);
    w.set(0xB60264, 11);
    /* b and c, each with its collapse status. */
    (void)power_domain_on(w, 0xB6017C, 0xB601D0);
    (void)power_domain_on(w, 0xB6012C, 0xB60160);
    w.wr(0xA97648, w.rd(0xA97648) & 0xFFE);
    w.clr(0xB500D4, 8);
    w.clr(0xB500CC, 10);
    w.set(0xB500CC, 10);
    w.set(0xB50090, 0);
    w.wr(0xB50090, w.rd(0xB50090) & 0xFD);

    for (uint32_t off = 0xA8A098; off <= 0xA8A0F4; off += 4)
        w.wr(off, (w.rd(off) & 0x3E0) | 0x1F);
    w.clr(0xA9F044, 3);
    for (uint32_t off = 0x9030C4; off <= 0x9030E0; off += 4)
        w.wr(off, (w.rd(off) & 0x7C0) | 0x1F);
    for (uint32_t off = 0xA40124; off <= 0xA40140; off += 4)
        w.wr(off, (w.rd(off) & 0x1F) | 0x7C00);
}

/* Two fields and one bit of the SoC configuration block. */
void soc_cfg_fields_set(const wlsx &w)
{
    w.field(0xB6802C, 19, 21, 2);
    w.clr(0xB6802C, 3);
    w.field(0xB6802C, 22, 25, 2);
}

/* The last control words of the sequence, outside the clock block. */
void final_ctrl_words_set(const wlsx &w)
{
    w.wr(0xBA0134, 0);
    w.set(0x348010, 0);
    w.field(0x348018, 0, 1, 1);
}

}  // namespace

uint32_t wlan_hw_reg_init(uint32_t base)
{
    const wlsx w{base};
    pll_configure(w);
    pll_lock_wait(w);
    root_clk_sources_select(w);
    clk_enable(w, 0xB80040, 0xB80044, 7);
    clk_enable(w, 0xB800B8, 0xB800BC, 1);
    root_branch_clks_on(w);
    cc_clk_sources_select(w);
    cc_clk_dividers_set(w);
    cc_branch_clks_on(w);
    pll_outputs_release(w);
    power_domain_timers_set(w);
    power_domains_on(w);
    soc_cfg_fields_set(w);
    final_ctrl_words_set(w);
    return 1;
}

uint32_t platform_hw_reg_init(void)
{
    (void)wlsx_pd_user_notify();
    uint32_t rc = wlan_hw_reg_init(k_wlsx_base);
    /* The host chip's control words of its own radio: an attached radio
     * has none. */
    if (fw_image_slot_get().attached)
        return rc;
    hwio_write(k_ctrl_base - 0x7FFFu, k_ctrl_value);
    hwio_write(k_ctrl_base - 0x6FFFu, k_ctrl_value);
    hwio_write(k_ctrl_base - 0x5FFFu, k_ctrl_value);
    hwio_write(k_ctrl_base + 0x4001u, k_ctrl_value);
    hwio_write(k_final_reg, k_final_value);
    return rc;
}
