/*
 * Stations of the air answering a Trigger frame of the access point: each
 * station that the trigger names answers in one trigger-based PPDU, and the
 * receive DMA writes that PPDU's status with one user per station.
 *
 * A real MAC sees the trigger go out and the responses arrive a SIFS
 * later; the air does not see the hardware scheduler's triggers, so a
 * test names the trigger's descriptor (its pool index and check byte, and
 * its type) and the answering stations, each with its queue as
 * the test scripts it.  A station answers with QoS data of its busiest TID
 * (or a QoS Null only), the Queue Size of each TID it holds in the QoS
 * Control, and, when asked, a BSR A-Control in the HT Control; a silent
 * station is left out of the PPDU.
 *
 * Pure on top of hw_rx_status::air_ppdu; callable from any thread.
 */
#pragma once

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
};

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
