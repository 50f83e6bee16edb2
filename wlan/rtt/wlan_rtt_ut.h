/*
 * Ranging (RTT): the host's ranging unit test, module WLAN_RTT_UT_MODULE
 * of the unit-test command 0x1F003, for a vdev: {sub-command, arguments}.
 *
 *   0   {frames, format-and-bandwidth code, frame type, report type,
 *        burst duration code, ASAP, burst exponent, force legacy ack
 *        [, request id (1)]}: a measurement request for the stored peer on
 *        the stored channel from the vdev's ranging type, submitted as
 *        client 0 (its reports reach the host as client 0's).  The code is
 *        control_flag's preamble (bits 0-2) and bandwidth (bits 3-4).
 *   1   {mhz, centre 1, centre 2, info, regulatory word 1, word 2}: the
 *        channel of the requests of sub-command 0.
 *   3   {six address bytes}: the peer of the requests of sub-command 0.
 *   8   {request id}: cancels it as the host's cancel does (answered to
 *        client 0).
 *   16  {clear mask, force mask}: every measurement request's control_flag
 *        loses the cleared bits, then gains the forced ones.
 *   17  {six address bytes, four key words}: the vdev's ranging peer of
 *        the address (a ranging-only peer when the vdev has none), marked
 *        protected with management-frame protection, holding the pairwise
 *        CCMP key of the four little-endian words: a secure 802.11az
 *        request to it needs no PASN.
 *   18  {count, D0, D1, D2}: the availability window every later TB
 *        request offers: count 10-TU slots (at most 96; 0 ends it) of the
 *        bitmap D0 (slots 0-31), D1, D2.
 *   20  {TMR sub-type (1 NTB, 2 TB), format-and-bandwidth code, frames,
 *        report type, security mode, minimum and maximum time between
 *        measurements, I2R LMR feedback, ranging priority, TB period, TB
 *        duration, maximum session expiry [, request id (1)]}: an 802.11az
 *        FTM request for the stored peer on the stored channel, as
 *        sub-command 0 makes its requests; the session expiry is logged
 *        only, since the request carries no field for it.
 *   21 to 26 {value}: the radio's 802.11az maxima (3 bits): transmit STS
 *        up to 80 MHz, receive STS up to 80 MHz, transmit STS above 80 MHz,
 *        receive STS above 80 MHz, transmit repetitions, receive
 *        repetitions.
 *   31  {four key words}: the secure-LTF key (16 bytes, little-endian
 *        words) that replaces both derived LTF keys; all zero ends it.
 *   32  {on, counter low word, counter high 16 bits}: the secure-LTF counter
 *        the keys derive from in place of the element's; on 0 ends it.
 *   240 {command, ...}: the WAL ranging layer's unit test for the vdev's MAC.
 *
 * Every command logs "RTT_UNIT_TEST_CMD 1 ..." first and its status last
 * ("RTT_UNIT_TEST_CMD 2  status = %d": 0 done, 14 too few arguments, 17 an
 * unknown sub-command or no ranging context, 20 no peer or key could be
 * made).  Runs on the thread that
 * parses WMI commands.
 */
#pragma once

#include <cstdint>

/* The module id of the ranging unit test. */
#define WLAN_RTT_UT_MODULE 0x23u

#define WLAN_RTT_UT_MEAS_REQ 0u
#define WLAN_RTT_UT_SET_CHAN 1u
#define WLAN_RTT_UT_SET_PEER 3u
#define WLAN_RTT_UT_CANCEL 8u
#define WLAN_RTT_UT_CF_MASKS 16u
#define WLAN_RTT_UT_FORCE_PEER 17u
#define WLAN_RTT_UT_AW 18u
#define WLAN_RTT_UT_AZ_MEAS_REQ 20u
#define WLAN_RTT_UT_AZ_MAX_FIRST 21u
#define WLAN_RTT_UT_AZ_MAX_LAST 26u
#define WLAN_RTT_UT_FORCE_LTF_KEY 31u
#define WLAN_RTT_UT_FORCE_LTF_IV 32u
#define WLAN_RTT_UT_WAL 240u

#define WLAN_RTT_UT_OK 0u
#define WLAN_RTT_UT_TOO_FEW 14u
#define WLAN_RTT_UT_UNKNOWN 17u
#define WLAN_RTT_UT_NO_PEER 20u

/* The unit-test handler (num_args, args, vdev id); returns the status it
 * logs. */
uint32_t wlan_rtt_unit_test_cmd(uint32_t num_args, const uint32_t *args, uint32_t vdev_id);
/* Fills the unit-test module's row; called by the ranging table's
 * registration. */
void wlan_rtt_unit_test_register(void);
