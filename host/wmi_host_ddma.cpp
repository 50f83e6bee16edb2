/*
 * The host peer's direct-DMA ring and spectral scan (layouts in
 * wmi_host_ddma.h).
 */
#include "host/wmi_host_ddma.h"

#include <cstring>

#include "host/wlfw_host.h"
#include "host/wmi_host_pdev.h"
#include "host/wmi_host_tlv.h"
#include "hostlink/hostlink.h"

namespace host {

namespace {

// Encodes the direct-DMA ring and spectral scan commands, decodes the three events that answer
// them, and runs the host's end of the buffer ring. A ddma_host_ring is laid out first; cfg() then
// gives the values for the ring command and post_all() hands over the buffers. A release event is
// decoded into a wmi_ddma_release, which take() checks against the buffers still out before
// posting them again. Head and tail are words in host memory that count 4-byte units, two per
// element, so they wrap at twice the element count.
constexpr uint16_t kTagArray = 0x12, kTagCfgRsp = 0x2C4, kTagRelease = 0x2C2, kTagAddr = 0x2C3, kTagMeta = 0x2E7,
                   kTagRadar = 0x4CD, kTagChanInfo = 0x37F, kTagFreqs = 0x417, kTagDetector = 0x418,
                   kTagSpectralCmd = 0x6B;
constexpr uint32_t kReportTag = 0x53534341u; /* what the capture engine writes first */

using wmi_decode::fail;
using wmi_decode::fmt;
using wmi_decode::rd32;
using wmi_decode::tlv_at;
using wmi_decode::tlv_reader;
using wmi_encode::put32;

/* An array of records of one tag and size; *count gets how many. */
bool array_of(tlv_reader &r, uint16_t tag, uint32_t rec_bytes, const char *what, const uint8_t *p, uint32_t *count,
              std::vector<size_t> *at, std::string *why)
{
    // rec_bytes includes the record's own 4-byte header, which holds the tag in its upper half and
    // the length of the rest in its lower half. An address record of 12 bytes must therefore start
    // with 0x02C30008. Positions are appended to at, which is not cleared here, and point behind
    // the header; a null at only counts.
    tlv_at a;
    if (!r.need(kTagArray, 0, a, what, why))
        return false;
    if (a.len % rec_bytes != 0)
        return fail(why, fmt("%s: %u bytes are not whole records", what, a.len));
    *count = a.len / rec_bytes;
    for (uint32_t i = 0; i < *count; i++) {
        const size_t o = a.val + (size_t)i * rec_bytes;
        const uint32_t h = rd32(p + o);
        if (h >> 16 != tag || (h & 0xFFFF) != rec_bytes - 4)
            return fail(why, fmt("%s: record %u has header 0x%08x", what, i, h));
        if (at != nullptr)
            at->push_back(o + 4);
    }
    return true;
}

}  // namespace

// One TLV of eleven words in a fixed order: each 64-bit address goes low word first, and the tail
// address comes before the head address.
std::vector<uint8_t> wmi_pdev_host_ring_tlvs(const wmi_host_ring_cfg &c)
{
    std::vector<uint8_t> f;
    put32(f, c.pdev_id);
    put32(f, static_cast<uint32_t>(c.base));
    put32(f, static_cast<uint32_t>(c.base >> 32));
    put32(f, c.elems);
    put32(f, static_cast<uint32_t>(c.tail_addr));
    put32(f, static_cast<uint32_t>(c.tail_addr >> 32));
    put32(f, static_cast<uint32_t>(c.head_addr));
    put32(f, static_cast<uint32_t>(c.head_addr >> 32));
    put32(f, c.module_id);
    put32(f, c.buffers_per_event);
    put32(f, c.timeout_ms);
    wmi_tlv_builder t;
    t.add(wmi_pdev_cmd_tag(WMI_HOST_CMD_PDEV_HOST_RING), f.data(), f.size());
    return t.bytes();
}

std::string wmi_pdev_host_ring_line(const wmi_host_ring_cfg &c)
{
    return fmt("ddma ring: pdev %u module %u, %u elements at 0x%llx, head 0x%llx, tail 0x%llx, %u per event, "
               "time-out %u ms",
               c.pdev_id,
               c.module_id,
               c.elems,
               static_cast<unsigned long long>(c.base),
               static_cast<unsigned long long>(c.head_addr),
               static_cast<unsigned long long>(c.tail_addr),
               c.buffers_per_event,
               c.timeout_ms);
}

std::vector<uint8_t> wmi_vdev_spectral_tlvs(uint32_t vdev_id, uint32_t trigger, uint32_t enable, uint32_t mode)
{
    std::vector<uint8_t> f;
    put32(f, vdev_id);
    put32(f, trigger);
    put32(f, enable);
    put32(f, mode);
    wmi_tlv_builder t;
    t.add(kTagSpectralCmd, f.data(), f.size());
    return t.bytes();
}

// The status is read as signed, so a word of 0xFFFFFFFF becomes -1.
bool wmi_ddma_cfg_rsp_decode(const uint8_t *p, size_t n, wmi_ddma_cfg_rsp &out, std::string *why)
{
    tlv_reader r(p, 0, n);
    tlv_at t;
    if (!r.need(kTagCfgRsp, 12, t, "ring answer", why))
        return false;
    out.pdev_id = rd32(p + t.val);
    out.module_id = rd32(p + t.val + 4);
    out.status = static_cast<int32_t>(rd32(p + t.val + 8));
    return r.rest_ok(why);
}

// The count is sent twice, and both copies, the number of addresses and the number of per-buffer
// records must agree. A release refused at its first TLV leaves out untouched; a later refusal
// leaves it partly filled.
bool wmi_ddma_release_decode(const uint8_t *p, size_t n, wmi_ddma_release &out, std::string *why)
{
    tlv_reader r(p, 0, n);
    tlv_at t;
    if (!r.need(kTagRelease, 16, t, "release", why))
        return false;
    out = {};
    out.pdev_id = rd32(p + t.val);
    out.module_id = rd32(p + t.val + 4);
    out.count = rd32(p + t.val + 8);
    if (rd32(p + t.val + 12) != out.count)
        return fail(why, fmt("release: counts %u and %u", out.count, rd32(p + t.val + 12)));
    std::vector<size_t> at;
    uint32_t k = 0;
    if (!array_of(r, kTagAddr, 12, "addresses", p, &k, &at, why))
        return false;
    if (k != out.count)
        return fail(why, fmt("addresses: %u where the count is %u", k, out.count));
    // addrs and addr_hi grow together, so index i means the same buffer in both; take() relies on
    // that.
    for (size_t o : at) {
        out.addr_hi.push_back(rd32(p + o + 4));
        out.addrs.push_back(static_cast<uint64_t>(rd32(p + o + 4)) << 32 | rd32(p + o));
    }
    const bool radar = out.module_id == 3;
    uint32_t m = 0;
    // Four arrays follow whatever the module. Module 3 has its records in the last one, any other
    // module in the first, and the rest must be empty. With module 0 and count 2, the arrays must
    // hold 2, 0, 0 and 0 records.
    for (uint32_t i = 0; i < 4; i++) {
        const bool records = radar ? i == 3 : i == 0;
        uint32_t c = 0;
        if (!array_of(r, radar ? kTagRadar : kTagMeta, radar ? 44 : 52, "metadata", p, &c, nullptr, why))
            return false;
        if (!records && c != 0)
            return fail(why, fmt("metadata array %u holds %u records", i, c));
        if (records)
            m = c;
    }
    if (m != out.count)
        return fail(why, fmt("metadata: %u records where the count is %u", m, out.count));
    out.meta_records = m;
    return r.rest_ok(why);
}

// Three parts must follow the head TLV in this order: the puncture array, of which only the record
// count is kept, the frequency TLV, and the detector array. Of the frequency TLV's nine words the
// first five are read.
bool wmi_sscan_chan_info_decode(const uint8_t *p, size_t n, wmi_sscan_chan_info &out, std::string *why)
{
    tlv_reader r(p, 0, n);
    tlv_at t;
    out = {};
    if (!r.need(kTagChanInfo, 8, t, "channel information", why))
        return false;
    out.pdev_id = rd32(p + t.val);
    out.scan_mode = rd32(p + t.val + 4);
    if (!array_of(r, 0x380, 16, "puncture", p, &out.puncture_records, nullptr, why))
        return false;
    if (!r.need(kTagFreqs, 36, t, "frequencies", why))
        return false;
    out.primary = rd32(p + t.val);
    out.cfreq1 = rd32(p + t.val + 4);
    out.cfreq2 = rd32(p + t.val + 8);
    out.width_code = rd32(p + t.val + 12);
    out.puncture = rd32(p + t.val + 16);
    std::vector<size_t> at;
    uint32_t k = 0;
    if (!array_of(r, kTagDetector, 16, "detectors", p, &k, &at, why))
        return false;
    // A 16-byte detector record is a header and three words, so these reads end exactly at its
    // end.
    for (size_t o : at)
        out.detectors.push_back({rd32(p + o), rd32(p + o + 4), rd32(p + o + 8)});
    return r.rest_ok(why);
}

// Release and channel events carry the pdev id plus one, so their lines subtract 1; the ring
// answer's id is printed as it came.
std::string wmi_ddma_event_detail(const wmi_event &e)
{
    std::string why;
    const uint8_t *p = e.payload.data();
    const size_t n = e.payload.size();
    if (e.id == WMI_HOST_EVT_DMA_RING_CFG_RSP) {
        wmi_ddma_cfg_rsp a;
        if (!wmi_ddma_cfg_rsp_decode(p, n, a, &why))
            return "ddma ring answer: " + why;
        return fmt("ddma ring answer: pdev %u module %u status %d", a.pdev_id, a.module_id, a.status);
    }
    if (e.id == WMI_HOST_EVT_DMA_BUF_RELEASE) {
        wmi_ddma_release a;
        if (!wmi_ddma_release_decode(p, n, a, &why))
            return "ddma release: " + why;
        std::string s =
            fmt("ddma release: pdev %u module %u, %u buffers (%zu bytes):", a.pdev_id - 1, a.module_id, a.count, n);
        for (uint64_t x : a.addrs)
            s += fmt(" 0x%llx", static_cast<unsigned long long>(x));
        return s;
    }
    if (e.id == WMI_HOST_EVT_SSCAN_CHAN_INFO) {
        wmi_sscan_chan_info a;
        if (!wmi_sscan_chan_info_decode(p, n, a, &why))
            return "spectral channel: " + why;
        std::string s = fmt("spectral channel: pdev %u mode %u, %u MHz cfreq1 %u cfreq2 %u width code %u, %zu "
                            "detectors",
                            a.pdev_id - 1,
                            a.scan_mode,
                            a.primary,
                            a.cfreq1,
                            a.cfreq2,
                            a.width_code,
                            a.detectors.size());
        for (const wmi_sscan_detector &d : a.detectors)
            s += fmt(" [%u: %u-%u MHz]", d.index, d.start_mhz, d.end_mhz);
        return s;
    }
    return "";
}

/* ---- the host's ring ------------------------------------------------------------------------ */

bool ddma_host_ring::lay_out(host_mem_alloc &alloc, const hostlink::host_memory &mem, uint32_t elems)
{
    // One element stays free, so a ring of one could never hold a buffer.
    if (elems < 2)
        return false;
    mem_ = &mem;
    n_ = elems;
    base_ = alloc.alloc(8u * elems, 64);
    // The head and tail words share this 8-byte block, head first.
    head_addr_ = alloc.alloc(8, 64);
    tail_addr_ = head_addr_ + 4;
    bufs_ = alloc.alloc(kBufBytes * elems, 4096);
    if (base_ == 0 || head_addr_ == 0 || bufs_ == 0)
        return false;
    free_.clear();
    out_.clear();
    // Buffers lie end to end: with four elements they start at offsets 0, 512, 1024 and 1536. They
    // begin as free, and nothing is posted until post_all() runs.
    for (uint32_t i = 0; i < elems; i++)
        free_.push_back(bufs_ + static_cast<uint64_t>(kBufBytes) * i);
    return true;
}

wmi_host_ring_cfg ddma_host_ring::cfg(uint32_t pdev_id, uint32_t module, uint32_t per_event, uint32_t timeout_ms) const
{
    wmi_host_ring_cfg c;
    c.pdev_id = pdev_id;
    c.base = base_;
    c.elems = n_;
    c.tail_addr = tail_addr_;
    c.head_addr = head_addr_;
    c.module_id = module;
    c.buffers_per_event = per_event;
    c.timeout_ms = timeout_ms;
    return c;
}

// Reads as 0 before lay_out() or when the word cannot be reached, as does tail().
uint32_t ddma_host_ring::head() const
{
    uint32_t v = 0;
    if (const uint8_t *q = mem_ != nullptr ? mem_->at(head_addr_, 4) : nullptr)
        memcpy(&v, q, 4);
    return v;
}

uint32_t ddma_host_ring::tail() const
{
    uint32_t v = 0;
    if (const uint8_t *q = mem_ != nullptr ? mem_->at(tail_addr_, 4) : nullptr)
        memcpy(&v, q, 4);
    return v;
}

// Adds the movement since the last take() to the recorded total without storing it, so it can be
// called at any time. With 8 elements, a last tail of 12 and a tail now at 2, (2 + 16 - 12) % 16
// is 6 words, or 3 elements. The difference is right only for less than one full lap between
// takes.
uint64_t ddma_host_ring::taken() const
{
    if (n_ == 0)
        return 0;
    return tail_moved_ + ((tail() % (2u * n_) + 2u * n_ - last_tail_) % (2u * n_)) / 2u;
}

void ddma_host_ring::post(uint64_t buf)
{
    const uint32_t h = head();
    /* The slots from the tail to the head hold buffers the firmware has
     * not taken into use; one slot stays free so that a full ring is not
     * an empty one.  A buffer with no slot waits for the next release. */
    const uint32_t used = ((h + 2u * n_ - tail() % (2u * n_)) % (2u * n_)) / 2u;
    if (used + 1u >= n_) {
        free_.push_back(buf);
        return;
    }
    // The head already counts 4-byte words, hence the factor 4 for an 8-byte slot.
    uint8_t *slot = mem_->at(base_ + 4u * h, 8);
    uint8_t *b = mem_->at(static_cast<uint32_t>(buf), kBufBytes);
    if (slot == nullptr || b == nullptr)
        return;
    // Clearing removes the report tag of the previous use; otherwise take() and capture_of() would
    // accept an old report as a new one.
    memset(b, 0, kBufBytes);
    const uint32_t lo = static_cast<uint32_t>(buf), hi = static_cast<uint32_t>(buf >> 32);
    memcpy(slot, &lo, 4);
    memcpy(slot + 4, &hi, 4);
    // The buffer is noted as posted and its slot filled before the head moves, because the new
    // head is what offers the element to the other side.
    out_.insert(buf);
    const uint32_t nh = (h + 2u) % (2u * n_);
    memcpy(mem_->at(head_addr_, 4), &nh, 4);
}

void ddma_host_ring::post_all()
{
    // The number of tries is fixed at the start because post() puts a buffer back on free_ when
    // the ring is full; looping until free_ is empty would then never end. After lay_out() with 8
    // elements, 7 buffers are posted and one stays free.
    for (size_t k = free_.size(); k != 0 && !free_.empty(); k--) {
        const uint64_t b = free_.back();
        free_.pop_back();
        post(b);
    }
}

std::string ddma_host_ring::capture_of(uint64_t addr) const
{
    // The lookup uses only the low 32 bits, so the high word is tested separately; otherwise an
    // address above 4 GB would pass for the buffer at its low half.
    const uint8_t *b = mem_ != nullptr ? mem_->at(static_cast<uint32_t>(addr), 16) : nullptr;
    if (b == nullptr || addr >> 32 != 0)
        return fmt("0x%llx is not host memory", static_cast<unsigned long long>(addr));
    uint32_t w[3];
    memcpy(w, b, sizeof w);
    if (w[0] != kReportTag)
        return fmt("0x%llx holds no report", static_cast<unsigned long long>(addr));
    // Words 1 and 2 follow the tag, so 2 and 17 there give "capture 2:17".
    return fmt("capture %u:%u", w[1], w[2]);
}

// Problems are collected in the returned text and do not stop the walk, so one bad address does
// not keep the other buffers from going back. The ring must be laid out, since the tail arithmetic
// divides by its size.
std::string ddma_host_ring::take(const wmi_ddma_release &r)
{
    std::string bad;
    const uint32_t t = tail();
    if (t % 2 != 0 || t >= 2u * n_)
        bad += fmt("tail word %u is not an index; ", t);
    // The total is brought up to date before the addresses are checked, because each is compared
    // with it below.
    tail_moved_ += ((t + 2u * n_ - last_tail_) % (2u * n_)) / 2u;
    last_tail_ = t;
    for (size_t i = 0; i < r.addrs.size(); i++) {
        const uint64_t a = r.addrs[i];
        // Bit 5 of the high word is bit 37 of the address. The address is still looked up
        // unmasked, so the next check sees that bit too.
        if (r.addr_hi[i] & 0x20u)
            bad += fmt("0x%llx carries bit 5 of its high word; ", static_cast<unsigned long long>(a));
        if (out_.count(a) == 0) {
            bad += fmt("0x%llx was not posted or is reported twice; ", static_cast<unsigned long long>(a));
            continue;
        }
        const uint8_t *b = mem_->at(static_cast<uint32_t>(a), 4);
        uint32_t w = 0;
        if (b != nullptr)
            memcpy(&w, b, 4);
        if (w != kReportTag)
            bad += fmt("0x%llx holds no report; ", static_cast<unsigned long long>(a));
        // Erasing at the first mention makes a second mention of the same address in this release
        // fail the lookup above.
        out_.erase(a);
        reported_++;
        // A buffer can only be reported after the tail has passed its element: if the tail has
        // moved past 3 in all, the fourth report is flagged.
        if (tail_moved_ < reported_)
            bad += fmt("%llu reported, the tail moved past %llu; ",
                       static_cast<unsigned long long>(reported_),
                       static_cast<unsigned long long>(tail_moved_));
        free_.push_back(a);
    }
    // Posting waits until the whole list is checked. Done inside the loop, it would put an address
    // back in out_ and a repeat would go unnoticed.
    post_all();
    return bad;
}

}  // namespace host
