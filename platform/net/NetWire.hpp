#pragma once
// The network's wire encodings. Every message is built with a NetWriter and read with a
// NetReader; both sides use the same few encodings:
//
//   packed uint32  7 bits a byte, lowest group first, high bit set on every byte but the
//                  last; at most 5 bytes, and the 5th may carry only the top 4 bits.
//   packed int32   the packed uint32 of its zigzag form (0,-1,1,-2 -> 0,1,2,3), so small
//                  negatives stay one byte.
//   packed uint64  as packed uint32, at most 10 bytes, the 10th carrying only the top bit.
//                  Change masks and network ids travel in it.
//   float          4 bytes, IEEE 754 single, little-endian.
//   colour         four floats: red, green, blue, alpha.
//   string         its byte length as a packed uint32, then the UTF-8 bytes; at most
//                  kMaxNetString bytes.
//   boolean        one byte, 0 or 1; any other value is malformed.
//   bytes          a packed uint32 length, then that many bytes (a nested message).
//
// A reader never reads past its input: the first malformed or truncated value makes it fail,
// and from then on every read yields the type's zero and ok() stays false.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.hpp"

namespace kavrel {

inline constexpr size_t kMaxNetString = 1024;
// A reliable message may span several datagrams; nothing the game sends comes near this.
inline constexpr size_t kMaxNetMessage = 16 * 1024;

class NetWriter {
  public:
    void WriteUInt32(uint32_t v);
    void WriteInt32(int32_t v);
    void WriteUInt64(uint64_t v);
    void WriteFloat(float v);
    void WriteColor(const Color& c);
    void WriteVector3(const Vector3& v);
    void WriteQuaternion(const Quaternion& q);
    void WriteString(std::string_view s);  // longer strings are cut at the limit
    void WriteBool(bool b);
    void WriteBytes(std::span<const uint8_t> bytes);
    void WriteRaw(std::span<const uint8_t> bytes);

    const std::vector<uint8_t>& data() const { return data_; }
    size_t size() const { return data_.size(); }
    void clear() { data_.clear(); }

  private:
    std::vector<uint8_t> data_;
};

class NetReader {
  public:
    NetReader() = default;
    explicit NetReader(std::span<const uint8_t> data) : data_(data) {}

    uint32_t ReadUInt32();
    int32_t ReadInt32();
    uint64_t ReadUInt64();
    float ReadFloat();
    Color ReadColor();
    Vector3 ReadVector3();
    Quaternion ReadQuaternion();
    std::string ReadString();
    bool ReadBool();
    std::span<const uint8_t> ReadBytes();  // a view into the input

    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == data_.size(); }
    size_t remaining() const { return data_.size() - pos_; }
    void Fail() { ok_ = false; }

  private:
    bool Take(size_t n, const uint8_t*& out);
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace kavrel
