/*
 * Supplies the GLSL text for four programs: lit surfaces, depth only, sky and sprites. The stages
 * of a pair are joined by name, so an `out` in the vertex stage and the matching `in` of its
 * fragment stage must change together. Light falloff is written out in both lit stages and the fog
 * formula in both the lit and the sprite fragment stage. Keep those copies equal, or a light would
 * change brightness when it moves between per-pixel and per-vertex, and sprites would fog
 * differently from the surfaces around them.
 */
#pragma once
// GLSL 3.30 core sources of the GL backend.

namespace engine::glsl {

// Falloff is the square of 1 - (dist/range)^2, so it reaches zero smoothly at the range: at 5 of
// 10 metres it is 0.75 * 0.75 = 0.5625. The cone test runs when the direction's w is above -1.5,
// so a point light needs -1.5 or less there. A spot with cosOuter 0.5 fades in from 0.5 to full at
// 0.65, which needs a unit direction. uVLightCount must stay within 4, the array size, and the
// range must not be zero. The shadow position is pushed along the normal to keep a surface from
// shadowing itself.
inline constexpr const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUV;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
uniform mat4 uShadowVP;
uniform vec2 uUVScale;
uniform float uShadowNormalBias;
// Per-vertex point/spot lights: position+range, colour, direction+cosOuter (cosOuter < -1: point).
uniform int uVLightCount;
uniform vec4 uVLightPos[4];
uniform vec4 uVLightColor[4];
uniform vec4 uVLightDir[4];
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUV;
out vec4 vShadow;
out vec3 vVertexLight;
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = normalize(uNormalMat * aNormal);
    vColor = aColor;
    vUV = aUV * uUVScale;
    vShadow = uShadowVP * vec4(world.xyz + vNormal * uShadowNormalBias, 1.0);
    vec3 acc = vec3(0.0);
    for (int i = 0; i < uVLightCount; ++i) {
        vec3 d = uVLightPos[i].xyz - world.xyz;
        float dist = length(d);
        vec3 L = d / max(dist, 1e-4);
        float x = clamp(1.0 - (dist * dist) / (uVLightPos[i].w * uVLightPos[i].w), 0.0, 1.0);
        float att = x * x;
        if (uVLightDir[i].w > -1.5) {
            float c = dot(-L, uVLightDir[i].xyz);
            att *= smoothstep(uVLightDir[i].w, mix(uVLightDir[i].w, 1.0, 0.3), c);
        }
        acc += uVLightColor[i].rgb * att * max(dot(vNormal, L), 0.0);
    }
    vVertexLight = acc;
    gl_Position = uViewProj * world;
}
)";

// Light 0 is the one that samples the shadow map, so the shadow caster must be in that slot.
// shadowFactor averages (2 * uShadowTaps + 1)^2 comparisons, 9 for one tap, and treats points
// outside the map as lit. Shininess is 2^(2 + 9 * smoothness): 4 at 0, about 26 at 0.3, 2048 at 1.
// uDirDir is used as given and must be unit length. Vertex light joins the diffuse sum only, so
// those lights give no highlight. Fog comes last; f is the share of surface colour kept: linear
// fog from 10 to 50 gives 0.5 at distance 30.
inline constexpr const char* kLitFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUV;
in vec4 vShadow;
in vec3 vVertexLight;
uniform sampler2D uMainTex;
uniform sampler2DShadow uShadowMap;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform float uSmoothness;
uniform float uMetallic;
uniform int uUnlit;
uniform vec3 uEye;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform int uDirCount;
uniform vec3 uDirDir[2];   // toward the light
uniform vec3 uDirColor[2];
uniform int uShadows;      // 1: light 0 casts shadows onto this object
uniform float uShadowStrength;
uniform int uShadowTaps;
uniform float uShadowTexel;
uniform int uPLightCount;
uniform vec4 uPLightPos[8];
uniform vec4 uPLightColor[8];
uniform vec4 uPLightDir[8];
uniform int uFogMode;      // -1 off, 0 linear, 1 exp, 2 exp2
uniform vec3 uFogColor;
uniform vec3 uFogParams;   // density, start, end
out vec4 fragColor;

float shadowFactor() {
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float sum = 0.0, n = 0.0;
    for (int y = -uShadowTaps; y <= uShadowTaps; ++y)
        for (int x = -uShadowTaps; x <= uShadowTaps; ++x) {
            sum += texture(uShadowMap, vec3(p.xy + vec2(x, y) * uShadowTexel, p.z));
            n += 1.0;
        }
    float lit = sum / n;
    return mix(1.0, lit, uShadowStrength);
}

vec3 applyFog(vec3 c) {
    if (uFogMode < 0) return c;
    float d = length(vWorld - uEye);
    float f;
    if (uFogMode == 0) f = clamp((uFogParams.z - d) / max(uFogParams.z - uFogParams.y, 1e-3), 0.0, 1.0);
    else if (uFogMode == 1) f = exp(-uFogParams.x * d);
    else f = exp(-(uFogParams.x * d) * (uFogParams.x * d));
    return mix(uFogColor, c, f);
}

void main() {
    vec4 base = uColor * vColor * texture(uMainTex, vUV);
    if (uUnlit == 1) {
        fragColor = vec4(applyFog(base.rgb + uEmission), base.a);
        return;
    }
    vec3 N = normalize(vNormal);
    if (!gl_FrontFacing) N = -N;
    vec3 V = normalize(uEye - vWorld);
    float shininess = exp2(2.0 + 9.0 * uSmoothness);
    float specStrength = mix(0.04, 1.0, uMetallic) * uSmoothness;
    vec3 specTint = mix(vec3(1.0), base.rgb, uMetallic);
    vec3 diffuse = mix(uAmbientGround, uAmbientSky, N.y * 0.5 + 0.5) * (1.0 - 0.5 * uMetallic);
    vec3 specular = vec3(0.0);
    for (int i = 0; i < uDirCount; ++i) {
        vec3 L = uDirDir[i];
        float ndl = max(dot(N, L), 0.0);
        float sh = (i == 0 && uShadows == 1) ? shadowFactor() : 1.0;
        diffuse += uDirColor[i] * ndl * sh;
        vec3 H = normalize(L + V);
        specular += uDirColor[i] * pow(max(dot(N, H), 0.0), shininess) * specStrength * sh * step(0.0, ndl) * ndl;
    }
    for (int i = 0; i < uPLightCount; ++i) {
        vec3 d = uPLightPos[i].xyz - vWorld;
        float dist = length(d);
        vec3 L = d / max(dist, 1e-4);
        float x = clamp(1.0 - (dist * dist) / (uPLightPos[i].w * uPLightPos[i].w), 0.0, 1.0);
        float att = x * x;
        if (uPLightDir[i].w > -1.5) {
            float c = dot(-L, uPLightDir[i].xyz);
            att *= smoothstep(uPLightDir[i].w, mix(uPLightDir[i].w, 1.0, 0.3), c);
        }
        float ndl = max(dot(N, L), 0.0);
        diffuse += uPLightColor[i].rgb * att * ndl;
        vec3 H = normalize(L + V);
        specular += uPLightColor[i].rgb * att * pow(max(dot(N, H), 0.0), shininess) * specStrength * ndl;
    }
    diffuse += vVertexLight;
    vec3 c = base.rgb * diffuse + specular * specTint + uEmission;
    fragColor = vec4(applyFog(c), base.a);
}
)";

// Reads just the position, at location 0 as in kLitVertex, so the same vertex buffers can feed
// both programs.
inline constexpr const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uMVP;
void main() { gl_Position = uMVP * vec4(aPos, 1.0); }
)";

// Empty because the rasteriser supplies the depth value; with no texture lookup, transparent
// texels write depth like solid ones.
inline constexpr const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// Builds one triangle from gl_VertexID with no vertex attributes: draw three vertices, giving
// corners (-1,-1), (3,-1) and (-1,3), which cover the whole screen. With z equal to w the depth is
// 1.0, the far plane, so a depth test against a buffer cleared to 1.0 has to accept equal values.
inline constexpr const char* kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Turns each pixel back into a world direction by unprojecting its far-plane point and subtracting
// the eye. Both gradients start from the horizon colour at h = 0, so they meet without a seam; at
// h = 0.25 the sky is about 47% zenith. Choosing by the sign of h also keeps pow from getting a
// negative base. The sun is a sharp disc plus two wider glows, and uSunDir must be unit length
// because the power of 1200 magnifies any error.
inline constexpr const char* kSkyFragment = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uEye;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform int uHasSun;
uniform int uFog;
uniform vec3 uFogColor;
out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uEye);
    float h = dir.y;
    vec3 horizon = uFog == 1 ? mix(uHorizon, uFogColor, 0.6) : uHorizon;
    vec3 c = h >= 0.0 ? mix(horizon, uZenith, pow(clamp(h, 0.0, 1.0), 0.55))
                      : mix(horizon, uGround, clamp(pow(-h, 0.35), 0.0, 1.0));
    if (uHasSun == 1) {
        float s = max(dot(dir, uSunDir), 0.0);
        c += uSunColor * (pow(s, 1200.0) * 4.0 + pow(s, 64.0) * 0.25 + pow(s, 6.0) * 0.08);
    }
    fragColor = vec4(c, 1.0);
}
)";

// Positions arrive in world space, so there is no model matrix. UV is at location 1 and colour at
// 2, unlike kLitVertex, so the two vertex layouts cannot be swapped.
inline constexpr const char* kSpriteVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUV;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vUV = aUV;
    vColor = aColor;
    vWorld = aPos;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Additive sprites fade toward black in fog, since adding the fog colour would brighten what lies
// behind: colour 0.8 with alpha 0.5 and f 0.5 adds 0.2. Their alpha is already multiplied in,
// hence the output alpha of 1. Other sprites blend toward the fog colour and keep their alpha.
inline constexpr const char* kSpriteFragment = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
in vec3 vWorld;
uniform sampler2D uMainTex;
uniform vec3 uEye;
uniform int uFogMode;
uniform vec3 uFogColor;
uniform vec3 uFogParams;
uniform int uAdditive;
out vec4 fragColor;
void main() {
    vec4 c = vColor * texture(uMainTex, vUV);
    float f = 1.0;
    if (uFogMode >= 0) {
        float d = length(vWorld - uEye);
        if (uFogMode == 0) f = clamp((uFogParams.z - d) / max(uFogParams.z - uFogParams.y, 1e-3), 0.0, 1.0);
        else if (uFogMode == 1) f = exp(-uFogParams.x * d);
        else f = exp(-(uFogParams.x * d) * (uFogParams.x * d));
    }
    if (uAdditive == 1) fragColor = vec4(c.rgb * c.a * f, 1.0);
    else fragColor = vec4(mix(uFogColor, c.rgb, f), c.a);
}
)";

} // namespace engine::glsl
