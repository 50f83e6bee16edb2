// The host peer's statistics commands and the decoders of their events.
#include "host/wmi_host_stats.h"

#include "host/wmi_host_pdev.h"
#include "host/wmi_host_tlv.h"

namespace host {

using namespace wmi_decode;

namespace {

// Writes the low byte first by shifting, so the result does not depend on the host's byte order:
// 0x12345678 becomes 78 56 34 12.
void put(std::vector<uint8_t> &b, uint32_t w)
{
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

// The first address byte lands in the low bits: 02:0a:f5:00:00:01 gives 0x00f50a02 here and 0x0100
// from mac_w1. The cast on m[3] keeps a byte of 0x80 or more from being shifted into the sign bit
// of an int.
uint32_t mac_w0(const uint8_t *m) { return m[0] | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24; }
uint32_t mac_w1(const uint8_t *m) { return m[4] | m[5] << 8; }
// The inverse of mac_w0 and mac_w1. The upper 16 bits of w1 carry no address bytes and are
// ignored; m must have room for six bytes.
void mac_of(uint32_t w0, uint32_t w1, uint8_t *m)
{
    for (int i = 0; i < 4; i++)
        m[i] = static_cast<uint8_t>(w0 >> (8 * i));
    m[4] = static_cast<uint8_t>(w1);
    m[5] = static_cast<uint8_t>(w1 >> 8);
}
std::vector<uint8_t> words_bytes(const std::vector<uint32_t> &w)
{
    std::vector<uint8_t> b;
    for (uint32_t x : w)
        put(b, x);
    return b;
}
std::string mac_text(const uint8_t *m)
{
    return fmt("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

constexpr uint16_t kTagBytes = 0x11;
constexpr uint16_t kTagU32 = 0x10;

}  // namespace

// The peer address takes two words in the middle of the list, so the pdev id is the fifth word and
// not the fourth. Moving an entry shifts the ones after it.
std::vector<uint8_t> wmi_stats_req_tlvs(const wmi_stats_req &r)
{
    return wmi_pdev_words_tlvs(
        WMI_HOST_CMD_REQUEST_STATS,
        {r.bitmap, r.vdev_id, mac_w0(r.peer), mac_w1(r.peer), r.pdev_id, r.period_ms, r.retry_limit});
}

std::vector<uint8_t> wmi_link_stats_tlvs(uint32_t req_id, uint32_t type, uint32_t vdev_id)
{
    return wmi_pdev_words_tlvs(WMI_HOST_CMD_LINK_STATS, {req_id, type, vdev_id});
}

// The three id lists share one tag, so only their order (pdevs, vdevs, peer addresses) tells them
// apart. For that reason an empty list is still added, as a TLV with no value bytes.
std::vector<uint8_t> wmi_cp_stats_tlvs(const wmi_cp_stats_req &r)
{
    wmi_tlv_builder t;
    t.add_u32(wmi_pdev_cmd_tag(WMI_HOST_CMD_CP_STATS), {r.bitmap, r.req_id, r.action, r.period});
    std::vector<uint8_t> a = words_bytes(r.pdev_ids), v = words_bytes(r.vdev_ids), m;
    // Addresses shorter than six bytes are dropped without an error, so the array can hold fewer
    // entries than r.peers; of longer ones the first six bytes are used. Two words are written per
    // address, 8 bytes.
    for (const auto &p : r.peers)
        if (p.size() >= 6) {
            put(m, mac_w0(p.data()));
            put(m, mac_w1(p.data()));
        }
    t.add(kTagU32, a.data(), a.size());
    t.add(kTagU32, v.data(), v.size());
    t.add(kTagU32, m.data(), m.size());
    return t.bytes();
}

// Built like the control-path request but with one id list, which is added even when empty.
std::vector<uint8_t> wmi_halphy_stats_tlvs(uint32_t bitmap, uint32_t req_id, uint32_t action,
                                           const std::vector<uint32_t> &pdev_ids)
{
    wmi_tlv_builder t;
    t.add_u32(wmi_pdev_cmd_tag(WMI_HOST_CMD_HALPHY_STATS), {bitmap, req_id, action});
    std::vector<uint8_t> a = words_bytes(pdev_ids);
    t.add(kTagU32, a.data(), a.size());
    return t.bytes();
}

// Walks the event strictly in TLV order, since the reader only moves forward: fixed part, packed
// records, per-chain records, extended peers, three further record arrays and an optional air-time
// estimate. The report is cleared first and filled along the way, so after a false return it may
// be half filled and must not be used.
bool wmi_stats_report_decode(const uint8_t *p, size_t n, wmi_stats_report &o, std::string *why)
{
    o = wmi_stats_report{};
    tlv_reader in(p, 0, n);
    tlv_at f, b, cnt, ch, e0, xp, b15, b16, e1, b18;
    if (!in.need(0x46, 60, f, "fixed part", why))
        return false;
    const uint8_t *w = p + f.val;
    // The last word read here, at offset 44, ends at byte 48, inside the 60 bytes asked for. Words
    // at 16 to 27 are not kept.
    o.present = rd32(w);
    o.n_dev = rd32(w + 4);
    o.n_vdev = rd32(w + 8);
    o.n_peer = rd32(w + 12);
    o.pdev_id = rd32(w + 28);
    o.n_short = rd32(w + 32);
    o.n_ext = rd32(w + 36);
    o.n_xpeer = rd32(w + 40);
    o.last_word = rd32(w + 44);
    if (!in.need(kTagBytes, 0, b, "record bytes", why))
        return false;
    // Extensions come for no peer or for all of them. The peer loop below depends on this, as it
    // uses one stride for the whole list.
    if (o.n_ext != 0 && o.n_ext != o.n_peer)
        return fail(why, fmt("%u peer extensions for %u peers", o.n_ext, o.n_peer));
    // The counts come from the event, so the sum is done in 64 bits. In 32 bits, 17895698 device
    // records of 240 bytes would wrap to 224 and could match a short TLV. One device, two vdevs
    // and one peer without extension need 240 + 328 + 20 = 588 bytes.
    const uint64_t want = 240ull * o.n_dev + 164ull * o.n_vdev + 12ull * o.n_short + 20ull * o.n_peer + 44ull * o.n_ext;
    if (want != b.len)
        return fail(why, fmt("record bytes: %u, the counts give %llu", b.len, static_cast<unsigned long long>(want)));
    // The records have no headers of their own; r steps through them by fixed sizes, in the order
    // devices, vdevs, short records, peers. The exact length match above is what keeps these loops
    // inside the TLV, so a changed record size must be changed there too.
    const uint8_t *r = p + b.val;
    for (uint32_t i = 0; i < o.n_dev; i++, r += 240) {
        std::vector<uint32_t> d;
        for (uint32_t k = 0; k < 60; k++)
            d.push_back(rd32(r + 4 * k));
        o.devs.push_back(d);
    }
    for (uint32_t i = 0; i < o.n_vdev; i++, r += 164) {
        wmi_stats_vdev v;
        v.vdev_id = rd32(r);
        v.bcn_snr = static_cast<int32_t>(rd32(r + 4));
        v.data_snr = static_cast<int32_t>(rd32(r + 8));
        // The four transmit counts sit at bytes 12 to 27, directly before the sum at 28, and the
        // retries at 48 to 63. The rest of the 164 bytes is skipped.
        for (int k = 0; k < 4; k++) {
            v.tx[k] = rd32(r + 12 + 4 * k);
            v.retries[k] = rd32(r + 48 + 4 * k);
        }
        v.ac_sum = rd32(r + 28);
        o.vdevs.push_back(v);
    }
    for (uint32_t i = 0; i < o.n_short; i++, r += 12)
        o.shorts.push_back({rd32(r), rd32(r + 4), rd32(r + 8)});
    for (uint32_t i = 0; i < o.n_peer; i++) {
        wmi_stats_peer pe;
        mac_of(rd32(r), rd32(r + 4), pe.mac);
        pe.rssi = static_cast<int32_t>(rd32(r + 8));
        pe.tx_rate = rd32(r + 12);
        pe.rx_rate = rd32(r + 16);
        pe.ext = o.n_ext != 0;
        o.peers.push_back(pe);
        // An extension follows its own peer directly, so the step is 20 or 64 bytes. Its content
        // is not decoded; pe.ext only records that it was there.
        r += 20 + (o.n_ext ? 44 : 0);
    }
    if (!in.need(0x220, 4, cnt, "per-chain count", why))
        return false;
    // Holds the offsets of the records' values, counted from p, and is reused for the arrays that
    // follow. The size checks rely on it holding just the latest array's records.
    std::vector<size_t> vals;
    if (!in.array(0x221, 76, vals, "per-chain records", why))
        return false;
    // The count is sent separately from the array, and a disagreement rejects the whole event
    // instead of trusting either number.
    if (vals.size() != rd32(p + cnt.val))
        return fail(why, fmt("per-chain count %u, %zu records", rd32(p + cnt.val), vals.size()));
    for (size_t v : vals) {
        wmi_stats_chain c;
        const uint8_t *q = p + v;
        c.vdev_id = rd32(q);
        for (int k = 0; k < 4; k++) {
            c.bcn[k] = static_cast<int32_t>(rd32(q + 4 + 4 * k));
            c.data[k] = static_cast<int32_t>(rd32(q + 36 + 4 * k));
            // Gathers the eight words at bytes 20 to 35 and 52 to 67 into one value, which stays
            // zero only if all of them are zero in this record.
            c.reserved_or |= rd32(q + 20 + 4 * k) | rd32(q + 52 + 4 * k);
        }
        o.chains.push_back(c);
    }
    // The array without content still takes a place in the event, so it has to be consumed before
    // the extended peers can be reached.
    if (!in.need(kTagArray, 0, e0, "empty array", why) || !in.array(0x2F8, 40, vals, "extended peers", why))
        return false;
    if (vals.size() != o.n_xpeer)
        return fail(why, fmt("%u extended peers counted, %zu sent", o.n_xpeer, vals.size()));
    // Only the address is kept from the 40-byte record; it is the first two words.
    for (size_t v : vals) {
        std::vector<uint8_t> m(6);
        mac_of(rd32(p + v), rd32(p + v + 4), m.data());
        o.xpeers.push_back(m);
    }
    if (!in.array(0x386, 16, vals, "bit-15 records", why))
        return false;
    // These records and the bit-16 ones are only counted. The number must be taken now, before
    // vals is used for the next array.
    o.n_b15 = static_cast<uint32_t>(vals.size());
    if (!in.array(0x39B, 28, vals, "bit-16 records", why))
        return false;
    o.n_b16 = static_cast<uint32_t>(vals.size());
    if (!in.need(kTagArray, 0, e1, "empty array", why) || !in.array(0x438, 24, vals, "bit-18 records", why))
        return false;
    o.n_b18 = static_cast<uint32_t>(vals.size());
    // Six words are the full 24 bytes of the record, kept raw.
    for (size_t v : vals) {
        std::vector<uint32_t> x;
        for (int k = 0; k < 6; k++)
            x.push_back(rd32(p + v + 4 * k));
        o.b18.push_back(x);
    }
    (void)ch, (void)xp, (void)b15, (void)b16, (void)b18;
    tlv_at pm;
    // The estimate is optional: without it has_pmlo stays false and the report is still good. If
    // the TLV is there but too short, the whole report fails.
    if (in.take_if(0x4C1, pm)) {
        if (!wmi_pmlo_estimate_decode(p + pm.val, pm.len, o.pmlo))
            return fail(why, fmt("air-time estimate: %u bytes, 112 needed", pm.len));
        o.has_pmlo = true;
    }
    return in.rest_ok(why);
}

// Takes the TLV's value without its header. The 112 bytes are exactly what the loop needs, as the
// last word of ul_asym starts at 108. A null or short input returns false with o cleared.
bool wmi_pmlo_estimate_decode(const uint8_t *p, size_t n, wmi_pmlo_estimate &o)
{
    o = wmi_pmlo_estimate{};
    if (p == nullptr || n < 112)
        return false;
    o.pdev_id = rd32(p + 4);
    // Byte arrays and word arrays are mixed, so i steps by one byte in the former and by four in
    // the latter. The latency words end at byte 35, the four single bytes read after the loop fill
    // 36 to 39, and the conditions start at 40.
    for (int i = 0; i < 4; i++) {
        o.sampling[i] = p[8 + i];
        o.e_ul[i] = p[12 + i];
        o.est[i] = p[16 + i];
        o.chan_lat_us[i] = rd32(p + 20 + 4 * i);
        o.condition[i] = rd32(p + 40 + 4 * i);
        o.payload_dl[i] = p[56 + i];
        o.payload_ul[i] = p[60 + i];
        o.margin[i] = rd32(p + 64 + 4 * i);
        o.dl_asym[i] = rd32(p + 80 + 4 * i);
        o.ul_asym[i] = rd32(p + 96 + 4 * i);
    }
    o.obss = p[36];
    o.free_channel = p[37];
    o.ul_non_ac = p[38];
    o.dl_non_ac = p[39];
    return true;
}

// The est bytes print in index order, be bk vi vo. The word arrays run vo, vi, be, bk, hence the
// indices 2, 3, 1, 0; printing them from 0 to 3 would put the voice figure under best effort.
std::string wmi_pmlo_estimate_text(const wmi_pmlo_estimate &e)
{
    /* The word arrays come voice first; printed in the bytes' AC order. */
    return fmt("pmlo pdev %u: air time be %u bk %u vi %u vo %u, free %u obss %u, conditions %u %u %u %u, "
               "latency %u %u %u %u us",
               e.pdev_id,
               e.est[0],
               e.est[1],
               e.est[2],
               e.est[3],
               e.free_channel,
               e.obss,
               e.condition[2],
               e.condition[3],
               e.condition[1],
               e.condition[0],
               e.chan_lat_us[2],
               e.chan_lat_us[3],
               e.chan_lat_us[1],
               e.chan_lat_us[0]);
}

std::vector<uint8_t> wmi_bigdata_req_tlvs(uint32_t vdev_id) { return wmi_tlv_u32(0x60, {vdev_id}); }

bool wmi_bigdata_decode(const uint8_t *p, size_t n, wmi_bigdata &o, std::string *why)
{
    o = wmi_bigdata{};
    tlv_reader in(p, 0, n);
    tlv_at f, e;
    // The empty array stands between the fixed part and the power records and has to be taken in
    // its turn; if the first check fails, the second is not tried.
    if (!in.need(0x374, 12, f, "big-data fixed part", why) || !in.need(kTagU32, 0, e, "big-data empty array", why))
        return false;
    o.vdev_id = rd32(p + f.val);
    o.tsf_out_of_sync = rd32(p + f.val + 4);
    o.ani_level = rd32(p + f.val + 8);
    std::vector<size_t> vals;
    if (!in.array(0x3C1, 20, vals, "big-data power records", why))
        return false;
    // Exactly one record is required because vals[0] is read next, which with an empty list would
    // be out of bounds.
    if (vals.size() != 1)
        return fail(why, fmt("big-data power records: %zu where 1 belongs", vals.size()));
    const uint8_t *r = p + vals[0];
    // Powers are signed, so 0xFFFFFFFF reads as -1; the counter and the rate after them stay
    // unsigned.
    o.tx_pwr_data = static_cast<int32_t>(rd32(r));
    o.tx_pwr_dss = static_cast<int32_t>(rd32(r + 4));
    o.tx_pwr_ofdm = static_cast<int32_t>(rd32(r + 8));
    o.counter = rd32(r + 12);
    o.kbps = rd32(r + 16);
    return in.rest_ok(why);
}

bool wmi_pdev_counters_decode(const uint8_t *p, size_t n, wmi_pdev_counters &o, std::string *why)
{
    o = wmi_pdev_counters{};
    tlv_reader in(p, 0, n);
    tlv_at f;
    if (!in.need(0x113, 20, f, "counters", why))
        return false;
    // Five words fill the 20 bytes asked for above; raising the loop bound means raising that
    // minimum as well.
    for (size_t k = 0; k < 5; k++)
        o.c[k] = rd32(p + f.val + 4 * k);
    return in.rest_ok(why);
}

bool wmi_vdev_summary_decode(const uint8_t *p, size_t n, wmi_vdev_summary &o, std::string *why)
{
    o = wmi_vdev_summary{};
    tlv_reader in(p, 0, n);
    tlv_at f;
    if (!in.need(0x153, 4, f, "count", why))
        return false;
    const uint32_t count = rd32(p + f.val);
    std::vector<size_t> vals;
    if (!in.array(0x154, 20, vals, "vdev records", why))
        return false;
    if (vals.size() != count)
        return fail(why, fmt("%u vdevs counted, %zu records", count, vals.size()));
    // Keeps the first two words of the 20-byte record, the vdev id and its busy figure.
    for (size_t v : vals)
        o.recs.push_back({rd32(p + v), rd32(p + v + 4)});
    return in.rest_ok(why);
}

// o is written only once the TLV has been found, so a false return leaves the caller's values in
// place. The address sits between the RSSI and the vdev id.
bool wmi_peer_rssi_decode(const uint8_t *p, size_t n, wmi_peer_rssi &o, std::string *why)
{
    tlv_reader in(p, 0, n);
    tlv_at f;
    if (!in.need(0x1D6, 16, f, "peer RSSI", why))
        return false;
    o.rssi = static_cast<int32_t>(rd32(p + f.val));
    mac_of(rd32(p + f.val + 4), rd32(p + f.val + 8), o.mac);
    o.vdev_id = rd32(p + f.val + 12);
    return true;
}

// One decoder for three events, which have different layouts and share one result. The words
// stored in a, b and c depend on the id, so a reader of the result has to know which event it came
// from.
bool wmi_link_stats_decode(uint32_t id, const uint8_t *p, size_t n, wmi_link_stats &o, std::string *why)
{
    o = wmi_link_stats{};
    tlv_reader in(p, 0, n);
    tlv_at f;
    std::vector<size_t> vals;
    if (id == WMI_HOST_EVT_RADIO_LINK_STATS) {
        if (!in.need(0x120, 20, f, "radio fixed part", why))
            return false;
        o.req_id = rd32(p + f.val);
        o.a = rd32(p + f.val + 4);
        if (!in.array(0x123, 308, vals, "radio records", why))
            return false;
        // Here a is the number of radios announced; the 308-byte records are checked against it
        // but their content is not kept.
        if (vals.size() != o.a)
            return fail(why, fmt("%u radios, %zu records", o.a, vals.size()));
        return true;
    }
    if (id == WMI_HOST_EVT_IFACE_LINK_STATS) {
        if (!in.need(0x11F, 12, f, "interface fixed part", why))
            return false;
        o.req_id = rd32(p + f.val);
        o.a = rd32(p + f.val + 4);
        o.b = rd32(p + f.val + 8);
        if (!in.array(0x127, 112, vals, "interface record", why))
            return false;
        if (vals.size() != 1)
            return fail(why, "not one interface record");
        // The first word of the single interface record, which the check above has shown to exist.
        o.c = rd32(p + vals[0]);
        // Two failures share this branch. If the array read has already put a reason in why, that
        // text is passed on; otherwise the message is about the number of categories.
        if (!in.array(0x126, 64, vals, "access categories", why) || vals.size() != 4)
            return fail(why, why && !why->empty() ? *why : "not four access categories");
        if (!in.array(0x27B, 16, vals, "rates", why))
            return false;
        o.rate_recs = static_cast<uint32_t>(vals.size());
        return in.array(0x44C, 8, vals, "final record", why);
    }
    if (id == WMI_HOST_EVT_PEER_LINK_STATS) {
        if (!in.need(0x121, 20, f, "peer fixed part", why))
            return false;
        o.req_id = rd32(p + f.val);
        o.a = rd32(p + f.val + 4);
        o.b = rd32(p + f.val + 8);
        o.c = rd32(p + f.val + 12);
        // An event that ends after the fixed part is valid only when it counts no peers. Once more
        // bytes follow, both arrays are expected, even with a count of zero.
        if (in.at_end())
            return o.a == 0 ? true : fail(why, fmt("%u peers counted, none sent", o.a));
        if (!in.array(0x125, 20, vals, "peer records", why))
            return false;
        if (vals.size() != o.a)
            return fail(why, fmt("%u peers counted, %zu sent", o.a, vals.size()));
        for (size_t v : vals) {
            std::vector<uint8_t> m(6);
            // The address starts at the record's second word; the first is not kept.
            mac_of(rd32(p + v + 4), rd32(p + v + 8), m.data());
            o.peer_macs.push_back(m);
        }
        if (!in.array(0x124, 32, vals, "rate records", why))
            return false;
        o.rate_recs = static_cast<uint32_t>(vals.size());
        return in.rest_ok(why);
    }
    return fail(why, "not a link statistics event");
}

// The record types are not fixed in advance: the outer loop takes array after array, the inner one
// stores what it finds as a tag with its words. An event with no arrays after the fixed part
// decodes to an empty list.
bool wmi_cp_stats_decode(const uint8_t *p, size_t n, wmi_cp_stats &o, std::string *why)
{
    o = wmi_cp_stats{};
    tlv_reader in(p, 0, n);
    tlv_at f;
    if (!in.need(0x388, 12, f, "fixed part", why))
        return false;
    o.req_id = rd32(p + f.val);
    o.status = rd32(p + f.val + 4);
    o.more = rd32(p + f.val + 8);
    while (!in.at_end()) {
        tlv_at a;
        if (!in.need(kTagArray, 0, a, "record array", why))
            return false;
        o.arrays++;
        // This reader is confined to the array's own bytes, yet its offsets still count from p,
        // which is why the words below are read at p + r.val.
        tlv_reader recs(p, a.val, a.val + a.len);
        while (!recs.at_end()) {
            tlv_at r;
            std::string w;
            // The tag has to be looked at first because need() wants to be told which one to take.
            // Calling it with the tag just seen moves the reader past the record, so that the loop
            // can come to an end.
            if (!recs.peek(r, w))
                return fail(why, "record: " + w);
            tlv_at got;
            recs.need(r.tag, 0, got, "record", nullptr);
            std::vector<uint32_t> words;
            // Only whole words are read: a record of 10 bytes gives two words and its last two
            // bytes are dropped.
            for (uint32_t k = 0; k + 4 <= r.len; k += 4)
                words.push_back(rd32(p + r.val + k));
            o.recs.push_back({r.tag, words});
        }
    }
    return true;
}

// The id is the position in the table, so a name inserted in the middle would rename those after
// it; new ones belong at the end. Id 5 gives SRAM, 24 the last name, and 25 or more UNKNOWN. The
// strings are static and are not to be freed.
const char *wmi_cp_arena_name(uint32_t id)
{
    static const char *const names[] = {
        "HRAM",
        "HCRAM",
        "HREMOTE",
        "HCREMOTE",
        "REMOTE",
        "SRAM",
        "SRAM_AUX",
        "PAGEABLE",
        "CMEM",
        "TRAM",
        "HWIO",
        "CALDB",
        "M3",
        "ETMREMOTE",
        "M3_DUMP",
        "EMUPHY",
        "DBG_SRAM",
        "DBG_SRAM_AUX",
        "SRAM_AUX_OVERFLOW",
        "LUSK",
        "MLO_SHMEM",
        "MLO_H_SHMEM",
        "MLO_HC_SHMEM",
        "RRI_CMD",
        "SRAM_CLADE",
    };
    return id < sizeof(names) / sizeof(names[0]) ? names[id] : "UNKNOWN";
}

// Picks the decoder by event id and turns its result into one line. A failed decode gives a line
// with the reason, and the half-filled result is not printed.
std::string wmi_stats_event_detail(const wmi_event &e)
{
    const uint8_t *p = e.payload.data();
    const size_t n = e.payload.size();
    std::string why;
    switch (e.id) {
    case WMI_HOST_EVT_STATS: {
        wmi_stats_report r;
        if (!wmi_stats_report_decode(p, n, r, &why))
            return "stats: malformed: " + why;
        std::string s = fmt("stats: pdev %u, %s, %u device, %u vdev, %u peer, %u per-chain records",
                            r.pdev_id,
                            r.last() ? "last" : "more follow",
                            r.n_dev,
                            r.n_vdev,
                            r.n_peer,
                            static_cast<unsigned>(r.chains.size()));
        /* A device record's first three words: CCA busy, transmit and
         * own-BSS receive time, in 1/320 µs (low 32 bits). */
        for (const auto &d : r.devs)
            s += fmt("; device cca busy %u tx %u rx-bss %u", d[0], d[1], d[2]);
        // The SNR pair is beacon then data; the transmit and retry counts follow in the order they
        // have in the record.
        for (const auto &v : r.vdevs)
            s += fmt("; vdev %u snr %d/%d tx %u/%u/%u/%u retries %u/%u/%u/%u",
                     v.vdev_id,
                     v.bcn_snr,
                     v.data_snr,
                     v.tx[0],
                     v.tx[1],
                     v.tx[2],
                     v.tx[3],
                     v.retries[0],
                     v.retries[1],
                     v.retries[2],
                     v.retries[3]);
        for (const auto &pe : r.peers)
            s += fmt("; peer %s rssi %d tx %u kbps rx %u", mac_text(pe.mac).c_str(), pe.rssi, pe.tx_rate, pe.rx_rate);
        if (r.has_pmlo)
            s += "; " + wmi_pmlo_estimate_text(r.pmlo);
        return s;
    }
    case WMI_HOST_EVT_BIGDATA: {
        wmi_bigdata b;
        if (!wmi_bigdata_decode(p, n, b, &why))
            return "bigdata: malformed: " + why;
        return fmt("bigdata: vdev %u tsf out of sync %u ani %u tx power data %d dss %d ofdm %d, %u kbps",
                   b.vdev_id,
                   b.tsf_out_of_sync,
                   b.ani_level,
                   b.tx_pwr_data,
                   b.tx_pwr_dss,
                   b.tx_pwr_ofdm,
                   b.kbps);
    }
    case WMI_HOST_EVT_STATS_EXT: {
        wmi_pdev_counters c;
        if (!wmi_pdev_counters_decode(p, n, c, &why))
            return "pdev counters: malformed: " + why;
        return fmt("pdev counters: %u %u %u %u %u", c.c[0], c.c[1], c.c[2], c.c[3], c.c[4]);
    }
    case WMI_HOST_EVT_CONGESTION: {
        wmi_vdev_summary v;
        if (!wmi_vdev_summary_decode(p, n, v, &why))
            return "vdev summary: malformed: " + why;
        std::string s = fmt("vdev summary: %zu vdevs", v.recs.size());
        for (const auto &r : v.recs)
            s += fmt("; vdev %u busy %u", r.vdev_id, r.busy);
        return s;
    }
    case WMI_HOST_EVT_PEER_RSSI: {
        wmi_peer_rssi r;
        if (!wmi_peer_rssi_decode(p, n, r, &why))
            return "peer rssi: malformed: " + why;
        return fmt("peer rssi: %s vdev %u: %d dBm", mac_text(r.mac).c_str(), r.vdev_id, r.rssi);
    }
    case WMI_HOST_EVT_RADIO_LINK_STATS:
    case WMI_HOST_EVT_IFACE_LINK_STATS:
    case WMI_HOST_EVT_PEER_LINK_STATS: {
        wmi_link_stats l;
        if (!wmi_link_stats_decode(e.id, p, n, l, &why))
            return "link stats: malformed: " + why;
        // The shared result is worded by id: a is printed as a radio count, a vdev id or a peer
        // count, and c as a number of peer events or as the flag that more events follow.
        if (e.id == WMI_HOST_EVT_RADIO_LINK_STATS)
            return fmt("link stats: request %u, %u radio", l.req_id, l.a);
        if (e.id == WMI_HOST_EVT_IFACE_LINK_STATS)
            return fmt("link stats: request %u, vdev %u interface, %u peer events", l.req_id, l.a, l.c);
        return fmt("link stats: request %u, %u peers, event %u%s", l.req_id, l.a, l.b, l.c ? ", more follow" : "");
    }
    case WMI_HOST_EVT_CP_STATS: {
        wmi_cp_stats c;
        if (!wmi_cp_stats_decode(p, n, c, &why))
            return "cp stats: malformed: " + why;
        std::string s =
            fmt("cp stats: request %u%s, %zu records", c.req_id, c.more ? ", more data" : "", c.recs.size());
        // Prints only records with tag 0x3AB that have at least three words and a non-zero second
        // one; the record count before them includes the others too. The words {5, 1000, 400}
        // print as "; SRAM 400/1000". The size test must stay ahead of the indexing.
        for (const auto &r : c.recs)
            if (r.first == 0x3AB && r.second.size() >= 3 && r.second[1] != 0)
                s += fmt("; %s %u/%u", wmi_cp_arena_name(r.second[0]), r.second[2], r.second[1]);
        return s;
    }
    default: return "";
    }
}

}  // namespace host
