// The radio chip's temperature sensors in a test process: the chip and its
// windows fresh, the controller model and fuse block cleared, and the
// fused calibration words composed from their fields; afterwards the
// driver the loader registered is out of the device framework again.
#pragma once

#include <cstdint>

#include "chips/pcie/tsens.h"
#include "core/gsli/gsli.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_tsens.h"
#include "pcie_radio/platform/tsens/tsens_dal_testing.h"
#include "tests/support/pcie_chip.h"

namespace tsens_test {

/* Calibration word 0 from its fields. */
inline uint32_t calib0(uint32_t mode, uint32_t base1, uint32_t base2, uint32_t offset0)
{
    return mode << FUSE_TSENS_MODE_SHIFT | base1 << FUSE_TSENS_BASE1_SHIFT | base2 << FUSE_TSENS_BASE2_SHIFT |
           offset0 << FUSE_TSENS_OFFSET0_SHIFT;
}

inline void set_fuses(uint32_t w0, uint32_t w1 = 0, uint32_t w2 = 0)
{
    hw_chip::reg_write(FUSE_TSENS_CALIB0, w0);
    hw_chip::reg_write(FUSE_TSENS_CALIB1, w1);
    hw_chip::reg_write(FUSE_TSENS_CALIB2, w2);
}

inline uint32_t srot_reg(uint32_t off) { return hw_chip::reg_read(TSENS0_SROT_BASE + off); }
inline uint32_t tm_reg(uint32_t off) { return hw_chip::reg_read(TSENS0_TM_BASE + off); }

/* A sign-extended 12-bit field of word at shift. */
inline int32_t field12(uint32_t word, uint32_t shift)
{
    int32_t v = static_cast<int32_t>((word >> shift) & 0xFFFu);
    return v >= 0x800 ? v - 0x1000 : v;
}

/* An interrupt engine "IE" whose operations all succeed, for the driver's
 * line registrations; the test dispatches the lines itself. */
inline int32_t ie_ok_target(GSLIRecord *) { return 0; }
inline int32_t ie_ok_config(GSLIRecord *, uint32_t, uint32_t *) { return 0; }
inline int32_t ie_ok_op(GSLIRecord *, uint32_t) { return 0; }
inline int32_t ie_ok_get_config(GSLIRecord *, uint32_t, uint32_t, uint32_t *out)
{
    *out = 0;
    return 1;
}
inline const GSLISpec k_quiet_ie = {241,
                                    ie_ok_target,
                                    ie_ok_target,
                                    nullptr,
                                    nullptr,
                                    ie_ok_config,
                                    ie_ok_op,
                                    ie_ok_op,
                                    ie_ok_op,
                                    ie_ok_op,
                                    ie_ok_get_config};

struct fixture : pcie_test::fixture {
    void SetUp() override
    {
        pcie_test::fixture::SetUp();
        hw_chip::tsens_reset();
        set_fuses(0);
        pcie_test::map_windows(0);
    }
    void TearDown() override
    {
        tsens_dal_reset();
        hw_chip::tsens_reset();
        pcie_test::fixture::TearDown();
    }
};

}  // namespace tsens_test
