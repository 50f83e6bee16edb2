/*
 * Service-class configuration: the host's service classes for the transmit
 * path.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

#define SAWF_SVC_CLASS_ID_MAX 25u   /* ids 0 to 25 are valid */

/* True for the service-class ids the host may name (0 to 25). */
bool sawf_svc_class_id_valid(uint32_t id);
/* Installs the id check in the transmit path's service-class context,
 * announces services 407, 411 and 311 and registers the service-class
 * command table; called once by the WLAN start-up after the transmit path
 * created its service-class table. */
void sawf_cfg_init(wlan_ctx *dev);
