/*
 * TQM's MSDU queues in the hardware model.  See hw_tqm_msduq.h.
 */
#include "hw/hw_tqm_msduq.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "chips/int/peer_rec.h"
#include "chips/int/tqm_qnum.h"
#include "chips/int/tqm_status.h"
#include "chips/int/wbm_release.h"
#include "hw/hw_host_data.h"
#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "hw/hw_tqm.h"

namespace hw_tqm_msduq {
namespace {

/* The peer form of the host's metadata: bit 0 clear, sw_peer_id in 2-15. */
constexpr uint32_t META_VDEV_BIT = 1u;
constexpr uint32_t META_PEER_SHIFT = 2, META_PEER_WIDTH = 14;

struct state {
    std::map<uint32_t, std::deque<msdu>> queues;
    std::map<uint32_t, uint32_t> owed; /* per queue: MSDUs taken since its last add-MSDU status */
    std::set<uint32_t> dflt;           /* queues a peer's non-QoS place filled */
    counters cnt{};
    uint32_t sel = 0;
    uint32_t held = 0;       /* MSDUs on all queues */
    uint64_t held_bytes = 0; /* their bytes */
};

std::mutex g_lock;
/* Held while add-MSDU statuses or a flush's status are posted (taken
 * before g_lock, never under it). */
std::recursive_mutex g_post_lock;
state g;
bool g_installed;

uint32_t give_back(const std::vector<msdu> &msdus, const std::vector<bool> &done);

bool ctl_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> l(g_lock);
    switch (addr) {
    case CTL_SEL: *value = g.sel; return true;
    case CTL_DEPTH: {
        const auto it = g.queues.find(g.sel);
        *value = it == g.queues.end() ? 0u : (uint32_t)it->second.size();
        return true;
    }
    case CTL_QUEUED: *value = g.cnt.queued; return true;
    case CTL_REFUSED: *value = g.cnt.refused; return true;
    case CTL_RELEASED: *value = g.cnt.released; return true;
    case CTL_TAKEN: *value = g.cnt.taken; return true;
    case CTL_FLUSHED: *value = g.cnt.flushed; return true;
    default: return false;
    }
}

bool ctl_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::mutex> l(g_lock);
    if (addr == CTL_SEL)
        g.sel = value;
    return true; /* the counters are read-only */
}

/* The TID whose queue a frame of the peer's TID tid lands on: the peer's
 * hardware peer record (found through the address search) names in place
 * tid + 1 of each queue block the descriptor the hardware queues such a
 * frame on.  A place naming the non-QoS place's descriptor (a peer
 * without QoS) is that default queue, which the TQM numbers with TID 0
 * (*dflt set); any other place the TID's own queue. */
uint32_t queue_tid(uint32_t peer, uint32_t tid, bool *dflt)
{
    *dflt = false;
    const uint64_t rec = hw_model::ast_peer_record(peer);
    const uint8_t *r = rec != 0 && tid < TIDS
                           ? hw_model::region_mem(rec, PEER_REC_QBLOCKS + PEER_REC_QBLOCK_COUNT * PEER_REC_QBLOCK_BYTES)
                           : nullptr;
    if (r == nullptr)
        return tid;
    const auto addr0 = [](const uint8_t *e) {
        uint32_t lo, ctrl;
        memcpy(&lo, e, 4);
        memcpy(&ctrl, e + PEER_REC_QENTRY_CTRL, 4);
        return lo | (uint64_t)((ctrl >> PEER_REC_QENTRY_HI0_SHIFT) & 0xFFu) << 32;
    };
    for (uint32_t b = 0; b < PEER_REC_QBLOCK_COUNT; b++) {
        const uint8_t *block = r + PEER_REC_QBLOCKS + b * PEER_REC_QBLOCK_BYTES;
        const uint64_t def = addr0(block);
        if (def != 0 && addr0(block + (tid + 1) * PEER_REC_QENTRY_BYTES) == def) {
            *dflt = true;
            return 0;
        }
    }
    return tid;
}

}  // namespace

uint32_t queue_number(uint32_t peer, uint32_t tid, uint32_t type)
{
    if (peer > MAX_PEER || tid >= TIDS || type > 9)
        return 0;
    return tqm_qnum_peer(peer, tid, type);
}

bool enqueue(uint64_t buf_bus, uint32_t len, uint32_t metadata, uint32_t encap, uint32_t tid, const uint8_t *bytes)
{
    const uint32_t peer = (metadata >> META_PEER_SHIFT) & ((1u << META_PEER_WIDTH) - 1u);
    bool dflt = false;
    const uint32_t q = (metadata & META_VDEV_BIT) ? 0u : queue_number(peer, queue_tid(peer, tid, &dflt));
    std::lock_guard<std::mutex> l(g_lock);
    if (q == 0 || bytes == nullptr || len < ETH_HDR_BYTES) {
        g.cnt.refused++;
        return false;
    }
    const auto it = g.queues.find(q);
    if ((it != g.queues.end() && it->second.size() >= QUEUE_LIMIT) || g.held >= TOTAL_LIMIT ||
        g.held_bytes + len > BYTES_LIMIT) {
        g.cnt.refused++;
        return false;
    }
    std::deque<msdu> &dq = g.queues[q];
    msdu m;
    m.buf_bus = buf_bus;
    m.len = len;
    m.metadata = metadata;
    m.encap = encap;
    m.tid = tid;
    m.peer = peer;
    m.bytes.assign(bytes, bytes + len);
    dq.push_back(std::move(m));
    g.held++;
    g.held_bytes += len;
    g.cnt.queued++;
    g.owed[q]++;
    if (dflt)
        g.dflt.insert(q);
    else
        g.dflt.erase(q);
    return true;
}

uint32_t flush_peer(uint32_t peer, uint32_t tid_mask, const std::function<void(uint32_t)> &then)
{
    std::lock_guard<std::recursive_mutex> p(g_post_lock);
    std::vector<msdu> gone;
    if (peer <= MAX_PEER) {
        std::lock_guard<std::mutex> l(g_lock);
        for (auto it = g.queues.begin(); it != g.queues.end(); ++it) {
            const uint32_t q = it->first;
            if (((q >> 8) & TQM_QNUM_PEER_MASK) != peer)
                continue;
            const uint32_t bit = g.dflt.count(q) != 0 ? NON_QOS_BIT : 1u << ((q >> 4) & 0xFu);
            if (tid_mask != 0 && (tid_mask & bit) == 0)
                continue;
            for (msdu &m : it->second) {
                g.held--;
                g.held_bytes -= m.len;
                gone.push_back(std::move(m));
            }
            it->second.clear();
            g.owed.erase(q);
        }
        g.cnt.flushed += (uint32_t)gone.size();
    }
    /* Given back before the status says the flush is done. */
    (void)give_back(gone, std::vector<bool>(gone.size(), false));
    if (then)
        then((uint32_t)gone.size());
    return (uint32_t)gone.size();
}

void add_msdu_status(uint32_t qnum, uint32_t added, uint32_t st[TQM_ST_WORDS])
{
    for (uint32_t i = 0; i < TQM_ST_WORDS; i++)
        st[i] = 0;
    /* Raised by the TQM itself: no command number, executed. */
    st[TQM_ST_HDR_WORD] = tqm_st_header(TQM_ST_TAG_ADD_MSDU);
    st[TQM_ST_ADD_COUNT_WORD] = tqm_st_place(added, TQM_ST_ADD_COUNT_SHIFT, TQM_ST_ADD_COUNT_WIDTH);
    st[TQM_ST_ADD_QNUM_WORD] = tqm_st_place(qnum, TQM_ST_ADD_QNUM_SHIFT, TQM_ST_ADD_QNUM_WIDTH);
}

uint32_t announce()
{
    std::lock_guard<std::recursive_mutex> p(g_post_lock);
    /* Behind a command status that waits for room on ring 0, or a peer
     * flush's held status, nothing is announced: what is owed goes once
     * they are posted (this runs again on the firmware's next read, and
     * the hold's release). */
    if (!hw_tqm::ring0_statuses_posted())
        return 0;
    std::vector<std::pair<uint32_t, uint32_t>> due;
    {
        std::lock_guard<std::mutex> l(g_lock);
        for (const auto &[q, n] : g.owed)
            due.emplace_back(q, n);
        g.owed.clear();
    }
    /* Posted outside the lock (the ring's interrupt reaches the firmware);
     * what finds no room is owed again. */
    constexpr uint32_t max_count = (1u << TQM_ST_ADD_COUNT_WIDTH) - 1u;
    uint32_t posted = 0;
    std::vector<std::pair<uint32_t, uint32_t>> back;
    for (auto [q, n] : due) {
        while (n != 0) {
            const uint32_t k = n < max_count ? n : max_count;
            uint32_t st[TQM_ST_WORDS];
            add_msdu_status(q, k, st);
            if (!hw_tqm::inject(st, 0))
                break;
            posted++;
            n -= k;
        }
        if (n != 0)
            back.emplace_back(q, n);
    }
    std::lock_guard<std::mutex> l(g_lock);
    for (const auto &[q, n] : back)
        g.owed[q] += n;
    g.cnt.announced += posted;
    return posted;
}

uint32_t depth(uint32_t qnum)
{
    std::lock_guard<std::mutex> l(g_lock);
    const auto it = g.queues.find(qnum);
    return it == g.queues.end() ? 0u : (uint32_t)it->second.size();
}

std::vector<uint32_t> busy_queues()
{
    std::lock_guard<std::mutex> l(g_lock);
    std::vector<uint32_t> v;
    for (const auto &[q, dq] : g.queues)
        if (!dq.empty())
            v.push_back(q);
    return v;
}

uint32_t take(uint32_t qnum, uint32_t n, std::vector<msdu> *out)
{
    if (out == nullptr)
        return 0;
    std::lock_guard<std::mutex> l(g_lock);
    const auto it = g.queues.find(qnum);
    if (it == g.queues.end())
        return 0;
    uint32_t k = 0;
    while (k < n && !it->second.empty()) {
        g.held--;
        g.held_bytes -= it->second.front().len;
        out->push_back(std::move(it->second.front()));
        it->second.pop_front();
        k++;
    }
    g.cnt.taken += k;
    return k;
}

namespace {

/* One WBM release entry per MSDU (action none for done[i], drop
 * otherwise), handed to the host's release ring in one go; returns the
 * entries it took. */
uint32_t give_back(const std::vector<msdu> &msdus, const std::vector<bool> &done)
{
    if (msdus.empty())
        return 0;
    std::vector<uint32_t> words(msdus.size() * WBM_REL_ENTRY_WORDS, 0u);
    for (size_t i = 0; i < msdus.size(); i++) {
        const msdu &m = msdus[i];
        uint32_t *w = &words[i * WBM_REL_ENTRY_WORDS];
        const bool sent = i < done.size() && done[i];
        w[WBM_REL_BUF_LO_WORD] = (uint32_t)m.buf_bus;
        w[WBM_REL_INFO_WORD] = wbm_rel_place((uint32_t)(m.buf_bus >> 32), WBM_REL_BUF_HI_SHIFT, WBM_REL_BUF_HI_WIDTH);
        w[WBM_REL_SRC_WORD] =
            wbm_rel_place(WBM_REL_SRC_TQM, WBM_REL_SRC_SHIFT, WBM_REL_SRC_WIDTH) |
            wbm_rel_place(sent ? WBM_REL_ACTION_NONE : WBM_REL_ACTION_DROP, WBM_REL_ACTION_SHIFT, WBM_REL_ACTION_WIDTH);
        w[WBM_REL_META_WORD] = m.metadata;
        w[WBM_REL_PEER_WORD] = wbm_rel_place(m.peer, WBM_REL_PEER_ID_SHIFT, WBM_REL_PEER_ID_WIDTH) |
                               wbm_rel_place(m.tid, WBM_REL_PEER_TID_SHIFT, WBM_REL_PEER_TID_WIDTH);
        w[WBM_REL_SRC_PEER_WORD] = wbm_rel_place(m.peer, WBM_REL_SRC_PEER_ID_SHIFT, WBM_REL_SRC_PEER_ID_WIDTH) |
                                   wbm_rel_place(m.tid, WBM_REL_SRC_TID_SHIFT, WBM_REL_SRC_TID_WIDTH);
    }
    const uint32_t n = hw_host_data::release_bulk(words.data(), (uint32_t)msdus.size());
    std::lock_guard<std::mutex> l(g_lock);
    g.cnt.released += n;
    return n;
}

}  // namespace

uint32_t settle(const std::vector<msdu> &msdus, const std::vector<bool> &done)
{
    if (msdus.empty())
        return 0;
    const uint32_t n = give_back(msdus, done);
    std::lock_guard<std::mutex> l(g_lock);
    g.cnt.settled += (uint32_t)msdus.size();
    return n;
}

counters get_counters()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g.cnt;
}

void install()
{
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (g_installed)
            return;
        g_installed = true;
    }
    hw_model::add_block({"tqm-msduq-ctl", CTL_BASE, CTL_SIZE, ctl_read, ctl_write, nullptr});
    /* What found status ring 0 full is owed: it goes once the firmware
     * gives the ring room, not only with the next host MSDU (the host may
     * be waiting for these MSDUs' releases before it sends more). */
    hw_srng::set_room_hook(hw_srng::TQM_STATUS_GROUP7, [](uint32_t) { (void)announce(); });
}

void uninstall()
{
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (!g_installed)
            return;
        g_installed = false;
    }
    hw_model::remove_block(CTL_BASE);
    hw_srng::set_room_hook(hw_srng::TQM_STATUS_GROUP7, nullptr);
    reset();
}

void reset()
{
    std::lock_guard<std::mutex> l(g_lock);
    g = state{};
}

}  // namespace hw_tqm_msduq
