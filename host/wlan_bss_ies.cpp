// The elements of an access point's frames (see wlan_bss_ies.h).
#include "host/wlan_bss_ies.h"

#include <cstring>

namespace host {

namespace {

void put16(std::vector<uint8_t> &b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
uint32_t get16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }

void add_ie(std::vector<uint8_t> &f, uint8_t id, const std::vector<uint8_t> &body)
{
    f.push_back(id);
    f.push_back((uint8_t)body.size());
    f.insert(f.end(), body.begin(), body.end());
}

bool band_6g(uint32_t mhz) { return mhz >= 5950; }
bool band_2g(uint32_t mhz) { return mhz < 3000; }

/* Whether the secondary 20 MHz channel of a 40 MHz BSS lies above the
 * primary: the 40 MHz pairs of the 5 and 6 GHz bands, and at 2.4 GHz
 * above for channels 1-7, below from 8 on. */
bool secondary_above(uint32_t mhz)
{
    const uint32_t ch = wlan_chan_of(mhz);
    if (band_2g(mhz))
        return ch <= 7;
    if (band_6g(mhz))
        return ((ch - 1) / 4) % 2 == 0;
    return ch >= 149 ? ((ch - 149) / 4) % 2 == 0 : ((ch - 36) / 4) % 2 == 0;
}

/* The centre channel of the BSS's 40 or 80 MHz (the primary at 20 MHz). */
uint8_t centre_chan(const wlan_bss &b)
{
    const uint32_t ch = wlan_chan_of(b.chan_mhz);
    if (b.width_mhz == 40)
        return (uint8_t)(secondary_above(b.chan_mhz) ? ch + 2 : ch - 2);
    if (b.width_mhz != 80 || band_2g(b.chan_mhz))
        return (uint8_t)ch;
    if (band_6g(b.chan_mhz))
        return (uint8_t)((ch - 1) / 16 * 16 + 7);
    const uint32_t start = ch >= 149 ? 149 + (ch - 149) / 16 * 16 : 36 + (ch - 36) / 16 * 16;
    return (uint8_t)(start + 6);
}

std::vector<uint8_t> rsn_body(const wlan_bss &b)
{
    return {0x01, 0x00,     0x00, 0x0F, 0xAC, b.cipher, 0x01, 0x00,  0x00, 0x0F,
            0xAC, b.cipher, 0x01, 0x00, 0x00, 0x0F,     0xAC, b.akm, 0x00, 0x00};
}

std::vector<uint8_t> ht_cap_body(const wlan_bss &b)
{
    /* Capability information: LDPC, 20/40 MHz (not at 20 MHz), SM power
     * save disabled, short GI 20 and 40, RX STBC 1; A-MPDU parameters;
     * MCS 0-15. */
    std::vector<uint8_t> ht(26, 0);
    const uint32_t info = b.width_mhz >= 40 ? 0x016Eu : 0x012Cu;
    ht[0] = (uint8_t)info;
    ht[1] = (uint8_t)(info >> 8);
    ht[2] = 0x17;
    ht[3] = 0xFF;
    ht[4] = 0xFF;
    return ht;
}

std::vector<uint8_t> ht_op_body(const wlan_bss &b)
{
    std::vector<uint8_t> op(22, 0);
    op[0] = wlan_chan_of(b.chan_mhz);
    if (b.width_mhz >= 40)
        op[1] = (uint8_t)((secondary_above(b.chan_mhz) ? 1u : 3u) | 0x04u);
    return op;
}

std::vector<uint8_t> vht_op_body(const wlan_bss &b)
{
    const uint8_t width = b.width_mhz == 80 ? 1 : 0;
    const uint8_t ccfs0 = b.width_mhz >= 40 ? centre_chan(b) : 0;
    return {width, ccfs0, 0x00, 0xFC, 0xFF};
}

std::vector<uint8_t> he_cap_body(const wlan_bss &b)
{
    /* Extension 35: MAC capabilities, PHY capabilities (the channel
     * widths supported), the 80 MHz MCS map for two streams. */
    std::vector<uint8_t> he(1 + 6 + 11 + 4, 0);
    he[0] = 35;
    if (b.width_mhz >= 40)
        he[7] = band_2g(b.chan_mhz) ? 0x02 : 0x04;
    he[18] = 0xFA;
    he[19] = 0xFF;
    he[20] = 0xFA;
    he[21] = 0xFF;
    return he;
}

std::vector<uint8_t> he_op_body(const wlan_bss &b)
{
    /* Extension 36: parameters (bit 17: 6 GHz Operation Information
     * present), BSS colour 1, basic HE-MCS 0-7 for one stream. */
    const bool g6 = band_6g(b.chan_mhz);
    std::vector<uint8_t> op = {36, 0x00, 0x00, (uint8_t)(g6 ? 0x02 : 0x00), 0x01, 0xFC, 0xFF};
    if (g6) {
        const uint8_t w = b.width_mhz == 80 ? 2 : b.width_mhz == 40 ? 1 : 0;
        op.insert(op.end(), {wlan_chan_of(b.chan_mhz), w, centre_chan(b), 0x00, 0x0C});
    }
    return op;
}

uint8_t ecw(uint32_t cw)
{
    uint8_t e = 0;
    while (e < 15 && (1u << e) < cw + 1)
        e++;
    return e;
}

std::vector<uint8_t> wmm_param_body(const wlan_bss &b)
{
    std::vector<uint8_t> w = {0x00, 0x50, 0xF2, 0x02, 0x01, 0x01, (uint8_t)(b.wmm_count & 0x0F), 0x00};
    for (uint32_t aci = 0; aci < 4; aci++) {
        const wmi_wmm_ac &a = b.wmm_ac[aci];
        w.push_back((uint8_t)((a.aifs & 0x0Fu) | (a.acm ? 0x10u : 0u) | aci << 5));
        w.push_back((uint8_t)(ecw(a.cw_min) | ecw(a.cw_max) << 4));
        put16(w, a.txop);
    }
    return w;
}

void add_phy_elements(std::vector<uint8_t> &f, const wlan_bss &b)
{
    if (!band_6g(b.chan_mhz)) {
        add_ie(f, 45, ht_cap_body(b));
        add_ie(f, 61, ht_op_body(b));
    }
    if (!band_2g(b.chan_mhz) && !band_6g(b.chan_mhz)) {
        add_ie(f, 191, {0x32, 0x00, 0x80, 0x03, 0xFA, 0xFF, 0x00, 0x00, 0xFA, 0xFF, 0x00, 0x00});
        add_ie(f, 192, vht_op_body(b));
    }
    add_ie(f, 255, he_cap_body(b));
    add_ie(f, 255, he_op_body(b));
    if (b.wmm)
        add_ie(f, 221, wmm_param_body(b));
}

std::vector<uint8_t> hdr(uint8_t fc0, const uint8_t da[6], const uint8_t bssid[6], uint16_t seq)
{
    std::vector<uint8_t> f = {fc0, 0, 0, 0};
    f.insert(f.end(), da, da + 6);
    f.insert(f.end(), bssid, bssid + 6);
    f.insert(f.end(), bssid, bssid + 6);
    put16(f, (uint32_t)(seq & 0xFFFu) << 4);
    return f;
}

}  // namespace

uint8_t wlan_chan_of(uint32_t mhz)
{
    if (mhz == 2484)
        return 14;
    if (band_2g(mhz))
        return (uint8_t)(mhz >= 2407 ? (mhz - 2407) / 5 : 0);
    if (band_6g(mhz))
        return (uint8_t)((mhz - 5950) / 5);
    return (uint8_t)(mhz >= 5000 ? (mhz - 5000) / 5 : 0);
}

uint16_t wlan_bss_capability(const wlan_bss &b) { return (uint16_t)(0x0001u | (b.rsn ? 0x0010u : 0u)); }

std::vector<uint8_t> wlan_bss_rates(const wlan_bss &b)
{
    std::vector<uint8_t> f;
    add_ie(f,
           1,
           band_2g(b.chan_mhz) ? std::vector<uint8_t>{0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24}
                               : std::vector<uint8_t>{0x8C, 0x12, 0x98, 0x24, 0xB0, 0x48, 0x60, 0x6C});
    if (band_2g(b.chan_mhz))
        add_ie(f, 50, {0x30, 0x48, 0x60, 0x6C});
    return f;
}

std::vector<uint8_t> wlan_bss_elements(const wlan_bss &b)
{
    std::vector<uint8_t> f;
    if (b.rsn)
        add_ie(f, 48, rsn_body(b));
    add_phy_elements(f, b);
    return f;
}

std::vector<uint8_t> wlan_bss_assoc_elements(const wlan_bss &b)
{
    std::vector<uint8_t> f;
    add_phy_elements(f, b);
    return f;
}

std::vector<uint8_t> wlan_assoc_resp_build(const wlan_bss &b, const uint8_t sta[6], const uint8_t bssid[6],
                                           uint16_t seq, uint16_t status, uint16_t aid, bool reassoc)
{
    std::vector<uint8_t> f = hdr(reassoc ? 0x30 : 0x10, sta, bssid, seq);
    put16(f, wlan_bss_capability(b));
    put16(f, status);
    put16(f, (uint32_t)aid | 0xC000u);
    const std::vector<uint8_t> r = wlan_bss_rates(b);
    f.insert(f.end(), r.begin(), r.end());
    if (status == 0) {
        const std::vector<uint8_t> e = wlan_bss_assoc_elements(b);
        f.insert(f.end(), e.begin(), e.end());
    }
    return f;
}

std::vector<uint8_t> wlan_mgmt_answer(const wlan_bss &b, const std::vector<uint8_t> &req, const uint8_t bssid[6],
                                      uint16_t seq, int32_t status, uint16_t aid, std::string *what, std::string *why)
{
    auto refuse = [why](const std::string &w) {
        if (why != nullptr)
            *why = w;
        return std::vector<uint8_t>{};
    };
    auto name = [what](const char *w) {
        if (what != nullptr)
            *what = w;
    };
    if (req.size() < 24)
        return refuse("shorter than a management header");
    if ((req[0] & 0x0Cu) != 0)
        return refuse("not a management frame");
    const uint8_t *sta = req.data() + 10;
    const uint32_t subtype = req[0] >> 4;
    switch (subtype) {
    case 11: { /* authentication */
        if (req.size() < 30)
            return refuse("an authentication without its fixed fields");
        const uint32_t alg = get16(req.data() + 24), trans = get16(req.data() + 26);
        std::vector<uint8_t> f = hdr(0xB0, sta, bssid, seq);
        put16(f, alg);
        put16(f, trans + 1);
        put16(f, status >= 0 ? (uint32_t)status : alg == 0 ? 0u : 13u);
        name("auth response");
        return f;
    }
    case 0:
    case 2: { /* (re)association request */
        const bool re = subtype == 2;
        if (req.size() < (re ? 34u : 28u))
            return refuse(std::string(re ? "a reassociation" : "an association") + " request without its fixed fields");
        name(re ? "reassoc response" : "assoc response");
        return wlan_assoc_resp_build(b, sta, bssid, seq, (uint16_t)(status >= 0 ? status : 0), aid, re);
    }
    case 13: { /* action */
        if (req.size() < 26)
            return refuse("an action frame without its category and action");
        const uint8_t cat = req[24], act = req[25];
        std::vector<uint8_t> f = hdr(0xD0, sta, bssid, seq);
        if (cat == 3 && act == 0) {
            if (req.size() < 33)
                return refuse("an ADDBA Request without its fixed fields");
            const uint32_t param = get16(req.data() + 27);
            uint32_t bufsz = param >> 6;
            if (bufsz == 0 || bufsz > 64)
                bufsz = 64;
            f.insert(f.end(), {3, 1, req[26]});
            put16(f, status >= 0 ? (uint32_t)status : 0u);
            put16(f, (param & 0x3Fu) | bufsz << 6);
            put16(f, get16(req.data() + 29));
            name("ADDBA Response");
            return f;
        }
        if (cat == 8 && act == 0) {
            if (req.size() < 28)
                return refuse("an SA Query Request without its transaction id");
            f.insert(f.end(), {8, 1, req[26], req[27]});
            name("SA Query Response");
            return f;
        }
        if (cat & 0x80u)
            return refuse("an action frame returned as refused, which is not answered");
        f.insert(f.end(), req.begin() + 24, req.end());
        f[24] = (uint8_t)(cat | 0x80u);
        name("action refused");
        return f;
    }
    default: return refuse("not a request an access point answers (subtype " + std::to_string(subtype) + ")");
    }
}

}  // namespace host
