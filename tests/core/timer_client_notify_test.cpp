/*
 * Notifications the root domain's timer driver hands the worker are its
 * word, not ours: a kind the client does not know is recorded in the
 * delivery history and otherwise ignored.  Its object and function words
 * point at nothing here, so any attempt to deliver it would fault; the
 * worker must still be serving timers afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/timer/timer_client.h"
#include "kora/kora.h"
#include "rootpd/timers.h"

namespace {

kora_signal_t g_done;

void on_expiry(uint32_t data) { kora_signal_set(&g_done, data); }

const timer_cb_hist_ent *hist_of(uint32_t timer)
{
    for (const timer_cb_hist_ent &e : timer_cb_hist.ent)
        if (e.timer == timer)
            return &e;
    return nullptr;
}

TEST(TimerClientNotify, UnknownKindsAreRecordedAndNotDelivered)
{
    timer_client_user_init();
    kora_signal_init(&g_done);
    const uint32_t kinds[] = {0u, 8u, 9u, 0x100u, 0xFFFFFFFFu};
    /* Words a delivery would use as an object or a function: unmapped. */
    const uint32_t k_bad_ptr = 0x00000010u;
    uint32_t id = 0x7A000000u;
    for (uint32_t kind : kinds) {
        const uint32_t note[TIMERS_NOTE_WORDS] = {id++, kind, k_bad_ptr, 0x1, k_bad_ptr, 0x2};
        rootpd_timers_inject(note);
    }

    /* A timer of our own, due at once, comes after the injected ones. */
    timer_type t = 0;
    ASSERT_EQ(timer_def(&t, nullptr, TIMER_FUNC1_CB_TYPE, (void *)on_expiry, 0x4), TE_SUCCESS);
    ASSERT_EQ(timer_set_64(&t, 0, 0, T_TICK), TE_SUCCESS);
    EXPECT_EQ(kora_signal_wait(&g_done, 0x4), 0x4u) << "the worker still delivers";
    EXPECT_EQ(timer_undef(&t), TE_SUCCESS);

    id = 0x7A000000u;
    for (uint32_t kind : kinds) {
        const timer_cb_hist_ent *e = hist_of(id++);
        ASSERT_NE(e, nullptr) << "kind " << kind << " recorded";
        EXPECT_EQ(e->notify_type, kind);
        EXPECT_EQ(e->sigs_or_func, k_bad_ptr) << "kind " << kind << ": the object word";
        EXPECT_EQ(e->mask_or_data, 0x1u) << "kind " << kind << ": the mask word";
    }
}

}  // namespace
