/*
 * Ranging on the 2.4 GHz chip: the RTT INI (per-burst and per-frame channel
 * capture), the per-peer vregs, the 802.11az integrity thresholds, the
 * delay-calibration module states and the transmit/receive delays summed
 * from the band's board data.
 *
 * The operation switch runs these on the 2.4 GHz image only.  Board-data
 * values are signed 16-bit little-endian at fixed offsets of the band
 * record; a PHY without a band record reads them all as 0.  Delays are
 * read from board data only for channels at or below 4900 MHz, but for the
 * pri20 pair, which every 2.4 GHz-band PHY adds.  Called on the PHY/RF
 * thread; no lock.
 */
#include <cstring>

#include "hw/hwio.h"
#include "phy/phydev.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_log.h"

namespace {

constexpr uint32_t k_dbg_rtt = 1u << 19, k_dbg_bdf = PHY_DBG_PARAM;
constexpr uint32_t k_bdf_max_mhz = 4900;
constexpr uint32_t k_vregs = 16;

/* Registers, relative to the PHY window. */
constexpr uint32_t REG_BURST0 = 0x200C38u, REG_BURST1 = 0x200C3Cu, REG_BURST2 = 0x200C40u;
constexpr uint32_t REG_BURST_FIELDS = 0x1258u, REG_CAPTURE = 0x1288u, REG_VREG0 = 0x15C0u;
constexpr uint32_t REG_AZ_THR = 0x12B8u, REG_AZ_THR8 = 0x12C8u;
constexpr uint32_t REG_DLY_LOCK = 0x1280u, REG_OTHER_T1 = 0x1270u, REG_OTHER_T0 = 0x1278u;
constexpr uint32_t k_burst_ini[3] = {0x9140001u, 0x10009u, 0x10119u};

/* Board-data offsets of the band record. */
constexpr uint32_t BDF_PRI20 = 6912, BDF_OTHER = 6920, BDF_BASE = 7172, BDF_CBW = 7236, BDF_OFFCHAN = 7240;
constexpr uint32_t BDF_CHAN20 = 7244, BDF_CHAN40 = 7268;

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
inline uint32_t bit(uint32_t a, uint32_t n) { return (rd(a) >> n) & 1u; }
inline void wr_half(uint32_t a, uint32_t half, int16_t v)
{
    const uint32_t shift = 16u * half;
    wr(a, (rd(a) & ~(0xFFFFu << shift)) | ((uint32_t)(uint16_t)v << shift));
}

struct pair {
    int32_t pbw20 = 0, pbw40 = 0;
    void add(const pair &o)
    {
        pbw20 += o.pbw20;
        pbw40 += o.pbw40;
    }
    void add_both(int32_t v)
    {
        pbw20 += v;
        pbw40 += v;
    }
};

/* The working copy of one programming: eight pairs by t + 2s + 4TB, the
 * other-chains delays of t = 0 and 1. */
struct delay_table {
    pair p[8];
    int32_t other[2];
};

struct ctx {
    const phyInput *in;
    const uint8_t *rec;
    uint32_t base, mhz, c;
    bool bdf() const { return rec != nullptr && mhz <= k_bdf_max_mhz; }
    int32_t v16(uint32_t off) const
    {
        if (rec == nullptr)
            return 0;
        return (int16_t)(uint16_t)((uint32_t)rec[off] | ((uint32_t)rec[off + 1] << 8));
    }
};

ctx make_ctx(const phyInput *in)
{
    ctx x{};
    x.in = in;
    x.rec = reinterpret_cast<const uint8_t *>((uintptr_t)phyRd32(in->bandBdf));
    x.base = phyInBase(in);
    x.mhz = phyRd16(in->band_center_freq1);
    x.c = phyBwCodeToIdx(in->bwCode);
    return x;
}

/* ---- module states -------------------------------------------------------------------------- */

uint32_t edpd_state(uint32_t b)
{
    if (bit(b + 0x2A0000u, 0) == 0 || bit(b + 0x2A0008u, 0) == 0 || bit(b + 0x2A0000u, 1) != 0 ||
        bit(b + 0x2B0030u, 4) != 0 || bit(b + 0x2B0028u, 2) != 0 || bit(b + 0x2B0028u, 3) != 0)
        return 0;
    if (bit(b + 0x2A0020u, 24) != 0)
        return 2;
    return bit(b + 0x2B0028u, 9) == 0 ? 3u : 4u;
}

/* The state of module m, false for a module past 18. */
bool module_state(const ctx &x, uint32_t m, uint32_t *state)
{
    const uint32_t b = x.base;
    const bool adc_off = x.c <= 1 && bit(b + 0x2901B4u, 8) != 0;
    uint32_t s = 0;
    switch (m) {
    case 0: s = bit(b + 0x2901A0u, 0); break;
    case 1: s = bit(b + 0x290148u, 1); break;
    case 2: s = bit(b + 0x2901A0u, 7); break;
    case 3: s = bit(b + 0x240C08u, 0); break;
    case 4: s = bit(b + 0x290180u, 0); break;
    case 5: s = edpd_state(b); break;
    case 6: s = bit(b + 0x2901B0u, 0); break;
    case 7: s = bit(b + 0x2901B0u, 8); break;
    case 8: s = bit(b + 0x2901C8u, 0); break;
    case 9:
    case 10: s = (rd(b + 0x2001E8u) >> 6) & 3u; break;
    case 11: s = bit(b + 0x1CA8u, 0); break;
    case 12: s = bit(b + 0x2001F8u, 0); break;
    case 13: s = bit(b + 0x200200u, 0); break;
    case 14: s = adc_off ? 0u : bit(b + 0x2901B4u, 0); break;
    case 15: s = adc_off ? 0u : bit(b + 0x2901B0u, 24); break;
    case 16: s = rd(b + 0x20C05Cu) & 3u; break;
    case 17: s = rd(b + 0x20C014u) & 3u; break;
    case 18: s = bit(b + 0x2005F8u, 4); break;
    default:
        *state = 0;
        PHYDEV_LOG_IF(k_dbg_rtt, "phyRttGetDlyCalSta_sorel default case entered!");
        return false;
    }
    *state = s;
    PHYDEV_LOG_IF(k_dbg_rtt, "phyRttGetDlyCalSta_sorel dlyCalMods = %d output = 0x%x", m, s);
    return true;
}

/* ---- board-data lookups --------------------------------------------------------------------- */

/* A packet-type pair of a module entry. */
pair per_pkt_type(const ctx &x, uint32_t off)
{
    pair d;
    if (x.c == 0) {
        d.pbw20 = x.v16(off + 12);
    } else if (x.c == 1) {
        d.pbw20 = x.v16(off + 14);
        d.pbw40 = x.v16(off + 22);
    } else {
        PHYDEV_LOG_IF(k_dbg_rtt, "phyBdfGetRttPerPktBWFromPktType In 2G default case bwCode %d", x.c);
    }
    return d;
}

/* A bandwidth pair of a module entry. */
pair per_pkt_bw(const ctx &x, uint32_t off)
{
    pair d;
    if (x.c == 0) {
        d.pbw20 = x.v16(off);
    } else if (x.c == 1) {
        d.pbw20 = x.v16(off + 2);
        d.pbw40 = x.v16(off + 4);
    } else {
        PHYDEV_LOG_IF(k_dbg_rtt, "phyBdfGetRttPerPktBW In default case bwCode %d", x.c);
    }
    return d;
}

pair value_row(const ctx &x, uint32_t off, uint32_t b)
{
    pair d;
    d.pbw20 = x.v16(off + 2u * b);
    if (b == 1)
        d.pbw40 = d.pbw20;
    return d;
}

uint32_t bw_idx(const ctx &x)
{
    if (x.c <= 1)
        return x.c;
    PHYDEV_LOG_IF(k_dbg_rtt, "phyBdfGetRttbwIdx In default case bwCode %d", x.c);
    return 0;
}

/* The log line of module m's row (bit 19), with the module's delta. */
void log_row(uint32_t m, uint32_t s, const pair &d)
{
    if (!(phyCalDbgFlags & k_dbg_rtt))
        return;
    const int32_t a = d.pbw20, b = d.pbw40;
    switch (m) {
    case 4: PHYDEV_LOG("RTT - PA Droop, delta=PBW[20 40]=[%d,%d]", a, b); break;
    case 5:
        if (s == 4)
            PHYDEV_LOG("RTT - eDpd Cond2, delta=PBW[20 40 80 160]=[%d,%d]", a, b);
        else
            PHYDEV_LOG("RTT - eDpd Cond2, delta=PBW[20 40]=[%d,%d]", a, b);
        break;
    case 6: PHYDEV_LOG("RTT - Rx IQ Cor, delta=PBW[20 40]=[%d,%d]", a, b); break;
    case 7: PHYDEV_LOG("RTT - Rx Lpc off, delta=PBW[20 40]=[%d,%d]", a, b); break;
    case 8: PHYDEV_LOG("RTT - icic Corr, delta=PBW[20 40]=[%d,%d]", a, b); break;
    case 9: PHYDEV_LOG("RTT - vsrc filter, delta=PBW[20 40]=[%d,%d]", a, b); break;
    case 10: PHYDEV_LOG("RTT - vsrc pre fir 2, delta=PBW[20 40]=[%d,%d]", a, b); break;
    case 12: PHYDEV_LOG("RTT - DC Noth filter, delta=PBW[20 40]=[%d,%d]", a, b); break;
    case 13: PHYDEV_LOG("RTT - DC Noth detect, delta=PBW[20 40]=[%d,%d]", a, b); break;
    case 14: PHYDEV_LOG("RTT - adc dc, delta=PBW[20 40]=[%d,%d]", a, b); break;
    case 15: PHYDEV_LOG("RTT - adc gain, delta=PBW[20 40]=[%d,%d]", a, b); break;
    case 16: PHYDEV_LOG("RTT -  spur filter det %d, delta=PBW[20 40]=[%d,%d]", s, a, b); break;
    case 17: PHYDEV_LOG("RTT - spur filter %d, delta=PBW[20 40]=[%d,%d]", s, a, b); break;
    default: break; /* modules 0 to 2 log no row */
    }
}

/* The delta of module m in state s: true when the module's condition holds. */
bool module_delta(const ctx &x, uint32_t m, uint32_t s, uint32_t b, pair *d)
{
    enum kind { NONE, PKT_TYPE, BW, VALUE };
    kind k = NONE;
    uint32_t off = 0;
    switch (m) {
    case 0:
        if (s == 0)
            k = PKT_TYPE, off = 6928;
        break;
    case 1:
        if (s != 0)
            k = PKT_TYPE, off = 7048;
        break;
    case 2:
        if (s == 0)
            k = PKT_TYPE, off = 6976;
        break;
    case 3: break;
    case 4:
        if (s == 0)
            k = VALUE, off = 7104;
        break;
    case 5:
        if (s >= 2 && s <= 4) {
            k = VALUE, off = 7108 + 4 * (s - 2);
        }
        break;
    case 6:
        if (s == 0)
            k = PKT_TYPE, off = 6952;
        break;
    case 7:
        if (s == 0)
            k = PKT_TYPE, off = 7000;
        break;
    case 8:
        if (s != 0)
            k = VALUE, off = 7128;
        break;
    case 9:
        if (s == 0)
            k = BW, off = 7072;
        break;
    case 10:
        if (s >= 1 && s <= 3)
            k = VALUE, off = 7136 + 4 * (s - 1);
        break;
    case 12:
        if (s != 0)
            k = VALUE, off = 7132;
        break;
    case 13:
        if (s == 0)
            k = VALUE, off = 7156;
        break;
    case 14:
        if (s != 0)
            k = BW, off = 7064;
        break;
    case 15:
        if (s != 0)
            k = VALUE, off = 7120;
        break;
    case 16:
        if (s == 1 || s == 2)
            k = VALUE, off = 7160 + 4 * (s - 1);
        break;
    case 17:
        if (s >= 1 && s <= 3)
            k = VALUE, off = 7082 + 8 * (s - 1);
        break;
    default: PHYDEV_LOG_IF(k_dbg_rtt, "default: Bad rtt_dly_cal_mods %d", m); return false;
    }
    if (k == NONE)
        return false;
    *d = pair{};
    if (x.bdf()) {
        if (k == PKT_TYPE)
            *d = per_pkt_type(x, off);
        else if (k == BW)
            *d = per_pkt_bw(x, off);
        else
            *d = value_row(x, off, b);
    }
    log_row(m, s, *d);
    return true;
}

/* The index of mhz in chans; without a match the index is left as it is. */
bool chan_index(const uint16_t *chans, uint32_t n, uint32_t mhz, uint32_t *index)
{
    if (chans == nullptr || index == nullptr) {
        PHYDEV_LOG("RTT - Error: Null passed for chanIndex and array of channels");
        return false;
    }
    for (uint32_t i = 0; i < n; i++)
        if (chans[i] == mhz) {
            *index = i;
            return true;
        }
    PHYDEV_LOG("RTT - Error: unmatched chanIndex and array of channel list");
    return false;
}

/* The delta pair of one t: the modules' deltas, the per-channel delay and
 * the pri20 pair. */
pair delta_of(const ctx &x, uint32_t t)
{
    pair sum;
    const uint32_t first = t == 0 ? 0u : 6u, last = t == 0 ? 5u : 19u;
    for (uint32_t m = first; m <= last; m++) {
        uint32_t s = 0;
        (void)module_state(x, m, &s);
        const uint32_t b = bw_idx(x);
        PHYDEV_LOG_IF(k_dbg_rtt, "phyBdfGet11azDeltaDelayValues_ravelx dlyCalMods=%d", m);
        pair d;
        if (module_delta(x, m, s, b, &d))
            sum.add(d);
    }
    if (x.mhz <= k_bdf_max_mhz) {
        static const uint16_t k_chan20[] = {2412, 2432, 2437, 2452, 2462, 2472};
        static const uint16_t k_chan40[] = {2422, 2462};
        uint32_t index = 0;
        int32_t value = 0;
        if (x.c == 0) {
            (void)chan_index(k_chan20, 6, x.mhz, &index);
            value = x.v16(BDF_CHAN20 + 4 * index + 2 * t);
        } else if (x.c == 1) {
            (void)chan_index(k_chan40, 2, x.mhz, &index);
            value = x.v16(BDF_CHAN40 + 4 * index + 2 * t);
        }
        WLAN_LOG(PHYDEV_LOG_MODULE,
                 PHYDEV_LOG_LEVEL,
                 "RTT - dynamicBw: %d, center Freq: %d, index: %d, txRxIdx: %d delaydelta: %d\n",
                 x.c,
                 x.mhz,
                 index,
                 t,
                 value);
        sum.add_both(value);
    }
    if (x.in->bandCode == 1) {
        pair p;
        p.pbw20 = x.v16(BDF_PRI20 + 4 * t);
        p.pbw40 = x.v16(BDF_PRI20 + 2 + 4 * t);
        PHYDEV_LOG_IF(k_dbg_rtt, "RTT - pri20, delta=PBW[20 40]=[%d,%d]", p.pbw20, p.pbw40);
        sum.add(p);
    }
    return sum;
}

void base_delays(const ctx &x, delay_table *tab)
{
    if (x.mhz > k_bdf_max_mhz)
        return;
    for (uint32_t i = 0; i < 8; i++) {
        const uint32_t t = i & 1u, s = (i >> 1) & 1u, tb = (i >> 2) & 1u;
        const uint32_t off = BDF_BASE + 8 * t + 16 * s + 32 * tb;
        if (x.c == 0) {
            tab->p[i].pbw20 = x.v16(off);
        } else if (x.c == 1) {
            tab->p[i].pbw20 = x.v16(off + 2);
            tab->p[i].pbw40 = x.v16(off + 4);
        } else {
            PHYDEV_LOG_IF(k_dbg_rtt, "Invalid bwCode %d", x.c);
        }
    }
}

void other_chains(const ctx &x, delay_table *tab)
{
    for (uint32_t t = 0; t < 2; t++) {
        if (x.in->bandCode == 1 && x.c <= 1) {
            tab->other[t] = x.bdf() ? x.v16(BDF_OTHER + 4 * t) : 0;
        } else if (phyCalDbgFlags & k_dbg_bdf) {
            PHYDEV_LOG("bw Match not found bwCode %d is2G %d", x.c, x.in->bandCode == 1 ? 1u : 0u);
        }
    }
}

void log_delays(const ctx &x, const delay_table &tab, uint32_t t, bool final)
{
    if (!(phyCalDbgFlags & k_dbg_rtt))
        return;
    if (final)
        PHYDEV_LOG("RTT - FINAL Delays phy%d txRxIdx: %d, dynBw: %d", x.in->phyId, t, x.in->bwCode);
    else
        PHYDEV_LOG("RTT - BASE Delays phy%d txRxIdx: %d, dynBw: %d", x.in->phyId, t, x.in->bwCode);
    PHYDEV_LOG("RTT - delay 11az NTB non-secure PBW[20 40]=[%d %d]", tab.p[t].pbw20, tab.p[t].pbw40);
    PHYDEV_LOG("RTT - delay 11az NTB secure PBW[20 40]=[%d %d]", tab.p[t + 2].pbw20, tab.p[t + 2].pbw40);
    PHYDEV_LOG("RTT - delay 11az TB non-secure PBW[20 40]=[%d %d]", tab.p[t + 4].pbw20, tab.p[t + 4].pbw40);
    PHYDEV_LOG("RTT - delay 11az TB secure PBW[20 40]=[%d %d]", tab.p[t + 6].pbw20, tab.p[t + 6].pbw40);
    PHYDEV_LOG("RTT - Other chains delay 11az %d ", tab.other[t]);
}

void add_to(delay_table *tab, uint32_t t, const pair &d)
{
    for (uint32_t k = 0; k < 4; k++)
        tab->p[t + 2 * k].add(d);
}

/* The CBW read: 1 the CBW offset, 0 the off-channel bias. */
int32_t cbw_value(const ctx &x, uint32_t which)
{
    const int32_t v = x.bdf() && x.c <= 1 ? x.v16((which != 0 ? BDF_CBW : BDF_OFFCHAN) + 2 * x.c) : 0;
    if (which != 0)
        PHYDEV_LOG_IF(k_dbg_rtt, "RTT - CBW bhomechan=%d, rttCbwOffset2G=%d", x.in->bhomechan, v);
    else
        PHYDEV_LOG_IF(k_dbg_rtt, "RTT - CBW bhomechan=%d, rttoffchannelBias2G=%d", x.in->bhomechan, v);
    return v;
}

void write_pair(uint32_t a, const pair &p)
{
    wr_half(a, 0, (int16_t)p.pbw20);
    wr_half(a, 1, (int16_t)p.pbw40);
}

/* ---- operations ----------------------------------------------------------------------------- */

uint32_t program_delays(const phyInput *in)
{
    const ctx x = make_ctx(in);
    delay_table tab{};
    base_delays(x, &tab);
    other_chains(x, &tab);
    log_delays(x, tab, 0, false);
    add_to(&tab, 0, delta_of(x, 0));
    log_delays(x, tab, 0, true);
    log_delays(x, tab, 1, false);
    pair d1 = delta_of(x, 1);
    if (in->bhomechan == 0)
        d1.add_both(cbw_value(x, 0));
    d1.add_both(cbw_value(x, 1));
    add_to(&tab, 1, d1);
    log_delays(x, tab, 1, true);
    const uint32_t b = x.base;
    wr(b + REG_DLY_LOCK, 0);
    static const struct {
        uint32_t reg, index;
    } k_regs[] = {
        {0x1260u, 1}, {0x1268u, 0}, {0x12A8u, 3}, {0x12B0u, 2}, {0x1CB8u, 5}, {0x1CC0u, 4}, {0x1CC8u, 7}, {0x1CD0u, 6}};
    for (const auto &r : k_regs)
        write_pair(b + r.reg, tab.p[r.index]);
    wr_half(b + REG_OTHER_T1, 0, (int16_t)tab.other[1]);
    wr_half(b + REG_OTHER_T0, 0, (int16_t)tab.other[0]);
    wr(b + REG_DLY_LOCK, 1);
    return 1;
}

uint32_t set_vreg(const phyInput *in, const uint8_t *cfg)
{
    const uint32_t index = cfg[14];
    if (index >= k_vregs) {
        PHYDEV_LOG("phyRttSetVreg: illegal vregindex %d, should be in range 0..%d", index, k_vregs);
        return 0;
    }
    const uint32_t peer = phyRd16(&cfg[10]), lmr = cfg[9] & 1u, assoc = cfg[15] & 1u, aid = phyRd16(&cfg[12]);
    const uint32_t v = peer | lmr << 16 | assoc << 17 | aid << 20;
    const uint32_t a = phyInBase(in) + REG_VREG0 + 4 * index;
    wr(a, v);
    PHYDEV_LOG("phyRttSetVreg: peerId:%d lmrEnc:%d isAssoc:%d aid or Rsid:%d wrote %x read back %x, vregindex %x",
               peer,
               lmr,
               assoc,
               aid,
               v,
               rd(a),
               index);
    return 1;
}

uint32_t rtt_ini(const phyInput *in, const uint8_t *cfg)
{
    PHYDEV_LOG("phyRtt_ravelx: setVreg:%d", cfg[8]);
    if (cfg[8] == 1)
        return set_vreg(in, cfg);
    const uint32_t w = phyGetPhyBase(in->phyId);
    if (w == 0)
        return 1; /* a PHY without a window has no capture INI */
    const uint32_t burst[3] = {w + REG_BURST0, w + REG_BURST1, w + REG_BURST2};
    if (cfg[3] != 0) {
        PHYDEV_LOG("RTT per busrt ini programming phyId=%d", in->phyId);
        for (uint32_t i = 0; i < 3; i++)
            wr(burst[i], k_burst_ini[i]);
        wr(w + REG_CAPTURE, (rd(w + REG_CAPTURE) & 0x7Du) | 2u);
        const uint32_t f = (uint32_t)cfg[0] | (uint32_t)cfg[1] << 8 | (uint32_t)cfg[2] << 16;
        wr(w + REG_BURST_FIELDS, (rd(w + REG_BURST_FIELDS) & 0xFF000000u) | f);
    } else {
        PHYDEV_LOG("Restoring RTT per burst ini programed phyId=%d", in->phyId);
        for (uint32_t a : burst)
            wr(a, 0);
        wr(w + REG_BURST_FIELDS, 0);
    }
    if (cfg[4] != 0) {
        PHYDEV_LOG_IF(k_dbg_rtt, "Setting RTT_CHAN_CAPTURE RTT per frame ini programming phyId=%d", in->phyId);
        wr(w + REG_CAPTURE, (rd(w + REG_CAPTURE) & 0x7Du) | 2u);
        wr(w + REG_CAPTURE, ((rd(w + REG_CAPTURE) & 0xFFu) & 0x7Eu) | 1u);
    } else {
        PHYDEV_LOG("Restoring RTT_CHAN_CAPTURE RTT per frame ini programming phyId=%d", in->phyId);
        wr(w + REG_CAPTURE, rd(w + REG_CAPTURE) & 0x7Eu);
    }
    return 1;
}

}  // namespace

uint32_t phyRttOp(uint32_t code, phyInput *in, void *a1, void *a2)
{
    if (in == nullptr)
        return 0;
    switch (code) {
    case PHY_RTT_CODE_DELAYS: return program_delays(in);
    case PHY_RTT_CODE_MODULE_STATE: {
        const auto *req = static_cast<const uint8_t *>(a1);
        auto *state = static_cast<uint8_t *>(a2);
        if (req == nullptr || state == nullptr)
            return 0;
        memset(state, 0, 4);
        uint32_t s = 0;
        const ctx x = make_ctx(in);
        if (!module_state(x, req[6], &s))
            return 0;
        state[0] = (uint8_t)s;
        return 1;
    }
    case PHY_RTT_CODE_INI:
        if (a1 == nullptr)
            return 0;
        return rtt_ini(in, static_cast<const uint8_t *>(a1));
    default: return 1;
    }
}

uint32_t phyRttIntegrity(phyInput *in, void *a1)
{
    const auto *thr = static_cast<const uint8_t *>(a1);
    if (in == nullptr || thr == nullptr)
        return 0;
    PHYDEV_LOG("RTT_11AZ: Set integrity Thresholds");
    const uint32_t b = phyInBase(in);
    for (uint32_t k = 0; k <= 8; k += 8) {
        wr_half(b + REG_AZ_THR + k, 0, (int16_t)phyRd16(&thr[20 + k]));
        wr_half(b + REG_AZ_THR + k, 1, (int16_t)phyRd16(&thr[22 + k]));
    }
    wr(b + REG_AZ_THR8, (rd(b + REG_AZ_THR8) & ~0xFFFFu) | thr[36] | (uint32_t)thr[37] << 8);
    return 1;
}
