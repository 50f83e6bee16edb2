/*
 * Records the resource manager's parts share: the channel record, the
 * parameters of a channel request and the request's callback.
 */
#pragma once

#include <cstdint>

struct resmgr;
struct resmgr_ocm;
struct resmgr_ocs;
struct resmgr_chreq;
struct resmgr_vcm;
struct virtual_chan;
struct resmgr_vc_link;
struct resmgr_dyn_sch_ctx;
struct wal_pdev;
struct wlan_ctx;

/* A channel: MHz (RESMGR_CHAN_ANY for any channel), the second centre
 * frequency of an 80+80 channel, flags (bit 0 DFS). */
struct resmgr_chan {
    uint16_t chan_mhz;
    uint16_t band_center_freq2;
    uint32_t flags;
};
static_assert(sizeof(resmgr_chan) == 8, "channel record is 8 bytes");

#define RESMGR_CHAN_ANY 0xFFFFu
#define RESMGR_CHAN_F_DFS 0x1u

/* Option bits of a channel request's parameters. */
#define RESMGR_CHREQ_OPT_WHOLE_DURATION 0x01u  /* never shortened to fit a window */
#define RESMGR_CHREQ_OPT_FIXED_START 0x02u     /* start time used unchanged */
#define RESMGR_CHREQ_OPT_KEEP_FUTURE 0x04u     /* not moved to now while its start lies ahead */
#define RESMGR_CHREQ_OPT_END_VALID 0x08u       /* end_tsf holds */
#define RESMGR_CHREQ_OPT_SEC_CHAN 0x10u        /* the secondary channel holds */

/* Parameters of a channel request, given to create and update.  Times are
 * microseconds of the MAC's 32-bit time base. */
struct resmgr_chreq_params {
    uint8_t options;          /* RESMGR_CHREQ_OPT_* */
    uint8_t miss_tolerance;
    uint8_t priority;         /* 0-10, higher is more important */
    uint8_t dtim_period;      /* 0: none */
    uint16_t value;           /* copied into the request */
    uint16_t sec_chan_mhz;
    uint16_t sec_band_center_freq2;
    uint16_t pad;
    uint32_t start_tsf;
    uint32_t duration_us;
    uint32_t interval_us;     /* 0: one shot */
    uint32_t end_tsf;
    uint32_t dtim_start_tsf;
    uint32_t max_lateness_us;
};
static_assert(sizeof(resmgr_chreq_params) == 36, "parameter record is 36 bytes");

/* Events a request's callback receives. */
#define RESMGR_CHREQ_EV_GRANT 0u
#define RESMGR_CHREQ_EV_COMPLETE 1u
#define RESMGR_CHREQ_EV_STOPPED 2u
#define RESMGR_CHREQ_EV_TERMINATED 4u

typedef void (*resmgr_chreq_cb)(resmgr_chreq *chreq, uint32_t event, void *arg);
