/*
 * The host peer's peer commands and response events: builders and
 * decoders (the byte layouts are in wmi_host_peer.h).
 */
#include "host/wmi_host_peer.h"

#include "host/wmi_host_tlv.h"

#include <utility>

namespace host {

namespace {

using wmi_encode::put32;

std::vector<uint8_t> ml_array(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> arr;
    put32(arr, static_cast<uint32_t>(WMI_HOST_TAG_PEER_ML_REC) << 16 | static_cast<uint32_t>(4 * words.size()));
    for (uint32_t w : words)
        put32(arr, w);
    return arr;
}

bool resp_decode(uint16_t tag, const char *what, const uint8_t *p, size_t n, wmi_peer_resp &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    if (p == nullptr)
        return fail(why, "no bytes");
    tlv_reader r(p, 0, n);
    tlv_at fixed;
    if (!r.need(tag, 16, fixed, what, why))
        return false;
    out.vdev_id = rd32(p + fixed.val);
    const uint32_t lo = rd32(p + fixed.val + 4);
    const uint32_t hi = rd32(p + fixed.val + 8);
    for (int i = 0; i < 4; i++)
        out.mac[i] = static_cast<uint8_t>(lo >> (8 * i));
    out.mac[4] = static_cast<uint8_t>(hi);
    out.mac[5] = static_cast<uint8_t>(hi >> 8);
    out.status = rd32(p + fixed.val + 12);
    return r.rest_ok(why);
}

std::string mac_str(const uint8_t m[6])
{
    return wmi_decode::fmt("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

}  // namespace

void wmi_peer_mac_to_words(const uint8_t mac[6], uint32_t w[2])
{
    w[0] = mac[0] | mac[1] << 8 | mac[2] << 16 | static_cast<uint32_t>(mac[3]) << 24;
    w[1] = mac[4] | mac[5] << 8;
}

std::vector<uint8_t> wmi_peer_create_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t peer_type, bool has_ml,
                                          uint32_t ml_flags)
{
    uint32_t w[2];
    wmi_peer_mac_to_words(mac, w);
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_PEER_CREATE_CMD, {vdev_id, w[0], w[1], peer_type});
    if (has_ml) {
        const std::vector<uint8_t> arr = ml_array({ml_flags});
        t.add(wmi_decode::kTagArray, arr.data(), arr.size());
    }
    return t.bytes();
}

std::vector<uint8_t> wmi_peer_delete_tlvs(uint32_t vdev_id, const uint8_t mac[6], bool has_ml, uint32_t ml_dbg,
                                          uint32_t ml_flags)
{
    uint32_t w[2];
    wmi_peer_mac_to_words(mac, w);
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_PEER_DELETE_CMD, {vdev_id, w[0], w[1]});
    if (has_ml) {
        const std::vector<uint8_t> arr = ml_array({ml_dbg, ml_flags});
        t.add(wmi_decode::kTagArray, arr.data(), arr.size());
    }
    return t.bytes();
}

bool wmi_peer_create_resp_decode(const uint8_t *p, size_t n, wmi_peer_resp &out, std::string *why)
{
    return resp_decode(WMI_HOST_TAG_PEER_CREATE_RESP, "create response", p, n, out, why);
}

bool wmi_peer_delete_resp_decode(const uint8_t *p, size_t n, wmi_peer_resp &out, std::string *why)
{
    return resp_decode(WMI_HOST_TAG_PEER_DELETE_RESP, "delete response", p, n, out, why);
}

std::string wmi_peer_event_detail(const wmi_event &e)
{
    wmi_peer_resp r;
    std::string why;
    if (e.id == WMI_HOST_EVT_PEER_CREATE_RESP) {
        if (!wmi_peer_create_resp_decode(e.payload.data(), e.payload.size(), r, &why))
            return "peer create resp: malformed: " + why;
        return "peer create resp: vdev " + std::to_string(r.vdev_id) + " " + mac_str(r.mac) + " status " +
               std::to_string(r.status);
    }
    if (e.id == WMI_HOST_EVT_PEER_DELETE_RESP) {
        if (!wmi_peer_delete_resp_decode(e.payload.data(), e.payload.size(), r, &why))
            return "peer delete resp: malformed: " + why;
        return "peer delete resp: vdev " + std::to_string(r.vdev_id) + " " + mac_str(r.mac);
    }
    return "";
}

/* ---- peer association ---------------------------------------------------------------- */

std::vector<uint8_t> wmi_peer_assoc_tlvs(const wmi_peer_assoc_params &p)
{
    uint32_t w[2];
    wmi_peer_mac_to_words(p.mac, w);
    std::vector<uint8_t> f;
    put32(f, w[0]);
    put32(f, w[1]);
    put32(f, p.vdev_id);
    put32(f, 0);
    put32(f, p.aid);
    put32(f, p.flags);
    put32(f, p.capinfo);
    put32(f, p.listen_interval);
    put32(f, p.ht_caps);
    put32(f, p.max_ampdu);
    put32(f, p.mpdu_density);
    put32(f, 0);
    put32(f, p.nss);
    put32(f, p.vht_caps);
    put32(f, p.phymode);
    put32(f, 0);
    put32(f, 0);
    put32(f, static_cast<uint32_t>(p.legacy_rates.size()));
    put32(f, static_cast<uint32_t>(p.ht_rates.size()));
    put32(f, p.nss_160);
    f.insert(f.end(), p.rate_limits, p.rate_limits + sizeof(p.rate_limits));
    put32(f, p.he_mac);
    put32(f, p.he_ops);
    for (uint32_t v : p.he_phy)
        put32(f, v);
    put32(f, static_cast<uint32_t>(p.he_mcs.size()));
    put32(f, p.he_cap_ext);
    put32(f, p.he_word2);
    put32(f, 0);
    put32(f, p.caps_6g);
    put32(f, p.word164);
    put32(f, p.word168);
    put32(f, p.mode);
    put32(f, p.ext_flags);
    put32(f, 0);
    for (uint32_t v : p.eht_mac)
        put32(f, v);
    for (uint32_t v : p.eht_phy)
        put32(f, v);

    constexpr uint16_t kTagBytes = 0x11;
    wmi_tlv_builder t;
    t.add(WMI_HOST_TAG_PEER_ASSOC_CMD, f.data(), f.size());
    t.add(kTagBytes, p.legacy_rates.data(), p.legacy_rates.size());
    t.add(kTagBytes, p.ht_rates.data(), p.ht_rates.size());
    t.add_u32(WMI_HOST_TAG_VHT_RATE_SET, {p.vht_rx_max, p.vht_rx_map, p.vht_tx_max, p.vht_tx_map});
    for (const auto *recs : {&p.he_mcs, &p.eht_mcs}) {
        std::vector<uint8_t> arr;
        for (const auto &r : *recs) {
            put32(arr, static_cast<uint32_t>(wmi_decode::kTagArray) << 16 | 12u);
            put32(arr, r.bw);
            put32(arr, r.rx_map);
            put32(arr, r.tx_map);
        }
        t.add(wmi_decode::kTagArray, arr.data(), arr.size());
    }
    std::vector<uint8_t> ml;
    if (p.has_ml) {
        put32(ml, static_cast<uint32_t>(wmi_decode::kTagArray) << 16 | 28u);
        put32(ml, p.ml_flags);
        for (uint32_t v : p.ml_words)
            put32(ml, v);
    }
    t.add(wmi_decode::kTagArray, ml.data(), ml.size());
    std::vector<uint8_t> pl;
    for (const auto &l : p.partners) {
        put32(pl, static_cast<uint32_t>(wmi_decode::kTagArray) << 16 | 16u);
        put32(pl, l.vdev_id);
        put32(pl, l.link_id);
        put32(pl, l.mhz);
        put32(pl, l.ieee_link_id);
    }
    t.add(wmi_decode::kTagArray, pl.data(), pl.size());
    return t.bytes();
}

bool wmi_peer_assoc_conf_decode(const uint8_t *p, size_t n, wmi_peer_resp &out, std::string *why)
{
    return resp_decode(WMI_HOST_TAG_PEER_ASSOC_CONF, "association confirmation", p, n, out, why);
}

std::string wmi_peer_assoc_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_PEER_ASSOC_CONF)
        return "";
    wmi_peer_resp r;
    std::string why;
    if (!wmi_peer_assoc_conf_decode(e.payload.data(), e.payload.size(), r, &why))
        return "peer assoc conf: malformed: " + why;
    return "peer assoc conf: vdev " + std::to_string(r.vdev_id) + " " + mac_str(r.mac) + " status " +
           std::to_string(r.status);
}


/* ---- readable command lines ------------------------------------------------------------ */

std::string wmi_peer_create_line(uint32_t vdev_id, const uint8_t mac[6], uint32_t peer_type)
{
    const char *kind = "";
    switch (peer_type) {
    case 0: kind = " (default)"; break;
    case 1: kind = " (BSS)"; break;
    case 2: kind = " (TDLS)"; break;
    case 6: kind = " (ranging)"; break;
    case 7: kind = " (bridge)"; break;
    default: break;
    }
    return "peer create: vdev " + std::to_string(vdev_id) + " " + mac_str(mac) + " type " +
           std::to_string(peer_type) + kind;
}

std::string wmi_peer_delete_line(uint32_t vdev_id, const uint8_t mac[6])
{
    return "peer delete: vdev " + std::to_string(vdev_id) + " " + mac_str(mac);
}

std::string wmi_peer_phymode_text(uint32_t phymode)
{
    static const char *const names[] = {
        "legacy OFDM 5 GHz", "legacy 2.4 GHz", "legacy CCK", "legacy OFDM 2.4 GHz",
        "HT 20 MHz", "HT 20 MHz 2.4 GHz", "HT 40 MHz", "HT 40 MHz 2.4 GHz",
        "VHT 20 MHz", "VHT 40 MHz", "VHT 80 MHz", "VHT 20 MHz 2.4 GHz",
        "VHT 40 MHz 2.4 GHz", "VHT 80 MHz 2.4 GHz", "VHT 80+80 MHz", "VHT 160 MHz",
        "HE 20 MHz", "HE 40 MHz", "HE 80 MHz", "HE 80+80 MHz",
        "HE 160 MHz", "HE 20 MHz 2.4 GHz", "HE 40 MHz 2.4 GHz", "HE 80 MHz 2.4 GHz",
        "EHT 20 MHz", "EHT 40 MHz", "EHT 80 MHz", "EHT",
        "EHT 160 MHz", "EHT", "EHT 320 MHz", "EHT 20 MHz 2.4 GHz",
        "EHT 40 MHz 2.4 GHz",
    };
    if (phymode < sizeof(names) / sizeof(names[0]))
        return names[phymode];
    return "phymode " + std::to_string(phymode);
}

std::string wmi_peer_assoc_line(const wmi_peer_assoc_params &p)
{
    static const struct {
        int bit;
        const char *name;
    } kFlags[] = {{0, "auth"}, {10, "HE"}, {12, "HT"}, {13, "40MHz"}, {25, "VHT"}, {26, "80MHz"}, {30, "160MHz"}};
    std::string named;
    for (const auto &f : kFlags)
        if (p.flags & (1u << f.bit))
            named += (named.empty() ? "" : " ") + std::string(f.name);
    std::string s = "peer assoc: vdev " + std::to_string(p.vdev_id) + " " + mac_str(p.mac) + " aid " +
                    std::to_string(p.aid) + " phymode " + std::to_string(p.phymode) + " (" +
                    wmi_peer_phymode_text(p.phymode) + ") streams " + std::to_string(p.nss);
    s += wmi_decode::fmt(" flags 0x%08x", p.flags);
    if (!named.empty())
        s += " (" + named + ")";
    s += wmi_decode::fmt(" caps 0x%04x listen %u HT caps 0x%04x VHT caps 0x%08x A-MPDU %u density %u us", p.capinfo,
                         p.listen_interval, p.ht_caps, p.vht_caps, p.max_ampdu, p.mpdu_density);
    /* An HE beamformee: B32 SU, B54 triggered MU feedback, B34-36 STS. */
    if ((p.flags & (1u << 10)) && (p.he_phy[1] & 1u))
        s += wmi_decode::fmt(" HE %s beamformee STS %u",
                             (p.he_phy[1] >> (54 - 32)) & 1u ? "SU/MU" : "SU",
                             ((p.he_phy[1] >> (34 - 32)) & 7u) + 1u);
    return s;
}

void wmi_peer_assoc_ml_set(wmi_peer_assoc_params &p, uint32_t flags, uint32_t ml_peer_id, const uint8_t mld[6],
                           uint32_t link_idx, uint32_t ieee_link_id)
{
    p.has_ml = true;
    p.ml_flags = flags;
    uint32_t w[2];
    wmi_peer_mac_to_words(mld, w);
    p.ml_words[0] = ml_peer_id;
    p.ml_words[1] = w[0];
    p.ml_words[2] = w[1];
    p.ml_words[3] = link_idx;
    p.ml_words[4] = ieee_link_id;
    p.ml_words[5] = 0;
}

std::string wmi_peer_assoc_ml_line(const wmi_peer_assoc_params &p)
{
    if (!p.has_ml)
        return "ml: none";
    const uint8_t mld[6] = {(uint8_t)p.ml_words[1],
                            (uint8_t)(p.ml_words[1] >> 8),
                            (uint8_t)(p.ml_words[1] >> 16),
                            (uint8_t)(p.ml_words[1] >> 24),
                            (uint8_t)p.ml_words[2],
                            (uint8_t)(p.ml_words[2] >> 8)};
    std::string names;
    const std::pair<uint32_t, const char *> flag_names[] = {{WMI_HOST_PEER_ASSOC_ML_MLO, "mlo"},
                                                            {WMI_HOST_PEER_ASSOC_ML_ASSOC, "assoc"},
                                                            {WMI_HOST_PEER_ASSOC_ML_PRIMARY, "primary"}};
    for (const auto &f : flag_names)
        if (p.ml_flags & f.first)
            names += (names.empty() ? "" : " ") + std::string(f.second);
    std::string s = wmi_decode::fmt("ml: ml_peer %u mld %s link %u ieee %u flags 0x%x",
                                    p.ml_words[0],
                                    mac_str(mld).c_str(),
                                    p.ml_words[3],
                                    p.ml_words[4],
                                    p.ml_flags);
    if (!names.empty())
        s += " (" + names + ")";
    if (p.partners.empty())
        return s + ", no partners";
    s += ", partners:";
    for (size_t i = 0; i < p.partners.size(); i++) {
        const wmi_peer_partner_link &l = p.partners[i];
        s += wmi_decode::fmt(
            "%s vdev %u link %u %u MHz ieee %u", i == 0 ? "" : ";", l.vdev_id, l.link_id, l.mhz, l.ieee_link_id);
    }
    return s;
}

std::string wmi_peer_assoc_rates_line(const wmi_peer_assoc_params &p)
{
    std::string legacy;
    for (uint8_t r : p.legacy_rates)
        legacy += (legacy.empty() ? "" : " ") + std::to_string(r / 2) + (r % 2 ? ".5" : "");
    /* MCS indexes as runs: "0-15", "0-7 9". */
    std::string mcs;
    for (size_t i = 0; i < p.ht_rates.size();) {
        size_t j = i;
        while (j + 1 < p.ht_rates.size() && p.ht_rates[j + 1] == p.ht_rates[j] + 1)
            j++;
        mcs += (mcs.empty() ? "" : " ") + std::to_string(p.ht_rates[i]);
        if (j > i)
            mcs += "-" + std::to_string(p.ht_rates[j]);
        i = j + 1;
    }
    std::string s = "rates: legacy " + std::to_string(p.legacy_rates.size());
    if (!legacy.empty())
        s += " (" + legacy + " Mb/s)";
    s += ", HT MCS " + std::to_string(p.ht_rates.size());
    if (!mcs.empty())
        s += " (" + mcs + ")";
    s += wmi_decode::fmt(", VHT MCS rx 0x%04x tx 0x%04x (max %u/%u Mb/s)", p.vht_rx_map, p.vht_tx_map, p.vht_rx_max,
                         p.vht_tx_max);
    if (!p.he_mcs.empty())
        s += ", HE MCS-NSS records " + std::to_string(p.he_mcs.size());
    if (!p.eht_mcs.empty())
        s += ", EHT MCS-NSS records " + std::to_string(p.eht_mcs.size());
    return s;
}

wmi_peer_assoc_params wmi_peer_assoc_vht80_2ss(uint32_t vdev_id, const uint8_t mac[6])
{
    wmi_peer_assoc_params p;
    p.vdev_id = vdev_id;
    for (int i = 0; i < 6; i++)
        p.mac[i] = mac[i];
    p.aid = 1;
    p.flags = 1u << 0 | 1u << 12 | 1u << 13 | 1u << 25 | 1u << 26;
    p.capinfo = 0x0421;
    p.listen_interval = 10;
    p.ht_caps = 0x01EF;
    p.max_ampdu = 65535;
    p.mpdu_density = 8;
    p.nss = 2;
    p.vht_caps = 0x038001B1;
    p.phymode = 10;
    p.legacy_rates = {12, 18, 24, 36, 48, 72, 96, 108};
    for (uint8_t m = 0; m < 16; m++)
        p.ht_rates.push_back(m);
    p.vht_rx_max = p.vht_tx_max = 780;
    p.vht_rx_map = p.vht_tx_map = 0xFFFA;
    return p;
}

wmi_peer_assoc_params wmi_peer_assoc_ht_only(wmi_peer_assoc_params p)
{
    p.flags &= ~(1u << 10 | 1u << 25 | 1u << 26 | 1u << 30);
    p.vht_caps = 0;
    p.phymode = 6;
    p.vht_rx_max = p.vht_tx_max = 0;
    p.vht_rx_map = p.vht_tx_map = 0;
    p.he_mcs.clear();
    return p;
}

wmi_peer_assoc_params wmi_peer_assoc_one_stream(wmi_peer_assoc_params p)
{
    p.nss = 1;
    p.ht_rates.clear();
    for (uint8_t m = 0; m < 8; m++)
        p.ht_rates.push_back(m);
    /* Two bits per stream count: 3 is no support. */
    const uint32_t one = 0xFFFCu | (p.vht_rx_map & 3u);
    p.vht_rx_map = p.vht_tx_map = one;
    for (wmi_peer_mcs_rec &m : p.he_mcs) {
        m.rx_map = 0xFFFCu | (m.rx_map & 3u);
        m.tx_map = 0xFFFCu | (m.tx_map & 3u);
    }
    return p;
}

void wmi_peer_assoc_he_bfee(wmi_peer_assoc_params &p, uint32_t role)
{
    if (role == 0)
        return;
    p.he_phy[1] |= 1u << (32 - 32) | (uint32_t)(WMI_HOST_HE_BFEE_STS - 1) << (34 - 32);
    if (role == 2)
        p.he_phy[1] |= 1u << (54 - 32);
}

wmi_peer_assoc_params wmi_peer_assoc_he80_2ss(uint32_t vdev_id, const uint8_t mac[6])
{
    wmi_peer_assoc_params p = wmi_peer_assoc_vht80_2ss(vdev_id, mac);
    p.flags |= 1u << 10;
    p.phymode = 18;
    p.he_phy[0] = 1u << 2;
    p.he_mcs = {{0, 0xFFFA, 0xFFFA}};
    return p;
}

}  // namespace host
