/*
 * SRNG model: register groups with a composed misc status, and the
 * hardware's end of a ring over DMA.  See hw_srng.h.
 */
#include "hw/hw_srng.h"

#include <cstring>
#include <map>
#include <mutex>

#include "hw/hw_model.h"

namespace hw_srng {
namespace {

enum : uint32_t {
    R_BASE_LO = 0x00, R_BASE_HI = 0x04, R_ENTRY_SZ = 0x08, R_MISC = 0x10,
    R_HP_LO = 0x14, R_HP_HI = 0x18, R_TP_LO = 0x1C, R_TP_HI = 0x20,
};

struct group_state {
    bool idle = true;
    uint32_t busy = 0;
};

std::mutex g_lock;
std::map<uint32_t, group_state> g_groups;

const uint32_t k_known[] = {HWSCH_STATUS_GROUP, TCL_DATA_GROUP0, TCL_DATA_GROUP1, TCL_STATUS_GROUP0,
                            TCL_STATUS_GROUP1};

bool group_read(uint32_t addr, uint32_t *value, void *ctx)
{
    uint32_t regs = (uint32_t)(uintptr_t)ctx;
    if (addr - regs != R_MISC)
        return false;
    group_state st;
    {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = g_groups.find(regs);
        if (it != g_groups.end())
            st = it->second;
    }
    uint32_t v = hw_model::peek(addr) & ~(MISC_IDLE | (MISC_BUSY_MASK << MISC_BUSY_SHIFT));
    if (st.idle)
        v |= MISC_IDLE;
    v |= (st.busy & MISC_BUSY_MASK) << MISC_BUSY_SHIFT;
    *value = v;
    return true;
}

bool group_write(uint32_t, uint32_t, void *)
{
    return false;
}


uint32_t *ptr_word(uint32_t regs, uint32_t lo)
{
    uint64_t bus = hw_model::peek(regs + lo) | ((uint64_t)hw_model::peek(regs + lo + 4) << 32);
    if (bus == 0 || (bus & 3) != 0)
        return nullptr;
    return reinterpret_cast<uint32_t *>(hw_model::region_mem(bus, 4));
}

struct ring_view {
    uint8_t *mem = nullptr;
    uint32_t size = 0; /* words */
    uint32_t esz = 0;  /* words per entry */
};

bool ring_get(uint32_t regs, ring_view *r)
{
    if (!(hw_model::peek(regs + R_MISC) & MISC_ENABLE))
        return false;
    uint32_t hi = hw_model::peek(regs + R_BASE_HI);
    uint64_t base = hw_model::peek(regs + R_BASE_LO) | ((uint64_t)(hi & 0xFF) << 32);
    r->size = (hi >> 8) & 0xFFFF;
    r->esz = hw_model::peek(regs + R_ENTRY_SZ);
    if (r->esz == 0 || r->size == 0 || r->size % r->esz != 0 || (base & 3) != 0)
        return false;
    r->mem = hw_model::region_mem(base, r->size * 4);
    return r->mem != nullptr;
}

bool idx_ok(const ring_view &r, uint32_t v) { return v < r.size && v % r.esz == 0; }

}  // namespace

bool add_group(uint32_t regs)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_groups.count(regs))
            return true;
    }
    if (!hw_model::add_block({"srng", regs, GROUP_SIZE, group_read, group_write, (void *)(uintptr_t)regs}))
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    g_groups[regs] = group_state{};
    return true;
}

bool remove_group(uint32_t regs)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_groups.erase(regs))
            return false;
    }
    return hw_model::remove_block(regs);
}

void install()
{
    for (uint32_t r : k_known)
        add_group(r);
}

void uninstall()
{
    std::map<uint32_t, group_state> all;
    {
        std::lock_guard<std::mutex> g(g_lock);
        all.swap(g_groups);
    }
    for (auto &kv : all)
        hw_model::remove_block(kv.first);
}

void set_status(uint32_t regs, bool idle, uint32_t busy)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_groups.find(regs);
    if (it == g_groups.end())
        return;
    it->second.idle = idle;
    it->second.busy = busy & MISC_BUSY_MASK;
}

uint32_t produce(uint32_t regs, const uint32_t *words, uint32_t n, uint32_t consumer_tp)
{
    std::lock_guard<std::mutex> g(g_lock);
    ring_view r;
    uint32_t *hp_word = ptr_word(regs, R_HP_LO);
    if (!ring_get(regs, &r) || hp_word == nullptr || !idx_ok(r, consumer_tp))
        return 0;
    uint32_t hp = __atomic_load_n(hp_word, __ATOMIC_ACQUIRE);
    if (!idx_ok(r, hp))
        return 0;
    uint32_t done = 0;
    for (; done < n; done++) {
        uint32_t next = hp + r.esz == r.size ? 0 : hp + r.esz;
        if (next == consumer_tp)
            break;
        memcpy(r.mem + hp * 4, words + done * r.esz, r.esz * 4);
        hp = next;
    }
    __atomic_store_n(hp_word, hp, __ATOMIC_RELEASE);
    return done;
}

uint32_t consume(uint32_t regs, uint32_t producer_hp, std::vector<uint32_t> *out)
{
    std::lock_guard<std::mutex> g(g_lock);
    ring_view r;
    uint32_t *tp_word = ptr_word(regs, R_TP_LO);
    if (!ring_get(regs, &r) || tp_word == nullptr || !idx_ok(r, producer_hp))
        return 0;
    uint32_t tp = __atomic_load_n(tp_word, __ATOMIC_ACQUIRE);
    if (!idx_ok(r, tp))
        return 0;
    uint32_t done = 0;
    while (tp != producer_hp) {
        const uint32_t *e = reinterpret_cast<const uint32_t *>(r.mem + tp * 4);
        out->insert(out->end(), e, e + r.esz);
        tp = tp + r.esz == r.size ? 0 : tp + r.esz;
        done++;
    }
    __atomic_store_n(tp_word, tp, __ATOMIC_RELEASE);
    return done;
}

uint32_t head(uint32_t regs)
{
    std::lock_guard<std::mutex> g(g_lock);
    uint32_t *w = ptr_word(regs, R_HP_LO);
    return w ? __atomic_load_n(w, __ATOMIC_ACQUIRE) : 0;
}

uint32_t tail(uint32_t regs)
{
    std::lock_guard<std::mutex> g(g_lock);
    uint32_t *w = ptr_word(regs, R_TP_LO);
    return w ? __atomic_load_n(w, __ATOMIC_ACQUIRE) : 0;
}

}  // namespace hw_srng
