#include "playerdata/CarLook.hpp"

#include <cmath>

#include "platform/store/Store.hpp"

namespace kavrel {
namespace {

struct StoreReader {
    int car;
    void operator()(const IntField& f, int& out) const { out = PlayerStore::GetInt(f.key(car), f.absent); }
    void operator()(const BoolField& f, bool& out) const { out = PlayerStore::GetBool(f.key(car), f.absent); }
    void operator()(const FloatField& f, float& out) const {
        out = PlayerStore::GetFloat(f.key(car), f.absent);
    }
    void operator()(const StringField& f, std::string& out) const {
        out = PlayerStore::GetString(f.key(car), f.absent);
    }
    // A colour never set reads as the field's absent colour; the store's own absent colour
    // (0,0,0,1) is written as the empty string.
    void operator()(const ColorField& f, std::string& out) const {
        out = ColorToSnapshotString(PlayerStore::GetColor32(f.key(car), f.absent));
    }
};

struct StoreWriter {
    int car;
    void operator()(const IntField& f, int v) const {
        if (f.restore == RestoreRule::UnlessMinusOne && v == -1) return;
        PlayerStore::SetInt(f.key(car), v);
    }
    void operator()(const BoolField& f, bool v) const { PlayerStore::SetBool(f.key(car), v); }
    void operator()(const FloatField& f, float v) const {
        if (f.restore == RestoreRule::UnlessZero && v == 0) return;
        if (f.restore == RestoreRule::FuelOrUnknown && std::isnan(v)) v = kFuelWhenUnknown;
        PlayerStore::SetFloat(f.key(car), v);
    }
    void operator()(const StringField& f, const std::string& v) const {
        if (f.restore == RestoreRule::ListOrDefault && v.empty())
            PlayerStore::SetString(f.key(car), f.absent);
        else
            PlayerStore::SetString(f.key(car), v);
    }
    // An empty or unreadable text is written as (0,0,0,0).
    void operator()(const ColorField& f, const std::string& v) const {
        if (f.restore == RestoreRule::UnlessUnpainted && v == "00000000") return;
        PlayerStore::SetColor32(f.key(car), ColorFromSnapshotString(v));
    }
};

}  // namespace

CarData ReadCarData(int car) {
    CarData record;
    StoreReader reader{car};
    record.visit(reader);
    return record;
}

void WriteCarData(int car, const CarData& record) {
    StoreWriter writer{car};
    record.visit(writer);
}

}  // namespace kavrel
