/*
 * The WLAN soc initialisation of the PCIe-radio image (source wlan_soc):
 * sets up the event tracer and tells the host where its remote ring lies
 * with WMI event 0x16005 {tag 0x18D, length 8: the low word of the ring's
 * bus address, its size in bytes}.  It runs on WLAN_HIF at the host's HTC
 * set-up complete, once per WLAN start; it registers no error hooks.
 */
#pragma once

#include <cstdint>

/* 0, or -1 when the tracer cannot be set up (nothing is sent). */
int wlan_soc_init(void);
