#include "platform/core/ComponentTypes.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "platform/core/Log.hpp"

namespace kavrel {

namespace {

struct TypeTable {
    std::map<std::string, std::unique_ptr<ComponentInfo>, std::less<>> byName;
    std::map<std::type_index, ComponentInfo*> byType;
    std::vector<std::unique_ptr<ComponentInfo>> refused;  // keeps refused declarations harmless
};

TypeTable& Types() {
    static TypeTable r;
    return r;
}

// The platform's own types go in before anything looks one up or takes a name.
void EnsurePlatformTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    detail::RegisterPlatformComponentTypes();
}

}  // namespace

FieldValue FieldValue::Number(float f) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    *res.ptr = '\0';
    double d = std::strtod(buf, nullptr);
    if (d == static_cast<double>(static_cast<long long>(d)) && std::abs(d) < 16777216.0)
        return Integer(static_cast<long long>(d));
    return {d};
}

bool FieldValue::asBool() const {
    const bool* b = std::get_if<bool>(&value);
    return b && *b;
}

int FieldValue::asInt() const {
    if (const long long* i = std::get_if<long long>(&value)) return static_cast<int>(*i);
    if (const double* d = std::get_if<double>(&value)) return static_cast<int>(*d);
    return 0;
}

float FieldValue::asFloat() const {
    if (const long long* i = std::get_if<long long>(&value)) return static_cast<float>(*i);
    if (const double* d = std::get_if<double>(&value)) return static_cast<float>(*d);
    return 0;
}

std::string_view FieldValue::asText() const {
    if (const std::string* t = std::get_if<std::string>(&value)) return *t;
    if (const std::string_view* v = std::get_if<std::string_view>(&value)) return *v;
    return {};
}

size_t FieldValue::size() const {
    if (const List* l = std::get_if<List>(&value)) return l->size();
    if (const Numbers* n = std::get_if<Numbers>(&value)) return n->size;
    return 0;
}

const FieldValue::List& FieldValue::list() const {
    static const List none;
    const List* l = std::get_if<List>(&value);
    return l ? *l : none;
}

float FieldValue::at(size_t i) const {
    if (const Numbers* n = std::get_if<Numbers>(&value))
        return i < n->size ? static_cast<float>(n->at[i]) : 0.0f;
    const List& l = list();
    return i < l.size() ? l[i].asFloat() : 0.0f;
}

namespace detail {

namespace {
FieldValue Numbers(std::initializer_list<float> values) {
    FieldValue::List out;
    for (float v : values) out.push_back(FieldValue::Number(v));
    return FieldValue::Of(std::move(out));
}
float At(const FieldValue& j, size_t i) {
    return j.at(i);
}
}  // namespace

std::vector<std::string> FieldCodec<std::vector<std::string>>::from(const FieldValue& j, const SceneLinks&) {
    std::vector<std::string> out;
    for (const FieldValue& e : j.list()) out.emplace_back(e.asText());
    return out;
}
FieldValue FieldCodec<std::vector<std::string>>::to(const std::vector<std::string>& v, const SceneLinks&) {
    FieldValue::List out;
    for (const std::string& e : v) out.push_back(FieldValue::Text(e));
    return FieldValue::Of(std::move(out));
}
Vector2 FieldCodec<Vector2>::from(const FieldValue& j, const SceneLinks&) {
    return {At(j, 0), At(j, 1)};
}
FieldValue FieldCodec<Vector2>::to(Vector2 v, const SceneLinks&) {
    return Numbers({v.x, v.y});
}
Vector3 FieldCodec<Vector3>::from(const FieldValue& j, const SceneLinks&) {
    return {At(j, 0), At(j, 1), At(j, 2)};
}
FieldValue FieldCodec<Vector3>::to(Vector3 v, const SceneLinks&) {
    return Numbers({v.x, v.y, v.z});
}
Rect FieldCodec<Rect>::from(const FieldValue& j, const SceneLinks&) {
    return {At(j, 0), At(j, 1), At(j, 2), At(j, 3)};
}
FieldValue FieldCodec<Rect>::to(Rect v, const SceneLinks&) {
    return Numbers({v.x, v.y, v.width, v.height});
}
std::vector<Vector3> FieldCodec<std::vector<Vector3>>::from(const FieldValue& j, const SceneLinks& l) {
    std::vector<Vector3> out;
    for (const FieldValue& e : j.list()) out.push_back(FieldCodec<Vector3>::from(e, l));
    return out;
}
FieldValue FieldCodec<std::vector<Vector3>>::to(const std::vector<Vector3>& v, const SceneLinks& l) {
    FieldValue::List out;
    for (Vector3 e : v) out.push_back(FieldCodec<Vector3>::to(e, l));
    return FieldValue::Of(std::move(out));
}

}  // namespace detail

Color detail::ColourFromText(std::string_view s) {
    auto byte = [&](int i) {
        return static_cast<uint8_t>(std::stoi(std::string(s.substr(i * 2, 2)), nullptr, 16));
    };
    return Color32{byte(0), byte(1), byte(2), byte(3)}.ToColor();
}

std::string detail::ColourText(Color c) {
    Color32 b = Color32::From(c);
    char buf[9];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", b.r, b.g, b.b, b.a);
    return buf;
}

std::string detail::TypeName(const std::type_info& t) {
    int status = 0;
    char* plain = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : t.name();
    std::free(plain);
    // The class's own name is what a reader of an error line knows it by.
    if (name.find('<') == std::string::npos)
        if (size_t colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

const ComponentField* ComponentInfo::field(std::string_view fieldName) const {
    for (const auto& f : fields)
        if (f.shape.name == fieldName) return &f;
    return nullptr;
}

const Component& ComponentInfo::defaults() const {
    if (!defaults_) defaults_ = makeDefault();
    return *defaults_;
}

ComponentInfo& ComponentTypes::Add(std::string name, std::type_index type,
                                   std::function<Component&(GameObject&)> create,
                                   std::function<std::unique_ptr<Component>()> makeDefault) {
    EnsurePlatformTypes();
    TypeTable& r = Types();
    auto refuse = [&](const std::string& why) -> ComponentInfo& {
        Log::Error("Component type '" + name + "' was not registered: " + why);
        r.refused.push_back(std::make_unique<ComponentInfo>());
        return *r.refused.back();
    };
    if (name.empty() || name.find_first_of("/ \t\n") != std::string::npos)
        return refuse("a type name is one word without '/'");
    if (auto it = r.byName.find(name); it != r.byName.end()) {
        if (it->second->type != type) return refuse("the name is taken by another type");
        it->second->fields.clear();
        return *it->second;
    }
    if (auto it = r.byType.find(type); it != r.byType.end())
        return refuse("the type is registered already as '" + it->second->name + "'");
    auto info = std::make_unique<ComponentInfo>();
    info->name = name;
    info->type = type;
    info->create = std::move(create);
    info->makeDefault = std::move(makeDefault);
    ComponentInfo& ref = *info;
    r.byType[type] = &ref;
    r.byName[std::move(name)] = std::move(info);
    return ref;
}

const ComponentInfo* ComponentTypes::Find(std::string_view name) {
    EnsurePlatformTypes();
    auto& m = Types().byName;
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second.get();
}

const ComponentInfo* ComponentTypes::Of(const Component& c) {
    EnsurePlatformTypes();
    auto& m = Types().byType;
    auto it = m.find(std::type_index(typeid(c)));
    return it == m.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentTypes::Names() {
    EnsurePlatformTypes();
    std::vector<std::string> out;
    for (auto& [name, info] : Types().byName) out.push_back(name);
    return out;
}

}  // namespace kavrel
