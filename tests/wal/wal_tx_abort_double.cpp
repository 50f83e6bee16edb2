// The WAL tests' transmit abort (see tests/support/wal_tx_abort_double.h).
#include "tests/support/wal_tx_abort_double.h"

#include <gtest/gtest.h>

#include "wal/wal_tx.h"

namespace {

constexpr wal_tx_abort_script k_script_start = {1, 0, 0, 0, 0, 0};
wal_tx_abort_script g_script = k_script_start;

/* Each test starts with an abort that answers what the real one answers
 * and no calls counted, whatever answer the test before it scripted. */
class script_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_script = k_script_start; }
};

const bool g_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new script_reset);
    return true;
}();

}  // namespace

uint32_t wal_tx_abort(wal_pdev *pdev, uint32_t module)
{
    g_script.abort_calls++;
    g_script.last_abort_module = module;
    const uint32_t ok = wal_tx_abort_run(pdev, module);
    return ok != 0 && g_script.abort_result != 0 ? 1u : 0u;
}

uint32_t wal_tx_abort_resume(wal_pdev *pdev, uint32_t kind, uint32_t module)
{
    g_script.resume_calls++;
    g_script.last_resume_kind = kind;
    g_script.last_resume_module = module;
    return wal_tx_abort_resume_run(pdev, kind, module);
}

wal_tx_abort_script *wal_tx_abort_script_get(void) { return &g_script; }
