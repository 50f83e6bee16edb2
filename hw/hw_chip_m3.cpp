/*
 * The radio chip's M3 co-processors and copy DMAs (see hw_chip_m3.h).  On
 * the target the copy runs while the host polls busy; here it is done
 * within the start's write, and busy only makes the host poll once.
 */
#include "hw/hw_chip_m3.h"

#include <array>
#include <cstring>
#include <mutex>

#include "chips/pcie/m3.h"
#include "hw/hw_chip.h"
#include "kora/kora_sim.h"

namespace hw_chip {
namespace {

// Models each MAC's M3 memory, control register and copy DMA behind two hooks, m3_host_read and
// m3_host_write, which return false for offsets they do not serve. A start write reads the
// descriptor back from the register file, copies within the same call and logs the outcome, so the
// descriptor and the run flag must be in the registers before it. Functions outside the anonymous
// namespace take g_lock before they touch the shared state; helpers ending in _locked expect it
// held.
std::mutex g_lock;
std::array<std::vector<uint8_t>, M3_MACS> g_mem;
std::array<std::vector<uint32_t>, M3_MACS> g_ctrl;
std::array<uint32_t, M3_MACS> g_busy_reads;
std::vector<m3_dma_copy> g_log;
bool g_never_done;

// Allocated zeroed on first use. The size then stays fixed until m3_reset, so pointers into the
// memory hold until that call.
std::vector<uint8_t> &mem_locked(uint32_t mac)
{
    if (g_mem[mac].empty())
        g_mem[mac].assign(M3_MEM_BYTES, 0);
    return g_mem[mac];
}

/* The MAC whose register offset reg (from its base) is, or M3_MACS. */
uint32_t mac_of(uint32_t offset, uint32_t reg)
{
    for (uint32_t mac = 0; mac < M3_MACS; mac++)
        if (offset == M3_MAC_BASE(mac) + reg)
            return mac;
    return M3_MACS;
}

// The whole range must fit one memory. With 0x40000 bytes of M3 memory, 16 bytes at 0x3FFF8 would
// end at 0x40008 and give null, instead of being looked up in SRAM.
uint8_t *resolve_locked(uint32_t mac, uint64_t addr, uint32_t bytes)
{
    if (addr + bytes <= M3_MEM_BYTES)
        return mem_locked(mac).data() + addr;
    if (addr < M3_MEM_BYTES)
        return nullptr;
    return sram(addr, bytes);
}

void run_locked(uint32_t mac)
{
    uint32_t d = M3_MAC_BASE(mac) + M3_DMA_DESC;
    uint64_t src = static_cast<uint64_t>(reg_read(d + M3_DMA_DESC_SRC_HI) & M3_DMA_ADDR_HI_MASK) << 32 |
                   reg_read(d + M3_DMA_DESC_SRC_LO);
    uint64_t dst = static_cast<uint64_t>(reg_read(d + M3_DMA_DESC_DST_HI) & M3_DMA_ADDR_HI_MASK) << 32 |
                   reg_read(d + M3_DMA_DESC_DST_LO);
    uint32_t units = (reg_read(d + M3_DMA_DESC_CTRL) & M3_DMA_CTRL_LEN_MASK) >> M3_DMA_CTRL_LEN_SHIFT;
    uint32_t bytes = units * M3_DMA_UNIT;
    uint8_t *s = resolve_locked(mac, src, bytes);
    uint8_t *t = resolve_locked(mac, dst, bytes);
    bool made = s != nullptr && t != nullptr;
    // Both ends may lie in the same memory and overlap, hence memmove. A refused copy moves
    // nothing but is still logged and traced.
    if (made)
        std::memmove(t, s, bytes);
    g_log.push_back({mac, src, dst, units, made});
    // Rearms the busy register: its next read gives 1, later ones 0.
    g_busy_reads[mac] = 0;
    kora_sim::trace("hw_chip: M3 DMA mac %u 0x%llx -> 0x%llx, %u units%s",
                    mac,
                    (unsigned long long)src,
                    (unsigned long long)dst,
                    units,
                    made ? "" : " refused");
}

}  // namespace

std::vector<m3_dma_copy> m3_dma_log()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_log;
}

std::vector<uint32_t> m3_ctrl_writes(uint32_t mac)
{
    std::lock_guard<std::mutex> l(g_lock);
    return mac < M3_MACS ? g_ctrl[mac] : std::vector<uint32_t>{};
}

uint8_t *m3_mem(uint32_t mac)
{
    std::lock_guard<std::mutex> l(g_lock);
    return mac < M3_MACS ? mem_locked(mac).data() : nullptr;
}

void m3_set_never_done(bool on)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_never_done = on;
}

void m3_reset()
{
    std::lock_guard<std::mutex> l(g_lock);
    for (uint32_t mac = 0; mac < M3_MACS; mac++) {
        g_mem[mac].clear();
        g_ctrl[mac].clear();
        g_busy_reads[mac] = 0;
    }
    g_log.clear();
    g_never_done = false;
}

bool m3_host_read(uint32_t offset, uint32_t *value)
{
    uint32_t mac = mac_of(offset, M3_DMA_BUSY);
    if (mac == M3_MACS)
        return false;
    // In the never-done mode the count is not advanced, so a pending busy read is still to come
    // once the mode is switched off.
    std::lock_guard<std::mutex> l(g_lock);
    *value = g_never_done || g_busy_reads[mac]++ == 0 ? 1u : 0u;
    return true;
}

bool m3_host_write(uint32_t offset, uint32_t value)
{
    uint32_t mac = mac_of(offset, M3_CTRL);
    if (mac < M3_MACS) {
        std::lock_guard<std::mutex> l(g_lock);
        g_ctrl[mac].push_back(value);
        reg_write(offset, value);
        kora_sim::trace("hw_chip: M3 control mac %u = 0x%08x", mac, value);
        return true;
    }
    mac = mac_of(offset, M3_DMA_START);
    if (mac == M3_MACS)
        return false;
    std::lock_guard<std::mutex> l(g_lock);
    reg_write(offset, value);
    // With the run flag zero the start is just stored, without a log entry. The flag is not
    // cleared here, so another start write runs the descriptor again.
    if (reg_read(M3_MAC_BASE(mac) + M3_DMA_RUN) != 0)
        run_locked(mac);
    return true;
}

}  // namespace hw_chip
