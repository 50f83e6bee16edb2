// The WAL tests' entry into the access point's TWT (see
// tests/support/twt_ap_event_double.h).
#include "tests/support/twt_ap_event_double.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

twt_ap_event_rec g_twt_events;

/* Each test starts with nothing handed, whatever the test before it ran. */
class twt_event_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { memset(&g_twt_events, 0, sizeof(g_twt_events)); }
};

const bool g_twt_event_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new twt_event_reset);
    return true;
}();

}  // namespace

void twt_ap_pause_event(void *ctx, const twt_ap_event *evt, uint32_t len)
{
    if (evt != nullptr && len >= sizeof(uint32_t)) {
        g_twt_events.count++;
        memset(&g_twt_events.last, 0, sizeof(g_twt_events.last));
        memcpy(&g_twt_events.last, evt, len < TWT_AP_EVT_FRAME_BYTES ? len : TWT_AP_EVT_FRAME_BYTES);
    }
    twt_ap_event_dispatch(ctx, evt, len);
}

const twt_ap_event_rec *twt_ap_event_get(void) { return &g_twt_events; }
