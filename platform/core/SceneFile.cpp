#include "platform/core/SceneFile.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <type_traits>
#include <variant>

#include "platform/core/ComponentTypes.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/detail/EngineImpl.hpp"

namespace kavrel {

// ---------------------------------------------------------------- layout

namespace {

constexpr int kLineWidth = 100;

// The registry's field values and the file's JSON, one into the other.
Json ToJson(const FieldValue& f) {
    return std::visit(
        [](const auto& v) -> Json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return Json();
            } else if constexpr (std::is_same_v<V, FieldValue::List>) {
                Json out = Json::array();
                for (const FieldValue& e : v) out.push_back(ToJson(e));
                return out;
            } else if constexpr (std::is_same_v<V, FieldValue::Numbers>) {
                Json out = Json::array();
                for (size_t i = 0; i < v.size; ++i) out.push_back(v.at[i]);
                return out;
            } else if constexpr (std::is_same_v<V, std::string_view>) {
                return Json(std::string(v));
            } else {
                return Json(v);
            }
        },
        f.value);
}

// Borrows `j`'s texts: the value lives only as long as `j` does.
FieldValue ToField(const Json& j) {
    if (j.is_boolean()) return FieldValue::Bool(j.get<bool>());
    if (j.is_number_unsigned())
        return FieldValue::Integer(static_cast<long long>(std::min<unsigned long long>(
            j.get<unsigned long long>(), std::numeric_limits<long long>::max())));
    if (j.is_number_integer()) return FieldValue::Integer(j.get<long long>());
    if (j.is_number()) return FieldValue{j.get<double>()};
    if (j.is_string()) return FieldValue{std::string_view(j.get_ref<const std::string&>())};
    if (j.is_array()) {
        if (j.size() <= 4 && std::all_of(j.begin(), j.end(), [](const Json& e) { return e.is_number(); })) {
            FieldValue::Numbers n;
            for (const Json& e : j) n.at[n.size++] = e.get<double>();
            return FieldValue{n};
        }
        FieldValue::List out;
        out.reserve(j.size());
        for (const Json& e : j) out.push_back(ToField(e));
        return FieldValue::Of(std::move(out));
    }
    return FieldValue();
}

Json NumberJson(float v) {
    return ToJson(FieldValue::Number(v));
}

// Plain ASCII texts need no escapes; everything else goes through the library's own writer.
bool PlainText(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') return false;
    return true;
}

std::string Scalar(const Json& j) {
    if (j.is_string() && PlainText(j.get_ref<const std::string&>()))
        return '"' + j.get_ref<const std::string&>() + '"';
    if (j.is_number_integer()) return std::to_string(j.get<long long>());
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Key(const std::string& key) {
    return PlainText(key) ? '"' + key + '"' : Scalar(Json(key));
}

bool IsFlat(const Json& j) {
    for (const Json& e : j) {
        if (e.is_object()) return false;
        if (e.is_array())
            for (const Json& inner : e)
                if (inner.is_structured()) return false;
    }
    return true;
}

std::string Inline(const Json& j) {
    if (!j.is_array()) return Scalar(j);
    std::string out = "[";
    for (size_t i = 0; i < j.size(); ++i) out += (i ? ", " : "") + Inline(j[i]);
    return out + "]";
}

void Emit(const Json& j, size_t indent, std::string& out) {
    std::string pad(indent + 2, ' ');
    if (j.is_object()) {
        if (j.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (auto& [key, value] : j.items()) {
            out += first ? "" : ",\n";
            first = false;
            out += pad;
            out += Key(key);
            out += ": ";
            Emit(value, indent + 2, out);
        }
        out += "\n" + std::string(indent, ' ') + "}";
    } else if (j.is_array()) {
        if (j.empty()) {
            out += "[]";
            return;
        }
        if (IsFlat(j)) {
            std::string line = Inline(j);
            if (line.size() + indent <= kLineWidth) {
                out += line;
                return;
            }
        }
        out += "[\n";
        for (size_t i = 0; i < j.size(); ++i) {
            out += (i ? ",\n" : "") + pad;
            Emit(j[i], indent + 2, out);
        }
        out += "\n" + std::string(indent, ' ') + "]";
    } else {
        out += Scalar(j);
    }
}

}  // namespace

std::string WriteJsonDocument(const Json& document) {
    std::string out;
    Emit(document, 0, out);
    return out + "\n";
}

// ---------------------------------------------------------------- checking

namespace {

constexpr int kVersion = 1;
constexpr int kMaxLayer = 31;
// Deeper trees are refused before anything walks them, so a damaged file cannot exhaust the stack.
constexpr int kMaxDepth = 64;

std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

std::string NumberText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string RangeText(FieldRange r) {
    bool low = r.min > -1e30, high = r.max < 1e30;
    if (low && high) return " from " + NumberText(r.min) + " to " + NumberText(r.max);
    if (low) return " of at least " + NumberText(r.min);
    if (high) return " of at most " + NumberText(r.max);
    return "";
}

bool InRange(const Json& v, FieldRange r) {
    if (!v.is_number()) return false;
    double d = v.get<double>();
    return std::isfinite(d) && d >= r.min && d <= r.max;
}

// A scene file's value for one field, checked and put in the form Write gives back.
class ValueChecker {
  public:
    // Empty when the value fits; otherwise what the field must be.
    static std::string Check(Json& v, const ComponentField& f) {
        const FieldShape& s = f.shape;
        switch (s.kind) {
            case FieldKind::Integer: {
                FieldRange r{std::max(s.range.min, -2147483648.0), std::min(s.range.max, 2147483647.0)};
                if (v.is_number_integer() && InRange(v, r)) return "";
                return "must be a whole number" + RangeText(s.range);
            }
            case FieldKind::Number:
                if (Number(v, s.range)) return "";
                if (TooLarge(v)) return "is a number too large to hold";
                return "must be a number" + RangeText(s.range);
            case FieldKind::Bool:
                return v.is_boolean() ? "" : "must be true or false";
            case FieldKind::Text:
                return v.is_string() ? "" : "must be a text";
            case FieldKind::Texts: {
                bool ok = v.is_array() &&
                          std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); });
                return ok ? "" : "must be a list of texts";
            }
            case FieldKind::Vector:
                if (Vector(v, s.size, s.range)) return "";
                if (v.is_array() && std::any_of(v.begin(), v.end(), TooLarge))
                    return "holds a number too large to hold";
                return "must be a list of " + std::to_string(s.size) + " numbers" + RangeText(s.range);
            case FieldKind::Vectors: {
                bool ok = v.is_array() && std::all_of(v.begin(), v.end(),
                                                      [&](Json& e) { return Vector(e, s.size, s.range); });
                return ok ? ""
                          : "must be a list of points, each a list of " + std::to_string(s.size) + " numbers";
            }
            case FieldKind::Colour:
                return Colour(v) ? "" : "must be a colour written as 8 hexadecimal digits RRGGBBAA";
            case FieldKind::Choice: {
                if (v.is_string() &&
                    std::find(s.choices.begin(), s.choices.end(), v.get<std::string>()) != s.choices.end())
                    return "";
                std::string allowed;
                for (auto& c : s.choices) allowed += (allowed.empty() ? "\"" : ", \"") + c + "\"";
                return "must be one of " + allowed;
            }
            case FieldKind::Object:
            case FieldKind::Component:
                return Path(v) ? "" : "must be the path of an object in this file";
            case FieldKind::Asset:
                return AssetFault(v, f);
            case FieldKind::Assets: {
                if (!v.is_array()) return "must be a list of resource paths";
                for (Json& e : v)
                    if (std::string why = AssetFault(e, f); !why.empty()) return why;
                return "";
            }
        }
        return "has a kind this game does not know";
    }

    static bool Number(Json& v, FieldRange r) {
        if (!InRange(v, r)) return false;
        v = NumberJson(v.get<float>());
        return true;
    }

    static bool Vector(Json& v, int size, FieldRange r) {
        if (!v.is_array() || static_cast<int>(v.size()) != size) return false;
        bool ok = true;
        for (Json& e : v) ok &= Number(e, r);
        return ok;
    }

  private:
    static bool TooLarge(const Json& v) {
        return v.is_number() && std::abs(v.get<double>()) > std::numeric_limits<float>::max();
    }

    static bool Colour(Json& v) {
        if (!v.is_string()) return false;
        std::string s = v.get<std::string>();
        if (s.size() != 8 ||
            !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); }))
            return false;
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        v = s;
        return true;
    }

    static bool Path(const Json& v) {
        if (!v.is_string()) return false;
        const std::string& s = v.get_ref<const std::string&>();
        return !s.empty() && s.front() != '/' && s.back() != '/' && s.find("//") == std::string::npos;
    }

    static std::string AssetFault(const Json& v, const ComponentField& f) {
        if (!v.is_string() || v.get<std::string>().empty()) return "must be a resource path";
        std::string path = v.get<std::string>();
        auto asset = Resources::LoadAsset(path);
        if (!asset) return "names no resource: " + Quote(path);
        if (f.ops.assetFits && !f.ops.assetFits(*asset))
            return "names a resource of another kind: " + Quote(path);
        return "";
    }
};

bool ValidName(const Json& v) {
    return v.is_string() && !v.get<std::string>().empty() &&
           v.get<std::string>().find('/') == std::string::npos;
}

// Walks a whole document, normalising values in place and recording every fault.
class DocumentChecker {
  public:
    DocumentChecker(const std::string& file, std::vector<std::string>& errors)
        : file_(file), errors_(errors) {}

    void Document(Json& doc) {
        if (!doc.is_object()) {
            fault("", "must hold a JSON object at the top");
            return;
        }
        for (auto& [key, value] : doc.items())
            if (key != "version" && key != "objects")
                fault("", "field " + Quote(key) + " is not a field of a scene file");
        auto version = doc.find("version");
        if (version == doc.end())
            fault("", "field 'version' is missing");
        else if (!version->is_number_integer() || version->get<long long>() != kVersion)
            fault("", "field 'version' must be " + std::to_string(kVersion));
        auto objects = doc.find("objects");
        if (objects == doc.end()) {
            fault("", "field 'objects' is missing");
        } else if (!objects->is_array()) {
            fault("", "field 'objects' must be a list of objects");
        } else {
            for (size_t i = 0; i < objects->size(); ++i) Object((*objects)[i], "", i, 1);
        }
        References();
    }

  private:
    struct PendingRef {
        std::string where;
        const ComponentField* field;
        std::string path;
    };

    void fault(const std::string& where, const std::string& what) {
        errors_.push_back(file_ + ": " + where + what);
    }

    void Object(Json& o, const std::string& parent, size_t index, int depth) {
        std::string fallback = (parent.empty() ? "" : parent + "/") + "#" + std::to_string(index);
        if (!o.is_object()) {
            fault("object " + Quote(fallback) + ": ", "must be a JSON object");
            return;
        }
        auto name = o.find("name");
        bool named = name != o.end() && ValidName(*name);
        std::string path = named ? (parent.empty() ? "" : parent + "/") + name->get<std::string>() : fallback;
        std::string where = "object " + Quote(path) + ": ";
        if (name == o.end())
            fault(where, "field 'name' is missing");
        else if (!named)
            fault(where, "field 'name' must be a non-empty text without '/'");

        for (auto& [key, value] : o.items()) {
            if (key == "name") continue;
            if (key == "tag") {
                if (!value.is_string() || value.get<std::string>().empty())
                    fault(where, "field 'tag' must be a non-empty text");
            } else if (key == "layer") {
                if (!value.is_number_integer() || value.get<long long>() < 0 ||
                    value.get<long long>() > kMaxLayer)
                    fault(where,
                          "field 'layer' must be a whole number from 0 to " + std::to_string(kMaxLayer));
            } else if (key == "active") {
                if (!value.is_boolean()) fault(where, "field 'active' must be true or false");
            } else if (key == "transform") {
                Transform(value, where);
            } else if (key != "components" && key != "children") {
                fault(where, "field " + Quote(key) + " is not a field of a scene object");
            }
        }

        std::vector<const ComponentInfo*> types;
        if (auto comps = o.find("components"); comps != o.end()) {
            if (!comps->is_array())
                fault(where, "field 'components' must be a list");
            else
                for (size_t i = 0; i < comps->size(); ++i)
                    if (auto* info = ComponentEntry((*comps)[i], where, i)) types.push_back(info);
        }
        // Paths that are not whole (a nameless object) take no part in references.
        if (named) paths_[path].push_back(std::move(types));

        if (auto children = o.find("children"); children != o.end()) {
            if (!children->is_array())
                fault(where, "field 'children' must be a list of objects");
            else if (depth >= kMaxDepth && !children->empty())
                fault(where,
                      "field 'children' nests objects deeper than " + std::to_string(kMaxDepth) + " levels");
            else
                for (size_t i = 0; i < children->size(); ++i) Object((*children)[i], path, i, depth + 1);
        }
    }

    void Transform(Json& t, const std::string& where) {
        if (!t.is_object()) {
            fault(where, "field 'transform' must be an object of position, rotation and scale");
            return;
        }
        for (auto& [key, value] : t.items()) {
            if (key != "position" && key != "rotation" && key != "scale") {
                fault(where, "field 'transform." + key + "' is not a field of a transform");
                continue;
            }
            if (!ValueChecker::Vector(value, 3, FieldRange{}))
                fault(where, "field 'transform." + key + "' must be a list of 3 numbers");
        }
    }

    // The entry's type when it names a registered one.
    const ComponentInfo* ComponentEntry(Json& c, const std::string& objectWhere, size_t index) {
        std::string where = objectWhere + "component " + std::to_string(index) + ": ";
        if (!c.is_object()) {
            fault(where, "must be a JSON object");
            return nullptr;
        }
        const ComponentInfo* info = nullptr;
        auto type = c.find("type");
        if (type == c.end()) {
            fault(where, "field 'type' is missing");
        } else if (!type->is_string() || !(info = ComponentTypes::Find(type->get<std::string>()))) {
            fault(where, "field 'type' names no registered component type: " +
                             (type->is_string() ? Quote(type->get<std::string>()) : type->dump()));
        } else {
            where = objectWhere + "component " + Quote(info->name) + ": ";
        }
        for (auto& [key, value] : c.items()) {
            if (key == "type") continue;
            if (key == "enabled") {
                if (!value.is_boolean()) fault(where, "field 'enabled' must be true or false");
            } else if (key != "fields") {
                fault(where, "field " + Quote(key) + " is not a field of a component entry");
            }
        }
        auto fields = c.find("fields");
        if (fields == c.end() || !info) return info;
        if (!fields->is_object()) {
            fault(where, "field 'fields' must be an object of field values");
            return info;
        }
        for (auto& [key, value] : fields->items()) {
            const ComponentField* f = info->field(key);
            if (!f) {
                fault(where, "field " + Quote(key) + " is not a field of " + info->name);
                continue;
            }
            if (std::string why = ValueChecker::Check(value, *f); !why.empty()) {
                fault(where, "field " + Quote(key) + " " + why);
                continue;
            }
            if (f->shape.kind == FieldKind::Object || f->shape.kind == FieldKind::Component)
                refs_.push_back({where, f, value.get<std::string>()});
        }
        return info;
    }

    void References() {
        for (const PendingRef& r : refs_) {
            std::string field = "field " + Quote(r.field->shape.name) + " ";
            auto it = paths_.find(r.path);
            if (it == paths_.end()) {
                fault(r.where, field + "names no object in this file: " + Quote(r.path));
            } else if (it->second.size() > 1) {
                fault(r.where, field + "names more than one object: " + Quote(r.path));
            } else if (r.field->shape.kind == FieldKind::Component) {
                const auto& types = it->second.front();
                bool found = std::any_of(types.begin(), types.end(), [&](const ComponentInfo* t) {
                    return r.field->ops.refersTo(t->defaults());
                });
                if (!found)
                    fault(r.where, field + "needs an object with a " + r.field->shape.target + ": " +
                                       Quote(r.path) + " has none");
            }
        }
    }

    const std::string& file_;
    std::vector<std::string>& errors_;
    std::map<std::string, std::vector<std::vector<const ComponentInfo*>>> paths_;
    std::vector<PendingRef> refs_;
};

// Object keys that appear twice would be lost silently on the way back out.
class DuplicateKeys {
  public:
    std::vector<std::string> found;

    Json::parser_callback_t Watch() {
        return [this](int, Json::parse_event_t event, Json& parsed) {
            if (event == Json::parse_event_t::object_start) {
                open_.emplace_back();
            } else if (event == Json::parse_event_t::object_end) {
                if (!open_.empty()) open_.pop_back();
            } else if (event == Json::parse_event_t::key && !open_.empty()) {
                std::string key = parsed.get<std::string>();
                if (!open_.back().insert(key).second) found.push_back(key);
            }
            return true;
        };
    }

  private:
    std::vector<std::set<std::string>> open_;
};

}  // namespace

SceneFile SceneFile::FromJson(Json document, std::string file) {
    SceneFile out;
    out.file_ = std::move(file);
    out.document_ = std::move(document);
    DocumentChecker(out.file_, out.errors_).Document(out.document_);
    return out;
}

SceneFile SceneFile::Parse(std::string_view text, std::string file) {
    Json doc;
    DuplicateKeys dups;
    try {
        doc = Json::parse(text, dups.Watch());
    } catch (const Json::parse_error& e) {
        SceneFile out;
        out.file_ = std::move(file);
        out.errors_.push_back(out.file_ + ": is not valid JSON: " + e.what());
        return out;
    }
    SceneFile out = FromJson(std::move(doc), std::move(file));
    for (const auto& key : dups.found)
        out.errors_.push_back(out.file_ + ": key " + Quote(key) + " appears twice in one object");
    return out;
}

SceneFile SceneFile::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SceneFile out;
        out.file_ = path;
        out.errors_.push_back(path + ": cannot be read");
        return out;
    }
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str(), path);
}

std::string SceneFile::Write() const {
    return ok() ? WriteJsonDocument(document_) : std::string();
}

bool SceneFile::WriteFile(const std::string& path) const {
    if (!ok()) return false;
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << Write();
        if (!out) return false;
    }
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

// ---------------------------------------------------------------- building

namespace {

class BuildLinks : public detail::SceneLinks {
  public:
    std::map<std::string, std::vector<GameObject*>> paths;

    GameObject* object(const std::string& path) const override {
        auto it = paths.find(path);
        return it != paths.end() && it->second.size() == 1 ? it->second.front() : nullptr;
    }
    std::string pathOf(const GameObject&) const override { return ""; }
    std::shared_ptr<Asset> asset(const std::string& path) const override {
        return Resources::LoadAsset(path);
    }
    std::string assetPath(const Asset&) const override { return ""; }
};

class SceneBuild {
  public:
    SceneBuild(const std::string& file, std::vector<std::string>& faults) : file_(file), faults_(faults) {}

    std::vector<std::unique_ptr<GameObject>> Roots(const Json& doc) {
        std::vector<std::unique_ptr<GameObject>> roots;
        for (const Json& o : doc["objects"]) roots.push_back(Make(o, ""));
        for (const Pending& p : refs_) p.field->ops.set(*p.component, ToField(*p.value), links_);
        return roots;
    }

  private:
    struct Pending {
        Component* component;
        const ComponentField* field;
        const Json* value;
    };

    static Vector3 Vec(const Json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }

    std::unique_ptr<GameObject> Make(const Json& o, const std::string& parent) {
        auto obj = std::make_unique<GameObject>(o["name"].get<std::string>());
        Fill(*obj, o, parent);
        return obj;
    }

    // The tree stays detached until the whole file stands, so nothing wakes half-built.
    void Fill(GameObject& obj, const Json& o, const std::string& parent) {
        std::string path = parent.empty() ? obj.name() : parent + "/" + obj.name();
        links_.paths[path].push_back(&obj);
        if (auto it = o.find("tag"); it != o.end()) obj.setTag(it->get<std::string>());
        if (auto it = o.find("layer"); it != o.end()) obj.layer = it->get<int>();
        if (auto it = o.find("transform"); it != o.end()) {
            Transform& t = obj.transform();
            if (auto p = it->find("position"); p != it->end()) t.setLocalPosition(Vec(*p));
            if (auto r = it->find("rotation"); r != it->end()) t.setLocalEulerAngles(Vec(*r));
            if (auto s = it->find("scale"); s != it->end()) t.setLocalScale(Vec(*s));
        }
        if (auto comps = o.find("components"); comps != o.end())
            for (const Json& c : *comps) AddComponent(obj, c, path);
        if (auto children = o.find("children"); children != o.end())
            for (const Json& child : *children) Fill(obj.add(child["name"].get<std::string>()), child, path);
        if (auto it = o.find("active"); it != o.end() && !it->get<bool>()) obj.SetActive(false);
    }

    void AddComponent(GameObject& obj, const Json& entry, const std::string& path) {
        const ComponentInfo* info = ComponentTypes::Find(entry["type"].get<std::string>());
        if (!info) {
            faults_.push_back(file_ + ": object " + Quote(path) + ": component type " +
                              Quote(entry["type"].get<std::string>()) + " is no longer registered");
            return;
        }
        Component& c = info->create(obj);
        if (auto it = entry.find("enabled"); it != entry.end() && !it->get<bool>()) c.setEnabled(false);
        auto fields = entry.find("fields");
        if (fields == entry.end()) return;
        for (auto& [key, value] : fields->items()) {
            const ComponentField* f = info->field(key);
            // Only a fault needs the field's place spelled out.
            auto where = [&] {
                return file_ + ": object " + Quote(path) + ": component " + Quote(info->name) + ": field " +
                       Quote(key) + " ";
            };
            if (!f) {
                faults_.push_back(where() + "is no longer a field of " + info->name);
                continue;
            }
            if (f->shape.kind == FieldKind::Object || f->shape.kind == FieldKind::Component) {
                refs_.push_back({&c, f, &value});
                continue;
            }
            if (f->shape.kind == FieldKind::Asset || f->shape.kind == FieldKind::Assets) {
                Json copy = value;
                if (std::string why = ValueChecker::Check(copy, *f); !why.empty()) {
                    faults_.push_back(where() + why);
                    continue;
                }
            }
            f->ops.set(c, ToField(value), links_);
        }
    }

    const std::string& file_;
    std::vector<std::string>& faults_;
    BuildLinks links_;
    std::vector<Pending> refs_;
};

}  // namespace

bool SceneFile::Build(Scene& scene) const {
    std::vector<std::string> faults = errors_;
    if (faults.empty() && !document_.is_object()) faults.push_back(file_ + ": holds no scene");
    std::vector<std::unique_ptr<GameObject>> roots;
    if (faults.empty()) roots = SceneBuild(file_, faults).Roots(document_);
    if (!faults.empty()) {
        for (const auto& f : faults) Log::Error(f);
        Log::Error("Scene file " + file_ + " was not built; the scene '" + scene.name() +
                   "' stays without it");
        return false;
    }
    for (auto& root : roots) Resources::Attach(std::move(root), nullptr, &scene);
    return true;
}

SceneBuilder SceneFile::Builder() const {
    return [file = *this](Scene& scene) { file.Build(scene); };
}

// ---------------------------------------------------------------- capture

namespace {

class CaptureLinks : public detail::SceneLinks {
  public:
    std::map<const GameObject*, std::string> paths;
    std::map<const Asset*, std::string> assets;

    GameObject* object(const std::string&) const override { return nullptr; }
    std::string pathOf(const GameObject& o) const override {
        auto it = paths.find(&o);
        return it == paths.end() ? "" : it->second;
    }
    std::shared_ptr<Asset> asset(const std::string&) const override { return nullptr; }
    std::string assetPath(const Asset& a) const override {
        auto it = assets.find(&a);
        return it == assets.end() ? "" : it->second;
    }
};

class SceneCapture {
  public:
    SceneCapture(const std::string& file, std::vector<std::string>& faults) : file_(file), faults_(faults) {
        for (auto& [path, asset] : detail::AssetRegistry())
            if (asset) links_.assets.emplace(asset.get(), path);
    }

    Json Document(const std::vector<const GameObject*>& roots) {
        for (const GameObject* r : roots)
            if (r && !r->destroyed()) Paths(*r, "");
        Json objects = Json::array();
        for (const GameObject* r : roots)
            if (r && !r->destroyed()) objects.push_back(Object(*r, ""));
        return Json{{"version", kVersion}, {"objects", std::move(objects)}};
    }

  private:
    void Paths(const GameObject& o, const std::string& parent) {
        std::string path = parent.empty() ? o.name() : parent + "/" + o.name();
        links_.paths[&o] = path;
        for (size_t i = 0; i < o.childCount(); ++i)
            if (!o.child(i).destroyed()) Paths(o.child(i), path);
    }

    static float Degrees(float d) {
        float r = std::round(d * 1000.0f) / 1000.0f;
        return r >= 360.0f ? 0.0f : r;
    }

    Json Object(const GameObject& o, const std::string& parent) {
        std::string path = links_.pathOf(o);
        Json out;
        out["name"] = o.name();
        if (o.tag() != "Untagged") out["tag"] = o.tag();
        if (o.layer != 0) out["layer"] = o.layer;
        if (!o.activeSelf()) out["active"] = false;
        const Transform& t = o.transform();
        Json transform = Json::object();
        auto vec = [](Vector3 v) { return Json::array({NumberJson(v.x), NumberJson(v.y), NumberJson(v.z)}); };
        if (t.localPosition() != Vector3{}) transform["position"] = vec(t.localPosition());
        Vector3 e = t.localRotation().eulerAngles();
        Vector3 rounded{Degrees(e.x), Degrees(e.y), Degrees(e.z)};
        if (rounded != Vector3{}) transform["rotation"] = vec(rounded);
        if (t.localScale() != Vector3{1, 1, 1}) transform["scale"] = vec(t.localScale());
        if (!transform.empty()) out["transform"] = std::move(transform);

        Json comps = Json::array();
        for (const auto& c : o.components())
            if (!c->destroyed()) {
                Json entry = Component(*c, path);
                if (!entry.is_null()) comps.push_back(std::move(entry));
            }
        if (!comps.empty()) out["components"] = std::move(comps);

        Json children = Json::array();
        for (size_t i = 0; i < o.childCount(); ++i)
            if (!o.child(i).destroyed()) children.push_back(Object(o.child(i), path));
        if (!children.empty()) out["children"] = std::move(children);
        return out;
    }

    Json Component(const kavrel::Component& c, const std::string& path) {
        const ComponentInfo* info = ComponentTypes::Of(c);
        std::string where = file_ + ": object " + Quote(path) + ": ";
        if (!info) {
            faults_.push_back(where + "component of type " + Quote(detail::TypeName(typeid(c))) +
                              " is not registered, so it cannot be written");
            return Json();
        }
        Json entry;
        entry["type"] = info->name;
        if (!c.enabled()) entry["enabled"] = false;
        Json fields = Json::object();
        for (const ComponentField& f : info->fields) {
            FieldValue value = f.ops.get(c, links_);
            if (value == f.ops.get(info->defaults(), links_)) continue;
            Json now = ToJson(value);
            std::string field =
                where + "component " + Quote(info->name) + ": field " + Quote(f.shape.name) + " ";
            bool isRef = f.shape.kind == FieldKind::Object || f.shape.kind == FieldKind::Component;
            if (isRef && now == "") {
                faults_.push_back(field + "refers to an object outside the captured objects");
                continue;
            }
            bool isAsset = f.shape.kind == FieldKind::Asset || f.shape.kind == FieldKind::Assets;
            bool unnamed =
                now == "" || (now.is_array() && std::find(now.begin(), now.end(), Json("")) != now.end());
            if (isAsset && unnamed) {
                faults_.push_back(field + "holds an asset that is not a registered resource");
                continue;
            }
            fields[f.shape.name] = std::move(now);
        }
        if (!fields.empty()) entry["fields"] = std::move(fields);
        return entry;
    }

    const std::string& file_;
    std::vector<std::string>& faults_;
    CaptureLinks links_;
};

}  // namespace

SceneFile SceneFile::Capture(const std::vector<const GameObject*>& roots, std::string file) {
    std::vector<std::string> faults;
    Json doc = SceneCapture(file, faults).Document(roots);
    SceneFile out = FromJson(std::move(doc), std::move(file));
    out.errors_.insert(out.errors_.begin(), faults.begin(), faults.end());
    return out;
}

SceneFile SceneFile::Capture(const Scene& scene) {
    std::vector<const GameObject*> roots;
    for (const auto& r : scene.roots()) roots.push_back(r.get());
    return Capture(roots, "scene '" + scene.name() + "'");
}

}  // namespace kavrel
