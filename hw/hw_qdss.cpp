/*
 * The radio subsystem's trace fabric, AHB time-out blocks and NOC error
 * logger as the hardware tracer and the bus-error handlers drive them.
 *
 * Trace fabric: the three TMCs (ETF, ETR, the connectivity subsystem's TMC)
 * are instances of the controller model of hw_tmc_model.h over the model's
 * store.  A test can mark the buffer wrapped (STS bit 0), hold a TMC busy,
 * and load the words its RAM read-data register gives.  Funnels, replicator, timestamp generator, the
 * trace FIFO and the register mailbox are plain storage; the mailbox's go
 * register reads 0 (the command was taken) at once.
 *
 * AHB time-out blocks: identification 0x10000000 (a test may change it),
 * clear register zeroes the status; the monitor's enable register reads
 * bit 0 set.  The NOC error logger is plain storage a test pokes.
 *
 * Added while the process loads, like hw_wlss.cpp; hwio.cpp references
 * this file so that it is always linked.
 */
#include <atomic>
#include <mutex>
#include <vector>

#include "hw/hw_model.h"
#include "hw/hw_tmc_model.h"

extern const int hw_qdss_linked;
const int hw_qdss_linked = 1;

namespace hw_model {
namespace {

constexpr uint32_t k_tmcs[] = {QDSS_ETF, QDSS_ETR, QDSS_CX_TMC};
constexpr uint32_t TMC_COUNT = 3;

const tmc_store k_store = {peek, poke};
tmc_model g_tmc[TMC_COUNT] = {{k_store, QDSS_ETF}, {k_store, QDSS_ETR}, {k_store, QDSS_CX_TMC}};

int tmc_index(uint32_t base)
{
    for (uint32_t i = 0; i < TMC_COUNT; i++)
        if (k_tmcs[i] == base)
            return (int)i;
    return -1;
}

bool tmc_write(uint32_t addr, uint32_t value, void *ctx)
{
    tmc_model *t = static_cast<tmc_model *>(ctx);
    t->write(addr - t->base(), value);
    return true;
}

bool tmc_read(uint32_t addr, uint32_t *value, void *ctx)
{
    tmc_model *t = static_cast<tmc_model *>(ctx);
    return t->read(addr - t->base(), value);
}

bool mailbox_read(uint32_t addr, uint32_t *value, void *)
{
    if (addr != QDSS_MAILBOX + 8)
        return false;
    *value = 0;
    return true;
}

std::atomic<uint32_t> g_abt_id[ABT_BLOCKS];

bool abt_read(uint32_t addr, uint32_t *value, void *ctx)
{
    uint32_t block = (uint32_t)(uintptr_t)ctx;
    if (addr - (ABT_BLOCK_BASE + 0x1000u * block) != 0)
        return false;
    *value = g_abt_id[block].load();
    return true;
}

bool abt_write(uint32_t addr, uint32_t value, void *ctx)
{
    uint32_t block = (uint32_t)(uintptr_t)ctx;
    uint32_t base = ABT_BLOCK_BASE + 0x1000u * block;
    if (addr - base == 0)
        return true; /* identification is read-only */
    poke(addr, value);
    if (addr - base == 0x24 && (value & 1u))
        poke(base + 0x20, 0);
    return true;
}

bool mon_enable_read(uint32_t, uint32_t *value, void *)
{
    *value = 1;
    return true;
}

bool install()
{
    bool ok = true;
    for (uint32_t i = 0; i < TMC_COUNT; i++) {
        ok &= add_block({"qdss_tmc", k_tmcs[i], 0x1000, tmc_read, tmc_write, &g_tmc[i]});
    }
    ok &= add_block({"qdss_mailbox", QDSS_MAILBOX, 0x10, mailbox_read, nullptr, nullptr});
    for (uint32_t b = 0; b < ABT_BLOCKS; b++) {
        g_abt_id[b].store(ABT_ID_VALUE);
        ok &= add_block({"abt_block", ABT_BLOCK_BASE + 0x1000u * b, 0x40, abt_read, abt_write,
                         (void *)(uintptr_t)b});
    }
    ok &= add_block({"abt_mon_enable", ABT_MON_ENABLE, 4, mon_enable_read, nullptr, nullptr});
    return ok;
}

const bool g_installed = install();

}  // namespace

bool qdss_installed() { return g_installed; }

bool qdss_tmc_set_full(uint32_t tmc, bool full)
{
    int i = tmc_index(tmc);
    if (i < 0)
        return false;
    g_tmc[i].set_full(full);
    return true;
}

bool qdss_tmc_hold_busy(uint32_t tmc, bool stuck)
{
    int i = tmc_index(tmc);
    if (i < 0)
        return false;
    g_tmc[i].hold_busy(stuck);
    return true;
}

bool qdss_tmc_ram_load(uint32_t tmc, const std::vector<uint32_t> &words)
{
    int i = tmc_index(tmc);
    if (i < 0)
        return false;
    g_tmc[i].ram_load(words);
    return true;
}

bool abt_block_id_set(uint32_t block, uint32_t id)
{
    if (block >= ABT_BLOCKS)
        return false;
    g_abt_id[block].store(id);
    return true;
}

bool abt_block_timeout(uint32_t block, uint32_t slave_bit)
{
    if (block >= ABT_BLOCKS || slave_bit >= 32)
        return false;
    poke(ABT_BLOCK_BASE + 0x1000u * block + 0x20, 1);
    poke(ABT_STATUS0, peek(ABT_STATUS0) | (1u << slave_bit));
    return true;
}

}  // namespace hw_model
