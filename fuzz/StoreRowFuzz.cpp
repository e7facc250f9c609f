// One row of the player store as a file on disk may hold it: a type column and a value column
// of any storage class. A row either decodes to a value of the type it names or is skipped.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/store/detail/KeyValueStore.hpp"

using namespace kavrel::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Layout: type (8 bytes, signed), storage class (1 byte), then the column's contents: the
    // first 8 bytes as the integer and as the real, all of it as the text or blob.
    if (size < 9) return 0;
    long long type = 0;
    std::memcpy(&type, data, sizeof type);
    // Mostly the four real types and their neighbours, now and then any number at all.
    if (type & 0x100) type = static_cast<signed char>(type & 0xff) % 6;
    StoredColumn column;
    column.storage = static_cast<StoredColumn::Class>(data[8] % 5);
    const uint8_t* rest = data + 9;
    size_t restSize = size - 9;
    if (restSize >= 8) {
        std::memcpy(&column.integer, rest, 8);
        std::memcpy(&column.real, rest, 8);
    }
    column.bytes = {reinterpret_cast<const char*>(rest), restSize};

    auto value = DecodeRow(type, column);
    if (!value) return 0;
    bool sound = static_cast<long long>(value->index()) == type;
    using Class = StoredColumn::Class;
    if (auto* i = std::get_if<int>(&*value))
        sound = sound && column.storage == Class::Integer && *i == column.integer;
    if (std::holds_alternative<float>(*value))
        sound = sound && (column.storage == Class::Float || column.storage == Class::Null);
    if (auto* s = std::get_if<std::string>(&*value))
        sound = sound && column.storage == Class::Text && *s == column.bytes;
    if (std::holds_alternative<kavrel::Color32>(*value))
        sound = sound && column.storage == Class::Blob && column.bytes.size() == 4;
    if (!sound) {
        std::fprintf(stderr, "row of type %lld, class %d decoded to alternative %zu\n", type,
                     static_cast<int>(column.storage), value->index());
        std::abort();
    }
    return 0;
}
