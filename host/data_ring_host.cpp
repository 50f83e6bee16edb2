/*
 * The host's data rings (see data_ring_host.h).
 *
 * Ring arithmetic as the model keeps it: N a power of two, indexes in
 * entries advanced modulo N, a ring never fills its last entry.  Buffer i
 * belongs to the host from its send until a release entry names its
 * address; the data entry that carried it is free once the model's data
 * TP has passed it.
 */
#include "host/data_ring_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "chips/int/wbm_release.h"
#include "hw/hw_host_data.h"

namespace host {
namespace {

uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
void wr32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}
bool pow2_ok(uint32_t n) { return n >= 2 && n <= hw_host_data::MAX_ENTRIES && (n & (n - 1)) == 0; }

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...)
{
    char b[256];
    va_list ap;
    va_start(ap, f);
    vsnprintf(b, sizeof b, f, ap);
    va_end(ap);
    return b;
}

}  // namespace

void pack_tcl_data(uint8_t out[TCL_DATA_ENTRY_BYTES], const tcl_data_entry &e)
{
    std::memset(out, 0, TCL_DATA_ENTRY_BYTES);
    wr32(out, (uint32_t)e.buf);
    wr32(out + 4, (uint32_t)(e.buf >> 32) & 0xFFu);
    wr32(out + 8,
         (e.metadata & 0x1FFFFu) | (e.encap & 3u) << 17 | (e.tid & 0xFu) << 27 |
             (e.to_fw ? hw_host_data::DATA_TO_FW : 0u));
    wr32(out + 12, (e.len & 0xFFFFu) | (e.ml_link & 3u) << 16);
}

uint32_t tcl_meta_v1_peer(uint32_t sw_peer_id, bool extra) { return (sw_peer_id & 0x3FFFu) << 2 | (extra ? 2u : 0u); }

uint32_t tcl_meta_v1_vdev(uint32_t vdev_id, bool peer_valid, bool extra)
{
    return 1u | (extra ? 2u : 0u) | (vdev_id & 0xFFu) << 2 | (peer_valid ? 1u << 12 : 0u);
}

bool decode_release(const uint8_t *p, size_t n, wbm_release &out)
{
    if (p == nullptr || n < WBM_RELEASE_BYTES)
        return false;
    for (uint32_t i = 0; i < WBM_REL_ENTRY_WORDS; i++)
        out.w[i] = rd32(p + 4 * i);
    out.buf = out.w[WBM_REL_BUF_LO_WORD] |
              (uint64_t)wbm_rel_field(out.w[WBM_REL_INFO_WORD], WBM_REL_BUF_HI_SHIFT, WBM_REL_BUF_HI_WIDTH) << 32;
    out.source = wbm_rel_field(out.w[WBM_REL_SRC_WORD], WBM_REL_SRC_SHIFT, WBM_REL_SRC_WIDTH);
    out.action = wbm_rel_field(out.w[WBM_REL_SRC_WORD], WBM_REL_ACTION_SHIFT, WBM_REL_ACTION_WIDTH);
    out.reason = out.w[WBM_REL_CODE_WORD];
    return true;
}

std::string release_action_name(uint32_t action)
{
    switch (action) {
    case REL_NONE: return "none";
    case REL_DROP: return "drop";
    case REL_EXCEPTION: return "exception";
    case REL_REINJECT: return "reinject";
    default: return "action " + std::to_string(action);
    }
}

std::string release_reason_name(uint32_t action, uint32_t reason)
{
    if (action == REL_EXCEPTION) {
        if (reason == 4)
            return "DHCP inspection";
        if (reason == 7)
            return "multi-link";
        if (reason == 9)
            return "inspection";
    }
    return std::to_string(reason);
}

std::string release_line(const wbm_release &r)
{
    std::string s = fmt("tx release buffer 0x%llx %s (word 2 0x%08x) reason %s",
                        (unsigned long long)r.buf,
                        release_action_name(r.action).c_str(),
                        r.w[2],
                        release_reason_name(r.action, r.reason).c_str());
    const uint32_t meta = r.w[WBM_REL_META_WORD], peer = r.w[WBM_REL_PEER_WORD], link = r.w[WBM_REL_LINK_WORD];
    if (meta != 0 || peer != 0 || link != 0)
        s += fmt(" metadata 0x%08x peer %u tid %u link %u",
                 meta,
                 wbm_rel_field(peer, WBM_REL_PEER_ID_SHIFT, WBM_REL_PEER_ID_WIDTH),
                 wbm_rel_field(peer, WBM_REL_PEER_TID_SHIFT, WBM_REL_PEER_TID_WIDTH),
                 link);
    return s;
}

namespace {

void eth_header(std::vector<uint8_t> &f, const uint8_t src[6], const uint8_t dst[6], uint16_t type)
{
    f.insert(f.end(), dst, dst + 6);
    f.insert(f.end(), src, src + 6);
    f.push_back((uint8_t)(type >> 8));
    f.push_back((uint8_t)type);
}

void be16_put(std::vector<uint8_t> &f, uint16_t v)
{
    f.push_back((uint8_t)(v >> 8));
    f.push_back((uint8_t)v);
}

}  // namespace

std::vector<uint8_t> eth_arp_request(const uint8_t src[6], const uint8_t dst[6], uint8_t target_last)
{
    std::vector<uint8_t> f;
    eth_header(f, src, dst, 0x0806);
    be16_put(f, 1);      /* Ethernet */
    be16_put(f, 0x0800); /* IPv4 */
    f.push_back(6);
    f.push_back(4);
    be16_put(f, 1); /* request */
    f.insert(f.end(), src, src + 6);
    f.insert(f.end(), {192, 168, 1, 1});
    f.insert(f.end(), 6, 0);
    f.insert(f.end(), {192, 168, 1, target_last});
    return f;
}

std::vector<uint8_t> eth_ipv4_udp(const uint8_t src[6], const uint8_t dst[6], uint16_t sport, uint16_t dport)
{
    std::vector<uint8_t> f;
    eth_header(f, src, dst, 0x0800);
    const size_t ip = f.size();
    const uint16_t total = 20 + 8 + 8;
    f.insert(f.end(), {0x45, 0x00});
    be16_put(f, total);
    f.insert(f.end(), {0x00, 0x01, 0x00, 0x00, 64, 17, 0, 0, 192, 168, 1, 1, 192, 168, 1, 20});
    uint32_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum += (uint32_t)f[ip + i] << 8 | f[ip + i + 1];
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    f[ip + 10] = (uint8_t)(~sum >> 8);
    f[ip + 11] = (uint8_t)~sum;
    be16_put(f, sport);
    be16_put(f, dport);
    be16_put(f, 16);
    be16_put(f, 0); /* no UDP checksum, which IPv4 allows */
    f.insert(f.end(), {'w', 'l', 'a', 'n', 'h', 'o', 's', 't'});
    return f;
}

bool data_ring_host::doorbell(uint32_t off, uint32_t value)
{
    const uint32_t addr = hw_host_data::HOST_DATA_BASE + off;
    if (peer_ == nullptr)
        return db_ && db_(addr, value);
    uint8_t b[8];
    wr32(b, addr);
    wr32(b + 4, value);
    return peer_->send(hostlink::CH_DOORBELL, b, sizeof b);
}

bool data_ring_host::open(uint32_t data_entries, uint32_t rel_entries, uint32_t buf_bytes)
{
    using namespace hw_host_data;
    if (open_ || !pow2_ok(data_entries) || !pow2_ok(rel_entries) || buf_bytes == 0 || buf_bytes > 0xFFFFu)
        return false;
    if (data_ == 0) {
        data_n_ = data_entries;
        rel_n_ = rel_entries;
        buf_bytes_ = buf_bytes;
        data_ = alloc_.alloc(data_entries * ENTRY_BYTES);
        rel_ = alloc_.alloc(rel_entries * ENTRY_BYTES);
        shadow_ = alloc_.alloc(SHADOW_BYTES, 64);
        bufs_ = alloc_.alloc(data_entries * buf_bytes);
        busy_.assign(data_entries, false);
        back_.assign(data_entries, 0);
    } else if (data_entries != data_n_ || rel_entries != rel_n_ || buf_bytes != buf_bytes_) {
        return false;
    }
    uint8_t *sh = mem_.at(shadow_, SHADOW_BYTES);
    if (data_ == 0 || rel_ == 0 || shadow_ == 0 || bufs_ == 0 || sh == nullptr)
        return false;
    std::memset(sh, 0, SHADOW_BYTES);
    data_hp_ = rel_tp_ = 0;
    busy_.assign(data_n_, false);
    back_.assign(data_n_, 0);
    kept_.clear();
    open_ = doorbell(H_CTRL, 0) && doorbell(H_DATA_BASE, data_) && doorbell(H_DATA_ENTRIES, data_n_) &&
            doorbell(H_REL_BASE, rel_) && doorbell(H_REL_ENTRIES, rel_n_) && doorbell(H_SHADOW, shadow_) &&
            doorbell(H_CTRL, 1);
    return open_;
}

void data_ring_host::close()
{
    if (open_)
        doorbell(hw_host_data::H_CTRL, 0);
    open_ = false;
}

uint32_t data_ring_host::shadow(uint32_t i) const
{
    const uint8_t *p = shadow_ != 0 && i < 4 ? mem_.at(shadow_ + 4 * i, 4) : nullptr;
    /* The model moves these indexes while we read them: one load each
     * (see hostlink::word_load). */
    return p != nullptr ? hostlink::word_load(p) : 0;
}

uint32_t data_ring_host::in_flight() const
{
    /* A buffer sent without the flag is not in flight, even once the
     * firmware, which its rules gave it to, released it before the next
     * send settled the kept list. */
    uint32_t n = 0;
    for (uint32_t i = 0; i < (uint32_t)busy_.size(); i++) {
        bool kept = false;
        for (const auto &k : kept_)
            kept = kept || k.second == i;
        n += busy_[i] && !kept ? 1u : 0u;
    }
    return n;
}

void data_ring_host::settle_kept()
{
    const uint32_t tp = shadow(0) % data_n_;
    const uint32_t waiting = (data_hp_ + data_n_ - tp) % data_n_;
    for (auto it = kept_.begin(); it != kept_.end();) {
        if ((it->first + data_n_ - tp) % data_n_ < waiting) {
            ++it;
            continue;
        }
        busy_[it->second] = false;
        back_[it->second]++;
        it = kept_.erase(it);
    }
}

int data_ring_host::send(const void *frame, uint32_t len, const tcl_data_entry &fields, uint64_t *buf_bus)
{
    if (!open_ || frame == nullptr || len == 0 || len > buf_bytes_)
        return 3;
    const uint32_t tp = shadow(0) % data_n_;
    if ((data_hp_ + 1) % data_n_ == tp)
        return 2;
    settle_kept();
    uint32_t slot = data_n_;
    /* A slot whose frames may still come back (the TCL read them, their
     * release has not come) is taken only when every free one has such a
     * frame, the one with fewest first: so no two frames on the hardware's
     * queues, or one there and one the firmware releases at once, share a
     * buffer while another is free. */
    for (uint32_t i = 0; i < data_n_; i++)
        if (!busy_[i] && (slot == data_n_ || back_[i] < back_[slot])) {
            slot = i;
            if (back_[i] == 0)
                break;
        }
    if (slot == data_n_)
        return 2;
    const uint32_t bus = bufs_ + slot * buf_bytes_;
    uint8_t *b = mem_.at(bus, len);
    uint8_t *e = mem_.at(data_ + data_hp_ * hw_host_data::ENTRY_BYTES, TCL_DATA_ENTRY_BYTES);
    if (b == nullptr || e == nullptr)
        return 3;
    std::memcpy(b, frame, len);
    tcl_data_entry d = fields;
    d.buf = bus;
    d.len = len;
    pack_tcl_data(e, d);
    /* An unflagged frame is the TCL's to read (its rules may pass it to
     * the firmware, which copies what it needs); one it keeps for the
     * hardware path is copied into TQM's queue, and comes back here once
     * the MAC settled it, or never when TQM refused it: its buffer is free
     * again once the TCL has read the entry, and counts as one whose
     * frame may still come back until a release names it. */
    busy_[slot] = true;
    if (!d.to_fw)
        kept_.emplace_back(data_hp_, slot);
    data_hp_ = (data_hp_ + 1) % data_n_;
    if (!doorbell(hw_host_data::H_DATA_HP, data_hp_)) {
        busy_[slot] = false;
        if (!d.to_fw)
            kept_.pop_back();
        return 3;
    }
    if (buf_bus != nullptr)
        *buf_bus = bus;
    return 0;
}

uint32_t data_ring_host::reap(std::vector<wbm_release> &out)
{
    if (!open_)
        return 0;
    const uint32_t hp = shadow(1);
    if (hp >= rel_n_)
        return 0;
    uint32_t n = 0;
    while (rel_tp_ != hp) {
        const uint8_t *e = mem_.at(rel_ + rel_tp_ * hw_host_data::ENTRY_BYTES, WBM_RELEASE_BYTES);
        wbm_release r;
        if (e == nullptr || !decode_release(e, WBM_RELEASE_BYTES, r))
            break;
        const uint64_t off = r.buf - bufs_;
        const bool ours = r.buf >= bufs_ && off < (uint64_t)data_n_ * buf_bytes_ && off % buf_bytes_ == 0;
        const uint32_t slot = ours ? (uint32_t)(off / buf_bytes_) : 0u;
        if (ours && busy_[slot]) {
            busy_[slot] = false;
            /* An unflagged frame back before a send saw the TCL read its
             * entry: it is settled here, so no later send counts it as one
             * that may still come back. */
            for (auto k = kept_.begin(); k != kept_.end(); ++k)
                if (k->second == slot) {
                    kept_.erase(k);
                    break;
                }
        } else if (ours && back_[slot] != 0) {
            back_[slot]--; /* an unflagged frame the TCL read earlier */
        } else {
            unknown_++;
        }
        out.push_back(r);
        rel_tp_ = (rel_tp_ + 1) % rel_n_;
        n++;
    }
    if (n != 0)
        doorbell(hw_host_data::H_REL_TP, rel_tp_);
    return n;
}

bool data_ring_host::is_irq(uint8_t ch, const uint8_t *payload, size_t n)
{
    return ch == hostlink::CH_INTR && n == 4 && payload != nullptr && rd32(payload) == hw_host_data::HOST_LINE;
}

}  // namespace host
