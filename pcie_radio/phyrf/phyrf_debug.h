/*
 * The PHY debug capture the MAC layer asks for when a break on an
 * interrupt matches.  The baseband component runs the capture; the PHY
 * layer keeps the number of requests and the PHY record last named.
 */
#pragma once

#include <cstdint>

struct phyrf_debug_state {
    uint32_t captures;
    const void *last_phy;
    /* Run by the capture when set (a debugger's hook: it may clear the
     * break). */
    void (*on_capture)(void);
    /* The component's debug register select word. */
    uint32_t dbg_select;
};
extern phyrf_debug_state phyrf_debug;

void phyrf_debug_BbDebugCmdD00_k6(const void *phy);
