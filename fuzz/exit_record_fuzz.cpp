// The decoder of an image's stop: any bytes as an exit record (crash record
// and exit context), decoded with and without an image whose data the
// record's pointers may reach; and any bytes as an image's ELF file, read at
// addresses taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/crash_decode.h"
#include "host/elf_image.h"
#include "host/exit_record.h"

namespace {

void put32(std::vector<uint8_t> &b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[off + i] = (uint8_t)(v >> (8 * i));
}

/* A 32-bit ELF file with one loaded segment at 0x1000 holding texts and
 * bytes that look like pointers, so that decoded pointers land in it. */
const host::elf_image &tiny_image()
{
    static const host::elf_image img = [] {
        std::vector<uint8_t> f(0x400, 0);
        memcpy(f.data(),
               "\x7f"
               "ELF\x01\x01\x01",
               7);
        put32(f, 28, 52);     /* program headers */
        f[42] = 32;           /* their size */
        f[44] = 1;            /* one */
        put32(f, 52, 1);      /* PT_LOAD */
        put32(f, 56, 0);      /* offset */
        put32(f, 60, 0x1000); /* address */
        put32(f, 68, (uint32_t)f.size());
        put32(f, 72, (uint32_t)f.size() + 0x100);
        const char text[] = "Assertion fuzz failed\0fuzz_file\0";
        memcpy(&f[0x100], text, sizeof text);
        f[0x200] = 7; /* a descriptor {line 7, text, file} */
        put32(f, 0x202, 0x1100);
        put32(f, 0x206, 0x1116);
        return *host::elf_image::parse(f, nullptr);
    }();
    return img;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    std::string why;
    (void)host::parse_exit_context(data, size, &why);
    if (std::optional<host::exit_record> r = host::parse_exit_record(bytes)) {
        for (const host::elf_image *elf : {static_cast<const host::elf_image *>(nullptr), &tiny_image()}) {
            host::crash_report rep = host::crash_decode(*r, elf);
            (void)host::crash_report_lines(rep);
        }
    }
    if (std::optional<host::elf_image> e = host::elf_image::parse(bytes, &why)) {
        uint32_t a =
            size >= 4 ? (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 | (uint32_t)data[3] << 24
                      : 0;
        uint32_t v;
        (void)e->read_u32(a, v);
        (void)e->text(a, 64);
        (void)e->symbol_of(a);
        (void)e->symbol_of(e->first_addr());
    }
    return 0;
}
