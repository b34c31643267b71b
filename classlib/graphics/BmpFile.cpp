#include "BmpFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "BmpError.h"
#include "BmpHeader.h"
#include "Exception.h"

namespace {

// No valid file is larger than the biggest 32-bit picture plus room for headers and palette.
constexpr uint64_t kMaxFileSize = uint64_t{kMaxBmpDimension} * kMaxBmpDimension * 4 + (1u << 20);

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

[[noreturn]] void CannotOpen(const std::string& path, const std::string& why) {
    throw EInvalidGraphic("Cannot open file " + Quoted(path) + ": " + why);
}

// Closes the descriptor (which also drops its lock) on every way out.
class TFileHandle {
public:
    explicit TFileHandle(int fd) : FFd(fd) {}
    ~TFileHandle() {
        if (FFd >= 0) ::close(FFd);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Fd() const { return FFd; }

private:
    int FFd;
};

std::vector<uint8_t> ReadLocked(const std::string& path, const std::function<void()>& whileLocked) {
    TFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Fd() < 0) CannotOpen(path, std::strerror(errno));
    if (::flock(file.Fd(), LOCK_SH | LOCK_NB) != 0)
        CannotOpen(path, errno == EWOULDBLOCK ? "locked by another process" : std::strerror(errno));
    if (whileLocked) whileLocked();
    struct stat st {};
    if (::fstat(file.Fd(), &st) != 0) CannotOpen(path, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) CannotOpen(path, "not a regular file");
    if (uint64_t(st.st_size) > kMaxFileSize) throw EInvalidGraphic(Quoted(path) + ": file too large for a bitmap");

    std::vector<uint8_t> bytes(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.Fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EInvalidGraphic("Cannot read file " + Quoted(path) + ": " + std::strerror(errno));
        if (n == 0) break;  // shrunk meanwhile: decode what is there
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

TBmpImage ReadBmpFile(const std::string& path) {
    return ReadBmpFile(path, nullptr);
}

TBmpImage ReadBmpFile(const std::string& path, const std::function<void()>& whileLocked) {
    const std::vector<uint8_t> bytes = ReadLocked(path, whileLocked);
    if (bytes.empty()) return {};
    try {
        return DecodeBmp(bytes.data(), bytes.size());
    } catch (const EBmpError& e) {
        switch (e.Kind()) {
            case EBmpError::TKind::NotBitmap:
                throw EInvalidGraphic(Quoted(path) + " is not a bitmap file");
            case EBmpError::TKind::Unsupported:
                throw EInvalidGraphic(Quoted(path) + ": unsupported bitmap variant (" + e.Reason() + ")");
            case EBmpError::TKind::Corrupt:
                break;
        }
        throw EInvalidGraphic(Quoted(path) + ": corrupt or truncated bitmap (" + e.Reason() + ")");
    }
}
