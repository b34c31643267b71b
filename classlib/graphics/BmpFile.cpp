// SPDX-License-Identifier: MIT
#include <scrollview/BmpFile.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include <scrollview/BmpError.h>
#include <scrollview/BmpHeader.h>
#include <scrollview/Exception.h>

namespace {

std::string Quoted(const std::string& Path) {
    return "\"" + Path + "\"";
}

// A relative name is looked up in the current folder, which the message names.
[[noreturn]] void CannotOpen(const std::string& Path, const std::string& Why) {
    std::string where;
    if (!Path.empty() && Path[0] != '/') {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::current_path(error);
        if (!error) where = " in " + folder.string();
    }
    throw EInvalidGraphic("Cannot open file " + Quoted(Path) + where + ": " + Why);
}

// Closes the descriptor (which also drops its lock) on every way out.
class TFileHandle {
public:
    explicit TFileHandle(int Fd) : FFd(Fd) {}
    ~TFileHandle() {
        if (FFd >= 0) ::close(FFd);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Fd() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

// Refuses anything but a regular file before it can block: the open does not wait for a FIFO's
// writer, and no read happens until the file is known to be regular.
int OpenRegularFile(const std::string& Path) {
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) CannotOpen(Path, std::strerror(errno));
    TFileHandle file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) CannotOpen(Path, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) CannotOpen(Path, "not a regular file");
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) CannotOpen(Path, std::strerror(errno));
    return file.Release();
}

std::vector<uint8_t> ReadLocked(const std::string& Path, const std::function<void()>& WhileLocked) {
    TFileHandle file(OpenRegularFile(Path));
    if (::flock(file.Fd(), LOCK_SH | LOCK_NB) != 0)
        CannotOpen(Path, errno == EWOULDBLOCK ? "locked by another process" : std::strerror(errno));
    if (WhileLocked) WhileLocked();
    struct stat st {};
    if (::fstat(file.Fd(), &st) != 0) CannotOpen(Path, std::strerror(errno));
    if (uint64_t(st.st_size) > kMaxBmpFileBytes)
        throw EInvalidGraphic(
            Quoted(Path) + ": file of " + std::to_string(st.st_size) + " bytes is larger than any bitmap of at most " +
            std::to_string(kMaxBmpDecodedBytes >> 20) + " MiB can be (" + std::to_string(kMaxBmpFileBytes) + " bytes)");

    std::vector<uint8_t> bytes(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.Fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EInvalidGraphic("Cannot read file " + Quoted(Path) + ": " + std::strerror(errno));
        if (n == 0) break;  // shrunk meanwhile: decode what is there
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

TBmpImage ReadBmpFile(const std::string& Path) {
    return ReadBmpFile(Path, nullptr);
}

TBmpImage ReadBmpFile(const std::string& Path, const std::function<void()>& WhileLocked) {
    const std::vector<uint8_t> bytes = ReadLocked(Path, WhileLocked);
    if (bytes.empty()) return {};
    try {
        return DecodeBmp(bytes.data(), bytes.size());
    } catch (const EBmpError& e) {
        switch (e.Kind()) {
            case EBmpError::TKind::kNotBitmap:
                throw EInvalidGraphic(Quoted(Path) + " is not a bitmap file");
            case EBmpError::TKind::kUnsupported:
                throw EInvalidGraphic(Quoted(Path) + ": unsupported bitmap variant (" + e.Reason() + ")");
            case EBmpError::TKind::kCorrupt:
                break;
        }
        throw EInvalidGraphic(Quoted(Path) + ": corrupt or truncated bitmap (" + e.Reason() + ")");
    }
}
