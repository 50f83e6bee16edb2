// The WAL tests' entry of the platform's regulatory record (see
// tests/support/wal_reg_domain_call_double.h).
#include "tests/support/wal_reg_domain_call_double.h"

#include <gtest/gtest.h>

#include "kora/kora.h"

namespace {

wal_reg_domain g_reg_answer;
kora_mutex_t g_reg_answer_lock; /* zero: a free plain mutex */

/* Each test starts with the image's answer, whatever the test before it
 * gave. */
class reg_domain_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { wal_reg_domain_answer_set(wal_reg_domain{}); }
};

const bool g_reg_domain_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new reg_domain_reset);
    return true;
}();

}  // namespace

wal_reg_domain wal_reg_domain_get(void)
{
    kora_mutex_lock(&g_reg_answer_lock);
    const wal_reg_domain d = g_reg_answer;
    kora_mutex_unlock(&g_reg_answer_lock);
    return d;
}

void wal_reg_domain_answer_set(const wal_reg_domain &d)
{
    kora_mutex_lock(&g_reg_answer_lock);
    g_reg_answer = d;
    kora_mutex_unlock(&g_reg_answer_lock);
}
