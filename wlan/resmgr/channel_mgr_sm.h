/*
 * The channel manager's state machine: the class every channel-manager
 * object shares, and the steps its states run, which live with the
 * object in channel_mgr.cpp.  Only the channel manager includes this.
 */
#pragma once

#include <cstdint>

#include "wlan/resmgr/channel_mgr.h"

struct sm_obj;

/* Creates the class (20-byte events, identifier 6 | running counter << 8). */
sm_obj *chan_mgr_sm_class_create(void);

/* ---- steps of the states (channel_mgr.cpp) ------------------------------------------ */

/* State 0 entry: report the finished request, release the awake votes,
 * forget the request. */
void chan_mgr_complete_req(chan_mgr *cm);
/* State 0, event 0: take the request and vote awake. */
void chan_mgr_record_req(chan_mgr *cm, const chan_mgr_switch_data *d);
/* State 1 entry: pause the current channel's links; 1 when the machine
 * must wait for their completion, 0 when it may go on at once. */
uint32_t chan_mgr_start_pausing(chan_mgr *cm);
/* State 1, event 1: stop the pause timeout. */
void chan_mgr_pause_done(chan_mgr *cm);
/* Whether leaving the current channel needs a CTS-to-self. */
uint32_t chan_mgr_cts2s_needed(chan_mgr *cm);
/* State 2 entry: sends the CTS-to-self; 24 when its completion follows. */
int32_t chan_mgr_send_cts2self(chan_mgr *cm);
/* The channel change at the end of states 1 and 2 (target 0xFFFF: none,
 * status 0). */
void chan_mgr_finish_switch(chan_mgr *cm);
/* States 3 and 4: give up the switch (status -1). */
void chan_mgr_abort(chan_mgr *cm);
