/*
 * Holds the GLSL text of the renderer's programs and turns a ProgramKind into a linked GL program.
 * Building a kind joins a version line, an optional define and the shared snippets it needs into
 * one source per stage, compiles both stages, links them, then looks up uniform locations and
 * fixes the texture units. The snippets share the FrameData block, so its text must come before
 * the ones that read it. Attribute locations, the light limit and the "no light" index are written
 * in the GLSL as plain numbers and have to agree with the constants in the header. Building,
 * destroying and using a program need the GL context current.
 */
#include "engine/gl/Shaders.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/gl/GlApi.h"

namespace engine::gl {
namespace {

// Matches FrameBlock in Renderer.cpp (std140, vec4/mat4 only so the C++ layout is the same).
const char* kFrameBlock = R"(
#define MAX_LIGHTS 128
layout(std140) uniform FrameData {
    mat4 uViewProj;
    mat4 uShadowMatrix;     // world -> shadow map [0,1]^3
    vec4 uCameraPos;
    vec4 uSunDir;           // towards the sun
    vec4 uSunColor;         // colour * intensity, zero when off
    vec4 uAmbientSky;
    vec4 uAmbientEquator;
    vec4 uAmbientGround;
    vec4 uFogColor;         // a: 1 when fog is on
    vec4 uFogParams;        // x start, y 1 / (end - start)
    vec4 uShadowParams;     // x strength, y texel size (map units), z normal offset (world)
    vec4 uShadowFade;       // x distance where shadows start to fade, y 1 / fade length
    vec4 uQuality;          // x 1 with highlights and sky reflections, y 1 with soft shadows
    vec4 uGradeTint;        // rgb exposure * tint, a 1 when the grade is on
    vec4 uGradeParams;      // x saturation, y contrast, z emission factor (1 when off)
    vec4 uLightPosRange[MAX_LIGHTS];
    vec4 uLightColor[MAX_LIGHTS];   // rgb colour * intensity, w cos of the inner cone
    vec4 uLightDir[MAX_LIGHTS];     // spot axis, w cos of the outer cone (-2 for point lights)
};
)";

// Applies exposure and tint first, then saturation as a blend from the pixel's grey, then contrast
// around 0.5. With contrast 2, a channel of 0.75 becomes 1.0, while 0.2 becomes -0.1 and is
// clamped to 0. Nothing is clamped at the top. A tint alpha of 0 returns the colour untouched.
const char* kGrade = R"(
vec3 gradeColor(vec3 c) {
    if (uGradeTint.a <= 0.0) return c;
    c *= uGradeTint.rgb;
    float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = mix(vec3(luma), c, uGradeParams.x);
    return max((c - 0.5) * uGradeParams.y + 0.5, 0.0);
}
)";

// Light fades as (1 - d²/r²)², reaching zero exactly at the range: at half the range the factor is
// 0.75² = 0.5625. The outer cone cosine must stay below the inner one, because smoothstep is
// undefined otherwise. An index of 128 or more, such as kNoLight, ends the list, so used slots
// must be packed to the front. A specPower of 0 leaves the specular sum unchanged.
const char* kLighting = R"(
vec3 ambientLight(vec3 n) {
    return n.y >= 0.0 ? mix(uAmbientEquator.rgb, uAmbientSky.rgb, n.y)
                      : mix(uAmbientEquator.rgb, uAmbientGround.rgb, -n.y);
}

// Diffuse and Blinn-Phong specular of the instance's lights; the list ends at the first index
// past MAX_LIGHTS.
void addLights(vec3 p, vec3 n, vec3 v, uvec4 l0, uvec4 l1, float specPower,
               inout vec3 diffuse, inout vec3 specular) {
    for (int i = 0; i < 8; ++i) {
        uint li = i < 4 ? l0[i] : l1[i - 4];
        if (li >= uint(MAX_LIGHTS)) break;
        vec4 pr = uLightPosRange[li];
        vec3 toLight = pr.xyz - p;
        float d2 = dot(toLight, toLight);
        float r2 = pr.w * pr.w;
        if (d2 >= r2) continue;
        vec3 l = toLight * inversesqrt(max(d2, 1e-8));
        float f = 1.0 - d2 / r2;
        vec4 col = uLightColor[li];
        vec4 axis = uLightDir[li];
        float atten = f * f * smoothstep(axis.w, col.w, dot(-l, axis.xyz));
        float ndl = max(dot(n, l), 0.0);
        diffuse += col.rgb * (ndl * atten);
        if (specPower > 0.0 && ndl > 0.0)
            specular += col.rgb * (pow(max(dot(n, normalize(l + v)), 0.0), specPower) * atten);
    }
}
)";

// Returns the lit share of the sun, 1 meaning no shadow; points outside the map count as lit. The
// lookup point is first pushed along the normal, which keeps a surface from shadowing itself. The
// shadow weakens with distance: with fade start 40 and factor 0.1, a point at 45 has fade 0.5, so
// strength 0.8 acts as 0.4 and a fully covered point returns 0.6.
const char* kShadow = R"(
uniform sampler2DShadow uShadowMap;

float sunShadow(vec3 p, vec3 n, float viewDistance) {
    vec3 s = (uShadowMatrix * vec4(p + n * uShadowParams.z, 1.0)).xyz;
    if (s.z >= 1.0 || any(lessThan(s.xy, vec2(0.0))) || any(greaterThan(s.xy, vec2(1.0)))) return 1.0;
    float lit = 0.0;
    if (uQuality.y > 0.0) {
        // Four bilinear compares (each already blends a 2x2 texel footprint) spread over a
        // four-texel square: the penumbra of a 4x4 kernel for four taps.
        float t = uShadowParams.y;
        lit = 0.25 * (texture(uShadowMap, vec3(s.xy + vec2(-t, -t), s.z)) +
                      texture(uShadowMap, vec3(s.xy + vec2(t, -t), s.z)) +
                      texture(uShadowMap, vec3(s.xy + vec2(-t, t), s.z)) +
                      texture(uShadowMap, vec3(s.xy + vec2(t, t), s.z)));
    } else {
        lit = texture(uShadowMap, s);
    }
    float fade = clamp((viewDistance - uShadowFade.x) * uShadowFade.y, 0.0, 1.0);
    return mix(1.0, lit, uShadowParams.x * (1.0 - fade));
}
)";

// Serves the lit and unlit kinds. A mirroring matrix has a negative determinant, which would turn
// the cofactor normal inward, hence the sign factor. The normal leaves here with arbitrary length
// (a uniform scale of 2 makes it 4 times longer), so whoever uses it normalizes it. The per-vertex
// path can pass a zero view vector to addLights because its specPower of 0 means the vector is
// never read.
const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aModel0;
layout(location = 5) in vec4 aModel1;
layout(location = 6) in vec4 aModel2;
layout(location = 7) in vec4 aModel3;
layout(location = 8) in uvec4 aLights0;
layout(location = 9) in uvec4 aLights1;

uniform vec4 uTexST;

out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
#ifndef PER_VERTEX
// The depth pre-pass (per-pixel light only) computes the same position; both must round alike for
// its depth test to pass.
invariant gl_Position;
#endif
#ifdef PER_VERTEX
out vec3 vLight;
#else
flat out uvec4 vLights0;
flat out uvec4 vLights1;
#endif

void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    // Normals by the cofactor matrix: the inverse transpose up to scale, right for non-uniform scale.
    vec3 c0 = model[0].xyz, c1 = model[1].xyz, c2 = model[2].xyz;
    vec3 x12 = cross(c1, c2);
    vec3 n = mat3(x12, cross(c2, c0), cross(c0, c1)) * aNormal * (dot(c0, x12) < 0.0 ? -1.0 : 1.0);
    vWorldPos = world.xyz;
    vNormal = n;
    vec2 uv = aUv * uTexST.xy + uTexST.zw;
    vUv = vec2(uv.x, 1.0 - uv.y);  // texture rows are stored top first
    vColor = aColor;
    gl_Position = uViewProj * world;
#ifdef PER_VERTEX
    vec3 nn = n * inversesqrt(max(dot(n, n), 1e-20));
    vec3 light = ambientLight(nn) + uSunColor.rgb * max(dot(nn, uSunDir.xyz), 0.0);
    vec3 unusedSpecular = vec3(0.0);
    addLights(world.xyz, nn, vec3(0.0), aLights0, aLights1, 0.0, light, unusedSpecular);
    vLight = light;
#else
    vLights0 = aLights0;
    vLights1 = aLights1;
#endif
}
)";

// Back faces flip the normal so both sides of a surface are lit. The shadow map is sampled just
// for pixels facing the sun, since the others get no sunlight anyway. Specular is added without
// the albedo, so highlights keep the light's colour. Fog is blended in before grading, so the fog
// colour is graded too: with start 50 and factor 0.02, a pixel at distance 75 is half fog. Fog
// leaves alpha alone.
const char* kMeshFragment = R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
#ifdef PER_VERTEX
in vec3 vLight;
#else
flat in uvec4 vLights0;
flat in uvec4 vLights1;
#endif

uniform vec4 uColor;
uniform vec4 uEmission;
uniform vec3 uSpecular;  // strength, power, smoothness
uniform sampler2D uAlbedo;

out vec4 fragColor;

void main() {
    vec4 albedo = uColor * vColor * texture(uAlbedo, vUv);
    float viewDistance = length(uCameraPos.xyz - vWorldPos);
#if defined(UNLIT)
    vec3 rgb = albedo.rgb + uEmission.rgb * uGradeParams.z;
#elif defined(PER_VERTEX)
    vec3 rgb = albedo.rgb * vLight + uEmission.rgb * uGradeParams.z;
#else
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = (uCameraPos.xyz - vWorldPos) / max(viewDistance, 1e-6);
    bool highlights = uQuality.x > 0.0 && uSpecular.x > 0.0;
    float specPower = highlights ? uSpecular.y : 0.0;
    vec3 diffuse = ambientLight(n);
    vec3 specular = vec3(0.0);
    if (highlights) {
        // Smooth surfaces mirror the sky at grazing angles (Schlick's Fresnel term).
        float f = 1.0 - max(dot(n, v), 0.0);
        specular += ambientLight(reflect(-v, n)) * (f * f * f * f * f * uSpecular.z);
    }
    float ndl = max(dot(n, uSunDir.xyz), 0.0);
#ifdef SHADOWS
    float sun = ndl > 0.0 ? sunShadow(vWorldPos, n, viewDistance) : 1.0;
#else
    float sun = 1.0;
#endif
    diffuse += uSunColor.rgb * (ndl * sun);
    if (specPower > 0.0 && ndl > 0.0)
        specular += uSunColor.rgb * (pow(max(dot(n, normalize(uSunDir.xyz + v)), 0.0), specPower) * sun);
    addLights(vWorldPos, n, v, vLights0, vLights1, specPower, diffuse, specular);
    vec3 rgb = albedo.rgb * diffuse + specular * uSpecular.x + uEmission.rgb * uGradeParams.z;
#endif
    float fog = clamp((viewDistance - uFogParams.x) * uFogParams.y, 0.0, 1.0) * uFogColor.a;
    fragColor = vec4(gradeColor(mix(rgb, uFogColor.rgb, fog)), albedo.a);
}
)";

// Keep the position expression grouped exactly as in the mesh vertex shader: the model matrix
// first, then the projection. Together with invariant, that gives both passes bit-identical depth
// when they are fed the same matrix.
const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 4) in vec4 aModel0;
layout(location = 5) in vec4 aModel1;
layout(location = 6) in vec4 aModel2;
layout(location = 7) in vec4 aModel3;
uniform mat4 uLightViewProj;
invariant gl_Position;
void main() {
    gl_Position = uLightViewProj * (mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0));
}
)";

// No colour output is needed; the rasterizer writes depth by itself.
const char* kDepthFragment = R"(
void main() {}
)";

// Needs no vertex attributes: IDs 0, 1 and 2 give the corners (-1,-1), (3,-1) and (-1,3), and
// clipping cuts the triangle down to the screen. Depth comes out as 1.0, so against a buffer
// cleared to 1 the depth test must accept equal values.
const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
    // One triangle covering the screen, on the far plane.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Turns each pixel back into a world direction and looks it up by longitude and latitude: +Z lands
// at u 0.5, and straight up at v 0, the first stored row. Mip level 0 is forced because u jumps
// between 1 and 0 behind the viewer's +Z, where automatic derivatives would pick a tiny mip and
// draw a seam. In the gradient, the square root moves colours away from the horizon quickly: at
// height 0.25 the blend is already half way.
const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInvViewRotProj;
uniform vec4 uSkyTop;
uniform vec4 uSkyHorizon;
uniform vec4 uSkyBottom;
uniform vec4 uTint;
uniform float uExposure;
uniform int uUseTexture;
uniform sampler2D uAlbedo;
out vec4 fragColor;
const float PI = 3.14159265;
void main() {
    vec4 p = uInvViewRotProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(p.xyz / p.w);
    vec3 c;
    if (uUseTexture != 0) {
        vec2 uv = vec2(atan(dir.x, dir.z) * (0.5 / PI) + 0.5, 0.5 - asin(clamp(dir.y, -1.0, 1.0)) / PI);
        c = textureLod(uAlbedo, uv, 0.0).rgb * uTint.rgb;
    } else {
        float y = dir.y;
        c = y >= 0.0 ? mix(uSkyHorizon.rgb, uSkyTop.rgb, sqrt(y)) : mix(uSkyHorizon.rgb, uSkyBottom.rgb, sqrt(-y));
    }
    fragColor = vec4(gradeColor(c * uExposure), 1.0);
}
)";

std::string source(ProgramKind kind, bool vertex) {
    // GLSL wants #version ahead of everything else, and the defines must come before the #ifdef
    // lines they steer.
    std::string s = "#version 330 core\n";
    switch (kind) {
        case ProgramKind::LitVertex:
            s += "#define PER_VERTEX\n";
            break;
        case ProgramKind::LitShadowed:
            s += "#define SHADOWS\n";
            break;
        case ProgramKind::Unlit:
            s += "#define UNLIT\n";
            break;
        default:
            break;
    }
    // GLSL needs declarations before use, so the order is fixed: the frame block, then the grading
    // and lighting that read it, then the stage's main. The shadow functions go into the fragment
    // stage alone.
    switch (kind) {
        case ProgramKind::Depth:
            return s + kFrameBlock + (vertex ? kDepthVertex : kDepthFragment);
        case ProgramKind::Sky:
            return vertex ? s + kSkyVertex : s + kFrameBlock + kGrade + kSkyFragment;
        default:
            s += kFrameBlock;
            s += kGrade;
            s += kLighting;
            if (kind == ProgramKind::LitShadowed && !vertex) s += kShadow;
            return s + (vertex ? kMeshVertex : kMeshFragment);
    }
}

std::string infoLog(unsigned object, bool program) {
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL's length includes the terminating zero and is 0 when there is no log. Keeping at least
    // one zeroed char makes that case an empty string.
    std::vector<char> text(static_cast<size_t>(std::max(length, 1)), '\0');
    if (program)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
    return text.data();
}

// Returns a shader the caller must delete, or 0 after logging the failure and deleting the object.
unsigned compile(ProgramKind kind, bool vertex) {
    const unsigned shader = glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const std::string text = source(kind, vertex);
    // A null length array tells GL the text is zero-terminated. GL copies it during
    // glShaderSource, so the string may die when this function returns.
    const char* ptr = text.c_str();
    glShaderSource(shader, 1, &ptr, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        Log::error(std::string("Shaders: ") + programName(kind) + (vertex ? " vertex" : " fragment") +
                   " stage does not compile: " + infoLog(shader, false));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}
}  // namespace

const char* programName(ProgramKind kind) {
    switch (kind) {
        case ProgramKind::LitVertex:
            return "LitVertex";
        case ProgramKind::LitPixel:
            return "LitPixel";
        case ProgramKind::LitShadowed:
            return "LitShadowed";
        case ProgramKind::Unlit:
            return "Unlit";
        case ProgramKind::Depth:
            return "Depth";
        case ProgramKind::Sky:
            return "Sky";
        // Count is not a program, so it falls through to "?". Leaving out a default lets compilers
        // warn when a new kind has no name here.
        case ProgramKind::Count:
            break;
    }
    return "?";
}

Program::~Program() {
    destroy();
}

void Program::destroy() {
    // The id check lets an empty Program be destroyed without touching GL, and makes repeated
    // calls harmless.
    if (id_) glDeleteProgram(id_);
    id_ = 0;
    // Puts every location back to -1, which glUniform calls silently ignore.
    uniforms_ = {};
}

bool Program::build(ProgramKind kind) {
    // The old program goes first, so a failed rebuild leaves this object invalid instead of
    // holding the previous program.
    destroy();
    const unsigned vs = compile(kind, true);
    // The fragment stage is not compiled after a vertex failure, so on the error path below the
    // vertex shader is the one object that can be left over.
    const unsigned fs = vs ? compile(kind, false) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        return false;
    }
    const unsigned program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting an attached shader merely marks it; GL frees it together with the program. Doing
    // this before the link check covers both outcomes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        Log::error(std::string("Shaders: ") + programName(kind) +
                   " does not link: " + infoLog(program, true));
        glDeleteProgram(program);
        return false;
    }
    // Stored after a successful link, so valid() is never true for a program that failed.
    id_ = program;
    const GLuint block = glGetUniformBlockIndex(program, "FrameData");
    // GLSL 3.30 has no binding qualifier for blocks, so the binding point is assigned from here.
    if (block != GL_INVALID_INDEX) glUniformBlockBinding(program, block, kFrameBlockBinding);
    // A name the kind does not use yields -1, so the same list of lookups works for each kind.
    const auto loc = [&](const char* name) { return glGetUniformLocation(program, name); };
    uniforms_.color = loc("uColor");
    uniforms_.emission = loc("uEmission");
    uniforms_.texST = loc("uTexST");
    uniforms_.specular = loc("uSpecular");
    uniforms_.lightViewProj = loc("uLightViewProj");
    uniforms_.invViewRotProj = loc("uInvViewRotProj");
    uniforms_.skyTop = loc("uSkyTop");
    uniforms_.skyHorizon = loc("uSkyHorizon");
    uniforms_.skyBottom = loc("uSkyBottom");
    uniforms_.exposure = loc("uExposure");
    uniforms_.useTexture = loc("uUseTexture");
    uniforms_.tint = loc("uTint");
    // glUniform1i writes to the program in use, so it is bound for these two calls. The units are
    // remembered by the program and need no setting per draw. They must differ, as GL refuses to
    // draw when a sampler2D and a sampler2DShadow share a unit.
    glUseProgram(program);
    if (GLint a = loc("uAlbedo"); a >= 0) glUniform1i(a, kUnitAlbedo);
    if (GLint s = loc("uShadowMap"); s >= 0) glUniform1i(s, kUnitShadow);
    // Leaves no program bound, so a caller that had one in use must bind it again after a build.
    glUseProgram(0);
    return true;
}

}  // namespace engine::gl
