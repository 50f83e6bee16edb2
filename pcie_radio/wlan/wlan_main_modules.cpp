/*
 * The WLAN modules' registrations of WLAN main init (see
 * wlan_main_modules.h).
 */
#include "pcie_radio/wlan/wlan_main_modules.h"

#include <cstddef>

#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "pcie_radio/wlan/wlan_dev.h"
#include "pcie_radio/wlan/wlan_wmi_attach.h"

// Fills static tables of WMI command ids and hands them to the WMI dispatcher in the sequence
// fixed by wlan_main_modules_register, with the service bits set in between. A registration
// empties its slot of g_tables, appends the ids bound to cmd_accept and publishes the slot's tbl
// member. Two steps rest on earlier work: wlan_peer_init and wlan_mgmt_tx_wmi_register use
// g_wlan_dev instead of a parameter, so it has to be set first, and the management hooks and the
// beacon module id go to the offload manager, which has to be attached by then.
uint32_t wlan_vdev_stop_down_del_calls[2];

namespace {

/* A module's commands: each is accepted and left. */
int cmd_accept(void *, uint32_t, const uint8_t *, uint32_t) { return 0; }

/* The offload manager's hooks: no offload takes a frame yet. */
uint32_t mgmt_rx_hook(void *, const uint8_t *, uint32_t) { return 0; }
void mgmt_txcomp_hook(void *, uint32_t) {}

/* One registered table: up to 64 entries (the vdev table's count), its ids in
 * the order given. */
struct cmd_table {
    wmi_pcie_entry entries[64];
    wmi_pcie_dispatch_tbl tbl;
    uint32_t n;

    void add(uint32_t id)
    {
        // A full table takes no more: the id is dropped without a trace and n stays at 64, so a
        // longer id list needs a larger array first.
        if (n < sizeof entries / sizeof entries[0])
            entries[n++] = {id, cmd_accept, 0};
    }
    void add_range(uint32_t first, uint32_t last)
    {
        for (uint32_t id = first; id <= last; id++)
            add(id);
    }
    /* Its link stays as it is: the table may be in the list already. */
    void reg()
    {
        // The dispatcher gets the address of tbl, and tbl points into this same object's entries,
        // so a registered table must stay where it is and must not be copied elsewhere.
        tbl.count = n;
        tbl.entries = entries;
        wmi_register_dispatch_table(&tbl);
    }
};

/* The tables in registration order; each WLAN start fills them afresh. */
enum : uint32_t {
    T_21001,
    T_VDEV,
    T_PEER,
    T_SCAN,
    T_27001,
    T_UNIT_TEST,
    T_7001,
    T_MGMT_TX_7008,
    T_MGMT_TX_7009,
    T_9001,
    T_E001,
    T_8001,
    T_A001,
    T_BEACON,
    T_35001,
    T_REGDB,
    T_A005,
    T_33001,
    T_2A001,
    T_7003,
    T_3A002,
    T_18001,
    T_700C,
    T_40001,
    T_22001,
    T_CSA,
    T_1E003,
    T_1D017,
    T_UTF,
    T_44001,
    T_COUNT
};
// Static storage keeps the tables alive after registration, and one fixed slot per T_ value lets a
// later WLAN start refill the same object instead of adding another.
cmd_table g_tables[T_COUNT];

// Resets the fill count alone: tbl keeps the previous count until reg copies n into it, so a
// refill has to end with reg.
cmd_table &fresh(uint32_t which)
{
    g_tables[which].n = 0;
    return g_tables[which];
}

void reg_ids(uint32_t which, std::initializer_list<uint32_t> ids)
{
    cmd_table &t = fresh(which);
    for (uint32_t id : ids)
        t.add(id);
    t.reg();
}

void svcs(wlan_dev *dev, std::initializer_list<uint32_t> ids)
{
    for (uint32_t s : ids)
        wlan_wmi_service_set(dev, s);
}

/* The ids of the vdev table: 0x5001 to 0x5038 but for those other tables
 * own (0x5022 the pdev table's, 0x5035 power save's, 0x5036 CSA's), and
 * the vdev commands of other groups. */
void vdev_table(void)
{
    cmd_table &t = fresh(T_VDEV);
    for (uint32_t id = 0x5001; id <= 0x5038; id++)
        if (id != 0x5022 && id != 0x5035 && id != 0x5036)
            t.add(id);
    // The range above leaves 56 - 3 = 53 ids and this list adds 11, together 64, which is exactly
    // the capacity of a table: one further id would be dropped by add.
    for (uint32_t id :
         {0x15001u, 0x15002u, 0x1D006u, 0x1D007u, 0x1C005u, 0x16003u, 0x1D013u, 0x1D00Fu, 0xB011u, 0x1F007u, 0x48008u})
        t.add(id);
    t.reg();
}

}  // namespace

// Counter 0 belongs to message 8 and counter 1 to message 36. Both functions are registered
// through a cast to a plain pointer, so the compiler would not notice a changed parameter list
// there.
void wlan_vdev_offload_stop_down_del(void *, uint64_t, uint64_t, uint64_t) { wlan_vdev_stop_down_del_calls[0]++; }
void wlan_vdev_rt_stop_down_del(void *, uint64_t, uint64_t, uint64_t) { wlan_vdev_stop_down_del_calls[1]++; }

void wlan_peer_init(void)
{
    svcs(g_wlan_dev, {79, 92, 396});
    // 37 ids in the range, less the 8 from 0x6011 to 0x6018 and less 0x6022, leave 28 entries.
    cmd_table &t = fresh(T_PEER);
    /* 0x6001 to 0x6025 but for 0x6011 to 0x6018 and 0x6022. */
    for (uint32_t id = 0x6001; id <= 0x6025; id++)
        if ((id < 0x6011 || id > 0x6018) && id != 0x6022)
            t.add(id);
    t.reg();
}

void wlan_mgmt_tx_wmi_register(void)
{
    const struct {
        uint32_t svc, cmd, table;
    } rows[] = {{76, 0x7008, T_MGMT_TX_7008}, {123, 0x7009, T_MGMT_TX_7009}};
    for (const auto &r : rows) {
        reg_ids(r.table, {r.cmd});
        wlan_wmi_service_set(g_wlan_dev, r.svc);
        PCIE_LOG(18, 1, "MGMT_TX_WMI_FROM_HOST register %d %d", r.svc, r.cmd);
    }
}

void wlan_beacon_offload_attach(wlan_dev *)
{
    reg_ids(T_BEACON, {0x12001, 0x12002});
    (void)wlan_offldmgr_module_register(WLAN_OFFLD_MODULE_BEACON);
}

void wlan_regdb_register(wlan_dev *dev)
{
    PCIE_LOG(18, 1, " register - WMI_SERVICE_REGULATORY_DB ");
    svcs(dev, {117, 295, 323, 336, 352, 393});
    reg_ids(T_REGDB, {0x3A001, 0x3A004, 0x3A005});
}

void wlan_csa_wmi_register(wlan_dev *dev)
{
    wlan_wmi_service_set(dev, 20);
    reg_ids(T_CSA, {0x1A001, 0x1A002, 0x5036});
}

uint32_t wlan_traffic_monitor_init(wlan_dev *dev)
{
    wlan_wmi_service_set(dev, 54);
    return 0;
}

void wlan_main_modules_register(wlan_dev *dev)
{
    wlan_wmi_service_set(dev, 39);
    reg_ids(T_21001, {0x21001, 0x21002, 0x21003});
    // Clears bit 1 of the device's flags and keeps the other bits.
    dev->flags &= ~0x2u;
    wlan_thread_comm_func_register(WLAN_MSG_VDEV_OFFLOAD_STOP_DOWN_DEL,
                                   reinterpret_cast<void *>(wlan_vdev_offload_stop_down_del));
    wlan_thread_comm_func_register(WLAN_MSG_VDEV_RT_STOP_DOWN_DEL,
                                   reinterpret_cast<void *>(wlan_vdev_rt_stop_down_del));
    vdev_table();
    wlan_wmi_service_set(dev, 99);
    wlan_peer_init();
    wlan_wmi_service_set(dev, 19);
    reg_ids(T_SCAN, {0x3001, 0x3002, 0x3003, 0x3004, 0x3006, 0x3007, 0x3008});
    wlan_wmi_service_set(dev, 12);
    reg_ids(T_27001, {0x27001, 0x27003, 0x14003, 0x14004});
    reg_ids(T_UNIT_TEST, {0x1F003});
    reg_ids(T_7001, {0x7001, 0x7004, 0x7006, 0x7002, 0x700A, 0x700E});
    // Has an effect only once the offload manager is attached; without one the hooks are not
    // stored and no error is returned.
    wlan_offldmgr_mgmt_hooks_set(mgmt_rx_hook, mgmt_txcomp_hook);
    wlan_mgmt_tx_wmi_register();
    svcs(dev, {4, 5, 27, 28});
    // 0x5035 stands here, as 0x5036 does in the CSA table, which is why vdev_table leaves both
    // out: added there too, an id would sit in two registered tables.
    reg_ids(T_9001, {0x9001, 0x9002, 0x1C004, 0x5035});
    svcs(dev, {6, 31});
    reg_ids(T_E001, {0xE001});
    wlan_wmi_service_set(dev, 9);
    reg_ids(T_8001, {0x8001, 0x8002, 0x8004, 0x8005, 0x8006});
    wlan_wmi_service_set(dev, 10);
    reg_ids(T_A001, {0xA001, 0xA002, 0xA003, 0xA004});
    svcs(dev, {3, 180});
    wlan_beacon_offload_attach(dev);
    svcs(dev, {81, 154, 244});
    reg_ids(T_35001, {0x35001});
    wlan_regdb_register(dev);
    PCIE_LOG(18, 1, " register - WMI_SERVICE_DFS_PHYERR_OFFLOAD ");
    wlan_wmi_service_set(dev, 113);
    reg_ids(T_A005, {0xA005, 0xA006, 0xA007, 0xA008});
    wlan_wmi_service_set(dev, 74);
    reg_ids(T_33001, {0x33001, 0x33002});
    wlan_wmi_service_set(dev, 55);
    reg_ids(T_2A001, {0x2A001, 0x2A002});
    svcs(dev, {0, 266});
    reg_ids(T_7003, {0x7003, 0x7007, 0xD003, 0x700B, 0x700D});
    wlan_wmi_service_set(dev, 118);
    reg_ids(T_3A002, {0x3A002, 0x3A003});
    wlan_wmi_service_set(dev, 17);
    reg_ids(T_18001, {0x18001});
    wlan_wmi_service_set(dev, 150);
    reg_ids(T_700C, {0x700C, 0x2A003});
    reg_ids(T_40001, {0x40001, 0x40002});
    wlan_wmi_service_set(dev, 33);
    reg_ids(T_22001, {0x22001, 0x22002});
    wlan_csa_wmi_register(dev);
    reg_ids(T_1E003, {0x1E003});
    svcs(dev, {140, 259});
    reg_ids(T_1D017, {0x1D017, 0x1D00A, 0x16011});
    (void)wlan_traffic_monitor_init(dev);
    reg_ids(T_UTF, {0x1D002});
    wlan_wmi_service_set(dev, 149);
    svcs(dev, {168, 198, 226});
    reg_ids(T_44001, {0x44001});
}
