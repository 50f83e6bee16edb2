#include <gtest/gtest.h>
TEST(Build, PointersAreFourBytes) { EXPECT_EQ(sizeof(void *), 4u); }
