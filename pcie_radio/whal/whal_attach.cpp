/*
 * The MAC layer's attach of the PCIe-radio image (see whal_attach.h).
 */
#include "pcie_radio/whal/whal_attach.h"

#include <cstring>

#include "chips/pcie/umac.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "pcie_radio/phyrf/phyrf_bdf.h"
#include "pcie_radio/phyrf/phyrf_ctx.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/whal/coex/whal_coex_hw.h"
#include "pcie_radio/whal/coex/whal_mci.h"
#include "pcie_radio/whal/whal_beacon.h"
#include "pcie_radio/whal/whal_hwsch.h"
#include "pcie_radio/whal/whal_lock.h"
#include "pcie_radio/whal/whal_mac_panic.h"
#include "pcie_radio/whal/whal_txq.h"
#include "pcie_radio/whal/whal_umac_intr.h"

// Brings up the MAC layer's software state and writes the UMAC register defaults. whal_soc_attach
// drives the sequence: it sets up MAC 0's handle, lays records out in the soc arena, fills the
// descriptor table, initialises the locks and ends with the PHY and board part, which calls
// whal_umac_defaults. The resulting pointers sit in file-level variables that the getters hand
// out, so callers see null or cleared state until the attach has run. Descriptor buffers are not
// taken here; whal_mem_desc_alloc_range does that afterwards from the filled descriptors. The
// lookups, timer read and strobe write near the end stand apart from this sequence.
uint16_t whal_mem_desc15_count = 64;
uint64_t whal_band_mask = 0x6u; /* bands 1 and 2: 5 GHz and 6 GHz */
uint32_t whal_phy_flag;

namespace {

whal_mem_desc *g_desc_tbl[WHAL_MEM_DESCS];
whal_misc_rec *g_misc;
uint8_t *g_stats;
uint8_t *g_stats_companion;
whal_attach_state g_attach;
whal_pdev_hw_ctx g_pdev_hw_ctx[1];
whal_attach_recs g_recs;
kora_mutex_t g_ring_locks[2], g_global_lock, g_rec_lock;

// 32 descriptors less the 4 small ones gives 28 rows. A row left out of k_large_rows would be
// zero-filled and then skipped like an id of 0.
constexpr uint32_t k_large = WHAL_MEM_DESCS - WHAL_MEM_DESCS_SMALL;
constexpr uint32_t k_stats_bytes = 460u, k_stats_companion_bytes = 32u;
constexpr uint32_t k_misc_word = 2u;

void *soc_alloc(uint32_t bytes) { return cmnos_allocram_soc_arena(bytes); }
/* A cleared record from the soc arena. */
uint8_t *soc_cleared(uint32_t bytes)
{
    // A null from the arena is passed on untouched, so callers that dereference the record at once
    // have to check it first.
    auto *p = static_cast<uint8_t *>(soc_alloc(bytes));
    if (p != nullptr)
        memset(p, 0, bytes);
    return p;
}
constexpr uint32_t k_ring_rec_bytes[3] = {12u, 20u, 16u};
constexpr uint32_t k_rec20_bytes = 20u, k_rec104_bytes = 104u;
static_assert(sizeof(whal_txq_table) <= WHAL_TXQ_REC_BYTES, "the table fits its record");

/* The large descriptors: {id, type, entry words, entries}; an id of 0
 * leaves the entry as allocated, a type of k_type_mode picks type 3 in
 * firmware mode 1 and 8 otherwise, entries of 0 take the configured count. */
struct large_row {
    int16_t id;
    uint8_t type;
    uint8_t entry_words;
    uint16_t entries;
};
constexpr uint8_t k_type_mode = 0xFFu;
// Row k describes table index 4 + k, and each nonzero id equals k - 256; row 15, for example, has
// id -241 and sits at table index 19. Keep the rows in this order, because the setup goes by
// position and does not look ids up.
constexpr large_row k_large_rows[k_large] = {
    {-256, 8, 8, 16},   {-255, 8, 8, 8},
    {-254, 8, 78, 16},  {-253, 8, 2, 1024},
    {-252, 8, 2, 1024}, {-251, 8, 8, 64},
    {-250, 8, 12, 8},   {-249, 8, 12, 512},
    {-248, 2, 8, 64},   {-247, 2, 2, 128},
    {-246, 2, 8, 320},  {-245, 2, 2, 64},
    {-244, 2, 8, 64},   {-243, 8, 8, 32},
    {0, 0, 0, 0},       {-241, 4, 8, 0},
    {-240, 3, 2, 1280}, {-239, 1, 8, 128},
    {0, 0, 0, 0},       {-237, 7, 16, 64},
    {-236, 1, 8, 256},  {-235, k_type_mode, 8, 256},
    {-234, 1, 8, 256},  {-233, 1, 8, 256},
    {-232, 0, 10, 16},  {-231, 0, 26, 16},
    {-230, 2, 2, 16},   {-229, 7, 8, 256},
};

// Totals count 32-bit words, not bytes: 8 words by 64 entries stores 512. Both sizes are stored in
// 16 bits while the total uses the full arguments, so they must stay at or below 65535 to agree.
void fill(whal_mem_desc *d, int32_t id, uint32_t type, uint32_t words, uint32_t entries)
{
    d->id = id;
    d->type = type;
    d->entry_words = static_cast<uint16_t>(words);
    d->entries = static_cast<uint16_t>(entries);
    d->zero0 = d->zero1 = 0;
    // This clears WHAL_MEM_DESC_FLAG_ALT as well, so a caller that wants the second arena sets the
    // flag after the setup and before whal_mem_desc_alloc.
    d->flags = 0;
    d->total_lo = words * entries;
    d->total_hi = 0;
}

/* The arena flags, alignment and extra bytes of a descriptor's type. */
struct alloc_rule {
    uint32_t arena, align, extra;
};
// The extra bytes must cover what rounding up can skip: at most 63 bytes for an alignment of 64
// and 7 for an alignment of 8. The alternate flag matters for types 8 and 7 only; the other types
// ignore it.
alloc_rule rule_for(const whal_mem_desc *d)
{
    const bool alt = (d->flags & WHAL_MEM_DESC_FLAG_ALT) != 0;
    switch (d->type) {
    case 1:
    case 4:
    case 5:
    case 10: return {0x101u, 64u, 128u};
    case 8: return {alt ? 0x81u : 0x101u, 64u, 128u};
    case 2: return {0x105u, 8u, 8u};
    case 7: return alt ? alloc_rule{0x80u, 8u, 8u} : alloc_rule{0x100u, 8u, 8u};
    default: return {0x100u, 8u, 8u};
    }
}

uint32_t common(uint32_t off) { return plat_main_window + off; }

/* One UMAC default: read-modify-write (old AND keep) OR set; a plain
 * write when keep is 0, after a read when read is set. */
struct umac_op {
    uint32_t reg, keep, set;
    bool read;
};
// The read flag matters only when keep is 0: the register is still read, but none of the old value
// reaches the write.
void apply(const umac_op &o)
{
    uint32_t old = (o.keep != 0 || o.read) ? hwio_read(common(o.reg)) : 0u;
    hwio_write(common(o.reg), (old & o.keep) | o.set);
}
/* The fields word of a unit: bits 1-8 and 9-16 cleared, bits 20-22 and
 * 17-19 set to 2 (the top nibble cleared on each write). */
void unit_fields(uint32_t reg)
{
    apply({reg, 0x0FFFFE01u, 0, false});
    apply({reg, 0x0FFE01FFu, 0, false});
    apply({reg, 0x0F8FFFFFu, 2u << 20, false});
    apply({reg, 0x0FF1FFFFu, 2u << 17, false});
}
void unit_pair(uint32_t unit, uint32_t a_set, uint32_t b_set)
{
    apply({unit + UMAC_UNIT_WORD_A, UMAC_UNIT_A_KEPT, a_set, false});
    apply({unit + UMAC_UNIT_WORD_B, UMAC_UNIT_B_KEPT, b_set, false});
}

}  // namespace

whal_mem_desc *whal_mem_desc_get(uint32_t index) { return index < WHAL_MEM_DESCS ? g_desc_tbl[index] : nullptr; }

// Returns the total in words, and 0 both for an index above 3 and before whal_mem_desc_setup has
// filled the pointer table.
uint32_t whal_mem_desc_init_small(uint32_t index, uint32_t entry_words, uint32_t entries, uint32_t type)
{
    if (index >= WHAL_MEM_DESCS_SMALL || g_desc_tbl[index] == nullptr)
        return 0;
    fill(g_desc_tbl[index], static_cast<int32_t>(index), type, entry_words, entries);
    return entry_words * entries;
}

// whal_mem_desc15_count and the firmware mode are read here once, so changing the count afterwards
// has no effect on descriptors already filled.
void whal_mem_desc_setup(void)
{
    auto *large = static_cast<whal_mem_desc *>(soc_alloc(k_large * sizeof(whal_mem_desc)));
    auto *small = static_cast<whal_mem_desc *>(soc_alloc(WHAL_MEM_DESCS_SMALL * sizeof(whal_mem_desc)));
    for (uint32_t i = 0; i < WHAL_MEM_DESCS_SMALL; i++)
        g_desc_tbl[i] = &small[i];
    for (uint32_t k = 0; k < k_large; k++) {
        g_desc_tbl[WHAL_MEM_DESCS_SMALL + k] = &large[k];
        const large_row &r = k_large_rows[k];
        // The pointer is already in the table at this point, so a skipped row still has a non-null
        // entry, only without filled fields.
        if (r.id == 0)
            continue;
        uint32_t type = r.type == k_type_mode ? (platform_get_fw_mode() == 1 ? 3u : 8u) : r.type;
        uint32_t entries = r.entries != 0 ? r.entries : whal_mem_desc15_count;
        fill(&large[k], r.id, type, r.entry_words, entries);
    }
    (void)whal_mem_desc_init_small(0, 8, 64, 2);
    (void)whal_mem_desc_init_small(2, 8, 1024, 3);
    (void)whal_mem_desc_init_small(3, 2, 64, 2);
}

// Takes a new allocation on each call and overwrites raw and buffer, without looking for an
// earlier one. The descriptor must have been filled first, since type, flags and both sizes decide
// the request.
void whal_mem_desc_alloc(whal_mem_desc *desc)
{
    if (desc == nullptr)
        return;
    const alloc_rule r = rule_for(desc);
    // Sizes are in words, hence the factor 4: 8 words by 16 entries of type 8 needs 512 bytes,
    // plus 128 extra, 640 in all.
    const uint32_t bytes = r.extra + 4u * desc->entry_words * desc->entries;
    auto raw = reinterpret_cast<uintptr_t>(cmnos_allocram_base_with_alignment_recurse(r.arena, bytes, 0));
    desc->raw = static_cast<uint32_t>(raw);
    // Rounds up to the alignment, which has to be a power of two for this mask to work. With 64, a
    // raw address of 0x1010 becomes 0x1040.
    desc->buffer = static_cast<uint32_t>((raw + r.align - 1) & ~static_cast<uintptr_t>(r.align - 1));
}

void whal_mem_desc_alloc_range(uint32_t first, whal_mem_desc_cb setup_cb, whal_mem_desc_cb post_cb, uint32_t count)
{
    // Comparing i - first with count avoids the overflow that first + count could have: first 4
    // with count 0xFFFFFFFF still covers entries 4 to 31. Null entries are skipped but use up part
    // of count.
    for (uint32_t i = first; i < WHAL_MEM_DESCS && i - first < count; i++) {
        whal_mem_desc *d = g_desc_tbl[i];
        if (d == nullptr)
            continue;
        // The buffer comes first so that both callbacks already find its address in the
        // descriptor.
        whal_mem_desc_alloc(d);
        if (setup_cb != nullptr)
            setup_cb(d);
        if (post_cb != nullptr)
            post_cb(d);
    }
}

const whal_misc_rec *whal_misc_get(void) { return g_misc; }

void whal_misc_attach(void)
{
    g_misc = static_cast<whal_misc_rec *>(soc_alloc(sizeof(whal_misc_rec)));
    memset(g_misc, 0, sizeof(*g_misc));
    g_misc->w[1] = k_misc_word;
}

// Nothing here clears either record, in contrast to those taken through soc_cleared, so readers
// should not count on zeros from this step.
void whal_stats_attach(void)
{
    g_stats = static_cast<uint8_t *>(soc_alloc(k_stats_bytes));
    g_stats_companion = static_cast<uint8_t *>(soc_alloc(k_stats_companion_bytes));
}
uint8_t *whal_stats_rec(void) { return g_stats; }
uint8_t *whal_stats_companion(void) { return g_stats_companion; }

void whal_umac_defaults(void)
{
    // Order matters from here on, because several registers are written more than once:
    // UMAC_WBM_IDLE gets 22 here and 32 further down, and the later value is the one that stays.
    apply({RADIO_TOP_CTRL, ~RADIO_TOP_CTRL_CLEARED, RADIO_TOP_CTRL_SET, false});
    apply({RADIO_TOP_STATUS, 0, 0, true});
    apply({UMAC_INTR_CFG, 0, 0, false});
    apply({UMAC_WBM_IDLE, 0, 22, false});
    apply({UMAC_WBM_RELEASE, 0, 20, false});
    apply({UMAC_INTR_MODE, 0, 2, true});
    apply({UMAC_INTR_GRP, 0, 0x0FFF0000u, false});
    unit_pair(UMAC_UNIT_WBM, 0x800u, 0x8u);
    unit_fields(UMAC_UNIT_WBM + UMAC_UNIT_FIELDS);
    // Each step clears its own field and sets a new value there. Together the four masks leave
    // nothing of the old word, so the last write is 0x8282 if the register reads back as written.
    apply({UMAC_WBM_ERR, 0x1F9Fu, 0x8000u, false});
    apply({UMAC_WBM_ERR, 0x809Fu, 0x200u, false});
    apply({UMAC_WBM_ERR, 0x9F1Fu, 0x80u, false});
    apply({UMAC_WBM_ERR, 0x9F80u, 0x2u, false});
    apply({UMAC_WBM_LINK, 0, 4, false});
    apply({UMAC_WBM_IDLE, 0, 32, false});
    apply({UMAC_WBM_RELEASE, UMAC_WBM_RELEASE_KEPT, 448, false});
    unit_pair(UMAC_UNIT_TQM, 0x1000u, 0x10u);
    unit_fields(UMAC_UNIT_TQM + UMAC_UNIT_FIELDS);
    unit_pair(UMAC_UNIT_TCL, 0x1000u, 0x8u);
    unit_fields(UMAC_UNIT_TCL + UMAC_UNIT_FIELDS);
    // The second mask keeps the 0x40 set by the first, so both 0x40 and 0x20 end up set, while
    // bits 2 and 9-11 end up clear.
    apply({UMAC_TCL_CTRL, 0xFFFFF1BBu, 0x40u, false});
    apply({UMAC_TCL_CTRL, 0xFFFFF1DBu, 0x20u, false});
    unit_pair(UMAC_UNIT_REO, 0x800u, 0x8u);
    unit_fields(UMAC_UNIT_REO + UMAC_UNIT_FIELDS);
    // The pair replaces the low 12 bits and then bits 12-13, giving 0x1E20. The REO pair below
    // works in the opposite order and gives 0x3FFF.
    apply({UMAC_WBM_THRESH, 0x3000u, 0xE20u, false});
    apply({UMAC_WBM_THRESH, 0xFFFu, 0x1000u, false});
    apply({UMAC_REO_THRESH, 0xFFFu, 0x3000u, false});
    apply({UMAC_REO_THRESH, 0x3000u, 0xFFFu, false});
    apply({UMAC_REO_TIMEOUT, 0x1u, 0x55F00000u, false});
    apply({UMAC_TQM_AGE, 0x7FFF0000u, 22000u, false});
    apply({UMAC_TCL_AGE, 0xFFFF0000u, 24000u, false});
    apply({UMAC_TQM_CTRL, 0x1Bu, 0x4u, false});
    apply({UMAC_TQM_CACHE, 0xFFu, 0x10000u, false});
    apply({UMAC_TQM_MODE, 0, 2, true});
    apply({UMAC_TCL_UNIT_EN, 0xFFFF0000u, 1u, false});
    apply({UMAC_CE_CTRL, 0x2u, 1u, false});
}

void whal_phy_board_attach(void *radio, const uint8_t *board)
{
    // Returning here also leaves out the UMAC defaults at the end, not just the board data.
    if (radio == nullptr)
        return;
    if (phyrf_bdf_SarLimitActive() != 0)
        (void)phyrf_bdf_BdfCheckSum();
    g_attach.radio = radio;
    // Only the pointer is kept, so the board data has to stay in place for as long as anyone reads
    // it through whal_attach_get.
    g_attach.board = board;
    ftmIf_BdfBdfInit();
    (void)ftmIf_BdfGetFakeBdf();
    g_attach.phy_table_set = ftmIf_BdfGetFemLnaMode();
    (void)ftmIf_BdfGetCalInfo();
    ftmIf_BdfCmd_11ACC();
    ftmIf_BdfCmd_11A7B();
    ftmIf_BdfCmd_11A92();
    ftmIf_BdfCmdSel_11A4A();
    whal_umac_defaults();
}

const whal_attach_recs *whal_attach_recs_get(void) { return &g_recs; }

void whal_attach_steps(void)
{
    g_recs.rx = soc_cleared(WHAL_RX_REC_BYTES);
    auto *reset = reinterpret_cast<whal_reset_ctx *>(soc_cleared(sizeof(whal_reset_ctx)));
    // Installed even when the allocation gave null, in which case no reset context is in place,
    // just as after whal_attach_forget.
    whal_reset_ctx_install(reset);
    g_recs.reset = reset;
    for (uint32_t mac = 0; mac < WHAL_LOCK_MACS; mac++)
        (void)whal_lock_get(mac);
    auto *txq = reinterpret_cast<whal_txq_table *>(soc_cleared(WHAL_TXQ_REC_BYTES));
    whal_txq_install(txq);
    g_recs.txq = txq;
}

void whal_sring_attach(void)
{
    g_recs.sring = reinterpret_cast<uint32_t *>(soc_cleared(2 * sizeof(uint32_t)));
    /* The allocator stops the image when the pool does not fit. */
    g_recs.sring_pool = soc_cleared(WHAL_SRING_POOL_ENTRIES * WHAL_SRING_ENTRY_BYTES);
    // Word 0 receives the pool's address as 32 bits; word 1 keeps the 0 from the clearing. The
    // pool takes 256 entries of 32 bytes, 8192 bytes.
    if (g_recs.sring != nullptr)
        g_recs.sring[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_recs.sring_pool));
}

void whal_ring_attach(void)
{
    for (uint32_t i = 0; i < 3; i++)
        g_recs.ring[i] = soc_cleared(k_ring_rec_bytes[i]);
    kora_mutex_init(&g_ring_locks[0]);
    kora_mutex_init(&g_ring_locks[1]);
}

void whal_soc_attach(void *radio, const uint8_t *board)
{
    // Marks all instance slots free before MAC 0's slot is claimed with 0 below; the other way
    // round would wipe the claim.
    memset(g_attach.instance, 0xFF, sizeof g_attach.instance);
    whal_dev *dev = whal_dev_setup_mac0(platform_get_fw_mode());
    g_attach.instance[whal_dev_mac_id(dev)] = 0;
    dev->phy = phyrf_GetPhyCtx(0);
    (void)phyrf_init_GetHandle(0);
    whal_beacon_state_alloc();
    whal_intr_attach();
    whal_attach_steps();
    whal_misc_attach();
    whal_mci_attach_ext();
    whal_coex_ctx_alloc();
    whal_stats_attach();
    (void)whal_hwsch_attach();
    g_recs.spare = soc_cleared(WHAL_SPARE_REC_BYTES);
    whal_mem_desc_setup();
    whal_sring_attach();
    g_recs.global8 = reinterpret_cast<uint32_t *>(soc_cleared(2 * sizeof(uint32_t)));
    whal_ring_attach();
    g_recs.global4 = reinterpret_cast<uint32_t *>(soc_cleared(sizeof(uint32_t)));
    kora_mutex_init(&g_global_lock);
    g_recs.rec20 = soc_cleared(k_rec20_bytes);
    g_recs.rec104 = soc_cleared(k_rec104_bytes);
    kora_mutex_init(&g_rec_lock);
    // Set only after the two ring locks, the global lock and the record lock have been
    // initialised, so a reader that sees 1 can use them all.
    g_recs.locks_ready = 1;
    whal_phy_board_attach(radio, board);
    // Comes last, and is also set when radio was null, so attached alone does not tell that the
    // PHY part ran; radio in the same state does.
    g_attach.attached = 1;
}

const whal_attach_state *whal_attach_get(void) { return &g_attach; }

// Maps a frequency in MHz to a dense index: 2.4 GHz from 0, 5 GHz from 14 and 6 GHz from 43 up to
// 101 for 7115. In-between frequencies round down, so 5190 gives 14 like 5180. Misses return 102
// to 104, above all real indices.
uint32_t whal_freq_to_chan_index(uint32_t f, uint32_t band_bit)
{
    // The test against 64 must come first, as shifting a 64-bit value by 64 or more is undefined;
    // such a band is treated as 2.4 GHz.
    if (band_bit < 64 && ((whal_band_mask >> band_bit) & 1u) != 0) {
        if (f >= 4900 && f <= 5920) {
            if (f >= 5180 && f <= 5320)
                return 14 + (f - 5180) / 20;
            if (f >= 5500 && f <= 5700)
                return 22 + (f - 5500) / 20;
            if (f >= 5745 && f <= 5925)
                return 33 + (f - 5745) / 20;
            return 104;
        }
        if (f >= 5955 && f <= 7115)
            return 43 + (f - 5955) / 20;
        return 102;
    }
    // Channel 14 is off the 5 MHz grid: the division would give 14, which already belongs to 5180
    // MHz.
    if (f == 2484)
        return 13;
    if (f >= 2412 && f <= 2483)
        return (f - 2412) / 5;
    return 103;
}

// Guards against a carry between the two halves. If high reads 1, low wraps to 5 and high then
// reads 2, the pair is dropped and low is read again against 2. The loop has no limit on its
// rounds.
uint64_t whal_read_global_timer64(void)
{
    uint32_t hi = hwio_read(common(CHIP_TIMER64_HI));
    for (;;) {
        uint32_t lo = hwio_read(common(CHIP_TIMER64_LO));
        uint32_t again = hwio_read(common(CHIP_TIMER64_HI));
        if (again == hi)
            return static_cast<uint64_t>(hi) << 32 | lo;
        hi = again;
    }
}

int32_t whal_phy_query(uint32_t kind, uint32_t *out)
{
    if (kind != 6 || out == nullptr)
        return -1;
    *out = whal_phy_flag == 0 ? 1u : 0u;
    return 0;
}

void whal_strobe_write(whal_dev *dev, uint32_t value)
{
    const uint32_t en = dev->base + MAC_STROBE_EN, data = dev->base + MAC_STROBE_DATA;
    // The enable word is saved first because it is then overwritten with all ones. The data word
    // is written with the strobe bit and again without it, and the enable goes back minus the
    // MAC_STROBE_EN_DROPPED bits.
    const uint32_t saved = hwio_read(en);
    hwio_write(en, 0xFFFFFFFFu);
    const uint32_t kept = hwio_read(data) & MAC_STROBE_DATA_KEPT;
    hwio_write(data, kept | (value & MAC_STROBE_VALUE) | MAC_STROBE_BIT);
    hwio_write(data, kept | (value & MAC_STROBE_VALUE));
    hwio_write(en, saved & ~MAC_STROBE_EN_DROPPED);
}

void whal_pdg_trigger_bit(whal_dev *dev, uint32_t on)
{
    const uint32_t r = dev->base + MAC_PDG_TRIGGER;
    hwio_write(r, (hwio_read(r) & MAC_PDG_TRIGGER_KEPT) | (on != 0 ? MAC_PDG_TRIGGER_BIT : 0u));
}

whal_pdev_hw_ctx *whal_get_pdev_hw_ctx(const whal_pdev_view *pdev)
{
    if (pdev == nullptr)
        return nullptr;
    if (platform_get_fw_mode() != 1)
        return pdev->own;
    // A pdev without a WHAL handle counts as MAC 0. The static array has one element, so in mode 1
    // MAC 0 gets a context and MAC 1 gets null.
    uint32_t mac = pdev->whal != nullptr ? whal_dev_mac_id(pdev->whal) : 0u;
    return mac < sizeof g_pdev_hw_ctx / sizeof g_pdev_hw_ctx[0] ? &g_pdev_hw_ctx[mac] : nullptr;
}

// Drops the pointers without returning memory to the arena, so any pointer a caller still holds is
// stale once the arena is reused. The three settings below must match their initial values at the
// top.
void whal_attach_forget(void)
{
    whal_hwsch_reset();
    memset(g_desc_tbl, 0, sizeof g_desc_tbl);
    g_misc = nullptr;
    g_stats = g_stats_companion = nullptr;
    memset(&g_attach, 0, sizeof g_attach);
    g_recs = whal_attach_recs{};
    whal_reset_ctx_install(nullptr);
    whal_txq_install(nullptr);
    whal_mem_desc15_count = 64;
    whal_band_mask = 0x6u;
    whal_phy_flag = 0;
}
