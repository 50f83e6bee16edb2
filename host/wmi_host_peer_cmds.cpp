/*
 * The host peer's further peer commands and their answers (the byte
 * layouts are in wmi_host_peer_cmds.h).
 */
#include "host/wmi_host_peer_cmds.h"

#include <cstdio>

#include "host/wmi_host_peer.h"
#include "host/wmi_host_tlv.h"

namespace host {

namespace {

// The three tags mark different array shapes: 0x10 holds bare 32-bit words, 0x12 holds records
// that each start with their own header word, and 0x13 holds equal-sized records without headers.
// A record written under the wrong tag would shift each of its fields by one word.
constexpr uint16_t kTagU32 = 0x10, kTagStruc = 0x12, kTagFixed = 0x13;

using wmi_encode::put32;

void mac_words(const uint8_t mac[6], uint32_t w[2]) { wmi_peer_mac_to_words(mac, w); }

// Inverse of wmi_peer_mac_to_words, used by the decoders. With lo 0x10f50a02 and hi 0x00004020 it
// yields 02:0a:f5:10:20:40. The upper half of hi is ignored.
void words_mac(uint32_t lo, uint32_t hi, uint8_t mac[6])
{
    for (int i = 0; i < 4; i++)
        mac[i] = static_cast<uint8_t>(lo >> (8 * i));
    mac[4] = static_cast<uint8_t>(hi);
    mac[5] = static_cast<uint8_t>(hi >> 8);
}

std::string mac_str(const uint8_t m[6])
{
    return wmi_decode::fmt("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

// Shared body of the width list and the bulk set, which differ only in tag and fixed words. The
// entry count sits in fixed and comes from the caller; it is not checked against entries.size().
std::vector<uint8_t> list_tlvs(uint16_t tag, std::initializer_list<uint32_t> fixed,
                               const std::vector<wmi_peer_list_entry> &entries)
{
    wmi_tlv_builder t;
    t.add_u32(tag, fixed);
    std::vector<uint8_t> arr;
    for (const wmi_peer_list_entry &e : entries) {
        uint32_t w[2];
        mac_words(e.mac, w);
        // Each entry is five words, 20 bytes: the MAC at +0 and +4, a at +8, b at +12 and a
        // closing zero at +16. The zero keeps the entry at its fixed size, as there is no header
        // to tell where the next one starts.
        put32(arr, w[0]);
        put32(arr, w[1]);
        put32(arr, e.a);
        put32(arr, e.b);
        put32(arr, 0);
    }
    // The array element is added even when there are no entries, so the command keeps its two-part
    // layout.
    t.add(kTagFixed, arr.data(), arr.size());
    return t.bytes();
}

}  // namespace

// Like the other builders here, this returns only the TLV bytes. The command id is not among them,
// so the caller has to send them under the id that belongs to the tag.
std::vector<uint8_t> wmi_peer_flush_tids_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t tid_mask)
{
    uint32_t w[2];
    mac_words(mac, w);
    return wmi_tlv_builder().add_u32(0x75, {vdev_id, w[0], w[1], tid_mask}).bytes();
}

std::vector<uint8_t> wmi_peer_set_param_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t param_id, uint32_t value)
{
    uint32_t w[2];
    mac_words(mac, w);
    return wmi_tlv_builder().add_u32(0x76, {vdev_id, w[0], w[1], param_id, value}).bytes();
}

// Add and update share one layout, so only the tag tells them apart. The WDS address comes before
// the peer's MAC, and the vdev id is last instead of first; swapping the two addresses would still
// give a well-formed command with the roles reversed.
std::vector<uint8_t> wmi_peer_wds_tlvs(bool update, const uint8_t wds[6], const uint8_t mac[6], uint32_t flags,
                                       uint32_t vdev_id)
{
    uint32_t a[2], w[2];
    mac_words(wds, a);
    mac_words(mac, w);
    return wmi_tlv_builder().add_u32(update ? 0x7D : 0x77, {a[0], a[1], w[0], w[1], flags, vdev_id}).bytes();
}

std::vector<uint8_t> wmi_peer_remove_wds_tlvs(const uint8_t addr[6], uint32_t vdev_id)
{
    uint32_t a[2];
    mac_words(addr, a);
    return wmi_tlv_builder().add_u32(0x78, {a[0], a[1], vdev_id}).bytes();
}

std::vector<uint8_t> wmi_peer_mcast_group_tlvs(uint32_t flags, const uint8_t mac[6], const uint8_t group[16])
{
    uint32_t w[2];
    mac_words(mac, w);
    uint32_t g[4];
    // add_u32 takes words, so the group address is split into four: bytes 0-3 go to g[0] and bytes
    // 12-15 to g[3]. All 16 bytes are read, so a shorter address needs padding by the caller.
    for (int i = 0; i < 4; i++)
        g[i] = wmi_decode::rd32(group + 4 * i);
    return wmi_tlv_builder().add_u32(0x79, {flags, w[0], w[1], g[0], g[1], g[2], g[3]}).bytes();
}

std::vector<uint8_t> wmi_peer_query_tlvs(const uint8_t mac[6], bool vdev_given, uint32_t vdev_id)
{
    uint32_t w[2];
    mac_words(mac, w);
    // vdev_id is written even when vdev_given is false; the flag word before it says whether it
    // counts.
    return wmi_tlv_builder().add_u32(0x7B, {w[0], w[1], vdev_given ? 1u : 0u, vdev_id}).bytes();
}

// The transmit and receive requests have the same five words. The rx choice must match the one
// later used to decode the answer, because the answers differ in tag and PN length.
std::vector<uint8_t> wmi_peer_pn_request_tlvs(bool rx, uint32_t vdev_id, const uint8_t mac[6], uint32_t key_type,
                                              uint32_t key_ix)
{
    uint32_t w[2];
    mac_words(mac, w);
    return wmi_tlv_builder().add_u32(rx ? 0x8E : 0x89, {vdev_id, w[0], w[1], key_type, key_ix}).bytes();
}

std::vector<uint8_t> wmi_peer_twt_flush_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t tid_map, uint32_t mode,
                                             uint32_t sps)
{
    uint32_t w[2];
    mac_words(mac, w);
    return wmi_tlv_builder().add_u32(0x8F, {vdev_id, w[0], w[1], tid_map, mode, sps}).bytes();
}

std::vector<uint8_t> wmi_peer_reorder_queue_setup_tlvs(uint32_t vdev_id, const uint8_t mac[6], const wmi_reo_queue &q)
{
    uint32_t w[2];
    mac_words(mac, w);
    return wmi_tlv_builder()
        .add_u32(0x82, {vdev_id, w[0], w[1], q.tid, q.addr_lo, q.addr_hi, q.queue_no, q.ba_win, q.ba_win_valid})
        .bytes();
}

std::vector<uint8_t> wmi_peer_reorder_queue_remove_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t tid_mask)
{
    uint32_t w[2];
    mac_words(mac, w);
    return wmi_tlv_builder().add_u32(0x83, {vdev_id, w[0], w[1], tid_mask}).bytes();
}

std::vector<uint8_t> wmi_peer_reorder_queue_list_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t length,
                                                      const std::vector<wmi_reo_queue> &entries)
{
    uint32_t w[2];
    mac_words(mac, w);
    wmi_tlv_builder t;
    t.add_u32(0x93, {vdev_id, w[0], w[1], length});
    std::vector<uint8_t> arr;
    // Seven words per queue make 28 bytes, the last one a constant zero. Two queues thus give 56
    // array bytes, whatever length says in the fixed part.
    for (const wmi_reo_queue &q : entries)
        for (uint32_t v : {q.tid, q.addr_lo, q.addr_hi, q.queue_no, q.ba_win, q.ba_win_valid, 0u})
            put32(arr, v);
    t.add(kTagFixed, arr.data(), arr.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_peer_qdepth_thresh_tlvs(uint32_t vdev_id, const uint8_t mac[6],
                                                 const std::vector<wmi_qdepth_entry> &entries)
{
    uint32_t w[2];
    mac_words(mac, w);
    wmi_tlv_builder t;
    t.add_u32(0x84, {vdev_id, w[0], w[1]});
    std::vector<uint8_t> arr;
    for (const wmi_qdepth_entry &e : entries) {
        // These records go under tag 0x12, so each needs its own header: the tag in the upper half
        // and the byte count in the lower. 0x85 and three 4-byte words give 0x0085000c. A field
        // added to the record has to raise the 12 as well.
        put32(arr, 0x85u << 16 | 12u);
        put32(arr, e.tid);
        put32(arr, e.qtype_mask);
        put32(arr, e.threshold);
    }
    t.add(kTagStruc, arr.data(), arr.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_peer_chan_width_tlvs(int32_t vdev_id, uint32_t count,
                                              const std::vector<wmi_peer_list_entry> &entries)
{
    // The cast turns a vdev id of -1 into 0xffffffff. The count comes first here, while the bulk
    // set puts the vdev id first and the count last.
    return list_tlvs(0x88, {count, static_cast<uint32_t>(vdev_id)}, entries);
}

std::vector<uint8_t> wmi_peer_bulk_set_tlvs(int32_t vdev_id, uint32_t count,
                                            const std::vector<wmi_peer_list_entry> &entries)
{
    return list_tlvs(0x92, {static_cast<uint32_t>(vdev_id), 0, 0, count}, entries);
}

std::vector<uint8_t> wmi_peer_unmap_tlvs(uint32_t count, const std::vector<uint32_t> &ids)
{
    wmi_tlv_builder t;
    t.add_u32(0x8A, {count});
    std::vector<uint8_t> arr;
    for (uint32_t id : ids)
        put32(arr, id);
    t.add(kTagU32, arr.data(), arr.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_vdev_delete_all_peer_tlvs(uint32_t vdev_id, const std::vector<uint32_t> &bitmap)
{
    std::vector<uint8_t> f;
    put32(f, vdev_id);
    // Missing bitmap words are sent as zero up to two, and longer bitmaps go out whole. A bitmap
    // of {4} gives vdev id, 4, 0, and an empty one gives vdev id, 0, 0, which asks for every type.
    for (size_t i = 0; i < (bitmap.size() < 2 ? 2 : bitmap.size()); i++)
        put32(f, i < bitmap.size() ? bitmap[i] : 0);
    return wmi_tlv_builder().add(0x5D, f.data(), f.size()).bytes();
}

std::vector<uint8_t> wmi_vdev_multi_peer_group_tlvs(uint32_t vdev_id, uint32_t pdev_id, uint32_t group_id,
                                                    const std::vector<std::vector<uint8_t>> &macs)
{
    wmi_tlv_builder t;
    t.add_u32(0x63, {vdev_id, pdev_id, group_id});
    std::vector<uint8_t> arr;
    for (const std::vector<uint8_t> &m : macs) {
        // Starting from zeros and stopping at six bytes means that a short address is padded at
        // its end and a long one is cut, so each array entry is exactly two words.
        uint8_t mac[6] = {};
        for (size_t i = 0; i < 6 && i < m.size(); i++)
            mac[i] = m[i];
        uint32_t w[2];
        mac_words(mac, w);
        put32(arr, w[0]);
        put32(arr, w[1]);
    }
    t.add(kTagFixed, arr.data(), arr.size());
    return t.bytes();
}

bool wmi_peer_query_resp_decode(const uint8_t *p, size_t n, wmi_peer_query_resp &out, std::string *why)
{
    using namespace wmi_decode;
    // Clearing out first means that a failure before the fields are read leaves zeros and not an
    // earlier answer's values. A failure in rest_ok at the end comes after they are filled, so
    // callers must go by the return value.
    out = {};
    if (p == nullptr)
        return fail(why, "no bytes");
    tlv_reader r(p, 0, n);
    tlv_at f;
    if (!r.need(0x107, 20, f, "query answer", why))
        return false;
    words_mac(rd32(p + f.val), rd32(p + f.val + 4), out.mac);
    // The word at +8, between the MAC and found, is skipped.
    out.found = rd32(p + f.val + 12);
    out.vdev_id = rd32(p + f.val + 16);
    return r.rest_ok(why);
}

bool wmi_peer_pn_resp_decode(bool rx, const uint8_t *p, size_t n, wmi_peer_pn_resp &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    if (p == nullptr)
        return fail(why, "no bytes");
    // The PN length fixes the expected size: five words plus 8 bytes is 28 for receive, and plus
    // 16 is 36 for transmit. With the 4-byte header these are the 32 and 40 bytes of the events.
    const size_t pn_len = rx ? 8 : 16;
    tlv_reader r(p, 0, n);
    tlv_at f;
    if (!r.need(rx ? 0x42D : 0x307, static_cast<uint16_t>(20 + pn_len), f, rx ? "rx pn answer" : "tx pn answer", why))
        return false;
    out.vdev_id = rd32(p + f.val);
    words_mac(rd32(p + f.val + 4), rd32(p + f.val + 8), out.mac);
    out.key_type = rd32(p + f.val + 12);
    out.key_ix = rd32(p + f.val + 16);
    // The bytes are kept in wire order, least significant first; the text form reverses them.
    out.pn.assign(p + f.val + 20, p + f.val + 20 + pn_len);
    return r.rest_ok(why);
}

bool wmi_vdev_delete_all_resp_decode(const uint8_t *p, size_t n, wmi_vdev_delete_all_resp &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    if (p == nullptr)
        return fail(why, "no bytes");
    tlv_reader r(p, 0, n);
    tlv_at f;
    // The 12 bytes cover three words, of which the third is not read.
    if (!r.need(0x33, 12, f, "delete-all response", why))
        return false;
    out.vdev_id = rd32(p + f.val);
    out.status = rd32(p + f.val + 4);
    return r.rest_ok(why);
}

bool wmi_peer_wds_addr_evt_decode(const uint8_t *p, size_t n, wmi_peer_wds_addr_evt &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    if (p == nullptr)
        return fail(why, "no bytes");
    tlv_reader r(p, 0, n);
    tlv_at f;
    // The 20 bytes cover the kind and the two addresses, the only words read here.
    if (!r.need(0x1D9, 20, f, "wds address", why))
        return false;
    out.kind = rd32(p + f.val);
    words_mac(rd32(p + f.val + 4), rd32(p + f.val + 8), out.next_hop);
    words_mac(rd32(p + f.val + 12), rd32(p + f.val + 16), out.sta);
    return r.rest_ok(why);
}

// Picks the decoder by event id. Some of these ids are also command ids, such as 0x6004 for set
// parameter and for the query answer, so this must be given events only. A decoding failure
// becomes part of the text, with the reason from why.
std::string wmi_peer_cmd_event_detail(const wmi_event &e)
{
    std::string why;
    const uint8_t *p = e.payload.data();
    const size_t n = e.payload.size();
    if (e.id == WMI_HOST_EVT_PEER_QUERY_RESP) {
        wmi_peer_query_resp q;
        if (!wmi_peer_query_resp_decode(p, n, q, &why))
            return "peer query resp: malformed: " + why;
        return "peer query resp: " + mac_str(q.mac) + " found " + std::to_string(q.found) + " vdev " +
               std::to_string(q.vdev_id);
    }
    if (e.id == WMI_HOST_EVT_PEER_TX_PN_RESP || e.id == WMI_HOST_EVT_PEER_RX_PN_RESP) {
        const bool rx = e.id == WMI_HOST_EVT_PEER_RX_PN_RESP;
        const std::string what = rx ? "peer rx pn resp: " : "peer tx pn resp: ";
        wmi_peer_pn_resp r;
        if (!wmi_peer_pn_resp_decode(rx, p, n, r, &why))
            return what + "malformed: " + why;
        std::string pn;
        // Walks from the last byte to the first so that the number reads most significant first.
        // The test compares before it decrements, which lets the unsigned index reach 0 and stop.
        // Receive bytes 01 00 00 00 00 00 00 00 print as 0000000000000001.
        for (size_t i = r.pn.size(); i-- > 0;)
            pn += wmi_decode::fmt("%02x", r.pn[i]);
        return what + "vdev " + std::to_string(r.vdev_id) + " " + mac_str(r.mac) + " key type " +
               std::to_string(r.key_type) + " index " + std::to_string(r.key_ix) + " pn " + pn;
    }
    if (e.id == WMI_HOST_EVT_PEER_WDS_ADDR) {
        wmi_peer_wds_addr_evt w;
        if (!wmi_peer_wds_addr_evt_decode(p, n, w, &why))
            return "peer wds address: malformed: " + why;
        return "peer wds address: " + mac_str(w.sta) + " behind " + mac_str(w.next_hop) + " kind " +
               std::to_string(w.kind);
    }
    if (e.id == WMI_HOST_EVT_VDEV_DELETE_ALL_PEER_RESP) {
        wmi_vdev_delete_all_resp d;
        if (!wmi_vdev_delete_all_resp_decode(p, n, d, &why))
            return "delete all peer resp: malformed: " + why;
        return "delete all peer resp: vdev " + std::to_string(d.vdev_id) + " status " + std::to_string(d.status);
    }
    return "";
}

// The arguments are the peer's MAC and then the address behind it, but the text names the address
// first.
std::string wmi_peer_wds_line(uint32_t vdev_id, const uint8_t mac[6], const uint8_t addr[6])
{
    return "peer add wds: vdev " + std::to_string(vdev_id) + " " + mac_str(addr) + " behind " + mac_str(mac);
}

std::string wmi_peer_set_param_line(uint32_t vdev_id, const uint8_t mac[6], uint32_t param_id, uint32_t value)
{
    std::string s =
        "peer set param: vdev " + std::to_string(vdev_id) + " " + mac_str(mac) + " param " + std::to_string(param_id);
    if (param_id == WMI_HOST_PEER_PARAM_AUTHORIZE)
        s += " (authorize)";
    return s + " value " + std::to_string(value);
}

std::string wmi_peer_reorder_queue_line(uint32_t vdev_id, const uint8_t mac[6], const wmi_reo_queue &q)
{
    char b[96];
    // The high address half is printed before the low one, the reverse of the struct and of the
    // command's words. The halves are not zero-padded, so the colon is needed to tell them apart.
    snprintf(b,
             sizeof b,
             " tid %u queue 0x%x:0x%x number %u window %u valid %u",
             q.tid,
             q.addr_hi,
             q.addr_lo,
             q.queue_no,
             q.ba_win,
             q.ba_win_valid);
    return "peer reorder queue setup: vdev " + std::to_string(vdev_id) + " " + mac_str(mac) + b;
}

std::string wmi_peer_reorder_remove_line(uint32_t vdev_id, const uint8_t mac[6], uint32_t tid_mask)
{
    char b[24];
    // The longest text, with eight hex digits, is 16 characters and fits with its terminator.
    snprintf(b, sizeof b, " tids 0x%x", tid_mask);
    return "peer reorder queue remove: vdev " + std::to_string(vdev_id) + " " + mac_str(mac) + b;
}

std::string wmi_peer_qdepth_line(uint32_t vdev_id, const uint8_t mac[6], const wmi_qdepth_entry &e)
{
    char b[64];
    // The largest values give 59 characters, so the buffer has a few bytes to spare; longer
    // wording needs a larger one.
    snprintf(b, sizeof b, " tid %u queue types 0x%x threshold %u", e.tid, e.qtype_mask, e.threshold);
    return "peer drop threshold: vdev " + std::to_string(vdev_id) + " " + mac_str(mac) + b;
}

std::string wmi_peer_query_line(const uint8_t mac[6], bool vdev_given, uint32_t vdev_id)
{
    return "peer query: " + mac_str(mac) + (vdev_given ? " vdev " + std::to_string(vdev_id) : " any vdev");
}

std::string wmi_vdev_delete_all_line(uint32_t vdev_id, const std::vector<uint32_t> &bitmap)
{
    // Starts true so that an empty bitmap reads as "all", in line with the two zero words the
    // builder sends for it. With {4}, the first word clears it and the line ends in "types
    // 0x00000004".
    bool all = true;
    std::string types;
    for (size_t i = 0; i < bitmap.size(); i++) {
        if (i < 2 && bitmap[i] != 0)
            all = false;
        types += wmi_decode::fmt("%s0x%08x", i ? " " : "", bitmap[i]);
    }
    return "delete all peers: vdev " + std::to_string(vdev_id) + " types " + (all ? "all" : types);
}

}  // namespace host
