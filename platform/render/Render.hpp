#pragma once
// The visual model: meshes, textures, materials with named shader properties, renderers,
// cameras, lights, projectors, flares, particles and the scene's render settings. State only;
// the renderer reads it each frame and draws it.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/core/Resources.hpp"

namespace kavrel {

// Axis-aligned box.
struct Bounds {
    Vector3 center{};
    Vector3 size{};
    Vector3 extents() const { return size * 0.5f; }
    Vector3 min() const { return center - extents(); }
    Vector3 max() const { return center + extents(); }
    static Bounds FromMinMax(Vector3 mn, Vector3 mx) { return {(mn + mx) * 0.5f, mx - mn}; }
    void Encapsulate(Vector3 p);
    void Encapsulate(const Bounds& b);
    bool Contains(Vector3 p) const;
    bool Intersects(const Bounds& b) const;
    bool operator==(const Bounds&) const = default;
};

// What the draw list knows of an asset: a handle no other asset ever had (a copy gets its own),
// and where the asset sits in the tables of the list being built.
class RenderHandle {
  public:
    RenderHandle() : id_(Next()) {}
    RenderHandle(const RenderHandle&) : id_(Next()) {}
    RenderHandle& operator=(const RenderHandle&) { return *this; }
    uint64_t id() const { return id_; }
    mutable uint64_t build = 0;  // the draw list build that last listed it
    mutable uint32_t slot = 0;   // its index in that build's table

  private:
    static uint64_t Next();
    uint64_t id_;
};

// A triangle mesh. Submesh i is drawn with material i of its renderer.
class Mesh : public Asset {
  public:
    struct SubMesh {
        int indexStart = 0;
        int indexCount = 0;
    };
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    std::vector<uint32_t> triangles;  // three per triangle (a, b, c); Cross(b - a, c - a) points outward
    std::vector<SubMesh> subMeshes;   // empty: one submesh with every triangle
    Bounds bounds;

    int subMeshCount() const { return subMeshes.empty() ? 1 : static_cast<int>(subMeshes.size()); }
    void RecalculateBounds();
    void RecalculateNormals();  // smooth normals from the triangles
    // Bumped by every change so the renderer and physics know to upload or rebuild again.
    // The Recalculate helpers bump it; whoever edits the arrays directly calls MarkChanged.
    uint64_t version() const { return version_; }
    void MarkChanged() { ++version_; }
    // False when an index points past the vertices or a submesh past the indices.
    bool IsValid() const;

    // Helper shapes centred on the origin, with normals, uvs and bounds.
    static std::shared_ptr<Mesh> Box(Vector3 size = {1, 1, 1});
    static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 1,
                                          int segments = 24);  // along y
    static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24, int rings = 12);
    static std::shared_ptr<Mesh> Quad(float width = 1, float height = 1);  // in the xy plane, facing -z

    RenderHandle renderHandle;

  private:
    uint64_t version_ = 0;
};

// A CPU image, RGBA8, row 0 at the bottom.
class Texture : public Asset {
  public:
    enum class Wrap { Repeat, Clamp };
    enum class Filter { Point, Bilinear, Trilinear };

    Texture() = default;
    Texture(int width, int height, Color32 fill = {255, 255, 255, 255});

    int width() const { return width_; }
    int height() const { return height_; }
    void Resize(int width, int height, Color32 fill = {0, 0, 0, 0});  // contents are lost
    // Out-of-range coordinates clamp on read and are ignored on write.
    Color32 GetPixel32(int x, int y) const;
    Color GetPixel(int x, int y) const { return GetPixel32(x, y).ToColor(); }
    void SetPixel(int x, int y, Color c) { SetPixel32(x, y, Color32::From(c)); }
    void SetPixel32(int x, int y, Color32 c);
    void Fill(Color32 c);
    const std::vector<Color32>& pixels() const { return pixels_; }
    std::vector<Color32>& pixels() { return pixels_; }
    // Bumped by every change so the renderer knows to upload again.
    uint64_t version() const { return version_; }
    void MarkChanged() { ++version_; }

    Wrap wrapMode = Wrap::Repeat;
    Filter filterMode = Filter::Bilinear;
    RenderHandle renderHandle;

  private:
    int width_ = 0, height_ = 0;
    std::vector<Color32> pixels_;
    uint64_t version_ = 0;
};

// Six square faces, in the order +x, -x, +y, -y, +z, -z.
class Cubemap : public Asset {
  public:
    int size = 0;
    std::array<std::shared_ptr<Texture>, 6> faces;
    static std::shared_ptr<Cubemap> Solid(int size, Color32 c);
    RenderHandle renderHandle;
};

// A picture cut from a texture (UI images, plate glyphs, logos).
class Sprite : public Asset {
  public:
    std::shared_ptr<Texture> texture;  // may be null for a placeholder
    Rect rect;                         // in texture pixels
    Vector2 pivot{0.5f, 0.5f};         // 0..1 within rect
    float pixelsPerUnit = 100;
    // The whole texture as one sprite.
    static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture> tex, std::string name = {});
};

// A shader property name, interned once for the whole run: materials keep and find their
// properties by it, so a frame never compares names.
class PropertyId {
  public:
    PropertyId() = default;
    uint32_t value() const { return value_; }
    bool valid() const { return value_ != 0; }
    bool operator==(const PropertyId&) const = default;
    const std::string& name() const;  // "" for the invalid id
    // Setting a property by the invalid id does nothing; reading it gives the default.

  private:
    friend class Shader;
    explicit PropertyId(uint32_t v) : value_(v) {}
    uint32_t value_ = 0;
};

class Shader {
  public:
    // The same name always gives the same id, never the invalid one.
    static PropertyId PropertyToID(std::string_view name);
    // The id of a name already interned, or the invalid id (a lookup never grows the table).
    static PropertyId FindPropertyID(std::string_view name);
};

// A shader by name plus properties. Copies are independent (texture and cube map properties
// still point at the same images). Each property can be addressed by name, for callers, or by
// its interned id, for code that runs every frame.
class Material : public Asset {
  public:
    Material() = default;
    explicit Material(std::string shaderName, std::string materialName = {});

    std::string shader;  // "Beffio/Car Paint Opaque", ...
    int renderQueue = -1;

    bool HasProperty(std::string_view prop) const { return HasProperty(Shader::FindPropertyID(prop)); }
    bool HasProperty(PropertyId prop) const;  // any kind
    // Unset colours read as opaque black, floats as 0, textures as null.
    void SetColor(std::string_view prop, Color c) { SetColor(Shader::PropertyToID(prop), c); }
    void SetColor(PropertyId prop, Color c);
    Color GetColor(std::string_view prop) const { return GetColor(Shader::FindPropertyID(prop)); }
    Color GetColor(PropertyId prop) const;
    void SetFloat(std::string_view prop, float v) { SetFloat(Shader::PropertyToID(prop), v); }
    void SetFloat(PropertyId prop, float v);
    float GetFloat(std::string_view prop) const { return GetFloat(Shader::FindPropertyID(prop)); }
    float GetFloat(PropertyId prop) const;
    void SetInt(std::string_view prop, int v) { SetFloat(prop, static_cast<float>(v)); }
    void SetInt(PropertyId prop, int v) { SetFloat(prop, static_cast<float>(v)); }
    int GetInt(std::string_view prop) const { return static_cast<int>(GetFloat(prop)); }
    int GetInt(PropertyId prop) const { return static_cast<int>(GetFloat(prop)); }
    void SetVector(std::string_view prop, Vector3 v) { SetVector(Shader::PropertyToID(prop), v); }
    void SetVector(PropertyId prop, Vector3 v);
    Vector3 GetVector(std::string_view prop) const { return GetVector(Shader::FindPropertyID(prop)); }
    Vector3 GetVector(PropertyId prop) const;
    void SetTexture(std::string_view prop, std::shared_ptr<Texture> t) {
        SetTexture(Shader::PropertyToID(prop), std::move(t));
    }
    void SetTexture(PropertyId prop, std::shared_ptr<Texture> t);
    std::shared_ptr<Texture> GetTexture(std::string_view prop) const {
        return GetTexture(Shader::FindPropertyID(prop));
    }
    std::shared_ptr<Texture> GetTexture(PropertyId prop) const;
    void SetTextureOffset(std::string_view prop, Vector2 offset) {
        SetTextureOffset(Shader::PropertyToID(prop), offset);
    }
    void SetTextureOffset(PropertyId prop, Vector2 offset);
    Vector2 GetTextureOffset(std::string_view prop) const {
        return GetTextureOffset(Shader::FindPropertyID(prop));
    }
    Vector2 GetTextureOffset(PropertyId prop) const;
    void SetTextureScale(std::string_view prop, Vector2 scale) {
        SetTextureScale(Shader::PropertyToID(prop), scale);
    }
    void SetTextureScale(PropertyId prop, Vector2 scale);
    Vector2 GetTextureScale(std::string_view prop) const {
        return GetTextureScale(Shader::FindPropertyID(prop));
    }
    Vector2 GetTextureScale(PropertyId prop) const;  // (1,1) when unset
    void SetCubemap(std::string_view prop, std::shared_ptr<Cubemap> c) {
        SetCubemap(Shader::PropertyToID(prop), std::move(c));
    }
    void SetCubemap(PropertyId prop, std::shared_ptr<Cubemap> c);
    std::shared_ptr<Cubemap> GetCubemap(std::string_view prop) const {
        return GetCubemap(Shader::FindPropertyID(prop));
    }
    std::shared_ptr<Cubemap> GetCubemap(PropertyId prop) const;
    // Bumped by every property or keyword change, so a renderer re-sends only what changed.
    uint64_t version() const { return version_; }

    void EnableKeyword(std::string_view k);
    void DisableKeyword(std::string_view k);
    bool IsKeywordEnabled(std::string_view k) const;

    // Takes every property of another material (the shader and name stay).
    void CopyPropertiesFromMaterial(const Material& other);

    // Shortcuts for the main colour "_BaseColor" and the main texture "_MainTex".
    Color color() const { return GetColor("_BaseColor"); }
    void setColor(Color c) { SetColor("_BaseColor", c); }
    std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
    void setMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }
    Vector2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
    void setMainTextureOffset(Vector2 o) { SetTextureOffset("_MainTex", o); }

    RenderHandle renderHandle;

    // Property names in name order, for tools (the material finder) and the renderer.
    std::vector<std::string> ColorNames() const;
    std::vector<std::string> FloatNames() const;
    std::vector<std::string> TextureNames() const;
    std::vector<std::string> CubemapNames() const;

  private:
    struct TexSlot {
        std::shared_ptr<Texture> texture;
        Vector2 offset{0, 0};
        Vector2 scale{1, 1};
    };
    // A handful of properties each: a short list by id beats any map.
    template <class V>
    struct Table {
        std::vector<std::pair<uint32_t, V>> items;
        const V* find(PropertyId id) const {
            for (auto& [k, v] : items)
                if (k == id.value()) return &v;
            return nullptr;
        }
        V& at(PropertyId id) {
            for (auto& [k, v] : items)
                if (k == id.value()) return v;
            return items.emplace_back(id.value(), V{}).second;
        }
    };
    Table<Color> colors_;
    Table<float> floats_;
    Table<Vector3> vectors_;
    Table<TexSlot> textures_;
    Table<std::shared_ptr<Cubemap>> cubemaps_;
    std::vector<std::string> keywords_;
    uint64_t version_ = 0;
};

using MaterialPtr = std::shared_ptr<Material>;

// Anything drawn with materials. `sharedMaterials` may be shared by many renderers; the first
// call to materials()/material() swaps each slot for this renderer's own copy, named
// "<name> (Instance)", so changes from then on touch this renderer only.
class Renderer : public Component {
  public:
    std::vector<MaterialPtr> sharedMaterials;
    bool castShadows = true;
    bool receiveShadows = true;
    int sortingOrder = 0;

    MaterialPtr sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0]; }
    void setSharedMaterial(MaterialPtr m);  // slot 0
    const std::vector<MaterialPtr>& materials();
    MaterialPtr material();  // slot 0's own copy, or null without materials
    void setMaterial(MaterialPtr m) { setSharedMaterial(std::move(m)); }
    // True when slot i holds this renderer's own copy.
    bool HasOwnCopy(size_t slot) const;

    // World-space box around what is drawn (the object's position when there is nothing).
    virtual Bounds bounds() const;

  private:
    RegistryKind registryKind() const override { return RegistryKind::Renderer; }
    std::vector<MaterialPtr> ownCopies_;
};

// A mesh drawn at its object's transform (no separate mesh filter).
class MeshRenderer : public Renderer {
  public:
    std::shared_ptr<Mesh> mesh;
    Bounds bounds() const override;
};

// A mesh bent by bones; drawn unskinned until the renderer learns skinning.
class SkinnedMeshRenderer : public Renderer {
  public:
    std::shared_ptr<Mesh> sharedMesh;
    std::vector<Ref<GameObject>> bones;
    Ref<GameObject> rootBone;
    Bounds bounds() const override;
};

// A sprite in the world (number-plate glyphs).
class SpriteRenderer : public Renderer {
  public:
    std::shared_ptr<Sprite> sprite;
    Color color = Color::white();
    bool flipX = false, flipY = false;
    Bounds bounds() const override;
};

// A polyline with a width; `useWorldSpace` false keeps points in the object's local space.
class LineRenderer : public Renderer {
  public:
    std::vector<Vector3> positions;
    float startWidth = 0.1f, endWidth = 0.1f;
    Color startColor = Color::white(), endColor = Color::white();
    bool useWorldSpace = true;
    bool loop = false;
};

// A ribbon left behind a moving object (skid marks, light trails).
class TrailRenderer : public Renderer {
  public:
    float time = 1.0f;  // seconds a point lives
    float startWidth = 0.1f, endWidth = 0.0f;
    Color startColor = Color::white(), endColor = Color::clear();
    bool emitting = true;
    void Clear() { points_.clear(); }
    // The renderer samples these; LateUpdate records the object's position while emitting.
    struct Point {
        Vector3 position;
        double born;
    };
    const std::vector<Point>& points() const { return points_; }
    void LateUpdate() override;

  private:
    std::vector<Point> points_;
};

class Camera : public Component {
  public:
    enum class Clear { Skybox, SolidColor, Depth, Nothing };

    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool orthographic = false;
    float orthographicSize = 5;
    Clear clearFlags = Clear::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    float depth = 0;  // lower draws first
    int cullingMask = -1;
    Rect viewport{0, 0, 1, 1};  // normalised

    // The first enabled, active camera tagged "MainCamera", from the camera registry, or null.
    static Camera* main();
    // Every enabled, active camera, in drawing order (depth).
    static std::vector<Camera*> allCameras();

  private:
    RegistryKind registryKind() const override { return RegistryKind::Camera; }
};

class Light : public Component {
  public:
    enum class Type { Directional, Point, Spot };
    enum class Shadows { None, Hard, Soft };

    Type type = Type::Point;
    Color color = Color::white();
    float intensity = 1;
    float range = 10;
    float spotAngle = 30;  // degrees, spot lights
    Shadows shadows = Shadows::None;
    int cullingMask = -1;

  private:
    RegistryKind registryKind() const override { return RegistryKind::Light; }
};

// Projects its material's texture onto the scene along its forward axis (car headlights).
class Projector : public Component {
  public:
    MaterialPtr material;
    float fieldOfView = 60;
    float aspectRatio = 1;
    float nearClipPlane = 0.1f;
    float farClipPlane = 100;
    bool orthographic = false;
    float orthographicSize = 10;
    int ignoreLayers = 0;  // layer bits the projection skips

  private:
    RegistryKind registryKind() const override { return RegistryKind::Projector; }
};

// A glow drawn over a light when it faces the camera.
class LensFlare : public Component {
  public:
    std::string flare;  // flare asset name
    float brightness = 1;
    Color color = Color::white();
    float fadeSpeed = 3;

  private:
    RegistryKind registryKind() const override { return RegistryKind::LensFlare; }
};

// A particle emitter. Play and Stop reach the emitters below it unless asked not to.
class ParticleSystem : public Component {
  public:
    struct MainModule {
        float duration = 5;
        bool loop = true;
        float startLifetime = 5;
        float startSpeed = 5;
        float startSize = 1;
        Color startColor = Color::white();
        float simulationSpeed = 1;
        bool playOnAwake = true;
        int maxParticles = 1000;
    } main;
    struct EmissionModule {
        bool enabled = true;
        float rateOverTime = 10;  // particles per second
    } emission;

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true);  // stops emitting; live particles fade out
    void Pause(bool withChildren = true);
    void Clear(bool withChildren = true);  // removes live particles
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    bool isStopped() const { return !playing_ && !paused_ && particleCount_ <= 0; }
    bool isEmitting() const { return isPlaying() && emitting_; }
    int particleCount() const { return static_cast<int>(particleCount_); }
    float time() const { return time_; }  // seconds into the current cycle

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    template <class Fn>
    void forEach(bool withChildren, Fn fn);
    bool playing_ = false, paused_ = false, emitting_ = false;
    float time_ = 0;
    float particleCount_ = 0;
};

// Draws a particle system; found by tools that swap particle shaders.
class ParticleSystemRenderer : public Renderer {};

enum class FogMode { Linear, Exponential, ExponentialSquared };

// Process-wide look of the scene: fog, ambient light, sky and reflections.
struct RenderSettings {
    static inline bool fog = false;
    static inline Color fogColor{0.5f, 0.5f, 0.5f, 1};
    static inline FogMode fogMode = FogMode::ExponentialSquared;
    static inline float fogDensity = 0.01f;
    static inline float fogStartDistance = 0;
    static inline float fogEndDistance = 300;
    static inline Color ambientLight{0.2f, 0.2f, 0.2f, 1};
    static inline float ambientIntensity = 1;
    // Hemispheric ambient: surfaces facing up take ambientLight, those facing down this.
    static inline Color ambientGroundColor{0.11f, 0.1f, 0.09f, 1};
    static inline float night = 0;     // 1: the sky shows stars and the moon, no sun disc
    static inline float exposure = 1;  // scene brightness before the tone curve
    static inline float wetness = 0;   // rain on roads and floors, 0..1
    static inline MaterialPtr skybox;
    static inline std::shared_ptr<Cubemap> customReflection;
    static inline float reflectionIntensity = 1;
    static inline Ref<Light> sun;
    static void Reset();  // back to the defaults above (scene changes, tests)
};

class QualitySettings {
  public:
    static const std::vector<std::string>& names();  // "Very Low" ... "Ultra"
    // Out-of-range levels are clamped, with a warning.
    static void SetQualityLevel(int level, bool applyExpensiveChanges = true);
    static int GetQualityLevel();
};

class ScreenCapture {
  public:
    // Writes a PNG of the next rendered frame to `path`. Without a renderer it logs a warning,
    // writes nothing and returns false.
    static bool CaptureScreenshot(const std::string& path, int superSize = 1);
    // The renderer installs the real capture here; an empty function removes it.
    static void SetBackend(std::function<bool(const std::string& path, int superSize)> backend);
};

}  // namespace kavrel
