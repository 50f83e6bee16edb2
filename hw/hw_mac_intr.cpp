/*
 * MAC interrupt registers of the hardware model (see hw_mac_intr.h).
 *
 * The registers live in plain storage (peek/poke); the block hook only
 * gives the top-level status its computed value and the block status
 * registers their write-one-to-clear behaviour, and re-evaluates the line
 * after every write.  A per-MAC mutex keeps a status update and the line
 * decision that follows it together, so the line never stays asserted
 * after the last enabled bit was acknowledged.
 */
#include "hw/hw_mac_intr.h"

#include <atomic>
#include <mutex>

#include "hw/hw_model.h"

namespace hw_model {
namespace {

struct mac_state {
    std::mutex lock;
    std::atomic<bool> installed{false};
    std::atomic<uint32_t> line{0};
    std::atomic<uint32_t> forced{0};
    bool asserted = false;
};

mac_state g_mac[MAC_INTR_MACS];

uint32_t computed_top(uint32_t mac)
{
    uint32_t top = g_mac[mac].forced.load();
    for (uint32_t b = 0; b < MAC_INTR_BLOCKS; b++) {
        if ((peek(mac_intr_blk_status(mac, b)) & peek(mac_intr_blk_enable(mac, b))) != 0)
            top |= 1u << b;
    }
    return top;
}

/* Caller holds the MAC's lock. */
void update_line(uint32_t mac)
{
    mac_state &m = g_mac[mac];
    bool want = (computed_top(mac) & peek(mac_intr_reg(mac, MAC_INTR_TOP_ENABLE))) != 0;
    if (want == m.asserted)
        return;
    m.asserted = want;
    if (want)
        assert_line(m.line.load());
    else
        deassert_line(m.line.load());
}

bool intr_read(uint32_t addr, uint32_t *value, void *ctx)
{
    uint32_t mac = (uint32_t)(uintptr_t)ctx;
    if (addr != mac_intr_reg(mac, MAC_INTR_TOP_STATUS))
        return false;
    std::lock_guard<std::mutex> g(g_mac[mac].lock);
    *value = computed_top(mac);
    return true;
}

bool intr_write(uint32_t addr, uint32_t value, void *ctx)
{
    uint32_t mac = (uint32_t)(uintptr_t)ctx;
    uint32_t off = addr - mac_intr_reg(mac, 0);
    std::lock_guard<std::mutex> g(g_mac[mac].lock);
    if (off == MAC_INTR_TOP_STATUS) {
        /* read-only */
    } else if (off >= MAC_INTR_BLK_STATUS0 && off < MAC_INTR_BLK_STATUS0 + 8 * MAC_INTR_BLOCKS &&
               ((off - MAC_INTR_BLK_STATUS0) & 7) == 0) {
        poke(addr, peek(addr) & ~value);
    } else {
        poke(addr, value);
    }
    update_line(mac);
    return true;
}

}  // namespace

bool mac_intr_install(uint32_t mac, uint32_t line)
{
    if (mac >= MAC_INTR_MACS)
        return false;
    mac_state &m = g_mac[mac];
    std::lock_guard<std::mutex> g(m.lock);
    m.line.store(line);
    if (m.installed.load())
        return true;
    for (uint32_t off = 0; off < MAC_INTR_SIZE; off += 4)
        poke(mac_intr_reg(mac, off), 0);
    m.forced.store(0);
    m.asserted = false;
    hw_block b = {"mac_intr", mac_intr_reg(mac, 0), MAC_INTR_SIZE, intr_read, intr_write,
                  (void *)(uintptr_t)mac};
    if (!add_block(b))
        return false;
    m.installed.store(true);
    return true;
}

void mac_intr_remove(uint32_t mac)
{
    if (mac >= MAC_INTR_MACS || !g_mac[mac].installed.load())
        return;
    remove_block(mac_intr_reg(mac, 0));
    mac_state &m = g_mac[mac];
    std::lock_guard<std::mutex> g(m.lock);
    if (m.asserted)
        deassert_line(m.line.load());
    m.asserted = false;
    m.installed.store(false);
}

void mac_intr_raise_block(uint32_t mac, uint32_t blk, uint32_t bits)
{
    if (mac >= MAC_INTR_MACS || blk >= MAC_INTR_BLOCKS)
        return;
    std::lock_guard<std::mutex> g(g_mac[mac].lock);
    uint32_t a = mac_intr_blk_status(mac, blk);
    poke(a, peek(a) | bits);
    update_line(mac);
}

void mac_intr_force_top(uint32_t mac, uint32_t bits)
{
    if (mac >= MAC_INTR_MACS)
        return;
    std::lock_guard<std::mutex> g(g_mac[mac].lock);
    g_mac[mac].forced.store(bits);
    update_line(mac);
}

uint32_t mac_intr_top_status(uint32_t mac)
{
    if (mac >= MAC_INTR_MACS)
        return 0;
    std::lock_guard<std::mutex> g(g_mac[mac].lock);
    return computed_top(mac);
}

}  // namespace hw_model
