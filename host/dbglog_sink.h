// The host's collector of the firmware's binary log during a conversation:
// it is handed every WMI event the host receives, keeps the log events
// (0x1D011, one uploaded log buffer each) in arrival order, decodes them
// through the image's descriptor table and writes the text to a file.
//
// The log events do not come on the WMI control endpoint: the image sends
// them on the endpoint of the log service (0x107) once the host connected
// it, so a host that reads only the control endpoint finds them queued in
// its htc_host; drain() takes them from there.  The debug-message flush
// complete event (0x1D013) comes on the control endpoint after the image
// pushed the buffers of a flush; the sink counts it and keeps its reason
// word, so a host can wait for it.
//
// Use (one thread, the one that reads the link):
//
//   host::dbglog_sink sink(elf_path);         // the image's ELF file
//   ... for every event e the host reads:     sink.on_event(e.id, e.payload);
//   ... now and then, and before writing:     sink.drain(htc);
//   sink.write(path);                         // false: file not written
//   sink.records(), sink.refused()            // what it decoded / refused
//
// A payload that does not parse is refused: counted, and one "# refused"
// line in the file names the word where it broke; none of its words is
// printed as a record.  Without a readable image (ok() false) the buffers
// are still checked and their records written with descriptor indexes and
// raw arguments instead of texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/dbglog_decode.h"

namespace host {

class htc_host;

constexpr uint32_t DBGLOG_HOST_EVT_LOG = 0x1D011;
constexpr uint32_t DBGLOG_HOST_EVT_FLUSH_COMPLETE = 0x1D013;
constexpr uint16_t DBGLOG_HOST_SVC_LOG = 0x107;

class dbglog_sink {
public:
    explicit dbglog_sink(const std::string &elf_path);
    // With a table already read (load_log_desc_table), e.g. shared by many.
    explicit dbglog_sink(log_desc_table table);

    // The descriptor table was read from the image.
    bool ok() const { return table_ok_; }
    // Why it was not ("" when it was).
    const std::string &table_error() const { return table_err_; }

    // One received event; true when it was one of the log's (0x1D011 or
    // 0x1D013), false for any other id (ignored).
    bool on_event(uint32_t id, const uint8_t *payload, size_t n);
    bool on_event(uint32_t id, const std::vector<uint8_t> &payload)
    {
        return on_event(id, payload.data(), payload.size());
    }

    // Takes every message already queued on the log service's endpoint
    // (after one non-blocking poll of the pipes) and hands each to
    // on_event; returns how many were taken.  Messages of other endpoints
    // stay queued.
    size_t drain(htc_host &htc);

    // Bounded memory for a long conversation: from now on every line and
    // every log event's payload also goes to an unnamed temporary file,
    // and memory keeps only the last keep_lines lines (at most twice as
    // many between trims) and no payload.  The counts, scan_lines(),
    // scan_payloads() and write() still see everything.  False (and the
    // sink keeps everything in memory) when no temporary file could be
    // made.
    bool spool(size_t keep_lines);
    bool spooled() const { return spool_ != nullptr; }

    // The lines in memory, as write() puts them in the file: every line,
    // or with spool() the last ones, the first of them line lines_base().
    const std::vector<std::string> &lines() const { return lines_; }
    size_t lines_base() const { return lines_base_; }
    // Every line so far, kept or not.
    size_t line_count() const { return lines_base_ + lines_.size(); }
    // Calls fn with every line from index from on, in order, read back
    // from the temporary file where memory no longer holds them.
    void scan_lines(size_t from, const std::function<void(const std::string &)> &fn) const;
    // Writes every line so far to path (replacing it); false when it could not.
    bool write(const std::string &path) const;

    size_t buffers() const { return buffers_; }       // log events decoded
    size_t records() const { return records_; }       // records in them
    size_t refused() const { return refused_; }       // log events refused
    uint64_t dropped() const { return dropped_; }     // records the image dropped
    // Reason words of the flush-complete events in arrival order: 0, or
    // 0x1000 + the flush reason; 0xFFFFFFFF for an event too short to hold it.
    const std::vector<uint32_t> &flush_completes() const { return flushes_; }
    // The data-stall reports in arrival order: 0x1D013 events with reason
    // word 0x1006 that carry the 20-byte stall record (tag 0x2A9) are
    // these, not flush completes.
    struct stall_report {
        uint32_t vdev_bitmap, type, reason1, reason2, reason3;
    };
    const std::vector<stall_report> &stalls() const { return stalls_; }
    // The log events' payloads in arrival order, refused ones included
    // (none with spool()).
    const std::vector<std::vector<uint8_t>> &payloads() const { return payloads_; }
    // Every log event so far, kept or not.
    size_t payload_count() const { return payload_count_; }
    // Calls fn with every payload from index from on, in order.
    void scan_payloads(size_t from, const std::function<void(const std::vector<uint8_t> &)> &fn) const;

private:
    // Length-prefixed records appended to an unnamed temporary file.
    struct spool_file {
        std::FILE *f = nullptr;
        size_t count = 0;
        ~spool_file();
        bool append(const void *p, size_t n);
        // fn(bytes, length) for every record from index from on.
        void scan(size_t from, const std::function<void(const char *, size_t)> &fn) const;
    };
    struct spool_files {
        spool_file lines, payloads;
    };
    void add_line(std::string line);

    std::unique_ptr<spool_files> spool_;
    size_t keep_lines_ = 0;
    size_t lines_base_ = 0;
    size_t payload_count_ = 0;
    log_desc_table table_;
    bool table_ok_ = false;
    std::string table_err_;
    std::vector<std::vector<uint8_t>> payloads_;
    std::vector<std::string> lines_;
    std::vector<uint32_t> flushes_;
    std::vector<stall_report> stalls_;
    size_t buffers_ = 0;
    size_t records_ = 0;
    size_t refused_ = 0;
    uint64_t dropped_ = 0;
};

// The lines of a sink that hold a text (and a second one as well, when it
// is given), counted one look at a time: each look reads only the lines
// that came since the one before, so a wait may look as often as it likes.
class dbglog_line_count {
public:
    explicit dbglog_line_count(std::string text, std::string also = std::string());
    // The line holds the text (and the second one, when given).
    bool holds(const std::string &line) const;
    // Reads the lines the sink received since the last look; the count of
    // lines holding the text among all it has read.
    size_t look(const dbglog_sink &sink);
    size_t count() const { return count_; }

private:
    std::string text_, also_;
    size_t looked_ = 0;
    size_t count_ = 0;
};

}  // namespace host
