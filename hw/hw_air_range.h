/*
 * 802.11az ranging on the air: the frames of a non-trigger-based ranging
 * exchange as the air's stations read and write them.
 *
 * A station the air plays with ranging RANGING_11AZ (station::ranging) at
 * distance_cm from the radio takes part as a responder: named as receiver
 * by a ranging NDP Announcement of the image (control subtype 5 whose
 * sounding dialog token has the ranging variant, bits 0-1 = 1), it
 * measures the image's NDP that follows the announcement and sends its
 * own, and reports both times in a Location Measurement Report: an Action
 * frame of category 34, action 3, with the announcement's token (byte 2),
 * its time of departure (bytes 3-8) and time of arrival (bytes 9-14), 48
 * bits in picoseconds each, and the two error bytes (15, 16).  The air
 * stamps the image's NDP with the announcement's TSF (t1); the station's
 * arrival is t1 plus the flight time of its distance, its departure one
 * SIFS (16 µs) later.
 *
 * Pure functions; the air (hw_air.cpp) keeps the stations under its lock.
 * A frame too short for its fields is no announcement or report.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace hw_air_range {

constexpr uint8_t LMR_CATEGORY = 34, LMR_ACTION = 3;
constexpr uint32_t LMR_BODY_BYTES = 17;
constexpr uint64_t SIFS_PS = 16'000'000;

struct ranging_ndpa {
    uint8_t ra[6] = {}, ta[6] = {};
    uint8_t token = 0; /* 6 bits */
};
bool ndpa_parse(const std::vector<uint8_t> &b, ranging_ndpa *out);
std::vector<uint8_t> ndpa_frame(const ranging_ndpa &n);

struct lmr {
    uint8_t ra[6] = {}, ta[6] = {};
    uint8_t token = 0;
    uint64_t tod_ps = 0, toa_ps = 0; /* 48 bits */
    uint8_t err[2] = {};
};
/* The frame of a report with sequence number seq. */
std::vector<uint8_t> lmr_frame(const lmr &r, uint16_t seq);
bool lmr_parse(const std::vector<uint8_t> &b, lmr *out);

/* A ranging Trigger frame (control subtype 2, trigger type 8 in its
 * Common Info): its ranging subtype (the low four bits of the Ranging
 * Common Info byte after the Common Info) and the AID12 of each User Info
 * (5 bytes; 7 with the SAC of a secure sounding) up to the padding
 * (AID12 4095) or the frame's end.  False for any other frame or one too
 * short for its Ranging Common Info. */
constexpr uint8_t RTRIG_POLL = 0, RTRIG_SOUNDING = 1, RTRIG_SECURE_SOUNDING = 2, RTRIG_REPORT = 3;
struct ranging_trigger {
    uint8_t ra[6] = {}, ta[6] = {};
    uint8_t subtype = 0;
    std::vector<uint16_t> aids;
};
bool ranging_trigger_parse(const std::vector<uint8_t> &b, ranging_trigger *out);
/* A station's trigger-based answer to a ranging poll: a QoS Null (TID 0)
 * to the access point ap, sequence number seq. */
std::vector<uint8_t> poll_answer_frame(const uint8_t ap[6], const uint8_t sta[6], uint16_t seq);

/* An initiator's side of an NTB exchange with the image.  The image
 * accepts a station's NTB request with an FTM (public action 33, dialog
 * token not 0) whose Ranging Parameters element (extension 101) has
 * status 1 and an NTB subelement (id 0): ntb_answer_parse gives its
 * minimum time between measurements (100 µs units).  The image reports
 * each sequence in a public LMR (category 4, action 47: token at body
 * byte 2, its time of departure at bytes 3-8, of arrival at 9-14, ps):
 * public_lmr_parse reads it.  The station's announcement leaves at t1
 * (its own clock); the image's NDP answers it a SIFS after its end there
 * and reaches the station after the flight back, at t4:
 * ntb_round_trip_ps gives (t4 - t1) - (tod - toa), 0 when the report's
 * times give a turnaround longer than the station's span. */
constexpr uint8_t PUBLIC_LMR_ACTION = 47;
bool ntb_answer_parse(const std::vector<uint8_t> &b, uint32_t *min_100us);
bool public_lmr_parse(const std::vector<uint8_t> &b, lmr *out);
uint64_t ntb_round_trip_ps(uint32_t ndpa_airtime_us, uint32_t sifs_us, uint32_t distance_cm, const lmr &report);

/* The flight time of distance_cm at the speed of light, rounded to ps. */
uint64_t flight_ps(uint32_t distance_cm);
/* The distance (cm, rounded) of a mean round trip of sum_ps over count
 * exchanges: half the mean times c; 0 for no exchange. */
uint32_t range_cm(uint64_t sum_ps, uint32_t count);
/* The report a station at distance_cm gives for an announcement whose NDP
 * left at t1_ps. */
lmr answer(const ranging_ndpa &n, const uint8_t sta[6], uint32_t distance_cm, uint64_t t1_ps);

/* The status the MAC writes of the NDP it answers a ranging NDP
 * Announcement to itself with: the transmit status word (bits 0-2 the
 * answer's kind, ANSWER_RANGING_NDP; bits 3-4 clear: no generic response
 * time stamps), the PPDU information's first word (bits 27-29 the
 * bandwidth code, 0 for 20 MHz), its ranging bit, the PHY clock at the
 * answer's start (tod_clk) and end (an HE NDP of ltfs long training
 * fields: ndp_airtime_us), and the 28 words of the location information
 * of the announcement's PPDU: word 0 bit 0 valid, bit 1 present, words 11
 * and 12 the four first-arrival corrections (0: none needed), all other
 * words 0. */
constexpr uint32_t ANSWER_RANGING_NDP = 6;
constexpr uint32_t LOC_INFO_WORDS = 28;
constexpr uint32_t LOC_VALID = 1u << 0, LOC_PRESENT = 1u << 1;
/* Legacy preamble and HE-SIG-A (28 µs), HE-STF (4 µs), 8 µs a long
 * training field (2x with a 1.6 µs guard) and 4 µs of packet extension. */
constexpr uint32_t ndp_airtime_us(uint32_t ltfs) { return 28u + 4u + 8u * ltfs + 4u; }
struct answer_status {
    uint32_t txs = 0;
    uint32_t ppdu0 = 0;
    uint32_t ranging = 0;
    uint32_t start_clk = 0, end_clk = 0;
    uint32_t loc[LOC_INFO_WORDS] = {};
};
answer_status ndp_answer_status(uint32_t tod_clk, uint32_t ltfs, uint32_t clk_per_us);

}  // namespace hw_air_range
