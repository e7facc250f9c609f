#include "platform/render/DrawListBuilder.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/core/Object.hpp"
#include "platform/core/Time.hpp"
#include "platform/text/Text.hpp"
#include "platform/text/TextEditing.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

// The backend reads the engine's own vertex arrays as plain floats.
static_assert(sizeof(Vector3) == 3 * sizeof(float) && sizeof(Vector2) == 2 * sizeof(float));
static_assert(sizeof(Color32) == 4);

namespace {
std::atomic<uint64_t> g_nextHandle{1};
std::atomic<uint64_t> g_nextBuild{1};

Float3 F3(Vector3 v) {
    return {v.x, v.y, v.z};
}
DrawColor DC(Color c) {
    return {c.r, c.g, c.b, c.a};
}
}  // namespace

uint64_t RenderHandle::Next() {
    return g_nextHandle.fetch_add(1, std::memory_order_relaxed);
}

void FrameList::Gather(const Registries& registries, long long frameNumber) {
    Clear();
    frame = frameNumber;
    for (Camera* c : registries.cameras) views.push_back({c, c->transform().localToWorldMatrix()});
    std::stable_sort(views.begin(), views.end(),
                     [](const View& a, const View& b) { return a.camera->depth < b.camera->depth; });
    for (Light* l : registries.lights) lights.push_back(l);
    items.reserve(registries.renderers.size());
    for (Renderer* r : registries.renderers)
        items.push_back({r, r->transform().localToWorldMatrix(), r->object().layer});
}

// ---------------------------------------------------------------- matrices

Vector3 ProjectPoint(const Matrix4& a, Vector3 p) {
    float x = a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3);
    float y = a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3);
    float z = a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3);
    float w = a(3, 0) * p.x + a(3, 1) * p.y + a(3, 2) * p.z + a(3, 3);
    if (std::fabs(w) < 1e-12f) w = 1e-12f;
    return {x / w, y / w, z / w};
}

Matrix4 ToMatrix4(const Matrix3x4& a) {
    Matrix4 r;
    const Vector3* cols[4] = {&a.c0, &a.c1, &a.c2, &a.t};
    for (int c = 0; c < 4; ++c) {
        r(0, c) = cols[c]->x;
        r(1, c) = cols[c]->y;
        r(2, c) = cols[c]->z;
        r(3, c) = c == 3 ? 1.0f : 0.0f;
    }
    return r;
}

Matrix4 InverseRigid(const Matrix3x4& a) {
    // Cameras may carry a scale from their parents; only their axes' directions matter.
    Vector3 x = a.c0.normalized(), y = a.c1.normalized(), z = a.c2.normalized();
    // Our cameras look along +z; GL's view space looks along -z.
    Matrix4 r;
    Vector3 rows[3] = {x, y, z * -1.0f};
    for (int i = 0; i < 3; ++i) {
        r(i, 0) = rows[i].x;
        r(i, 1) = rows[i].y;
        r(i, 2) = rows[i].z;
        r(i, 3) = -Vector3::Dot(rows[i], a.t);
    }
    return r;
}

Matrix4 Perspective(float fovYDeg, float aspect, float n, float f) {
    Matrix4 r;
    float t = 1.0f / std::tan(fovYDeg * kPi / 360.0f);
    r.m.fill(0);
    r(0, 0) = t / std::max(aspect, 1e-6f);
    r(1, 1) = t;
    r(2, 2) = (f + n) / (n - f);
    r(2, 3) = 2 * f * n / (n - f);
    r(3, 2) = -1;
    return r;
}

Matrix4 LookAlong(Vector3 eye, Vector3 forward, Vector3 up) {
    Vector3 z = forward.normalized();
    if (std::fabs(Vector3::Dot(z, up.normalized())) > 0.99f) up = {1, 0, 0};
    Vector3 x = Vector3::Cross(up, z).normalized();
    Vector3 y = Vector3::Cross(z, x);
    Matrix3x4 world{x, y, z, eye};
    return InverseRigid(world);
}

int GraphicsTier() {
    return std::clamp(QualitySettings::GetQualityLevel(), 0, 2);
}

// ---------------------------------------------------------------- handle tables

namespace {
// True when `h` is not yet in this build's table; it is given the next index there.
bool Claim(const RenderHandle& h, uint64_t build, size_t next) {
    if (h.build == build) return false;
    h.build = build;
    h.slot = static_cast<uint32_t>(next);
    return true;
}
}  // namespace

uint32_t MeshSlot(DrawList& out, const Mesh& m) {
    if (Claim(m.renderHandle, out.serial, out.meshes.size())) {
        MeshData d;
        d.handle = m.renderHandle.id();
        d.version = m.version();
        d.positions = m.vertices.empty() ? nullptr : &m.vertices[0].x;
        d.normals = m.normals.empty() ? nullptr : &m.normals[0].x;
        d.uvs = m.uv.empty() ? nullptr : &m.uv[0].x;
        d.vertexCount = static_cast<uint32_t>(m.vertices.size());
        d.normalCount = static_cast<uint32_t>(m.normals.size());
        d.uvCount = static_cast<uint32_t>(m.uv.size());
        d.indices = m.triangles.data();
        d.indexCount = static_cast<uint32_t>(m.triangles.size());
        // The backend checks the indices themselves when it uploads.
        d.valid = m.triangles.size() % 3 == 0 &&
                  (m.normals.empty() || m.normals.size() == m.vertices.size()) &&
                  (m.uv.empty() || m.uv.size() == m.vertices.size());
        for (const auto& s : m.subMeshes)
            if (s.indexStart < 0 || s.indexCount < 0 || s.indexCount % 3 != 0 ||
                static_cast<size_t>(s.indexStart) + static_cast<size_t>(s.indexCount) > m.triangles.size())
                d.valid = false;
        out.meshes.push_back(d);
    }
    return m.renderHandle.slot;
}

int32_t TextureSlot(DrawList& out, const std::shared_ptr<Texture>& t) {
    if (!t) return -1;
    if (Claim(t->renderHandle, out.serial, out.textures.size())) {
        TextureData d;
        d.handle = t->renderHandle.id();
        d.version = t->version();
        d.width = t->width();
        d.height = t->height();
        // An empty picture keeps its entry: a sprite with it still draws, in plain white.
        d.rgba = t->pixels().empty() || d.width <= 0 || d.height <= 0 ? nullptr : &t->pixels()[0].r;
        d.wrap = t->wrapMode == Texture::Wrap::Repeat ? TextureWrap::Repeat : TextureWrap::Clamp;
        d.filter = t->filterMode == Texture::Filter::Point      ? TextureFilter::Point
                   : t->filterMode == Texture::Filter::Bilinear ? TextureFilter::Bilinear
                                                                : TextureFilter::Trilinear;
        out.textures.push_back(d);
    }
    return static_cast<int32_t>(t->renderHandle.slot);
}

int32_t CubemapSlot(DrawList& out, const std::shared_ptr<Cubemap>& c) {
    if (!c) return -1;
    if (Claim(c->renderHandle, out.serial, out.cubemaps.size())) {
        CubemapData d;
        d.handle = c->renderHandle.id();
        // The faces' versions folded into one, so any face changing uploads the cube again.
        uint64_t version = 1;
        for (auto& f : c->faces) version = version * 31 + (f ? f->version() + 1 : 0);
        d.version = version;
        for (size_t i = 0; i < 6; ++i) {
            const auto& f = c->faces[i];
            bool ok = f && f->width() > 0 && f->width() == f->height();
            d.faces[i] = ok ? &f->pixels()[0].r : nullptr;
            d.faceSize[i] = ok ? f->width() : 0;
        }
        out.cubemaps.push_back(d);
    }
    return static_cast<int32_t>(c->renderHandle.slot);
}

namespace {
struct Ids {
    PropertyId base = Shader::PropertyToID("_BaseColor");
    PropertyId color = Shader::PropertyToID("_Color");
    PropertyId mainTex = Shader::PropertyToID("_MainTex");
    PropertyId diffuseMap = Shader::PropertyToID("_DiffuseMap");
    PropertyId diffuseColor = Shader::PropertyToID("_DiffuseColor");
    PropertyId reflectionMap = Shader::PropertyToID("_ReflectionMap");
    PropertyId reflectionColor = Shader::PropertyToID("_ReflectionColor");
    PropertyId reflectionStrength = Shader::PropertyToID("_ReflectionStrength");
    PropertyId emission = Shader::PropertyToID("_EmissionColor");
    PropertyId emissionMasked = Shader::PropertyToID("_EmissionMasked");
    PropertyId ground = Shader::PropertyToID("_Ground");
    PropertyId worldUv = Shader::PropertyToID("_WorldUv");
};
const Ids& Props() {
    static const Ids ids;
    return ids;
}
}  // namespace

int32_t SurfaceSlot(DrawList& out, const Material* mat, const LightingDraw& lighting,
                    const std::shared_ptr<Cubemap>& sceneReflection) {
    if (!mat) return -1;
    if (!Claim(mat->renderHandle, out.serial, out.surfaces.size()))
        return static_cast<int32_t>(mat->renderHandle.slot);
    const Ids& P = Props();
    SurfaceDraw s;
    Color base = Color::white();
    if (mat->HasProperty(P.base))
        base = mat->GetColor(P.base);
    else if (mat->HasProperty(P.color))
        base = mat->GetColor(P.color);
    s.base = DC(base);
    bool hasDiffuse = mat->HasProperty(P.diffuseColor);
    Vector2 st{1, 1}, off{0, 0};
    std::shared_ptr<Texture> tex;
    if (auto dm = mat->GetTexture(P.diffuseMap); dm && hasDiffuse) {
        tex = dm;
        s.texMode = 2;
        st = mat->GetTextureScale(P.diffuseMap);
        off = mat->GetTextureOffset(P.diffuseMap);
    } else if (hasDiffuse) {
        s.texMode = 3;
    } else if (auto mt = mat->GetTexture(P.mainTex)) {
        tex = mt;
        s.texMode = 1;
        st = mat->GetTextureScale(P.mainTex);
        off = mat->GetTextureOffset(P.mainTex);
    }
    s.texture = TextureSlot(out, tex);
    s.uvScaleOffset[0] = st.x;
    s.uvScaleOffset[1] = st.y;
    s.uvScaleOffset[2] = off.x;
    s.uvScaleOffset[3] = off.y;
    s.diffuse = DC(mat->GetColor(P.diffuseColor));
    s.reflects = mat->HasProperty(P.reflectionStrength);
    if (s.reflects) {
        std::shared_ptr<Cubemap> cube = mat->GetCubemap(P.reflectionMap);
        if (!cube) cube = sceneReflection;
        s.cubemap = CubemapSlot(out, cube);
        s.reflectionColor =
            DC(mat->HasProperty(P.reflectionColor) ? mat->GetColor(P.reflectionColor) : Color::white());
        s.reflectionStrength = mat->GetFloat(P.reflectionStrength) * lighting.reflectionIntensity;
    }
    Color em = mat->HasProperty(P.emission) ? mat->GetColor(P.emission) : Color::black();
    s.emission = {em.r, em.g, em.b};
    s.emissionMasked = mat->HasProperty(P.emissionMasked) && mat->GetFloat(P.emissionMasked) > 0.5f;
    s.ground = mat->HasProperty(P.ground) && mat->GetFloat(P.ground) > 0.5f;
    s.worldUv = mat->HasProperty(P.worldUv) && mat->GetFloat(P.worldUv) > 0.5f;
    s.unlit = mat->shader.find("Unlit") != std::string::npos;
    out.surfaces.push_back(s);
    return static_cast<int32_t>(mat->renderHandle.slot);
}

namespace {

struct Frustum {
    std::array<std::array<float, 4>, 6> planes{};
    explicit Frustum(const Matrix4& vp) {
        for (int i = 0; i < 3; ++i)
            for (int s = 0; s < 2; ++s) {
                auto& p = planes[static_cast<size_t>(i * 2 + s)];
                float sign = s == 0 ? 1.0f : -1.0f;
                for (int k = 0; k < 4; ++k) p[static_cast<size_t>(k)] = vp(3, k) + sign * vp(i, k);
            }
    }
    bool Visible(const Bounds& b) const {
        Vector3 c = b.center, e = b.extents();
        for (auto& p : planes) {
            float d = p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3];
            float r = std::fabs(p[0]) * e.x + std::fabs(p[1]) * e.y + std::fabs(p[2]) * e.z;
            if (d + r < 0) return false;
        }
        return true;
    }
};
bool SeeThrough(const Material* m) {
    static const PropertyId base = Shader::PropertyToID("_BaseColor");
    if (!m) return false;
    if (m->renderQueue >= 3000) return true;
    if (m->shader.find("Transparent") != std::string::npos || m->shader.find("Glass") != std::string::npos ||
        m->shader.find("Particle") != std::string::npos)
        return true;
    return m->HasProperty(base) && m->GetColor(base).a < 0.999f;
}

std::shared_ptr<Mesh> UnitQuad() {
    static const std::shared_ptr<Mesh> q = [] {
        auto m = Mesh::Quad(1, 1);
        m->name = "UnitQuad";
        return m;
    }();
    return q;
}

// Particles: camera-facing quads scattered about the emitter, placed by their index so a
// paused frame stays the same.
void AddParticles(const ParticleSystemRenderer& r, const Matrix3x4& world, ViewDraw& view, int tier,
                  DrawList& out, const std::shared_ptr<Cubemap>& reflection) {
    const auto* ps = r.object().get<ParticleSystem>();
    if (!ps) return;
    static const int caps[3] = {16, 64, 256};
    int n = std::min(ps->particleCount(), caps[std::clamp(tier, 0, 2)]);
    if (n <= 0) return;
    const Material* mat = r.sharedMaterials.empty() ? nullptr : r.sharedMaterials[0].get();
    const Mesh& quad = *UnitQuad();
    uint32_t quadSlot = MeshSlot(out, quad);
    int32_t surface = SurfaceSlot(out, mat, out.lighting, reflection);
    Vector3 camRight{view.view(0, 0), view.view(0, 1), view.view(0, 2)};
    Vector3 camUp{view.view(1, 0), view.view(1, 1), view.view(1, 2)};
    Vector3 camBack{view.view(2, 0), view.view(2, 1), view.view(2, 2)};
    const Vector3 eye{view.eye.x, view.eye.y, view.eye.z};
    float size = std::max(ps->main.startSize, 0.01f);
    float life = std::max(ps->main.startLifetime, 0.01f);
    for (int i = 0; i < n; ++i) {
        uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
        auto rnd = [&h] {
            h ^= h << 13;
            h ^= h >> 17;
            h ^= h << 5;
            return static_cast<float>(h & 0xFFFF) / 65535.0f;
        };
        float age = std::fmod(ps->time() + rnd() * life, life) / life;
        Vector3 dir{rnd() * 2 - 1, rnd() * 0.5f + 0.5f, rnd() * 2 - 1};
        Vector3 p = world.MultiplyPoint(dir * (ps->main.startSpeed * age * life * 0.3f));
        MeshDraw d;
        d.mesh = quadSlot;
        d.material = surface;
        d.indexCount = static_cast<uint32_t>(quad.triangles.size());
        float s = size * (0.5f + age);
        d.model = ToMatrix4(Matrix3x4{camRight * s, camUp * s, camBack * -s, p});
        d.tint = DC(ps->main.startColor);
        d.tint.a *= 1 - age;
        d.distance = (p - eye).magnitude();
        d.castShadows = false;
        view.transparent.push_back(d);
    }
}

// Two sorted opaque draws one instanced draw can take: the same mesh part, material and look.
bool Instanceable(const KeyedDraw& a, const KeyedDraw& b) {
    const MeshDraw &x = a.draw, &y = b.draw;
    return a.material == b.material && a.mesh == b.mesh && x.indexStart == y.indexStart &&
           x.indexCount == y.indexCount && x.sprite == -1 && y.sprite == -1 && x.tint.r == y.tint.r &&
           x.tint.g == y.tint.g && x.tint.b == y.tint.b && x.tint.a == y.tint.a;
}

// See-through copies of one mesh part in one material (the glass of cars of a kind) are drawn
// together where the farthest of them falls in the back-to-front order; only copies that
// overlap each other can come out in the wrong order, and they are of the same glass.
void MergeSeeThrough(std::vector<MeshDraw>& list, DrawList& out) {
    struct Group {
        size_t at;
        std::vector<Matrix4> models;
    };
    std::vector<Group> groups;
    std::vector<MeshDraw> merged;
    merged.reserve(list.size());
    // Groups by mesh part and material; the look (tint) is compared within.
    std::unordered_map<uint64_t, std::vector<size_t>> byKey;
    auto sameLook = [](const MeshDraw& x, const MeshDraw& y) {
        return x.indexStart == y.indexStart && x.indexCount == y.indexCount && x.tint.r == y.tint.r &&
               x.tint.g == y.tint.g && x.tint.b == y.tint.b && x.tint.a == y.tint.a;
    };
    for (const MeshDraw& d : list) {
        if (d.sprite != -1) {
            merged.push_back(d);
            continue;
        }
        uint64_t key = (static_cast<uint64_t>(d.mesh) << 32) ^ static_cast<uint32_t>(d.material) ^
                       (static_cast<uint64_t>(d.indexStart) << 20);
        std::vector<size_t>& same = byKey[key];
        Group* g = nullptr;
        for (size_t i : same)
            if (merged[groups[i].at].mesh == d.mesh && merged[groups[i].at].material == d.material &&
                sameLook(merged[groups[i].at], d))
                g = &groups[i];
        if (g) {
            g->models.push_back(d.model);
            continue;
        }
        same.push_back(groups.size());
        groups.push_back({merged.size(), {d.model}});
        merged.push_back(d);
    }
    for (Group& g : groups) {
        if (g.models.size() < 2) continue;
        MeshDraw& d = merged[g.at];
        d.instanceFirst = static_cast<uint32_t>(out.instances.size());
        d.instanceCount = static_cast<uint32_t>(g.models.size());
        out.instances.insert(out.instances.end(), g.models.begin(), g.models.end());
    }
    list.swap(merged);
}

}  // namespace

void DrawListBuilder::Build(const FrameList& frame, const Registries& registries, const UiLayout& layout,
                            Vector2 size, int quality, DrawList& out) {
    out.Clear();
    out.serial = g_nextBuild.fetch_add(1, std::memory_order_relaxed);
    out.size = {size.x, size.y};
    quality = std::clamp(quality, 0, 2);
    out.tier = quality;
    LightingDraw& L = out.lighting;

    // The light: the scene's sun, else the first directional light; point lights add to it,
    // the nearest to the eye first, as many as the shader takes.
    const Light* sun = RenderSettings::sun.get();
    Vector3 eyeAt = frame.views.empty() ? Vector3{} : frame.views.front().localToWorld.t;
    lightPool_.clear();
    for (const Light* l : frame.lights) {
        if (!sun && l->type == Light::Type::Directional) sun = l;
        if (l->type == Light::Type::Directional) continue;
        PointLightDraw p;
        p.position = F3(l->transform().position());
        p.color = {l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity, 1};
        p.range = l->range;
        if (l->type == Light::Type::Spot) {
            p.direction = F3(l->transform().forward().normalized());
            p.coneCos = std::cos(l->spotAngle * 0.5f * kDeg2Rad);
        }
        lightPool_.push_back({(l->transform().position() - eyeAt).sqrMagnitude(), p});
    }
    // Projectors (headlights, lamps) light a cone in their material's colour. A projector's
    // far plane is where its picture ends; its light reaches further.
    for (const Projector* pr : registries.projectors) {
        const Material* m = pr->material.get();
        Color c = !m                         ? Color::white()
                  : m->HasProperty("_Color") ? m->GetColor("_Color")
                                             : m->GetColor("_BaseColor");
        PointLightDraw p;
        p.position = F3(pr->transform().position());
        p.color = {c.r * 2.2f, c.g * 2.2f, c.b * 2.2f, 1};
        p.range = pr->farClipPlane * 3;
        p.direction = F3(pr->transform().forward().normalized());
        p.coneCos = std::cos(std::clamp(pr->fieldOfView, 1.0f, 179.0f) * 0.5f * kDeg2Rad);
        lightPool_.push_back({(pr->transform().position() - eyeAt).sqrMagnitude(), p});
    }
    // The lowest tier lights with the nearest half of them.
    size_t keep = std::min(lightPool_.size(), quality > 0 ? kMaxPointLights : kMaxPointLights / 2);
    std::partial_sort(lightPool_.begin(), lightPool_.begin() + static_cast<std::ptrdiff_t>(keep),
                      lightPool_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keep; ++i) L.points.push_back(lightPool_[i].second);
    L.hasSun = sun != nullptr && sun->enabled();
    if (L.hasSun) {
        L.sunDirection = F3(sun->transform().forward().normalized());
        L.sunColor = {sun->color.r * sun->intensity, sun->color.g * sun->intensity,
                      sun->color.b * sun->intensity, 1};
        L.shadows = sun->shadows != Light::Shadows::None;
        static const int sizes[3] = {512, 1024, 2048};
        L.shadowSize = sizes[quality];
    }
    Color amb = RenderSettings::ambientLight;
    float ai = RenderSettings::ambientIntensity;
    L.ambient = {amb.r * ai, amb.g * ai, amb.b * ai, 1};
    Color gnd = RenderSettings::ambientGroundColor;
    L.ambientGround = {gnd.r * ai, gnd.g * ai, gnd.b * ai, 1};
    L.night = Clamp01(RenderSettings::night);
    L.exposure = RenderSettings::exposure;
    L.wetness = Clamp01(RenderSettings::wetness);
    L.bloom = quality >= 2;
    const std::shared_ptr<Cubemap>& reflection = RenderSettings::customReflection;
    L.reflection = CubemapSlot(out, reflection);
    L.reflectionIntensity = RenderSettings::reflectionIntensity;
    if (const Material* sky = RenderSettings::skybox.get()) {
        if (sky->HasProperty("_SkyTint")) L.skyTop = DC(sky->GetColor("_SkyTint"));
        if (sky->HasProperty("_GroundColor")) L.skyGround = DC(sky->GetColor("_GroundColor"));
        if (sky->HasProperty("_HorizonColor")) L.skyHorizon = DC(sky->GetColor("_HorizonColor"));
    }
    L.fog = RenderSettings::fog;
    L.fogColor = DC(RenderSettings::fogColor);
    L.fogDensity = RenderSettings::fog ? RenderSettings::fogDensity : 0;

    Bounds casterBox;
    bool anyCaster = false;
    for (const FrameList::View& fv : frame.views) {
        const Camera& cam = *fv.camera;
        ViewDraw& v = out.views.emplace_back();
        v.viewport = {cam.viewport.x * size.x, cam.viewport.y * size.y, cam.viewport.width * size.x,
                      cam.viewport.height * size.y};
        float aspect = v.viewport.height > 0 ? v.viewport.width / v.viewport.height : 1;
        v.view = InverseRigid(fv.localToWorld);
        const Vector3 eye = fv.localToWorld.t;
        v.eye = F3(eye);
        float n = std::max(cam.nearClipPlane, 1e-3f), f = std::max(cam.farClipPlane, n + 1e-3f);
        if (cam.orthographic) {
            float h = cam.orthographicSize;
            v.projection = Matrix4::Orthographic(-h * aspect, h * aspect, -h, h, n, f);
        } else {
            v.projection = Perspective(cam.fieldOfView, aspect, n, f);
        }
        v.clear = static_cast<ClearMode>(cam.clearFlags);
        v.cullingMask = cam.cullingMask;
        v.background = DC(cam.backgroundColor);
        Frustum frustum(v.projection * v.view);
        opaque_.clear();
        const bool perspective = !cam.orthographic;
        // A part's radius a metre away below which it covers about two pixels of a 720-line
        // picture at this field of view.
        static const float kSmallest[3] = {0.0045f, 0.003f, 0.0018f};
        const float smallest = kSmallest[quality] * std::tan(cam.fieldOfView * 0.5f * kDeg2Rad) / 0.577f;

        for (const FrameList::Item& it : frame.items) {
            if (((cam.cullingMask >> (it.layer & 31)) & 1) == 0) continue;
            const Renderer* r = it.renderer;
            if (auto* pr = dynamic_cast<const ParticleSystemRenderer*>(r)) {
                AddParticles(*pr, it.localToWorld, v, quality, out, reflection);
                continue;
            }
            std::shared_ptr<Mesh> mesh;
            std::shared_ptr<Texture> sprite;
            Color tint = Color::white();
            Matrix3x4 model = it.localToWorld;
            bool ribbon = false;
            if (auto* mr = dynamic_cast<const MeshRenderer*>(r))
                mesh = mr->mesh;
            else if (auto* sk = dynamic_cast<const SkinnedMeshRenderer*>(r))
                mesh = sk->sharedMesh;
            else if (auto* sr = dynamic_cast<const SpriteRenderer*>(r)) {
                if (!sr->sprite || sr->sprite->pixelsPerUnit <= 0) continue;
                const Sprite& sp = *sr->sprite;
                float w = sp.rect.width / sp.pixelsPerUnit, h = sp.rect.height / sp.pixelsPerUnit;
                Vector3 offset{(0.5f - sp.pivot.x) * w, (0.5f - sp.pivot.y) * h, 0};
                model = model *
                        Matrix3x4{{sr->flipX ? -w : w, 0, 0}, {0, sr->flipY ? -h : h, 0}, {0, 0, 1}, offset};
                mesh = UnitQuad();
                sprite = sp.texture;
                tint = sr->color;
            } else if (dynamic_cast<const LineRenderer*>(r) || dynamic_cast<const TrailRenderer*>(r)) {
                mesh = Ribbon(*r, it.localToWorld, eye, tint);
                model = Matrix3x4{};
                ribbon = true;
            }
            if (!mesh || mesh->triangles.empty()) continue;
            Bounds wb = ribbon ? mesh->bounds : r->bounds();
            if (!frustum.Visible(wb)) {
                ++out.cost.meshesCulled;
                continue;
            }
            float dist = (wb.center - eye).magnitude();
            // Parts too small to make out at their distance (a far car's seats and badges) are
            // left out; the lower tiers give up sooner.
            if (!ribbon && perspective && wb.extents().magnitude() < dist * smallest) {
                ++out.cost.meshesCulled;
                continue;
            }
            int subs = mesh->subMeshCount();
            uint32_t meshSlot = MeshSlot(out, *mesh);
            int32_t spriteSlot = TextureSlot(out, sprite);
            Matrix4 model4 = ToMatrix4(model);
            for (int s = 0; s < subs; ++s) {
                const Material* mat =
                    s < static_cast<int>(r->sharedMaterials.size())
                        ? r->sharedMaterials[static_cast<size_t>(s)].get()
                        : (r->sharedMaterials.empty() ? nullptr : r->sharedMaterials.back().get());
                MeshDraw d;
                d.mesh = meshSlot;
                d.material = SurfaceSlot(out, mat, L, reflection);
                if (mesh->subMeshes.empty()) {
                    d.indexCount = static_cast<uint32_t>(mesh->triangles.size());
                } else {
                    d.indexStart = static_cast<uint32_t>(mesh->subMeshes[static_cast<size_t>(s)].indexStart);
                    d.indexCount = static_cast<uint32_t>(mesh->subMeshes[static_cast<size_t>(s)].indexCount);
                }
                d.model = model4;
                d.distance = dist;
                d.castShadows = r->castShadows;
                d.tint = DC(tint);
                d.sprite = spriteSlot;
                // Ribbons are seen from both sides, so they go where nothing is culled.
                bool glass = SeeThrough(mat) || sprite || ribbon || tint.a < 0.999f;
                if (L.shadows && d.castShadows && !glass && &fv == &frame.views.front()) {
                    L.casters.push_back(d);
                    if (anyCaster)
                        casterBox.Encapsulate(wb);
                    else
                        casterBox = wb;
                    anyCaster = true;
                }
                if (glass)
                    v.transparent.push_back(d);
                else
                    opaque_.push_back({mat, mesh.get(), d});
            }
        }
        // Opaque: fewest switches; see-through: farthest first so what is behind shows through.
        std::sort(opaque_.begin(), opaque_.end(), [](const KeyedDraw& a, const KeyedDraw& b) {
            if (a.material != b.material) return a.material < b.material;
            return a.mesh < b.mesh;
        });
        v.opaque.reserve(opaque_.size());
        // Runs of the same mesh part in the same material become one instanced draw.
        for (size_t i = 0; i < opaque_.size();) {
            size_t j = i + 1;
            while (j < opaque_.size() && Instanceable(opaque_[i], opaque_[j])) ++j;
            MeshDraw d = opaque_[i].draw;
            if (j - i > 1) {
                d.instanceFirst = static_cast<uint32_t>(out.instances.size());
                d.instanceCount = static_cast<uint32_t>(j - i);
                for (size_t k = i; k < j; ++k) out.instances.push_back(opaque_[k].draw.model);
            }
            v.opaque.push_back(d);
            i = j;
        }
        std::stable_sort(v.transparent.begin(), v.transparent.end(),
                         [](const MeshDraw& a, const MeshDraw& b) { return a.distance > b.distance; });
        MergeSeeThrough(v.transparent, out);
    }

    // Shadow casters too: the same mesh part cast once for all its copies.
    if (L.shadows && L.casters.size() > 1) {
        std::sort(L.casters.begin(), L.casters.end(), [](const MeshDraw& a, const MeshDraw& b) {
            if (a.mesh != b.mesh) return a.mesh < b.mesh;
            return a.indexStart < b.indexStart;
        });
        casterRuns_.clear();
        for (size_t i = 0; i < L.casters.size();) {
            size_t j = i + 1;
            while (j < L.casters.size() && L.casters[j].mesh == L.casters[i].mesh &&
                   L.casters[j].indexStart == L.casters[i].indexStart &&
                   L.casters[j].indexCount == L.casters[i].indexCount)
                ++j;
            MeshDraw d = L.casters[i];
            if (j - i > 1) {
                d.instanceFirst = static_cast<uint32_t>(out.instances.size());
                d.instanceCount = static_cast<uint32_t>(j - i);
                for (size_t k = i; k < j; ++k) out.instances.push_back(L.casters[k].model);
            }
            casterRuns_.push_back(d);
            i = j;
        }
        L.casters.swap(casterRuns_);
    }

    // The shadow covers what casts one, seen from the sun.
    if (L.shadows && anyCaster) {
        Vector3 c = casterBox.center;
        float radius = std::max(casterBox.extents().magnitude(), 0.5f);
        // Shadows fall on the floor around the casters too.
        radius *= 1.5f;
        Vector3 sunDir{L.sunDirection.x, L.sunDirection.y, L.sunDirection.z};
        Matrix4 view = LookAlong(c - sunDir * (radius * 2), sunDir, {0, 1, 0});
        L.shadowViewProjection =
            Matrix4::Orthographic(-radius, radius, -radius, radius, 0.01f, radius * 4) * view;
    } else {
        L.shadows = false;
    }

    // What drawing it costs: a call per draw, a switch where the material or mesh changes.
    auto count = [&](const std::vector<MeshDraw>& list) {
        int32_t lastMat = -3;
        int64_t lastMesh = -1;
        for (const MeshDraw& d : list) {
            ++out.cost.drawCalls;
            out.cost.triangles += static_cast<long long>(d.indexCount / 3) * d.instanceCount;
            if (d.material != lastMat || d.sprite != -1) ++out.cost.stateChanges;
            if (static_cast<int64_t>(d.mesh) != lastMesh) ++out.cost.stateChanges;
            lastMat = d.material;
            lastMesh = d.mesh;
        }
    };
    for (auto& v : out.views) {
        ++out.cost.drawCalls;  // the sky or the clear
        count(v.opaque);
        if (!v.transparent.empty()) ++out.cost.stateChanges;  // blending on
        count(v.transparent);
    }
    if (L.shadows) {
        ++out.cost.stateChanges;  // the shadow pass's target
        count(L.casters);
    }
    // Lens flares sit under the screen interface, with it.
    BeginInterface(layout, out);
    AppendFlares(registries, quality, out);
    EndInterface(layout, out);
    // World canvases are drawn into each view that sees them.
    for (const ViewDraw& v : out.views)
        for (const WorldCanvasDraw& w : out.worldCanvases) {
            if (((v.cullingMask >> (w.layer & 31)) & 1) == 0) continue;
            ++out.cost.stateChanges;
            for (uint32_t b = w.firstBatch; b < w.firstBatch + w.batchCount; ++b) {
                ++out.cost.drawCalls;
                out.cost.triangles += out.uiBatches[b].count / 3;
            }
        }
    // Ribbons of renderers that have gone, and layouts of labels not shown for a while, are
    // let go now and then.
    if (++builds_ % 300 == 0) {
        for (auto it = ribbons_.begin(); it != ribbons_.end();)
            it = registries.renderers.contains(it->first) ? std::next(it) : ribbons_.erase(it);
        for (auto it = labelsSeen_.begin(); it != labelsSeen_.end();) {
            if (it->second + 300 < builds_) {
                TextSystem::Get().Forget(it->first);
                it = labelsSeen_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

std::shared_ptr<Mesh> DrawListBuilder::Ribbon(const Renderer& r, const Matrix3x4& world, Vector3 eye,
                                              Color& tint) {
    std::vector<Vector3> pts;
    float w0 = 0.1f, w1 = 0.1f;
    bool loop = false;
    if (auto* line = dynamic_cast<const LineRenderer*>(&r)) {
        for (const Vector3& p : line->positions)
            pts.push_back(line->useWorldSpace ? p : world.MultiplyPoint(p));
        w0 = line->startWidth;
        w1 = line->endWidth;
        loop = line->loop;
        tint = line->startColor;
    } else if (auto* trail = dynamic_cast<const TrailRenderer*>(&r)) {
        // Newest point first, so the ribbon starts wide at the object.
        for (auto it = trail->points().rbegin(); it != trail->points().rend(); ++it)
            pts.push_back(it->position);
        w0 = trail->startWidth;
        w1 = trail->endWidth;
        tint = trail->startColor;
    }
    if (loop && pts.size() > 2) pts.push_back(pts.front());
    if (pts.size() < 2) return nullptr;
    auto& mesh = ribbons_[&r];
    if (!mesh) {
        mesh = std::make_shared<Mesh>();
        mesh->name = "Ribbon";
    }
    mesh->vertices.clear();
    mesh->normals.clear();
    mesh->uv.clear();
    mesh->triangles.clear();
    size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        Vector3 dir = pts[std::min(i + 1, n - 1)] - pts[i > 0 ? i - 1 : 0];
        Vector3 toEye = eye - pts[i];
        // Turned to face the camera along its length.
        Vector3 side = Vector3::Cross(dir, toEye).normalized();
        float t = static_cast<float>(i) / static_cast<float>(n - 1);
        float half = (w0 + (w1 - w0) * t) * 0.5f;
        Vector3 normal = toEye.normalized();
        mesh->vertices.push_back(pts[i] - side * half);
        mesh->vertices.push_back(pts[i] + side * half);
        mesh->normals.push_back(normal);
        mesh->normals.push_back(normal);
        mesh->uv.push_back({t, 0});
        mesh->uv.push_back({t, 1});
        if (i + 1 < n) {
            auto b = static_cast<uint32_t>(i * 2);
            for (uint32_t k : {b, b + 1, b + 2, b + 1, b + 3, b + 2}) mesh->triangles.push_back(k);
        }
    }
    mesh->RecalculateBounds();
    return mesh;
}

namespace {
// A soft round glow, made once.
const std::shared_ptr<Texture>& GlowTexture() {
    static const std::shared_ptr<Texture> glow = [] {
        const int n = 64;
        auto t = std::make_shared<Texture>(n, n, Color32{255, 255, 255, 0});
        t->name = "FlareGlow";
        t->wrapMode = Texture::Wrap::Clamp;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
                float f = Clamp01(1 - std::sqrt(dx * dx + dy * dy));
                t->SetPixel32(x, y, {255, 255, 255, static_cast<uint8_t>(std::lround(f * f * 255))});
            }
        return t;
    }();
    return glow;
}
}  // namespace

void DrawListBuilder::AppendFlares(const Registries& registries, int quality, DrawList& out) {
    if (quality <= 0 || out.views.empty() || registries.lensFlares.empty()) return;
    const ViewDraw& v = out.views.front();
    Matrix4 vp = v.projection * v.view;
    Rect whole{0, 0, out.size.x, out.size.y};
    Rect slot;
    const auto& glow = GlowTexture();
    bool packed = Packed(glow, slot);
    int32_t picture = TextureSlot(out, packed ? page_ : glow);
    for (const LensFlare* f : registries.lensFlares) {
        Vector3 p = f->transform().position();
        // Only lights in front of the camera and inside its view glow.
        Vector3 fwd{-v.view(2, 0), -v.view(2, 1), -v.view(2, 2)};
        if (Vector3::Dot(p - Vector3{v.eye.x, v.eye.y, v.eye.z}, fwd) <= 0) continue;
        Vector3 ndc = ProjectPoint(vp, p);
        if (std::fabs(ndc.x) > 1 || std::fabs(ndc.y) > 1) continue;
        float cx = v.viewport.x + (ndc.x * 0.5f + 0.5f) * v.viewport.width;
        float cy = v.viewport.y + (ndc.y * 0.5f + 0.5f) * v.viewport.height;
        float r = std::clamp(f->brightness, 0.0f, 4.0f) * 0.06f * std::min(out.size.x, out.size.y) *
                  (quality >= 2 ? 1.0f : 0.7f);
        Color c = f->color;
        if (const Light* l = f->object().get<Light>())
            c = {c.r * l->color.r, c.g * l->color.g, c.b * l->color.b, 1};
        c.a = 0.7f;
        Vector2 uv0 = packed ? Vector2{slot.x, slot.y} : Vector2{0, 0};
        Vector2 uv1 = packed ? Vector2{slot.x + slot.width, slot.y + slot.height} : Vector2{1, 1};
        AppendUiQuad(out, {cx - r, cy - r, 2 * r, 2 * r}, uv0, uv1, c, whole, 1, picture);
    }
}

void AppendUiQuad(DrawList& out, Rect r, Vector2 uv0, Vector2 uv1, Color c, const Rect& clip, float mode,
                  int32_t texture) {
    if (r.width <= 0 || r.height <= 0 || c.a <= 0.001f) return;
    if (clip.width <= 0 || clip.height <= 0) return;
    // A picture needs a batch of its own picture; colour and glyphs fit any batch.
    bool needs = mode == 1 && texture >= 0;
    if (out.uiBatches.empty() ||
        (needs && out.uiBatches.back().texture >= 0 && out.uiBatches.back().texture != texture)) {
        out.uiBatches.push_back({needs ? texture : -1, static_cast<uint32_t>(out.ui.size()), 0});
    } else if (needs && out.uiBatches.back().texture < 0) {
        out.uiBatches.back().texture = texture;
    }
    Color32 c32 = Color32::From(c);
    UiVertex v{};
    v.r = c32.r;
    v.g = c32.g;
    v.b = c32.b;
    v.a = c32.a;
    v.clip[0] = clip.x;
    v.clip[1] = clip.y;
    v.clip[2] = clip.x + clip.width;
    v.clip[3] = clip.y + clip.height;
    v.mode = mode;
    auto at = [&](float x, float y, float u, float w) {
        UiVertex q = v;
        q.x = x;
        q.y = y;
        q.u = u;
        q.v = w;
        out.ui.push_back(q);
    };
    float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    at(x0, y0, uv0.x, uv0.y);
    at(x1, y0, uv1.x, uv0.y);
    at(x1, y1, uv1.x, uv1.y);
    at(x0, y0, uv0.x, uv0.y);
    at(x1, y1, uv1.x, uv1.y);
    at(x0, y1, uv0.x, uv1.y);
    out.uiBatches.back().count += 6;
    if (mode == 2) out.uiUsesGlyphs = true;
}

namespace {
constexpr int kPageSize = 2048;
constexpr int kLargestPacked = 256;  // bigger pictures keep their own texture
constexpr int kPad = 1;              // a copied edge around each slot keeps filtering inside it
}  // namespace

bool DrawListBuilder::Packed(const std::shared_ptr<Texture>& tex, Rect& uv) {
    int w = tex->width(), h = tex->height();
    if (w <= 0 || h <= 0 || w > kLargestPacked || h > kLargestPacked) return false;
    auto it = slots_.find(tex.get());
    bool known =
        it != slots_.end() && it->second.source.lock() == tex && it->second.w == w && it->second.h == h;
    if (!known) {
        if (pageFull_) return false;
        if (!page_) {
            page_ = std::make_shared<Texture>(kPageSize, kPageSize, Color32{0, 0, 0, 0});
            page_->name = "InterfacePage";
            page_->wrapMode = Texture::Wrap::Clamp;
        }
        int sw = w + 2 * kPad, sh = h + 2 * kPad;
        if (shelfX_ + sw > kPageSize) {
            shelfX_ = 0;
            shelfY_ += shelfH_;
            shelfH_ = 0;
        }
        if (shelfY_ + sh > kPageSize) {
            // Full: what is packed stays, newcomers draw on their own.
            pageFull_ = true;
            return false;
        }
        Slot& slot = slots_[tex.get()];
        slot = {tex, ~0ull, shelfX_ + kPad, shelfY_ + kPad, w, h};
        shelfX_ += sw;
        shelfH_ = std::max(shelfH_, sh);
        it = slots_.find(tex.get());
    }
    Slot& slot = it->second;
    if (slot.version != tex->version()) {
        slot.version = tex->version();
        const auto& src = tex->pixels();
        auto& dst = page_->pixels();
        for (int y = -kPad; y < h + kPad; ++y)
            for (int x = -kPad; x < w + kPad; ++x) {
                int cx = std::clamp(x, 0, w - 1), cy = std::clamp(y, 0, h - 1);
                dst[static_cast<size_t>(slot.y + y) * kPageSize + static_cast<size_t>(slot.x + x)] =
                    src[static_cast<size_t>(cy) * static_cast<size_t>(w) + static_cast<size_t>(cx)];
            }
        page_->MarkChanged();
    }
    float inv = 1.0f / kPageSize;
    uv = {slot.x * inv, slot.y * inv, w * inv, h * inv};
    return true;
}

void DrawListBuilder::AppendImage(const UiElement& e, const Image& im, DrawList& out) {
    Rect r = e.rect;
    Vector2 uv0{0, 0}, uv1{1, 1};
    std::shared_ptr<Texture> tex;
    if (im.sprite && im.sprite->texture && im.sprite->texture->width() > 0 &&
        im.sprite->texture->height() > 0) {
        tex = im.sprite->texture;
        const Rect& s = im.sprite->rect;
        float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
        uv0 = {s.x / tw, s.y / th};
        uv1 = {(s.x + s.width) / tw, (s.y + s.height) / th};
        if (im.preserveAspect && s.width > 0 && s.height > 0) {
            float want = s.width / s.height, have = r.height > 0 ? r.width / r.height : want;
            if (have > want) {
                float w = r.height * want;
                r.x += (r.width - w) * 0.5f;
                r.width = w;
            } else {
                float h = r.width / want;
                r.y += (r.height - h) * 0.5f;
                r.height = h;
            }
        }
    }
    if (im.type == Image::Type::Filled && e.fill < 1) {
        float f = Clamp01(e.fill);
        bool vertical = im.fillMethod == Image::FillMethod::Vertical;
        // Radial fills are drawn as a sweep along their axis: the share shown is what matters.
        float& pos = vertical ? r.y : r.x;
        float& size = vertical ? r.height : r.width;
        float& u0 = vertical ? uv0.y : uv0.x;
        float& u1 = vertical ? uv1.y : uv1.x;
        const float shown = size * f, du = (u1 - u0) * f;
        if (im.fillOrigin == 1) {
            pos += size - shown;
            u0 = u1 - du;
        } else {
            u1 = u0 + du;
        }
        size = shown;
    }
    // On the shared page the sprite's own uv range maps into its slot.
    Rect slot;
    if (tex && Packed(tex, slot)) {
        uv0 = {slot.x + uv0.x * slot.width, slot.y + uv0.y * slot.height};
        uv1 = {slot.x + uv1.x * slot.width, slot.y + uv1.y * slot.height};
        tex = page_;
    }
    AppendUiQuad(out, r, uv0, uv1, e.color, e.clip, tex ? 1.0f : 0.0f, TextureSlot(out, tex));
}

void DrawListBuilder::AppendText(const UiElement& e, DrawList& out) {
    const auto* label = static_cast<const Text*>(e.graphic);
    const std::string* text = e.text;
    if (text->empty() && !e.caret) return;
    TextSystem& ts = TextSystem::Get();
    labelsSeen_[e.graphic] = builds_;
    const TextLayout& lay =
        ts.Layout(e.graphic, *text, StyleOf(*label, {e.rect.width, e.rect.height}, e.scale));
    float top = e.rect.y + e.rect.height;
    for (const GlyphQuad& q : lay.quads) {
        Rect r{e.rect.x + q.box.x, top - q.box.y - q.box.height, q.box.width, q.box.height};
        AppendUiQuad(out, r, {q.uv.x, q.uv.y + q.uv.height}, {q.uv.x + q.uv.width, q.uv.y}, e.color, e.clip,
                     2, -1);
    }
    if (e.caret) {
        int offset = std::clamp(e.caretOffset, 0, static_cast<int>(text->size()));
        int line = 0;
        float x = CaretVisualX(lay, *text, offset, &line);
        float lineTop = 0,
              lineHeight = StyleOf(*label, {e.rect.width, e.rect.height}, e.scale).fontSize * 1.2f;
        if (line >= 0 && line < static_cast<int>(lay.lineInfo.size())) {
            lineTop = lay.lineInfo[static_cast<size_t>(line)].top;
            lineHeight = lay.lineInfo[static_cast<size_t>(line)].height;
        }
        float w = std::max(1.0f, e.scale * 2);
        AppendUiQuad(out, {e.rect.x + x - w * 0.5f, top - lineTop - lineHeight, w, lineHeight}, {0, 0},
                     {1, 1}, e.color, e.clip, 0, -1);
    }
}

void AppendUiGradient(DrawList& out, Rect r, const Color (&corners)[4], const Rect& clip) {
    if (r.width <= 0 || r.height <= 0 || clip.width <= 0 || clip.height <= 0) return;
    size_t start = out.ui.size();
    AppendUiQuad(out, r, {0, 0}, {1, 1}, Color::white(), clip, 0, -1);
    if (out.ui.size() != start + 6) return;
    // The quad's six corners in the order AppendUiQuad lays them: ll, lr, ur, ll, ur, ul.
    const int which[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        Color32 c = Color32::From(corners[which[i]]);
        UiVertex& v = out.ui[start + static_cast<size_t>(i)];
        v.r = c.r;
        v.g = c.g;
        v.b = c.b;
        v.a = c.a;
    }
}

void DrawListBuilder::AppendColorPicker(const UiElement& e, DrawList& out) {
    const ColorPicker& cp = *e.picker;
    Rect field, strip;
    ColorPickerParts(e.rect, field, strip);
    float a = e.color.a;
    // Saturation across, value up: v * lerp(white, hue, s), in columns so the blend stays true.
    Color hue = Color::HSVToRGB(cp.H(), 1, 1);
    const int columns = 16;
    for (int i = 0; i < columns; ++i) {
        float s0 = static_cast<float>(i) / columns, s1 = static_cast<float>(i + 1) / columns;
        Color top0 = Color::Lerp(Color::white(), hue, s0), top1 = Color::Lerp(Color::white(), hue, s1);
        top0.a = top1.a = a;
        Color bottom(0, 0, 0, a);
        Rect col{field.x + field.width * s0, field.y, field.width * (s1 - s0), field.height};
        AppendUiGradient(out, col, {bottom, bottom, top1, top0}, e.clip);
    }
    // The hue strip, one band per sixth of the circle.
    for (int i = 0; i < 6; ++i) {
        Color lo = Color::HSVToRGB(i / 6.0f, 1, 1), hi = Color::HSVToRGB((i + 1) / 6.0f, 1, 1);
        lo.a = hi.a = a;
        Rect band{strip.x, strip.y + strip.height * i / 6.0f, strip.width, strip.height / 6.0f};
        AppendUiGradient(out, band, {lo, lo, hi, hi}, e.clip);
    }
    // Where the picked colour sits: a ring on the field, a bar across the strip.
    float m = std::max(2.0f, e.scale * 4), t = std::max(1.0f, e.scale * 1.5f);
    Vector2 at{field.x + field.width * cp.S(), field.y + field.height * cp.V()};
    Color ring = cp.V() > 0.5f ? Color(0, 0, 0, a) : Color(1, 1, 1, a);
    AppendUiQuad(out, {at.x - m, at.y - m, 2 * m, t}, {0, 0}, {1, 1}, ring, e.clip, 0, -1);
    AppendUiQuad(out, {at.x - m, at.y + m - t, 2 * m, t}, {0, 0}, {1, 1}, ring, e.clip, 0, -1);
    AppendUiQuad(out, {at.x - m, at.y - m, t, 2 * m}, {0, 0}, {1, 1}, ring, e.clip, 0, -1);
    AppendUiQuad(out, {at.x + m - t, at.y - m, t, 2 * m}, {0, 0}, {1, 1}, ring, e.clip, 0, -1);
    float hy = strip.y + strip.height * cp.H();
    AppendUiQuad(out, {strip.x - t, hy - t, strip.width + 2 * t, 2 * t}, {0, 0}, {1, 1}, Color(1, 1, 1, a),
                 e.clip, 0, -1);
}

void DrawListBuilder::AppendElement(const UiElement& e, DrawList& out) {
    if (e.picker) {
        AppendColorPicker(e, out);
    } else if (auto* im = dynamic_cast<const Image*>(e.graphic)) {
        AppendImage(e, *im, out);
    } else if (e.text) {
        AppendText(e, out);
    } else if (!e.graphic || dynamic_cast<const Text*>(e.graphic) == nullptr) {
        AppendUiQuad(out, e.rect, {0, 0}, {1, 1}, e.color, e.clip, 0, -1);
    }
}

namespace {
// Quads from here on go into batches of their own, since they are drawn with another transform.
void StartBatches(DrawList& out) {
    if (out.uiBatches.empty() || out.uiBatches.back().count > 0)
        out.uiBatches.push_back({-1, static_cast<uint32_t>(out.ui.size()), 0});
}
void EndBatches(DrawList& out) {
    if (!out.uiBatches.empty() && out.uiBatches.back().count == 0) out.uiBatches.pop_back();
}
}  // namespace

void DrawListBuilder::BuildInterface(const UiLayout& layout, DrawList& out) {
    out.Clear();
    out.serial = g_nextBuild.fetch_add(1, std::memory_order_relaxed);
    BeginInterface(layout, out);
    EndInterface(layout, out);
}

void DrawListBuilder::BeginInterface(const UiLayout& layout, DrawList& out) {
    out.size = {layout.screen().x, layout.screen().y};
    for (const WorldCanvasLayout& w : layout.worldCanvases()) {
        StartBatches(out);
        WorldCanvasDraw d;
        d.model = ToMatrix4(w.world);
        d.layer = w.layer;
        d.firstBatch = static_cast<uint32_t>(out.uiBatches.size() - 1);
        for (size_t i = w.first; i < w.first + w.count; ++i) AppendElement(layout.worldElements()[i], out);
        EndBatches(out);
        d.batchCount = static_cast<uint32_t>(out.uiBatches.size()) - d.firstBatch;
        if (d.batchCount > 0) out.worldCanvases.push_back(d);
    }
    StartBatches(out);
    out.screenBatches = static_cast<uint32_t>(out.uiBatches.size() - 1);
}

void DrawListBuilder::EndInterface(const UiLayout& layout, DrawList& out) {
    // The screen's first batch stays even when empty, so quads added later (the overlay) join it.
    for (const UiElement& e : layout.elements()) AppendElement(e, out);
    for (size_t i = out.screenBatches; i < out.uiBatches.size(); ++i) {
        if (out.uiBatches[i].count == 0) continue;
        ++out.cost.drawCalls;
        out.cost.triangles += out.uiBatches[i].count / 3;
    }
    if (out.uiBatches.size() > out.screenBatches && out.uiBatches[out.screenBatches].count > 0)
        ++out.cost.stateChanges;  // the interface's shader and blending
    for (size_t i = out.screenBatches; i < out.uiBatches.size(); ++i)
        if (out.uiBatches[i].texture >= 0 &&
            (i == out.screenBatches || out.uiBatches[i].texture != out.uiBatches[i - 1].texture))
            ++out.cost.stateChanges;
    AttachGlyphs(out);
}

void AttachGlyphs(DrawList& out) {
    if (!out.uiUsesGlyphs) return;
    const GlyphAtlas& atlas = TextSystem::Get().atlas();
    out.glyphs.version = atlas.version;
    out.glyphs.width = atlas.width;
    out.glyphs.height = atlas.height;
    out.glyphs.coverage = atlas.pixels.empty() ? nullptr : atlas.pixels.data();
}

}  // namespace kavrel
