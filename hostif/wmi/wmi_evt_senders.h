/*
 * Small WMI event builders of the WLAN control and offload layers, and the
 * MAC-address conversions between six bytes and the two-word WMI form.
 *
 * Each builder takes an event buffer, writes its TLVs and sends it; none
 * blocks or retries beyond asking class 2 when class 3 is spent.  They run
 * on the caller's thread (WLAN threads for command-driven events, the
 * beacon and offload threads for beacon events) and keep no state.  The
 * builders that read the WLAN layer's beacon, vdev, peer and device records
 * (and the WAL pdev's transmit power) are that layer's own and declared
 * there (wlan/wmi/wlan_wmi_evt.h); the TLV header, the results and the
 * allocation by class, which the scheduler's events also use, are here.
 */
#pragma once

#include "hostif/wmi/wmi_tlv_defs.h"
#include "types/wmi_ids.h"

#include <cstdint>

#include "hostif/wmi/wmi_evt.h"

/* TLV headers (tag << 16 | length). */
#define WMI_TLV_HDR(tag, len) ((uint32_t)(tag) << 16 | (uint32_t)(len))
#define WMI_TLV_TAG_ARRAY_UINT16 0x14u

/* Builder results. */
#define WMI_SEND_OK 0
#define WMI_SEND_NO_BUF 2
#define WMI_SEND_NO_PEER 14
#define WMI_SEND_NOT_FOR_HOST 17

/* ---- allocation by class ------------------------------------------------------ */

inline wmi_evt_buf *wlan_wmi_event_alloc_c0(uint32_t size) { return wmi_event_alloc(0, size); }
inline wmi_evt_buf *wlan_wmi_event_alloc_c2(uint32_t size) { return wmi_event_alloc(2, size); }
inline wmi_evt_buf *wlan_wmi_event_alloc_c3(uint32_t size) { return wmi_event_alloc(3, size); }
inline wmi_evt_buf *wlan_wmi_event_alloc_c4(uint32_t size) { return wmi_event_alloc(4, size); }
