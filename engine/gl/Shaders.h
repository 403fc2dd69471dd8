#pragma once

namespace engine::gl {

// The GLSL programs of the renderer. The three lit variants follow the frame's quality: lighting per
// vertex, per pixel, per pixel with the sun's shadow map; highlights and soft shadows are switched by
// the frame block.
enum class ProgramKind { LitVertex, LitPixel, LitShadowed, Unlit, Depth, Sky, Count };

// Vertex inputs shared by the mesh programs (per vertex 0-3, per instance 4-9).
enum VertexSlot : unsigned {
    kSlotPosition = 0,
    kSlotNormal = 1,
    kSlotUv = 2,
    kSlotColor = 3,
    kSlotModel = 4,   // four columns: 4..7
    kSlotLights = 8,  // two uvec4 of light indices: 8, 9
};

// Texture units and the uniform block binding the programs expect.
inline constexpr int kUnitAlbedo = 0;
inline constexpr int kUnitShadow = 1;
inline constexpr unsigned kFrameBlockBinding = 0;
inline constexpr int kMaxFrameLights = 128;  // lights in the frame block
inline constexpr int kMaxItemLights = 8;     // lights per drawn instance
inline constexpr unsigned kNoLight = 255;

struct ProgramUniforms {
    // Mesh programs.
    int color = -1, emission = -1, texST = -1, specular = -1;
    // Depth.
    int lightViewProj = -1;
    // Sky.
    int invViewRotProj = -1, skyTop = -1, skyHorizon = -1, skyBottom = -1, tint = -1, exposure = -1;
    int useTexture = -1;
};

// A linked program of one kind. Building logs the compiler output on failure.
class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool build(ProgramKind kind);
    void destroy();
    bool valid() const { return id_ != 0; }
    unsigned id() const { return id_; }
    const ProgramUniforms& uniforms() const { return uniforms_; }

private:
    unsigned id_ = 0;
    ProgramUniforms uniforms_;
};

const char* programName(ProgramKind kind);

}  // namespace engine::gl
