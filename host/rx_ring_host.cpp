/*
 * The host's receive data rings.  See rx_ring_host.h.
 */
#include "host/rx_ring_host.h"

#include <atomic>
#include <cstring>

namespace host {

uint32_t rx_ring_host::rd(uint32_t bus) const
{
    /* The ring pointers move under the model and the firmware while we
     * read them: one access each (see hostlink::word_load). */
    const uint8_t *p = mem_.at(bus, 4);
    return p != nullptr ? hostlink::word_load(p) : 0;
}

void rx_ring_host::wr(uint32_t bus, uint32_t v) const
{
    if (uint8_t *p = mem_.at(bus, 4))
        hostlink::word_store(p, v);
}

bool rx_ring_host::open(const htt_host_ring &refill, uint32_t dest_entries, uint32_t buffers, uint32_t buf_bytes)
{
    if (open_)
        return true;
    if (refill.base == 0 || refill.entries < 2 || mem_.at(refill.base, refill.entries * 8) == nullptr ||
        mem_.at(refill.hp_addr, 4) == nullptr || mem_.at(refill.tp_addr, 4) == nullptr || dest_entries < 2 ||
        dest_entries > RX_DEST_MAX_ENTRIES || buffers == 0 || buffers >= (1u << 24) || buf_bytes < 64)
        return false;
    const uint32_t ring = alloc_.alloc(dest_entries * RX_DEST_ENTRY_BYTES, 64);
    const uint32_t ptrs = alloc_.alloc(8, 8);
    if (ring == 0 || ptrs == 0)
        return false;
    refill_ = refill;
    dest_ = htt_host_ring{ring, dest_entries, ptrs, ptrs + 4};
    buf_bytes_ = buf_bytes;
    for (uint32_t i = 0; i < buffers; i++) {
        const uint32_t b = alloc_.alloc(buf_bytes, 64);
        if (b == 0)
            return false;
        bufs_.push_back({b, false});
        free_.push_back(buffers - 1 - i);
    }
    wr(dest_.hp_addr, 0);
    wr(dest_.tp_addr, 0);
    hp_ = rd(refill_.hp_addr);
    last_tp_ = rd(refill_.tp_addr);
    open_ = true;
    return true;
}

std::vector<uint8_t> rx_ring_host::dest_setup_msg() const
{
    htt_sring_setup_fields f;
    f.ring_id = HTT_HOST_RX_DEST_RING_ID;
    f.base = dest_.base;
    f.ring_size = static_cast<uint16_t>(dest_.entries * RX_DEST_ENTRY_BYTES);
    f.entry_size = static_cast<uint8_t>(RX_DEST_ENTRY_BYTES);
    f.hp_addr = dest_.hp_addr;
    f.tp_addr = dest_.tp_addr;
    return htt_sring_setup_msg(f);
}

uint32_t rx_ring_host::taken()
{
    if (!open_)
        return taken_;
    const uint32_t words = refill_.entries * 2;
    const uint32_t tp = rd(refill_.tp_addr);
    if (tp >= words || (tp & 1u) != 0)
        return taken_;
    taken_ += ((tp + words - last_tp_) % words) / 2;
    last_tp_ = tp;
    return taken_;
}

uint32_t rx_ring_host::post()
{
    if (!open_)
        return 0;
    const uint32_t words = refill_.entries * 2;
    (void)taken();
    uint32_t n = 0;
    uint8_t *ring = mem_.at(refill_.base, words * 4);
    while (!free_.empty() && (hp_ + 2) % words != last_tp_) {
        const uint32_t id = free_.back();
        free_.pop_back();
        bufs_[id].out = true;
        const uint32_t w[2] = {bufs_[id].bus, id << 8};
        std::memcpy(ring + hp_ * 4, w, sizeof(w));
        hp_ = (hp_ + 2) % words;
        n++;
    }
    if (n != 0) {
        std::atomic_thread_fence(std::memory_order_release); /* the entries before the head */
        wr(refill_.hp_addr, hp_);
    }
    posted_ += n;
    return n;
}

uint32_t rx_ring_host::reap(std::vector<rx_data_frame> &out)
{
    if (!open_)
        return 0;
    const uint32_t words = dest_.entries * (RX_DEST_ENTRY_BYTES / 4);
    const uint32_t hp = rd(dest_.hp_addr);
    if (hp >= words || hp % (RX_DEST_ENTRY_BYTES / 4) != 0)
        return 0;
    std::atomic_thread_fence(std::memory_order_acquire);
    uint32_t n = 0;
    while (dtp_ != hp) {
        uint32_t e[8];
        std::memcpy(e, mem_.at(dest_.base + dtp_ * 4, RX_DEST_ENTRY_BYTES), sizeof(e));
        dtp_ = (dtp_ + RX_DEST_ENTRY_BYTES / 4) % words;
        const uint32_t id = e[1] >> 8;
        if (id >= bufs_.size() || !bufs_[id].out || bufs_[id].bus != e[0] || (e[1] & 0xFFu) != 0) {
            unknown_++;
            continue;
        }
        rx_data_frame f;
        f.cookie = id;
        f.count = e[3];
        f.mhz = e[4];
        const uint32_t len = (e[2] & 0xFFFFu) < buf_bytes_ ? (e[2] & 0xFFFFu) : buf_bytes_;
        const uint8_t *p = mem_.at(bufs_[id].bus, len);
        if (p != nullptr)
            f.bytes.assign(p, p + len);
        if (f.count < next_count_)
            doubled_++;
        else if (f.count > next_count_)
            gaps_++;
        if (f.count >= next_count_)
            next_count_ = f.count + 1;
        bufs_[id].out = false;
        free_.push_back(id);
        received_++;
        out.push_back(std::move(f));
        n++;
    }
    wr(dest_.tp_addr, dtp_);
    return n;
}

uint32_t rx_ring_host::out_on_rings() const { return (uint32_t)(bufs_.size() - free_.size()); }

}  // namespace host
