/*
 * Draws one RenderFrame with OpenGL: shadow map, optional depth pre-pass, opaque batches, sky,
 * transparent batches, then particles. The camera and lights are checked first, items are culled
 * into Records, and the Records are sorted and merged into Batches whose matrices and light
 * indices share one instance buffer. Frame-wide values travel in a uniform block, material values
 * in per-program uniforms. Impl keeps the GL objects, the mesh and texture cache and a record of
 * the GL state it last set, which holds only within one render call. init must succeed before
 * render draws.
 */
#include "engine/gl/Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/Log.h"
#include "engine/gl/Frustum.h"
#include "engine/gl/GlApi.h"
#include "engine/gl/GpuCache.h"
#include "engine/gl/ParticlePass.h"
#include "engine/gl/Shaders.h"
#include "engine/gl/ShadowMap.h"

namespace engine::gl {
namespace {

// std140 image of the FrameData block in Shaders.cpp.
struct FrameBlock {
    Mat4 viewProj;
    Mat4 shadowMatrix;
    Vec4 cameraPos;
    Vec4 sunDir;
    Vec4 sunColor;
    Vec4 ambientSky;
    Vec4 ambientEquator;
    Vec4 ambientGround;
    Vec4 fogColor;
    Vec4 fogParams;
    Vec4 shadowParams;
    Vec4 shadowFade;
    Vec4 quality;
    Vec4 gradeTint;
    Vec4 gradeParams;
    Vec4 lightPosRange[kMaxFrameLights];
    Vec4 lightColor[kMaxFrameLights];
    Vec4 lightDir[kMaxFrameLights];
};
// The two matrices take 8 rows of 16 bytes and the 13 vectors one row each, followed by three
// arrays of kMaxFrameLights rows. Using only Mat4 and Vec4 avoids std140 padding; a float or Vec3
// member added here could shift what the shader reads.
static_assert(sizeof(FrameBlock) == (2 * 4 + 13 + 3 * kMaxFrameLights) * 16);

// Per-instance vertex data: 64 bytes of column-major matrix, then 8 light indices. setInstances
// exposes them as four float vectors and two groups of four integers, and the assert pins the
// 72-byte stride.
struct InstanceData {
    float model[16];
    uint8_t lights[kMaxItemLights];
};
static_assert(sizeof(InstanceData) == 72);

// One submesh of one item, in view (or casting a shadow).
struct Record {
    ProgramKind program;
    const Material* material;
    const GpuMesh* mesh;
    uint32_t indexOffset;
    uint32_t indexCount;
    uint32_t item;
    bool mirrored;
    bool doubleSided;
    float distance;  // camera to the item's box centre, for the transparent order
    float span;      // the box's half diagonal over its distance from the camera: how much it covers
    std::array<uint8_t, kMaxItemLights> lights;
};

// A run of Records that one instanced draw can cover. Its instances are the instanceCount entries
// of the shared list starting at firstInstance.
struct Batch {
    ProgramKind program;
    const Material* material;
    const GpuMesh* mesh;
    uint32_t indexOffset;
    uint32_t indexCount;
    bool mirrored;
    bool doubleSided;
    uint32_t firstInstance;
    uint32_t instanceCount;
};

bool sameBatch(const Record& a, const Record& b) {
    return a.program == b.program && a.material == b.material && a.mesh == b.mesh &&
           a.indexOffset == b.indexOffset && a.indexCount == b.indexCount && a.mirrored == b.mirrored &&
           a.doubleSided == b.doubleSided;
}

// Puts Records that sameBatch accepts next to each other, with program changes rarest and material
// changes next. std::less is used because the built-in < on unrelated pointers gives no guaranteed
// order, which std::sort needs.
bool batchOrder(const Record& a, const Record& b) {
    if (a.program != b.program) return a.program < b.program;
    if (a.material != b.material) return std::less<const Material*>()(a.material, b.material);
    if (a.mesh != b.mesh) return std::less<const GpuMesh*>()(a.mesh, b.mesh);
    if (a.indexOffset != b.indexOffset) return a.indexOffset < b.indexOffset;
    if (a.mirrored != b.mirrored) return a.mirrored < b.mirrored;
    return a.doubleSided < b.doubleSided;
}

// Which items go into the shadow map: inside the map's volume, big enough to darken a texel, and with
// a shadow that can fall on the shadowed part of the view. A shadow runs along the sun from the
// caster down to a receiver, and no receiver lies lower than the camera minus the shadow distance.
struct ShadowCull {
    Frustum volume;     // the map's box (towards the sun unbounded)
    Frustum receivers;  // the view cut at the shadow distance
    Vec3 sunTravel{0};  // unit
    float lowestReceiver = 0.f;
    float longestShadow = 0.f;
    float minCasterRadius = 0.f;

    // The last test sweeps the box along the sun by the length of its shadow. With the box top 10
    // above lowestReceiver and -sunTravel.y at 0.5, the sweep is 20 units. The 1e-3 floor avoids
    // dividing by zero for a level sun, and longestShadow caps the result.
    bool casts(const Bounds& box) const {
        if (!volume.intersects(box, false)) return false;
        if (glm::length(box.size()) * 0.5f < minCasterRadius) return false;
        const float drop = std::max(box.max.y - lowestReceiver, 0.f);
        const float length = std::min(drop / std::max(-sunTravel.y, 1e-3f), longestShadow);
        return receivers.intersectsSwept(box, sunTravel * length);
    }
};

constexpr float kPrepassSpan = 0.1f;  // about six degrees across

constexpr int kMinShadowMap = 256, kMaxShadowMap = 8192;

bool finite(const Mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}
bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
Vec4 rgb(Color c, float scale = 1.f) {
    return {c.r * scale, c.g * scale, c.b * scale, c.a};
}

const void* byteOffset(size_t bytes) {
    return reinterpret_cast<const void*>(bytes);
}

}  // namespace

struct Renderer::Impl {
    GpuCache cache;
    ShadowMap shadow;
    ParticlePass particles;
    std::array<Program, static_cast<size_t>(ProgramKind::Count)> programs;
    // Set at the first build attempt, whether or not it worked, so a program that fails is not
    // rebuilt each frame. shutdown clears it.
    std::array<bool, static_cast<size_t>(ProgramKind::Count)> attempted{};
    unsigned frameUniforms = 0, instanceBuffer = 0, emptyVao = 0, whiteTexture = 0;
    size_t instanceCapacity = 0;
    bool ready = false;
    uint64_t frameIndex = 0;
    int evictAfter = 600;
    Material missing{"Missing", ShaderKind::Unlit};
    RenderStats stats;
    // Warnings of this and the previous frame: a problem is logged when it starts, not every frame.
    std::unordered_set<std::string> warned, warnedBefore;

    // Reused every frame.
    FrameBlock block{};
    std::vector<const RenderLight*> lightList;
    std::vector<Record> opaque, transparent, casters, depthOnly;
    std::vector<Batch> opaqueBatches, transparentBatches, shadowBatches, prepassBatches;
    std::vector<InstanceData> instances;

    // Per-batch state, so a run of batches sets only what changes.
    struct {
        unsigned program;
        const Material* material;
        unsigned texture;
        int cull;  // -1 unknown, 0 off, 1 on
        int mirrored;
    } current{};

    // render swaps the two sets at the start of a frame, so a warning that persists is found in
    // warnedBefore and stays quiet, while one that stops for a frame is logged again when it
    // returns. The cap of 256 texts bounds the set when messages carry varying names or numbers;
    // beyond it they are dropped unlogged.
    void warn(const std::string& text) {
        if (warned.size() >= 256 || !warned.insert(text).second) return;
        if (!warnedBefore.contains(text)) Log::error(text);
    }

    Program* program(ProgramKind kind) {
        const size_t i = static_cast<size_t>(kind);
        if (!attempted[i]) {
            attempted[i] = true;
            programs[i].build(kind);
        }
        return programs[i].valid() ? &programs[i] : nullptr;
    }

    void render(const RenderFrame& frame, glm::ivec2 size);
    RenderCamera sanitizeCamera(const RenderCamera& in);
    void gatherLights(const RenderFrame& frame, const RenderCamera& camera);
    void chooseLights(const Bounds& box, std::array<uint8_t, kMaxItemLights>& out) const;
    void collect(const RenderFrame& frame, const RenderCamera& camera, const Frustum& view,
                 const ShadowCull* shadowCull, const RenderQuality& quality);
    void buildBatches(std::vector<Record>& records, std::vector<Batch>& out, const RenderFrame& frame);
    void uploadInstances();
    void setInstances(const GpuMesh& mesh, uint32_t firstInstance);
    void setCull(bool doubleSided, bool mirrored);
    void drawInstanced(const Batch& b);  // the batch's cull state, instances and one draw call
    void applyMaterial(const Program& p, const Material& m);
    void drawBatches(const std::vector<Batch>& list);
    void drawShadowPass(const SunShadowView& view, int mapSize);
    void drawDepthPrepass(const Mat4& viewProj);
    void drawSky(const Material& sky, const RenderCamera& camera, float aspect);
    void setGrade(const RenderGrade& grade);
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {
    impl_->missing.setColor({1, 0, 1, 1});
}

Renderer::~Renderer() {
    shutdown();
}

bool Renderer::init() {
    shutdown();
    Impl& s = *impl_;
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Folds the version into one number: 4.1 becomes 41 and passes, 3.2 becomes 32 and is refused.
    // Nothing has been created yet, so there is nothing to undo.
    if (major * 10 + minor < 33) {
        Log::error("Renderer: needs OpenGL 3.3, the context is " + std::to_string(major) + "." +
                   std::to_string(minor));
        return false;
    }
    glGenBuffers(1, &s.frameUniforms);
    glBindBuffer(GL_UNIFORM_BUFFER, s.frameUniforms);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glGenBuffers(1, &s.instanceBuffer);
    glGenVertexArrays(1, &s.emptyVao);
    glGenTextures(1, &s.whiteTexture);
    glBindTexture(GL_TEXTURE_2D, s.whiteTexture);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minification filter expects mipmaps; with a single level the texture would be
    // incomplete and would not sample as white.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Meshes without vertex colours leave slot 3 disabled and read this constant.
    glVertexAttrib4f(kSlotColor, 1, 1, 1, 1);
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        Log::error("Renderer: GL error " + std::to_string(e) + " while creating its objects");
        shutdown();
        return false;
    }
    // Particles are extra: without them the scene still draws.
    if (!s.particles.init()) Log::error("Renderer: particles are off");
    s.ready = true;
    return true;
}

void Renderer::shutdown() {
    Impl& s = *impl_;
    // frameUniforms is the first object init creates, so testing it also catches an init that
    // failed after that point, when ready is still false. With neither set, nothing below runs.
    if (!s.ready && !s.frameUniforms) return;
    s.cache.releaseAll();
    s.shadow.destroy();
    s.particles.shutdown();
    for (Program& p : s.programs) p.destroy();
    s.attempted = {};
    if (s.frameUniforms) glDeleteBuffers(1, &s.frameUniforms);
    if (s.instanceBuffer) glDeleteBuffers(1, &s.instanceBuffer);
    if (s.emptyVao) glDeleteVertexArrays(1, &s.emptyVao);
    if (s.whiteTexture) glDeleteTextures(1, &s.whiteTexture);
    s.frameUniforms = s.instanceBuffer = s.emptyVao = s.whiteTexture = 0;
    s.instanceCapacity = 0;
    s.ready = false;
}

bool Renderer::ready() const {
    return impl_->ready;
}

void Renderer::render(const RenderFrame& frame, glm::ivec2 size) {
    if (!impl_->ready) {
        impl_->warn("Renderer: render called before a successful init");
        return;
    }
    impl_->render(frame, size);
}

const RenderStats& Renderer::stats() const {
    return impl_->stats;
}
void Renderer::release(const Mesh* mesh) {
    impl_->cache.release(mesh);
}
void Renderer::release(const Texture* texture) {
    impl_->cache.release(texture);
}
void Renderer::releaseAll() {
    impl_->cache.releaseAll();
}
void Renderer::setEvictAfterFrames(int frames) {
    // At least 1, so entries used in the frame just drawn outlive the evict call at its end.
    impl_->evictAfter = std::max(frames, 1);
}
size_t Renderer::cachedMeshCount() const {
    return impl_->cache.meshCount();
}
size_t Renderer::cachedTextureCount() const {
    return impl_->cache.textureCount();
}

// Returns a corrected copy in which each bad field is reported and replaced on its own. The range
// tests are negated comparisons because a comparison with NaN is false, so NaN lands in the repair
// branch.
RenderCamera Renderer::Impl::sanitizeCamera(const RenderCamera& in) {
    RenderCamera c = in;
    const RenderCamera defaults;
    if (!finite(c.position)) {
        warn("Renderer: camera position is not finite; using the origin");
        c.position = Vec3(0);
    }
    const float qlen = glm::length(glm::vec4(c.rotation.x, c.rotation.y, c.rotation.z, c.rotation.w));
    if (!std::isfinite(qlen) || qlen < 1e-6f) {
        warn("Renderer: camera rotation is not a rotation; using identity");
        c.rotation = glm::identity<Quat>();
    } else {
        c.rotation = c.rotation / qlen;
    }
    if (!(c.verticalFovDeg >= 1.f && c.verticalFovDeg <= 179.f)) {
        warn("Renderer: camera field of view " + std::to_string(in.verticalFovDeg) +
             " is outside 1..179 degrees");
        // A finite angle moves to the nearer limit, 200 to 179; NaN and infinities take the
        // default.
        c.verticalFovDeg = std::isfinite(c.verticalFovDeg) ? std::clamp(c.verticalFovDeg, 1.f, 179.f)
                                                           : defaults.verticalFovDeg;
    }
    if (!(c.nearPlane > 0.f) || !std::isfinite(c.nearPlane)) {
        warn("Renderer: camera near plane " + std::to_string(in.nearPlane) + " must be positive");
        c.nearPlane = defaults.nearPlane;
    }
    // Tested after the near plane has been repaired, because it is compared with that value. The
    // fallback lies at least 1000 near distances away, so it stays beyond a large near plane too.
    if (!(c.farPlane > c.nearPlane) || !std::isfinite(c.farPlane)) {
        warn("Renderer: camera far plane " + std::to_string(in.farPlane) + " must be beyond the near plane");
        c.farPlane = std::max(c.nearPlane * 1000.f, defaults.farPlane);
    }
    return c;
}

// Fills lightList and the light arrays of the block in the same order, so an index into one is
// valid for the other; chooseLights depends on that. The list points into frame.lights, which must
// stay unchanged during the render call.
void Renderer::Impl::gatherLights(const RenderFrame& frame, const RenderCamera& camera) {
    lightList.clear();
    for (const RenderLight& l : frame.lights) {
        if (!finite(l.position) || !std::isfinite(l.range) || !std::isfinite(l.intensity) ||
            !std::isfinite(l.spotAngleDeg)) {
            warn("Renderer: a light has non-finite values; skipped");
            continue;
        }
        if (l.range > 0.f && l.intensity > 0.f) lightList.push_back(&l);
    }
    if (lightList.size() > static_cast<size_t>(kMaxFrameLights)) {
        // Ranks by the distance to the edge of a light's range, not to its centre: a light 50 away
        // with range 45 scores 5 and beats one 10 away with range 2, which scores 8.
        const auto nearer = [&](const RenderLight* a, const RenderLight* b) {
            return glm::distance(a->position, camera.position) - a->range <
                   glm::distance(b->position, camera.position) - b->range;
        };
        std::nth_element(lightList.begin(), lightList.begin() + kMaxFrameLights, lightList.end(), nearer);
        lightList.resize(kMaxFrameLights);
    }
    for (size_t i = 0; i < lightList.size(); ++i) {
        const RenderLight& l = *lightList[i];
        block.lightPosRange[i] = Vec4(l.position, l.range);
        // These values stay for lights that are not spots. A cosine is never below -1, so no
        // direction falls short of either limit.
        float cosOuter = -2.f, cosInner = -1.f;
        Vec3 axis = kForward;
        if (l.type == LightType::Spot) {
            // The angle given is the full cone, hence the half. At 60 degrees the outer limit is
            // cos 30 = 0.866 and the inner one cos 24 = 0.914. The 1e-4 gap matters for narrow
            // cones: at 1 degree the two cosines differ by only about 0.00001.
            const float half = glm::radians(std::clamp(l.spotAngleDeg, 1.f, 179.f) * 0.5f);
            cosOuter = std::cos(half);
            cosInner = std::max(std::cos(half * 0.8f), cosOuter + 1e-4f);
            const float len = glm::length(l.direction);
            if (std::isfinite(len) && len > 1e-6f)
                axis = l.direction / len;
            else
                warn("Renderer: a spot light has no direction; pointing it along +Z");
        }
        block.lightColor[i] =
            Vec4(l.color.r * l.intensity, l.color.g * l.intensity, l.color.b * l.intensity, cosInner);
        block.lightDir[i] = Vec4(axis, cosOuter);
    }
    stats.lights = static_cast<int>(lightList.size());
}

// The lights whose range reaches the box, nearest to its centre first.
void Renderer::Impl::chooseLights(const Bounds& box, std::array<uint8_t, kMaxItemLights>& out) const {
    out.fill(static_cast<uint8_t>(kNoLight));
    std::array<float, kMaxItemLights> best;
    int count = 0;
    const Vec3 centre = box.center();
    for (size_t i = 0; i < lightList.size(); ++i) {
        const RenderLight& l = *lightList[i];
        if (box.distanceSquared(l.position) >= l.range * l.range) continue;
        const Vec3 d = l.position - centre;
        const float key = glm::dot(d, d);
        // With the list full, a light no nearer than the current last one cannot enter; on a tie
        // the earlier light stays.
        if (count == kMaxItemLights && key >= best[kMaxItemLights - 1]) continue;
        // Insertion into a sorted list: with keys 4 and 9 held, a key of 6 starts at slot 2, moves
        // 9 up from slot 1 and lands there. When the list is full it starts at the last slot, so
        // the farthest light is overwritten.
        int at = std::min(count, kMaxItemLights - 1);
        while (at > 0 && best[at - 1] > key) {
            best[at] = best[at - 1];
            out[at] = out[at - 1];
            --at;
        }
        best[at] = key;
        out[at] = static_cast<uint8_t>(i);
        count = std::min(count + 1, kMaxItemLights);
    }
}

void Renderer::Impl::collect(const RenderFrame& frame, const RenderCamera& camera, const Frustum& view,
                             const ShadowCull* shadowCull, const RenderQuality& quality) {
    opaque.clear();
    transparent.clear();
    casters.clear();
    const ProgramKind litProgram = !quality.perPixelLighting ? ProgramKind::LitVertex
                                   : shadowCull              ? ProgramKind::LitShadowed
                                                             : ProgramKind::LitPixel;
    for (uint32_t i = 0; i < frame.items.size(); ++i) {
        const DrawItem& item = frame.items[i];
        if (!item.mesh) {
            ++stats.itemsInvalid;
            warn("Renderer: a draw item has no mesh");
            continue;
        }
        if (!finite(item.model)) {
            ++stats.itemsInvalid;
            warn("Renderer: mesh '" + item.mesh->name + "' has a non-finite model matrix; not drawn");
            continue;
        }
        const Bounds box = item.mesh->bounds().transformed(item.model);
        // The two tests are separate because an item outside the view can still throw its shadow
        // into it. Such an item counts as culled and yet goes on as a caster.
        const bool inView = view.intersects(box);
        const bool casts = shadowCull && item.castsShadows && shadowCull->casts(box);
        if (!inView) ++stats.itemsCulled;
        if (!inView && !casts) continue;
        // Asked for only after culling, so hidden meshes are neither uploaded nor marked as used
        // and can age out of the cache.
        const GpuMesh* mesh = cache.mesh(*item.mesh, frameIndex);
        if (!mesh) {
            ++stats.itemsInvalid;
            continue;
        }
        // A negative determinant means the matrix flips handedness, as scale (-1,1,1) does;
        // (-1,-1,1) flips twice and stays positive. setCull turns the front face around for it.
        const bool mirrored = glm::determinant(glm::mat3(item.model)) < 0.f;
        std::array<uint8_t, kMaxItemLights> lights{};
        if (inView) chooseLights(box, lights);
        const float distance = glm::distance(box.center(), camera.position);
        // Half the box diagonal over the distance to the box. A 2 unit cube 10 units away gives
        // 1.73 / 10 = 0.17 and qualifies for the depth pre-pass; at 20 units 0.087 does not. The
        // near plane as a floor avoids dividing by zero when the camera is inside the box.
        const float span = glm::length(box.size()) * 0.5f /
                           std::max(std::sqrt(box.distanceSquared(camera.position)), camera.nearPlane);
        bool drawn = false, cast = false;
        for (size_t sm = 0; sm < mesh->submeshes.size(); ++sm) {
            const SubMesh& range = mesh->submeshes[sm];
            if (range.indexCount == 0) continue;
            const Material* mat = frame.materialFor(item, sm);
            if (!mat) mat = &missing;
            const ShaderKind kind = mat->shader();
            Record r{litProgram,       mat,  mesh,     range.indexOffset,
                     range.indexCount, i,    mirrored, mat->doubleSided(),
                     distance,         span, lights};
            if (kind == ShaderKind::Unlit || kind == ShaderKind::Sky) r.program = ProgramKind::Unlit;
            if (inView) {
                (kind == ShaderKind::Transparent ? transparent : opaque).push_back(r);
                drawn = true;
            }
            // push_back stored a copy, so changing r for the depth pass leaves the record in the
            // view list as it was. Without a material, casters that share a mesh can batch
            // together across materials.
            if (casts && kind != ShaderKind::Transparent && kind != ShaderKind::Sky) {
                r.program = ProgramKind::Depth;
                r.material = nullptr;
                casters.push_back(r);
                cast = true;
            }
        }
        stats.itemsDrawn += drawn;
        stats.shadowCasters += cast;
    }
}

// Appends to the shared instances list without clearing it; render does that once before the four
// calls. If the opaque list fills slots 0 to 2, the first transparent batch starts at
// firstInstance 3. Only neighbours merge, so the order of the records is kept, which the
// transparent list relies on.
void Renderer::Impl::buildBatches(std::vector<Record>& records, std::vector<Batch>& out,
                                  const RenderFrame& frame) {
    out.clear();
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        if (out.empty() || !sameBatch(records[i - 1], r)) {
            out.push_back({r.program, r.material, r.mesh, r.indexOffset, r.indexCount, r.mirrored,
                           r.doubleSided, static_cast<uint32_t>(instances.size()), 0});
        }
        InstanceData d;
        std::memcpy(d.model, &frame.items[r.item].model[0][0], sizeof(d.model));
        std::copy(r.lights.begin(), r.lights.end(), d.lights);
        instances.push_back(d);
        ++out.back().instanceCount;
    }
}

void Renderer::Impl::uploadInstances() {
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    const size_t bytes = instances.size() * sizeof(InstanceData);
    // Capacity is in bytes and at least doubles once it has to grow: with 1000 held, a need of
    // 1100 gives 2000 and a need of 3000 gives 3000.
    if (bytes > instanceCapacity) instanceCapacity = std::max(bytes, instanceCapacity * 2);
    // Orphan the old storage so the driver need not wait for last frame's draws.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity), nullptr, GL_STREAM_DRAW);
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
}

// Points the mesh's instance slots at the batch's first entry. OpenGL 3.3 has no base-instance
// draw, so the offset goes into the pointers: firstInstance 3 starts at byte 216. The settings
// live in the mesh's vertex array and would be stale for another batch of that mesh, so this runs
// before each draw.
void Renderer::Impl::setInstances(const GpuMesh& mesh, uint32_t firstInstance) {
    glBindVertexArray(mesh.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    const size_t base = static_cast<size_t>(firstInstance) * sizeof(InstanceData);
    constexpr GLsizei stride = sizeof(InstanceData);
    for (unsigned c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(kSlotModel + c);
        glVertexAttribPointer(kSlotModel + c, 4, GL_FLOAT, GL_FALSE, stride, byteOffset(base + c * 16));
        glVertexAttribDivisor(kSlotModel + c, 1);
    }
    for (unsigned j = 0; j < 2; ++j) {
        glEnableVertexAttribArray(kSlotLights + j);
        glVertexAttribIPointer(kSlotLights + j, 4, GL_UNSIGNED_BYTE, stride,
                               byteOffset(base + offsetof(InstanceData, lights) + j * 4));
        glVertexAttribDivisor(kSlotLights + j, 1);
    }
}

void Renderer::Impl::setCull(bool doubleSided, bool mirrored) {
    // GL is touched only when the wanted state differs from current, so code that changes culling
    // or winding directly must be followed by a reset of current, as at the start of render.
    if (current.cull != (doubleSided ? 0 : 1)) {
        current.cull = doubleSided ? 0 : 1;
        if (doubleSided)
            glDisable(GL_CULL_FACE);
        else
            glEnable(GL_CULL_FACE);
    }
    // Clockwise is the front (left-handed world); a mirroring matrix turns it around.
    if (current.mirrored != static_cast<int>(mirrored)) {
        current.mirrored = mirrored;
        glFrontFace(mirrored ? GL_CCW : GL_CW);
    }
}

void Renderer::Impl::applyMaterial(const Program& p, const Material& m) {
    const ProgramUniforms& u = p.uniforms();
    const Color c = m.color(), e = m.emission();
    glUniform4f(u.color, c.r, c.g, c.b, c.a);
    glUniform4f(u.emission, e.r, e.g, e.b, 0.f);
    glUniform4f(u.texST, m.tiling().x, m.tiling().y, m.offset().x, m.offset().y);
    const float strength = std::max(m.getFloat("specular", 0.f), 0.f);
    const float smoothness = std::clamp(m.getFloat("smoothness", 0.5f), 0.f, 1.f);
    // The exponent grows by powers of two: smoothness 0 gives 2, 0.5 gives 64 and 1 gives 2048.
    glUniform3f(u.specular, strength, std::exp2(1.f + 10.f * smoothness), smoothness);
    unsigned tex = m.texture() ? cache.texture(*m.texture(), frameIndex) : 0;
    if (!tex) tex = whiteTexture;
    if (tex != current.texture) {
        glActiveTexture(GL_TEXTURE0 + kUnitAlbedo);
        glBindTexture(GL_TEXTURE_2D, tex);
        current.texture = tex;
    }
}

void Renderer::Impl::drawInstanced(const Batch& b) {
    setCull(b.doubleSided, b.mirrored);
    setInstances(*b.mesh, b.firstInstance);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_INT,
                            byteOffset(b.indexOffset * sizeof(uint32_t)),
                            static_cast<GLsizei>(b.instanceCount));
    ++stats.drawCalls;
}

void Renderer::Impl::drawBatches(const std::vector<Batch>& list) {
    for (const Batch& b : list) {
        Program* p = program(b.program);
        if (!p) continue;
        if (current.program != p->id()) {
            glUseProgram(p->id());
            current.program = p->id();
            // Uniform values are stored per program, so the same material has to be sent again
            // after a switch.
            current.material = nullptr;
        }
        if (b.material && b.material != current.material) {
            applyMaterial(*p, *b.material);
            current.material = b.material;
        }
        drawInstanced(b);
        // Counted here only, so shadow and pre-pass triangles stay out, while drawCalls does
        // include those passes.
        stats.triangles += static_cast<int64_t>(b.indexCount / 3) * b.instanceCount;
    }
}

void Renderer::Impl::drawShadowPass(const SunShadowView& view, int mapSize) {
    Program* p = program(ProgramKind::Depth);
    if (!p || !shadow.ensure(mapSize)) return;
    glBindFramebuffer(GL_FRAMEBUFFER, shadow.framebuffer());
    glViewport(0, 0, shadow.size(), shadow.size());
    // glClear obeys the depth mask, so depth writes must be on before it.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Casters nearer the sun than the map's box are flattened onto its near plane instead of being
    // clipped away, which matches the volume test that is open on that side.
    glEnable(GL_DEPTH_CLAMP);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth slightly away from the sun, more on sloped faces, so lit surfaces do
    // not shadow themselves.
    glPolygonOffset(1.5f, 2.f);
    glUseProgram(p->id());
    current.program = p->id();
    glUniformMatrix4fv(p->uniforms().lightViewProj, 1, GL_FALSE, &view.lightViewProj[0][0]);
    for (const Batch& b : shadowBatches) {
        drawInstanced(b);
        ++stats.shadowDrawCalls;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_DEPTH_CLAMP);
}

// Lays down the opaque depth first so the per-pixel programs shade each pixel once: a software
// rasteriser runs the fragment shader for every covered fragment that passes the depth test.
void Renderer::Impl::drawDepthPrepass(const Mat4& viewProj) {
    Program* p = program(ProgramKind::Depth);
    if (!p) return;
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glUseProgram(p->id());
    current.program = p->id();
    current.material = nullptr;
    glUniformMatrix4fv(p->uniforms().lightViewProj, 1, GL_FALSE, &viewProj[0][0]);
    for (const Batch& b : prepassBatches) {
        drawInstanced(b);
        ++stats.prepassDrawCalls;
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Opaque surfaces are now drawn again at the depth already stored, and GL_LESS would reject
    // them. render restores GL_LESS after the opaque batches. Without a depth program the early
    // return leaves GL_LESS in place, which suits a lit pass that lays down its own depth.
    glDepthFunc(GL_LEQUAL);
}

void Renderer::Impl::drawSky(const Material& sky, const RenderCamera& camera, float aspect) {
    Program* p = program(ProgramKind::Sky);
    if (!p) return;
    const ProgramUniforms& u = p->uniforms();
    glUseProgram(p->id());
    current.program = p->id();
    current.material = nullptr;
    Mat4 viewRotation = camera.view();
    // Dropping the translation makes the sky follow the camera; the inverse then turns clip-space
    // positions into view directions.
    viewRotation[3] = Vec4(0, 0, 0, 1);
    const Mat4 inv = glm::inverse(camera.projection(aspect) * viewRotation);
    glUniformMatrix4fv(u.invViewRotProj, 1, GL_FALSE, &inv[0][0]);
    const auto setColor = [&](int loc, const char* name, Color fallback) {
        const Color c = sky.getColor(name, fallback);
        glUniform4f(loc, c.r, c.g, c.b, c.a);
    };
    setColor(u.skyTop, "top", {0.25f, 0.45f, 0.8f});
    setColor(u.skyHorizon, "horizon", {0.72f, 0.8f, 0.9f});
    setColor(u.skyBottom, "bottom", {0.35f, 0.33f, 0.3f});
    setColor(u.tint, "color", {});
    glUniform1f(u.exposure, std::max(sky.getFloat("exposure", 1.f), 0.f));
    const unsigned tex = sky.texture() ? cache.texture(*sky.texture(), frameIndex) : 0;
    glUniform1i(u.useTexture, tex ? 1 : 0);
    glActiveTexture(GL_TEXTURE0 + kUnitAlbedo);
    glBindTexture(GL_TEXTURE_2D, tex ? tex : whiteTexture);
    current.texture = tex ? tex : whiteTexture;
    glDepthMask(GL_FALSE);
    // With the clear depth at its default of 1, LEQUAL lets a sky at exactly that depth pass where
    // nothing was drawn.
    glDepthFunc(GL_LEQUAL);
    setCull(true, false);
    // The core profile needs a vertex array bound even for a draw that uses no vertex buffer.
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
}

void Renderer::Impl::setGrade(const RenderGrade& g) {
    bool on = g.enabled;
    if (on && !(std::isfinite(g.exposure) && std::isfinite(g.saturation) && std::isfinite(g.contrast) &&
                std::isfinite(g.emissionBoost) && std::isfinite(g.tint.r) && std::isfinite(g.tint.g) &&
                std::isfinite(g.tint.b))) {
        warn("Renderer: the colour grade has non-finite values; drawn without it");
        on = false;
    }
    // Exposure is folded into the tint: 1.5 with a tint of 0.8 sends 1.2. The fourth component of
    // gradeTint tells whether the grade is on, and the values sent when it is off are neutral.
    const float exposure = on ? std::max(g.exposure, 0.f) : 1.f;
    block.gradeTint =
        on ? Vec4(g.tint.r * exposure, g.tint.g * exposure, g.tint.b * exposure, 1.f) : Vec4(1, 1, 1, 0);
    block.gradeParams =
        on ? Vec4(std::max(g.saturation, 0.f), std::max(g.contrast, 0.f), std::max(g.emissionBoost, 0.f), 0)
           : Vec4(1, 1, 1, 0);
}

void Renderer::Impl::render(const RenderFrame& frame, glm::ivec2 size) {
    ++frameIndex;
    stats = {};
    warnedBefore.swap(warned);
    warned.clear();
    cache.resetUploads();
    // Comes after the resets, so a window without area reports empty stats rather than those of
    // the last frame.
    if (size.x <= 0 || size.y <= 0) return;
    const RenderQuality& quality = frame.quality;
    int mapSize = quality.shadowMapSize;
    if (mapSize != 0 && (mapSize < kMinShadowMap || mapSize > kMaxShadowMap)) {
        warn("Renderer: shadow map size " + std::to_string(mapSize) + " is outside " +
             std::to_string(kMinShadowMap) + ".." + std::to_string(kMaxShadowMap) + "; clamped");
        mapSize = std::clamp(mapSize, kMinShadowMap, kMaxShadowMap);
    }
    // The map is kept while the frame names a size, drawn into only when shadows are on.
    if (mapSize == 0) shadow.destroy();
    const RenderCamera camera = sanitizeCamera(frame.camera);
    const float aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
    const Mat4 viewProj = camera.projection(aspect) * camera.view();
    const Frustum view(viewProj);

    Vec3 sunTravel = frame.sun.direction;
    bool sunOn = frame.sun.enabled && frame.sun.intensity > 0.f;
    if (sunOn && (!finite(sunTravel) || glm::length(sunTravel) < 1e-6f)) {
        warn("Renderer: the sun has no direction; sun light off");
        sunOn = false;
    }
    if (sunOn) sunTravel = glm::normalize(sunTravel);
    const bool shadows = quality.shadows && mapSize > 0 && sunOn && frame.shadowDistance > 0.f &&
                         std::isfinite(frame.shadowDistance);
    SunShadowView shadowView;
    if (shadows) shadowView = fitSunShadow(camera, aspect, frame.shadowDistance, sunTravel, mapSize);
    // The same camera cut short at the shadow distance gives the receiver frustum. The lower clamp
    // keeps its far plane beyond the near one.
    RenderCamera shadowed = camera;
    shadowed.farPlane = std::clamp(frame.shadowDistance, camera.nearPlane * 2.f, camera.farPlane);
    const ShadowCull shadowCull{Frustum(shadowView.lightViewProj),
                                Frustum(shadowed.projection(aspect) * shadowed.view()),
                                sunTravel,
                                camera.position.y - shadowed.farPlane,
                                shadowView.depthRange,
                                shadowView.texelWorld};

    gatherLights(frame, camera);
    collect(frame, camera, view, shadows ? &shadowCull : nullptr, quality);
    std::sort(opaque.begin(), opaque.end(), batchOrder);
    // Farthest first, because blending needs what lies behind to be drawn already. Equal batches
    // therefore merge only when they happen to be neighbours.
    std::sort(transparent.begin(), transparent.end(),
              [](const Record& a, const Record& b) { return a.distance > b.distance; });
    std::sort(casters.begin(), casters.end(), batchOrder);
    instances.clear();
    buildBatches(opaque, opaqueBatches, frame);
    buildBatches(transparent, transparentBatches, frame);
    buildBatches(casters, shadowBatches, frame);
    // Depth alone needs no material: the pre-pass batches by mesh only.
    const bool prepass = quality.perPixelLighting;
    depthOnly.clear();
    if (prepass) {
        for (Record r : opaque) {
            // Small ones hide little and would only add vertex work; they write their depth in
            // the lit pass.
            if (r.span < kPrepassSpan) continue;
            r.program = ProgramKind::Depth;
            r.material = nullptr;
            depthOnly.push_back(r);
        }
        std::sort(depthOnly.begin(), depthOnly.end(), batchOrder);
    }
    buildBatches(depthOnly, prepassBatches, frame);

    // Frame block.
    const RenderAmbient& amb = frame.ambient;
    block.viewProj = viewProj;
    block.shadowMatrix = shadowView.shadowMatrix;
    block.cameraPos = Vec4(camera.position, 1.f);
    // The block holds the direction towards the sun, the reverse of its travel. With the sun off,
    // kUp fills the slot and the colour is zero.
    block.sunDir = Vec4(sunOn ? -sunTravel : kUp, 0.f);
    block.sunColor = sunOn ? rgb(frame.sun.color, frame.sun.intensity) : Vec4(0);
    block.ambientSky = rgb(amb.sky, amb.intensity);
    block.ambientEquator = rgb(amb.equator, amb.intensity);
    block.ambientGround = rgb(amb.ground, amb.intensity);
    const RenderFog& fog = frame.fog;
    const bool fogOn = fog.enabled && std::isfinite(fog.start) && std::isfinite(fog.end);
    block.fogColor = Vec4(fog.color.r, fog.color.g, fog.color.b, fogOn ? 1.f : 0.f);
    // The second value is the inverse length: fog from 20 to 120 sends 0.01. The floor keeps it
    // positive and avoids a division by zero when end is not beyond start.
    block.fogParams = Vec4(fog.start, 1.f / std::max(fog.end - fog.start, 1e-4f), 0, 0);
    const float strength =
        std::clamp(std::isfinite(frame.shadowStrength) ? frame.shadowStrength : 1.f, 0.f, 1.f);
    block.shadowParams = Vec4(strength, 1.f / static_cast<float>(std::max(mapSize, 1)),
                              shadowView.texelWorld * (quality.softShadows ? 2.f : 1.5f), 0);
    // The fade covers the last tenth: with a distance of 100 it starts at 90, and the factor 0.1
    // completes it at 100.
    block.shadowFade =
        Vec4(frame.shadowDistance * 0.9f, 1.f / std::max(frame.shadowDistance * 0.1f, 1e-3f), 0, 0);
    block.quality = Vec4(quality.specular ? 1.f : 0.f, quality.softShadows ? 1.f : 0.f, 0, 0);
    setGrade(frame.grade);

    GLint target = 0;
    // The caller may be drawing into a framebuffer of its own. It is remembered here because the
    // shadow pass binds another.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    glBindBuffer(GL_UNIFORM_BUFFER, frameUniforms);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), &block, GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, kFrameBlockBinding, frameUniforms);
    uploadInstances();

    // Forgets what the last frame left, since GL state may have changed in between. The -1 values
    // force the first setCull to set both states, and zero matches no real program or texture
    // name, so those are bound afresh too.
    current = {};
    current.cull = -1;
    current.mirrored = -1;
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    if (shadows) drawShadowPass(shadowView, mapSize);

    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glViewport(0, 0, size.x, size.y);
    const Color cc = camera.clearColor;
    glClearColor(cc.r, cc.g, cc.b, 1.f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE0 + kUnitShadow);
    glBindTexture(GL_TEXTURE_2D, shadows ? shadow.texture() : 0);
    glActiveTexture(GL_TEXTURE0 + kUnitAlbedo);

    if (prepass) drawDepthPrepass(viewProj);
    drawBatches(opaqueBatches);
    if (prepass) glDepthFunc(GL_LESS);
    if (camera.clearToSkybox && frame.skybox) drawSky(*frame.skybox, camera, aspect);
    if (!transparentBatches.empty()) {
        glEnable(GL_BLEND);
        // Alpha has its own factors so the target collects coverage: 0.5 over 0.5 gives 0.75,
        // where the colour factors would give 0.5.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        drawBatches(transparentBatches);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    particles.draw(frame, camera, viewProj);

    glBindVertexArray(0);
    glUseProgram(0);
    // Puts winding and culling back to GL's defaults for whatever draws next.
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
    // Evicts last, because the batches hold pointers to cached meshes until the draws are done.
    cache.evict(frameIndex, static_cast<uint64_t>(evictAfter));
    stats.uploads = cache.uploads();
    stats.shadowMapSize = shadow.size();
}

}  // namespace engine::gl
