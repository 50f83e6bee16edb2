/*
 * The PAPRD interface's default bodies, its answer rule and its extension
 * handler (methods 0x60, 0x61 and 0x63-0x65, and a log record for 0x62
 * and the ids above 0x65).
 */
#include "phy/hca_HwComponentTrx_paprd.h"

#include "phy/hca_ProcessCmd.h"
#include "platform/log/wlan_log.h"

HCA_LOGGING_EXT_HANDLER(hcaTrxPaprdExt, HCA_IF_PAPRD, 0x11266u, 0x113FFu, 0x11262u)

namespace {

/* The ids that answer their operation's result. */
constexpr uint32_t k_result_ids[] = {0x11203, 0x1120D, 0x1120F, 0x11217, 0x1121A, 0x11220, 0x11223, 0x11226, 0x1122D,
                                     0x1122F, 0x11230, 0x11238, 0x11239, 0x11243, 0x11244, 0x11246, 0x11249, 0x1124B,
                                     0x1124C, 0x1124D, 0x1124E, 0x1125E, 0x1125F, 0x11261, 0x11263, 0x11264, 0x11265};

/* The interface-wide area the slot-2 query points at. */
uint32_t g_area[4];

enum : uint32_t { SLOT_AREA = 2 };

}  // namespace

bool hcaPaprdAnswersResult(uint32_t id)
{
    for (uint32_t r : k_result_ids)
        if (r == id)
            return true;
    return false;
}

uint32_t HcaHwComponentTrx_paprd::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)nargs;
    const uint32_t r = Slot(n + 1u, a);
    return frame != nullptr && hcaPaprdAnswersResult(frame->cmdId) ? r : 0u;
}

uint32_t HcaHwComponentTrx_paprd::Slot(uint32_t slot, const uint32_t *a)
{
    switch (slot) {
    case SLOT_AREA: return a[0] != 0 ? hcaPtrWord(g_area) : 0u;
    case 6:
    case 37:
    case 40:
    case 72:
    case 102: return 1;
    case 27: return 2;
    case 33: return 64;
    default: return 0;
    }
}
