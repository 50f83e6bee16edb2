/*
 * Shared-memory client: items of the system-on-chip's shared memory, which
 * every processor sees, allocated and found through the root domain's
 * driver "/dev/smem".
 */
#pragma once

#include <cstddef>
#include <cstdint>

/* The request handed to the driver by pointer; the driver fills size (on
 * lookup) and addr. */
struct smem_request {
    uint16_t host;      /* always SMEM_HOST_ANY */
    uint16_t item;
    uint32_t size;
    uint32_t addr;
    uint32_t reserved;  /* 0 */
};
static_assert(sizeof(smem_request) == 16, "request layout the driver reads");
static_assert(offsetof(smem_request, item) == 2 && offsetof(smem_request, size) == 4 &&
                  offsetof(smem_request, addr) == 8 && offsetof(smem_request, reserved) == 12,
              "request layout the driver reads");

#define SMEM_HOST_ANY 0xFFFF
#define SMEM_KVI_ALLOC 256
#define SMEM_KVI_GET_ADDR 257
/* The only protection domain that reaches the driver. */
#define SMEM_KVI_PID 2

/* KVI handle of "/dev/smem"; 0 or below while not open. */
extern int32_t smem_handle;

/* Opens the driver (process id 2 only): 0, or the negative open result. */
int smem_kvi_user_init(void);
/* Init group 0: smem_kvi_user_init, result unused. */
void smem_init(void);

/* The item's address (allocated when new), or null when the driver is not
 * open, refuses, or the item number does not fit 16 bits. */
void *smem_alloc(uint32_t item, uint32_t size);
/* The item's address and *size, or null with *size 0. */
void *smem_get_addr(uint32_t item, uint32_t *size);
/* With a caller-built request: the driver's api_ret; 0 when the driver is
 * not open or the request is null. */
int32_t smem_alloc_ex(smem_request *req);
int32_t smem_get_addr_ex(smem_request *req);
