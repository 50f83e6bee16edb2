/*
 * The scheduling-mode probe of an access point vdev: the host asks what a
 * scheduler mode brings, the scheduler runs the vdev with the mode on for
 * a while and off for a while, and the vdev manager answers with the
 * throughput of both phases (event 0x501C).
 */
#pragma once

#include <cstdint>

struct wlan_vdev;
struct wmi_parsed_ent;

/* The one mode the scheduler probes. */
#define WLAN_VDEV_SCHED_PROBE_MODE 1u
/* The probe result: {header (tag 1210, length 16), vdev id, cookie,
 * throughput on, off (Mbps)}. */
#define WLAN_VDEV_SCHED_PROBE_RESP_TAG 1210u
#define WLAN_VDEV_SCHED_PROBE_RESP_LEN 20u
/* The request's words after its header that the handler reads. */
#define WLAN_VDEV_SCHED_PROBE_REQ_BYTES 32u

/* 0x5037 {vdev id, mode, cookie, three words, on (ms), off (ms)}: an up
 * access point vdev without a running probe starts one in the scheduler;
 * a missing vdev, a mode other than 1, a vdev that is not an active access
 * point, a running probe, or a zero duration is logged and refused, and
 * no event answers it. */
void wlan_vdev_sched_mode_probe_req_hdlr(const wmi_parsed_ent *cmd, uint32_t len);
/* The scheduler's result for vdev_id: the probe ends and event 0x501C
 * carries the two throughputs; a vdev id without vdev records an error
 * trace and sends nothing. */
void wlan_vdev_sched_probe_result(uint32_t vdev_id, uint32_t on_mbps, uint32_t off_mbps);
/* A running probe of the vdev ends without result: the scheduler is told
 * to stop it.  Nothing without a running probe. */
void wlan_vdev_sched_probe_cancel(wlan_vdev *vdev);
