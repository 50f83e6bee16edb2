/*
 * Service-class configuration: the host's service classes for the transmit
 * path.
 *
 *   0x49001  configure {header, class id, min throughput (kbps) +8, max
 *            throughput +12, burst (bytes) +16, service interval (ms) +20,
 *            delay bound (ms) +24, time to live (ms) +28, priority +32,
 *            TID +36, loss rate (ppm) +40, disabled scheduler modes +44,
 *            CoDel enable +48, CoDel latency target (ms) +52, CoDel
 *            interval (ms) +56}, offsets from the structure's header;
 *   0x49002  disable {header, class id}.
 * 0xFFFFFFFF in the delay, interval and time-to-live words: not given.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;
struct wmi_parsed_ent;

#define SAWF_SVC_CLASS_ID_MAX 25u /* ids 0 to 25 are valid */
#define SAWF_SVC_NOT_GIVEN 0xFFFFFFFFu
#define SAWF_SVC_TID_MAX 7u
/* The structures' sizes with their headers. */
#define SAWF_SVC_CFG_FIXED_BYTES 60u
#define SAWF_SVC_DISABLE_FIXED_BYTES 8u

/* True for the service-class ids the host may name (0 to 25). */
bool sawf_svc_class_id_valid(uint32_t id);
/* The TID a class without a host TID gets from its delay bound, service
 * interval and time to live (ms; SAWF_SVC_NOT_GIVEN for none). */
uint32_t sawf_svc_class_tid_derive(uint32_t delay, uint32_t interval, uint32_t ttl);
/* 0x49001: fills the class record (its TID only on the first
 * configuration) and marks it configured; an id at or above the table
 * size is logged "invalid svc class ID %d" and changes nothing. */
void sawf_svc_class_cfg_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* 0x49002: clears the class's configured mark, keeping its fields. */
void sawf_svc_class_disable_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* Installs the id check in the transmit path's service-class context,
 * registers the configure and disable table and announces services 407,
 * 411 and 311; called once by the WLAN start-up after the transmit path
 * created its service-class table. */
void sawf_cfg_init(wlan_ctx *dev);
/* The service classes' command table sawf_cfg_init registers. */
struct wmi_dispatch_tbl *sawf_cfg_wmi_tbl_get(void);
