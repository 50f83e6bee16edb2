/*
 * Stand-in of the root domain's shared-memory driver "/dev/smem", and what
 * tests see of it.
 *
 * The image's shared-memory client (core/smem/smem.cpp) opens it without
 * arguments and invokes 256 (allocate) and 257 (look up) with two words:
 * the address of a 16-byte request {host u16, item u16, size u32, address
 * u32, reserved u32} and the address of a 32-bit result (api_ret) that the
 * driver writes.  The invocation's own result is 0 when the driver could
 * act at all; a refusal goes into api_ret.
 *
 * On the target the driver hands out items of the system-on-chip's shared
 * memory, which other processors read; here an item is a zeroed block of
 * this process that tests read back.  Item 469 (the image-version table,
 * 4096 bytes) exists from the start, as the boot chain has made it before
 * the image runs.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "rootpd/rootpd.h"

extern const rootpd_driver rootpd_smem;

enum : uint32_t {
    ROOTPD_SMEM_ALLOC = 256,
    ROOTPD_SMEM_GET_ADDR = 257,
};
/* api_ret values of a refusal. */
enum : int32_t {
    ROOTPD_SMEM_ERR_NOT_FOUND = 1,   /* lookup of an item nobody allocated */
    ROOTPD_SMEM_ERR_SIZE = 2,        /* allocation of an item with another size */
    ROOTPD_SMEM_ERR_INVALID = 3,     /* bad host or size */
};
constexpr uint16_t ROOTPD_SMEM_IMAGE_VERSION_ITEM = 469;
constexpr uint32_t ROOTPD_SMEM_IMAGE_VERSION_SIZE = 4096;
/* Largest item the stand-in hands out. */
constexpr uint32_t ROOTPD_SMEM_MAX_ITEM_SIZE = 1u << 20;

/* One invocation as the driver received it (the request as it came in). */
struct rootpd_smem_call {
    uint32_t method = 0;
    uint16_t host = 0;
    uint16_t item = 0;
    uint32_t size = 0;
    uint32_t addr = 0;
    uint32_t reserved = 0;
    int32_t api_ret = 0;   /* what the driver answered in api_ret */
};

/* Back to the start: only item 469, zeroed; no recorded calls, no
 * failures armed, open count 0. */
void rootpd_smem_reset(void);
/* The next opens return rc (< 0) until cleared with 0. */
void rootpd_smem_fail_open(int rc);
/* The next invocation returns kvi_ret (nonzero) without acting, once. */
void rootpd_smem_fail_invoke(int kvi_ret);
/* Creates (or replaces) an item of size zeroed bytes. */
void rootpd_smem_set_item(uint16_t item, uint32_t size);
void rootpd_smem_remove_item(uint16_t item);
/* The item's bytes as the other processors would read them; empty when
 * the item does not exist. */
std::vector<uint8_t> rootpd_smem_item_bytes(uint16_t item);
/* Address of the item's memory, 0 when it does not exist. */
uint32_t rootpd_smem_item_addr(uint16_t item);
std::vector<rootpd_smem_call> rootpd_smem_calls(void);
uint32_t rootpd_smem_opens(void);
