// The hardware scheduler model's transmission: the MPDUs of a command it
// took go to the air (see hw_hwsch.h, air_send).  Here a real MAC's
// transmit blocks would fetch, encapsulate and encipher each MPDU as it
// streams; the model builds the whole 802.11 frame from the entries and the
// user's record (a self-generated frame's buffer holds it whole), has the
// crypto engine (hw_mac_crypto) encipher a protected one and hands it to
// the air model, which captures it.
#include <atomic>
#include <cstring>

#include "chips/int/tx_mpdu.h"
#include "chips/int/tx_ppdu_desc.h"
#include "chips/int/tx_ppdu_tlv.h"
#include "hw/hw_air.h"
#include "hw/hw_hwsch.h"
#include "hw/hw_mac_cca.h"
#include "hw/hw_mac_crypto.h"
#include "hw/hw_model.h"
#include "hw/hw_tcl.h"
#include "kora/kora_sim.h"

namespace hw_hwsch {

namespace {

constexpr uint32_t TAG_MPDU = TX_MPDU_ENTRY_TAG;
constexpr uint32_t TAG_RATE = TX_RATE_TLV_TAG;
constexpr uint32_t TAG_PPDU_PHY = TX_PHY_TLV_TAG;
constexpr uint32_t REC_LEN = TX_PPDU_UREC_BYTES;
constexpr uint32_t BUF_ENTRY_LEN = 16;
constexpr uint8_t OFDM_6M = 3; /* the OFDM rate code of 6 Mbit/s */
constexpr uint32_t ETH_HDR = 14;
constexpr uint32_t FCS_LEN = 4;
constexpr uint32_t DOT11_MIN = 10; /* the shortest 802.11 frame without its FCS (ACK, CTS) */
/* Frame control byte 1. */
constexpr uint8_t FC1_TO_DS = 0x01, FC1_FROM_DS = 0x02, FC1_DS = 0x03, FC1_MORE_DATA = 0x20, FC1_PROTECTED = 0x40;

std::atomic<uint32_t> g_refused{0};

/* A command sent nothing: counted, and traced with KORA_TRACE. */
void refuse(const command &c, const char *why)
{
    g_refused++;
    if (kora_sim::trace_on())
        kora_sim::trace("hw_hwsch: ring %u entry %u not sent: %s", c.ring, c.entry, why);
}

uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint32_t rd16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t field(uint32_t w, uint32_t shift, uint32_t width) { return (w >> shift) & ((1u << width) - 1u); }
void put16(std::vector<uint8_t> &b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

struct mpdu {
    std::vector<uint8_t> eth; /* the Ethernet frame, or the 802.11 frame of a raw MPDU */
    uint64_t pn;              /* the number the MPDU's details carry; 0 asks the crypto engine for its key's next */
    uint32_t user;
    bool raw; /* the buffer holds the whole 802.11 frame: it goes out as it is */
};

/* The 802.11 frame of an Ethernet frame, its DS bits and address order
 * the user's frame control's: From DS (an access point's) DA, BSSID, SA;
 * To DS (a station's) BSSID, SA, DA; neither DA, SA, BSSID.  The
 * transmitter address is the block header's, the BSSID its BSSID's. */
std::vector<uint8_t> encap(const mpdu &m, const uint8_t *rec, uint32_t pos, const uint8_t ta[6], const uint8_t bssid[6])
{
    const uint32_t qos = rd16(rec + TX_PPDU_UREC_QOS_OFF);
    const uint32_t seq = (rd16(rec + TX_PPDU_UREC_SSN_OFF) + pos) & 0xFFFu;
    const bool prot = rec[TX_PPDU_UREC_CIPHER_OFF] != 0;
    const uint8_t ds = rec[TX_PPDU_UREC_FC_OFF + 1] & FC1_DS;
    const uint8_t *da = m.eth.data(), *sa = m.eth.data() + 6;
    /* QoS Data unless the user's frame control asks for plain Data (a
     * peer without QoS): that frame has no QoS control. */
    const bool has_qos = rec[TX_PPDU_UREC_FC_OFF] != 0x08;
    std::vector<uint8_t> f;
    f.push_back(has_qos ? 0x88 : 0x08);
    /* To and From DS, Protected, and More Data as the user's frame control
     * says. */
    f.push_back((uint8_t)(ds | (rec[TX_PPDU_UREC_FC_OFF + 1] & FC1_MORE_DATA) | (prot ? FC1_PROTECTED : 0)));
    put16(f, 0); /* duration */
    const uint8_t *a[3] = {da, ta, bssid};
    if (ds == FC1_FROM_DS) {
        a[2] = sa;
    } else if (ds == FC1_TO_DS) {
        a[0] = bssid;
        a[2] = da;
    }
    for (const uint8_t *x : a)
        f.insert(f.end(), x, x + 6);
    put16(f, seq << 4);
    if (has_qos)
        put16(f, qos & 0xFF7Fu); /* the A-MSDU bit stays clear */
    if (prot) {
        /* The security header: PN0, PN1, reserved, Ext IV, PN2-PN5 (the
         * crypto engine settles the number and puts the key id beside the
         * Ext IV bit). */
        f.push_back((uint8_t)m.pn);
        f.push_back((uint8_t)(m.pn >> 8));
        f.push_back(0);
        f.push_back(0x20);
        for (int i = 2; i < 6; i++)
            f.push_back((uint8_t)(m.pn >> (8 * i)));
    }
    static const uint8_t snap[6] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00};
    f.insert(f.end(), snap, snap + 6);
    f.insert(f.end(), m.eth.begin() + 12, m.eth.end()); /* type and payload */
    return f;
}

/* The user's rate TLV (0x0AA): the one whose header names the user, else
 * the user-th of the chain. */
const std::vector<uint8_t> *rate_tlv(const hw_ppdu_desc::chain &d, uint32_t user)
{
    const std::vector<uint8_t> *pl = nullptr;
    uint32_t nth = 0;
    for (const hw_ppdu_desc::tlv &t : d.tlvs) {
        if (t.tag != TAG_RATE || t.payload.size() < TX_RATE_TLV_MIN_BYTES)
            continue;
        if (t.user == user)
            return &t.payload;
        if (nth++ == user)
            pl = &t.payload;
    }
    return pl;
}

/* The PHY of a user's first rate series: its rate TLV's response entry
 * of kind 0 (payload word 6 bits 0-3 the MCS, bits 24-26 the preamble,
 * 27-29 the bandwidth, 30-31 the guard interval; the entry's word 0 bits
 * 13-15 the streams less one and bit 25 the beamformed mark, word 2 bits
 * 0-7 the first chain's power and 24-31 the chain mask).  A user
 * whose entry names no chain has no rate series and goes at 6 Mbit/s. */
bool has_series(const hw_ppdu_desc::chain &d, uint32_t user)
{
    const std::vector<uint8_t> *pl = rate_tlv(d, user);
    return pl != nullptr && (*pl)[TX_RATE_ENTRY_OFF + TX_RATE_ENTRY_CHAINS_BYTE] != 0;
}

hostlink::air_phy phy_of(const hw_ppdu_desc::chain &d, uint32_t user)
{
    hostlink::air_phy p;
    p.mcs = OFDM_6M;
    if (!has_series(d, user))
        return p;
    const uint8_t *b = rate_tlv(d, user)->data();
    const uint32_t w6 = rd32(b + 4 * TX_RATE_PHY_WORD), e0 = rd32(b + TX_RATE_ENTRY_OFF);
    p.preamble = (uint8_t)field(w6, TX_RATE_PREAMBLE_SHIFT, TX_RATE_PREAMBLE_WIDTH);
    p.mcs = (uint8_t)field(w6, 0, TX_RATE_CODE_WIDTH);
    p.bw = (uint8_t)field(w6, TX_RATE_BW_SHIFT, TX_RATE_BW_WIDTH);
    p.gi = (uint8_t)field(w6, TX_RATE_GI_SHIFT, TX_RATE_GI_WIDTH);
    p.nss = (uint8_t)(field(e0, TX_RATE_ENTRY_NSS_SHIFT, TX_RATE_ENTRY_NSS_WIDTH) + 1u);
    p.beamformed = (e0 & TX_RATE_ENTRY_TXBF) != 0;
    /* The transmit power of the entry's first chain, signed half dB: the
     * PPDU goes out at it (dBm, rounded down). */
    const uint32_t e2 = rd32(b + TX_RATE_ENTRY_OFF + 4 * TX_RATE_ENTRY_POWER_WORD);
    const int8_t half_db = (int8_t)field(e2, TX_RATE_ENTRY_POWER0_SHIFT, TX_RATE_ENTRY_POWER_WIDTH);
    p.tx_power_known = true;
    p.tx_power_dbm = (int8_t)(half_db >> 1);
    return p;
}

/* The RU's index among the RUs of its radiotap size (0 26 tones to 6
 * 2x996) from its first 26-tone unit, in the 802.11ax layout of 37 units
 * per 80 MHz (HE: 160 MHz, 74 units; EHT: 320 MHz, 148 units, and size 7
 * 4x996); false for a unit where no RU of the size starts. */
bool ru_offset_of(uint32_t size, uint32_t unit, uint8_t *offset, bool eht)
{
    const uint32_t units = eht ? 148u : 74u;
    if (eht && size == 7) {
        *offset = 0;
        return unit == 0;
    }
    if (eht && size == 6) {
        *offset = (uint8_t)(unit / 74);
        return unit == 0 || unit == 74;
    }
    static const uint8_t k_ru52[16] = {0, 2, 5, 7, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 33, 35};
    static const uint8_t k_ru106[8] = {0, 5, 9, 14, 19, 24, 28, 33};
    static const uint8_t k_ru242[4] = {0, 9, 19, 28};
    static const uint8_t k_ru484[2] = {0, 19};
    static const uint8_t k_ru996[1] = {0};
    static const struct {
        const uint8_t *starts;
        uint32_t n;
    } k_sizes[5] = {{k_ru52, 16}, {k_ru106, 8}, {k_ru242, 4}, {k_ru484, 2}, {k_ru996, 1}};
    if (size == 0) {
        *offset = (uint8_t)unit;
        return unit < units;
    }
    if (size == 6) {
        *offset = 0;
        return unit == 0;
    }
    if (size > 6 || unit >= units)
        return false;
    const uint32_t seg = unit / 37, u = unit % 37;
    for (uint32_t i = 0; i < k_sizes[size - 1].n; i++)
        if (k_sizes[size - 1].starts[i] == u) {
            *offset = (uint8_t)(seg * k_sizes[size - 1].n + i);
            return true;
        }
    return false;
}

/* The index of a 52+26-tone (mru 8) or 106+26-tone (mru 9) MRU from its
 * first 26-tone unit: each 20 MHz channel holds three of the first (RU52
 * 0 with unit 2, RU52 1 with the centre unit 4, unit 6 with RU52 3) and
 * two of the second (RU106 0 with unit 4, unit 4 with RU106 1); false
 * for a unit where none starts. */
bool small_mru_offset_of(uint32_t mru, uint32_t unit, uint8_t *offset)
{
    if (unit >= 148)
        return false;
    const uint32_t in80 = unit % 37;
    if (in80 == 18)
        return false;
    const uint32_t c = 4 * (unit / 37) + (in80 < 9 ? 0u : in80 < 18 ? 1u : in80 < 28 ? 2u : 3u);
    const uint32_t rel = in80 - (c % 4) * 9u - (c % 4 >= 2 ? 1u : 0u);
    if (mru == 8 && (rel == 0 || rel == 2 || rel == 6)) {
        *offset = (uint8_t)(3 * c + (rel == 0 ? 0u : rel == 2 ? 1u : 2u));
        return true;
    }
    if (mru == 9 && (rel == 0 || rel == 4)) {
        *offset = (uint8_t)(2 * c + (rel == 4 ? 1u : 0u));
        return true;
    }
    return false;
}

/* A user of a downlink HE or EHT multi-user PPDU: the PPDU's 0x08A TLV
 * carries its signalling common field (control word bit 31; bits 0-3 the
 * subfield count, 8-9 the centre 26-tone bits, 16-19 the signalling MCS,
 * 20-27 bit 8 of each subfield, 28 EHT-SIG), and the user's rate entry
 * its RU (entry word 0 bits 8-11 the RU type, bits 0-7 the first 26-tone
 * unit; type 7 is the PPDU's whole band, 9 the 4x996-tone band, 11 a
 * 52+26-tone and 12 a 106+26-tone MRU).  The RU takes its radiotap size:
 * HE 0 26 tones to 6 2x996; EHT also 7 4x996, 8 52+26 and 9 106+26.
 * False, and phy untouched, for any other PPDU or an RU the model does
 * not know (the large MRUs among them). */
bool mu_of(const hw_ppdu_desc::chain &d, uint32_t user, hostlink::air_phy *phy)
{
    const bool eht = phy->preamble == 5;
    if ((phy->preamble != 4 && !eht) || !has_series(d, user))
        return false;
    const std::vector<uint8_t> *x = nullptr;
    for (const hw_ppdu_desc::tlv &t : d.tlvs)
        if (t.tag == TAG_PPDU_PHY && t.payload.size() >= TX_PHY_SIG_CTRL_OFF + 4) {
            x = &t.payload;
            break;
        }
    if (x == nullptr)
        return false;
    const uint32_t ctrl = rd32(x->data() + TX_PHY_SIG_CTRL_OFF);
    if (!(ctrl & TX_PHY_SIG_VALID))
        return false;
    const uint32_t e0 = rd32(rate_tlv(d, user)->data() + TX_RATE_ENTRY_OFF);
    const uint32_t type = field(e0, TX_RATE_ENTRY_RU_TYPE_SHIFT, TX_RATE_ENTRY_RU_TYPE_WIDTH),
                   unit = field(e0, TX_RATE_ENTRY_RU_UNIT_SHIFT, TX_RATE_ENTRY_RU_UNIT_WIDTH);
    /* The system's RU types 0-6 are the radiotap sizes. */
    uint32_t size = type == 7 ? phy->bw + 3u : type == 9 ? 7u : type;
    uint8_t offset = 0;
    if (eht && (type == 11 || type == 12)) {
        size = type == 11 ? 8u : 9u;
        if (!small_mru_offset_of(size, unit, &offset))
            return false;
    } else if (type > 9 || (!eht && size > 6) || !ru_offset_of(size, unit, &offset, eht)) {
        return false;
    }
    phy->mu = true;
    phy->ru_size = (uint8_t)size;
    phy->ru_offset = offset;
    const uint32_t n_sub = field(ctrl, TX_PHY_SIG_COUNT_SHIFT, TX_PHY_SIG_COUNT_WIDTH);
    phy->n_sub = (uint8_t)(n_sub <= TX_PHY_SIG_SUBS ? n_sub : TX_PHY_SIG_SUBS);
    memcpy(phy->sub, x->data() + TX_PHY_SIG_SUB_OFF, TX_PHY_SIG_SUBS);
    phy->centre26 = (uint8_t)field(ctrl, TX_PHY_SIG_CENTRE26_SHIFT, TX_PHY_SIG_CENTRE26_WIDTH);
    phy->sig_mcs = (uint8_t)field(ctrl, TX_PHY_SIG_MCS_SHIFT, TX_PHY_SIG_MCS_WIDTH);
    phy->sub_hi = (uint8_t)field(ctrl, TX_PHY_SIG_HI_SHIFT, TX_PHY_SIG_HI_WIDTH);
    phy->eht_sig = (ctrl & TX_PHY_SIG_EHT) != 0;
    return true;
}

}  // namespace

uint8_t asked_bw(const command &c) { return c.desc.st == hw_ppdu_desc::status::ok ? phy_of(c.desc, 0).bw : (uint8_t)0; }

uint8_t air_bw(uint8_t bw)
{
    const uint32_t limit = hw_model::peek(PMAC0_BASE + MAC_TX_MAX_BW_OFF);
    uint32_t code = bw;
    if ((limit & MAC_TX_MAX_BW_ON) != 0 && (limit & MAC_TX_MAX_BW_CODE_MASK) < code)
        code = limit & MAC_TX_MAX_BW_CODE_MASK;
    const uint32_t free_bw = hw_mac_cca::free_primary_bw();
    return (uint8_t)(free_bw < code ? free_bw : code);
}

void pull_users(command &c)
{
    if (c.desc.st != hw_ppdu_desc::status::ok)
        return;
    for (const hw_ppdu_desc::tlv &t : c.desc.tlvs) {
        if (t.tag != TX_TQM_CMD_TLV_TAG || t.payload.size() < TX_TQM_CMD_MIN_BYTES)
            continue;
        const uint32_t wq = rd32(t.payload.data() + 4 * TX_TQM_CMD_MSDUQ_WORD),
                       wl = rd32(t.payload.data() + 4 * TX_TQM_CMD_LIMIT_WORD);
        if (!(wq & TX_TQM_CMD_MSDUQ_VALID))
            continue;
        const uint32_t window = field(wl, TX_TQM_CMD_WINDOW_SHIFT, TX_TQM_CMD_WINDOW_WIDTH) + 1u,
                       most = field(wl, TX_TQM_CMD_MPDUS_SHIFT, TX_TQM_CMD_MPDUS_WIDTH);
        pulled_user pu;
        pu.user = t.user & 63u;
        pu.queue = field(wq, TX_TQM_CMD_MSDUQ_SHIFT, TX_TQM_CMD_MSDUQ_WIDTH);
        if (hw_tqm_msduq::take(pu.queue, most < window ? most : window, &pu.msdus) == 0)
            continue;
        if (!c.pull)
            c.pull = std::make_shared<pulled>();
        c.pull->users.push_back(std::move(pu));
    }
}

uint32_t user_mpdus(const command &c, uint32_t u)
{
    uint32_t n = 0;
    if (c.pull)
        for (const pulled_user &pu : c.pull->users)
            if (pu.user == u)
                n += (uint32_t)pu.msdus.size();
    for (const hw_ppdu_desc::tlv &t : c.desc.tlvs)
        if (t.tag == TAG_MPDU && t.payload.size() >= 20 && (t.user & 63u) == u &&
            (rd32(t.payload.data() + 4 * TX_MPDU_ENTRY_BUF_ADDR_LO_WORD) |
             field_of(rd32(t.payload.data() + 4 * TX_MPDU_ENTRY_BUF_ADDR_HI_WORD),
                      TX_MPDU_ENTRY_BUF_ADDR_HI_SHIFT,
                      TX_MPDU_ENTRY_BUF_ADDR_HI_WIDTH)) != 0)
            n++;
    return n;
}

namespace {

/* An MPDU TLV's first buffer entry: none for another TLV or an MPDU
 * without a buffer list, no_buffer when the entry is not in memory. */
enum class mpdu_entry { none, no_buffer, ok };
struct mpdu_buf {
    uint32_t len = 0;  /* the MPDU's length */
    uint64_t buf = 0;  /* the buffer's bus address */
    uint32_t blen = 0; /* the buffer's length */
    /* An MPDU whose length is its buffer's with the FCS carries an 802.11
     * frame the firmware wrote itself (a self-generated or firmware
     * frame): the MAC sends it as it is and appends the FCS. */
    bool raw = false;
};
mpdu_entry mpdu_buf_of(const hw_ppdu_desc::tlv &t, mpdu_buf &b)
{
    if (t.tag != TAG_MPDU || t.payload.size() < 20)
        return mpdu_entry::none;
    const uint8_t *pl = t.payload.data();
    const uint64_t list =
        rd32(pl + 4 * TX_MPDU_ENTRY_BUF_ADDR_LO_WORD) | (uint64_t)field(rd32(pl + 4 * TX_MPDU_ENTRY_BUF_ADDR_HI_WORD),
                                                                        TX_MPDU_ENTRY_BUF_ADDR_HI_SHIFT,
                                                                        TX_MPDU_ENTRY_BUF_ADDR_HI_WIDTH)
                                                            << 32;
    if (list == 0)
        return mpdu_entry::none;
    const uint32_t w2 = rd32(pl + 4 * TX_MPDU_ENTRY_LEN_WORD);
    b.len = field(w2, TX_MPDU_ENTRY_LEN_SHIFT, TX_MPDU_ENTRY_LEN_WIDTH);
    static_assert(TX_MPDU_ENTRY_LAST_BUF_WORD == TX_MPDU_ENTRY_LEN_WORD, "one word holds both");
    const uint32_t last = field(w2, TX_MPDU_ENTRY_LAST_BUF_SHIFT, TX_MPDU_ENTRY_LAST_BUF_WIDTH);
    const uint8_t *e = hw_model::region_mem(list + BUF_ENTRY_LEN * last, BUF_ENTRY_LEN);
    if (e == nullptr)
        return mpdu_entry::no_buffer;
    b.buf =
        rd32(e + 4 * TX_BUF_ENTRY_ADDR_LO_WORD) |
        (uint64_t)field(rd32(e + 4 * TX_BUF_ENTRY_ADDR_HI_WORD), TX_BUF_ENTRY_ADDR_HI_SHIFT, TX_BUF_ENTRY_ADDR_HI_WIDTH)
            << 32;
    b.blen = field(rd32(e + 4 * TX_BUF_ENTRY_LEN_WORD), TX_BUF_ENTRY_LEN_SHIFT, TX_BUF_ENTRY_LEN_WIDTH);
    b.raw = b.len == b.blen + FCS_LEN && b.blen >= DOT11_MIN;
    return mpdu_entry::ok;
}

/* The block header of a command's descriptor (128 bytes before its TLV
 * area), none when the area is not in memory. */
const uint8_t *block_header(const command &c)
{
    const uint64_t area = area_of(c.words);
    return area >= hw_ppdu_desc::HDR_LEN ? hw_model::region_mem(area - hw_ppdu_desc::HDR_LEN, 128) : nullptr;
}

/* Address 1 of user's Ethernet frame p: its destination, or, when the
 * user's record says To DS, the BSSID of the block header. */
const uint8_t *eth_receiver(const command &c, uint32_t user, const uint8_t *p)
{
    const uint8_t *hdr = block_header(c);
    const uint32_t type = hdr != nullptr ? hdr[hw_ppdu_desc::TYPE_OFF] : 0xFFu;
    const uint32_t roff = type < hw_ppdu_desc::TYPES ? hw_ppdu_desc::records_off(type) : 0u;
    if (roff == 0)
        return p;
    const uint64_t area = area_of(c.words);
    const uint8_t *rec = hw_model::region_mem(area + roff + REC_LEN * (user & 63u), REC_LEN);
    return rec != nullptr && (rec[TX_PPDU_UREC_FC_OFF + 1] & FC1_DS) == FC1_TO_DS ? hdr + TX_PPDU_DESC_BSSID_OFF : p;
}

/* Address 1 of an MPDU whose frame p holds: a frame the firmware wrote
 * itself at byte 4, else as eth_receiver says. */
const uint8_t *receiver_of(const command &c, const hw_ppdu_desc::tlv &t, const mpdu_buf &b, const uint8_t *p)
{
    return b.raw ? p + 4 : eth_receiver(c, t.user, p);
}

}  // namespace

uint64_t unacked_users(const command &c)
{
    uint64_t mask = 0;
    /* A DPD training PPDU (FES type 63, schedule id bits 15-20) is the
     * PHY's own: its receiver is its loopback, and no one answers it. */
    if (c.desc.st != hw_ppdu_desc::status::ok || c.dpd())
        return 0;
    for (const hw_ppdu_desc::tlv &t : c.desc.tlvs) {
        mpdu_buf b;
        if (mpdu_buf_of(t, b) != mpdu_entry::ok)
            continue;
        /* A frame the firmware wrote itself is answered as the air answers
         * its address 1; the data path's frames keep the scripted fates,
         * and the queue manager's MSDUs (below) are answered as the air
         * answers their address 1 too.
         * A Trigger, a CTS or an ACK asks for no acknowledgement: a
         * Trigger's answer is the trigger-based PPDU of its stations.  A
         * frame at a rate its receiver does not decode is never
         * acknowledged. */
        const uint32_t u = t.user & 63u;
        const uint8_t *p = b.raw ? hw_tcl::frame_mem(b.buf, DOT11_MIN) : nullptr;
        const bool no_ack = p != nullptr && (p[0] == 0x24u || p[0] == 0xC4u || p[0] == 0xD4u);
        if (p != nullptr && !no_ack && !hw_air::acknowledges(p + 4))
            mask |= 1ull << u;
        const uint8_t *ra = b.raw ? (p != nullptr ? p + 4 : nullptr) : hw_tcl::frame_mem(b.buf, ETH_HDR);
        if (ra != nullptr && !no_ack && !hw_air::decodes(ra, phy_of(c.desc, u)))
            mask |= 1ull << u;
    }
    if (c.pull)
        for (const pulled_user &pu : c.pull->users)
            if (!pu.msdus.empty() && pu.msdus[0].bytes.size() >= 6 &&
                (!hw_air::acknowledges(eth_receiver(c, pu.user, pu.msdus[0].bytes.data())) ||
                 !hw_air::decodes(pu.msdus[0].bytes.data(), phy_of(c.desc, pu.user))))
                mask |= 1ull << (pu.user & 63u);
    return mask;
}

uint64_t asleep_users(const command &c, uint64_t *lost)
{
    uint64_t mask = 0;
    *lost = 0;
    if (c.desc.st != hw_ppdu_desc::status::ok)
        return 0;
    for (const hw_ppdu_desc::tlv &t : c.desc.tlvs) {
        mpdu_buf b;
        if (mpdu_buf_of(t, b) != mpdu_entry::ok)
            continue;
        /* A data frame to a station asleep for TWT goes unheard: a frame
         * the firmware wrote itself is data by its frame control, an
         * Ethernet frame always. */
        const uint8_t *p = b.raw ? hw_tcl::frame_mem(b.buf, DOT11_MIN) : hw_tcl::frame_mem(b.buf, ETH_HDR);
        const uint8_t *ra = p == nullptr || (b.raw && (p[0] & 0x0Cu) != 0x08u) ? nullptr : receiver_of(c, t, b, p);
        const uint32_t sl = ra != nullptr ? hw_air::twt_sleeps(ra) : hw_air::TWT_AWAKE;
        if (sl != hw_air::TWT_AWAKE)
            mask |= 1ull << (t.user & 63u);
        if (sl == hw_air::TWT_ASLEEP_LOST)
            *lost |= 1ull << (t.user & 63u);
    }
    return mask;
}

std::vector<uint16_t> receiver_peers(const command &c)
{
    std::vector<uint16_t> out;
    if (c.desc.st != hw_ppdu_desc::status::ok)
        return out;
    for (const hw_ppdu_desc::tlv &t : c.desc.tlvs) {
        mpdu_buf b;
        if (mpdu_buf_of(t, b) != mpdu_entry::ok)
            continue;
        const uint8_t *p = b.raw ? hw_tcl::frame_mem(b.buf, DOT11_MIN) : hw_tcl::frame_mem(b.buf, ETH_HDR);
        if (p == nullptr)
            continue;
        const uint8_t *ra = receiver_of(c, t, b, p);
        if (ra[0] & 1u)
            continue;
        int32_t idx = -1;
        for (uint32_t scope = 0; scope < 4 && idx < 0; scope++)
            idx = hw_model::ast_hw_lookup(ra, 0, scope);
        if (idx < 0)
            continue;
        const hw_model::ast_search_cfg cfg = hw_model::ast_search_block();
        const uint8_t *e = hw_model::region_mem(cfg.table_bus + 64u * (uint32_t)idx, 64);
        if (e == nullptr)
            continue;
        const uint16_t id = (uint16_t)rd16(e + 32);
        bool seen = false;
        for (uint16_t x : out)
            seen = seen || x == id;
        if (!seen)
            out.push_back(id);
    }
    return out;
}

uint32_t air_refused() { return g_refused.load(); }

void air_refused_clear() { g_refused = 0; }

void air_send(const command &c)
{
    if (c.desc.st != hw_ppdu_desc::status::ok) {
        refuse(c, "broken chain");
        return;
    }
    const uint64_t area = area_of(c.words);
    const uint8_t *hdr = block_header(c);
    const uint32_t type = hdr != nullptr ? hdr[hw_ppdu_desc::TYPE_OFF] : 0xFFu;
    const uint32_t roff = hw_ppdu_desc::records_off(type);
    if (hdr == nullptr || type >= hw_ppdu_desc::TYPES || roff == 0) {
        refuse(c, "no descriptor header");
        return;
    }
    std::vector<mpdu> mpdus;
    for (const hw_ppdu_desc::tlv &t : c.desc.tlvs) {
        mpdu_buf b;
        const mpdu_entry got = mpdu_buf_of(t, b);
        if (got == mpdu_entry::none)
            continue;
        if (got == mpdu_entry::no_buffer) {
            refuse(c, "no buffer entry");
            return;
        }
        const uint8_t *p = (b.blen == b.len && b.len > ETH_HDR) || b.raw ? hw_tcl::frame_mem(b.buf, b.blen) : nullptr;
        if (p == nullptr) {
            refuse(c, "no frame at the buffer entry");
            return;
        }
        const uint8_t *pl = t.payload.data();
        mpdu m;
        m.eth.assign(p, p + b.blen);
        m.raw = b.raw;
        m.pn = rd32(pl + 12) | (uint64_t)(rd32(pl + 16) & 0xFFFFu) << 32;
        m.user = t.user;
        mpdus.push_back(std::move(m));
    }
    /* Every user's MPDUs as its record counts them. */
    uint32_t per_user[64] = {};
    for (const mpdu &m : mpdus)
        if (!m.raw)
            per_user[m.user & 63u]++;
    for (uint32_t u = 0; u < 64; u++) {
        if (per_user[u] == 0)
            continue;
        const uint8_t *rec = hw_model::region_mem(area + roff + REC_LEN * u, REC_LEN);
        if (rec == nullptr || rec[TX_PPDU_UREC_NMPDU_OFF] != per_user[u]) {
            refuse(c, "MPDU count differs from the record's");
            return;
        }
    }
    /* The queue-manager users' MSDUs follow, one MPDU each: the MAC's
     * TQM made them, so no record counts them.  A protected one carries no
     * number: the crypto engine gives it its key's next. */
    if (c.pull)
        for (const pulled_user &pu : c.pull->users)
            for (const hw_tqm_msduq::msdu &x : pu.msdus) {
                mpdu m;
                m.eth = x.bytes;
                m.raw = false;
                m.user = pu.user;
                m.pn = 0;
                per_user[pu.user]++;
                mpdus.push_back(std::move(m));
            }
    /* The transmitter address and the BSSID of the header. */
    uint8_t ta[6], bssid[6];
    memcpy(ta, hdr + TX_PPDU_DESC_TA_OFF, 6);
    memcpy(bssid, hdr + TX_PPDU_DESC_BSSID_OFF, 6);
    if (kora_sim::trace_on())
        for (uint32_t u = 0; u < 64; u++)
            if (per_user[u] != 0) {
                const hostlink::air_phy p = phy_of(c.desc, u);
                kora_sim::trace("hw_hwsch: ring %u entry %u: type %u chain whole, user %u record MPDUs %u, %s "
                                "preamble %u MCS %u NSS %u BW %u GI %u",
                                c.ring,
                                c.entry,
                                type,
                                u,
                                per_user[u],
                                has_series(c.desc, u) ? "rate series" : "no rate series,",
                                p.preamble,
                                p.mcs,
                                p.nss,
                                p.bw,
                                p.gi);
            }
    uint32_t pos[64] = {};
    bool first = true;
    const bool dpd = c.dpd();
    /* The PPDU's frames go on the air together once all are made: no frame
     * of another thread comes between its subframes or users. */
    std::vector<hw_air::tx_frame> ppdu;
    ppdu.reserve(mpdus.size());
    for (const mpdu &m : mpdus) {
        const uint32_t u = m.user & 63u;
        const uint8_t *rec = hw_model::region_mem(area + roff + REC_LEN * u, REC_LEN);
        hw_air::tx_frame f;
        f.mac = 0;
        /* The record's TID byte (bit 7 valid) names management TIDs too;
         * without it the QoS control's TID. */
        f.tid = rec == nullptr ? 0u
                : (rec[TX_PPDU_UREC_TID_OFF] & TX_PPDU_UREC_TID_VALID)
                    ? rec[TX_PPDU_UREC_TID_OFF] & TX_PPDU_UREC_TID_MASK
                    : rd16(rec + TX_PPDU_UREC_QOS_OFF) & 0xFu;
        f.phy = phy_of(c.desc, u);
        (void)mu_of(c.desc, u, &f.phy);
        /* A DPD training PPDU trains the chains of its rate series: the
         * capture names them as its antennas. */
        if (dpd && has_series(c.desc, u))
            f.phy.tx_chains = (*rate_tlv(c.desc, u))[TX_RATE_ENTRY_OFF + TX_RATE_ENTRY_CHAINS_BYTE];
        f.phy.bw = air_bw(f.phy.bw);
        /* Every MPDU of the command is one PPDU on the air. */
        f.same_ppdu = !first;
        first = false;
        /* A user of more than one MPDU sends them as an A-MPDU, and so
         * does every user of a multi-user PPDU. */
        f.phy.ampdu = per_user[u] > 1 || f.phy.mu;
        f.phy.ampdu_last = f.phy.ampdu && pos[u] + 1 == per_user[u];
        f.sched_id = rd32(hdr + 24);
        f.vdev_tag = hdr[TX_PPDU_DESC_VDEV_TAG_OFF];
        f.twt_asleep = (int8_t)((c.asleep >> u) & 1u);
        f.trig_desc = rd32(hdr + TX_PPDU_HDR_TRIG_DESC_OFF);
        if (m.raw) {
            f.phy.ampdu = f.phy.ampdu_last = false;
            f.bytes = m.eth;
            /* A Protected management frame takes its key's next packet
             * number, from the counter the key's data frames take from
             * too, and is enciphered; without a key it is never sent
             * in the clear (the engine counts it). */
            if (f.bytes.size() >= 2 && (f.bytes[0] & 0x0Cu) == 0 && (f.bytes[1] & FC1_PROTECTED) &&
                !hw_mac_crypto::encipher_mgmt(f.bytes)) {
                if (kora_sim::trace_on())
                    kora_sim::trace(
                        "hw_hwsch: ring %u entry %u: user %u management frame not sent: no key", c.ring, c.entry, u);
                continue;
            }
            if (kora_sim::trace_on())
                kora_sim::trace("hw_hwsch: ring %u entry %u: type %u, user %u frame as written, TID %u, fc 0x%02x%02x, "
                                "%u bytes",
                                c.ring,
                                c.entry,
                                type,
                                u,
                                f.tid,
                                f.bytes[0],
                                f.bytes[1],
                                (uint32_t)f.bytes.size());
        } else {
            f.bytes = encap(m, rec, pos[u]++, ta, bssid);
            /* No key for its receiver: never sent in the clear (the
             * engine counts it). */
            if (rec != nullptr && rec[TX_PPDU_UREC_CIPHER_OFF] != 0 && !hw_mac_crypto::encipher(f.bytes)) {
                if (kora_sim::trace_on())
                    kora_sim::trace("hw_hwsch: ring %u entry %u: user %u MPDU not sent: no key", c.ring, c.entry, u);
                continue;
            }
        }
        ppdu.push_back(std::move(f));
    }
    if (!ppdu.empty())
        hw_air::transmitted(std::move(ppdu));
}

}  // namespace hw_hwsch
