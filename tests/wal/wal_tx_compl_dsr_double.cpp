// The WAL tests' entry into the completion of frame lists (see
// tests/support/wal_tx_compl_dsr_double.h).
#include "tests/support/wal_tx_compl_dsr_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"
#include "wal/wal_tx.h"

namespace {

wal_tx_compl_dsr_asked g_dsr;
kora_mutex_t g_dsr_lock; /* zero: a free plain mutex */

/* Each test starts with nothing asked, whatever the test before it ran. */
class dsr_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_dsr_lock);
        g_dsr = {};
        kora_mutex_unlock(&g_dsr_lock);
    }
};

const bool g_dsr_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new dsr_reset);
    return true;
}();

}  // namespace

void _dsr_hdlr(wal_pdev *pdev, wal_tid *tid, isr_status *entry, uint32_t caller_word, uint32_t caller_value,
               wal_tid_frame *list_a, wal_tid_frame *list_b, uint32_t frame_event, uint32_t comp, uint32_t cmd_word)
{
    kora_mutex_lock(&g_dsr_lock);
    g_dsr.count++;
    g_dsr.status = caller_value;
    g_dsr.frames = list_a;
    kora_mutex_unlock(&g_dsr_lock);
    tx_compl_lists_release(pdev, tid, entry, caller_word, caller_value, list_a, list_b, frame_event, comp, cmd_word);
}

const wal_tx_compl_dsr_asked *wal_tx_compl_dsr_asked_get(void) { return &g_dsr; }
