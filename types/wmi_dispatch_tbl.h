/*
 * The records of a WMI command table: the parsed-command entry a handler
 * receives, the handler, and the table of handlers a module registers with
 * the WMI dispatch (hostif/wmi/wmi_dispatch.h) together with its execution
 * mode.  Modules below the host interface define their tables with them.
 */
#pragma once

#include <cstdint>

/* Table execution modes. */
#define WMI_EXEC_MODE_INLINE0 0u
#define WMI_EXEC_MODE_INLINE 1u
#define WMI_EXEC_MODE_BE 2u
#define WMI_EXEC_MODE_OFFLOADS 3u

/* One entry of the parsed-command table: {value address (null for an
 * empty variable field), element count, padded in place}. */
struct wmi_parsed_ent {
    void *value;
    uint32_t count;
    uint32_t padded;
};
static_assert(sizeof(wmi_parsed_ent) == 12, "parsed entry is three words");

/* (0, command id, TLV array, payload length) */
typedef void (*wmi_cmd_handler_t)(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);

struct wmi_dispatch_entry {
    wmi_cmd_handler_t handler;
    uint32_t cmd_id;
    uint16_t min_len; /* 0: any */
    uint16_t pad;
};
static_assert(sizeof(void *) != 4 || sizeof(wmi_dispatch_entry) == 12, "entry is 12 bytes");

struct wmi_dispatch_tbl {
    wmi_dispatch_tbl *next;
    uint32_t lowest_id;
    uint32_t highest_id;
    uint32_t count;
    const wmi_dispatch_entry *entries;
    uint32_t exec_mode;
};
