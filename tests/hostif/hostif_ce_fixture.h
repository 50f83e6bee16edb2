// Shared set-up of the copy-engine driver tests: the registers are plain
// storage of the register model (the copy-engine model is taken out, so a
// test plays the hardware by writing positions and entries itself), the
// interrupt controller is a recording interface table, and the driver's log
// records are read back from the in-memory log.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dal/dal_device.h"
#include "core/dal/dal_interrupt.h"
#include "hostif/ce/ce_api.h"
#include "hostif/ce/ce_api_testing.h"
#include "hostif/ce/ce_hw.h"
#include "hw/hw_ce.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/fake_intr_ctrl.h"

namespace ce_fx {

struct isr_reg {
    uint32_t slot;
    uint32_t intr;
    DALISR isr;
    void *ctx;
};

inline std::vector<isr_reg> &calls()
{
    static std::vector<isr_reg> v;
    return v;
}
inline DALResult &register_result()
{
    static DALResult r = DAL_SUCCESS;
    return r;
}

inline DALResult fake_register_isr(uint32_t, DalDeviceHandle *, DALInterruptID intr, DALISR isr, DALISRCtx ctx, uint32_t)
{
    calls().push_back({9, intr, isr, ctx});
    return register_result();
}
inline DALResult fake_unregister(uint32_t, DalDeviceHandle *, DALInterruptID intr)
{
    calls().push_back({12, intr, nullptr, nullptr});
    return DAL_SUCCESS;
}

inline int fake_attach(DalDeviceHandle **out)
{
    static fake_intr_ctrl::ctrl c;
    *out = c.handle(fake_register_isr, fake_unregister);
    return 0;
}

struct log_rec {
    std::string fmt;
    std::vector<uint32_t> args;
};

inline std::vector<log_rec> logs_since(uint32_t seq)
{
    std::vector<log_rec> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (!wlan_log_mem_read(i, &r))
            continue;
        const wlan_log_desc *d = wlan_log_desc_at(r.desc_index);
        out.push_back({d->fmt, std::vector<uint32_t>(r.args, r.args + r.nargs)});
    }
    return out;
}

/* The arguments of the first record with this format since seq; empty
 * optional-like result as found = false. */
inline bool find_log(uint32_t seq, const char *fmt, std::vector<uint32_t> *args = nullptr)
{
    for (const log_rec &r : logs_since(seq))
        if (r.fmt == fmt) {
            if (args != nullptr)
                *args = r.args;
            return true;
        }
    return false;
}

/* Halt bits follow their request bits, as the engine acknowledges a halt. */
inline bool halt_read(uint32_t addr, uint32_t *value, void *)
{
    uint32_t off = (addr - CE_REG_WINDOW_BASE) % 0x2000u;
    if (addr - CE_REG_WINDOW_BASE >= 0x18000u)
        return false;
    uint32_t v = hw_model::peek(addr);
    if (off == CE_SRC_HALT) {
        *value = (v & ~CE_SRC_HALTED) | ((v & CE_SRC_HALT_REQ) ? CE_SRC_HALTED : 0);
        return true;
    }
    if (off == 0x1000u + CE_DST_HALT) {
        *value = (v & ~CE_DST_HALTED) | ((v & CE_DST_HALT_REQ) ? CE_DST_HALTED : 0);
        return true;
    }
    return false;
}
inline bool halt_write(uint32_t, uint32_t, void *) { return false; }

inline ce_cfg base_cfg()
{
    ce_cfg c{};
    c.src_entries = 8;
    c.src_sz_max = 2048;
    c.dest_entries = 8;
    c.status_entries = 8;
    return c;
}

inline ce_int_cfg int_on(uint16_t batch = 1, uint16_t timer = 10)
{
    ce_int_cfg s{};
    s.enable = 1;
    s.batchcnt = batch;
    s.timerth = timer;
    return s;
}

class CeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hw_ce::uninstall();
        hw_model::reset();
        calls().clear();
        register_result() = DAL_SUCCESS;
        ce_intr_ctrl_attach_set(fake_attach);
        ce_drvinit();
        ASSERT_EQ(ce_drvinit_status(), 0);
        seq_ = wlan_log_mem_written();
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < CE_MAX_ENGINES; i++)
            if (ce_dev_get(i) != nullptr)
                ce_deinit(ce_dev_get(i));
        if (halt_block_)
            hw_model::remove_block(CE_REG_WINDOW_BASE);
        ce_intr_ctrl_attach_set(nullptr);
        hw_model::reset();
    }
    void add_halt_block()
    {
        hw_model::hw_block b{"ce-halt", CE_REG_WINDOW_BASE, CE_REG_WINDOW_SIZE, halt_read, halt_write, nullptr};
        ASSERT_TRUE(hw_model::add_block(b));
        halt_block_ = true;
    }
    /* Writes of the log at addr since mark. */
    static std::vector<uint32_t> writes_to(uint32_t addr, size_t mark = 0)
    {
        std::vector<uint32_t> v;
        auto log = hw_model::write_log();
        for (size_t i = mark; i < log.size(); i++)
            if (log[i].addr == addr)
                v.push_back(log[i].value);
        return v;
    }
    static size_t log_mark() { return hw_model::write_log().size(); }
    ce_handle init_ok(uint32_t id, const ce_cfg &c)
    {
        ce_handle h = nullptr;
        EXPECT_EQ(ce_init(id, &c, &h), CE_SUCCESS);
        return h;
    }
    uint32_t seq_ = 0;
    bool halt_block_ = false;
};

}  // namespace ce_fx
