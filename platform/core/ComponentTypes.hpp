#pragma once
// The component registry behind scene files: a type name ("Light", "BoxCollider", "MapLoader")
// with a factory and the fields a file may set. The platform's own components are registered
// on first use; game code registers its types the same way, once at start-up, before it reads
// a scene file:
//
//   ComponentTypes::Register<MapLoader>("MapLoader").field("LevelName", &MapLoader::LevelName);
//   ComponentTypes::Register<Light>("Light")
//       .choice("type", &Light::type, {{"Directional", Light::Type::Directional}, ...})
//       .field("range", &Light::range, {0, 1e6});
//
// A field's kind follows its C++ type: int, float, bool, std::string, std::vector<std::string>,
// Vector2, Vector3, Rect, std::vector<Vector3>, Color, an enum (by name, through choice()),
// Ref<GameObject>, Ref<T> of a component, std::shared_ptr<T> of an asset, and a list of those
// assets. Fields behind a setter or inside a nested struct are declared with property().
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/core/Resources.hpp"

namespace kavrel {

template <class T>
class Tracked;  // platform/physics/Physics.hpp

enum class FieldKind {
    Integer,    // whole number
    Number,     // float
    Bool,       // true / false
    Text,       // string
    Texts,      // list of strings
    Vector,     // [x, y] / [x, y, z] / [x, y, width, height]
    Vectors,    // list of [x, y, z]
    Colour,     // "RRGGBBAA"
    Choice,     // one name of a fixed list
    Object,     // path of another object of the file
    Component,  // path of another object; its first component of the field's type
    Asset,      // resource path
    Assets,     // list of resource paths
};

// A field's value as a scene file holds it: nothing (an empty reference), a truth value, a
// whole number, a number, a text, or a list of those. The registry speaks only this, so its
// many per-field templates never touch the JSON library; the scene file converts at its edge.
// Values read from a file borrow its texts and keep short lists of numbers in place, so a
// field costs no allocation on the way in; those live only for the call they are passed to.
struct FieldValue {
    using List = std::vector<FieldValue>;
    struct Numbers {
        std::array<double, 4> at{};
        size_t size = 0;
        bool operator==(const Numbers&) const = default;
    };
    std::variant<std::monostate, bool, long long, double, std::string, List, std::string_view, Numbers> value;

    static FieldValue Bool(bool b) { return {b}; }
    static FieldValue Integer(long long i) { return {i}; }
    // The shortest text that reads back to the same float, so files keep "0.1"; whole numbers
    // stay whole ("2", not "2.0").
    static FieldValue Number(float f);
    static FieldValue Text(std::string s) { return {std::move(s)}; }
    static FieldValue Of(List l) { return {std::move(l)}; }

    bool isNull() const { return std::holds_alternative<std::monostate>(value); }
    bool asBool() const;
    int asInt() const;                // a number is cut to its whole part
    float asFloat() const;            // a whole number or a number
    std::string_view asText() const;  // "" for anything but a text
    size_t size() const;              // the entries of a list
    const List& list() const;         // empty for anything but a list of values
    float at(size_t i) const;         // entry i of a list of numbers; 0 past its end
    bool operator==(const FieldValue&) const = default;
};

// Bounds of a number, both ends included; the defaults take every finite float.
struct FieldRange {
    double min = -std::numeric_limits<float>::max();
    double max = std::numeric_limits<float>::max();
};

// What a file may write in one field (also what tools list).
struct FieldShape {
    std::string name;
    FieldKind kind = FieldKind::Number;
    FieldRange range;                  // Integer, Number, Vector, Vectors
    int size = 0;                      // numbers per Vector or Vectors entry
    std::vector<std::string> choices;  // Choice
    std::string target;                // Component: the component type it refers to
};

namespace detail {

// How a field's value finds the objects and assets it names, in whichever direction.
class SceneLinks {
  public:
    virtual ~SceneLinks() = default;
    virtual GameObject* object(const std::string& path) const = 0;  // null when none
    virtual std::string pathOf(const GameObject& obj) const = 0;    // "" when outside the file
    virtual std::shared_ptr<Asset> asset(const std::string& path) const = 0;
    virtual std::string assetPath(const Asset& asset) const = 0;  // "" when not a resource
};

struct FieldOps {
    // The value has been checked against the field's declared shape.
    std::function<void(Component&, const FieldValue&, const SceneLinks&)> set;
    // Null for an empty reference.
    std::function<FieldValue(const Component&, const SceneLinks&)> get;
    std::function<bool(const Component&)> refersTo;  // Component: can it be the target
    std::function<bool(const Asset&)> assetFits;     // Asset, Assets: the right kind of asset
};

Color ColourFromText(std::string_view rrggbbaa);
std::string ColourText(Color c);
std::string TypeName(const std::type_info& t);  // "kavrel::Light" -> "Light"

template <class V>
struct FieldCodec;

template <>
struct FieldCodec<int> {
    static constexpr FieldKind kind = FieldKind::Integer;
    static int from(const FieldValue& j, const SceneLinks&) { return j.asInt(); }
    static FieldValue to(int v, const SceneLinks&) { return FieldValue::Integer(v); }
};
template <>
struct FieldCodec<float> {
    static constexpr FieldKind kind = FieldKind::Number;
    static float from(const FieldValue& j, const SceneLinks&) { return j.asFloat(); }
    static FieldValue to(float v, const SceneLinks&) { return FieldValue::Number(v); }
};
template <>
struct FieldCodec<bool> {
    static constexpr FieldKind kind = FieldKind::Bool;
    static bool from(const FieldValue& j, const SceneLinks&) { return j.asBool(); }
    static FieldValue to(bool v, const SceneLinks&) { return FieldValue::Bool(v); }
};
template <>
struct FieldCodec<std::string> {
    static constexpr FieldKind kind = FieldKind::Text;
    static std::string from(const FieldValue& j, const SceneLinks&) { return std::string(j.asText()); }
    static FieldValue to(const std::string& v, const SceneLinks&) { return FieldValue::Text(v); }
};
template <>
struct FieldCodec<std::vector<std::string>> {
    static constexpr FieldKind kind = FieldKind::Texts;
    static std::vector<std::string> from(const FieldValue& j, const SceneLinks&);
    static FieldValue to(const std::vector<std::string>& v, const SceneLinks&);
};
template <>
struct FieldCodec<Vector2> {
    static constexpr FieldKind kind = FieldKind::Vector;
    static constexpr int size = 2;
    static Vector2 from(const FieldValue& j, const SceneLinks&);
    static FieldValue to(Vector2 v, const SceneLinks&);
};
template <>
struct FieldCodec<Vector3> {
    static constexpr FieldKind kind = FieldKind::Vector;
    static constexpr int size = 3;
    static Vector3 from(const FieldValue& j, const SceneLinks&);
    static FieldValue to(Vector3 v, const SceneLinks&);
};
template <>
struct FieldCodec<Rect> {
    static constexpr FieldKind kind = FieldKind::Vector;
    static constexpr int size = 4;
    static Rect from(const FieldValue& j, const SceneLinks&);
    static FieldValue to(Rect v, const SceneLinks&);
};
template <>
struct FieldCodec<std::vector<Vector3>> {
    static constexpr FieldKind kind = FieldKind::Vectors;
    static constexpr int size = 3;
    static std::vector<Vector3> from(const FieldValue& j, const SceneLinks& l);
    static FieldValue to(const std::vector<Vector3>& v, const SceneLinks& l);
};
template <>
struct FieldCodec<Color> {
    static constexpr FieldKind kind = FieldKind::Colour;
    static Color from(const FieldValue& j, const SceneLinks&) { return ColourFromText(j.asText()); }
    static FieldValue to(Color v, const SceneLinks&) { return FieldValue::Text(ColourText(v)); }
};
template <>
struct FieldCodec<Ref<GameObject>> {
    static constexpr FieldKind kind = FieldKind::Object;
    static Ref<GameObject> from(const FieldValue& j, const SceneLinks& l) {
        return l.object(std::string(j.asText()));
    }
    static FieldValue to(const Ref<GameObject>& v, const SceneLinks& l) {
        return v ? FieldValue::Text(l.pathOf(*v)) : FieldValue();
    }
};
template <class T>
struct FieldCodec<Ref<T>> {
    static_assert(std::is_base_of_v<Component, T>, "a reference field refers to an object or a component");
    static constexpr FieldKind kind = FieldKind::Component;
    using Target = T;
    static Ref<T> from(const FieldValue& j, const SceneLinks& l) {
        GameObject* o = l.object(std::string(j.asText()));
        return o ? o->get<T>() : nullptr;
    }
    static FieldValue to(const Ref<T>& v, const SceneLinks& l) {
        return v ? FieldValue::Text(l.pathOf(v->gameObject())) : FieldValue();
    }
    static bool accepts(const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }
};
template <class T>
struct FieldCodec<std::shared_ptr<T>> {
    static_assert(std::is_base_of_v<Asset, T>, "a shared pointer field holds an asset");
    static constexpr FieldKind kind = FieldKind::Asset;
    static std::shared_ptr<T> from(const FieldValue& j, const SceneLinks& l) {
        return std::dynamic_pointer_cast<T>(l.asset(std::string(j.asText())));
    }
    static FieldValue to(const std::shared_ptr<T>& v, const SceneLinks& l) {
        return v ? FieldValue::Text(l.assetPath(*v)) : FieldValue();
    }
    static bool fits(const Asset& a) { return dynamic_cast<const T*>(&a) != nullptr; }
};
template <class T>
struct FieldCodec<std::vector<std::shared_ptr<T>>> {
    static_assert(std::is_base_of_v<Asset, T>, "a list of shared pointers holds assets");
    static constexpr FieldKind kind = FieldKind::Assets;
    static std::vector<std::shared_ptr<T>> from(const FieldValue& j, const SceneLinks& l) {
        std::vector<std::shared_ptr<T>> out;
        for (const FieldValue& e : j.list()) out.push_back(FieldCodec<std::shared_ptr<T>>::from(e, l));
        return out;
    }
    static FieldValue to(const std::vector<std::shared_ptr<T>>& v, const SceneLinks& l) {
        FieldValue::List out;
        for (auto& e : v) out.push_back(FieldValue::Text(e ? l.assetPath(*e) : std::string()));
        return FieldValue::Of(std::move(out));
    }
    static bool fits(const Asset& a) { return dynamic_cast<const T*>(&a) != nullptr; }
};

}  // namespace detail

struct ComponentField {
    FieldShape shape;
    detail::FieldOps ops;
};

// One registered component type.
struct ComponentInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<Component&(GameObject&)> create;
    std::function<std::unique_ptr<Component>()> makeDefault;
    std::vector<ComponentField> fields;

    const ComponentField* field(std::string_view fieldName) const;
    // A detached instance as the type's constructor leaves it: the values a file may leave out.
    const Component& defaults() const;

  private:
    mutable std::unique_ptr<Component> defaults_;
};

// Declares the fields of one registered type; returned by ComponentTypes::Register.
template <class T>
class ComponentType {
  public:
    explicit ComponentType(ComponentInfo& info) : info_(&info) {}

    template <class V, class B>
    ComponentType& field(std::string name, V B::*member, FieldRange range = {}) {
        static_assert(std::is_base_of_v<B, T>, "the field belongs to another class");
        return property<V>(
            std::move(name), [member](const T& t) -> V { return t.*member; },
            [member](T& t, V v) { t.*member = std::move(v); }, range);
    }

    // Settings a backend watches for change: written through the tracker so it sees them.
    template <class V, class B>
    ComponentType& field(std::string name, Tracked<V> B::*member, FieldRange range = {}) {
        static_assert(std::is_base_of_v<B, T>, "the field belongs to another class");
        return property<V>(
            std::move(name), [member](const T& t) -> V { return (t.*member)(); },
            [member](T& t, V v) { t.*member = std::move(v); }, range);
    }

    template <class E, class B>
    ComponentType& choice(std::string name, Tracked<E> B::*member,
                          std::vector<std::pair<std::string, E>> options) {
        static_assert(std::is_base_of_v<B, T>, "the field belongs to another class");
        return choiceProperty<E>(
            std::move(name), [member](const T& t) { return (t.*member)(); },
            [member](T& t, E v) { t.*member = v; }, std::move(options));
    }

    template <class E, class B>
    ComponentType& choice(std::string name, E B::*member, std::vector<std::pair<std::string, E>> options) {
        static_assert(std::is_base_of_v<B, T>, "the field belongs to another class");
        return choiceProperty<E>(
            std::move(name), [member](const T& t) { return t.*member; },
            [member](T& t, E v) { t.*member = v; }, std::move(options));
    }

    // `get` is called as E(const T&), `set` as void(T&, E).
    template <class E, class Get, class Set>
    ComponentType& choiceProperty(std::string name, Get get, Set set,
                                  std::vector<std::pair<std::string, E>> options) {
        ComponentField f;
        f.shape.name = std::move(name);
        f.shape.kind = FieldKind::Choice;
        for (auto& [n, v] : options) f.shape.choices.push_back(n);
        f.ops.set = [set, options](Component& c, const FieldValue& j, const detail::SceneLinks&) {
            const std::string_view picked = j.asText();
            for (auto& [n, v] : options)
                if (n == picked) set(static_cast<T&>(c), v);
        };
        f.ops.get = [get, options](const Component& c, const detail::SceneLinks&) -> FieldValue {
            E now = get(static_cast<const T&>(c));
            for (auto& [n, v] : options)
                if (v == now) return FieldValue::Text(n);
            return FieldValue();
        };
        info_->fields.push_back(std::move(f));
        return *this;
    }

    // `get` is called as V(const T&), `set` as void(T&, V); taken as they are, so each field
    // costs one wrapper per direction.
    template <class V, class Get, class Set>
    ComponentType& property(std::string name, Get get, Set set, FieldRange range = {}) {
        using Codec = detail::FieldCodec<V>;
        ComponentField f;
        f.shape.name = std::move(name);
        f.shape.kind = Codec::kind;
        f.shape.range = range;
        if constexpr (Codec::kind == FieldKind::Vector || Codec::kind == FieldKind::Vectors)
            f.shape.size = Codec::size;
        f.ops.set = [set](Component& c, const FieldValue& j, const detail::SceneLinks& l) {
            set(static_cast<T&>(c), static_cast<V>(Codec::from(j, l)));
        };
        f.ops.get = [get](const Component& c, const detail::SceneLinks& l) {
            return Codec::to(get(static_cast<const T&>(c)), l);
        };
        if constexpr (Codec::kind == FieldKind::Component) {
            f.ops.refersTo = &Codec::accepts;
            f.shape.target = detail::TypeName(typeid(typename Codec::Target));
        }
        if constexpr (Codec::kind == FieldKind::Asset || Codec::kind == FieldKind::Assets)
            f.ops.assetFits = &Codec::fits;
        info_->fields.push_back(std::move(f));
        return *this;
    }

  private:
    ComponentInfo* info_;
};

class ComponentTypes {
  public:
    // Registering a name again with the same type declares its fields afresh; a name or type
    // already taken by another registration is refused with an error line.
    template <class T>
    static ComponentType<T> Register(std::string name) {
        static_assert(std::is_base_of_v<Component, T>, "only components can be registered");
        return ComponentType<T>(Add(
            std::move(name), typeid(T), [](GameObject& o) -> Component& { return o.add<T>(); },
            [] { return std::unique_ptr<Component>(std::make_unique<T>()); }));
    }
    static const ComponentInfo* Find(std::string_view name);
    static const ComponentInfo* Of(const Component& c);  // by the component's exact type
    static std::vector<std::string> Names();             // sorted

  private:
    static ComponentInfo& Add(std::string name, std::type_index type,
                              std::function<Component&(GameObject&)> create,
                              std::function<std::unique_ptr<Component>()> makeDefault);
};

namespace detail {
void RegisterPlatformComponentTypes();  // PlatformComponentTypes.cpp
}

}  // namespace kavrel
