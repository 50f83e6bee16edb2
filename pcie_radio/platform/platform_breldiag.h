/*
 * Register and memory access of the PCIe-radio image (source
 * platform_breldiag): the firmware service's requests 0x30 (read) and 0x31
 * (write) and the access engine they share.  Memory types 0 to 63 address
 * chip registers through the main register window; any other type
 * addresses firmware memory, which must lie inside one row of the region
 * table.  The access runs on WLAN RT0 (message 43) when that thread
 * exists, otherwise in place on the platform thread.
 */
#pragma once

#include <cstdint>

#include "core/zeph/zeph_csi.h"

#define PLAT_BRELDIAG_ERR_TOO_LONG 19u
#define PLAT_BRELDIAG_ERR_EMPTY 17u
#define PLAT_BRELDIAG_ERR_ALIGN 1u
#define PLAT_BRELDIAG_REG_TYPES 64u
#define PLAT_MSG_BRELDIAG 43u

int platform_proc_breldiag_read_req(uint32_t msg_id, zeph_csi_txn_handle txn, const void *req, uint32_t len);
int platform_proc_breldiag_write_req(uint32_t msg_id, zeph_csi_txn_handle txn, const void *req, uint32_t len);
/* 1 for memory, 0 for chip registers. */
uint32_t plat_breldiag_mem_type_is_memory(uint32_t mem_type);
/* Performs the access (read flag 1) of len bytes at addr: the bytes moved,
 * 0 when the whitelist refuses the range. */
uint32_t plat_breldiag_proc_read_req(uint32_t read, uint32_t mem_type, uint32_t addr, uint32_t len, uint8_t *data);
/* Message 43 on RT0: a is the access record. */
void plat_breldiag_msg_handler(void *arg, uint64_t a, uint64_t b, uint64_t c);
