// The MAC's crypto engine (see hw_mac_crypto.h): the keys found through
// the address-search table, 802.11's additional data and nonces, CCM and
// GCM from hw_crypto, the receive counters.
#include "hw/hw_mac_crypto.h"

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "hw/hw_crypto.h"
#include "hw/hw_model.h"

namespace hw_mac_crypto {

namespace {

constexpr uint32_t FC_TYPE_MGMT = 0, FC_TYPE_DATA = 2;
constexpr uint8_t FC1_TODS = 0x01, FC1_FROMDS = 0x02, FC1_PROTECTED = 0x40, FC1_ORDER = 0x80;
/* Retry, Power Management, More Data. */
constexpr uint8_t FC1_MASKED = 0x08 | 0x10 | 0x20;
constexpr uint8_t FC0_QOS = 0x80;          /* a data subtype with QoS control */
constexpr uint8_t FC0_DATA_SUBTYPE = 0x70; /* masked in a data frame's additional data */
constexpr uint32_t AST_ENTRY_BYTES = 64;
constexpr uint32_t REC_BYTES = REC_SLOT0 + REC_SLOTS * REC_SLOT_BYTES;
constexpr uint32_t TIDS = 17; /* QoS TIDs 0-15, then every other frame */

std::mutex g_lock;
counters_t g_c;
/* Per key: its bytes (a different key starts over) and the last number of
 * each TID. */
struct replay_state {
    uint8_t bytes[32] = {};
    uint64_t last[TIDS] = {};
};
std::map<std::tuple<uint64_t, uint32_t>, replay_state> g_replay;
/* Per transmit key (the record's address and the key id): its suite and
 * bytes (a different key starts over) and the last packet number it
 * gave, to management and data frames alike. */
struct tx_state {
    suite s = suite::none;
    uint8_t bytes[32] = {};
    uint64_t last = 0;
};
std::map<std::tuple<uint64_t, uint32_t>, tx_state> g_tx;
constexpr uint64_t PN_MASK = (1ull << 48) - 1;

template <typename F>
void count(F f)
{
    std::lock_guard<std::mutex> g(g_lock);
    f(g_c);
}

uint32_t fc_type(const uint8_t *f) { return (f[0] >> 2) & 3u; }
bool is_qos_data(const uint8_t *f) { return fc_type(f) == FC_TYPE_DATA && (f[0] & FC0_QOS) != 0; }
bool has_addr4(const uint8_t *f) { return fc_type(f) == FC_TYPE_DATA && (f[1] & (FC1_TODS | FC1_FROMDS)) == 3; }

/* The additional data of a frame whose MAC header is hdr bytes. */
std::vector<uint8_t> aad_of(const uint8_t *f)
{
    std::vector<uint8_t> a;
    const bool data = fc_type(f) == FC_TYPE_DATA;
    a.push_back(data ? (uint8_t)(f[0] & ~FC0_DATA_SUBTYPE) : f[0]);
    uint8_t fc1 = (uint8_t)((f[1] & ~FC1_MASKED) | FC1_PROTECTED);
    if (is_qos_data(f))
        fc1 &= (uint8_t)~FC1_ORDER;
    a.push_back(fc1);
    a.insert(a.end(), f + 4, f + 22); /* addresses 1-3 */
    a.push_back((uint8_t)(f[22] & 0x0Fu));
    a.push_back(0);
    size_t at = 24;
    if (has_addr4(f)) {
        a.insert(a.end(), f + 24, f + 30);
        at += 6;
    }
    if (is_qos_data(f)) {
        a.push_back((uint8_t)(f[at] & 0x0Fu));
        a.push_back(0);
    }
    return a;
}

uint32_t tid_of(const uint8_t *f) { return is_qos_data(f) ? f[24 + (has_addr4(f) ? 6u : 0u)] & 0x0Fu : TIDS - 1; }

/* The nonce (13 bytes for CCMP, 12 for GCMP) of a frame numbered pn. */
size_t nonce_of(suite s, const uint8_t *f, uint64_t pn, uint8_t out[13])
{
    size_t n = 0;
    if (s == suite::ccmp128 || s == suite::ccmp256) {
        const uint8_t prio = is_qos_data(f) ? (uint8_t)tid_of(f) : 0;
        out[n++] = (uint8_t)(prio | (fc_type(f) == FC_TYPE_MGMT ? 0x10u : 0u));
    }
    memcpy(out + n, f + 10, 6);
    n += 6;
    for (int i = 5; i >= 0; i--)
        out[n++] = (uint8_t)(pn >> (8 * i));
    return n;
}

bool is_gcmp(suite s) { return s == suite::gcmp128 || s == suite::gcmp256; }

uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The hardware peer record of the search entry of addr (multicast bit
 * mcast) in any scope, or 0. */
uint64_t record_of(const uint8_t addr[6], uint32_t mcast)
{
    for (uint32_t scope = 0; scope < 4; scope++) {
        const int32_t i = hw_model::ast_hw_lookup(addr, mcast, scope);
        if (i < 0)
            continue;
        const uint64_t table = hw_model::ast_search_block().table_bus;
        const uint8_t *e = hw_model::region_mem(table + AST_ENTRY_BYTES * (uint32_t)i, AST_ENTRY_BYTES);
        if (e == nullptr)
            return 0;
        return rd32(e + 12) | (uint64_t)(rd32(e + 16) & 0xFFu) << 32;
    }
    return 0;
}

/* Slot key_id of the record at bus (key_id past 3: the record's own). */
bool key_of_record(uint64_t bus, uint32_t key_id, key *out)
{
    const uint8_t *r = bus != 0 ? hw_model::region_mem(bus, REC_BYTES) : nullptr;
    if (r == nullptr)
        return false;
    const uint32_t w0 = rd32(r);
    if (key_id >= REC_SLOTS)
        key_id = (w0 >> REC_W0_KEYID_SHIFT) & 3u;
    const suite s = suite_of_code(w0 & REC_W0_CIPHER_MASK);
    if (s == suite::none || !(w0 & (1u << (REC_W0_SLOT_VALID_SHIFT + key_id))))
        return false;
    out->s = s;
    out->key_id = key_id;
    out->record = bus;
    memset(out->bytes, 0, sizeof(out->bytes));
    memcpy(out->bytes, r + REC_SLOT0 + REC_SLOT_BYTES * key_id, key_len(s));
    return true;
}

/* The key of peer address addr, its group key first for a group-addressed
 * frame. */
bool key_of_peer(const uint8_t addr[6], bool group, uint32_t key_id, key *out)
{
    if (group && key_of_record(record_of(addr, 1), key_id, out))
        return true;
    return key_of_record(record_of(addr, 0), key_id, out);
}

bool protectable(const uint8_t *f, size_t len)
{
    return len >= 24 && (fc_type(f) == FC_TYPE_DATA || fc_type(f) == FC_TYPE_MGMT);
}

/* The packet number a frame sent under k takes: asked (the number its
 * descriptor carries, 0 for none) when it is above the last the key gave,
 * else the key's next; asked numbers not above the last are counted. */
uint64_t take_pn(const key &k, uint64_t asked)
{
    std::lock_guard<std::mutex> g(g_lock);
    tx_state &st = g_tx[{k.record, k.key_id}];
    if (st.s != k.s || memcmp(st.bytes, k.bytes, sizeof(st.bytes)) != 0) {
        st = tx_state{};
        st.s = k.s;
        memcpy(st.bytes, k.bytes, sizeof(st.bytes));
    }
    asked &= PN_MASK;
    if (asked > st.last) {
        st.last = asked;
        return asked;
    }
    if (asked != 0)
        g_c.tx_pn_renumbered++;
    st.last = (st.last + 1) & PN_MASK;
    return st.last;
}

/* The security header at p: PN0, PN1, 0, Ext IV and the key id, PN2-PN5. */
void put_sec_hdr(uint8_t *p, uint64_t pn, uint32_t key_id)
{
    p[0] = (uint8_t)pn;
    p[1] = (uint8_t)(pn >> 8);
    p[2] = 0;
    p[3] = (uint8_t)(EXT_IV | key_id << 6);
    for (int i = 2; i < 6; i++)
        p[2 + i] = (uint8_t)(pn >> (8 * i));
}

}  // namespace

suite suite_of_code(uint32_t code)
{
    switch (code) {
    case CODE_CCMP128: return suite::ccmp128;
    case CODE_CCMP256: return suite::ccmp256;
    case CODE_GCMP128: return suite::gcmp128;
    case CODE_GCMP256: return suite::gcmp256;
    default: return suite::none;
    }
}

size_t key_len(suite s) { return s == suite::ccmp256 || s == suite::gcmp256 ? 32 : s == suite::none ? 0 : 16; }

size_t mic_len(suite s) { return s == suite::ccmp128 ? 8 : s == suite::none ? 0 : 16; }

size_t mac_hdr_len(const uint8_t *f, size_t len)
{
    if (!protectable(f, len))
        return 0;
    size_t n = 24;
    if (has_addr4(f))
        n += 6;
    if (is_qos_data(f))
        n += 2;
    if ((f[1] & FC1_ORDER) && (is_qos_data(f) || fc_type(f) == FC_TYPE_MGMT))
        n += 4; /* HT Control */
    return n <= len ? n : 0;
}

uint64_t frame_pn(const uint8_t *f, size_t len)
{
    const size_t h = mac_hdr_len(f, len);
    if (h == 0 || len < h + SEC_HDR)
        return 0;
    const uint8_t *p = f + h;
    return (uint64_t)p[0] | (uint64_t)p[1] << 8 | (uint64_t)p[4] << 16 | (uint64_t)p[5] << 24 | (uint64_t)p[6] << 32 |
           (uint64_t)p[7] << 40;
}

bool seal(const key &k, std::vector<uint8_t> &frame)
{
    const size_t h = mac_hdr_len(frame.data(), frame.size());
    hw_crypto::aes_key ak;
    if (h == 0 || frame.size() < h + SEC_HDR || !hw_crypto::aes_expand(ak, k.bytes, key_len(k.s)))
        return false;
    const uint64_t pn = frame_pn(frame.data(), frame.size());
    const std::vector<uint8_t> aad = aad_of(frame.data());
    uint8_t nonce[13];
    const size_t nn = nonce_of(k.s, frame.data(), pn, nonce);
    const size_t body = h + SEC_HDR, len = frame.size() - body, m = mic_len(k.s);
    std::vector<uint8_t> ct(len), tag(hw_crypto::BLOCK);
    if (is_gcmp(k.s))
        hw_crypto::gcm_seal(ak, nonce, aad.data(), aad.size(), frame.data() + body, len, ct.data(), tag.data());
    else if (!hw_crypto::ccm_seal(
                 ak, nonce, nn, aad.data(), aad.size(), frame.data() + body, len, ct.data(), tag.data(), m))
        return false;
    std::copy(ct.begin(), ct.end(), frame.begin() + (ptrdiff_t)body);
    frame.insert(frame.end(), tag.begin(), tag.begin() + (ptrdiff_t)m);
    return true;
}

rx_result open(const key &k, std::vector<uint8_t> &frame)
{
    const size_t h = mac_hdr_len(frame.data(), frame.size());
    hw_crypto::aes_key ak;
    const size_t m = mic_len(k.s);
    if (h == 0 || frame.size() < h + SEC_HDR + m)
        return rx_result::too_short;
    if (!(frame[h + 3] & EXT_IV))
        return rx_result::bad_hdr;
    if (!hw_crypto::aes_expand(ak, k.bytes, key_len(k.s)))
        return rx_result::no_key;
    const uint64_t pn = frame_pn(frame.data(), frame.size());
    const std::vector<uint8_t> aad = aad_of(frame.data());
    uint8_t nonce[13];
    const size_t nn = nonce_of(k.s, frame.data(), pn, nonce);
    const size_t body = h + SEC_HDR, len = frame.size() - body - m;
    std::vector<uint8_t> pt(len);
    const uint8_t *tag = frame.data() + body + len;
    const bool good =
        is_gcmp(k.s)
            ? hw_crypto::gcm_open(ak, nonce, aad.data(), aad.size(), frame.data() + body, len, pt.data(), tag)
            : hw_crypto::ccm_open(ak, nonce, nn, aad.data(), aad.size(), frame.data() + body, len, pt.data(), tag, m);
    if (!good)
        return rx_result::mic;
    std::copy(pt.begin(), pt.end(), frame.begin() + (ptrdiff_t)body);
    frame.resize(body + len);
    return rx_result::ok;
}

bool tx_key(const uint8_t *f, size_t len, key *out)
{
    if (!protectable(f, len))
        return false;
    const bool group = (f[4] & 1u) != 0;
    return key_of_peer(group ? f + 10 : f + 4, group, REC_SLOTS, out);
}

bool rx_key(const uint8_t *f, size_t len, key *out)
{
    const size_t h = mac_hdr_len(f, len);
    if (h == 0 || len < h + SEC_HDR)
        return false;
    return key_of_peer(f + 10, (f[4] & 1u) != 0, f[h + 3] >> 6, out);
}

namespace {

/* Enciphers frame (MAC header, security header, body) under its
 * receiver's key with the packet number take_pn gives it: for the number
 * its security header carries, or, with renumber, for none.  False (the
 * frame unchanged, tx_no_key counted) when it has no key or no room for
 * its headers, or is no management frame with mgmt_only. */
bool number_and_seal(std::vector<uint8_t> &frame, bool mgmt_only, bool renumber)
{
    key k;
    const size_t h = mac_hdr_len(frame.data(), frame.size());
    if (h == 0 || frame.size() < h + SEC_HDR || (mgmt_only && fc_type(frame.data()) != FC_TYPE_MGMT) ||
        !tx_key(frame.data(), frame.size(), &k)) {
        count([](counters_t &c) { c.tx_no_key++; });
        return false;
    }
    const uint64_t pn = take_pn(k, renumber ? 0 : frame_pn(frame.data(), frame.size()));
    put_sec_hdr(frame.data() + h, pn, k.key_id);
    if (!seal(k, frame)) {
        count([](counters_t &c) { c.tx_no_key++; });
        return false;
    }
    count([](counters_t &c) { c.tx_sealed++; });
    return true;
}

}  // namespace

bool encipher(std::vector<uint8_t> &frame) { return number_and_seal(frame, false, false); }

/* The gap the firmware left in a management frame is no number of its
 * own: the key's next is taken. */
bool encipher_mgmt(std::vector<uint8_t> &frame) { return number_and_seal(frame, true, true); }

rx_info decipher(std::vector<uint8_t> &frame)
{
    rx_info i;
    if (frame.size() < 2 || !(frame[1] & FC1_PROTECTED) ||
        (fc_type(frame.data()) != FC_TYPE_DATA && fc_type(frame.data()) != FC_TYPE_MGMT))
        return i;
    const size_t h = mac_hdr_len(frame.data(), frame.size());
    if (h == 0 || frame.size() < h + SEC_HDR) {
        i.r = rx_result::too_short;
    } else if (!rx_key(frame.data(), frame.size(), &i.k)) {
        i.r = rx_result::no_key;
    } else {
        i.tid = tid_of(frame.data());
        i.pn = frame_pn(frame.data(), frame.size());
        i.r = open(i.k, frame);
    }
    count([&](counters_t &c) {
        switch (i.r) {
        case rx_result::ok: c.rx_ok++; break;
        case rx_result::too_short: c.rx_too_short++; break;
        case rx_result::no_key: c.rx_no_key++; break;
        case rx_result::bad_hdr: c.rx_bad_hdr++; break;
        case rx_result::mic: c.rx_mic++; break;
        case rx_result::clear: break;
        }
    });
    return i;
}

bool rx_accept(const rx_info &i)
{
    if (i.r != rx_result::ok)
        return true;
    std::lock_guard<std::mutex> g(g_lock);
    replay_state &st = g_replay[{i.k.record, i.k.key_id}];
    if (memcmp(st.bytes, i.k.bytes, sizeof(st.bytes)) != 0) {
        st = replay_state{};
        memcpy(st.bytes, i.k.bytes, sizeof(st.bytes));
    }
    uint64_t &last = st.last[i.tid < TIDS ? i.tid : TIDS - 1];
    if (i.pn <= last) {
        g_c.rx_replay++;
        return false;
    }
    last = i.pn;
    return true;
}

counters_t counters()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_c;
}

void reset()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_c = counters_t{};
    g_replay.clear();
    g_tx.clear();
}

}  // namespace hw_mac_crypto
