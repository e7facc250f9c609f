#include "platform/render/Render.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Registries.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"

namespace kavrel {

namespace {

Vector3 Min3(Vector3 a, Vector3 b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
Vector3 Max3(Vector3 a, Vector3 b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

// The world box around a local box carried by a transform.
Bounds WorldBox(const Transform& t, const Bounds& local) {
    Vector3 mn = local.min(), mx = local.max();
    Bounds out{t.TransformPoint(mn), {}};
    for (int i = 1; i < 8; ++i) {
        Vector3 corner{(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z};
        out.Encapsulate(t.TransformPoint(corner));
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- Bounds

void Bounds::Encapsulate(Vector3 p) {
    *this = FromMinMax(Min3(min(), p), Max3(max(), p));
}

void Bounds::Encapsulate(const Bounds& b) {
    *this = FromMinMax(Min3(min(), b.min()), Max3(max(), b.max()));
}

bool Bounds::Contains(Vector3 p) const {
    Vector3 mn = min(), mx = max();
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

bool Bounds::Intersects(const Bounds& b) const {
    Vector3 a0 = min(), a1 = max(), b0 = b.min(), b1 = b.max();
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

// ---------------------------------------------------------------- Mesh

void Mesh::RecalculateBounds() {
    MarkChanged();
    if (vertices.empty()) {
        bounds = {};
        return;
    }
    Vector3 mn = vertices[0], mx = vertices[0];
    for (auto& v : vertices) {
        mn = Min3(mn, v);
        mx = Max3(mx, v);
    }
    bounds = Bounds::FromMinMax(mn, mx);
}

void Mesh::RecalculateNormals() {
    MarkChanged();
    normals.assign(vertices.size(), Vector3{});
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        uint32_t a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        // Unnormalised: larger faces weigh more.
        Vector3 n = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (auto& n : normals) n = n.normalized();
}

bool Mesh::IsValid() const {
    if (triangles.size() % 3 != 0) return false;
    if (!normals.empty() && normals.size() != vertices.size()) return false;
    if (!uv.empty() && uv.size() != vertices.size()) return false;
    for (uint32_t i : triangles)
        if (i >= vertices.size()) return false;
    for (auto& s : subMeshes)
        if (s.indexStart < 0 || s.indexCount < 0 || s.indexCount % 3 != 0 ||
            static_cast<size_t>(s.indexStart) + static_cast<size_t>(s.indexCount) > triangles.size())
            return false;
    return true;
}

std::shared_ptr<Mesh> Mesh::Box(Vector3 size) {
    auto m = std::make_shared<Mesh>();
    m->name = "Box";
    Vector3 h = size * 0.5f;
    // Each face: outward normal n and tangents u, v with Cross(u, v) = n.
    struct Face {
        Vector3 n, u, v;
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (auto& f : faces) {
        auto base = static_cast<uint32_t>(m->vertices.size());
        const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
        for (int k = 0; k < 4; ++k) {
            Vector3 p = f.n + f.u * su[k] + f.v * sv[k];
            m->vertices.push_back(Vector3::Scale(p, h));
            m->normals.push_back(f.n);
            m->uv.push_back({(su[k] + 1) * 0.5f, (sv[k] + 1) * 0.5f});
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m->triangles.push_back(base + i);
    }
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    auto m = std::make_shared<Mesh>();
    m->name = "Cylinder";
    float hy = height * 0.5f;
    // Side: one column more than segments so the uv seam has its own vertices.
    for (int i = 0; i <= segments; ++i) {
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        Vector3 dir{std::cos(a), 0, std::sin(a)};
        float u = static_cast<float>(i) / static_cast<float>(segments);
        m->vertices.push_back({dir.x * radius, -hy, dir.z * radius});
        m->normals.push_back(dir);
        m->uv.push_back({u, 0});
        m->vertices.push_back({dir.x * radius, hy, dir.z * radius});
        m->normals.push_back(dir);
        m->uv.push_back({u, 1});
    }
    for (int i = 0; i < segments; ++i) {
        uint32_t b0 = 2 * i, t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
        for (uint32_t k : {b0, t0, b1, b1, t0, t1}) m->triangles.push_back(k);
    }
    // Caps.
    for (float side : {1.0f, -1.0f}) {
        auto centre = static_cast<uint32_t>(m->vertices.size());
        m->vertices.push_back({0, hy * side, 0});
        m->normals.push_back({0, side, 0});
        m->uv.push_back({0.5f, 0.5f});
        for (int i = 0; i < segments; ++i) {
            float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
            m->vertices.push_back({std::cos(a) * radius, hy * side, std::sin(a) * radius});
            m->normals.push_back({0, side, 0});
            m->uv.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
        }
        for (int i = 0; i < segments; ++i) {
            uint32_t r0 = centre + 1 + i, r1 = centre + 1 + (i + 1) % segments;
            if (side > 0)
                for (uint32_t k : {centre, r1, r0}) m->triangles.push_back(k);
            else
                for (uint32_t k : {centre, r0, r1}) m->triangles.push_back(k);
        }
    }
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int segments, int rings) {
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    auto m = std::make_shared<Mesh>();
    m->name = "Sphere";
    for (int j = 0; j <= rings; ++j) {
        float theta = kPi * static_cast<float>(j) / static_cast<float>(rings);
        for (int i = 0; i <= segments; ++i) {
            float phi = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
            Vector3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            m->vertices.push_back(n * radius);
            m->normals.push_back(n);
            m->uv.push_back({static_cast<float>(i) / static_cast<float>(segments),
                             1 - static_cast<float>(j) / static_cast<float>(rings)});
        }
    }
    auto at = [&](int j, int i) { return static_cast<uint32_t>(j * (segments + 1) + i); };
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i) {
            uint32_t a = at(j, i), b = at(j + 1, i), c = at(j + 1, i + 1), d = at(j, i + 1);
            // The triangles that would collapse onto a pole are left out.
            if (j != rings - 1)
                for (uint32_t k : {b, a, c}) m->triangles.push_back(k);
            if (j != 0)
                for (uint32_t k : {c, a, d}) m->triangles.push_back(k);
        }
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::Quad(float width, float height) {
    auto m = std::make_shared<Mesh>();
    m->name = "Quad";
    float w = width * 0.5f, h = height * 0.5f;
    m->vertices = {{-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0}};
    m->normals.assign(4, Vector3{0, 0, -1});
    m->uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->triangles = {0, 2, 1, 0, 3, 2};
    m->RecalculateBounds();
    return m;
}

// ---------------------------------------------------------------- Texture

Texture::Texture(int width, int height, Color32 fill) {
    Resize(width, height, fill);
}

void Texture::Resize(int width, int height, Color32 fill) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill);
    MarkChanged();
}

Color32 Texture::GetPixel32(int x, int y) const {
    if (pixels_.empty()) return {0, 0, 0, 0};
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void Texture::SetPixel32(int x, int y, Color32 c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = c;
    MarkChanged();
}

void Texture::Fill(Color32 c) {
    std::fill(pixels_.begin(), pixels_.end(), c);
    MarkChanged();
}

std::shared_ptr<Cubemap> Cubemap::Solid(int size, Color32 c) {
    auto cube = std::make_shared<Cubemap>();
    cube->size = std::max(size, 1);
    for (auto& f : cube->faces) f = std::make_shared<Texture>(cube->size, cube->size, c);
    return cube;
}

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture> tex, std::string name) {
    auto s = std::make_shared<Sprite>();
    s->name = name.empty() && tex ? tex->name : std::move(name);
    if (tex) s->rect = {0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())};
    s->texture = std::move(tex);
    return s;
}

// ---------------------------------------------------------------- Material

Material::Material(std::string shaderName, std::string materialName) : shader(std::move(shaderName)) {
    name = std::move(materialName);
}

bool Material::HasProperty(PropertyId p) const {
    return colors_.find(p) || floats_.find(p) || vectors_.find(p) || textures_.find(p) || cubemaps_.find(p);
}

void Material::SetColor(PropertyId p, Color c) {
    if (!p.valid()) return;
    // Lamps set their levels every frame; an unchanged one is no change to send.
    if (const Color* now = colors_.find(p); now && *now == c) return;
    colors_.at(p) = c;
    ++version_;
}

Color Material::GetColor(PropertyId p) const {
    const Color* c = colors_.find(p);
    return c ? *c : Color::black();
}

void Material::SetFloat(PropertyId p, float v) {
    if (!p.valid()) return;
    if (const float* now = floats_.find(p); now && *now == v) return;
    floats_.at(p) = v;
    ++version_;
}

float Material::GetFloat(PropertyId p) const {
    const float* v = floats_.find(p);
    return v ? *v : 0.0f;
}

void Material::SetVector(PropertyId p, Vector3 v) {
    if (!p.valid()) return;
    if (const Vector3* now = vectors_.find(p); now && *now == v) return;
    vectors_.at(p) = v;
    ++version_;
}

Vector3 Material::GetVector(PropertyId p) const {
    const Vector3* v = vectors_.find(p);
    return v ? *v : Vector3{};
}

void Material::SetTexture(PropertyId p, std::shared_ptr<Texture> t) {
    if (!p.valid()) return;
    textures_.at(p).texture = std::move(t);
    ++version_;
}

std::shared_ptr<Texture> Material::GetTexture(PropertyId p) const {
    const TexSlot* s = textures_.find(p);
    return s ? s->texture : nullptr;
}

void Material::SetTextureOffset(PropertyId p, Vector2 o) {
    if (!p.valid()) return;
    textures_.at(p).offset = o;
    ++version_;
}

Vector2 Material::GetTextureOffset(PropertyId p) const {
    const TexSlot* s = textures_.find(p);
    return s ? s->offset : Vector2{0, 0};
}

void Material::SetTextureScale(PropertyId p, Vector2 sc) {
    if (!p.valid()) return;
    textures_.at(p).scale = sc;
    ++version_;
}

Vector2 Material::GetTextureScale(PropertyId p) const {
    const TexSlot* s = textures_.find(p);
    return s ? s->scale : Vector2{1, 1};
}

void Material::SetCubemap(PropertyId p, std::shared_ptr<Cubemap> c) {
    if (!p.valid()) return;
    cubemaps_.at(p) = std::move(c);
    ++version_;
}

std::shared_ptr<Cubemap> Material::GetCubemap(PropertyId p) const {
    const auto* c = cubemaps_.find(p);
    return c ? *c : nullptr;
}

void Material::EnableKeyword(std::string_view k) {
    if (IsKeywordEnabled(k)) return;
    keywords_.emplace_back(k);
    ++version_;
}

void Material::DisableKeyword(std::string_view k) {
    auto end = std::remove(keywords_.begin(), keywords_.end(), k);
    if (end == keywords_.end()) return;
    keywords_.erase(end, keywords_.end());
    ++version_;
}

bool Material::IsKeywordEnabled(std::string_view k) const {
    return std::find(keywords_.begin(), keywords_.end(), k) != keywords_.end();
}

void Material::CopyPropertiesFromMaterial(const Material& o) {
    if (&o == this) return;
    colors_ = o.colors_;
    floats_ = o.floats_;
    vectors_ = o.vectors_;
    textures_ = o.textures_;
    cubemaps_ = o.cubemaps_;
    keywords_ = o.keywords_;
    ++version_;
}

namespace {

// Names by id: a deque keeps every name where it is as the table grows.
struct PropertyNames {
    std::mutex mutex;
    std::deque<std::string> names{""};  // id 0 is the invalid one
    std::unordered_map<std::string_view, uint32_t> ids;
};
PropertyNames& Names() {
    static PropertyNames n;
    return n;
}

const std::string& NameOf(uint32_t id) {
    auto& n = Names();
    std::lock_guard lock(n.mutex);
    return id < n.names.size() ? n.names[id] : n.names[0];
}

template <class T>
std::vector<std::string> Keys(const T& table) {
    std::vector<std::string> out;
    for (auto& [id, v] : table.items) out.push_back(NameOf(id));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

PropertyId Shader::PropertyToID(std::string_view name) {
    auto& n = Names();
    std::lock_guard lock(n.mutex);
    if (auto it = n.ids.find(name); it != n.ids.end()) return PropertyId(it->second);
    auto id = static_cast<uint32_t>(n.names.size());
    const std::string& kept = n.names.emplace_back(name);
    n.ids.emplace(kept, id);
    return PropertyId(id);
}

PropertyId Shader::FindPropertyID(std::string_view name) {
    auto& n = Names();
    std::lock_guard lock(n.mutex);
    auto it = n.ids.find(name);
    return it == n.ids.end() ? PropertyId() : PropertyId(it->second);
}

const std::string& PropertyId::name() const {
    return NameOf(value_);
}

std::vector<std::string> Material::ColorNames() const {
    return Keys(colors_);
}
std::vector<std::string> Material::FloatNames() const {
    return Keys(floats_);
}
std::vector<std::string> Material::TextureNames() const {
    return Keys(textures_);
}
std::vector<std::string> Material::CubemapNames() const {
    return Keys(cubemaps_);
}

// ---------------------------------------------------------------- renderers

void Renderer::setSharedMaterial(MaterialPtr m) {
    if (sharedMaterials.empty())
        sharedMaterials.push_back(std::move(m));
    else
        sharedMaterials[0] = std::move(m);
}

bool Renderer::HasOwnCopy(size_t slot) const {
    if (slot >= sharedMaterials.size() || !sharedMaterials[slot]) return false;
    return std::find(ownCopies_.begin(), ownCopies_.end(), sharedMaterials[slot]) != ownCopies_.end();
}

const std::vector<MaterialPtr>& Renderer::materials() {
    // Copies no longer in a slot are let go.
    ownCopies_.erase(std::remove_if(ownCopies_.begin(), ownCopies_.end(),
                                    [&](const MaterialPtr& m) {
                                        return std::find(sharedMaterials.begin(), sharedMaterials.end(), m) ==
                                               sharedMaterials.end();
                                    }),
                     ownCopies_.end());
    for (size_t i = 0; i < sharedMaterials.size(); ++i) {
        auto& slot = sharedMaterials[i];
        if (!slot || HasOwnCopy(i)) continue;
        auto copy = std::make_shared<Material>(*slot);
        copy->name = slot->name + " (Instance)";
        slot = copy;
        ownCopies_.push_back(std::move(copy));
    }
    return sharedMaterials;
}

MaterialPtr Renderer::material() {
    materials();
    return sharedMaterial();
}

Bounds Renderer::bounds() const {
    return {transform().position(), {}};
}

Bounds MeshRenderer::bounds() const {
    return mesh ? WorldBox(transform(), mesh->bounds) : Renderer::bounds();
}

Bounds SkinnedMeshRenderer::bounds() const {
    return sharedMesh ? WorldBox(transform(), sharedMesh->bounds) : Renderer::bounds();
}

Bounds SpriteRenderer::bounds() const {
    if (!sprite || sprite->pixelsPerUnit <= 0) return Renderer::bounds();
    float w = sprite->rect.width / sprite->pixelsPerUnit, h = sprite->rect.height / sprite->pixelsPerUnit;
    Vector3 mn{-sprite->pivot.x * w, -sprite->pivot.y * h, 0};
    return WorldBox(transform(), Bounds::FromMinMax(mn, mn + Vector3{w, h, 0}));
}

void TrailRenderer::LateUpdate() {
    double now = Time::time();
    points_.erase(
        std::remove_if(points_.begin(), points_.end(), [&](const Point& p) { return now - p.born > time; }),
        points_.end());
    if (!emitting) return;
    Vector3 here = transform().position();
    // A still object adds no new points.
    if (!points_.empty() && (points_.back().position - here).sqrMagnitude() < 1e-6f) return;
    if (points_.size() >= 4096) points_.erase(points_.begin());
    points_.push_back({here, now});
}

// ---------------------------------------------------------------- cameras

Camera* Camera::main() {
    if (!Engine::Exists()) return nullptr;
    for (Camera* c : Engine::Get().registries().cameras)
        if (!c->destroyed() && c->object().CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    if (!Engine::Exists()) return {};
    std::vector<Camera*> all;
    for (Camera* c : Engine::Get().registries().cameras)
        if (!c->destroyed()) all.push_back(c);
    std::stable_sort(all.begin(), all.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return all;
}

// ---------------------------------------------------------------- particles

template <class Fn>
void ParticleSystem::forEach(bool withChildren, Fn fn) {
    if (!withChildren) {
        fn(*this);
        return;
    }
    for (ParticleSystem* p : object().getAllInChildren<ParticleSystem>(true)) fn(*p);
}

void ParticleSystem::Play(bool withChildren) {
    forEach(withChildren, [](ParticleSystem& p) {
        if (!p.paused_ && !p.playing_) p.time_ = 0;
        p.playing_ = true;
        p.paused_ = false;
        p.emitting_ = true;
    });
}

void ParticleSystem::Stop(bool withChildren) {
    forEach(withChildren, [](ParticleSystem& p) {
        p.emitting_ = false;
        p.paused_ = false;
    });
}

void ParticleSystem::Pause(bool withChildren) {
    forEach(withChildren, [](ParticleSystem& p) {
        if (p.playing_ || p.particleCount_ > 0) p.paused_ = true;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    forEach(withChildren, [](ParticleSystem& p) { p.particleCount_ = 0; });
}

void ParticleSystem::OnEnable() {
    if (main.playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
    playing_ = paused_ = emitting_ = false;
    particleCount_ = 0;
}

void ParticleSystem::Update() {
    if (paused_ || (!playing_ && particleCount_ <= 0)) return;
    float dt = Time::deltaTime() * main.simulationSpeed;
    float lifetime = std::max(main.startLifetime, 1e-3f);
    float rate = std::max(emission.rateOverTime, 0.0f);
    if (emitting_) {
        time_ += dt;
        if (emission.enabled) {
            float cap = std::min(static_cast<float>(main.maxParticles), rate * lifetime);
            particleCount_ = std::min(particleCount_ + rate * dt, cap);
        }
        if (time_ >= main.duration) {
            if (main.loop && main.duration > 0)
                time_ = std::fmod(time_, main.duration);
            else
                emitting_ = false;
        }
    } else {
        // Live particles run out their lifetime after emission ends.
        particleCount_ = std::max(0.0f, particleCount_ - std::max(rate, particleCount_ / lifetime) * dt);
    }
    if (!emitting_ && particleCount_ <= 0) {
        particleCount_ = 0;
        playing_ = false;
    }
}

// ---------------------------------------------------------------- settings

void RenderSettings::Reset() {
    fog = false;
    fogColor = {0.5f, 0.5f, 0.5f, 1};
    fogMode = FogMode::ExponentialSquared;
    fogDensity = 0.01f;
    fogStartDistance = 0;
    fogEndDistance = 300;
    ambientLight = {0.2f, 0.2f, 0.2f, 1};
    ambientIntensity = 1;
    ambientGroundColor = {0.11f, 0.1f, 0.09f, 1};
    night = 0;
    exposure = 1;
    wetness = 0;
    skybox.reset();
    customReflection.reset();
    reflectionIntensity = 1;
    sun.reset();
}

namespace {
std::mutex g_captureMutex;
std::function<bool(const std::string&, int)> g_capture;
int g_quality = 2;
}  // namespace

const std::vector<std::string>& QualitySettings::names() {
    static const std::vector<std::string> n{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    return n;
}

void QualitySettings::SetQualityLevel(int level, bool applyExpensiveChanges) {
    int last = static_cast<int>(names().size()) - 1;
    if (level < 0 || level > last) {
        Log::Warning("Quality level " + std::to_string(level) + " does not exist; using " +
                     std::to_string(std::clamp(level, 0, last)));
        level = std::clamp(level, 0, last);
    }
    g_quality = level;
}

int QualitySettings::GetQualityLevel() {
    return g_quality;
}

bool ScreenCapture::CaptureScreenshot(const std::string& path, int superSize) {
    std::function<bool(const std::string&, int)> backend;
    {
        std::lock_guard lock(g_captureMutex);
        backend = g_capture;
    }
    if (path.empty()) {
        Log::Error("Screen capture needs a file name");
        return false;
    }
    if (!backend) {
        Log::Warning("Screen capture skipped, no renderer: " + path);
        return false;
    }
    return backend(path, std::max(superSize, 1));
}

void ScreenCapture::SetBackend(std::function<bool(const std::string&, int)> backend) {
    std::lock_guard lock(g_captureMutex);
    g_capture = std::move(backend);
}

}  // namespace kavrel
