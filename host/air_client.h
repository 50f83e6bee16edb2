/*
 * The host peer's client of the air around the radio (the host link's
 * CH_AIR channel): it places stations and access points, sends frames from
 * them, and decodes what the image reports of the frames its MACs sent and
 * of the frames the air sent to it.
 *
 * Builders return the CH_AIR payload; decoders take one and refuse (false)
 * a payload that is too short or of another kind.  No state: callers send
 * the payloads over their own link.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostlink/air_radiotap.h"

namespace host {

struct air_station {
    uint8_t addr[6] = {};
    uint32_t mhz = 0;
    int8_t rssi[4] = {-40, -42, -128, -128};
    bool ap = false;
    bool ht = true;          /* an access point's HT elements */
    bool intolerant = false; /* its HT Capabilities' 40 MHz-intolerant bit */
    uint16_t bcn_intval = 100;
    std::string ssid;
    std::vector<uint8_t> elements;
    /* Beacon protection: a 16-byte BIGTK (BIP-CMAC-128) with its key id
     * and the first beacon's IPN; none when bigtk is empty. */
    std::vector<uint8_t> bigtk;
    uint16_t bip_keyid = 6;
    uint64_t bip_ipn = 1;
};

/* AIR_PLACE; flag bit 3 says that the BIGTK (16 bytes), its key id (16
 * bits) and the first IPN (48 bits) follow the SSID, before the
 * elements. */
std::vector<uint8_t> air_place(const air_station &s);
/* A placed station's beamformee role (0 none, 1 SU, 2 MU), streams and
 * beamformee STS, and the line that shows it. */
std::vector<uint8_t> air_bfee(const uint8_t addr[6], uint8_t role, uint8_t nss, uint8_t sts);
std::string air_bfee_line(const uint8_t addr[6], uint8_t role, uint8_t nss, uint8_t sts);
/* AIR_MCS_MAX: the highest MCS the placed station at addr decodes. */
std::vector<uint8_t> air_mcs_max(const uint8_t addr[6], uint8_t mcs);
std::string air_mcs_max_line(const uint8_t addr[6], uint8_t mcs);
/* AIR_RANGE: a placed station's FTM role (hostlink.h) and its distance
 * from the radio in cm, and the line that tells it. */
/* A responder's answers may carry status indication answer_status and
 * number-of-bursts exponent answer_bursts - 1 (0 each: successful, the
 * request's), and its FTM of dialog token stale_follow - 1 may follow up
 * the FTM two before it (0: none). */
std::vector<uint8_t> air_range(const uint8_t addr[6], uint8_t ftm, uint32_t dist_cm, uint8_t answer_status = 0,
                               uint8_t answer_bursts = 0, uint8_t stale_follow = 0);
std::string air_range_line(const uint8_t addr[6], uint8_t ftm, uint32_t dist_cm, uint8_t answer_status = 0,
                           uint8_t answer_bursts = 0, uint8_t stale_follow = 0);
/* A placed station's ranging role (0 none, 1 an 802.11az responder) and
 * its distance from the radio in cm, and the line that shows it
 * ("air ranging MAC 11az responder at 20.00 m"). */
std::vector<uint8_t> air_ranging(const uint8_t addr[6], uint8_t role, uint32_t distance_cm);
/* AIR_UPLINK: a placed station's power headroom (dB, -1 none) and BSR
 * switch for its trigger answers; AIR_UL_QUEUE: the bytes it holds on a
 * TID; and the lines that tell them. */
std::vector<uint8_t> air_uplink(const uint8_t addr[6], int8_t headroom, bool bsr, uint16_t aid = 0);
std::string air_uplink_line(const uint8_t addr[6], int8_t headroom, bool bsr, uint16_t aid = 0);
std::vector<uint8_t> air_ul_queue(const uint8_t addr[6], uint8_t tid, uint32_t bytes);
std::string air_ul_queue_line(const uint8_t addr[6], uint8_t tid, uint32_t bytes);
std::string air_ranging_line(const uint8_t addr[6], uint8_t role, uint32_t distance_cm);
/* A TIM element (DTIM count 0, period 1) whose partial virtual bitmap
 * holds only the bit of association id aid (1 to 2007). */
std::vector<uint8_t> tim_element(uint32_t aid);
/* An HE Operation element with BSS colour colour (0-63), its disabled bit
 * as given; no optional fields. */
std::vector<uint8_t> he_op_element(uint32_t colour, bool disabled);
std::vector<uint8_t> air_send_from(const uint8_t addr[6], const std::vector<uint8_t> &frame);
/* A frame the air sends on mhz with the PHY signalling of its PPDU
 * (AIR_SEND_PHY): the receive status of the PPDU carries that signalling. */
std::vector<uint8_t> air_send_phy(uint32_t mhz, const int8_t rssi[4], const hostlink::air_rx_phy &phy,
                                  const std::vector<uint8_t> &frame);

/* One frame of a radiotap capture read back: the 802.11 frame (its FCS
 * dropped when the radiotap flags say it carries one), the channel's MHz
 * and the PPDU's PHY from its radiotap fields. */
struct air_rx_capture {
    std::vector<uint8_t> frame;
    uint32_t mhz = 0;
    hostlink::air_rx_phy phy;
    /* The capture's antenna signals (has_signals false: it gives none). */
    bool has_signals = false;
    hostlink::air_rx_signals signals;
    /* The record's time stamp (µs; nanosecond captures rounded down). */
    uint64_t ts_us = 0;
};
/* When each frame of a capture goes on the air, in µs after the first:
 * the records' relative time stamps, or, when the capture has none (every
 * record stamped alike), each frame after the airtime of the one before
 * it (its PHY's rate and its length, SIFS between) from 0. */
std::vector<uint64_t> air_play_times(const std::vector<air_rx_capture> &caps);
/* AIR_SEND_AT: the frame goes on the air at time t (hostlink::AIR_AT_*
 * flags say of what), heard at rssi, with the PPDU's phy. */
std::vector<uint8_t> air_send_at(uint8_t flags, uint64_t t, uint32_t mhz, const int8_t rssi[4],
                                 const hostlink::air_rx_phy &phy, const std::vector<uint8_t> &frame);
/* AIR_CAPTURE_ON: every frame the air carries is reported (on), or no
 * longer. */
std::vector<uint8_t> air_capture_on(bool on);
/* An AIR_CAPTURE report: who sent the frame (0 the image, 1 the air, 2 a
 * MAC's control response, 3 a receiver's), the air's TSF, the MHz and
 * the frame as a capture holds it (radiotap header, then 802.11). */
struct air_capture_record {
    uint8_t origin = 0;
    uint64_t tsf = 0;
    uint32_t mhz = 0;
    std::vector<uint8_t> bytes;
};
bool air_capture_decode(const std::vector<uint8_t> &payload, air_capture_record &out);
/* One record added to a radiotap capture at path, stamped ts_us: first
 * starts the file (its header, the file emptied); false when it cannot
 * be written. */
bool air_pcap_append_bytes(const std::string &path, uint64_t ts_us, const std::vector<uint8_t> &bytes, bool first);
/* Reads a pcap file of the radiotap link type (127, either byte order of
 * the classic format).  A record that does not parse (an unreadable
 * radiotap header, or a record cut short at the file's end) is skipped
 * and counted in *skipped.  *why says what is wrong when it returns
 * false: a file that cannot be read, or of another format or link
 * type. */
bool air_pcap_read(const std::string &path, std::vector<air_rx_capture> &out, std::string *why,
                   uint32_t *skipped = nullptr);

/* Completions wait (on) or go as they come (off); release n held ones
 * (oldest first: of the hand-off port, or of the hardware scheduler);
 * the next completion's status, PPDU id and ACK RSSI. */
std::vector<uint8_t> air_hold(bool on);
std::vector<uint8_t> air_sched_hold(bool on);
std::vector<uint8_t> air_release(uint32_t n);
std::vector<uint8_t> air_sched_release(uint32_t n);
std::vector<uint8_t> air_choose(uint32_t status, uint32_t ppdu_id, int32_t ack_rssi);
/* A placed station or access point falls silent (on: no beacons, probe
 * responses or acknowledgements) or gets its voice back. */
std::vector<uint8_t> air_silence(const uint8_t addr[6], bool on);
/* AIR_CSA: a placed access point announces a switch to mhz in count beacon
 * intervals (mode 1: stop transmitting; ecsa: an Extended announcement too).
 * AIR_COLOR: it announces BSS colour colour in count beacon intervals. */
std::vector<uint8_t> air_csa(const uint8_t addr[6], uint32_t mhz, uint32_t count, uint32_t mode, bool ecsa);
std::vector<uint8_t> air_color(const uint8_t addr[6], uint32_t colour, uint32_t count);
/* AIR_TUNED_ONLY: a placed station hears only its own MHz (on). */
std::vector<uint8_t> air_tuned_only(const uint8_t addr[6], bool on);
/* Interference on segment seg of MAC 0's channel: busy percent, with the
 * radio's own transmit and receive own percent each. */
std::vector<uint8_t> air_noise(uint8_t seg, uint8_t busy, uint8_t own);
/* PHY 0's error counter of statistics selector sel counts per_ms errors a
 * millisecond (0 stops it). */
std::vector<uint8_t> air_phy_errors(uint8_t sel, uint32_t per_ms);
/* A capture trigger carrying seed for PHY 0's debug block
 * (AIR_PHYDBG_TRIGGER); its answer (AIR_PHYDBG_TRIGGERED) decodes to
 * whether a running capture took it, false for another payload. */
std::vector<uint8_t> air_phydbg_trigger(uint32_t seed);
bool air_phydbg_triggered_decode(const std::vector<uint8_t> &payload, bool *taken);
/* Every temperature sensor of the radio reads deci_c tenths of a degree
 * Celsius, holding a reading (valid) or none (AIR_TEMPERATURE); its answer
 * (AIR_TEMPERATURE_SET) decodes to whether the sensors took it, false for
 * another payload. */
std::vector<uint8_t> air_temperature(int16_t deci_c, bool valid);
bool air_temperature_set_decode(const std::vector<uint8_t> &payload, bool *took);
/* Asks the air how many completions wait (AIR_HELD_ASK); its answer
 * (AIR_HELD) decodes to that count, false for another payload. */
std::vector<uint8_t> air_held_ask();
bool air_held_decode(const std::vector<uint8_t> &payload, uint32_t *held);
/* A CW interferer of dbm on channel mhz (AIR_CW). */
std::vector<uint8_t> air_cw(uint16_t mhz, int8_t dbm);
/* A radar on channel mhz with its offset, chirp and segment (AIR_RADAR). */
std::vector<uint8_t> air_radar(uint16_t mhz, int8_t offset, uint8_t chirp, uint8_t segment);
/* AIR_XTAL_LOCK: whether the radio's crystal locks on its trims. */
std::vector<uint8_t> air_xtal_lock(bool locks);
/* AIR_PULSES: a radar pulse train on channel mhz. */
std::vector<uint8_t> air_pulses(uint16_t mhz, uint16_t dur, uint32_t pri, uint16_t count, uint8_t rssi, int16_t sidx,
                                uint8_t chirp);
/* AIR_PILOT_EVM: the pilot EVM report the air's later PPDUs carry (db in
 * report order, the streams' bytes alternating; at most 256 are sent). */
std::vector<uint8_t> air_pilot_evm(uint8_t streams, uint8_t pilots, uint16_t symbols, const std::vector<uint8_t> &db);

/* A frame a MAC of the image sent, with its outcome. */
struct air_tx_report {
    uint32_t mac = 0;
    uint32_t mhz = 0;
    uint32_t tid = 0;
    uint32_t status = 0;
    uint32_t ppdu_id = 0;
    int32_t ack_rssi = 0;
    uint32_t rate_lo = 0, rate_hi = 0;
    uint64_t tsf = 0;
    /* A user's frame of a multi-user PPDU (rate_hi has AIR_PHY_MU): its
     * RU and the PPDU's signalling, as the report's MU block gives them. */
    bool has_mu = false;
    uint8_t mu[hostlink::AIR_PHY_MU_BYTES] = {};
    /* The chains the PPDU went out on (rate_hi has AIR_PHY_CHAINS; else 0). */
    uint8_t tx_chains = 0;
    std::vector<uint8_t> frame;
};
bool air_tx_decode(const std::vector<uint8_t> &payload, air_tx_report &out);
/* The PPDU id of an AIR_RX_REAPED report; false for another payload. */
bool air_reaped_decode(const std::vector<uint8_t> &payload, uint16_t *ppdu_id);
/* Asks how many status buffers MAC 0's receive DMA holds posted; the
 * answer (AIR_RX_POSTED) decodes to that count, false for another
 * payload. */
std::vector<uint8_t> air_rx_posted_ask();
bool air_rx_posted_decode(const std::vector<uint8_t> &payload, uint16_t *posted);

/* A Trigger frame of the access point as its stations see it: its type
 * (0 basic, 4 BSRP), the pool index and check byte of the descriptor it
 * was sent from, and its bandwidth (0 20 MHz ...). */
struct air_trigger {
    uint8_t type = 0;
    uint8_t desc_index = 0;
    uint8_t check = 0;
    uint8_t bw = 0;
};
/* A station's answer: its address, hostlink::AIR_TB_F_* flags, its MPDUs
 * and bytes sent, and the bytes it holds queued per TID. */
struct air_tb_station {
    uint8_t addr[6] = {};
    uint8_t flags = 0;
    uint8_t mpdus = 1;
    uint32_t sent_bytes = 0;
    uint32_t queue[8] = {};
};
/* AIR_TB_ANSWER: the stations (the first hostlink::AIR_TB_STATIONS)
 * answer t in one trigger-based PPDU; the image answers AIR_TB_RESP,
 * which decodes to the PPDU's id and its users (0: none was written). */
std::vector<uint8_t> air_tb_answer(const air_trigger &t, const std::vector<air_tb_station> &stations);
bool air_tb_resp_decode(const std::vector<uint8_t> &payload, uint16_t *ppdu_id, uint32_t *users);

/* AIR_FTM_RANGE: an FTM initiator station's session with a responder
 * ended, its distance computed from the round trips it measured. */
struct air_ftm_range {
    uint8_t sta[6] = {}, peer[6] = {};
    uint32_t cm = 0;
    uint32_t ftms = 0;
};
bool air_ftm_range_decode(const std::vector<uint8_t> &payload, air_ftm_range *out);
/* "air: ftm range to PEER: N cm from K FTMs" */
std::string air_ftm_range_line(const air_ftm_range &r);

/* AIR_TWT_AWAKE: a placed station keeps acknowledging while it sleeps for
 * its TWT agreements (on), or loses what is sent to it then (off). */
std::vector<uint8_t> air_twt_awake(const uint8_t addr[6], bool on);
/* AIR_TWT_ASLEEP: a data frame reached the air while the station slept
 * for TWT; count is the station's total so far, tsf the frame's. */
struct air_twt_asleep {
    uint8_t sta[6] = {};
    uint32_t count = 0;
    uint64_t tsf = 0;
};
bool air_twt_asleep_decode(const std::vector<uint8_t> &payload, air_twt_asleep *out);
/* "air: frame sent to a sleeping station STA at TSF T us (N so far)" */
std::string air_twt_asleep_line(const air_twt_asleep &a);

/* A readable line of a transmitted frame: MAC, MHz, status, kind, RA, TA. */
std::string air_tx_line(const air_tx_report &r);
std::string air_place_line(const air_station &s);
std::string air_mac_str(const uint8_t a[6]);

/* A beacon a MAC of the image sent, decoded: its BSSID (address 3),
 * sequence number, Timestamp and interval, and its TIM when it has one
 * (DTIM count and period, the group bit of the bitmap control and the
 * AIDs 1 to 2007 whose bits the partial virtual bitmap sets). */
struct air_beacon {
    uint8_t bssid[6] = {};
    uint16_t seq = 0;
    uint64_t timestamp = 0;
    uint16_t interval = 0;
    bool tim = false;
    uint8_t dtim_count = 0, dtim_period = 0;
    bool group = false;
    std::vector<uint16_t> aids;
    /* The TWT element (id, length, body), empty without one. */
    std::vector<uint8_t> twt;
};
/* False for a frame that is not a beacon or is too short for its fixed
 * fields.  The elements are walked within the frame: an element cut short
 * ends the walk, and a TIM shorter than 4 bytes counts as none. */
bool air_beacon_decode(const std::vector<uint8_t> &frame, air_beacon &out);
/* "beacon: vdev 0 02:0a:f5:10:20:31 seq 17 dtim 2/3 tim aids none"; a
 * vdev below 0 is left out; the AIDs are listed, "group" first when the
 * group bit is set; "no tim" without a TIM. */
std::string air_beacon_line(const air_beacon &b, int vdev);
/* The beacon's broadcast TWT element, decoded ("btwt: vdev 0
 * 02:0a:f5:10:20:31 [id 1 accept interval 102400 us duration 8192 us twt
 * 0x0408 persistence 255 last]"), "" without one; a set cut short ends
 * the line with "(cut short)". */
std::string air_btwt_line(const air_beacon &b, int vdev);

/* A null data frame from a station to its access point (to the
 * distribution system, sequence number 1); pm sets its Power Management
 * bit (the station goes to sleep). */
std::vector<uint8_t> air_null_frame(const uint8_t from[6], const uint8_t to[6], bool pm = false);
/* A QoS Null from a station to its access point on tid, with sequence
 * number seq, the Power Management bit pm and the Retry bit retry (to the
 * distribution system): a U-APSD station's trigger. */
std::vector<uint8_t> air_qos_null_frame(const uint8_t from[6], const uint8_t to[6], bool pm, uint8_t tid, uint16_t seq,
                                        bool retry = false);
/* A PS-Poll from a station to its access point bssid carrying aid (its
 * duration field, with bits 14 and 15 set) and the Power Management bit. */
std::vector<uint8_t> air_pspoll_frame(const uint8_t from[6], const uint8_t bssid[6], uint16_t aid);
/* A Block Ack action frame from a station to its access point: an ADDBA
 * Request for tid with buffer size win (1024 as Buffer Size 0 with the
 * ADDBA Extension element), immediate policy, dialog token 1 and starting
 * sequence 0; a DELBA for tid (initiator, reason). */
std::vector<uint8_t> air_addba_frame(const uint8_t from[6], const uint8_t to[6], uint32_t tid, uint32_t win);
/* An unprotected Deauthentication from access point `from` to `to`:
 * {0xC0, 0, duration 0, to, from, from (the BSSID), sequence 0, reason}. */
std::vector<uint8_t> air_deauth_frame(const uint8_t from[6], const uint8_t to[6], uint16_t reason);
std::vector<uint8_t> air_delba_frame(const uint8_t from[6], const uint8_t to[6], uint32_t tid, uint32_t initiator,
                                     uint32_t reason);
/* An HE compressed beamforming report (Action No Ack, HE category 30,
 * action 0) from a station to its access point: HE MIMO Control with Nc
 * index nc, Nr index 3, 20 MHz, Ng 4, codebook 0, feedback type mu (0 SU,
 * 1 MU), first segment, RU 0 to 8, sounding dialog token 1; an average SNR
 * of 20 dB per column, then 16 bytes of angles. */
std::vector<uint8_t> air_cbf_frame(const uint8_t from[6], const uint8_t to[6], uint32_t nc, uint32_t fb_type);
/* A Fine Timing Measurement Request (public action 32) from `from` to
 * `to`: trigger 1 with an FTM Parameters element (status 1, 2^bursts_exp
 * bursts of 128 ms, ftms FTMs each, ASAP when asked, no partial TSF
 * preference when ASAP, the format-and-bandwidth code format, 6 bits, the
 * minimum delta FTM min_delta in 100 us, 0 no preference), or trigger 0
 * (a stop) without one.  With lci or civic a trigger-1 request asks for
 * the responder's location: a Measurement Request element of the LCI type
 * (token 1, subject local) and one of the civic type (token 2, subject
 * local, IETF civic form, no service interval) ahead of the FTM
 * Parameters. */
std::vector<uint8_t> air_ftmr_frame(const uint8_t from[6], const uint8_t to[6], uint32_t trigger, uint32_t asap,
                                    uint32_t ftms, uint32_t bursts_exp, uint16_t seq, uint32_t format,
                                    uint32_t min_delta = 0, bool lci = false, bool civic = false);
/* An 802.11az FTM request (trigger 1): a Ranging Parameters element of
 * format and bandwidth format with an NTB subelement asking for
 * measurements 100 us to 10 ms apart, or, with tb_slots of 1 to 96, a
 * trigger-based request: a TB subelement whose availability-window
 * element offers every one of tb_slots slots of 10 TU. */
std::vector<uint8_t> air_az_ftmr_frame(const uint8_t from[6], const uint8_t to[6], uint16_t seq, uint32_t format,
                                       uint32_t tb_slots = 0);
/* TWT action frames of a station to its access point (category 22): a
 * TWT Setup with one individual parameter set (the Request Type of
 * setup.cmd, flow, trigger, implicit, announced, the Request bit; wake
 * interval mantissa and exponent; nominal wake duration in 256 µs units;
 * target wake time), a TWT Teardown of flow (all: Teardown All TWT) and a
 * TWT Information frame of flow with a next TWT of size (0 none, 1 32
 * bits, 2 48 bits, 3 64 bits; all: All TWT). */
struct air_twt_setup {
    uint8_t token = 1;
    uint8_t flow = 0;
    uint8_t cmd = 0; /* 0 request, 1 suggest, 2 demand */
    bool request = true;
    bool trigger = false;
    bool implicit = true;
    bool announced = false;
    uint16_t mantissa = 512;
    uint8_t exponent = 10;
    uint8_t duration = 32; /* 256 µs units */
    uint64_t twt = 0;
    /* A broadcast request instead: one broadcast parameter set asking to
     * join schedule broadcast_id (0: a new one) with the recommendation
     * and persistence given. */
    bool broadcast = false;
    uint8_t broadcast_id = 0;
    uint8_t recommend = 0;
    uint8_t persist = 0;
};
std::vector<uint8_t> air_twt_setup_frame(const uint8_t from[6], const uint8_t to[6], const air_twt_setup &t);
std::vector<uint8_t> air_twt_teardown_frame(const uint8_t from[6], const uint8_t to[6], uint32_t flow, bool all);
std::vector<uint8_t> air_twt_info_frame(const uint8_t from[6], const uint8_t to[6], uint32_t flow, uint32_t size,
                                        uint64_t next, bool all);
/* A TWT frame as one readable line ("air twt setup from A to B token 7
 * accept flow 1 interval 524288 us duration 8192 us twt 1056768 us"), or
 * "" for a frame that is not a TWT action frame.  Every field is checked
 * against the frame's length. */
std::string air_twt_line(const std::vector<uint8_t> &frame);
/* A QoS data frame from a station to its access point (to the
 * distribution system) on tid 0 with sequence number seq (12 bits), an
 * LLC header for IPv4, then `index` (LE32) and filler up to len bytes
 * (at least 38). */
std::vector<uint8_t> air_data_frame(const uint8_t from[6], const uint8_t to[6], uint32_t index, uint32_t len);
/* The index of a frame air_data_frame built, or false for another frame. */
bool air_data_index(const uint8_t *frame, uint32_t len, uint32_t *index);
/* A four-address data frame (to and from the distribution system) from
 * `from` to `to` with source address sa and an IPv4 LLC header. */
std::vector<uint8_t> air_wds_frame(const uint8_t from[6], const uint8_t to[6], const uint8_t sa[6]);
/* A probe request from a station: Address 1 and 3 `to` (broadcast for a
 * wildcard BSSID), sequence number seq, an SSID element of ssid (empty:
 * the wildcard SSID) unless no_ssid, Supported Rates, and the elements of
 * extra as they are given (each id, length, body). */
std::vector<uint8_t> air_probe_req_frame(const uint8_t from[6], const uint8_t to[6], const std::string &ssid,
                                         uint16_t seq = 0, const std::vector<uint8_t> &extra = {},
                                         bool no_ssid = false);

/* The frames as a pcap file of the radiotap link type (127): TSF, flags,
 * channel, and for a frame the hardware scheduler sent (its report's
 * second rate word with bit 31, hostlink::air_phy_word) its rate, MCS,
 * VHT or HE field and A-MPDU status; time stamps from their TSF. */
std::vector<uint8_t> air_pcap_bytes(const std::vector<air_tx_report> &frames);
bool air_pcap_write(const std::string &path, const std::vector<air_tx_report> &frames);
/* One frame added to the capture at path: first starts the file (its
 * header, the file emptied); false when it cannot be written. */
bool air_pcap_append(const std::string &path, const air_tx_report &frame, bool first);

}  // namespace host
