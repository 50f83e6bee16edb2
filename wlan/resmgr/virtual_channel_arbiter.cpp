/*
 * Arbitration of a virtual channel's links.
 *
 * Every register, update and unregister of a link, and the host's quota,
 * re-run the arbitration: the links' channel parameters are combined
 * through the PHY-mode table into the widest compatible set, the
 * switch-out time, latency and chain count are folded, and a programmed
 * home channel the MAC is on is reprogrammed when its parameters moved.
 * After that, when asked, SMPS is told whether the channel's links support
 * it.  "WLAN RT0" only.
 *
 * The table covers PHY modes 0-32; link creation and update refuse larger
 * modes, and the lookup here answers "impossible" for them all the same so
 * that no path can index past the table.
 */
#include "wlan/resmgr/virtual_channel_arbiter.h"

#include <cstring>

#include "phy/phyrf_bdf.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_beacon.h"
#include "wal/wal_pdev.h"
#include "wlan/offload/wlan_smps.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_vcm.h"
#include "wlan/wlan_dev.h"

#define VC_LOG_MODULE 6u
#define VC_LOG_INFO 3u

/* Quotas derived from latencies veto dynamic scheduling under the resource
 * manager's own module id. */
#define RESMGR_VC_DYN_SCH_MODULE 6u

/* [candidate][link]: low byte 0 keep / 1 take the link / 255 impossible,
 * high byte the resulting PHY mode (33 unchanged).  Modes of the 2.4 GHz
 * band (1-3, 5, 7, 11-13, 21-23, 31, 32) never share a channel with those
 * of the 5 and 6 GHz bands; 320 MHz modes do not combine with the VHT and
 * HE 80+80 modes.  Otherwise the wider link (80+80 below 160), then the
 * newer generation, is taken, and the result is raised to the newest
 * generation at the widest bandwidth of the two. */
const uint16_t resmgr_vc_phymode_tbl[RESMGR_VC_PHYMODES][RESMGR_VC_PHYMODES] = {
    /*  0 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2101, 0x21FF, 0x2101, 0x21FF, 0x2101, 0x2101, 0x2101,
     0x21FF, 0x21FF, 0x21FF, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF,
     0x21FF, 0x21FF, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /*  1 */ {
     0x21FF, 0x2100, 0x2100, 0x2101, 0x21FF, 0x2101, 0x21FF, 0x2101, 0x21FF, 0x21FF, 0x21FF,
     0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2101,
     0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2101, 0x2101,
    },
    /*  2 */ {
     0x21FF, 0x2101, 0x2100, 0x2101, 0x21FF, 0x2101, 0x21FF, 0x2101, 0x21FF, 0x21FF, 0x21FF,
     0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2101,
     0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2101, 0x2101,
    },
    /*  3 */ {
     0x21FF, 0x2100, 0x2100, 0x2100, 0x21FF, 0x2101, 0x21FF, 0x2101, 0x21FF, 0x21FF, 0x21FF,
     0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2101,
     0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2101, 0x2101,
    },
    /*  4 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2101, 0x21FF, 0x2101, 0x2101, 0x2101,
     0x21FF, 0x21FF, 0x21FF, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF,
     0x21FF, 0x21FF, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /*  5 */ {
     0x21FF, 0x2100, 0x2100, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2101, 0x21FF, 0x21FF, 0x21FF,
     0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2101,
     0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2101, 0x2101,
    },
    /*  6 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x0900, 0x2101, 0x2101,
     0x21FF, 0x21FF, 0x21FF, 0x2101, 0x2101, 0x1100, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF,
     0x21FF, 0x21FF, 0x1900, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /*  7 */ {
     0x21FF, 0x2100, 0x2100, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x21FF, 0x21FF,
     0x0C00, 0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x1600,
     0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2000, 0x2101,
    },
    /*  8 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x0901, 0x21FF, 0x2100, 0x2101, 0x2101,
     0x21FF, 0x21FF, 0x21FF, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF,
     0x21FF, 0x21FF, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /*  9 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2101,
     0x21FF, 0x21FF, 0x21FF, 0x2101, 0x2101, 0x1100, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF,
     0x21FF, 0x21FF, 0x1900, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /* 10 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2100,
     0x21FF, 0x21FF, 0x21FF, 0x2101, 0x2101, 0x1200, 0x1200, 0x2101, 0x2101, 0x2101, 0x21FF,
     0x21FF, 0x21FF, 0x1A00, 0x1A00, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /* 11 */ {
     0x21FF, 0x2100, 0x2100, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x0C01, 0x21FF, 0x21FF, 0x21FF,
     0x2100, 0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2101,
     0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2101, 0x2101,
    },
    /* 12 */ {
     0x21FF, 0x2100, 0x2100, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x21FF, 0x21FF,
     0x2100, 0x2100, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x1600,
     0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2000, 0x2101,
    },
    /* 13 */ {
     0x21FF, 0x2100, 0x2100, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x21FF, 0x21FF,
     0x2100, 0x2100, 0x2100, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x1600,
     0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2000, 0x2101,
    },
    /* 14 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2100,
     0x21FF, 0x21FF, 0x21FF, 0x2100, 0x2101, 0x1300, 0x1300, 0x1300, 0x2101, 0x2101, 0x21FF,
     0x21FF, 0x21FF, 0x1B00, 0x1B00, 0x1B00, 0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF,
    },
    /* 15 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2100,
     0x21FF, 0x21FF, 0x21FF, 0x2100, 0x2100, 0x1400, 0x1400, 0x1400, 0x1400, 0x2101, 0x21FF,
     0x21FF, 0x21FF, 0x1C00, 0x1C00, 0x1C00, 0x1C00, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /* 16 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x1101, 0x21FF, 0x2100, 0x1101, 0x1201,
     0x21FF, 0x21FF, 0x21FF, 0x1301, 0x1401, 0x2100, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF,
     0x21FF, 0x21FF, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /* 17 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x1201,
     0x21FF, 0x21FF, 0x21FF, 0x1301, 0x1401, 0x2100, 0x2100, 0x2101, 0x2101, 0x2101, 0x21FF,
     0x21FF, 0x21FF, 0x1900, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /* 18 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2100,
     0x21FF, 0x21FF, 0x21FF, 0x1301, 0x1401, 0x2100, 0x2100, 0x2100, 0x2101, 0x2101, 0x21FF,
     0x21FF, 0x21FF, 0x1A00, 0x1A00, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /* 19 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2100,
     0x21FF, 0x21FF, 0x21FF, 0x2100, 0x1401, 0x2100, 0x2100, 0x2100, 0x2100, 0x2101, 0x21FF,
     0x21FF, 0x21FF, 0x1B00, 0x1B00, 0x1B00, 0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF,
    },
    /* 20 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2100,
     0x21FF, 0x21FF, 0x21FF, 0x2100, 0x2100, 0x2100, 0x2100, 0x2100, 0x2100, 0x2100, 0x21FF,
     0x21FF, 0x21FF, 0x1C00, 0x1C00, 0x1C00, 0x1C00, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /* 21 */ {
     0x21FF, 0x2100, 0x2100, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x1601, 0x21FF, 0x21FF, 0x21FF,
     0x2100, 0x1601, 0x1601, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2100,
     0x2101, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2101, 0x2101,
    },
    /* 22 */ {
     0x21FF, 0x2100, 0x2100, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x21FF, 0x21FF,
     0x2100, 0x2100, 0x2100, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2100,
     0x2100, 0x2101, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2000, 0x2101,
    },
    /* 23 */ {
     0x21FF, 0x2100, 0x2100, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x21FF, 0x21FF,
     0x2100, 0x2100, 0x2100, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2100,
     0x2100, 0x2100, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2000, 0x2101,
    },
    /* 24 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x1901, 0x21FF, 0x2100, 0x1901, 0x1A01,
     0x21FF, 0x21FF, 0x21FF, 0x1B01, 0x1C01, 0x2100, 0x1901, 0x1A01, 0x1B01, 0x1C01, 0x21FF,
     0x21FF, 0x21FF, 0x2100, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /* 25 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x1A01,
     0x21FF, 0x21FF, 0x21FF, 0x1B01, 0x1C01, 0x2100, 0x2100, 0x1A01, 0x1B01, 0x1C01, 0x21FF,
     0x21FF, 0x21FF, 0x2100, 0x2100, 0x2101, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /* 26 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2100,
     0x21FF, 0x21FF, 0x21FF, 0x1B01, 0x1C01, 0x2100, 0x2100, 0x2100, 0x1B01, 0x1C01, 0x21FF,
     0x21FF, 0x21FF, 0x2100, 0x2100, 0x2100, 0x2101, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /* 27 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2100,
     0x21FF, 0x21FF, 0x21FF, 0x2100, 0x1C01, 0x2100, 0x2100, 0x2100, 0x2100, 0x1C01, 0x21FF,
     0x21FF, 0x21FF, 0x2100, 0x2100, 0x2100, 0x2100, 0x2101, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /* 28 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2100,
     0x21FF, 0x21FF, 0x21FF, 0x2100, 0x2100, 0x2100, 0x2100, 0x2100, 0x2100, 0x2100, 0x21FF,
     0x21FF, 0x21FF, 0x2100, 0x2100, 0x2100, 0x2100, 0x2100, 0x2101, 0x2101, 0x21FF, 0x21FF,
    },
    /* 29 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2100,
     0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x2100, 0x2100, 0x2100, 0x21FF, 0x2100, 0x21FF,
     0x21FF, 0x21FF, 0x2100, 0x2100, 0x2100, 0x2100, 0x2100, 0x2100, 0x2100, 0x21FF, 0x21FF,
    },
    /* 30 */ {
     0x2100, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x2100, 0x2100,
     0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x2100, 0x2100, 0x2100, 0x21FF, 0x2100, 0x21FF,
     0x21FF, 0x21FF, 0x2100, 0x2100, 0x2100, 0x2100, 0x2100, 0x2100, 0x2100, 0x21FF, 0x21FF,
    },
    /* 31 */ {
     0x21FF, 0x2100, 0x2100, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2001, 0x21FF, 0x21FF, 0x21FF,
     0x2100, 0x2001, 0x2001, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2100,
     0x2001, 0x2001, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x2101,
    },
    /* 32 */ {
     0x21FF, 0x2100, 0x2100, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x2100, 0x21FF, 0x21FF, 0x21FF,
     0x2100, 0x2100, 0x2100, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2100,
     0x2100, 0x2100, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x21FF, 0x2100, 0x2100,
    },
};

uint16_t resmgr_vc_phymode_entry(uint32_t cand_mode, uint32_t link_mode)
{
    if (cand_mode > RESMGR_VC_PHYMODE_MAX || link_mode > RESMGR_VC_PHYMODE_MAX)
        return (uint16_t)(RESMGR_VC_ARB_MODE_SAME << 8 | RESMGR_VC_ARB_IMPOSSIBLE);
    return resmgr_vc_phymode_tbl[cand_mode][link_mode];
}

namespace {

bool vc_usable_chan(const resmgr_vc_chan_param *c)
{
    return c != nullptr && c->chan_mhz != 0 && c->chan_mhz != RESMGR_CHAN_ANY;
}

bool vc_is_current(const virtual_chan *vc)
{
    return vc->list != nullptr && vc->list->cur_vc == vc;
}

void vc_set_home_param(virtual_chan *vc, const resmgr_vc_chan_param *p)
{
    vc->home_chan = *p;
}

/* One link combined with the candidate. */
void vc_combine(resmgr_vc_chan_param *arbit, const resmgr_vc_link *link)
{
    const resmgr_vc_chan_param *lc = link->chan;
    WLAN_LOG(VC_LOG_MODULE, VC_LOG_INFO,
             "RESMGR_VC_ARBITRATE_CHAN_PARAM arbit_chan = 0x%x arbit_chan_mhz=%d arbit_chan_phy_mode=%d "
             "link_chan=0x%x link_chan_mhz=%d link_chan->phy_mode=%d ",
             arbit, arbit->chan_mhz, arbit->phy_mode, lc, lc->chan_mhz, lc->phy_mode);
    const uint16_t e = resmgr_vc_phymode_entry(arbit->phy_mode, lc->phy_mode);
    const uint32_t result = e & 0xFFu;
    const uint32_t mode = e >> 8;
    const uint16_t arbit_flags = arbit->chan_flags;
    const uint8_t bw = arbit->max_bandwidth < lc->max_bandwidth ? arbit->max_bandwidth : lc->max_bandwidth;
    if (result == RESMGR_VC_ARB_TAKE) {
        *arbit = *lc;
        arbit->chan_flags = (uint16_t)(arbit_flags | lc->chan_flags);
    }
    if (result != RESMGR_VC_ARB_IMPOSSIBLE && mode != RESMGR_VC_ARB_MODE_SAME)
        arbit->phy_mode = mode;
    arbit->chan_flags |= RESMGR_VC_CHAN_F_ARBITRATED;
    arbit->max_bandwidth = bw;
    WLAN_LOG(VC_LOG_MODULE, VC_LOG_INFO,
             "RESMGR_VC_ARBITRATE_CHAN_PARAM arbitrated_phy_mode = 0x%x arbit_flags=0x%x link_chan->flags=0x%x "
             "arbit_chan->flags=0x%x arb_result=%d",
             arbit->phy_mode, arbit_flags, lc->chan_flags, arbit->chan_flags, result);
}

/* The MAC follows the smallest chain count of the channel. */
void vc_apply_chains(virtual_chan *vc)
{
    resmgr_vc_list *list = vc->list;
    if (list == nullptr || vc->chain_count == 255 || vc->chain_count == list->cur_chain_count)
        return;
    const uint32_t org = list->cur_chain_count;
    phyrf_pdev_param p{list->pdev, PHYRF_PDEV_PARAM_CHAIN_NUM, vc->chain_count, vc->chain_count, nullptr};
    phyrf_bdf_ApplyPdevParam(&p);
    list->cur_chain_count = vc->chain_count;
    WLAN_LOG(VC_LOG_MODULE, VC_LOG_INFO, "wlan_virtual_chan_apply_chan_num  rx = %d tx = %d org = %d",
             vc->chain_count, vc->chain_count, org);
    WLAN_LOG(VC_LOG_MODULE, VC_LOG_INFO,
             "RESMGR_VC_ARBITRATE_ATTRIBUTES  chan_mhz = %d current_chan_mhz = %d per link tx_chainmask = %d, "
             "rx_chainmask = %d",
             vc->chan.chan_mhz, list->cur_vc != nullptr ? list->cur_vc->chan.chan_mhz : 0u, vc->chain_count,
             vc->chain_count);
}

/* Quota (percent) of home channel a from the two channels' latencies: the
 * time spent on b is a's absence, so a's share follows b's latency.  Kept
 * within [min, total - min] so that both stay usable. */
uint32_t vc_quota_from_latency(const resmgr_cfg *cfg, uint32_t lat_a, uint32_t lat_b)
{
    const uint32_t total = cfg->total_quota;
    const uint32_t min = cfg->min_quota;
    uint32_t q = (uint32_t)((uint64_t)total * lat_b / ((uint64_t)lat_a + lat_b));
    if (q < min)
        q = min;
    if (q > total - min)
        q = total - min;
    return q;
}

uint32_t vc_link_latency_or_default(const virtual_chan *vc, const resmgr_cfg *cfg)
{
    return vc->link_latency != 0 ? vc->link_latency : cfg->default_latency_us;
}

/* The links' latencies of a MAC with two home channels set their
 * quotas on the OCS and hold dynamic scheduling off while they do. */
void vc_latency_changed(resmgr *rm, virtual_chan *vc)
{
    resmgr_vc_list *list = vc->list;
    if (rm == nullptr || rm->cfg == nullptr || list == nullptr || list->in_latency_update)
        return;
    virtual_chan *home[2];
    const uint32_t n = resmgr_vcm_get_home_vcs(list, home, 2);
    const bool driven = n == 2 && (home[0]->link_latency != 0 || home[1]->link_latency != 0);
    list->in_latency_update = 1;
    if (driven) {
        const resmgr_cfg *cfg = rm->cfg;
        const uint32_t l0 = vc_link_latency_or_default(home[0], cfg);
        const uint32_t l1 = vc_link_latency_or_default(home[1], cfg);
        const uint32_t q0 = vc_quota_from_latency(cfg, l0, l1);
        resmgr_ch_param e[2] = {{home[0]->chan.chan_mhz, 0, q0}, {home[1]->chan.chan_mhz, 0, cfg->total_quota - q0}};
        resmgr_set_ch_param(rm, list->pdev, e, RESMGR_CH_PARAM_QUOTA, 2);
        if (!(list->flags & RESMGR_VC_LIST_F_DYN_VETO)) {
            list->flags |= RESMGR_VC_LIST_F_DYN_VETO;
            resmgr_dyn_sch_module_enable(rm, list->pdev, 1, 0, RESMGR_VC_DYN_SCH_MODULE);
        }
    } else if (list->flags & RESMGR_VC_LIST_F_DYN_VETO) {
        list->flags &= (uint8_t)~RESMGR_VC_LIST_F_DYN_VETO;
        resmgr_dyn_sch_module_enable(rm, list->pdev, 1, 1, RESMGR_VC_DYN_SCH_MODULE);
    }
    list->in_latency_update = 0;
}

}  // namespace

void resmgr_vc_program_home(virtual_chan *vc, uint32_t flag)
{
    if (vc == nullptr || vc->list == nullptr)
        return;
    const resmgr_vc_chan_param &h = vc->home_chan;
    wal_channel wc{};
    wc.mhz = h.chan_mhz;
    wc.band_center_freq1 = h.band_center_freq1;
    wc.band_center_freq2 = h.band_center_freq2;
    wc.phy_mode = (uint8_t)h.phy_mode;
    wc.flags = h.chan_flags;
    wc.band = h.chan_mhz < WAL_CHAN_5G_FIRST_MHZ ? WAL_CHAN_BAND_2G : WAL_CHAN_BAND_5G;
    if (flag) {
        if (vc->flags & VC_F_DFS)
            WLAN_LOG(VC_LOG_MODULE, VC_LOG_INFO, "RESMGR_VC_SET_HOME_CHAN: PROG_DFS: freq:%u phymode:%d", h.chan_mhz,
                     h.phy_mode);
        WLAN_LOG(VC_LOG_MODULE, VC_LOG_INFO,
                 "RESMGR_VC_SET_HOME_CHAN: chan_mhz %d bset %d max_bw_limit_phy_mode %d max_phy_mode %d "
                 "max_bandwidth %d",
                 h.chan_mhz, (vc->flags & VC_F_BSET) ? 1u : 0u, h.phy_mode, vc->max_phy_mode, vc->max_bandwidth);
    }
    wal_set_home_channel(vc->list->pdev, &wc, flag);
}

void resmgr_vc_arbitrate(resmgr *rm, virtual_chan *vc, uint32_t smps)
{
    if (vc == nullptr)
        return;
    /* Fresh results. */
    vc->switch_out_us = 0;
    vc->link_latency = 0;
    vc->flags &= (uint16_t)~(VC_F_LEAVE_EXTRA | VC_F_BUSY);
    vc->link_80M_80M_160M = nullptr;
    uint8_t chains = 255;
    bool have = false;
    resmgr_vc_chan_param arbit = vc->chan;
    for (resmgr_vc_link *l = vc->link_head; l != nullptr; l = l->next) {
        if (l->switch_out_us > vc->switch_out_us)
            vc->switch_out_us = l->switch_out_us;
        if (l->latency != 0 && (vc->link_latency == 0 || l->latency < vc->link_latency))
            vc->link_latency = l->latency;
        if (l->link_flags & RESMGR_LINK_F_LEAVE_EXTRA)
            vc->flags |= VC_F_LEAVE_EXTRA;
        if (l->link_flags & RESMGR_LINK_F_BUSY)
            vc->flags |= VC_F_BUSY;
        if (l->chain != nullptr && *l->chain != 0 && *l->chain < chains)
            chains = *l->chain;
        /* Every channel with 160 MHz links keeps a representative, even
         * one whose links name no usable channel. */
        if ((l->link_flags & RESMGR_LINK_F_160) && vc->link_80M_80M_160M == nullptr)
            vc->link_80M_80M_160M = l;
        if (!vc_usable_chan(l->chan))
            continue;
        if (!have) {
            /* The first usable link is the candidate. */
            arbit = *l->chan;
            have = true;
            continue;
        }
        /* Links of another MHz never meet here: a link is registered on the
         * virtual channel of its own channel. */
        if (l->chan->chan_mhz != arbit.chan_mhz)
            continue;
        vc_combine(&arbit, l);
    }
    vc->chain_count = chains;

    /* A programmed home channel the MAC is on follows at once. */
    if (have) {
        const bool differs = arbit.phy_mode != vc->home_chan.phy_mode ||
                             arbit.band_center_freq1 != vc->home_chan.band_center_freq1 ||
                             (arbit.chan_flags & RESMGR_VC_CHAN_F_CMP_MASK) !=
                                 (vc->home_chan.chan_flags & RESMGR_VC_CHAN_F_CMP_MASK);
        if (differs && (vc->flags & VC_F_HOME) && !(vc->flags & VC_F_HOME_NO_PROG) && vc_is_current(vc)) {
            resmgr_vc_program_home(vc, 0);
            vc_set_home_param(vc, &arbit);
            resmgr_vc_program_home(vc, 1);
            vc->flags |= VC_F_PROG_REFRESHED;
        } else if (differs && (!(vc->flags & VC_F_HOME) || (vc->flags & VC_F_HOME_NO_PROG))) {
            vc_set_home_param(vc, &arbit);
        }
        /* The MAC has to come (back) to the channel to take the new
         * parameters. */
        if (differs)
            vc->flags |= VC_F_SWITCH_PENDING;
    }

    /* The MAC follows the smallest chain count of the channel. */
    vc_apply_chains(vc);

    /* The links' latencies. */
    if (have) {
        vc->chan = arbit;
        if (arbit.phy_mode > vc->max_phy_mode)
            vc->max_phy_mode = arbit.phy_mode;
        vc->max_bandwidth = arbit.max_bandwidth;
    }
    uint32_t lat = vc->link_latency;
    if (vc->host_chan_time != 0 && (lat == 0 || vc->host_chan_time < lat))
        lat = vc->host_chan_time;
    if (lat == 0)
        lat = (rm != nullptr && rm->cfg != nullptr) ? rm->cfg->default_latency_us : 102400u;
    const bool link_lat_changed = vc->link_latency != vc->prev_link_latency;
    vc->prev_link_latency = vc->link_latency;
    if (lat != vc->latency) {
        vc->latency = lat;
        if (link_lat_changed && (vc->flags & VC_F_HOME))
            vc_latency_changed(rm, vc);
    }

    if (smps)
        resmgr_vc_arb_smps(vc);
}

void resmgr_vc_arb_smps(virtual_chan *vc)
{
    if (vc == nullptr || vc->smps == nullptr)
        return;
    uint32_t supp = 0;
    uint32_t dyn = 1;
    for (const resmgr_vc_link *l = vc->link_head; l != nullptr; l = l->next) {
        if (!(l->link_valid_attr & 0x1u))
            continue;
        supp = 1;
        if (!(l->link_flags & RESMGR_LINK_F_DYN_SMPS))
            dyn = 0;
    }
    if (!supp)
        dyn = 0;
    WLAN_LOG(VC_LOG_MODULE, VC_LOG_INFO, "VC_ARB_SMPS: mhz = %d, smps_supp = %d, dyn_smps = %d", vc->chan.chan_mhz,
             supp, dyn);
    if (!supp)
        wlan_smps_virtual_chan_stop(vc->smps);
    else
        wlan_smps_virtual_chan_update(vc->smps, dyn, 0);
}

/* SMPS answers a channel's chain change: 0 once the peers took it. */
static void vc_smps_cfg_done(void *ctx, int32_t status)
{
    const virtual_chan *vc = static_cast<const virtual_chan *>(ctx);
    WLAN_LOG(VC_LOG_MODULE,
             VC_LOG_INFO,
             "RESMGR_VC_SMPS_CFG_DONE: chan_mhz = %d status = %d",
             vc != nullptr ? vc->chan.chan_mhz : 0u,
             (uint32_t)status);
}

/* The operating-mode width code (0 20 MHz, 1 40, 2 80, 3 160 or 80+80) of
 * the channel's arbitrated PHY mode. */
static uint32_t vc_width_code(const virtual_chan *vc)
{
    const uint32_t mhz = wlan_phymode_to_bw_mhz(vc->chan.phy_mode, 0);
    if (mhz >= 160u)
        return 3u;
    if (mhz >= 80u)
        return 2u;
    return mhz >= 40u ? 1u : 0u;
}

int32_t resmgr_vc_smps_chain_notify(virtual_chan *vc, uint32_t tx_chainmask, uint32_t rx_chainmask)
{
    if (vc == nullptr || vc->smps == nullptr)
        return 10;
    wlan_smps_cfg_req req;
    memset(&req, 0, sizeof(req));
    req.cfg.rx_chainmask = (uint16_t)(rx_chainmask & 0xFFu);
    req.cfg.tx_chainmask = (uint16_t)(tx_chainmask & 0xFFu);
    req.cfg.channel_width = (uint8_t)vc_width_code(vc);
    req.cfg.ul_mu_disabled = 0;
    req.update_mask = WLAN_SMPS_UPD_RX_CHAINMASK | WLAN_SMPS_UPD_TX_CHAINMASK | WLAN_SMPS_UPD_WIDTH;
    WLAN_LOG(VC_LOG_MODULE,
             VC_LOG_INFO,
             "RESMGR_VC_SMPS_NOTIFY: chan_mhz = %d rx_chainmask = 0x%x tx_chainmask = 0x%x width = %d",
             vc->chan.chan_mhz,
             req.cfg.rx_chainmask,
             req.cfg.tx_chainmask,
             req.cfg.channel_width);
    return wlan_smps_vc_cfg_notify(vc->smps, &req, vc_smps_cfg_done, vc);
}

uint32_t resmgr_vc_arbiter_notify(virtual_chan *vc, void *arg)
{
    uint32_t r = 0;
    if (vc == nullptr)
        return 0;
    for (resmgr_vc_link *l = vc->link_head; l != nullptr; l = l->next)
        if (l->param != nullptr && l->param->arbiter_cb != nullptr)
            r |= l->param->arbiter_cb(l->cb_arg, arg, l);
    return r;
}

uint32_t resmgr_vc_ask_links(virtual_chan *vc, void *arg)
{
    uint32_t r = 0;
    if (vc == nullptr)
        return 0;
    bool first = true;
    for (resmgr_vc_link *l = vc->link_head; l != nullptr; l = l->next) {
        if (!(l->link_valid_attr & 0x1u) || !(l->link_flags & RESMGR_LINK_F_DYN_SMPS))
            continue;
        if (l->param == nullptr || l->param->query_cb == nullptr)
            continue;
        r = l->param->query_cb(l->cb_arg, first ? arg : nullptr, l);
        first = false;
        if (r == 1)
            break;
    }
    return r;
}
