#include "platform/render/detail/GlRenderer.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace kavrel::detail {

namespace {

const char* const kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 aInstance;
uniform mat4 uModel, uViewProj, uShadowVP;
uniform int uInstanced;
uniform int uWorldUv;
uniform vec4 uUvST;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vShadow;
void main() {
    mat4 model = uInstanced != 0 ? aInstance : uModel;
    vec4 w = model * vec4(aPos, 1.0);
    // Normals go through the inverse transpose; for rotations and scales the columns divided
    // by their squared lengths give it.
    mat3 nm = mat3(model);
    nm[0] /= max(dot(nm[0], nm[0]), 1e-12);
    nm[1] /= max(dot(nm[1], nm[1]), 1e-12);
    nm[2] /= max(dot(nm[2], nm[2]), 1e-12);
    vWorld = w.xyz;
    vNormal = nm * aNormal;
    vUv = aUv * uUvST.xy + uUvST.zw;
    // Walls laid by the metre: the same picture spacing on every size of building.
    if (uWorldUv != 0) {
        vec3 n = abs(normalize(vNormal));
        vUv = vec2(n.x > n.z ? w.z : w.x, w.y) * uUvST.xy + uUvST.zw;
    }
    vShadow = uShadowVP * w;
    gl_Position = uViewProj * w;
}
)";

const char* const kMeshFs = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vShadow;
uniform vec4 uBase;
uniform vec4 uDiffuseColor;
uniform int uTexMode;  // 0 none, 1 multiplies, 2 a wrap over the paint, 3 the diffuse colour alone
uniform sampler2D uTex;
uniform int uHasReflection;
uniform samplerCube uReflection;
uniform vec4 uReflectionColor;
uniform float uReflectionStrength;
uniform vec3 uEmission;
uniform int uEmissionMasked;
uniform int uGround;
uniform float uWetness;
uniform vec3 uEye;
uniform int uHasSun;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec3 uAmbientGround;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform int uPointCount;
uniform vec3 uPointPos[8];
uniform vec3 uPointColor[8];
uniform float uPointRange[8];
uniform vec3 uPointDir[8];
uniform float uPointCone[8];
uniform int uShadows;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
uniform int uShadowTaps;
uniform float uFogDensity;
uniform vec3 uFogColor;
uniform float uExposure;
uniform int uUnlit;
out vec4 fragColor;

float shadowAt(vec3 n) {
    if (uShadows == 0) return 1.0;
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    float bias = max(0.004 * (1.0 - dot(n, -uSunDir)), 0.0015);
    float lit = 0.0;
    int taps = 0;
    for (int y = -uShadowTaps; y <= uShadowTaps; ++y)
        for (int x = -uShadowTaps; x <= uShadowTaps; ++x) {
            lit += texture(uShadowMap, vec3(p.xy + vec2(x, y) * uShadowTexel, p.z - bias));
            ++taps;
        }
    return lit / float(taps);
}

// A filmic curve: highlights roll off instead of clipping.
vec3 toneMap(vec3 c) {
    c *= uExposure;
    return clamp((c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0);
}

void main() {
    vec4 albedo = uBase;
    vec4 texel = vec4(1.0);
    if (uTexMode == 1) {
        texel = texture(uTex, vUv);
        albedo.rgb *= texel.rgb;
        if (uEmissionMasked == 0) albedo.a *= texel.a;
    } else if (uTexMode == 2) {
        vec4 wrap = texture(uTex, vUv);
        albedo.rgb = mix(uBase.rgb, wrap.rgb * uDiffuseColor.rgb, wrap.a * uDiffuseColor.a);
    } else if (uTexMode == 3) {
        albedo.rgb = uDiffuseColor.rgb;
    }
    vec3 emission = uEmission;
    if (uEmissionMasked != 0) emission *= clamp(1.0 - 1.4 * texel.a, 0.0, 1.0);
    if (uUnlit != 0) {
        fragColor = vec4(toneMap(albedo.rgb + emission), albedo.a);
        return;
    }
    vec3 n = normalize(gl_FrontFacing ? vNormal : -vNormal);
    vec3 v = normalize(uEye - vWorld);
    float wet = uGround != 0 ? uWetness : 0.0;
    albedo.rgb *= 1.0 - 0.45 * wet;
    float shine = mix(48.0, 160.0, wet), specShare = mix(0.25, 1.2, wet);
    // Sky light from above, bounced light from below.
    vec3 light = mix(uAmbientGround, uAmbient, n.y * 0.5 + 0.5);
    vec3 specular = vec3(0.0);
    if (uHasSun != 0) {
        vec3 l = -uSunDir;
        float d = max(dot(n, l), 0.0);
        float s = shadowAt(n);
        light += uSunColor * d * s;
        vec3 h = normalize(l + v);
        specular += uSunColor * pow(max(dot(n, h), 0.0), shine) * specShare * s * d;
    }
    for (int i = 0; i < uPointCount; ++i) {
        vec3 toL = uPointPos[i] - vWorld;
        float d2 = dot(toL, toL);
        // Most of the picture lies beyond most lights' reach.
        if (d2 >= uPointRange[i] * uPointRange[i]) continue;
        float dist = sqrt(d2);
        vec3 l = toL / max(dist, 1e-4);
        float fall = clamp(1.0 - dist / max(uPointRange[i], 0.001), 0.0, 1.0);
        fall *= fall;
        float facing = max(dot(n, l), 0.0);
        if (uPointCone[i] >= -1.0) {
            fall *= smoothstep(uPointCone[i], uPointCone[i] + 0.08, dot(-l, uPointDir[i]));
            // A beam grazing the road still lights it.
            facing = sqrt(facing);
        }
        light += uPointColor[i] * facing * fall;
        vec3 h = normalize(l + v);
        specular += uPointColor[i] * pow(max(dot(n, h), 0.0), shine) * specShare * fall;
    }
    vec3 color = albedo.rgb * light + specular;
    if (uHasReflection != 0) {
        vec3 r = reflect(-v, n);
        float fresnel = 0.25 + 0.75 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
        vec3 env = texture(uReflection, r).rgb * uReflectionColor.rgb;
        color = mix(color, env, clamp(uReflectionStrength * fresnel, 0.0, 1.0));
    }
    if (wet > 0.0) {
        // A wet road mirrors the sky at a glancing look.
        vec3 r = reflect(-v, n);
        vec3 sky = mix(uSkyHorizon, uSkyTop, clamp(r.y, 0.0, 1.0));
        float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
        color = mix(color, sky, clamp(fresnel * wet * 0.8, 0.0, 1.0));
    }
    color += emission;
    color = toneMap(color);
    if (uFogDensity > 0.0) {
        float f = exp(-pow(uFogDensity * length(uEye - vWorld), 2.0));
        color = mix(uFogColor, color, clamp(f, 0.0, 1.0));
    }
    fragColor = vec4(color, albedo.a);
}
)";

const char* const kDepthVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 aInstance;
uniform mat4 uModel, uViewProj;
uniform int uInstanced;
void main() { gl_Position = uViewProj * (uInstanced != 0 ? aInstance : uModel) * vec4(aPos, 1.0); }
)";

// Empty because the shadow target has no colour attachment; the depth is written without it.
const char* const kDepthFs = R"(#version 330 core
void main() {}
)";

// Makes one triangle from the vertex number alone, with corners (-1,-1), (3,-1) and (-1,3). It
// covers the whole viewport without a vertex buffer and without the diagonal seam that two
// triangles would have.
const char* const kSkyVs = R"(#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kSkyFs = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uTop, uHorizon, uGround;
uniform int uHasSun;
uniform vec3 uToSun;
uniform vec3 uSunColor;
uniform float uNight;
uniform vec3 uToMoon;
uniform float uHaze;
uniform vec3 uHazeColor;
out vec4 fragColor;
float hash(vec3 p) {
    p = fract(p * 0.3183099 + 0.1);
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
void main() {
    vec4 a = uInvViewProj * vec4(vNdc, -1.0, 1.0);
    vec4 b = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
    float y = dir.y;
    vec3 c = y > 0.0 ? mix(uHorizon, uTop, pow(y, 0.6)) : mix(uHorizon, uGround, pow(-y, 0.4));
    if (y > -0.02) {
        float day = 1.0 - uNight;
        if (uHasSun != 0 && day > 0.0) {
            float s = max(dot(dir, uToSun), 0.0);
            vec3 glow = uSunColor * (pow(s, 600.0) * 0.6 + pow(s, 12.0) * 0.12);
            c += day * (glow + uSunColor * smoothstep(0.99955, 0.9997, s));
        }
        if (uNight > 0.0) {
            // Stars: a few cells of a fine grid on the sky each hold one, fading to the horizon.
            vec3 p = dir * 320.0;
            vec3 cell = floor(p);
            float h = hash(cell);
            if (h > 0.996) {
                vec3 centre = cell + 0.5 + (vec3(hash(cell + 1.7), hash(cell + 3.1), hash(cell + 5.3)) - 0.5) * 0.5;
                float star = smoothstep(0.45, 0.0, length(p - centre)) * (0.4 + 150.0 * (h - 0.996));
                c += uNight * star * smoothstep(0.0, 0.25, y) * vec3(0.9, 0.93, 1.0);
            }
            float m = dot(dir, uToMoon);
            c += uNight * (vec3(0.95, 0.93, 0.85) * smoothstep(0.99965, 0.9998, m) +
                           vec3(0.25, 0.3, 0.4) * pow(max(m, 0.0), 120.0) * 0.5);
        }
    }
    // Distant haze settles on the horizon.
    c = mix(c, uHazeColor, uHaze * exp(-abs(y) * 9.0));
    fragColor = vec4(c, 1.0);
}
)";

// A full-screen pass over the drawn world: the bright parts picked out and blurred for the
// glow, then put together with edge smoothing into the output.
const char* const kPostVs = R"(#version 330 core
out vec2 vUv;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* const kPostFs = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uScene;
uniform sampler2D uGlow;
uniform int uMode;  // 0 bright parts, 1 blur along uStep, 2 put together
uniform vec2 uTexel;
uniform vec2 uStep;
uniform int uSmooth;
uniform float uGlowShare;
out vec4 fragColor;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 at(vec2 uv) { return texture(uScene, uv).rgb; }
void main() {
    if (uMode == 0) {
        vec3 c = (at(vUv + uTexel * vec2(-1, -1)) + at(vUv + uTexel * vec2(1, -1)) +
                  at(vUv + uTexel * vec2(-1, 1)) + at(vUv + uTexel * vec2(1, 1))) * 0.25;
        fragColor = vec4(c * smoothstep(0.86, 1.0, luma(c)), 1.0);
        return;
    }
    if (uMode == 1) {
        vec3 c = texture(uGlow, vUv).rgb * 0.227;
        c += (texture(uGlow, vUv + uStep * 1.38).rgb + texture(uGlow, vUv - uStep * 1.38).rgb) * 0.316;
        c += (texture(uGlow, vUv + uStep * 3.23).rgb + texture(uGlow, vUv - uStep * 3.23).rgb) * 0.07;
        fragColor = vec4(c, 1.0);
        return;
    }
    vec3 m = at(vUv);
    vec3 color = m;
    if (uSmooth != 0) {
        // Edges found from the luma of the four diagonal neighbours, blended along them.
        vec3 nw = at(vUv + uTexel * vec2(-1, 1)), ne = at(vUv + uTexel * vec2(1, 1));
        vec3 sw = at(vUv + uTexel * vec2(-1, -1)), se = at(vUv + uTexel * vec2(1, -1));
        float lnw = luma(nw), lne = luma(ne), lsw = luma(sw), lse = luma(se), lm = luma(m);
        float lo = min(lm, min(min(lnw, lne), min(lsw, lse)));
        float hi = max(lm, max(max(lnw, lne), max(lsw, lse)));
        if (hi - lo > max(0.05, hi * 0.12)) {
            vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
            float reduce = max((lnw + lne + lsw + lse) * 0.03125, 1.0 / 128.0);
            dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -8.0, 8.0) * uTexel;
            // Two taps along the edge, a third of a step each way.
            color = 0.5 * (at(vUv - dir / 3.0) + at(vUv + dir / 3.0));
        }
    }
    if (uGlowShare > 0.0) color += texture(uGlow, vUv).rgb * uGlowShare;
    fragColor = vec4(color, 1.0);
}
)";

// aPos stays in interface units, and vPix passes it on so that the clip test works in the same
// units on the screen and on a world canvas. The mode travels as a float; adding 0.5 before the
// cast keeps a value such as 1.9999 from becoming 1.
const char* const kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aClip;
layout(location = 4) in float aMode;
uniform mat4 uMatrix;  // an orthographic screen, or a world canvas's view-projection
out vec2 vUv;
out vec4 vColor;
out vec4 vClip;
out vec2 vPix;
flat out int vMode;
void main() {
    vUv = aUv;
    vColor = aColor;
    vClip = aClip;
    vPix = aPos;
    vMode = int(aMode + 0.5);
    gl_Position = uMatrix * vec4(aPos, 0.0, 1.0);
}
)";

// vClip holds the lower-left corner in xy and the upper-right in zw, and pixels outside it are
// dropped. Clipping here instead of with the scissor lets quads with different clips share a
// batch. Mode 1 multiplies by the picture, mode 2 takes the glyph's coverage from the red channel
// as opacity, and other modes show the plain colour.
const char* const kUiFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec4 vClip;
in vec2 vPix;
flat in int vMode;
uniform sampler2D uPicture;
uniform sampler2D uGlyphs;
out vec4 fragColor;
void main() {
    if (vPix.x < vClip.x || vPix.y < vClip.y || vPix.x > vClip.z || vPix.y > vClip.w) discard;
    vec4 c = vColor;
    if (vMode == 1) c *= texture(uPicture, vUv);
    else if (vMode == 2) c.a *= texture(uGlyphs, vUv).r;
    fragColor = c;
}
)";

// Returns 0 on failure with the driver's log in error, having deleted the shader, so the caller
// has nothing to clean up.
GLuint Compile(GLenum kind, const char* src, std::string* error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string("shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Returns 0 when a stage does not compile or the pair does not link; whatever was made up to then
// is deleted first.
GLuint Link(const char* vs, const char* fs, std::string* error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only marked here; GL frees them together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error) *error = std::string("shaders do not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Uniform locations looked up once per program.
struct Uniforms {
    // Has to be set before the first lookup, because the locations kept below belong to this
    // program and are not looked up again.
    GLuint program = 0;
    std::unordered_map<std::string, GLint> at;
    GLint operator[](const char* name) {
        auto it = at.find(name);
        if (it != at.end()) return it->second;
        // A name the program does not use gives -1. That is kept too, and glUniform calls ignore
        // it, so callers can set uniforms the driver has dropped.
        GLint l = glGetUniformLocation(program, name);
        at.emplace(name, l);
        return l;
    }
};

}  // namespace

struct GlRenderer::Gpu {
    Uniforms mesh, depth, sky, ui, post;
    GLuint skyVao = 0, uiVao = 0, uiVbo = 0;
    GLuint instanceVbo = 0;
    size_t instanceCapacity = 0;
    // The glow at a quarter of the drawing size, blurred back and forth between two targets.
    GLuint glowFbo[2] = {0, 0}, glowTex[2] = {0, 0};
    int glowW = 0, glowH = 0;
    size_t uiCapacity = 0;
    GLuint white = 0, glyphs = 0, defaultCube = 0;
    // Starts at the highest value so that the first atlas counts as new.
    uint64_t glyphVersion = ~0ull;
    // The frame at its drawing resolution, then at the output size.
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
    GLuint outFbo = 0, outColor = 0;
    int sceneW = 0, sceneH = 0, outW = 0, outH = 0;
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;

    // Uploads by handle; `used` is the last frame that drew one, so those no frame draws any
    // more are let go.
    struct MeshEntry {
        uint64_t version = 0;
        long long used = 0;
        bool valid = false;
        bool instanceAttribs = false;  // its VAO reads the instance buffer
        GLuint vao = 0, vbo = 0, ibo = 0;
    };
    struct TexEntry {
        uint64_t version = 0;
        long long used = 0;
        GLuint id = 0;
    };
    std::unordered_map<uint64_t, MeshEntry> meshes;
    std::unordered_map<uint64_t, TexEntry> textures;
    std::unordered_map<uint64_t, TexEntry> cubes;
    long long frames = 0;

    ~Gpu() {
        for (auto& [k, m] : meshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
        for (auto& [k, t] : textures) glDeleteTextures(1, &t.id);
        for (auto& [k, c] : cubes) glDeleteTextures(1, &c.id);
        GLuint texs[] = {white,    glyphs,    defaultCube, sceneColor, sceneDepth,
                         outColor, shadowTex, glowTex[0],  glowTex[1]};
        glDeleteTextures(9, texs);
        GLuint fbos[] = {sceneFbo, outFbo, shadowFbo, glowFbo[0], glowFbo[1]};
        glDeleteFramebuffers(5, fbos);
        glDeleteBuffers(1, &instanceVbo);
        glDeleteVertexArrays(1, &skyVao);
        glDeleteVertexArrays(1, &uiVao);
        glDeleteBuffers(1, &uiVbo);
        for (GLuint p : {mesh.program, depth.program, sky.program, ui.program, post.program})
            glDeleteProgram(p);
    }

    // Points the mesh's instance matrix at `first` in the frame's instance buffer, or stops
    // it reading there.
    void InstanceAttribs(MeshEntry& e, uint32_t first, bool on) {
        if (!on && !e.instanceAttribs) return;
        glBindVertexArray(e.vao);
        if (on) {
            glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
            for (GLuint k = 0; k < 4; ++k) {
                glEnableVertexAttribArray(3 + k);
                glVertexAttribPointer(3 + k, 4, GL_FLOAT, GL_FALSE, 64,
                                      reinterpret_cast<void*>(static_cast<size_t>(first) * 64 + k * 16));
                glVertexAttribDivisor(3 + k, 1);
            }
        } else {
            for (GLuint k = 0; k < 4; ++k) glDisableVertexAttribArray(3 + k);
        }
        e.instanceAttribs = on;
    }

    void GlowTargets(int w, int h) {
        if (w == glowW && h == glowH) return;
        for (int i = 0; i < 2; ++i) {
            if (!glowFbo[i]) {
                glGenFramebuffers(1, &glowFbo[i]);
                glGenTextures(1, &glowTex[i]);
            }
            glBindTexture(GL_TEXTURE_2D, glowTex[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glBindFramebuffer(GL_FRAMEBUFFER, glowFbo[i]);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glowTex[i], 0);
        }
        glowW = w;
        glowH = h;
    }

    MeshEntry* MeshOf(const MeshData& m) {
        MeshEntry& e = meshes[m.handle];
        e.used = frames;
        if (e.vao && e.version == m.version) return e.valid ? &e : nullptr;
        if (!e.vao) {
            glGenVertexArrays(1, &e.vao);
            glGenBuffers(1, &e.vbo);
            glGenBuffers(1, &e.ibo);
        }
        e.version = m.version;
        e.valid = m.valid;
        for (uint32_t i = 0; e.valid && i < m.indexCount; ++i)
            if (m.indices[i] >= m.vertexCount) e.valid = false;
        if (!e.valid) return nullptr;
        std::vector<float> data;
        data.reserve(static_cast<size_t>(m.vertexCount) * 8);
        for (size_t i = 0; i < m.vertexCount; ++i) {
            const float* p = m.positions + i * 3;
            bool hasNormal = i < m.normalCount, hasUv = i < m.uvCount;
            float v[8] = {p[0],
                          p[1],
                          p[2],
                          hasNormal ? m.normals[i * 3] : 0,
                          hasNormal ? m.normals[i * 3 + 1] : 1,
                          hasNormal ? m.normals[i * 3 + 2] : 0,
                          hasUv ? m.uvs[i * 2] : 0,
                          hasUv ? m.uvs[i * 2 + 1] : 0};
            data.insert(data.end(), v, v + 8);
        }
        glBindVertexArray(e.vao);
        glBindBuffer(GL_ARRAY_BUFFER, e.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, e.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indexCount * sizeof(uint32_t)),
                     m.indices, GL_STATIC_DRAW);
        for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(0));
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
        return &e;
    }

    static void Sampling(GLenum target, TextureWrap wrap, TextureFilter filter) {
        GLint w = wrap == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(target, GL_TEXTURE_WRAP_S, w);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, w);
        bool mips = filter == TextureFilter::Trilinear;
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                        filter == TextureFilter::Point ? GL_NEAREST
                        : mips                         ? GL_LINEAR_MIPMAP_LINEAR
                                                       : GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER,
                        filter == TextureFilter::Point ? GL_NEAREST : GL_LINEAR);
    }

    // The picture at `index` in the list's table; white for none or an empty one.
    GLuint TextureOf(const DrawList& list, int32_t index) {
        if (index < 0 || static_cast<size_t>(index) >= list.textures.size()) return white;
        const TextureData& t = list.textures[static_cast<size_t>(index)];
        if (t.width <= 0 || t.height <= 0 || !t.rgba) return white;
        TexEntry& e = textures[t.handle];
        e.used = frames;
        if (e.id && e.version == t.version) return e.id;
        if (!e.id) glGenTextures(1, &e.id);
        e.version = t.version;
        glBindTexture(GL_TEXTURE_2D, e.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Our rows go bottom first, as GL reads them.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba);
        Sampling(GL_TEXTURE_2D, t.wrap, t.filter);
        if (t.filter == TextureFilter::Trilinear) glGenerateMipmap(GL_TEXTURE_2D);
        return e.id;
    }

    GLuint Cube(const DrawList& list, int32_t index) {
        if (index < 0 || static_cast<size_t>(index) >= list.cubemaps.size()) return defaultCube;
        const CubemapData& c = list.cubemaps[static_cast<size_t>(index)];
        TexEntry& e = cubes[c.handle];
        e.used = frames;
        if (e.id && e.version == c.version) return e.id;
        if (!e.id) glGenTextures(1, &e.id);
        e.version = c.version;
        glBindTexture(GL_TEXTURE_CUBE_MAP, e.id);
        const uint8_t grey[4] = {128, 128, 128, 255};
        for (size_t i = 0; i < 6; ++i) {
            bool ok = c.faces[i] && c.faceSize[i] > 0;
            int s = ok ? c.faceSize[i] : 1;
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(i), 0, GL_RGBA8, s, s, 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, ok ? c.faces[i] : grey);
        }
        Sampling(GL_TEXTURE_CUBE_MAP, TextureWrap::Clamp, TextureFilter::Bilinear);
        return e.id;
    }

    // Lets go of what no frame has drawn for a while: handles are never reused, so an asset
    // that is gone is never asked for again.
    void Sweep() {
        const long long idle = 240;
        for (auto it = meshes.begin(); it != meshes.end();) {
            if (it->second.used + idle < frames) {
                glDeleteVertexArrays(1, &it->second.vao);
                glDeleteBuffers(1, &it->second.vbo);
                glDeleteBuffers(1, &it->second.ibo);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
        for (auto* table : {&textures, &cubes})
            for (auto it = table->begin(); it != table->end();) {
                if (it->second.used + idle < frames) {
                    glDeleteTextures(1, &it->second.id);
                    it = table->erase(it);
                } else {
                    ++it;
                }
            }
    }

    void Targets(int ow, int oh, int sw, int sh) {
        if (ow != outW || oh != outH) {
            if (!outFbo) {
                glGenFramebuffers(1, &outFbo);
                glGenTextures(1, &outColor);
            }
            glBindTexture(GL_TEXTURE_2D, outColor);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ow, oh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glBindFramebuffer(GL_FRAMEBUFFER, outFbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outColor, 0);
            outW = ow;
            outH = oh;
        }
        if (sw != sceneW || sh != sceneH) {
            if (!sceneFbo) {
                glGenFramebuffers(1, &sceneFbo);
                glGenTextures(1, &sceneColor);
                glGenTextures(1, &sceneDepth);
            }
            glBindTexture(GL_TEXTURE_2D, sceneColor);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, sw, sh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glBindTexture(GL_TEXTURE_2D, sceneDepth);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, sw, sh, 0, GL_DEPTH_STENCIL,
                         GL_UNSIGNED_INT_24_8, nullptr);
            glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor, 0);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, sceneDepth, 0);
            sceneW = sw;
            sceneH = sh;
        }
    }

    // The map is square, size texels to a side, and is made again when the size changes.
    void ShadowTarget(int size) {
        if (size == shadowSize) return;
        if (!shadowFbo) {
            glGenFramebuffers(1, &shadowFbo);
            glGenTextures(1, &shadowTex);
        }
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Makes a lookup return a comparison instead of a depth: 1 where the asked depth is not
        // beyond the stored one, meaning lit. sampler2DShadow in the mesh shader needs this mode.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
        // A frame buffer without colour has to say that it neither draws nor reads any, or it may
        // count as incomplete.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        shadowSize = size;
    }
};

GlRenderer::GlRenderer(std::unique_ptr<GlSurface> surface) : surface_(std::move(surface)) {}

GlRenderer::~GlRenderer() {
    if (surface_ && surface_->MakeCurrent()) gpu_.reset();
}

bool GlRenderer::Init(std::string* error) {
    if (!surface_ || !surface_->MakeCurrent()) {
        if (error) *error = "the drawing context cannot be made current";
        return false;
    }
    if (epoxy_gl_version() < 33) {
        if (error) *error = "OpenGL 3.3 is needed, this context has " + std::to_string(epoxy_gl_version());
        return false;
    }
    auto g = std::make_unique<Gpu>();
    g->mesh.program = Link(kMeshVs, kMeshFs, error);
    g->depth.program = Link(kDepthVs, kDepthFs, error);
    g->sky.program = Link(kSkyVs, kSkyFs, error);
    g->ui.program = Link(kUiVs, kUiFs, error);
    g->post.program = Link(kPostVs, kPostFs, error);
    if (!g->mesh.program || !g->depth.program || !g->sky.program || !g->ui.program || !g->post.program)
        return false;
    glGenVertexArrays(1, &g->skyVao);
    glGenBuffers(1, &g->instanceVbo);
    glGenVertexArrays(1, &g->uiVao);
    glGenBuffers(1, &g->uiVbo);
    glBindVertexArray(g->uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, g->uiVbo);
    auto stride = static_cast<GLsizei>(sizeof(UiVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, r)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, clip)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, mode)));

    const uint8_t whitePx[4] = {255, 255, 255, 255};
    glGenTextures(1, &g->white);
    glBindTexture(GL_TEXTURE_2D, g->white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePx);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glGenTextures(1, &g->glyphs);
    glBindTexture(GL_TEXTURE_2D, g->glyphs);
    const uint8_t none = 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &none);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glGenTextures(1, &g->defaultCube);
    glBindTexture(GL_TEXTURE_CUBE_MAP, g->defaultCube);
    const uint8_t greyPx[4] = {110, 115, 125, 255};
    for (int i = 0; i < 6; ++i)
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(i), 0, GL_RGBA8, 1, 1, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, greyPx);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        if (error) *error = "OpenGL error " + std::to_string(e) + " while setting up";
        return false;
    }
    gpu_ = std::move(g);
    return true;
}

bool GlRenderer::FrameSize(int& width, int& height) const {
    surface_->PixelSize(width, height);
    width = std::max(1, width);
    height = std::max(1, height);
    return true;
}

bool GlRenderer::ReadFrame(int& width, int& height, std::vector<uint8_t>& out) {
    if (!gpu_ || !gpu_->outFbo || !surface_->MakeCurrent()) return false;
    width = gpu_->outW;
    height = gpu_->outH;
    out.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gpu_->outFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> rows(out.size());
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL gives the bottom row first; files want the top row first. Drawn alpha is not the
    // picture's: a screenshot is opaque.
    size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + static_cast<size_t>(y) * stride,
                    rows.data() + static_cast<size_t>(height - 1 - y) * stride, stride);
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return glGetError() == GL_NO_ERROR;
}

namespace {

// Works on the program in use, so glUseProgram for u's program has to come first. The matrix goes
// up as stored, column by column.
void SetMatrix(Uniforms& u, const char* name, const Matrix4& m) {
    glUniformMatrix4fv(u[name], 1, GL_FALSE, m.m.data());
}

}  // namespace

void GlRenderer::Draw(const DrawList& list) {
    if (!gpu_ || !surface_->MakeCurrent()) return;
    Gpu& g = *gpu_;
    ++g.frames;
    int ow = 1, oh = 1;
    FrameSize(ow, oh);
    int tier = list.tier;
    // The lowest tier draws the world at three quarters of the resolution; the interface stays sharp.
    float scale = tier == 0 ? 0.75f : 1.0f;
    int sw = std::max(1, static_cast<int>(static_cast<float>(ow) * scale));
    int sh = std::max(1, static_cast<int>(static_cast<float>(oh) * scale));
    g.Targets(ow, oh, sw, sh);
    const LightingDraw& L = list.lighting;

    // Every instanced draw's matrices go up once.
    if (!list.instances.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
        size_t bytes = list.instances.size() * sizeof(Matrix4);
        if (bytes > g.instanceCapacity) {
            g.instanceCapacity = bytes * 2;
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.instanceCapacity), nullptr,
                         GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), list.instances.data());
    }
    // One draw of a mesh part: once, or once for each of its instances.
    auto submit = [&](Gpu::MeshEntry& m, const MeshDraw& d, Uniforms& u) {
        bool many = d.instanceCount > 1 && d.instanceFirst + d.instanceCount <= list.instances.size();
        g.InstanceAttribs(m, d.instanceFirst, many);
        glUniform1i(u["uInstanced"], many ? 1 : 0);
        if (!many) SetMatrix(u, "uModel", d.model);
        glBindVertexArray(m.vao);
        auto* at = reinterpret_cast<void*>(static_cast<size_t>(d.indexStart) * sizeof(uint32_t));
        if (many)
            glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(d.indexCount), GL_UNSIGNED_INT, at,
                                    static_cast<GLsizei>(d.instanceCount));
        else
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.indexCount), GL_UNSIGNED_INT, at);
    };

    // The interface's quads (the world canvases' and the screen's) go up once, before any view
    // draws its world canvases.
    if (list.uiUsesGlyphs) {
        const GlyphAtlasData& atlas = list.glyphs;
        if (atlas.version != g.glyphVersion && atlas.width > 0 && atlas.height > 0 && atlas.coverage) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, g.glyphs);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // Atlas rows go top first, and its v runs down from the top: row 0 sits at v = 0.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.width, atlas.height, 0, GL_RED, GL_UNSIGNED_BYTE,
                         atlas.coverage);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            g.glyphVersion = atlas.version;
        }
    }
    if (!list.ui.empty()) {
        glBindVertexArray(g.uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, g.uiVbo);
        size_t bytes = list.ui.size() * sizeof(UiVertex);
        if (bytes > g.uiCapacity) {
            g.uiCapacity = bytes * 2;
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.uiCapacity), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), list.ui.data());
    }
    // Interface batches [first, end) with one transform, over what is drawn already.
    auto drawUi = [&](const Matrix4& transform, uint32_t first, uint32_t end) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(g.ui.program);
        SetMatrix(g.ui, "uMatrix", transform);
        glUniform1i(g.ui["uPicture"], 0);
        glUniform1i(g.ui["uGlyphs"], 1);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, g.glyphs);
        glBindVertexArray(g.uiVao);
        glActiveTexture(GL_TEXTURE0);
        for (uint32_t i = first; i < end && i < list.uiBatches.size(); ++i) {
            const UiBatch& b = list.uiBatches[i];
            if (b.count == 0) continue;
            glBindTexture(GL_TEXTURE_2D, g.TextureOf(list, b.texture));
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
        }
        glDisable(GL_BLEND);
    };

    // Shadow map from the sun.
    if (L.shadows) {
        g.ShadowTarget(L.shadowSize);
        glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
        glViewport(0, 0, L.shadowSize, L.shadowSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glUseProgram(g.depth.program);
        SetMatrix(g.depth, "uViewProj", L.shadowViewProjection);
        for (const MeshDraw& d : L.casters) {
            auto* m = g.MeshOf(list.meshes[d.mesh]);
            if (!m) continue;
            submit(*m, d, g.depth);
        }
    }

    glBindFramebuffer(GL_FRAMEBUFFER, g.sceneFbo);
    glViewport(0, 0, sw, sh);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    float sx = static_cast<float>(sw) / static_cast<float>(ow),
          sy = static_cast<float>(sh) / static_cast<float>(oh);

    for (const ViewDraw& v : list.views) {
        GLint vx = static_cast<GLint>(v.viewport.x * sx), vy = static_cast<GLint>(v.viewport.y * sy);
        auto vw = static_cast<GLsizei>(v.viewport.width * sx),
             vh = static_cast<GLsizei>(v.viewport.height * sy);
        glViewport(vx, vy, vw, vh);
        glScissor(vx, vy, vw, vh);
        glEnable(GL_SCISSOR_TEST);
        Matrix4 vp = v.projection * v.view;
        if (v.clear == ClearMode::SolidColor || v.clear == ClearMode::Skybox) {
            glClearColor(v.background.r, v.background.g, v.background.b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else if (v.clear == ClearMode::Depth) {
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        if (v.clear == ClearMode::Skybox) {
            // The inverse of view-projection from its parts: a rigid view and a projection.
            Matrix4 invProj;
            invProj.m.fill(0);
            const Matrix4& pr = v.projection;
            if (pr(3, 3) == 0) {
                invProj(0, 0) = 1 / pr(0, 0);
                invProj(1, 1) = 1 / pr(1, 1);
                invProj(3, 2) = 1 / pr(2, 3);
                invProj(3, 3) = pr(2, 2) / pr(2, 3);
                invProj(2, 3) = -1;
            } else {
                invProj = Matrix4{};
            }
            Matrix4 invView;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) invView(r, c) = v.view(c, r);
            for (int r = 0; r < 3; ++r) invView(r, 3) = (&v.eye.x)[r];
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_BLEND);
            glUseProgram(g.sky.program);
            SetMatrix(g.sky, "uInvViewProj", invView * invProj);
            glUniform3f(g.sky["uTop"], L.skyTop.r, L.skyTop.g, L.skyTop.b);
            glUniform3f(g.sky["uHorizon"], L.skyHorizon.r, L.skyHorizon.g, L.skyHorizon.b);
            glUniform3f(g.sky["uGround"], L.skyGround.r, L.skyGround.g, L.skyGround.b);
            glUniform1i(g.sky["uHasSun"], L.hasSun ? 1 : 0);
            glUniform3f(g.sky["uToSun"], -L.sunDirection.x, -L.sunDirection.y, -L.sunDirection.z);
            glUniform3f(g.sky["uSunColor"], std::min(L.sunColor.r, 1.5f), std::min(L.sunColor.g, 1.5f),
                        std::min(L.sunColor.b, 1.5f));
            glUniform1f(g.sky["uNight"], L.night);
            glUniform3f(g.sky["uToMoon"], L.moonDirection.x, L.moonDirection.y, L.moonDirection.z);
            glUniform1f(g.sky["uHaze"], L.fogDensity > 0 ? 0.85f : 0.0f);
            glUniform3f(g.sky["uHazeColor"], L.fogColor.r, L.fogColor.g, L.fogColor.b);
            glBindVertexArray(g.skyVao);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }

        Uniforms& u = g.mesh;
        glUseProgram(u.program);
        SetMatrix(u, "uViewProj", vp);
        SetMatrix(u, "uShadowVP", L.shadowViewProjection);
        glUniform3f(u["uEye"], v.eye.x, v.eye.y, v.eye.z);
        glUniform1i(u["uHasSun"], L.hasSun ? 1 : 0);
        glUniform3f(u["uSunDir"], L.sunDirection.x, L.sunDirection.y, L.sunDirection.z);
        glUniform3f(u["uSunColor"], L.sunColor.r, L.sunColor.g, L.sunColor.b);
        glUniform3f(u["uAmbient"], L.ambient.r, L.ambient.g, L.ambient.b);
        glUniform3f(u["uAmbientGround"], L.ambientGround.r, L.ambientGround.g, L.ambientGround.b);
        glUniform3f(u["uSkyTop"], L.skyTop.r, L.skyTop.g, L.skyTop.b);
        glUniform3f(u["uSkyHorizon"], L.skyHorizon.r, L.skyHorizon.g, L.skyHorizon.b);
        glUniform1f(u["uWetness"], L.wetness);
        glUniform1f(u["uExposure"], L.exposure);
        glUniform1i(u["uPointCount"], static_cast<GLint>(std::min(L.points.size(), kMaxPointLights)));
        for (size_t i = 0; i < L.points.size() && i < kMaxPointLights; ++i) {
            std::string idx = "[" + std::to_string(i) + "]";
            glUniform3f(u[("uPointPos" + idx).c_str()], L.points[i].position.x, L.points[i].position.y,
                        L.points[i].position.z);
            glUniform3f(u[("uPointColor" + idx).c_str()], L.points[i].color.r, L.points[i].color.g,
                        L.points[i].color.b);
            glUniform1f(u[("uPointRange" + idx).c_str()], L.points[i].range);
            glUniform3f(u[("uPointDir" + idx).c_str()], L.points[i].direction.x, L.points[i].direction.y,
                        L.points[i].direction.z);
            glUniform1f(u[("uPointCone" + idx).c_str()], L.points[i].coneCos);
        }
        glUniform1i(u["uShadows"], L.shadows ? 1 : 0);
        glUniform1f(u["uShadowTexel"], L.shadowSize > 0 ? 1.0f / static_cast<float>(L.shadowSize) : 0);
        glUniform1i(u["uShadowTaps"], tier >= 2 ? 1 : 0);
        glUniform1f(u["uFogDensity"], L.fogDensity);
        glUniform3f(u["uFogColor"], L.fogColor.r, L.fogColor.g, L.fogColor.b);
        glUniform1i(u["uTex"], 0);
        glUniform1i(u["uReflection"], 1);
        glUniform1i(u["uShadowMap"], 2);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, L.shadows ? g.shadowTex : 0);

        auto drawList = [&](const std::vector<MeshDraw>& draws) {
            int32_t last = -3;
            for (const MeshDraw& d : draws) {
                auto* m = g.MeshOf(list.meshes[d.mesh]);
                if (!m) continue;
                const SurfaceDraw* mat =
                    d.material >= 0 ? &list.surfaces[static_cast<size_t>(d.material)] : nullptr;
                bool sprite = d.sprite != -1;
                if (d.material != last || sprite) {
                    last = d.material;
                    DrawColor base = mat ? mat->base : DrawColor{1, 1, 1, 1};
                    base = {base.r * d.tint.r, base.g * d.tint.g, base.b * d.tint.b, base.a * d.tint.a};
                    glUniform4f(u["uBase"], base.r, base.g, base.b, base.a);
                    int mode = 0;
                    int32_t tex = d.sprite;
                    const float* st = nullptr;
                    if (sprite) {
                        mode = 1;
                    } else if (mat) {
                        mode = mat->texMode;
                        tex = mat->texture;
                        if (mode == 1 || mode == 2) st = mat->uvScaleOffset;
                        glUniform4f(u["uDiffuseColor"], mat->diffuse.r, mat->diffuse.g, mat->diffuse.b,
                                    mat->diffuse.a);
                    }
                    glUniform1i(u["uTexMode"], mode);
                    if (st)
                        glUniform4f(u["uUvST"], st[0], st[1], st[2], st[3]);
                    else
                        glUniform4f(u["uUvST"], 1, 1, 0, 0);
                    glActiveTexture(GL_TEXTURE0);
                    glBindTexture(GL_TEXTURE_2D, g.TextureOf(list, tex));
                    bool reflects = mat && mat->reflects;
                    glUniform1i(u["uHasReflection"], reflects ? 1 : 0);
                    if (reflects) {
                        const DrawColor& rc = mat->reflectionColor;
                        glUniform4f(u["uReflectionColor"], rc.r, rc.g, rc.b, rc.a);
                        glUniform1f(u["uReflectionStrength"], mat->reflectionStrength);
                        glActiveTexture(GL_TEXTURE1);
                        glBindTexture(GL_TEXTURE_CUBE_MAP, g.Cube(list, mat->cubemap));
                    }
                    Float3 em = mat ? mat->emission : Float3{};
                    glUniform3f(u["uEmission"], em.x, em.y, em.z);
                    glUniform1i(u["uEmissionMasked"], mat && mat->emissionMasked ? 1 : 0);
                    glUniform1i(u["uGround"], mat && mat->ground ? 1 : 0);
                    glUniform1i(u["uWorldUv"], mat && mat->worldUv ? 1 : 0);
                    glUniform1i(u["uUnlit"], sprite || (mat && mat->unlit) ? 1 : 0);
                }
                submit(*m, d, u);
            }
        };
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        // Our triangles wind clockwise seen from outside; double-sided parts (glass, stickers)
        // are drawn from both sides.
        glFrontFace(GL_CW);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        drawList(v.opaque);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        drawList(v.transparent);
        // World canvases: tested against the scene's depth, seen from both sides.
        for (const WorldCanvasDraw& w : list.worldCanvases)
            if (((v.cullingMask >> (w.layer & 31)) & 1) != 0)
                drawUi(vp * w.model, w.firstBatch, w.firstBatch + w.batchCount);
        glDepthMask(GL_TRUE);
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    // The world at the output size, then the interface over it. On the highest tier its edges
    // are smoothed on the way and lamps and lit windows glow (a software rasteriser pays for
    // every full-screen pass, so the lower tiers copy it straight).
    if (tier < 2 || list.views.empty()) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g.sceneFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.outFbo);
        glBlitFramebuffer(0, 0, sw, sh, 0, 0, ow, oh, GL_COLOR_BUFFER_BIT, sw == ow ? GL_NEAREST : GL_LINEAR);
    } else {
        glDisable(GL_BLEND);
        glUseProgram(g.post.program);
        glUniform1i(g.post["uScene"], 0);
        glUniform1i(g.post["uGlow"], 1);
        glBindVertexArray(g.skyVao);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, g.sceneColor);
        bool glow = L.bloom;
        if (glow) {
            int gw = std::max(1, sw / 4), gh = std::max(1, sh / 4);
            g.GlowTargets(gw, gh);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, g.sceneColor);
            glViewport(0, 0, gw, gh);
            glBindFramebuffer(GL_FRAMEBUFFER, g.glowFbo[0]);
            glUniform1i(g.post["uMode"], 0);
            glUniform2f(g.post["uTexel"], 1.0f / static_cast<float>(sw), 1.0f / static_cast<float>(sh));
            glDrawArrays(GL_TRIANGLES, 0, 3);
            glUniform1i(g.post["uMode"], 1);
            glActiveTexture(GL_TEXTURE1);
            for (int pass = 0; pass < 2; ++pass) {
                glBindFramebuffer(GL_FRAMEBUFFER, g.glowFbo[1 - pass]);
                glBindTexture(GL_TEXTURE_2D, g.glowTex[pass]);
                glUniform2f(g.post["uStep"], pass == 0 ? 1.0f / static_cast<float>(gw) : 0.0f,
                            pass == 0 ? 0.0f : 1.0f / static_cast<float>(gh));
                glDrawArrays(GL_TRIANGLES, 0, 3);
            }
            glBindTexture(GL_TEXTURE_2D, g.glowTex[0]);
            glActiveTexture(GL_TEXTURE0);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, g.outFbo);
        glViewport(0, 0, ow, oh);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, g.sceneColor);
        glUniform1i(g.post["uMode"], 2);
        glUniform1i(g.post["uSmooth"], 1);
        glUniform1f(g.post["uGlowShare"], glow ? 0.7f : 0.0f);
        glUniform2f(g.post["uTexel"], 1.0f / static_cast<float>(sw), 1.0f / static_cast<float>(sh));
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, g.outFbo);
    glViewport(0, 0, ow, oh);

    if (!list.ui.empty())
        drawUi(Matrix4::Orthographic(0, static_cast<float>(ow), 0, static_cast<float>(oh), -1, 1),
               list.screenBatches, static_cast<uint32_t>(list.uiBatches.size()));

    surface_->Present(g.outFbo, ow, oh);
    if (g.frames % 120 == 0) g.Sweep();
}

}  // namespace kavrel::detail
