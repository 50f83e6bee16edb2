// Code addresses to source places: addr2line's output parsed (inlined
// frames, unknown places, a source prefix taken off), and the real tool on
// this test executable, whose firmware part carries debug information.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "host/addr2line.h"
#include "host/elf_image.h"
#include "kora/kora.h"

extern "C" char __executable_start;

TEST(Addr2line, ParsesPlacesInlinedFramesAndUnknownOnes)
{
    const std::string out = "0x00001200: wal_peer_delete(int) at /src/build/../wal/wal_peer.cpp:12\n"
                            "0x00001300: wlan_peer_free at /src/wlan/wlan_peer.cpp:40 (discriminator 2)\n"
                            " (inlined by) wlan_peer_cmd at /src/wlan/wlan_peer.cpp:88\n"
                            "0x00001400: ?? ??:0\n"
                            "0x00001500: wmi_dispatch at ??:?\n";
    std::vector<std::string> p = host::addr2line_parse(out, 5, "/src/");
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0], "wal_peer_delete(int) at wal/wal_peer.cpp:12");
    EXPECT_EQ(p[1],
              "wlan_peer_free at wlan/wlan_peer.cpp:40 (discriminator 2) (inlined by) wlan_peer_cmd at "
              "wlan/wlan_peer.cpp:88");
    EXPECT_EQ(p[2], "") << "?? is no place";
    EXPECT_EQ(p[3], "wmi_dispatch") << "a function without its source line";
    EXPECT_EQ(p[4], "") << "an address the output does not answer";
}

TEST(Addr2line, ResolvesAFunctionOfThisExecutable)
{
    // The file's own name: addr2line runs as a process of its own.
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    std::string why;
    auto elf = host::elf_image::load(self, &why);
    ASSERT_TRUE(elf) << why;
    const uint32_t bias = (uint32_t)(uintptr_t)&__executable_start - elf->first_addr();
    const uint32_t fn = (uint32_t)(uintptr_t)&kora_process_get_id - bias;
    std::vector<std::string> p = host::addr2line_places(self, {fn}, FW_SOURCE_DIR, &why);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(why.empty()) << why;
    // The file as the debug information names it: under the source tree
    // (relative), or where a shared compiler cache first built it.
    // Without debug information the function's name only.
    EXPECT_EQ(p[0].rfind("kora_process_get_id()", 0), 0u) << p[0];
    if (FW_DEBUG_INFO) {
        EXPECT_EQ(p[0].rfind("kora_process_get_id() at ", 0), 0u) << p[0];
        EXPECT_NE(p[0].find("kora/kora_process.cpp:"), std::string::npos) << p[0];
        EXPECT_EQ(p[0].find("/../"), std::string::npos) << p[0];
    } else {
        EXPECT_EQ(p[0], "kora_process_get_id()");
    }
    EXPECT_EQ(elf->symbol_of(fn), "kora_process_get_id()+0x0");
}

TEST(Addr2line, NamesEveryFileAsItStandsInTheTreeForEitherShapeOfBuild)
{
    // The names each build's debug information gives addr2line: the
    // start-up build (absolute source names under its compilation folder
    // "build"), the test build through a compiler cache (names relative to
    // the build folder), an absolute name, and a file the tree lacks.
    const std::string root = FW_SOURCE_DIR;
    const std::string out = "0x00001000: err_fatal_exit() at build/core/err/err_fatal.cpp:143\n"
                            "0x00001100: wmi_svc at build/hostif/wmi/wmi_svc.cpp:389 (discriminator 3)\n"
                            " (inlined by) wmi_dispatch_cmd at build/hostif/wmi/wmi_dispatch.cpp:437\n"
                            "0x00001200: err_fatal at build-test/../core/err/err_fatal.cpp:165\n"
                            "0x00001300: kora_process_exit at " +
                            root +
                            "kora/kora_process.cpp:311\n"
                            "0x00001400: gone at build/gone/nothing.cpp:1\n";
    std::vector<std::string> p = host::addr2line_parse(out, 5, root);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0], "err_fatal_exit() at core/err/err_fatal.cpp:143");
    EXPECT_EQ(p[1],
              "wmi_svc at hostif/wmi/wmi_svc.cpp:389 (discriminator 3) (inlined by) wmi_dispatch_cmd at "
              "hostif/wmi/wmi_dispatch.cpp:437");
    EXPECT_EQ(p[2], "err_fatal at core/err/err_fatal.cpp:165");
    EXPECT_EQ(p[3], "kora_process_exit at kora/kora_process.cpp:311");
    EXPECT_EQ(p[4], "gone at build/gone/nothing.cpp:1") << "a name the tree lacks stays as it was";
    for (size_t i = 0; i < 4; i++) {
        for (size_t at = p[i].find(" at "); at != std::string::npos; at = p[i].find(" at ", at + 1)) {
            const std::string file = p[i].substr(at + 4, p[i].find(':', at) - at - 4);
            struct stat st;
            EXPECT_EQ(stat((root + file).c_str(), &st), 0) << file;
        }
    }
}
