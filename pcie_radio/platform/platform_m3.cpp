/*
 * The M3 co-processors of the PCIe-radio image (see platform_m3.h).
 *
 * plat_m3_load runs once in the first platform_init, before the WLAN
 * threads run: it starts the M3 of each MAC in the MAC mask and lays the
 * built-in program's segments into the MAC's M3 memory with the MAC's copy
 * DMA, straight from the M3 DDR window, recording every chunk it copies so
 * that the restart path (signal bit 5) can copy the M3 memory out into the
 * MAC's dump buffer and lay the same chunks in again.  M3 DDR segments go
 * through the platform copy (platform_ce_send) to their destination
 * offset + 0x100000; nothing sets the DDR load word after the set-up
 * clears it, so that path runs only when a caller sets it.
 *
 * What the copies refuse: a MAC mask other than 1, 2 or 4; a segment above
 * 262144 bytes; a host program larger than the M3 memory (its chunk would
 * run past the 0x40000 bytes); a restart target above 3.  The copy DMA is
 * polled for a bounded time: a copy that does not end fails the load.
 */
#include "pcie_radio/platform/platform_m3.h"

#include <cstring>

#include "chips/pcie/m3.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "platform/pcie/pcie_osal.h"

plat_m3_state_t plat_m3_state;
uint32_t plat_m3_mem_load = 1;
uint32_t plat_m3_mac_mask = 1;
uint8_t plat_m3_mode;
uint64_t plat_m3_dump_pa[3];

namespace {

struct seg_table {
    uint32_t count;
    plat_m3_seg seg[1];
};
const seg_table k_mem_table = {1, {{1, 0, 0x4E440000u, 0x4E440000u, 0x40000u, 0x40000u, 6, 0x1000u}}};
const seg_table k_ddr_table = {1, {{0, 0x34u, 0x4FF80000u, 0x4FF80000u, 0xC988u, 0x16290u, 7, 0x10u}}};

uint32_t g_calls[3];
kora_mutex_t g_lock;
bool g_lock_ready;
constexpr uint32_t k_no_mac = 0xFF;
constexpr uint32_t k_start_wait_us = 70;
/* Polls of the busy register, 1 us apart, before a copy counts as hung. */
constexpr uint32_t k_busy_polls = 10000;

uint32_t mac_reg(uint32_t mac, uint32_t off) { return pcie_axi_base + M3_MAC_BASE(mac) + off; }

void progress(uint32_t v) { plat_m3_state.progress = v; }

/* The MAC index of a one-MAC mask, or -1. */
int mac_of_mask(uint32_t mask)
{
    switch (mask) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    default: return -1;
    }
}

bool record(plat_m3_chunk *list, uint32_t *count, uint64_t src, uint32_t dst_off, uint32_t len, uint32_t flags)
{
    if (*count >= PLAT_M3_MAX_CHUNKS)
        return false;
    list[(*count)++] = {src, dst_off, len, flags};
    return true;
}

int copy_ddr_chunk(const plat_m3_chunk &c)
{
    return platform_ce_send(c.dst_off + PLAT_M3_DDR_DEST_OFFSET, c.src, c.len, PLAT_M3_DDR_ATTR, nullptr);
}

int copy_mem_chunk(uint32_t mac, const plat_m3_chunk &c) { return plat_m3_dma_bytes(mac, c.dst_off, c.src, c.len); }

/* One segment's file part in chunks, then its zero-fill. */
int copy_segment(const plat_m3_seg &s, uint32_t mac)
{
    uint32_t kind = plat_m3_segment_kind(&s);
    uint64_t src = plat_m3_state.ddr_addr + s.offset;
    uint32_t chunk = plat_m3_state.host_program != 0 ? PLAT_M3_SEG_MAX : PLAT_M3_CHUNK_BYTES;
    if ((kind & 2u) != 0 && plat_m3_state.ddr_load != 0) {
        for (uint32_t done = 0; done < s.filesz;) {
            uint32_t n = s.filesz - done < PLAT_M3_CHUNK_BYTES ? s.filesz - done : PLAT_M3_CHUNK_BYTES;
            plat_m3_chunk c = {src + done, s.offset + done, n, s.flags};
            if (!record(plat_m3_state.ddr_chunks, &plat_m3_state.ddr_count, c.src, c.dst_off, n, s.flags) ||
                copy_ddr_chunk(c) != 0)
                return -1;
            done += n;
        }
    }
    if ((kind & 1u) == 0 || plat_m3_mem_load == 0)
        return 0;
    uint32_t first = plat_m3_state.mem_next;
    if (first + s.filesz > M3_MEM_BYTES)
        return -1;
    for (uint32_t done = 0; done < s.filesz;) {
        uint32_t n = s.filesz - done < chunk ? s.filesz - done : chunk;
        if (!record(plat_m3_state.mem_chunks, &plat_m3_state.mem_count, src + done, plat_m3_state.mem_next, n, s.flags))
            return -1;
        plat_m3_state.mem_next += n;
        done += n;
    }
    if (s.filesz != 0 && plat_m3_dma_bytes(mac, first, src, s.filesz) != 0)
        return -1;
    return 0;
}

/* The memory beyond a segment's file part: zeros from the cleared bounce
 * buffer, in chunks of 65532 bytes, right after the segment. */
int zero_fill(uint32_t mac, uint32_t bytes)
{
    static uint8_t *bounce;
    if (bounce == nullptr)
        bounce = static_cast<uint8_t *>(pcie_osal_malloc(PLAT_M3_CHUNK_BYTES + M3_DMA_UNIT));
    if (bounce == nullptr || plat_m3_state.mem_next + bytes > M3_MEM_BYTES)
        return -1;
    memset(bounce, 0, PLAT_M3_CHUNK_BYTES + M3_DMA_UNIT);
    uint64_t pa = pcie_osal_va_to_pa(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bounce)));
    for (uint32_t done = 0; done < bytes;) {
        uint32_t n = bytes - done < PLAT_M3_CHUNK_BYTES ? bytes - done : PLAT_M3_CHUNK_BYTES;
        if (plat_m3_dma_bytes(mac, plat_m3_state.mem_next, pa, n) != 0)
            return -1;
        plat_m3_state.mem_next += n;
        done += n;
    }
    return 0;
}

}  // namespace

void plat_m3_start(uint32_t mac)
{
    if (mac >= M3_MACS)
        return;
    hwio_write(mac_reg(mac, M3_CTRL), M3_CTRL_START);
    kora_busywait_us(k_start_wait_us);
}

int plat_m3_dma_copy(uint32_t mac, uint64_t dst, uint64_t src, uint32_t units)
{
    if (mac >= M3_MACS || units > M3_DMA_MAX_UNITS)
        return -1;
    uint32_t d = mac_reg(mac, M3_DMA_DESC);
    hwio_write(d + M3_DMA_DESC_SRC_HI, static_cast<uint32_t>(src >> 32) & M3_DMA_ADDR_HI_MASK);
    hwio_write(d + M3_DMA_DESC_DST_HI, static_cast<uint32_t>(dst >> 32) & M3_DMA_ADDR_HI_MASK);
    hwio_write(d + M3_DMA_DESC_DST_LO, static_cast<uint32_t>(dst));
    hwio_write(d + M3_DMA_DESC_SRC_LO, static_cast<uint32_t>(src));
    hwio_write(d + M3_DMA_DESC_CTRL, M3_DMA_CTRL_BASE | units << M3_DMA_CTRL_LEN_SHIFT);
    hwio_write(mac_reg(mac, M3_DMA_RUN), 1);
    hwio_write(mac_reg(mac, M3_DMA_START), 1);
    int rc = -1;
    for (uint32_t i = 0; i < k_busy_polls; i++) {
        if (hwio_read(mac_reg(mac, M3_DMA_BUSY)) == 0) {
            rc = 0;
            break;
        }
        kora_busywait_us(1);
    }
    hwio_write(mac_reg(mac, M3_DMA_RUN), 0);
    if (rc != 0)
        PCIE_LOG(0, 1, "M3 DMA copy did not end mac:%d units:%d", mac, units);
    return rc;
}

int plat_m3_dma_bytes(uint32_t mac, uint64_t dst, uint64_t src, uint32_t bytes)
{
    uint32_t units = (bytes + M3_DMA_UNIT - 1) / M3_DMA_UNIT;
    while (units > 0) {
        uint32_t n = units < M3_DMA_MAX_UNITS ? units : M3_DMA_MAX_UNITS;
        if (plat_m3_dma_copy(mac, dst, src, n) != 0)
            return -1;
        dst += n * M3_DMA_UNIT;
        src += n * M3_DMA_UNIT;
        units -= n;
    }
    return 0;
}

uint32_t plat_m3_segment_kind(const plat_m3_seg *seg)
{
    uint32_t kind = 0;
    for (uint32_t i = 0; i < k_mem_table.count; i++)
        if (seg->paddr == k_mem_table.seg[i].paddr)
            kind |= 1u;
    for (uint32_t i = 0; i < k_ddr_table.count; i++)
        if (seg->paddr == k_ddr_table.seg[i].paddr)
            kind |= 2u;
    return kind;
}

uint32_t plat_m3_image_check(void)
{
    for (uint32_t i = 0; i < plat_m3_state.count; i++) {
        const plat_m3_seg &s = plat_m3_state.table[i];
        if (s.type != 2 && plat_m3_segment_kind(&s) != 0 && (s.filesz > PLAT_M3_SEG_MAX || s.memsz > PLAT_M3_SEG_MAX))
            return 0;
    }
    return 1;
}

int plat_m3_segments_copy(void)
{
    int mac = mac_of_mask(plat_m3_mac_mask);
    if (mac < 0)
        return -1;
    for (uint32_t i = 0; i < plat_m3_state.count; i++) {
        const plat_m3_seg &s = plat_m3_state.table[i];
        if (s.type == 0 || (s.filesz == 0 && s.memsz == 0))
            continue;
        if (copy_segment(s, static_cast<uint32_t>(mac)) != 0)
            return -1;
        if (s.memsz > s.filesz && (plat_m3_segment_kind(&s) & 1u) != 0 && plat_m3_mem_load != 0 &&
            zero_fill(static_cast<uint32_t>(mac), s.memsz - s.filesz) != 0)
            return -1;
    }
    return 0;
}

int plat_m3_reload(uint32_t ddr_flag, uint32_t mac_bits)
{
    progress(1);
    if (plat_m3_state.ddr_load != 0 && (ddr_flag & 8u) != 0) {
        progress(2);
        for (uint32_t i = 0; i < plat_m3_state.ddr_count; i++)
            if (copy_ddr_chunk(plat_m3_state.ddr_chunks[i]) != 0)
                return -1;
        progress(3);
    }
    if (plat_m3_mem_load == 0)
        return 0;
    for (uint32_t mac = 0; mac < M3_MACS; mac++) {
        if ((mac_bits & (1u << mac)) == 0)
            continue;
        progress(12 + 2 * mac);
        for (uint32_t i = 0; i < plat_m3_state.mem_count; i++)
            if (copy_mem_chunk(mac, plat_m3_state.mem_chunks[i]) != 0)
                return -1;
        progress(13 + 2 * mac);
    }
    return 0;
}

void plat_m3_load(void)
{
    if (plat_ctx.device_index == 0)
        return;
    if (!g_lock_ready) {
        kora_mutex_init(&g_lock);
        g_lock_ready = true;
    }
    kora_mutex_lock(&g_lock);
    plat_m3_state.ddr_load = 0;
    plat_m3_state.mem_count = 0;
    plat_m3_state.ddr_count = 0;
    plat_m3_state.mem_next = 0;
    plat_m3_state.ddr_addr = k_mem_table.seg[0].paddr;
    plat_m3_state.ddr_size = k_mem_table.seg[0].filesz;
    PCIE_LOG(0,
             5,
             "M3 DDR address = %ull, size = 0x%x",
             static_cast<uint32_t>(plat_m3_state.ddr_addr),
             plat_m3_state.ddr_size);
    if (plat_m3_mem_load != 0) {
        for (uint32_t mac = 0; mac < M3_MACS; mac++)
            if ((plat_m3_mac_mask & (1u << mac)) != 0)
                plat_m3_start(mac);
        progress(1);
        plat_m3_state.table = k_mem_table.seg;
        plat_m3_state.count = k_mem_table.count;
        if (plat_m3_mode == 2 && plat_ctx.m3_paddr != 0 && plat_ctx.m3_size != 0) {
            /* The host's program replaces the built-in one's source; it
             * must fit the M3 memory. */
            if (plat_ctx.m3_size > M3_MEM_BYTES) {
                PCIE_LOG(0, 1, "M3 image of 0x%x bytes does not fit", plat_ctx.m3_size);
                kora_mutex_unlock(&g_lock);
                return;
            }
            static plat_m3_seg host_seg;
            host_seg = k_mem_table.seg[0];
            host_seg.filesz = plat_ctx.m3_size;
            host_seg.memsz = plat_ctx.m3_size;
            plat_m3_state.ddr_addr = plat_ctx.m3_paddr;
            plat_m3_state.host_program = 1;
            plat_m3_state.table = &host_seg;
        }
        progress(2);
        if (plat_m3_image_check() != 0 && plat_m3_segments_copy() == 0)
            plat_m3_state.loaded = 1;
    }
    kora_mutex_unlock(&g_lock);
}

void plat_m3_restart_reload(void)
{
    g_calls[0]++;
    progress(1);
    uint32_t target = plat_m3_state.restart_target;
    plat_m3_state.restart_target = PLAT_M3_TARGET_NONE;
    if (target > PLAT_M3_TARGET_DDR)
        return;
    if (g_lock_ready)
        kora_mutex_lock(&g_lock);
    plat_m3_state.restart_mask |= 1u << target;
    progress(2);
    if (target < PLAT_M3_TARGET_DDR) {
        progress(6);
        uint32_t bytes = 0;
        for (uint32_t i = 0; i < plat_m3_state.mem_count; i++)
            bytes += plat_m3_state.mem_chunks[i].len;
        if (plat_m3_dump_pa[target] != 0 && bytes != 0)
            plat_m3_dma_bytes(target, plat_m3_dump_pa[target], 0, bytes);
        progress(7);
        plat_m3_reload(0, 1u << target);
        progress(8);
    } else {
        progress(3);
        for (uint32_t i = 0; i < plat_m3_state.ddr_count; i++) {
            copy_ddr_chunk(plat_m3_state.ddr_chunks[i]);
        }
        progress(4);
        plat_m3_reload(8, 0);
        progress(5);
    }
    plat_m3_state.restart_mask &= ~(1u << target);
    if (g_lock_ready)
        kora_mutex_unlock(&g_lock);
}

int plat_m3_radio_start(uint8_t radio_type)
{
    int mac = radio_type == 0x11 ? 0 : radio_type == '1' ? 1 : radio_type == '5' ? 2 : -1;
    if (mac < 0)
        return -1;
    progress(1);
    plat_m3_start(static_cast<uint32_t>(mac));
    progress(2);
    uint32_t saved = plat_m3_mac_mask;
    plat_m3_mac_mask = 1u << mac;
    int rc = plat_m3_segments_copy();
    plat_m3_mac_mask = saved;
    progress(3);
    return rc;
}

uint32_t plat_m3_ssr_start(void *arg)
{
    (void)arg;
    g_calls[1]++;
    return 0;
}

uint32_t plat_m3_ssr_done(void *arg)
{
    (void)arg;
    g_calls[2]++;
    PCIE_LOG(0, 5, "M3SSR recipe complete mac_id:%x  ts:%x", k_no_mac, static_cast<uint32_t>(kora_timer_get_ticks()));
    return 0;
}

uint32_t plat_m3_calls(uint32_t which) { return which < 3 ? g_calls[which] : 0; }

void plat_m3_reset(void)
{
    memset(&plat_m3_state, 0, sizeof(plat_m3_state));
    plat_m3_mem_load = 1;
    plat_m3_mac_mask = 1;
    plat_m3_mode = 0;
    memset(plat_m3_dump_pa, 0, sizeof(plat_m3_dump_pa));
}
