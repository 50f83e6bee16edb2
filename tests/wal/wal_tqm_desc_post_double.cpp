// The WAL tests' entry into the TQM's descriptor post (see
// tests/support/wal_tqm_desc_post_double.h).
#include "tests/support/wal_tqm_desc_post_double.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kora/kora.h"
#include "wal/wal_tx.h"

namespace {

// Posts and test resets write this record and the refusal status below under g_posted_lock.
wal_tqm_desc_posted g_posted;
uint32_t g_refuse;
kora_mutex_t g_posted_lock; /* zero: a free plain mutex */

/* Each test starts with nothing posted and the posts handed on. */
class posted_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        kora_mutex_lock(&g_posted_lock);
        g_posted = {};
        g_refuse = 0;
        kora_mutex_unlock(&g_posted_lock);
    }
};

// The bool exists only so that its initializer registers the listener during static
// initialization; googletest's listener list then owns the object.
const bool g_posted_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new posted_reset);
    return true;
}();

}  // namespace

uint32_t wal_tqm_desc_post(const void *desc, uint32_t bytes, wal_pdev *pdev)
{
    kora_mutex_lock(&g_posted_lock);
    g_posted.count++;
    // Clearing first leaves zeros behind a descriptor shorter than the record, and all zeros for a
    // null one; a longer one is cut to fit.
    memset(g_posted.desc, 0, sizeof(g_posted.desc));
    if (desc != nullptr)
        memcpy(g_posted.desc, desc, bytes < sizeof(g_posted.desc) ? bytes : sizeof(g_posted.desc));
    // Copied under the lock so that the enqueue below runs with it released.
    const uint32_t refuse = g_refuse;
    kora_mutex_unlock(&g_posted_lock);
    if (refuse != 0)
        return refuse;
    return wal_tqm_desc_enqueue(desc, bytes, pdev);
}

const wal_tqm_desc_posted *wal_tqm_desc_posted_get(void) { return &g_posted; }

// A nonzero status is returned by each later post, still counted but not enqueued, until 0 is set
// or the next test starts.
void wal_tqm_desc_post_refuse_with(uint32_t status)
{
    kora_mutex_lock(&g_posted_lock);
    g_refuse = status;
    kora_mutex_unlock(&g_posted_lock);
}
