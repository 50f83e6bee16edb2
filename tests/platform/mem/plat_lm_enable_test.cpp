/*
 * Enabling a buffer-quota class: the class takes part from then on and
 * receives its first grant at once.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/mem/plat_lm.h"

namespace {

plat_lm_mgr g_mgr;
plat_lm_buf g_bufs[8];
std::vector<uint16_t> g_granted;

void on_avail(plat_lm_buf_list *l) { g_granted.push_back(l->count); }

TEST(PlatLmClassEnable, EnabledClassGetsItsMinimumAtOnce)
{
    plat_lm_init(&g_mgr);
    g_granted.clear();
    plat_lm_buf_list l = {nullptr, nullptr, 0};
    for (plat_lm_buf &b : g_bufs) {
        b = {};
        if (l.tail != nullptr)
            l.tail->next = &b;
        else
            l.head = &b;
        l.tail = &b;
        l.count++;
    }
    plat_lm_free(&l);
    plat_lm_class_config(3, 0, 5, 0);
    g_mgr.cls[3].avail_cb = on_avail;
    EXPECT_EQ(g_mgr.cls[3].enabled, 0u);
    EXPECT_TRUE(g_granted.empty());

    plat_lm_class_enable(3);
    EXPECT_EQ(g_mgr.cls[3].enabled, 1u);
    ASSERT_EQ(g_granted.size(), 1u) << "the kick hands the first grant";
    EXPECT_EQ(g_granted[0], 5);
    EXPECT_EQ(g_mgr.cls[3].held, 5);

    plat_lm_class_enable(7); /* no such class: nothing happens */
    plat_lm_class_enable(0xFFFFFFFFu);
    EXPECT_EQ(g_granted.size(), 1u);
}

}  // namespace
