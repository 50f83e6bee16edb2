/*
 * Stations of the air answering a Trigger frame of the access point: each
 * station that the trigger names answers in one trigger-based PPDU, and the
 * receive DMA writes that PPDU's status with one user per station.
 *
 * A real MAC sees the trigger go out and the responses arrive a SIFS
 * later.  The air's placed stations answer the image's Triggers by
 * themselves (hw_air.h): the PPDU that carried the Trigger names its
 * descriptor (pool index and check byte) in its header, and each station
 * the Trigger names by AID12 answers with its own uplink queue.  A test
 * may also name a descriptor and the answering stations by hand.  A
 * station answers with QoS data of its busiest TID (or a QoS Null only),
 * the Queue Size of each TID it holds in the QoS Control, and, when
 * asked, a BSR A-Control in the HT Control (else its power headroom, when
 * it has one); a silent station is left out of the PPDU.
 *
 * Pure on top of hw_rx_status::air_ppdu; callable from any thread.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hw/hw_rx_status.h"

namespace hw_tb_resp {

/* Trigger types of the 802.11ax Common Info. */
constexpr uint32_t TRIG_BASIC = 0, TRIG_BSRP = 4;

struct trigger {
    uint32_t type = TRIG_BASIC;
    uint8_t desc_index = 0; /* the descriptor's pool index */
    uint8_t check = 0;      /* its check byte */
    uint64_t tsf = 0;
    uint32_t bw = 0; /* 0 20 MHz ... */
};

struct station {
    uint16_t ast_index = 0xFFFF;
    uint32_t queue[8] = {}; /* bytes buffered per TID */
    bool bsr = false;       /* carries a BSR A-Control (all ACs, Delta TID 3) */
    bool qos_null_only = false;
    /* A null response: a QoS Null whose only report is its HT Control
     * (a BSR of nothing), without a QoS Control the MAC reports. */
    bool null_resp = false;
    bool silent = false;
    uint32_t sent_bytes = 0; /* bytes of the answer's MPDUs (basic trigger) */
    uint32_t null_delims = 0;
    uint32_t mpdus = 1;
    /* What the baseband measures of the station per receive chain, for the
     * uplink report it writes on ring 11 (0: chain not used). */
    uint8_t fdrssi[4] = {0x30, 0x30, 0, 0};
    /* Its UL power headroom in dB (0-31), sent as a UPH A-Control in the
     * HT Control of an answer without a BSR; -1 sends none. */
    int8_t headroom = -1;
    /* The rate it answers at: the UL HE-MCS and the streams (less one) of
     * the User Info that names it. */
    uint8_t mcs = 0, nss = 0;
    /* Its RSSI per receive chain as the access point hears it (-128: no
     * reading); the PPDU's chains are its first station's. */
    int8_t rssi[4] = {-40, -42, -128, -128};
};

/* What the air's stations read of a Trigger frame (802.11ax Common Info
 * and User Info). */
struct trigger_user {
    uint16_t aid12 = 0;
    uint8_t ru = 0;          /* RU Allocation, bit 0 the 160 MHz half */
    uint8_t mcs = 0;         /* UL HE-MCS */
    uint8_t ss = 0;          /* SS Allocation */
    uint8_t target_rssi = 0; /* UL Target RSSI code (0-90: -110 + code dBm; 127 maximum power) */
};
struct trigger_frame {
    uint8_t ra[6] = {}, ta[6] = {};
    uint32_t type = 0;
    uint32_t ul_len = 0; /* UL Length */
    uint32_t bw = 0;     /* UL BW: 0 20 MHz ... 3 160 MHz */
    std::vector<trigger_user> users;
};
/* The HT Control word of the station's answers (HE variant): a BSR
 * A-Control of its whole queue when it reports one, else its UPH
 * A-Control when it has a power headroom; 0 for none. */
uint32_t answer_ht_control(const station &s);

/* A Basic Trigger or a BSRP (control subtype 2, trigger type 0 or 4) with
 * its User Info fields up to the padding (AID12 4095) or the frame's end;
 * a User Info cut short ends the list.  False for any other frame or one
 * too short for its Common Info. */
bool trigger_parse(const uint8_t *b, size_t n, trigger_frame *out);
/* The MPDU a station sends ap in answer to a Trigger of type (the one
 * the capture shows): QoS Data of s's busiest TID with s.sent_bytes of
 * payload for a Basic Trigger with data to send, else a QoS Null; its
 * QoS Control carries the TID's Queue Size. */
std::vector<uint8_t> answer_frame(uint32_t type, const uint8_t ap[6], const uint8_t sta[6], const station &s,
                                  uint16_t seq);
/* Bytes a station sends for a Basic Trigger from a queue of q bytes: all
 * of it, at most MAX_ANSWER_BYTES in one trigger-based PPDU. */
constexpr uint32_t MAX_ANSWER_BYTES = 6000;
/* The RSSI the baseband's FDRSSI byte stands for: dBm + 128 - power
 * reference, 0 for a chain without a reading (-128). */
constexpr uint8_t REPORT_PWR_REF = 0x40;
uint8_t fdrssi_byte(int8_t rssi_dbm);

/* The Queue Size byte of a queue in bytes (scale and value, 802.11ax;
 * 254 above the largest size, 0 for an empty queue). */
uint8_t qsize_byte(uint32_t bytes);
/* The users of the response as the MAC reports them (silent stations
 * left out). */
std::vector<hw_rx_status::tb_user> users(const trigger &t, const std::vector<station> &stations);
/* Writes the response PPDU (HE trigger-based, the given bandwidth); false
 * when no station answers or the status could not be written. */
bool answer(const trigger &t, const std::vector<station> &stations);

}  // namespace hw_tb_resp
