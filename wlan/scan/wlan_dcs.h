/*
 * DCS interference detection: the device command 0x4021 and device
 * parameter 36 reach it on "WLAN RT0", and so do WAL's interference
 * reports (pdev event 0x10000000), which it sends the host as the DCS
 * event 0x1D006.
 */
#pragma once

#include "platform/cmnos/cmnos_timer.h"
#include "types/wmi_ids.h"
#include <cstdint>

struct wlan_ctx;
struct cmnos_thread_blk;

/* The DCS command 0x4021 for one device (pdev id = MAC index + 1): the
 * WLAN-interference enable and period (ms). */
void wlan_dcs_wmi_cmd(wlan_ctx *dev, uint32_t pdev_id, uint32_t enable, uint32_t period_ms);
/* Device parameter 36: the enable bitmap for device index pdev_idx. */
void wlan_dcs_enable_set(wlan_ctx *dev, uint32_t value, uint32_t pdev_idx);
/* The WLAN-interference period of MAC mac: 0, or -1 when refused (a
 * period running and not a disable, a period of 0 or one no timer holds,
 * a MAC out of range). */
int32_t wlan_dcs_wlan_intf_period_set(wlan_ctx *dev, uint32_t enable, uint32_t period_ms, uint32_t mac);
/* One round of MAC mac's DCS timer. */
void wlan_dcs_timer_hdlr(uint32_t mac);
/* The unit-test command of module 24: args[0] 1 an AWGN event of bitmap
 * args[1], 2 the AWGN skip flag, 3 an OBSS event of bitmap args[1]. */
#define WLAN_DCS_UT_MODULE 0x18u
void wlan_dcs_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id);

/* Enable bits. */
#define WLAN_DCS_EN_CW 0x1u
#define WLAN_DCS_EN_WLAN 0x2u
#define WLAN_DCS_EN_AWGN 0x10u
#define WLAN_DCS_PERIODIC_BITS 7u
#define WLAN_DCS_TIMER_US 1000000u
#define WLAN_DCS_MACS 2u
#define WLAN_DCS_WLAN_STATS 15u

/* The DCS context of a MAC. */
struct wlan_dcs_ctx {
    wlan_ctx *dev;
    uint32_t mac;
    uint32_t enable;   /* the bitmap of parameter 36 */
    uint32_t periodic; /* WLAN_DCS_PERIODIC_BITS while a period is set */
    uint32_t period_ms;
    uint32_t cw_count; /* high CW readings in a row */
    uint32_t cw_events;
    uint32_t wlan_events;
    uint32_t rounds;
    uint64_t armed_us; /* the timer's period, 0 disarmed */
    uint32_t prev[5];  /* cycle, busy, transmit, receive, receive-for-us */
    uint64_t prev_tsf; /* the TSF of the last round */
    uint8_t have_prev;
    uint8_t timer_ready;
    uint8_t pad[2];
    cmnos_timer timer;
    cmnos_thread_blk *timer_blk; /* the list the timer is on */
};
const wlan_dcs_ctx *wlan_dcs_ctx_get(uint32_t mac);

struct wlan_dcs_calls {
    uint32_t cmds;
    uint32_t cmd_pdev_ids; /* bit n: pdev id n named by a command */
    uint32_t last_word2;
    uint32_t enables;
    uint32_t last_enable;
    uint32_t last_enable_idx;
};
/* What reached the module (tests); the reset forgets it. */
const wlan_dcs_calls *wlan_dcs_calls_get(void);

/* Registers the interference report handler on every pdev of the soc
 * (module init). */
void wlan_dcs_attach(void);
struct wal_pdev_intf_event;
/* WAL's interference report of pdev mac: an OBSS event for type bit 16, an
 * AWGN event for type bit 4 (unless the unit-test skip flag is set). */
void wlan_dcs_intf_evt_hdlr(uint32_t mac, const wal_pdev_intf_event *evt);

/* DCS event 0x1D006 (words; the TLV header is tag << 16 | length). */
#define WLAN_DCS_TAG_FIXED 0x3Du
#define WLAN_DCS_TAG_AWGN 0x3C5u
#define WLAN_DCS_TAG_OBSS 0x4CFu
#define WLAN_DCS_TAG_CW 0x3Eu
#define WLAN_DCS_TAG_WLAN 0x3Fu
#define WLAN_DCS_TYPE_CW 1u
#define WLAN_DCS_TYPE_WLAN 2u
#define WLAN_DCS_CW_BYTES 36u
#define WLAN_DCS_WLAN_BYTES 92u
#define WLAN_DCS_TYPE_AWGN 4u
#define WLAN_DCS_TYPE_OBSS 16u
#define WLAN_DCS_AWGN_BYTES 52u
#define WLAN_DCS_OBSS_BYTES 56u
/* Builds the AWGN (type 4) or OBSS (type 16) event into out (at least 56
 * bytes); returns its length, 0 for another type. */
uint32_t wlan_dcs_intf_event_build(uint8_t *out, uint32_t type, uint32_t pdev_id, uint32_t width, uint32_t mhz,
                                   uint32_t cfreq0, uint32_t cfreq1, uint32_t bitmap);
extern uint32_t g_wlan_dcs_awgn_skip; /* unit-test skip flag of AWGN events */
extern uint32_t g_wlan_dcs_awgn_test_bitmap; /* the last unit-test AWGN bitmap */
/* The CW event (36 bytes) and the WLAN event (92 bytes) into out; their
 * lengths. */
uint32_t wlan_dcs_cw_event_build(uint8_t *out, uint32_t pdev_id, uint32_t mhz);
uint32_t wlan_dcs_wlan_event_build(uint8_t *out, uint32_t pdev_id, const uint32_t stats[WLAN_DCS_WLAN_STATS]);
