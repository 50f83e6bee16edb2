/*
 * Suspend and resume of a pdev: the host or the WLAN layer takes the
 * radio out of service without deleting it, and brings it back.
 *
 * Suspension holds the pdev's traffic with a transmit pause (module 33),
 * stops the hardware queues and reception (module 17) long enough to
 * flush them, tells the pdev's event handlers (event 0x4000000) and puts
 * the PHY into its low-power mode; a receive path that cannot be
 * suspended, or a transmit abort that fails, is repaired by a hardware
 * reset and the pdev still ends paused.  Resumption undoes each step in
 * reverse.  The paused state is the pdev's suspend_req flag, which the
 * transmit monitor reads.  Both run on the pdev's owning thread.
 */
#pragma once

#include <cstdint>

#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"

/* Both transitions publish WAL_PDEV_EVT_SUSPEND: the record after the
 * event word carries {MAC id (the spare word), request, reason} on suspend
 * and {MAC id, request, 256} on resume. */
#define WAL_PDEV_SUSPEND_EVT_RESUMED 256u
/* Module of the transmit abort and the receive suspend, and of the
 * transmit pause that holds the traffic. */
#define WAL_PDEV_SUSPEND_MODULE 17u
#define WAL_PDEV_SUSPEND_PAUSE_MODULE 33u
/* Reason and causes of the repair reset. */
#define WAL_PDEV_SUSPEND_RESET_REASON 0x4Fu
#define WAL_PDEV_SUSPEND_RESET_CAUSE 0x8u
#define WAL_PDEV_SUSPEND_RESET_CAUSE_PHY 0x800008u

/* Suspends the pdev for req with reason (both are the caller's: logged
 * and carried in the event).  arg1 is not read.  Returns 0: already
 * paused, a MAC that is not active outside the factory-test mode (both
 * change nothing), or suspended. */
uint32_t wal_pdev_suspend_req(wal_pdev *pdev, uint32_t arg1, uint32_t req, uint32_t reason);
/* Resumes a paused pdev for req; a running pdev changes nothing.  0. */
uint32_t wal_pdev_resume_req(wal_pdev *pdev, uint32_t req);
/* Re-applies the beacon-timer sleep of each station vdev of the pdev's
 * vdev table that has one, re-reading the table's size after each. */
void wal_pdev_refresh_bt_contexts(wal_pdev *pdev);
