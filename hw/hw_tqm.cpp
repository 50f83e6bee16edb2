/*
 * TQM and TCL command-ring model.  The hardware would move its pointers
 * on its own; here each call does one batch of the hardware's work on the
 * caller's thread.
 */
#include "hw/hw_tqm.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "chips/int/regs.h"
#include "chips/int/tqm_cmd.h"
#include "chips/int/tqm_status.h"
#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "hw/hw_tqm_msduq.h"
#include "hw/hw_wbm.h"

namespace hw_tqm {

namespace {

std::mutex g_lock;

struct ring_view {
    uint8_t *mem = nullptr;
    uint32_t *hp = nullptr;
    uint32_t *tp = nullptr;
    uint32_t size = 0;
    uint32_t esz = 0;
};

bool view(const mem_ring &r, ring_view *v)
{
    if (r.entry_words == 0 || r.ring_words < 2 * r.entry_words || r.ring_words % r.entry_words != 0)
        return false;
    v->mem = hw_model::region_mem(r.base, r.ring_words * 4);
    v->hp = reinterpret_cast<uint32_t *>(hw_model::region_mem(r.hp_addr, 4));
    v->tp = reinterpret_cast<uint32_t *>(hw_model::region_mem(r.tp_addr, 4));
    v->size = r.ring_words;
    v->esz = r.entry_words;
    return v->mem != nullptr && v->hp != nullptr && v->tp != nullptr;
}

/* A pointer the other side wrote is used only when it names an entry. */
bool idx_ok(const ring_view &v, uint32_t idx)
{
    return idx < v.size && idx % v.esz == 0;
}

uint32_t next(const ring_view &v, uint32_t idx)
{
    return idx + v.esz == v.size ? 0 : idx + v.esz;
}

uint32_t consume_locked(const mem_ring &ring, uint32_t max, std::vector<uint32_t> *out)
{
    ring_view v;
    if (!view(ring, &v))
        return 0;
    const uint32_t hp = __atomic_load_n(v.hp, __ATOMIC_ACQUIRE);
    uint32_t tp = __atomic_load_n(v.tp, __ATOMIC_ACQUIRE);
    if (!idx_ok(v, hp) || !idx_ok(v, tp))
        return 0;
    uint32_t done = 0;
    while (tp != hp && done < max) {
        const auto *e = reinterpret_cast<const uint32_t *>(v.mem + tp * 4);
        if (out != nullptr)
            out->insert(out->end(), e, e + v.esz);
        tp = next(v, tp);
        done++;
    }
    __atomic_store_n(v.tp, tp, __ATOMIC_RELEASE);
    return done;
}

uint32_t produce_locked(const mem_ring &ring, const uint32_t *words, uint32_t n)
{
    ring_view v;
    if (!view(ring, &v))
        return 0;
    uint32_t hp = __atomic_load_n(v.hp, __ATOMIC_ACQUIRE);
    const uint32_t tp = __atomic_load_n(v.tp, __ATOMIC_ACQUIRE);
    if (!idx_ok(v, hp) || !idx_ok(v, tp))
        return 0;
    uint32_t done = 0;
    for (; done < n && next(v, hp) != tp; done++) {
        memcpy(v.mem + hp * 4, words + done * v.esz, v.esz * 4);
        hp = next(v, hp);
    }
    __atomic_store_n(v.hp, hp, __ATOMIC_RELEASE);
    return done;
}

}  // namespace

uint32_t consume(const mem_ring &ring, std::vector<uint32_t> *out)
{
    std::lock_guard<std::mutex> g(g_lock);
    return consume_locked(ring, UINT32_MAX, out);
}

uint32_t consume_n(const mem_ring &ring, uint32_t max, std::vector<uint32_t> *out)
{
    std::lock_guard<std::mutex> g(g_lock);
    return consume_locked(ring, max, out);
}

uint32_t produce(const mem_ring &ring, const uint32_t *words, uint32_t n)
{
    std::lock_guard<std::mutex> g(g_lock);
    return produce_locked(ring, words, n);
}

uint32_t status_tag_of(uint32_t cmd_tag)
{
    switch (cmd_tag) {
    case 147: return 148;
    case 149: return 150;
    case 151: return 152;
    case 221: return 269;
    case 300: return 302;
    case 336: return 338;
    case 335: return 337;
    default: return 292;
    }
}

static uint32_t cmd_words(uint32_t header)
{
    const uint32_t len = (header >> 25) & 1u ? (header >> 10) & 0x1FFu : (header >> 10) & 0xFFFu;
    return 2 + (len + 3) / 4;
}

/* The status of a command; a peer flush's carries the MSDUs it removed. */
static bool make_status(const uint32_t *cmd, uint32_t words, uint32_t exec_status, uint32_t st[STATUS_WORDS],
                        uint32_t removed = 0)
{
    if (words < 4 || !(cmd[3] & 1u))
        return false;
    const uint32_t cmd_tag = (cmd[0] >> 1) & 0x1FFu;
    std::fill(st, st + STATUS_WORDS, 0u);
    st[0] = status_tag_of(cmd_tag) << 1 | 72u << 10;
    st[2] = cmd[2];
    st[4] = (exec_status & 3u) << 8;
    st[TQM_ST_FLUSH_COUNT_WORD] = tqm_st_place(removed, TQM_ST_FLUSH_COUNT_SHIFT, TQM_ST_FLUSH_COUNT_WIDTH);
    return true;
}

/* A peer flush this chip's TQM carries out: a generic command, not
 * routed to another chip, of sub-operation 4 with all its words. */
static bool is_peer_flush(const uint32_t *cmd, uint32_t words)
{
    return words > TQM_CMD_GEN_SUB_WORD && ((cmd[0] >> 1) & 0x1FFu) == TQM_CMD_TAG_GENERIC &&
           !(cmd[0] & TQM_CMD_ROUTED_BIT) && cmd[TQM_CMD_GEN_SUB_WORD] == TQM_CMD_SUB_PEER_FLUSH;
}

/* ---- what the TQM does with the commands it carries out ---------------------- */

namespace {

std::mutex g_acked_lock;
std::map<uint64_t, std::set<uint32_t>> g_acked; /* sequence numbers by MPDU queue descriptor */

/* A command carried out (execution status 0): an acked-MPDU command with
 * its bitmap valid marks the MPDUs its bitmap names on its queue.  Only the
 * words the command carries are read. */
void carry_out(const uint32_t *cmd, uint32_t words, uint32_t exec_status)
{
    if (exec_status != 0 || words <= TQM_CMD_ACKED_SSN_WORD || ((cmd[0] >> 1) & 0x1FFu) != TQM_CMD_TAG_ACKED_MPDU)
        return;
    const uint32_t w = cmd[TQM_CMD_ACKED_SSN_WORD];
    if (!(w & TQM_CMD_ACKED_BMAP_VALID_BIT))
        return;
    const uint32_t hi = (cmd[TQM_CMD_ACKED_ADDR_HI_BYTE / 4] >> 8 * (TQM_CMD_ACKED_ADDR_HI_BYTE % 4)) & 0xFFu;
    const uint64_t desc = cmd[TQM_CMD_ACKED_ADDR_LO_WORD] | (uint64_t)hi << 32;
    const uint32_t ssn = (w >> TQM_CMD_ACKED_SSN_SHIFT) & TQM_CMD_ACKED_SSN_MASK;
    const uint32_t end = std::min(words, TQM_CMD_ACKED_BMAP_WORD + TQM_CMD_ACKED_BMAP_MAX_BYTES / 4);
    std::lock_guard<std::mutex> g(g_acked_lock);
    std::set<uint32_t> &marked = g_acked[desc];
    for (uint32_t i = TQM_CMD_ACKED_BMAP_WORD; i < end; i++)
        for (uint32_t b = 0; b < 32; b++)
            if ((cmd[i] >> b) & 1u)
                marked.insert((ssn + (i - TQM_CMD_ACKED_BMAP_WORD) * 32 + b) % TQM_CMD_SN_MODULO);
}

}  // namespace

std::vector<uint32_t> acked_mpdus(uint64_t mpduq_desc)
{
    std::lock_guard<std::mutex> g(g_acked_lock);
    const auto it = g_acked.find(mpduq_desc);
    return it == g_acked.end() ? std::vector<uint32_t>{} : std::vector<uint32_t>(it->second.begin(), it->second.end());
}

namespace {

/* Carries out one whole command as the TQM does and hands its status, when
 * it asks for one, to post (with whether it is a peer flush's): an
 * acked-MPDU command marks its MPDUs; a peer flush empties the queues it
 * names and gives their MSDUs back to the host
 * (hw_tqm_msduq::flush_peer) before its status, which counts them and is
 * posted before any add-MSDU status of the MSDUs added since can be.  The
 * memory rings and the UMAC rings both answer through here. */
void execute(const uint32_t *cmd, uint32_t words, uint32_t exec,
             const std::function<void(const uint32_t *st, bool flush)> &post)
{
    carry_out(cmd, words, exec);
    uint32_t st[STATUS_WORDS];
    if (exec == 0 && is_peer_flush(cmd, words)) {
        (void)hw_tqm_msduq::flush_peer(cmd[TQM_CMD_GEN_ARG_WORD], cmd[TQM_CMD_GEN_ARG2_WORD], [&](uint32_t removed) {
            if (make_status(cmd, words, exec, st, removed))
                post(st, true);
        });
        return;
    }
    if (make_status(cmd, words, exec, st))
        post(st, false);
}

/* Whether a memory ring has room for one more entry. */
bool has_room(const mem_ring &ring)
{
    ring_view v;
    if (!view(ring, &v))
        return false;
    const uint32_t hp = __atomic_load_n(v.hp, __ATOMIC_ACQUIRE), tp = __atomic_load_n(v.tp, __ATOMIC_ACQUIRE);
    return idx_ok(v, hp) && idx_ok(v, tp) && next(v, hp) != tp;
}

}  // namespace

uint32_t tqm_complete(const mem_ring &cmd, const mem_ring &status, uint32_t exec_status, std::vector<uint32_t> *cmds)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (status.entry_words != STATUS_WORDS || cmd.entry_words == 0)
        return 0;
    ring_view v;
    if (!view(cmd, &v))
        return 0;
    uint32_t answered = 0;
    for (;;) {
        /* Takes one whole command (its entries) and carries it out; one
         * whose status would find the status ring full is put back, not
         * carried out, by restoring the tail. */
        const uint32_t tp_before = __atomic_load_n(v.tp, __ATOMIC_ACQUIRE);
        std::vector<uint32_t> one;
        if (consume_locked(cmd, 1, &one) == 0)
            break;
        const uint32_t need = cmd_words(one[0]);
        const uint32_t entries = (need + cmd.entry_words - 1) / cmd.entry_words;
        if (entries > 1 && consume_locked(cmd, entries - 1, &one) != entries - 1) {
            __atomic_store_n(v.tp, tp_before, __ATOMIC_RELEASE);
            break;
        }
        if (one.size() >= 4 && (one[3] & 1u) && !has_room(status)) {
            __atomic_store_n(v.tp, tp_before, __ATOMIC_RELEASE);
            break;
        }
        execute(one.data(), (uint32_t)one.size(), exec_status, [&](const uint32_t *st, bool) {
            (void)produce_locked(status, st, 1);
        });
        if (cmds != nullptr)
            cmds->insert(cmds->end(), one.begin(), one.end());
        answered++;
    }
    return answered;
}

/* ---- the TQM end of the UMAC rings ------------------------------------------ */

namespace {

std::mutex g_ring_lock;
bool g_installed, g_hold_status, g_busy;
std::vector<uint32_t> g_mem;
uint32_t g_mem_index;
/* Words of a command still arriving, per command ring (3, 4, 5). */
std::vector<uint32_t> g_partial[3];
std::vector<std::vector<uint32_t>> g_cmds;

constexpr uint32_t k_groups[3] = {hw_srng::TQM_CMD_GROUP3, hw_srng::TQM_CMD_GROUP4, hw_srng::TQM_CMD_GROUP5};
constexpr uint32_t k_busy_regs[] = {TQM_IDLE,
                                    TQM_TCL2TQM_CONS_BUSY,
                                    TQM_CMD4_CONS_BUSY,
                                    TQM_CMD3_CONS_BUSY,
                                    TQM_MLO0_DST_CONS_BUSY,
                                    TQM_MLO1_DST_CONS_BUSY,
                                    TQM_CMD5_CONS_BUSY,
                                    TQM_BUSY_A,
                                    TQM_BUSY_B,
                                    TQM_BUSY_C};

uint32_t g_exec_status;
std::vector<std::vector<uint32_t>> g_held; /* statuses held back, with their ring (last word) */
/* Peer-flush statuses held back or being posted by their release: the
 * add-MSDU statuses of MSDUs added since wait behind them
 * (ring0_statuses_posted). */
uint32_t g_flushes_held;
std::vector<std::vector<uint32_t>> g_ent;

/* Posts a status on status ring 0 (group 7) or 1 (group 6) and raises its
 * interrupt (20 or 19). */
bool post_status(const uint32_t *st, uint32_t ring1)
{
    if (hw_srng::post(ring1 ? hw_srng::TQM_STATUS_GROUP6 : hw_srng::TQM_STATUS_GROUP7, st, 1) != 1)
        return false;
    hw_model::pulse_line(ring1 ? LINE_STATUS1 : LINE_STATUS0);
    return true;
}

/* Statuses of answered commands that found their ring full, per ring in
 * order: the TQM waits for room rather than drop one.  Guarded by
 * g_wait_lock, which is also held while a status is posted past them (taken
 * after hw_tqm_msduq's posting lock, never before it). */
std::mutex g_wait_lock;
std::vector<std::vector<uint32_t>> g_waiting[2];

/* Posts what waits on ring r while it finds room; true when none is left. */
bool post_waiting_locked(uint32_t r)
{
    std::vector<std::vector<uint32_t>> &w = g_waiting[r];
    size_t n = 0;
    while (n < w.size() && post_status(w[n].data(), r))
        n++;
    w.erase(w.begin(), w.begin() + (long)n);
    return w.empty();
}

/* Posts a command's status after those waiting on its ring, or makes it
 * wait behind them. */
void post_or_wait(const uint32_t *st, uint32_t ring1)
{
    std::lock_guard<std::mutex> g(g_wait_lock);
    if (post_waiting_locked(ring1) && post_status(st, ring1))
        return;
    g_waiting[ring1].emplace_back(st, st + STATUS_WORDS);
}

/* A status of a command taken from a UMAC command ring: posted, or held
 * while statuses are held (a peer flush's counted in g_flushes_held). */
void answer(const uint32_t *st, uint32_t ring1, bool hold, bool flush)
{
    if (hold) {
        std::lock_guard<std::mutex> g(g_ring_lock);
        std::vector<uint32_t> h(st, st + STATUS_WORDS);
        h.push_back(ring1);
        g_held.push_back(h);
        if (flush)
            g_flushes_held++;
        return;
    }
    post_or_wait(st, ring1);
}

void take(uint32_t group, const uint32_t *e, uint32_t words, void *)
{
    uint32_t ring = 0;
    while (ring < 3 && k_groups[ring] != group)
        ring++;
    if (ring == 3)
        return;
    if (ring == 2) {
        /* The entrance ring: 32-byte descriptors, kept as they came; a
         * firmware dummy frame comes back through the WBM. */
        {
            std::lock_guard<std::mutex> g(g_ring_lock);
            g_ent.emplace_back(e, e + words);
        }
        if (words >= 2)
            hw_wbm::fw_buffer_queued(e);
        return;
    }
    std::vector<std::vector<uint32_t>> done;
    bool hold;
    uint32_t exec;
    {
        std::lock_guard<std::mutex> g(g_ring_lock);
        std::vector<uint32_t> &p = g_partial[ring];
        p.insert(p.end(), e, e + words);
        /* The TLV's whole length, rounded up to whole entries. */
        while (p.size() >= 2) {
            uint32_t total = cmd_words(p[0]);
            total = (total + words - 1) / words * words;
            if (p.size() < total)
                break;
            done.emplace_back(p.begin(), p.begin() + total);
            p.erase(p.begin(), p.begin() + total);
        }
        g_cmds.insert(g_cmds.end(), done.begin(), done.end());
        hold = g_hold_status;
        exec = g_exec_status;
    }
    for (const auto &c : done)
        execute(c.data(), (uint32_t)c.size(), exec, [&](const uint32_t *st, bool flush) {
            answer(st, (c[3] >> 12) & 1u, hold, flush);
        });
    /* Room was freed on the command ring: its interrupt (27, 28 for ring 1). */
    if (!done.empty())
        hw_model::pulse_line(ring == 0 ? LINE_ROOM0 : LINE_ROOM1);
}

bool busy_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_ring_lock);
    if (!g_busy)
        return false;
    *value = addr == TQM_IDLE ? 0xFFFFFu : 0x00FF0001u;
    return true;
}

bool no_write(uint32_t, uint32_t, void *) { return false; }

uint32_t g_ld_cnt[3];

bool ld_read(uint32_t addr, uint32_t *value, void *)
{
    const uint32_t i = (addr - LINK_DESC_CNT) / 4;
    if (i >= 3)
        return false;
    std::lock_guard<std::mutex> g(g_ring_lock);
    *value = g_ld_cnt[i];
    return true;
}

uint32_t g_ctl_ent_index;

bool ctl_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_ring_lock);
    switch (addr) {
    case CTL_HOLD: *value = (uint32_t)g_held.size(); return true;
    case CTL_ENT_COUNT: *value = (uint32_t)g_ent.size(); return true;
    case CTL_ENT_INDEX: *value = g_ctl_ent_index; return true;
    case CTL_ENT_DATA: {
        const uint32_t d = g_ctl_ent_index / 8, w = g_ctl_ent_index % 8;
        *value = d < g_ent.size() && w < g_ent[d].size() ? g_ent[d][w] : 0;
        return true;
    }
    case CTL_CMD_COUNT: *value = (uint32_t)g_cmds.size(); return true;
    default: return false;
    }
}

bool ctl_write(uint32_t addr, uint32_t value, void *)
{
    if (addr == CTL_HOLD) {
        hold_status(value != 0);
        return true;
    }
    if (addr == CTL_ENT_INDEX) {
        std::lock_guard<std::mutex> g(g_ring_lock);
        g_ctl_ent_index = value;
        return true;
    }
    return addr == CTL_ENT_COUNT || addr == CTL_ENT_DATA || addr == CTL_CMD_COUNT;
}

bool mem_read(uint32_t addr, uint32_t *value, void *)
{
    if (addr != MEM_DATA)
        return false;
    std::lock_guard<std::mutex> g(g_ring_lock);
    *value = g_mem_index < g_mem.size() ? g_mem[g_mem_index] : 0;
    return true;
}

bool mem_write(uint32_t addr, uint32_t value, void *)
{
    if (addr != MEM_INDEX)
        return false;
    hw_model::poke(addr, value);
    std::lock_guard<std::mutex> g(g_ring_lock);
    g_mem_index = value;
    return true;
}

}  // namespace

void install()
{
    {
        std::lock_guard<std::mutex> g(g_ring_lock);
        if (g_installed)
            return;
        g_installed = true;
    }
    for (uint32_t r : k_busy_regs)
        hw_model::add_block({"tqm-idle", r, 4, busy_read, no_write, nullptr});
    hw_model::add_block({"tqm-mem", MEM_INDEX, 8, mem_read, mem_write, nullptr});
    hw_model::add_block({"tqm-ld-cnt", LINK_DESC_CNT, 12, ld_read, no_write, nullptr});
    hw_model::add_block({"tqm-model-ctl", CTL_BASE, 20, ctl_read, ctl_write, nullptr});
    for (uint32_t gr : k_groups)
        hw_srng::set_taker(gr, take, nullptr);
    /* Room on status ring 1 posts what waits on it; ring 0's room hook is
     * the MSDU queues' announce, which posts what waits first. */
    hw_srng::set_room_hook(hw_srng::TQM_STATUS_GROUP6, [](uint32_t) {
        std::lock_guard<std::mutex> g(g_wait_lock);
        (void)post_waiting_locked(1);
    });
}

void uninstall()
{
    {
        std::lock_guard<std::mutex> g(g_ring_lock);
        if (!g_installed)
            return;
        g_installed = false;
    }
    for (uint32_t gr : k_groups)
        hw_srng::set_taker(gr, nullptr, nullptr);
    hw_srng::set_room_hook(hw_srng::TQM_STATUS_GROUP6, nullptr);
    for (uint32_t r : k_busy_regs)
        hw_model::remove_block(r);
    hw_model::remove_block(MEM_INDEX);
    hw_model::remove_block(LINK_DESC_CNT);
    hw_model::remove_block(CTL_BASE);
    clear();
}

void hold_status(bool held)
{
    std::vector<std::vector<uint32_t>> out;
    uint32_t flushes = 0;
    {
        std::lock_guard<std::mutex> g(g_ring_lock);
        g_hold_status = held;
        if (!held) {
            out.swap(g_held);
            flushes = g_flushes_held;
        }
    }
    for (const auto &h : out)
        post_or_wait(h.data(), h[STATUS_WORDS]);
    if (flushes == 0)
        return;
    {
        std::lock_guard<std::mutex> g(g_ring_lock);
        g_flushes_held -= std::min(flushes, g_flushes_held);
    }
    /* The add-MSDU statuses that waited behind the flushes' now follow. */
    (void)hw_tqm_msduq::announce();
}

bool ring0_statuses_posted()
{
    bool held;
    {
        std::lock_guard<std::mutex> g(g_ring_lock);
        held = g_flushes_held != 0;
    }
    std::lock_guard<std::mutex> g(g_wait_lock);
    return post_waiting_locked(0) && !held;
}

uint32_t waiting_count()
{
    std::lock_guard<std::mutex> g(g_wait_lock);
    return (uint32_t)(g_waiting[0].size() + g_waiting[1].size());
}

void load_link_desc_counters(uint32_t mac0, uint32_t mac1, uint32_t mac2)
{
    std::lock_guard<std::mutex> g(g_ring_lock);
    g_ld_cnt[0] = mac0, g_ld_cnt[1] = mac1, g_ld_cnt[2] = mac2;
}

void set_exec_status(uint32_t exec)
{
    std::lock_guard<std::mutex> g(g_ring_lock);
    g_exec_status = exec & 3u;
}

bool inject(const uint32_t st[STATUS_WORDS], uint32_t ring1) { return post_status(st, ring1); }

std::vector<std::vector<uint32_t>> entrance_descs()
{
    std::lock_guard<std::mutex> g(g_ring_lock);
    return g_ent;
}

uint32_t held_count()
{
    std::lock_guard<std::mutex> g(g_ring_lock);
    return (uint32_t)g_held.size();
}

void hold_busy(bool busy)
{
    std::lock_guard<std::mutex> g(g_ring_lock);
    g_busy = busy;
}

void load_mem(const std::vector<uint32_t> &words)
{
    std::lock_guard<std::mutex> g(g_ring_lock);
    g_mem = words;
}

std::vector<std::vector<uint32_t>> commands()
{
    std::lock_guard<std::mutex> g(g_ring_lock);
    return g_cmds;
}

void clear()
{
    std::lock_guard<std::mutex> g(g_ring_lock);
    g_cmds.clear();
    g_held.clear();
    g_ent.clear();
    g_exec_status = 0;
    g_ld_cnt[0] = g_ld_cnt[1] = g_ld_cnt[2] = 0;
    for (auto &p : g_partial)
        p.clear();
    g_mem.clear();
    g_mem_index = 0;
    {
        std::lock_guard<std::mutex> a(g_acked_lock);
        g_acked.clear();
    }
    g_ctl_ent_index = 0;
    g_hold_status = g_busy = false;
    g_flushes_held = 0;
    std::lock_guard<std::mutex> w(g_wait_lock);
    g_waiting[0].clear();
    g_waiting[1].clear();
}

}  // namespace hw_tqm
