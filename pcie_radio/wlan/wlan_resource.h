/*
 * The WLAN module init and resource init of the PCIe-radio image (source
 * wlan_resource), run by the host's WMI init on the thread of the WMI
 * init command.  The resource init sets up the event tracer and tells the
 * host where its remote ring lies with WMI event 0x16005 {tag 0x18D,
 * length 8: the low word of the ring's bus address, its size in bytes}; no
 * soc, pdev or module is attached yet.
 */
#pragma once

#include <cstdint>

struct wlan_dev;

/* 0, or -1 when the tracer cannot be set up (nothing is sent). */
int wlan_resource_init(wlan_dev *dev, const uint8_t *hw_mode, uint32_t hw_mode_len, uint32_t n_freq,
                       const uint8_t *freq);
/* The module init: the resource init, then the module attaches (none
 * yet).  Returns 0; the resource init's failure is not the host's. */
uint32_t wlan_module_init(wlan_dev *dev, uint32_t n_chunks, const uint8_t *chunks, const uint8_t *hw_mode,
                          uint32_t hw_mode_len, uint32_t n_freq, const uint8_t *freq);
