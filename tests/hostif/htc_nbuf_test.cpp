/*
 * The buffer descriptor as HTC reads it: the bytes of flags, endpoint,
 * data offset, send flags and storage size.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "hostif/htc/htc.h"

TEST(HtcNbuf, FieldsLieWhereTheDescriptorPutsThem)
{
    alignas(8) uint8_t store[384];
    hif_nbuf b;
    htc_nbuf_init(&b, store, sizeof(store), 8);
    htc_nbuf_flags_set(&b, HTC_NBUF_F_CREDIT_ONLY | 3);
    htc_nbuf_ep_set(&b, 2);
    htc_nbuf_send_flags_set(&b, HTC_NBUF_SEND_CTRL_IN_SUSPEND);
    uint8_t raw[sizeof(b)];
    memcpy(raw, &b, sizeof(b));
    EXPECT_EQ(raw[10], 0x23);
    EXPECT_EQ(raw[11], 2);
    EXPECT_EQ(raw[12] | raw[13] << 8, 8);
    EXPECT_EQ(raw[14] | raw[15] << 8, (384 << 4) | 1);
    EXPECT_EQ(b.data, store + 8);
    EXPECT_EQ(b.buf_end, store + 384);
    EXPECT_EQ(htc_nbuf_storage(&b), 384);
    EXPECT_EQ(htc_nbuf_ep(&b), 2);
    EXPECT_EQ(htc_nbuf_flags(&b), 0x23);
}
