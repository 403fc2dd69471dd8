/*
 * Turns a frame's particle list into one instanced draw. init compiles and links the two embedded
 * shaders, looks up the uniforms and records the attribute layout in a vertex array; draw does
 * nothing until that has succeeded. draw filters the particles into a staging list, copies it to
 * the instance buffer and works out one light colour for the whole batch. The shaders expand each
 * instance into a quad, then shape, light and fog it.
 */
#include "engine/gl/ParticlePass.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/gl/GlApi.h"

namespace engine::gl {
namespace {

// Vertex ids 0 to 3 give corners (-1,-1), (1,-1), (-1,1) and (1,1), the order a triangle strip
// needs. The corner is scaled by half of aPosSize.w, so a size of 2 reaches 1 unit each way.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosSize;  // centre, size
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
out vec4 vColor;
out vec3 vWorld;
void main() {
    // A strip of four corners from the vertex id: no per-vertex buffer.
    vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 2.0 - 1.0;
    vec3 world = aPosSize.xyz + (uRight * c.x + uUp * c.y) * (0.5 * aPosSize.w);
    vCorner = c;
    vColor = aColor;
    vWorld = world;
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// vCorner has length 1 on the circle inscribed in the quad, and what lies outside it is discarded.
// Opacity falls as (1 - r2) squared: at r2 = 0.5 a quarter is left, and it reaches zero at the
// rim.
const char* kFragment = R"(#version 330 core
in vec2 vCorner;
in vec4 vColor;
in vec3 vWorld;
uniform vec3 uLight;
uniform vec4 uFogColor;   // a: 1 when fog is on
uniform vec2 uFogParams;  // start, 1 / (end - start)
uniform vec3 uCamera;
out vec4 fragColor;
void main() {
    float r2 = dot(vCorner, vCorner);
    if (r2 >= 1.0) discard;
    float soft = (1.0 - r2) * (1.0 - r2);
    vec3 rgb = vColor.rgb * uLight;
    if (uFogColor.a > 0.5) {
        float f = clamp((length(vWorld - uCamera) - uFogParams.x) * uFogParams.y, 0.0, 1.0);
        rgb = mix(rgb, uFogColor.rgb, f);
    }
    fragColor = vec4(rgb, vColor.a * soft);
}
)";

unsigned compileStage(GLenum stage, const char* text) {
    const unsigned s = glCreateShader(stage);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Log::error(std::string("Particles: shader does not compile: ") + log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Matches the two vec4 inputs of kVertex: 32 bytes without padding, position and size at offset 0,
// colour at 16. The attribute offsets in init rely on this layout.
struct Instance {
    float posSize[4];
    float color[4];
};

}  // namespace

ParticlePass::~ParticlePass() {
    shutdown();
}

bool ParticlePass::init() {
    shutdown();
    const unsigned vs = compileStage(GL_VERTEX_SHADER, kVertex);
    const unsigned fs = vs ? compileStage(GL_FRAGMENT_SHADER, kFragment) : 0;
    if (!fs) {
        if (vs) glDeleteShader(vs);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        Log::error("Particles: the program does not link");
        shutdown();
        return false;
    }
    uViewProj_ = glGetUniformLocation(program_, "uViewProj");
    uRight_ = glGetUniformLocation(program_, "uRight");
    uUp_ = glGetUniformLocation(program_, "uUp");
    uLight_ = glGetUniformLocation(program_, "uLight");
    uFogColor_ = glGetUniformLocation(program_, "uFogColor");
    uFogParams_ = glGetUniformLocation(program_, "uFogParams");
    uCamera_ = glGetUniformLocation(program_, "uCamera");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &buffer_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    for (unsigned slot : {0u, 1u}) {
        glEnableVertexAttribArray(slot);
        glVertexAttribPointer(slot, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<const void*>(slot * 4 * sizeof(float)));
        // Divisor 1 advances the attribute once per instance, so the four corners share one
        // position and colour.
        glVertexAttribDivisor(slot, 1);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

// Leaves the object as it was before init, so it can be called repeatedly. capacity_ returns to 0
// because the next buffer starts without storage.
void ParticlePass::shutdown() {
    if (buffer_) glDeleteBuffers(1, &buffer_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
    buffer_ = vao_ = program_ = 0;
    capacity_ = 0;
}

size_t ParticlePass::draw(const RenderFrame& frame, const RenderCamera& camera, const Mat4& viewProj) {
    if (!program_ || frame.particles.empty()) return 0;
    static thread_local std::vector<Instance> staged;
    staged.clear();
    for (const RenderParticle& p : frame.particles) {
        // One sum tests four floats: a NaN or infinity in a term keeps the sum from being finite,
        // even when opposite infinities meet, as that gives NaN.
        if (!std::isfinite(p.position.x + p.position.y + p.position.z + p.size) || p.size <= 0.f ||
            p.color.a <= 0.f)
            continue;
        staged.push_back({{p.position.x, p.position.y, p.position.z, p.size},
                          {p.color.r, p.color.g, p.color.b, std::min(1.f, p.color.a)}});
    }
    if (staged.empty()) return 0;
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    const size_t bytes = staged.size() * sizeof(Instance);
    // capacity_ counts instances, not bytes. Growing to twice the need, 200 slots for 100
    // particles, spares later frames a reallocation until the count passes 200.
    if (staged.size() > capacity_) {
        capacity_ = staged.size() * 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * sizeof(Instance)), nullptr,
                     GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), staged.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    const Vec3 right = camera.rotation * kRight;
    const Vec3 up = camera.rotation * kUp;
    // Smoke takes the scene's light: the ambient sky and the sun's share from above.
    Vec3 light =
        Vec3(frame.ambient.sky.r, frame.ambient.sky.g, frame.ambient.sky.b) * frame.ambient.intensity;
    if (frame.sun.enabled && glm::length(frame.sun.direction) > 1e-6f) {
        // The direction is the way the light travels, so a sun straight overhead has y = -1 and
        // adds 0.75 of its intensity; at or below the horizon it adds 0.35.
        const float overhead = std::max(0.f, -glm::normalize(frame.sun.direction).y);
        light += Vec3(frame.sun.color.r, frame.sun.color.g, frame.sun.color.b) * frame.sun.intensity *
                 (0.35f + 0.4f * overhead);
    }
    light = glm::min(light, Vec3(1.2f));
    glUseProgram(program_);
    glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, &viewProj[0][0]);
    glUniform3f(uRight_, right.x, right.y, right.z);
    glUniform3f(uUp_, up.x, up.y, up.z);
    glUniform3f(uLight_, light.x, light.y, light.z);
    const RenderFog& fog = frame.fog;
    const bool fogOn = fog.enabled && std::isfinite(fog.start) && std::isfinite(fog.end);
    glUniform4f(uFogColor_, fog.color.r, fog.color.g, fog.color.b, fogOn ? 1.f : 0.f);
    glUniform2f(uFogParams_, fog.start, 1.f / std::max(fog.end - fog.start, 1e-4f));
    glUniform3f(uCamera_, camera.position.x, camera.position.y, camera.position.z);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Writing depth would let a near quad hide those behind it that are drawn later.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(vao_);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(staged.size()));
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glUseProgram(0);
    return staged.size();
}

}  // namespace engine::gl
