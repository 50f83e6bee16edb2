/*
 * The interrupt engine's constant data: its 241 descriptors, the 14 direct
 * lines and the 7 SRNG rows (see ie_mhi.h).
 *
 * The direct lines carry the ids of the direct rows; the copy engines'
 * ids 155 to 172 arrive on the direct group's bits 14 to 31; both are
 * routed direct and edge-triggered.  The SRNG rows' ids are routed to the
 * SRNG lines of the IRQ group, ids 35 to 52 (but 42, a direct line) to the
 * FIQ group, every other id to the IRQ group, all level-triggered.  The
 * engine's set-up (IE_InitTarget) fills the SRNG rows' MSI words; a
 * client's configuration changes a descriptor's trigger and flag, and the
 * direct handler resets a route of 6 to 0.
 */
#include "pcie_radio/platform/ie/ie_mhi.h"

namespace {

constexpr ie_direct_row k_direct[IE_DIRECT_ROWS] = {
    {0, 0},
    {0, 0},
    {2, 16},
    {0, 0},
    {4, 240},
    {5, 34},
    {6, 42},
    {0, 0},
    {8, 61},
    {9, 64},
    {10, 235},
    {11, 67},
    {12, 73},
    {13, 74},
};

ie_srng_row g_srng[IE_SRNG_ROWS] = {
    {14, 108, IE_SRNG_NONE, 0, 0, 0},
    {15, 109, 110, 0, 0, 0},
    {16, 126, IE_SRNG_NONE, 0, 0, 0},
    {17, 129, IE_SRNG_NONE, 0, 0, 0},
    {18, 135, IE_SRNG_NONE, 0, 0, 0},
    {19, 142, IE_SRNG_NONE, 0, 0, 0},
    {20, 147, 148, 0, 0, 0},
};

constexpr bool is_direct(uint32_t id)
{
    for (const ie_direct_row &r : k_direct)
        if (r.id == id && (r.line != 0 || r.id != 0))
            return true;
    return id >= IE_CE_FIRST_ID && id < IE_CE_FIRST_ID + (32 - IE_CE_FIRST_BIT);
}

constexpr bool is_srng(uint32_t id)
{
    constexpr uint32_t ids[] = {108, 109, 110, 126, 129, 135, 142, 147, 148};
    for (uint32_t s : ids)
        if (s == id)
            return true;
    return false;
}

struct desc_table {
    ie_irq_desc row[IE_NUM_INTERRUPTS];
};

constexpr desc_table make_desc()
{
    desc_table t{};
    for (uint32_t id = 0; id < IE_NUM_INTERRUPTS; id++) {
        ie_irq_desc &d = t.row[id];
        d.id = id;
        if (is_direct(id)) {
            d.route = IE_ROUTE_DIRECT;
            d.trigger = IE_TRIGGER_EDGE;
        } else {
            d.route = is_srng(id) ? IE_ROUTE_SRNG : (id >= 35 && id <= 52) ? IE_ROUTE_FIQ : IE_ROUTE_IRQ;
            d.trigger = IE_TRIGGER_LEVEL;
        }
    }
    return t;
}

desc_table g_desc = make_desc();

}  // namespace

ie_config_t ie_config = {
    IE_NUM_INTERRUPTS,
    g_desc.row,
    k_direct,
    IE_DIRECT_ROWS,
    {30, 3},
    {31, 4},
    g_srng,
    IE_SRNG_ROWS,
    {MHI_CLIENT_WLAN, 0},
};
