// SPDX-License-Identifier: MIT
#pragma once
// Makes a folder the current directory for one scope: the program reads
// BG.bmp from its current directory, so tests and benchmarks create its
// window from inside the folder that holds the picture they chose.
#include <filesystem>
#include <system_error>

class TScopedCurrentDir {
public:
    // Throws std::filesystem::filesystem_error when `Dir` cannot be entered.
    explicit TScopedCurrentDir(const std::filesystem::path& Dir) : FPrevious(std::filesystem::current_path()) {
        std::filesystem::current_path(Dir);
    }
    // Goes back to the folder that was current before, also when the scope
    // is left by an exception.
    ~TScopedCurrentDir() {
        std::error_code ignored;
        std::filesystem::current_path(FPrevious, ignored);
    }
    TScopedCurrentDir(const TScopedCurrentDir&) = delete;
    TScopedCurrentDir& operator=(const TScopedCurrentDir&) = delete;

private:
    std::filesystem::path FPrevious;
};
