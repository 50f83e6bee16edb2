/*
 * Interrupt operations of the attached build (whal_intr_ext.h).
 */
#include "ext_radio/whal/whal_intr_ext.h"

#include "chips/int/window.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "whal/whal_dev.h"
#include "whal/whal_intr.h"

// Gathers interrupt status from the UMAC groups, the PMAC blocks and the WSI link for the
// interrupt collectors. Each collector ANDs a status word with its enable word, splits off the
// panic bits, ORs both into a state record that lives elsewhere, traces the events and writes the
// taken bits back. A return of 2 tells the caller that panic bits were found. The flag word is
// shared: the UMAC collector sets bits in it and the clear empties it.
uint32_t whal_intr_umac_flags;
uint32_t whal_intr_umac_mask = 0xFFFFFFFFu;

namespace {

constexpr uint32_t reg(uint32_t ofs) { return WLSX_BASE_ADDR + ofs; }

constexpr uint32_t k_flag_events = 1u << 31, k_flag_panic = 1u << 9;
constexpr uint32_t k_umac_enable = 0xA4007Cu;
constexpr uint32_t k_pmac_isr1_status = 0x24u, k_pmac_isr1_enable = 0x48u, k_pmac_isr1_group = 1;
constexpr uint32_t k_pending_panic = 2;
const char *const k_intr_src = "whal_intr";

// Leaves *block untouched for a MAC id above 1, so a caller must test the result before using the
// offset.
bool pmac_block(uint32_t mac_id, uint32_t *block)
{
    if (mac_id > 1)
        return false;
    *block = mac_id == 0 ? EXT_PMAC0_BLOCK : EXT_PMAC1_BLOCK;
    return true;
}

/* The panic mask of each UMAC group id.  Ids 3 to 16 keep the integrated
 * build's masks; id 0 (the APB group) takes 0x71FFFFF, ids 1 (CXC_CE) and
 * 2 (MEM) count every bit as a panic. */
constexpr uint32_t k_umac_panic_mask[17] = {
    0x71FFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xF7FFFBFEu,
    0x3FFFFu,
    0xFFFFFFFFu,
    0,
    0,
    0,
    8u,
    0,
    0x3FFFFFFu,
    0x1Fu,
    0x2EFFFu,
    0x7FFDu,
    0x3000u,
    0xEu,
};

}  // namespace

uint32_t whal_pmac_isr_s20_read(uint32_t mac_id)
{
    uint32_t b = 0;
    return pmac_block(mac_id, &b) ? hwio_read(reg(b + EXT_PMAC_ISR_S20)) : 0;
}

void whal_pmac_isr_s20_ack(uint32_t mac_id)
{
    uint32_t b = 0;
    if (!pmac_block(mac_id, &b))
        return;
    // The value read is written back as it stands, so a bit that was not seen set is written as 0.
    const uint32_t v = hwio_read(reg(b + EXT_PMAC_ISR_S20));
    if (v != 0)
        hwio_write(reg(b + EXT_PMAC_ISR_S20), v);
}

void whal_wsi_intr_setup(void)
{
    // Both status words are cleared before either enable is written; otherwise an event left from
    // earlier could raise an interrupt at once.
    hwio_write(reg(EXT_WSI_P_STATUS), 2);
    hwio_write(reg(EXT_WSI_S1_STATUS), 0x3F);
    hwio_write(reg(EXT_WSI_P_ENABLE), 2);
    hwio_write(reg(EXT_WSI_S1_ENABLE), 0x3F);
}

void whal_intr_umac_clear_all(void)
{
    // Only the flag word is reset in memory; the error and panic words and the counts of the UMAC
    // state record stay.
    whal_intr_umac_flags = 0;
    if (hwio_read(reg(EXT_UMAC_INTR_SUMMARY)) != 0)
        for (uint32_t g = 1; g <= EXT_UMAC_INTR_GROUPS; g++)
            hwio_write(reg(EXT_UMAC_INTR_SUMMARY + 4 * g), 0);
    hwio_write(reg(EXT_UMAC_INTR_SUMMARY), 0);
}

uint32_t whal_intr_umac_panic_bits(uint32_t group_id, uint32_t status)
{
    // The bound follows the table's size, so id 16 is the last one looked up. Status 0xC for id 9,
    // whose mask is 8, gives 8.
    if (group_id >= sizeof k_umac_panic_mask / sizeof k_umac_panic_mask[0])
        return 0;
    return status & k_umac_panic_mask[group_id];
}

void whal_intr_trace_pending(uint32_t type, uint32_t group, uint32_t bits, uint32_t count)
{
    whal_intr_trace_event(type, group, bits, count, 1, 0);
}

uint32_t whal_intr_collect_umac(uint32_t umac_int_id)
{
    A_ASSERT_CHECK_(!((WHAL_INT_ID_CXC_CE == umac_int_id)),
                    "Assertion !((WHAL_INT_ID_CXC_CE == umac_int_id)) failed",
                    k_intr_src,
                    211);
    A_ASSERT_CHECK_(
        !((WHAL_INT_ID_TQM0 == umac_int_id) || (WHAL_INT_ID_TQM1 == umac_int_id) || (WHAL_INT_ID_TQM2 == umac_int_id)),
        "Assertion !((WHAL_INT_ID_TQM0 == umac_int_id) || (WHAL_INT_ID_TQM1 == umac_int_id) || "
        "(WHAL_INT_ID_TQM2 == umac_int_id)) failed",
        k_intr_src,
        213);
    whal_umac_int_state *s = whal_umac_int_state_get();
    if (s == nullptr)
        return 0;
    const uint32_t summary = hwio_read(reg(EXT_UMAC_INTR_SUMMARY)) & whal_intr_umac_mask;
    uint32_t result = 0;
    // Group 1 is refused by the assertion above and groups 11 to 15 are skipped, so their status
    // is neither read nor written back here.
    for (uint32_t g = 2; g <= EXT_UMAC_INTR_GROUPS; g++) {
        if (g > 10 && g < 16)
            continue;
        // The summary is shifted by one against the group id: group 2 is bit 3 and group 16 is bit
        // 17. The record's own summaries below use bit g instead.
        if ((summary >> (g + 1) & 1u) == 0)
            continue;
        const uint32_t st_reg = reg(EXT_UMAC_INTR_SUMMARY + 4 * g);
        const uint32_t st = hwio_read(st_reg) & hwio_read(reg(k_umac_enable + 4 * g));
        // Taken from the enabled bits only, so a panic bit is also an event and lands in both err
        // and panic. In group 2 each event counts as a panic.
        const uint32_t pn = whal_intr_umac_panic_bits(g, st);
        if (st != 0) {
            s->err[g] |= st;
            s->err_summary |= 1u << g;
            // Counts collections with events, not single bits.
            s->count[g]++;
            whal_intr_umac_flags |= k_flag_events;
            whal_intr_trace_pending(1, g, st, s->count[g]);
        }
        if (pn != 0) {
            s->panic[g] |= pn;
            s->panic_summary |= 1u << g;
            whal_intr_umac_flags |= k_flag_panic;
            result = k_pending_panic;
        }
        // Only enabled bits are written back; a group whose pending bits are all disabled gets 0.
        hwio_write(st_reg, st);
    }
    return result;
}

uint32_t whal_intr_collect_pmac_isr1(const whal_dev *h)
{
    uint32_t b = 0;
    whal_intr_state *s = h != nullptr ? whal_intr_state_get(h->mac_id) : nullptr;
    if (s == nullptr || !pmac_block(h->mac_id, &b))
        return 0;
    const uint32_t st = hwio_read(reg(b + k_pmac_isr1_status)) & hwio_read(reg(b + k_pmac_isr1_enable));
    // Each panic bit is also an event bit. Status 0x1020 gives events alone, while 0x10 gives
    // both.
    const uint32_t ev = st & EXT_PMAC_ISR1_EVENTS, pn = st & EXT_PMAC_ISR1_PANIC;
    const uint32_t bit = 1u << k_pmac_isr1_group;
    if (ev != 0) {
        s->new_error[k_pmac_isr1_group] |= ev;
        s->new_error_blocks |= bit;
        s->panic_count[k_pmac_isr1_group]++;
        whal_intr_trace_pending(1, k_pmac_isr1_group, ev, s->panic_count[k_pmac_isr1_group]);
    }
    if (pn != 0) {
        s->new_panic[k_pmac_isr1_group] |= pn;
        s->acc_panic[k_pmac_isr1_group] |= pn;
        s->new_panic_blocks |= bit;
        s->acc_panic_blocks |= bit;
    }
    // Writes back all enabled bits, including those that neither mask records, such as 13 to 15.
    hwio_write(reg(b + k_pmac_isr1_status), st);
    return pn != 0 ? k_pending_panic : 0;
}
