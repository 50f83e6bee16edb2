/*
 * The events that describe the PCIe-radio image to the host when HTC is
 * set up (source wlan_svc_events), in the WMI forms the host's decoders
 * read for either image: service available (event 3: the service groups
 * from id 128), service ready (event 1: the legacy service bitmap, the
 * board data's version words), its extension (0x4009: the hardware modes
 * and the MAC capability records of the device) and its second extension
 * (0x4022: no records of its own yet).
 *
 * The WLAN_HIF thread sends them at the host's HTC set-up complete.  A
 * sender that finds no event buffer records an error trace and sends
 * nothing; it returns false then.
 */
#pragma once

#include <cstdint>

struct wlan_dev;

#define WLAN_SVC_EXT_REC_BYTES 236u

bool wlan_wmi_service_available_event(wlan_dev *dev);
bool wlan_bdf_version_event(wlan_dev *dev);
/* Built in dev's extension buffer (false without one). */
bool wmi_service_ready_ext_event(wlan_dev *dev);
bool wmi_service_ready_ext2_event(wlan_dev *dev);
