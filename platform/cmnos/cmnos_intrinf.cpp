/*
 * Interrupt attachment of the WLAN code (source name cmnos_intrinf).
 *
 * The configuration table names every cmnos interrupt id's controller
 * line and flags.  The thread loop reads it after each signal handler to
 * decide whether to acknowledge the interrupt bound to the bit; that read
 * never fails (ids outside the table read as unused rows).
 *
 * This first form holds the table and the trigger query the loop needs;
 * registration with the interrupt controller, the private service threads,
 * the statistics and the multiplexer are completed by this module's own
 * work.  The table is read-only here, so it needs no lock.
 */
#include "platform/cmnos/cmnos_intrinf.h"

#include "platform/cmnos/cmnos_thread.h"

#define R(line, flags, route) {(uint16_t)(line), (uint16_t)(flags), 0, (route)}
#define NONE 0xFFFFFFFFu
#define RT(group, bit) (((uint32_t)(group) << 5) | (uint32_t)(bit))

static cmnos_intr_cfg cmnos_intr_cfg_tbl[CMNOS_INTR_MAX] = {
    /* 0 */ R(0, 0, NONE),          R(10, 0x0, NONE),        R(0, 0, NONE),
    /* 3 */ R(0, 0, NONE),          R(19, 0x4, RT(0, 9)),    R(20, 0x4, RT(0, 10)),
    /* 6 */ R(32, 0x1, NONE),       R(33, 0x1, NONE),        R(117, 0x4, RT(2, 18)),
    /* 9 */ R(53, 0x1, NONE),       R(54, 0x1, NONE),        R(35, 0x49, NONE),
    /* 12 */ R(43, 0x49, NONE),     R(34, 0x1, NONE),        R(42, 0x1, NONE),
    /* 15 */ R(36, 0x1, NONE),      R(44, 0x1, NONE),        R(146, 0x4004, RT(3, 15)),
    /* 18 */ R(145, 0x4, RT(3, 14)), R(159, 0x404C, RT(3, 28)), R(158, 0x4004, RT(3, 27)),
    /* 21 */ R(119, 0x4004, RT(2, 20)), R(163, 0x4004, RT(4, 0)), R(137, 0x4004, RT(3, 6)),
    /* 24 */ R(120, 0x4, RT(2, 21)), R(121, 0x4, RT(2, 22)), R(140, 0x4, RT(3, 9)),
    /* 27 */ R(153, 0x4004, RT(3, 22)), R(161, 0x4004, RT(3, 30)), R(241, 0x4003, RT(6, 21)),
    /* 30 */ R(242, 0x4003, RT(6, 22)), R(243, 0x4003, RT(6, 23)), R(244, 0x4003, RT(6, 24)),
    /* 33 */ R(255, 0x4004, RT(7, 3)), R(246, 0x4003, RT(6, 26)), R(173, 0x1, NONE),
    /* 36 */ R(147, 0x4004, RT(3, 16)), R(80, 0x3, RT(1, 13)), R(81, 0x3, RT(1, 14)),
    /* 39 */ R(82, 0x3, RT(1, 15)), R(83, 0x3, RT(1, 16)), R(88, 0x3, RT(1, 21)),
    /* 42 */ R(89, 0x3, RT(1, 22)), R(90, 0x3, RT(1, 23)), R(91, 0x3, RT(1, 24)),
    /* 45 */ R(0, 0, NONE),         R(0, 0, NONE),           R(0, 0, NONE),
    /* 48 */ R(0, 0, NONE),         R(0, 0, NONE),           R(22, 0x4, RT(0, 9)),
    /* 51 */ R(289, 0x1, NONE),     R(0, 0, NONE),           R(0, 0, NONE),
    /* 54 */ R(50, 0x1, NONE),      R(51, 0x1, NONE),        R(52, 0x1, NONE),
    /* 57 */ R(0, 0, NONE),         R(0, 0, NONE),           R(0, 0, NONE),
    /* 60 */ R(0, 0, NONE),         R(0, 0, NONE),           R(0, 0, NONE),
    /* 63 */ R(0, 0, NONE),         R(0, 0, NONE),           R(0, 0, NONE),
    /* 66 */ R(0, 0, NONE),         R(0, 0, NONE),           R(38, 0x1, NONE),
    /* 69 */ R(39, 0x1, NONE),      R(40, 0x1, NONE),        R(41, 0x1, NONE),
    /* 72 */ R(46, 0x1, NONE),      R(47, 0x1, NONE),        R(48, 0x1, NONE),
    /* 75 */ R(49, 0x1, NONE),
};

#undef R
#undef NONE
#undef RT

const cmnos_intr_cfg *cmnos_intr_cfg_get(uint32_t id)
{
    if (id >= CMNOS_INTR_MAX)
        return nullptr;
    return &cmnos_intr_cfg_tbl[id];
}

uint32_t cmnos_intr_trigger_get(uint32_t id, uint32_t *private_ist, uint32_t *stack_flags)
{
    const cmnos_intr_cfg *row = cmnos_intr_cfg_get(id);
    uint32_t flags = row ? row->flags : 0;
    uint32_t code = flags & 7;
    if (private_ist)
        *private_ist = (flags & CMNOS_INTR_CFG_PRIVATE_IST) ? 1 : 0;
    if (stack_flags)
        *stack_flags = flags & 0xF0;
    return (code >= 1 && code <= 3) ? code + 1 : 5;
}
