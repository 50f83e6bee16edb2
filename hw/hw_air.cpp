/*
 * The air model (see hw_air.h).
 *
 * The registers of each MAC's block are the model's own state, not plain
 * storage: the hooks serve every address of the block.  A hand-off (TX_GO)
 * copies the frame out of DMA memory at once, so the firmware may reuse its
 * buffer as soon as the write returns; the completion is queued then, or
 * kept while completions are held.  Received frames are written into the
 * oldest posted buffer that fits.
 */
#include "hw/hw_air.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "chips/int/phy.h"
#include "chips/int/tx_mpdu.h"
#include "hostlink/hostlink.h"
#include "hw/hw_air_capture.h"
#include "hw/hw_air_range.h"
#include "hw/hw_air_sound.h"
#include "hw/hw_crypto.h"
#include "hw/hw_fw_rx_ring.h"
#include "hw/hw_hwsch.h"
#include "hw/hw_mac_bcn_rssi.h"
#include "hw/hw_mac_cca.h"
#include "hw/hw_mac_crypto.h"
#include "hw/hw_mac_tim.h"
#include "hw/hw_mac_tsf.h"
#include "hw/hw_model.h"
#include "hw/hw_pcss.h"
#include "hw/hw_phy_bb.h"
#include "hw/hw_phy_radar.h"
#include "hw/hw_phy_regs.h"
#include "hw/hw_pktgen.h"
#include "hw/hw_rfa.h"
#include "hw/hw_rx_host.h"
#include "hw/hw_rx_status.h"
#include "hw/hw_tb_resp.h"
#include "hw/hw_thread.h"
#include "hw/hw_tsens.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace hw_air {
namespace {

struct cmpl {
    uint32_t cookie, status, ppdu_id;
    int32_t ack_rssi;
    uint32_t tod, toa;
    uint64_t cfr_addr = 0;
    uint32_t cfr_len = 0;
    uint32_t cfr_rec[PHY_CFR_REC_WORDS] = {};
};
struct rxbuf {
    uint64_t bus;
    uint32_t len;
};
struct rx_entry {
    uint64_t bus;
    uint32_t len;
    uint32_t rssi;
    uint32_t mhz;
    uint64_t tsf;
    uint32_t toa, ack_tod;
    /* The status of the MAC's answer to the frame (answer.txs 0: none). */
    hw_air_range::answer_status answer;
};
struct choice {
    uint32_t status, ppdu_id;
    int32_t ack_rssi;
};
/* The subframes of an A-MPDU on the air whose BlockAck is still owed: to
 * ta from ra, of tid, their sequence numbers in order. */
struct ba_owed {
    uint8_t ra[6] = {}, ta[6] = {};
    uint32_t tid = 0, mhz = 0;
    std::vector<uint16_t> seqs;
};

struct mac_state {
    uint32_t chan = 0;
    uint32_t tx_lo = 0, tx_hi = 0, tx_len = 0, tx_tid = 0, tx_rate_lo = 0, tx_rate_hi = 0, tx_cookie = 0, tx_vdev = 0;
    uint32_t tx_result = 0;
    uint32_t ppdu_next = 1;
    std::deque<cmpl> cmpl_fifo;
    uint32_t rxbuf_lo = 0, rxbuf_hi = 0, rxbuf_len = 0;
    std::deque<rxbuf> rxbufs;
    std::deque<rx_entry> rx_fifo;
    uint32_t loc_sel = 0;
    rx_counters rx;
    /* The transmit halt: while set, the frames handed over wait here, in
     * order, and reach the air when it is cleared. */
    uint32_t halt = 0;
    std::deque<tx_frame> halted;
    /* The beacon queue: beacons handed over before their beacon time, in
     * order, each with the TSF it goes on the air at. */
    std::deque<std::pair<uint64_t, tx_frame>> bcn_wait;
    uint64_t last_tsf = 0; /* of the last frame on the air */
    /* The TSF of the first frame of the last few hardware scheduler
     * commands, by command id: a further frame of one of them goes with
     * it, whatever frames of other commands or of the hand-off port went
     * on the air between them. */
    uint32_t cmd_id[4] = {};
    uint64_t cmd_tsf[4] = {};
    uint32_t cmd_next = 0;
    /* BlockAcks owed: by the image's receivers for its A-MPDUs, by the
     * MAC for the A-MPDU it is receiving. */
    std::vector<ba_owed> tx_ba;
    ba_owed rx_ba;
    bool rx_ba_on = false;
};

std::mutex g_lock;
std::condition_variable g_sent_cv;
/* The pilot EVM report the air's PPDUs with PHY signalling carry (the
 * 264-byte value of its TLV, channel word unset), or empty. */
std::vector<uint8_t> g_pilot_evm;
mac_state g_mac[MACS];
std::vector<station> g_stations;
/* The last SENT_KEPT frames transmitted, oldest first, and how many were
 * transmitted since the reset: a running image transmits for as long as it
 * runs, and only tests read the history. */
constexpr size_t SENT_KEPT = 4096;
/* The space-time streams of the NDPs MAC 0 sounds with: its transmit chains. */
constexpr uint32_t NDP_STREAMS = 2;
std::deque<tx_frame> g_sent;
size_t g_sent_total = 0;
/* Completions decided but held, oldest first. */
std::deque<tx_frame> g_held;
bool g_hold = false;
std::deque<choice> g_choices;
bool g_installed = false;
std::function<void(const tx_frame &)> g_on_tx;
std::function<void(const rx_frame &, rx_fate)> g_on_rx;
bool g_link = false;
/* Frames waiting for their TSF (send_at), in TSF order, and the frames
 * of the host's play being given (AIR_SEND_AT relative times), which
 * start together once its last frame came. */
std::multimap<uint64_t, rx_frame> g_timed;
std::vector<std::pair<uint64_t, rx_frame>> g_play;

/* The sounding side of each placed station: the association id it
 * learned and the announcement that named it, while it waits for its
 * BFRP Trigger. */
struct sounding {
    uint8_t addr[6] = {};
    uint16_t aid = 0;
    bool pending = false;
    hw_air_sound::ndpa n;
    hw_air_sound::ndpa_sta sta;
};
std::vector<sounding> g_sound;

/* The access points' own clock: each AP's next beacon, the probe
 * responses waiting for their time, and the thread that sends both. */
struct ap_due {
    uint64_t at = 0;
    uint8_t addr[6] = {};
    std::vector<uint8_t> bytes;
    uint32_t mhz = 0;
    int8_t rssi[4] = {};
    bool ftm = false; /* an FTM: its TOD and TOA are written as it goes */
    bool trigger = false; /* an initiator station's burst trigger */
};
std::vector<ap_due> g_resp;
/* The FTM sessions of responder stations: the station, the exchange
 * before (its FTM's departure and the acknowledgement's arrival, ps), the
 * last dialog token sent and the one before it, and the session's bursts:
 * how many, how many started, and the FTMs of each. */
struct ftm_sess {
    uint8_t sta[6] = {};
    uint64_t t1 = 0, t4 = 0;
    uint8_t token = 0, before = 0;
    uint32_t bursts = 1, started = 0, ftms = 1;
};
std::vector<ftm_sess> g_ftm;
/* The sessions of initiator stations: the responder, the last FTM's token
 * and the station's stamps of it (ps, its own clock), and the round trips
 * measured so far. */
struct ftm_init_sess {
    uint8_t sta[6] = {}, peer[6] = {};
    bool have_last = false;
    uint8_t last_token = 0;
    uint64_t t2 = 0, t3 = 0;
    uint64_t sum_ps = 0;
    uint32_t count = 0;
};
std::vector<ftm_init_sess> g_ftm_init;
/* The 802.11az NTB sessions of initiator stations (see FTM_INITIATOR):
 * the responder, the sequences whose LMR came, the round trips measured,
 * and whether the session ended (an ended one still takes the
 * responder's closing FTM). */
struct az_init_sess {
    uint8_t sta[6] = {}, peer[6] = {};
    uint32_t lmrs = 0;
    uint64_t sum_ps = 0;
    uint32_t count = 0;
    bool ended = false;
};
std::vector<az_init_sess> g_az_init;
std::vector<std::pair<std::vector<uint8_t>, uint64_t>> g_next_bcn; /* {AP address, time} */
bool g_ap_run = false;
hw_model::worker_cv g_ap_cv;
void ap_thread_fn();
/* The access points' thread: started with the first access point placed,
 * stopped by remove() or at the process's end. */
struct ap_thread_holder {
    hw_model::host_thread t;
    void start()
    {
        if (!g_ap_run) {
            g_ap_run = true;
            t = hw_model::start_worker(ap_thread_fn);
        }
    }
    void stop()
    {
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_ap_run = false;
            g_ap_cv.notify_all();
        }
        if (t.joinable())
            t.join();
    }
    ~ap_thread_holder() { stop(); }
};
ap_thread_holder g_ap_thread;

/* The beacon queue's thread: started with the first beacon that waits,
 * it sends each waiting beacon once the bound TSF reaches its time,
 * waiting for that time on the Kora clock (a kernel timer of the Kora
 * stand-in, so that a step of the virtual clock stops at it).  Stopped by
 * remove(); never destroyed at exit while it runs. */
constexpr uint32_t BCN_KICK = 1u << 0, BCN_STOP = 1u << 1, BCN_TIMER = 1u << 2;
kora_signal_t g_bcn_sig;
kora_timer_t g_bcn_timer = -1;
hw_model::host_thread *g_bcn_thread = nullptr; /* under g_lock */
bool g_bcn_stop = false;             /* under g_lock */
void bcn_thread_fn();

uint64_t now_us() { return kora_ticks_to_us(kora_timer_get_ticks()); }

bool group_addr(const uint8_t *a) { return (a[0] & 1u) != 0; }

/* The PHY a transmitted frame went with: null for the band's lowest rate. */
const hostlink::air_phy *tx_phy(const tx_frame &f) { return f.sched || f.fixed_phy ? &f.phy : nullptr; }

/* Lock held: whether s decodes phy's rate (an MCS-coded rate no higher
 * than its highest MCS, or any other rate). */
bool decodes_rate(const station &s, const hostlink::air_phy &phy)
{
    return phy.preamble < hostlink::AIR_PREAMBLE_HT || phy.mcs <= s.mcs_max;
}

const station *station_of(const uint8_t *a)
{
    for (const station &s : g_stations)
        if (memcmp(s.addr, a, 6) == 0)
            return &s;
    return nullptr;
}

/* Signal strength at which a placed receiver hears the MAC: its chain 0. */
int32_t ack_rssi_of(const station *s) { return s != nullptr ? s->rssi[0] : RSSI_NONE; }

void put16(std::vector<uint8_t> &b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}
uint32_t get16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t get32(const uint8_t *p) { return get16(p) | get16(p + 2) << 16; }

/* The channel number of a frequency. */
uint32_t chan_of(uint32_t mhz)
{
    if (mhz == 2484)
        return 14;
    if (mhz < 3000)
        return mhz >= 2407 ? (mhz - 2407) / 5 : 0;
    if (mhz >= 5950)
        return (mhz - 5950) / 5;
    return mhz >= 5000 ? (mhz - 5000) / 5 : 0;
}

/* The global operating class of a 20 MHz channel at mhz (0: none). */
uint8_t op_class_of(uint32_t mhz)
{
    const uint32_t ch = chan_of(mhz);
    if (ch == 0)
        return 0;
    if (mhz < 3000)
        return ch == 14 ? 82 : 81;
    if (mhz >= 5950)
        return 131;
    if (ch <= 48)
        return 115;
    if (ch <= 64)
        return 118;
    if (ch <= 144)
        return 121;
    return 125;
}

/* The offset of the BSS colour information in an HE Operation element of
 * elements, or 0 when it has none. */
size_t he_colour_at(const std::vector<uint8_t> &e)
{
    for (size_t at = 0; at + 2 <= e.size() && at + 2 + e[at + 1] <= e.size(); at += 2u + e[at + 1])
        if (e[at] == 255 && e[at + 1] >= 5 && e[at + 2] == 36)
            return at + 6;
    return 0;
}

/* An access point's TBTT: its announcements sent count down, and one that
 * reaches 0 here (or whose count-0 beacon went out) takes effect: the
 * switch or the colour change happens at the TBTT the count names. */
void ap_tbtt(station &s)
{
    if (s.csa_mhz != 0) {
        if (s.csa_sent && s.csa_count <= 1) {
            s.mhz = s.csa_mhz;
            s.csa_mhz = 0;
            s.csa_sent = false;
        } else if (s.csa_sent) {
            s.csa_count--;
        }
    }
    if (s.colour_new >= 0) {
        if (s.colour_sent && s.colour_count <= 1) {
            const size_t at = he_colour_at(s.elements);
            if (at != 0)
                s.elements[at] = (uint8_t)((s.elements[at] & 0xC0u) | (uint32_t)s.colour_new);
            s.colour_new = -1;
            s.colour_sent = false;
        } else if (s.colour_sent) {
            s.colour_count--;
        }
    }
}

uint16_t g_ap_seq;

/* Appends the MMIE of a protected beacon b of s: {76, 16, key id, IPN,
 * MIC}, the MIC the first 8 bytes of AES-CMAC under the BIGTK over
 * frame-control byte 0, byte 1 with Retry, Power Management and More Data
 * masked, A1-A3 and the body with the Timestamp and the MIC zeroed; the
 * IPN then rises by one. */
void add_mmie(const station &s, std::vector<uint8_t> &b)
{
    const uint64_t ipn = s.bip_ipn;
    s.bip_ipn = (ipn + 1) & 0xFFFFFFFFFFFFull;
    b.push_back(76);
    b.push_back(16);
    put16(b, s.bip_keyid);
    for (int i = 0; i < 6; i++)
        b.push_back((uint8_t)(ipn >> (8 * i)));
    b.insert(b.end(), 8, 0);
    std::vector<uint8_t> aad = {b[0], (uint8_t)(b[1] & ~0x38u)};
    aad.insert(aad.end(), b.begin() + 4, b.begin() + 22);
    aad.insert(aad.end(), b.begin() + 24, b.end());
    memset(aad.data() + 20, 0, 8);
    hw_crypto::aes_key k;
    uint8_t tag[hw_crypto::BLOCK];
    if (!hw_crypto::aes_expand(k, s.bigtk, 16))
        return;
    hw_crypto::cmac(k, aad.data(), aad.size(), tag);
    memcpy(b.data() + b.size() - 8, tag, 8);
}

/* A beacon (subtype 8) or probe response (5) of access point s to da:
 * time stamp, interval, capabilities, then SSID, rates, DS parameter, HT
 * capabilities and operation (an HT access point's) and the AP's own
 * elements. */
std::vector<uint8_t> ap_frame(const station &s, uint32_t subtype, const uint8_t da[6], uint64_t tsf)
{
    std::vector<uint8_t> b;
    b.push_back((uint8_t)(subtype << 4));
    b.push_back(0);
    put16(b, 0);
    b.insert(b.end(), da, da + 6);
    b.insert(b.end(), s.addr, s.addr + 6);
    b.insert(b.end(), s.addr, s.addr + 6);
    put16(b, (uint32_t)(g_ap_seq++ & 0xFFFu) << 4);
    put32(b, (uint32_t)tsf);
    put32(b, (uint32_t)(tsf >> 32));
    put16(b, s.bcn_intval);
    put16(b, 0x0001);
    const size_t ssid_len = s.ssid.size() > 32 ? 32 : s.ssid.size();
    b.push_back(0);
    b.push_back((uint8_t)ssid_len);
    b.insert(b.end(), s.ssid.begin(), s.ssid.begin() + (long)ssid_len);
    static const uint8_t rates_2g[] = {0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24};
    static const uint8_t rates_5g[] = {0x8C, 0x12, 0x98, 0x24, 0xB0, 0x48, 0x60, 0x6C};
    b.push_back(1);
    b.push_back(8);
    const uint8_t *r = s.mhz < 3000 ? rates_2g : rates_5g;
    b.insert(b.end(), r, r + 8);
    b.push_back(3);
    b.push_back(1);
    b.push_back((uint8_t)chan_of(s.mhz));
    if (s.ht) {
        /* HT Capabilities: information (bit 14 40 MHz intolerant), A-MPDU
         * parameters, MCS 0-7 (one stream), the rest zero. */
        b.push_back(45);
        b.push_back(26);
        put16(b, s.intolerant ? 0x4000u : 0u);
        b.push_back(0);
        b.push_back(0xFF);
        b.insert(b.end(), 22, 0);
        b.push_back(61);
        b.push_back(22);
        b.push_back((uint8_t)chan_of(s.mhz));
        b.insert(b.end(), 21, 0);
    }
    const std::vector<uint8_t> e = ap_elements(s);
    b.insert(b.end(), e.begin(), e.end());
    if (s.bip && subtype == 8)
        add_mmie(s, b);
    return b;
}

/* IEEE 802.11's CRC-32 of an SSID (its short SSID). */
uint32_t short_ssid_of(const std::string &ssid)
{
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : ssid) {
        c ^= ch;
        for (int k = 0; k < 8; k++)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

/* Whether a 6 GHz access point takes the probe: addressed to its BSSID,
 * naming its SSID, or carrying its short SSID in a Short SSID List
 * (element 255, extension 58). */
bool probe_for_6g(const std::vector<uint8_t> &req, const station &s, const uint8_t *bssid, const std::string &ssid)
{
    if (memcmp(bssid, s.addr, 6) == 0 || (!ssid.empty() && ssid == s.ssid))
        return true;
    const uint32_t want = short_ssid_of(s.ssid);
    for (size_t off = 24; off + 2 <= req.size();) {
        const size_t n = req[off + 1];
        if (off + 2 + n > req.size())
            break;
        if (req[off] == 255 && n >= 1 && req[off + 2] == 58)
            for (size_t k = off + 3; k + 4 <= off + 2 + n; k += 4)
                if (((uint32_t)req[k] | (uint32_t)req[k + 1] << 8 | (uint32_t)req[k + 2] << 16 |
                     (uint32_t)req[k + 3] << 24) == want)
                    return true;
        off += 2 + n;
    }
    return false;
}

/* Lock held: the access points on mhz that answer a probe request: the
 * wildcard SSID or their own, the broadcast address or their own BSSID; a
 * 6 GHz access point only a probe meant for it (probe_for_6g).  The
 * answers go out 2 ms later. */
void probe_answers(const std::vector<uint8_t> &req, uint32_t mhz)
{
    if (req.size() < 24 || req[0] != 0x40)
        return;
    const uint8_t *bssid = req.data() + 16;
    const uint8_t *sa = req.data() + 10;
    bool have_ssid = false;
    std::string ssid;
    for (size_t off = 24; off + 2 <= req.size();) {
        const size_t n = req[off + 1];
        if (off + 2 + n > req.size())
            break;
        if (req[off] == 0 && !have_ssid) {
            have_ssid = true;
            ssid.assign((const char *)req.data() + off + 2, n);
        }
        off += 2 + n;
    }
    if (!have_ssid)
        return;
    static const uint8_t bcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint64_t now = now_us();
    for (const station &s : g_stations) {
        if (!s.ap || s.mhz != mhz || s.silent)
            continue;
        if (s.mhz >= 5925 && !probe_for_6g(req, s, bssid, ssid))
            continue;
        if (!ssid.empty() && ssid != s.ssid)
            continue;
        if (memcmp(bssid, bcast, 6) != 0 && memcmp(bssid, s.addr, 6) != 0)
            continue;
        ap_due d;
        d.at = now + 2000;
        memcpy(d.addr, s.addr, 6);
        d.mhz = s.mhz;
        memcpy(d.rssi, s.rssi, 4);
        d.bytes = ap_frame(s, 5, sa, d.at);
        g_resp.push_back(std::move(d));
    }
    g_ap_cv.notify_all();
}

/* Lock held: s answers on mhz with bytes, delay_us from now. */
void answer_after(const station &s, uint32_t mhz, uint64_t delay_us, std::vector<uint8_t> bytes)
{
    ap_due d;
    d.at = now_us() + delay_us;
    memcpy(d.addr, s.addr, 6);
    d.mhz = mhz;
    memcpy(d.rssi, s.rssi, 4);
    d.bytes = std::move(bytes);
    g_resp.push_back(std::move(d));
    g_ap_thread.start();
    g_ap_cv.notify_all();
}

/* Lock held: a station the air plays answers an unprotected ADDBA Request
 * (Block Ack action 0) addressed to it with an ADDBA Response 2 ms later:
 * status 0, the request's dialog token, TID, policy, A-MSDU bit and
 * timeout, and the buffer size asked for up to 256 (256 when the request
 * asks for more or names it only in its ADDBA Extension element).  The
 * answer goes out on the MHz the request went out on. */
void addba_answer(const std::vector<uint8_t> &req, const station &s, uint32_t mhz)
{
    if (s.ap || req.size() < 24 + 9 || req[0] != 0xD0u || (req[1] & 0x40u) || req[24] != 3 || req[25] != 0)
        return;
    static uint16_t seq = 0;
    const uint32_t param = get16(req.data() + 27);
    uint32_t bufsz = param >> 6;
    if (bufsz == 0 || bufsz > 256)
        bufsz = 256;
    std::vector<uint8_t> b = {0xD0, 0x00, 0x00, 0x00};
    b.insert(b.end(), req.begin() + 10, req.begin() + 16); /* to the request's sender */
    b.insert(b.end(), s.addr, s.addr + 6);
    b.insert(b.end(), req.begin() + 16, req.begin() + 22); /* its BSSID */
    put16(b, (uint32_t)(seq++ & 0xFFFu) << 4);
    b.push_back(3);
    b.push_back(1);
    b.push_back(req[26]);
    put16(b, 0);
    put16(b, (param & 0x3Fu) | bufsz << 6);
    put16(b, get16(req.data() + 29)); /* the request's timeout */
    answer_after(s, mhz, 2000, std::move(b));
}

/* Lock held: a station or access point the air plays answers a Protected
 * SA Query Request (category 8, action 0) addressed to it with a Protected
 * SA Query Response 2 ms later: the request's transaction identifier after
 * a security header with the answer's own rising packet number, sealed
 * with the key the receiver installed for the answering party.  An access
 * point's answer carries its own address as BSSID, a station's the
 * request's BSSID.  The request is opened with the key of its receiver;
 * without an installed key nothing is sent. */
void sa_query_answer(const std::vector<uint8_t> &sealed, const station &s, uint32_t mhz)
{
    constexpr size_t kBody = 24 + hw_mac_crypto::SEC_HDR;
    if (sealed.size() < kBody + 4 || sealed[0] != 0xD0u || !(sealed[1] & 0x40u))
        return;
    /* The request is opened with the key its sender holds for s. */
    std::vector<uint8_t> req = sealed;
    hw_mac_crypto::key rk;
    if (!hw_mac_crypto::tx_key(req.data(), req.size(), &rk) ||
        hw_mac_crypto::open(rk, req) != hw_mac_crypto::rx_result::ok || req.size() < kBody + 4 || req[kBody] != 8 ||
        req[kBody + 1] != 0)
        return;
    static uint16_t seq = 0;
    static uint64_t pn = 0;
    std::vector<uint8_t> b = {0xD0, 0x40, 0x00, 0x00};
    b.insert(b.end(), req.begin() + 10, req.begin() + 16); /* to the request's sender */
    b.insert(b.end(), s.addr, s.addr + 6);
    if (s.ap)
        b.insert(b.end(), s.addr, s.addr + 6);
    else
        b.insert(b.end(), req.begin() + 16, req.begin() + 22);
    put16(b, (uint32_t)(seq++ & 0xFFFu) << 4);
    const uint64_t n = ++pn;
    const uint8_t hdr[8] = {(uint8_t)n,
                            (uint8_t)(n >> 8),
                            0,
                            hw_mac_crypto::EXT_IV,
                            (uint8_t)(n >> 16),
                            (uint8_t)(n >> 24),
                            (uint8_t)(n >> 32),
                            (uint8_t)(n >> 40)};
    b.insert(b.end(), hdr, hdr + 8);
    b.push_back(8);
    b.push_back(1);
    b.push_back(req[kBody + 2]);
    b.push_back(req[kBody + 3]);
    hw_mac_crypto::key k;
    if (!hw_mac_crypto::rx_key(b.data(), b.size(), &k) || !hw_mac_crypto::seal(k, b))
        return;
    answer_after(s, mhz, 2000, std::move(b));
}

/* ---- the FTM responder of placed stations ---------------------------------- */

uint64_t air_now();
uint32_t sifs_of(uint32_t mhz);

constexpr uint8_t FTM_CAT_PUBLIC = 4, FTM_ACT_REQ = 32, FTM_ACT_FTM = 33;
constexpr uint8_t FTM_EID_PARAMS = 206, FTM_PARAMS_LEN = 9;
constexpr uint32_t FTM_HDR = 24, FTM_TOD_OFF = FTM_HDR + 4, FTM_TOA_OFF = FTM_HDR + 10;
constexpr uint32_t FTM_GAP_US = 1000;
constexpr uint64_t PS_48 = (1ull << 48) - 1;

using hw_air_range::flight_ps;

/* A ranging frame the MAC hands to the hand-off port's receive FIFO, which
 * carries its time stamps, and never to the firmware receive ring: an FTM
 * (public action 33) or a ranging NDP Announcement (which the MAC answers
 * with its NDP).  Each frame the MAC takes goes one way only. */
bool to_port_fifo(const std::vector<uint8_t> &b)
{
    hw_air_range::ranging_ndpa rn;
    return (b.size() >= FTM_HDR + 2 && (b[0] & 0xFCu) == 0xD0u && b[FTM_HDR] == FTM_CAT_PUBLIC &&
            b[FTM_HDR + 1] == FTM_ACT_FTM) ||
           hw_air_range::ndpa_parse(b, &rn);
}

ftm_sess *ftm_sess_of(const uint8_t *sta)
{
    for (ftm_sess &x : g_ftm)
        if (memcmp(x.sta, sta, 6) == 0)
            return &x;
    return nullptr;
}

void ftm_end(const uint8_t *sta)
{
    for (auto it = g_ftm.begin(); it != g_ftm.end(); ++it)
        if (memcmp(it->sta, sta, 6) == 0) {
            g_ftm.erase(it);
            break;
        }
    for (auto it = g_resp.begin(); it != g_resp.end();)
        it = it->ftm && memcmp(it->addr, sta, 6) == 0 ? g_resp.erase(it) : it + 1;
}

/* An FTM of s to the request's sender: dialog and follow-up tokens, the
 * time stamps left 0 (written as it goes), the parameters when given. */
std::vector<uint8_t> ftm_frame(const station &s, const std::vector<uint8_t> &req, uint8_t token, uint8_t follow,
                               const uint8_t *params, uint16_t seq)
{
    std::vector<uint8_t> b = {0xD0, 0x00, 0x00, 0x00};
    b.insert(b.end(), req.begin() + 10, req.begin() + 16);
    b.insert(b.end(), s.addr, s.addr + 6);
    b.insert(b.end(), req.begin() + 16, req.begin() + 22);
    put16(b, (uint32_t)(seq & 0xFFFu) << 4);
    b.push_back(FTM_CAT_PUBLIC);
    b.push_back(FTM_ACT_FTM);
    b.push_back(token);
    b.push_back(follow);
    b.resize(b.size() + 16, 0); /* TOD, TOA, TOD error, TOA error */
    if (params != nullptr) {
        b.push_back(FTM_EID_PARAMS);
        b.push_back(FTM_PARAMS_LEN);
        b.insert(b.end(), params, params + FTM_PARAMS_LEN);
    }
    return b;
}

/* The dialog token after t: 255 wraps to 1, as 0 closes the session. */
uint8_t ftm_next_token(uint8_t t) { return t == 255 ? 1u : (uint8_t)(t + 1u); }

/* Lock held: the FTMs of x's next burst to the sender of the request req,
 * a millisecond apart from now: n of them (the first with params when
 * given), each following up the FTM before it in the session (a later
 * burst's first follows up the last of the burst before, with that
 * exchange's time stamps; the session's first follows up nothing; the
 * station's stale one follows up the FTM two before it), the last of the
 * session's last burst with dialog token 0. */
void ftm_burst(ftm_sess &x, const station &s, const std::vector<uint8_t> &req, uint32_t mhz, uint32_t n,
               const uint8_t *params)
{
    static uint16_t seq = 0;
    const bool last_burst = ++x.started >= x.bursts;
    const uint64_t now = now_us();
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t token = last_burst && i + 1 == n ? 0u : ftm_next_token(x.token);
        const uint8_t follow = s.ftm_stale != 0 && token == s.ftm_stale - 1u ? x.before : x.token;
        x.before = x.token;
        x.token = token;
        ap_due d;
        d.at = now + FTM_GAP_US * (i + 1);
        memcpy(d.addr, s.addr, 6);
        d.mhz = mhz;
        memcpy(d.rssi, s.rssi, 4);
        d.bytes = ftm_frame(s, req, x.token, follow, i == 0 ? params : nullptr, seq++);
        d.ftm = true;
        g_resp.push_back(std::move(d));
    }
    g_ap_thread.start();
    g_ap_cv.notify_all();
}

/* Lock held: an FTM request the MAC sent to a responder station starts its
 * session (trigger 1, with an FTM Parameters element), triggers the
 * session's next burst (trigger 1 without one) or ends it (trigger 0).
 * Each burst is its FTMs per burst, the first burst's first being the
 * session's first FTM, with the parameters.  A
 * request too short, or a trigger with no burst left, is not answered. */
void ftm_heard(const std::vector<uint8_t> &b, uint32_t mhz)
{
    if (b.size() < FTM_HDR + 3 || b[0] != 0xD0u || (b[1] & 0x40u) || b[FTM_HDR] != FTM_CAT_PUBLIC ||
        b[FTM_HDR + 1] != FTM_ACT_REQ)
        return;
    const station *s = station_of(b.data() + 4);
    if (s == nullptr || s->silent || s->ftm != FTM_RESPONDER)
        return;
    if ((b[FTM_HDR + 2] & 1u) == 0)
        return ftm_end(s->addr);
    const uint8_t *params = nullptr;
    for (size_t off = FTM_HDR + 3; off + 2 <= b.size();) {
        const size_t n = b[off + 1];
        if (off + 2 + n > b.size())
            break;
        if (b[off] == FTM_EID_PARAMS && n == FTM_PARAMS_LEN)
            params = b.data() + off + 2;
        off += 2 + n;
    }
    if (params == nullptr) {
        ftm_sess *x = ftm_sess_of(s->addr);
        if (x != nullptr && x->started < x->bursts)
            ftm_burst(*x, *s, b, mhz, x->ftms, nullptr);
        return;
    }
    ftm_end(s->addr);
    uint8_t answer[FTM_PARAMS_LEN];
    memcpy(answer, params, FTM_PARAMS_LEN);
    /* status: successful, or the station's answer */
    const uint8_t status = s->ftm_status != 0 ? s->ftm_status : 1u;
    answer[0] = (uint8_t)((answer[0] & ~3u) | status);
    if ((answer[1] & 0xFu) == 0xFu)
        answer[1] &= 0xF0u; /* no preference: one burst */
    if (s->ftm_bursts != 0)
        answer[1] = (uint8_t)((answer[1] & 0xF0u) | ((s->ftm_bursts - 1u) & 0xFu));
    answer[5] |= 1u << 2;   /* ASAP */
    ftm_sess x;
    memcpy(x.sta, s->addr, 6);
    x.bursts = 1u << (answer[1] & 0xFu);
    x.ftms = params[5] >> 3 != 0 ? params[5] >> 3 : 1u;
    if (status != 1) {
        /* A refusal is its one FTM, which ends the session. */
        x.bursts = 1;
        x.ftms = 1;
    }
    g_ftm.push_back(x);
    ftm_burst(g_ftm.back(), *s, b, mhz, x.ftms, answer);
}

/* Lock held: an FTM of the station at addr leaves now: it carries the
 * previous exchange's time stamps when it follows one up, and its own
 * become the next.  False when its session has ended. */
bool ftm_stamp(const uint8_t *addr, std::vector<uint8_t> &b)
{
    ftm_sess *x = ftm_sess_of(addr);
    const station *s = station_of(addr);
    if (x == nullptr || s == nullptr || b.size() < FTM_TOA_OFF + 6)
        return false;
    const uint64_t tod = b[FTM_HDR + 3] != 0 ? x->t1 : 0u, toa = b[FTM_HDR + 3] != 0 ? x->t4 : 0u;
    for (uint32_t i = 0; i < 6; i++) {
        b[FTM_TOD_OFF + i] = (uint8_t)(tod >> (8 * i));
        b[FTM_TOA_OFF + i] = (uint8_t)(toa >> (8 * i));
    }
    const uint32_t mhz = s->mhz != 0 ? s->mhz : g_mac[0].chan;
    x->t1 = (air_now() * 1000000u) & PS_48;
    x->t4 = (x->t1 + 2u * flight_ps(s->distance_cm) +
             (uint64_t)(basic_airtime_us((uint32_t)b.size()) + sifs_of(mhz)) * 1000000u) &
            PS_48;
    if (b[FTM_HDR + 2] == 0)
        ftm_end(addr);
    return true;
}

sounding *sounding_of(const uint8_t *a, bool make)
{
    for (sounding &x : g_sound)
        if (memcmp(x.addr, a, 6) == 0)
            return &x;
    if (!make)
        return nullptr;
    g_sound.push_back({});
    memcpy(g_sound.back().addr, a, 6);
    return &g_sound.back();
}

/* Lock held: a placed station's report goes out 100 µs later. */
void sound_answer(const station &s, const sounding &x, uint32_t mhz)
{
    static uint16_t seq = 0;
    const hw_air_sound::report r = hw_air_sound::answer(x.n, x.sta, s.addr, s.nss, s.bfee_sts);
    answer_after(s, mhz, 100, hw_air_sound::report_frame(r, seq++));
}

/* Lock held: what the image's frame means for the stations' sounding: a
 * successful (Re)Association Response gives its station the AID; an HE
 * NDP Announcement names stations by AID11 (one named alone answers at
 * once); a BFRP Trigger asks the named ones for their reports. */
void sound_heard(const std::vector<uint8_t> &b, uint32_t mhz)
{
    if (b.size() >= 30 && (b[0] == 0x10u || b[0] == 0x30u)) {
        const station *s = station_of(b.data() + 4);
        if (s != nullptr && !s->ap && get16(b.data() + 26) == 0)
            sounding_of(s->addr, true)->aid = (uint16_t)(get16(b.data() + 28) & 0x3FFFu);
        return;
    }
    hw_air_sound::ndpa n;
    if (hw_air_sound::ndpa_parse(b, &n)) {
        for (sounding &x : g_sound) {
            const station *s = station_of(x.addr);
            x.pending = false;
            if (s == nullptr || s->silent || s->bfee == BFEE_NONE || x.aid == 0)
                continue;
            for (const hw_air_sound::ndpa_sta &i : n.sta) {
                if (i.aid11 != (x.aid & 0x7FFu) || (i.fb_ng >= 2 && s->bfee != BFEE_MU))
                    continue;
                x.n = n;
                x.sta = i;
                x.pending = true;
                if (n.sta.size() == 1) {
                    x.pending = false;
                    sound_answer(*s, x, mhz);
                }
                break;
            }
        }
        return;
    }
    std::vector<uint16_t> aids;
    if (!hw_air_sound::bfrp_parse(b, &aids))
        return;
    for (sounding &x : g_sound) {
        const station *s = station_of(x.addr);
        if (!x.pending || s == nullptr || std::find(aids.begin(), aids.end(), x.aid & 0xFFFu) == aids.end())
            continue;
        x.pending = false;
        sound_answer(*s, x, mhz);
    }
}

/* Lock held: a ranging NDP Announcement to a placed 11az station is
 * answered with its Location Measurement Report 100 µs later; the image's
 * NDP leaves with the announcement's TSF. */
void range_heard(const std::vector<uint8_t> &b, uint32_t mhz, uint64_t tsf_us)
{
    hw_air_range::ranging_ndpa n;
    if (!hw_air_range::ndpa_parse(b, &n))
        return;
    const station *s = station_of(n.ra);
    if (s == nullptr || s->silent || s->ap || s->ranging != RANGING_11AZ)
        return;
    static uint16_t seq = 0;
    const hw_air_range::lmr r = hw_air_range::answer(n, s->addr, s->distance_cm, tsf_us * 1'000'000ull);
    answer_after(*s, mhz, 100, hw_air_range::lmr_frame(r, seq++));
}

/* Lock held: a ranging Trigger of MAC 0 naming a placed 11az station by
 * the AID it learned.  The station answers a poll SIFS after the Trigger
 * with its trigger-based PPDU, a QoS Null to the access point; a sounding
 * it answers with its ranging NDP, which carries no frame.  The air
 * carries the answers (the capture shows the poll's); the MAC's receive
 * of a ranging answer is not modelled. */
void range_trig_heard(const tx_frame &f)
{
    if (!f.sched || f.mac != 0)
        return;
    hw_air_range::ranging_trigger t;
    if (!hw_air_range::ranging_trigger_parse(f.bytes, &t) || t.subtype != hw_air_range::RTRIG_POLL)
        return;
    const uint32_t mhz = g_mac[0].chan;
    const uint64_t at = f.tsf + airtime_us(f.bytes.size(), mhz, &f.phy) + sifs_of(mhz);
    static uint16_t seq = 0;
    bool first = true;
    for (uint16_t aid : t.aids)
        for (const station &s : g_stations) {
            const sounding *x = sounding_of(s.addr, false);
            if (s.ap || s.silent || s.ranging != RANGING_11AZ || x == nullptr || x->aid == 0 ||
                (x->aid & 0xFFFu) != aid)
                continue;
            hostlink::air_phy phy;
            phy.preamble = 4;
            (void)cap::push(at,
                            mhz,
                            origin::air,
                            &phy,
                            0,
                            nullptr,
                            hw_air_range::poll_answer_frame(t.ta, s.addr, seq++ & 0xFFFu),
                            !first);
            first = false;
            break;
        }
}

/* Work left for after the lock: lines to raise and listeners to call. */
/* A frame the air carried to MAC 0: as the air carried it, its fate, and
 * as the MAC hands it on (deciphered) with its rxdma_error_code. */
struct rx_pass {
    rx_frame air;
    rx_fate fate;
    rx_frame mac;
    uint32_t rxdma_err = hw_fw_rx_ring::NO_RXDMA_ERR;
};

/* A trigger-based answer the stations send once the lock is released:
 * the trigger and each answering station with its address (the address
 * search is asked outside the lock). */
struct tb_due {
    hw_tb_resp::trigger t;
    std::vector<hw_tb_resp::station> stations;
    std::vector<std::array<uint8_t, 6>> addrs;
};

struct after {
    bool raise = false;
    bool cfr = false; /* a channel-response capture was written */
    std::vector<tx_frame> tx;
    std::vector<std::vector<uint8_t>> notes; /* CH_AIR messages to the host */
    std::vector<rx_pass> rx;
    std::vector<tb_due> tb;
};

void ftm_init_end(const uint8_t *sta)
{
    for (auto it = g_ftm_init.begin(); it != g_ftm_init.end(); ++it)
        if (memcmp(it->sta, sta, 6) == 0) {
            g_ftm_init.erase(it);
            break;
        }
    for (auto it = g_az_init.begin(); it != g_az_init.end(); ++it)
        if (memcmp(it->sta, sta, 6) == 0) {
            g_az_init.erase(it);
            break;
        }
    for (auto it = g_resp.begin(); it != g_resp.end();)
        it = it->trigger && memcmp(it->addr, sta, 6) == 0 ? g_resp.erase(it) : it + 1;
}

uint64_t get48(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 5; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

/* Lock held: the responder's answer (params, the first FTM f's FTM
 * Parameters) schedules the initiator station s's trigger of each burst
 * that waits for one: every burst of a session not ASAP, the first at the
 * TSF of the MAC whose bits 10-25 are the partial TSF (the next one from
 * the first FTM's), and the bursts after the first of an ASAP one, each a
 * burst period (100 ms units) after the one before.  A trigger is an FTM
 * request of trigger 1 without elements. */
void ftm_init_triggers(const tx_frame &f, const station &s, const uint8_t *params)
{
    const uint32_t bursts = 1u << (params[1] & 0xFu);
    const bool asap = (params[5] & (1u << 2)) != 0;
    const uint64_t period_us = (uint64_t)(params[7] | params[8] << 8) * 100000u;
    const uint64_t span = 1ull << 26, ptsf = (uint64_t)(params[3] | params[4] << 8) << 10;
    uint64_t start = (f.tsf & ~(span - 1)) | ptsf;
    if (start < f.tsf)
        start += span;
    const uint64_t first = asap ? 0u : start - f.tsf;
    static uint16_t seq = 0x800;
    const uint64_t now = now_us();
    for (uint32_t k = asap ? 1u : 0u; k < bursts; k++) {
        ap_due d;
        d.at = now + first + k * period_us;
        memcpy(d.addr, s.addr, 6);
        d.mhz = f.mhz != 0 ? f.mhz : g_mac[f.mac].chan;
        memcpy(d.rssi, s.rssi, 4);
        d.bytes = {0xD0, 0x00, 0x00, 0x00};
        d.bytes.insert(d.bytes.end(), f.bytes.begin() + 10, f.bytes.begin() + 16);
        d.bytes.insert(d.bytes.end(), s.addr, s.addr + 6);
        d.bytes.insert(d.bytes.end(), f.bytes.begin() + 16, f.bytes.begin() + 22);
        put16(d.bytes, (uint32_t)(seq++ & 0xFFFu) << 4);
        d.bytes.insert(d.bytes.end(), {FTM_CAT_PUBLIC, FTM_ACT_REQ, 1});
        d.trigger = true;
        g_resp.push_back(std::move(d));
    }
    g_ap_thread.start();
    g_ap_cv.notify_all();
}

/* The range note of an initiator station's session to the host. */
std::vector<uint8_t> range_note(const uint8_t sta[6], const uint8_t peer[6], uint64_t sum_ps, uint32_t count)
{
    std::vector<uint8_t> m = {hostlink::AIR_FTM_RANGE};
    m.insert(m.end(), sta, sta + 6);
    m.insert(m.end(), peer, peer + 6);
    put32(m, hw_air_range::range_cm(sum_ps, count));
    put16(m, count > 0xFFFFu ? 0xFFFFu : count);
    return m;
}

/* Lock held: the 802.11az NTB side of the initiator station s (see
 * FTM_INITIATOR) takes f, an acknowledged frame of a MAC to it.  The
 * image's accepting answer starts a session: AZ_INIT_SEQUENCES ranging
 * NDP Announcements to the responder, tokens from 0, each the answer's
 * minimum time after the one before.  Each LMR of the responder adds the
 * round trip of its sequence; after the last the station sends its stop
 * (an FTM request of trigger 0) and the session's end becomes a note to
 * the host, as does a closing FTM (dialog token 0) of the responder
 * before.  True when f belonged to such a session. */
bool az_init_heard(const tx_frame &f, const station &s, after &a)
{
    const std::vector<uint8_t> &b = f.bytes;
    if (b.size() < 24)
        return false;
    const uint32_t mhz = f.mhz != 0 ? f.mhz : g_mac[f.mac].chan;
    uint32_t min_100us = 0;
    if (hw_air_range::ntb_answer_parse(b, &min_100us)) {
        ftm_init_end(s.addr);
        az_init_sess x;
        memcpy(x.sta, s.addr, 6);
        memcpy(x.peer, b.data() + 10, 6);
        g_az_init.push_back(x);
        const uint64_t gap_us = (uint64_t)(min_100us != 0 ? min_100us : 1u) * 100u;
        for (uint32_t k = 0; k < AZ_INIT_SEQUENCES; k++) {
            hw_air_range::ranging_ndpa n;
            memcpy(n.ra, x.peer, 6);
            memcpy(n.ta, s.addr, 6);
            n.token = (uint8_t)k;
            ap_due d;
            d.at = now_us() + (k + 1) * gap_us;
            memcpy(d.addr, s.addr, 6);
            d.mhz = mhz;
            memcpy(d.rssi, s.rssi, 4);
            d.bytes = hw_air_range::ndpa_frame(n);
            d.trigger = true;
            g_resp.push_back(std::move(d));
        }
        g_ap_thread.start();
        g_ap_cv.notify_all();
        return true;
    }
    az_init_sess *x = nullptr;
    for (az_init_sess &y : g_az_init)
        if (memcmp(y.sta, s.addr, 6) == 0 && memcmp(y.peer, b.data() + 10, 6) == 0)
            x = &y;
    if (x == nullptr)
        return false;
    hw_air_range::lmr r;
    if (hw_air_range::public_lmr_parse(b, &r)) {
        if (x->ended)
            return true;
        const uint64_t rtt = hw_air_range::ntb_round_trip_ps(
            basic_airtime_us((uint32_t)hw_air_range::ndpa_frame({}).size()), sifs_of(mhz), s.distance_cm, r);
        if (rtt != 0) {
            x->sum_ps += rtt;
            x->count++;
        }
        if (++x->lmrs < AZ_INIT_SEQUENCES)
            return true;
        static uint16_t seq = 0xA00;
        std::vector<uint8_t> stop = {0xD0, 0x00, 0x00, 0x00};
        stop.insert(stop.end(), x->peer, x->peer + 6);
        stop.insert(stop.end(), s.addr, s.addr + 6);
        stop.insert(stop.end(), x->peer, x->peer + 6);
        put16(stop, (uint32_t)(seq++ & 0xFFFu) << 4);
        stop.insert(stop.end(), {FTM_CAT_PUBLIC, FTM_ACT_REQ, 0});
        answer_after(s, mhz, 100, std::move(stop));
    } else if (!(b[0] == 0xD0u && b.size() > FTM_HDR + 2 && b[FTM_HDR] == FTM_CAT_PUBLIC &&
                 b[FTM_HDR + 1] == FTM_ACT_FTM && b[FTM_HDR + 2] == 0)) {
        return false;
    }
    if (!x->ended)
        a.notes.push_back(range_note(x->sta, x->peer, x->sum_ps, x->count));
    x->ended = true;
    return true;
}

/* Lock held: f, an acknowledged frame of a MAC to the initiator station s,
 * is measured when it is an FTM (see FTM_INITIATOR); the session's end
 * becomes a note to the host. */
void ftm_init_heard(const tx_frame &f, const station &s, after &a)
{
    const std::vector<uint8_t> &b = f.bytes;
    if (s.ftm == FTM_INITIATOR && az_init_heard(f, s, a))
        return;
    if (s.ftm != FTM_INITIATOR || b.size() < FTM_TOA_OFF + 6 + 4 || b[0] != 0xD0u || (b[1] & 0x40u) ||
        b[FTM_HDR] != FTM_CAT_PUBLIC || b[FTM_HDR + 1] != FTM_ACT_FTM)
        return;
    const uint8_t *params = nullptr;
    for (size_t off = FTM_TOA_OFF + 6 + 4; off + 2 <= b.size();) {
        const size_t n = b[off + 1];
        if (off + 2 + n > b.size())
            break;
        if (b[off] == FTM_EID_PARAMS && n == FTM_PARAMS_LEN)
            params = b.data() + off + 2;
        off += 2 + n;
    }
    if (params)
        ftm_init_end(s.addr);
    if (params)
        ftm_init_triggers(f, s, params);
    ftm_init_sess *x = nullptr;
    for (ftm_init_sess &y : g_ftm_init)
        if (memcmp(y.sta, s.addr, 6) == 0)
            x = &y;
    if (x == nullptr) {
        g_ftm_init.push_back({});
        x = &g_ftm_init.back();
        memcpy(x->sta, s.addr, 6);
    }
    memcpy(x->peer, b.data() + 10, 6);
    const uint8_t token = b[FTM_HDR + 2], follow = b[FTM_HDR + 3];
    const uint64_t t1 = get48(b.data() + FTM_TOD_OFF), t4 = get48(b.data() + FTM_TOA_OFF);
    if (follow != 0 && x->have_last && follow == x->last_token && (t1 != 0 || t4 != 0)) {
        const uint64_t turn = x->t3 - x->t2;
        const uint64_t span = (t4 - t1) & PS_48;
        if (span >= turn) {
            x->sum_ps += span - turn;
            x->count++;
        }
    }
    const uint32_t mhz = f.mhz != 0 ? f.mhz : g_mac[f.mac].chan;
    x->have_last = true;
    x->last_token = token;
    x->t2 = f.tsf * 1000000u + flight_ps(s.distance_cm);
    x->t3 = x->t2 + (uint64_t)(basic_airtime_us((uint32_t)b.size()) + sifs_of(mhz)) * 1000000u;
    if (token != 0)
        return;
    a.notes.push_back(range_note(x->sta, x->peer, x->sum_ps, x->count));
    ftm_init_end(s.addr);
}

uint32_t g_tb_answers;

/* Lock held: a Basic Trigger or BSRP of MAC 0 whose PPDU names its
 * trigger descriptor is answered by the placed stations it names by
 * AID12 (those that learned their AID and are not silent), SIFS after
 * the Trigger.  A station answering a Basic Trigger sends up to
 * MAX_ANSWER_BYTES of its busiest TID, which leave its queue. */
void trig_heard(const tx_frame &f, after &a)
{
    if (!f.sched || f.mac != 0 || !(f.trig_desc & TX_PPDU_HDR_TRIG_DESC_VALID))
        return;
    hw_tb_resp::trigger_frame tf;
    if (!hw_tb_resp::trigger_parse(f.bytes.data(), f.bytes.size(), &tf))
        return;
    tb_due d;
    d.t.type = tf.type;
    d.t.desc_index = (uint8_t)(f.trig_desc & TX_PPDU_HDR_TRIG_DESC_INDEX_MASK);
    d.t.check = (uint8_t)(f.trig_desc >> TX_PPDU_HDR_TRIG_DESC_CHECK_SHIFT);
    d.t.bw = tf.bw;
    const uint32_t mhz = g_mac[0].chan;
    d.t.tsf = f.tsf + airtime_us(f.bytes.size(), mhz, &f.phy) + sifs_of(mhz);
    for (const hw_tb_resp::trigger_user &u : tf.users) {
        if (d.stations.size() >= hostlink::AIR_TB_STATIONS)
            break;
        for (station &s : g_stations) {
            const sounding *x = sounding_of(s.addr, false);
            if (s.ap || s.silent || x == nullptr || x->aid == 0 || (x->aid & 0xFFFu) != u.aid12)
                continue;
            hw_tb_resp::station r;
            r.bsr = s.bsr;
            r.headroom = s.headroom;
            for (uint32_t k = 0; k < 4; k++) {
                r.fdrssi[k] = hw_tb_resp::fdrssi_byte(s.rssi[k]);
                r.rssi[k] = s.rssi[k];
            }
            r.mcs = u.mcs;
            r.nss = (uint8_t)((u.ss >> 3) & 7u);
            uint32_t busiest = 0;
            for (uint32_t tid = 0; tid < 8; tid++) {
                r.queue[tid] = s.ul_queue[tid];
                if (s.ul_queue[tid] > s.ul_queue[busiest])
                    busiest = tid;
            }
            if (tf.type == hw_tb_resp::TRIG_BASIC && s.ul_queue[busiest] != 0) {
                r.sent_bytes = std::min(s.ul_queue[busiest], hw_tb_resp::MAX_ANSWER_BYTES);
                r.mpdus = (r.sent_bytes + 1499u) / 1500u;
                s.ul_queue[busiest] -= r.sent_bytes;
            }
            d.stations.push_back(r);
            d.addrs.push_back({});
            memcpy(d.addrs.back().data(), s.addr, 6);
            break;
        }
    }
    if (d.stations.empty())
        return;
    /* The stations' MPDUs of the one trigger-based PPDU, as the air
     * carries them. */
    static uint16_t seq = 0;
    uint64_t end = 0;
    hostlink::air_phy phy;
    phy.preamble = 4;
    phy.bw = (uint8_t)tf.bw;
    for (size_t i = 0; i < d.stations.size(); i++) {
        const hw_tb_resp::trigger_user *u = nullptr;
        const sounding *x = sounding_of(d.addrs[i].data(), false);
        for (const hw_tb_resp::trigger_user &t : tf.users)
            if (x != nullptr && t.aid12 == (x->aid & 0xFFFu))
                u = &t;
        phy.mcs = u != nullptr ? u->mcs : 0;
        end = cap::push(d.t.tsf,
                        mhz,
                        origin::air,
                        &phy,
                        0,
                        nullptr,
                        hw_tb_resp::answer_frame(tf.type, tf.ta, d.addrs[i].data(), d.stations[i], seq++ & 0xFFFu),
                        i != 0);
    }
    /* The MAC acknowledges the trigger-based PPDU SIFS after it: an ACK
     * to a lone station, a Multi-STA BlockAck to several. */
    if (d.addrs.size() == 1) {
        (void)cap::push(
            end + sifs_of(mhz), mhz, origin::mac_response, nullptr, 0, nullptr, cap::ack_frame(d.addrs[0].data()));
    } else {
        std::vector<uint16_t> aids;
        for (const auto &addr : d.addrs) {
            const sounding *x = sounding_of(addr.data(), false);
            aids.push_back(x != nullptr ? (uint16_t)(x->aid & 0x7FFu) : 0u);
        }
        (void)cap::push(
            end + sifs_of(mhz), mhz, origin::mac_response, nullptr, 0, nullptr, cap::multi_sta_ba_frame(tf.ta, aids));
    }
    a.tb.push_back(std::move(d));
}

/* A four-address data frame delivered from a transmitter the address
 * search knows: the engine reports its source address (address 4) on the
 * AST event ring with the transmitter entry's sw_peer_id, unless the
 * search knows that address too. */
void ast_report(const rx_frame &f)
{
    const std::vector<uint8_t> &b = f.bytes;
    if (b.size() < 30 || (b[0] & 0x0Cu) != 0x08u || (b[1] & 3u) != 3u)
        return;
    int32_t idx = -1;
    for (uint32_t scope = 0; scope < 4 && idx < 0; scope++)
        idx = hw_model::ast_hw_lookup(b.data() + 10, 0, scope);
    if (idx < 0)
        return;
    const hw_model::ast_search_cfg c = hw_model::ast_search_block();
    const uint8_t *e = hw_model::region_mem(c.table_bus + 64u * (uint32_t)idx, 64);
    if (e == nullptr)
        return;
    (void)hw_model::ast_source_seen(get16(e + 32), b.data() + 24);
}

/* A compressed beamforming report delivered to MAC 0: one CV buffer per
 * column to the PHY's CBF ring, with the transmitter's sw_peer_id (0xFFFF
 * when the address search does not know it).  False for another frame. */
bool cbf_handover(const rx_frame &f)
{
    hw_air_sound::report r;
    if (!hw_air_sound::report_parse(f.bytes, &r))
        return false;
    uint16_t peer = 0xFFFFu;
    int32_t idx = -1;
    for (uint32_t scope = 0; scope < 4 && idx < 0; scope++)
        idx = hw_model::ast_hw_lookup(r.ta, 0, scope);
    if (idx >= 0) {
        const hw_model::ast_search_cfg c = hw_model::ast_search_block();
        const uint8_t *e = hw_model::region_mem(c.table_bus + 64u * (uint32_t)idx, 64);
        if (e != nullptr)
            peer = (uint16_t)get16(e + 32);
    }
    for (uint32_t col = 0; col <= r.nc; col++)
        (void)hw_pcss::cbf_deliver(0, hw_air_sound::cv_buffer(r, peer, col, PHY_PCSS_CV_BUF_BYTES));
    return true;
}

/* The report block (tag 125) of a PPDU with PHY signalling while the host
 * asked for a pilot EVM report: the report (tag 370) with the channel's MHz
 * in the high half of its word at 260. */
void pilot_evm_report(uint32_t mhz, hw_rx_status::air_rx &r)
{
    std::vector<uint8_t> v;
    {
        std::lock_guard<std::mutex> g(g_lock);
        v = g_pilot_evm;
    }
    if (v.empty())
        return;
    v[262] = (uint8_t)mhz;
    v[263] = (uint8_t)(mhz >> 8);
    std::vector<uint8_t> block = hw_rx_status::layout({{hw_rx_status::TAG_PILOT_EVM, 0, v}});
    if (block.size() < 8)
        return;
    block.resize(block.size() - 8); /* the nested TLVs end with the block's length, not an end TLV */
    r.extra.push_back({hw_rx_status::TAG_REPORTS, 0, block});
}

/* A frame's PPDU status as the air hands it to the MAC: its bytes, the
 * chains' signal, the time, and the PHY's signalling with its pilot EVM
 * report. */
hw_rx_status::air_rx air_rx_of(const rx_frame &f)
{
    hw_rx_status::air_rx r;
    r.frame = f.bytes;
    memcpy(r.rssi, f.rssi, 4);
    r.tsf = now_us();
    r.has_phy = f.has_phy;
    r.phy = f.phy;
    if (f.has_phy)
        pilot_evm_report(f.mhz, r);
    return r;
}

/* The receive DMA's status of a frame MAC 0 took off its channel with a
 * failed FCS: one PPDU of one failed MPDU, with the PHY's signalling and
 * the chains' signal, and nothing in a receive buffer.  False when the
 * MAC's receive FIFO was full (the status is lost). */
bool rx_status_failed(const rx_frame &f) { return hw_rx_status::air_ppdu(air_rx_of(f)); }

/* The receive DMA's status of a frame delivered to MAC 0: one PPDU with
 * the transmitter's address-search index (0xFFFF when the search does not
 * know it).  False when the MAC's receive FIFO, where a PPDU waits for a
 * status buffer, was full: the PPDU's status is lost, which the air
 * counts as a frame without a buffer. */
bool rx_status(const rx_frame &f, uint32_t rxdma_err)
{
    hw_rx_status::air_rx r = air_rx_of(f);
    int32_t idx = -1;
    for (uint32_t scope = 0; scope < 4 && idx < 0 && f.bytes.size() >= 16; scope++)
        idx = hw_model::ast_hw_lookup(f.bytes.data() + 10, 0, scope);
    r.ast_index = idx < 0 ? 0xFFFFu : (uint16_t)idx;
    /* A ranging frame (an FTM or a ranging NDP Announcement) went to the
     * hand-off port's FIFO with its time stamps (receive): only its PPDU's
     * status is written here. */
    const bool to_port = to_port_fifo(f.bytes);
    if ((to_port || !hw_fw_rx_ring::routes(f.bytes.data(), (uint32_t)f.bytes.size())) &&
        rxdma_err == hw_fw_rx_ring::NO_RXDMA_ERR)
        return hw_rx_status::air_ppdu(r);
    /* A frame for the firmware: its MSDUs and ring entry beside the
     * PPDU's status (with its id), in the order the test asks for. */
    hw_fw_rx_ring::frame fr;
    fr.bytes = f.bytes;
    fr.ast_index = r.ast_index;
    fr.mhz = (uint16_t)f.mhz;
    fr.rxdma_err = rxdma_err;
    const hw_fw_rx_ring::frame_opts o = hw_fw_rx_ring::opts();
    const uint32_t msdus = o.msdus == 0 ? 1u : (o.msdus > 64 ? 64u : o.msdus);
    const bool written = hw_rx_status::air_ppdu(
        r,
        [fr](uint16_t id) mutable {
            fr.ppdu_id = id;
            (void)hw_fw_rx_ring::write_frame(fr);
        },
        msdus,
        o.before_status,
        [] { return hw_fw_rx_ring::room_for_frame(); });
    hw_model::pulse_line(hw_rx_status::STATUS_LINE);
    return written;
}

void run_after(after &a)
{
    /* The capture is in its buffer before the completion that names it. */
    if (a.cfr)
        hw_model::pulse_line(PHY_PCSS_CFR_LINE);
    if (a.raise)
        hw_model::assert_line(STATUS_LINE);
    std::function<void(const tx_frame &)> on_tx;
    std::function<void(const rx_frame &, rx_fate)> on_rx;
    bool link;
    {
        std::lock_guard<std::mutex> g(g_lock);
        on_tx = g_on_tx;
        on_rx = g_on_rx;
        link = g_link;
    }
    for (const tx_frame &f : a.tx) {
        if (on_tx)
            on_tx(f);
        if (link) {
            std::vector<uint8_t> b;
            b.push_back(hostlink::AIR_TX);
            b.push_back((uint8_t)f.mac);
            put16(b, f.mhz);
            b.push_back((uint8_t)f.tid);
            put32(b, f.status);
            put32(b, f.ppdu_id);
            put32(b, (uint32_t)f.ack_rssi);
            put32(b, f.sched ? f.sched_id : f.rate_lo);
            /* Bit 31 of the second word marks a scheduler frame: a port
             * frame's word (all ones for the default rate) goes without it. */
            put32(b, f.sched || f.fixed_phy ? hostlink::air_phy_word(f.phy) : f.rate_hi & ~hostlink::AIR_PHY_SCHED);
            put32(b, (uint32_t)f.tsf);
            put32(b, (uint32_t)(f.tsf >> 32));
            if (f.sched && f.phy.mu) {
                uint8_t mu[hostlink::AIR_PHY_MU_BYTES];
                hostlink::air_phy_mu_pack(f.phy, mu);
                b.insert(b.end(), mu, mu + sizeof(mu));
            }
            if ((f.sched || f.fixed_phy) && f.phy.tx_chains != 0)
                b.push_back(f.phy.tx_chains);
            b.insert(b.end(), f.bytes.begin(), f.bytes.end());
            hostlink::image_send(hostlink::CH_AIR, b.data(), b.size());
        }
    }
    if (link)
        for (const std::vector<uint8_t> &m : a.notes)
            hostlink::image_send(hostlink::CH_AIR, m.data(), m.size());
    for (tb_due &d : a.tb) {
        for (size_t i = 0; i < d.stations.size(); i++) {
            int32_t idx = -1;
            for (uint32_t scope = 0; scope < 4 && idx < 0; scope++)
                idx = hw_model::ast_hw_lookup(d.addrs[i].data(), 0, scope);
            d.stations[i].ast_index = idx < 0 ? 0xFFFFu : (uint16_t)idx;
        }
        if (hw_tb_resp::answer(d.t, d.stations)) {
            std::lock_guard<std::mutex> g(g_lock);
            g_tb_answers++;
        }
    }
    for (const rx_pass &p : a.rx) {
        const rx_frame &f = p.air;
        rx_fate fate = p.fate;
        /* PHY 0 checks every MPDU it takes off its channel. */
        if (fate != rx_fate::off_channel && fate != rx_fate::too_short && fate != rx_fate::too_long &&
            fate != rx_fate::fcs_error)
            hw_phy_regs::mpdu_checked();
        if (fate == rx_fate::delivered) {
            ast_report(p.mac);
            const bool to_cbf_ring = cbf_handover(p.mac);
            if (!to_cbf_ring) {
                hw_mac_bcn_rssi::heard(0, p.mac.bytes.data(), (uint32_t)p.mac.bytes.size(), f.rssi);
                hw_mac_tim::heard(0, p.mac.bytes.data(), (uint32_t)p.mac.bytes.size());
            }
            if (!to_cbf_ring && !rx_status(p.mac, p.rxdma_err)) {
                fate = rx_fate::no_buffer;
                std::lock_guard<std::mutex> g(g_lock);
                g_mac[0].rx.delivered--;
                g_mac[0].rx.no_buffer++;
            }
        }
        if (fate == rx_fate::fcs_error)
            (void)rx_status_failed(f);
        if (on_rx)
            on_rx(f, fate);
        if (link) {
            std::vector<uint8_t> b;
            b.push_back(hostlink::AIR_RX);
            b.push_back((uint8_t)fate);
            put16(b, f.mhz);
            for (int8_t r : f.rssi)
                b.push_back((uint8_t)r);
            b.insert(b.end(), f.bytes.begin(), f.bytes.end());
            hostlink::image_send(hostlink::CH_AIR, b.data(), b.size());
        }
    }
    cap::flush();
}

/* ---- the whole air: the capture and the control responses ---------------- */

uint64_t air_now() { return hw_mac_tsf::bound_tsf(); }

uint32_t sifs_of(uint32_t mhz) { return mhz < 3000 ? SIFS_2G_US : SIFS_5G_US; }

uint16_t seq_of(const std::vector<uint8_t> &b) { return b.size() >= 24 ? (uint16_t)(get16(b.data() + 22) >> 4) : 0; }

/* The TID of a QoS data frame (0 for any other frame). */
uint32_t tid_of(const std::vector<uint8_t> &b)
{
    if (b.size() < 26 || (b[0] & 0x0Cu) != 0x08u || (b[0] & 0x80u) == 0)
        return 0;
    const size_t at = 24u + ((b[1] & 3u) == 3u ? 6u : 0u);
    return at < b.size() ? b[at] & 0xFu : 0u;
}

/* What MAC 0 hears of a frame: its chains, their strongest as the
 * combined signal, the air's noise floor. */
hostlink::air_rx_report report_of(const int8_t rssi[4], bool bad_fcs)
{
    hostlink::air_rx_report r;
    for (int c = 0; c < 4; c++) {
        r.chain[c] = rssi[c];
        if (rssi[c] != RSSI_NONE && (r.signal == RSSI_NONE || rssi[c] > r.signal))
            r.signal = rssi[c];
    }
    r.noise = NOISE_FLOOR;
    r.bad_fcs = bad_fcs;
    return r;
}

/* Airtime of an ACK or CTS at the band's lowest rate. */
uint32_t ctl_airtime(uint32_t mhz) { return airtime_us(10, mhz, nullptr); }

/* Lock held: the control response the receiver of b (unicast, ended at
 * end) sends SIFS later: a CTS to an RTS, a BlockAck to a BlockAckReq
 * (its starting sequence, nothing received past it), an ACK to a PS-Poll
 * or to a management or data frame; none to another control frame. */
void respond(const std::vector<uint8_t> &b, uint32_t mhz, uint64_t end, origin who,
             const hostlink::air_rx_report *heard)
{
    if (b.size() < 10 || group_addr(b.data() + 4))
        return;
    const uint64_t at = end + sifs_of(mhz);
    const bool has_ta = b.size() >= 16;
    if ((b[0] & 0x0Cu) == 0x04u) {
        if (b[0] == 0xB4u && has_ta) {
            const uint32_t dur = get16(b.data() + 2), used = sifs_of(mhz) + ctl_airtime(mhz);
            (void)cap::push(at,
                            mhz,
                            who,
                            nullptr,
                            0,
                            heard,
                            cap::cts_frame(b.data() + 10, (uint16_t)(dur > used ? dur - used : 0)));
        } else if (b[0] == 0x84u && b.size() >= 20) {
            const uint32_t tid = get16(b.data() + 16) >> 12;
            const uint16_t ssn = (uint16_t)(get16(b.data() + 18) >> 4);
            (void)cap::push(at, mhz, who, nullptr, 0, heard, cap::ba_frame(b.data() + 10, b.data() + 4, tid, ssn, 0));
        } else if (b[0] == 0xA4u && has_ta) {
            (void)cap::push(at, mhz, who, nullptr, 0, heard, cap::ack_frame(b.data() + 10));
        }
        return;
    }
    if (has_ta)
        (void)cap::push(at, mhz, who, nullptr, 0, heard, cap::ack_frame(b.data() + 10));
}

/* Lock held: the BlockAck of the A-MPDU o, SIFS after end. */
void block_ack(const ba_owed &o, uint64_t end, origin who, const hostlink::air_rx_report *heard)
{
    uint16_t ssn = 0;
    uint64_t bitmap = 0;
    cap::ba_window(o.seqs, &ssn, &bitmap);
    (void)cap::push(end + sifs_of(o.mhz), o.mhz, who, nullptr, 0, heard, cap::ba_frame(o.ra, o.ta, o.tid, ssn, bitmap));
}

/* Lock held: a frame of the image's on the air, and its receiver's
 * answer when it acknowledges it. */
void capture_tx(const tx_frame &f)
{
    mac_state &m = g_mac[f.mac];
    const uint64_t end = cap::push(f.tsf,
                                   f.mhz,
                                   origin::image,
                                   tx_phy(f),
                                   f.sched_id,
                                   nullptr,
                                   f.bytes,
                                   f.sched && f.same_ppdu,
                                   nullptr,
                                   f.vdev_tag);
    /* The MAC follows an HE sounding announcement with its NDP a SIFS
     * later: a PPDU of training fields only, one stream per chain. */
    hw_air_sound::ndpa sounding;
    if (hw_air_sound::ndpa_parse(f.bytes, &sounding)) {
        const hostlink::air_phy ndp = hw_air_sound::ndp_phy(sounding, NDP_STREAMS);
        (void)cap::push(end + sifs_of(f.mhz), f.mhz, origin::image, &ndp, 0, nullptr, {}, false, nullptr, f.vdev_tag);
        return;
    }
    if (f.status != STATUS_OK || f.bytes.size() < 16 || group_addr(f.bytes.data() + 4))
        return;
    const station *s = station_of(f.bytes.data() + 4);
    static const int8_t k_default[4] = {-40, -42, RSSI_NONE, RSSI_NONE};
    const hostlink::air_rx_report heard = report_of(s != nullptr ? s->rssi : k_default, false);
    if (!(f.sched && f.phy.ampdu && f.bytes.size() >= 24)) {
        respond(f.bytes, f.mhz, end, origin::peer_response, &heard);
        return;
    }
    /* A subframe of an A-MPDU: the receiver answers the last one with a
     * BlockAck of them all. */
    ba_owed *o = nullptr;
    for (ba_owed &x : m.tx_ba)
        if (memcmp(x.ra, f.bytes.data() + 10, 6) == 0 && memcmp(x.ta, f.bytes.data() + 4, 6) == 0)
            o = &x;
    if (o == nullptr) {
        m.tx_ba.emplace_back();
        o = &m.tx_ba.back();
        memcpy(o->ra, f.bytes.data() + 10, 6);
        memcpy(o->ta, f.bytes.data() + 4, 6);
        o->tid = tid_of(f.bytes);
        o->mhz = f.mhz;
    }
    o->seqs.push_back(seq_of(f.bytes));
    if (!f.phy.ampdu_last)
        return;
    block_ack(*o, end, origin::peer_response, &heard);
    m.tx_ba.erase(m.tx_ba.begin() + (o - m.tx_ba.data()));
}

/* Lock held: a frame the air sent, as MAC 0's radio heard it (off its
 * channel: as the air carried it), and the MAC's answer when it took it.
 * The MAC answers the subframes of an A-MPDU with one BlockAck once a
 * frame that is not one of them comes.  Returns the TSF at which the frame
 * went on the air. */
uint64_t capture_rx(mac_state &m, const rx_frame &f, rx_fate fate)
{
    const std::vector<uint8_t> &b = f.bytes;
    const bool taken = fate == rx_fate::delivered || fate == rx_fate::no_buffer;
    const bool sub = taken && f.has_phy && f.phy.ampdu && b.size() >= 24 && !group_addr(b.data() + 4);
    if (m.rx_ba_on && (!sub || memcmp(m.rx_ba.ra, b.data() + 10, 6) != 0)) {
        block_ack(m.rx_ba, air_now(), origin::mac_response, nullptr);
        m.rx_ba_on = false;
    }
    const hostlink::air_rx_report heard = report_of(f.rssi, f.has_phy && f.phy.bad_fcs);
    const hostlink::air_phy phy = hostlink::air_phy_of_rx(f.phy);
    uint64_t start = 0;
    const uint64_t end = cap::push(air_now(),
                                   f.mhz,
                                   origin::air,
                                   f.has_phy ? &phy : nullptr,
                                   0,
                                   fate != rx_fate::off_channel ? &heard : nullptr,
                                   b,
                                   false,
                                   &start);
    if (!taken)
        return start;
    if (!sub) {
        respond(b, f.mhz, end, origin::mac_response, nullptr);
        return start;
    }
    if (!m.rx_ba_on) {
        m.rx_ba = ba_owed{};
        memcpy(m.rx_ba.ra, b.data() + 10, 6);
        memcpy(m.rx_ba.ta, b.data() + 4, 6);
        m.rx_ba.tid = tid_of(b);
        m.rx_ba.mhz = f.mhz;
        m.rx_ba_on = true;
    }
    m.rx_ba.seqs.push_back(seq_of(b));
    return start;
}

/* Lock held: queues the completion of f. */
void complete(const tx_frame &f, after &a)
{
    mac_state &m = g_mac[f.mac];
    cmpl c{f.cookie, f.status, f.ppdu_id, f.ack_rssi, f.tod, f.status == STATUS_OK ? f.toa : 0u};
    /* The channel response of an acknowledged frame, captured while the
     * MAC's capture is on. */
    if (c.toa != 0 && f.mac < MACS &&
        (hw_model::peek(PMAC_REGS[f.mac] + MAC_CFIR_RX_CTRL_OFF) & MAC_CFIR_RX_CAPTURE_ON) != 0) {
        hw_pcss::cfr_frame cf;
        cf.ppdu_id = f.ppdu_id;
        cf.bw = f.fixed_phy || f.sched ? f.phy.bw : 0u;
        cf.start_clk = c.toa;
        cf.rssi = (int8_t)std::clamp<int32_t>(f.ack_rssi, -127, 127);
        c.cfr_addr = hw_pcss::cfr_capture(f.mac, cf, &c.cfr_len, c.cfr_rec);
    }
    if (c.cfr_addr == 0) {
        c.cfr_len = 0;
        std::fill(std::begin(c.cfr_rec), std::end(c.cfr_rec), 0u);
    }
    a.cfr |= c.cfr_addr != 0 && f.mac == 0;
    m.cmpl_fifo.push_back(c);
    a.raise = true;
    a.tx.push_back(f);
}

/* The MAC writes its TSF at transmission into the Timestamp of a beacon
 * or probe response (the first 8 bytes of the body) and of a FILS
 * Discovery frame (a public action frame, category 4 action 34, whose
 * Timestamp follows its FD Frame Control field: body bytes 4-11), after
 * the HT Control field when the Order bit is set.  A frame too short for
 * it is left as it is. */
void stamp_timestamp(std::vector<uint8_t> &b, uint64_t tsf)
{
    if (b.size() < 2)
        return;
    const size_t body = 24u + ((b[1] & 0x80u) != 0 ? 4u : 0u);
    size_t at = body;
    if (b[0] == 0xD0u) {
        if ((b[1] & 0x40u) != 0 || b.size() < body + 2 || b[body] != 4u || b[body + 1] != 34u)
            return;
        at = body + 4u;
    } else if (b[0] != 0x80u && b[0] != 0x50u) {
        return;
    }
    if (b.size() < at + 8)
        return;
    for (size_t i = 0; i < 8; i++)
        b[at + i] = (uint8_t)(tsf >> (8 * i));
}

/* ---- TWT agreements of the placed stations ---------------------------------------------- */

constexpr uint8_t TWT_CATEGORY = 22, TWT_ACTION_SETUP = 6, TWT_ACTION_TEARDOWN = 7, TWT_ELEMENT = 216;
constexpr uint32_t TWT_CMD_ACCEPT = 4;

uint64_t get64(const uint8_t *p) { return (uint64_t)get32(p) | (uint64_t)get32(p + 4) << 32; }

/* Lock held: a TWT Setup or Teardown action frame b that the placed
 * station of its address 1 hears updates that station's agreements.  An
 * Accept of an individual agreement (Request Type, Target Wake Time,
 * minimum wake duration, wake interval mantissa) adds or replaces the
 * agreement of its flow; a Teardown of an individual flow ends it, one
 * with Teardown All every agreement.  Anything cut short or malformed
 * changes nothing. */
void twt_heard(const std::vector<uint8_t> &b)
{
    /* An Action or Action No Ack frame; its body after an HT Control. */
    if (b.size() < 2 || (b[0] != 0xD0u && b[0] != 0xE0u))
        return;
    const size_t at = 24u + ((b[1] & 0x80u) != 0 ? 4u : 0u);
    if (b.size() < at + 3 || b[at] != TWT_CATEGORY)
        return;
    station *s = nullptr;
    for (station &x : g_stations)
        if (memcmp(x.addr, b.data() + 4, 6) == 0 && !x.ap)
            s = &x;
    if (s == nullptr)
        return;
    const uint8_t *body = b.data() + at;
    const size_t n = b.size() - at;
    if (body[1] == TWT_ACTION_TEARDOWN) {
        const uint8_t flow = body[2];
        if ((flow & 0x80u) != 0) {
            s->twt.clear();
            return;
        }
        /* TWT Flow: flow id in bits 0-2, negotiation type in bits 5-6
         * (0 and 1 individual agreements), Teardown All in bit 7. */
        if (((flow >> 5) & 3u) > 1u)
            return;
        for (auto it = s->twt.begin(); it != s->twt.end(); ++it)
            if (it->flow == (flow & 7u)) {
                s->twt.erase(it);
                return;
            }
        return;
    }
    /* Setup: dialog token, then the TWT element: control, Request Type
     * (2), Target Wake Time (8), minimum wake duration (1), mantissa (2),
     * channel (1). */
    constexpr size_t kElem = 3, kSet = kElem + 3;
    if (body[1] != TWT_ACTION_SETUP || n < kSet + 14 || body[kElem] != TWT_ELEMENT || body[kElem + 1] < 15u ||
        (size_t)body[kElem + 1] + kElem + 2 > n)
        return;
    const uint8_t control = body[kElem + 2];
    /* Negotiation types 2 and 3 are broadcast schedules. */
    if (((control >> 2) & 3u) > 1u)
        return;
    const uint32_t req = get16(body + kSet);
    if ((req & 1u) != 0 || ((req >> 1) & 7u) != TWT_CMD_ACCEPT)
        return;
    station::twt_agreement g;
    g.flow = (uint8_t)((req >> 7) & 7u);
    g.twt = get64(body + kSet + 2);
    const uint32_t unit = (control & 0x20u) != 0 ? 1024u : 256u;
    g.duration = (uint64_t)body[kSet + 10] * unit;
    const uint32_t exp = (req >> 10) & 0x1Fu;
    g.interval = (uint64_t)get16(body + kSet + 11) << exp;
    for (station::twt_agreement &x : s->twt)
        if (x.flow == g.flow) {
            x = g;
            return;
        }
    if (s->twt.size() < TWT_AGREEMENTS)
        s->twt.push_back(g);
}

/* Lock held: f goes on the air now, stamped with the MAC's TSF (which a
 * beacon or probe response also carries in its Timestamp); a frame of the
 * hand-off port gets its status and completion, one of the hardware
 * scheduler only its fate. */
void on_air(tx_frame f, after &a)
{
    mac_state &ms = g_mac[f.mac];
    f.tsf = f.sched && f.same_ppdu ? ms.last_tsf : hw_mac_tsf::bound_tsf();
    if (f.sched && f.sched_id != 0) {
        uint32_t i = 0;
        while (i < 4 && ms.cmd_id[i] != f.sched_id)
            i++;
        if (f.same_ppdu && i < 4) {
            f.tsf = ms.cmd_tsf[i];
        } else if (!f.same_ppdu) {
            ms.cmd_id[ms.cmd_next] = f.sched_id;
            ms.cmd_tsf[ms.cmd_next] = f.tsf;
            ms.cmd_next = (ms.cmd_next + 1) % 4u;
        }
    }
    ms.last_tsf = f.tsf;
    stamp_timestamp(f.bytes, f.tsf);
    const uint8_t *ra = f.bytes.data() + 4;
    const station *s = station_of(ra);
    if (s != nullptr && (s->silent || (s->tuned_only && s->mhz != (f.sched ? g_mac[f.mac].chan : f.mhz))))
        s = nullptr;
    /* A rate above the station's highest MCS reaches it undecoded. */
    if (s != nullptr && tx_phy(f) != nullptr && !decodes_rate(*s, *tx_phy(f)))
        s = nullptr;
    /* A Trigger, a CTS or an ACK asks for no acknowledgement: it is done
     * once on the air. */
    const bool no_response = !f.bytes.empty() && (f.bytes[0] == 0x24u || f.bytes[0] == 0xC4u || f.bytes[0] == 0xD4u);
    /* A data frame to a station asleep for TWT: counted, told to the
     * host, and lost unless the station is kept acknowledging. */
    const bool data = !f.bytes.empty() && (f.bytes[0] & 0x0Cu) == 0x08u;
    if (s != nullptr && data && !group_addr(ra) && (f.twt_asleep >= 0 ? f.twt_asleep != 0 : !twt_awake_at(*s, f.tsf))) {
        s->twt_asleep++;
        std::vector<uint8_t> m = {hostlink::AIR_TWT_ASLEEP};
        m.insert(m.end(), s->addr, s->addr + 6);
        put32(m, s->twt_asleep);
        put32(m, (uint32_t)f.tsf);
        put32(m, (uint32_t)(f.tsf >> 32));
        a.notes.push_back(std::move(m));
        if (!s->twt_awake)
            s = nullptr;
    }
    f.status = group_addr(ra) || no_response || s != nullptr ? STATUS_OK : STATUS_NO_ACK;
    if (s != nullptr)
        twt_heard(f.bytes);
    f.ack_rssi = group_addr(ra) ? 0 : ack_rssi_of(s);
    /* The acknowledgement leaves the receiver a SIFS after the frame ended
     * there and comes back over the same distance. */
    f.tod = (uint32_t)(f.tsf * PHY_CLK_PER_US);
    f.toa = group_addr(ra)
                ? 0u
                : f.tod + 2u * flight_ticks(s != nullptr ? s->distance_cm : 0u) +
                      (basic_airtime_us((uint32_t)f.bytes.size()) + sifs_of(f.mhz != 0 ? f.mhz : g_mac[f.mac].chan)) *
                          PHY_CLK_PER_US;
    if (s != nullptr) {
        addba_answer(f.bytes, *s, f.sched ? g_mac[f.mac].chan : f.mhz);
        sa_query_answer(f.bytes, *s, f.sched ? g_mac[f.mac].chan : f.mhz);
    }
    sound_heard(f.bytes, f.sched ? g_mac[f.mac].chan : f.mhz);
    range_heard(f.bytes, f.sched ? g_mac[f.mac].chan : f.mhz, f.tsf);
    ftm_heard(f.bytes, f.sched ? g_mac[f.mac].chan : f.mhz);
    if (s != nullptr && f.status == STATUS_OK)
        ftm_init_heard(f, *s, a);
    if (f.sched) {
        f.mhz = g_mac[f.mac].chan;
        probe_answers(f.bytes, f.mhz);
        a.tx.push_back(f);
    } else {
        f.ppdu_id = g_mac[f.mac].ppdu_next++;
        if (!g_choices.empty()) {
            f.status = g_choices.front().status;
            f.ppdu_id = g_choices.front().ppdu_id;
            f.ack_rssi = g_choices.front().ack_rssi;
            g_choices.pop_front();
        }
        probe_answers(f.bytes, f.mhz);
        if (g_hold)
            g_held.push_back(f);
        else
            complete(f, a);
    }
    capture_tx(f);
    /* A Trigger's answers follow the Trigger on the air. */
    trig_heard(f, a);
    range_trig_heard(f);
    g_sent.push_back(std::move(f));
    if (g_sent.size() > SENT_KEPT)
        g_sent.pop_front();
    g_sent_total++;
    g_sent_cv.notify_all();
}

bool is_beacon(const std::vector<uint8_t> &b) { return !b.empty() && b[0] == 0x80u; }

/* Lock held: a frame of the hand-off port the MAC sends now.  MAC 0 sends
 * a beacon at its beacon time (hw_mac_tsf::beacon_time): one handed over
 * before it waits in the beacon queue, as does one behind a waiting
 * beacon; everything else goes on the air at once. */
void send_or_queue(tx_frame f, after &a)
{
    mac_state &m = g_mac[f.mac];
    uint64_t at = 0;
    const bool waits = f.mac == 0 && is_beacon(f.bytes) && (hw_mac_tsf::beacon_time(&at) || !m.bcn_wait.empty());
    if (!waits) {
        on_air(std::move(f), a);
        return;
    }
    if (!m.bcn_wait.empty() && m.bcn_wait.back().first > at)
        at = m.bcn_wait.back().first;
    m.bcn_wait.emplace_back(at, std::move(f));
    if (g_bcn_thread == nullptr) {
        kora_signal_init(&g_bcn_sig);
        if (g_bcn_timer < 0)
            (void)kora_timer_create(&g_bcn_timer, &g_bcn_sig, BCN_TIMER);
        g_bcn_stop = false;
        g_bcn_thread = new hw_model::host_thread(hw_model::start_worker(bcn_thread_fn));
    }
    kora_signal_set(&g_bcn_sig, BCN_KICK);
}

/* Lock held: the waiting beacons whose time the bound TSF reached go on
 * the air (into the halt's queue while the MAC is halted).  True when one
 * went; else *at_tick is the counter's tick the first waiting one is due
 * at (0: none waits). */
bool bcn_release(after &a, uint64_t *at_tick)
{
    *at_tick = 0;
    bool sent = false;
    for (mac_state &m : g_mac) {
        while (!m.bcn_wait.empty() && m.bcn_wait.front().first <= hw_mac_tsf::bound_tsf()) {
            tx_frame f = std::move(m.bcn_wait.front().second);
            m.bcn_wait.pop_front();
            if (m.halt != 0)
                m.halted.push_back(std::move(f));
            else
                on_air(std::move(f), a);
            sent = true;
        }
        if (!m.bcn_wait.empty()) {
            const uint64_t t = hw_mac_tsf::bound_tick(m.bcn_wait.front().first);
            *at_tick = *at_tick == 0 || t < *at_tick ? t : *at_tick;
        }
    }
    return sent;
}

/* Arms the beacon queue's timer for the absolute tick at (0: disarms it),
 * starting it again when the virtual clock moved between the reading and
 * the start (the kernel timer is relative). */
void bcn_arm(uint64_t at)
{
    if (at == 0) {
        kora_timer_stop(g_bcn_timer);
        return;
    }
    for (;;) {
        const uint64_t now = kora_timer_get_ticks();
        if (at <= now) {
            kora_timer_stop(g_bcn_timer);
            kora_signal_set(&g_bcn_sig, BCN_TIMER);
            return;
        }
        kora_timer_start(g_bcn_timer, at - now, 0);
        if (!kora_sim::virtual_clock() || kora_timer_get_ticks() == now)
            return;
    }
}

/* Lock held: the hand-off of MAC mac's staged frame. */
void take_frame(uint32_t mac, after &a)
{
    mac_state &m = g_mac[mac];
    m.tx_result = TX_REFUSED;
    const uint8_t vdev_tag = (uint8_t)m.tx_vdev;
    m.tx_vdev = 0;
    const uint64_t bus = (uint64_t)m.tx_hi << 32 | m.tx_lo;
    if (m.chan == 0 || m.tx_len < 10 || m.tx_len > FRAME_MAX ||
        m.cmpl_fifo.size() + g_held.size() + m.halted.size() + m.bcn_wait.size() >= CMPL_FIFO)
        return;
    const uint8_t *p = hw_model::region_mem(bus, m.tx_len);
    if (p == nullptr)
        return;
    tx_frame f;
    f.mac = mac;
    f.vdev_tag = vdev_tag;
    f.mhz = m.chan;
    f.tid = m.tx_tid;
    f.rate_lo = m.tx_rate_lo;
    f.rate_hi = m.tx_rate_hi;
    f.fixed_phy = port_rate_phy(f.rate_lo, f.rate_hi, &f.phy);
    f.cookie = m.tx_cookie;
    f.bytes.assign(p, p + m.tx_len);
    m.tx_result = 0;
    if (m.halt != 0)
        m.halted.push_back(std::move(f));
    else
        send_or_queue(std::move(f), a);
}

/* Lock held: the halt of MAC mac set or cleared; clearing sends what
 * waited. */
void halt_set(uint32_t mac, uint32_t on, after &a)
{
    mac_state &m = g_mac[mac];
    m.halt = on != 0 ? 1u : 0u;
    while (m.halt == 0 && !m.halted.empty()) {
        tx_frame f = std::move(m.halted.front());
        m.halted.pop_front();
        send_or_queue(std::move(f), a);
    }
}

uint32_t rssi_word(const int8_t r[4])
{
    return (uint32_t)(uint8_t)r[0] | (uint32_t)(uint8_t)r[1] << 8 | (uint32_t)(uint8_t)r[2] << 16 |
           (uint32_t)(uint8_t)r[3] << 24;
}

/* Lock held: the fate of f on MAC mac; a delivered frame is written.
 * ta_known: the address search knows the transmitter (address 2).  MAC
 * 0's crypto engine deciphers a Protected frame first (f becomes the frame
 * as the MAC hands it on); one it refuses goes to the firmware receive
 * ring with rxdma_err set, or is dropped. */
rx_fate receive(uint32_t mac, rx_frame &f, bool ta_known, uint32_t *rxdma_err)
{
    mac_state &m = g_mac[mac];
    if (f.bytes.size() < 10)
        return rx_fate::too_short;
    if (f.bytes.size() > FRAME_MAX)
        return rx_fate::too_long;
    if (m.chan == 0 || m.chan != f.mhz)
        return rx_fate::off_channel;
    if (f.has_phy && f.phy.bad_fcs)
        return rx_fate::fcs_error;
    const uint8_t *ra = f.bytes.data() + 4;
    if (!group_addr(ra) && !hw_model::mac_addr3_accepts(PMAC_REGS[mac], ra))
        return rx_fate::not_accepted;
    hw_mac_crypto::rx_info ci;
    if (mac == 0)
        ci = hw_mac_crypto::decipher(f.bytes);
    /* A compressed beamforming report goes to the PHY's CBF ring (after
     * the lock, run_after), not into a receive buffer. */
    hw_air_sound::report rep;
    if (mac == 0 && ci.r == hw_mac_crypto::rx_result::clear && hw_air_sound::report_parse(f.bytes, &rep))
        return rx_fate::delivered;
    if (ci.r != hw_mac_crypto::rx_result::clear && ci.r != hw_mac_crypto::rx_result::ok) {
        if (!hw_fw_rx_ring::ready())
            return rx_fate::decrypt_error;
        *rxdma_err = hw_fw_rx_ring::RXDMA_ERR_DECRYPT;
        return rx_fate::delivered;
    }
    /* Frames of the firmware receive ring are written after the lock
     * (run_after), with the PPDU's status; the firmware checks their
     * packet numbers itself. */
    /* Ranging frames go to the hand-off port's receive FIFO only. */
    const bool ftm = to_port_fifo(f.bytes);
    if (mac == 0 && !ftm && hw_fw_rx_ring::routes(f.bytes.data(), (uint32_t)f.bytes.size()))
        return rx_fate::delivered;
    /* Data frames of a transmitter the address search knows go into the
     * host's posted buffers once it has set its receive rings up, after
     * the replay check the reorder queues make; one of a transmitter it
     * does not know takes the firmware's path (its receive buffers), which
     * answers a stranger. */
    if (mac == 0 && ta_known && hw_rx_host::routes(f.bytes.data(), (uint32_t)f.bytes.size())) {
        if (!hw_mac_crypto::rx_accept(ci))
            return rx_fate::replay;
        return hw_rx_host::deliver(f.bytes.data(), (uint32_t)f.bytes.size(), f.mhz) ? rx_fate::delivered
                                                                                    : rx_fate::no_buffer;
    }
    if (m.rx_fifo.size() >= RX_FIFO)
        return rx_fate::no_buffer;
    for (auto it = m.rxbufs.begin(); it != m.rxbufs.end(); ++it) {
        if (it->len < f.bytes.size())
            continue;
        uint8_t *dst = hw_model::region_mem(it->bus, (uint32_t)f.bytes.size());
        const uint64_t bus = it->bus;
        m.rxbufs.erase(it);
        if (dst == nullptr)
            return rx_fate::no_buffer;
        memcpy(dst, f.bytes.data(), f.bytes.size());
        /* The frame left its sender now and arrives after its flight; the
         * MAC acknowledges a frame to itself a SIFS after its end. */
        const station *from = f.bytes.size() >= 16 ? station_of(f.bytes.data() + 10) : nullptr;
        const uint32_t toa = (uint32_t)(hw_mac_tsf::bound_tsf() * PHY_CLK_PER_US) +
                             (from != nullptr ? flight_ticks(from->distance_cm) : 0u);
        const uint32_t ack_tod =
            group_addr(ra) ? 0u : toa + (basic_airtime_us((uint32_t)f.bytes.size()) + sifs_of(f.mhz)) * PHY_CLK_PER_US;
        m.rx_fifo.push_back({bus, (uint32_t)f.bytes.size(), rssi_word(f.rssi), f.mhz, now_us(), toa, ack_tod, {}});
        /* A ranging NDP Announcement to the MAC is answered with its NDP:
         * the answer's status goes with the announcement. */
        hw_air_range::ranging_ndpa rn;
        if (ack_tod != 0 && hw_air_range::ndpa_parse(f.bytes, &rn))
            m.rx_fifo.back().answer = hw_air_range::ndp_answer_status(ack_tod, NDP_STREAMS, PHY_CLK_PER_US);
        return rx_fate::delivered;
    }
    return rx_fate::no_buffer;
}

void count(rx_counters &c, rx_fate fate)
{
    switch (fate) {
    case rx_fate::delivered: c.delivered++; break;
    case rx_fate::off_channel: c.off_channel++; break;
    case rx_fate::not_accepted: c.not_accepted++; break;
    case rx_fate::no_buffer: c.no_buffer++; break;
    case rx_fate::too_short: c.too_short++; break;
    case rx_fate::too_long: c.too_long++; break;
    case rx_fate::fcs_error: c.fcs_error++; break;
    case rx_fate::decrypt_error: c.decrypt_error++; break;
    case rx_fate::replay: c.replay++; break;
    }
}

bool mac_of(uint32_t addr, uint32_t *mac, uint32_t *off)
{
    const uint32_t rel = addr - BASE;
    if (addr < BASE || rel >= MACS * MAC_STEP)
        return false;
    *mac = rel / MAC_STEP;
    *off = rel % MAC_STEP;
    return true;
}

bool reg_read(uint32_t addr, uint32_t *value, void *)
{
    uint32_t mac, off;
    if (!mac_of(addr, &mac, &off))
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    const mac_state &m = g_mac[mac];
    const cmpl *c = m.cmpl_fifo.empty() ? nullptr : &m.cmpl_fifo.front();
    const rx_entry *r = m.rx_fifo.empty() ? nullptr : &m.rx_fifo.front();
    switch (off) {
    case REG_CHAN: *value = m.chan; break;
    case REG_TX_HALT: *value = m.halt; break;
    case REG_TX_ADDR_LO: *value = m.tx_lo; break;
    case REG_TX_ADDR_HI: *value = m.tx_hi; break;
    case REG_TX_LEN: *value = m.tx_len; break;
    case REG_TX_TID: *value = m.tx_tid; break;
    case REG_TX_RATE_LO: *value = m.tx_rate_lo; break;
    case REG_TX_RATE_HI: *value = m.tx_rate_hi; break;
    case REG_TX_COOKIE: *value = m.tx_cookie; break;
    case REG_TX_VDEV: *value = m.tx_vdev; break;
    case REG_TX_RESULT: *value = m.tx_result; break;
    case REG_CMPL_COUNT: *value = (uint32_t)m.cmpl_fifo.size(); break;
    case REG_CMPL_COOKIE: *value = c ? c->cookie : 0; break;
    case REG_CMPL_STATUS: *value = c ? c->status : 0; break;
    case REG_CMPL_PPDU: *value = c ? c->ppdu_id : 0; break;
    case REG_CMPL_RSSI: *value = c ? (uint32_t)c->ack_rssi : 0; break;
    case REG_CMPL_TOD: *value = c ? c->tod : 0; break;
    case REG_CMPL_TOA: *value = c ? c->toa : 0; break;
    case REG_CMPL_CFR_LO: *value = c ? (uint32_t)c->cfr_addr : 0; break;
    case REG_CMPL_CFR_HI: *value = c ? (uint32_t)(c->cfr_addr >> 32) : 0; break;
    case REG_CMPL_CFR_LEN: *value = c ? c->cfr_len : 0; break;
    case REG_CMPL_CFR_REC + 0x00:
    case REG_CMPL_CFR_REC + 0x04:
    case REG_CMPL_CFR_REC + 0x08:
    case REG_CMPL_CFR_REC + 0x0C:
    case REG_CMPL_CFR_REC + 0x10:
    case REG_CMPL_CFR_REC + 0x14:
    case REG_CMPL_CFR_REC + 0x18:
    case REG_CMPL_CFR_REC + 0x1C:
    case REG_CMPL_CFR_REC + 0x20:
    case REG_CMPL_CFR_REC + 0x24:
    case REG_CMPL_CFR_REC + 0x28:
    case REG_CMPL_CFR_REC + 0x2C: *value = c ? c->cfr_rec[(off - REG_CMPL_CFR_REC) / 4] : 0; break;
    case REG_RX_COUNT: *value = (uint32_t)m.rx_fifo.size(); break;
    case REG_RX_ADDR_LO: *value = r ? (uint32_t)r->bus : 0; break;
    case REG_RX_ADDR_HI: *value = r ? (uint32_t)(r->bus >> 32) : 0; break;
    case REG_RX_LEN: *value = r ? r->len : 0; break;
    case REG_RX_RSSI: *value = r ? r->rssi : 0; break;
    case REG_RX_MHZ: *value = r ? r->mhz : 0; break;
    case REG_RX_TSF_LO: *value = r ? (uint32_t)r->tsf : 0; break;
    case REG_RX_TSF_HI: *value = r ? (uint32_t)(r->tsf >> 32) : 0; break;
    case REG_RX_TOA: *value = r ? r->toa : 0; break;
    case REG_RX_ACK_TOD: *value = r ? r->ack_tod : 0; break;
    case REG_RX_RESP_TXS: *value = r ? r->answer.txs : 0; break;
    case REG_RX_RESP_PPDU: *value = r ? r->answer.ppdu0 : 0; break;
    case REG_RX_RESP_RANGING: *value = r ? r->answer.ranging : 0; break;
    case REG_RX_RESP_START: *value = r ? r->answer.start_clk : 0; break;
    case REG_RX_RESP_END: *value = r ? r->answer.end_clk : 0; break;
    case REG_RX_LOC_SEL: *value = m.loc_sel; break;
    case REG_RX_LOC: *value = r && m.loc_sel < hw_air_range::LOC_INFO_WORDS ? r->answer.loc[m.loc_sel] : 0; break;
    default: *value = 0; break;
    }
    return true;
}

bool reg_write(uint32_t addr, uint32_t value, void *)
{
    uint32_t mac, off;
    if (!mac_of(addr, &mac, &off))
        return false;
    after a;
    {
        std::lock_guard<std::mutex> g(g_lock);
        mac_state &m = g_mac[mac];
        switch (off) {
        case REG_CHAN:
            m.chan = value;
            if (mac == 0)
                hw_mac_cca::air_tuned(value, hw_phy_bb::cw_level(value));
            break;
        case REG_TX_ADDR_LO: m.tx_lo = value; break;
        case REG_TX_ADDR_HI: m.tx_hi = value; break;
        case REG_TX_LEN: m.tx_len = value; break;
        case REG_TX_TID: m.tx_tid = value; break;
        case REG_TX_RATE_LO: m.tx_rate_lo = value; break;
        case REG_TX_RATE_HI: m.tx_rate_hi = value; break;
        case REG_TX_COOKIE: m.tx_cookie = value; break;
        case REG_TX_VDEV: m.tx_vdev = value & 0xFFu; break;
        case REG_TX_GO: take_frame(mac, a); break;
        case REG_TX_HALT: halt_set(mac, value, a); break;
        case REG_CMPL_POP:
            if (!m.cmpl_fifo.empty())
                m.cmpl_fifo.pop_front();
            break;
        case REG_RXBUF_ADDR_LO: m.rxbuf_lo = value; break;
        case REG_RXBUF_ADDR_HI: m.rxbuf_hi = value; break;
        case REG_RXBUF_LEN: m.rxbuf_len = value; break;
        case REG_RXBUF_POST:
            if (m.rxbufs.size() < RXBUF_MAX && m.rxbuf_len != 0)
                m.rxbufs.push_back({(uint64_t)m.rxbuf_hi << 32 | m.rxbuf_lo, m.rxbuf_len});
            break;
        case REG_RX_POP:
            if (!m.rx_fifo.empty())
                m.rx_fifo.pop_front();
            break;
        case REG_RX_LOC_SEL: m.loc_sel = value; break;
        default: break;
        }
    }
    run_after(a);
    return true;
}

/* ---- the host link ---------------------------------------------------------------- */

/* AIR_TB_ANSWER: the stations the host names answer the trigger in one
 * trigger-based PPDU.  Each station is found in the address search by its
 * address (a station the search does not know answers with no index, as
 * a real MAC reports it); a payload cut short, or past the stations one
 * PPDU carries, is taken up to its last whole station. */
void tb_answer(const uint8_t *p, size_t n)
{
    if (n < hostlink::AIR_TB_HEAD_BYTES)
        return;
    hw_tb_resp::trigger t;
    t.type = p[0];
    t.desc_index = p[1];
    t.check = p[2];
    t.bw = p[3];
    t.tsf = now_us();
    std::vector<hw_tb_resp::station> stations;
    for (size_t at = hostlink::AIR_TB_HEAD_BYTES;
         at + hostlink::AIR_TB_STATION_BYTES <= n && stations.size() < hostlink::AIR_TB_STATIONS;
         at += hostlink::AIR_TB_STATION_BYTES) {
        const uint8_t *e = p + at;
        hw_tb_resp::station s;
        int32_t idx = -1;
        for (uint32_t scope = 0; scope < 4 && idx < 0; scope++)
            idx = hw_model::ast_hw_lookup(e, 0, scope);
        s.ast_index = idx < 0 ? 0xFFFFu : (uint16_t)idx;
        const uint8_t f = e[6];
        s.bsr = (f & hostlink::AIR_TB_F_BSR) != 0;
        s.qos_null_only = (f & hostlink::AIR_TB_F_QOS_NULL) != 0;
        s.null_resp = (f & hostlink::AIR_TB_F_NULL_RESP) != 0;
        s.silent = (f & hostlink::AIR_TB_F_SILENT) != 0;
        s.mpdus = e[7] != 0 ? e[7] : 1u;
        s.sent_bytes = get32(e + 8);
        for (uint32_t tid = 0; tid < 8; tid++)
            s.queue[tid] = get32(e + 12 + 4 * tid);
        stations.push_back(s);
    }
    const uint16_t id = hw_rx_status::next_ppdu_id();
    const size_t users = hw_tb_resp::users(t, stations).size();
    const bool sent = hw_tb_resp::answer(t, stations);
    const uint8_t b[4] = {hostlink::AIR_TB_RESP, (uint8_t)id, (uint8_t)(id >> 8), (uint8_t)(sent ? users : 0)};
    hostlink::image_send(hostlink::CH_AIR, b, sizeof(b));
}

/* AIR_CAPTURE_ON: every frame the air carries goes to the host. */
void link_capture(bool on)
{
    if (!on) {
        cap::on_link(nullptr);
        return;
    }
    cap::on_link([](const air_record &r) {
        std::vector<uint8_t> b;
        b.push_back(hostlink::AIR_CAPTURE);
        b.push_back((uint8_t)r.from);
        put32(b, (uint32_t)r.tsf);
        put32(b, (uint32_t)(r.tsf >> 32));
        put16(b, r.mhz);
        b.insert(b.end(), r.bytes.begin(), r.bytes.end());
        hostlink::image_send(hostlink::CH_AIR, b.data(), b.size());
    });
}

void on_link(const uint8_t *p, size_t n)
{
    if (n < 1)
        return;
    const uint8_t op = p[0];
    p++;
    n--;
    switch (op) {
    case hostlink::AIR_PLACE: {
        if (n < 6 + 2 + 4 + 1 + 2 + 1)
            return;
        station s;
        memcpy(s.addr, p, 6);
        s.mhz = get16(p + 6);
        memcpy(s.rssi, p + 8, 4);
        /* Bit 0 an access point, bit 1 non-HT, bit 2 40 MHz intolerant. */
        s.ap = (p[12] & 1u) != 0;
        s.ht = (p[12] & 2u) == 0;
        s.intolerant = (p[12] & 4u) != 0;
        s.bcn_intval = (uint16_t)get16(p + 13);
        const uint32_t ssid_len = p[15];
        if (16 + ssid_len > n)
            return;
        s.ssid.assign((const char *)p + 16, ssid_len);
        uint32_t at = 16 + ssid_len;
        if (p[12] & 8u) {
            if (at + 16 + 2 + 6 > n)
                return;
            s.bip = true;
            memcpy(s.bigtk, p + at, 16);
            s.bip_keyid = (uint16_t)get16(p + at + 16);
            for (uint32_t i = 0; i < 6; i++)
                s.bip_ipn |= (uint64_t)p[at + 18 + i] << (8 * i);
            at += 24;
        }
        s.elements.assign(p + at, p + n);
        place(s);
        return;
    }
    case hostlink::AIR_UNPLACE:
        if (n >= 6)
            unplace(p);
        return;
    case hostlink::AIR_BFEE:
        if (n >= 9)
            (void)set_beamformee(p, p[6], p[7], p[8]);
        return;
    case hostlink::AIR_RANGE:
        if (n >= 14)
            (void)set_ranging(p, p[6], get32(p + 7), p[11], p[12], p[13]);
        else if (n >= 13)
            (void)set_ranging(p, p[6], get32(p + 7), p[11], p[12]);
        else if (n >= 11)
            (void)set_ranging(p, p[6], get32(p + 7));
        return;
    case hostlink::AIR_RANGING:
        if (n >= hostlink::AIR_RANGING_BYTES)
            (void)set_ranging_11az(p, p[6], get32(p + 7));
        return;
    case hostlink::AIR_UPLINK:
        if (n >= hostlink::AIR_UPLINK_BYTES && set_uplink(p, (int8_t)p[6], p[7] != 0) && get16(p + 8) != 0)
            (void)set_aid(p, (uint16_t)get16(p + 8));
        return;
    case hostlink::AIR_UL_QUEUE:
        if (n >= hostlink::AIR_UL_QUEUE_BYTES)
            (void)set_ul_queue(p, p[6], get32(p + 7));
        return;
    case hostlink::AIR_SEND: {
        if (n < 6)
            return;
        rx_frame f;
        f.mhz = get16(p);
        memcpy(f.rssi, p + 2, 4);
        f.bytes.assign(p + 6, p + n);
        send(f);
        return;
    }
    case hostlink::AIR_SEND_PHY: {
        if (n < 6 + hostlink::AIR_RX_PHY_BYTES)
            return;
        rx_frame f;
        f.mhz = get16(p);
        memcpy(f.rssi, p + 2, 4);
        f.has_phy = true;
        f.phy = hostlink::air_rx_phy_unpack(p + 6);
        f.bytes.assign(p + 6 + hostlink::AIR_RX_PHY_BYTES, p + n);
        send(f);
        return;
    }
    case hostlink::AIR_SEND_AT: {
        constexpr size_t head = hostlink::AIR_SEND_AT_HEAD_BYTES;
        if (n < head + 6 + hostlink::AIR_RX_PHY_BYTES)
            return;
        const uint8_t flags = p[0];
        const uint64_t t = (uint64_t)get32(p + 1) | (uint64_t)get32(p + 5) << 32;
        rx_frame f;
        f.mhz = get16(p + head);
        memcpy(f.rssi, p + head + 2, 4);
        f.has_phy = true;
        f.phy = hostlink::air_rx_phy_unpack(p + head + 6);
        f.bytes.assign(p + head + 6 + hostlink::AIR_RX_PHY_BYTES, p + n);
        if ((flags & hostlink::AIR_AT_TSF) != 0) {
            send_at(f, t);
            return;
        }
        std::vector<std::pair<uint64_t, rx_frame>> play;
        {
            std::lock_guard<std::mutex> g(g_lock);
            if ((flags & hostlink::AIR_AT_PLAY) != 0)
                g_play.clear();
            /* A play is as long as the air keeps frames. */
            if (g_play.size() < CAPTURE_KEPT)
                g_play.emplace_back(t, std::move(f));
            if ((flags & hostlink::AIR_AT_END) == 0)
                return;
            play.swap(g_play);
        }
        /* Each frame at its offset from the play's start; one due at once
         * goes now and moves the start to when it went, so no frame after
         * it comes closer to it than their offsets say, however long the
         * sending took. */
        uint64_t base = air_now();
        for (auto &[dt, pf] : play) {
            if (base + dt > air_now()) {
                send_at(pf, base + dt);
                continue;
            }
            (void)send(pf);
            const uint64_t now = air_now();
            base = now > dt ? now - dt : 0;
        }
        return;
    }
    case hostlink::AIR_CAPTURE_ON:
        if (n >= 1)
            link_capture(p[0] != 0);
        return;
    case hostlink::AIR_SEND_FROM:
        if (n >= 6)
            send_from(p, std::vector<uint8_t>(p + 6, p + n));
        return;
    case hostlink::AIR_HOLD:
        if (n >= 1)
            hold(p[0] != 0);
        return;
    case hostlink::AIR_RELEASE:
        if (n >= 4)
            release(get32(p));
        return;
    case hostlink::AIR_HELD_ASK: {
        const uint32_t k = held() + hw_pktgen::waiting();
        const uint8_t b[1 + hostlink::AIR_HELD_BYTES] = {
            hostlink::AIR_HELD, (uint8_t)k, (uint8_t)(k >> 8), (uint8_t)(k >> 16), (uint8_t)(k >> 24)};
        hostlink::image_send(hostlink::CH_AIR, b, sizeof(b));
        return;
    }
    case hostlink::AIR_SCHED_HOLD:
        if (n >= 1)
            sched_hold(p[0] != 0);
        return;
    case hostlink::AIR_SCHED_RELEASE:
        if (n >= 4)
            (void)sched_release(get32(p));
        return;
    case hostlink::AIR_PILOT_EVM: {
        if (n < 4)
            return;
        std::vector<uint8_t> v;
        if (p[0] != 0 || p[1] != 0) {
            v.assign(264, 0);
            v[0] = p[2], v[1] = p[3], v[2] = p[0], v[3] = p[1];
            const size_t k = n - 4 < 256 ? n - 4 : 256;
            memcpy(v.data() + 4, p + 4, k);
        }
        std::lock_guard<std::mutex> g(g_lock);
        g_pilot_evm = v;
        return;
    }
    case hostlink::AIR_CHOOSE:
        if (n >= 12)
            choose_next(get32(p), get32(p + 4), (int32_t)get32(p + 8));
        return;
    case hostlink::AIR_SILENCE:
        if (n >= 7)
            (void)silence(p, p[6] != 0);
        return;
    case hostlink::AIR_TUNED_ONLY:
        if (n >= 7)
            (void)tune_only(p, p[6] != 0);
        return;
    case hostlink::AIR_MCS_MAX:
        if (n + 1 >= hostlink::AIR_MCS_MAX_BYTES)
            (void)set_mcs_max(p, p[6]);
        return;
    case hostlink::AIR_TWT_AWAKE:
        if (n + 1 >= hostlink::AIR_TWT_AWAKE_BYTES)
            (void)twt_keep_awake(p, p[6] != 0);
        return;
    case hostlink::AIR_CSA:
        if (n >= hostlink::AIR_CSA_BYTES)
            (void)announce_csa(p, get16(p + 6), p[8], p[9], p[10] != 0);
        return;
    case hostlink::AIR_COLOR:
        if (n >= hostlink::AIR_COLOR_BYTES)
            (void)announce_colour(p, p[6], p[7]);
        return;
    case hostlink::AIR_NOISE:
        if (n >= 3)
            (void)hw_mac_cca::noise(p[0], p[1], p[2]);
        return;
    case hostlink::AIR_PHY_ERRORS:
        if (n >= hostlink::AIR_PHY_ERRORS_BYTES)
            (void)hw_phy_regs::phy_errors(p[0], get32(p + 1));
        return;
    case hostlink::AIR_PHYDBG_TRIGGER:
        if (n >= hostlink::AIR_PHYDBG_TRIGGER_BYTES) {
            const uint8_t b[1 + hostlink::AIR_PHYDBG_TRIGGERED_BYTES] = {
                hostlink::AIR_PHYDBG_TRIGGERED, (uint8_t)(hw_phy_regs::capture_trigger(get32(p)) ? 1 : 0)};
            hostlink::image_send(hostlink::CH_AIR, b, sizeof(b));
        }
        return;
    case hostlink::AIR_TEMPERATURE:
        if (n >= hostlink::AIR_TEMPERATURE_BYTES) {
            const int32_t deci = (int16_t)get16(p + 1);
            const bool took = p[0] <= 1 && hw_tsens::set_temperature(deci, p[0] == 1);
            const uint8_t b[1 + hostlink::AIR_TEMPERATURE_SET_BYTES] = {hostlink::AIR_TEMPERATURE_SET,
                                                                        (uint8_t)(took ? 1 : 0)};
            hostlink::image_send(hostlink::CH_AIR, b, sizeof(b));
        }
        return;
    case hostlink::AIR_CW:
        if (n >= 3)
            hw_phy_bb::cw((uint32_t)(p[0] | p[1] << 8), (int8_t)p[2]);
        return;
    case hostlink::AIR_RADAR:
        if (n >= 5)
            (void)hw_phy_radar::radar((uint32_t)(p[0] | p[1] << 8), (int8_t)p[2], p[3], p[4]);
        return;
    case hostlink::AIR_XTAL_LOCK:
        if (n >= 1)
            hw_rfa::xtal_lock(p[0] != 0);
        return;
    case hostlink::AIR_PULSES:
        if (n >= 14) {
            hw_phy_radar::pulse_train t;
            t.dur = get16(p + 2);
            t.pri = get32(p + 4);
            t.count = get16(p + 8);
            t.rssi = p[10];
            t.sidx = (int16_t)get16(p + 11);
            t.chirp = p[13] != 0;
            (void)hw_phy_radar::pulses(get16(p), t);
        }
        return;
    case hostlink::AIR_RX_POSTED_ASK: {
        const uint32_t posted = hw_rx_status::posted();
        const uint8_t b[3] = {hostlink::AIR_RX_POSTED, (uint8_t)posted, (uint8_t)(posted >> 8)};
        hostlink::image_send(hostlink::CH_AIR, b, sizeof(b));
        return;
    }
    case hostlink::AIR_TB_ANSWER: tb_answer(p, n); return;
    default: return;
    }
}

/* Lock held: the frames due by now: probe responses whose 2 ms passed and
 * the beacons of access points whose MAC is on their channel (one per
 * interval of 1024 µs TUs, on the interval grid). */
std::vector<rx_frame> ap_due_frames()
{
    std::vector<rx_frame> out;
    const uint64_t tsf = air_now();
    while (!g_timed.empty() && g_timed.begin()->first <= tsf) {
        out.push_back(std::move(g_timed.begin()->second));
        g_timed.erase(g_timed.begin());
    }
    const uint64_t now = now_us();
    for (auto it = g_resp.begin(); it != g_resp.end();) {
        if (it->at > now) {
            ++it;
            continue;
        }
        rx_frame f;
        f.mhz = it->mhz;
        memcpy(f.rssi, it->rssi, 4);
        f.bytes = std::move(it->bytes);
        uint8_t from[6];
        memcpy(from, it->addr, 6);
        const bool ftm = it->ftm;
        it = g_resp.erase(it);
        /* ftm_stamp may end the session and drop its other frames. */
        if (ftm && !ftm_stamp(from, f.bytes))
            continue;
        out.push_back(std::move(f));
        it = g_resp.begin();
    }
    static const uint8_t bcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (station &s : g_stations) {
        if (!s.ap || s.bcn_intval == 0)
            continue;
        const uint64_t ival = (uint64_t)s.bcn_intval * 1024u;
        std::vector<uint8_t> key(s.addr, s.addr + 6);
        uint64_t *next = nullptr;
        for (auto &nb : g_next_bcn)
            if (nb.first == key)
                next = &nb.second;
        if (next == nullptr) {
            g_next_bcn.emplace_back(key, (now / ival + 1) * ival);
            continue;
        }
        if (now < *next)
            continue;
        *next = (now / ival + 1) * ival;
        ap_tbtt(s);
        bool heard = false;
        for (const mac_state &m : g_mac)
            heard = heard || m.chan == s.mhz;
        /* The announcements' counts step at each TBTT, heard or not. */
        s.csa_sent = s.csa_mhz != 0;
        s.colour_sent = s.colour_new >= 0;
        if (!heard || s.silent)
            continue;
        rx_frame f;
        f.mhz = s.mhz;
        memcpy(f.rssi, s.rssi, 4);
        f.bytes = ap_frame(s, 8, bcast, now);
        out.push_back(std::move(f));
    }
    return out;
}

/* Frames ap_due_frames took that the thread is still handing over. */
bool g_delivering; /* under g_lock */

/* An access point of the air that beacons on a channel one of the MACs
 * listens on (under g_lock). */
bool beaconing_heard(const station &s)
{
    if (!s.ap || s.bcn_intval == 0 || s.silent)
        return false;
    for (const mac_state &m : g_mac)
        if (m.chan == s.mhz)
            return true;
    return false;
}

/* The virtual clock's settle: the air holds a frame due by the image's now
 * that has not reached the image (a timed frame, an answer, a beacon of an
 * access point heard on a MAC's channel), or is handing one over. */
bool air_input_due()
{
    std::lock_guard<std::mutex> g(g_lock);
    for (const mac_state &m : g_mac)
        if (!m.bcn_wait.empty() && m.bcn_wait.front().first <= hw_mac_tsf::bound_tsf())
            return true;
    if (!g_ap_run) /* nothing would deliver it */
        return false;
    if (g_delivering || (!g_timed.empty() && g_timed.begin()->first <= air_now()))
        return true;
    const uint64_t now = now_us();
    for (const ap_due &r : g_resp)
        if (r.at <= now)
            return true;
    for (const station &s : g_stations) {
        if (!beaconing_heard(s))
            continue;
        for (const auto &nb : g_next_bcn)
            if (memcmp(nb.first.data(), s.addr, 6) == 0 && now >= nb.second)
                return true;
    }
    return false;
}

/* The first counter tick whose microsecond is us or later. */
uint64_t tick_of_us(uint64_t us)
{
    uint64_t t = kora_us_to_ticks(us);
    while (kora_ticks_to_us(t) < us)
        t++;
    return t;
}

/* The virtual clock's steps stop at the air's next input for the image:
 * the first timed frame, answer or beacon of an access point heard on a
 * MAC's channel that is not yet due. */
bool air_next_input(uint64_t *tick)
{
    std::lock_guard<std::mutex> g(g_lock);
    uint64_t bcn = 0;
    for (const mac_state &m : g_mac) {
        if (m.bcn_wait.empty())
            continue;
        const uint64_t t = hw_mac_tsf::bound_tick(m.bcn_wait.front().first);
        bcn = bcn == 0 || t < bcn ? t : bcn;
    }
    if (!g_ap_run) {
        *tick = bcn;
        return bcn != 0;
    }
    const uint64_t now = now_us();
    uint64_t first = UINT64_MAX;
    if (!g_timed.empty()) {
        const uint64_t tsf = air_now(), at = g_timed.begin()->first;
        first = at > tsf ? now + (at - tsf) : now;
    }
    for (const ap_due &r : g_resp)
        first = r.at < first ? r.at : first;
    for (const station &s : g_stations) {
        if (!beaconing_heard(s))
            continue;
        for (const auto &nb : g_next_bcn)
            if (memcmp(nb.first.data(), s.addr, 6) == 0 && nb.second < first)
                first = nb.second;
    }
    if (first == UINT64_MAX && bcn == 0)
        return false;
    *tick = first == UINT64_MAX ? bcn : bcn != 0 && bcn < tick_of_us(first) ? bcn : tick_of_us(first);
    return true;
}

void ap_thread_fn()
{
    std::unique_lock<std::mutex> g(g_lock);
    while (g_ap_run) {
        /* At most a millisecond, less when a timed frame is due sooner. */
        uint64_t wait_us = 1000;
        if (!g_timed.empty()) {
            const uint64_t tsf = air_now(), at = g_timed.begin()->first;
            wait_us = at <= tsf ? 0 : at - tsf < wait_us ? at - tsf : wait_us;
        }
        if (wait_us != 0)
            g_ap_cv.wait_for(g, std::chrono::microseconds(wait_us));
        if (!g_ap_run)
            break;
        std::vector<rx_frame> due = ap_due_frames();
        if (due.empty())
            continue;
        g_delivering = true;
        g.unlock();
        for (const rx_frame &f : due)
            send(f);
        g.lock();
        g_delivering = false;
    }
}

void bcn_thread_fn()
{
    for (;;) {
        after a;
        uint64_t at = 0;
        bool sent;
        {
            std::lock_guard<std::mutex> g(g_lock);
            if (g_bcn_stop)
                return;
            sent = bcn_release(a, &at);
        }
        run_after(a);
        if (sent)
            continue;
        bcn_arm(at);
        (void)kora_signal_wait(&g_bcn_sig, BCN_KICK | BCN_TIMER | BCN_STOP);
        kora_signal_clear(&g_bcn_sig, BCN_KICK | BCN_TIMER);
    }
}

}  // namespace

bool port_rate_phy(uint32_t lo, uint32_t hi, hostlink::air_phy *phy)
{
    const uint32_t code = lo & PORT_RATE_CODE_MASK;
    const uint32_t pre = (code >> PORT_RATE_PREAMBLE_SHIFT) & PORT_RATE_PREAMBLE_MASK;
    const uint32_t chains =
        (hi & PORT_RATE_HI_CHAINS_VALID) ? (lo >> PORT_RATE_CHAINS_SHIFT) & PORT_RATE_CHAINS_MASK : 0u;
    /* Preamble codes 2 HT to 5 EHT; the radio has none above. */
    if (code == PORT_RATE_CODE_MASK || pre < 2 || pre > 5 || phy == nullptr)
        return false;
    hostlink::air_phy p;
    p.preamble = (uint8_t)pre;
    p.mcs = (uint8_t)(code & PORT_RATE_MCS_MASK);
    p.nss = (uint8_t)(((code >> PORT_RATE_NSS_SHIFT) & PORT_RATE_NSS_MASK) + 1u);
    const uint32_t bw = (hi & PORT_RATE_HI_BW_VALID) ? (lo >> PORT_RATE_BW_SHIFT) & PORT_RATE_BW_MASK : 0u;
    p.bw = (uint8_t)(bw > 4 ? 4 : bw);
    p.tx_chains = (uint8_t)chains;
    *phy = p;
    return true;
}

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_installed)
        return true;
    hw_model::hw_block b = {"air", BASE, MACS * MAC_STEP, reg_read, reg_write, nullptr};
    g_installed = hw_model::add_block(b);
    if (g_installed) {
        kora_sim::set_settle_hold(air_input_due);
        kora_sim::set_next_input(air_next_input);
    }
    return g_installed;
}

void remove()
{
    bool was;
    {
        std::lock_guard<std::mutex> g(g_lock);
        was = g_installed;
        g_installed = false;
    }
    g_ap_thread.stop();
    hw_model::host_thread *bcn;
    {
        std::lock_guard<std::mutex> g(g_lock);
        bcn = g_bcn_thread;
        g_bcn_thread = nullptr;
        g_bcn_stop = true;
        if (bcn != nullptr)
            kora_signal_set(&g_bcn_sig, BCN_STOP);
    }
    if (bcn != nullptr) {
        bcn->join();
        kora_timer_stop(g_bcn_timer);
        delete bcn;
    }
    if (was) {
        kora_sim::set_settle_hold(nullptr);
        kora_sim::set_next_input(nullptr);
        hw_model::remove_block(BASE);
    }
}

void reset()
{
    std::lock_guard<std::mutex> g(g_lock);
    for (mac_state &m : g_mac)
        m = mac_state{};
    g_stations.clear();
    g_pilot_evm.clear();
    g_resp.clear();
    g_ftm.clear();
    g_ftm_init.clear();
    g_az_init.clear();
    g_sound.clear();
    g_tb_answers = 0;
    g_next_bcn.clear();
    g_sent.clear();
    g_sent_total = 0;
    g_held.clear();
    g_hold = false;
    g_choices.clear();
    g_timed.clear();
    g_play.clear();
    cap::reset();
    /* The MACs' crypto engine too: its transmit packet numbers and replay
     * state start over as after a power-up. */
    hw_mac_crypto::reset();
}

/* Lock held: a scheduler frame goes on the air (into the halt's queue
 * while its MAC is halted). */
void sched_on_air(tx_frame f, after &a)
{
    if (f.mac >= MACS || f.bytes.size() < 10 || f.bytes.size() > FRAME_MAX)
        return;
    f.sched = true;
    f.rate_500k = hostlink::air_phy_rate_500k(f.phy);
    if (g_mac[f.mac].halt != 0)
        g_mac[f.mac].halted.push_back(std::move(f));
    else
        on_air(std::move(f), a);
}

void transmitted(tx_frame f)
{
    std::vector<tx_frame> one;
    one.push_back(std::move(f));
    transmitted(std::move(one));
}

void transmitted(std::vector<tx_frame> ppdu)
{
    after a;
    {
        std::lock_guard<std::mutex> g(g_lock);
        for (tx_frame &f : ppdu)
            sched_on_air(std::move(f), a);
    }
    run_after(a);
}

bool halted(uint32_t mac)
{
    std::lock_guard<std::mutex> g(g_lock);
    return mac < MACS && g_mac[mac].halt != 0;
}

uint32_t halted_frames(uint32_t mac)
{
    std::lock_guard<std::mutex> g(g_lock);
    return mac < MACS ? (uint32_t)g_mac[mac].halted.size() : 0;
}

void place(const station &s)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (s.ap)
        g_ap_thread.start();
    for (station &o : g_stations)
        if (memcmp(o.addr, s.addr, 6) == 0) {
            o = s;
            return;
        }
    g_stations.push_back(s);
}

bool unplace(const uint8_t addr[6])
{
    std::lock_guard<std::mutex> g(g_lock);
    for (auto it = g_stations.begin(); it != g_stations.end(); ++it)
        if (memcmp(it->addr, addr, 6) == 0) {
            g_stations.erase(it);
            ftm_end(addr);
            ftm_init_end(addr);
            return true;
        }
    return false;
}

std::vector<station> stations()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_stations;
}

bool find(const uint8_t addr[6], station *out)
{
    std::lock_guard<std::mutex> g(g_lock);
    const station *s = station_of(addr);
    if (s != nullptr && out != nullptr)
        *out = *s;
    return s != nullptr;
}

bool twt_awake_at(const station &s, uint64_t t)
{
    if (s.twt.empty())
        return true;
    for (const station::twt_agreement &g : s.twt) {
        if (t < g.twt)
            continue;
        const uint64_t into = g.interval != 0 ? (t - g.twt) % g.interval : t - g.twt;
        if (into <= g.duration)
            return true;
    }
    return false;
}

uint32_t twt_sleeps(const uint8_t ra[6])
{
    if (group_addr(ra))
        return TWT_AWAKE;
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return TWT_AWAKE;
    const station *s = station_of(ra);
    if (s == nullptr || twt_awake_at(*s, hw_mac_tsf::bound_tsf()))
        return TWT_AWAKE;
    return s->twt_awake ? TWT_ASLEEP_ACKED : TWT_ASLEEP_LOST;
}

bool twt_keep_awake(const uint8_t addr[6], bool on)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (station &s : g_stations)
        if (memcmp(s.addr, addr, 6) == 0) {
            s.twt_awake = on;
            return true;
        }
    return false;
}

uint32_t twt_asleep_count(const uint8_t addr[6])
{
    std::lock_guard<std::mutex> g(g_lock);
    const station *s = station_of(addr);
    return s != nullptr ? s->twt_asleep : 0u;
}

bool acknowledges(const uint8_t ra[6])
{
    if (group_addr(ra))
        return true;
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return true;
    const station *s = station_of(ra);
    return s != nullptr && !s->silent && (!s->tuned_only || s->mhz == g_mac[0].chan);
}

bool decodes(const uint8_t ra[6], const hostlink::air_phy &phy)
{
    if (group_addr(ra))
        return true;
    std::lock_guard<std::mutex> g(g_lock);
    const station *s = g_installed ? station_of(ra) : nullptr;
    return s == nullptr || decodes_rate(*s, phy);
}

bool set_mcs_max(const uint8_t addr[6], uint8_t mcs)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (station &s : g_stations)
        if (memcmp(s.addr, addr, 6) == 0) {
            s.mcs_max = mcs;
            return true;
        }
    return false;
}

bool set_ranging(const uint8_t addr[6], uint8_t ftm, uint32_t dist_cm, uint8_t answer_status, uint8_t answer_bursts,
                 uint8_t stale_follow)
{
    if (ftm > FTM_INITIATOR || answer_status > 3 || answer_bursts > 15)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    for (station &s : g_stations)
        if (memcmp(s.addr, addr, 6) == 0) {
            s.ftm = ftm;
            s.distance_cm = dist_cm;
            s.ftm_status = answer_status;
            s.ftm_bursts = answer_bursts;
            s.ftm_stale = stale_follow;
            if (ftm != FTM_RESPONDER)
                ftm_end(addr);
            if (ftm != FTM_INITIATOR)
                ftm_init_end(addr);
            return true;
        }
    return false;
}

bool set_beamformee(const uint8_t addr[6], uint8_t role, uint8_t nss, uint8_t sts)
{
    if (role > BFEE_MU || nss < 1 || nss > 8 || sts < 1 || sts > 8)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    for (station &s : g_stations)
        if (memcmp(s.addr, addr, 6) == 0) {
            s.bfee = role;
            s.nss = nss;
            s.bfee_sts = sts;
            return true;
        }
    return false;
}

bool set_ranging_11az(const uint8_t addr[6], uint8_t role, uint32_t distance_cm)
{
    if (role > RANGING_11AZ || distance_cm > RANGING_MAX_CM)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    for (station &s : g_stations)
        if (memcmp(s.addr, addr, 6) == 0 && !s.ap) {
            s.ranging = role;
            s.distance_cm = distance_cm;
            return true;
        }
    return false;
}

uint16_t aid_of(const uint8_t addr[6])
{
    std::lock_guard<std::mutex> g(g_lock);
    const sounding *x = sounding_of(addr, false);
    return x != nullptr ? x->aid : 0u;
}

bool set_uplink(const uint8_t addr[6], int8_t headroom, bool bsr)
{
    if (headroom < -1 || headroom > 31)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    for (station &s : g_stations)
        if (memcmp(s.addr, addr, 6) == 0) {
            s.headroom = headroom;
            s.bsr = bsr;
            return true;
        }
    return false;
}

bool set_aid(const uint8_t addr[6], uint16_t aid)
{
    if (aid == 0 || aid > 2007)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    const station *s = station_of(addr);
    if (s == nullptr || s->ap)
        return false;
    sounding_of(addr, true)->aid = aid;
    return true;
}

bool set_ul_queue(const uint8_t addr[6], uint32_t tid, uint32_t bytes)
{
    if (tid >= 8)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    for (station &s : g_stations)
        if (memcmp(s.addr, addr, 6) == 0) {
            s.ul_queue[tid] = bytes;
            return true;
        }
    return false;
}

uint32_t ul_queue_of(const uint8_t addr[6], uint32_t tid)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (const station &s : g_stations)
        if (tid < 8 && memcmp(s.addr, addr, 6) == 0)
            return s.ul_queue[tid];
    return 0;
}

uint32_t tb_answers()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_tb_answers;
}

bool silence(const uint8_t addr[6], bool on)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (station &s : g_stations)
        if (memcmp(s.addr, addr, 6) == 0) {
            s.silent = on;
            return true;
        }
    return false;
}

bool announce_csa(const uint8_t addr[6], uint32_t mhz, uint8_t count, uint8_t mode, bool ecsa)
{
    if (op_class_of(mhz) == 0 || mode > 1)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    for (station &s : g_stations)
        if (s.ap && memcmp(s.addr, addr, 6) == 0) {
            s.csa_mhz = mhz;
            s.csa_count = count;
            s.csa_mode = mode;
            s.csa_ecsa = ecsa;
            s.csa_sent = false;
            return true;
        }
    return false;
}

bool announce_colour(const uint8_t addr[6], uint32_t colour, uint8_t count)
{
    if (colour == 0 || colour > 63)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    for (station &s : g_stations)
        if (s.ap && memcmp(s.addr, addr, 6) == 0) {
            if (he_colour_at(s.elements) == 0)
                return false;
            s.colour_new = (int32_t)colour;
            s.colour_count = count;
            s.colour_sent = false;
            return true;
        }
    return false;
}

std::vector<uint8_t> ap_elements(const station &s)
{
    std::vector<uint8_t> e = s.elements;
    if (s.csa_mhz != 0) {
        const uint8_t ch = (uint8_t)chan_of(s.csa_mhz);
        const uint8_t cs[] = {37, 3, s.csa_mode, ch, s.csa_count};
        e.insert(e.end(), cs, cs + sizeof cs);
        if (s.csa_ecsa) {
            const uint8_t x[] = {60, 4, s.csa_mode, op_class_of(s.csa_mhz), ch, s.csa_count};
            e.insert(e.end(), x, x + sizeof x);
        }
    }
    if (s.colour_new >= 0) {
        const uint8_t cc[] = {255, 3, 42, s.colour_count, (uint8_t)s.colour_new};
        e.insert(e.end(), cc, cc + sizeof cc);
    }
    return e;
}

bool tune_only(const uint8_t addr[6], bool on)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (station &s : g_stations)
        if (memcmp(s.addr, addr, 6) == 0) {
            s.tuned_only = on;
            return true;
        }
    return false;
}

uint32_t mac_mhz(uint32_t mac)
{
    std::lock_guard<std::mutex> g(g_lock);
    return mac < MACS ? g_mac[mac].chan : 0;
}

std::vector<tx_frame> sent()
{
    std::lock_guard<std::mutex> g(g_lock);
    return std::vector<tx_frame>(g_sent.begin(), g_sent.end());
}

bool wait_sent(size_t n, int timeout_ms)
{
    std::unique_lock<std::mutex> g(g_lock);
    return g_sent_cv.wait_for(g, std::chrono::milliseconds(timeout_ms), [n] { return g_sent_total >= n; });
}

void hold(bool on)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_hold = on;
    }
    if (!on)
        hw_pktgen::air_released();
}

bool holding()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_hold;
}

uint32_t release(uint32_t n)
{
    after a;
    uint32_t done = 0;
    {
        std::lock_guard<std::mutex> g(g_lock);
        while (done < n && !g_held.empty()) {
            complete(g_held.front(), a);
            g_held.pop_front();
            done++;
        }
    }
    run_after(a);
    return done;
}

void sched_hold(bool on)
{
    hw_hwsch::set_auto_complete(!on);
    if (on)
        return;
    (void)hw_hwsch::release_oldest(0xFFFFFFFFu, hw_hwsch::result{});
}

uint32_t sched_release(uint32_t n) { return hw_hwsch::release_oldest(n, hw_hwsch::result{}); }

uint32_t held()
{
    std::lock_guard<std::mutex> g(g_lock);
    return (uint32_t)g_held.size();
}

void choose_next(uint32_t status, uint32_t ppdu_id, int32_t ack_rssi)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_choices.push_back({status, ppdu_id, ack_rssi});
}

uint32_t send(const rx_frame &f)
{
    after a;
    uint32_t reached = 0;
    /* The address search is asked before the air's lock is taken. */
    bool ta_known = false;
    for (uint32_t scope = 0; scope < 4 && !ta_known && f.bytes.size() >= 16; scope++)
        ta_known = hw_model::ast_hw_lookup(f.bytes.data() + 10, 0, scope) >= 0;
    {
        std::lock_guard<std::mutex> g(g_lock);
        for (uint32_t mac = 0; mac < MACS; mac++) {
            rx_frame m = f;
            uint32_t rxdma_err = hw_fw_rx_ring::NO_RXDMA_ERR;
            const rx_fate fate = receive(mac, m, ta_known, &rxdma_err);
            count(g_mac[mac].rx, fate);
            if (fate != rx_fate::off_channel && fate != rx_fate::too_short && fate != rx_fate::too_long)
                hw_pktgen::rx_counted(mac, fate != rx_fate::fcs_error, f.rssi, f.bytes[0]);
            if (mac == 0)
                range_heard(f.bytes, f.mhz, capture_rx(g_mac[mac], f, fate));
            if (fate == rx_fate::delivered) {
                reached++;
                a.raise = true;
            }
            if (mac == 0)
                a.rx.push_back({f, fate, std::move(m), rxdma_err});
        }
    }
    run_after(a);
    return reached;
}

uint32_t send_from(const uint8_t addr[6], const std::vector<uint8_t> &bytes)
{
    station s;
    if (!find(addr, &s))
        return 0;
    rx_frame f;
    f.mhz = s.mhz;
    memcpy(f.rssi, s.rssi, 4);
    f.bytes = bytes;
    return send(f);
}

void send_at(const rx_frame &f, uint64_t tsf)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (tsf > air_now()) {
            g_timed.emplace(tsf, f);
            g_ap_thread.start();
            g_ap_cv.notify_all();
            return;
        }
    }
    (void)send(f);
}

uint32_t timed_waiting()
{
    std::lock_guard<std::mutex> g(g_lock);
    return (uint32_t)g_timed.size();
}

uint64_t air_tsf() { return air_now(); }

bool inject(const uint8_t *p, size_t n, uint64_t at_tsf, std::string *why)
{
    auto refuse = [why](const std::string &w) {
        if (why != nullptr)
            *why = w;
        return false;
    };
    rx_frame f;
    size_t rt = 0;
    uint32_t mhz = 0;
    if (!hostlink::air_radiotap_parse(p, n, &f.phy, &mhz, &rt))
        return refuse("the radiotap header does not parse (" + std::to_string(n) + " bytes)");
    size_t len = n - rt;
    if (f.phy.fcs)
        len = len >= 4 ? len - 4 : 0;
    if (len < 10)
        return refuse("a frame of " + std::to_string(len) + " bytes is shorter than any 802.11 frame (10)");
    if (len > FRAME_MAX)
        return refuse("a frame of " + std::to_string(len) + " bytes is longer than the air carries (" +
                      std::to_string(FRAME_MAX) + ")");
    f.has_phy = true;
    f.mhz = mhz != 0 ? mhz : mac_mhz(0);
    hostlink::air_rx_signals sig;
    if (hostlink::air_radiotap_signals(p, n, &sig)) {
        bool per_chain = false;
        for (int8_t c : sig.chain)
            per_chain = per_chain || c != RSSI_NONE;
        for (int c = 0; c < 4; c++)
            f.rssi[c] = per_chain ? sig.chain[c] : c < 2 ? sig.combined : RSSI_NONE;
    }
    f.bytes.assign(p + rt, p + rt + len);
    send_at(f, at_tsf);
    return true;
}

const char *fate_text(rx_fate fate)
{
    switch (fate) {
    case rx_fate::delivered: return "delivered";
    case rx_fate::off_channel: return "off channel";
    case rx_fate::not_accepted: return "not for this radio";
    case rx_fate::no_buffer: return "no receive buffer";
    case rx_fate::too_short: return "too short";
    case rx_fate::too_long: return "too long";
    case rx_fate::fcs_error: return "FCS error";
    case rx_fate::decrypt_error: return "decrypt error";
    case rx_fate::replay: return "replayed packet number";
    }
    return "unknown";
}

rx_counters counters(uint32_t mac)
{
    std::lock_guard<std::mutex> g(g_lock);
    return mac < MACS ? g_mac[mac].rx : rx_counters{};
}

void on_transmit(std::function<void(const tx_frame &)> fn)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_on_tx = std::move(fn);
}

void on_receive(std::function<void(const rx_frame &, rx_fate)> fn)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_on_rx = std::move(fn);
}

void link_frame(const uint8_t *p, size_t n) { on_link(p, n); }

void link_attach()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_link = true;
    }
    hostlink::image_on(hostlink::CH_AIR, on_link);
    hw_rx_status::on_reaped([](uint16_t id) {
        const uint8_t b[3] = {hostlink::AIR_RX_REAPED, (uint8_t)id, (uint8_t)(id >> 8)};
        hostlink::image_send(hostlink::CH_AIR, b, sizeof(b));
    });
}

void link_detach()
{
    cap::on_link(nullptr);
    hw_rx_status::on_reaped(nullptr);
    hostlink::image_on(hostlink::CH_AIR, nullptr);
    std::lock_guard<std::mutex> g(g_lock);
    g_link = false;
}

}  // namespace hw_air

namespace hw_air {

std::vector<uint8_t> pcap_bytes(const std::vector<tx_frame> &frames, uint32_t link_type)
{
    std::vector<uint8_t> b;
    if (link_type != PCAP_LINK_RADIOTAP)
        return b;
    /* Global header: magic, version 2.4, zone 0, accuracy 0, snap length. */
    put32(b, 0xA1B2C3D4u);
    put16(b, 2);
    put16(b, 4);
    put32(b, 0);
    put32(b, 0);
    put32(b, 65535);
    put32(b, link_type);
    for (const tx_frame &f : frames) {
        std::vector<uint8_t> rec = hostlink::air_radiotap(f.tsf, f.mhz, tx_phy(f), f.sched_id);
        rec.insert(rec.end(), f.bytes.begin(), f.bytes.end());
        put32(b, (uint32_t)(f.tsf / 1000000u));
        put32(b, (uint32_t)(f.tsf % 1000000u));
        put32(b, (uint32_t)rec.size());
        put32(b, (uint32_t)rec.size());
        b.insert(b.end(), rec.begin(), rec.end());
    }
    return b;
}

bool write_pcap(const std::string &path, uint32_t link_type)
{
    const std::vector<uint8_t> b = pcap_bytes(sent(), link_type);
    if (b.empty())
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
    return out.good();
}

}  // namespace hw_air
