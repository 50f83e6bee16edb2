/*
 * Stand-in of the root domain's DAL dispatcher "kvi_dal_dispatcher" (D12),
 * and what tests see of it.
 *
 * The image's remote device calls (core/dal/dal_remote.cpp) open the
 * dispatcher once, attach devices through it by id (129, 131) or by name
 * (132, 133) and then invoke methods 130-227 on the KVI handle each attach
 * returned: method 128 + k for interface slot k.  The numbers below are
 * the driver's own, as the root domain defines them; the image's remote
 * side keeps the same numbers in its own header.
 *
 * Devices served: "SystemTimer" (by name; the 19.2 MHz system counter,
 * read from kora_timer_get_ticks) and the ids 0x0200006F and 0x02000070,
 * which the platform and the bus-error handlers attach; their standard
 * operations answer 0 and their own operations -1 until their clients'
 * work gives them behaviour.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rootpd/rootpd.h"

/* The driver's descriptor, listed in the registry's table. */
extern const rootpd_driver rootpd_kvi_dal_dispatcher;

#define KVI_DAL_DISPATCHER_NAME "kvi_dal_dispatcher"

/* Dispatcher methods. */
enum : uint32_t {
    KVI_DAL_ATTACH = 129,           /* device id */
    KVI_DAL_ATTACH_EX = 131,        /* arg string, device id, client version */
    KVI_DAL_STRING_ATTACH = 132,    /* device name, name length without the zero */
    KVI_DAL_STRING_ATTACH_EX = 133, /* arg string, device name, client version */
};

/* Methods of a device handle: 128 + interface slot, slots 2 to 99. */
enum : uint32_t {
    KVI_DAL_METHOD_BASE = 128,
    KVI_DAL_SLOTS = 100,
    KVI_DAL_M_INIT = KVI_DAL_METHOD_BASE + 2,
    KVI_DAL_M_INFO = KVI_DAL_METHOD_BASE + 6, /* info record, size */
    KVI_DAL_M_SYS_REQUEST = KVI_DAL_METHOD_BASE + 8,
    KVI_DAL_M_FIRST_DEVICE_OP = KVI_DAL_METHOD_BASE + 9, /* the device's own slots from here */
};

/* The "SystemTimer" device: the 19.2 MHz counter, by interface slot. */
#define KVI_DAL_TIMETICK_DEVICE_NAME "SystemTimer"
#define KVI_DAL_TIMETICK_FREQ_HZ 19200000u
#define KVI_DAL_TIMETICK_VERSION 0x00010000u
enum : uint32_t {
    KVI_DAL_TIMETICK_SLOT_GET_FREQ = 9,             /* (u32 *freq) */
    KVI_DAL_TIMETICK_SLOT_GET = 10,                 /* (u32 *count) */
    KVI_DAL_TIMETICK_SLOT_GET_TIMETICK64 = 11,      /* (u64 *count) */
    KVI_DAL_TIMETICK_SLOT_CVT_TO_TIMETICK32 = 12,   /* (u32 time, unit, u32 *ticks) */
    KVI_DAL_TIMETICK_SLOT_CVT_FROM_TIMETICK32 = 13, /* (u32 ticks, unit, u32 *time) */
    KVI_DAL_TIMETICK_SLOT_CVT_TO_TIMETICK64 = 14,   /* (u64 time, unit, u64 *ticks) */
    KVI_DAL_TIMETICK_SLOT_CVT_FROM_TIMETICK64 = 15, /* (u64 ticks, unit, u64 *time) */
};
/* Units: ticks, microseconds, milliseconds, seconds. */
enum : uint32_t {
    KVI_DAL_TIMETICK_UNIT_TICK = 0,
    KVI_DAL_TIMETICK_UNIT_USEC = 1,
    KVI_DAL_TIMETICK_UNIT_MSEC = 2,
    KVI_DAL_TIMETICK_UNIT_SEC = 3,
};

/* One invocation, as the dispatcher or a device handle received it. */
struct rootpd_dal_invocation {
    bool on_dispatcher = false; /* else on a device's handle */
    int handle = 0;             /* the device's KVI handle (0 on the dispatcher) */
    std::string device;         /* the device's name, or "0x%08x" of its id */
    uint32_t method = 0;
    std::vector<uint32_t> args; /* every word passed */
    std::string name;           /* attaches by name: the name read through the pointer */
    std::string arg_string;     /* 131 and 133: the arg string, when not null */
    int result = 0;
};

struct rootpd_dal_state {
    uint32_t dispatcher_opens = 0;
    uint32_t dispatcher_closes = 0;
    uint32_t opens_held = 0;       /* dispatcher opens waiting at the gate now */
    uint32_t device_attaches = 0;  /* device handles handed out */
    uint32_t device_detaches = 0;  /* device handles closed */
    uint32_t invocations = 0;      /* every invocation, including those the log dropped */
    /* The latest invocations, oldest first (at most 256 are kept). */
    std::vector<rootpd_dal_invocation> log;
};

/* A copy of what the dispatcher has recorded. */
rootpd_dal_state rootpd_dal_state_get(void);
/* Forgets the counters and the log (open handles stay valid). */
void rootpd_dal_reset(void);
/* While held, every open of the dispatcher waits at a gate inside the
 * driver (counted in opens_held) until released. */
void rootpd_dal_hold_opens(bool hold);
