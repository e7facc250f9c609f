#include "platform/core/ComponentTypes.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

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

Json detail::NumberJson(float v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    *res.ptr = '\0';
    double d = std::strtod(buf, nullptr);
    // Whole numbers stay whole in the file ("2", not "2.0").
    if (d == static_cast<double>(static_cast<long long>(d)) && std::abs(d) < 16777216.0)
        return static_cast<long long>(d);
    return d;
}

Color detail::ColourFromText(const std::string& s) {
    auto byte = [&](int i) { return static_cast<uint8_t>(std::stoi(s.substr(i * 2, 2), nullptr, 16)); };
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
