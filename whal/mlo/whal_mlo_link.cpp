/*
 * Multi-link doorbells, link timestamps, link clock and sync, the partner
 * configuration and the attach of the multi-link records (see
 * whal_mlo_link.h; the freeze, the WSI interrupt and the WSIB steps are in
 * whal_mlo_wsi.cpp).
 *
 * A doorbell is a register write in the partner chip: the data a partner
 * rings lands in doorbell-in register src, and the firmware acknowledges
 * what it takes by writing those bits back.  The partner is another image,
 * so its data is not trusted: bits outside what the caller expects are a
 * WSI corruption, counted, logged, acknowledged and dropped.
 */
#include "whal/whal_mlo_link.h"
#include "whal/whal_mlo_link_testing.h"

#include <cmath>
#include <cstring>

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "whal/whal_dev.h"
#include "whal/whal_error_handler.h"
#include "whal/whal_sring.h"
#include "whal/whal_umac_cmn.h"

#define WHAL_MLO_LOG_MODULE 3u
#define WHAL_MLO_LOG_INFO 2u
#define WHAL_MLO_LOG_ERR 1u

namespace {

// Bounds the chip walk of whal_mlo_nonpartner_mask, so its mask is six bits wide and ends up in
// bits 9-14 of the partner register.
constexpr uint32_t k_mlo_chips = 6;
constexpr uint8_t k_ftm_fw_mode = 1;

uint32_t g_hwmlo_recovery;

// Callers must have checked dev and a nonzero dev->regs first: a base of 0 would turn the bare
// offset into an absolute address. Register addresses are 32 bits wide, so the upper half of a
// wider regs value is dropped.
uint32_t reg(const whal_dev *dev, uint32_t off) { return (uint32_t)dev->regs + off; }

// Writes value into width bits from bit shift. Bits of value that do not fit are cut off and do
// not spill into the next field: shift 10, width 3, value 5 gives mask 0x1C00 and data 0x1400, and
// value 13 gives the same. Width must stay below 32, since a shift by 32 is undefined.
void put_field(uint32_t addr, uint32_t shift, uint32_t width, uint32_t value)
{
    const uint32_t mask = ((1u << width) - 1u) << shift;
    hwio_write_masked(addr, mask, (value << shift) & mask);
}

/* The FTM doorbell's wait ended: the doorbell hook runs on the thread that
 * rang it. */
void ftm_timer_fired(cmnos_timer *timer, uint32_t mac_id)
{
    (void)timer;
    // mac_id is the argument that whal_mlo_attach gave to cmnos_timer_setfn; it indexes the handle
    // array, so it is bounded first.
    if (mac_id >= WHAL_MAX_MACS)
        return;
    whal_dev *dev = &whal_get_soc_ctx()[mac_id];
    // Cleared before the hook runs: a hook that rings the FTM doorbell again sets ftm_pending
    // anew, and clearing it afterwards would lose that second wait.
    dev->ftm_pending = 0;
    whal_mlo_doorbell_hook(dev, 1);
}

}  // namespace

uint32_t g_whal_wsi_cnt[WHAL_WSI_CNTS];
uint32_t g_whal_wsib_intr_reset_cnt;

void whal_hwmlo_recovery_set(uint32_t enabled) { g_hwmlo_recovery = enabled != 0 ? 1u : 0u; }

uint32_t whal_hwmlo_recovery_enabled(void) { return g_hwmlo_recovery; }

/* ---- attach ------------------------------------------------------------------------------ */

void whal_mlo_attach(void)
{
    // Only MAC 0's handle gets its records and timer here. The doorbell, sync and link functions
    // below that need mlo_rec test it for null and do nothing, or return 0, on a handle without
    // one.
    whal_dev *dev = &whal_get_soc_ctx()[0];
    // Both configuration queries have to be nonzero; either one alone leaves mlo_hw at 0.
    dev->mlo_hw = platform_mlo_present() != 0 && platform_mlo_enabled() != 0 ? 1 : 0;
    dev->mlo_rec = static_cast<whal_mlo_rec *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_mlo_rec), 0));
    dev->hwmlo_state =
        static_cast<whal_hwmlo_state *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_hwmlo_state), 0));
    // The timer carries the MAC id and not the handle, so dev->mac_id must already be set when
    // attach runs.
    cmnos_timer_setfn(&dev->ftm_timer, ftm_timer_fired, dev->mac_id);
    /* One wait at a time: a second 0x101 while the first waits leaves the
     * timer as it is. */
    dev->ftm_timer.flags |= CMNOS_TIMER_F_ARM_IGNORE;
    dev->ftm_pending = 0;
}

// Brings the file-level state back to its start values. The handle's records, the FTM timer and
// the WSI corruption count in the MAC error statistics are not touched.
void whal_mlo_link_reset(void)
{
    memset(g_whal_wsi_cnt, 0, sizeof(g_whal_wsi_cnt));
    g_whal_wsib_intr_reset_cnt = 0;
    g_hwmlo_recovery = 0;
}

/* ---- doorbells ------------------------------------------------------------------------------ */

void whal_mlo_doorbell_send(whal_dev *dev, uint32_t dest_link_id, uint32_t val)
{
    if (dev == nullptr || dev->regs == 0 || dest_link_id >= WHAL_MLO_DB_LINKS)
        return;
    whal_lock(dev->mac_id);
    hwio_write(reg(dev, WHAL_MLO_DB_OUT(dest_link_id)), val);
    whal_unlock(dev->mac_id);
    WLAN_LOG(WHAL_MLO_LOG_MODULE,
             WHAL_MLO_LOG_INFO,
             "FTM_MLO  dest_link_id=%d val=%d p_whal_mac_struct->hw_link_id=%d ",
             dest_link_id,
             val,
             dev->hw_link_id);
    // The register write comes first, so the wait counts from a doorbell that has already been
    // rung. Any other value, or any other firmware mode, rings without a wait and leaves
    // ftm_pending as it is.
    if (platform_get_fw_mode() == k_ftm_fw_mode && val == WHAL_MLO_FTM_DB_VALUE) {
        cmnos_timer_arm(&dev->ftm_timer, WHAL_MLO_FTM_DB_WAIT_US, 0);
        dev->ftm_pending = 1;
    }
}

// Same register write as whal_mlo_doorbell_send, but with no log line and no FTM wait, whatever
// the value.
void whal_mlo_ring_doorbell(whal_dev *dev, uint32_t dest_link_id, uint32_t val)
{
    if (dev == nullptr || dev->regs == 0 || dest_link_id >= WHAL_MLO_DB_LINKS)
        return;
    whal_lock(dev->mac_id);
    hwio_write(reg(dev, WHAL_MLO_DB_OUT(dest_link_id)), val);
    whal_unlock(dev->mac_id);
}

// Returns the raw interrupt status, not masked by the enable register and with nothing written
// back, so reading it consumes no interrupt. A result of 0 can also mean that the handle has no
// registers.
uint32_t whal_mlo_get_doorbell_summary(whal_dev *dev)
{
    if (dev == nullptr || dev->regs == 0)
        return 0;
    whal_lock(dev->mac_id);
    const uint32_t v = hwio_read(reg(dev, WHAL_MLO_INTR_STATUS));
    whal_unlock(dev->mac_id);
    return v;
}

// Takes the bits that src_link_id has rung and that mask mask_idx lets through. With valid_bits
// 0xFF and mask 0x05, a register value of 0x0F returns 0x05 and leaves 0x0A pending for a caller
// with another mask; a value of 0x105 has a bit outside valid_bits, so all of it is acknowledged
// and 0 is returned. A caller can't tell that 0 from an idle doorbell except through the error
// counter.
uint32_t whal_mlo_get_pending_doorbell_interrupts(whal_dev *dev, uint32_t src_link_id, uint32_t mask_idx,
                                                  uint32_t valid_bits)
{
    if (dev == nullptr || dev->regs == 0 || dev->mlo_rec == nullptr || src_link_id >= WHAL_MLO_DB_LINKS ||
        mask_idx >= WHAL_MLO_DB_MASKS)
        return 0;
    const uint32_t in = reg(dev, WHAL_MLO_DB_IN(src_link_id));
    const uint32_t v = hwio_read(in);
    if ((v & ~valid_bits) != 0) {
        // The whole value is written back, the expected bits included; otherwise the stray bits
        // would stay pending and each later call would count the same corruption again.
        hwio_write(in, v);
        whal_mac_err_stats *st = whal_mac_err_stats_get(dev->mac_id);
        // Without a statistics record the event is still logged, with a counter of 0.
        uint32_t count = 0;
        if (st != nullptr)
            count = (uint32_t)++st->wsi_corruption;
        WLAN_LOG(WHAL_MLO_LOG_MODULE,
                 WHAL_MLO_LOG_ERR,
                 "whal_mlo_get_pending_doorbell_interrupts() WSI corruption detected in data from src_link_id : %d, "
                 "counter is %d",
                 src_link_id,
                 count);
        return 0;
    }
    const uint32_t taken = hwio_read(in) & dev->mlo_rec->db_mask[mask_idx];
    // Only the taken bits are acknowledged. Writing back the full value would discard doorbells
    // that belong to the other masks.
    hwio_write(in, taken);
    return taken;
}

void whal_mlo_set_doorbell_mask(whal_dev *dev, uint32_t k, uint32_t mask)
{
    if (dev == nullptr || dev->regs == 0 || dev->mlo_rec == nullptr || k >= WHAL_MLO_DB_MASKS)
        return;
    // whal_mlo_get_pending_doorbell_interrupts filters with this copy and not with the register,
    // so the two have to change together; a write to the register alone would leave the firmware
    // taking the old set of bits.
    dev->mlo_rec->db_mask[k] = mask;
    hwio_write(reg(dev, WHAL_MLO_DB_MASK(k)), mask);
}

uint32_t whal_mlo_get_doorbell_status(whal_dev *dev)
{
    if (dev == nullptr || dev->regs == 0)
        return 0;
    whal_lock(dev->mac_id);
    const uint32_t v = hwio_read(reg(dev, WHAL_MLO_DB_STATUS));
    whal_unlock(dev->mac_id);
    return v;
}

// Works from a register base instead of a handle and takes no lock. Causes that are not enabled
// are neither reported nor written back, so they stay in the status register.
void whal_mlo_doorbell_intr_get(uintptr_t regs, uint32_t *pending)
{
    uint32_t p = 0;
    if (regs != 0) {
        p = hwio_read((uint32_t)regs + WHAL_MLO_INTR_STATUS) & hwio_read((uint32_t)regs + WHAL_MLO_INTR_ENABLE);
        // Every enabled cause found is written back, not just the doorbell bits, and this happens
        // even when pending is null. The caller learns only whether a doorbell bit was among them.
        if (p != 0)
            hwio_write((uint32_t)regs + WHAL_MLO_INTR_STATUS, p);
    }
    if (pending != nullptr)
        *pending = (p & WHAL_MLO_DB_INTR_BITS) != 0 ? 1u : 0u;
}

// Returns the hook's own result, or 0 when no hook is installed, so 0 does not tell whether a hook
// ran.
uint32_t whal_mlo_doorbell_hook(whal_dev *dev, uint32_t arg)
{
    if (dev == nullptr || dev->mlo_rec == nullptr || dev->mlo_rec->doorbell_hook == nullptr)
        return 0;
    return dev->mlo_rec->doorbell_hook(dev, arg);
}

/* ---- WSI group registers ------------------------------------------------------------------ */

void whal_mlo_wsi_regs_init(whal_dev *dev)
{
    if (dev == nullptr || dev->regs == 0)
        return;
    const platform_mlo_cfg &m = g_platform_mlo_cfg_buf;
    const uint32_t records = m.num_chip_records < WHAL_MLO_WSI_CHIPS ? m.num_chip_records : WHAL_MLO_WSI_CHIPS;
    whal_lock(dev->mac_id);
    // Chip id in bits 0-2, number of chips in bits 3-5, record count from bit 8. Chip 1 of 3 with
    // 3 records gives 0x319.
    hwio_write(reg(dev, WHAL_MLO_WSI_GROUP_CFG),
               (platform_mlo_this_chip_id() & 0x7u) | (platform_mlo_num_chips() & 0x7u) << 3 | records << 8);
    // The loop covers all slots and not just the records, so a slot without a record is written as
    // 0 and keeps nothing from an earlier configuration.
    for (uint32_t k = 0; k < WHAL_MLO_WSI_CHIPS; k++) {
        uint32_t v = 0;
        if (k < records) {
            const platform_mlo_chip_config &c = m.chip_config[k];
            // Chip id in bits 0-2 and link count in bits 4-7; above them each link has one byte,
            // with its hardware link id in the low six bits and 0x80 when it is valid. Chip 2 with
            // two valid links, ids 3 and 4, and no others gives 0x00848322. The word has room for
            // three link bytes.
            v = (c.chip_id & 0x7u) | (c.num_local_links & 0xFu) << 4;
            for (uint32_t l = 0; l < WHAL_MLO_WSI_LOCAL_LINKS && l < PLAT_MLO_MAX_LOCAL_LINKS; l++)
                v |= ((c.link[l].hw_link_id & 0x3Fu) | (c.link[l].valid != 0 ? 0x80u : 0u)) << (8u + 8u * l);
        }
        hwio_write(reg(dev, WHAL_MLO_WSI_CHIP_CFG(k)), v);
    }
    whal_unlock(dev->mac_id);
}

/* ---- hardware-programmed channels ------------------------------------------------------------ */

namespace {

// Null until a table is selected. Each user also tests the one entry it needs, so a table may
// leave entries null and get the direct programming for them.
const whal_mlo_hw_ring_chip_ops *g_hw_ring_chip_ops;

// Maps a channel kind and side (0 or 1) to its row in the ring table, two neighbouring rows for
// each kind: the second kind with side 1 is row 2 * 1 + 1 = 3. On false, row is left unwritten and
// must not be used.
bool hw_row(uint32_t kind, uint32_t side, uint32_t *row)
{
    if (kind < WHAL_MLO_HW_KIND_FIRST || kind >= WHAL_MLO_HW_KIND_FIRST + WHAL_MLO_HW_KINDS || side > 1)
        return false;
    *row = 2u * (kind - WHAL_MLO_HW_KIND_FIRST) + side;
    return true;
}

}  // namespace

// The pointer is kept, not the contents, so the table must outlive its use. Null goes back to
// direct programming.
void whal_mlo_hw_ring_chip_ops_select(const whal_mlo_hw_ring_chip_ops *ops) { g_hw_ring_chip_ops = ops; }

// Register group of one end of the channel: the chip table's answer if it has a group entry, else
// group_b for the destination end and group_a for the source end. An invalid kind or side gives 0,
// which whal_mlo_hw_ipc_program rejects.
uint32_t whal_mlo_hw_ipc_group(uint32_t kind, uint32_t side, uint32_t dest_end)
{
    uint32_t row;
    if (!hw_row(kind, side, &row))
        return 0;
    if (g_hw_ring_chip_ops != nullptr && g_hw_ring_chip_ops->group != nullptr)
        return g_hw_ring_chip_ops->group(row, dest_end);
    const whal_umac_mlo_ring &m = whal_umac_mlo_rings()[row];
    return dest_end ? m.group_b : m.group_a;
}

// A row's ring number counts within one of two ring tables, and variant decides which; the same
// number in the other table would be a different ring.
whal_sring *whal_mlo_hw_ipc_record(uint32_t kind, uint32_t side)
{
    uint32_t row;
    if (!hw_row(kind, side, &row))
        return nullptr;
    const whal_umac_mlo_ring &m = whal_umac_mlo_rings()[row];
    return m.variant == 0 ? whal_ring_table_get(m.ring_no) : whal_ring2_table_get(m.ring_no);
}

// Programs one end of a ring directly at its register group and returns 1, or returns 0 with
// nothing written when the group is 0 or the ring is null or empty.
static uint32_t whal_mlo_hw_ipc_program(uint32_t regs, const whal_mlo_hw_ring *ring, uint32_t src_field,
                                        uint32_t dst_field)
{
    if (regs == 0 || ring == nullptr || ring->entries == 0 || ring->entry_words == 0)
        return 0;
    // The ring size is given in words, not entries, and shares a register with address bits 32-39.
    // 64 entries of 8 words are 0x200 words; with a base at 0x123456000 the high register gets
    // 0x00020001.
    const uint32_t ring_words = ring->entries * ring->entry_words;
    hwio_write(regs + SRNG_R_BASE_LO, (uint32_t)ring->base_pa);
    hwio_write(regs + SRNG_R_BASE_HI, ((uint32_t)(ring->base_pa >> 32) & 0xFFu) | (ring_words & 0xFFFFu) << 8);
    hwio_write(regs + SRNG_R_ENTRY_SZ, ring->entry_words);
    hwio_write(regs + SRNG_R_HP_ADDR_LO, (uint32_t)ring->hp_pa);
    hwio_write(regs + SRNG_R_HP_ADDR_HI, (uint32_t)(ring->hp_pa >> 32));
    hwio_write(regs + SRNG_R_TP_ADDR_LO, (uint32_t)ring->tp_pa);
    hwio_write(regs + SRNG_R_TP_ADDR_HI, (uint32_t)(ring->tp_pa >> 32));
    // Source in bits 0-3, destination in bits 4-7: source 2 and destination 5 give 0x52.
    hwio_write(regs + SRNG_R_PEER_LO, (src_field & 0xFu) | (dst_field & 0xFu) << 4);
    // The enable comes last, after the base, size and pointer addresses, so that the ring does not
    // start on a half-written set-up. The register's other bits are kept.
    hwio_write(regs + SRNG_R_MISC, hwio_read(regs + SRNG_R_MISC) | SRNG_MISC_ENABLE_MASK);
    return 1;
}

/* A set-up record takes the channel's ring: geometry, base and pointer
 * words, the rest of the ring's set-up kept. */
static void whal_mlo_hw_ipc_record_take(whal_sring *rec, const whal_mlo_hw_ring *ring)
{
    rec->entry_size = (uint16_t)ring->entry_words;
    rec->num_entries = (uint16_t)ring->entries;
    rec->ring_sz = ring->entries * ring->entry_words;
    rec->base = ring->base_pa;
    rec->head_ptr = ring->hp_pa;
    rec->tail_ptr = ring->tp_pa;
    rec->flags |= SRING_BASE_DMA_ADDR_VALID | SRING_HEAD_PTR_DMA_ADDR_VALID | SRING_TAIL_PTR_DMA_ADDR_VALID;
}

/* The source end through the chip's multi-link ring set-up: the record
 * is laid out anew for the channel's ring (bus addresses), then the set-up programs its
 * endpoint and forwarding.  The sending MAC gives this image's link. */
static uint32_t whal_mlo_hw_ipc_src_setup(whal_sring *rec, uint32_t kind, const whal_mlo_hw_ring *ring, uint32_t mac,
                                          uint32_t far, uint32_t side)
{
    // A null ring counts as 0 words, so the check below returns before it reads ring->entries. The
    // limits of 0xFFFF match the 16-bit fields of the record and the 16-bit size field of the ring
    // registers.
    const uint32_t words = ring != nullptr ? ring->entries * ring->entry_words : 0u;
    if (words == 0 || words > 0xFFFFu || ring->entries > 0xFFFFu || mac >= WHAL_MAX_MACS)
        return 0;
    // The record's own id, type and class are passed back in, so it keeps its identity while its
    // geometry is replaced. The addresses are filled in after this call, as the new layout must
    // not overwrite them.
    whal_sring_record_init(
        rec, rec->ring_id, rec->ring_type, (uint16_t)ring->entry_words, (uint16_t)ring->entries, rec->ring_class);
    rec->base = ring->base_pa;
    rec->head_ptr = ring->hp_pa;
    rec->tail_ptr = ring->tp_pa;
    // The table and its src_setup entry need no test here: the only caller passes a record only
    // after it has found both non-null.
    return g_hw_ring_chip_ops->src_setup(kind, side, rec, whal_get_soc_ctx()[mac].hw_link_id, far);
}

// Sets up the sending end by one of two routes. A record with mlo_flag 0 goes through the chip's
// src_setup, where src_field serves as the MAC index; in all other cases the registers are
// programmed directly and src_field goes into the peer field. Returns 0 when the ring or channel
// is rejected.
uint32_t whal_mlo_hw_ipc_prod_init(uint32_t kind, const whal_mlo_hw_ring *ring, uint32_t src_field, uint32_t dst_field,
                                   uint32_t side)
{
    /* Without its record (multi-link rings not created) the source end is
     * programmed directly. */
    whal_sring *rec = g_hw_ring_chip_ops != nullptr && g_hw_ring_chip_ops->src_setup != nullptr
                          ? whal_mlo_hw_ipc_record(kind, side)
                          : nullptr;
    if (rec != nullptr && rec->mlo_flag == 0)
        return whal_mlo_hw_ipc_src_setup(rec, kind, ring, src_field, dst_field, side);
    /* A ring that the multi-link set-up has set up (whal_mlo_ipc_rings_setup)
     * stays that set-up's: its record takes the channel's ring and the
     * source end is programmed at the ring's group, leaving the ring's
     * forwarding and block row as that set-up wrote them. */
    const uint32_t r = whal_mlo_hw_ipc_program(whal_mlo_hw_ipc_group(kind, side, 0), ring, src_field, dst_field);
    // The record follows only after the registers have been written, so a rejected ring leaves it
    // describing the ring it had before.
    if (r != 0 && rec != nullptr)
        whal_mlo_hw_ipc_record_take(rec, ring);
    return r;
}

// Sets up the receiving end. The chip's dst_setup is asked first, provided the far link is known
// and the kind and side are valid; otherwise the destination group is programmed directly.
uint32_t whal_mlo_hw_ipc_cons_init(uint32_t kind, const whal_mlo_hw_ring *ring, uint32_t src_field, uint32_t dst_field,
                                   uint32_t side, uint32_t far_link)
{
    /* The destination link is this image's own. */
    uint32_t row;
    if (g_hw_ring_chip_ops != nullptr && g_hw_ring_chip_ops->dst_setup != nullptr && hw_row(kind, side, &row) &&
        far_link != WHAL_HW_LINK_NONE) {
        const uint32_t r = g_hw_ring_chip_ops->dst_setup(kind, side, ring, dst_field, far_link);
        // WHAL_MLO_HW_DIRECT means that the chip leaves this ring to the direct path. Any other
        // result is final, including 0, so a failure there is not retried below.
        if (r != WHAL_MLO_HW_DIRECT)
            return r;
    }
    return whal_mlo_hw_ipc_program(whal_mlo_hw_ipc_group(kind, side, 1), ring, src_field, dst_field);
}

/* ---- timestamps ------------------------------------------------------------------------------ */

void whal_mlo_get_link_timestamps(whal_dev *dev, uint64_t *ts, uint16_t *ext)
{
    if (dev == nullptr || dev->regs == 0)
        return;
    whal_lock(dev->mac_id);
    const uint32_t lo = hwio_read(reg(dev, WHAL_MLO_TS_LO));
    const uint32_t hi = hwio_read(reg(dev, WHAL_MLO_TS_HI));
    const uint16_t e = (uint16_t)hwio_read(reg(dev, WHAL_MLO_TS_EXT));
    whal_unlock(dev->mac_id);
    if (ts != nullptr)
        *ts = (uint64_t)hi << 32 | lo;
    if (ext != nullptr)
        *ext = e;
}

void whal_mlo_set_link_timestamps(whal_dev *dev, uint64_t ts, uint16_t ext)
{
    if (dev == nullptr || dev->regs == 0)
        return;
    whal_lock(dev->mac_id);
    hwio_write(reg(dev, WHAL_MLO_TS_LOAD_LO), (uint32_t)ts);
    hwio_write(reg(dev, WHAL_MLO_TS_LOAD_HI), (uint32_t)(ts >> 32));
    hwio_write(reg(dev, WHAL_MLO_TS_LOAD_EXT), ext);
    // The three value registers are filled before this load write; with the load first, the
    // hardware would be told to take the previous values.
    hwio_write(reg(dev, WHAL_MLO_TS_LOAD), 1);
    whal_unlock(dev->mac_id);
}

// Local time plus the link timestamp, in 64-bit arithmetic that wraps; the extension word is not
// asked for.
uint64_t whal_mlo_get_global_ts(whal_dev *dev)
{
    if (dev == nullptr || dev->regs == 0)
        return 0;
    whal_lock(dev->mac_id);
    const uint32_t lo = hwio_read(reg(dev, WHAL_MLO_LOCAL_TS_LO));
    const uint32_t hi = hwio_read(reg(dev, WHAL_MLO_LOCAL_TS_HI));
    uint64_t link = 0;
    // This call takes the same MAC lock again while it is held here, so whal_lock has to allow
    // nesting by one thread. The outer lock keeps both timestamps within one locked section.
    whal_mlo_get_link_timestamps(dev, &link, nullptr);
    whal_unlock(dev->mac_id);
    return ((uint64_t)hi << 32 | lo) + link;
}

uint64_t whal_mlo_get_mlo_ts(whal_dev *dev) { return whal_mlo_get_global_ts(dev); }

uint64_t whal_mlo_get_local_ts(whal_dev *dev)
{
    if (dev == nullptr || dev->regs == 0)
        return 0;
    whal_lock(dev->mac_id);
    const uint32_t lo = hwio_read(reg(dev, WHAL_MLO_LOCAL_TS_LO));
    const uint32_t hi = hwio_read(reg(dev, WHAL_MLO_LOCAL_TS_HI));
    whal_unlock(dev->mac_id);
    return (uint64_t)hi << 32 | lo;
}

// Unlike whal_mlo_get_link_timestamps, this writes its non-null outputs even without a handle or
// registers, and then gives zeros.
void whal_mlo_get_master_ts(whal_dev *dev, uint64_t *ts, uint16_t *ext)
{
    uint32_t lo = 0, hi = 0, e = 0;
    if (dev != nullptr && dev->regs != 0) {
        whal_lock(dev->mac_id);
        lo = hwio_read(reg(dev, WHAL_MLO_MASTER_TS_LO));
        hi = hwio_read(reg(dev, WHAL_MLO_MASTER_TS_HI));
        e = hwio_read(reg(dev, WHAL_MLO_MASTER_TS_EXT));
        whal_unlock(dev->mac_id);
    }
    if (ts != nullptr)
        *ts = (uint64_t)hi << 32 | lo;
    if (ext != nullptr)
        *ext = (uint16_t)e;
}

void whal_mlo_ts_relay(whal_dev *dev)
{
    if (dev != nullptr && dev->regs != 0)
        hwio_write(reg(dev, WHAL_MLO_TS_RELAY), 1u);
}

void whal_mlo_tsync_ctrl_set(whal_dev *dev, uint32_t v)
{
    if (dev != nullptr && dev->regs != 0)
        hwio_write(reg(dev, WHAL_MLO_TSYNC_CTRL), v);
}

void whal_mlo_comp_period_set(whal_dev *dev, uint32_t period_us)
{
    if (dev != nullptr && dev->regs != 0)
        hwio_write(reg(dev, WHAL_MLO_COMP_PERIOD), period_us);
}

void whal_mlo_comp_step_set(whal_dev *dev, int16_t step, int16_t dir)
{
    if (dev != nullptr && dev->regs != 0)
        hwio_write(reg(dev, WHAL_MLO_COMP_STEP), ((uint32_t)(uint16_t)step & 0x3FFu) << 16 | (uint16_t)dir);
}

void whal_mlo_sync_time_set(whal_dev *dev, uint64_t t)
{
    if (dev == nullptr || dev->regs == 0)
        return;
    hwio_write(reg(dev, WHAL_MLO_SYNC_TIME_LO), (uint32_t)t);
    hwio_write(reg(dev, WHAL_MLO_SYNC_TIME_HI), (uint32_t)(t >> 32));
}

/* ---- link clock and sync -------------------------------------------------------------------- */

void whal_mlo_link_clk_set(whal_dev *dev, uint32_t a, uint32_t sel, uint32_t pmac0)
{
    if (dev == nullptr || dev->regs == 0)
        return;
    const uint32_t r = reg(dev, WHAL_MLO_LINK_CLK);
    put_field(r, 0, 10, a);
    put_field(r, 10, 3, sel);
    put_field(r, 13, 1, pmac0);
}

void whal_mlo_link_clk_set2(whal_dev *dev, uint32_t a2, uint32_t b2)
{
    if (dev == nullptr || dev->regs == 0)
        return;
    const uint32_t r = reg(dev, WHAL_MLO_LINK_CLK2);
    put_field(r, 10, 4, a2);
    put_field(r, 0, 10, b2);
}

// Derives both link clock registers from the MAC's reset timing, or from the default when the MAC
// has no reset state. A timing of 0 changes nothing, which also keeps the division below from a
// zero divisor.
void whal_mlo_link_clk_init(whal_dev *dev)
{
    if (dev == nullptr || dev->mlo_rec == nullptr)
        return;
    const whal_reset_state *rs = whal_reset_state_get(dev->mac_id);
    const uint32_t c = rs != nullptr ? rs->timing0 : WHAL_RESET_TIMING0_DEFAULT;
    if (c == 0)
        return;
    // Worked values for a timing of 40: another MAC gets a2 = 0 and b2 = 33. On MAC 0, f = 9 / 40
    // + 1.6875 = 1.9125, so a2 = 2; t = (2 - 1.9125 + 1) * 40 = 43.5, rounded up to 44, so b2 =
    // 51. In both cases the first register gets 39.
    uint32_t a2 = 0, b2 = c - 7u;
    if (dev->mac_id == 0) {
        /* The hardware's arithmetic: the quotient in double, the rest in
         * single precision, the final addition in double. */
        const float f = (float)(9.0 / c + 1.6875);
        a2 = (uint32_t)ceilf(f);
        const float t = ((float)a2 - f + 1.0f) * (float)c;
        b2 = (uint32_t)((double)ceilf(t) + 7.0);
    }
    whal_mlo_link_clk_set(dev, c - 1u, dev->mlo_rec->link_clk_sel, dev->pmac_id == 0 ? 1u : 0u);
    whal_mlo_link_clk_set2(dev, a2, b2);
}

void whal_mlo_set_sync_cfg(whal_dev *dev, uint32_t v)
{
    if (dev == nullptr || dev->regs == 0 || dev->mlo_rec == nullptr)
        return;
    // The record keeps all of v, while the register takes only its low 22 bits; the two differ for
    // larger values.
    dev->mlo_rec->sync_value = v;
    put_field(reg(dev, WHAL_MLO_SYNC_VALUE), 0, 22, v);
}

void whal_mlo_set_sync_window(whal_dev *dev, uint32_t a, uint32_t b)
{
    if (dev == nullptr || dev->regs == 0 || dev->mlo_rec == nullptr)
        return;
    // The record keeps 16 bits of a, but its register field has only 10; b has 16 bits in both.
    dev->mlo_rec->sync_win_a = (uint16_t)a;
    dev->mlo_rec->sync_win_b = (uint16_t)b;
    const uint32_t r = reg(dev, WHAL_MLO_SYNC_WINDOW);
    put_field(r, 0, 10, a);
    put_field(r, 10, 16, b);
}

void whal_mlo_sync_enable(whal_dev *dev)
{
    if (dev == nullptr || dev->regs == 0 || dev->mlo_rec == nullptr)
        return;
    dev->mlo_rec->sync_enabled = 1;
    hwio_write_masked(reg(dev, WHAL_MLO_SYNC_CTRL), 1u, 1u);
}

// Sets a bit for each chip that is not a partner. If only chips 1 and 2 are partners, m is 0x39
// and 0x7200 is added to the base value. The register is written whole, so bits set in it by other
// means are lost.
void whal_mlo_nonpartner_mask(whal_dev *dev)
{
    if (dev == nullptr || dev->regs == 0)
        return;
    uint32_t m = 0;
    for (uint32_t chip = 0; chip < k_mlo_chips; chip++)
        if (!platform_mlo_chip_is_partner(chip))
            m |= 1u << chip;
    hwio_write(reg(dev, WHAL_MLO_PARTNER_CFG), WHAL_MLO_PARTNER_CFG_BASE | m << 9);
}

// partner_count is both the fill level and the next free slot. A chip beyond the last slot is
// dropped silently, and a chip added twice takes two slots, as nothing looks for duplicates.
void whal_mlo_add_partner_chip(whal_mlo_rec *rec, uint32_t chip)
{
    if (rec == nullptr || rec->partner_count >= WHAL_MLO_PARTNERS)
        return;
    rec->partner_chip[rec->partner_count] = chip;
    rec->partner_valid[rec->partner_count] = 1;
    rec->partner_count++;
}

void whal_mlo_set_link_enable(whal_dev *dev, uint32_t v)
{
    if (dev == nullptr || dev->regs == 0 || dev->mlo_rec == nullptr)
        return;
    // The full value is remembered, but only bit 0 reaches the hardware, at bit 12: a v of 2 is
    // stored as 2 and clears the register bit.
    dev->mlo_rec->link_enable = v;
    put_field(reg(dev, WHAL_MLO_LINK_CTRL), 12, 1, v & 1u);
}
