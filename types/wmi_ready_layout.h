/*
 * The WMI ready event (event 2) as both images lay it out and the host
 * reads it: a fixed TLV of WMI_READY_FIXED_LEN bytes, then an array TLV of
 * 8-byte MAC addresses in WMI form.  Offsets count from the event's first
 * byte (the fixed TLV's header).
 */
#pragma once

#include <cstdint>

#define WMI_READY_FIXED_TAG 0x23u
#define WMI_READY_FIXED_LEN 76u
#define WMI_READY_BASE_BYTES 84u /* plus 8 per MAC address of the array */
#define WMI_READY_VERSION0 0x01000000u
#define WMI_READY_VERSION1 0x5F4u
/* The 16-byte ABI namespace field holds this string, zero-padded. */
#define WMI_READY_NAMESPACE "JDV_ML"

#define WMI_READY_OFF_VERSION0 0x04u
#define WMI_READY_OFF_VERSION1 0x08u
#define WMI_READY_OFF_NAMESPACE 0x0Cu
#define WMI_READY_NAMESPACE_BYTES 16u
#define WMI_READY_OFF_MAC 0x1Cu /* two words */
#define WMI_READY_OFF_STATUS 0x24u
/* 0x28: a zero word */
#define WMI_READY_OFF_NUM_MACS 0x2Cu
#define WMI_READY_OFF_PEERS 0x30u
#define WMI_READY_OFF_EXTRA_PEERS 0x34u
#define WMI_READY_OFF_AST 0x38u
#define WMI_READY_OFF_ARRAY 0x50u
#define WMI_READY_ARRAY_TAG 0x13u
