// libFuzzer target of the always-on core's log decoder: the input as a
// file of saved records and as a program file; then the input's bytes
// up to the first zero are a format string in a small program file, the
// rest are the record's argument words, and the saved records print
// through that file.  The decoder must print or refuse, never read outside
// its input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/aon_log.h"
#include "tests/support/aon_elf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    std::string why;
    long stopped = -1;
    auto records = host::aon_parse_records(copy.data(), copy.size(), &stopped, &why);
    if (auto d = host::aon_log_decoder::parse(copy, &why)) {
        (void)d->text(0);
        (void)d->format(0, {1, 2, 3});
    }
    const uint8_t *zero = static_cast<const uint8_t *>(std::memchr(data, 0, size));
    size_t fmt_len = zero != nullptr ? static_cast<size_t>(zero - data) : size;
    std::string fmt(reinterpret_cast<const char *>(data), fmt_len);
    std::vector<uint32_t> args;
    for (size_t i = fmt_len + 1; i + 4 <= size && args.size() < 8; i += 4) {
        uint32_t w;
        std::memcpy(&w, data + i, 4);
        args.push_back(w);
    }
    auto d = host::aon_log_decoder::parse(
        aon_test::aon_elf(fmt + std::string(1, '\0'), 0x404000, std::string("SNOC\0tail", 9)), &why);
    if (d) {
        (void)d->format(0, args);
        for (const auto &r : records)
            (void)d->line(r);
    }
    return 0;
}
