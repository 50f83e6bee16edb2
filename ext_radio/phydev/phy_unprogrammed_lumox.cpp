/*
 * The operations of the attached chip's PHY device layer that this image
 * does not program yet: each traces its code and answers done (1).  The
 * numbered codes fall into the RF programming operations, the
 * calibrations and measurements, the chip's first PHY share and the PHY
 * device library shared with the integrated chip.
 */
#include "ext_radio/phydev/phydev_lumox.h"
#include "phy/phydev_log.h"

namespace {

// Stands in for chip operations that have no register programming behind them: nothing here
// touches hardware or writes to the caller's buffers. phyLxUnprogrammedOp sorts a numbered code
// into one of four groups by list lookup, and the group's function logs it and answers 1. The
// named functions at the end are reached from the guarded entries and the channel lookups instead,
// without a code.
constexpr uint8_t kRfCodes[] = {9, 33, 63, 64, 79, 80, 81, 109, 110, 111, 113, 139};
constexpr uint8_t kCalCodes[] = {1, 3, 5, 14, 17, 18, 39, 101, 102, 103, 126, 127, 128, 134, 153, 167};
constexpr uint8_t kFirstShareCodes[] = {6,   20,  21,  22,  41,  42,  47,  75,  77,  83,  105, 106,
                                        107, 115, 116, 117, 118, 129, 130, 131, 132, 133, 136, 142,
                                        145, 147, 154, 156, 157, 163, 165, 166, 169, 170};

// N is deduced from the array, so a list can grow without a separate length to keep in step.
template <size_t N>
bool in(const uint8_t (&set)[N], uint32_t code)
{
    for (uint8_t c : set)
        if (c == code)
            return true;
    return false;
}

}  // namespace

uint32_t phyLxUnprogrammedOp(uint32_t code, void *ctx, void *args, void *out)
{
    phyDevContext *c = (phyDevContext *)ctx;
    // The three lists share no code, so the order of these tests does not affect the result. Code
    // 77, for example, misses the first two lists and ends in phyLxFirstShareOp.
    if (in(kRfCodes, code))
        return phyLxRfOp(code, c, args, out);
    if (in(kCalCodes, code))
        return phyLxCalOp(code, c, args, out);
    if (in(kFirstShareCodes, code))
        return phyLxFirstShareOp(code, c, args, out);
    // A code in none of the lists lands here, code 2 for instance, so no code goes unanswered.
    return phyLxSharedLibOp(code, c, args, out);
}

uint32_t phyLxRfOp(uint32_t code, phyDevContext *, void *, void *)
{
    PHYDEV_LOG("RF programming operation of API code %d: not programmed", code);
    return 1;
}

uint32_t phyLxCalOp(uint32_t code, phyDevContext *, void *, void *)
{
    PHYDEV_LOG("calibration operation of API code %d: not programmed", code);
    return 1;
}

uint32_t phyLxFirstShareOp(uint32_t code, phyDevContext *, void *, void *)
{
    PHYDEV_LOG("PHY operation of API code %d: not programmed", code);
    return 1;
}

uint32_t phyLxSharedLibOp(uint32_t code, phyDevContext *, void *, void *)
{
    PHYDEV_LOG("PHY library operation of API code %d: not programmed", code);
    return 1;
}

uint32_t phyMmPaprd_lumox(phyDevContext *, void *, void *)
{
    PHYDEV_LOG("phyMmPaprd_lumox: not programmed");
    return 1;
}

// phyGuardPaprdTrainInit_lumox calls this before phy_paprd_device_Vell_programming_lumox; keep
// that order when filling either in.
void phy_paprd_device_InitTrainingRegisters_lumox(phyDevContext *)
{
    PHYDEV_LOG("phy_paprd_device_InitTrainingRegisters_lumox: not programmed");
}

void phy_paprd_device_Vell_programming_lumox(phyDevContext *)
{
    PHYDEV_LOG("phy_paprd_device_Vell_programming_lumox: not programmed");
}

// The guard passes the first byte of its argument record as chan, or 0 without a record.
void phySynthChannelOff_lumox(phyDevContext *, uint32_t chan)
{
    PHYDEV_LOG("phySynthChannelOff_lumox: channel %d, not programmed", chan);
}

void phyWidthRegUpdate_lumox(phyDevContext *) { PHYDEV_LOG("phyWidthRegUpdate: not programmed"); }

void phyRtt11azConfig_lumox(phyDevContext *, void *) { PHYDEV_LOG("phyRtt11azConfig_lumox: not programmed"); }

void phyPriChnWidthSetup_lumox(phyDevContext *) { PHYDEV_LOG("phyPriChnWidthSetup_lumox: not programmed"); }
