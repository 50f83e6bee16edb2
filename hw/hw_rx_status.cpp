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

constexpr uint32_t kHdrBytes = 8;
/* Largest value the header's length field holds. */
constexpr uint32_t kLenMax = 0xFFF;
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
    /* The entry goes out only after the buffer holds the stream; with no
     * room the buffer keeps its old bytes. */
    std::vector<uint8_t> old(mem, mem + bytes.size());
    memcpy(mem, bytes.data(), bytes.size());
    __atomic_thread_fence(__ATOMIC_RELEASE);
    if (hw_srng::produce(status_group, e.data(), 1, consumer_tp) != 1) {
        memcpy(mem, old.data(), old.size());
        return {};
    }
    g_posted.pop_front();
    return b;
}

}  // namespace

uint64_t header(uint32_t tag, uint32_t len, uint32_t user)
{
    return (uint64_t)((tag & 0x1FFu) << 1 | (len & kLenMax) << 10 | (user & 0x3Fu) << 26);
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

bool install() { return hw_srng::add_group(STATBUF_GROUP); }

void uninstall()
{
    hw_srng::remove_group(STATBUF_GROUP);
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

posted_buf write_ppdu(uint32_t status_group, const std::vector<tlv> &tlvs, uint32_t consumer_tp)
{
    return deliver(status_group, layout(tlvs), consumer_tp);
}

posted_buf write_raw(uint32_t status_group, const std::vector<uint8_t> &bytes, uint32_t consumer_tp)
{
    return deliver(status_group, bytes, consumer_tp);
}

}  // namespace hw_rx_status
