/*
 * Test seams of wal_soc: the resets that put its state back as an image
 * start leaves it, for the tests that lay the soc arena afresh many times
 * in one process.
 */
#pragma once

/* Forgets the channel-change context, which lives in the soc arena: a test
 * that lays the arena again calls it, so that the next soc attach creates
 * the context afresh instead of reading memory the arena hands out anew. */
void wal_channel_change_hw_forget(void);
