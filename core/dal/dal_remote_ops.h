/*
 * Numbers of the remote device calls of the image's remote side
 * (dal_remote.cpp, the "SystemTimer" client calls of dal_timetick.h), as
 * the root domain's dispatcher defines them.
 *
 * The image opens the KVI device "kvi_dal_dispatcher" once and invokes one
 * of four attach methods on it; each returns the KVI handle of the attached
 * remote device.  Interface slot k (k >= 2) of a remote handle invokes
 * method 128 + k on that device handle, passing the argument words that
 * follow the handle (a 64-bit argument is two words, low word first).
 * Plain constants only.
 */
#pragma once

#include <cstdint>

#define DAL_REMOTE_DISPATCHER_NAME "kvi_dal_dispatcher"

/* Dispatcher methods. */
enum : uint32_t {
    DAL_REMOTE_ATTACH = 129,            /* device id */
    DAL_REMOTE_ATTACH_EX = 131,         /* arg string, device id, client version */
    DAL_REMOTE_STRING_ATTACH = 132,     /* device name, name length without the zero */
    DAL_REMOTE_STRING_ATTACH_EX = 133,  /* arg string, device name, client version */
};

/* Slot k of a remote handle invokes DAL_REMOTE_METHOD_BASE + k. */
enum : uint32_t {
    DAL_REMOTE_METHOD_BASE = 128,
    DAL_REMOTE_SLOTS = 100,
    DAL_REMOTE_FIRST_FORWARDED_SLOT = 2, /* slots 0 and 1 return -1 locally */
    DAL_REMOTE_MAX_WORDS = 10,           /* argument words after the handle */
};

/* Standard slots as methods of a remote device handle. */
enum : uint32_t {
    DAL_REMOTE_M_INIT = DAL_REMOTE_METHOD_BASE + 2,          /* 130 */
    DAL_REMOTE_M_DEINIT = DAL_REMOTE_METHOD_BASE + 3,        /* 131 */
    DAL_REMOTE_M_OPEN = DAL_REMOTE_METHOD_BASE + 4,          /* 132: mode */
    DAL_REMOTE_M_CLOSE = DAL_REMOTE_METHOD_BASE + 5,         /* 133 */
    DAL_REMOTE_M_INFO = DAL_REMOTE_METHOD_BASE + 6,          /* 134: info record, size */
    DAL_REMOTE_M_POWER_EVENT = DAL_REMOTE_METHOD_BASE + 7,   /* 135: command, domain */
    DAL_REMOTE_M_SYS_REQUEST = DAL_REMOTE_METHOD_BASE + 8,   /* 136: six words */
    DAL_REMOTE_M_FIRST_DEVICE_OP = DAL_REMOTE_METHOD_BASE + 9, /* 137: device operation 0 */
};

/* ---- the "SystemTimer" device ------------------------------------------------
 * Served in the root domain and attached by name.  Its own operations, as
 * interface slots (method = 128 + slot).  Units: 0 ticks, 1 microseconds,
 * 2 milliseconds, 3 seconds.  The counter runs at 19.2 MHz. */
#define DAL_TIMETICK_DEVICE_NAME "SystemTimer"
#define DAL_TIMETICK_FREQ_HZ 19200000u
#define DAL_TIMETICK_VERSION 0x00010000u

enum : uint32_t {
    DAL_TIMETICK_SLOT_GET_FREQ = 9,             /* (u32 *freq) */
    DAL_TIMETICK_SLOT_GET = 10,                 /* (u32 *count): low word of the counter */
    DAL_TIMETICK_SLOT_GET_TIMETICK64 = 11,      /* (u64 *count) */
    DAL_TIMETICK_SLOT_CVT_TO_TIMETICK32 = 12,   /* (u32 time, unit, u32 *ticks) */
    DAL_TIMETICK_SLOT_CVT_FROM_TIMETICK32 = 13, /* (u32 ticks, unit, u32 *time) */
    DAL_TIMETICK_SLOT_CVT_TO_TIMETICK64 = 14,   /* (u64 time, unit, u64 *ticks) */
    DAL_TIMETICK_SLOT_CVT_FROM_TIMETICK64 = 15, /* (u64 ticks, unit, u64 *time) */
};

enum : uint32_t {
    DAL_TIMETICK_UNIT_TICK = 0,
    DAL_TIMETICK_UNIT_USEC = 1,
    DAL_TIMETICK_UNIT_MSEC = 2,
    DAL_TIMETICK_UNIT_SEC = 3,
};
