/*
 * The receive DMA's status writer.  See hw_rx_status.h.
 */
#include "hw/hw_rx_status.h"

#include <cstring>
#include <deque>
#include <mutex>

#include "hw/hw_model.h"
#include "hw/hw_srng.h"

namespace hw_rx_status {
namespace {

constexpr uint32_t kHdrBytes = RX_TLV_HDR_BYTES;
/* Largest value the header's length field holds. */
constexpr uint32_t kLenMax = RX_TLV_HDR_LEN_MASK;
/* Words of a ring entry this model fills. */
constexpr uint32_t kEntryWords = 2;

std::mutex g_lock;
std::deque<posted_buf> g_posted;

uint32_t align8(uint32_t n) { return (n + 7u) & ~7u; }

void put64(std::vector<uint8_t> &out, uint32_t at, uint64_t v)
{
    for (uint32_t i = 0; i < 8; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

/* The entry pointing at b, as wide as the ring's entries (at least two
 * words). */
std::vector<uint32_t> entry_of(uint32_t status_group, const posted_buf &b)
{
    uint32_t words = hw_model::peek(status_group + 0x08);
    if (words < kEntryWords)
        words = kEntryWords;
    std::vector<uint32_t> e(words, 0);
    e[0] = static_cast<uint32_t>(b.bus);
    e[1] = static_cast<uint32_t>((b.bus >> 32) & 0xFFu) | b.cookie << 8;
    return e;
}

posted_buf deliver(uint32_t status_group, const std::vector<uint8_t> &bytes, uint32_t consumer_tp)
{
    if (bytes.empty() || bytes.size() > BUF_LEN)
        return {};
    std::lock_guard<std::mutex> g(g_lock);
    if (g_posted.empty())
        return {};
    const posted_buf b = g_posted.front();
    uint8_t *mem = hw_model::region_mem(b.bus, BUF_LEN);
    if (mem == nullptr)
        return {};
    const std::vector<uint32_t> e = entry_of(status_group, b);
    /* With no room for the entry the buffer is not touched: the firmware
     * may take a buffer that shows a header before its entry comes, so a
     * stream written and then taken back would leave the buffer's place
     * in the firmware's list and in the queue of posted buffers apart.
     * Only this writer produces on the ring and the firmware's tail only
     * moves on, so the room found here is there for the produce. */
    if (hw_srng::room(status_group, consumer_tp) < 1)
        return {};
    memcpy(mem, bytes.data(), bytes.size());
    __atomic_thread_fence(__ATOMIC_RELEASE);
    if (hw_srng::produce(status_group, e.data(), 1, consumer_tp) != 1)
        return {};
    g_posted.pop_front();
    return b;
}

/* Writes the buffers of one PPDU's status into as many posted buffers, in
 * order, and produces one entry each; all of them or none (no buffers or
 * no ring room for all: nothing is written).  The entry of the last one. */
posted_buf deliver_all(uint32_t status_group, const std::vector<std::vector<uint8_t>> &bufs, uint32_t consumer_tp)
{
    if (bufs.size() == 1)
        return deliver(status_group, bufs[0], consumer_tp);
    std::lock_guard<std::mutex> g(g_lock);
    if (bufs.empty() || g_posted.size() < bufs.size())
        return {};
    std::vector<uint32_t> entries;
    for (size_t i = 0; i < bufs.size(); ++i) {
        const posted_buf &b = g_posted[i];
        if (bufs[i].empty() || bufs[i].size() > BUF_LEN || hw_model::region_mem(b.bus, BUF_LEN) == nullptr)
            return {};
        const std::vector<uint32_t> e = entry_of(status_group, b);
        entries.insert(entries.end(), e.begin(), e.end());
    }
    if (hw_srng::room(status_group, consumer_tp) < bufs.size())
        return {};
    for (size_t i = 0; i < bufs.size(); ++i)
        memcpy(hw_model::region_mem(g_posted[i].bus, BUF_LEN), bufs[i].data(), bufs[i].size());
    __atomic_thread_fence(__ATOMIC_RELEASE);
    if (hw_srng::produce(status_group, entries.data(), static_cast<uint32_t>(bufs.size()), consumer_tp) != bufs.size())
        return {};
    posted_buf last{};
    for (size_t i = 0; i < bufs.size(); ++i) {
        last = g_posted.front();
        g_posted.pop_front();
    }
    return last;
}

}  // namespace

uint64_t header(uint32_t tag, uint32_t len, uint32_t user)
{
    return (uint64_t)((tag & RX_TLV_HDR_TAG_MASK) << RX_TLV_HDR_TAG_SHIFT | (len & kLenMax) << RX_TLV_HDR_LEN_SHIFT |
                      (user & RX_TLV_HDR_USER_MASK) << RX_TLV_HDR_USER_SHIFT);
}

std::vector<uint8_t> layout(const std::vector<tlv> &tlvs)
{
    std::vector<uint8_t> out;
    uint32_t pos = 0;
    for (const tlv &t : tlvs) {
        const uint32_t n = static_cast<uint32_t>(t.payload.size());
        if (n > BUF_LEN || pos + kHdrBytes + n + kHdrBytes > BUF_LEN)
            return {};
        const uint32_t len = t.len_field >= 0 ? static_cast<uint32_t>(t.len_field) : n;
        out.resize(pos + kHdrBytes + align8(n), 0);
        put64(out, pos, header(t.tag, len, t.user));
        if (n != 0)
            memcpy(out.data() + pos + kHdrBytes, t.payload.data(), n);
        pos += kHdrBytes + align8(n);
    }
    if (pos + kHdrBytes > BUF_LEN)
        return {};
    out.resize(pos + kHdrBytes, 0);
    return out;
}

/* ---- PPDUs of the air: state ------------------------------------------------------- */

namespace {

struct written_ppdu {
    uint16_t ppdu_id;
    uint32_t entry_end; /* the status ring's head (words) after its entry */
};

std::mutex g_air_lock; /* taken before g_lock, never inside it */
bool g_held;
shape g_shape;
uint16_t g_next_ppdu_id = 1;
std::deque<std::vector<tlv>> g_waiting;
/* PPDUs the MAC received while no status buffer was posted or the
 * status ring had no room: they wait in the MAC's receive FIFO, in order,
 * for the firmware's next posting or tail. */
struct fifo_entry {
    uint16_t id;
    std::vector<tlv> tlvs;
    companion_fn companion;
    uint32_t bufs;
    bool first;
    companion_ready_fn ready;
};
std::deque<fifo_entry> g_fifo;
std::deque<written_ppdu> g_written;
air_counters g_air;
bool g_installed;

void put16(std::vector<uint8_t> &p, uint32_t at, uint32_t v)
{
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t> &p, uint32_t at, uint32_t v)
{
    for (uint32_t i = 0; i < 4; ++i)
        p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

/* A chain reading as the MAC's byte: dBm + 96, 0x80 without one. */
uint8_t mac_byte(int8_t dbm) { return dbm == -128 ? 0x80u : static_cast<uint8_t>(dbm + 96); }

/* Lock g_air_lock held: writes one PPDU's stream and counts it; false
 * when nothing was written. */
bool write_one(const std::vector<tlv> &tlvs, uint16_t ppdu_id)
{
    const posted_buf b = write_ppdu(STATUS_GROUP, tlvs, hw_model::peek(STATUS_TAIL_REG));
    if (b.bus == 0)
        return false;
    g_air.written++;
    g_air.last_ppdu_id = ppdu_id;
    g_written.push_back({ppdu_id, hw_srng::head(STATUS_GROUP)});
    return true;
}

/* The firmware published its tail: the PPDUs whose entries lie behind it
 * are reaped. */
reaped_fn g_on_reaped;
void tail_scan(uint32_t tail, std::vector<uint16_t> *reaped);

/* Lock g_air_lock held: writes a PPDU with what goes with it, once the
 * buffers of both are posted; false when it must wait.  A status the
 * ring has no room for waits on without its companion, written. */
bool emit(fifo_entry &e)
{
    if (e.companion && (posted() < 1u + e.bufs || (e.ready && !e.ready())))
        return false;
    if (e.companion && e.first) {
        e.companion(e.id);
        e.companion = nullptr;
    }
    if (!write_one(e.tlvs, e.id))
        return false;
    if (e.companion)
        e.companion(e.id);
    return true;
}

/* Lock g_air_lock held: writes the PPDUs of the receive FIFO while there
 * are buffers and room; true when one was written. */
bool fifo_drain()
{
    bool wrote = false;
    while (!g_fifo.empty() && !g_held && emit(g_fifo.front())) {
        g_fifo.pop_front();
        wrote = true;
    }
    g_air.fifo = static_cast<uint32_t>(g_fifo.size());
    return wrote;
}

/* Lock g_air_lock held: a PPDU that could not be written now waits in
 * the receive FIFO, or is lost when the FIFO is full (counted). */
bool fifo_take(fifo_entry e)
{
    if (g_fifo.size() >= FIFO_PPDUS) {
        g_air.refused++;
        return false;
    }
    g_fifo.push_back(std::move(e));
    g_air.fifo = static_cast<uint32_t>(g_fifo.size());
    return true;
}

void tail_written(uint32_t tail)
{
    std::vector<uint16_t> reaped;
    reaped_fn fn = nullptr;
    {
        std::lock_guard<std::mutex> g(g_air_lock);
        fn = g_on_reaped;
        tail_scan(tail, fn != nullptr ? &reaped : nullptr);
    }
    for (uint16_t id : reaped)
        fn(id);
}

void tail_scan(uint32_t tail, std::vector<uint16_t> *reaped)
{
    const uint32_t sz = hw_model::peek(STATUS_GROUP + 0x04) >> 8;
    if (sz == 0)
        return;
    const uint32_t head = hw_srng::head(STATUS_GROUP);
    const uint32_t pending = (head + sz - tail % sz) % sz;
    /* Entries are consumed in order: the oldest is reaped unless its end
     * still lies in the stretch the firmware has not consumed. */
    while (!g_written.empty()) {
        const uint32_t ahead = (g_written.front().entry_end + sz - tail % sz) % sz;
        if (ahead != 0 && ahead <= pending)
            break;
        g_air.reaped++;
        if (reaped != nullptr)
            reaped->push_back(g_written.front().ppdu_id);
        g_written.pop_front();
    }
}

bool reg_write(uint32_t addr, uint32_t value, void *)
{
    if (addr == STATBUF_HEAD_REG) {
        hw_model::poke(addr, value);
        (void)take_posted(STATBUF_GROUP, value);
        fifo_kick();
        return true;
    }
    if (addr == STATUS_TAIL_REG) {
        hw_model::poke(addr, value);
        tail_written(value);
        fifo_kick();
        return true;
    }
    return false;
}

const hw_model::hw_block k_regs = {"rx_status", STATBUF_HEAD_REG, 12, nullptr, reg_write, nullptr, nullptr};

}  // namespace

bool install()
{
    if (g_installed)
        return true;
    if (!hw_srng::add_group(STATBUF_GROUP))
        return false;
    if (!hw_srng::add_group(STATUS_GROUP) || !hw_model::add_block(k_regs)) {
        hw_srng::remove_group(STATUS_GROUP);
        hw_srng::remove_group(STATBUF_GROUP);
        return false;
    }
    hw_model::poke(STATBUF_HEAD_REG, 0);
    hw_model::poke(STATUS_TAIL_REG, 0);
    g_installed = true;
    return true;
}

void uninstall()
{
    if (!g_installed)
        return;
    hw_model::remove_block(STATBUF_HEAD_REG);
    hw_srng::remove_group(STATUS_GROUP);
    hw_srng::remove_group(STATBUF_GROUP);
    g_installed = false;
    air_reset();
    std::lock_guard<std::mutex> g(g_lock);
    g_posted.clear();
}

uint32_t take_posted(uint32_t post_group, uint32_t producer_hp)
{
    std::vector<uint32_t> words;
    const uint32_t n = hw_srng::consume(post_group, producer_hp, &words);
    if (n == 0)
        return 0;
    const uint32_t esz = static_cast<uint32_t>(words.size()) / n;
    if (esz < kEntryWords)
        return 0;
    std::lock_guard<std::mutex> g(g_lock);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t *e = words.data() + i * esz;
        g_posted.push_back({e[0] | (uint64_t)(e[1] & 0xFFu) << 32, e[1] >> 8});
    }
    return n;
}

uint32_t posted()
{
    std::lock_guard<std::mutex> g(g_lock);
    return static_cast<uint32_t>(g_posted.size());
}

bool take_buffer(posted_buf *out)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_posted.empty() || out == nullptr)
        return false;
    *out = g_posted.front();
    g_posted.pop_front();
    return true;
}

std::vector<std::vector<uint8_t>> split(const std::vector<tlv> &tlvs)
{
    std::vector<uint8_t> one = layout(tlvs);
    if (!one.empty())
        return {one};
    if (tlvs.empty() || tlvs[0].tag != TAG_HDR)
        return {};
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> cur;
    uint32_t pos = 0;
    const tlv fresh_hdr{TAG_HDR, 0, std::vector<uint8_t>(HDR_LEN, 0)};
    auto put = [&](const tlv &t) {
        const uint32_t n = static_cast<uint32_t>(t.payload.size());
        cur.resize(pos + kHdrBytes + align8(n), 0);
        put64(cur, pos, header(t.tag, t.len_field >= 0 ? static_cast<uint32_t>(t.len_field) : n, t.user));
        if (n != 0)
            memcpy(cur.data() + pos + kHdrBytes, t.payload.data(), n);
        pos += kHdrBytes + align8(n);
    };
    put(tlvs[0]);
    for (size_t i = 1; i < tlvs.size(); ++i) {
        const uint32_t need = kHdrBytes + align8(static_cast<uint32_t>(tlvs[i].payload.size()));
        /* Room for the TLV and the header that follows it (the next one's,
         * a filler's or the end). */
        if (pos + need + kHdrBytes <= BUF_LEN) {
            put(tlvs[i]);
            continue;
        }
        if (pos == kHdrBytes + align8(HDR_LEN))
            return {}; /* a TLV that no buffer holds */
        /* A filler to the buffer's end: the status continues in the next. */
        cur.resize(BUF_LEN, 0);
        put64(cur, pos, header(TAG_FILLER, BUF_LEN - pos - kHdrBytes, 0));
        out.push_back(cur);
        cur.clear();
        pos = 0;
        put(fresh_hdr);
        --i;
    }
    cur.resize(pos + kHdrBytes, 0);
    out.push_back(cur);
    return out;
}

posted_buf write_ppdu(uint32_t status_group, const std::vector<tlv> &tlvs, uint32_t consumer_tp)
{
    const std::vector<std::vector<uint8_t>> bufs = split(tlvs);
    if (bufs.empty())
        return {};
    return deliver_all(status_group, bufs, consumer_tp);
}

posted_buf write_raw(uint32_t status_group, const std::vector<uint8_t> &bytes, uint32_t consumer_tp)
{
    return deliver(status_group, bytes, consumer_tp);
}

/* ---- PPDUs of the air ---------------------------------------------------------- */

std::vector<tlv> phy_tlvs(const hostlink::air_rx_phy &p, uint32_t users)
{
    std::vector<tlv> out;
    /* Preamble type of the entry: OFDM 0, CCK 1, HT 2, VHT 3, HE 4, EHT 6. */
    const uint32_t pre_type = p.preamble == 5 ? 6u : p.preamble;
    const bool tb = p.preamble >= 4 && p.he_format == 3;
    const bool mu = p.preamble == 4 && p.he_format == 2;
    const uint32_t format = tb ? 5u : mu ? 2u : 0u;
    const uint32_t nss = p.nss >= 1 ? p.nss - 1u : 0u;
    const uint32_t n_entries = tb ? (users == 0 ? 1u : users > 4 ? 4u : users) : 1u;
    for (uint32_t u = 0; u < n_entries; u++) {
        std::vector<uint8_t> e(32, 0);
        put32(e, 0, pre_type << 24 | format << 29);
        put32(e, 4, (p.mcs & 0xFu) | (uint32_t)(p.bw & 7u) << 16);
        /* One RU per user for a trigger-based PPDU (the 26-tone RU u of
         * segment 0), no RU otherwise. */
        const uint32_t ru = tb ? 0xFFF0u : 0xFFFFu;
        put32(e, 8, nss << 8 | (p.ldpc ? 1u << 15 : 0u) | ru << 16);
        put32(e, 12, tb ? u : 0u);
        out.push_back({TAG_UL_USER, u, e});
    }
    std::vector<uint8_t> w(8, 0);
    switch (p.preamble) {
    case 0:
        put32(w, 0, (p.mcs & 7u) | 8u);
        out.push_back({TAG_LSIG, 0, w});
        break;
    case 1: {
        /* Long preamble 1-4 for 1, 2, 5.5, 11 Mbit/s; short 5-7 for 2, 5.5, 11. */
        const uint32_t m = p.mcs & 3u;
        put32(w, 0, p.short_preamble && m != 0 ? m + 4u : m + 1u);
        out.push_back({TAG_CCK, 0, w});
        break;
    }
    case 2:
        put32(w, 0, (p.mcs & 0x7Fu) | (p.bw != 0 ? 1u << 7 : 0u));
        put32(w,
              4,
              (p.ampdu ? 1u << 3 : 0u) | (p.stbc ? 1u << 4 : 0u) | (p.ldpc ? 1u << 6 : 0u) |
                  (p.gi == 1 ? 1u << 7 : 0u));
        out.push_back({TAG_HT_SIG, 0, w});
        break;
    case 3: {
        const uint32_t gid = p.group_id;
        const uint32_t nsts = p.stbc ? 2u * (nss + 1u) - 1u : nss;
        put32(w, 0, (p.bw & 3u) | (p.stbc ? 1u << 3 : 0u) | (gid & 0x3Fu) << 4 | (nsts & 7u) << 10);
        put32(w,
              4,
              (p.gi == 1 ? 1u : 0u) | (p.ldpc ? 1u << 2 : 0u) | (p.mcs & 0xFu) << 4 | (p.beamformed ? 1u << 8 : 0u));
        out.push_back({TAG_VHT_SIG_A, 0, w});
        if (gid != 0 && gid != 63) {
            static const uint32_t k_shift[4] = {16, 17, 19, 19};
            static const uint32_t k_len[4] = {8, 8, 16, 32};
            const uint32_t b = p.bw & 3u;
            std::vector<uint8_t> sigb(k_len[b], 0);
            put32(sigb, 0, (p.mcs & 0xFu) << k_shift[b]);
            out.push_back({TAG_VHT_SIG_B20 + b, 0, sigb});
        }
        break;
    }
    case 4:
        if (mu) {
            static const uint8_t k_ru[4] = {61, 65, 67, 67};
            w[0] = k_ru[p.bw & 3u];
            out.push_back({TAG_HE_SIG_B_COMMON, 0, w});
            std::vector<uint8_t> user(8, 0);
            put32(
                user, 0, (nss & 7u) << 11 | (p.mcs & 0xFu) << 15 | (p.dcm ? 1u << 19 : 0u) | (p.ldpc ? 1u << 20 : 0u));
            out.push_back({TAG_HE_SIG_B_USER, 0, user});
        } else if (!tb) {
            /* GI+LTF: 0 1x/0.8, 1 2x/0.8, 2 2x/1.6, 3 4x/3.2 (4x/0.8 with DCM and STBC). */
            uint32_t gl = p.gi == 3 ? 3u : p.gi == 2 ? 2u : p.he_ltf == 0 ? 0u : p.he_ltf == 1 ? 1u : 3u;
            put32(w,
                  0,
                  1u | (p.mcs & 0xFu) << 3 | (p.dcm ? 1u << 7 : 0u) |
                      (uint32_t)(p.he_format == 1 ? 0u : p.bw & 3u) << 19 | gl << 21 | (nss & 7u) << 23);
            put32(w,
                  4,
                  (p.ldpc ? 1u << 7 : 0u) | (p.stbc ? 1u << 9 : 0u) | (p.beamformed ? 1u << 10 : 0u) |
                      (p.he_format == 1 ? 1u << 26 : 0u));
            out.push_back({TAG_HE_SIG_A, 0, w});
        }
        break;
    default: break;
    }
    if (tb || p.preamble == 5) {
        std::vector<uint8_t> c(16, 0);
        put32(c, 8, (uint32_t)(p.gi & 3u) << 16 | (uint32_t)(p.he_ltf & 3u) << 18 | 3u << 26);
        /* The occupied subchannels of a non-OFDMA EHT PPDU whose U-SIG
         * gives a punctured-channel indication its bandwidth defines. */
        const uint16_t occupied =
            p.preamble == 5 && p.punct_known ? hostlink::air_usig_punct_occupied(p.bw, p.punct) : (uint16_t)0;
        if (occupied != 0)
            put32(c,
                  RX_UL_COMMON_W3_OFS,
                  RX_UL_COMMON_SUBCHAN_VALID << RX_UL_COMMON_SUBCHAN_FIELD_SHIFT | (uint32_t)occupied
                                                                                       << RX_UL_COMMON_BITMAP_SHIFT);
        out.push_back({TAG_UL_COMMON, 0, c});
    }
    return out;
}

/* The user TLV of a trigger-based user (payload offsets are the
 * firmware's TLV offsets minus the header). */
static std::vector<uint8_t> tb_user_payload(const tb_user &t, uint16_t ppdu_id)
{
    std::vector<uint8_t> p(USER_LEN, 0);
    constexpr uint32_t bytes_mask = (1u << RX_USER_BYTES_WIDTH) - 1u;
    put16(p, RX_USER_PPDU_ID_OFS - kHdrBytes, ppdu_id);
    put32(p,
          RX_USER_FAIL_OFS - kHdrBytes,
          (t.mpdu_fail & ((1u << RX_USER_MPDU_FAIL_WIDTH) - 1u)) << RX_USER_MPDU_FAIL_SHIFT);
    put32(p,
          RX_USER_OK_OFS - kHdrBytes,
          (t.mpdu_ok & ((1u << RX_USER_MPDU_OK_WIDTH) - 1u)) << RX_USER_MPDU_OK_SHIFT | 1u << RX_USER_FC_VALID_BIT |
              (t.qos_valid ? 1u << RX_USER_QOS_VALID_BIT : 0u) | (t.ht_valid ? 1u << RX_USER_HT_CTRL_VALID_BIT : 0u) |
              (t.ht_null_valid ? 1u << RX_USER_HT_CTRL_NULL_VALID_BIT : 0u));
    put16(p, RX_USER_AST_INDEX_OFS - kHdrBytes, t.ast_index);
    put16(p, RX_USER_FC_OFS - kHdrBytes, t.fc);
    put16(p, RX_USER_SEQ_CTRL_OFS - kHdrBytes, t.seq);
    put16(p, RX_USER_QOS_CTRL_OFS - kHdrBytes, t.qos_control);
    put32(p, RX_USER_HT_CTRL_OFS - kHdrBytes, t.ht_control);
    put32(p,
          RX_USER_RATE_OFS - kHdrBytes,
          (t.mcs & ((1u << RX_USER_MCS_WIDTH) - 1u)) << RX_USER_MCS_SHIFT | (t.nss & ((1u << RX_USER_NSS_WIDTH) - 1u))
                                                                                << RX_USER_NSS_SHIFT);
    put32(p, RX_USER_UL_RATE_INFO_OFS - kHdrBytes, t.ul_rate_info);
    put16(p, RX_USER_TID_BITMAP_OFS - kHdrBytes, t.tid_bitmap);
    put16(p, RX_USER_EOSP_BITMAP_OFS - kHdrBytes, t.eosp_bitmap);
    for (uint32_t i = 0; i < 8; ++i)
        p[RX_USER_QSIZE_OFS - kHdrBytes + i] = t.qsize[i];
    put32(p, RX_USER_OK_BYTES_OFS - kHdrBytes, t.ok_bytes & bytes_mask);
    put32(p, RX_USER_DELIMS_OFS - kHdrBytes, t.null_delims & bytes_mask);
    put32(p, RX_USER_FAIL_BYTES_OFS - kHdrBytes, t.fail_bytes & bytes_mask);
    put32(p, RX_USER_HT_CTRL_NULL_OFS - kHdrBytes, t.ht_control_null);
    put32(p, RX_USER_RESP_OFS - kHdrBytes, t.trig_resp ? 1u << RX_USER_RESP_BIT : 0u);
    return p;
}

std::vector<tlv> air_tlvs(const air_rx &rx, uint16_t ppdu_id, const shape &sh)
{
    std::vector<tlv> out;
    out.push_back({TAG_HDR, 0, std::vector<uint8_t>(HDR_LEN, 0)});
    std::vector<uint8_t> start(START_LEN, 0);
    put16(start, RX_PPDU_START_ID_OFS - kHdrBytes, ppdu_id);
    put32(start, RX_PPDU_START_TSF_OFS - kHdrBytes, static_cast<uint32_t>(rx.tsf));
    put32(start, RX_PPDU_START_TSF_OFS + 4 - kHdrBytes, static_cast<uint32_t>(rx.tsf >> 32));
    put32(start, RX_PPDU_START_WORD_OFS - kHdrBytes, 1);
    out.push_back({TAG_START, 0, start});
    /* Payload offsets are the firmware's TLV offsets minus the header. */
    std::vector<uint8_t> user(USER_LEN, 0);
    put16(user, RX_USER_PPDU_ID_OFS - kHdrBytes, ppdu_id);
    constexpr uint32_t bytes_mask = (1u << RX_USER_BYTES_WIDTH) - 1u;
    const uint32_t len = static_cast<uint32_t>(rx.frame.size()) & bytes_mask;
    const bool failed = rx.has_phy && rx.phy.bad_fcs;
    if (failed) {
        /* one MPDU that failed its FCS: its bytes, no header field valid
         * and no address search */
        put32(user, RX_USER_FAIL_OFS - kHdrBytes, 1u << RX_USER_MPDU_FAIL_SHIFT);
        put32(user, RX_USER_FAIL_BYTES_OFS - kHdrBytes, len);
    } else {
        /* one MPDU received, frame control valid */
        put32(user, RX_USER_OK_OFS - kHdrBytes, 1u << RX_USER_MPDU_OK_SHIFT | 1u << RX_USER_FC_VALID_BIT);
        if (rx.frame.size() >= 2)
            put16(user, RX_USER_FC_OFS - kHdrBytes, rx.frame[0] | rx.frame[1] << 8);
        if (rx.frame.size() >= 24)
            put16(user, RX_USER_SEQ_CTRL_OFS - kHdrBytes, rx.frame[22] | rx.frame[23] << 8);
        put32(user, RX_USER_OK_BYTES_OFS - kHdrBytes, len);
    }
    put16(user, RX_USER_AST_INDEX_OFS - kHdrBytes, failed ? 0xFFFFu : static_cast<uint32_t>(rx.ast_index));
    /* An HT, VHT, HE or EHT PPDU's user carries the MCS and the streams
     * (less one) it was received at. */
    if (rx.has_phy && rx.phy.preamble >= 2 && rx.phy.nss >= 1)
        put32(user,
              RX_USER_RATE_OFS - kHdrBytes,
              (rx.phy.mcs & ((1u << RX_USER_MCS_WIDTH) - 1u)) << RX_USER_MCS_SHIFT |
                  ((rx.phy.nss - 1u) & ((1u << RX_USER_NSS_WIDTH) - 1u)) << RX_USER_NSS_SHIFT);
    uint32_t users = sh.users == 0 ? 1 : (sh.users > 8 ? 8 : sh.users);
    if (!rx.tb_users.empty()) {
        users = rx.tb_users.size() > 8 ? 8u : static_cast<uint32_t>(rx.tb_users.size());
        /* Each user's MPDU records, one per MPDU of its A-MPDU the MAC took
         * (at most MPDU_RECS), closed by the end of its records. */
        for (uint32_t u = 0; u < users; ++u) {
            const uint32_t m = rx.tb_users[u].mpdu_ok + rx.tb_users[u].mpdu_fail;
            for (uint32_t k = 0; k < m && k < MPDU_RECS; ++k)
                out.push_back({TAG_MPDU_REC, u, std::vector<uint8_t>(MPDU_REC_LEN, 0)});
            out.push_back({TAG_MPDU_REC_END, u, std::vector<uint8_t>(MPDU_REC_END_LEN, 0)});
        }
        for (uint32_t u = 0; u < users; ++u)
            out.push_back({TAG_USER, u, tb_user_payload(rx.tb_users[u], ppdu_id)});
    } else {
        for (uint32_t u = 0; u < users; ++u)
            out.push_back({TAG_USER, u, user});
    }
    if (rx.has_phy)
        for (tlv &t : phy_tlvs(rx.phy, users)) {
            /* A trigger-based user's entry carries the MCS and streams
             * that user sent at. */
            if (t.tag == TAG_UL_USER && t.user < rx.tb_users.size() && t.payload.size() >= 12) {
                const tb_user &u = rx.tb_users[t.user];
                t.payload[4] = static_cast<uint8_t>((t.payload[4] & 0xF0u) | (u.mcs & 0xFu));
                t.payload[9] = static_cast<uint8_t>((t.payload[9] & 0xF8u) | (u.nss & 7u));
            }
            out.push_back(std::move(t));
        }
    for (const tlv &t : rx.extra)
        out.push_back(t);
    /* The container: 8 bytes, then the nested RSSI and end information,
     * the test's further TLVs and a zero header. */
    std::vector<uint8_t> rssi(RSSI_LEN, 0);
    uint32_t mask = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        if (rx.rssi[c] != -128)
            mask |= 1u << c;
        for (uint32_t sc = 0; sc < 16; ++sc)
            rssi[RX_RSSI_CHAIN_OFS - kHdrBytes + RX_RSSI_CHAIN_BYTES * c + sc] = sc == 0 ? mac_byte(rx.rssi[c]) : 0x80u;
    }
    /* Reception type (bits 0-3) and bandwidth (bits 5-7) from the PHY; 0
     * without one. */
    uint32_t rtype = 0, rbw = 0;
    if (rx.has_phy) {
        rtype = rx.phy.preamble >= 4 && rx.phy.he_format == 3 ? 0u : 2u;
        rbw = rx.phy.bw & 7u;
    }
    put32(rssi,
          RX_RSSI_INFO_OFS - kHdrBytes,
          rtype << RX_RSSI_RTYPE_SHIFT | rbw << RX_RSSI_BW_SHIFT | mask << RX_RSSI_CHAINS_SHIFT);
    rssi[RX_RSSI_PPDU_OFS - kHdrBytes] = mac_byte(rx.rssi[0]);
    rssi[RX_RSSI_COMB_OFS - kHdrBytes] = mac_byte(rx.rssi[0]);
    std::vector<uint8_t> info(END_INFO_LEN, 0);
    put32(info, RX_END_INFO_TSF_OFS - kHdrBytes, static_cast<uint32_t>(rx.tsf));
    put32(info, RX_END_INFO_TSF_OFS + 4 - kHdrBytes, static_cast<uint32_t>(rx.tsf >> 32));
    const uint32_t dur = 20u + 8u * static_cast<uint32_t>(rx.frame.size()) / 6u; /* 6 Mbit/s */
    put32(info, RX_END_INFO_DUR_OFS - kHdrBytes, (dur & ((1u << RX_END_INFO_DUR_WIDTH) - 1u)) << RX_END_INFO_DUR_SHIFT);
    if (sh.phy_error != 0xFF) {
        info[RX_END_INFO_PHY_ERR_FLAG_OFS - kHdrBytes] = 1u << RX_END_INFO_PHY_ERR_FLAG_BIT;
        info[RX_END_INFO_PHY_ERR_CODE_OFS - kHdrBytes] = static_cast<uint8_t>(sh.phy_error);
    }
    std::vector<tlv> inner = {{TAG_RSSI, 0, rssi}, {TAG_END_INFO, 0, info}};
    inner.insert(inner.end(), rx.in_container.begin(), rx.in_container.end());
    std::vector<uint8_t> nested = layout(inner);
    std::vector<uint8_t> container(8, 0);
    container.insert(container.end(), nested.begin(), nested.end());
    out.push_back({TAG_CONTAINER, 0, container});
    out.push_back({TAG_END, 0, std::vector<uint8_t>(END_LEN, 0)});
    return out;
}

/* The firmware posted buffers or consumed entries: what waits goes. */
void fifo_kick()
{
    bool wrote;
    {
        std::lock_guard<std::mutex> g(g_air_lock);
        wrote = fifo_drain();
    }
    if (wrote)
        hw_model::pulse_line(STATUS_LINE);
}

bool air_ppdu(const air_rx &rx, companion_fn companion, uint32_t companion_bufs, bool first,
              companion_ready_fn companion_ready)
{
    bool wrote = false;
    {
        std::lock_guard<std::mutex> g(g_air_lock);
        const uint16_t id = g_next_ppdu_id++;
        std::vector<tlv> tlvs = air_tlvs(rx, id, g_shape);
        if (g_held) {
            if (companion)
                companion(id);
            g_waiting.push_back(std::move(tlvs));
            g_air.held++;
            return true;
        }
        /* Behind PPDUs that wait, or without buffers: into the FIFO. */
        fifo_entry e{id, std::move(tlvs), std::move(companion), companion_bufs, first, std::move(companion_ready)};
        if (!g_fifo.empty() || !emit(e)) {
            if (!fifo_take(std::move(e)))
                return false;
            wrote = fifo_drain();
        } else {
            wrote = true;
        }
    }
    if (wrote)
        hw_model::pulse_line(STATUS_LINE);
    return true;
}

uint16_t next_ppdu_id()
{
    std::lock_guard<std::mutex> g(g_air_lock);
    return g_next_ppdu_id;
}

void hold(bool on)
{
    bool wrote = false;
    {
        std::lock_guard<std::mutex> g(g_air_lock);
        g_held = on;
        if (on)
            return;
        while (!g_waiting.empty()) {
            const std::vector<tlv> &t = g_waiting.front();
            uint16_t id = 0;
            if (t.size() > 1 && t[1].payload.size() >= 2)
                id = static_cast<uint16_t>(t[1].payload[0] | t[1].payload[1] << 8);
            if (g_fifo.empty() && write_one(t, id))
                wrote = true;
            else
                (void)fifo_take({id, t, nullptr, 0, false, nullptr});
            g_waiting.pop_front();
            g_air.held--;
        }
        wrote |= fifo_drain();
    }
    if (wrote)
        hw_model::pulse_line(STATUS_LINE);
}

void set_shape(const shape &sh)
{
    std::lock_guard<std::mutex> g(g_air_lock);
    g_shape = sh;
}

void on_reaped(reaped_fn fn)
{
    std::lock_guard<std::mutex> g(g_air_lock);
    g_on_reaped = fn;
}

air_counters counters()
{
    std::lock_guard<std::mutex> g(g_air_lock);
    return g_air;
}

void air_reset()
{
    std::lock_guard<std::mutex> g(g_air_lock);
    g_held = false;
    g_shape = shape{};
    g_next_ppdu_id = 1;
    g_waiting.clear();
    g_fifo.clear();
    g_written.clear();
    g_air = air_counters{};
}

}  // namespace hw_rx_status
