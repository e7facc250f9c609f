#include "catalogue/Catalogue.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/core/Config.hpp"
#include "platform/core/Json.hpp"
#include "platform/core/Log.hpp"
#include "platform/files/GameFiles.hpp"

namespace kavrel {

const char* DriveLayoutName(DriveLayout d) {
    switch (d) {
        case DriveLayout::FWD:
            return "FWD";
        case DriveLayout::RWD:
            return "RWD";
        case DriveLayout::AWD:
            return "AWD";
    }
    return "RWD";
}

const char* BodyStyleName(BodyStyle s) {
    switch (s) {
        case BodyStyle::Sedan:
            return "sedan";
        case BodyStyle::Hatchback:
            return "hatchback";
        case BodyStyle::Suv:
            return "suv";
        case BodyStyle::Pickup:
            return "pickup";
        case BodyStyle::Coupe:
            return "coupe";
    }
    return "sedan";
}

const char* BodyClassName(BodyClass c) {
    switch (c) {
        case BodyClass::Sedan:
            return "sedan";
        case BodyClass::Hatchback:
            return "hatchback";
        case BodyClass::Estate:
            return "estate";
        case BodyClass::Pickup:
            return "pickup";
        case BodyClass::Van:
            return "van";
        case BodyClass::Suv:
            return "suv";
        case BodyClass::Coupe:
            return "coupe";
        case BodyClass::Sports:
            return "sports";
    }
    return "sedan";
}

const CarMaker* CatalogueData::makerOf(const CarModelData& m) const {
    for (const auto& mk : makers)
        if (mk.key == m.maker) return &mk;
    return nullptr;
}

namespace {

// Reads fields of one JSON object and records a line for every fault, so a maintainer sees
// all of a file's problems at once instead of one per start.
class FieldReader {
  public:
    FieldReader(std::string file, std::vector<std::string>& errors)
        : file_(std::move(file)), errors_(errors) {}

    // Entry -1 is the file's top level.
    void fail(int entry, std::string_view field, std::string_view what) {
        std::string line = file_ + ": ";
        if (entry >= 0) line += "entry " + std::to_string(entry) + ": ";
        line += "field '" + std::string(field) + "' " + std::string(what);
        errors_.push_back(std::move(line));
    }
    void failFile(std::string_view what) { errors_.push_back(file_ + ": " + std::string(what)); }

    const Json* need(const Json& obj, int entry, const char* field) {
        auto it = obj.find(field);
        if (it == obj.end()) {
            fail(entry, field, "is missing");
            return nullptr;
        }
        return &*it;
    }

    bool Int(const Json& obj, int entry, const char* field, int& out, long lo, long hi) {
        const Json* v = need(obj, entry, field);
        if (!v) return false;
        if (!v->is_number_integer() || v->get<long long>() < lo || v->get<long long>() > hi) {
            fail(entry, field,
                 "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
            return false;
        }
        out = static_cast<int>(v->get<long long>());
        return true;
    }

    bool Float(const Json& obj, int entry, const char* field, float& out, float lo, float hi) {
        const Json* v = need(obj, entry, field);
        if (!v) return false;
        if (!v->is_number() || v->get<double>() < lo || v->get<double>() > hi) {
            std::ostringstream s;
            s << "must be a number from " << lo << " to " << hi;
            fail(entry, field, s.str());
            return false;
        }
        out = static_cast<float>(v->get<double>());
        return true;
    }

    bool Bool(const Json& obj, int entry, const char* field, bool& out) {
        const Json* v = need(obj, entry, field);
        if (!v) return false;
        if (!v->is_boolean()) {
            fail(entry, field, "must be true or false");
            return false;
        }
        out = v->get<bool>();
        return true;
    }

    bool String(const Json& obj, int entry, const char* field, std::string& out) {
        const Json* v = need(obj, entry, field);
        if (!v) return false;
        if (!v->is_string() || v->get<std::string>().empty()) {
            fail(entry, field, "must be a non-empty text");
            return false;
        }
        out = v->get<std::string>();
        return true;
    }

    // A resource name part: letters, digits and '_' only, so it can never leave its folder.
    bool Name(const Json& obj, int entry, const char* field, std::string& out) {
        if (!String(obj, entry, field, out)) return false;
        bool clean =
            std::all_of(out.begin(), out.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
        if (!clean) {
            fail(entry, field, "may hold only Latin letters, digits and '_'");
            return false;
        }
        return true;
    }

    // "RRGGBBAA", as colours are written everywhere else in the game's files.
    bool Colour(const Json& obj, int entry, const char* field, Color& out) {
        const Json* v = need(obj, entry, field);
        if (!v) return false;
        std::string s = v->is_string() ? v->get<std::string>() : std::string();
        bool hex = s.size() == 8 &&
                   std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
        if (!hex) {
            fail(entry, field, "must be a colour written as 8 hexadecimal digits RRGGBBAA");
            return false;
        }
        auto byte = [&](int i) { return static_cast<uint8_t>(std::stoi(s.substr(i * 2, 2), nullptr, 16)); };
        out = Color32{byte(0), byte(1), byte(2), byte(3)}.ToColor();
        return true;
    }

    template <class E>
    bool Choice(const Json& obj, int entry, const char* field, E& out,
                std::initializer_list<std::pair<const char*, E>> options) {
        const Json* v = need(obj, entry, field);
        if (!v) return false;
        if (v->is_string())
            for (auto& [name, value] : options)
                if (v->get<std::string>() == name) {
                    out = value;
                    return true;
                }
        std::string allowed;
        for (auto& [name, value] : options)
            allowed += (allowed.empty() ? "\"" : ", \"") + std::string(name) + "\"";
        fail(entry, field, "must be one of " + allowed);
        return false;
    }

    // A list member of the top-level object with a size in [lo, hi].
    const Json* List(const Json& doc, const char* field, size_t lo, size_t hi) {
        const Json* v = need(doc, -1, field);
        if (!v) return nullptr;
        if (!v->is_array() || v->size() < lo || v->size() > hi) {
            fail(-1, field,
                 "must be a list of " + std::to_string(lo) + " to " + std::to_string(hi) + " entries");
            return nullptr;
        }
        return v;
    }

    // Entry i of a list must be an object; its id field must equal i (items are found by index).
    bool Entry(const Json& e, int i, const char* idField) {
        if (!e.is_object()) {
            errors_.push_back(file_ + ": entry " + std::to_string(i) + ": must be an object");
            return false;
        }
        int id = -1;
        if (!Int(e, i, idField, id, 0, 1000000)) return false;
        if (id != i) {
            fail(i, idField, "must be " + std::to_string(i) + ", the entry's position in the list");
            return false;
        }
        return true;
    }

    const std::string& file() const { return file_; }

  private:
    std::string file_;
    std::vector<std::string>& errors_;
};

std::string JoinPath(const std::string& dir, const char* name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Parses a whole file; null with an error line when it cannot be read or is not a JSON object.
bool ReadDocument(FieldReader& r, Json& doc) {
    std::ifstream in(r.file(), std::ios::binary);
    if (!in) {
        r.failFile("cannot be read");
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        doc = Json::parse(text.str());
    } catch (const Json::parse_error& e) {
        r.failFile(std::string("is not valid JSON: ") + e.what());
        return false;
    }
    if (!doc.is_object()) {
        r.failFile("must hold a JSON object at the top");
        return false;
    }
    return true;
}

void LoadCars(const std::string& dir, CatalogueData& out, std::vector<std::string>& errors) {
    FieldReader r(JoinPath(dir, "cars.json"), errors);
    Json doc;
    if (!ReadDocument(r, doc)) return;

    if (const Json* makers = r.List(doc, "makers", 1, 1000)) {
        for (size_t i = 0; i < makers->size(); ++i) {
            const Json& m = (*makers)[i];
            int e = static_cast<int>(i);
            if (!m.is_object()) {
                r.fail(-1, "makers", "entry " + std::to_string(i) + " must be an object");
                continue;
            }
            CarMaker mk;
            bool ok = r.Name(m, e, "key", mk.key);
            ok &= r.String(m, e, "name", mk.name);
            ok &= r.Colour(m, e, "color", mk.color);
            // A faulty emblem is its own line; the maker stays, so its cars are not named too.
            bool emblem = true;
            if (const Json* em = r.need(m, e, "emblem")) {
                if (!em->is_object()) {
                    r.fail(e, "emblem", "must be an object");
                    emblem = false;
                } else {
                    EmblemLook& l = mk.emblem;
                    emblem &= r.Choice(*em, e, "shape", l.shape,
                                       {{"circle", EmblemShape::Circle},
                                        {"oval", EmblemShape::Oval},
                                        {"shield", EmblemShape::Shield},
                                        {"diamond", EmblemShape::Diamond},
                                        {"hexagon", EmblemShape::Hexagon},
                                        {"wings", EmblemShape::Wings},
                                        {"rounded", EmblemShape::Rounded}});
                    emblem &= r.Choice(*em, e, "motif", l.motif,
                                       {{"star", EmblemMotif::Star},
                                        {"rings", EmblemMotif::Rings},
                                        {"bars", EmblemMotif::Bars},
                                        {"chevrons", EmblemMotif::Chevrons},
                                        {"diamonds", EmblemMotif::Diamonds},
                                        {"crescent", EmblemMotif::Crescent},
                                        {"bolt", EmblemMotif::Bolt},
                                        {"cross", EmblemMotif::Cross},
                                        {"wave", EmblemMotif::Wave},
                                        {"triangle", EmblemMotif::Triangle}});
                    emblem &= r.Int(*em, e, "count", l.count, 1, 8);
                    emblem &= r.Colour(*em, e, "edge", l.edge);
                    emblem &= r.Colour(*em, e, "ink", l.ink);
                }
            } else {
                emblem = false;
            }
            if (!emblem) mk.emblem = EmblemLook{};
            if (ok) out.makers.push_back(std::move(mk));
        }
    }

    const Json* cars = r.List(doc, "cars", kMinCars, kMaxCarIds);
    if (cars) {
        std::set<std::string> names;
        for (size_t i = 0; i < cars->size(); ++i) {
            const Json& c = (*cars)[i];
            int e = static_cast<int>(i);
            if (!r.Entry(c, e, "carId")) continue;
            CarManager car;
            CarModelData m;
            m.carId = e;
            bool ok = r.Name(c, e, "garageCarName", car.garageCarName);
            if (ok && !names.insert(car.garageCarName).second) {
                r.fail(e, "garageCarName", "\"" + car.garageCarName + "\" is used by an earlier entry");
                ok = false;
            }
            ok &= r.String(c, e, "CarName", car.CarName);
            if (r.String(c, e, "maker", m.maker)) {
                if (const CarMaker* mk = out.makerOf(m))
                    car.CompanyName = mk->name;
                else {
                    r.fail(e, "maker", "\"" + m.maker + "\" is not in the makers list");
                    ok = false;
                }
            } else {
                ok = false;
            }
            ok &= r.Int(c, e, "car_Cost", car.car_Cost, 0, 100000000);
            ok &= r.Int(c, e, "buyWith", car.buyWith, 0, 1);
            ok &= r.Bool(c, e, "specialCar", car.specialCar);
            ok &= r.Int(c, e, "DefaultSpeed", car.DefaultSpeed, 1, 1000);
            ok &= r.Int(c, e, "MaxSpeed", car.MaxSpeed, 1, 1000);
            if (ok && car.MaxSpeed <= car.DefaultSpeed) {
                r.fail(e, "MaxSpeed", "must be above DefaultSpeed");
                ok = false;
            }
            ok &= r.Int(c, e, "DefaultRPM", car.DefaultRPM, 1, 30000);
            ok &= r.Int(c, e, "MaxRPM", car.MaxRPM, 1, 30000);
            if (ok && car.MaxRPM <= car.DefaultRPM) {
                r.fail(e, "MaxRPM", "must be above DefaultRPM");
                ok = false;
            }
            ok &= r.Float(c, e, "defaultHeight", car.defaultHeight, -2, 2);
            ok &= r.Float(c, e, "minHeight", car.minHeight, -2, 2);
            ok &= r.Float(c, e, "maxHeight", car.maxHeight, -2, 2);
            if (ok && !(car.minHeight <= car.defaultHeight && car.defaultHeight <= car.maxHeight)) {
                r.fail(e, "defaultHeight", "must lie from minHeight to maxHeight");
                ok = false;
            }
            ok &= r.Float(c, e, "steering", car.steering, 0, 1);
            ok &= r.Float(c, e, "com", car.com, 0, 1);
            ok &= r.Bool(c, e, "canRemap", car.canRemap);
            ok &= r.Int(c, e, "remapSpeed", car.remapSpeed, 1, 1000);
            if (ok && car.canRemap && car.remapSpeed <= car.MaxSpeed) {
                r.fail(e, "remapSpeed", "must be above MaxSpeed on a car that can be remapped");
                ok = false;
            }
            ok &= r.Choice(c, e, "style", m.style,
                           {{"sedan", BodyStyle::Sedan},
                            {"hatchback", BodyStyle::Hatchback},
                            {"suv", BodyStyle::Suv},
                            {"pickup", BodyStyle::Pickup},
                            {"coupe", BodyStyle::Coupe}});
            ok &= r.Choice(c, e, "drive", m.drive,
                           {{"FWD", DriveLayout::FWD}, {"RWD", DriveLayout::RWD}, {"AWD", DriveLayout::AWD}});
            ok &= r.Colour(c, e, "bodyColor", m.bodyColor);
            ok &= r.Colour(c, e, "glassColor", m.glassColor);
            ok &= r.Colour(c, e, "interiorColor", m.interiorColor);
            ok &= r.Float(c, e, "length", m.length, 2, 8);
            ok &= r.Float(c, e, "width", m.width, 1, 3);
            ok &= r.Float(c, e, "height", m.height, 0.8f, 3);
            ok &= r.Float(c, e, "wheelbase", m.wheelbase, 1, 6);
            ok &= r.Float(c, e, "wheelRadius", m.wheelRadius, 0.15f, 0.7f);
            if (ok && m.wheelbase + 2 * m.wheelRadius >= m.length) {
                r.fail(e, "wheelbase", "leaves no room for the wheels within the car's length");
                ok = false;
            }
            ok &= r.Float(c, e, "maxSpeedAngle", m.maxSpeedAngle, 1, 360);
            ok &= r.Float(c, e, "maxRPMAngle", m.maxRPMAngle, 1, 360);
            ok &= r.Int(c, e, "MaxUpSpeedAngle", m.MaxUpSpeedAngle, 1, 360);
            ok &= r.Int(c, e, "MaxUpRpmAngle", m.MaxUpRpmAngle, 1, 360);
            ok &= r.Int(c, e, "stickerAreas", m.stickerAreas, 1, 10);
            ok &= r.Bool(c, e, "bodyKit", m.bodyKit);
            if (c.contains("emojiSlots")) ok &= r.Int(c, e, "emojiSlots", m.emojiSlots, 0, 6);
            if (c.contains("steeringCover")) ok &= r.Bool(c, e, "steeringCover", m.steeringCover);
            if (c.contains("interiorColorArrow"))
                ok &= r.Bool(c, e, "interiorColorArrow", m.interiorColorArrow);
            if (ok) {
                out.Cars.push_back(std::move(car));
                out.Models.push_back(std::move(m));
            }
        }
    }

    // The browsing order is checked against a car list that is itself sound.
    const Json* sort = r.List(doc, "carSpawnSort", kMinCars, kMaxCarIds);
    if (sort && cars) {
        size_t n = cars->size();
        std::vector<bool> seen(n, false);
        bool ok = sort->size() == n;
        if (!ok)
            r.fail(-1, "carSpawnSort",
                   "must list every car exactly once (" + std::to_string(n) + " entries)");
        for (size_t i = 0; ok && i < sort->size(); ++i) {
            const Json& v = (*sort)[i];
            if (!v.is_number_integer() || v.get<long long>() < 0 ||
                v.get<long long>() >= static_cast<long long>(n) || seen[v.get<size_t>()]) {
                r.fail(-1, "carSpawnSort",
                       "entry " + std::to_string(i) + " must be a car index not listed before (0 to " +
                           std::to_string(n - 1) + ")");
                ok = false;
                break;
            }
            seen[v.get<size_t>()] = true;
            out.carSpawnSort.push_back(v.get<int>());
        }
    }
}

// Item 0 of rims, spoilers and wraps is the stock part every car owns: it cannot have a price.
bool StockPrice(FieldReader& r, const Json& j, int e, const char* field, int& out) {
    if (!r.Int(j, e, field, out, 0, 100000000)) return false;
    if (e == 0 && out != 0) {
        r.fail(e, field, "must be 0: the stock item is always owned");
        return false;
    }
    return true;
}

bool Lamp(FieldReader& r, const Json& j, int e, const char* field, LampLook& out) {
    const Json* v = r.need(j, e, field);
    if (!v) return false;
    if (!v->is_object()) {
        r.fail(e, field, "must be an object");
        return false;
    }
    // Faults name the lamp as well as its field ("taillamp.width").
    std::string shape = std::string(field) + ".shape", width = std::string(field) + ".width",
                height = std::string(field) + ".height";
    Json named = Json::object();
    for (auto& [k, val] : v->items()) named[std::string(field) + "." + k] = val;
    bool ok = r.Choice(named, e, shape.c_str(), out.shape,
                       {{"rect", LampShape::Rect},
                        {"round", LampShape::Round},
                        {"twin", LampShape::TwinRound},
                        {"slim", LampShape::Slim},
                        {"swept", LampShape::Swept}});
    ok &= r.Float(named, e, width.c_str(), out.width, 0.05f, 1.4f);
    ok &= r.Float(named, e, height.c_str(), out.height, 0.02f, 0.4f);
    return ok;
}

// The side silhouette: five named runs of points, nose to tail, whose ends mark the glass.
bool Silhouette(FieldReader& r, const Json& j, int e, CarBodyProfile& b) {
    const Json* v = r.need(j, e, "silhouette");
    if (!v) return false;
    if (!v->is_object()) {
        r.fail(e, "silhouette", "must be an object");
        return false;
    }
    b.silhouette.clear();
    int* ends[] = {&b.windscreenFoot, &b.windscreenHead, &b.rearWindowHead, &b.rearWindowFoot, nullptr};
    const char* runs[] = {"bonnet", "windscreen", "roof", "rearWindow", "boot"};
    for (int k = 0; k < 5; ++k) {
        std::string field = std::string("silhouette.") + runs[k];
        auto it = v->find(runs[k]);
        if (it == v->end() || !it->is_array() || it->empty()) {
            r.fail(e, field, "must be a list of [along, up] points");
            return false;
        }
        for (const Json& p : *it) {
            if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) {
                r.fail(e, field, "must be a list of [along, up] points");
                return false;
            }
            Vector2 q{p[0].get<float>(), p[1].get<float>()};
            if (q.x < 0 || q.x > 1 || q.y < 0 || q.y > 1.05f) {
                r.fail(e, field, "points must lie from 0 to 1 along and up");
                return false;
            }
            if (!b.silhouette.empty() && q.x <= b.silhouette.back().x) {
                r.fail(e, field, "points must run from the nose to the tail");
                return false;
            }
            b.silhouette.push_back(q);
        }
        if (ends[k]) *ends[k] = static_cast<int>(b.silhouette.size()) - 1;
    }
    if (b.silhouette.front().x != 0 || b.silhouette.back().x != 1) {
        r.fail(e, "silhouette", "must start at the nose (0) and end at the tail (1)");
        return false;
    }
    return true;
}

// carbodies.json: one body per car, in car order.
void LoadBodies(const std::string& dir, CatalogueData& out, std::vector<std::string>& errors) {
    FieldReader r(JoinPath(dir, "carbodies.json"), errors);
    Json doc;
    if (!ReadDocument(r, doc)) return;
    // The bodies are matched with the cars only when the car list itself is sound; a fault
    // there already has its line.
    bool pair = errors.empty();
    const Json* list = r.List(doc, "bodies", kMinCars, kMaxCarIds);
    if (!list) return;
    if (pair && list->size() != out.Models.size()) {
        r.fail(-1, "bodies",
               "must hold one body for each of the " + std::to_string(out.Models.size()) + " cars");
        pair = false;
    }
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& j = (*list)[i];
        int e = static_cast<int>(i);
        if (!r.Entry(j, e, "carId")) continue;
        CarBodyProfile b;
        bool ok = r.Choice(j, e, "class", b.bodyClass,
                           {{"sedan", BodyClass::Sedan},
                            {"hatchback", BodyClass::Hatchback},
                            {"estate", BodyClass::Estate},
                            {"pickup", BodyClass::Pickup},
                            {"van", BodyClass::Van},
                            {"suv", BodyClass::Suv},
                            {"coupe", BodyClass::Coupe},
                            {"sports", BodyClass::Sports}});
        ok &= r.Float(j, e, "track", b.track, 0.8f, 2.6f);
        ok &= r.Float(j, e, "frontOverhang", b.frontOverhang, 0.3f, 1.6f);
        ok &= r.Float(j, e, "clearance", b.clearance, 0.05f, 0.5f);
        ok &= r.Float(j, e, "belt", b.belt, 0.3f, 0.85f);
        ok &= Silhouette(r, j, e, b);
        ok &= r.Float(j, e, "noseTaper", b.noseTaper, 0.5f, 1);
        ok &= r.Float(j, e, "tailTaper", b.tailTaper, 0.5f, 1);
        ok &= r.Float(j, e, "tumblehome", b.tumblehome, 0.5f, 1);
        ok &= r.Float(j, e, "arch", b.arch, 1.0f, 1.6f);
        ok &= Lamp(r, j, e, "headlamp", b.headlamp);
        ok &= Lamp(r, j, e, "taillamp", b.taillamp);
        ok &= r.Choice(j, e, "grille", b.grille,
                       {{"none", GrilleShape::None},
                        {"bar", GrilleShape::Bar},
                        {"wide", GrilleShape::Wide},
                        {"split", GrilleShape::Split},
                        {"twin", GrilleShape::Twin},
                        {"mesh", GrilleShape::Mesh}});
        ok &= r.Float(j, e, "grilleWidth", b.grilleWidth, 0.05f, 1.6f);
        ok &= r.Float(j, e, "grilleHeight", b.grilleHeight, 0.02f, 0.6f);
        ok &= r.Bool(j, e, "fourDoors", b.fourDoors);
        if (!ok || !pair) continue;
        // The model name is there for whoever edits the file; when given it must match.
        if (auto nm = j.find("name");
            nm != j.end() && (!nm->is_string() || nm->get<std::string>() != out.Cars[i].garageCarName)) {
            r.fail(e, "name", "must be the car's garageCarName \"" + out.Cars[i].garageCarName + "\"");
            continue;
        }
        CarModelData& m = out.Models[i];
        if (b.frontOverhang + m.wheelbase + m.wheelRadius >= m.length) {
            r.fail(e, "frontOverhang", "leaves no rear overhang behind the rear wheels");
            continue;
        }
        if (b.track + 0.1f > m.width) {
            r.fail(e, "track", "puts the wheels outside the body");
            continue;
        }
        m.body = std::move(b);
    }
}

void LoadRims(const std::string& dir, CatalogueData& out, std::vector<std::string>& errors) {
    FieldReader r(JoinPath(dir, "rims.json"), errors);
    Json doc;
    if (!ReadDocument(r, doc)) return;
    const Json* rims = r.List(doc, "rims", 1, kRimCount);
    if (!rims) return;
    for (size_t i = 0; i < rims->size(); ++i) {
        const Json& j = (*rims)[i];
        int e = static_cast<int>(i);
        if (!r.Entry(j, e, "rim_Id")) continue;
        RimManager rim;
        RimLook look;
        rim.rim_Id = e;
        bool ok = StockPrice(r, j, e, "rim_Cost", rim.rim_Cost);
        ok &= r.Int(j, e, "buyWith", rim.buyWith, 0, 1);
        ok &= r.Int(j, e, "spokes", look.spokes, 3, 12);
        ok &= r.Float(j, e, "dish", look.dish, 0, 1);
        ok &= r.Choice(j, e, "shape", look.shape,
                       {{"straight", RimShape::Straight},
                        {"split", RimShape::Split},
                        {"twisted", RimShape::Twisted},
                        {"mesh", RimShape::Mesh},
                        {"disc", RimShape::Disc},
                        {"turbine", RimShape::Turbine},
                        {"star", RimShape::Star}});
        if (ok) {
            out.Rims.push_back(std::move(rim));
            out.rimLooks.push_back(look);
        }
    }
}

void LoadSpoilers(const std::string& dir, CatalogueData& out, std::vector<std::string>& errors) {
    FieldReader r(JoinPath(dir, "spoilers.json"), errors);
    Json doc;
    if (!ReadDocument(r, doc)) return;
    const Json* list = r.List(doc, "spoilers", 1, kSpoilerCount);
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& j = (*list)[i];
        int e = static_cast<int>(i);
        if (!r.Entry(j, e, "spoiler_Id")) continue;
        SpoilerManager sp;
        SpoilerLook look;
        sp.spoiler_Id = e;
        bool ok = StockPrice(r, j, e, "spoiler_Cost", sp.spoiler_Cost);
        ok &= r.Float(j, e, "width", look.width, 0.3f, 1.2f);
        ok &= r.Float(j, e, "height", look.height, 0, 0.6f);
        ok &= r.Float(j, e, "chord", look.chord, 0.05f, 0.6f);
        if (ok) {
            out.Spoilers.push_back(std::move(sp));
            out.spoilerLooks.push_back(look);
        }
    }
}

void LoadWraps(const std::string& dir, CatalogueData& out, std::vector<std::string>& errors) {
    FieldReader r(JoinPath(dir, "wraps.json"), errors);
    Json doc;
    if (!ReadDocument(r, doc)) return;
    const Json* list = r.List(doc, "wraps", 1, kWrapCount);
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& j = (*list)[i];
        int e = static_cast<int>(i);
        if (!r.Entry(j, e, "decal_Id")) continue;
        DecalManager d;
        WrapLook look;
        d.decal_Id = e;
        bool ok = StockPrice(r, j, e, "decal_Cost", d.decal_Cost);
        if (r.String(j, e, "pattern", look.pattern)) {
            if (!IsWrapPattern(look.pattern)) {
                std::string names;
                for (const char* p : kWrapPatterns)
                    names += (names.empty() ? "\"" : ", \"") + std::string(p) + "\"";
                r.fail(e, "pattern", "must be one of " + names);
                ok = false;
            }
        } else {
            ok = false;
        }
        ok &= r.Int(j, e, "scale", look.scale, 1, 8);
        if (ok) {
            out.Decals.push_back(std::move(d));
            out.wrapLooks.push_back(std::move(look));
        }
    }
}

void LoadUpgrades(const std::string& dir, CatalogueData& out, std::vector<std::string>& errors) {
    FieldReader r(JoinPath(dir, "upgrades.json"), errors);
    Json doc;
    if (!ReadDocument(r, doc)) return;
    auto ladder = [&](const char* field, std::array<int, 4>& prices) {
        const Json* list = r.List(doc, field, 4, 4);
        if (!list) return;
        for (size_t i = 0; i < 4; ++i) {
            const Json& v = (*list)[i];
            if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 100000000) {
                r.fail(-1, field,
                       "entry " + std::to_string(i) + " must be a whole number of coins, 0 or more");
                return;
            }
            prices[i] = v.get<int>();
        }
    };
    ladder("RpmUpgradeCost", out.upgrades.RpmUpgradeCost);
    ladder("SpeedUpgradeCost", out.upgrades.SpeedUpgradeCost);
}

}  // namespace

bool IsWrapPattern(std::string_view name) {
    return std::find(kWrapPatterns.begin(), kWrapPatterns.end(), name) != kWrapPatterns.end();
}

std::string Catalogue::DataDir() {
    return Config::Get("data_dir", GameFiles::DataDir());
}

bool Catalogue::Load(const std::string& dir, CatalogueData& out) {
    out = CatalogueData{};
    std::vector<std::string> errors;
    LoadCars(dir, out, errors);
    LoadRims(dir, out, errors);
    LoadSpoilers(dir, out, errors);
    LoadWraps(dir, out, errors);
    LoadUpgrades(dir, out, errors);
    LoadBodies(dir, out, errors);
    if (!errors.empty()) {
        for (const auto& e : errors) Log::Error(e);
        Log::Error(
            "The garage catalogue did not load; the garage shows no cars until the data files are fixed");
        out = CatalogueData{};
        out.errors = std::move(errors);
        return false;
    }
    out.ok = true;
    return true;
}

namespace {
CatalogueData& Cached() {
    static CatalogueData data;
    return data;
}
bool& Loaded() {
    static bool loaded = false;
    return loaded;
}
}  // namespace

const CatalogueData& Catalogue::Get() {
    if (!Loaded()) Reload();
    return Cached();
}

bool Catalogue::Reload() {
    Loaded() = true;
    return Load(DataDir(), Cached());
}

}  // namespace kavrel
