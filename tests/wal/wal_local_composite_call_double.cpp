// The WAL tests' entry of the composite local sequences (see
// tests/support/wal_local_composite_call_double.h).
#include "tests/support/wal_local_composite_call_double.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

wal_local_composite_asked g_asked;

/* Each test starts with nothing asked and nothing to refuse. */
class composite_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_asked = {}; }
};

const bool g_composite_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new composite_reset);
    return true;
}();

}  // namespace

uint32_t wal_local_composite_seq_send(void *lf_ctx, uint32_t kind, void *ctx, wal_local_composite_cb_t completion,
                                      const void *params, uint32_t params_len)
{
    if (g_asked.refuse_next != 0 || params_len > WAL_LOCAL_COMPOSITE_PARAM_BYTES) {
        if (g_asked.refuse_next != 0)
            g_asked.refuse_next--;
        g_asked.refused++;
        return 2;
    }
    wal_local_composite_req &r = g_asked.last;
    r = wal_local_composite_req{};
    r.lf_ctx = lf_ctx;
    r.kind = kind;
    r.ctx = ctx;
    r.completion = completion;
    if (params != nullptr && params_len != 0)
        memcpy(r.params, params, params_len);
    r.params_len = params_len;
    g_asked.sent++;
    return 0;
}

wal_local_composite_asked *wal_local_composite_asked_get(void) { return &g_asked; }
