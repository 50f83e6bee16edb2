// The decoder of an image's stop on records built byte by byte: the exit
// context's layout, an assertion whose descriptor lies on the failing
// thread's stack, a fatal call whose descriptor lies in the image's data, a
// fault, and records whose pointers and frame chains lead nowhere.  The
// image is a small ELF file built here (one loaded segment, a symbol table
// and no debug information, so names come from the symbols).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>

#include "host/crash_decode.h"
#include "host/elf_image.h"
#include "host/exit_record.h"
#include "tests/support/test_support.h"

namespace {

// Stores v low byte first, growing the buffer with zero bytes when the field ends past it. The
// buffer never shrinks, so the same call can append a field or patch one already written.
void put16(std::vector<uint8_t> &b, size_t off, uint16_t v)
{
    if (b.size() < off + 2)
        b.resize(off + 2);
    b[off] = (uint8_t)v;
    b[off + 1] = (uint8_t)(v >> 8);
}

// The 32-bit form of put16: byte i takes bits 8*i and up, so 0x11223344 is stored as 44 33 22 11.
// Offsets need no alignment, which the packed descriptors rely on.
void put32(std::vector<uint8_t> &b, size_t off, uint32_t v)
{
    if (b.size() < off + 4)
        b.resize(off + 4);
    for (int i = 0; i < 4; i++)
        b[off + i] = (uint8_t)(v >> (8 * i));
}

// One entry of the symbol table; addr is a link-time address, and size bounds the addresses that
// resolve to the name.
struct func {
    const char *name;
    uint32_t addr, size;
};

/* ELF32: header, one PT_LOAD of seg at vaddr, a symbol table of funcs. */
std::vector<uint8_t> tiny_elf(uint32_t vaddr, const std::vector<uint8_t> &seg, const std::vector<func> &funcs)
{
    // The 52-byte ELF header and one 32-byte program header end at byte 84. The rest of the 0x100
    // bytes is padding, so the segment's bytes start at a round file offset.
    std::vector<uint8_t> f(0x100, 0);
    // The literal is split after \x7f because the E of ELF is a hex digit and would be taken into
    // the escape. The three bytes after the magic say 32-bit, little-endian, version 1.
    memcpy(f.data(),
           "\x7f"
           "ELF\x01\x01\x01",
           7);
    put16(f, 16, 3);  // a shared object, as a PIE is
    put16(f, 18, 3);  // i386
    // The program header table starts right behind the ELF header, with one entry of 32 bytes.
    // Offsets from 52 on below are therefore fields of that single entry.
    put32(f, 28, 52);
    put16(f, 42, 32);
    put16(f, 44, 1);
    put32(f, 52, 1);
    // File offset of the segment. It must equal the size of f when seg is appended, which holds
    // because the header writes all stay below 0x100.
    put32(f, 56, 0x100);
    put32(f, 60, vaddr);
    // File size and memory size are equal, so the segment has no zero-filled tail beyond its file
    // bytes.
    put32(f, 68, (uint32_t)seg.size());
    put32(f, 72, (uint32_t)seg.size());
    f.insert(f.end(), seg.begin(), seg.end());
    // String table, then symbols (the first is the null symbol).
    size_t str_off = f.size();
    // The string table opens with a zero byte, so name offset 0 is the empty name that the null
    // symbol uses.
    std::vector<uint8_t> str(1, 0);
    std::vector<uint8_t> sym(16, 0);
    for (const func &fn : funcs) {
        size_t s = sym.size();
        // The name's offset is the string table's size before the name is appended, so this has to
        // come before the insert at the end of the loop.
        put32(sym, s, (uint32_t)str.size());
        put32(sym, s + 4, fn.addr);
        put32(sym, s + 8, fn.size);
        // The three words above grew the table by 12 bytes; this completes the 16-byte entry with
        // zeros before its type byte is set.
        sym.resize(s + 16);
        sym[s + 12] = 0x12;  // global function
        // The added 1 copies the terminator too, which separates this name from the next.
        str.insert(str.end(), fn.name, fn.name + strlen(fn.name) + 1);
    }
    f.insert(f.end(), str.begin(), str.end());
    size_t sym_off = f.size();
    f.insert(f.end(), sym.begin(), sym.end());
    size_t sh = f.size();
    // Three section headers of 40 bytes. The first stays all zero as the null section, so .symtab
    // is section 1 at sh + 40 and .strtab is section 2 at sh + 80.
    f.resize(sh + 3 * 40);
    put32(f, sh + 40 + 4, 2);  // .symtab
    put32(f, sh + 40 + 16, (uint32_t)sym_off);
    put32(f, sh + 40 + 20, (uint32_t)sym.size());
    // The symbol table's link field names section 2 as the table its name offsets index.
    put32(f, sh + 40 + 24, 2);
    put32(f, sh + 80 + 4, 3);  // .strtab
    put32(f, sh + 80 + 16, (uint32_t)str_off);
    put32(f, sh + 80 + 20, (uint32_t)str.size());
    // The section header offset goes into the ELF header last, since it is known only once the
    // segment and both tables have been placed.
    put32(f, 32, (uint32_t)sh);
    put16(f, 46, 40);
    put16(f, 48, 3);
    return f;
}

// A byte at index i of the segment has link address kVaddr + i, and rt() adds kBias for its
// run-time address: seg[0x10] is 0x1010 in the file and 0x56551010 in the running image.
constexpr uint32_t kVaddr = 0x1000;      // the image's segment, link time
constexpr uint32_t kBias = 0x56550000;   // where it is loaded (first address 0x1000)
constexpr uint32_t kStack = 0xF7A00000;  // the stack copy's first byte
constexpr uint32_t rt(uint32_t link) { return link + kBias; }

/* The image: texts at 0x1010, 0x1030 and 0x1050, a descriptor {37, 0x1050,
 * 0x1030} at 0x1100, functions at 0x1200, 0x1300 and 0x1400. */
std::vector<uint8_t> image_bytes()
{
    std::vector<uint8_t> seg(0x500, 0);
    const char msg[] = "Assertion peer != NULL failed";
    const char file[] = "wal_peer";
    const char fatal[] = "WAL peer table full";
    // sizeof counts the terminating zero, so each text ends inside the segment and can be read
    // back as a string.
    memcpy(&seg[0x10], msg, sizeof msg);
    memcpy(&seg[0x30], file, sizeof file);
    memcpy(&seg[0x50], fatal, sizeof fatal);
    // The descriptor is packed: a 16-bit line number, then the message pointer at +2 and the file
    // name pointer at +6, both unaligned. The pointers hold link addresses, as nothing has
    // relocated the file's bytes.
    put16(seg, 0x100, 37);
    put32(seg, 0x102, 0x1050);
    put32(seg, 0x106, 0x1030);
    return tiny_elf(kVaddr,
                    seg,
                    {{"wal_peer_delete", 0x11F0, 0x20},
                     {"wlan_peer_cmd", 0x12F0, 0x40},
                     {"wmi_dispatch", 0x13F0, 0x40},
                     {"__executable_start", 0x1000, 0}});
}

/* A crash record with a fatal record: desc, parameters, flags, the saved pc. */
std::vector<uint8_t> coredump(uint32_t desc, uint32_t pc)
{
    // Fields that are not set stay zero. desc is the run-time address of the descriptor, and pc is
    // the saved counter from which the decoder takes the call site.
    std::vector<uint8_t> c(host::COREDUMP_SIZE, 0);
    put32(c, host::COREDUMP_ERR + 0, 0x11);
    put32(c, host::COREDUMP_ERR + 4, 0x22);
    put32(c, host::COREDUMP_ERR + 8, 0x33);
    put32(c, host::COREDUMP_ERR_DESC, desc);
    put32(c, host::COREDUMP_ERR_REGS + 4 * host::COREDUMP_REG_PC, pc);
    put32(c, host::COREDUMP_ERR_FLAGS, 0xB);
    memcpy(&c[host::COREDUMP_IMAGE_VERSION], "wlanfw_int-1.0.0", 17);
    return c;
}

/* The context as the runtime writes it (offsets from its first byte). */
std::vector<uint8_t> context(uint32_t source, uint32_t eip, uint32_t ebp, const std::vector<uint8_t> &stack,
                             uint32_t sig = 0)
{
    // Builds the fixed head, then the stack copy. The length at 4 covers both and the length at 92
    // the stack alone; the parser refuses a context in which the two disagree.
    std::vector<uint8_t> c(host::EXIT_CONTEXT_HEAD, 0);
    put32(c, 0, host::EXIT_CONTEXT_MAGIC);
    put32(c, 4, (uint32_t)(host::EXIT_CONTEXT_HEAD + stack.size()));
    // The load address gives the decoder its bias: 0x56551000 less the link-time 0x1000 is kBias.
    put32(c, 8, rt(kVaddr));
    put32(c, 12, source);
    put32(c, 16, 9);
    put32(c, 20, 4321);
    // Exactly eight characters without a terminator; the zero fill behind them ends the name.
    memcpy(&c[24], "WLAN RT0", 8);
    // The register words start here: eip, esp, ebp, then eax at 52 and eflags at 76. esp equals
    // the address of the stack copy's first byte, so the copy starts at the stack pointer.
    put32(c, 40, eip);
    put32(c, 44, kStack);
    put32(c, 48, ebp);
    put32(c, 52, 0xAAAA0001);
    put32(c, 76, 0x246);
    put32(c, 80, sig);
    // A fault address is recorded only together with a signal, so exit-call contexts carry zero in
    // both fields.
    put32(c, 84, sig != 0 ? 0xDEAD0000u : 0);
    put32(c, 88, kStack);
    put32(c, 92, (uint32_t)stack.size());
    c.insert(c.end(), stack.begin(), stack.end());
    return c;
}

// A 12-byte head of status, kind and crash-record length, then the two parts. The context has no
// length in this head: it is whatever follows the crash record, and an empty ctx means a record
// without one.
std::vector<uint8_t> record(uint32_t status, uint32_t kind, const std::vector<uint8_t> &dump,
                            const std::vector<uint8_t> &ctx)
{
    std::vector<uint8_t> r(12, 0);
    put32(r, 0, status);
    put32(r, 4, kind);
    put32(r, 8, (uint32_t)dump.size());
    r.insert(r.end(), dump.begin(), dump.end());
    r.insert(r.end(), ctx.begin(), ctx.end());
    return r;
}

/* A stack with the frame chain 0x80 -> 0xA0 -> 0xC0, whose last link
 * points back down (the walk stops there). */
std::vector<uint8_t> chained_stack()
{
    // Each frame is a pair of words: the caller's saved ebp and, 4 bytes up, the return address. A
    // walk started with ebp at kStack + 0x80 yields 0x1210, 0x1320 and 0x1410 in link addresses;
    // the last return address still counts, since only the link after it is refused.
    std::vector<uint8_t> s(0x100, 0);
    put32(s, 0x80, kStack + 0xA0);
    put32(s, 0x84, rt(0x1210));
    put32(s, 0xA0, kStack + 0xC0);
    put32(s, 0xA4, rt(0x1320));
    put32(s, 0xC0, kStack + 0x90);
    put32(s, 0xC4, rt(0x1410));
    return s;
}

// Each line gets its own newline, so a search text that ends in a newline also checks that the
// report's line ends there.
std::string joined(const std::vector<std::string> &lines)
{
    std::string s;
    for (const std::string &l : lines)
        s += l + "\n";
    return s;
}

// Gives each test the same image twice, parsed in memory for crash_decode and as a file on disk
// for crash_resolve, so both steps see identical bytes.
class CrashDecode : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = test_support::run_path("image.elf");
        std::vector<uint8_t> b = image_bytes();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test can open it.
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
        std::string why;
        auto e = host::elf_image::parse(b, &why);
        // A fatal failure here keeps the test body from running, so decode() can dereference elf_
        // without a check.
        ASSERT_TRUE(e) << why;
        elf_ = std::move(*e);
    }
    void TearDown() override { unlink(path_.c_str()); }

    // Runs the whole path from bytes to report: parse, decode, then resolve addresses to places. A
    // record that fails to parse is reported as a test failure and replaced by an empty one,
    // because a function that returns a value cannot use ASSERT.
    host::crash_report decode(const std::vector<uint8_t> &bytes)
    {
        auto r = host::parse_exit_record(bytes);
        EXPECT_TRUE(r.has_value());
        host::crash_report rep = host::crash_decode(r.value_or(host::exit_record{}), &*elf_);
        host::crash_resolve(rep, path_, &*elf_, "");
        return rep;
    }

    std::string path_;
    std::optional<host::elf_image> elf_;
};

}  // namespace

TEST(ExitContext, ParsesTheLayoutTheRuntimeWrites)
{
    std::vector<uint8_t> stack = {1, 2, 3, 4, 5, 6, 7, 8};
    // The filler 0xEE appears nowhere else in the record, so a split at the wrong byte between
    // crash record and context would show in the comparison below.
    std::vector<uint8_t> bytes = record(0x20200, 1, std::vector<uint8_t>(8, 0xEE), context(2, 0x11, 0x22, stack, 11));
    auto r = host::parse_exit_record(bytes);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->coredump, std::vector<uint8_t>(8, 0xEE));
    ASSERT_TRUE(r->context) << r->context_error;
    const host::exit_context &c = *r->context;
    EXPECT_EQ(c.load_addr, rt(kVaddr));
    EXPECT_EQ(c.source, 2u);
    EXPECT_EQ(c.kora_id, 9);
    EXPECT_EQ(c.host_tid, 4321u);
    EXPECT_EQ(c.thread, "WLAN RT0");
    EXPECT_EQ(c.regs[host::CTX_EIP], 0x11u);
    EXPECT_EQ(c.regs[host::CTX_ESP], kStack);
    EXPECT_EQ(c.regs[host::CTX_EBP], 0x22u);
    EXPECT_EQ(c.regs[host::CTX_EAX], 0xAAAA0001u);
    EXPECT_EQ(c.regs[host::CTX_EFLAGS], 0x246u);
    EXPECT_EQ(c.sig, 11u);
    EXPECT_EQ(c.fault_addr, 0xDEAD0000u);
    EXPECT_EQ(c.stack_addr, kStack);
    EXPECT_EQ(c.stack, stack);
    uint32_t v = 0;
    // Offsets 4 to 7 hold 5, 6, 7, 8, read low byte first as 0x08070605. One byte further the word
    // would need a ninth byte, and one byte below kStack it would start before the copy.
    EXPECT_TRUE(c.stack_u32(kStack + 4, v));
    EXPECT_EQ(v, 0x08070605u);
    EXPECT_FALSE(c.stack_u32(kStack + 5, v)) << "a word past the copy";
    EXPECT_FALSE(c.stack_u32(kStack - 1, v));
}

TEST(ExitContext, AContextThatDoesNotAddUpLeavesTheRecordWithout)
{
    const std::vector<uint8_t> dump(16, 0);
    std::vector<uint8_t> good = context(1, 0, 0, std::vector<uint8_t>(32, 0));
    // Each case overwrites one word of a good context of 96 + 32 = 128 bytes. The lengths miss by
    // one: 95 is just short of the head, 129 just past the record, 31 one less than the stack
    // bytes present. A stack at 0xFFFFFFF0 with 32 bytes would wrap past the top of the address
    // space.
    const struct {
        const char *what;
        size_t off;
        uint32_t value;
        const char *why;
    } cases[] = {
        {"magic", 0, 0x12345678, "no context magic"},
        {"length below the header", 4, 95, "context length outside the record"},
        {"length past the record", 4, 96 + 33, "context length outside the record"},
        {"stack length not the rest", 92, 31, "stack copy length does not match"},
        {"stack past the address space", 88, 0xFFFFFFF0u, "runs past the address space"},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> ctx = good;
        put32(ctx, c.off, c.value);
        auto r = host::parse_exit_record(record(1, 1, dump, ctx));
        // A damaged context costs only the context: the record still parses, says why, and keeps
        // its crash record intact.
        ASSERT_TRUE(r) << c.what;
        EXPECT_FALSE(r->context) << c.what;
        EXPECT_NE(r->context_error.find(c.why), std::string::npos) << c.what << ": " << r->context_error;
        EXPECT_EQ(r->coredump, dump) << c.what;
    }
    // A crash-record length past the bytes is no record at all.
    std::vector<uint8_t> bad = record(1, 1, dump, {});
    // The crash record has 16 bytes and nothing follows it, so a length of 17 is one too many.
    put32(bad, 8, 17);
    EXPECT_FALSE(host::parse_exit_record(bad));
}

TEST_F(CrashDecode, AnAssertionReadsItsDescriptorFromTheStackAndWalksTheFrames)
{
    // The descriptor cmnos_assert_fail built on the stack, with runtime pointers.
    std::vector<uint8_t> stack = chained_stack();
    // The same packed layout as the image's descriptor, placed at 0x40, clear of the frame chain
    // that starts at 0x80. The line number 0x1234 is printed as 4660 in the report.
    put16(stack, 0x40, 0x1234);
    put32(stack, 0x42, rt(0x1010));
    put32(stack, 0x46, rt(0x1030));
    host::crash_report rep =
        decode(record(0x20200, 1, coredump(kStack + 0x40, rt(0x1330)), context(1, rt(0x1201), kStack + 0x80, stack)));
    EXPECT_TRUE(rep.fatal);
    EXPECT_TRUE(rep.assertion);
    EXPECT_EQ(rep.message, "Assertion peer != NULL failed");
    EXPECT_EQ(rep.file, "wal_peer");
    EXPECT_EQ(rep.line, 0x1234u);
    EXPECT_EQ(rep.bias, kBias);
    // The exit call's return address, then each frame's, up to the link that
    // points down the stack.
    ASSERT_EQ(rep.frames.size(), 4u);
    // The addresses are kept as recorded, but places are looked up one byte lower, inside the
    // call. For example 0x1210 is the first address past wal_peer_delete (0x11F0, size 0x20); less
    // one it is 0x120F, which gives +0x1f.
    const uint32_t want[] = {rt(0x1201), rt(0x1210), rt(0x1320), rt(0x1410)};
    const char *names[] = {"wal_peer_delete+0x10", "wal_peer_delete+0x1f", "wlan_peer_cmd+0x2f", "wmi_dispatch+0x1f"};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(rep.frames[i].addr, want[i]) << i;
        EXPECT_EQ(rep.frames[i].place, names[i]) << i << " (a return address less one, from the symbols)";
    }
    // The call site comes from the crash record's saved counter, not from the stack walk: 0x1330
    // less one lies 0x3f into wlan_peer_cmd, its last byte.
    EXPECT_EQ(rep.call_site.place, "wlan_peer_cmd+0x3f");
    const std::string text = joined(host::crash_report_lines(rep));
    for (const char *l : {"stop: process exit, status 0x00020200 (the error path ended the domain)\n",
                          "assertion failed: \"Assertion peer != NULL failed\" at wal_peer:4660\n",
                          "  parameters 0x11 0x22 0x33, flags 0xb\n",
                          "thread \"WLAN RT0\" (kora id 9, host thread 4321)\n",
                          "registers at the exit call: eip 0x56551201 esp 0xf7a00000 ebp 0xf7a00080\n",
                          "call stack (load address 0x56551000):\n",
                          "  #3  0x56551410 wmi_dispatch+0x1f\n",
                          "image version \"wlanfw_int-1.0.0\"\n"})
        EXPECT_NE(text.find(l), std::string::npos) << "missing: " << l << "in:\n" << text;
}

TEST_F(CrashDecode, AFatalCallReadsItsDescriptorFromTheImagesData)
{
    // The descriptor is found through a run-time address, while the text pointers inside it are
    // link addresses, so the decoder has to handle both kinds. ebp is zero and the stack empty,
    // which leaves no chain to walk.
    host::crash_report rep =
        decode(record(0x20200, 1, coredump(rt(0x1100), rt(0x1205)), context(1, rt(0x1201), 0, {})));
    EXPECT_TRUE(rep.fatal);
    EXPECT_FALSE(rep.assertion);
    EXPECT_EQ(rep.message, "WAL peer table full");
    EXPECT_EQ(rep.file, "wal_peer");
    EXPECT_EQ(rep.line, 37u);
    ASSERT_EQ(rep.frames.size(), 1u) << "no stack copy: the exit call's frame only";
    const std::string text = joined(host::crash_report_lines(rep));
    EXPECT_NE(text.find("fatal error: \"WAL peer table full\" at wal_peer:37\n"), std::string::npos) << text;
    EXPECT_NE(text.find("note: the record carries no stack copy: one frame only"), std::string::npos) << text;
}

TEST_F(CrashDecode, AFaultNamesItsSignalAndTheFaultingInstruction)
{
    // Source 2 marks a fault. Its eip is the instruction itself and not a return address, so
    // nothing is subtracted: 0x1302 less 0x12F0 is 0x12.
    host::crash_report rep = decode(record(1, 3, {}, context(2, rt(0x1302), kStack + 0x80, chained_stack(), 11)));
    EXPECT_EQ(rep.stop, "unhandled exception, status 0x00000001 (SIGSEGV at 0xdead0000, pc 0x56551302)");
    ASSERT_FALSE(rep.frames.empty());
    EXPECT_EQ(rep.frames[0].place, "wlan_peer_cmd+0x12") << "the faulting instruction itself";
    const std::string text = joined(host::crash_report_lines(rep));
    EXPECT_NE(text.find("registers at the fault: eip 0x56551302 esp 0xf7a00000 ebp 0xf7a00080 eax 0xaaaa0001"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("note: the record carries no crash record"), std::string::npos) << text;
}

TEST_F(CrashDecode, PointersThatLeadNowhereEndInNotesNotGuesses)
{
    // A descriptor outside both the stack copy and the file.
    host::crash_report rep = decode(record(0x20200, 1, coredump(0x10, 0), context(1, rt(0x1201), 0, {})));
    EXPECT_TRUE(rep.fatal);
    EXPECT_TRUE(rep.message.empty());
    std::string text = joined(host::crash_report_lines(rep));
    EXPECT_NE(text.find("fatal error: (message not readable) at line 0"), std::string::npos) << text;
    EXPECT_NE(text.find("is neither in the stack copy nor in the image's file"), std::string::npos) << text;

    // A descriptor on the stack whose texts point past the file.
    std::vector<uint8_t> stack(0x100, 0);
    put32(stack, 0x42, rt(0x9000));
    put32(stack, 0x46, 0);
    rep = decode(record(0x20200, 1, coredump(kStack + 0x40, 0), context(1, rt(0x1201), 0, stack)));
    text = joined(host::crash_report_lines(rep));
    EXPECT_NE(text.find("the fatal message at 0x56559000 is not in the image's file"), std::string::npos) << text;
    EXPECT_NE(text.find("the source file name at 0x00000000 cannot be read"), std::string::npos) << text;

    // A frame chain that points at itself, and one that leaves the copy.
    stack.assign(0x100, 0);
    // A link must lead further up the stack, so a frame that points at itself ends the walk after
    // its own return address: two frames with the exit call's.
    put32(stack, 0x80, kStack + 0x80);
    put32(stack, 0x84, rt(0x1210));
    rep = decode(record(1, 1, {}, context(1, rt(0x1201), kStack + 0x80, stack)));
    EXPECT_EQ(rep.frames.size(), 2u);
    // The word at 0xFE would need bytes up to 0x101 of a 0x100-byte copy, so not even the first
    // link is read and the exit call's frame stands alone.
    rep = decode(record(1, 1, {}, context(1, rt(0x1201), kStack + 0xFE, stack)));
    EXPECT_EQ(rep.frames.size(), 1u);

    // No context at all: the stop and the fatal record only, the image
    // taken to run where it is linked.
    rep = decode(record(0x20200, 1, coredump(0x1100, 0), {}));
    EXPECT_EQ(rep.message, "WAL peer table full");
    EXPECT_TRUE(rep.frames.empty());
    text = joined(host::crash_report_lines(rep));
    EXPECT_NE(text.find("note: no exit context (the record carries no context)"), std::string::npos) << text;
}

TEST(ElfImage, RefusesFilesItCannotReadSafely)
{
    std::string why;
    // The segment is 64 bytes of value 1, with no zero among them, so a text read from it can
    // never find a terminator.
    std::vector<uint8_t> ok = tiny_elf(0x1000, std::vector<uint8_t>(64, 1), {{"f", 0x1000, 4}});
    ASSERT_TRUE(host::elf_image::parse(ok, &why)) << why;
    // Each case patches one header word: the first magic byte becomes 0x7E, the class byte 2, and
    // the last turns the only program header into a type that is not loaded.
    const struct {
        const char *what;
        size_t off;
        uint32_t value;
        const char *why;
    } cases[] = {
        {"magic", 0, 0x464C457E, "not an ELF file"},
        {"64-bit", 4, 0x00010102, "not a 32-bit little-endian ELF file"},
        {"program headers past the end", 28, 0xFFFFFF00u, "program headers outside the file"},
        {"segment past the end", 68, 0x100000, "a loaded segment lies outside the file"},
        {"no loaded segment", 52, 6, "no loaded segment"},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> b = ok;
        put32(b, c.off, c.value);
        // Cleared so that a refusal which sets no reason cannot pass on the text left by the case
        // before.
        why.clear();
        EXPECT_FALSE(host::elf_image::parse(b, &why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
    EXPECT_FALSE(host::elf_image::parse({}, &why));
    // Reads stay inside the segment's file bytes.
    auto e = host::elf_image::parse(ok, &why);
    uint8_t b[8];
    // 56 + 8 is exactly the segment's 64 bytes, and one byte further is refused. At 0xFFFFFFFC the
    // end of the read wraps to 4 in 32 bits, so a check on the end address alone would not catch
    // it.
    EXPECT_TRUE(e->read(0x1000 + 56, 8, b));
    EXPECT_FALSE(e->read(0x1000 + 57, 8, b));
    EXPECT_FALSE(e->read(0xFFFFFFFC, 8, b));
    EXPECT_FALSE(e->text(0x1000, 16).has_value()) << "no terminator within the limit";
    // The function covers 0x1000 to 0x1003, so 0x1003 is its last byte and 0x1004 belongs to no
    // symbol.
    EXPECT_EQ(e->symbol_of(0x1003), "f+0x3");
    EXPECT_EQ(e->symbol_of(0x1004), "") << "past the function's size";
}

TEST(CrashHeadline, AnAssertionNamesTheRecordedPlaceAndWhereItStandsInTheTree)
{
    // The error path's saved counter lies in the assertion's helper (frame
    // 1); its caller (frame 2) is the assertion itself.
    host::crash_report rep;
    // The report is filled in by hand, so the test covers only how the headline is formed and
    // needs neither a record nor an image.
    rep.fatal = rep.assertion = rep.where_known = true;
    rep.message = "Assertion type != 3 failed";
    rep.file = "wlan_wmi";
    rep.line = 1748;
    // The same address as frame 1. That match is how the helper is found on the stack, and the
    // frame after it is taken as the assertion's place.
    rep.call_site = {0x5000, 0x4fff, "cmnos_assert_fail at platform/cmnos/cmnos_assert.cpp:79"};
    rep.frames = {{0x4000, 0x3fff, "err_fatal at core/err/err_fatal.cpp:165"},
                  {0x5000, 0x4fff, "cmnos_assert_fail at platform/cmnos/cmnos_assert.cpp:79"},
                  {0x6000,
                   0x5fff,
                   "_wmi_set_recovery_test_params at hostif/wmi/wmi_svc.cpp:389 (discriminator 2) (inlined by) "
                   "wmi_dispatch_cmd at hostif/wmi/wmi_dispatch.cpp:437"}};
    // Only the first source place of the frame counts: the discriminator and the function it was
    // inlined into are left out.
    EXPECT_EQ(host::crash_source_of_call(rep), "hostif/wmi/wmi_svc.cpp:389");
    EXPECT_EQ(host::crash_report_lines(rep)[1],
              "assertion failed: \"Assertion type != 3 failed\" at wlan_wmi:1748 (hostif/wmi/wmi_svc.cpp:389)");

    // A fatal call is its own place.
    rep.assertion = false;
    rep.call_site.place = "wal_peer_add at wal/wal_peer.cpp:37";
    EXPECT_EQ(host::crash_source_of_call(rep), "wal/wal_peer.cpp:37");
    // Places without source lines (no debug information) add nothing.
    rep.call_site.place = "wal_peer_add+0x1f";
    EXPECT_EQ(host::crash_source_of_call(rep), "");
    EXPECT_EQ(host::crash_report_lines(rep)[1], "fatal error: \"Assertion type != 3 failed\" at wlan_wmi:1748");
    rep.assertion = true;
    // Frame 1 still matches the call site but is now the last, so there is no caller to name and
    // the result is empty.
    rep.frames.pop_back();
    EXPECT_EQ(host::crash_source_of_call(rep), "") << "the helper's caller is not on the stack";
}
