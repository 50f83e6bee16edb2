/*
 * TWT on the access point: the event entry and the beacon's broadcast TWT
 * element.  The connection pause calls the event entry on the pdev's
 * scheduler thread when a vdev is paused (kind 7).  There are no TWT
 * sessions to suspend: each event is recorded.  The beacon construction
 * asks for the broadcast TWT element at each beacon; with no broadcast
 * TWT schedule kept, there is none to write.
 */
#include "sched/twt_ap.h"
#include "sched/twt_ap_testing.h"

#include <cstring>

static twt_ap_evt_rec twt_ap_evts;

void twt_ap_pause_event(void *ctx, const twt_ap_pause_evt *evt, uint32_t len)
{
    (void)ctx;
    if (evt == nullptr || len < sizeof(uint32_t))
        return;
    twt_ap_evts.count++;
    twt_ap_evts.last = twt_ap_pause_evt{};
    memcpy(&twt_ap_evts.last, evt, len < sizeof(twt_ap_evts.last) ? len : sizeof(twt_ap_evts.last));
}

const twt_ap_evt_rec *twt_ap_evt_rec_get(void) { return &twt_ap_evts; }

void twt_ap_evt_rec_reset(void) { twt_ap_evts = twt_ap_evt_rec{}; }

uint32_t ap_btwt_update_ie(wal_vdev *vdev, uint8_t *buf)
{
    /* No broadcast TWT schedule is kept for any vdev: no element is
     * written and the buffer is left as it is. */
    (void)vdev;
    (void)buf;
    return 0;
}
