/*
 * Test seam of the coex off-channel slots: the off-channel scheduler
 * instance the requests go to instead of the coex MAC's (null: the coex
 * MAC's again).
 */
#pragma once

struct resmgr_ocs;

void wlan_coex_ocs_instance_set(resmgr_ocs *ocs);
