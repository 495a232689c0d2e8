// What the whole-file hash of a stored analysis's key costs: the seconds and the rate of
// tools::whole_file_hash over a file, as a plain program that prints its figures.
//   content_hash_bench FILE [RUNS]
// A sparse file shows the hash and the reads without a disk; a file of real bytes that the
// page cache cannot hold shows the disk.
#include "core/tools/file_hash.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: content_hash_bench FILE [RUNS]\n");
        return 2;
    }
    const std::filesystem::path file = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const double gb = static_cast<double>(std::filesystem::file_size(file)) / 1e9;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::string hash = velmora::tools::whole_file_hash(file);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%s  %.2f GB in %.2f s: %.2f GB/s  (%s)\n", file.filename().string().c_str(),
                    gb, s, gb / s, hash.c_str());
    }
    return 0;
}
