/*
 * WHAL MAC interrupts: the per-MAC, UMAC and DMAC-common interrupt records,
 * their collectors, accessors and trace, the enables the WAL asks for, and
 * the hooks of the WAL's MAC interrupt DSR (see whal_intr.h).
 *
 * Who calls what: whal_attach runs whal_intr_attach once, before any WLAN
 * thread uses the records.  The WAL interrupt layer runs the collectors on
 * "WLAN RT0" (per-MAC and DMAC sources, and the DMAC-common panic signal)
 * and on "WLAN_TX_DE" (UMAC sources); the panic and error handlers of
 * whal_error_handler.cpp then take and clear the pending bits through the
 * accessors on the same thread.  The vdev, channel and transmit-abort paths
 * call whal_intr_enable and whal_intr_disable; their callers serialise the
 * use of a MAC's record, so nothing here takes a lock.
 * whal_coex_intr_dispatch runs in the thread that takes the coexistence
 * summary's interrupt and calls the coexistence services there.
 *
 * Status words come from the hardware and may hold any bit: a collector
 * records only the bits of its masks and acknowledges what it read.  A
 * source id given to an accessor comes from the firmware's own tables; one
 * outside its family is a programming error and stops the image.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_interrupt"

#include "whal/whal_intr.h"

#include <cstring>

#include "chips/int/mac.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "whal/whal_coex.h"

// Filled in on first use: whal_intr_state_get resets a record whose ready flag is still false.
static whal_intr_state whal_intr_states[WHAL_INTR_MACS];
static bool whal_intr_state_ready[WHAL_INTR_MACS];

volatile uint8_t g_whal_err_report;

void whal_intr_state_reset(uint32_t mac)
{
    if (mac >= WHAL_INTR_MACS)
        return;
    whal_intr_state *s = &whal_intr_states[mac];
    memset(s, 0, sizeof(*s));
    // The two masks start with all bits set, which the memset alone would not give.
    s->top_mask = 0xFFFFFFFFu;
    s->umac_mask = 0xFFFFFFFFu;
    whal_intr_state_ready[mac] = true;
}

// Returns null for a MAC out of range, so callers must test the result. The reset happens once per
// MAC unless whal_intr_state_reset is called directly.
whal_intr_state *whal_intr_state_get(uint32_t mac)
{
    if (mac >= WHAL_INTR_MACS)
        return nullptr;
    if (!whal_intr_state_ready[mac])
        whal_intr_state_reset(mac);
    return &whal_intr_states[mac];
}

/* The DSR's trace call, recorded through the interrupt trace as a per-MAC
 * event.  The DSR's other hooks (the UMAC, sub-block and recovery
 * handlers) sit in whal_intr_hooks.cpp. */
void whal_dbg_trace_event(uint32_t kind, uint32_t block, uint32_t bits, uint32_t count, uint32_t panic,
                          uint32_t mac)
{
    // The sense is inverted here: callers pass panic, while whal_intr_trace_event expects
    // is_error.
    whal_intr_trace_event(kind, block, bits, count, panic ? 0u : 1u, mac);
}

/* ---- station BSS-slot interrupts ---------------------------------------------------- */

void whal_sta_slot_intr_reset(whal_dev *whal, uint32_t slot, uint32_t bits)
{
    (void)whal;
    (void)slot;
    (void)bits;
}

/* ==== MAC interrupt records, collectors, accessors and enables ==================== */

namespace {

// Null until whal_intr_attach runs. The collectors and enables return early on a null record,
// whereas the get and clear accessors assert.
whal_umac_int_state *g_umac_rec;
whal_dmcmn_int_state *g_dmcmn_rec;
whal_mac_int_state *g_mac_rec[WHAL_MAX_MACS];

constexpr uint32_t ALL = 0xFFFFFFFFu;

// Ties a source's two numberings together: hw_bit is its place in the hardware summary, id its
// index in the record's arrays and its bit in the record's summaries. The err and panic masks may
// overlap.
struct umac_src {
    uint8_t id;
    uint8_t hw_bit;
    uint8_t status; /* offset from the block base */
    uint32_t err;
    uint32_t panic;
    uint32_t start_enable;
};

/* The UMAC sources in id order (copy engines excluded).  WBM0's panic mask
 * holds bit 0 and leaves bit 10 out. */
const umac_src k_umac_srcs[] = {
    {WHAL_INT_ID_APB, 0, 0x38, 0x071FFFFFu, 0, 0x071FFFFFu},
    {WHAL_INT_ID_MEM, 2, 0x3C, 0x0000000Fu, 0, 0x0000000Fu},
    {WHAL_INT_ID_WBM0, 3, 0x40, ALL, 0xF7FFFBFFu, ALL},
    {WHAL_INT_ID_WBM1, 4, 0x44, ALL, 0x0003FFFFu, ALL},
    {WHAL_INT_ID_WBM2, 5, 0x48, ALL, ALL, ALL},
    {WHAL_INT_ID_REO0, 7, 0x4C, 0x003FFFFFu, 0, 0x003FFFFFu},
    {WHAL_INT_ID_REO1, 8, 0x50, 0xFFFF000Fu, 0, 0xFFFF000Fu},
    {WHAL_INT_ID_REO2, 9, 0x54, ALL, 0, 0xFFFFFF7Fu},
    {WHAL_INT_ID_REO3, 10, 0x58, 0x00FFFFFFu, 0x00000008u, 0x00FFFFFFu},
    {WHAL_INT_ID_REO4, 11, 0x5C, 0x0003FFFFu, 0, 0x0003FFFFu},
    {WHAL_INT_ID_TCL0, 12, 0x60, 0x03FFFFFFu, 0x03FFFFFFu, 0x03FFFFFFu},
    {WHAL_INT_ID_TCL1, 13, 0x64, 0x003FFFFFu, 0x0000001Fu, 0x003FFFFFu},
    {WHAL_INT_ID_TQM0, 14, 0x68, 0x0003FFFFu, 0x0002EFFFu, 0x0003FFFFu},
    {WHAL_INT_ID_TQM1, 15, 0x6C, 0x07FFFFFFu, 0x00007FFDu, 0x07FFFFFFu},
    {WHAL_INT_ID_TQM2, 16, 0x70, 0x00007FFFu, 0x00003000u, 0x00007FFFu},
    {WHAL_INT_ID_GXI, 17, 0x74, 0x000001FFu, 0x0000000Eu, 0x000001FFu},
};

// Returns null for an id without a table entry, such as a copy engine.
const umac_src *umac_src_of(uint32_t id)
{
    for (const umac_src &u : k_umac_srcs) {
        if (u.id == id)
            return &u;
    }
    return nullptr;
}

// err has one mask per DMAC instance because the two differ for some sources; the panic mask is
// shared.
struct dmac_src {
    uint8_t id;      /* per-MAC source id */
    uint8_t sum_bit; /* DMAC summary bit */
    uint8_t status;  /* offset from the DMAC instance */
    uint32_t err[2]; /* WLAN0, WLAN1 */
    uint32_t panic;
};

/* In collection order. */
const dmac_src k_dmac_srcs[] = {
    {WHAL_MAC_INT_TXDMA, 0, 0x24, {0x0002FFFDu, 0x0002FFFDu}, 0x00000F1Du},
    {WHAL_MAC_INT_TXOLE, 1, 0x28, {0x00000105u, 0x00000105u}, 0x000411FDu},
    {WHAL_MAC_INT_CRYPTO, 2, 0x2C, {0x0000016Fu, 0x0000016Fu}, 0x00000160u},
    {WHAL_MAC_INT_RXOLE, 3, 0x30, {0x00000148u, 0x00000048u}, 0x00002240u},
    {WHAL_MAC_INT_RXDMA, 4, 0x34, {0x00000480u, 0x00000480u}, 0x00000238u},
    {WHAL_MAC_INT_RXDMA_SRC_RNG, 5, 0x38, {0x00000DB6u, 0x00000DB6u}, 0x00000DB6u},
    {WHAL_MAC_INT_RXDMA_DST_RNG, 6, 0x3C, {0x0000000Cu, 0x0000000Fu}, 0x0000000Cu},
};

/* The DMAC instance of a PMAC id; 0 (no DMAC access) for any other. */
uint32_t dmac_base(uint32_t pmac_id)
{
    // The 0 doubles as the test for no DMAC, so a non-zero result also proves that pmac_id is 0 or
    // 1.
    return pmac_id == 0 ? WHAL_DMAC_WLAN0_BASE : pmac_id == 1 ? WHAL_DMAC_WLAN1_BASE : 0u;
}

// A read and a write, not atomic: two users of one register must be kept apart by their callers.
void reg_or(uint32_t addr, uint32_t bits) { hwio_write(addr, hwio_read(addr) | bits); }
void reg_and(uint32_t addr, uint32_t keep) { hwio_write(addr, hwio_read(addr) & keep); }

whal_mac_int_state *mac_rec(const whal_dev *whal)
{
    return whal != nullptr ? whal_mac_int_state_get(whal->mac_id) : nullptr;
}

/* A word of a record's per-id array; an id outside the family stops. */
uint32_t *mac_word(uint32_t *arr, uint32_t id)
{
    // The check comes before the address is formed, so a bad id cannot reach a neighbouring field
    // of the record.
    if (id >= WHAL_MAC_INT_IDS)
        A_ASSERT(0);
    return &arr[id];
}

uint32_t *dmcmn_word(uint32_t *arr, uint32_t id)
{
    if (id >= WHAL_DMCMN_INT_IDS)
        A_ASSERT(0);
    return &arr[id];
}

uint32_t *umac_word(uint32_t *arr, uint32_t id)
{
    if (id >= WHAL_UMAC_INT_IDS)
        A_ASSERT(0);
    return &arr[id];
}

/* Collects one UMAC source into the UMAC record; true when panic bits were
 * recorded. */
bool umac_collect_one(whal_umac_int_state *s, uint32_t summary, const umac_src &u)
{
    if ((summary & (1u << u.hw_bit)) == 0)
        return false;
    const uint32_t st_addr = WHAL_UMAC_INTR_BASE + u.status;
    // Bits that are raised but not enabled are neither recorded nor acknowledged. Each enable
    // register lies at a fixed distance from its status register.
    const uint32_t pending = hwio_read(st_addr) & hwio_read(st_addr + WHAL_UMAC_INTR_ENABLE_DIST);
    bool panic_seen = false;
    // A bit in both masks is recorded twice, as error and as panic. For TQM2, pending 0x1001 gives
    // errors 0x1001 and panic 0x1000.
    const uint32_t e = pending & u.err;
    if (e != 0) {
        s->err_summary |= 1u << u.id;
        s->err[u.id] |= e;
        // Counts collections that found an error, not the bits in them.
        s->count[u.id]++;
        whal_intr_trace_umac_error(u.id, e, s->count[u.id]);
    }
    const uint32_t p = pending & u.panic;
    if (p != 0) {
        s->panic_summary |= 1u << u.id;
        s->panic[u.id] |= p;
        whal_intr_trace_umac_panic(u.id, p);
        panic_seen = true;
    }
    // Acknowledged after recording, so that no bit is dropped from the hardware before the record
    // holds it. This includes pending bits outside both masks.
    hwio_write(st_addr, pending);
    return panic_seen;
}

/* Collects the UMAC sources with ids in [first, last] (the copy engines
 * never); 2 when panic bits were recorded. */
uint32_t umac_collect_range(uint32_t first, uint32_t last, bool general)
{
    whal_umac_int_state *s = g_umac_rec;
    if (s == nullptr)
        return 0;
    // The software enable mask filters the hardware summary. It is 0x3FFFD after
    // whal_umac_intr_init, so summary bit 1 is ignored.
    const uint32_t summary = hwio_read(WHAL_UMAC_INTR_BASE + WHAL_UMAC_INTR_SUMMARY) & s->enable;
    bool panic_seen = false;
    for (const umac_src &u : k_umac_srcs) {
        if (u.id < first || u.id > last)
            continue;
        // The general pass leaves the TCL and TQM sources to their own collectors, which would
        // otherwise find them already acknowledged.
        if (general && u.id >= WHAL_INT_ID_TCL0 && u.id <= WHAL_INT_ID_TQM2)
            continue;
        panic_seen |= umac_collect_one(s, summary, u);
    }
    return panic_seen ? 2u : 0u;
}

}  // namespace

whal_umac_int_state *whal_umac_int_state_get(void) { return g_umac_rec; }
whal_dmcmn_int_state *whal_dmcmn_int_state_get(void) { return g_dmcmn_rec; }

// Null for a MAC out of range and also before whal_intr_attach.
whal_mac_int_state *whal_mac_int_state_get(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? g_mac_rec[mac_id] : nullptr;
}

// Allocates only what is still missing, so a repeated call keeps the records. It does zero the
// per-MAC ones again, which drops their pending bits, counts and kept enables.
void whal_intr_attach(void)
{
    if (g_umac_rec == nullptr)
        g_umac_rec = (whal_umac_int_state *)cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_umac_int_state), 0);
    if (g_dmcmn_rec == nullptr)
        g_dmcmn_rec = (whal_dmcmn_int_state *)cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_dmcmn_int_state), 0);
    for (uint32_t m = 0; m < WHAL_MAX_MACS; m++) {
        if (g_mac_rec[m] == nullptr)
            g_mac_rec[m] =
                (whal_mac_int_state *)cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_mac_int_state), 0);
        memset(g_mac_rec[m], 0, sizeof(whal_mac_int_state));
    }
}

// Drops the pointers without freeing anything; the next whal_intr_attach allocates new records.
void whal_intr_forget(void)
{
    g_umac_rec = nullptr;
    g_dmcmn_rec = nullptr;
    for (uint32_t m = 0; m < WHAL_MAX_MACS; m++)
        g_mac_rec[m] = nullptr;
}

void whal_umac_intr_init(void)
{
    if (g_umac_rec != nullptr) {
        // Evaluates to 0x3FFFD, the same value that goes to the hardware summary enable below. The
        // collectors test this copy, so the two must agree.
        g_umac_rec->enable = 0x0003FFFFu & ~0x2u;
        g_umac_rec->enable2 |= 1u;
    }
    hwio_write(WHAL_UMAC_INTR_BASE + WHAL_UMAC_INTR_SUMMARY_ENABLE, 0x0003FFFDu);
    // The start enables may be narrower than the error masks: REO2 starts with 0xFFFFFF7F, so its
    // bit 7 stays off although the error mask has it.
    for (const umac_src &u : k_umac_srcs)
        hwio_write(WHAL_UMAC_INTR_BASE + u.status + WHAL_UMAC_INTR_ENABLE_DIST, u.start_enable);
}

void whal_dmac_intr_init(void)
{
    for (uint32_t pmac = 0; pmac < 2; pmac++) {
        reg_or(dmac_base(pmac) + 0x68u, 0x00180000u);
        reg_or(dmac_base(pmac) + 0x80u, 0x7u);
    }
}

// The id serves only for the checks: TCL, TQM and copy engine sources must not arrive here.
// Whatever id is given, one pass collects all the remaining sources that are pending.
uint32_t whal_umac_intr_collect(uint32_t umac_int_id)
{
    A_ASSERT(!((WHAL_INT_ID_TCL0 == umac_int_id) || (WHAL_INT_ID_TCL1 == umac_int_id)));
    A_ASSERT(
        !((WHAL_INT_ID_TQM0 == umac_int_id) || (WHAL_INT_ID_TQM1 == umac_int_id) || (WHAL_INT_ID_TQM2 == umac_int_id)));
    A_ASSERT(!((WHAL_INT_ID_CXC_CE == umac_int_id)));
    return umac_collect_range(WHAL_INT_ID_APB, WHAL_INT_ID_GXI, true);
}

uint32_t whal_umac_tcl_intr_collect(void) { return umac_collect_range(WHAL_INT_ID_TCL0, WHAL_INT_ID_TCL1, false); }

uint32_t whal_umac_tqm_intr_collect(void) { return umac_collect_range(WHAL_INT_ID_TQM0, WHAL_INT_ID_TQM2, false); }

void whal_intr_collect_pending(uint32_t status, uint32_t bit, uint32_t *pending, uint32_t type_bit)
{
    if ((status & bit) != 0)
        *pending |= type_bit;
}

uint32_t whal_intr_status_mask(uint32_t summary, uint32_t summary_bit, const whal_dev *whal, uint32_t status_offset,
                               uint32_t enable_offset)
{
    // The summary is tested first, so a source that is not signalled costs no register access and
    // a null handle is never followed.
    if ((summary & summary_bit) == 0 || whal == nullptr)
        return 0;
    return hwio_read((uint32_t)whal->regs + status_offset) & hwio_read((uint32_t)whal->regs + enable_offset);
}

void whal_dmac_intr_collect(whal_dev *whal, uint32_t *pending, uint32_t dmac_summary)
{
    whal_mac_int_state *s = mac_rec(whal);
    const uint32_t d = whal != nullptr ? dmac_base(whal->pmac_id) : 0u;
    // A non-zero base means pmac_id is 0 or 1, which keeps the err[inst] lookup below within its
    // two entries.
    if (s == nullptr || d == 0 || pending == nullptr)
        return;
    const uint32_t inst = whal->pmac_id;
    for (const dmac_src &src : k_dmac_srcs) {
        if ((dmac_summary & (1u << src.sum_bit)) == 0)
            continue;
        const uint32_t st_addr = d + src.status;
        const uint32_t p_all = hwio_read(st_addr) & hwio_read(st_addr + WHAL_DMAC_INTR_ENABLE_DIST);
        // The instance matters: RXOLE bit 8 (0x100) is an error on WLAN0 with mask 0x148, but on
        // WLAN1 with mask 0x48 it is only acknowledged.
        const uint32_t e = p_all & src.err[inst];
        if (e != 0) {
            s->err_summary |= 1u << src.id;
            // total and total_summary mirror err and err_summary, but whal_mac_err_clear leaves
            // them alone, so they keep the history after the pending bits are handled.
            s->total_summary |= 1u << src.id;
            s->err[src.id] |= e;
            s->total[src.id] |= e;
            s->count[src.id]++;
            whal_intr_trace_event(0, src.id, e, s->count[src.id], 1, whal->mac_id);
            *pending |= 1u << WHAL_INTR_PEND_ERROR;
        }
        const uint32_t p = p_all & src.panic;
        if (p != 0) {
            s->panic_summary |= 1u << src.id;
            s->panic[src.id] |= p;
            whal_intr_trace_event(0, src.id, p, 0, 0, whal->mac_id);
            *pending |= 1u << WHAL_INTR_PEND_PANIC;
        }
        // Follows the recording, and clears the enabled bits in no mask as well.
        hwio_write(st_addr, p_all);
        // RXDMA bit 6 is in neither the error mask 0x480 nor the panic mask 0x238. It is therefore
        // not recorded and reaches the caller through pending alone.
        if (src.id == WHAL_MAC_INT_RXDMA)
            whal_intr_collect_pending(p_all, 1u << 6, pending, 1u << WHAL_INTR_PEND_RXDMA);
    }
}

// Does the bookkeeping of the DMAC collector for a caller that has already split its status into
// panic and error bits. It neither traces nor acknowledges, and it silently ignores a bad MAC or
// id.
void whal_mac_intr_record(uint32_t mac_id, uint32_t id, uint32_t panic, uint32_t error)
{
    whal_mac_int_state *s = whal_mac_int_state_get(mac_id);
    if (s == nullptr || id >= WHAL_MAC_INT_IDS)
        return;
    if (error != 0) {
        s->err_summary |= 1u << id;
        s->total_summary |= 1u << id;
        s->err[id] |= error;
        s->total[id] |= error;
        s->count[id]++;
    }
    if (panic != 0) {
        s->panic_summary |= 1u << id;
        s->panic[id] |= panic;
    }
}

/* ---- accessors ---------------------------------------------------------------------- */

uint32_t *whal_mac_panic_get(const whal_dev *whal, uint32_t id, uint32_t *out)
{
    // Returns the address of the live word, which later collections keep changing; out receives a
    // snapshot. Reading clears nothing, so the handler must call whal_mac_panic_clear afterwards.
    whal_mac_int_state *s = mac_rec(whal);
    A_ASSERT(s != nullptr);
    uint32_t *w = mac_word(s->panic, id);
    if (out != nullptr)
        *out = *w;
    return w;
}

uint32_t *whal_mac_err_get(const whal_dev *whal, uint32_t id, uint32_t *out)
{
    whal_mac_int_state *s = mac_rec(whal);
    A_ASSERT(s != nullptr);
    uint32_t *w = mac_word(s->err, id);
    if (out != nullptr)
        *out = *w;
    return w;
}

uint32_t *whal_mac_panic_clear(const whal_dev *whal, uint32_t id, uint32_t bits)
{
    // Removes just the given bits, so panics recorded but not handled stay pending. With 0x30
    // pending, clearing 0x10 leaves 0x20 and the summary bit; clearing 0x20 as well drops the
    // summary bit.
    whal_mac_int_state *s = mac_rec(whal);
    A_ASSERT(s != nullptr);
    uint32_t *w = mac_word(s->panic, id);
    *w &= ~bits;
    if (*w == 0)
        s->panic_summary &= ~(1u << id);
    return w;
}

uint32_t *whal_mac_err_clear(const whal_dev *whal, uint32_t id, uint32_t bits)
{
    whal_mac_int_state *s = mac_rec(whal);
    A_ASSERT(s != nullptr);
    uint32_t *w = mac_word(s->err, id);
    *w &= ~bits;
    // The summary bit must stay while any error bit of this source is left, since it stands for
    // the whole word.
    if (*w == 0)
        s->err_summary &= ~(1u << id);
    return w;
}

uint32_t *whal_dmcmn_err_get(uint32_t id, uint32_t *out)
{
    // The DMAC-common record is shared by the MACs, so there is no handle to look up, just the
    // attach to check.
    A_ASSERT(g_dmcmn_rec != nullptr);
    uint32_t *w = dmcmn_word(g_dmcmn_rec->err, id);
    if (out != nullptr)
        *out = *w;
    return w;
}

uint32_t *whal_dmcmn_panic_get(uint32_t id, uint32_t *out)
{
    A_ASSERT(g_dmcmn_rec != nullptr);
    uint32_t *w = dmcmn_word(g_dmcmn_rec->panic, id);
    if (out != nullptr)
        *out = *w;
    return w;
}

uint32_t *whal_dmcmn_err_clear(uint32_t id, uint32_t bits)
{
    // Same rule as for the per-MAC words: the summary bit goes when the last bit of the word does.
    A_ASSERT(g_dmcmn_rec != nullptr);
    uint32_t *w = dmcmn_word(g_dmcmn_rec->err, id);
    *w &= ~bits;
    if (*w == 0)
        g_dmcmn_rec->err_summary &= ~(1u << id);
    return w;
}

uint32_t *whal_dmcmn_panic_clear(uint32_t id, uint32_t bits)
{
    A_ASSERT(g_dmcmn_rec != nullptr);
    uint32_t *w = dmcmn_word(g_dmcmn_rec->panic, id);
    *w &= ~bits;
    if (*w == 0)
        g_dmcmn_rec->panic_summary &= ~(1u << id);
    return w;
}

uint32_t *whal_umac_panic_get(uint32_t id, uint32_t *out)
{
    // The word is indexed by source id, not by the source's bit in the hardware summary.
    A_ASSERT(g_umac_rec != nullptr);
    uint32_t *w = umac_word(g_umac_rec->panic, id);
    if (out != nullptr)
        *out = *w;
    return w;
}

uint32_t *whal_umac_panic_clear(uint32_t id, uint32_t bits)
{
    A_ASSERT(g_umac_rec != nullptr);
    uint32_t *w = umac_word(g_umac_rec->panic, id);
    *w &= ~bits;
    if (*w == 0)
        g_umac_rec->panic_summary &= ~(1u << id);
    return w;
}

uint32_t whal_umac_panic_bits(uint32_t id, uint32_t bits)
{
    // Ids up to WHAL_INT_ID_MEM have no panic bits. An id without a table entry also gives 0.
    if (id <= WHAL_INT_ID_MEM)
        return 0;
    const umac_src *u = umac_src_of(id);
    return u != nullptr ? bits & u->panic : 0u;
}

uint32_t whal_umac_panic_filter(uint32_t id, uint32_t bits)
{
    // One bit per source is dropped from both the result and the record. For TQM0, bits 0x1001
    // come back as 0x0001. TQM1 passes unchanged, and other ids return 0 with the record left
    // alone.
    uint32_t drop;
    if (id == WHAL_INT_ID_TCL1)
        drop = 1u << 0;
    else if (id == WHAL_INT_ID_TQM0)
        drop = 1u << 12;
    else if (id == WHAL_INT_ID_TQM1)
        return bits;
    else
        return 0;
    if (g_umac_rec != nullptr)
        g_umac_rec->panic[id] &= ~drop;
    return bits & ~drop;
}

/* ---- enables ------------------------------------------------------------------------ */

namespace {

/* RXPCU0 word M of a request: {request bit, M bit}. */
const uint8_t k_rxpcu0_map[][2] = {
    {6, 0}, {22, 1}, {13, 2}, {25, 3}, {10, 4}, {24, 5}, {7, 8}, {23, 9}, {15, 10}, {18, 11}, {17, 21}, {20, 22}};
/* Word N of the 0/4/5/21/28 group: {request bit, N bit}; 28 has none. */
const uint8_t k_n_map[][2] = {{0, 16}, {4, 17}, {5, 18}, {21, 20}};
// Includes bit 28, which k_n_map lacks: a request of bit 28 alone takes the group's path with a
// word of 0.
constexpr uint32_t N_GROUP = (1u << 0) | (1u << 4) | (1u << 5) | (1u << 21) | (1u << 28);

template <size_t K>
uint32_t map_bits(uint32_t request, const uint8_t (&map)[K][2])
{
    // Request bits without a map entry are ignored. Through k_n_map, request 0x31 (bits 0, 4 and
    // 5) becomes 0x70000 (bits 16, 17 and 18).
    uint32_t w = 0;
    for (const auto &m : map) {
        if (request & (1u << m[0]))
            w |= 1u << m[1];
    }
    return w;
}

// Built from the map itself, so a new map entry joins the group test without a second edit.
uint32_t rxpcu0_group_mask()
{
    uint32_t g = 0;
    for (const auto &m : k_rxpcu0_map)
        g |= 1u << m[0];
    return g;
}

uint32_t rxpcu1_word(uint32_t request)
{
    // Bits 0 and 16 are part of the word whatever the request: bit 8 alone gives 0x00010009, and
    // an empty request still gives 0x00010001.
    uint32_t r = 0x00010001u;
    if (request & (1u << 8))
        r |= 1u << 3;
    if (request & (1u << 26))
        r |= 1u << 4;
    return r;
}

constexpr whal_intr_err_enables k_int_err_enables = {0x2FFFDu, 0, 0};
// Read each time all errors are enabled, so a change of set takes effect at the next such request,
// not at once.
const whal_intr_err_enables *g_err_enables = &k_int_err_enables;

// Switches on the error sources of one MAC. The summary bits go into the caller's dm and pm and
// reach the hardware later, through write_enables.
void enable_all_errors(uint32_t W, uint32_t D, uint32_t pmac, uint32_t *dm, uint32_t *pm)
{
    *dm |= 0x1Fu;
    if (D != 0) {
        // The RXOLE mask differs by instance in the same way as in k_dmac_srcs; the two places
        // must be changed together.
        const uint32_t rxole = pmac == 0 ? 0x148u : 0x48u;
        const uint32_t pairs[][2] = {
            {0x24, g_err_enables->pmac_word1}, {0x28, 0x105u}, {0x2C, 0x16Fu}, {0x30, rxole}, {0x34, 0x480u}};
        for (const auto &p : pairs) {
            reg_or(D + p[0], p[1]);
            reg_or(D + p[0] + WHAL_DMAC_INTR_ENABLE_DIST, p[1]);
        }
    }
    const uint32_t ors[][2] = {{0x900C, 0x100000DBu}, {0x9014, 0x80038000u}, {0x9018, 0x00010001u}, {0x901C, 0x2015u}};
    for (const auto &o : ors) {
        // Each word in the 0x9000 block has its enable word 0x100 above it, so every entry is
        // written at both addresses.
        reg_or(W + o[0], o[1]);
        reg_or(W + o[0] + 0x100u, o[1]);
    }
    // These two words are written whole, with no read, because every bit is wanted.
    hwio_write(W + 0x9020u, ALL);
    hwio_write(W + 0x9120u, ALL);
    hwio_write(W + 0x9024u, ALL);
    hwio_write(W + 0x9124u, ALL);
    const uint32_t ors2[][2] = {{0x9028, 0x444C7FE7u}, {0x902C, 0xF0u}, {0x9030, 3u}};
    for (const auto &o : ors2) {
        reg_or(W + o[0], o[1]);
        reg_or(W + o[0] + 0x100u, o[1]);
    }
    /* Error words 14 and 15: no bits in the integrated build, which
     * writes them back unchanged. */
    const uint32_t ors3[][2] = {{0x9038, g_err_enables->mac_err14}, {0x903C, g_err_enables->mac_err15}};
    for (const auto &o : ors3) {
        reg_or(W + o[0], o[1]);
        reg_or(W + o[0] + 0x100u, o[1]);
    }
    reg_or(W + 0x9050u, 0x182u);
    reg_or(W + 0x9150u, 0x182u);
    reg_or(W + 0x9048u, 0x1C7u);
    reg_or(W + 0x9148u, 0x1C7u);
    *pm |= 0x4DCE8u;
}

void write_enables(whal_mac_int_state *s, uint32_t W, uint32_t D, uint32_t pm, uint32_t dm)
{
    // Hardware and record are updated together. The next enable or disable starts from the
    // record's copies instead of reading the registers, so a summary enable written elsewhere
    // would be overwritten.
    hwio_write(W + WHAL_PMCMN_SUMMARY_ENABLE, pm);
    if (D != 0)
        hwio_write(D + WHAL_DMAC_INTR_SUMMARY_ENABLE, dm);
    s->pmcmn_enable = pm;
    s->dmac_enable = dm;
}

}  // namespace

void whal_intr_err_enables_select(const whal_intr_err_enables *e)
{
    // The pointer is kept, not the contents, so the set must stay valid while it is selected. Null
    // returns to the built-in set.
    g_err_enables = e != nullptr ? e : &k_int_err_enables;
}

// Adds to what is already enabled: bits not in the request keep their enables. The sources are set
// first and the summaries last, and the request is remembered so that whal_intr_restore can repeat
// it.
void whal_intr_enable(whal_dev *whal, uint32_t request)
{
    whal_mac_int_state *s = mac_rec(whal);
    if (s == nullptr)
        return;
    if (whal->regs == 0) {
        /* A handle without a register window: the request is only kept. */
        s->requested |= request;
        return;
    }
    const uint32_t W = (uint32_t)whal->regs;
    const uint32_t D = dmac_base(whal->pmac_id);
    const uint32_t DC = WHAL_DMCMN_INTR_BASE;
    // Local copies collect the summary bits of all the steps, so each summary register is written
    // once at the end.
    uint32_t pm = s->pmcmn_enable;
    uint32_t dm = s->dmac_enable;

    if (request & (1u << 29)) {
        if (D != 0)
            reg_or(D + 0x58u, 1u << 6);
        // Bit 4 is the summary bit of RXDMA in k_dmac_srcs, so the collector gets to see the
        // source enabled just above.
        dm |= 1u << 4;
    }
    if (request & (1u << 1)) {
        reg_or(W + MAC_TX_INTR_EN_OFF, MAC_TX_INTR_BITS);
        hwio_write(W + 0x178B8u, 0xFFFFFF1Du);
    }
    if ((request & (1u << 2)) && D != 0) {
        // The DMAC-common register serves both MACs: bit 0 belongs to the first and bit 3 to the
        // second. This is why it is changed by OR and not written whole.
        const uint32_t bit = whal->pmac_id == 0 ? 1u : 8u;
        reg_or(DC + 0x30u, bit);
        reg_or(DC + 0x70u, bit);
        reg_or(D + 0x78u, 0x54u);
    }
    if (request & (1u << 31))
        enable_all_errors(W, D, whal->pmac_id, &dm, &pm);
    // Shares enable word 0x9114 and summary bit 5 with the RXPCU0 group below, but leaves the word
    // at 0x9014 alone.
    if (request & (1u << 12)) {
        reg_or(W + 0x9114u, 1u << 13);
        pm |= 1u << 5;
    }
    if (request & rxpcu0_group_mask()) {
        // For example, request bits 6 and 22 (0x00400040) become word bits 0 and 1 (0x3).
        const uint32_t m = map_bits(request, k_rxpcu0_map);
        hwio_write(W + 0x9014u, m);
        reg_or(W + 0x9114u, m);
        pm |= 1u << 5;
    }
    // Not tied to a request bit: even a request of 0 sets bits 0 and 16 here, which the clearing
    // path of whal_intr_restore makes use of.
    const uint32_t r = rxpcu1_word(request);
    hwio_write(W + 0x9018u, r);
    reg_or(W + 0x9118u, r);
    if (request & N_GROUP) {
        const uint32_t n = map_bits(request, k_n_map);
        hwio_write(W + 0x9024u, n);
        reg_or(W + 0x9124u, n);
        pm |= 1u << 9;
    }
    if (request & (1u << 30)) {
        pm |= 1u << 13;
        hwio_write(W + 0x9034u, 1u);
        reg_or(W + 0x9134u, 1u);
    }
    if (request & (1u << 16)) {
        pm |= 1u << 20;
        hwio_write(W + 0x9050u, 1u);
        reg_or(W + 0x9150u, 1u);
    }
    // Last, so that a summary opens only after its sources have been set up.
    write_enables(s, W, D, pm, dm);
    s->requested |= request;
}

// Undoes the request groups of whal_intr_enable one by one. Request bit 31 has no step here, so
// the error enables it set are not reversed; only its bit in requested goes.
void whal_intr_disable(whal_dev *whal, uint32_t request)
{
    whal_mac_int_state *s = mac_rec(whal);
    if (s == nullptr)
        return;
    if (whal->regs == 0) {
        s->requested &= ~request;
        return;
    }
    const uint32_t W = (uint32_t)whal->regs;
    const uint32_t D = dmac_base(whal->pmac_id);
    const uint32_t DC = WHAL_DMCMN_INTR_BASE;
    uint32_t pm = s->pmcmn_enable;
    // Constant because no step turns off a DMAC summary bit; the recorded value is simply written
    // again.
    const uint32_t dm = s->dmac_enable;

    if ((request & (1u << 29)) && D != 0) {
        // Bit 6 of the RXDMA status word is written before its enable is removed.
        hwio_write(D + 0x34u, 0x40u);
        reg_and(D + 0x58u, ~(1u << 6));
    }
    if (request & (1u << 1)) {
        hwio_write(W + MAC_TX_INTR_OFF, MAC_TX_INTR_BITS);
        // Clears the whole enable word, not just MAC_TX_INTR_BITS.
        hwio_write(W + MAC_TX_INTR_EN_OFF, 0u);
    }
    if ((request & (1u << 2)) && D != 0) {
        const uint32_t bit = whal->pmac_id == 0 ? 1u : 8u;
        reg_or(DC + 0x30u, bit);
        // Removes this MAC's bit alone; the other MAC's bit in the shared register must survive.
        reg_and(DC + 0x70u, ~bit);
        hwio_write(D + 0x74u, 0x54u);
        hwio_write(D + 0x78u, 0u);
    }
    if (request & (1u << 12))
        reg_and(W + 0x9114u, ~(1u << 13));
    if (request & rxpcu0_group_mask()) {
        const uint32_t m = map_bits(request, k_rxpcu0_map);
        hwio_write(W + 0x9014u, m);
        reg_and(W + 0x9114u, ~m);
    }
    if (request & ((1u << 8) | (1u << 26))) {
        const uint32_t r = rxpcu1_word(request);
        hwio_write(W + 0x9018u, r);
        reg_and(W + 0x9118u, ~r);
    }
    if (request & N_GROUP) {
        const uint32_t n = map_bits(request, k_n_map);
        hwio_write(W + 0x9024u, n);
        reg_and(W + 0x9124u, ~n);
        // Several requests share this word, so summary bit 9 goes only when no enable is left.
        // With requests 4 and 5 on, disabling 4 leaves 0x40000 and the summary stays; disabling 5
        // then clears it.
        if (hwio_read(W + 0x9124u) == 0)
            pm &= ~(1u << 9);
    }
    if (request & (1u << 30)) {
        pm &= ~(1u << 13);
        hwio_write(W + 0x9034u, 1u);
        reg_and(W + 0x9134u, ~1u);
    }
    if (request & (1u << 16)) {
        pm &= ~(1u << 20);
        hwio_write(W + 0x9050u, 1u);
        reg_and(W + 0x9150u, ~1u);
    }
    write_enables(s, W, D, pm, dm);
    s->requested &= ~request;
}

// With bit 0 of clear set, the record is wiped, remembered requests and pending bits included, and
// an empty request writes the base state. Otherwise the remembered requests are applied again from
// the record, which must have survived.
void whal_intr_restore(whal_dev *whal, uint32_t clear)
{
    whal_mac_int_state *s = mac_rec(whal);
    if (s == nullptr)
        return;
    if (clear & 1u) {
        memset(s, 0, sizeof(*s));
        whal_intr_enable(whal, 0);
        return;
    }
    whal_intr_enable(whal, s->requested);
}

void whal_dmac_intr_ack(uint32_t pmac_id)
{
    const uint32_t d = dmac_base(pmac_id);
    if (d == 0)
        return;
    // Writes back exactly the bits that were read, so one raised in between is not part of the
    // acknowledgement. With nothing pending the register is not written.
    const uint32_t st = hwio_read(d + 0x74u);
    if (st != 0)
        hwio_write(d + 0x74u, st);
}

void whal_umac_intr_clear(void)
{
    if (g_umac_rec != nullptr)
        g_umac_rec->panic_summary = 0;
    if (hwio_read(WHAL_UMAC_INTR_BASE + WHAL_UMAC_INTR_SUMMARY) != 0) {
        // The range covers sixteen words, one for each entry of k_umac_srcs.
        for (uint32_t off = 0x38u; off <= 0x74u; off += 4)
            hwio_write(WHAL_UMAC_INTR_BASE + off, 0);
    }
    hwio_write(WHAL_UMAC_INTR_BASE + WHAL_UMAC_INTR_SUMMARY, 0);
}

/* ---- the coexistence summary ------------------------------------------------------------- */

void whal_coex_intr_dispatch(void)
{
    // Nothing is read or changed further unless bit 1 of the top summary is set, so a call without
    // a coexistence interrupt has no effect.
    if ((hwio_read(WHAL_COEX_SUM_TOP) & 2u) == 0)
        return;
    // Taken before the enables are switched off, so the services below are chosen by the enables
    // in force on entry.
    const uint32_t pending = hwio_read(WHAL_COEX_SUM_STATUS) & hwio_read(WHAL_COEX_SUM_ENABLE);
    uint32_t saved[WHAL_COEX_INT_ENABLES];
    // Saved ahead of whal_coex_int_disable_all, since the values could not be recovered after it.
    // An enable that was off on entry is therefore off again at the end.
    for (uint32_t i = 0; i < WHAL_COEX_INT_ENABLES; i++)
        saved[i] = hwio_read(whal_coex_int_enables[i]);
    whal_coex_int_disable_all();
    // Several bits may be set at once, and each gets its service in this fixed order: pending 0x05
    // runs the first and the third.
    if (pending & 0x01u)
        whal_coex_bmh_isr();
    if (pending & 0x02u)
        whal_coex_lmh_isr();
    if (pending & 0x04u)
        whal_coex_pmh_isr();
    if (pending & 0x08u)
        whal_coex_smh_isr();
    if (pending & 0x10u)
        whal_coex_mcim_isr();
    // Acknowledges the sampled bits once their services have returned, and the top summary after
    // them.
    hwio_write(WHAL_COEX_SUM_STATUS, pending);
    hwio_write(WHAL_COEX_SUM_TOP, 2u);
    // Puts back the values from entry, so a service's own change to one of these registers would
    // be lost.
    for (uint32_t i = 0; i < WHAL_COEX_INT_ENABLES; i++)
        hwio_write(whal_coex_int_enables[i], saved[i]);
    hwio_write(WHAL_MCI_INT_MASTER, 0xFFFFFFFFu);
}

/* ---- trace ------------------------------------------------------------------------------ */

whal_intr_trace_cfg g_whal_intr_trace_cfg = {1, 1, 1, ALL, ALL, {1}, {ALL}};

void whal_intr_trace_event(uint32_t type, uint32_t id, uint32_t bits, uint32_t count, uint32_t is_error,
                           uint32_t mac_id)
{
    const whal_intr_trace_cfg &c = g_whal_intr_trace_cfg;
    // Errors and panics have separate switches, tested before any of the filters.
    if ((is_error ? c.err_enable : c.panic_enable) == 0)
        return;
    // One bit let through by the mask is enough; the record then holds all the bits, not just the
    // masked ones.
    if ((bits & c.bits_mask) == 0)
        return;
    uint32_t code;
    if (type == 0) {
        // The MAC id is checked before it indexes the filter arrays, and ids above 31 are refused
        // because the shift by id would be undefined.
        if (mac_id >= WHAL_MAX_MACS || c.mac_enable[mac_id] == 0 || id > 31 ||
            (c.mac_id_mask[mac_id] & (1u << id)) == 0)
            return;
        // The MAC id sits in bits 28 and 29: MAC 1 gives 0x1001000F.
        code = 0x1000Fu | (mac_id & 3u) << 28;
    } else if (type == 1) {
        if (c.umac_enable == 0 || id > 31 || (c.umac_id_mask & (1u << id)) == 0)
            return;
        code = 0x2000Fu;
    } else if (type == 2) {
        // DMAC-common events have no switch or id filter of their own.
        code = 0x3000Fu;
    } else {
        return;
    }
    // The current thread goes into bits 8 to 12: thread 3 turns 0x1001000F into 0x1001030F. Larger
    // ids are cut to five bits so that they cannot spill into the fields above.
    code |= (cmnos_thread_get_current_id() & 0x1Fu) << 8;
    // A panic record carries a count of 0 whatever the caller passed, so the count has meaning for
    // errors alone.
    whal_int_trace_rec rec = {cmnos_time_us(), id, bits, is_error ? count : 0u, is_error ? 1u : 0u};
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 3, &rec, sizeof(rec));
}

void whal_intr_trace_umac_error(uint32_t id, uint32_t bits, uint32_t count)
{
    // The last argument is a placeholder, because the MAC id is not looked at for type 1 or type 2
    // events.
    whal_intr_trace_event(1, id, bits, count, 1, 0);
}

void whal_intr_trace_umac_panic(uint32_t id, uint32_t bits) { whal_intr_trace_event(1, id, bits, 0, 0, 0); }

void whal_intr_trace_dmcmn_error(uint32_t id, uint32_t bits, uint32_t count)
{
    whal_intr_trace_event(2, id, bits, count, 1, 0);
}

void whal_intr_trace_dmcmn_panic(uint32_t id, uint32_t bits) { whal_intr_trace_event(2, id, bits, 0, 0, 0); }
