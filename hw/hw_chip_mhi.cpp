/*
 * The host's MHI side (see hw_chip_mhi.h).  Context layouts are the
 * published MHI ones: 44 bytes each, {word 0, word 1, word 2, ring base,
 * ring length, read pointer, write pointer}, the 64-bit fields
 * little-endian from byte 12 on; an event context's word 0 holds the
 * moderation time in bits 16-31 and its word 2 the MSI vector.
 */
#include "hw/hw_chip_mhi.h"

#include <cstring>

#include "hw/hw_aon.h"
#include "hw/hw_chip.h"
#include "kora/kora_sim.h"

namespace hw_chip {
namespace {

// Plays the host driver's part in bringing up the MHI device: it lays out contexts and rings in
// SRAM, programs their addresses through the core's register writes, then resets the device and
// follows its state up to M0. mhi_host_start runs these steps in order and stops at the first that
// fails. Waiting moves the core's own clock, at most 50 steps of 1 ms for each state, so a silent
// core cannot hang the caller.
constexpr uint32_t k_wait_steps = 50;
constexpr uint64_t k_step_us = 1000;

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put64(uint8_t *p, uint64_t v)
{
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Both ring pointers start at the base, which makes the ring empty. The fields are stored byte by
// byte, since the 64-bit ones start at byte 12 and are not 8-byte aligned.
void put_ctx(uint64_t at, uint32_t w0, uint32_t w1, uint32_t w2, uint64_t base, uint64_t len)
{
    uint8_t *p = sram(at, MHI_CTX_BYTES);
    if (p == nullptr)
        return;
    put32(p, w0);
    put32(p + 4, w1);
    put32(p + 8, w2);
    put64(p + 12, base);
    put64(p + 20, len);
    put64(p + 28, base);
    put64(p + 36, base);
}

// Low word first; if the core refuses it, the high word is not written.
bool write64(hw_aon::core &c, uint32_t off, uint64_t v)
{
    return c.mhi_write(off, static_cast<uint32_t>(v), false) &&
           c.mhi_write(off + 4, static_cast<uint32_t>(v >> 32), false);
}

bool wait_state(hw_aon::core &c, uint32_t state)
{
    for (uint32_t i = 0; i < k_wait_steps; i++) {
        uint32_t st = reg_read(hw_aon::MHI_BASE + hw_aon::MHI_STATUS);
        // Except for RESET, the state counts only with bit 0 set: 0x101 is READY, while 0x100 is
        // still waited on.
        if (((st >> 8) & 0xFFu) == state && (state == MHI_STATE_RESET || (st & 1u)))
            return true;
        if (c.ended() || !c.advance_us(k_step_us))
            return false;
    }
    return false;
}

}  // namespace

uint32_t mhi_state() { return (reg_read(hw_aon::MHI_BASE + hw_aon::MHI_STATUS) >> 8) & 0xFFu; }

// Type goes to bits 16-23 of the element's last word, and index 17 wraps to element 1. Call it
// after mhi_host_start, which zeroes the ring; the context's write pointer is not moved here.
void mhi_host_put_command(uint32_t index, uint32_t type)
{
    uint8_t *e = sram(MHI_HOST_CMD_RING + 16ull * (index % MHI_HOST_RING_ELEMENTS), 16);
    if (e == nullptr)
        return;
    std::memset(e, 0, 16);
    put32(e + 12, (type & 0xFFu) << 16);
}

bool mhi_host_start(hw_aon::core &c, const mhi_host_cfg &cfg, std::string *why)
{
    auto fail = [&](const char *what) {
        if (why != nullptr)
            *why = what;
        kora_sim::trace("mhi: host: %s (MHISTATUS 0x%x)", what, reg_read(hw_aon::MHI_BASE + hw_aon::MHI_STATUS));
        return false;
    };
    uint8_t *mem = sram(MHI_HOST_MEM, 0x10000);
    if (mem == nullptr)
        return fail("no host memory for the MHI contexts");
    std::memset(mem, 0, 0x10000);
    const uint64_t ring_bytes = 16ull * MHI_HOST_RING_ELEMENTS;
    // The bound of 3 matches the moderation_ms array. With the defaults, ring 1 gets its context
    // at MHI_HOST_ECA + 44, its ring at MHI_HOST_MEM + 0x6000 and vector 3. Contexts go to these
    // fixed places even if cfg gives the device other bases.
    for (uint32_t i = 0; i < cfg.rings && i < 3; i++)
        put_ctx(MHI_HOST_ECA + MHI_CTX_BYTES * i,
                cfg.moderation_ms[i] << 16,
                2,
                cfg.ring_vector0 + i,
                MHI_HOST_EV_RINGS + 0x1000ull * i,
                ring_bytes);
    put_ctx(MHI_HOST_CRC, 0, 0, 0, MHI_HOST_CMD_RING, ring_bytes);

    uint32_t mhicfg = reg_read(hw_aon::MHI_BASE + hw_aon::MHI_CFG);
    // Bases, ring count and vector are programmed before the reset. The other MHICFG bits are
    // kept; 3 rings put 0x00030000 in the field.
    if (!write64(c, hw_aon::MHI_CCABAP, cfg.ccabap) || !write64(c, hw_aon::MHI_ECABAP, cfg.ecabap) ||
        !write64(c, hw_aon::MHI_CRCBAP, cfg.crcbap) ||
        !c.mhi_write(hw_aon::MHI_CFG, (mhicfg & ~0x00FF0000u) | (cfg.rings & 0xFFu) << 16, false) ||
        !c.mhi_write(hw_aon::MHI_INT_VECTOR, cfg.vector, false))
        return fail("the core ended before the host programmed it");
    kora_sim::trace("mhi: host: contexts at 0x%llx, 0x%llx, 0x%llx; reset",
                    static_cast<unsigned long long>(cfg.ccabap),
                    static_cast<unsigned long long>(cfg.ecabap),
                    static_cast<unsigned long long>(cfg.crcbap));
    if (!c.mhi_write(hw_aon::MHI_CTRL, hw_aon::MHI_CTRL_RESET_BIT) || !wait_state(c, MHI_STATE_READY))
        return fail("no READY after the reset");
    kora_sim::trace("mhi: host: READY; asking for M0");
    // Stopping at READY counts as success, and *why stays untouched.
    if (!cfg.to_m0)
        return true;
    if (!c.mhi_write(hw_aon::MHI_CTRL, MHI_STATE_M0 << 8) || !wait_state(c, MHI_STATE_M0))
        return fail("no M0");
    kora_sim::trace("mhi: host: M0");
    return true;
}

}  // namespace hw_chip
