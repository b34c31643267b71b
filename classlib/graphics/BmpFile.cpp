// SPDX-License-Identifier: MIT
#include <scrollview/BmpFile.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include <scrollview/BmpDecoder.h>
#include <scrollview/BmpError.h>
#include <scrollview/BmpHeader.h>
#include <scrollview/BmpRows.h>
#include <scrollview/Exception.h>

namespace scrollview {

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

[[noreturn]] void TooLarge(const std::string& Path, const std::string& Bytes) {
    throw EInvalidGraphic(Quoted(Path) + ": file of " + Bytes + " bytes is larger than any bitmap of at most " +
                          std::to_string(kMaxBmpDecodedBytes >> 20) + " MiB can be (" +
                          std::to_string(kMaxBmpFileBytes) + " bytes)");
}

// Opens the file under a shared lock and returns it with its size, after checking the size.
TFileHandle OpenLocked(const std::string& Path, const std::function<void()>& WhileLocked, uint64_t& Size) {
    TFileHandle file(OpenRegularFile(Path));
    if (::flock(file.Fd(), LOCK_SH | LOCK_NB) != 0)
        CannotOpen(Path, errno == EWOULDBLOCK ? "locked by another process" : std::strerror(errno));
    if (WhileLocked) WhileLocked();
    struct stat st {};
    if (::fstat(file.Fd(), &st) != 0) CannotOpen(Path, std::strerror(errno));
    if (uint64_t(st.st_size) > kMaxBmpFileBytes) TooLarge(Path, std::to_string(st.st_size));
    Size = uint64_t(st.st_size);
    return TFileHandle(file.Release());
}

// Reads up to `Length` bytes at `Offset`; fewer only where the file ends.
size_t ReadAt(const TFileHandle& File, uint8_t* Out, size_t Length, uint64_t Offset, const std::string& Path) {
    size_t done = 0;
    while (done < Length) {
        const ssize_t n = ::pread(File.Fd(), Out + done, Length - done, off_t(Offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EInvalidGraphic("Cannot read file " + Quoted(Path) + ": " + std::strerror(errno));
        if (n == 0) break;
        done += size_t(n);
    }
    return done;
}

// Rows are read and decoded a slice at a time, so that the file is never held whole beside the
// picture.
constexpr uint64_t kRowSliceBytes = 64 * 1024;

TBmpImage ReadRows(const TFileHandle& File, const TBmpHeader& Header, uint64_t Size, const std::string& Path) {
    CheckBmpRowData(Header, Size);  // before allocating for what the file cannot hold
    TBmpImage image = BlankBmpImage(Header);
    const uint64_t stride = BmpRowStride(Header);
    const int sliceRows = int(std::clamp<uint64_t>(kRowSliceBytes / stride, 1, uint64_t(Header.Height)));
    std::vector<uint8_t> slice(sliceRows * stride);
    for (int first = 0; first < Header.Height; first += sliceRows) {
        const int count = std::min(sliceRows, Header.Height - first);
        const uint64_t needed = BmpRowSpanBytes(Header, count);
        if (ReadAt(File, slice.data(), needed, Header.DataOffset + first * stride, Path) < needed)
            throw EBmpError(EBmpError::TKind::kCorrupt, "pixel data truncated: the file shrank while it was read");
        DecodeBmpRowSpan(Header, slice.data(), first, count, image.Pixels.data());
    }
    return image;
}

// Run-length data is decoded from the whole file: it is seldom larger than a fraction of the
// picture, and its rows cannot be found without reading what comes before them. `Bytes` holds the
// file's first bytes, read already.
TBmpImage ReadWhole(const TFileHandle& File, std::vector<uint8_t> Bytes, uint64_t Size, const std::string& Path) {
    const size_t have = Bytes.size();
    Bytes.resize(Size);
    Bytes.resize(have + ReadAt(File, Bytes.data() + have, Size - have, have, Path));  // shrunk meanwhile: what is there
    return DecodeBmp(Bytes.data(), Bytes.size());
}

// A file whose size reads 0 may still have content: the files of /proc and /sys are sized as
// they are read. Such a file is read to its end (within the size limit) and decoded whole; only a
// file with nothing in it is the empty picture. Some of them (/proc/kmsg) wait for data that may
// never come: they are read without waiting, and one with nothing to give yet fails the load.
TBmpImage DecodeUnsized(const TFileHandle& File, const std::string& Path) {
    if (::fcntl(File.Fd(), F_SETFL, ::fcntl(File.Fd(), F_GETFL) | O_NONBLOCK) != 0)
        throw EInvalidGraphic("Cannot read file " + Quoted(Path) + ": " + std::strerror(errno));
    std::vector<uint8_t> bytes;
    constexpr size_t kChunk = 64 * 1024;
    for (;;) {
        const size_t have = bytes.size();
        bytes.resize(have + kChunk);
        const size_t got = ReadAt(File, bytes.data() + have, kChunk, have, Path);
        bytes.resize(have + got);
        if (got < kChunk) break;
        if (bytes.size() > kMaxBmpFileBytes) TooLarge(Path, "more than " + std::to_string(kMaxBmpFileBytes));
    }
    if (bytes.empty()) return {};
    return DecodeBmp(bytes.data(), bytes.size());
}

TBmpImage Decode(const TFileHandle& File, uint64_t Size, const std::string& Path) {
    if (Size == 0) return DecodeUnsized(File, Path);
    const size_t wanted = std::min<uint64_t>(Size, kMaxBmpHeaderBytes);
    std::vector<uint8_t> head(wanted);
    head.resize(ReadAt(File, head.data(), wanted, 0, Path));
    if (head.size() < wanted) Size = head.size();  // shrunk meanwhile
    const TBmpHeader header = ParseBmpHeader(head.data(), head.size(), Size);
    if (IsRunLength(header.Encoding)) return ReadWhole(File, std::move(head), Size, Path);
    return ReadRows(File, header, Size, Path);
}

}  // namespace

TBmpImage ReadBmpFile(const std::string& Path) {
    return ReadBmpFile(Path, nullptr);
}

TBmpImage ReadBmpFile(const std::string& Path, const std::function<void()>& WhileLocked) {
    uint64_t size = 0;
    const TFileHandle file = OpenLocked(Path, WhileLocked, size);
    try {
        return Decode(file, size, Path);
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

}  // namespace scrollview
