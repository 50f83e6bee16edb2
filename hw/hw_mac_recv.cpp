/*
 * The receive side's handshakes in the hardware model (see hw_mac_recv.h).
 * The registers' values live in the model's register store (peek/poke);
 * the hooks give the commands and status bits their answers, and the holds
 * and the PMM's settings are this file's own state.
 */
#include "hw/hw_mac_recv.h"
#include "hw/hw_mac_state.h"

#include <atomic>
#include <mutex>

#include "hw/hw_model.h"

namespace hw_mac_recv {
namespace {

constexpr uint32_t ANSWERS = 8;
constexpr uint32_t PMM_KINDS = 8;

std::mutex g_lock; /* install state, the PMM's settings and request list */
bool g_installed = false;
std::atomic<bool> g_held[ANSWERS];
pmm_mode g_pmm_mode[PMM_KINDS];
uint32_t g_ack_after = 0;
uint32_t g_reads_since_trigger = 0;
uint32_t g_pending_ack = 0; /* the bit that shows once the reads are done */
uint32_t g_status_reads = 0;
std::vector<uint32_t> g_requests;

bool held(answer a) { return g_held[static_cast<uint32_t>(a)].load(); }

void set_bit(uint32_t addr, uint32_t bit, bool on)
{
    const uint32_t v = hw_model::peek(addr);
    hw_model::poke(addr, on ? v | bit : v & ~bit);
}

/* A request bit and its answer bit in another (or the same) register. */
void request(uint32_t addr, uint32_t value, uint32_t req, uint32_t ans_addr, uint32_t ans, answer a)
{
    const uint32_t old = hw_model::peek(addr);
    hw_model::poke(addr, value);
    if ((value & req) == 0)
        set_bit(ans_addr, ans, false);
    else if ((old & req) == 0 && !held(a))
        set_bit(ans_addr, ans, true);
}

bool pcu_cmd_write(uint32_t addr, uint32_t value, void *)
{
    const uint32_t old = hw_model::peek(addr);
    hw_model::poke(addr, value);
    if ((value & (1u << 8)) != 0 && (old & (1u << 8)) == 0 && !held(answer::pcu_cmd))
        set_bit(PCU_CMD_ACK, 1u << 1, true);
    return true;
}

bool flush_write(uint32_t addr, uint32_t value, void *)
{
    const uint32_t old = hw_model::peek(addr);
    uint32_t v = (value & ~(1u << 17)) | (old & (1u << 17));
    if ((value & (1u << 16)) == 0) {
        v &= ~(1u << 17);
    } else {
        if (!held(answer::flush_done))
            v |= 1u << 17;
        /* The receive DMA reports itself drained once the flush begins. */
        if ((old & (1u << 16)) == 0 && !held(answer::dma_drain))
            set_bit(DMA_DRAIN[0], 1u, true);
    }
    hw_model::poke(addr, v);
    return true;
}

bool kick_write(uint32_t addr, uint32_t value, void *)
{
    request(addr, (value & ~2u) | (hw_model::peek(addr) & 2u), 1u, addr, 2u, answer::kick_ack);
    return true;
}

bool fse_op_write(uint32_t addr, uint32_t value, void *)
{
    request(addr, value, 1u << 8, FSE_OP_STATUS, 1u, answer::fse_done);
    return true;
}

bool rxmon_write(uint32_t addr, uint32_t value, void *)
{
    const uint32_t old = hw_model::peek(addr);
    uint32_t v = (value & ~0x60u) | (old & 0x60u);
    for (uint32_t p = 0; p < 2; p++) {
        const uint32_t req = 1u << p, idle = 1u << (5 + p);
        if ((value & req) == 0)
            v &= ~idle;
        else if (!held(answer::rxmon_idle))
            v |= idle;
    }
    hw_model::poke(addr, v);
    return true;
}

/* The receive PCU's idle bit reads set unless held. */
bool pcu_drain_read(uint32_t addr, uint32_t *value, void *)
{
    const uint32_t v = hw_model::peek(addr);
    *value = held(answer::pcu_drain) ? v & ~(1u << 24) : v | 1u << 24;
    /* Bit 23, the MAC's readiness for a retune, is the MAC state model's. */
    hw_mac_state::status_bits(addr, value);
    return true;
}

/* The PMACs' drained bits live in the DMAC interrupt block's plain
 * registers, which that block claims: they are kept in the store. */
void set_pmac_drained(bool on)
{
    for (uint32_t r : PMAC_DRAIN)
        set_bit(r, 1u << 24, on);
}

uint32_t ack_bit(uint32_t kind)
{
    switch (kind) {
    case 1:
    case 5: return 1u << 18;
    case 2: return 1u << 21;
    case 3: return 1u << 19;
    default: return 0;
    }
}

void advance(uint32_t addr, uint32_t shift)
{
    const uint32_t v = hw_model::peek(addr);
    const uint32_t f = ((v >> shift) + 1u) & 0xFFu;
    hw_model::poke(addr, (v & ~(0xFFu << shift)) | f << shift);
}

void pmm_trigger(uint32_t kind)
{
    g_requests.push_back(kind);
    const uint32_t bit = ack_bit(kind);
    if (bit == 0)
        return;
    const pmm_mode mode = g_pmm_mode[kind];
    const uint32_t all = 1u << 18 | 1u << 19 | 1u << 21;
    hw_model::poke(PMM_STATUS, hw_model::peek(PMM_STATUS) & ~all);
    g_pending_ack = 0;
    g_reads_since_trigger = 0;
    if (mode == pmm_mode::no_ack_no_count)
        return;
    const uint32_t tlv_shift = kind == 2 ? 8 : kind == 3 ? 0 : 16;
    advance(PMM_TLV_CNT, tlv_shift);
    if (mode == pmm_mode::no_ack)
        return;
    if (kind == 2)
        advance(PMM_ACK_CNT_A, 16);
    else if (kind == 3)
        advance(PMM_ACK_CNT_A, 8);
    else
        advance(PMM_ACK_CNT_B, 0);
    if (g_ack_after <= 1)
        hw_model::poke(PMM_STATUS, hw_model::peek(PMM_STATUS) | bit);
    else
        g_pending_ack = bit;
}

bool pmm_req_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    const uint32_t old = hw_model::peek(addr);
    hw_model::poke(addr, value);
    if ((value & (1u << 3)) != 0 && (old & (1u << 3)) == 0)
        pmm_trigger((value >> 4) & 7u);
    return true;
}

bool pmm_status_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_status_reads++;
    if (g_pending_ack != 0 && ++g_reads_since_trigger >= g_ack_after) {
        hw_model::poke(addr, hw_model::peek(addr) | g_pending_ack);
        g_pending_ack = 0;
    }
    *value = hw_model::peek(addr);
    return true;
}

struct block_def {
    const char *name;
    uint32_t base;
    bool (*read)(uint32_t, uint32_t *, void *);
    bool (*write)(uint32_t, uint32_t, void *);
    const void *ctx;
};

const block_def k_blocks[] = {
    {"rxpcu_cmd", PCU_CMD, nullptr, pcu_cmd_write, nullptr},
    {"rxpcu_flush", PCU_FLUSH, nullptr, flush_write, nullptr},
    {"rxdma_kick", DMA_KICK[0], nullptr, kick_write, nullptr},
    {"rxdma_kick", DMA_KICK[1], nullptr, kick_write, nullptr},
    {"rxpcu_drain", PCU_DRAIN, pcu_drain_read, nullptr, nullptr},
    {"rxmon_idle", RXMON_IDLE, nullptr, rxmon_write, nullptr},
    {"fse_op", FSE_OP_CMD, nullptr, fse_op_write, nullptr},
    {"pmm_req", PMM_REQ, nullptr, pmm_req_write, nullptr},
    {"pmm_status", PMM_STATUS, pmm_status_read, nullptr, nullptr},
};

void reset_locked()
{
    for (auto &h : g_held)
        h.store(false);
    for (auto &m : g_pmm_mode)
        m = pmm_mode::ack;
    g_ack_after = 0;
    g_pending_ack = 0;
    g_reads_since_trigger = 0;
    g_requests.clear();
    g_status_reads = 0;
    set_pmac_drained(true);
}

}  // namespace

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_installed)
        return true;
    reset_locked();
    bool ok = true;
    for (const block_def &b : k_blocks)
        ok &= hw_model::add_block({b.name, b.base, 4, b.read, b.write, const_cast<void *>(b.ctx), nullptr});
    g_installed = ok;
    return ok;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return;
    for (const block_def &b : k_blocks)
        hw_model::remove_block(b.base);
    g_installed = false;
}

void hold(answer a, bool on)
{
    g_held[static_cast<uint32_t>(a)].store(on);
    if (a == answer::pmac_drain)
        set_pmac_drained(!on);
}

void pmm_answer(uint32_t kind, pmm_mode mode)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (ack_bit(kind) != 0)
        g_pmm_mode[kind] = mode;
}

void pmm_ack_after_reads(uint32_t n)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_ack_after = n;
}

std::vector<uint32_t> pmm_requests()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_requests;
}

uint32_t pmm_status_reads()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_status_reads;
}

void reset()
{
    std::lock_guard<std::mutex> g(g_lock);
    reset_locked();
}

}  // namespace hw_mac_recv
