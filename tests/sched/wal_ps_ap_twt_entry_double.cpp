// The scheduler tests' entry of the TWT adaptor into the access point's
// power save (see tests/support/wal_ps_ap_twt_entry_double.h).
#include "tests/support/wal_ps_ap_twt_entry_double.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kora/kora.h"
#include "wal/wal_ps_ap.h"

namespace {

wal_ps_ap_twt_seen g_seen;
kora_mutex_t g_lock; /* zero: a free plain mutex */

class twt_seen_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { wal_ps_ap_twt_seen_clear(); }
};

// The initialiser runs before main, so the listener is in place before the first test starts; the
// listener list takes ownership of the new object.
const bool g_twt_seen_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new twt_seen_reset);
    return true;
}();

}  // namespace

void ap_ps_peer_sm_post(wal_peer *peer, uint32_t event, uint32_t len, const void *data)
{
    if (peer != nullptr && (event == AP_PS_EVT_TWT_SP_START || event == AP_PS_EVT_TWT_SP_END)) {
        uint32_t w = 0;
        // A missing or short payload is recorded as 0: with len 2, w keeps its initial value.
        // memcpy allows data to be unaligned.
        if (data != nullptr && len >= sizeof(w))
            memcpy(&w, data, sizeof(w));
        kora_mutex_lock(&g_lock);
        if (event == AP_PS_EVT_TWT_SP_START)
            g_seen.starts++;
        else
            g_seen.ends++;
        g_seen.last_peer = peer;
        g_seen.last_event = event;
        g_seen.last_word = w;
        kora_mutex_unlock(&g_lock);
    }
    // Every event is forwarded, even those not counted above, and with the lock released, so a
    // handler that posts again through this function can't block on g_lock.
    wal_ps_ap_twt_sp_event(peer, event, len, data);
}

wal_ps_ap_twt_seen wal_ps_ap_twt_seen_get(void)
{
    kora_mutex_lock(&g_lock);
    // Copying under the lock keeps the counts and the last_ fields from the same event.
    const wal_ps_ap_twt_seen s = g_seen;
    kora_mutex_unlock(&g_lock);
    return s;
}

void wal_ps_ap_twt_seen_clear(void)
{
    kora_mutex_lock(&g_lock);
    g_seen = {};
    kora_mutex_unlock(&g_lock);
}
