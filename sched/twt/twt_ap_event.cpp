/*
 * The entry through which every TWT request reaches the access point's
 * TWT (see twt_ap.h): it hands the record to the dispatcher.  It sits in a
 * file of its own so that a test can link its own entry ahead of the
 * scheduler's library.
 */
#include "sched/twt_ap.h"

void twt_ap_pause_event(void *ctx, const twt_ap_event *evt, uint32_t len) { twt_ap_event_dispatch(ctx, evt, len); }
