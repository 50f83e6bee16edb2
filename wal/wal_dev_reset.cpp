/*
 * The pdev's device reset.  A request names the mode and the reason; the
 * reset itself runs later on the pdev's thread.
 *
 * Requests are recorded only; no reset sequence runs, and there are no
 * admission rules and no trace.
 */
#include "wal/wal_dev_reset.h"

static wal_dev_reset_req wal_dev_reset_req_last;

/* Records the request and reports it posted. */
uint32_t _wal_dev_reset(wal_pdev *pdev, uint32_t mode, uint32_t reason)
{
    wal_dev_reset_req *r = &wal_dev_reset_req_last;
    r->count++;
    r->pdev = pdev;
    r->mode = mode;
    r->reason = reason;
    return 0;
}

const wal_dev_reset_req *wal_dev_reset_last_req(void)
{
    return &wal_dev_reset_req_last;
}
