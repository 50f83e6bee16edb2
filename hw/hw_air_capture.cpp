/*
 * The air's record of what it carries (see hw_air_capture.h).
 */
#include "hw/hw_air_capture.h"

#include <cstring>
#include <deque>
#include <mutex>

#include "hw/hw_mac_cca.h"
#include "hw/hw_model.h"

namespace hw_air {
namespace {

std::mutex g_cap_lock;
/* Serialises the hook's calls: its holder gives every pending record. */
std::mutex g_hook_lock;
thread_local bool tl_flushing; /* this thread holds g_hook_lock in flush */
std::function<void(const air_record &)> g_hook;
std::function<void(const air_record &)> g_link_hook;
std::deque<air_record> g_kept;
std::deque<air_record> g_pending;
/* When the last frame on the air ends. */
uint64_t g_busy_until = 0;
/* When the last frame of each origin started: a further user of one PPDU
 * starts with its PPDU's first, whatever another sender answered between
 * them (a user's BlockAck). */
uint64_t g_last_start[4] = {};
/* When the last PPDU of each origin ends, as its counted air time has it:
 * a further frame of one PPDU occupies the medium only for what it adds. */
uint64_t g_last_end[4] = {};
/* The image's last few PPDUs of the hardware scheduler by their reference
 * (its command): a further user of one of them starts with that PPDU's
 * first and counts against its end, whatever frames of other commands or
 * of the hand-off port went on the air between them. */
struct ref_ppdu {
    uint32_t ref;
    uint64_t start, end;
};
constexpr uint32_t k_ref_ppdus = 4;
ref_ppdu g_ref_ppdu[k_ref_ppdus] = {};
uint32_t g_ref_next = 0;

ref_ppdu *ref_find(uint32_t ref)
{
    for (ref_ppdu &p : g_ref_ppdu)
        if (ref != 0 && p.ref == ref)
            return &p;
    return nullptr;
}

void put16(std::vector<uint8_t> &b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t> &b, uint32_t v)
{
    put16(b, v);
    put16(b, v >> 16);
}

}  // namespace

uint32_t airtime_us(size_t len, uint32_t mhz, const hostlink::air_phy *phy)
{
    return hostlink::air_airtime_us(len, mhz, phy);
}

void on_air_frame(std::function<void(const air_record &)> fn)
{
    std::lock_guard<std::mutex> h(g_hook_lock);
    std::lock_guard<std::mutex> g(g_cap_lock);
    g_hook = std::move(fn);
}

std::vector<air_record> air_capture()
{
    std::lock_guard<std::mutex> g(g_cap_lock);
    return std::vector<air_record>(g_kept.begin(), g_kept.end());
}

std::vector<uint8_t> air_pcap_bytes(const std::vector<air_record> &frames, uint64_t wall_base_us)
{
    std::vector<uint8_t> b;
    put32(b, 0xA1B2C3D4u);
    put16(b, 2);
    put16(b, 4);
    put32(b, 0);
    put32(b, 0);
    put32(b, 65535);
    put32(b, PCAP_LINK_RADIOTAP);
    for (const air_record &r : frames) {
        const uint64_t t = wall_base_us + r.tsf;
        put32(b, (uint32_t)(t / 1000000u));
        put32(b, (uint32_t)(t % 1000000u));
        put32(b, (uint32_t)r.bytes.size());
        put32(b, (uint32_t)r.bytes.size());
        b.insert(b.end(), r.bytes.begin(), r.bytes.end());
    }
    return b;
}

namespace cap {

uint64_t push(uint64_t tsf, uint32_t mhz, origin from, const hostlink::air_phy *phy, uint32_t ampdu_ref,
              const hostlink::air_rx_report *rx, const std::vector<uint8_t> &frame, bool same_ppdu, uint64_t *start,
              uint8_t vdev_tag)
{
    std::lock_guard<std::mutex> g(g_cap_lock);
    air_record r;
    ref_ppdu *of_ref = same_ppdu && from == origin::image ? ref_find(ampdu_ref) : nullptr;
    const uint64_t last = of_ref != nullptr ? of_ref->start : g_last_start[(uint32_t)from & 3u];
    uint64_t last_end = of_ref != nullptr ? of_ref->end : g_last_end[(uint32_t)from & 3u];
    r.tsf = same_ppdu ? last : tsf > g_busy_until ? tsf : g_busy_until;
    g_last_start[(uint32_t)from & 3u] = r.tsf;
    if (start != nullptr)
        *start = r.tsf;
    r.mhz = mhz;
    r.from = from;
    r.bytes = hostlink::air_radiotap(r.tsf, mhz, phy, ampdu_ref, rx);
    r.rt_len = r.bytes.size();
    r.bytes.insert(r.bytes.end(), frame.begin(), frame.end());
    const uint32_t air_us = airtime_us(frame.size(), mhz, phy);
    const uint64_t end = r.tsf + air_us;
    /* MAC 0's counters count the time the PPDUs on its channel occupy the
     * medium. */
    hw_mac_cca::air_use use;
    use.mhz = mhz;
    if (!same_ppdu) {
        use.us = air_us;
        last_end = end;
    } else if (phy != nullptr && phy->ampdu && !phy->mu) {
        /* A further subframe of an A-MPDU follows the one before it under
         * the PPDU's one preamble. */
        const uint32_t pre = hostlink::air_preamble_us(mhz, phy);
        use.us = air_us > pre ? air_us - pre : 0u;
        last_end += use.us;
    } else {
        /* A further user of a multi-user PPDU runs beside the others: it
         * adds what it lasts beyond them. */
        use.us = end > last_end ? (uint32_t)(end - last_end) : 0u;
        last_end = end > last_end ? end : last_end;
    }
    g_last_end[(uint32_t)from & 3u] = last_end;
    if (of_ref != nullptr) {
        of_ref->end = last_end;
    } else if (!same_ppdu && from == origin::image && ampdu_ref != 0) {
        g_ref_ppdu[g_ref_next] = {ampdu_ref, r.tsf, last_end};
        g_ref_next = (g_ref_next + 1) % k_ref_ppdus;
    }
    use.bw = phy != nullptr ? phy->bw : 0u;
    use.own = from == origin::image || from == origin::mac_response;
    use.for_us = !use.own && frame.size() >= 10 && (frame[4] & 1u) == 0 &&
                 hw_model::mac_addr3_accepts(PMAC_REGS[0], frame.data() + 4);
    use.vdev_tag = from == origin::image ? vdev_tag : 0u;
    hw_mac_cca::air_frame(use);
    g_busy_until = end > g_busy_until ? end : g_busy_until;
    if (g_hook || g_link_hook)
        g_pending.push_back(r);
    g_kept.push_back(std::move(r));
    if (g_kept.size() > CAPTURE_KEPT)
        g_kept.pop_front();
    return g_busy_until;
}

void flush()
{
    /* A hook that makes the air carry more (a test's) flushes on the
     * thread that is already flushing: the loop below gives that too. */
    if (tl_flushing)
        return;
    /* Waits for another thread's flush rather than leaving the records to
     * it: every record pushed before the call has gone to the hooks when
     * it returns, on the pushing thread, so they reach the host before
     * anything the thread does next (and, on the virtual clock, within
     * the step the pushing thread ran in). */
    std::lock_guard<std::mutex> h(g_hook_lock);
    tl_flushing = true;
    for (;;) {
        std::deque<air_record> out;
        std::function<void(const air_record &)> fn, link;
        {
            std::lock_guard<std::mutex> g(g_cap_lock);
            out.swap(g_pending);
            fn = g_hook;
            link = g_link_hook;
        }
        if (out.empty())
            break;
        for (const air_record &r : out) {
            if (fn)
                fn(r);
            if (link)
                link(r);
        }
    }
    tl_flushing = false;
}

void on_link(std::function<void(const air_record &)> fn)
{
    std::lock_guard<std::mutex> h(g_hook_lock);
    std::lock_guard<std::mutex> g(g_cap_lock);
    g_link_hook = std::move(fn);
}

void reset()
{
    std::lock_guard<std::mutex> g(g_cap_lock);
    g_kept.clear();
    g_pending.clear();
    g_busy_until = 0;
    memset(g_last_start, 0, sizeof(g_last_start));
    memset(g_last_end, 0, sizeof(g_last_end));
    memset(g_ref_ppdu, 0, sizeof(g_ref_ppdu));
    g_ref_next = 0;
}

std::vector<uint8_t> ack_frame(const uint8_t ra[6])
{
    std::vector<uint8_t> b = {0xD4, 0x00, 0x00, 0x00};
    b.insert(b.end(), ra, ra + 6);
    return b;
}

std::vector<uint8_t> cts_frame(const uint8_t ra[6], uint16_t duration)
{
    std::vector<uint8_t> b = {0xC4, 0x00};
    put16(b, duration);
    b.insert(b.end(), ra, ra + 6);
    return b;
}

std::vector<uint8_t> ba_frame(const uint8_t ra[6], const uint8_t ta[6], uint32_t tid, uint16_t ssn, uint64_t bitmap)
{
    std::vector<uint8_t> b = {0x94, 0x00, 0x00, 0x00};
    b.insert(b.end(), ra, ra + 6);
    b.insert(b.end(), ta, ta + 6);
    /* BA control: immediate, compressed bitmap, the TID. */
    put16(b, 0x0004u | (tid & 0xFu) << 12);
    put16(b, (uint32_t)(ssn & 0xFFFu) << 4);
    put32(b, (uint32_t)bitmap);
    put32(b, (uint32_t)(bitmap >> 32));
    return b;
}

std::vector<uint8_t> multi_sta_ba_frame(const uint8_t ta[6], const std::vector<uint16_t> &aids)
{
    static const uint8_t bcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> b = {0x94, 0x00, 0x00, 0x00};
    b.insert(b.end(), bcast, bcast + 6);
    b.insert(b.end(), ta, ta + 6);
    /* BA control: immediate, Multi-STA (type 11). */
    put16(b, 11u << 1);
    for (uint16_t aid : aids)
        put16(b, (aid & 0x7FFu) | 1u << 11);
    return b;
}

void ba_window(const std::vector<uint16_t> &seqs, uint16_t *ssn, uint64_t *bitmap)
{
    *ssn = seqs.empty() ? 0 : (uint16_t)(seqs.front() & 0xFFFu);
    *bitmap = 0;
    for (uint16_t s : seqs) {
        const uint32_t off = ((uint32_t)s - *ssn) & 0xFFFu;
        if (off < 64)
            *bitmap |= 1ull << off;
    }
}

}  // namespace cap
}  // namespace hw_air
