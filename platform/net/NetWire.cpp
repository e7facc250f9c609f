/*
 * Encodes and decodes the primitive values the network messages are made of, as the header
 * describes them. The writer appends to one growing byte vector and cannot fail; the reader walks
 * a borrowed span. Each read goes through Take, directly or by way of ReadUInt64, and Take alone
 * moves the position. A failure is sticky, so callers can read a whole message and test ok() once
 * at the end. Reads and writes have to be paired in the same order, since no type tags are stored.
 */
#include "platform/net/NetWire.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace kavrel {

namespace {

void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
    // 300 is 0x12C: the low seven bits 0x2C go out with the high bit set as 0xAC, then the
    // remaining 2 goes out as 0x02.
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

}  // namespace

void NetWriter::WriteUInt32(uint32_t v) {
    PutVarint(data_, v);
}
void NetWriter::WriteInt32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    // For -2 the shift gives 0xFFFFFFFC, and flipping all its bits gives 3.
    WriteUInt32((u << 1) ^ (v < 0 ? 0xFFFFFFFFu : 0u));
}
void NetWriter::WriteUInt64(uint64_t v) {
    PutVarint(data_, v);
}
void NetWriter::WriteFloat(float v) {
    uint32_t bits = std::bit_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) data_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}
void NetWriter::WriteColor(const Color& c) {
    WriteFloat(c.r);
    WriteFloat(c.g);
    WriteFloat(c.b);
    WriteFloat(c.a);
}
void NetWriter::WriteVector3(const Vector3& v) {
    WriteFloat(v.x);
    WriteFloat(v.y);
    WriteFloat(v.z);
}
void NetWriter::WriteQuaternion(const Quaternion& q) {
    WriteFloat(q.x);
    WriteFloat(q.y);
    WriteFloat(q.z);
    WriteFloat(q.w);
}
void NetWriter::WriteString(std::string_view s) {
    if (s.size() > kMaxNetString) s = s.substr(0, kMaxNetString);
    WriteUInt32(static_cast<uint32_t>(s.size()));
    data_.insert(data_.end(), s.begin(), s.end());
}
void NetWriter::WriteBool(bool b) {
    data_.push_back(b ? 1 : 0);
}
void NetWriter::WriteBytes(std::span<const uint8_t> bytes) {
    WriteUInt32(static_cast<uint32_t>(bytes.size()));
    WriteRaw(bytes);
}
void NetWriter::WriteRaw(std::span<const uint8_t> bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
}

bool NetReader::Take(size_t n, const uint8_t*& out) {
    // A failed take leaves pos_ where it was but clears ok_, so no later read can resume in the
    // middle of a value.
    if (!ok_ || remaining() < n) {
        ok_ = false;
        return false;
    }
    out = data_.data() + pos_;
    pos_ += n;
    return true;
}

uint32_t NetReader::ReadUInt32() {
    uint64_t v = ReadUInt64();
    if (v > 0xFFFFFFFFu) ok_ = false;
    return ok_ ? static_cast<uint32_t>(v) : 0;
}

int32_t NetReader::ReadInt32() {
    uint32_t u = ReadUInt32();
    // Undoes the zigzag: 3 becomes 1 xor 0xFFFFFFFF, which is -2. A failed read gives 0 and stays
    // 0.
    return static_cast<int32_t>((u >> 1) ^ (0u - (u & 1)));
}

uint64_t NetReader::ReadUInt64() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const uint8_t* b;
        if (!Take(1, b)) return 0;
        uint64_t group = *b & 0x7F;
        // The last group of a 64-bit value has room for one bit only.
        if (shift == 63 && (group > 1 || (*b & 0x80))) break;
        v |= group << shift;
        if (!(*b & 0x80)) return v;
    }
    // Reached only through the break above, when the tenth byte carries more than the top bit or
    // asks for an eleventh.
    ok_ = false;
    return 0;
}

float NetReader::ReadFloat() {
    const uint8_t* b;
    if (!Take(4, b)) return 0;
    uint32_t bits = 0;
    // Assembled by shifts, so the result does not depend on the machine's own byte order.
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(b[i]) << (8 * i);
    return std::bit_cast<float>(bits);
}

Color NetReader::ReadColor() {
    Color c;
    c.r = ReadFloat();
    c.g = ReadFloat();
    c.b = ReadFloat();
    c.a = ReadFloat();
    return ok_ ? c : Color{0, 0, 0, 0};
}

Vector3 NetReader::ReadVector3() {
    Vector3 v;
    v.x = ReadFloat();
    v.y = ReadFloat();
    v.z = ReadFloat();
    return ok_ ? v : Vector3{};
}

Quaternion NetReader::ReadQuaternion() {
    Quaternion q;
    q.x = ReadFloat();
    q.y = ReadFloat();
    q.z = ReadFloat();
    q.w = ReadFloat();
    return ok_ ? q : Quaternion{};
}

std::string NetReader::ReadString() {
    uint32_t n = ReadUInt32();
    if (n > kMaxNetString) ok_ = false;
    const uint8_t* b;
    if (!ok_ || !Take(n, b)) return {};
    return std::string(reinterpret_cast<const char*>(b), n);
}

bool NetReader::ReadBool() {
    const uint8_t* b;
    if (!Take(1, b)) return false;
    if (*b > 1) {
        ok_ = false;
        return false;
    }
    return *b == 1;
}

std::span<const uint8_t> NetReader::ReadBytes() {
    uint32_t n = ReadUInt32();
    if (n > kMaxNetMessage) ok_ = false;
    const uint8_t* b;
    if (!ok_ || !Take(n, b)) return {};
    // The span points into the reader's input and must not outlive that buffer.
    return {b, n};
}

}  // namespace kavrel
