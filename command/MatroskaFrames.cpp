#include "MatroskaFrames.h"

namespace shadelift::cli {

namespace {

// Every size in eight bytes: a marker byte and seven of the value, big-endian.
std::string size(uint64_t value) {
    std::string bytes(1, '\x01');
    for (int shift = 48; shift >= 0; shift -= 8) bytes += char(value >> shift);
    return bytes;
}

std::string element(const std::string& id, const std::string& payload) { return id + size(payload.size()) + payload; }

std::string unsignedElement(const std::string& id, uint64_t value) {
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8) bytes += char(value >> shift);
    return element(id, bytes);
}

const std::string clusterId("\x1f\x43\xb6\x75", 4), simpleBlockId("\xa3", 1);
// Track 1, no time of its own within the cluster, a key frame.
const std::string blockHead("\x81\x00\x00\x80", 4);

}  // namespace

std::string matroskaHeader(int width, int height) {
    const std::string video = unsignedElement("\xb0", width) + unsignedElement("\xba", height) +
                              element(std::string("\x2e\xb5\x24", 3), "RBA@");  // rgba64le's fourcc
    const std::string track = unsignedElement("\xd7", 1) + unsignedElement("\x73\xc5", 1) +
                              unsignedElement("\x83", 1) + element("\x86", "V_UNCOMPRESSED") + element("\xe0", video);
    return element("\x1a\x45\xdf\xa3", element("\x42\x82", "matroska")) +
           // A segment of unknown size, which a pipe allows.
           std::string("\x18\x53\x80\x67\x01\xff\xff\xff\xff\xff\xff\xff", 12) +
           element("\x15\x49\xa9\x66", unsignedElement("\x2a\xd7\xb1", 1)) +  // times in nanoseconds
           element("\x16\x54\xae\x6b", element("\xae", track));
}

std::string matroskaFrameHead(int64_t nanoseconds, size_t frameBytes) {
    const std::string time = unsignedElement("\xe7", uint64_t(nanoseconds));
    const uint64_t blockSize = blockHead.size() + frameBytes;
    return clusterId + size(time.size() + simpleBlockId.size() + 8 + blockSize) + time + simpleBlockId +
           size(blockSize) + blockHead;
}

}  // namespace shadelift::cli
