/*
 * Test seams of the PCIe-radio image's chip-information client.
 */
#pragma once

#include <cstdint>

/* Reads one property of the chip's device configuration: 0 and *value, or
 * non-zero when the property is missing.  The client reads through this
 * pointer; tests put a reader of their own in its place. */
typedef int32_t (*chipinfo_prop_reader)(const char *name, uint32_t *value);
extern chipinfo_prop_reader chipinfo_prop_read;
/* The reader of the device configuration the client starts with. */
int32_t chipinfo_prop_read_devcfg(const char *name, uint32_t *value);
/* Forgets the identity record, the domain id and the driver handle. */
void chipinfo_local_reset(void);
