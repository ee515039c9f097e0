// Times grouping a file through the batch interface: the file is read in
// chunks of 1 MiB and fed to a batch; the rows are counted as they are
// delivered.  Prints the lines, the accepted ones and the seconds from the
// first read to the last row (the batch's creation included).
//   batch_throughput FILE [THREADS] [--all-findings]
#include "ltcgrouper_batch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct counts {
    unsigned long long lines = 0, accepted = 0;
};

int LTC_CALL count_rows(void *user, const ltc_batch_block *block) {
    auto *c = static_cast<counts *>(user);
    c->lines += block->row_count;
    for (std::size_t i = 0; i < block->row_count; ++i) c->accepted += block->rows[i].result == 1;
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: batch_throughput FILE [THREADS] [--all-findings]\n");
        return 2;
    }
    ltc_batch_options options;
    ltc_batch_options_init(&options);
    options.threads = argc > 2 ? std::atoi(argv[2]) : 1;
    if (argc > 3 && std::strcmp(argv[3], "--all-findings") == 0) options.explain_options = LTC_EXPLAIN_ALL_FINDINGS;
    std::FILE *in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "batch_throughput: cannot open %s\n", argv[1]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    counts c;
    int32_t error = 0;
    ltc_batch *batch = ltc_batch_create(&options, count_rows, nullptr, &c, &error);
    if (batch == nullptr) {
        std::fprintf(stderr, "batch_throughput: %s\n", ltc_batch_error_text(error));
        return 1;
    }
    const std::size_t chunk = 1 << 20;
    auto buffer = std::make_unique<char[]>(chunk);
    int32_t result = LTC_BATCH_OK;
    std::size_t n;
    while (result == LTC_BATCH_OK && (n = std::fread(buffer.get(), 1, chunk, in)) > 0)
        result = ltc_batch_feed(batch, buffer.get(), n, 0);
    if (result == LTC_BATCH_OK) result = ltc_batch_feed(batch, nullptr, 0, 1);
    ltc_batch_info info{};
    info.size = sizeof info;
    ltc_batch_get_info(batch, &info);
    ltc_batch_destroy(batch);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fclose(in);
    if (result != LTC_BATCH_OK) {
        std::fprintf(stderr, "batch_throughput: %s\n", ltc_batch_error_text(result));
        return 1;
    }
    std::printf("%llu lines, %llu accepted, %d worker threads, peak %.1f MiB: %.3f s\n", c.lines, c.accepted,
                info.threads, static_cast<double>(info.memory_peak) / (1 << 20), seconds);
    return 0;
}
