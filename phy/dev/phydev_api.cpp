/*
 * The chip layer's entry points: the API call by id, the calibration
 * runner by kind, the PHY debug command and the debug print into the
 * print ring of the device descriptor.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "phy/phydev.h"
#include "phy/phydev_log.h"
#include "phy/phydev_testing.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"

extern const phyDevOpTable phyDevOps;

namespace {

/* The table the dispatch reads: the build's, or one a test installs. */
const phyDevOpTable *g_ops = &phyDevOps;

phyInput g_global_input;

/* The print's references into the descriptor, its buffer and how often
 * the buffer was allocated lazily. */
uint32_t *g_print_ctrl = nullptr;
uint32_t *g_print_bus = nullptr;
uint8_t *g_print_buf = nullptr;
uint32_t g_print_allocs = 0;

const char *const kCalNames[PHYDEV_CAL_KINDS] = {
    "phyRxDCOCal",
    "phyRSTCal",
    "phyAdcCal",
    "phySetTPC",
    "phyPALCal",
    "phyTIAdcCal",
    "phyDisablePerActCal",
    "phyADCCal",
    "phyIM2Cal",
    "phyDACCal",
    "phyTxBBFCal",
    "phyRxBBFCal",
    "phyPkDetCal",
    "phyPDCCal",
    "phyCombinedCal",
};

/* Allocates the ring and hands its bus address to the descriptor; false
 * (nothing changed) when the buffer has no bus address. */
bool print_buffer_alloc(void)
{
    uint8_t *buf = (uint8_t *)cmnos_allocram(0, PHY_DBG_PRINT_BYTES, 0);
    if (buf == nullptr)
        return false;
    uint64_t bus = 0;
    if (!platform_virt_to_phys_ok((uint32_t)(uintptr_t)buf, &bus))
        return false;
    g_print_buf = buf;
    *g_print_bus = (uint32_t)bus;
    *g_print_ctrl = (*g_print_ctrl & 0x0FFFFF00u) | 0xFFu;
    return true;
}

/* The ring is allocated once for the life of the image: once it exists,
 * a repeated install or a bus address the host cleared through the set
 * parameter gets the same ring handed to the descriptor again, so no
 * request from outside can make the arena give a second one. */
void print_buffer_hand(void)
{
    if (g_print_buf == nullptr) {
        (void)print_buffer_alloc();
        return;
    }
    uint64_t bus = 0;
    if (platform_virt_to_phys_ok((uint32_t)(uintptr_t)g_print_buf, &bus))
        *g_print_bus = (uint32_t)bus;
    *g_print_ctrl = (*g_print_ctrl & 0x0FFFFF00u) | 0xFFu;
}

void print_install(void *phyIn)
{
    void *desc = nullptr;
    phyDevGetInput(phyIn, &desc, 0);
    if (desc == nullptr)
        return;
    phyDevDescriptor *d = (phyDevDescriptor *)desc;
    g_print_ctrl = &d->printCtrl;
    g_print_bus = &d->printBus;
    print_buffer_hand();
    phyDbgPrintHook = (uintptr_t)&phyDbgPrint;
}

}  // namespace

volatile uintptr_t phyDbgPrintHook = 0;

phyInput *phyDevGetGlobalInput(void) { return &g_global_input; }

uint32_t phyDevApiSlot(uint32_t id) { return id <= PHYDEV_API_MAX ? id : 0u; }

uint32_t phyDevApiCall(void *a0, void *a1, void *a2, uint32_t id)
{
    const phyDevOp op = g_ops->op[phyDevApiSlot(id)];
    return op != nullptr ? op(a0, a1, a2) : PHYDEV_ABSENT;
}

void *phyDevGetInput(void *a0, void **out, uint32_t mode)
{
    if (mode == 1)
        return a0;
    const phyDevOp op = g_ops->op[PHYDEV_SLOT_DESCRIPTOR];
    if (op != nullptr)
        op(a0, out, nullptr);
    return out != nullptr ? *out : nullptr;
}

uint32_t phyDevDynPriChn(void *a0)
{
    const phyDevOp op = g_ops->op[PHYDEV_SLOT_MISC(1)];
    return op != nullptr ? op(a0, nullptr, nullptr) : PHYDEV_ABSENT;
}

uint32_t phyPdlCalRun(void *phyIn, void *calInput, void *a2, uint32_t kind)
{
    if (kind >= PHYDEV_CAL_KINDS)
        kind = 0;
    const phyDevOp op = g_ops->op[PHYDEV_SLOT_CAL(kind)];
    if (op == nullptr)
        return PHYDEV_ABSENT;
    const uint32_t rc = op(phyIn, calInput, a2);
    const uint32_t phy = phyIn != nullptr ? ((const phyInput *)phyIn)->phyId : 0u;
    const bool has_cmd = calInput != nullptr;
    const uint32_t cmd = has_cmd ? *(const uint8_t *)calInput : 0u;
    if (phyDbgPrintHook != 0) {
        if (has_cmd)
            phyDbgPrint("%s/%d: PDL_CAL_FUNC: func=%s phyId=0x%x calCmdId=0x%x RC=0x%x\n",
                        __func__,
                        __LINE__,
                        kCalNames[kind],
                        phy,
                        cmd,
                        rc);
        else
            phyDbgPrint("%s/%d: PDL_CAL_FUNC: func=%s phyId=0x%x calCmdId=NULL RC=0x%x\n",
                        __func__,
                        __LINE__,
                        kCalNames[kind],
                        phy,
                        rc);
    }
    /* The record carries the kind's name in its text. */
#define PHYDEV_CAL_LOG_CASE(k, nm)                                                                                     \
    case k:                                                                                                            \
        if (has_cmd)                                                                                                   \
            WLAN_LOG(PHYDEV_LOG_MODULE,                                                                                \
                     PHYDEV_LOG_LEVEL,                                                                                 \
                     "PDL_CAL_FUNC: func=" nm " phyId=0x%x calCmdId=0x%x RC=0x%x\n",                                   \
                     phy,                                                                                              \
                     cmd,                                                                                              \
                     rc);                                                                                              \
        else                                                                                                           \
            WLAN_LOG(PHYDEV_LOG_MODULE,                                                                                \
                     PHYDEV_LOG_LEVEL,                                                                                 \
                     "PDL_CAL_FUNC: func=" nm " phyId=0x%x calCmdId=NULL RC=0x%x\n",                                   \
                     phy,                                                                                              \
                     rc);                                                                                              \
        break;
    switch (kind) {
        PHYDEV_CAL_LOG_CASE(0, "phyRxDCOCal")
        PHYDEV_CAL_LOG_CASE(1, "phyRSTCal")
        PHYDEV_CAL_LOG_CASE(2, "phyAdcCal")
        PHYDEV_CAL_LOG_CASE(3, "phySetTPC")
        PHYDEV_CAL_LOG_CASE(4, "phyPALCal")
        PHYDEV_CAL_LOG_CASE(5, "phyTIAdcCal")
        PHYDEV_CAL_LOG_CASE(6, "phyDisablePerActCal")
        PHYDEV_CAL_LOG_CASE(7, "phyADCCal")
        PHYDEV_CAL_LOG_CASE(8, "phyIM2Cal")
        PHYDEV_CAL_LOG_CASE(9, "phyDACCal")
        PHYDEV_CAL_LOG_CASE(10, "phyTxBBFCal")
        PHYDEV_CAL_LOG_CASE(11, "phyRxBBFCal")
        PHYDEV_CAL_LOG_CASE(12, "phyPkDetCal")
        PHYDEV_CAL_LOG_CASE(13, "phyPDCCal")
        PHYDEV_CAL_LOG_CASE(14, "phyCombinedCal")
    default: break;
    }
#undef PHYDEV_CAL_LOG_CASE
    return rc;
}

uint32_t phyDbgCmd(void *phyIn, void *cmdInput)
{
    if (cmdInput == nullptr) {
        WLAN_LOG(PHYDEV_LOG_MODULE, PHYDEV_LOG_LEVEL, "Error: cmdInput is NULL");
        return 0;
    }
    const phyDbgCmdInput *c = (const phyDbgCmdInput *)cmdInput;
    if (phyCalDbgFlags & PHY_DBG_BAND)
        WLAN_LOG(PHYDEV_LOG_MODULE, PHYDEV_LOG_LEVEL, "num_args: %d", c->num_args);
    if (c->num_args == 0) {
        if (phyCalDbgFlags & PHY_DBG_BAND)
            WLAN_LOG(PHYDEV_LOG_MODULE, PHYDEV_LOG_LEVEL, "Error: num_args is 0");
        return 0;
    }
    const uint32_t cmd = c->args != nullptr ? c->args[0] : 0xFFFFFFFFu;
    if (cmd != 0) {
        if (phyCalDbgFlags & PHY_DBG_BAND)
            WLAN_LOG(PHYDEV_LOG_MODULE, PHYDEV_LOG_LEVEL, "cmdId (%d) unhandled", cmd);
        return 0;
    }
    print_install(phyIn);
    return 1;
}

void phyDbgPrint(const char *fmt, ...)
{
    if (g_print_ctrl == nullptr || g_print_bus == nullptr)
        return;
    if (*g_print_bus == 0 && g_print_allocs == 0) {
        print_buffer_hand();
        g_print_allocs++;
    }
    const uint32_t ctrl = *g_print_ctrl;
    if ((ctrl >> PHY_DBG_PRINT_EN_SHIFT) != 1u || g_print_buf == nullptr)
        return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    if (n <= 0)
        return;
    /* What the buffer holds, never the length the text would have had. */
    uint32_t len = (uint32_t)n < sizeof(text) ? (uint32_t)n : (uint32_t)sizeof(text) - 1u;
    uint32_t off = (ctrl & PHY_DBG_PRINT_OFF_MASK) >> PHY_DBG_PRINT_OFF_SHIFT;
    if (off > PHY_DBG_PRINT_BYTES - 1u)
        off = 0;
    const char *src = text;
    if (off + len > PHY_DBG_PRINT_BYTES) {
        const uint32_t first = PHY_DBG_PRINT_BYTES - off;
        memcpy(g_print_buf + off, src, first);
        src += first;
        len -= first;
        off = 0;
    }
    memcpy(g_print_buf + off, src, len);
    *g_print_ctrl =
        (*g_print_ctrl & ~PHY_DBG_PRINT_OFF_MASK) | (((off + len) << PHY_DBG_PRINT_OFF_SHIFT) & PHY_DBG_PRINT_OFF_MASK);
}

/* ---- test seams ------------------------------------------------------------------ */

void phydev_ops_install(const phyDevOpTable *t) { g_ops = t != nullptr ? t : &phyDevOps; }
void phyDevOpsSelect(const phyDevOpTable *t) { phydev_ops_install(t); }
const phyDevOpTable *phydev_ops_build(void) { return &phyDevOps; }

void phydev_print_forget(void)
{
    phyDbgPrintHook = 0;
    g_print_ctrl = nullptr;
    g_print_bus = nullptr;
    g_print_buf = nullptr;
    g_print_allocs = 0;
}

uint8_t *phydev_print_buffer(void) { return g_print_buf; }
