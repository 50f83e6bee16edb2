/*
 * The air: what the radio's MACs send and hear, and the stations and access
 * points around them.
 *
 * Each MAC has a small register block at BASE + mac x MAC_STEP (the MAC's
 * hand-off port of the model, which stands where the MAC's transmit and
 * receive engines will be):
 *   - CHAN: the MHz the MAC is tuned to (0: none), written by the firmware's
 *     channel change;
 *   - a transmit hand-off: the frame's bus address, length, TID, two rate
 *     words and a cookie, then a write of TX_GO takes the frame at once
 *     (the model copies it and records {MAC, MHz, TID, rate words}); TX_RESULT
 *     reads 0 when it was taken, TX_REFUSED otherwise; TX_VDEV the vdev
 *     tag of the frame's air time (chips/int/mac.h,
 *     MAC_VDEV_AIRTIME_TAG_VALID), which the go takes and clears, so a
 *     frame handed over without one counts for no vdev;
 *   - a completion FIFO (CMPL_*): the head entry's cookie, status, PPDU id,
 *     ACK RSSI and ranging time stamps, popped by a write of CMPL_POP;
 *   - receive buffers the firmware posts (RXBUF_*: bus address and size,
 *     taken by a write of RXBUF_POST) and a receive FIFO (RX_*: the buffer
 *     filled, the frame's length, its four chain RSSIs as signed bytes, MHz,
 *     TSF and ranging time stamps), popped by a write of RX_POP.
 * Every entry pushed onto either FIFO raises STATUS_LINE (edge): the MAC's
 * transmit-completion status interrupt, which the firmware serves on the
 * pdev's thread.
 *
 * A write of TX_HALT with a non-zero value halts the MAC's transmission:
 * the frames it hands over after that (through the port or the hardware
 * scheduler) are taken but wait, in order, and reach the air (the capture,
 * their acknowledgement and completion) only when TX_HALT is written 0.
 * TX_HALT reads 1 while halted.
 *
 * Every frame goes on the air stamped with the MAC's TSF at that moment
 * (hw_mac_tsf::bound_tsf, the TSF the beacon timer runs on), and a beacon
 * or probe response also carries it in its Timestamp field, as the MAC
 * writes it at transmission; the capture's radiotap TSFT is that TSF.
 *
 * MAC 0 sends a beacon (a frame of subtype Beacon from the hand-off port)
 * at its beacon time, the TBTT of the timer the SWBA alert is bound to
 * (hw_mac_tsf::beacon_time): a beacon handed over between an alert and its
 * TBTT waits in the MAC's beacon queue, and one behind a waiting beacon
 * waits behind it; a thread of the model sends each once the bound TSF
 * reaches its time (on the virtual clock, at the step that reaches it),
 * stamped with that TSF, and its completion follows.  A beacon handed over
 * while no beacon timer runs, or at or after its TBTT, goes at once.
 *
 * A frame is completed with status 0 when its receiver (address 1) is a
 * station or access point the air plays, or is group-addressed, or when it
 * asks for no response (a CTS or an ACK); otherwise with STATUS_NO_ACK.  A test may hold completions and release them later,
 * and may choose the status, PPDU id and ACK RSSI of the next ones.
 *
 * A station or access point can fall silent (silence): it acknowledges
 * nothing (frames to it complete with STATUS_NO_ACK), and an access point
 * sends no beacons and answers no probe requests, until it gets its voice
 * back.  What a silent one is made to send (send_from) still goes out.
 *
 * A station the air plays (not an access point, not silent) answers an
 * unprotected ADDBA Request addressed to it with an ADDBA Response 2 ms
 * later: status 0, the request's dialog token, TID, policy, A-MSDU bit
 * and timeout, and its buffer size up to 256.
 * A station or access point the air plays (not silent) answers a
 * Protected SA Query Request addressed to it with a Protected SA Query
 * Response 2 ms later, the request's transaction identifier sealed with
 * the key the receiver installed for it.
 *
 * A station the air plays learns its association id from a successful
 * (Re)Association Response the image sends it; as an HE beamformee it
 * answers the image's soundings (hw_air_sound.h), and MAC 0 hands each
 * compressed beamforming report it receives to the PHY's CBF ring.
 *
 * A station the air plays with an 802.11az ranging role answers the
 * ranging NDP Announcements to it it hears, the image's and those another
 * party puts on the air towards the radio, with a Location Measurement
 * Report 100 µs later, its times those of its distance (hw_air_range.h).
 * MAC 0 answers a ranging NDP Announcement to itself with its NDP as it
 * acknowledges a frame: the announcement, like an FTM, goes to the
 * receive FIFO (never the firmware receive ring) with its arrival, the
 * answer's departure and the answer's status (RX_RESP_*, RX_LOC), and the
 * sender's completion carries the answer's arrival.
 *
 * A placed station that learned its association id answers a Basic
 * Trigger or a BSRP of MAC 0 that names it by AID12, when the PPDU that
 * carried it names its trigger descriptor: SIFS after the Trigger, the
 * named stations send one trigger-based PPDU (hw_tb_resp.h) on the
 * Trigger's bandwidth, each with its RSSI in the baseband's report, its
 * power headroom, and for a Basic Trigger QoS Data of its busiest TID
 * (whose queue falls by what it sent), for a BSRP a QoS Null with its
 * Queue Sizes; the air carries their MPDUs (QoS Data or QoS Null from
 * each station, in one PPDU).  A silent station does not answer.
 *
 * A Protected data or management frame the air brings to MAC 0 first goes
 * through the MAC's crypto engine (hw_mac_crypto.h) with the transmitter's
 * installed key: what it deciphers goes on as the MAC hands it on (the MIC
 * removed); what it refuses (see rx_fate) never reaches a buffer as good.
 * The capture and the host link still see the frame as the air carried it.
 *
 * A four-address data frame delivered from a transmitter that the address
 * search finds makes the address-search engine report its source address
 * (address 4) on the AST event ring when the search does not know it
 * (hw_model::ast_source_seen).
 *
 * Each frame MAC 0's PHY takes off its channel with a good FCS (arrived
 * or not, but neither too short nor too long) moves the PHY's MPDU check
 * count on (hw_phy_regs::mpdu_checked).
 *
 * Each frame delivered to MAC 0 is shown to the MAC's beacon RSSI
 * threshold block (hw_mac_bcn_rssi.h), which keeps the average RSSI of the
 * beacons of its BSS slots, and to its traffic-indication match
 * (hw_mac_tim.h), which raises a slot's TIM status for a beacon whose TIM
 * holds the slot's association id.
 *
 * A frame the air sends reaches a MAC only while the MAC is tuned to the
 * frame's MHz and accepts its receiver (the MAC's slot-3 address under its
 * mask, hw_model::mac_addr3_accepts, or a group address), and only into a
 * posted buffer large enough for it; what does not arrive is counted.
 *
 * An access point the air plays beacons once per interval (on the grid of
 * its interval in 1024 µs units) while a MAC is tuned to its MHz, and
 * answers a probe request heard on its MHz (the wildcard SSID or its own,
 * to the broadcast BSSID or its own) with a probe response 2 ms later; both
 * carry its SSID, a DS-parameter and an HT-operation element with its
 * channel, then its own elements.  A thread of the model, started with the
 * first access point placed, sends them.
 *
 * The host link's channel CH_AIR (hostlink.h) lets the host place stations
 * and access points and send frames; the image reports each frame it
 * transmitted, with its status, and each frame the air sent to it.
 *
 * Callers: image threads through hwio (hooks), the host link's thread, the
 * tests.  One lock guards the model; lines are raised and listeners called
 * after it is released.  Nothing the firmware writes (addresses, lengths,
 * cookies) makes the model touch memory outside a region row.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chips/int/regs.h"
#include "hostlink/air_radiotap.h"

namespace hw_air {

constexpr uint32_t BASE = AIR_BASE;
constexpr uint32_t MAC_STEP = 0x100u;
constexpr uint32_t MACS = 1;
/* Register window of each MAC's PMAC block, where the slot-3 address lies. */
constexpr uint32_t PMAC_REGS[MACS] = {PMAC0_BASE};
/* The MAC's transmit-completion status interrupt line. */
constexpr uint32_t STATUS_LINE = 255;

enum : uint32_t {
    REG_CHAN = 0x00,
    REG_TX_ADDR_LO = 0x04,
    REG_TX_ADDR_HI = 0x08,
    REG_TX_LEN = 0x0C,
    REG_TX_TID = 0x10,
    REG_TX_RATE_LO = 0x14,
    REG_TX_RATE_HI = 0x18,
    REG_TX_COOKIE = 0x1C,
    REG_TX_GO = 0x20,
    REG_TX_RESULT = 0x24,
    REG_TX_VDEV = 0x28,
    REG_CMPL_COUNT = 0x30,
    REG_CMPL_COOKIE = 0x34,
    REG_CMPL_STATUS = 0x38,
    REG_CMPL_PPDU = 0x3C,
    REG_CMPL_RSSI = 0x40,
    REG_CMPL_POP = 0x44,
    REG_CMPL_TOD = 0x48,
    REG_CMPL_TOA = 0x4C,
    REG_RXBUF_ADDR_LO = 0x50,
    REG_RXBUF_ADDR_HI = 0x54,
    REG_RXBUF_LEN = 0x58,
    REG_RXBUF_POST = 0x5C,
    REG_RX_COUNT = 0x60,
    REG_RX_ADDR_LO = 0x64,
    REG_RX_ADDR_HI = 0x68,
    REG_RX_LEN = 0x6C,
    REG_RX_RSSI = 0x70,
    REG_RX_MHZ = 0x74,
    REG_RX_TSF_LO = 0x78,
    REG_RX_TSF_HI = 0x7C,
    REG_RX_POP = 0x80,
    REG_TX_HALT = 0x84,
    REG_RX_TOA = 0x88,
    REG_RX_ACK_TOD = 0x8C,
    REG_CMPL_CFR_LO = 0x90,
    REG_CMPL_CFR_HI = 0x94,
    REG_CMPL_CFR_LEN = 0x98,
    REG_RX_RESP_TXS = 0x9C,
    REG_RX_RESP_PPDU = 0xA0,
    REG_RX_RESP_RANGING = 0xA4,
    REG_RX_RESP_START = 0xA8,
    REG_RX_RESP_END = 0xAC,
    REG_RX_LOC_SEL = 0xB0,
    REG_RX_LOC = 0xB4,
    REG_CMPL_CFR_REC = 0xC0, /* PHY_CFR_REC_WORDS words */
};
/* The ranging time stamps: the PHY clock (PHY_CLK_PER_US ticks a µs, 32
 * bits, wrapping) at the start of a frame on the air as each end sees it.
 * CMPL_TOD is the departure of the completed frame, CMPL_TOA the arrival
 * of its acknowledgement (0 without one); RX_TOA the arrival of the
 * received frame and RX_ACK_TOD the departure of the acknowledgement the
 * MAC sent for it (0 for a group-addressed frame).  A placed station's
 * distance (station::distance_cm) delays each way by distance / c.
 * While the MAC's channel-response capture is on (MAC_CFIR_RX_CTRL_OFF,
 * MAC_CFIR_RX_CAPTURE_ON), each acknowledged frame of the hand-off port
 * also gets a capture in the next posted buffer of the PHY's CFR ring
 * (hw_pcss::cfr_capture: the capture of the acknowledgement's PPDU, its
 * RSSI, start on the PHY clock and bandwidth, that of the frame), which
 * CMPL_CFR_LO/HI (bus address) and CMPL_CFR_LEN (bytes; 0: none) of its
 * completion name; the CMPL_CFR_REC words are its capture record
 * (chips/int/phy.h, header words 4-15; 0 without a capture). */
constexpr uint32_t PHY_CLK_PER_US = 960;
/* The status of the answer the MAC sent itself to the received frame at
 * the head of the receive FIFO (hw_air_range::answer_status): RX_RESP_TXS
 * its transmit status word (0: the MAC sent no answer with a status),
 * RX_RESP_PPDU the first word of its PPDU information, RX_RESP_RANGING 1
 * for a ranging PPDU, RX_RESP_START and RX_RESP_END the PHY clock at its
 * start and end on the air.  RX_LOC reads word RX_LOC_SEL (0 to 27, as
 * last written) of the location information of the received frame. */
/* Air time of a frame of len bytes at the 6 Mbit/s basic rate, µs. */
constexpr uint32_t basic_airtime_us(uint32_t len) { return 20u + ((16u + 6u + 8u * len + 23u) / 24u) * 4u; }
/* One way over dist_cm, in PHY clock ticks (rounded). */
constexpr uint32_t flight_ticks(uint32_t dist_cm)
{
    /* c = 29,979,245,800 cm/s */
    return (uint32_t)(((uint64_t)dist_cm * PHY_CLK_PER_US * 1000000u + 14989622900ull) / 29979245800ull);
}
constexpr uint32_t reg(uint32_t mac, uint32_t off) { return BASE + mac * MAC_STEP + off; }

/* Transmit statuses. */
constexpr uint32_t STATUS_OK = 0;
constexpr uint32_t STATUS_NO_ACK = 1;
/* TX_RESULT after a refused hand-off (no MHz, unreadable frame, full FIFO). */
constexpr uint32_t TX_REFUSED = 1;
/* Largest frame the air carries either way, and the FIFO depths. */
constexpr uint32_t FRAME_MAX = 7991;
constexpr uint32_t CMPL_FIFO = 256;
constexpr uint32_t RXBUF_MAX = 64;
constexpr uint32_t RX_FIFO = 64;
/* A chain without a reading. */
constexpr int8_t RSSI_NONE = -128;

/* A station's beamformee roles. */
constexpr uint8_t BFEE_NONE = 0, BFEE_SU = 1, BFEE_MU = 2;
/* A station's ranging roles: none, or an 802.11az responder. */
constexpr uint8_t RANGING_NONE = 0, RANGING_11AZ = 1;
/* The farthest a ranging station stands from the radio: 1 km. */
constexpr uint32_t RANGING_MAX_CM = 100'000;

/* A station or access point the air plays. */
/* FTM roles of a placed station: FTM_RESPONDER answers an FTM request
 * addressed to it as an ASAP responder: its first FTM a millisecond later
 * with the request's FTM Parameters (status successful), then the FTMs of
 * the burst a millisecond apart, dialog tokens rising from 2 and 0 for the
 * last, each with the previous token as its follow-up and the previous
 * exchange's TOD and TOA (ps, its own clock): the departure of that FTM
 * and the arrival of the MAC's acknowledgement, which the distance delays
 * twice.  A stop (trigger 0) ends the session.
 * FTM_INITIATOR measures the FTMs a MAC sends it after its own FTM request
 * (which the host sends for it): it stamps each FTM's arrival (t2, its
 * departure plus the distance's flight) and its acknowledgement's
 * departure (t3, the FTM's air time and a SIFS later), and an FTM that
 * follows one up by its token carries that exchange's t1 and t4, whose
 * round trip is (t4 - t1) - (t3 - t2).  The FTM of dialog token 0 ends the
 * session: the air tells the host (hostlink AIR_FTM_RANGE) the distance of
 * the round trips' mean and how many it took.  An FTM with an FTM
 * Parameters element starts the session afresh; when that answer is not
 * ASAP the station triggers each burst with an FTM request (trigger 1, no
 * elements) at the MAC's TSF whose bits 10-25 are the answer's partial
 * TSF, later bursts a burst period apart (an ASAP session's from its
 * first FTM on).
 * An FTM_INITIATOR station that asked for 802.11az NTB ranging (the host
 * sends that request for it) runs AZ_INIT_SEQUENCES sequences once the
 * image's answer accepts: a ranging NDP Announcement to the responder
 * (tokens from 0) every minimum time of the answer's NTB subelement,
 * each answered by the image's NDP a SIFS after it and reported by the
 * image's public LMR (action 47) with the announcement's arrival and the
 * NDP's departure; the round trip of a sequence is the station's span
 * (the flight there and back, the announcement's air time, the SIFS)
 * less the LMR's turnaround.  After the last LMR the station sends its
 * stop (an FTM request of trigger 0); that stop, or an FTM of dialog
 * token 0 from the image before it, ends the session with the same note
 * to the host. */
constexpr uint8_t FTM_NONE = 0, FTM_RESPONDER = 1, FTM_INITIATOR = 2;
constexpr uint32_t AZ_INIT_SEQUENCES = 3;
constexpr uint8_t MCS_ANY = 0xFF;
struct station {
    uint8_t addr[6] = {};
    uint32_t mhz = 0;
    int8_t rssi[4] = {-40, -42, RSSI_NONE, RSSI_NONE};
    bool ap = false;
    /* An access point's HT: its beacons and probe responses carry HT
     * Capabilities (40 MHz intolerant as set) and HT Operation; a non-HT
     * one carries neither. */
    bool ht = true;
    bool intolerant = false;
    std::string ssid;
    uint16_t bcn_intval = 100;     /* TU */
    std::vector<uint8_t> elements; /* extra information elements */
    /* Beacon protection: its beacons end with an MMIE (BIP-CMAC-128 over
     * the BIGTK, key id bip_keyid, IPN from bip_ipn rising per beacon). */
    bool bip = false;
    uint8_t bigtk[16] = {};
    uint16_t bip_keyid = 0;
    mutable uint64_t bip_ipn = 0;
    bool silent = false;           /* no beacons, probe responses or acknowledgements */
    /* A channel switch it announces (csa_mhz 0: none): each beacon and probe
     * response carries a Channel Switch Announcement (and with csa_ecsa an
     * Extended one) of the count left, which steps down at each TBTT; at the
     * TBTT the first count names (the next one for count 0) it moves to
     * csa_mhz and beacons there without the announcement. */
    uint32_t csa_mhz = 0;
    uint8_t csa_count = 0, csa_mode = 0;
    bool csa_ecsa = false;
    bool csa_sent = false;
    /* A BSS colour change it announces (colour_new -1: none): each beacon
     * carries a BSS Color Change Announcement of the count left, stepping
     * down at each TBTT; at the TBTT the first count names its HE Operation
     * takes the new colour. */
    int32_t colour_new = -1;
    uint8_t colour_count = 0;
    bool colour_sent = false;
    /* It hears only its own MHz (the other image's MAC of wlanhost
     * --pair): a frame to it on another MHz gets no acknowledgement. */
    bool tuned_only = false;
    /* Its HE beamformee role in sounding (hw_air_sound.h): none, SU, or MU
     * (an MU beamformee is an SU one as well), its spatial streams and its
     * beamformee STS capability. */
    uint8_t bfee = BFEE_NONE;
    uint8_t nss = 2;
    uint8_t bfee_sts = 4;
    /* Its ranging roles (hw_air_range.h for 802.11az, the FTM responder
     * below) and its distance from the radio, which both use. */
    uint8_t ranging = RANGING_NONE;
    uint8_t ftm = FTM_NONE;
    uint32_t distance_cm = 0;
    /* What a responder answers with, as a responder that cannot serve the
     * request as asked would: a status indication (0: successful, 2
     * incapable, 3 failed), one FTM alone when not successful, and a
     * number-of-bursts exponent + 1 (0: the request's). */
    uint8_t ftm_status = 0;
    uint8_t ftm_bursts = 0;
    /* The dialog token + 1 of its FTM that follows up the FTM two before
     * it instead of the one before, as if it had missed the one before's
     * acknowledgement (0: none). */
    uint8_t ftm_stale = 0;
    /* Its uplink: the bytes it holds per TID, its power headroom (dB,
     * -1 none) and whether its answers carry a BSR A-Control. */
    uint32_t ul_queue[8] = {};
    int8_t headroom = -1;
    bool bsr = false;
    /* Its individual TWT agreements, learned from the TWT Setup Accepts
     * addressed to it that it hears (target wake time, wake interval and
     * minimum wake duration, µs on the MAC's TSF) and ended by the TWT
     * Teardowns of their flows (a teardown-all ends every one); at most
     * TWT_AGREEMENTS.  While it has one it sleeps outside all their
     * service periods (and before the first begins): a data frame sent to
     * it then is counted in twt_asleep, told to the host (hostlink
     * AIR_TWT_ASLEEP), and lost (no acknowledgement) unless twt_awake
     * keeps it acknowledging.  Management frames it hears at any time. */
    struct twt_agreement {
        uint8_t flow = 0;
        uint64_t twt = 0, interval = 0, duration = 0;
    };
    std::vector<twt_agreement> twt;
    bool twt_awake = false;
    mutable uint32_t twt_asleep = 0;
    /* The highest HT, VHT, HE or EHT MCS it decodes (MCS_ANY every one):
     * a frame sent to it at a higher MCS gets no acknowledgement. */
    uint8_t mcs_max = MCS_ANY;
};
constexpr size_t TWT_AGREEMENTS = 8;
/* Whether station s is inside one of its TWT service periods at TSF t
 * (both ends included); a station without agreements is always awake. */
bool twt_awake_at(const station &s, uint64_t t);

/* A frame a MAC transmitted, with the fate the air gave it. */
struct tx_frame {
    uint32_t mac = 0;
    uint32_t mhz = 0;
    uint32_t tid = 0;
    uint32_t rate_lo = 0;
    uint32_t rate_hi = 0;
    uint32_t cookie = 0;
    uint32_t status = 0;
    uint32_t ppdu_id = 0;
    int32_t ack_rssi = 0;
    uint64_t tsf = 0; /* the MAC's TSF at transmission, µs */
    uint32_t tod = 0, toa = 0; /* ranging time stamps (PHY clock) */
    /* A frame of a PPDU the hardware scheduler sent (sched): its PHY (the
     * PPDU's first rate series), its legacy rate in 500 kbit/s units (0
     * for HT and later) and its schedule id, which is also the A-MPDU
     * reference of its subframes. */
    bool sched = false;
    /* A port frame whose rate words ask for a fixed HT or later rate
     * (port_rate_phy): it goes out with that PHY in phy. */
    bool fixed_phy = false;
    hostlink::air_phy phy;
    uint8_t rate_500k = 0;
    uint32_t sched_id = 0;
    /* A scheduler frame after the first of its PPDU: it goes with the
     * TSF of its command's first frame (a multi-user PPDU is one
     * transmission), whatever went on the air between them. */
    bool same_ppdu = false;
    /* The PPDU header's trigger descriptor word (chips/int/tx_mpdu.h) of
     * a scheduler frame; 0 for none. */
    uint32_t trig_desc = 0;
    /* A scheduler frame: whether its receiver slept for TWT when the
     * hardware scheduler took its command (its fate was decided then);
     * -1: the air judges at transmission. */
    int8_t twt_asleep = -1;
    /* The vdev tag of its air time (chips/int/mac.h,
     * MAC_VDEV_AIRTIME_TAG_VALID): the PPDU descriptor's, or the port's
     * REG_TX_VDEV; 0 none. */
    uint8_t vdev_tag = 0;
    std::vector<uint8_t> bytes;
};

/* A frame the air sends, with the PHY signalling of its PPDU when the
 * sender gives one (has_phy; otherwise the receive status carries none). */
struct rx_frame {
    uint32_t mhz = 0;
    int8_t rssi[4] = {-40, -42, RSSI_NONE, RSSI_NONE};
    std::vector<uint8_t> bytes;
    bool has_phy = false;
    hostlink::air_rx_phy phy;
};

/* What became of a frame the air sent, per MAC: arrived, or why not.  A
 * frame whose PHY says its FCS failed (phy.bad_fcs) is an FCS error to
 * the MAC: counted, never delivered; on its channel MAC 0's receive DMA
 * writes the PPDU's status with one failed MPDU (hw_rx_status).  A Protected frame MAC 0's crypto
 * engine (hw_mac_crypto) refuses goes to the firmware receive ring with
 * its decrypt error while the firmware has that ring up, and is otherwise
 * dropped (decrypt_error); one for the host whose packet number is a
 * replay is dropped (replay). */
enum class rx_fate : uint8_t {
    delivered,
    off_channel,
    not_accepted,
    no_buffer,
    too_short,
    too_long,
    fcs_error,
    decrypt_error,
    replay
};
struct rx_counters {
    uint32_t delivered = 0, off_channel = 0, not_accepted = 0, no_buffer = 0, too_short = 0, too_long = 0,
             fcs_error = 0;
    uint32_t decrypt_error = 0, replay = 0;
};
/* Why a frame did not arrive, as a short text ("off channel", ...). */
const char *fate_text(rx_fate fate);

/* Claims the register blocks (idempotent). */
bool install();
void remove();
/* Forgets stations, frames, FIFOs, posted buffers, counters, holds and
 * choices (registers back to 0), and the crypto engine's packet numbers
 * and replay state. */
void reset();

/* ---- the stations and access points ---------------------------------------- */

/* Places a station (an address already placed is replaced). */
void place(const station &s);
bool unplace(const uint8_t addr[6]);
std::vector<station> stations();
/* The placed station of that address, or false. */
bool find(const uint8_t addr[6], station *out);
/* Whether a frame to receiver ra is acknowledged on the air now: ra is
 * group-addressed, or a station or access point the air plays that is not
 * silent; without the air installed every receiver answers.  The hardware
 * scheduler model's completions of self-written frames report it. */
bool acknowledges(const uint8_t ra[6]);
/* Whether the placed station at ra decodes a frame sent with phy: false
 * only for an HT, VHT, HE or EHT rate above its highest MCS (a frame to
 * any other receiver is decoded).  Such a frame gets no acknowledgement. */
bool decodes(const uint8_t ra[6], const hostlink::air_phy &phy);
/* The highest MCS the placed station at addr decodes (MCS_ANY every
 * one); false when none is placed there. */
bool set_mcs_max(const uint8_t addr[6], uint8_t mcs);
/* Whether receiver ra sleeps for its TWT agreements at the MAC's TSF now:
 * TWT_AWAKE (or not a placed station), TWT_ASLEEP_ACKED (kept
 * acknowledging) or TWT_ASLEEP_LOST (a data frame to it goes unheard).
 * The hardware scheduler model's completions report it. */
constexpr uint32_t TWT_AWAKE = 0, TWT_ASLEEP_ACKED = 1, TWT_ASLEEP_LOST = 2;
uint32_t twt_sleeps(const uint8_t ra[6]);
/* Keeps a placed station acknowledging while it sleeps for TWT (on: its
 * frames are still counted), or lets them be lost again; false when no
 * station has addr. */
bool twt_keep_awake(const uint8_t addr[6], bool on);
/* The data frames sent to the placed station while it slept for TWT (0
 * when no station has addr). */
uint32_t twt_asleep_count(const uint8_t addr[6]);

/* Sets a placed station's FTM role and distance (cm), the status
 * indication and number-of-bursts exponent + 1 its answers carry (0: as
 * now, successful and the request's), and the dialog token + 1 of its FTM
 * that follows up a stale FTM (0: none); false when no station has addr or
 * the role is unknown. */
bool set_ranging(const uint8_t addr[6], uint8_t ftm, uint32_t dist_cm, uint8_t answer_status = 0,
                 uint8_t answer_bursts = 0, uint8_t stale_follow = 0);
/* Gives a placed station its beamformee role (BFEE_*, others none), its
 * streams (1 to 8) and beamformee STS (1 to 8); false when none of that
 * address is placed or a value is out of range. */
bool set_beamformee(const uint8_t addr[6], uint8_t role, uint8_t nss, uint8_t sts);
/* Gives a placed station its 802.11az ranging role (RANGING_*) and its distance
 * from the radio (at most RANGING_MAX_CM); false when none of that address
 * is placed or a value is out of range. */
bool set_ranging_11az(const uint8_t addr[6], uint8_t role, uint32_t distance_cm);
/* The association id a placed station learned (0: none yet). */
uint16_t aid_of(const uint8_t addr[6]);
/* A placed station's power headroom (0 to 31 dB, -1 none) and BSR
 * A-Control switch for its trigger answers; false when none of that
 * address is placed or the headroom is out of range. */
bool set_uplink(const uint8_t addr[6], int8_t headroom, bool bsr);
/* Gives a placed station the association id aid (1 to 2007), as an
 * Association Response would; false when none of that address is placed
 * or the id is out of range. */
bool set_aid(const uint8_t addr[6], uint16_t aid);
/* Sets the bytes a placed station holds on TID 0-7 for the uplink, and
 * reads them (0 for a station not placed); false when none of that
 * address is placed or the TID is past 7. */
bool set_ul_queue(const uint8_t addr[6], uint32_t tid, uint32_t bytes);
uint32_t ul_queue_of(const uint8_t addr[6], uint32_t tid);
/* Trigger-based PPDUs the air's stations sent on their own (tests). */
uint32_t tb_answers();

/* Makes a placed station or access point silent (on) or gives it its
 * voice back; false when none of that address is placed. */
bool silence(const uint8_t addr[6], bool on);
/* A placed access point announces a switch to mhz in count beacon intervals
 * (mode 1 asks its stations to stop transmitting; ecsa adds the Extended
 * Channel Switch Announcement); false when no access point of that address
 * is placed or mhz has no channel number. */
bool announce_csa(const uint8_t addr[6], uint32_t mhz, uint8_t count, uint8_t mode, bool ecsa);
/* A placed access point whose beacons carry an HE Operation element
 * announces its change to colour (1 to 63) in count beacon intervals; false
 * when none of that address is placed, it has no HE Operation element or the
 * colour is out of range. */
bool announce_colour(const uint8_t addr[6], uint32_t colour, uint8_t count);
/* The elements an access point's beacon carries after its fixed ones: its
 * own, with its HE Operation colour and the announcements it makes now. */
std::vector<uint8_t> ap_elements(const station &s);
/* Makes a placed station hear only its own MHz (on) or every MHz; false
 * when none of that address is placed. */
bool tune_only(const uint8_t addr[6], bool on);

/* ---- what the MACs transmitted ------------------------------------------------ */

/* True while the MAC's transmission is halted (TX_HALT). */
bool halted(uint32_t mac);
/* Frames the halted MAC holds back. */
uint32_t halted_frames(uint32_t mac);

/* The MHz a MAC is tuned to (0: none or no such MAC). */
uint32_t mac_mhz(uint32_t mac);
/* The frames transmitted since the reset, in order (completed or held):
 * the last 4096 of them. */
std::vector<tx_frame> sent();
/* Waits until at least n frames were transmitted since the reset; false on
 * time-out. */
bool wait_sent(size_t n, int timeout_ms);
/* Completions: held ones wait until released (oldest first). */
void hold(bool on);
uint32_t release(uint32_t n = 0xFFFFFFFFu);
uint32_t held();
/* Whether the air holds its frames (hold). */
bool holding();
/* The hardware scheduler's completions wait (on) or are all given, the
 * oldest first, and come at once again (off): hw_hwsch::set_auto_complete
 * and release_oldest. */
void sched_hold(bool on);
/* Gives the n oldest held completions of the hardware scheduler
 * (acknowledged, in the order its commands were taken); returns how many
 * were given. */
uint32_t sched_release(uint32_t n = 0xFFFFFFFFu);
/* The next completion gets this status, PPDU id and ACK RSSI (queued: one
 * choice per frame, in order). */
void choose_next(uint32_t status, uint32_t ppdu_id, int32_t ack_rssi);

/* A frame of a PPDU the hardware scheduler model put on the air (mac,
 * phy, sched_id, tid, same_ppdu and bytes given; MHz, TSF, status and the
 * legacy rate are the air's).  It is reported and captured like every transmitted
 * frame; no completion goes to the hand-off port's FIFO. */
void transmitted(tx_frame f);
/* The frames of one PPDU the hardware scheduler model put on the air, in
 * order: they go on the air and into the capture together, under one hold
 * of the air, so that no frame of another thread (a beacon at its beacon
 * time, a station's frame) comes between its subframes or users.  Each is
 * reported and captured as transmitted() does; a frame too short or too
 * long is left out. */
void transmitted(std::vector<tx_frame> ppdu);
/* The host link's report of a scheduler frame carries its schedule id in
 * the first rate word and its PHY word (hostlink::air_phy_word, bit 31
 * set) in the second; that of a port frame its two rate words, the second
 * with bit 31 cleared. */
constexpr uint32_t RATE_HI_SCHED = hostlink::AIR_PHY_SCHED;
/* A port frame at a fixed HT or later rate reports its PHY word as a
 * scheduler frame does (its first word stays the port's). */

/* The PHY of a port frame's rate words (lo, hi): a fixed rate when the low
 * 16 bits, the rate code, are not all ones: MCS bits 0-4, spatial streams
 * less one bits 5-7, preamble bits 8-10 (air_phy's codes); the bandwidth
 * class (0 20 MHz to 4 320 MHz) is bits 19-21 when bit 38 (bit 6 of hi)
 * is set, else 20 MHz; the transmit chains (bit k chain k) are bits 11-18
 * when bit 40 (bit 8 of hi) is set, else not known.  False (phy
 * untouched) for the default rate and
 * for OFDM and CCK codes: the air sends those at the band's lowest rate. */
constexpr uint32_t PORT_RATE_CODE_MASK = 0xFFFFu;
constexpr uint32_t PORT_RATE_MCS_MASK = 0x1Fu;
constexpr uint32_t PORT_RATE_NSS_SHIFT = 5, PORT_RATE_NSS_MASK = 0x7u;
constexpr uint32_t PORT_RATE_PREAMBLE_SHIFT = 8, PORT_RATE_PREAMBLE_MASK = 0x7u;
constexpr uint32_t PORT_RATE_BW_SHIFT = 19, PORT_RATE_BW_MASK = 0x7u;
constexpr uint32_t PORT_RATE_HI_BW_VALID = 1u << 6;
constexpr uint32_t PORT_RATE_CHAINS_SHIFT = 11, PORT_RATE_CHAINS_MASK = 0xFFu;
constexpr uint32_t PORT_RATE_HI_CHAINS_VALID = 1u << 8;
bool port_rate_phy(uint32_t lo, uint32_t hi, hostlink::air_phy *phy);

/* ---- what the air sends -------------------------------------------------------- */

/* Sends a frame; returns the MACs it reached. */
uint32_t send(const rx_frame &f);
/* Sends from a placed station: its MHz and RSSI; 0 when it is not placed. */
uint32_t send_from(const uint8_t addr[6], const std::vector<uint8_t> &bytes);
rx_counters counters(uint32_t mac);

/* Listeners (called without the model's lock, on the thread that completed
 * the frame or sent it): each transmitted frame once its status is known,
 * each frame the air sent with its fate on MAC 0.  Null removes. */
void on_transmit(std::function<void(const tx_frame &)> fn);
void on_receive(std::function<void(const rx_frame &, rx_fate)> fn);

/* ---- frames put on the air at a time ------------------------------------------ */

/* Sends f when the air's clock (hw_mac_tsf::bound_tsf, the TSF every
 * frame on the air carries) reaches tsf; at once when it has.  Frames
 * wait in TSF order (equal ones in the order given); reset() forgets
 * them. */
void send_at(const rx_frame &f, uint64_t tsf);
/* The frames waiting for their TSF. */
uint32_t timed_waiting();
/* The air's clock now (µs). */
uint64_t air_tsf();

/* Puts a frame on the air as an outside radio's capture holds it: a
 * radiotap header, then the 802.11 frame (its FCS dropped when the
 * radiotap Flags say it carries one).  The channel is the radiotap
 * Channel's (MAC 0's without one), the chains' signals its antenna
 * signals (the combined one on chains 0 and 1; -40 and -42 without
 * any), the PPDU's signalling its Rate, MCS, VHT and HE fields, and the
 * bad-FCS flag makes it an FCS error.  It goes at TSF at_tsf (0: now).
 * False, with *why when given, when the bytes are no frame: a radiotap
 * header that does not parse, or a frame shorter than 10 or longer than
 * FRAME_MAX bytes. */
bool inject(const uint8_t *p, size_t n, uint64_t at_tsf, std::string *why);

/* ---- the whole air ---------------------------------------------------------------- */

/* Who put a frame on the air: a MAC of the image, a station or access
 * point of the air (or a frame injected), a MAC's control response to a
 * frame it received, a receiver's control response to a frame of the
 * image's. */
enum class origin : uint8_t { image = 0, air = 1, mac_response = 2, peer_response = 3 };
/* One frame the air carried: the air's TSF at its start (its radiotap
 * TSFT as well), its channel, who sent it, and the bytes as a capture
 * holds them (radiotap header of rt_len bytes, then the 802.11 frame
 * without FCS).  The frames an outside radio sends carry the receive
 * fields (air_rx_report) of MAC 0's reception. */
struct air_record {
    uint64_t tsf = 0;
    uint32_t mhz = 0;
    origin from = origin::image;
    size_t rt_len = 0;
    std::vector<uint8_t> bytes;
};
/* The noise floor the air reports with every received frame (dBm). */
constexpr int8_t NOISE_FLOOR = -95;
/* The air carries one frame at a time: a frame starts when the one
 * before it ended (its airtime), a control response SIFS after the frame
 * it answers:
 *   - the image's unicast frame its receiver acknowledges: an ACK, or for
 *     the subframes of an A-MPDU one BlockAck after the last; a
 *     BlockAckReq gets a BlockAck, an RTS a CTS;
 *   - a unicast frame MAC 0 accepts: the MAC's ACK (a BlockAckReq its
 *     BlockAck, an RTS its CTS; the subframes of an A-MPDU one BlockAck
 *     when the next frame comes); none for an FCS error. */
constexpr uint32_t SIFS_5G_US = 16, SIFS_2G_US = 10;
/* Airtime of a frame of len bytes (FCS not counted) at the PHY phy (null:
 * the hand-off port's lowest rate of the band). */
uint32_t airtime_us(size_t len, uint32_t mhz, const hostlink::air_phy *phy);
/* The hook that sees every frame the air carries, in air order, on the
 * thread that put it on the air, with no lock of the air held; it must
 * not wait for the air.  Null removes. */
void on_air_frame(std::function<void(const air_record &)> fn);
/* The last CAPTURE_KEPT frames the air carried since the reset. */
constexpr size_t CAPTURE_KEPT = 8192;
std::vector<air_record> air_capture();
/* The frames as a pcap file (radiotap link type): time stamps the air's
 * TSF, or with wall_base_us the wall clock at TSF 0 plus the TSF. */
std::vector<uint8_t> air_pcap_bytes(const std::vector<air_record> &frames, uint64_t wall_base_us = 0);

/* ---- the capture ---------------------------------------------------------------- */

/* The capture's link type: each frame behind a radiotap header
 * (hostlink::air_radiotap: TSFT, flags without FCS, rate, channel MHz and
 * band, and a scheduler frame's PHY fields). */
constexpr uint32_t PCAP_LINK_RADIOTAP = 127;
/* The frames as a pcap file of that link type (microsecond time stamps
 * from each frame's TSF); another link type gives an empty file. */
std::vector<uint8_t> pcap_bytes(const std::vector<tx_frame> &frames, uint32_t link_type = PCAP_LINK_RADIOTAP);
/* Writes every frame transmitted since the reset; false when the file
 * cannot be written or the link type is not PCAP_LINK_RADIOTAP. */
bool write_pcap(const std::string &path, uint32_t link_type = PCAP_LINK_RADIOTAP);

/* One CH_AIR payload from the host (hostlink.h): what the channel's
 * handler does with each frame.  A payload too short for its operation,
 * or of an unknown operation, is ignored. */
void link_frame(const uint8_t *p, size_t n);

/* Serves the host link's CH_AIR channel and reports to the host. */
void link_attach();
void link_detach();

}  // namespace hw_air
