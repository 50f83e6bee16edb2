/*
 * Process-information client: this protection domain's side of the root
 * domain's process-information driver "/dev/procinfo".
 *
 * Start-up opens the driver (procinfo_init, init group 0) and caches the
 * process id and the start-up thread's name; other users read and write
 * three named values (name types 0, 1 and 2) through the cache.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#define PROCINFO_DEV "/dev/procinfo"
#define PROCINFO_NAME_LEN 64u
#define PROCINFO_METHOD 0x100u

/* The cache: one static instance. */
struct procinfo_cache {
    uint32_t pid;
    char names[3][PROCINFO_NAME_LEN]; /* empty: not set */
};
static_assert(sizeof(procinfo_cache) == 4 + 3 * 64, "procinfo cache layout");

extern procinfo_cache procinfo_info;
/* The driver handle: -1 until opened. */
extern int32_t procinfo_handle;

void procinfo_init(void);
/* Operation 0..2 on name type 0..2: the driver's result as a signed byte,
 * -2 for bad arguments. */
int8_t procinfo_set(uint32_t op, uint32_t type, const char *data, uint32_t length);
/* 0 with the name in buf, -1 not set (or nothing copied), -2 bad
 * arguments, -4 name type 3. */
int procinfo_get(uint32_t type, char *buf, uint32_t length);
/* The close's result as a signed byte. */
int8_t procinfo_deinit(void);
