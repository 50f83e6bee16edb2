/*
 * The pcssIf sub-component's operations over PCSS 0's rings: command
 * 0x1100 + k is operation k + 1.  Every operation answers 0 and touches
 * nothing while the PCSS link is null; the empty ones answer 0.  Arguments
 * are words: the PHY handle, the ring, then counts or the words of
 * caller buffers.
 */
#include "phy/hca_HwComponentBb.h"
#include "phy/pcss/phyrf_pcss_ipc.h"
#include "phy/phyrf_ctx.h"

namespace {

enum : uint32_t {
    CMD_WRITE_BLOCK = 0x04,
    CMD_DRAIN = 0x05,
    CMD_RESERVE = 0x06,
    CMD_READ = 0x07,
    CMD_COMMIT = 0x08,
    CMD_RELEASE = 0x09,
    CMD_FLAG_GET = 0x0A,
    CMD_FLAG_SET = 0x0B,
    CMD_SET_READ = 0x12,
    CMD_CONSUMED = 0x13,
    CMD_PRODUCED = 0x14,
    CMD_READ_IDX = 0x19,
    CMD_RESERVED_IDX = 0x1A,
    CMD_START = 0x20,
    CMD_PHYERR = 0x23,
};

uint32_t arg(const uint32_t *a, uint32_t nargs, uint32_t i) { return a != nullptr && i < nargs ? a[i] : 0u; }

}  // namespace

uint32_t HcaHwComponentBbBase_pcssIf::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)frame;
    if (pcss == nullptr || n == 0)
        return 0;
    phyrf_phy_ctx *phy = hcaWordPtr<phyrf_phy_ctx>(arg(a, nargs, 0));
    const uint32_t ring = arg(a, nargs, 1);
    switch (n - 1u) {
    case CMD_WRITE_BLOCK:
        return phyrf_pcss_ipc_write_block(phy, ring, hcaWordPtr<const uint64_t>(arg(a, nargs, 2)), arg(a, nargs, 3));
    case CMD_DRAIN: {
        uint32_t *count = hcaWordPtr<uint32_t>(arg(a, nargs, 3));
        const uint32_t max = count != nullptr ? *count : 0u;
        const uint32_t got = phyrf_pcss_ipc_drain(phy, ring, hcaWordPtr<uint64_t>(arg(a, nargs, 2)), max);
        if (count != nullptr)
            *count = got;
        return got;
    }
    case CMD_RESERVE: return phyrf_pcss_ipc_reserve(phy, ring, hcaWordPtr<uint32_t>(arg(a, nargs, 2)));
    case CMD_READ: return phyrf_pcss_ipc_read(phy, ring, hcaWordPtr<uint32_t>(arg(a, nargs, 2)));
    case CMD_COMMIT: phyrf_pcss_ipc_commit(phy, ring, arg(a, nargs, 2), arg(a, nargs, 3)); return 0;
    case CMD_RELEASE: phyrf_pcss_ipc_release(phy, ring, arg(a, nargs, 2)); return 0;
    case CMD_FLAG_GET: return phyrf_pcss_ipc_flag_get(phy, ring);
    case CMD_FLAG_SET: phyrf_pcss_ipc_flag_set(phy, ring, arg(a, nargs, 2)); return 0;
    case CMD_SET_READ: phyrf_pcss_ipc_set_read(phy, ring, arg(a, nargs, 2)); return 0;
    case CMD_CONSUMED: return phyrf_pcss_ipc_index(phy, ring, PHYRF_PCSS_IDX_CONSUMED);
    case CMD_PRODUCED: return phyrf_pcss_ipc_index(phy, ring, PHYRF_PCSS_IDX_PRODUCED);
    case CMD_READ_IDX: return phyrf_pcss_ipc_index(phy, ring, PHYRF_PCSS_IDX_READ);
    case CMD_RESERVED_IDX: return phyrf_pcss_ipc_index(phy, ring, PHYRF_PCSS_IDX_RESERVED);
    case CMD_START: return phyrf_pcss_ipc_setup(phy, PHY_PCSS_RINGSET_OFF, arg(a, nargs, 1));
    case CMD_PHYERR: return PhyErrorCommand(phy, ring, arg(a, nargs, 2), arg(a, nargs, 3));
    default: return 0;
    }
}
