/*
 * WMI: the command dispatcher and the event senders of the host interface.
 *
 * So far the least form that the binary log needs: a command table can be
 * registered and a command dispatched through it, and the log-buffer event
 * (0x1D011) and the flush-complete event (0x1D013) write their headers and
 * record what they were given.  The WMI transport over HTC completes them.
 */
#pragma once

#include <cstdint>

#include "platform/dbglog.h"

#define WMI_DBGLOG_EVENTID 0x1D011u
#define WMI_DEBUG_MESG_FLUSH_COMPLETE_EVENTID 0x1D013u
#define WMI_TLV_TAG_DBGLOG_ARRAY 0x11u

/* One entry of the parsed-command table: {value address (null for an
 * empty variable field), element count, padded in place}. */
struct wmi_parsed_ent {
    void *value;
    uint32_t count;
    uint32_t padded;
};
static_assert(sizeof(wmi_parsed_ent) == 12, "parsed entry is three words");

typedef int (*wmi_cmd_handler_t)(uint32_t cmd_id, wmi_parsed_ent *parsed);

struct wmi_dispatch_entry {
    wmi_cmd_handler_t handler;
    uint32_t cmd_id;
};

struct wmi_dispatch_table {
    wmi_dispatch_table *next;
    uint32_t lowest_id;
    uint32_t highest_id;
    uint32_t count;
    const wmi_dispatch_entry *entries;
    uint32_t exec_mode;
};

/* Links a static table into the dispatcher; a table already linked stays
 * where it is. */
void wmi_register_dispatch_table(wmi_dispatch_table *tbl);
/* Runs the handler of cmd_id; -1 when no table holds it. */
int wmi_dispatch_cmd(uint32_t cmd_id, wmi_parsed_ent *parsed);
/* Forgets every registered table (tests, WLAN restart). */
void wmi_dispatch_reset(void);

/* Sends one log buffer as event 0x1D011 in place: word 3 gets the TLV
 * header (tag 0x11, byte count from word 4 on, rounded to 4), word 4 the
 * dropped count.  done(desc) runs when the host has the buffer. */
void wmi_dbglog_event(wlan_log_done_fn_t done, wlan_log_buf_desc *desc, uint32_t bytes,
                      uint32_t dropped);
/* Sends the flush-complete event; done runs when it is sent. */
void wlan_debug_mesg_flush_complete(uint32_t reason, uint8_t *evt_buf);

/* What the senders were given, for whoever watches the host side before
 * the transport exists (tests).  The observer runs on the sender's thread. */
struct wmi_dbglog_call {
    wlan_log_done_fn_t done;
    wlan_log_buf_desc *desc;
    uint32_t bytes;
    uint32_t dropped;
};
typedef void (*wmi_dbglog_observer_t)(const wmi_dbglog_call *call);
typedef void (*wmi_flush_observer_t)(uint32_t reason, uint32_t wire_reason);
void wmi_dbglog_observer_set(wmi_dbglog_observer_t fn);
void wmi_flush_observer_set(wmi_flush_observer_t fn);
