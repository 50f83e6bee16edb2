/*
 * The WMI command admission hook.
 *
 * Who calls it: the offload manager of the WLAN control layer registers
 * wmi_cmd_admit with the host interface; the host interface calls it on
 * its command thread for every WMI command before dispatch, and runs the
 * completion stored in the command's context, on whichever thread handled
 * the command, when the command is done.  The counting and the decision
 * whether a class may proceed belong to the host interface's flow control.
 *
 * What must never fail: the command id comes from the host.  Any 32-bit
 * value is classified without reading outside a table: each group's table
 * is indexed only after the index is checked against that table's range;
 * an id beyond 24 bits matches no group and is class 0.
 *
 * Locking rule: none; the classifier is pure and the in-flight counters
 * change only by atomic add and subtract.
 */
#include "hostif/wmi/wmi_cmd_admit.h"

#include "types/wmi_ids.h"

#include "hostif/wmi/wmi_flow_ctrl.h"
#include "platform/cmnos/cmnos_assert.h"

namespace {

/* Class values by command index, from index `first` on. */
struct wmi_cmd_class_tbl {
    uint32_t first;
    uint32_t last;
    const uint32_t *cls;
};

const uint32_t wmi_cls_grp00[] = {1, 1, 0, 1};  /* 0x0001..0x0004 */
const uint32_t wmi_cls_grp40[] = {
    /* 0x4001..0x4025 */
    1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1,  /* 01..10 */
    0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, 1,  /* 11..20 */
    1, 1, 1, 0, 1,                                   /* 21..25 */
};
const uint32_t wmi_cls_grp50[] = {
    /* 0x5001..0x5018 */
    1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1,  /* 01..10 */
    0, 1, 0, 0, 0, 0, 0, 1,                          /* 11..18 */
};
const uint32_t wmi_cls_grp70[] = {
    /* 0x7002..0x700C */
    1, 1, 0, 1, 1, 0, 1, 1, 1, 0, 1,
};
const uint32_t wmi_cls_grp3e0[] = {
    /* 0x3E001..0x3E00B */
    1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1,
};

#define WMI_CLS_TBL(first, arr) \
    wmi_cmd_class_tbl { (first), (first) + sizeof(arr) / sizeof((arr)[0]) - 1, (arr) }

const wmi_cmd_class_tbl wmi_tbl_00 = WMI_CLS_TBL(1, wmi_cls_grp00);
const wmi_cmd_class_tbl wmi_tbl_40 = WMI_CLS_TBL(1, wmi_cls_grp40);
const wmi_cmd_class_tbl wmi_tbl_50 = WMI_CLS_TBL(1, wmi_cls_grp50);
const wmi_cmd_class_tbl wmi_tbl_70 = WMI_CLS_TBL(2, wmi_cls_grp70);
const wmi_cmd_class_tbl wmi_tbl_3e0 = WMI_CLS_TBL(1, wmi_cls_grp3e0);

static_assert(sizeof(wmi_cls_grp00) / 4 == 4, "group 0x00: indexes 1..4");
static_assert(sizeof(wmi_cls_grp40) / 4 == 37, "group 0x40: indexes 1..37");
static_assert(sizeof(wmi_cls_grp50) / 4 == 24, "group 0x50: indexes 1..24");
static_assert(sizeof(wmi_cls_grp70) / 4 == 11, "group 0x70: indexes 2..12");
static_assert(sizeof(wmi_cls_grp3e0) / 4 == 11, "group 0x3E0: indexes 1..11");

uint32_t by_table(const wmi_cmd_class_tbl &t, uint32_t idx)
{
    if (idx < t.first || idx > t.last)
        return 0;
    return t.cls[idx - t.first];
}

uint32_t by_mask(uint32_t idx, uint32_t max, uint32_t mask)
{
    if (idx > max)
        return 0;
    return (mask >> idx) & 1u;
}

uint32_t by_range(uint32_t idx, uint32_t lo, uint32_t hi)
{
    return idx >= lo && idx <= hi ? 1u : 0u;
}

}  // namespace

uint32_t wmi_cmd_classify(uint32_t cmd_id)
{
    uint32_t grp = cmd_id >> 8;
    uint32_t idx = cmd_id & 0xFFu;
    switch (grp) {
    case WMI_INIT_CMDID >> 8: return by_table(wmi_tbl_00, idx);
    case WMI_SCAN_START_CMDID >> 8: return by_range(idx, 1, 2);
    case WMI_PDEV_SET_PARAM_CMDID >> 8: return by_table(wmi_tbl_40, idx);
    case WMI_VDEV_CREATE_CMDID >> 8: return by_table(wmi_tbl_50, idx);
    case WMI_PEER_CREATE_CMDID >> 8: return by_mask(idx, 26, 0x078003D2u);
    case WMI_MGMT_BCN_TMPL_SEND_CMDID >> 8: return by_table(wmi_tbl_70, idx);
    case WMI_PDEV_DFS_ENABLE_CMDID >> 8: return by_range(idx, 1, 3);
    case WMI_PDEV_SUSPEND_CMDID >> 8: return by_range(idx, 1, 1);
    case WMI_PDEV_DEV_TIMER_CMDID >> 8:
        /* Unsigned: an index below 10 wraps far past 22. */
        return by_mask(idx - 10u, 22, 0x004C0C1Bu);
    case WMI_GPIO_STATE_REQ_CMDID >> 8: return by_range(idx, 4, 4);
    /* A group of which no command has a name in the WMI ids. */
    case 0x2F0: return by_range(idx, 1, 1);
    case WMI_REG_CHAN_LIST_CC_CMDID >> 8: return by_range(idx, 1, 3);
    case WMI_TWT_ENABLE_CMDID >> 8: return by_table(wmi_tbl_3e0, idx);
    case WMI_MLO_VDEV_GET_LINK_INFO_CMDID >> 8: return by_range(idx, 1, 1);
    default:
        return 0;
    }
}

int wmi_cmd_admit(uint32_t cmd_id, wmi_cmd_ctx *ctx)
{
    A_ASSERT(ctx != nullptr);
    uint32_t cls = wmi_cmd_classify(cmd_id);
    if (wmi_flow_ctrl_check(cls) != 0) {
        wmi_flow_ctrl_note_refused(cmd_id);
        return WMI_CMD_ADMIT_REFUSED;
    }
    __atomic_fetch_add(&wmi_cmd_inflight[cls], 1u, __ATOMIC_ACQ_REL);
    ctx->completion = wmi_cmd_admit_done;
    ctx->cmd_class = cls;
    return 0;
}

void wmi_cmd_admit_done(uint32_t cmd_class)
{
    wmi_flow_ctrl_cmd_done(cmd_class);
}
