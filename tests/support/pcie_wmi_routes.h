// Command ids of the PCIe-radio image's WMI tables after WLAN main init
// (and before WMI init), and whether the dispatcher hands each to a
// handler: a command of every table the main init registers but the
// factory-test one (whose 0x1D002 the dispatcher hands to its own hook
// first), ids that follow on and ids of other groups in one table, the
// gaps of a table, a command two tables could hold.  The in-process test
// of the tables and the host's end-to-end one share them.
#pragma once

#include <cstdint>

namespace pcie_wmi_routes {

struct row {
    uint32_t id;
    bool routed;
};

inline constexpr row rows[] = {
    /* the first module's table */
    {0x21002, true},
    /* vdev: the 0x50xx run and the vdev commands of other groups */
    {0x5001, true},
    {0x5038, true},
    {0x48008, true},
    {0x1F007, true},
    {0x5039, false},
    /* peer: 0x6001-0x6025 without 0x6011-0x6018 and 0x6022 */
    {0x6001, true},
    {0x6010, true},
    {0x6011, false},
    {0x6018, false},
    {0x6019, true},
    {0x6022, false},
    {0x6025, true},
    {0x6026, false},
    /* scan: 0x3001-0x3008 without 0x3005 */
    {0x3004, true},
    {0x3005, false},
    {0x3008, true},
    /* the tables of 0x27001 (with ids of another group) and 0x7001 (whose
     * 0x7001 and 0x7006 the dispatcher hands to its own hooks first) */
    {0x27003, true},
    {0x27002, false},
    {0x14004, true},
    {0x7004, true},
    {0x700E, true},
    /* the unit-test command in its slot, management transmit */
    {0x1F003, true},
    {0x7008, true},
    {0x7009, true},
    /* power save's table holds 0x5035, CSA's 0x5036 */
    {0x5035, true},
    {0x5036, true},
    {0x8003, false},
    {0x8006, true},
    /* one-command and short tables of the middle slots */
    {0xE001, true},
    {0xE002, false},
    {0xA003, true},
    {0x35001, true},
    {0xA008, true},
    {0xA009, false},
    /* beacon offload, regulatory database and its 11d table */
    {0x12001, true},
    {0x12003, false},
    {0x3A001, true},
    {0x3A002, true},
    {0x3A005, true},
    {0x3A006, false},
    /* the offloads of the later slots */
    {0x33002, true},
    {0x2A001, true},
    {0xD003, true},
    {0x700D, true},
    {0x18001, true},
    {0x700C, true},
    {0x2A003, true},
    {0x40002, true},
    {0x22002, true},
    {0x1A002, true},
    {0x1E003, true},
    {0x1D017, true},
    {0x16011, true},
    {0x44001, true},
    /* pdev: its listed ids only, and the multiple pdev/vdev command */
    {0x4004, true},
    {0x32006, true},
    {0x1D01F, true},
    {0x4011, false},
    {0x4054, false},
    /* the log configuration: no table before WMI init, and four bytes are
     * short of its fixed TLV after it */
    {0x1D003, false},
};

}  // namespace pcie_wmi_routes
