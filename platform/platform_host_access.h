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

#include "core/zeph/zeph_csi.h"
#include "platform/wlfw_service_v01.h"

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
