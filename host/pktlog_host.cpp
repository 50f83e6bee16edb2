/*
 * The host peer's packet log: fragment reassembly and record decoding
 * (see pktlog_host.h).
 */
#include "host/pktlog_host.h"

#include <cstdio>
#include <cstring>

#include "host/wmi_host.h"
#include "host/wmi_host_pdev.h"
#include "host/wmi_host_vdev.h"

namespace host {

namespace {

// Turns the image's packet-log messages into records and the records into text. Messages go to a
// reassembler, which joins fragments until a record is complete; the receiver keeps one per way,
// so that interleaved ways do not break each other's sequence, and gathers the finished records in
// one list. Decoders then recognise a record by type, subtype and length, and return false on a
// mismatch, so the line builder can try one after another and fall back to raw words. The
// decode-info event and the WMI command bodies are handled here too, without any shared state.
uint32_t rd32(const uint8_t *p)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by
    // 24 would reach the sign bit. Reading bytes also frees callers from alignment, which the
    // fields at odd offsets need.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

// digits is a minimum width, not a limit: 0xa with 3 digits gives 0x00a, while a wider value is
// printed whole. With digits up to 8 the longest text is 10 characters and fits the buffer.
std::string hexs(uint32_t v, int digits)
{
    char b[16];
    snprintf(b, sizeof b, "0x%0*x", digits, v);
    return b;
}

}  // namespace

// Between calls, open_ says whether cur_ holds an unfinished record. True comes only with the
// fragment that completes a record; false covers both a refused message and an accepted fragment
// with more to follow, and bad() tells these apart.
bool pktlog_reassembler::feed(const uint8_t *p, size_t n)
{
    // The length test comes before any read, so everything up to the fragment's data can be
    // indexed below. A message refused here leaves an open record as it was.
    if (p == nullptr || n < PKTLOG_HOST_HDR || p[0] != PKTLOG_HOST_HTT_TYPE) {
        bad_++;
        return false;
    }
    const uint32_t htt = rd32(p);
    // The size is that of the whole record plus 48 header bytes, not of this fragment: a record of
    // 2880 bytes carries 2928 in each of its fragments. Being 16 bits wide, it also bounds what
    // cur_ can grow to.
    const uint32_t payload = htt >> 16;
    // h is the packet-log header behind the 4-byte HTT word; the h offsets below count from there.
    const uint8_t *h = p + 4;
    const uint32_t flen = rd16(h + 6);
    const uint32_t meta = rd32(h + 12);
    // Below 48 the later payload - 48 would wrap around to a huge total. The fragment's length is
    // held against the bytes that really arrived, since the copy relies on it; bytes beyond it are
    // ignored.
    if (payload < 48 || flen > n - PKTLOG_HOST_HDR) {
        bad_++;
        open_ = false;
        return false;
    }
    fragments_++;
    const uint32_t index = meta & 7u;
    const bool more = (meta & 8u) != 0;
    // With nothing open, only index 0 may start a record, so after a loss the remaining pieces are
    // refused here. The first fragment alone supplies the missed count, timestamp, count and
    // subtype.
    if (!open_) {
        if (index != 0) {
            bad_++;
            return false;
        }
        cur_ = pktlog_record{};
        cur_.type = h[4];
        cur_.pdev = (uint8_t)(htt >> 8);
        cur_.missed = rd16(h + 2);
        cur_.timestamp = rd32(h + 8);
        cur_.count = (uint8_t)(meta >> 16);
        cur_.subtype = (uint8_t)(meta >> 24);
        total_ = payload - 48;
        next_index_ = 0;
        open_ = true;
    }
    // A first fragment passes the index, type and total tests by construction, but its length is
    // still checked. next_index_ counts on without wrapping while the message has three bits: the
    // ninth fragment arrives with index 0 and matches 8 & 7. The sum is tested before the copy, so
    // cur_ never exceeds total_.
    if (index != (next_index_ & 7u) || h[4] != cur_.type || payload - 48 != total_ ||
        cur_.data.size() + flen > total_) {
        bad_++;
        open_ = false;
        return false;
    }
    cur_.data.insert(cur_.data.end(), p + PKTLOG_HOST_HDR, p + PKTLOG_HOST_HDR + flen);
    cur_.fragments++;
    next_index_++;
    if (more)
        return false;
    open_ = false;
    // The last fragment must bring the data exactly to the announced size; too much was refused
    // above, so this catches a record that ended short.
    if (cur_.data.size() != total_) {
        bad_++;
        return false;
    }
    // cur_ is left moved-from, which is harmless because open_ is already false and the next first
    // fragment assigns a fresh record.
    records_.push_back(std::move(cur_));
    return true;
}

// The way's reassembler has just appended the completed record, so it is the last one in its list;
// copying it at once gives the order of completion across both ways.
bool pktlog_receiver::feed(pktlog_way way, const uint8_t *p, size_t n)
{
    pktlog_reassembler &r = way == pktlog_way::PIPE ? pipe_ : htt_;
    if (!r.feed(p, n))
        return false;
    records_.push_back(r.records().back());
    return true;
}

namespace {
/* The text in a NUL-terminated field of n bytes; false when it has no NUL. */
bool field_text(const uint8_t *p, size_t n, std::string &out)
{
    // The search stays inside the field, so a text without an end cannot run into the next field.
    // A NUL in the first byte gives an empty text and still succeeds.
    const void *nul = memchr(p, 0, n);
    if (nul == nullptr)
        return false;
    out.assign(reinterpret_cast<const char *>(p), static_cast<const uint8_t *>(nul) - p);
    return true;
}
}  // namespace

bool pktlog_decode_info_decode(const uint8_t *p, size_t n, pktlog_decode_info &out)
{
    if (p == nullptr || n < PKTLOG_HOST_DECODE_INFO_BYTES)
        return false;
    const uint32_t hdr = rd32(p);
    // The TLV header has the tag in its upper half and the length after the header in its lower
    // half: 92 - 4 = 88. Bytes following the TLV are accepted.
    if ((hdr >> 16) != PKTLOG_HOST_TAG_DECODE_INFO || (hdr & 0xFFFFu) != PKTLOG_HOST_DECODE_INFO_BYTES - 4)
        return false;
    // Decoding goes into a local, so out stays untouched when either text turns out to be
    // unterminated.
    pktlog_decode_info d;
    d.pdev_id = rd32(p + 4);
    if (!field_text(p + 8, 40, d.version) || !field_text(p + 48, 40, d.chip))
        return false;
    d.word = rd32(p + 88);
    out = std::move(d);
    return true;
}

// An empty result means the event is a different one; a decode-info event that does not decode
// still gives a text.
std::string wmi_pktlog_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_PKTLOG_DECODE_INFO)
        return "";
    pktlog_decode_info d;
    if (!pktlog_decode_info_decode(e.payload.data(), e.payload.size(), d))
        return "pktlog decode info: malformed";
    return "pktlog decode info: pdev " + std::to_string(d.pdev_id) + " version " + d.version + " chip " + d.chip +
           " word " + std::to_string(d.word);
}

std::vector<uint8_t> wmi_pktlog_enable_tlvs(uint32_t pdev_id, uint32_t evlist, uint32_t enable)
{
    return wmi_pdev_words_tlvs(WMI_HOST_CMD_PKTLOG_ENABLE, {pdev_id, evlist, enable});
}

std::vector<uint8_t> wmi_pktlog_disable_tlvs(uint32_t pdev_id)
{
    return wmi_pdev_words_tlvs(WMI_HOST_CMD_PKTLOG_DISABLE, {pdev_id});
}

std::vector<uint8_t> wmi_pktlog_filter_tlvs(uint32_t pdev_id, uint32_t enable, uint32_t type,
                                            const std::vector<std::vector<uint8_t>> &macs)
{
    wmi_tlv_builder t;
    // The count is the number of addresses, not of bytes: two addresses give 2 here and 16 bytes
    // in the array below.
    t.add_u32(wmi_pdev_cmd_tag(WMI_HOST_CMD_PKTLOG_FILTER), {pdev_id, enable, type, (uint32_t)macs.size()});
    std::vector<uint8_t> arr;
    for (const std::vector<uint8_t> &m : macs) {
        // Each address takes a zeroed 8-byte slot: a shorter one is padded with zeros, a longer
        // one is cut after 6 bytes, so the slots stay aligned with the count.
        std::vector<uint8_t> one(8, 0);
        for (size_t i = 0; i < m.size() && i < 6; i++)
            one[i] = m[i];
        arr.insert(arr.end(), one.begin(), one.end());
    }
    t.add(WMI_HOST_TAG_ARRAY_BYTE, arr.data(), arr.size());
    return t.bytes();
}

std::vector<pktlog_trace_rec> pktlog_trace_records(const pktlog_record &r)
{
    std::vector<pktlog_trace_rec> out;
    // The condition asks for a whole record at off, so a tail of under 48 bytes is skipped: 100
    // bytes give two records and leave 4 unread. Only the first two words of each are decoded.
    for (size_t off = 0; off + PKTLOG_HOST_TRACE_REC <= r.data.size(); off += PKTLOG_HOST_TRACE_REC) {
        const uint32_t w0 = rd32(&r.data[off]);
        out.push_back({w0 & 0x1FFFu, (w0 >> 13) & 7u, w0 >> 30, rd32(&r.data[off + 4])});
    }
    return out;
}

bool pktlog_pilot_evm_decode(const pktlog_record &r, pktlog_pilot_evm &out)
{
    // The ANI record has the same type and subtype, so the exact length is what separates the two;
    // it also covers the fixed offsets below.
    if (r.type != PKTLOG_HOST_TYPE_PILOT_EVM || r.subtype != 0 || r.data.size() != PKTLOG_HOST_PILOT_EVM_BYTES)
        return false;
    const uint8_t *d = r.data.data();
    out = pktlog_pilot_evm{};
    memcpy(out.mac, d, 6);
    out.ppdu_id = (uint16_t)(d[6] | d[7] << 8);
    out.streams = d[8];
    out.pilots = d[9];
    // The 32 values lie stream by stream: i = 17 reads byte 27 into pilot[1][1].
    for (size_t i = 0; i < 32; i++)
        out.pilot[i / 16][i % 16] = (int8_t)d[10 + i];
    for (size_t k = 0; k < 2; k++) {
        out.min_db[k] = (int8_t)d[42 + k];
        out.max_db[k] = (int8_t)d[44 + k];
        out.mean_db[k] = (int8_t)d[46 + k];
    }
    return true;
}

bool pktlog_tpc_decode(const pktlog_record &r, pktlog_tpc &out)
{
    if (r.type != PKTLOG_HOST_TYPE_PILOT_EVM || r.subtype != PKTLOG_HOST_SUBTYPE_TPC ||
        r.data.size() != PKTLOG_HOST_TPC_BYTES)
        return false;
    const uint8_t *d = r.data.data();
    // The bytes are joined as unsigned and then reinterpreted, so 0xFF 0xFF reads as -1. The
    // lambdas take byte offsets and check nothing; the length test above covers them.
    auto s16 = [d](size_t at) { return (int16_t)(uint16_t)(d[at] | d[at + 1] << 8); };
    auto u16 = [d](size_t at) { return (uint16_t)(d[at] | d[at + 1] << 8); };
    out = pktlog_tpc{};
    out.glut = u16(1);
    // Chains sit next to each other, 2 bytes apart: the final power of chain 0 is at 20, that of
    // chain 1 at 22.
    for (size_t k = 0; k < 2; k++) {
        out.target[k] = s16(4 + 2 * k);
        out.ctl[k] = s16(8 + 2 * k);
        out.reg[k] = s16(12 + 2 * k);
        out.final_pwr[k] = s16(20 + 2 * k);
    }
    out.rc_flags = rd32(d + 88);
    out.rt_idx = d[92];
    out.rate_code = d[93];
    out.scaled = s16(94);
    out.chains = d[96];
    out.streams = d[97];
    out.mcs = d[98] & 0x1Fu;
    out.mhz = u16(102);
    out.center1 = u16(104);
    out.phy_mode = u16(106);
    out.tx_mode = d[111];
    out.power_mode = d[113];
    return true;
}

bool pktlog_ani_decode(const pktlog_record &r, pktlog_ani &out)
{
    if (r.type != PKTLOG_HOST_TYPE_PILOT_EVM || r.subtype != 0 || r.data.size() != PKTLOG_HOST_ANI_BYTES)
        return false;
    out = pktlog_ani{};
    out.phy_id = r.data[0];
    out.level = r.data[1];
    // The words end at byte 4 + 47 * 4 = 192; the rest of the 264 bytes is not decoded.
    for (size_t i = 0; i < PKTLOG_HOST_ANI_WORDS; i++)
        out.stats[i] = rd32(&r.data[4 + 4 * i]);
    return true;
}

// Never returns null: the line builder looks at the first character to see whether a subtype has a
// name.
const char *pktlog_sched_subtype_name(uint8_t subtype)
{
    switch (subtype) {
    case 0: return "tid registration";
    case 2: return "schedule completion";
    case 3: return "qos candidates";
    case 4: return "qos result";
    case 5: return "qos containers";
    case 7: return "eligibility";
    case 12: return "tx mode evaluation";
    case 9: return "ul tpc";
    case 15: return "user tx records";
    default: return "";
    }
}

bool pktlog_sched_elig_decode(const pktlog_record &r, pktlog_sched_elig &out)
{
    if (r.type != PKTLOG_HOST_TYPE_SCHED || r.subtype != PKTLOG_HOST_SCHED_ELIG || r.data.size() < 12)
        return false;
    const uint32_t n = rd32(&r.data[0]);
    // Entries are 4 bytes each after the 12-byte header. Dividing the room, rather than
    // multiplying the count, keeps a huge count from overflowing past the test: 20 bytes leave
    // room for 2 entries.
    if (n > (r.data.size() - 12) / 4)
        return false;
    const uint32_t w1 = rd32(&r.data[4]);
    out.entries = n;
    // One word holds both counts and the ac: bits 0-14, bits 15-29 and bits 30-31.
    out.ineligible = w1 & 0x7FFFu;
    out.eligible = (w1 >> 15) & 0x7FFFu;
    out.ac = w1 >> 30;
    out.downlink = rd32(&r.data[8]) & 1u;
    return true;
}

bool pktlog_ul_tpc_decode(const pktlog_record &r, pktlog_ul_tpc &out)
{
    if (r.type != PKTLOG_HOST_TYPE_SCHED || r.subtype != PKTLOG_HOST_SCHED_UL_TPC ||
        r.data.size() != PKTLOG_HOST_SCHED_UL_TPC_BYTES)
        return false;
    const uint8_t *d = r.data.data();
    out.ppdu = rd32(d) & 0xFFFFFFu;
    out.aid = rd16(d + 4);
    // The cast to int16_t before widening keeps the sign: 0xFFD8 becomes -40 rather than 65496.
    out.rssi = (int16_t)rd16(d + 6);
    out.chain_adj = (int16_t)rd16(d + 8);
    out.adj2 = (int16_t)rd16(d + 10);
    out.ref_inst = (int16_t)rd16(d + 12);
    out.ref = (int16_t)rd16(d + 14);
    out.err = (int16_t)rd16(d + 16);
    out.fd = (int16_t)rd16(d + 18);
    out.target = (int8_t)d[20];
    out.headroom = d[21];
    out.type = d[22];
    out.mcs = d[23];
    out.nss = d[24];
    out.min_pwr = d[25];
    out.valid = d[26];
    return true;
}

// Builds the common prefix, then appends the text of the first decoder that accepts the record.
// The trace and scheduler types are handled first; whatever nothing accepts ends in the hex dump.
std::string pktlog_record_line(const pktlog_record &r)
{
    std::string s = "pktlog type " + std::to_string(r.type) + " pdev " + hexs(r.pdev, 2) + " len " +
                    std::to_string(r.data.size()) + " in " + std::to_string(r.fragments) +
                    (r.fragments == 1 ? " fragment" : " fragments");
    if (r.missed != 0)
        s += " (" + std::to_string(r.missed) + " missed before)";
    if (r.type == PKTLOG_HOST_TYPE_TRACE) {
        std::vector<pktlog_trace_rec> t = pktlog_trace_records(r);
        s += ": " + std::to_string(t.size()) + " trace records";
        if (!t.empty())
            s += ", first module " + hexs(t[0].module, 3) + " event " + hexs(t[0].event_id, 8);
        return s;
    }
    s += ", subtype " + std::to_string(r.subtype);
    // A named subtype without a decoder, or one whose record fails to decode, keeps its name and
    // falls through to the hex dump.
    if (r.type == PKTLOG_HOST_TYPE_SCHED && *pktlog_sched_subtype_name(r.subtype) != 0) {
        s += std::string(" (sched ") + pktlog_sched_subtype_name(r.subtype) + ")";
        pktlog_ul_tpc u;
        if (pktlog_ul_tpc_decode(r, u)) {
            char b[224];
            snprintf(b,
                     sizeof(b),
                     ": ul tpc ppdu 0x%06x aid %u rssi %d chain_adj %d adj2 %d ref_inst %d ref %d err %d fd %d "
                     "target %d headroom %u type %u mcs %u nss %u min_pwr %u valid %u",
                     u.ppdu,
                     u.aid,
                     u.rssi,
                     u.chain_adj,
                     u.adj2,
                     u.ref_inst,
                     u.ref,
                     u.err,
                     u.fd,
                     u.target,
                     u.headroom,
                     u.type,
                     u.mcs,
                     u.nss,
                     u.min_pwr,
                     u.valid);
            return s + b;
        }
        pktlog_sched_elig g;
        if (pktlog_sched_elig_decode(r, g))
            return s + ": " + std::to_string(g.entries) + " entries, eligible " + std::to_string(g.eligible) +
                   " ineligible " + std::to_string(g.ineligible) + " ac " + std::to_string(g.ac) +
                   (g.downlink ? " downlink" : " uplink");
    }
    pktlog_pilot_evm e;
    if (pktlog_pilot_evm_decode(r, e)) {
        char b[96];
        snprintf(b,
                 sizeof(b),
                 ": pilot evm mac %02x:%02x:%02x:%02x:%02x:%02x ppdu %u streams %u pilots %u",
                 e.mac[0],
                 e.mac[1],
                 e.mac[2],
                 e.mac[3],
                 e.mac[4],
                 e.mac[5],
                 e.ppdu_id,
                 e.streams,
                 e.pilots);
        s += b;
        // Limited to two streams because the record has values for no more, although its stream
        // count may be higher.
        for (uint32_t k = 0; k < 2 && k < e.streams; k++) {
            snprintf(b, sizeof(b), ", stream %u min %d max %d mean %d dB", k, e.min_db[k], e.max_db[k], e.mean_db[k]);
            s += b;
        }
        return s;
    }
    pktlog_ani a;
    if (pktlog_ani_decode(r, a)) {
        s += ": ani phy " + std::to_string(a.phy_id) + " level " + std::to_string(a.level) + " stats";
        // Only the first 8 of the 47 words are printed, to keep the line short; the trailing dots
        // mark the cut.
        for (size_t i = 0; i < 8; i++)
            s += " " + hexs(a.stats[i], 8);
        return s + " ...";
    }
    pktlog_tpc t;
    if (pktlog_tpc_decode(r, t)) {
        char b[192];
        snprintf(b,
                 sizeof(b),
                 ": tpc rtIdx %u rate 0x%02x chains %u streams %u %u MHz glut %u target %d/%d ctl %d/%d reg %d/%d "
                 "final %d/%d",
                 t.rt_idx,
                 t.rate_code,
                 t.chains,
                 t.streams,
                 t.mhz,
                 t.glut,
                 t.target[0],
                 t.target[1],
                 t.ctl[0],
                 t.ctl[1],
                 t.reg[0],
                 t.reg[1],
                 t.final_pwr[0],
                 t.final_pwr[1]);
        return s + b;
    }
    if (!r.data.empty()) {
        s += ":";
        // Prints at most 8 whole words, read as little-endian; a tail of under 4 bytes is left
        // out, though len above still counts it.
        for (size_t i = 0; i + 4 <= r.data.size() && i < 32; i += 4)
            s += " " + hexs(rd32(&r.data[i]), 8);
    }
    return s;
}

}  // namespace host
