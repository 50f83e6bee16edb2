/*
 * SRNG model: register groups with a composed misc status, and the
 * hardware's end of a ring over DMA.  See hw_srng.h.
 */
#include "hw/hw_srng.h"

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>
#include <mutex>

#include "chips/int/regs.h"
#include "hw/hw_model.h"

namespace hw_srng {
namespace {

enum : uint32_t {
    R_BASE_LO = SRNG_R_BASE_LO,
    R_BASE_HI = SRNG_R_BASE_HI,
    R_ENTRY_SZ = SRNG_R_ENTRY_SZ,
    R_MISC = SRNG_R_MISC,
    R_HP_LO = SRNG_R_HP_ADDR_LO,
    R_HP_HI = SRNG_R_HP_ADDR_HI,
    R_TP_LO = SRNG_R_TP_ADDR_LO,
    R_TP_HI = SRNG_R_TP_ADDR_HI,
};

struct group_state {
    bool idle = true;
    uint32_t busy = 0;
    uint32_t fwd_busy = 0; /* multi-link groups: forwarding-control bits 7-8 */
    bool held = false;
    taker_fn taker = nullptr;
    void *taker_ctx = nullptr;
    produced_fn produced = nullptr;
    void *produced_ctx = nullptr;
};

std::mutex g_lock;
std::map<uint32_t, group_state> g_groups;

/* Every group the UMAC ring set-up programs, and the scheduler's. */
const uint32_t k_known[] = {
    HWSCH_STATUS_GROUP,  TCL_DATA_GROUP0,          TCL_DATA_GROUP1,
    TCL_STATUS_GROUP0,   TCL_STATUS_GROUP1,        TQM_CMD_GROUP3,
    TQM_CMD_GROUP4,      TQM_CMD_GROUP5,           TQM_STATUS_GROUP6,
    TQM_STATUS_GROUP7,   TCL_TCL2TQM_GROUP,        TQM_TCL2TQM_GROUP,
    WBM_WBM2TQM_GROUP,   TQM_WBM2TQM_GROUP,        WBM_TQM2WBM_GROUP,
    TQM_TQM2WBM_GROUP,   WBM_WBM2RXDMA_LINK_GROUP, LRING_WBM2RXDMA_LINK_GROUP,
    WBM_RXDMA2WBM_GROUP, LRING_RXDMA2WBM_GROUP,    WBM_WBM2REO_GROUP,
    REO_WBM2REO_GROUP,   WBM_REO2WBM_GROUP,        REO_REO2WBM_GROUP,
    WBM_REL_BUF_GROUP,   WBM_REL_RING14_GROUP,     WBM_FW_GROUP,
    REO_RXDMA2REO_GROUP, LRING_RXDMA2REO_GROUP,    REO_STATUS_GROUP,
};

const mlo_ring k_mlo_rings[MLO_RINGS] = {
    {TQM_MLO0_DST_GROUP, TQM_MLO0_SRC_GROUP, {TQM_MLO0_PTR0, TQM_MLO0_PTR1, TQM_MLO0_PTR2, TQM_MLO0_PTR3}},
    {TQM_MLO1_DST_GROUP, TQM_MLO1_SRC_GROUP, {TQM_MLO1_PTR0, TQM_MLO1_PTR1, TQM_MLO1_PTR2, TQM_MLO1_PTR3}},
    {WBM_MLO0_DST_GROUP, WBM_MLO0_SRC_GROUP, {WBM_MLO0_PTR0, WBM_MLO0_PTR1, WBM_MLO0_PTR2, WBM_MLO0_PTR3}},
    {WBM_MLO1_DST_GROUP, WBM_MLO1_SRC_GROUP, {WBM_MLO1_PTR0, WBM_MLO1_PTR1, WBM_MLO1_PTR2, WBM_MLO1_PTR3}},
    {REO_MLO0_DST_GROUP, LRING_MLO0_SRC_GROUP, {LRING_MLO0_PTR0, LRING_MLO0_PTR1, REO_MLO0_PTR2, REO_MLO0_PTR3}},
    {REO_MLO1_DST_GROUP, LRING_MLO1_SRC_GROUP, {LRING_MLO1_PTR0, LRING_MLO1_PTR1, REO_MLO1_PTR2, REO_MLO1_PTR3}},
};
bool g_mlo_claimed;

/* The firmware's pointer register of a ring and the group of the block's
 * end: head (the firmware produces) or tail (the firmware consumes). */
struct ptr_reg {
    uint32_t reg;
    uint32_t group;
    bool head;
};
const ptr_reg k_ptr_regs[] = {
    {TCL_HEAD_REG0, TCL_DATA_GROUP0, true},
    {TCL_HEAD_REG1, TCL_DATA_GROUP1, true},
    {TCL_TAIL_REG0, TCL_STATUS_GROUP0, false},
    {TCL_TAIL_REG1, TCL_STATUS_GROUP1, false},
    {TQM_HEAD_REG3, TQM_CMD_GROUP3, true},
    {TQM_HEAD_REG4, TQM_CMD_GROUP4, true},
    {TQM_HEAD_REG5, TQM_CMD_GROUP5, true},
    {TQM_TAIL_REG6, TQM_STATUS_GROUP6, false},
    {TQM_TAIL_REG7, TQM_STATUS_GROUP7, false},
    {WBM_FW_HEAD_REG, WBM_FW_GROUP, true},
    {WBM_REL_BUF_TAIL_REG, WBM_REL_BUF_GROUP, false},
    {WBM_REL_RING14_TAIL_REG, WBM_REL_RING14_GROUP, false},
};
bool g_ptr_regs_claimed;
/* Room hooks by k_ptr_regs row (tail rows only). */
std::atomic<room_fn> g_room[sizeof(k_ptr_regs) / sizeof(k_ptr_regs[0])];

bool group_read(uint32_t addr, uint32_t *value, void *ctx)
{
    uint32_t regs = (uint32_t)(uintptr_t)ctx;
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

bool fwd_read(uint32_t addr, uint32_t *value, void *ctx)
{
    uint32_t busy = 0;
    {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = g_groups.find((uint32_t)(uintptr_t)ctx);
        if (it != g_groups.end())
            busy = it->second.fwd_busy;
    }
    *value = hw_model::peek(addr) | busy << FWD_BUSY_SHIFT;
    return true;
}

/* Both groups of every multi-link ring: misc and forwarding control. */
void mlo_groups_claim()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_mlo_claimed)
            return;
        g_mlo_claimed = true;
    }
    for (const mlo_ring &m : k_mlo_rings)
        for (uint32_t regs : {m.group_a, m.group_b}) {
            add_group(regs);
            hw_model::add_block({"srng-fwd", regs + R_FWD_CTRL, 4, fwd_read, group_write, (void *)(uintptr_t)regs});
        }
}

void mlo_groups_release()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_mlo_claimed)
            return;
        g_mlo_claimed = false;
    }
    for (const mlo_ring &m : k_mlo_rings)
        for (uint32_t regs : {m.group_a, m.group_b})
            hw_model::remove_block(regs + R_FWD_CTRL);
}

void take_published(uint32_t group);

/* A write of a firmware pointer register: stored; for a head the block
 * takes what it publishes, for a tail a waiting producer hears of the room. */
bool ptr_write(uint32_t addr, uint32_t value, void *ctx)
{
    const ptr_reg &p = k_ptr_regs[(uintptr_t)ctx];
    hw_model::poke(addr, value);
    if (p.head)
        take_published(p.group);
    else if (room_fn fn = g_room[(uintptr_t)ctx].load())
        fn(p.group);
    return true;
}

bool ptr_read(uint32_t, uint32_t *, void *) { return false; }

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
    if (!hw_model::add_block({"srng", regs + R_MISC, 4, group_read, group_write, (void *)(uintptr_t)regs}))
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
    return hw_model::remove_block(regs + R_MISC);
}

void install()
{
    for (uint32_t r : k_known)
        add_group(r);
    mlo_groups_claim();
    std::lock_guard<std::mutex> g(g_lock);
    if (g_ptr_regs_claimed)
        return;
    g_ptr_regs_claimed = true;
    for (uintptr_t i = 0; i < sizeof k_ptr_regs / sizeof k_ptr_regs[0]; i++)
        hw_model::add_block({"srng-ptr", k_ptr_regs[i].reg, 4, ptr_read, ptr_write, (void *)i});
}

std::vector<uint32_t> known_groups() { return std::vector<uint32_t>(std::begin(k_known), std::end(k_known)); }

void uninstall()
{
    mlo_groups_release();
    std::map<uint32_t, group_state> all;
    {
        std::lock_guard<std::mutex> g(g_lock);
        all.swap(g_groups);
    }
    for (auto &kv : all)
        hw_model::remove_block(kv.first + R_MISC);
    bool claimed;
    {
        std::lock_guard<std::mutex> g(g_lock);
        claimed = g_ptr_regs_claimed;
        g_ptr_regs_claimed = false;
    }
    if (claimed)
        for (const ptr_reg &p : k_ptr_regs)
            hw_model::remove_block(p.reg);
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

const mlo_ring *mlo_rings() { return k_mlo_rings; }

bool set_fwd_busy(uint32_t regs, uint32_t busy)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_groups.find(regs);
    if (!g_mlo_claimed || it == g_groups.end())
        return false;
    for (const mlo_ring &m : k_mlo_rings)
        if (m.group_a == regs || m.group_b == regs) {
            it->second.fwd_busy = busy & FWD_BUSY_MASK;
            return true;
        }
    return false;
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
    if (done != 0) {
        auto it = g_groups.find(regs);
        if (it != g_groups.end() && it->second.produced != nullptr)
            it->second.produced(regs, it->second.produced_ctx);
    }
    return done;
}

void set_produced_hook(uint32_t group, produced_fn fn, void *ctx)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_groups.find(group);
    if (it != g_groups.end()) {
        it->second.produced = fn;
        it->second.produced_ctx = ctx;
    }
}

uint32_t room(uint32_t regs, uint32_t consumer_tp)
{
    std::lock_guard<std::mutex> g(g_lock);
    ring_view r;
    uint32_t *hp_word = ptr_word(regs, R_HP_LO);
    if (!ring_get(regs, &r) || hp_word == nullptr || !idx_ok(r, consumer_tp))
        return 0;
    uint32_t hp = __atomic_load_n(hp_word, __ATOMIC_ACQUIRE);
    if (!idx_ok(r, hp) || r.esz == 0)
        return 0;
    const uint32_t used = (hp + r.size - consumer_tp) % r.size;
    return (r.size - used) / r.esz - 1u;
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

namespace {

uint32_t ptr_reg_of(uint32_t group, bool head)
{
    for (const ptr_reg &p : k_ptr_regs)
        if (p.group == group && p.head == head)
            return p.reg;
    return 0;
}

void take_published(uint32_t group)
{
    taker_fn fn = nullptr;
    void *ctx = nullptr;
    {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = g_groups.find(group);
        if (it == g_groups.end() || it->second.held || it->second.taker == nullptr)
            return;
        fn = it->second.taker;
        ctx = it->second.taker_ctx;
    }
    const uint32_t reg = ptr_reg_of(group, true);
    std::vector<uint32_t> words;
    const uint32_t n = consume(group, hw_model::peek(reg), &words);
    if (n == 0)
        return;
    const uint32_t esz = (uint32_t)words.size() / n;
    for (uint32_t i = 0; i < n; i++)
        fn(group, words.data() + i * esz, esz, ctx);
}

}  // namespace

void set_room_hook(uint32_t group, room_fn fn)
{
    for (size_t i = 0; i < sizeof(k_ptr_regs) / sizeof(k_ptr_regs[0]); i++)
        if (k_ptr_regs[i].group == group && !k_ptr_regs[i].head)
            g_room[i].store(fn);
}

void set_taker(uint32_t group, taker_fn fn, void *ctx)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_groups.find(group);
    if (it == g_groups.end())
        return;
    it->second.taker = fn;
    it->second.taker_ctx = ctx;
}

void hold(uint32_t group, bool held)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = g_groups.find(group);
        if (it == g_groups.end())
            return;
        it->second.held = held;
    }
    if (!held)
        take_published(group);
}

uint32_t post(uint32_t group, const uint32_t *words, uint32_t n)
{
    const uint32_t reg = ptr_reg_of(group, false);
    if (reg == 0)
        return 0;
    return produce(group, words, n, hw_model::peek(reg));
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
