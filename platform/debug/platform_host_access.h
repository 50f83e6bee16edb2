/*
 * Host register and memory access ("breldiag"): the host's debugging tools
 * read and write target registers and memory through the firmware
 * service's requests 0x30 (read) and 0x31 (write).
 *
 * The service's dispatcher calls the handlers on the platform thread; each
 * answers its transaction and returns the status of the answer.  The host's
 * offsets and lengths are not trusted.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "core/zeph/zeph_csi.h"
#include "platform/service/wlfw_service_v01.h"

/* Error answers of the access requests. */
#define PLAT_BRELDIAG_ERR_MISSING 48u
#define PLAT_BRELDIAG_ERR_TOO_LONG 19u
#define PLAT_BRELDIAG_ERR_EMPTY 17u
#define PLAT_BRELDIAG_ERR_ALIGN 1u
/* A read of this memory type answers the number of memory regions. */
#define PLAT_BRELDIAG_MEM_TYPE_REGION_COUNT 0x44u
#define PLAT_BRELDIAG_REGION_COUNT 17u

/* req null means a missing request. */
int plat_breldiag_read_req(zeph_csi_txn_handle txn, const wlfw_athdiag_read_req_msg *req);
int plat_breldiag_write_req(zeph_csi_txn_handle txn, const wlfw_athdiag_write_req_msg *req);

/* A read of this memory type answers the first word of each region row. */
#define PLAT_BRELDIAG_MEM_TYPE_REGION_TABLE 0x41u
/* Memory types up to this one address the register window by offset. */
#define PLAT_BRELDIAG_MEM_TYPE_REG_MAX 63u
#define PLAT_BRELDIAG_REG_BASE WLSX_BASE_ADDR
#define PLAT_BRELDIAG_REG_OFFSET_MASK 0xFFFFFFu
/* The message that runs an access on WLAN thread 1. */
#define PLAT_BRELDIAG_MSG_ID 42u
#define PLAT_BRELDIAG_THREAD_ID 1u
#define PLAT_BRELDIAG_WHITE_LIST_SIZE 16u

/* Access kinds. */
#define PLAT_BRELDIAG_WRITE 0u
#define PLAT_BRELDIAG_READ 1u

/* Adds [start, end) to the first free whitelist entry (an empty range takes
 * none); when none is free, logs and adds nothing.  False when not added. */
bool plat_breldiag_white_list_add(uint32_t start, uint32_t end);
/* True when [addr, addr + len) lies inside one whitelisted range (the
 * region table's rows are taken in first). */
bool plat_breldiag_white_list_check(uint32_t addr, uint32_t len);
/* Runs an access of len bytes (in words, at least one) at addr, whose
 * address space the caller has checked, into or from data: on WLAN thread 1
 * when it exists and the platform sends accesses there, else in place.
 * Returns the bytes transferred (-1 for a write to address 0). */
int32_t plat_breldiag_proc_read_req(uint32_t kind, uint32_t mem_type, uint32_t addr, uint32_t len,
                                    uint8_t *data);
/* Message 42 on WLAN thread 1: p1 is the access record; performs it and
 * tells the waiting thread. */
void plat_breldiag_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
