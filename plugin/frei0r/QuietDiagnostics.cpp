/*
 * Counts, for each thread, how deeply it is inside the engine, and swaps each filtered stream's
 * buffer for a ThreadFilter. That filter forwards to the saved buffer only while the count is
 * zero. The filters are function-local statics, so they go on at the first filterDiagnostics call
 * and come off at static destruction.
 */
#include "QuietDiagnostics.h"

#include <iostream>
#include <streambuf>

namespace shadelift::frei0r {

namespace {

// A count rather than a flag, so nested QuietDiagnostics scopes keep the thread quiet until the
// outermost one ends.
thread_local int insideEngine = 0;

// Holds no characters of its own, so every write reaches it whole and at once.
class ThreadFilter : public std::streambuf {
public:
    // rdbuf() clears the stream's state, so the flags are saved and restored and a failed stream
    // stays failed.
    explicit ThreadFilter(std::ostream& stream) : stream_(stream), target_(stream.rdbuf()) {
        const std::ios_base::iostate state = stream_.rdstate();
        stream_.rdbuf(this);
        stream_.clear(state);
    }
    ThreadFilter(const ThreadFilter&) = delete;
    ThreadFilter& operator=(const ThreadFilter&) = delete;
    ~ThreadFilter() override {
        if (stream_.rdbuf() != this) return;
        const std::ios_base::iostate state = stream_.rdstate();
        stream_.rdbuf(target_);
        stream_.clear(state);
    }

protected:
    int_type overflow(int_type c) override {
        // Dropped characters still report success, so the writing stream does not go into a failed
        // state.
        if (insideEngine || traits_type::eq_int_type(c, traits_type::eof()) || !target_)
            return traits_type::not_eof(c);
        return target_->sputc(traits_type::to_char_type(c));
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return insideEngine || !target_ ? count : target_->sputn(text, count);
    }
    int sync() override { return insideEngine || !target_ ? 0 : target_->pubsync(); }

private:
    std::ostream& stream_;
    std::streambuf* target_;
};

}  // namespace

QuietDiagnostics::QuietDiagnostics() { ++insideEngine; }

QuietDiagnostics::~QuietDiagnostics() { --insideEngine; }

void filterDiagnostics() {
    static ThreadFilter output(std::cout);
    static ThreadFilter log(std::clog);
}

}  // namespace shadelift::frei0r
