/*
 * Green TX (GTX): per single-user rate group and bandwidth, rate control
 * lowers the transmit power control value (TPC) of a peer's data rate in
 * steps while the rate keeps working, and raises it again when errors
 * appear, judged by a pseudo-PER measured at the reduced power.
 *
 * Who drives it: the rate find on the scheduler thread evaluates a group
 * with rc_gtx_update after each completion of its rate; rc_validate_rateset
 * resets a node's GTX state (rc_gtx_node_reset).  The vdev's GTX flags and
 * parameters live in its rate-control record (the debug command writes
 * them as single bytes on "WLAN BE").  The maximum TPC of a group is the
 * PHY's limit for the rate, kept in the node (max_tpc).
 *
 * Every disable condition returns the group to the maximum TPC; nothing is
 * reported beyond the logs written while the vdev's GTX log bit is set.
 */
#pragma once

#include <cstdint>

struct rc_node;
struct rc_vdev;
struct rc_txcomp_info;

/* Clears the node's GTX state: last TPC 0, minimum from the vdev's
 * parameters (the CCK minimum for phymode 2), maximum from the vdev's
 * per-class limit (a vdev without record leaves the maximum as it is). */
void rc_gtx_node_reset(rc_node *node, const rc_vdev *rv);

/* The index of the first series of info whose bandwidth is bw; the series
 * count when none is. */
uint32_t rc_gtx_series_index(const rc_txcomp_info *info, uint32_t bw);

/* 1 when GTX may run for the group (bandwidth bw, rate rix) with the
 * given maximum and last TPC, else 0 with the reason logged when the
 * vdev's GTX log bit is set.  mcc: the pdev runs on two or more channels. */
uint32_t rc_gtx_allowed(const rc_vdev *rv, const rc_node *node, const rc_txcomp_info *info, uint32_t series_flags,
                        uint32_t bw, uint32_t rix, uint32_t max_tpc, uint32_t last_tpc, uint32_t mcc);

/* Evaluates group bw of node at rate rix after completion info (may be
 * null) and answers the TPC its next series uses (the maximum when GTX
 * does not run). */
uint32_t rc_gtx_update(rc_vdev *rv, rc_node *node, const rc_txcomp_info *info, uint32_t bw, uint32_t rix, uint32_t mcc);
