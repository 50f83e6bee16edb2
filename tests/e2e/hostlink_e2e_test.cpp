// The real image over the host link: a host peer connects to a running
// wlanfw_int, injects a fatal error through the link and receives the exit
// record over it, byte for byte the record the image left in its file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "host/image_proc.h"
#include "hostlink/hostlink.h"

using namespace std::chrono_literals;

TEST(HostLinkE2E, FatalInjectionOverTheLinkReturnsTheExitRecord)
{
    auto p = host::image_proc::start(WLANFW_INT_PATH);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->wait_for_line(false, "Entering main() ...", 60s)) << p->err();
    hostlink::peer peer;
    ASSERT_TRUE(peer.connect(p->link(), 60000)) << p->link();

    ASSERT_TRUE(peer.send(hostlink::CH_FATAL, nullptr, 0));
    uint8_t ch = 0;
    std::vector<uint8_t> rec;
    do {
        ASSERT_TRUE(peer.recv(ch, rec, 120000)) << p->err();
    } while (ch != hostlink::CH_EXIT);

    auto code = p->wait_exit(120s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 3);
    auto file = p->record();
    ASSERT_TRUE(file.has_value());
    ASSERT_GE(rec.size(), 12u);
    // The link carries the record the file holds, context and all.
    std::ifstream raw_file(p->record_path(), std::ios::binary);
    std::vector<uint8_t> raw((std::istreambuf_iterator<char>(raw_file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rec, raw);
    uint32_t status = rec[0] | rec[1] << 8 | rec[2] << 16 | (uint32_t)rec[3] << 24;
    EXPECT_EQ(status, file->status);
    EXPECT_TRUE(file->context.has_value()) << file->context_error;
    // The image removed its link files on the way out.
    EXPECT_NE(access(hostlink::socket_path(p->link()).c_str(), F_OK), 0);
}
